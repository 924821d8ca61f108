/*
 * Lays out, paints and tracks a row of segments from left to right, each starting where the widths
 * before it end. The pressed bit in a segment's flags ties the parts together: the mouse handlers
 * and selectRadioButtonWithIndex change it, paintEvent chooses bitmaps and icons by it, and the
 * archive keeps it with the layout bits. A press remembers its segment weakly until the release is
 * reported. Both reports go through one function to the delegate or the virtual fallback.
 */
#include "guikit/ZUVSegmentedControl.h"

#include "platform/gui/ZUVGUIBundles.h"
#include "guikit/ZUVGUIResources.h"
#include "platform/base/ZUVValue.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

// The skin items of the class, fetched once and kept for the process.
struct SegmentSkin {
    // widthOf and draw below test these pointers for null, so reach the bitmaps through them
    // instead of dereferencing.
    std::shared_ptr<ZUVStretchedBitmap> left, leftPressed, right, rightPressed, middle, middlePressed, separator;
    std::shared_ptr<ZUVStretchedBitmap> large, largePressed, transparentDark, transparentLight;
    QColor largeSeparator;
    QImage transparentSeparator;
    zuv::gui::TextAttributes titleAttributes, disabledAttributes;

    static const SegmentSkin &shared() {
        // Built on the first call; later calls return the same set without asking the resources
        // again.
        static const SegmentSkin skin;
        return skin;
    }

  private:
    SegmentSkin() {
        ZUVGUIResources &r = ZUVGUIResources::sharedResources();
        left = r.stretchedBitmapWithName("SegmentedGradientButtonLeft");
        leftPressed = r.stretchedBitmapWithName("SegmentedGradientButtonLeftPressed");
        right = r.stretchedBitmapWithName("SegmentedGradientButtonRight");
        rightPressed = r.stretchedBitmapWithName("SegmentedGradientButtonRightPressed");
        middle = r.stretchedBitmapWithName("SegmentedGradientButtonMiddle");
        middlePressed = r.stretchedBitmapWithName("SegmentedGradientButtonMiddlePressed");
        separator = r.stretchedBitmapWithName("SegmentedGradientButtonSeparator");
        large = r.stretchedBitmapWithName("LargeButton");
        largePressed = r.stretchedBitmapWithName("LargeButtonPressed");
        transparentDark = r.stretchedBitmapWithName("TransparentButtonDark");
        transparentLight = r.stretchedBitmapWithName("TransparentButtonLight");
        largeSeparator = r.colorWithName("LargeSegmentedButtonSeparator");
        transparentSeparator = r.bitmapWithName("TransparentButtonSeparator");
        const QFont font = r.fontOfSize("standardtext");
        titleAttributes = ZUVGUIResources::stringAttributesWithFont(font, r.colors().text1(), r.textAlignCenter());
        disabledAttributes =
            ZUVGUIResources::stringAttributesWithFont(font, r.colors().text1Disabled(), r.textAlignCenter());
        titleAttributes.fontSmoothing = disabledAttributes.fontSmoothing = false;
    }
};

// A missing bitmap counts as zero wide, so the middle then takes the room of that end.
double widthOf(const std::shared_ptr<ZUVStretchedBitmap> &bitmap) { return bitmap ? bitmap->size().width() : 0; }

// The default mask has all four edge bits set; only drawFlatBackground passes another.
void draw(QPainter &painter, const std::shared_ptr<ZUVStretchedBitmap> &bitmap, const QRectF &rect, double alpha,
          unsigned edgeMask = 15) {
    if (bitmap) bitmap->drawInContext(painter, rect, alpha, edgeMask);
}

} // namespace

ZUVSegmentedControlDelegate::~ZUVSegmentedControlDelegate() = default;

// ---- ZUVSegmentedCell ------------------------------------------------------------------

std::shared_ptr<ZUVSegmentedCell> ZUVSegmentedCell::initWithCoder(const zuv::gui::Coder &coder) {
    auto cell = create();
    cell->width_ = float(coder.decodeDouble("width"));
    // Only the low 32 bits survive: an archived -1 is read as 4294967295, without sign extension
    // into the 64-bit member.
    cell->flags_ = uint32_t(coder.decodeInteger("flags"));
    if (coder.containsValue("title")) cell->title_ = QString::fromStdString(coder.decodeLocalizedString("title"));
    if (coder.containsValue("iconName")) cell->iconName_ = QString::fromStdString(coder.decodeString("iconName"));
    if (coder.containsValue("altIconName"))
        cell->altIconName_ = QString::fromStdString(coder.decodeString("altIconName"));
    if (coder.containsValue("enabled")) cell->enabled_ = coder.decodeBool("enabled");
    return cell;
}

void ZUVSegmentedCell::encodeWithCoder(zuv::Value &archive) const {
    // Rounding through float here matches initWithCoder, so a width does not change again on a
    // second round trip.
    archive["width"] = double(float(width_));
    // The pressed bit is written too, so a radio group keeps its selection: a selected left end is
    // 0x01 + 0x20 = 33.
    archive["flags"] = int64_t(uint32_t(flags_));
    if (!title_.isNull()) archive["title"] = title_.toStdString();
    if (!iconName_.isNull()) archive["iconName"] = iconName_.toStdString();
    if (!altIconName_.isNull()) archive["altIconName"] = altIconName_.toStdString();
    archive["enabled"] = enabled_;
}

// ---- ZUVSegmentedControl ---------------------------------------------------------------

ZUVSegmentedControl::ZUVSegmentedControl(QWidget *parent) : ZUVBaseView(parent) {
    // Called only for its effect: the skin is loaded now and not during the first paint.
    SegmentSkin::shared();
}

ZUVSegmentedControl::ZUVSegmentedControl(const zuv::gui::Coder &coder, QWidget *parent)
    : ZUVBaseView(coder, parent) {
    SegmentSkin::shared();
    style_ = coder.decodeInteger("style");
    // Entries that are not dictionaries are skipped, so the segments after them move down by one
    // index.
    if (const zuv::Value *archived = coder.decodeValue("segments"); archived && archived->array())
        for (const zuv::Value &item : *archived->array())
            if (item.isDictionary()) segments_.push_back(ZUVSegmentedCell::initWithCoder(zuv::gui::Coder(item)));
    radioButtons_ = coder.decodeBool("radioButtons");
    // Overrides whatever enabled state the base constructor left.
    setEnabled(true);
    // The archive holds icon names but no images, so the images are looked up again here.
    for (const auto &segment : segments_) {
        if (!segment->iconName().isEmpty())
            segment->setIconImage(zuv::gui::namedImage(segment->iconName().toStdString()));
        if (!segment->altIconName().isEmpty())
            segment->setAltIconImage(zuv::gui::namedImage(segment->altIconName().toStdString()));
    }
}

ZUVSegmentedControl::~ZUVSegmentedControl() = default;

void ZUVSegmentedControl::encodeWithCoder(zuv::Value &archive) const {
    ZUVBaseView::encodeWithCoder(archive);
    archive["style"] = style_;
    zuv::Value segments{zuv::Value::Array{}};
    for (const auto &segment : segments_) {
        zuv::Value item{zuv::Value::Dictionary{}};
        segment->encodeWithCoder(item);
        segments.append(std::move(item));
    }
    archive["segments"] = std::move(segments);
    archive["radioButtons"] = radioButtons_;
}

// With widths 30, 40 and 50 the third segment starts at 70. mousePressEvent and paintEvent repeat
// this walk; the three must agree, or presses would land beside what is drawn.
QRectF ZUVSegmentedControl::boundsOfCell(const ZUVSegmentedCell *segment) const {
    if (!segment) return {};
    const QRectF bounds(rect());
    double x = bounds.x();
    for (const auto &cell : segments_) {
        if (cell.get() == segment) break;
        x += cell->width();
    }
    return QRectF(x, bounds.y(), segment->width(), bounds.height());
}

void ZUVSegmentedControl::clearAllPressed() {
    // The complement is taken in 64 bits, so only the pressed bit goes and the layout bits stay.
    for (const auto &segment : segments_) segment->setFlags(segment->flags() & ~uint64_t(ZUVSegmentPressed));
}

void ZUVSegmentedControl::clickedSegment(ZUVSegmentedCell *, uint64_t, bool) {}

void ZUVSegmentedControl::setStyle(int64_t style) {
    style_ = style;
    setNeedsDisplay(true);
}

void ZUVSegmentedControl::setIconName(const QString &name, ZUVSegmentedCell *segment) {
    setIconImage(zuv::gui::namedImage(name.toStdString()), segment);
}

void ZUVSegmentedControl::setIconImage(const QImage &image, ZUVSegmentedCell *segment) {
    if (!segment) return;
    segment->setIconImage(image);
    setNeedsDisplay(true);
}

void ZUVSegmentedControl::setAltIconName(const QString &name, ZUVSegmentedCell *segment) {
    setAltIconImage(zuv::gui::namedImage(name.toStdString()), segment);
}

void ZUVSegmentedControl::setAltIconImage(const QImage &image, ZUVSegmentedCell *segment) {
    if (!segment) return;
    segment->setAltIconImage(image);
    setNeedsDisplay(true);
}

void ZUVSegmentedControl::selectRadioButtonWithIndex(uint64_t index) {
    // Tested before clearing, so a bad index leaves the present selection alone. A negative
    // argument wraps to a huge unsigned value and is refused here too.
    if (index >= segments_.size()) return;
    clearAllPressed();
    segments_[index]->setFlags(segments_[index]->flags() | ZUVSegmentPressed);
    setNeedsDisplay(true);
}

// Compares addresses, not contents: two segments with equal titles and widths remain distinct.
int64_t ZUVSegmentedControl::indexOf(const ZUVSegmentedCell *segment) const {
    for (size_t i = 0; i < segments_.size(); ++i)
        if (segments_[i].get() == segment) return int64_t(i);
    return -1;
}

void ZUVSegmentedControl::report(ZUVSegmentedCell *segment, bool buttonDown) {
    // A segment that is no longer in the control gives -1, which reaches the receiver as the
    // largest uint64_t.
    const uint64_t index = uint64_t(indexOf(segment));
    if (delegate_) delegate_->zuvSegmentedControl(this, segment, index, buttonDown);
    else clickedSegment(segment, index, buttonDown);
}

void ZUVSegmentedControl::changeEvent(QEvent *event) {
    ZUVBaseView::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) setNeedsDisplay(true);
}

// ---- mouse -------------------------------------------------------------------------------

void ZUVSegmentedControl::mousePressEvent(QMouseEvent *event) {
    if (!isEnabled()) return;
    const QPointF point = event->position();
    const QRectF bounds(rect());
    double x = bounds.x();
    // A strong reference, so the segment outlives the report even if the receiver replaces the
    // segments.
    std::shared_ptr<ZUVSegmentedCell> hit;
    for (const auto &segment : segments_) {
        // QRectF counts its edges as inside, so with widths 30 and 40 a press at x = 30 fits both
        // segments and the first one wins. A segment of width 0 is never hit.
        if (QRectF(x, bounds.y(), segment->width(), bounds.height()).contains(point)) {
            hit = segment;
            break;
        }
        x += segment->width();
    }
    if (hit && hit->enabled()) {
        // Clearing must come before setting, or the new selection would be wiped with the old one.
        if (radioButtons_) clearAllPressed();
        hit->setFlags(hit->flags() | ZUVSegmentPressed);
        // Set before the report, so clickedCell() already names this segment inside the callback.
        clickedCell_ = hit;
        report(hit.get(), true);
    }
    // Comes after the report, so the repaint also shows changes the receiver made to the segments.
    setNeedsDisplay(true);
}

void ZUVSegmentedControl::mouseMoveEvent(QMouseEvent *event) {
    ZUVSegmentedCell *cell = clickedCell();
    // Radio buttons do not follow the pointer: dragging off one leaves it selected.
    if (!isEnabled() || radioButtons_ || !cell || !cell->enabled()) return;
    const bool inside = boundsOfCell(cell).contains(event->position());
    // Repaints only when the pointer crosses the segment's border, not on every move.
    if (inside == cell->isPressed()) return;
    cell->setFlags(inside ? cell->flags() | ZUVSegmentPressed : cell->flags() & ~uint64_t(ZUVSegmentPressed));
    setNeedsDisplay(true);
}

void ZUVSegmentedControl::mouseReleaseEvent(QMouseEvent *) {
    const std::shared_ptr<ZUVSegmentedCell> cell = clickedCell_.lock();
    // For push buttons mouseMoveEvent has cleared the bit when the pointer left, so a release
    // outside ends here unreported. A radio button keeps its bit during the drag, so its release
    // is reported wherever it falls.
    if (!cell || !cell->isPressed() || !isEnabled()) return;
    // Forgotten before the report, so clickedCell() is null inside the callback; the local strong
    // reference keeps the segment alive.
    clickedCell_.reset();
    report(cell.get(), false);
    // The bit is cleared only after the report, so the receiver still sees the segment pressed. In
    // a radio group the bit is the selection and stays.
    if (!radioButtons_) {
        clearAllPressed();
        setNeedsDisplay(true);
    }
}

// ---- drawing -----------------------------------------------------------------------------

// Style 0: the segment's ends (with the neighbours' middles under joined
// ends) and its middle.
void ZUVSegmentedControl::drawGradientBackground(QPainter &painter, size_t index, const QRectF &s, double alpha) {
    const SegmentSkin &skin = SegmentSkin::shared();
    const ZUVSegmentedCell &cell = *segments_[index];
    const uint64_t flags = cell.flags();
    const bool pressed = cell.isPressed();
    const bool bothEnabled = isEnabled() && cell.enabled();
    const double rightWidth = widthOf(skin.right);
    const QRectF rightEnd(s.x() + s.width() - rightWidth, s.y(), rightWidth, s.height());
    // Paints a neighbour's middle with that neighbour's own pressed and enabled state, so the area
    // around a rounded end matches the segment it touches.
    auto neighbourMiddle = [&](const ZUVSegmentedCell &other, const QRectF &into) {
        const double a = isEnabled() && other.enabled() ? 1.0 : disabledBackground;
        draw(painter, other.isPressed() ? skin.middlePressed : skin.middle, into, a);
    };
    // What is left for the middle bitmap. A segment 100 wide with ends of 8 each leaves 84,
    // starting at 8.
    QRectF g = s;

    // A plain middle goes under the joined right end first; a next segment's middle then covers
    // it, while the last segment has only this one. Disabled segments get no such underlay, which
    // would show through their 0.6 alpha.
    if ((flags & ZUVSegmentJoinedRight) && !(flags & ZUVSegmentRightEnd) && bothEnabled)
        draw(painter, skin.middle, rightEnd, 1.0);
    if (flags & (ZUVSegmentLeftEnd | ZUVSegmentJoinedLeft | ZUVSegmentSeparator)) {
        if ((flags & ZUVSegmentJoinedLeft) && index > 0 && bothEnabled)
            neighbourMiddle(*segments_[index - 1], QRectF(s.x(), s.y(), widthOf(skin.left), s.height()));
        // The separator wins over a rounded left end when both flags are set, and it looks the
        // same pressed or not.
        const auto &leftBitmap = (flags & ZUVSegmentSeparator) ? skin.separator
                                 : pressed                      ? skin.leftPressed
                                                                : skin.left;
        const double w = widthOf(leftBitmap);
        draw(painter, leftBitmap, QRectF(s.x(), s.y(), w, s.height()), alpha);
        g.setLeft(g.left() + w);
    }
    if (flags & (ZUVSegmentRightEnd | ZUVSegmentJoinedRight)) {
        if ((flags & ZUVSegmentJoinedRight) && index + 1 < segments_.size() && bothEnabled)
            neighbourMiddle(*segments_[index + 1], rightEnd);
        const auto &rightBitmap = pressed ? skin.rightPressed : skin.right;
        draw(painter, rightBitmap, QRectF(rightEnd.x(), s.y(), widthOf(rightBitmap), s.height()), alpha);
        g.setWidth(g.width() - rightWidth);
    }
    // Without end, join or separator flags this fills the whole segment.
    draw(painter, pressed ? skin.middlePressed : skin.middle, g, alpha);
}

// Styles 1 to 3: one background with the segment's edge mask, the separator,
// and the content rect inset from the ends that show.
QRectF ZUVSegmentedControl::drawFlatBackground(QPainter &painter, const ZUVSegmentedCell &cell, const QRectF &s,
                                               double alpha) {
    const SegmentSkin &skin = SegmentSkin::shared();
    const uint64_t flags = cell.flags();
    // Bit 1 shows the left edge and bit 2 the right; bits 4 and 8 stay set. A left end alone gives
    // 13, a right end alone 14, both 15, and neither 12.
    unsigned mask = 13;
    if ((flags & ZUVSegmentRightEnd) && !(flags & ZUVSegmentJoinedRight)) mask |= 2;
    if (!((flags & ZUVSegmentLeftEnd) && !(flags & (ZUVSegmentJoinedLeft | ZUVSegmentSeparator)))) mask &= ~1u;
    // Styles 2 and 3 have no pressed background, so there a press shows only through the alternate
    // icon.
    const auto &background = style_ == 1 ? (cell.isPressed() ? skin.largePressed : skin.large)
                             : style_ == 2 ? skin.transparentDark
                                           : skin.transparentLight;
    draw(painter, background, s, alpha, mask);
    if (flags & ZUVSegmentSeparator) {
        if (style_ == 1) {
            painter.save();
            painter.setPen(QPen(skin.largeSeparator, 1));
            // The half point centres the one-point line on a pixel column. In a segment 24 high it
            // runs from 4 to 20 below the top.
            painter.drawLine(QPointF(s.x() + 0.5, s.y() + 4), QPointF(s.x() + 0.5, s.y() + s.height() - 4));
            painter.restore();
        } else if (!skin.transparentSeparator.isNull()) {
            const QImage &image = skin.transparentSeparator;
            // Centred vertically, rounded down from the bottom edge.
            const double fromBottom = std::floor((s.height() - image.height()) * 0.5);
            // With height 23 and an image 10 high, fromBottom is 6 and the top lands at 7, so the
            // odd point goes above.
            painter.drawImage(QPointF(s.x(), s.y() + s.height() - fromBottom - image.height()), image);
        }
    }
    QRectF content = s;
    // Only ends that show cost room: a segment 60 wide keeps 56 with one end and 52 with both.
    // Icon and title are centred in what remains.
    if (mask & 1) content.adjust(4, 0, 0, 0);
    if (mask & 2) content.adjust(0, 0, -4, 0);
    return content;
}

void ZUVSegmentedControl::paintEvent(QPaintEvent *) {
    const SegmentSkin &skin = SegmentSkin::shared();
    QPainter painter(this);
    const QRectF bounds(rect());
    double x = bounds.x();
    for (size_t i = 0; i < segments_.size(); ++i) {
        const ZUVSegmentedCell &cell = *segments_[i];
        const QRectF s(x, bounds.y(), cell.width(), bounds.height());
        const bool enabled = isEnabled() && cell.enabled();
        const double alpha = enabled ? 1.0 : disabledBackground;
        // Stays the whole segment for style 0 and for unknown styles; only the flat styles narrow
        // it.
        QRectF content = s;
        if (style_ == 0) drawGradientBackground(painter, i, s, alpha);
        else if (style_ >= 1 && style_ <= 3) content = drawFlatBackground(painter, cell, s, alpha);

        // A pressed segment without an alternate icon keeps showing its normal one.
        const QImage &icon = cell.isPressed() && !cell.altIconImage().isNull() ? cell.altIconImage() : cell.iconImage();
        if (!icon.isNull()) {
            // Centred, rounded down in single precision and one point up.
            const float ix = std::floor(float(content.x() + content.width() * 0.5 - icon.width() * 0.5));
            // For content 22 high and an icon 16 high this is 3 + 1 = 4, which puts the icon's top
            // at 2.
            const float fromBottom = std::floor(float(content.height() * 0.5 - icon.height() * 0.5)) + 1;
            painter.save();
            // Undone by the restore below; otherwise the title and all later segments would be
            // dimmed as well.
            painter.setOpacity(enabled ? 1.0 : disabledIcon);
            painter.drawImage(QPointF(ix, content.y() + content.height() - fromBottom - icon.height()), icon);
            painter.restore();
        }
        if (!cell.title().isNull())
            zuv::gui::drawVerticallyCenteredInRect(painter, cell.title(), content,
                                                   enabled ? skin.titleAttributes : skin.disabledAttributes);
        x += cell.width();
    }
}
