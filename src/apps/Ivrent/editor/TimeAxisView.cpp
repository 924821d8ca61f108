/*
 * Draws the time ruler and turns a left-button drag into a new time for a stop frame or for the
 * editor. The press decides which: a diamond under the pointer is kept in stopFrame_, otherwise
 * the editor time is meant. updateWithEvent then applies the press and each move to that choice,
 * and the release clears it. The composition is fetched from the document when needed and may be
 * null.
 */
#include "apps/Ivrent/editor/TimeAxisView.h"

#include "apps/Ivrent/model/Composition.h"
#include "apps/Ivrent/model/CompositionDocument.h"
#include "apps/Ivrent/model/NotificationHelper.h"
#include "apps/Ivrent/model/StopFrame.h"
#include "apps/Ivrent/editor/TimelineGeometry.h"
#include "apps/Ivrent/editor/TimelineView.h"
#include "apps/Ivrent/editor/TooltipWindow.h"
#include "guikit2/ZUVGUIKit2.h"
#include "model/ZUVProjectTimecode.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

using namespace ivrent::timeline;

TimeAxisView::TimeAxisView(CompositionDocument &document, TimelineView *timelineView, QWidget *parent)
    : QWidget(parent), document_(document), timelineView_(timelineView), observer_(std::make_unique<KeyPathObserver>([this](const std::string &) {
          // Keeps a notification that arrives after cleanUp from asking for a repaint.
          if (!cleanedUp_) update();
      })) {
    // Qt does not erase the background for this view, so paintEvent has to fill the whole exposed
    // area before anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (Composition *c = composition())
        NotificationHelper::addObserver(*observer_, "stopFrames", zuv::KeyValueObservingOptionNew, nullptr, *c);
}

TimeAxisView::~TimeAxisView() { cleanUp(); }

Composition *TimeAxisView::composition() const { return document_.composition(); }

// Can be called ahead of the destructor, which calls it again; the flag makes sure the observer is
// removed once.
void TimeAxisView::cleanUp() {
    if (cleanedUp_) return;
    cleanedUp_ = true;
    if (Composition *c = composition()) NotificationHelper::removeObserver(*observer_, "stopFrames", *c);
}

void TimeAxisView::setMarkerSelected(bool selected) {
    markerSelected_ = selected;
    update();
}

// The view is drawn bottom-up as the ruler is laid out: y = 0 is the bottom edge.
void TimeAxisView::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    const double w = width(), h = height();
    // Turns a height above the bottom edge into Qt's y: in a view 40 high, up(10) is 30.
    auto up = [h](double y) { return h - y; };
    painter.fillRect(event->rect(), ZUVGUIKit2::rulerBackgroundColor());
    painter.setPen(QPen(ZUVGUIKit2::rulerSeparatorColor(), 1));
    // up(0) lies just below the last pixel row, hence one less.
    painter.drawLine(QPointF(0, up(0) - 1), QPointF(w, up(0) - 1));
    painter.setPen(QPen(ZUVGUIKit2::rulerLineColor(), 1));
    painter.drawLine(QPointF(0, 0), QPointF(w, 0));
    Composition *c = composition();
    if (!c) return;

    // Stop frames in the top ten points.
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (double t : c->stopFrameTimepoints()) {
        // y0 is the diamond's lower tip, ten points below the top edge; the path climbs from there
        // by kDiamondHalf to the side tips and again to the upper one.
        const double x = xForTime(t), y0 = h - 10;
        QPainterPath path;
        path.moveTo(x, up(y0));
        path.lineTo(x - kDiamondHalf, up(y0 + kDiamondHalf));
        path.lineTo(x, up(y0 + 2 * kDiamondHalf));
        path.lineTo(x + kDiamondHalf, up(y0 + kDiamondHalf));
        path.closeSubpath();
        painter.fillPath(path, Qt::red);
        painter.strokePath(path, QPen(ZUVGUIKit2::rulerLineColor(), 1));
    }

    // The scale.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The positions in the scale are x values of this view and are drawn as they come, unlike the
    // marker positions below, which still need kInset.
    const AxisScale scale = axisScale(c->duration(), c->ticksPerSecond());
    QPen line(ZUVGUIKit2::rulerLineColor(), 1);
    line.setJoinStyle(Qt::MiterJoin);
    painter.setPen(line);
    painter.drawLine(QPointF(kInset, up(0)), QPointF(kInset, up(unitHeight())));
    for (double x : scale.longTicks) painter.drawLine(QPointF(x, up(1)), QPointF(x, up(unitHeight())));
    for (double x : scale.shortTicks) painter.drawLine(QPointF(x, up(1)), QPointF(x, up(tickHeight())));
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    painter.setPen(ZUVGUIKit2::controlTextColor());
    for (const auto &[second, x] : scale.labels)
        painter.drawText(QPointF(x, up(7)), QString::number(second));

    // Markers: triangles 11 wide and 8 high with their tips on the bottom edge.
    auto marker = [&](double position, const QColor &colour) {
        QPainterPath path;
        path.moveTo(position + kInset - 5.5, up(8));
        path.lineTo(position + kInset + 5.5, up(8));
        path.lineTo(position + kInset, up(0));
        path.closeSubpath();
        painter.fillPath(path, colour);
    };
    // The poster-frame marker goes first, so the editor-time marker covers it when both stand at
    // one time.
    marker(c->posterFrameTimepoint() * kUnitWidth, ZUVGUIKit2::textColorForIndex(1));
    marker(c->editorTimepoint() * kUnitWidth,
           markerSelected_ ? ZUVGUIKit2::textColorForIndex(4) : ZUVGUIKit2::ctiLineColor());
}

void TimeAxisView::mousePressEvent(QMouseEvent *event) {
    Composition *c = composition();
    if (!c || event->button() != Qt::LeftButton) return;
    pressed_ = true;
    // The shared tooltip is sized here for one timecode, though it stays hidden until a stop frame
    // is moved.
    TooltipWindow::sharedWindow().setSize(80, 16);
    const double x = event->position().x(), yUp = height() - event->position().y();
    stopFrame_ = nullptr;
    // A diamond can be caught only in the top nine points: in a view 40 high, yUp must be above
    // 31. A press lower down means the editor time even under a diamond.
    if (yUp > height() - 9)
        for (StopFrame *stop : c->stopFrames()) {
            // Both sides are compared without the inset, and the pointer must be less than
            // kDiamondHalf away from the diamond's middle. The loop does not stop at a hit, so
            // where diamonds overlap the last one in the list is taken.
            const double p = kUnitWidth * stop->timepoint();
            if (x - kInset - kDiamondHalf < p && p < x - kInset + kDiamondHalf) stopFrame_ = stop;
        }
    markerSelected_ = stopFrame_ == nullptr;
    update();
    // The press already counts as a move, so a click on the ruler jumps there. Passing true holds
    // the tooltip back until the pointer moves.
    updateWithEvent(*event, true);
}

void TimeAxisView::mouseMoveEvent(QMouseEvent *event) {
    if (pressed_ && (event->buttons() & Qt::LeftButton)) updateWithEvent(*event, false);
}

// Needs a composition, which mousePressEvent checks before it sets pressed_.
void TimeAxisView::updateWithEvent(const QMouseEvent &event, bool waitForSecond) {
    Composition *c = composition();
    double time = timeForX(event.position().x());
    // The answer matters to the editor time alone, which is written just when it changes; a
    // dragged stop frame takes the time either way.
    const bool changed = c->validateEditorTimepoint(time);
    if (stopFrame_) {
        stopFrame_->setTimepoint(time);
        TooltipWindow &tip = TooltipWindow::sharedWindow();
        const QPoint global = event.globalPosition().toPoint();
        // The tip sits above the pointer by its own height of 16 and a gap of 3: a pointer at 500
        // puts it at 481.
        tip.updateTipWithString(QString::fromStdString(ZUVProjectTimecode::timecodeWithSeconds(time)->description()),
                                global, global.y() - 16 - 3);
        if (!waitForSecond) tip.showTooltip();
    } else if (changed) {
        c->setEditorTimepoint(time);
    }
}

void TimeAxisView::mouseReleaseEvent(QMouseEvent *event) {
    // Ends just those drags that began in this view, and with the button that began them.
    if (!pressed_ || event->button() != Qt::LeftButton) return;
    pressed_ = false;
    markerSelected_ = false;
    stopFrame_ = nullptr;
    TooltipWindow::sharedWindow().hideTooltip();
    // Sent once at the end of the drag; by then draggedStopFrame() is already null.
    if (Composition *c = composition()) c->sendChangeNotificationForValueOfAnimateableAttributes();
    update();
}

void TimeAxisView::wheelEvent(QWheelEvent *event) {
    // Without a timeline view, which the constructor allows, the wheel gets Qt's normal handling.
    if (timelineView_)
        timelineView_->forwardWheel(event);
    else
        QWidget::wheelEvent(event);
}
