#include "platform/gui/ZUVRulerView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace zuv::gui {

RulerView::RulerView(Qt::Orientation orientation, QWidget *parent) : QWidget(parent), orientation_(orientation) {}

void RulerView::setScrollOffset(double offset) {
    if (offset == scrollOffset_) return;
    scrollOffset_ = offset;
    update();
}

void RulerView::setOriginOffset(double offset) {
    if (offset == originOffset_) return;
    originOffset_ = offset;
    update();
}

void RulerView::setConversionFactor(double factor) {
    if (!(factor > 0) || factor == conversionFactor_) return;
    conversionFactor_ = factor;
    update();
}

void RulerView::setCountsUpward(bool upward) {
    if (upward == countsUpward_) return;
    countsUpward_ = upward;
    update();
}

void RulerView::mousePressEvent(QMouseEvent *event) {
    if (mouseDownHandler) mouseDownHandler(*this, *event);
}

void RulerView::mouseDoubleClickEvent(QMouseEvent *event) {
    if (mouseDownHandler) mouseDownHandler(*this, *event);
}

QColor RulerView::backgroundColor() const { return palette().color(QPalette::Window); }
QColor RulerView::rulerLineColor() const { return palette().color(QPalette::WindowText); }
QColor RulerView::separatorColor() const { return palette().color(QPalette::Mid); }
QColor RulerView::labelColor() const { return palette().color(QPalette::WindowText); }

QSize RulerView::sizeHint() const {
    return orientation_ == Qt::Horizontal ? QSize(100, ruleThickness) : QSize(ruleThickness, 100);
}

void RulerView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const bool horizontal = orientation_ == Qt::Horizontal;
    const double length = horizontal ? width() : height();
    const double thickness = horizontal ? height() : width();
    painter.fillRect(rect(), backgroundColor());

    // The separator on the side towards the content.
    painter.setPen(separatorColor());
    if (horizontal) painter.drawLine(QLineF(0, thickness - 0.5, length, thickness - 0.5));
    else painter.drawLine(QLineF(thickness - 0.5, 0, thickness - 0.5, length));

    QFont font = painter.font();
    font.setPixelSize(9);
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    painter.setFont(font);
    // The values at both ends of the ruler, and where a value lies on it.
    const bool upward = countsUpward_ && !horizontal;
    const double direction = upward ? -1 : 1;
    auto valueAt = [&](double position) { return (position + scrollOffset_ - originOffset_) * direction / conversionFactor_; };
    auto positionOf = [&](double value) { return originOffset_ + value * direction * conversionFactor_ - scrollOffset_; };
    const double low = std::min(valueAt(0), valueAt(length)), high = std::max(valueAt(0), valueAt(length));
    for (double mark = std::floor(low / 10) * 10; mark <= high; mark += 10) {
        const double at = std::floor(positionOf(mark)) + 0.5;
        const long whole = std::lround(mark);
        const double tick = whole % 100 == 0 ? thickness - 1 : whole % 50 == 0 ? 8 : 4;
        painter.setPen(rulerLineColor());
        if (horizontal) painter.drawLine(QLineF(at, thickness - 1 - tick, at, thickness - 1));
        else painter.drawLine(QLineF(thickness - 1 - tick, at, thickness - 1, at));
        if (whole % 100 != 0) continue;
        painter.setPen(labelColor());
        const QString label = QString::number(whole);
        if (horizontal) painter.drawText(QPointF(at + 3, 10), label);
        else {
            painter.save();
            painter.translate(10, at + 3);
            painter.rotate(90);
            painter.drawText(QPointF(0, 0), label);
            painter.restore();
        }
    }
}

} // namespace zuv::gui
