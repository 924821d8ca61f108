/*
 * Shows a frameless tool window beside another window and keeps it there by filtering that
 * window's events. The drawer is not a child widget of that window, so moves, resizes, hiding and
 * showing are all followed in eventFilter. state_ records what open and close asked for, apart
 * from whether the drawer is visible at the moment. A parent window must be set before open has
 * any effect.
 */
#include "platform/gui/ZUVDrawer.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace zuv::gui {

Drawer::Drawer(QSize contentSize, Edge preferredEdge)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), contentSize_(contentSize), edge_(preferredEdge) {
    // The margin counts on both sides: content of 200 by 100 makes a drawer of 212 by 112.
    resize(contentSize + QSize(2 * frameMargin, 2 * frameMargin));
}

Drawer::~Drawer() {
    if (parentWindow_) parentWindow_->removeEventFilter(this);
}

void Drawer::setParentWindow(QWidget *window) {
    // Without this the former window would go on moving and hiding the drawer.
    if (parentWindow_) parentWindow_->removeEventFilter(this);
    parentWindow_ = window;
    if (window) window->installEventFilter(this);
    place();
}

void Drawer::setContentView(QWidget *content) {
    content_ = content;
    if (!content) return;
    content->setParent(this);
    content->setGeometry(frameMargin, frameMargin, contentSize_.width(), contentSize_.height());
    content->show();
}

void Drawer::open() {
    if (!parentWindow_) return;
    state_ = State::Open;
    place();
    show();
}

void Drawer::close() {
    state_ = State::Closed;
    hide();
}

void Drawer::toggle() {
    if (state_ == State::Open) close();
    else open();
}

// Beside the parent window's frame on the drawer's edge, as long (or high) as the content.
void Drawer::place() {
    if (!parentWindow_) return;
    const QRect window = parentWindow_->frameGeometry();
    const QSize size = this->size();
    QPoint origin;
    switch (edge_) {
    case Edge::Left: origin = {window.left() - size.width(), window.top()}; break;
    // QRect::right() is the last pixel inside: a window at 100 and 300 wide has right() 399, so
    // the drawer starts at 400.
    case Edge::Right: origin = {window.right() + 1, window.top()}; break;
    case Edge::Bottom: origin = {window.left(), window.bottom() + 1}; break;
    case Edge::Top: origin = {window.left(), window.top() - size.height()}; break;
    }
    move(origin);
}

bool Drawer::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWindow_) {
        // Hiding leaves state_ alone, so an open drawer comes back with its window while a closed
        // one stays hidden.
        if (event->type() == QEvent::Move || event->type() == QEvent::Resize) place();
        else if (event->type() == QEvent::Hide) hide();
        else if (event->type() == QEvent::Show && state_ == State::Open) show();
    }
    return QWidget::eventFilter(watched, event);
}

void Drawer::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    drawFrame(painter, rect());
}

void Drawer::drawFrame(QPainter &painter, const QRect &rect) {
    QStyleOptionFrame option;
    option.initFrom(this);
    option.rect = rect;
    option.lineWidth = 1;
    option.frameShape = QFrame::Panel;
    painter.fillRect(rect, palette().color(QPalette::Window));
    style()->drawPrimitive(QStyle::PE_Frame, &option, &painter, this);
}

} // namespace zuv::gui
