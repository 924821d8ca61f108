// Where an image-and-text cell of either widget kit puts its parts: the image
// column (the image's width + 3 off the frame's left edge, 3 without an
// image), the text in the rest, the image centred in its column, and the
// label plate behind the row: a rounded gradient from the label colour to 0.4
// of it, the whole frame wide, or hugging the content in a highlighted row.
#pragma once

#include "platform/base/zuv_export.h"

#include <QColor>
#include <QLinearGradient>
#include <QRectF>

#include <optional>

class QPainter;

namespace zuv::gui {

struct ZUV_EXPORT ImageAndTextLayout {
    QSizeF imageSize; // empty without an image
    QColor labelColor; // invalid or clear: no plate
    float labelTransparency = 0;
    bool ignoreHighlight = false;
    bool highlighted = false;
    double horizontalOffset = 0;
    double textWidth = 0; // the title's width, for the highlighted plate

    QRectF imageColumn(const QRectF &frame) const;
    QRectF textPart(const QRectF &frame) const;
    QRectF imageRect(const QRectF &frame) const;
    // Whether the point is on the image (which ignores the offset and the centring).
    bool hitsImage(const QPointF &point, const QRectF &frame) const;
    std::optional<QRectF> plateRect(const QRectF &frame) const;
    QLinearGradient plateGradient(const QRectF &plate) const;
    // The plate, when there is one, with radii 8.
    void drawPlate(QPainter &painter, const QRectF &frame) const;
    // The width the image column adds to the text's size.
    double imageColumnWidth() const { return imageSize.width() + 3; }
};

} // namespace zuv::gui
