// The second widget kit's additions to Qt classes and the platform layer:
// control alphas, tool-tip colours, layer conveniences, the dark-background
// walk up a widget tree, window placement and full-screen bits, tag search in
// menus (an action's tag is its "tag" property), and column and selection
// queries of tables and outlines. They hold no state of their own.
#pragma once

#include "platform/gui/ZUVCell.h"
#include "platform/gui/ZUVLayer.h"
#include "platform/gui/ZUVTableColumns.h"
#include "platform/gui/ZUVWindowAdditions.h"
#include "platform/base/zuv_export.h"

#include <QAction>
#include <QMenu>
#include <QModelIndexList>
#include <QSinglePointEvent>
#include <QTableView>
#include <QTreeView>
#include <QVariantList>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <set>

namespace zuv::gk2 {

// Controls and cells: 1 while enabled, else the disabled alpha (a single-precision 0.6).
ZUV_EXPORT float zuvgk2DisabledBackgroundAlpha();
ZUV_EXPORT float zuvgk2BackgroundAlpha(const QWidget &control);
ZUV_EXPORT float zuvgk2BackgroundAlpha(const gui::Cell &cell);

// Tool tips: with the dark skin the theme's colours, else the platform's.
// The theme puts them into the tool tips' palette when it starts in a program with an Application.
ZUV_EXPORT QColor toolTipBackgroundColor();
ZUV_EXPORT QColor toolTipTextColor();

// A new text layer of 11 points in the control text colour with the
// alignment and truncation; the size argument is not used.
ZUV_EXPORT std::shared_ptr<gui::TextLayer> textLayerWithFontSize(double size, Qt::Alignment alignment,
                                                                 Qt::TextElideMode truncation);
// A layer showing the kit's "Resize.png" at its pixel size, anchored at its bottom-right corner.
ZUV_EXPORT std::shared_ptr<gui::Layer> resizeGripLayer();
// The layer conveniences shared with the first kit.
using gui::centerInSuperLayer;
using gui::hitTestForEvent;
using gui::layerWithContentsFromBitmapNamed;
using gui::setPositionWithoutAnimating;

// Gives the widget and each one above it the window background as Window and
// Base colours, with auto-fill off, up to the window (an enclosing scroll
// area is among the widgets above).
ZUV_EXPORT void makeTreeDark(QWidget *view);

// Window placement and full-screen bits, shared with the first kit.
using gui::centerInScreen;
using gui::collectionBehavior;
using gui::setFullscreenAuxiliaryEnabled;
using gui::setFullscreenPrimaryEnabled;

// An action's tag (its "tag" property, 0 when unset).
ZUV_EXPORT int64_t tag(const QAction &action);
ZUV_EXPORT void setTag(QAction &action, int64_t tag);
// The menu's own item with the tag, else the first found in each item's submenus, in item order.
ZUV_EXPORT QAction *itemAtAnyLevelWithTag(const QMenu &menu, int64_t tag);
// The item itself when its tag matches, else its submenu's item, else none.
ZUV_EXPORT QAction *itemAtAnyLevelWithTag(QAction &item, int64_t tag);
// The submenu of the item found with the tag (none when that item has none).
ZUV_EXPORT QMenu *menuAtAnyLevelWithTag(const QMenu &menu, int64_t tag);

// Column and selection queries, shared with the first kit.
using gui::indexSetForColumns;
using gui::selectedItems;

} // namespace zuv::gk2
