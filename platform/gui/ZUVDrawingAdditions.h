// Drawing additions both widget kits share: text centred vertically by the
// font's metrics, a rounded-rectangle path that falls back to a plain one,
// horizontal image tiling (plain and with fixed end caps), drawing an image
// upright, and images read from files. Coordinates are Qt's, top-down, as in a
// flipped view.
#pragma once

#include "ZUVColor.h"
#include "zuv_export.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <optional>
#include <string>
#include <vector>

namespace zuv::gui {

// A text's drawing attributes: font, colour and horizontal alignment.
struct ZUV_EXPORT TextAttributes {
    QFont font;
    QColor color = Qt::black;
    Qt::Alignment alignment = Qt::AlignLeft;
    // Off: text without subpixel antialiasing ("font smoothing off").
    bool fontSmoothing = true;
};

// The metrics vertical centring reads: ascender and descender (negative below
// the baseline) and x-height.
struct FontMetricsValues {
    double ascender = 0, descender = 0, xHeight = 0;
    ZUV_EXPORT static FontMetricsValues of(const QFont &font);
};

// The rect the text is drawn into: style 0 centres the ascender band, style 1
// the x-height band; any other style keeps the rect.
ZUV_EXPORT QRectF verticallyCenteredRect(const QRectF &rect, const FontMetricsValues &metrics, int style = 0);
// Draws the text from the top of that rect with the attributes (the flipped flag has no effect).
ZUV_EXPORT void drawVerticallyCenteredInRect(QPainter &painter, const QString &text, const QRectF &rect,
                                             const TextAttributes &attributes, int style = 0,
                                             bool inFlippedView = false);
// Sets the painter's font and colour, and switches subpixel antialiasing off when asked.
ZUV_EXPORT void applyTextAttributes(QPainter &painter, const TextAttributes &attributes);

// The radii a rounded rect gets: none for a negative width or height; each cut
// to half the width (x) or height (y); (0, 0) when either is below 1 (a plain rectangle).
ZUV_EXPORT std::optional<QSizeF> verifiedRadii(const QRectF &rect, double xRadius, double yRadius);
ZUV_EXPORT std::optional<QPainterPath> bezierPathWithVerifiedRoundedRect(const QRectF &rect, double xRadius,
                                                                         double yRadius);

// One tile of a tiling: where it goes and which part of the image it shows.
struct ImageTile {
    QRectF destination, source;
};
// The tiles of the image across the rect, left to right, from floor(x), each
// as wide as the image and as high as the rect, the last one cut at the right end.
ZUV_EXPORT std::vector<ImageTile> repeatTiles(QSizeF imageSize, const QRectF &rect, const QRectF &clip);
// Left cap (repeatX wide), tiled slice (repeatX, repeatWidth), right cap.
ZUV_EXPORT std::vector<ImageTile> repeatTiles(QSizeF imageSize, const QRectF &rect, const QRectF &clip,
                                              double repeatX, double repeatWidth);
ZUV_EXPORT void repeatInRect(QPainter &painter, const QImage &image, const QRectF &rect, const QRectF &clip);
ZUV_EXPORT void repeatInRect(QPainter &painter, const QImage &image, const QRectF &rect, const QRectF &clip,
                             double repeatX, double repeatWidth);
// Draws the source part of the image upright into the destination with the
// composition mode and opacity.
ZUV_EXPORT void drawFlippedInRect(QPainter &painter, const QImage &image, const QRectF &destination,
                                  const QRectF &source, QPainter::CompositionMode operation, double fraction);

// The platform colour as a QColor and back (a grey keeps its level in red, green and blue).
ZUV_EXPORT QColor toQColor(const Color &color);
ZUV_EXPORT Color toColor(const QColor &color);

} // namespace zuv::gui

// The first image in the file; a null image for an empty path, an unreadable file or a file without images.
ZUV_EXPORT QImage CreateCGImageFromFile(const std::string &path);
// CreateCGImageFromFile on the main bundle's resource of that file name ("Name.png").
ZUV_EXPORT QImage CreateCGImageFromBundleFile(const std::string &fileName);
