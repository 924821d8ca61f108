/*
 * Keeps parentless widgets in views_, owns them, and stands in for the widget tree they lack by
 * rendering them and sending them mouse events. Frames are read in the layer's bottom-up space,
 * while painting and event positions inside a view are top-down, so both directions flip y. An
 * incoming event is first turned into a layer point by pointForEvent, then matched against the
 * frames in hosting order.
 */
#include "guikit/ZUVViewsLayer.h"

#include "guikit/ZUVBaseView.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

std::shared_ptr<ZUVViewsLayer> ZUVViewsLayer::zuvViewsLayer() {
    return std::shared_ptr<ZUVViewsLayer>(new ZUVViewsLayer);
}

ZUVViewsLayer::ZUVViewsLayer() { setAnchorPoint(QPointF(0, 0)); }

ZUVViewsLayer::~ZUVViewsLayer() {
    for (QWidget *view : views_) delete view;
}

void ZUVViewsLayer::host(QWidget *view) {
    if (auto *base = qobject_cast<ZUVBaseView *>(view)) base->setContainingLayer(this);
    views_.push_back(view);
}

// Waking comes first, so awakeFromNib runs at the widget's default size and the frame reaches it
// afterwards as a resize. The call goes by name because the class need not be a ZUVBaseView.
void ZUVViewsLayer::adoptNewView(QWidget *view, const QRectF &frame) {
    if (view->metaObject()->indexOfMethod("awakeFromNib()") >= 0)
        QMetaObject::invokeMethod(view, "awakeFromNib", Qt::DirectConnection);
    view->setGeometry(frame.toRect());
    host(view);
    setNeedsDisplay();
}

void ZUVViewsLayer::addViewsFromView(QWidget &container) {
    bool took = false;
    for (QObject *child : container.children()) {
        auto *view = qobject_cast<ZUVBaseView *>(child);
        if (!view || view->parentWidget() != &container) continue;
        // Saved because setParent moves the widget to (0, 0).
        const QRect frame = view->geometry();
        view->setParent(nullptr);
        view->setGeometry(frame);
        host(view);
        took = true;
    }
    if (took) setNeedsDisplay();
}

void ZUVViewsLayer::centerHorizontallyInRect(const QRectF &rect, double y) {
    QRect united;
    for (QWidget *view : views_) united = united.united(view->geometry());
    for (QWidget *view : views_) view->move(view->pos() - united.topLeft());
    // Floored to a whole point: a block 75 wide in a rect 200 wide at x 10 gives 62.5, then 62, so
    // the frame starts at 72.
    const float x = std::floor(float((rect.width() - united.width()) / 2));
    setFrame(QRectF(rect.x() + x, y, united.width(), united.height()));
    setNeedsDisplay();
}

QRectF ZUVViewsLayer::topDown(const QRect &frame) const {
    const QRectF b = bounds();
    // In bounds 100 high from 0, a frame at y 10 and 20 high lands at 100 - 30 = 70 from the top.
    return QRectF(frame.x() - b.x(), b.y() + b.height() - (frame.y() + frame.height()), frame.width(),
                  frame.height());
}

void ZUVViewsLayer::drawInContext(QPainter &painter) {
    for (QWidget *view : views_) {
        const QRectF at = topDown(view->geometry());
        // Each view draws all of itself at its frame's top-left corner.
        view->render(&painter, at.topLeft().toPoint(), QRegion(), QWidget::DrawChildren);
    }
}

QPointF ZUVViewsLayer::pointForEvent(const QSinglePointEvent &event, QWidget &view) {
    for (QWidget *hosted : views_)
        if (auto *base = qobject_cast<ZUVBaseView *>(hosted)) base->setContainingView(&view);
    return convertPointFrom(zuv::gui::layerPointForEvent(event, view), nullptr);
}

void ZUVViewsLayer::event(const QSinglePointEvent &event, const QPointF &pointInLayer, QEvent::Type type) {
    // A copy, so a handler that hosts another view does not invalidate the loop.
    const std::vector<QWidget *> views = views_;
    for (QWidget *view : views) {
        const QRect frame = view->geometry();
        if (!QRectF(frame).contains(pointInLayer)) continue;
        // For a frame at y 10 and 20 high, a point at y 25 is 5 below the view's top.
        const QPointF local(pointInLayer.x() - frame.x(), frame.y() + frame.height() - pointInLayer.y());
        QMouseEvent sent(type, local, event.scenePosition(), event.globalPosition(), event.button(), event.buttons(),
                         event.modifiers(), event.pointingDevice());
        QCoreApplication::sendEvent(view, &sent);
    }
}

void ZUVViewsLayer::event(const QSinglePointEvent &e, QWidget &view, QEvent::Type type) {
    event(e, pointForEvent(e, view), type);
}

void ZUVViewsLayer::updateMouseOverForEvent(const QSinglePointEvent &event, QWidget &view) {
    const QPointF point = pointForEvent(event, view);
    for (QWidget *hosted : views_) {
        if (!QRectF(hosted->geometry()).contains(point)) continue;
        // Moving within the same view sends nothing.
        if (hosted != mouseOverView_) setMouseOverView(hosted, &event);
        return;
    }
    setMouseOverView(nullptr, &event);
}

void ZUVViewsLayer::setMouseOverView(QWidget *view, const QSinglePointEvent *event) {
    if (QWidget *old = mouseOverView_) {
        QEvent left(QEvent::Leave);
        QCoreApplication::sendEvent(old, &left);
    }
    // Changed between the two events, so a leave handler still sees the old view and an enter
    // handler the new one.
    mouseOverView_ = view;
    if (view) {
        const QPointF at = event ? event->position() : QPointF();
        QEnterEvent entered(at, event ? event->scenePosition() : at, event ? event->globalPosition() : at);
        QCoreApplication::sendEvent(view, &entered);
    }
}

void ZUVViewsLayer::mouseExited(const QSinglePointEvent &event, QWidget &) { setMouseOverView(nullptr, &event); }
