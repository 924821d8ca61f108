// The kit's additions: alphas, menus, tables, outlines, windows and layers.
#include "guikit2/ZUVGK2Additions.h"
#include "guikit2/ZUVGUIKit2.h"
#include "platform/gui/ZUVTableColumns.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>

#include <gtest/gtest.h>

#include <cmath>

using namespace zuv;

TEST(ControlAlpha, DisabledControlsAndCellsAreAtSixTenths) {
    // The comparisons are exact, so the functions must return the float nearest 0.6 itself and not
    // a value computed with a rounding error.
    EXPECT_EQ(gk2::zuvgk2DisabledBackgroundAlpha(), 0.6f);
    QWidget control;
    EXPECT_EQ(gk2::zuvgk2BackgroundAlpha(control), 1.0f);
    control.setEnabled(false);
    EXPECT_EQ(gk2::zuvgk2BackgroundAlpha(control), 0.6f);
    // A cell is not a widget; this overload reads the cell's own enabled flag.
    gui::Cell cell;
    cell.enabled = false;
    EXPECT_EQ(gk2::zuvgk2BackgroundAlpha(cell), 0.6f);
}

namespace {
// File ▸ (Open 1, Recent ▸ (Clear 5)), Edit 2 ▸ (Copy 3), Tagged 3 at the top level.
struct Menus {
    // addMenu(QMenu *) does not take ownership, so the four menus are plain members and end with
    // the struct. The actions belong to the menus that created them.
    QMenu top, file, recent, edit;
    QAction *open, *recentItem, *clear, *editItem, *copy, *tagged;
    Menus() {
        QAction *fileItem = top.addMenu(&file);
        gk2::setTag(*fileItem, 10);
        open = file.addAction("Open");
        gk2::setTag(*open, 1);
        recentItem = file.addMenu(&recent);
        // The tag sits on the item that opens the submenu, not on the submenu, and that is how a
        // search for a menu finds it.
        gk2::setTag(*recentItem, 4);
        clear = recent.addAction("Clear");
        gk2::setTag(*clear, 5);
        editItem = top.addMenu(&edit);
        gk2::setTag(*editItem, 2);
        copy = edit.addAction("Copy");
        gk2::setTag(*copy, 3);
        tagged = top.addAction("Tagged");
        // The same tag as Copy, on purpose: this item comes after Edit in the top menu but one
        // level above Copy, which tells the two possible search orders apart.
        gk2::setTag(*tagged, 3);
    }
};
} // namespace

TEST(MenuTags, OwnItemsFirstThenSubmenusInOrder) {
    Menus m;
    // The top menu's own tags are 10, 2 and 3, so Tagged matches before any submenu is opened. A
    // search that went down into Edit on the way would return Copy.
    EXPECT_EQ(gk2::itemAtAnyLevelWithTag(m.top, 3), m.tagged); // not Edit's Copy
    EXPECT_EQ(gk2::itemAtAnyLevelWithTag(m.top, 5), m.clear);
    EXPECT_EQ(gk2::itemAtAnyLevelWithTag(m.top, 99), nullptr);
    // The overload for an item tests the item itself first, then what lies below it.
    EXPECT_EQ(gk2::itemAtAnyLevelWithTag(*m.open, 1), m.open);
    EXPECT_EQ(gk2::itemAtAnyLevelWithTag(*m.open, 5), nullptr); // no submenu
    EXPECT_EQ(gk2::menuAtAnyLevelWithTag(m.top, 4), &m.recent);
    EXPECT_EQ(gk2::menuAtAnyLevelWithTag(m.top, 2), &m.edit);
    // Tag 1 does exist here, but a match counts only when the item has a menu to return.
    EXPECT_EQ(gk2::menuAtAnyLevelWithTag(m.top, 1), nullptr); // Open has no submenu
}

TEST(TableColumns, IdentifiersToIndexes) {
    QStandardItemModel model(2, 3);
    const char *ids[] = {"name", "start", "duration"};
    // The identifier is kept in the model's header data under its own role, apart from the title a
    // user sees.
    for (int c = 0; c < 3; ++c) model.setHeaderData(c, Qt::Horizontal, QString(ids[c]), gui::ColumnIdentifierRole);
    QTableView table;
    table.setModel(&model);
    // The result is a set of column numbers, so the order of the request is lost: duration is 2
    // and name is 0, which gives {0, 2}. The unknown identifier is left out and adds no -1.
    EXPECT_EQ(gk2::indexSetForColumns(table, {QString("duration"), QString("missing"), QString("name")}),
              (std::set<int>{0, 2}));
    EXPECT_TRUE(gk2::indexSetForColumns(table, {}).empty());
}

TEST(OutlineSelection, SelectedRowsFromTheTopDown) {
    QStandardItemModel model;
    auto *a = new QStandardItem("a"), *b = new QStandardItem("b");
    auto *a1 = new QStandardItem("a1"), *a2 = new QStandardItem("a2");
    a->appendRow(a1);
    a->appendRow(a2);
    model.appendRow(a);
    model.appendRow(b);
    QTreeView outline;
    outline.setModel(&model);
    // With a open, the rows from the top are a, a1, a2, b.
    outline.expandAll();
    outline.setSelectionMode(QAbstractItemView::MultiSelection);
    // The rows are selected from the bottom up, so a result in order of selection would read b,
    // a2, a and fail.
    outline.selectionModel()->select(b->index(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    outline.selectionModel()->select(a2->index(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    outline.selectionModel()->select(a->index(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QModelIndexList items = gk2::selectedItems(outline);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].data().toString(), "a");
    EXPECT_EQ(items[1].data().toString(), "a2");
    EXPECT_EQ(items[2].data().toString(), "b");
}

TEST(WindowPlacement, CentredInTheAvailableAreaEvenWhenLarger) {
    QWidget window;
    const QRect visible = window.screen()->availableGeometry();
    // An odd excess in width and an even one in height: only the odd one shows how a negative half
    // is rounded.
    window.resize(visible.width() + 301, visible.height() + 100);
    gk2::centerInScreen(window);
    // -301 / 2.0 is -150.5 and its floor is -151, while integer division would cut it to -150.
    EXPECT_EQ(window.x(), int(std::floor(-301 / 2.0)) + visible.x());
    // The window may stick out on the left; it is not pushed back to the edge of the area.
    EXPECT_LT(window.x(), visible.x());
    EXPECT_EQ(window.y(), -50 + visible.y());
    window.resize(100, 60);
    gk2::centerInScreen(window);
    // With a window smaller than the area the difference is positive, and integer division gives
    // the same as the floor.
    EXPECT_EQ(window.x(), (visible.width() - 100) / 2 + visible.x());
}

TEST(WindowPlacement, FullScreenBits) {
    QWidget window;
    gk2::setFullscreenPrimaryEnabled(window, true);
    gk2::setFullscreenAuxiliaryEnabled(window, true);
    // The two bits are 0x80 for primary and 0x100 for auxiliary, together 0x180. Clearing one must
    // leave the other, hence 0x100 below.
    EXPECT_EQ(gk2::collectionBehavior(window), 0x180u);
    gk2::setFullscreenPrimaryEnabled(window, false);
    EXPECT_EQ(gk2::collectionBehavior(window), 0x100u);
}

TEST(DarkTree, WidgetsUpToTheWindowTakeTheBackground) {
    ZUVGUIKit2::enterGUIKit2();
    QWidget window;
    auto *middle = new QWidget(&window);
    auto *view = new QWidget(middle);
    // Filling is switched on for both ends of the chain first, so that finding it off afterwards
    // shows a real change.
    window.setAutoFillBackground(true);
    view->setAutoFillBackground(true);
    QWidget unrelated;
    // The call is given the innermost widget and works up through the parents to the window.
    gk2::makeTreeDark(view);
    for (QWidget *w : {&window, middle, view}) {
        EXPECT_EQ(w->palette().color(QPalette::Window), zuvGK2Color_windowBackground);
        EXPECT_EQ(w->palette().color(QPalette::Base), zuvGK2Color_windowBackground);
        EXPECT_FALSE(w->autoFillBackground());
    }
    EXPECT_NE(unrelated.palette().color(QPalette::Window), zuvGK2Color_windowBackground);
}

TEST(LayerAdditions, TextLayerDrawsItsLineInTheControlTextColour) {
    auto text = gk2::textLayerWithFontSize(30, Qt::AlignRight, Qt::ElideRight);
    // The layer reports 11 although 30 is passed, so the argument does not become the font size as
    // it is.
    EXPECT_EQ(text->fontSize(), 11);
    EXPECT_EQ(text->foregroundColor(), zuvGK2Color_controlText);
    text->setString("Remaining time of the running clip");
    text->setBounds(QRectF(0, 0, 60, 16));
    QImage picture(60, 16, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::black);
    {
        // The inner block ends the painter before the picture's pixels are read.
        QPainter p(&picture);
        text->drawInContext(p);
    }
    // Cut to the bounds with an ellipsis: the last columns still carry text, nothing spills.
    int lit = 0, rightmost = -1;
    // The ground is black, so a grey value above 60 can only come from the text; faint smoothing
    // at the edges of the letters is not counted.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 60; ++x)
            if (qGray(picture.pixel(x, y)) > 60) {
                ++lit;
                rightmost = std::max(rightmost, x);
            }
    EXPECT_GT(lit, 30);
    EXPECT_GT(rightmost, 50);
}

TEST(LayerAdditions, GripCentringAndHitTest) {
    auto grip = gk2::resizeGripLayer();
    // The anchor (1, 0) is the bottom right corner, as y runs upwards in layers.
    EXPECT_EQ(grip->bounds(), QRectF(0, 0, 11, 11));
    EXPECT_EQ(grip->anchorPoint(), QPointF(1, 0));
    // A name without a bitmap still gives a layer, with empty bounds, and not a null pointer.
    auto missing = gk2::layerWithContentsFromBitmapNamed("NoSuchBitmap");
    EXPECT_EQ(missing->bounds().size(), QSizeF(0, 0));

    gui::LayerHostWidget host;
    host.resize(200, 100);
    auto root = gui::Layer::create();
    root->setFrame(QRectF(0, 0, 200, 100));
    host.setLayer(root);
    auto child = gui::Layer::create();
    child->setBounds(QRectF(0, 0, 40, 20));
    root->addSublayer(child);
    gk2::centerInSuperLayer(*child);
    // Half of the root's 200 by 100. The anchor is the child's middle, so its frame starts at 100
    // - 20 = 80 and 50 - 10 = 40.
    EXPECT_EQ(child->position(), QPointF(100, 50));
    EXPECT_EQ(child->frame(), QRectF(80, 40, 40, 20));

    // A click 85 from the left and 45 from the top: inside the child, 5 from its left and 15 from its bottom.
    QMouseEvent click(QEvent::MouseButtonPress, QPointF(85, 45), QPointF(85, 45), QPointF(85, 45), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QPointF inLayer;
    EXPECT_EQ(gk2::hitTestForEvent(*root, click, host, &inLayer), child.get());
    // Widget y runs down and layer y runs up: 100 - 45 = 55 from the bottom, less the child's 40,
    // gives 15; 85 - 80 gives 5.
    EXPECT_EQ(inLayer, QPointF(5, 15));
    QMouseEvent outside(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
    // The point (10, 10) is (10, 90) in the root, outside the child's 80 to 120 by 40 to 60, so
    // the root itself is hit.
    EXPECT_EQ(gk2::hitTestForEvent(*root, outside, host, &inLayer), root.get());
}
