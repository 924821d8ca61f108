/*
 * Supplies the label colours and names, and lays out, hit-tests and paints a row of round
 * swatches. The layout spaces circles out over the width, while the hit test cuts the same width
 * into equal slices, so a click in a gap still picks a swatch. Painting goes through drawSwatch,
 * which icon also uses to fill an image.
 */
#include "platform/gui/ZUVLabelSwatches.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace zuv::gui {

// The order must match fileLabels(), as the two lists pair up by index: entry 0 is white for
// "None", entry 6 the red for "Red".
const std::vector<Color> &fileLabelColors() {
    static const std::vector<Color> colors{
        Color::white(1, 1),
        Color::rgb(0.66f, 0.66f, 0.66f, 1, Color::Space::DeviceRGB),
        Color::rgb(0.70f, 0.86f, 0.33f, 1, Color::Space::DeviceRGB),
        Color::rgb(0.76f, 0.55f, 0.85f, 1, Color::Space::DeviceRGB),
        Color::rgb(0.40f, 0.69f, 1.00f, 1, Color::Space::DeviceRGB),
        Color::rgb(0.98f, 0.88f, 0.31f, 1, Color::Space::DeviceRGB),
        Color::rgb(0.99f, 0.40f, 0.38f, 1, Color::Space::DeviceRGB),
        Color::rgb(0.98f, 0.68f, 0.27f, 1, Color::Space::DeviceRGB),
    };
    return colors;
}

const std::vector<std::string> &fileLabels() {
    static const std::vector<std::string> labels{"None", "Gray", "Green", "Purple", "Blue", "Yellow", "Red", "Orange"};
    return labels;
}

std::vector<QRectF> LabelSwatches::rects(const QRectF &bounds, size_t count, double spacing) {
    std::vector<QRectF> rects;
    if (count == 0) return rects;
    const double n = double(count);
    const double free = bounds.width() - (n - 1) * spacing;
    // Width 154, height 20, 8 swatches and spacing 4: free is 154 - 28 = 126, floor(126 / 8) is
    // 15, and the cap makes d 14. The leftover 14 is shared by 7 gaps, so the step is 4 + 2 + 14 =
    // 20.
    const double d = std::min({std::floor(free / n), bounds.height(), 14.0});
    // With one swatch there are no gaps to spread the leftover over.
    const double step = count > 1 ? spacing + (free - n * d) / (n - 1) + d : 0;
    // The half-pixel offset and the size of d - 1 keep a one-pixel outline within the d by d cell.
    QRectF rect(bounds.x() + 0.5, bounds.y() + std::floor((bounds.height() - d) / 2) + 0.5, d - 1, d - 1);
    for (size_t i = 0; i < count; ++i) {
        // The last width is measured from the right edge: in the example above, 154 - 140.5 - 1 =
        // 12.5.
        if (i + 1 == count) rect.setWidth(bounds.x() + bounds.width() - rect.x() - 1);
        rects.push_back(rect);
        rect.translate(step, 0);
    }
    return rects;
}

std::optional<size_t> LabelSwatches::pick(double x, double width, size_t count) {
    if (count == 0 || width <= 0) return std::nullopt;
    const double slice = std::trunc(x / (width / double(count)));
    // Width 160 with 8 swatches gives slices of 20, so x = 45 picks 2. The clamp turns x = -5 into
    // 0 and x = 160 into 7.
    return size_t(std::clamp(slice, 0.0, double(count - 1)));
}

QColor LabelSwatches::selectedControlColor() { return QGuiApplication::palette().color(QPalette::Highlight); }

QColor LabelSwatches::secondaryLabelColor() {
    QColor color = QGuiApplication::palette().color(QPalette::WindowText);
    color.setAlphaF(0.5f);
    return color;
}

void LabelSwatches::drawSwatch(QPainter &painter, const QColor &color, const QRectF &rect, double fraction,
                               double inset, bool selected, bool crossed) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (selected) {
        painter.setPen(QPen(selectedControlColor(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(rect);
    }
    QColor fill = color;
    // setAlphaF replaces the colour's own alpha instead of scaling it; at a fraction of 1 or more
    // that alpha is kept.
    if (fraction < 1) fill.setAlphaF(float(fraction));
    const QRectF inner = rect.adjusted(inset, inset, -inset, -inset);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(inner);
    if (crossed) {
        // Taking 30% off each side leaves the middle 40%: an inner circle 10 wide gets a cross 4
        // wide.
        const double dx = inner.width() * 0.3, dy = inner.height() * 0.3;
        const QRectF cross = inner.adjusted(dx, dy, -dx, -dy);
        QPainterPath path;
        path.moveTo(cross.bottomLeft());
        path.lineTo(cross.topRight());
        path.moveTo(cross.bottomRight());
        path.lineTo(cross.topLeft());
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(secondaryLabelColor(), 1.5));
        painter.drawPath(path);
    }
    painter.restore();
}

QImage LabelSwatches::icon(const QColor &color, const QSize &size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so without this fill the corners around the circle
    // would be undefined.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawSwatch(painter, color, QRectF(QPointF(0, 0), QSizeF(size)), 1.0, 0, false, false);
    return image;
}

} // namespace zuv::gui
