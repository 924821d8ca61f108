// Label colours as a row of round swatches, apart from any toolkit: where
// each swatch of a row goes, which swatch a click picks, one swatch drawn
// (ring when selected, fill, and a cross for the empty label) and small label
// icons. Both widget kits' colour wells use it. Also the platform's file label
// colours and names, the first of them the empty label ("no label").
#pragma once

#include "platform/base/ZUVColor.h"
#include "platform/base/zuv_export.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>

#include <optional>
#include <string>
#include <vector>

namespace zuv::gui {

// The platform's file label colours and names, in label order: none, grey,
// green, purple, blue, yellow, red, orange.
ZUV_EXPORT const std::vector<Color> &fileLabelColors();
ZUV_EXPORT const std::vector<std::string> &fileLabels();

class ZUV_EXPORT LabelSwatches {
  public:
    // The rects of a row of `count` swatches across the bounds with at least
    // `spacing` between them: square swatches of the smallest of the width
    // share, the height and 14, the leftover width spread over the gaps; the
    // last one reaches to 1 point before the right edge. One colour gives one
    // swatch to that edge; none gives none.
    static std::vector<QRectF> rects(const QRectF &bounds, size_t count, double spacing);
    // The swatch a click at x picks: the width divided into `count` equal
    // slices, the index limited to the last; none when there are no colours.
    static std::optional<size_t> pick(double x, double width, size_t count);

    // One swatch in the rect: a ring in the selected-control colour when
    // selected; the oval inset by `inset` filled with the colour (its alpha
    // replaced by the fraction below 1); with `crossed`, a cross over the
    // oval's middle in the secondary label colour.
    static void drawSwatch(QPainter &painter, const QColor &color, const QRectF &rect, double fraction, double inset,
                           bool selected, bool crossed);
    // A transparent image of the size with the colour's swatch over all of it
    // (fraction 1, no inset, no ring, no cross).
    static QImage icon(const QColor &color, const QSize &size);

    // The platform's colours the swatches use.
    static QColor selectedControlColor();
    static QColor secondaryLabelColor();
};

} // namespace zuv::gui
