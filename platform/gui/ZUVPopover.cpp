/*
 * Shows a content widget in a frameless pop-up window with a rounded background, placed beside a
 * rect of another widget. setContentView sizes the window to the content plus its margins, and
 * showRelativeToRect places it by that size, so the content has to be set first.
 */
#include "platform/gui/ZUVPopover.h"

#include <QPainter>
#include <QPainterPath>

namespace zuv::gui {

Popover::Popover(int appearance) : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), appearance_(appearance) {
    // Lets the corners outside the rounded shape show what lies behind the window.
    setAttribute(Qt::WA_TranslucentBackground);
}

void Popover::setAppearance(int appearance) {
    appearance_ = appearance;
    update();
}

void Popover::setContentView(QWidget *content) {
    content_ = content;
    if (!content) return;
    content->setParent(this);
    content->move(margin, margin);
    // setParent hides a widget, so it must be shown again.
    content->show();
    resize(content->size() + QSize(2 * margin, 2 * margin));
}

void Popover::showRelativeToRect(const QRect &rect, QWidget *view, Edge edge) {
    if (!view) return;
    const QRect global(view->mapToGlobal(rect.topLeft()), rect.size());
    QPoint origin;
    switch (edge) {
    case Edge::Left: origin = {global.left() - width(), global.center().y() - height() / 2}; break;
    // QRect::right() is the last column inside: a rect at x 10, 20 wide, ends at 29, so the
    // popover starts at 30.
    case Edge::Right: origin = {global.right() + 1, global.center().y() - height() / 2}; break;
    case Edge::Top: origin = {global.center().x() - width() / 2, global.top() - height()}; break;
    case Edge::Bottom: origin = {global.center().x() - width() / 2, global.bottom() + 1}; break;
    }
    move(origin);
    show();
}

void Popover::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-point inset centres the one-point outline on whole pixels and keeps it inside the
    // window.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    if (appearance_ == HUD) painter.fillPath(path, QColor(24, 24, 24, 230));
    else painter.fillPath(path, palette().color(QPalette::Window));
    painter.setPen(appearance_ == HUD ? QColor(0, 0, 0, 200) : palette().color(QPalette::Mid));
    painter.drawPath(path);
}

} // namespace zuv::gui
