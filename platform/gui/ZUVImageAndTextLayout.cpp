/*
 * Turns a cell's frame into the rects of its image, text and label plate, and paints the plate.
 * The image column is cut off the frame first, and the text takes what is left. Nothing is cached:
 * each method works from the fields as they stand, so a change shows at the next call.
 */
#include "platform/gui/ZUVImageAndTextLayout.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zuv::gui {

QRectF ImageAndTextLayout::imageColumn(const QRectF &frame) const {
    // In a frame 10 wide, a 16 wide image gets a column of 10, not 19, and the text part gets
    // width 0 rather than a negative one.
    return QRectF(frame.x(), frame.y(), std::min(imageColumnWidth(), frame.width()), frame.height());
}

QRectF ImageAndTextLayout::textPart(const QRectF &frame) const {
    const QRectF column = imageColumn(frame);
    return QRectF(column.right(), frame.y(), frame.width() - column.width(), frame.height());
}

QRectF ImageAndTextLayout::imageRect(const QRectF &frame) const {
    const QRectF column = imageColumn(frame);
    // Rounds up to a whole offset: a 16 high image in a 17 high frame starts 1 down, not 0.5.
    return QRectF(column.x() + horizontalOffset + 3, column.y() + std::ceil((frame.height() - imageSize.height()) / 2),
                  imageSize.width(), imageSize.height());
}

bool ImageAndTextLayout::hitsImage(const QPointF &point, const QRectF &frame) const {
    if (imageSize.isEmpty()) return false;
    const QRectF column = imageColumn(frame);
    return QRectF(column.x() + 3, column.y(), imageSize.width(), imageSize.height()).contains(point);
}

std::optional<QRectF> ImageAndTextLayout::plateRect(const QRectF &frame) const {
    if (!labelColor.isValid() || labelColor.alpha() == 0) return std::nullopt;
    QRectF plate = frame;
    // With text 50 wide and an image 16 wide the plate is 76 wide, even where the frame is
    // narrower.
    if (highlighted && !ignoreHighlight) plate.setWidth(textWidth + imageSize.width() + 10);
    return plate;
}

QLinearGradient ImageAndTextLayout::plateGradient(const QRectF &plate) const {
    QColor c1 = labelColor.toRgb();
    c1.setAlphaF(labelTransparency);
    // The label colour's own alpha only decides whether there is a plate; labelTransparency is the
    // alpha painted, at both ends.
    const QColor c2 = QColor::fromRgbF(0.4f * c1.redF(), 0.4f * c1.greenF(), 0.4f * c1.blueF(), labelTransparency);
    // At 90 degrees: from the plate's left edge to its right.
    QLinearGradient gradient(plate.topLeft(), plate.topRight());
    gradient.setColorAt(0, c1);
    gradient.setColorAt(1, c2);
    return gradient;
}

void ImageAndTextLayout::drawPlate(QPainter &painter, const QRectF &frame) const {
    const auto plate = plateRect(frame);
    if (!plate) return;
    QPainterPath path;
    path.addRoundedRect(*plate, 8, 8);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, plateGradient(*plate));
    painter.restore();
}

} // namespace zuv::gui
