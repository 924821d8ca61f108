/*
 * Supplies control alphas, tool-tip colours and ready-made layers, darkens a widget tree and finds
 * menu actions by tag. Colours are read from the theme or the native palette at the time of the
 * call, so a caller that keeps one must ask again after a theme change. The tag search is two
 * functions that call each other, one for a menu and one for an item.
 */
#include "guikit2/ZUVGK2Additions.h"

#include "guikit2/ZUVGK2Appearance.h"
#include "guikit2/ZUVGK2ImageAdditions.h"
#include "platform/gui/ZUVGUIBundles.h"
#include "guikit2/ZUVGUIKit2.h"
#include "platform/gui/ZUVTableColumns.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScreen>
#include <QToolTip>

#include <cmath>

namespace zuv::gk2 {

float zuvgk2DisabledBackgroundAlpha() { return 0.6f; }

float zuvgk2BackgroundAlpha(const QWidget &control) {
    return control.isEnabled() ? 1.0f : zuvgk2DisabledBackgroundAlpha();
}

float zuvgk2BackgroundAlpha(const gui::Cell &cell) { return cell.enabled ? 1.0f : zuvgk2DisabledBackgroundAlpha(); }

QColor toolTipBackgroundColor() {
    return ZUVGUIKit2::isDark() ? zuvGK2Color_tooltipBackground
                                : ZUVGUIKit2::nativeAppearance().palette().color(QPalette::ToolTipBase);
}

QColor toolTipTextColor() {
    return ZUVGUIKit2::isDark() ? zuvGK2Color_text1 : ZUVGUIKit2::nativeAppearance().palette().color(QPalette::ToolTipText);
}

namespace {
std::shared_ptr<gui::Layer> layerShowing(const QImage &image) {
    auto layer = gui::Layer::create();
    // A null image gives an empty layer, not a null pointer, so callers can go on to set it up.
    if (image.isNull()) return layer;
    layer->setContents(image);
    layer->setBounds(QRectF(0, 0, image.width(), image.height()));
    return layer;
}
} // namespace

std::shared_ptr<gui::TextLayer> textLayerWithFontSize(double, Qt::Alignment alignment, Qt::TextElideMode truncation) {
    ZUVGUIKit2::enterGUIKit2();
    auto layer = gui::TextLayer::create();
    layer->setFontSize(11);
    layer->setForegroundColor(zuvGK2Color_controlText);
    layer->setAlignmentMode(alignment);
    layer->setTruncationMode(truncation);
    return layer;
}

std::shared_ptr<gui::Layer> resizeGripLayer() {
    auto layer = layerShowing(namedGK2Image("Resize.png"));
    layer->setAnchorPoint(QPointF(1, 0));
    return layer;
}

void makeTreeDark(QWidget *view) {
    for (QWidget *w = view; w; w = w->parentWidget()) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, zuvGK2Color_windowBackground);
        palette.setColor(QPalette::Base, zuvGK2Color_windowBackground);
        w->setPalette(palette);
        w->setAutoFillBackground(false);
    }
}

int64_t tag(const QAction &action) { return action.property("tag").toLongLong(); }
void setTag(QAction &action, int64_t value) { action.setProperty("tag", QVariant::fromValue<qlonglong>(value)); }

// An unset tag reads as 0, so a search for 0 finds the first untagged action, separators included.
QAction *itemAtAnyLevelWithTag(const QMenu &menu, int64_t value) {
    // The menu's own items are tested before any submenu: with tag 5 on the second item and also
    // inside the first item's submenu, the second item is returned.
    const auto items = menu.actions();
    for (QAction *item : items)
        if (tag(*item) == value) return item;
    for (QAction *item : items)
        if (QAction *found = itemAtAnyLevelWithTag(*item, value)) return found;
    return nullptr;
}

QAction *itemAtAnyLevelWithTag(QAction &item, int64_t value) {
    if (tag(item) == value) return &item;
    const QMenu *submenu = item.menu();
    return submenu ? itemAtAnyLevelWithTag(*submenu, value) : nullptr;
}

QMenu *menuAtAnyLevelWithTag(const QMenu &menu, int64_t value) {
    QAction *item = itemAtAnyLevelWithTag(menu, value);
    // Just the first match counts, even if a later item with the same tag has a submenu.
    return item ? item->menu() : nullptr;
}

} // namespace zuv::gk2
