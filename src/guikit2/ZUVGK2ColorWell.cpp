/*
 * Keeps one colour per well and lets the user change it through the shared panel or a row of
 * swatches. Both ways store the colour first and then send the action, so the receiver reads the
 * new value. The swatch list belongs to the whole process: painting and hit testing each fetch it
 * anew, and a list set by one caller changes the choices of every picker.
 */
#include "guikit2/ZUVGK2ColorWell.h"

#include "platform/gui/ZUVColorPanel.h"
#include "guikit2/ZUVGK2Additions.h"
#include "platform/gui/ZUVLabelSwatches.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionButton>

namespace {

// No value means the platform's list. An empty list is a value of its own and gives a picker
// without swatches.
std::optional<std::vector<zuv::Color>> gFinderColors;

} // namespace

ZUVGK2ColorWell::ZUVGK2ColorWell(QWidget *parent) : ZUVGK2ViewSet<QAbstractButton>(parent) {
    zuvgk2Setup(zuvGK2NativeColorWell);
    finderIcons();
}

// The panel's callback holds a bare pointer to this well, so the panel has to let go of it before
// the well is gone.
ZUVGK2ColorWell::~ZUVGK2ColorWell() { zuv::gui::ColorPanel::release(this); }

const std::vector<zuv::Color> &ZUVGK2ColorWell::labelColors() { return zuv::gui::fileLabelColors(); }

std::vector<zuv::Color> ZUVGK2ColorWell::finderColors() { return gFinderColors.value_or(labelColors()); }

void ZUVGK2ColorWell::setFinderColors(std::vector<zuv::Color> colors) {
    finderIcons();
    gFinderColors = std::move(colors);
}

std::vector<std::string> ZUVGK2ColorWell::finderLabels() { return zuv::gui::fileLabels(); }

const std::vector<QImage> &ZUVGK2ColorWell::finderIcons() {
    // Made at the first use of the class, before any list could be set: the platform's colours.
    static const std::vector<QImage> icons = [] {
        std::vector<QImage> made;
        // Reads labelColors, not finderColors, so a list set by the program changes neither the
        // icons nor their number; an icon's index need not fit finderColors.
        for (const zuv::Color &color : labelColors()) made.push_back(iconWithColor(color));
        return made;
    }();
    return icons;
}

bool ZUVGK2ColorWell::isEmptyFinderColor(const zuv::Color &color) {
    const std::vector<zuv::Color> colors = finderColors();
    // Decided by equality with the first entry, not by position: a later entry of the same colour
    // counts as empty too. With an empty list no colour does.
    return !colors.empty() && colors.front() == color;
}

QImage ZUVGK2ColorWell::iconWithColor(const std::optional<zuv::Color> &color, QSize size) {
    if (!color) return {};
    return zuv::gui::LabelSwatches::icon(zuv::gui::toQColor(*color), size);
}

void ZUVGK2ColorWell::drawIconWithColor(QPainter &painter, const zuv::Color &color, const QRectF &rect,
                                        double fraction, double inset, bool selected, bool emptyIcon) {
    zuv::gui::LabelSwatches::drawSwatch(painter, zuv::gui::toQColor(color), rect, fraction, inset, selected,
                                        emptyIcon && isEmptyFinderColor(color));
}

void ZUVGK2ColorWell::setShowFinderColors(bool show) {
    showFinderColors_ = show;
    update();
}

// Sends no action. The user's choices send it separately, so setting a colour from code doesn't
// call the target.
void ZUVGK2ColorWell::setColor(const zuv::Color &color) {
    color_ = color;
    update();
}

void ZUVGK2ColorWell::setControlSize(zuv::gui::ControlSize size) {
    controlSize_ = size;
    update();
}

double ZUVGK2ColorWell::spacing() const {
    switch (controlSize_) {
    case zuv::gui::ControlSize::Small: return 6;
    case zuv::gui::ControlSize::Mini: return 4;
    case zuv::gui::ControlSize::Regular: break;
    }
    return 8;
}

QSize ZUVGK2ColorWell::sizeHint() const { return showFinderColors_ ? QSize(120, 14) : QSize(44, 23); }

void ZUVGK2ColorWell::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    if (showFinderColors_) drawSwatchRow(painter);
    else drawWell(painter);
}

void ZUVGK2ColorWell::drawSwatchRow(QPainter &painter) const {
    const std::vector<zuv::Color> colors = finderColors();
    const std::vector<QRectF> rects = zuv::gui::LabelSwatches::rects(QRectF(rect()), colors.size(), spacing());
    const bool wellIsEmpty = isEmptyFinderColor(color_);
    const double fraction = isEnabled() ? 1.0 : 0.6;
    for (size_t i = 0; i < colors.size(); ++i) {
        // Compares by value: equal entries in the list are all ringed, and a well whose colour
        // isn't in the list rings none.
        const bool selected = (wellIsEmpty && isEmptyFinderColor(colors[i])) || color_ == colors[i];
        drawIconWithColor(painter, colors[i], rects[i], fraction, 2, selected, true);
    }
}

void ZUVGK2ColorWell::drawWell(QPainter &painter) const {
    if (zuvGK2IsDark && !zuvGK2NativeColorWell) {
        zuvGK2Image_sunkenLightBackground.draw(painter, QRectF(rect()), QPainter::CompositionMode_SourceOver,
                                               zuv::gk2::zuvgk2BackgroundAlpha(*this), true);
    } else {
        QStyleOptionButton option;
        option.initFrom(this);
        if (isDown()) option.state |= QStyle::State_Sunken;
        style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);
    }
    // The border keeps 5 pixels on each side; at the hinted 44 by 23 the colour patch is 34 by 13.
    painter.fillRect(QRectF(rect()).adjusted(5, 5, -5, -5), zuv::gui::toQColor(color_));
}

void ZUVGK2ColorWell::mousePressEvent(QMouseEvent *event) {
    // Left presses on an enabled well are handled here in full and never reach QAbstractButton, so
    // they act on the press and not on the release.
    if (event->button() != Qt::LeftButton || !isEnabled()) return QAbstractButton::mousePressEvent(event);
    event->accept();
    if (!showFinderColors_) {
        openColorPanel();
        return;
    }
    const std::vector<zuv::Color> colors = finderColors();
    // Only the horizontal position decides, whatever the height of the click. A miss keeps the
    // colour and sends nothing, while picking the current colour again does send the action.
    const auto picked = zuv::gui::LabelSwatches::pick(event->position().x(), width(), colors.size());
    if (!picked) return;
    setColor(colors[*picked]);
    targetAction_.send(this);
}

// QAbstractButton would ignore a release whose press it never saw, and the event would go on to
// the parent widget.
void ZUVGK2ColorWell::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }

QColorDialog *ZUVGK2ColorWell::sharedColorPanel() { return zuv::gui::ColorPanel::shared(); }

ZUVGK2ColorWell *ZUVGK2ColorWell::colorPanelOwner() {
    // Null when the panel has no owner or is owned by an object that is no well.
    return qobject_cast<ZUVGK2ColorWell *>(zuv::gui::ColorPanel::owner());
}

void ZUVGK2ColorWell::openColorPanel() {
    // The panel starts from the well's present colour. Each colour it reports is stored before the
    // action goes out.
    zuv::gui::ColorPanel::open(this, zuv::gui::toQColor(color_), [this](const QColor &chosen) {
        setColor(zuv::gui::toColor(chosen));
        targetAction_.send(this);
    });
}
