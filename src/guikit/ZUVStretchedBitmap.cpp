/*
 * Looks up a stretched bitmap in the skin document, loads its PNG layers and paints them as
 * nine-part pictures. The lookup reads the margins and builds the bitmap, whose constructor loads
 * the layers first, because the size of the first one fixes the source rects by which all layers
 * are then cut. Drawing works out destination rects for the wanted size and hands them, with the
 * stored source rects, to the layers in order. The cutting happens once, so painting only scales
 * ready pieces.
 */
#include "guikit/ZUVStretchedBitmap.h"

#include "platform/base/ZUVBundle.h"
#include "guikit/ZUVGUISkinLookup.h"

#include <algorithm>

namespace {

QImage bundlePNG(const zuv::Bundle *bundle, const std::string *name) {
    // Names come from the skin file: only plain file names of the bundle's resources.
    if (!bundle || !name || !zuv::guikit::isPlainResourceName(*name)) return QImage();
    const std::string path = bundle->pathForResource(*name, "png");
    return path.empty() ? QImage() : QImage(QString::fromStdString(path));
}

// A grey image becomes a white (screen) or black (multiply) overlay whose
// opacity follows the grey: of each pixel the red byte and the alpha count.
void rewriteForBlend(QImage &image, int mode) {
    // The loop below counts on four bytes per pixel in the order red, green, blue, alpha, which
    // this format guarantees on any byte order.
    image = image.convertToFormat(QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y) {
        uchar *pixel = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x, pixel += 4) {
            const unsigned red = pixel[0], alpha = pixel[3];
            const uchar level = mode == ZUVStretchedBitmapCell::Screen ? 255 : 0;
            // The shift divides by 256, not 255, so results come out slightly low: an opaque pixel
            // of red 128 gets alpha 255 * 128 >> 8 = 127 for screen and 255 * 127 >> 8 = 126 for
            // multiply. Even opaque white under screen ends at 254.
            pixel[3] = uchar((alpha * (mode == ZUVStretchedBitmapCell::Screen ? red : 255 - red)) >> 8);
            pixel[0] = pixel[1] = pixel[2] = level;
        }
    }
}

// A missing or unknown "blend" value counts as Plain, which leaves the pixels as loaded.
int blendModeOf(const zuv::XMLNode &element) {
    const std::string *blend = element.attribute("blend");
    if (!blend) return ZUVStretchedBitmapCell::Plain;
    if (*blend == "multiply") return ZUVStretchedBitmapCell::Multiply;
    if (*blend == "screen") return ZUVStretchedBitmapCell::Screen;
    return ZUVStretchedBitmapCell::Plain;
}

} // namespace

ZUVStretchedBitmapCell::ZUVStretchedBitmapCell(const zuv::XMLNode &element, const zuv::Bundle *bundle)
    : bitmapImage_(bundlePNG(bundle, element.attribute("name"))), blendMode_(blendModeOf(element)) {
    if (!bitmapImage_.isNull() && blendMode_ != Plain) rewriteForBlend(bitmapImage_, blendMode_);
}

void ZUVStretchedBitmapCell::setRects(const std::array<QRectF, 9> &sourceRects) {
    // The source rects come from the first layer's size, so they are clipped to this layer's own
    // image before the copy. Fractional edges grow outward to whole pixels.
    for (size_t i = 0; i < 9; ++i)
        pieces_[i] = bitmapImage_.isNull() || sourceRects[i].isEmpty()
                         ? QImage()
                         : bitmapImage_.copy(sourceRects[i].intersected(QRectF(bitmapImage_.rect())).toAlignedRect());
}

void ZUVStretchedBitmapCell::drawInContext(QPainter &painter, const std::array<QRectF, 9> &sourceRects,
                                           const std::array<QRectF, 9> &destRects) const {
    for (size_t i = 0; i < 9; ++i) {
        if (sourceRects[i].isEmpty() || destRects[i].isEmpty() || pieces_[i].isNull()) continue;
        painter.drawImage(destRects[i], pieces_[i]);
    }
}

std::shared_ptr<ZUVStretchedBitmap> ZUVStretchedBitmap::stretchedBitmapWithName(const std::string &name,
                                                                                const zuv::XMLNode *document,
                                                                                const zuv::Bundle *bundle) {
    const auto found = zuv::guikit::skinElementsNamed(document, {"StretchedBitmaps"}, "StretchedBitmap", name);
    if (found.empty()) return nullptr;
    const zuv::XMLNode &element = *found.front();
    Margins margins;
    // A Margin without a side or a readable number is passed over, and of two for the same side
    // the later one wins.
    for (const zuv::XMLNodePtr &child : element.elementsForName("Margin")) {
        const std::string *side = child->attribute("name");
        const auto value = zuv::guikit::scanFloat(child->stringValue());
        if (!side || !value) continue;
        // Beyond any image: a margin this large cuts nothing more.
        const double margin = std::clamp(double(*value), 0.0, 1e5);
        if (*side == "left") margins.left = margin;
        else if (*side == "right") margins.right = margin;
        else if (*side == "top") margins.top = margin;
        else if (*side == "bottom") margins.bottom = margin;
    }
    return std::make_shared<ZUVStretchedBitmap>(element, margins, bundle);
}

ZUVStretchedBitmap::ZUVStretchedBitmap(const zuv::XMLNode &element, const Margins &margins, const zuv::Bundle *bundle)
    : margins_(margins) {
    for (const zuv::XMLNodePtr &layer : element.elementsForName("Layer")) layers_.emplace_back(*layer, bundle);
    if (layers_.empty()) layers_.emplace_back(element, bundle);
    const QSizeF imageSize = size();
    // Mask 15 is 1 + 2 + 4 + 8: the cut uses all four margins, whatever mask a later draw is
    // given.
    setRects(sourceRects_, QRectF(QPointF(0, 0), imageSize), 15);
    for (ZUVStretchedBitmapCell &layer : layers_) layer.setRects(sourceRects_);
}

QSizeF ZUVStretchedBitmap::size() const { return layers_.empty() ? QSizeF() : layers_.front().size(); }

void ZUVStretchedBitmap::setRects(std::array<QRectF, 9> &rects, const QRectF &rect, unsigned edgeMask) const {
    rects = zuv::gui::ninePartRects(rect, margins_, edgeMask, false);
}

void ZUVStretchedBitmap::drawInContext(QPainter &painter, const QRectF &rect, double fraction,
                                       unsigned edgeMask) const {
    if (rect.isEmpty()) return;
    std::array<QRectF, 9> destRects;
    // The mask changes only the destination. With 14 (2 + 4 + 8) the left margin no longer counts,
    // the left column has no width, and the cells skip those pieces.
    setRects(destRects, rect, edgeMask);
    painter.save();
    // Opacity and the smoothing hint are painter state, so save and restore keep them from
    // reaching what the caller draws next.
    painter.setOpacity(fraction);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const ZUVStretchedBitmapCell &layer : layers_) layer.drawInContext(painter, sourceRects_, destRects);
    painter.restore();
}
