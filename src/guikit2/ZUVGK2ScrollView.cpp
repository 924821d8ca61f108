#include "ZUVGK2ScrollView.h"

#include <QPainter>

#include <cmath>

ZUVGK2InverseDragTarget::~ZUVGK2InverseDragTarget() = default;

// ---- scroller ----

ZUVGK2Scroller::ZUVGK2Scroller(QWidget *parent) : ZUVGK2Scroller(Qt::Vertical, parent) {}

ZUVGK2Scroller::ZUVGK2Scroller(Qt::Orientation orientation, QWidget *parent)
    : ZUVGK2ViewSet<QScrollBar>(orientation, parent) {
    zuvgk2Setup(zuvGK2NativeScroller);
}

const ZUVGK2ScrollerBitmaps &ZUVGK2Scroller::bitmaps() const {
    return isHorizontalShape() ? zuvGK2HorizontalScrollerBitmaps : zuvGK2VerticalScrollerBitmaps;
}

zuv::gui::ScrollerParts ZUVGK2Scroller::parts() const {
    zuv::gui::ScrollerGeometry geometry;
    geometry.bounds = QRectF(rect());
    const QImage &arrow = bitmaps().decrementLine;
    if (!arrow.isNull()) geometry.arrowLength = isHorizontalShape() ? arrow.width() : arrow.height();
    const double range = double(maximum()) - double(minimum());
    geometry.knobProportion = range > 0 ? double(pageStep()) / (range + double(pageStep())) : 1;
    geometry.value = range > 0 ? (double(sliderPosition()) - double(minimum())) / range : 0;
    geometry.arrowsTogether = zuv::gui::scrollerArrowsTogether();
    return zuv::gui::ScrollerParts::of(geometry);
}

void ZUVGK2Scroller::drawKit(QPainter &painter) const {
    const ZUVGK2ScrollerBitmaps &images = bitmaps();
    const QRectF bounds(rect());
    const zuv::gui::ScrollerParts p = parts();
    if (p.usable == zuv::gui::ScrollerUsableParts::None) {
        painter.drawImage(bounds, images.backgroundEmpty);
        return;
    }
    painter.drawImage(bounds, images.background);
    painter.drawImage(p.decrementLine.topLeft(), images.decrementLine);
    painter.drawImage(p.incrementLine.topLeft(), p.arrowsTogether() ? images.incrementLineTogether : images.incrementLine);
    if (!p.knobSlot.isEmpty())
        images.knobSlot.draw(painter, p.knobSlot, QPainter::CompositionMode_SourceOver, 1.0, false);
    if (!p.knob.isEmpty()) images.knob.draw(painter, p.knob, QPainter::CompositionMode_SourceOver, 1.0, false);
}

void ZUVGK2Scroller::paintEvent(QPaintEvent *event) {
    if (!isKit()) return QScrollBar::paintEvent(event);
    QPainter painter(this);
    drawKit(painter);
}

void ZUVGK2Scroller::resizeEvent(QResizeEvent *event) {
    QScrollBar::resizeEvent(event);
    if (isKit()) setOrientation(isHorizontalShape() ? Qt::Horizontal : Qt::Vertical);
}

ZUVGK2InverseDragTarget *ZUVGK2Scroller::inverseDragTarget() const {
    QWidget *superview = parentWidget();
    if (!superview) return nullptr;
    if (auto *target = dynamic_cast<ZUVGK2InverseDragTarget *>(superview)) return target;
    // Qt keeps a scroll area's scroll bars in a container of its own: the area is the superview.
    if (!qobject_cast<QAbstractScrollArea *>(superview))
        if (auto *area = qobject_cast<QAbstractScrollArea *>(superview->parentWidget()))
            return dynamic_cast<ZUVGK2InverseDragTarget *>(area);
    return nullptr;
}

void ZUVGK2Scroller::mousePressEvent(QMouseEvent *event) {
    draggingMode_ = zuv::gui::ScrollerDragMode::Undecided;
    lastPosition_ = event->position();
    if (!isKit()) return QScrollBar::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return event->ignore();
    event->accept();
    const zuv::gui::ScrollerParts p = parts();
    const bool horizontal = p.horizontal;
    const double along = horizontal ? event->position().x() : event->position().y();
    knobPressed_ = false;
    switch (p.hit(event->position())) {
    case zuv::gui::ScrollerPart::DecrementLine:
        setRepeatAction(SliderSingleStepSub);
        triggerAction(SliderSingleStepSub);
        break;
    case zuv::gui::ScrollerPart::IncrementLine:
        setRepeatAction(SliderSingleStepAdd);
        triggerAction(SliderSingleStepAdd);
        break;
    case zuv::gui::ScrollerPart::DecrementPage:
        setRepeatAction(SliderPageStepSub);
        triggerAction(SliderPageStepSub);
        break;
    case zuv::gui::ScrollerPart::IncrementPage:
        setRepeatAction(SliderPageStepAdd);
        triggerAction(SliderPageStepAdd);
        break;
    case zuv::gui::ScrollerPart::Knob:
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

void ZUVGK2Scroller::mouseMoveEvent(QMouseEvent *event) {
    if (!(event->buttons() & Qt::LeftButton)) return QScrollBar::mouseMoveEvent(event);
    const QPointF delta = event->position() - lastPosition_;
    lastPosition_ = event->position();
    if (!enableInverseDragging_) return plainDrag(event);
    if (draggingMode_ == zuv::gui::ScrollerDragMode::Undecided) {
        draggingMode_ = zuv::gui::dragModeForMovement(delta.x(), delta.y());
        if (draggingMode_ == zuv::gui::ScrollerDragMode::Undecided) return plainDrag(event);
    }
    if (draggingMode_ == zuv::gui::ScrollerDragMode::KnobTracking) {
        if (isKit()) {
            if (!tracking_) {
                tracking_ = true;
                // A drag that began off the knob takes the knob by its middle.
                if (!knobPressed_) {
                    const zuv::gui::ScrollerParts p = parts();
                    grabOffset_ = (p.horizontal ? p.knob.width() : p.knob.height()) / 2;
                }
                setSliderDown(true);
            }
            trackKnob(event->position());
        }
        return plainDrag(event);
    }
    // An inverse drag: the scroller sees nothing of it; without a target it is dropped.
    event->accept();
    if (ZUVGK2InverseDragTarget *target = inverseDragTarget()) target->customScrollerInverseDrag(*this, *event, delta);
}

void ZUVGK2Scroller::plainDrag(QMouseEvent *event) {
    if (!isKit()) return QScrollBar::mouseMoveEvent(event);
    event->accept();
    if (tracking_ && (!enableInverseDragging_ || draggingMode_ != zuv::gui::ScrollerDragMode::KnobTracking))
        trackKnob(event->position());
}

void ZUVGK2Scroller::trackKnob(const QPointF &position) {
    const zuv::gui::ScrollerParts p = parts();
    const double along = p.horizontal ? position.x() : position.y();
    const double value = p.valueForKnobStart(along - grabOffset_);
    setSliderPosition(minimum() + int(std::lround(value * (double(maximum()) - double(minimum())))));
}

void ZUVGK2Scroller::mouseReleaseEvent(QMouseEvent *event) {
    if (!isKit()) return QScrollBar::mouseReleaseEvent(event);
    event->accept();
    setRepeatAction(SliderNoAction);
    knobPressed_ = false;
    if (tracking_) {
        tracking_ = false;
        setSliderDown(false);
    }
}

// ---- clip view and rulers ----

ZUVGK2ClipView::ZUVGK2ClipView(QWidget *parent) : ZUVGK2ViewSet<QWidget>(parent) {
    if (!zuvGK2IsDark) return;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, zuvGK2Color_scrollBackground);
    palette.setColor(QPalette::Base, zuvGK2Color_scrollBackground);
    setPalette(palette);
}

ZUVGK2RulerView::ZUVGK2RulerView(Qt::Orientation orientation, QWidget *parent)
    : ZUVGK2ViewSet<zuv::gui::RulerView>(orientation, parent) {}

QColor ZUVGK2RulerView::backgroundColor() const {
    return zuvGK2IsDark ? zuvGK2Color_rulerBackground : RulerView::backgroundColor();
}
QColor ZUVGK2RulerView::rulerLineColor() const {
    return zuvGK2IsDark ? zuvGK2Color_rulerLine : RulerView::rulerLineColor();
}
QColor ZUVGK2RulerView::separatorColor() const {
    return zuvGK2IsDark ? zuvGK2Color_rulerSeparator : RulerView::separatorColor();
}
QColor ZUVGK2RulerView::labelColor() const { return zuvGK2IsDark ? zuvGK2Color_rulerLabel : RulerView::labelColor(); }

// ---- scroll view ----

ZUVGK2ScrollView::ZUVGK2ScrollView(QWidget *parent) : ZUVGK2ViewSet<QScrollArea>(parent) { zuvgk2Setup(); }

ZUVGK2ScrollView::ZUVGK2ScrollView(const zuv::gui::Coder &coder, QWidget *parent) : ZUVGK2ViewSet<QScrollArea>(parent) {
    setGeometry(coder.decodeRect("frame").toRect());
    borderType_ = int(coder.decodeInteger("borderType"));
    zuvgk2Setup();
    setHasHorizontalRuler(coder.decodeBool("hasHorizontalRuler"));
    setHasVerticalRuler(coder.decodeBool("hasVerticalRuler"));
    setRulersVisible(coder.decodeBool("rulersVisible"));
}

zuv::gui::RulerView *ZUVGK2ScrollView::newRulerView(Qt::Orientation orientation, QWidget *parent) {
    ZUVGUIKit2::enterGUIKit2();
    if (zuvGK2IsDark) return new ZUVGK2RulerView(orientation, parent);
    return new zuv::gui::RulerView(orientation, parent);
}

QScrollBar *ZUVGK2ScrollView::newScroller(Qt::Orientation orientation) {
    ZUVGUIKit2::enterGUIKit2();
    if (zuvGK2IsDark) return new ZUVGK2Scroller(orientation);
    return new QScrollBar(orientation);
}

void ZUVGK2ScrollView::zuvgk2Setup() {
    setViewport(new ZUVGK2ClipView);
    if (zuvGK2IsDark) {
        setVerticalScrollBar(newScroller(Qt::Vertical));
        setHorizontalScrollBar(newScroller(Qt::Horizontal));
    }
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (horizontalRuler_) horizontalRuler_->setScrollOffset(value);
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (verticalRuler_) verticalRuler_->setScrollOffset(value);
    });
    setBorderType(borderType_);
    if (!zuvGK2IsDark) return;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, zuvGK2Color_scrollBackground);
    setPalette(palette);
    setAutoFillBackground(false);
}

void ZUVGK2ScrollView::setBorderType(int type) {
    if (zuvGK2IsDark && (type == ZUVGK2BezelBorder || type == ZUVGK2GrooveBorder)) type = ZUVGK2LineBorder;
    borderType_ = type;
    lineBorderColor_ = zuvGK2IsDark && type == ZUVGK2LineBorder ? zuvGK2Color_scrollOutline : QColor();
    applyFrame();
}

void ZUVGK2ScrollView::applyFrame() {
    switch (borderType_) {
    case ZUVGK2LineBorder: setFrameStyle(QFrame::Box | QFrame::Plain); break;
    case ZUVGK2BezelBorder: setFrameStyle(QFrame::StyledPanel | QFrame::Sunken); break;
    case ZUVGK2GrooveBorder: setFrameStyle(QFrame::Box | QFrame::Sunken); break;
    default: setFrameStyle(QFrame::NoFrame); break;
    }
    if (borderType_ == ZUVGK2LineBorder) setLineWidth(1);
    update();
}

void ZUVGK2ScrollView::setHasHorizontalRuler(bool has) { setHasRuler(horizontalRuler_, Qt::Horizontal, has); }

void ZUVGK2ScrollView::setHasVerticalRuler(bool has) { setHasRuler(verticalRuler_, Qt::Vertical, has); }

void ZUVGK2ScrollView::setHasRuler(QPointer<zuv::gui::RulerView> &ruler, Qt::Orientation orientation, bool has) {
    if (has == (ruler != nullptr)) return;
    if (has) {
        ruler = newRulerView(orientation, this);
        ruler->setScrollOffset((orientation == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar())->value());
    } else {
        delete ruler;
    }
    layoutRulers();
}

void ZUVGK2ScrollView::setRulersVisible(bool visible) {
    rulersVisible_ = visible;
    layoutRulers();
}

void ZUVGK2ScrollView::layoutRulers() {
    const int thickness = zuv::gui::RulerView::ruleThickness;
    const bool top = rulersVisible_ && horizontalRuler_, left = rulersVisible_ && verticalRuler_;
    setViewportMargins(left ? thickness : 0, top ? thickness : 0, 0, 0);
    const QRect area = viewport()->geometry();
    if (horizontalRuler_) {
        horizontalRuler_->setVisible(top);
        horizontalRuler_->setGeometry(area.left(), area.top() - thickness, area.width(), thickness);
    }
    if (verticalRuler_) {
        verticalRuler_->setVisible(left);
        verticalRuler_->setGeometry(area.left() - thickness, area.top(), thickness, area.height());
    }
}

void ZUVGK2ScrollView::resizeEvent(QResizeEvent *event) {
    QScrollArea::resizeEvent(event);
    layoutRulers();
}

bool ZUVGK2ScrollView::event(QEvent *event) {
    if (event->type() == QEvent::Paint && zuvGK2IsDark) {
        paintDark();
        return true;
    }
    const bool handled = QScrollArea::event(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) layoutRulers();
    return handled;
}

void ZUVGK2ScrollView::paintDark() {
    QPainter painter(this);
    // The background, the corner between the scrollers and the rulers' corner.
    painter.fillRect(rect(), zuvGK2Color_windowBackground);
    if (borderType_ == ZUVGK2LineBorder) {
        painter.setPen(lineBorderColor_);
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}
