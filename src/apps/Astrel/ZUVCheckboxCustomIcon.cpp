/*
 * Paints one of two pictures, picked by the box's value. Both sit in one static pair, filled on
 * first use. Every paint reads that pair and the setter overwrites it, so new pictures show from
 * the next paint on.
 */
#include "apps/Astrel/ZUVCheckboxCustomIcon.h"

#include "platform/base/ZUVBundle.h"

#include <QPainter>

namespace {

// An eye of 14 × 15 points: an outline with its pupil, or a closed lid.
QImage drawnEye(bool open) {
    QImage image(14, 15, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(200, 200, 200), 1.2));
    if (open) {
        painter.drawEllipse(QRectF(1, 4, 12, 7));
        painter.setBrush(QColor(200, 200, 200));
        painter.drawEllipse(QRectF(5, 5.5, 4, 4));
    } else {
        // Qt counts angles in sixteenths of a degree, counterclockwise from three o'clock, so this
        // is the lower half of the ellipse.
        painter.drawArc(QRectF(1, 2, 12, 8), 180 * 16, 180 * 16);
    }
    return image;
}

struct Eyes {
    QImage open, closed;
};

Eyes &eyes() {
    static Eyes shared = [] {
        Eyes loaded;
        if (const auto bundle = zuv::Bundle::main()) {
            loaded.open.load(QString::fromStdString(bundle->pathForResource("InspectorEye", "png")));
            loaded.closed.load(QString::fromStdString(bundle->pathForResource("InspectorEyeClosed", "png")));
        }
        // Each picture falls back on its own, since a failed load leaves a null image.
        if (loaded.open.isNull()) loaded.open = drawnEye(true);
        if (loaded.closed.isNull()) loaded.closed = drawnEye(false);
        return loaded;
    }();
    return shared;
}

} // namespace

const QImage &ZUVCheckboxCustomIcon::eyeImage() { return eyes().open; }
const QImage &ZUVCheckboxCustomIcon::eyeClosedImage() { return eyes().closed; }

void ZUVCheckboxCustomIcon::setEyeImages(QImage open, QImage closed) {
    eyes().open = std::move(open);
    eyes().closed = std::move(closed);
}

void ZUVCheckboxCustomIcon::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setOpacity(isEnabled() ? 1.0 : 0.3);
    // The open eye's width places both pictures: a box 100 wide with a 14-wide eye draws at x =
    // 86.
    painter.drawImage(QPointF(width() - eyeImage().width(), 0), boolValue() ? eyeImage() : eyeClosedImage());
}
