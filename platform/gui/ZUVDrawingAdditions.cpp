/*
 * Draws text, repeated images and frames made of pieces with QPainter, and converts rectangles,
 * colours and image files. Text attributes become Qt flags and a possibly shortened string, and
 * drawing and measuring share both. For images, repeatTiles and ninePartRects work out the
 * rectangles without a painter, and separate functions then paint them. Functions that change the
 * painter's state restore it before returning, except applyTextAttributes, whose font and pen are
 * meant to stay for the caller's drawing.
 */
#include "platform/gui/ZUVDrawingAdditions.h"

#include "platform/base/ZUVBundle.h"

#include <QFontMetricsF>
#include <QImageReader>

#include <algorithm>
#include <cmath>

#include <QBrush>
#include <QTransform>

#include <cstdlib>

namespace zuv::gui {

FontMetricsValues FontMetricsValues::of(const QFont &font) {
    const QFontMetricsF metrics(font);
    // Qt gives the descent as a positive number; here it is negative, below the baseline, so
    // ascender minus descender is the full line height: 12 - (-3) = 15.
    return {metrics.ascent(), -metrics.descent(), metrics.xHeight()};
}

// Style 0 centres the ascender's height, style 1 the height of a lowercase x; other styles return
// the rect unchanged. With ascender 12, descender -3, x-height 7 and a rect 30 high at y 0, style
// 0 gives y = floor(18 / 2) = 9. Style 1 gives floor(23 / 2) - floor(15 - 10) = 11 - 5 = 6, which
// puts the baseline at 18 and the x-height between 11 and 18. Both results are 15 high.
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
    // The flag is added to the font's other strategy flags, and turns off only subpixel smoothing,
    // not antialiasing as a whole.
    if (!attributes.fontSmoothing) font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::NoSubpixelAntialias));
    painter.setFont(font);
    painter.setPen(attributes.color);
}

namespace {

// Qt's text flags for the attributes' alignment and wrapping, and the text as
// shown in a line that wide (cut by the truncating line breaks).
int textFlags(const TextAttributes &attributes) {
    // Text always starts at the top of its rect, so vertical centring must be done by moving the
    // rect, as verticallyCenteredRect does.
    int flags = int(attributes.alignment | Qt::AlignTop);
    if (attributes.lineBreak == LineBreak::WordWrapping) flags |= Qt::TextWordWrap;
    if (attributes.lineBreak == LineBreak::CharWrapping) flags |= Qt::TextWrapAnywhere;
    return flags;
}

QString shownText(const QString &text, const TextAttributes &attributes, double width) {
    switch (attributes.lineBreak) {
    case LineBreak::TruncatingHead: return QFontMetricsF(attributes.font).elidedText(text, Qt::ElideLeft, width);
    case LineBreak::TruncatingTail: return QFontMetricsF(attributes.font).elidedText(text, Qt::ElideRight, width);
    case LineBreak::TruncatingMiddle: return QFontMetricsF(attributes.font).elidedText(text, Qt::ElideMiddle, width);
    default: return text;
    }
}

} // namespace

void drawTextInRect(QPainter &painter, const QString &text, const QRectF &rect, const TextAttributes &attributes) {
    // Keeps the font and pen set by applyTextAttributes from leaking into the caller's later
    // drawing.
    painter.save();
    if (attributes.background.isValid()) painter.fillRect(rect, attributes.background);
    applyTextAttributes(painter, attributes);
    painter.drawText(rect, textFlags(attributes), shownText(text, attributes, rect.width()));
    painter.restore();
}

void drawVerticallyCenteredInRect(QPainter &painter, const QString &text, const QRectF &rect,
                                  const TextAttributes &attributes, int style, bool) {
    drawTextInRect(painter, text, verticallyCenteredRect(rect, FontMetricsValues::of(attributes.font), style), attributes);
}

QSizeF boundingSizeOfText(const QString &text, const QSizeF &box, const TextAttributes &attributes) {
    // Empty text has no size at all, not even the height of a line.
    if (text.isEmpty()) return QSizeF(0, 0);
    // Uses the same flags and the same shortened text as drawTextInRect, so the measured size fits
    // what is drawn in a box of that width.
    return QFontMetricsF(attributes.font)
        .boundingRect(QRectF(QPointF(0, 0), box), textFlags(attributes), shownText(text, attributes, box.width()))
        .size();
}

void drawRightAlignedWithMarkedRange(QPainter &painter, const QString &text, const QRectF &rect,
                                     const TextAttributes &attributes, qsizetype first, qsizetype count,
                                     const QColor &markedColor, const QColor &markedBackground) {
    // The whole text is drawn right-aligned first, then the marked part once more on top in its
    // own colour. The caller's attributes are copied because both passes change them.
    TextAttributes right = attributes;
    right.alignment = Qt::AlignRight;
    const QFontMetricsF metrics(attributes.font);
    // The text's left end plus the width of what precedes the mark: with the right edge at 100, a
    // text 60 wide and 20 before the mark, the mark starts at 100 - 60 + 20 = 60.
    const double start =
        rect.right() - metrics.horizontalAdvance(text) + metrics.horizontalAdvance(text.left(first));
    const QString part = text.mid(first, count);
    const QRectF marked(start, rect.y(), metrics.horizontalAdvance(part), rect.height());
    const QRectF line = verticallyCenteredRect(marked, FontMetricsValues::of(attributes.font));
    // Has to be painted before both text passes, or it would cover them.
    painter.fillRect(QRectF(marked.x(), line.y(), marked.width(), metrics.height()), markedBackground);
    drawVerticallyCenteredInRect(painter, text, rect, right);
    TextAttributes selected = right;
    selected.color = markedColor;
    // Left alignment pins the part to the computed start. The rect below is one unit wider than
    // the part measures, and with right alignment that unit would shift the part off the text
    // underneath.
    selected.alignment = Qt::AlignLeft;
    drawVerticallyCenteredInRect(painter, part, marked.adjusted(0, 0, 1, 0), selected);
}

// No value for a rect of negative size. Otherwise each radius is limited to half its side: 8 by 8
// in a rect of 10 by 40 becomes 5 by 8. When either radius ends up below 1, both become 0, which
// means square corners.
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
    // Both radii are 0 here, the value verifiedRadii gives for square corners.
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
    // A slice without width would never move t forward, and the loop would not end.
    if (sw <= 0 || right <= start) return;
    for (double t = start; t < right; t += sw) {
        double width = sw;
        // Tiles are skipped rather than the start moved, so the pattern stays in step with the
        // rect whatever part is being repainted.
        if (t + width < clip.x()) continue;
        if (t >= clip.x() + clip.width()) break;
        // The last tile is cut, not squeezed, because the source takes the same width: tiles of 10
        // from 0 to a right end of 25 cover 0 to 10, 10 to 20 and 20 to 25, the last from the
        // slice's first 5 units.
        if (t + width > right) width = right - t;
        tiles.push_back({QRectF(t, rect.y(), width, rect.height()), QRectF(sx, 0, width, sh)});
    }
}
} // namespace

std::vector<ImageTile> repeatTiles(QSizeF imageSize, const QRectF &rect, const QRectF &clip) {
    std::vector<ImageTile> tiles;
    // The first tile starts on a whole unit at or left of the rect: x 3.6 starts the tiles at 3.
    appendTiles(tiles, double(std::floor(float(rect.x()))), rect, clip, 0, imageSize.width(), imageSize.height());
    return tiles;
}

std::vector<ImageTile> repeatTiles(QSizeF imageSize, const QRectF &rect, const QRectF &clip, double repeatX,
                                   double repeatWidth) {
    const double iw = imageSize.width(), ih = imageSize.height();
    // The image is split into a left end, a repeating middle and a right end. An image 30 wide
    // with repeatX 10 and repeatWidth 5 has a right end of 15; in a rect 100 wide the middle then
    // fills 75 units from x + 10.
    const double rightWidth = iw - (repeatX + repeatWidth);
    const QRectF left(rect.x(), rect.y(), repeatX, rect.height());
    const QRectF right(rect.x() + rect.width() - rightWidth, rect.y(), rightWidth, rect.height());
    const QRectF middle(left.right(), rect.y(), rect.width() - repeatX - rightWidth, rect.height());
    // Both ends are listed even when they lie outside the clip. If the rect is narrower than the
    // two ends, the middle's width is negative and appendTiles adds nothing.
    std::vector<ImageTile> tiles{{left, QRectF(0, 0, repeatX, ih)}, {right, QRectF(repeatX + repeatWidth, 0, rightWidth, ih)}};
    appendTiles(tiles, middle.x(), middle, clip, repeatX, repeatWidth, ih);
    return tiles;
}

namespace {
void drawTiles(QPainter &painter, const QImage &image, const std::vector<ImageTile> &tiles) {
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Replaces the caller's opacity instead of combining with it; restore brings it back.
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
    // The fraction replaces the painter's opacity, while drawNinePartImage and drawThreePartImage
    // multiply theirs into it.
    painter.setOpacity(fraction);
    // An empty source stands for the whole image.
    painter.drawImage(destination, image, source.isEmpty() ? QRectF(image.rect()) : source);
    painter.restore();
}

// The result runs row by row: 0 is the top left, 4 the centre, 8 the low right. Bits 1, 2, 4 and 8
// of the mask keep the left, right, top and bottom margins; a margin whose bit is missing becomes
// 0 and the middle takes its space.
std::array<QRectF, 9> ninePartRects(const QRectF &rect, const NinePartMargins &margins, unsigned edgeMask,
                                    bool flipped) {
    const double l = edgeMask & 1 ? margins.left : 0, r = edgeMask & 2 ? margins.right : 0;
    const double t = edgeMask & 4 ? margins.top : 0, b = edgeMask & 8 ? margins.bottom : 0;
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    const double columnX[3] = {x, x + l, x + w - r};
    double widths[3] = {l, w - (l + r), r};
    // When flipped, y grows upwards, so the top row has the largest y: a height of 50 at y 0 with
    // margins of 10 gives rows at 40, 10 and 0 instead of 0, 10 and 40.
    const double rowY[3] = {flipped ? y + h - t : y, flipped ? y + b : y + t, flipped ? y : y + h - b};
    const double heights[3] = {t, h - (t + b), b};
    double remaining = w;
    // Hands out the width from left to right so that the three never add up to more than the rect:
    // 15 units with margins of 10 turn 10, -5, 10 into 10, 0, 5.
    for (double &width : widths) {
        width = std::clamp(width, 0.0, std::max(remaining, 0.0));
        remaining -= width;
    }
    std::array<QRectF, 9> rects;
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) rects[size_t(3 * j + k)] = QRectF(columnX[k], rowY[j], widths[k], heights[j]);
    return rects;
}

namespace {
// Tiles the image over the rect from its top-left corner, each tile scaled
// by (sx, sy) first (a cap's fill spans the rect across).
void tileImage(QPainter &painter, const QImage &image, const QRectF &rect, double sx = 1, double sy = 1) {
    if (image.isNull() || rect.width() <= 0 || rect.height() <= 0) return;
    // A piece that fits exactly is drawn as it is, with no need for a brush.
    if (sx == 1 && sy == 1 && image.size() == rect.size()) {
        painter.drawImage(rect.topLeft(), image);
        return;
    }
    QBrush brush(image);
    // Moves the pattern's origin to the rect's corner; a texture brush would otherwise start at
    // the painter's origin and cut the tiles at arbitrary places.
    brush.setTransform(QTransform(sx, 0, 0, sy, rect.x(), rect.y()));
    painter.fillRect(rect, brush);
}

QSizeF pieceSize(const QImage &image) { return image.isNull() ? QSizeF(0, 0) : QSizeF(image.size()); }
} // namespace

void drawNinePartImage(QPainter &painter, const QRectF &rect, const std::array<QImage, 9> &pieces,
                       QPainter::CompositionMode operation, double alpha) {
    // Only the first and last corner pieces set the margins. The other seven are tiled into the
    // rects that follow from these, and a missing corner counts as 0 by 0.
    const QSizeF topLeft = pieceSize(pieces[0]), lowRight = pieceSize(pieces[8]);
    const NinePartMargins margins{topLeft.width(), lowRight.width(), topLeft.height(), lowRight.height()};
    const auto rects = ninePartRects(rect, margins);
    painter.save();
    painter.setCompositionMode(operation);
    // Combines with the caller's opacity: 0.5 on the painter and an alpha of 0.5 draw at 0.25.
    painter.setOpacity(painter.opacity() * alpha);
    for (size_t i = 0; i < 9; ++i) tileImage(painter, pieces[i], rects[i]);
    painter.restore();
}

void drawThreePartImage(QPainter &painter, const QRectF &rect, const QImage &startCap, const QImage &fill,
                        const QImage &endCap, bool vertical, QPainter::CompositionMode operation, double alpha) {
    const QSizeF start = pieceSize(startCap), end = pieceSize(endCap);
    painter.save();
    painter.setCompositionMode(operation);
    painter.setOpacity(painter.opacity() * alpha);
    if (vertical) {
        // The start cap is served first and the end cap gets what is left: two caps of 15 in a
        // height of 20 become 15 and 5. They are cut along this direction, not squeezed; the start
        // keeps its top and the end its bottom, so the outer edges stay visible.
        const double startHeight = std::min(start.height(), rect.height());
        const double endHeight = std::min(end.height(), rect.height() - startHeight);
        if (!startCap.isNull()) painter.drawImage(QRectF(rect.x(), rect.y(), rect.width(), startHeight), startCap,
                                                  QRectF(0, 0, start.width(), startHeight));
        if (!fill.isNull()) {
            // The fill spans the rect across and repeats down it.
            const QRectF middle(rect.x(), rect.y() + startHeight, rect.width(), rect.height() - startHeight - endHeight);
            // A fill 4 wide in a rect 100 wide is scaled by 25 across, so one tile spans the rect,
            // and keeps its own height for repeating.
            tileImage(painter, fill, middle, rect.width() / fill.width(), 1);
        }
        if (!endCap.isNull()) painter.drawImage(QRectF(rect.x(), rect.bottom() - endHeight, rect.width(), endHeight),
                                                endCap, QRectF(0, end.height() - endHeight, end.width(), endHeight));
    } else {
        // The same split as above, turned on its side: the start cap keeps its left part, the end
        // cap its right part.
        const double startWidth = std::min(start.width(), rect.width());
        const double endWidth = std::min(end.width(), rect.width() - startWidth);
        if (!startCap.isNull()) painter.drawImage(QRectF(rect.x(), rect.y(), startWidth, rect.height()), startCap,
                                                  QRectF(0, 0, startWidth, start.height()));
        if (!fill.isNull()) {
            const QRectF middle(rect.x() + startWidth, rect.y(), rect.width() - startWidth - endWidth, rect.height());
            // Scaled down the rect's height and repeated across at its own width.
            tileImage(painter, fill, middle, 1, rect.height() / fill.height());
        }
        if (!endCap.isNull()) painter.drawImage(QRectF(rect.right() - endWidth, rect.y(), endWidth, rect.height()),
                                                endCap, QRectF(end.width() - endWidth, 0, endWidth, end.height()));
    }
    painter.restore();
}

namespace {
std::string numberText(double v) {
    // At most 12 significant digits without trailing zeros: 10 gives "10", and 0.1 + 0.2 gives
    // "0.3".
    QString text = QString::number(v, 'g', 12);
    return text.toStdString();
}
} // namespace

// Writes the form that rectFromString reads, such as "{{0, 0}, {100, 50}}".
std::string stringFromRect(const QRectF &r) {
    return "{{" + numberText(r.x()) + ", " + numberText(r.y()) + "}, {" + numberText(r.width()) + ", " +
           numberText(r.height()) + "}}";
}

std::optional<QRectF> rectFromString(std::string_view text) {
    if (text.size() > 256) return std::nullopt;
    // A string_view need not end in a zero, which strtod and the scans below rely on.
    const std::string copy(text);
    const char *p = copy.c_str();
    auto skipSpaces = [&] {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    };
    // Moves past the character only when it matches, after any spaces.
    auto expect = [&](char c) {
        skipSpaces();
        if (*p != c) return false;
        ++p;
        return true;
    };
    auto number = [&](double &out) {
        skipSpaces();
        // strtod on its own would also take words such as "inf" and "nan"; a number has to start
        // with a sign, a point or a digit.
        if (!(*p == '-' || *p == '+' || *p == '.' || (*p >= '0' && *p <= '9'))) return false;
        char *end = nullptr;
        out = std::strtod(p, &end);
        // Catches what the first character cannot show: "-inf" passes that test, and "1e999"
        // overflows to infinity.
        if (end == p || !std::isfinite(out)) return false;
        p = end;
        return true;
    };
    double v[4];
    // The steps run strictly in order and stop at the first failure, so v is read only once all
    // four numbers are filled.
    if (!expect('{') || !expect('{') || !number(v[0]) || !expect(',') || !number(v[1]) || !expect('}') ||
        !expect(',') || !expect('{') || !number(v[2]) || !expect(',') || !number(v[3]) || !expect('}') || !expect('}'))
        return std::nullopt;
    skipSpaces();
    // Anything but spaces after the last brace makes the whole text invalid.
    if (*p != '\0') return std::nullopt;
    return QRectF(v[0], v[1], v[2], v[3]);
}

QColor toQColor(const Color &c) { return QColor::fromRgbF(c.red, c.green, c.blue, c.alpha); }

Color toColor(const QColor &q) {
    return Color::rgb(float(q.redF()), float(q.greenF()), float(q.blueF()), float(q.alphaF()));
}

} // namespace zuv::gui

// An empty path or a file that cannot be decoded gives a null image, which the frame drawing
// functions here skip.
QImage CreateCGImageFromFile(const std::string &path) {
    if (path.empty()) return {};
    QImageReader reader(QString::fromStdString(path));
    return reader.read();
}

QImage CreateCGImageFromBundleFile(const std::string &fileName) {
    // Splits at the last dot: "a.b.png" gives the name "a.b" and the type "png", and a name
    // without a dot has an empty type.
    const auto dot = fileName.rfind('.');
    const std::string name = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    const std::string type = dot == std::string::npos ? "" : fileName.substr(dot + 1);
    auto bundle = zuv::Bundle::main();
    if (!bundle) return {};
    return CreateCGImageFromFile(bundle->pathForResource(name, type));
}
