#include "views/modelgui/ZUVProjectContainer_GUIAdditions.h"

#include "guikit/ZUVGUIResources.h"
#include "model/ZUVProjectColourHelper.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>

#include <cmath>

namespace {

QColor toQColor(const zuv::Color &c) {
    return QColor::fromRgbF(std::clamp(c.red, 0.0f, 1.0f), std::clamp(c.green, 0.0f, 1.0f),
                            std::clamp(c.blue, 0.0f, 1.0f), std::clamp(c.alpha, 0.0f, 1.0f));
}

QColor blend(const QColor &color, const QColor &toward, double level) {
    const auto mix = [level](double a, double b) { return a + (b - a) * level; };
    return QColor::fromRgbF(float(mix(color.redF(), toward.redF())), float(mix(color.greenF(), toward.greenF())),
                            float(mix(color.blueF(), toward.blueF())), color.alphaF());
}

QPainterPath rounded(const QRectF &r) {
    QPainterPath path;
    path.addRoundedRect(r, 5, 5);
    return path;
}

// Draws an icon with its top edge at y, right edge at right; answers its left edge.
double drawIcon(QPainter &p, const QImage &icon, double right, double top) {
    if (icon.isNull()) return right;
    const double left = right - icon.width();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setOpacity(1.0);
    p.drawImage(QPointF(left, top), icon);
    return left;
}

} // namespace

QColor ZUVProjectContainer_GUIAdditions::defaultContainerColor() {
    return ZUVGUIResources::sharedResources().colorWithName("DefaultContainerColor");
}

const std::vector<std::string> &ZUVProjectContainer_GUIAdditions::interestingAttributes() {
    static const std::vector<std::string> keys{zuvNodeColorKey, zuvNodeNameKey, zuvNodeContainerLoopKey,
                                               zuvNodeContainerLockedKey, zuvNodeContainerTypeKey};
    return keys;
}

QColor ZUVProjectContainer_GUIAdditions::highlightWithLevel(const QColor &color, double level) {
    return blend(color, Qt::white, level);
}

QColor ZUVProjectContainer_GUIAdditions::shadowWithLevel(const QColor &color, double level) {
    return blend(color, Qt::black, level);
}

void ZUVProjectContainer_GUIAdditions::drawInView(const ZUVProjectContainer &container,
                                                  const ZUVContainerDrawingView &view, QRectF rect, uint32_t flags) {
    if (!view.painter) return;
    QPainter &p = *view.painter;
    ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    // 1. The block and its colour: the playlist's, or the default when absent or clear.
    rect = rect.adjusted(1, 1, -1, -1).toAlignedRect();
    const auto colorAttribute = container.attributeForKey(zuvNodeColorKey);
    const auto stored = colorAttribute ? colorAttribute->colorValue() : std::nullopt;
    const QColor color = stored && !ZUVProjectColourHelper::isClearColour(*stored) ? toQColor(*stored) : defaultContainerColor();

    // 2. The inner rectangle leaves out the title row at the top. (QPainter draws
    // top-down like a flipped view; an unflipped view's smaller height leaves out
    // the same row, so the flipped flag changes nothing here.)
    const double rowHeight = view.rowHeight.value_or(18);
    QRectF inner = rect.adjusted(1, 1, -1, -1);
    inner.setHeight(inner.height() - rowHeight);
    inner.translate(0, rowHeight);

    // 3. The paths; outline only makes a ring.
    QPainterPath outer = rounded(rect);
    const QPainterPath innerPath = rounded(inner);
    if (flags & ZUVContainerDrawOutlineOnly) {
        outer.addPath(innerPath);
        outer.setFillRule(Qt::OddEvenFill);
    }

    // 4. Selected: a gradient of the colour; otherwise the outline colour, then the fill.
    if (flags & ZUVContainerDrawSelected) {
        // From the top edge downwards (270 degrees unflipped, 90 flipped: the same on screen).
        QLinearGradient gradient(rect.left(), rect.top(), rect.left(), rect.bottom());
        gradient.setColorAt(0, highlightWithLevel(color, 0.1));
        gradient.setColorAt(std::min(1.0, 10.0 / std::max(1.0, rect.height())), shadowWithLevel(color, 0.3));
        p.fillPath(outer, gradient);
    } else {
        p.fillPath(outer, skin.colorWithName("ContainerOutline"));
    }
    if (!(flags & ZUVContainerDrawOutlineOnly)) p.fillPath(innerPath, skin.colorWithName("ContainerFill"));

    // 5. The text area.
    const QRectF text = rect.adjusted(8, 2, -8, -2);
    if (text.height() < 16) {
        p.restore();
        return;
    }
    const QColor textColor = (flags & ZUVContainerDrawSelected) ? skin.colorWithName("ContainerFill") : color;

    // 6. Icons from the right edge leftwards, each followed by 4 points.
    double right = text.right();
    const double top = text.top() + 2;
    if ((flags & ZUVContainerDrawLockIcon) && container.isLocked())
        right = drawIcon(p, skin.bitmapWithName("PlaylistLockedIcon"), right, top) - 4;
    if (flags & ZUVContainerDrawTypeIcon) {
        const auto type = container.attributeForKey(zuvNodeContainerTypeKey);
        const bool chained = type && type->indexValue() == 1;
        right = drawIcon(p, skin.bitmapWithName(chained ? "PlaylistChained" : "PlaylistTimed"), right, top) - 4;
    }
    const QFont font = skin.fontOfSize("standardtext");
    p.setFont(font);
    if ((flags & ZUVContainerDrawPassCount) && container.passes() >= 2) {
        const QString count = QString::number(container.passes());
        const double width = QFontMetricsF(font).horizontalAdvance(count);
        p.setPen(skin.colors().text2());
        p.drawText(QRectF(right - width, text.top(), width, text.height()), Qt::AlignRight | Qt::AlignTop, count);
        right = drawIcon(p, skin.bitmapWithName("PlaylistLoops"), right - width - 2, top) - 4;
    }

    // 7. The name, clipped to the space left of the icons.
    if (!(flags & ZUVContainerDrawNoName)) {
        const QRectF nameArea(text.left(), text.top(), std::max(0.0, right - text.left()), text.height());
        const QString name = QString::fromStdString(container.name().value_or(""));
        p.setPen(textColor);
        p.drawText(nameArea, Qt::AlignLeft | Qt::AlignTop,
                   QFontMetricsF(font).elidedText(name, Qt::ElideRight, nameArea.width()));
    }
    p.restore();
}
