/*
 * Maps the schedule time within a day to the knob's place in its slot, and mouse actions back to a
 * schedule time or a zoom. setFrame cuts out the slot, setZoom derives the knob's width and
 * secondsPerPixel_ from it, and setTimecode places the knob with that scale, so they have to run
 * in this order. Clicks and sideways drags reach the project through setScheduleSeconds;
 * schedule-time events come back through the forwarder to setTimecode.
 */
#include "views/ProjectTimelineScroller.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

// Registration takes a shared pointer, but the scroller belongs to its Qt parent, so this small
// object is registered in its place. The QPointer turns null when the scroller is destroyed, and a
// late event is then dropped.
class ProjectTimelineScroller::EventForwarder : public ZUVProjectEventObserver {
  public:
    explicit EventForwarder(ProjectTimelineScroller *scroller) : scroller_(scroller) {}
    void zuvProjectEventOccured(const ZUVProjectEvent &event) override {
        if (scroller_) scroller_->zuvProjectEventOccured(event);
    }
    QPointer<ProjectTimelineScroller> scroller_;
};

ProjectTimelineScroller::ProjectTimelineScroller(ProjectTimelineHorizontalView *timeline, ZUVSlider *slider)
    : QWidget(timeline), timeline_(timeline), slider_(slider) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    ZUVGUIResources &skin = timeline->resources();
    incrementLineBitmap_ = skin.stretchedBitmapWithName("HorizontalScrollerIncrementLine");
    decrementLineBitmap_ = skin.stretchedBitmapWithName("HorizontalScrollerDecrementLine");
    knobSlotBitmap_ = skin.stretchedBitmapWithName("HorizontalScrollerKnobSlot");
    knobBitmap_ = skin.stretchedBitmapWithName("HorizontalScrollerKnob");
}

ProjectTimelineScroller::~ProjectTimelineScroller() {
    if (forwarder_) ZUVProjectEvent::deregisterForEvents(forwarder_.get());
}

void ProjectTimelineScroller::awakeFromNib() {
    // A repeated call keeps the one registration and just applies the zoom again.
    if (!forwarder_) {
        forwarder_ = std::make_shared<EventForwarder>(this);
        ZUVProjectEvent::registerForEvents(forwarder_, ZUVProjectEventCategoryScheduleTime);
    }
    setZoom(timeline_->zoom());
}

void ProjectTimelineScroller::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    setFrame(geometry());
}

void ProjectTimelineScroller::setFrame(const QRect &frame) {
    // setGeometry can lead back here through resizeEvent; the frame then equals geometry(), which
    // ends the recursion.
    if (frame != geometry()) setGeometry(frame);
    // Without the skin's arrows the strips are as wide as the scroller is high.
    const double h = frame.height(), w = frame.width();
    const double left = decrementLineBitmap_ ? decrementLineBitmap_->size().width() : h;
    const double right = incrementLineBitmap_ ? incrementLineBitmap_->size().width() : h;
    decrementLineRect_ = QRectF(0, 0, left, h);
    incrementLineRect_ = QRectF(w - right, 0, right, h);
    knobSlotRect_ = QRectF(left, 0, std::max(0.0, w - left - right), h);
    setZoom(zoom_);
}

void ProjectTimelineScroller::setZoom(double zoom) {
    zoom_ = zoom;
    knobRect_ = knobSlotRect_;
    // Written as a negation so that NaN takes this branch too.
    if (!(zoom > 1)) {
        // The whole day is in view: the knob fills the slot and nothing moves.
        secondsPerPixel_ = 0;
        update();
        return;
    }
    // With a slot of 800 pixels, zoom 4 gives a knob of 200, leaves 600 to move in and makes a
    // pixel worth about 144 seconds. At zoom 100 the knob would be 8 wide and is held at 15. A
    // slot no wider than the knob gets a scale of 0, which movable() reads as fixed.
    knobRect_.setWidth(std::max(kMinimumKnobWidth, knobSlotRect_.width() / zoom));
    const double room = knobSlotRect_.width() - knobRect_.width();
    secondsPerPixel_ = room > 0 ? kSecondsPerDay / room : 0;
    // The knob was put back at the slot's left end above, so it has to be placed again with the
    // new scale.
    if (timeline_->project()) setTimecode(*timeline_->project()->scheduleTime());
    update();
}

void ProjectTimelineScroller::setTimecode(const ZUVProjectTimecode &time) {
    if (movable()) knobRect_.moveLeft(knobSlotRect_.x() + time.secondsSinceMidnight() / secondsPerPixel_);
    update();
}

void ProjectTimelineScroller::zuvProjectEventOccured(const ZUVProjectEvent &event) {
    if (event.type() == ZUVProjectEventScheduleTimeChanged && event.timecode()) setTimecode(*event.timecode());
}

void ProjectTimelineScroller::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QColor ground = timeline_->resources().colors().background1();
    // With WA_OpaquePaintEvent Qt doesn't clear the background, so the whole widget is filled
    // first.
    painter.fillRect(rect(), ground);
    auto draw = [&](const std::shared_ptr<ZUVStretchedBitmap> &bitmap, const QRectF &r, const QColor &fallback) {
        if (bitmap)
            bitmap->drawInContext(painter, r);
        else
            painter.fillRect(r.adjusted(1, 1, -1, -1), fallback);
    };
    const QColor text = timeline_->resources().colors().text1();
    draw(decrementLineBitmap_, decrementLineRect_, text.darker(300));
    draw(knobSlotBitmap_, knobSlotRect_, ground.darker(150));
    draw(incrementLineBitmap_, incrementLineRect_, text.darker(300));
    draw(knobBitmap_, knobRect_, text.darker(200));
}

void ProjectTimelineScroller::setScheduleSeconds(double seconds, bool relative) {
    const ZUVProjectClient::Ptr &project = timeline_->project();
    if (!project) return;
    ZUVProjectTimecode::Ptr time = project->scheduleTime()->copy();
    if (relative) {
        // A relative step is made in whole frames, with the sign taken off because the count is
        // unsigned. A step that rounds to 0 frames leaves the project alone.
        const double frames = std::round(std::fabs(seconds) * ZUVProjectTimecode::realFramesPerSecond());
        if (frames < 1) return;
        if (seconds < 0)
            time->subtractFrames(uint32_t(frames));
        else
            time->addFrames(uint32_t(frames));
    } else {
        time->setSecondsSinceMidnight(seconds);
    }
    project->setScheduleTime(*time, true);
}

void ProjectTimelineScroller::mouseDown(const QPointF &point) {
    draggingKnob_ = false;
    draggingMode_ = DraggingUndecided;
    if (knobRect_.contains(point)) {
        draggingKnob_ = true;
        return;
    }
    if (!movable()) return;
    // A page is 2 percent of the slot's width: at 800 pixels and 144 seconds each, 16 pixels or
    // about 2304 seconds. The arrows page by the same amount, since a point on them also lies
    // beside the knob.
    const double page = secondsPerPixel_ * knobSlotRect_.width() * 0.02;
    if (point.x() < knobRect_.left())
        setScheduleSeconds(-page, true);
    else if (point.x() >= knobRect_.right())
        setScheduleSeconds(page, true);
}

void ProjectTimelineScroller::mouseDragged(double deltaX, double deltaY) {
    if (!draggingKnob_ || !movable()) return;
    // The first movement fixes the mode until the mouse is released; equal deltas count as
    // scrolling.
    if (draggingMode_ == DraggingUndecided)
        draggingMode_ = std::fabs(deltaY) > std::fabs(deltaX) ? DraggingZooming : DraggingScrolling;
    if (draggingMode_ == DraggingZooming) {
        // Dragging down, where y grows, raises the slider, by 1 for 300 pixels.
        if (slider_) slider_->setDoubleValue(slider_->absoluteValue() + deltaY / 300);
        return;
    }
    const double x = std::clamp(knobRect_.x() + deltaX, knobSlotRect_.left(), knobSlotRect_.right() - knobRect_.width());
    knobRect_.moveLeft(x);
    update();
    setScheduleSeconds((x - knobSlotRect_.x()) * secondsPerPixel_, false);
}

void ProjectTimelineScroller::mousePressEvent(QMouseEvent *event) {
    lastMouse_ = event->position();
    mouseDown(event->position());
}

void ProjectTimelineScroller::mouseMoveEvent(QMouseEvent *event) {
    const QPointF delta = event->position() - lastMouse_;
    lastMouse_ = event->position();
    if (event->buttons() & Qt::LeftButton) mouseDragged(delta.x(), delta.y());
}

void ProjectTimelineScroller::mouseReleaseEvent(QMouseEvent *) {
    draggingKnob_ = false;
    draggingMode_ = DraggingUndecided;
}
