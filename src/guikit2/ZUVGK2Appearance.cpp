/*
 * Pairs one Fusion style with one palette and hands both to widgets. The constructor fills the
 * palette once, and the two shared accessors build their object on the first call and return that
 * same object afterwards. The palette therefore stays fixed, while the style can be made again by
 * style() when the application has deleted it.
 */
#include "guikit2/ZUVGK2Appearance.h"

#include "guikit2/ZUVGUIKit2.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace {
QStyle *makeFusion() {
    QStyle *style = QStyleFactory::create(QStringLiteral("Fusion"));
    // The styles live as long as the Application.
    if (style && qApp) style->setParent(qApp);
    return style;
}
} // namespace

ZUVGK2Appearance::ZUVGK2Appearance(bool dark) {
    style_ = makeFusion();
    palette_ = style_ ? style_->standardPalette() : QPalette();
    if (!dark) return;
    ZUVGUIKit2::enterGUIKit2();
    QPalette &p = palette_;
    // Active and inactive windows share a colour here; a role that needs them to differ has to be
    // set again afterwards.
    const auto both = [&p](QPalette::ColorRole role, const QColor &active, const QColor &disabled) {
        p.setColor(QPalette::Active, role, active);
        p.setColor(QPalette::Inactive, role, active);
        p.setColor(QPalette::Disabled, role, disabled);
    };
    both(QPalette::Window, zuvGK2Color_windowBackground, zuvGK2Color_windowBackground);
    both(QPalette::Base, zuvGK2Color_primaryTableBackground, zuvGK2Color_primaryTableBackground);
    both(QPalette::AlternateBase, zuvGK2Color_alternateTableBackground, zuvGK2Color_alternateTableBackground);
    both(QPalette::Button, zuvGK2Color_windowBackground, zuvGK2Color_windowBackground);
    both(QPalette::WindowText, zuvGK2Color_text1, zuvGK2Color_controlDisabledText);
    both(QPalette::Text, zuvGK2Color_text1, zuvGK2Color_controlDisabledText);
    both(QPalette::ButtonText, zuvGK2Color_controlText, zuvGK2Color_controlDisabledText);
    both(QPalette::PlaceholderText, zuvGK2Color_placeholderText, zuvGK2Color_controlDisabledText);
    both(QPalette::Highlight, zuvGK2Color_highlight, zuvGK2Color_inactiveHighlight);
    // Must follow the call above, which has just given the inactive group the active highlight
    // colour.
    p.setColor(QPalette::Inactive, QPalette::Highlight, zuvGK2Color_inactiveHighlight);
    both(QPalette::HighlightedText, zuvGK2Color_selectedMenuItemText, zuvGK2Color_controlDisabledText);
    both(QPalette::ToolTipBase, zuvGK2Color_tooltipBackground, zuvGK2Color_tooltipBackground);
    both(QPalette::ToolTipText, zuvGK2Color_text1, zuvGK2Color_text1);
}

const ZUVGK2Appearance &ZUVGK2Appearance::vibrantDark() {
    static const ZUVGK2Appearance *appearance = new ZUVGK2Appearance(true);
    return *appearance;
}

const ZUVGK2Appearance &ZUVGK2Appearance::derid() {
    // The dark flag is read on the first call alone; a later change of it leaves this palette as
    // it was.
    static const ZUVGK2Appearance *appearance = new ZUVGK2Appearance(ZUVGUIKit2::isDark());
    return *appearance;
}

QStyle *ZUVGK2Appearance::style() const {
    // The QPointer turns null when the style is deleted, so a dead style is replaced here instead
    // of being returned.
    if (!style_) style_ = makeFusion();
    return style_;
}

void ZUVGK2Appearance::applyTo(QWidget *widget) const {
    if (!widget) return;
    // setStyle takes no ownership, so widgets given this appearance can share one style instance.
    if (QStyle *s = style()) widget->setStyle(s);
    widget->setPalette(palette_);
}
