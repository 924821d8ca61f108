#include "ZUVGK2Additions.h"

#include "ZUVGK2Appearance.h"
#include "ZUVGK2ImageAdditions.h"
#include "ZUVGUIBundles.h"
#include "ZUVGUIKit2.h"
#include "ZUVTableColumns.h"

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

void centerInScreen(QWidget &window) {
    const QScreen *screen = window.screen();
    const QRect visible = screen ? screen->availableGeometry() : QRect();
    const QSize size = window.frameGeometry().size();
    const int x = int(std::floor((visible.width() - size.width()) / 2.0)) + visible.x();
    const int y = int(std::floor((visible.height() - size.height()) / 2.0)) + visible.y();
    window.move(x, y);
}

namespace {
constexpr const char *kCollectionBehavior = "zuvCollectionBehavior";
void setBehaviorBit(QWidget &window, uint64_t bit, bool enabled) {
    const uint64_t behavior = collectionBehavior(window);
    window.setProperty(kCollectionBehavior, QVariant::fromValue<qulonglong>(enabled ? behavior | bit : behavior & ~bit));
}
} // namespace

uint64_t collectionBehavior(const QWidget &window) { return window.property(kCollectionBehavior).toULongLong(); }
void setFullscreenPrimaryEnabled(QWidget &window, bool enabled) { setBehaviorBit(window, 0x80, enabled); }
void setFullscreenAuxiliaryEnabled(QWidget &window, bool enabled) { setBehaviorBit(window, 0x100, enabled); }

int64_t tag(const QAction &action) { return action.property("tag").toLongLong(); }
void setTag(QAction &action, int64_t value) { action.setProperty("tag", QVariant::fromValue<qlonglong>(value)); }

QAction *itemAtAnyLevelWithTag(const QMenu &menu, int64_t value) {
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
    return item ? item->menu() : nullptr;
}

std::set<int> indexSetForColumns(const QTableView &table, const QVariantList &identifiers) {
    std::set<int> indexes;
    const QAbstractItemModel *model = table.model();
    if (!model) return indexes;
    for (const QVariant &identifier : identifiers)
        for (int column = 0; column < model->columnCount(); ++column)
            if (model->headerData(column, Qt::Horizontal, gui::ColumnIdentifierRole) == identifier) {
                indexes.insert(column);
                break;
            }
    return indexes;
}

QModelIndexList selectedItems(const QTreeView &outline) {
    QModelIndexList items;
    const QItemSelectionModel *selection = outline.selectionModel();
    const QAbstractItemModel *model = outline.model();
    if (!selection || !model) return items;
    // Row order is the outline's order from the top: walk the shown rows down.
    for (QModelIndex row = model->index(0, 0, outline.rootIndex()); row.isValid(); row = outline.indexBelow(row))
        if (selection->isRowSelected(row.row(), row.parent())) items.append(row);
    return items;
}

} // namespace zuv::gk2
