#include "ZUVDrawingAdditions.h"

#include "ZUVBundle.h"

#include <QFontMetricsF>
#include <QImageReader>

#include <cmath>

namespace zuv::gui {

FontMetricsValues FontMetricsValues::of(const QFont &font) {
    const QFontMetricsF metrics(font);
    return {metrics.ascent(), -metrics.descent(), metrics.xHeight()};
}

QRectF verticallyCenteredRect(const QRectF &rect, const FontMetricsValues &m, int style) {
    const double scale = 1.0; // a point is a device-independent pixel
    const double a = m.ascender * scale, d = m.descender * scale, x = m.xHeight;
    const double y = rect.y(), h = rect.height();
    switch (style) {
    case 0: return QRectF(rect.x(), std::floor(y + (h - a) / 2), rect.width(), std::ceil(a - d));
    case 1: {
        const double lineHeight = std::ceil(a - d);
        return QRectF(rect.x(), std::floor(y + (h - x) / 2) - std::floor(lineHeight - (x - std::floor(d))),
                      rect.width(), lineHeight);
    }
    default: return rect;
    }
}

void applyTextAttributes(QPainter &painter, const TextAttributes &attributes) {
    QFont font = attributes.font;
    if (!attributes.fontSmoothing) font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoSubpixelAntialias));
    painter.setFont(font);
    painter.setPen(attributes.color);
}

void drawVerticallyCenteredInRect(QPainter &painter, const QString &text, const QRectF &rect,
                                  const TextAttributes &attributes, int style, bool) {
    const QRectF target = verticallyCenteredRect(rect, FontMetricsValues::of(attributes.font), style);
    painter.save();
    applyTextAttributes(painter, attributes);
    painter.drawText(target, int(attributes.alignment | Qt::AlignTop), text);
    painter.restore();
}

std::optional<QSizeF> verifiedRadii(const QRectF &rect, double xRadius, double yRadius) {
    if (rect.width() < 0 || rect.height() < 0) return std::nullopt;
    const double rx = std::min(xRadius, rect.width() / 2), ry = std::min(yRadius, rect.height() / 2);
    if (rx < 1 || ry < 1) return QSizeF(0, 0);
    return QSizeF(rx, ry);
}

std::optional<QPainterPath> bezierPathWithVerifiedRoundedRect(const QRectF &rect, double xRadius, double yRadius) {
    const auto radii = verifiedRadii(rect, xRadius, yRadius);
    if (!radii) return std::nullopt;
    QPainterPath path;
    if (radii->isNull())
        path.addRect(rect);
    else
        path.addRoundedRect(rect, radii->width(), radii->height());
    return path;
}

namespace {
// Tiles of the source slice (sx, sw) from start while they begin left of the
// rect's right end, skipping those left of the clip, stopping at its right edge.
void appendTiles(std::vector<ImageTile> &tiles, double start, const QRectF &rect, const QRectF &clip, double sx,
                 double sw, double sh) {
    const double right = rect.x() + rect.width();
    if (sw <= 0 || right <= start) return;
    for (double t = start; t < right; t += sw) {
        double width = sw;
        if (t + width < clip.x()) continue;
        if (t >= clip.x() + clip.width()) break;
        if (t + width > right) width = right - t;
        tiles.push_back({QRectF(t, rect.y(), width, rect.height()), QRectF(sx, 0, width, sh)});
    }
}
} // namespace

std::vector<ImageTile> repeatTiles(QSizeF imageSize, const QRectF &rect, const QRectF &clip) {
    std::vector<ImageTile> tiles;
    appendTiles(tiles, double(std::floor(float(rect.x()))), rect, clip, 0, imageSize.width(), imageSize.height());
    return tiles;
}

std::vector<ImageTile> repeatTiles(QSizeF imageSize, const QRectF &rect, const QRectF &clip, double repeatX,
                                   double repeatWidth) {
    const double iw = imageSize.width(), ih = imageSize.height();
    const double rightWidth = iw - (repeatX + repeatWidth);
    const QRectF left(rect.x(), rect.y(), repeatX, rect.height());
    const QRectF right(rect.x() + rect.width() - rightWidth, rect.y(), rightWidth, rect.height());
    const QRectF middle(left.right(), rect.y(), rect.width() - repeatX - rightWidth, rect.height());
    std::vector<ImageTile> tiles{{left, QRectF(0, 0, repeatX, ih)}, {right, QRectF(repeatX + repeatWidth, 0, rightWidth, ih)}};
    appendTiles(tiles, middle.x(), middle, clip, repeatX, repeatWidth, ih);
    return tiles;
}

namespace {
void drawTiles(QPainter &painter, const QImage &image, const std::vector<ImageTile> &tiles) {
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    for (const auto &tile : tiles)
        if (tile.destination.width() > 0 && tile.source.width() > 0)
            painter.drawImage(tile.destination, image, tile.source);
    painter.restore();
}
} // namespace

void repeatInRect(QPainter &painter, const QImage &image, const QRectF &rect, const QRectF &clip) {
    drawTiles(painter, image, repeatTiles(image.size(), rect, clip));
}

void repeatInRect(QPainter &painter, const QImage &image, const QRectF &rect, const QRectF &clip, double repeatX,
                  double repeatWidth) {
    drawTiles(painter, image, repeatTiles(image.size(), rect, clip, repeatX, repeatWidth));
}

void drawFlippedInRect(QPainter &painter, const QImage &image, const QRectF &destination, const QRectF &source,
                       QPainter::CompositionMode operation, double fraction) {
    // Qt draws images upright in its top-down coordinates: nothing to flip.
    painter.save();
    painter.setCompositionMode(operation);
    painter.setOpacity(fraction);
    painter.drawImage(destination, image, source.isEmpty() ? QRectF(image.rect()) : source);
    painter.restore();
}

QColor toQColor(const Color &c) { return QColor::fromRgbF(c.red, c.green, c.blue, c.alpha); }

Color toColor(const QColor &q) {
    return Color::rgb(float(q.redF()), float(q.greenF()), float(q.blueF()), float(q.alphaF()));
}

} // namespace zuv::gui

QImage CreateCGImageFromFile(const std::string &path) {
    if (path.empty()) return {};
    QImageReader reader(QString::fromStdString(path));
    return reader.read();
}

QImage CreateCGImageFromBundleFile(const std::string &fileName) {
    const auto dot = fileName.rfind('.');
    const std::string name = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    const std::string type = dot == std::string::npos ? "" : fileName.substr(dot + 1);
    auto bundle = zuv::Bundle::main();
    if (!bundle) return {};
    return CreateCGImageFromFile(bundle->pathForResource(name, type));
}
