/*
 * Makes cropped, faded and inverted copies of images, draws an image centred, and looks up images
 * by name. The cropping and fading helpers share imageWithRect(), which paints into a new bitmap,
 * so the source is never altered.
 */
#include "guikit2/ZUVGK2ImageAdditions.h"

#include "platform/base/ZUVBundle.h"
#include "platform/gui/ZUVGUIBundles.h"
#include "guikit2/ZUVGUIKit2.h"

#include <cmath>

namespace zuv::gk2 {

QImage imageWithRect(const QImage &image, const QRectF &rect, QPainter::CompositionMode operation, double fraction) {
    if (rect.width() <= 0 || rect.height() <= 0) return {};
    const int width = int(rect.width()), height = int(rect.height());
    // A rect 0.6 wide passes the first test but truncates to 0 pixels, so it is caught here.
    if (width == 0 || height == 0) return {};
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    // A null source still gives a fully clear bitmap of the requested size.
    if (!image.isNull()) {
        QPainter p(&result);
        p.setCompositionMode(operation);
        p.setOpacity(fraction);
        // The target keeps the untruncated size, so the scale stays 1:1: a rect 10.7 wide fills 10
        // pixels and the rest is cut off.
        p.drawImage(QRectF(0, 0, rect.width(), rect.height()), image, rect);
    }
    return result;
}

QImage imageWithFraction(const QImage &image, double fraction) {
    return imageWithRect(image, QRectF(QPointF(0, 0), image.size()), QPainter::CompositionMode_SourceOver, fraction);
}

QImage subImageWithRect(const QImage &image, const QRectF &rect) {
    return imageWithRect(image, rect, QPainter::CompositionMode_SourceOver, 1.0);
}

QImage invertedImage(const QImage &image) {
    if (image.isNull()) return {};
    // Colours are inverted unpremultiplied: at alpha 128 a premultiplied red of 64 would turn into
    // 191, more than its alpha allows.
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    result.invertPixels(QImage::InvertRgb);
    return result.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void drawCenteredInRect(QPainter &painter, const QImage &image, const QRectF &rect, QPainter::CompositionMode operation,
                        double alpha) {
    if (image.isNull()) return;
    // An image larger than the rect gets a negative offset and overhangs: 13 wide in 10 gives
    // -1.5, rounded to -2.
    const float dx = std::round(float(rect.width() - image.width()) / 2);
    const float dy = std::round(float(rect.height() - image.height()) / 2);
    painter.save();
    painter.setCompositionMode(operation);
    // Multiplied, so a caller's own fading still counts: 0.5 with alpha 0.5 draws at 0.25.
    painter.setOpacity(painter.opacity() * alpha);
    painter.drawImage(QPointF(rect.x() + dx, rect.y() + dy), image);
    painter.restore();
}

const Bundle *kitBundle() {
    // The function's own address identifies the library it lives in. The static pointer keeps the
    // bundle alive, so the raw pointer handed out stays valid.
    static const std::shared_ptr<Bundle> bundle = gui::libraryBundle(reinterpret_cast<const void *>(&kitBundle));
    return bundle.get();
}

QImage namedGK2Image(const std::string &fileName) { return gui::namedImage(fileName, kitBundle()); }

QImage darkImageNamed(const std::string &name) {
    QImage image = gui::namedImage(name);
    return ZUVGUIKit2::isDark() ? invertedImage(image) : image;
}

} // namespace zuv::gk2
