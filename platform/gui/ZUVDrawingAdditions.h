// Drawing additions both widget kits share: text centred vertically by the
// font's metrics, a rounded-rectangle path that falls back to a plain one,
// horizontal image tiling (plain and with fixed end caps), drawing an image
// upright, and images read from files. Coordinates are Qt's, top-down, as in a
// flipped view.
#pragma once

#include "platform/base/ZUVColor.h"
#include "platform/base/zuv_export.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace zuv::gui {

// How a text that does not fit its rect is broken or cut.
enum class LineBreak { WordWrapping, CharWrapping, Clipping, TruncatingHead, TruncatingTail, TruncatingMiddle };

// A text's drawing attributes: font, colour, horizontal alignment, line
// break and a background fill behind the text (none when invalid).
struct ZUV_EXPORT TextAttributes {
    QFont font;
    QColor color = Qt::black;
    Qt::Alignment alignment = Qt::AlignLeft;
    // Off: text without subpixel antialiasing ("font smoothing off").
    bool fontSmoothing = true;
    LineBreak lineBreak = LineBreak::Clipping;
    QColor background;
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
// Draws the text from the top of the rect with the attributes: wrapped,
// clipped or cut to one line as its line break says.
ZUV_EXPORT void drawTextInRect(QPainter &painter, const QString &text, const QRectF &rect,
                               const TextAttributes &attributes);
// The size the text takes when drawn from the top of a box of that size (0 × 0 without text).
ZUV_EXPORT QSizeF boundingSizeOfText(const QString &text, const QSizeF &box, const TextAttributes &attributes);
// Draws the text right-aligned in the rect as drawVerticallyCenteredInRect
// does, with count characters from first marked: on a background of the
// marked colour, a line of the font high, and in the marked text colour.
ZUV_EXPORT void drawRightAlignedWithMarkedRange(QPainter &painter, const QString &text, const QRectF &rect,
                                                const TextAttributes &attributes, qsizetype first, qsizetype count,
                                                const QColor &markedColor, const QColor &markedBackground);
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

// Cut lines of a nine-part image, in points from each edge.
struct NinePartMargins {
    double left = 0, right = 0, top = 0, bottom = 0;
};
// The nine rects of a rect cut by the margins, row by row (top, middle, low),
// each row left, middle, right. Edge mask bits 1, 2, 4, 8 let the left, right,
// top and bottom margins count (a cleared bit counts as 0). The three widths
// are clamped in turn to 0 and to what the rect has left, so a rect narrower
// than its margins keeps its left column and gives the rest to the right one;
// heights are not clamped. Flipped: the rect is bottom-up (the top row at
// y + h - top); not flipped: top-down (the top row at y), Qt's coordinates.
ZUV_EXPORT std::array<QRectF, 9> ninePartRects(const QRectF &rect, const NinePartMargins &margins,
                                               unsigned edgeMask = 15, bool flipped = false);
// The platform's tiled drawing of cut images into a rect with the composition
// mode and opacity: corners and caps at their natural size, edges, fill and
// centre tiled from the rect's corner. Null pieces draw nothing. Nine-part
// pieces come in ninePartRects order; a vertical three-part image has its
// start cap at the top, a horizontal one at the left; caps span the rect across.
ZUV_EXPORT void drawNinePartImage(QPainter &painter, const QRectF &rect, const std::array<QImage, 9> &pieces,
                                  QPainter::CompositionMode operation, double alpha);
ZUV_EXPORT void drawThreePartImage(QPainter &painter, const QRectF &rect, const QImage &startCap,
                                   const QImage &fill, const QImage &endCap, bool vertical,
                                   QPainter::CompositionMode operation, double alpha);

// The platform colour as a QColor and back (a grey keeps its level in red, green and blue).
// The platform's text form of a rect, "{{x, y}, {w, h}}".
ZUV_EXPORT std::string stringFromRect(const QRectF &rect);
// That form read back; none for any other text (numbers must be finite).
ZUV_EXPORT std::optional<QRectF> rectFromString(std::string_view text);

ZUV_EXPORT QColor toQColor(const Color &color);
ZUV_EXPORT Color toColor(const QColor &color);

} // namespace zuv::gui

// The first image in the file; a null image for an empty path, an unreadable file or a file without images.
ZUV_EXPORT QImage CreateCGImageFromFile(const std::string &path);
// CreateCGImageFromFile on the main bundle's resource of that file name ("Name.png").
ZUV_EXPORT QImage CreateCGImageFromBundleFile(const std::string &fileName);
