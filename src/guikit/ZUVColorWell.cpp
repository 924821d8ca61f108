#include "guikit/ZUVColorWell.h"

#include "platform/gui/ZUVColorPanel.h"
#include "platform/gui/ZUVDrawingAdditions.h"
#include "guikit/ZUVGUIResources.h"
#include "platform/gui/ZUVLabelSwatches.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

std::optional<std::vector<zuv::Color>> gFinderColors;

// The skin's parts of the single swatch, fetched once.
struct WellSkin {
    std::shared_ptr<ZUVStretchedBitmap> button;
    QImage overlay;
};

const WellSkin &wellSkin() {
    static const WellSkin skin = [] {
        ZUVGUIResources &resources = ZUVGUIResources::sharedResources();
        return WellSkin{resources.stretchedBitmapWithName("RoundGradientButton"),
                        resources.bitmapWithName("ColorWellOverlay")};
    }();
    return skin;
}

} // namespace

ZUVColorWell::ZUVColorWell(QWidget *parent) : ZUVBaseControl(parent) { finderIcons(); }

ZUVColorWell::ZUVColorWell(const zuv::gui::Coder &coder, QWidget *parent) : ZUVBaseControl(coder, parent) {
    finderIcons();
    setShowFinderColors(coder.decodeBool("showFinderColors"));
    if (const auto color = coder.decodeColor("color")) setColor(*color);
}

ZUVColorWell::~ZUVColorWell() { zuv::gui::ColorPanel::release(this); }

void ZUVColorWell::encodeWithCoder(zuv::Value &archive) const {
    ZUVBaseControl::encodeWithCoder(archive);
    archive["showFinderColors"] = showFinderColors_;
    archive["color"] = zuv::hexRepresentation(color_);
}

const std::vector<zuv::Color> &ZUVColorWell::finderColors() {
    return gFinderColors ? *gFinderColors : zuv::gui::fileLabelColors();
}

void ZUVColorWell::setFinderColors(std::vector<zuv::Color> colors) {
    finderIcons();
    gFinderColors = std::move(colors);
}

const std::vector<std::string> &ZUVColorWell::finderLabels() { return zuv::gui::fileLabels(); }

const std::vector<QImage> &ZUVColorWell::finderIcons() {
    static const std::vector<QImage> icons = [] {
        std::vector<QImage> made;
        for (const zuv::Color &color : finderColors()) made.push_back(iconWithColor(color));
        return made;
    }();
    return icons;
}

bool ZUVColorWell::isEmptyFinderColor(const zuv::Color &color) {
    const std::vector<zuv::Color> &colors = finderColors();
    return !colors.empty() && colors.front() == color;
}

QImage ZUVColorWell::iconWithColor(const std::optional<zuv::Color> &color, QSize size) {
    if (!color) return {};
    return zuv::gui::LabelSwatches::icon(zuv::gui::toQColor(*color), size);
}

void ZUVColorWell::drawIconWithColor(QPainter &painter, const zuv::Color &color, const QRectF &rect, double fraction,
                                     double inset, bool selected, bool emptyIcon) {
    zuv::gui::LabelSwatches::drawSwatch(painter, zuv::gui::toQColor(color), rect, fraction, inset, selected,
                                        emptyIcon && isEmptyFinderColor(color));
}

void ZUVColorWell::setColor(const zuv::Color &color) {
    color_ = color;
    update();
}

void ZUVColorWell::setControlSize(zuv::gui::ControlSize size) {
    controlSize_ = size;
    update();
}

double ZUVColorWell::spacing() const {
    switch (controlSize_) {
    case zuv::gui::ControlSize::Small: return 6;
    case zuv::gui::ControlSize::Mini: return 4;
    case zuv::gui::ControlSize::Regular: break;
    }
    return 8;
}

void ZUVColorWell::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    if (showFinderColors_) drawFinderSwatches(painter);
    else drawSingleSwatch(painter);
}

// The kit's views draw bottom-up; the swatch's frame is made that way and
// turned into Qt's top-down space.
void ZUVColorWell::drawSingleSwatch(QPainter &painter) const {
    const double fraction = isEnabled() ? 1.0 : 0.3;
    const QRectF bounds(rect());
    const WellSkin &skin = wellSkin();
    if (skin.button) skin.button->drawInContext(painter, bounds, fraction);
    // Inset by 1, the bottom edge raised by one more.
    const QRectF swatch = zuv::gui::flipped(
        QRectF(bounds.x() + 1, bounds.y() + 2, bounds.width() - 2, bounds.height() - 3), bounds.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath rounded;
    rounded.addRoundedRect(swatch, 3, 3);
    painter.fillPath(rounded, zuv::gui::toQColor(color_));
    painter.setClipPath(rounded);
    painter.setOpacity(fraction);
    if (!skin.overlay.isNull()) painter.drawImage(swatch, skin.overlay);
    painter.restore();
}

void ZUVColorWell::drawFinderSwatches(QPainter &painter) const {
    const std::vector<zuv::Color> &colors = finderColors();
    const std::vector<QRectF> rects = zuv::gui::LabelSwatches::rects(QRectF(rect()), colors.size(), spacing());
    const double fraction = isEnabled() ? 1.0 : 0.6;
    const bool wellIsEmpty = isEmptyFinderColor(color_);
    for (size_t i = 0; i < colors.size(); ++i) {
        const bool selected = colors[i] == color_ || (wellIsEmpty && isEmptyFinderColor(colors[i]));
        drawIconWithColor(painter, colors[i], rects[i], fraction, 2, selected, true);
    }
}

void ZUVColorWell::mousePressEvent(QMouseEvent *event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !isEnabled()) return;
    if (showFinderColors_) {
        const std::vector<zuv::Color> &colors = finderColors();
        const auto picked = zuv::gui::LabelSwatches::pick(event->position().x(), width(), colors.size());
        // An empty list offers nothing to pick.
        if (!picked) return;
        setColor(colors[*picked]);
        sendAction();
        return;
    }
    zuv::gui::ColorPanel::open(this, zuv::gui::toQColor(color_), [this](const QColor &chosen) { colorChanged(chosen); });
    sendAction();
}

void ZUVColorWell::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }

void ZUVColorWell::colorChanged(const QColor &color) {
    setColor(zuv::gui::toColor(color));
    sendAction();
}
