/*
 * Forwards painting and mouse events to the document in y-up coordinates, and does nothing while
 * no document is set.
 */
#include "apps/ZUVLogAnalyzer/ZUVLogGraph.h"

#include <QMouseEvent>
#include <QPaintEvent>

ZUVLogGraph::ZUVLogGraph(QWidget *parent) : QWidget(parent) {
    // Movement is reported without a button held, as a tracking area would.
    setMouseTracking(true);
}

QPointF ZUVLogGraph::graphPoint(QPointF widgetPosition) const {
    return {widgetPosition.x(), height() - widgetPosition.y()};
}

void ZUVLogGraph::flip(QPainter &painter, double height) {
    // Translate before scale: at height 100, graph y 10 lands on 90, while the reverse order would
    // give -110.
    painter.translate(0, height);
    painter.scale(1, -1);
}

void ZUVLogGraph::paintEvent(QPaintEvent *event) {
    if (!document_) return;
    QPainter painter(this);
    flip(painter, height());
    const QRect r = event->rect();
    // QRect::bottom() is y + height - 1, hence the extra 1: at height 100, rows 10 to 29 become y
    // 70 with height 20.
    document_->graphViewDrawRect(*this, painter, QRectF(r.x(), height() - r.bottom() - 1, r.width(), r.height()));
}

void ZUVLogGraph::mouseMoveEvent(QMouseEvent *event) {
    if (document_) document_->graphViewMovedMouseToPoint(*this, graphPoint(event->position()));
}

void ZUVLogGraph::mousePressEvent(QMouseEvent *event) {
    if (!document_) return;
    const uint32_t flags = (event->modifiers() & Qt::AltModifier) ? kAlternateKeyMask : 0;
    // Any button's press arrives here, and the button isn't passed on.
    document_->graphViewMouseClickedAtPoint(*this, graphPoint(event->position()), flags);
}
