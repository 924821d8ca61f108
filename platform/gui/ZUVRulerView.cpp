#include "ZUVRulerView.h"

#include <QPainter>
#include <QPalette>

#include <cmath>

namespace zuv::gui {

RulerView::RulerView(Qt::Orientation orientation, QWidget *parent) : QWidget(parent), orientation_(orientation) {}

void RulerView::setScrollOffset(double offset) {
    if (offset == scrollOffset_) return;
    scrollOffset_ = offset;
    update();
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
    const double first = std::floor(scrollOffset_ / 10) * 10;
    for (double mark = first; mark - scrollOffset_ <= length; mark += 10) {
        const double at = std::floor(mark - scrollOffset_) + 0.5;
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
