/*
 * Draws a preview's background and its time bar, and turns mouse drags on the bar into timecodes.
 * setNode() copies the node's times, centerInBounds() places the bar, and
 * updateCTIPositionFromElapsed() derives the indicator's x, the pop-up's place and the text from
 * them. draw() and the mouse methods share the same rectangle methods, so handles are grabbed
 * where they are painted. A drag runs through mouseDown(), mouseDragged() and mouseUp() and edits
 * the copied timecode in place through dragging_; preview_ is told of a new in or out point at
 * mouseUp().
 */
#include "views/PlayoutPreviewOverlay.h"

#include "guikit/ZUVGUIResources.h"
#include "views/ZUVPreviewOverlays.h"
#include "model/ZUVProjectPlay.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

QColor gammaGrey(double level) {
    return ZUVGUIResources::sharedResources().colorWithRed(level, level, level, 1, true);
}

uint32_t framesOf(const ZUVProjectTimecode &t) { return t.framesSinceMidnight(); }

bool isCompositionType(const ZUVProjectNode::Ptr &node) {
    const auto *play = dynamic_cast<const ZUVProjectPlay *>(node.get());
    if (!play) return false;
    const auto type = play->resourceType();
    return type == ZUVProjectResourceComposition || type == ZUVProjectResourceScriptGraphic;
}

} // namespace

PlayoutPreviewOverlayOwner::~PlayoutPreviewOverlayOwner() = default;

// ---- background ---------------------------------------------------------------------------------------

QColor PlayoutPreviewBackground::fill1() { return gammaGrey(0.2588); }
QColor PlayoutPreviewBackground::fill2() { return gammaGrey(0.29); }
QColor PlayoutPreviewBackground::fill3() { return gammaGrey(0.1137); }

void PlayoutPreviewBackground::setThumbnail(QImage thumbnail, bool scale) {
    // A null image makes draw() paint the chessboard, whatever scale says.
    thumbnail_ = std::move(thumbnail);
    scale_ = scale;
}

void PlayoutPreviewBackground::drawChessboard(QPainter &painter, const QRect &rect, int offset,
                                              const QColor &colour) {
    // Each pass fills two diagonal squares of a 2 by 2 cell and leaves the other two as they were.
    // Squares may reach past rect, so the caller sets the clip. The + 1 is there because
    // QRect::bottom() and right() name the last pixel inside.
    for (int y = rect.top(); y < rect.bottom() + 1; y += 2 * kSquare)
        for (int x = rect.left() + offset; x < rect.right() + 1; x += 2 * kSquare) {
            painter.fillRect(QRect(x, y, kSquare, kSquare), colour);
            painter.fillRect(QRect(x + kSquare, y + kSquare, kSquare, kSquare), colour);
        }
}

void PlayoutPreviewBackground::draw(QPainter &painter, const QRect &bounds) const {
    painter.save();
    painter.setClipRect(bounds);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (thumbnail_.isNull()) {
        painter.fillRect(bounds, fill1());
        // Starting one square to the left leaves the top left square in the ground colour: the
        // first row is filled from x = kSquare, the second from x = 0.
        drawChessboard(painter, bounds, -kSquare, fill2());
    } else if (scale_ && thumbnail_.height() > 0) {
        // Fits the height and lets the width follow: a 400 x 300 picture in 160 x 90 becomes 120
        // wide with an inset of 20. A 1000 x 300 one becomes 300 wide, and its inset of -70 lets
        // the clip cut both sides equally.
        const double width = double(bounds.height()) / thumbnail_.height() * thumbnail_.width();
        const int inset = int(std::lround((bounds.width() - width) * 0.5));
        painter.drawImage(QRectF(bounds.left() + inset, bounds.top(), width, bounds.height()), thumbnail_);
    } else {
        painter.fillRect(bounds, fill3());
        // Centred at its own size; a picture larger than the bounds gets a negative offset and is
        // clipped.
        const QPoint origin(bounds.left() + (bounds.width() - thumbnail_.width()) / 2,
                            bounds.top() + (bounds.height() - thumbnail_.height()) / 2);
        painter.drawImage(origin, thumbnail_);
    }
    painter.restore();
}

// ---- overlay: node and points ----------------------------------------------------------------------------

void PlayoutPreviewOverlay::setNode(const ZUVProjectNode::Ptr &node, bool displaysNode) {
    // A reload can arrive in mid-drag. dragging_ points at one of the timecodes replaced below, so
    // the role and the value are saved first and the pointer is set again at the end.
    enum { None, In, Out, Indicator } role = None;
    ZUVProjectTimecode draggedValue;
    if (dragging_) {
        draggedValue = *dragging_;
        role = dragging_ == &cti_ ? Indicator : dragging_ == inPoint_.get() ? In : Out;
    }

    stopFrames_.clear();
    inPoint_ = outPoint_ = duration_ = nullptr;
    inPointAttribute_ = outPointAttribute_ = nullptr;
    dragging_ = nullptr;
    showingQuartz_ = false;
    inPointReadOnly_ = outPointReadOnly_ = false;
    // The largest float stands for "no position": indicatorRect() is empty for it, and the next
    // computed x differs from it, which forces the pop-up to be placed again.
    ctiPoint_ = std::numeric_limits<float>::max();
    displaysNode_ = displaysNode;
    onStopframe_ = false;
    contextOn_ = false;

    if (node) {
        if (auto natural = node->timecodeForKey(zuvNodeNaturalDurationKey)) duration_ = natural->copy();
        inPointAttribute_ = node->attributeForKey(zuvNodeInPointKey);
        outPointAttribute_ = node->attributeForKey(zuvNodeOutPointKey);
        if (inPointAttribute_ && inPointAttribute_->timecodeValue()) inPoint_ = inPointAttribute_->timecodeValue()->copy();
        if (outPointAttribute_ && outPointAttribute_->timecodeValue())
            outPoint_ = outPointAttribute_->timecodeValue()->copy();
        updateInOutPointForNode(node, tense_);
        // The natural duration comes first; the node's own duration is used only where that is
        // missing.
        if (!duration_)
            if (auto length = node->timecodeForKey(zuvNodeDurationKey)) duration_ = length->copy();
        // A zero length is dropped, because the duration is a divisor for the indicator and the
        // range. The rest of the class then only has to test for null.
        if (duration_ && framesOf(*duration_) == 0) duration_ = nullptr;
        if (isCompositionType(node)) {
            showingQuartz_ = true;
            const auto stops = node->attributeForKey(zuvNodeStopFramesKey);
            const auto entries = stops ? stops->arrayValue() : std::nullopt;
            const double seconds = durationSeconds();
            if (entries && seconds > 0)
                for (const auto &item : *entries) {
                    double at = 0;
                    if (const auto *number = std::get_if<double>(&item)) at = *number;
                    else if (const auto &time = std::get<ZUVProjectTimecode::Ptr>(item)) at = time->totalSeconds();
                    // Kept as a fraction of the duration, so draw() needs only the bar's width: a
                    // stop at 5 s of 20 s is 0.25. A null timecode entry counts as 0 s.
                    stopFrames_.push_back(ZUVProjectTimecode::withSeconds(at).totalSeconds() / seconds);
                }
        }
    }

    if (duration_) {
        // Without a duration this is skipped: cti_ keeps its value and a running drag is dropped.
        cti_ = inPoint_ ? *inPoint_ : ZUVProjectTimecode::withFrames(0);
        ZUVProjectTimecode *dragged = role == Indicator ? &cti_
                                      : role == In      ? inPoint_.get()
                                      : role == Out     ? outPoint_.get()
                                                        : nullptr;
        // The dragged value wins over the one just loaded, so a reload does not throw the
        // pointer's movement away. If the new node lacks that point, the drag ends here.
        if (dragged) {
            dragging_ = dragged;
            dragging_->takeValues(draggedValue);
        }
    }
    updateCTIPositionFromElapsed(nullptr);
}

void PlayoutPreviewOverlay::updateInOutPointForNode(const ZUVProjectNode::Ptr &node, int tense) {
    if (!node) return;
    tense_ = tense;
    // A negative tense locks both points, whatever the attributes say.
    if (tense < 0) {
        inPointReadOnly_ = outPointReadOnly_ = true;
        return;
    }
    // An existing attribute decides by its flag or the node's lock. Without one, the point stays
    // editable only while stateTime_ is unset or still before the edge; a missing edge, or one
    // just reached, makes it read-only.
    const auto readOnly = [&](const ZUVProjectAttribute::Ptr &attribute, const ZUVProjectTimecode::Ptr &edge) {
        if (attribute)
            return (attribute->flags() & ZUVProjectAttributeFlagReadOnly) || node->isLockedForAttribute(*attribute);
        const bool ahead = edge && (!stateTime_ || stateTime_->compareToTimecode(*edge) < 0);
        return !ahead;
    };
    inPointReadOnly_ = readOnly(node->attributeForKey(zuvNodeInPointKey), node->startTime());
    outPointReadOnly_ = readOnly(node->attributeForKey(zuvNodeOutPointKey), node->endTime());
}

void PlayoutPreviewOverlay::updateAttribute(std::string_view key, const ZUVProjectNode::Ptr &node) {
    if (!node) return;
    const auto value = node->timecodeForKey(key);
    // Any key other than the in and out point ends up in the duration, where zero becomes null as
    // in setNode(). The indicator's x is not recomputed here.
    auto &target = key == zuvNodeInPointKey ? inPoint_ : key == zuvNodeOutPointKey ? outPoint_ : duration_;
    if (&target == &duration_ && value && framesOf(*value) == 0) target = nullptr;
    else target = value ? value->copy() : nullptr;
}

double PlayoutPreviewOverlay::durationSeconds() const { return duration_ ? duration_->totalSeconds() : 0; }

// ---- overlay: indicator and pop-up -------------------------------------------------------------------------

ZUVProjectTimecode::Ptr PlayoutPreviewOverlay::updateCTIPositionFromElapsed(const ZUVProjectTimecode::Ptr &elapsed) {
    // A null elapsed keeps cti_ and only recomputes the layout. Without a duration there is no
    // scale, so elapsed is not taken over and just the text is refreshed.
    if (duration_) {
        if (elapsed) cti_.takeValues(*elapsed);
        // Frame 50 of 200 on a bar 400 wide with its left edge at 75 gives 175.
        const float x = float(std::floor(double(framesOf(cti_)) / framesOf(*duration_) * bar_.width() + bar_.left()));
        if (x != ctiPoint_) {
            ctiPoint_ = x;
            const int centred = int(x) - kContextWidth / 2;
            // The pop-up may stand out at most 22 pixels beyond either end of the bar. The inner
            // max keeps the upper limit from falling below the lower one, which std::clamp does
            // not allow, when the bar is narrower than the pop-up.
            contextX_ = std::clamp(centred, bar_.left() - 22, std::max(bar_.left() - 22, bar_.right() + 1 + 22 - kContextWidth));
            // What the clamp took away, so that draw() can still aim the tip at the indicator: a
            // pop-up held 30 pixels right of its centred place gets -30.
            contextOffset_ = centred - contextX_;
        }
    }
    timecodeText_ = QString::fromStdString(cti_.SMPTERepresentation());
    return elapsed;
}

void PlayoutPreviewOverlay::centerInBounds(const QRect &previewBounds) {
    const QRect r = previewBounds.adjusted(75, 34, -75, -34);
    // Sits on the lower edge of the inset rectangle. Bounds of 640 x 360 at the origin give a bar
    // from x = 75 with width 490; bounds narrower than 150 give width 0, for which draw() and
    // mouseDragged() return early.
    bar_ = QRect(r.left(), r.bottom() + 1 - kBarHeight, std::max(0, r.width()), kBarHeight);
    // Forces a new layout: the pop-up's limits depend on the bar, and an unchanged x would skip
    // them.
    ctiPoint_ = std::numeric_limits<float>::max();
    updateCTIPositionFromElapsed(nullptr);
}

// Compositions get no pop-up, even during a drag.
void PlayoutPreviewOverlay::showContext(bool show) { contextOn_ = show && !showingQuartz_; }

// ---- overlay: geometry -------------------------------------------------------------------------------------

QRect PlayoutPreviewOverlay::selectionRect() const {
    // Widened by the same overhang as rangeRect(), so that a handle at the very start or end of
    // the bar can still be hit.
    return bar_.adjusted(-kSelectionOverhang, 0, kSelectionOverhang, 0);
}

QRect PlayoutPreviewOverlay::contextRect() const {
    return QRect(contextX_, bar_.top() - 5 - kContextHeight, kContextWidth, kContextHeight);
}

QRectF PlayoutPreviewOverlay::rangeRect() const {
    if (showingQuartz_ || !displaysNode_ || !inPoint_ || !outPoint_ || !duration_) return {};
    const double seconds = durationSeconds();
    // In at 2 s and out at 8 s of 10 s, on a bar from 75 with width 400, give 155 and 395 before
    // the overhang.
    const double from = inPoint_->totalSeconds() / seconds, to = outPoint_->totalSeconds() / seconds;
    const double left = bar_.left() + from * bar_.width() - kSelectionOverhang;
    const double right = bar_.left() + to * bar_.width() + kSelectionOverhang;
    // An out point far enough before the in point gives width 0, which counts as empty and hides
    // both handles.
    return QRectF(left, bar_.top(), std::max(0.0, right - left), bar_.height());
}

QRectF PlayoutPreviewOverlay::inPointRect() const {
    const QRectF range = rangeRect();
    return range.isEmpty() ? QRectF() : QRectF(range.left(), range.top(), kHandleWidth, range.height());
}

QRectF PlayoutPreviewOverlay::outPointRect() const {
    const QRectF range = rangeRect();
    return range.isEmpty() ? QRectF() : QRectF(range.right() - kHandleWidth, range.top(), kHandleWidth, range.height());
}

QRectF PlayoutPreviewOverlay::indicatorRect() const {
    if (ctiPoint_ == std::numeric_limits<float>::max()) return {};
    return QRectF(ctiPoint_ - kIndicatorWidth / 2.0, bar_.top(), kIndicatorWidth, bar_.height());
}

PlayoutPreviewOverlay::Layer PlayoutPreviewOverlay::layerAt(const QPointF &point) const {
    // A press on the pop-up reports Context, for which mouseDown() starts no drag.
    if (contextOn_ && QRectF(contextRect()).contains(point)) return Layer::Context;
    if (QRectF(selectionRect()).contains(point)) return Layer::Selection;
    return Layer::None;
}

// ---- overlay: mouse ------------------------------------------------------------------------------------------

ZUVProjectTimecode::Ptr PlayoutPreviewOverlay::mouseDown(const QPointF &point) {
    anchorX_ = point.x();
    dragging_ = nullptr;
    if (layerAt(point) != Layer::Selection) return nullptr;
    const auto editable = [](const ZUVProjectAttribute::Ptr &attribute) {
        return !attribute || !(attribute->flags() & ZUVProjectAttributeFlagReadOnly);
    };
    // Handles are tried before the indicator and the in point before the out point, which settles
    // who gets a press where they overlap. A handle locked by its ReadOnly member falls through to
    // the indicator branch.
    if (inPoint_ && !inPointReadOnly_ && inPointRect().contains(point)) {
        // Asks the attribute's flag at the moment of the press; if it is set, the press does
        // nothing at all.
        if (!editable(inPointAttribute_)) return nullptr;
        dragging_ = inPoint_.get();
    } else if (outPoint_ && !outPointReadOnly_ && outPointRect().contains(point)) {
        if (!editable(outPointAttribute_)) return nullptr;
        dragging_ = outPoint_.get();
    } else {
        // A press beside the indicator moves cti_ there: x = 275 on a bar from 75 with width 400
        // and 10 s gives 5 s. The max catches presses in the left overhang. ctiPoint_ follows with
        // the next updateCTIPositionFromElapsed().
        if (!indicatorRect().contains(point) && bar_.width() > 0)
            cti_ = ZUVProjectTimecode::withSeconds(
                std::max(0.0, (point.x() - bar_.left()) / bar_.width() * durationSeconds()));
        dragging_ = &cti_;
    }
    // mouseDragged() measures from this value and anchorX_ each time, so rounding does not add up
    // over many small moves.
    draggingAnchor_ = *dragging_;
    contextOnBeforeDragging_ = contextOn_;
    showContext(true);
    return dragging_->copy();
}

ZUVProjectTimecode::Ptr PlayoutPreviewOverlay::mouseDragged(const QPointF &point) {
    if (!dragging_ || bar_.width() <= 0) return nullptr;
    const double delta = (point.x() - anchorX_) / bar_.width() * durationSeconds();
    const uint32_t frames = framesOf(ZUVProjectTimecode::withSeconds(std::fabs(delta)));
    ZUVProjectTimecode moved = draggingAnchor_;
    if (delta < 0) {
        // Compared before subtracting, because the counts are unsigned and would wrap: 10 frames
        // moved back by 15 stop at 0.
        moved.setFramesSinceMidnight(frames >= framesOf(moved) ? 0 : framesOf(moved) - frames);
    } else {
        const uint32_t last = duration_ && framesOf(*duration_) > 0 ? framesOf(*duration_) - 1 : 0;
        // Stops at the last frame, yet does not pull back a point that began beyond it: with 250
        // frames, an out point at 250 dragged right stays at 250 and not 249.
        moved.setFramesSinceMidnight(std::min(framesOf(moved) + frames, std::max(last, framesOf(draggingAnchor_))));
    }
    dragging_->takeValues(moved);
    return dragging_->copy();
}

void PlayoutPreviewOverlay::mouseUp() {
    if (!dragging_) return;
    // Read before dragging_ is cleared. preview_ is called last, so a setNode() made from there
    // finds no drag to carry over.
    const bool in = dragging_ == inPoint_.get(), out = dragging_ == outPoint_.get();
    dragging_ = nullptr;
    showContext(contextOnBeforeDragging_);
    if (preview_ && in) preview_->markInPoint();
    if (preview_ && out) preview_->markOutPoint();
}

// ---- overlay: drawing --------------------------------------------------------------------------------------------

void PlayoutPreviewOverlay::draw(QPainter &painter) const {
    if (bar_.width() <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    zuv::views::paintOverlayBox(painter, bar_, zuv::views::overlayColor());
    painter.fillRect(QRect(bar_.left(), bar_.center().y() - 2, bar_.width(), 4), QColor(0x60, 0x60, 0x60));

    if (showingQuartz_)
        for (double fraction : stopFrames_) {
            // The mark is 11 pixels wide, so starting 5 to the left centres it on the stop.
            const double x = fraction * bar_.width() + bar_.left() - 5;
            QPainterPath mark;
            mark.moveTo(x, bar_.top());
            mark.lineTo(x + 11, bar_.top());
            mark.lineTo(x + 5.5, bar_.top() + 10);
            mark.closeSubpath();
            painter.fillPath(mark, QColor(0xf0, 0xa0, 0x20));
        }

    const QRectF range = rangeRect();
    if (!range.isEmpty()) {
        // Inset by the handles' width, so the translucent fill does not run under them.
        painter.fillRect(range.adjusted(kHandleWidth, 8, -kHandleWidth, -8), QColor(0x3c, 0x8c, 0xe6, 0xb0));
        painter.fillRect(inPointRect(), QColor(0xd0, 0xd0, 0xd0));
        painter.fillRect(outPointRect(), QColor(0xd0, 0xd0, 0xd0));
    }

    const QRectF indicator = indicatorRect();
    if (!indicator.isEmpty()) {
        const QColor colour = onStopframe_ ? QColor(0xf0, 0xa0, 0x20) : QColor(0xff, 0xff, 0xff);
        painter.fillRect(QRectF(indicator.center().x() - 1, indicator.top(), 2, indicator.height()), colour);
        QPainterPath head;
        head.moveTo(indicator.left(), indicator.top());
        head.lineTo(indicator.right(), indicator.top());
        head.lineTo(indicator.center().x(), indicator.top() + 7);
        head.closeSubpath();
        painter.fillPath(head, colour);
    }

    if (contextOn_) {
        const QRect box = contextRect();
        // The box leaves its lowest 8 pixels to the tip, which lies inside contextRect() as well.
        zuv::views::paintOverlayBox(painter, box.adjusted(0, 0, 0, -8), QColor(0x20, 0x20, 0x20, 0xe0));
        const double pointer = box.center().x() + contextOffset_;
        QPainterPath tip;
        tip.moveTo(pointer - 14, box.bottom() - 8);
        tip.lineTo(pointer + 14, box.bottom() - 8);
        tip.lineTo(pointer, box.bottom() + 1);
        tip.closeSubpath();
        painter.fillPath(tip, QColor(0x20, 0x20, 0x20, 0xe0));
        // The pen was switched off at the top, and drawText() needs one.
        painter.setPen(Qt::white);
        painter.setFont(zuv::views::overlayFont(14));
        painter.drawText(box.adjusted(7, 4, -7, -12), Qt::AlignCenter, timecodeText_);
    }
    painter.restore();
}
