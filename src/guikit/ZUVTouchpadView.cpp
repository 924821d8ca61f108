#include "guikit/ZUVTouchpadView.h"

#include "guikit/ZUVGUIResources.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

const std::shared_ptr<ZUVStretchedBitmap> &padBitmap() {
    static const auto bitmap = ZUVGUIResources::sharedResources().stretchedBitmapWithName("Sunken");
    return bitmap;
}

// The place along an axis `length` points long, 0 to 1; 0 on an axis of one point or less.
double fraction(double at, double length) { return length > 1 ? at / (length - 1) : 0; }

} // namespace

ZUVTouchpadView::ZUVTouchpadView(QWidget *parent) : ZUVBaseView(parent) {}

ZUVTouchpadView::~ZUVTouchpadView() = default;

void ZUVTouchpadView::updateWithLocation(const QPointF &location) {
    // Pixels from 0 to width - 1 and height - 1 lie inside.
    if (location.x() < 0 || location.y() < 0 || location.x() >= width() || location.y() >= height()) return;
    // Pixel rows counted from the bottom give y = 1 - row / (height - 1); from the top that is row / (height - 1).
    x_ = fraction(location.x(), width());
    y_ = fraction(location.y(), height());
    if (targetAction_.target) targetAction_.send(this);
}

void ZUVTouchpadView::paintEvent(QPaintEvent *) {
    if (!padBitmap()) return;
    QPainter painter(this);
    padBitmap()->drawInContext(painter, QRectF(rect()));
}

void ZUVTouchpadView::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) updateWithLocation(event->position());
}

void ZUVTouchpadView::mouseMoveEvent(QMouseEvent *event) {
    if (event->buttons() & Qt::LeftButton) updateWithLocation(event->position());
}
