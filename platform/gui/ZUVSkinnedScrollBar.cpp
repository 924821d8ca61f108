#include "platform/gui/ZUVSkinnedScrollBar.h"

#include <QAbstractScrollArea>
#include <QPainter>

#include <cmath>

namespace zuv::gui {

SkinnedScrollBar::SkinnedScrollBar(QWidget *parent) : QScrollBar(parent) {}

SkinnedScrollBar::SkinnedScrollBar(Qt::Orientation orientation, QWidget *parent) : QScrollBar(orientation, parent) {}

double SkinnedScrollBar::arrowLengthOf(const QImage &arrow) const {
    if (arrow.isNull()) return 0;
    return isHorizontalShape() ? arrow.width() : arrow.height();
}

bool SkinnedScrollBar::drawTrackAndArrows(QPainter &painter, const TrackImages &images, const ScrollerParts &p) const {
    const QRectF bounds(rect());
    if (p.usable == ScrollerUsableParts::None) {
        painter.drawImage(bounds, images.backgroundEmpty);
        return false;
    }
    painter.drawImage(bounds, images.background);
    painter.drawImage(p.decrementLine.topLeft(), images.decrementLine);
    painter.drawImage(p.incrementLine.topLeft(), p.arrowsTogether() ? images.incrementLineTogether : images.incrementLine);
    return true;
}

ScrollerParts SkinnedScrollBar::parts() const {
    ScrollerGeometry geometry;
    geometry.bounds = QRectF(rect());
    if (const double arrow = arrowLength(); arrow > 0) geometry.arrowLength = arrow;
    const double range = double(maximum()) - double(minimum());
    geometry.knobProportion = range > 0 ? double(pageStep()) / (range + double(pageStep())) : 1;
    geometry.value = range > 0 ? (double(sliderPosition()) - double(minimum())) / range : 0;
    geometry.arrowsTogether = scrollerArrowsTogether();
    return ScrollerParts::of(geometry);
}

QWidget *SkinnedScrollBar::servedView() const {
    QWidget *superview = parentWidget();
    if (!superview) return nullptr;
    // Qt keeps a scroll area's scroll bars in a container of its own: the area is the superview.
    if (!qobject_cast<QAbstractScrollArea *>(superview))
        if (auto *area = qobject_cast<QAbstractScrollArea *>(superview->parentWidget())) return area;
    return superview;
}

void SkinnedScrollBar::resizeEvent(QResizeEvent *event) {
    QScrollBar::resizeEvent(event);
    if (isSkinned()) setOrientation(isHorizontalShape() ? Qt::Horizontal : Qt::Vertical);
}

void SkinnedScrollBar::mousePressEvent(QMouseEvent *event) {
    draggingMode_ = ScrollerDragMode::Undecided;
    lastPosition_ = event->position();
    if (!isSkinned()) return QScrollBar::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return event->ignore();
    event->accept();
    const ScrollerParts p = parts();
    const bool horizontal = p.horizontal;
    const double along = horizontal ? event->position().x() : event->position().y();
    knobPressed_ = false;
    auto step = [this](SliderAction action) {
        setRepeatAction(action);
        triggerAction(action);
    };
    switch (p.hit(event->position())) {
    case ScrollerPart::DecrementLine: step(SliderSingleStepSub); break;
    case ScrollerPart::IncrementLine: step(SliderSingleStepAdd); break;
    case ScrollerPart::DecrementPage: step(SliderPageStepSub); break;
    case ScrollerPart::IncrementPage: step(SliderPageStepAdd); break;
    case ScrollerPart::Knob:
        knobPressed_ = true;
        grabOffset_ = along - (horizontal ? p.knob.left() : p.knob.top());
        // With inverse dragging the knob waits for the drag's direction.
        if (!enableInverseDragging_) {
            tracking_ = true;
            setSliderDown(true);
        }
        break;
    default: break;
    }
}

void SkinnedScrollBar::mouseMoveEvent(QMouseEvent *event) {
    if (!(event->buttons() & Qt::LeftButton)) return QScrollBar::mouseMoveEvent(event);
    const QPointF delta = event->position() - lastPosition_;
    lastPosition_ = event->position();
    if (!enableInverseDragging_) return plainDrag(event);
    if (draggingMode_ == ScrollerDragMode::Undecided) {
        draggingMode_ = dragModeForMovement(delta.x(), delta.y());
        if (draggingMode_ == ScrollerDragMode::Undecided) return plainDrag(event);
    }
    if (draggingMode_ == ScrollerDragMode::KnobTracking) {
        if (isSkinned()) {
            if (!tracking_) {
                tracking_ = true;
                // A drag that began off the knob takes the knob by its middle.
                if (!knobPressed_) {
                    const ScrollerParts p = parts();
                    grabOffset_ = (p.horizontal ? p.knob.width() : p.knob.height()) / 2;
                }
                setSliderDown(true);
            }
            trackKnob(event->position());
        }
        return plainDrag(event);
    }
    // An inverse drag: the scroller itself sees nothing of it.
    event->accept();
    inverseDrag(*event, delta);
}

void SkinnedScrollBar::plainDrag(QMouseEvent *event) {
    if (!isSkinned()) return QScrollBar::mouseMoveEvent(event);
    event->accept();
    if (tracking_ && (!enableInverseDragging_ || draggingMode_ != ScrollerDragMode::KnobTracking))
        trackKnob(event->position());
}

void SkinnedScrollBar::trackKnob(const QPointF &position) {
    const ScrollerParts p = parts();
    const double along = p.horizontal ? position.x() : position.y();
    const double value = p.valueForKnobStart(along - grabOffset_);
    setSliderPosition(minimum() + int(std::lround(value * (double(maximum()) - double(minimum())))));
}

void SkinnedScrollBar::mouseReleaseEvent(QMouseEvent *event) {
    if (!isSkinned()) return QScrollBar::mouseReleaseEvent(event);
    event->accept();
    setRepeatAction(SliderNoAction);
    knobPressed_ = false;
    if (tracking_) {
        tracking_ = false;
        setSliderDown(false);
    }
}

} // namespace zuv::gui
