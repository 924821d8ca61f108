/*
 * Turns mouse presses and timer ticks into steps of a bounded value. A press picks the direction,
 * steps straight away and, with auto-repeat on, starts a timer whose ticks call the same step()
 * until the left button is released. pressedDirection_ links these paths: the press sets it, the
 * timer handler steps by it, the painting shows it and the release clears it.
 */
#include "platform/gui/ZUVStepper.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>

namespace zuv::gui {

namespace {
// Held down, the first repeat comes after the delay, the next ones at the interval (milliseconds).
constexpr int RepeatDelay = 500;
constexpr int RepeatInterval = 100;
} // namespace

Stepper::Stepper(QWidget *parent) : QWidget(parent) {
    connect(&repeat_, &QTimer::timeout, this, [this] {
        // The tick that ends the long first wait shortens the interval for those after it: steps
        // come at 0, 500, 600, 700 ms.
        repeat_.setInterval(RepeatInterval);
        if (pressedDirection_) step(pressedDirection_);
    });
}

void Stepper::setDoubleValue(double value) {
    // std::clamp requires low <= high, so crossed limits collapse to the lower one: with minimum
    // 10 and maximum 5, any value becomes 10. Unlike step(), this sends no action.
    value_ = std::clamp(value, minValue_, std::max(minValue_, maxValue_));
    update();
}

void Stepper::setMinValue(double value) {
    minValue_ = value;
    setDoubleValue(value_);
}

void Stepper::setMaxValue(double value) {
    maxValue_ = value;
    setDoubleValue(value_);
}

void Stepper::step(int direction) {
    double next = value_ + (direction > 0 ? increment_ : -increment_);
    // Wrapping drops the overshoot: with limits 0 and 59 and increment 10, a step up from 55 gives
    // 0, not 5. Landing exactly on a limit does not wrap.
    if (next > maxValue_) next = valueWraps_ ? minValue_ : maxValue_;
    else if (next < minValue_) next = valueWraps_ ? maxValue_ : minValue_;
    value_ = next;
    update();
    targetAction_.send(this);
}

void Stepper::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) return QWidget::mousePressEvent(event);
    pressedDirection_ = event->position().y() < height() / 2.0 ? 1 : -1;
    step(pressedDirection_);
    if (autorepeat_) {
        // An earlier hold leaves the timer at the short interval, so the long one is set again
        // before each start.
        repeat_.setInterval(RepeatDelay);
        repeat_.start();
    }
    update();
}

void Stepper::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    pressedDirection_ = 0;
    repeat_.stop();
    update();
}

void Stepper::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    drawInterior(painter, rect());
}

void Stepper::drawInterior(QPainter &painter, const QRect &frame) {
    QStyleOptionSpinBox option;
    option.initFrom(this);
    option.buttonSymbols = QAbstractSpinBox::UpDownArrows;
    const int half = frame.height() / 2;
    const std::pair<QStyle::PrimitiveElement, QRect> arrows[] = {
        {QStyle::PE_IndicatorSpinUp, QRect(frame.left(), frame.top(), frame.width(), half)},
        {QStyle::PE_IndicatorSpinDown, QRect(frame.left(), frame.top() + half, frame.width(), frame.height() - half)}};
    for (const auto &[element, rect] : arrows) {
        option.rect = rect;
        // With nothing pressed the direction is 0, which matches neither arrow.
        const bool pressed = pressedDirection_ == (element == QStyle::PE_IndicatorSpinUp ? 1 : -1);
        option.state.setFlag(QStyle::State_Sunken, pressed);
        style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &painter, this);
        style()->drawPrimitive(element, &option, &painter, this);
    }
}

} // namespace zuv::gui
