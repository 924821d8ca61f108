// The kit's tables and outlines: background bands, selection fills, the
// edited cell's decoration, the Delete key, outline clicks a delegate takes,
// and header cells.
#include "guikit/ZUVGUIResources.h"
#include "guikit/ZUVTableView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Rows "r0" … of one column "name" (two with two columns).
class ListSource : public zuv::gui::TableDataSource {
  public:
    explicit ListSource(int rows) : rows_(rows) {}
    int numberOfRows() const override { return rows_; }
    QVariant objectValue(const zuv::gui::TableColumn &column, int row) const override {
        return column.identifier() + QString::number(row);
    }
    bool setObjectValue(const QVariant &, const zuv::gui::TableColumn &, int) override { return true; }

  private:
    int rows_;
};

// A table of 10 rows in a shown window (not active unless asked).
struct TableFixture {
    ListSource source{10};
    zuv::gui::TableDataSourceModel model{source};
    QWidget window;
    ZUVTableView *table = new ZUVTableView(&window);
    explicit TableFixture(bool alternating = true, int columns = 2) {
        for (int i = 0; i < columns; ++i) {
            auto column = std::make_shared<zuv::gui::TableColumn>(i ? "kind" : "name");
            column->setTitle(i ? "Kind" : "Name");
            model.addTableColumn(column);
        }
        table->setAlternatingRowColors(alternating);
        table->setModel(&model);
        table->setGeometry(0, 0, 260, 300);
        window.resize(260, 300);
        window.show();
    }
};

const ZUVGUIColors &colors() { return ZUVGUIResources::sharedResources().colors(); }

} // namespace

TEST(TableView, AlternatingBandsAreRowHeightPlusTwoCountedFromTheTop) {
    TableFixture f;
    ASSERT_EQ(f.table->rowHeight(), 18);
    struct Case {
        double clipY, clipHeight;
        double firstY;
        QColor firstColor, secondColor;
    } cases[] = {
        {0, 40, 0, colors().background2(), colors().background1()},
        {45, 20, 40, colors().background2(), colors().background1()},
        {21, 30, 20, colors().background1(), colors().background2()},
    };
    for (const Case &c : cases) {
        const auto fills = zuvBackgroundFills(*f.table, QRectF(5, c.clipY, 100, c.clipHeight));
        ASSERT_GE(fills.size(), 2u) << c.clipY;
        EXPECT_EQ(fills[0].rect, QRectF(5, c.firstY, 100, 20)) << c.clipY;
        EXPECT_EQ(fills[0].color, c.firstColor) << c.clipY;
        EXPECT_EQ(fills[1].rect.y(), c.firstY + 20) << c.clipY;
        EXPECT_EQ(fills[1].color, c.secondColor) << c.clipY;
    }
    // Painted so: a pixel of band 0 and one of band 1, away from the text.
    const QImage shown = f.table->viewport()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(250, 5).rgb(), colors().background2().rgb());
    EXPECT_EQ(shown.pixelColor(250, 25).rgb(), colors().background1().rgb());
}

TEST(TableView, WithoutAlternatingRowsTheBackgroundIndexFillsTheClip) {
    TableFixture f(false);
    f.table->setBackgroundIndex(3);
    auto fills = zuvBackgroundFills(*f.table, QRectF(0, 0, 50, 50));
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].color, colors().background5());
    // An index above 4 keeps the colour it had.
    f.table->setBackgroundIndex(7);
    EXPECT_EQ(f.table->backgroundIndex(), 7u);
    EXPECT_EQ(zuvBackgroundFills(*f.table, QRectF(0, 0, 50, 50))[0].color, colors().background5());
}

TEST(TableView, EachSelectedRowIsFilledOnePointInAndOnePointShorter) {
    TableFixture f;
    for (int row : {1, 4, 6}) f.table->selectionModel()->select(f.model.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const auto fills = zuvSelectionFills(*f.table);
    ASSERT_EQ(fills.size(), 3u);
    const int rows[] = {1, 4, 6};
    for (int i = 0; i < 3; ++i) {
        const QRectF row = zuvRectOfRow(*f.table, rows[i]);
        EXPECT_EQ(row.height(), 20);
        EXPECT_EQ(fills[size_t(i)].rect, row.adjusted(1, 0, -1, -1));
    }
}

TEST(TableView, TheSelectionColourFollowsWhetherTheWindowIsActive) {
    TableFixture f;
    f.table->selectRow(2);
    ASSERT_FALSE(f.window.isActiveWindow());
    EXPECT_EQ(zuvSelectionFills(*f.table).at(0).color, ZUVGUIResources::sharedResources().colorWithName("GeneralHighlightInactive"));
    f.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window));
    EXPECT_EQ(zuvSelectionFills(*f.table).at(0).color, ZUVGUIResources::sharedResources().colorWithName("GeneralHighlight"));
    // Painted: the middle of the selected row, right of its text.
    const QImage shown = f.table->viewport()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(190, 2 * 20 + 10).rgb(), zuvRowSelectedColor().rgb());
}

TEST(TableView, TheEditedCellIsDecoratedInItsBandsColours) {
    EXPECT_TRUE(zuvEditedCellDecoration(*TableFixture().table).fills.empty()); // nothing while no cell is edited

    struct Case {
        int row, column;
        QColor fill, line;
        double glowInset, glowWiden;
    } cases[] = {
        {3, 0, colors().background1(), colors().background2(), 4, 10},
        {4, 1, colors().background2(), colors().background1(), 6, 12},
    };
    for (const Case &c : cases) {
        TableFixture f;
        f.table->edit(f.model.index(c.row, c.column));
        QWidget *editor = zuvFieldEditor(*f.table);
        ASSERT_TRUE(editor) << c.row;
        const QRectF e(editor->geometry());
        const double width = f.table->columnWidth(c.column) - 3;
        const auto decoration = zuvEditedCellDecoration(*f.table);
        ASSERT_EQ(decoration.fills.size(), 4u);
        EXPECT_EQ(decoration.fills[0].rect, QRectF(e.x() - 3, e.y() - 3, width + 5, e.height() + 3));
        EXPECT_EQ(decoration.fills[0].color, c.fill) << c.row;
        EXPECT_EQ(decoration.fills[1].color, c.line) << c.row;
        EXPECT_EQ(decoration.fills[2].color, c.line) << c.row;
        EXPECT_EQ(decoration.fills[1].rect, QRectF(e.x() - 3, e.y() - 4, width + 5, 1));
        EXPECT_EQ(decoration.fills[2].rect, QRectF(e.x() - 3, e.y() + e.height(), width + 5, 2));
        EXPECT_EQ(decoration.glowRect, QRectF(e.x() - c.glowInset, e.y() - 7, width + c.glowWiden, e.height() + 11));
        EXPECT_FALSE(decoration.activeGlow);
    }
}

TEST(TableView, WithoutAlternatingRowsTheEditedCellFillAndLinesAreBackground1) {
    TableFixture f(false);
    f.table->setShowGrid(true);
    f.table->edit(f.model.index(2, 1));
    const auto decoration = zuvEditedCellDecoration(*f.table);
    ASSERT_EQ(decoration.fills.size(), 8u); // the four grid lines around the cell follow
    for (int i : {0, 1, 2}) EXPECT_EQ(decoration.fills[size_t(i)].color, colors().background1());
    EXPECT_EQ(decoration.fills[4].color, ZUVGUIResources::sharedResources().colorWithName("GridLine"));
}

namespace {
struct KeyLoggingWindow : QWidget {
    int keys = 0;
    void keyPressEvent(QKeyEvent *) override { ++keys; }
};
struct DeletingDelegate : zuv::gui::TableViewDelegate, ZUVTableViewDeleteDelegate {
    std::vector<QAbstractItemView *> deleted;
    void deleteItemsInTableView(QAbstractItemView &table) override { deleted.push_back(&table); }
};
} // namespace

TEST(TableView, DeleteGoesToADelegateThatTakesItAndNoFurther) {
    KeyLoggingWindow window;
    ZUVTableView table(&window);
    zuv::gui::TableViewDelegate plain;
    DeletingDelegate taking;
    for (zuv::gui::TableViewDelegate *delegate : {static_cast<zuv::gui::TableViewDelegate *>(nullptr), &plain,
                                                  static_cast<zuv::gui::TableViewDelegate *>(&taking)}) {
        table.setDelegate(delegate);
        QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QCoreApplication::sendEvent(&table, &backspace);
        EXPECT_TRUE(backspace.isAccepted());
    }
    EXPECT_EQ(window.keys, 0);
    ASSERT_EQ(taking.deleted.size(), 1u);
    EXPECT_EQ(taking.deleted[0], &table);
    // Other keys reach Qt.
    ListSource source(3);
    zuv::gui::TableDataSourceModel model(source);
    model.addTableColumn(std::make_shared<zuv::gui::TableColumn>("name"));
    table.setModel(&model);
    table.setCurrentIndex(model.index(0, 0));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(&table, &down);
    EXPECT_EQ(table.currentIndex().row(), 1);
}

namespace {
class TreeSource : public zuv::gui::OutlineDataSource {
  public:
    // Two top items, the first with three children.
    int numberOfChildren(const void *item) const override { return !item ? 2 : item == &tops[0] ? 3 : 0; }
    const void *child(int index, const void *item) const override { return item ? &kids[index] : &tops[index]; }
    bool isItemExpandable(const void *item) const override { return item == &tops[0]; }
    QVariant objectValue(const zuv::gui::TableColumn &, const void *item) const override {
        for (int i = 0; i < 2; ++i)
            if (item == &tops[i]) return QString("top %1").arg(i);
        for (int i = 0; i < 3; ++i)
            if (item == &kids[i]) return QString("kid %1").arg(i);
        return {};
    }
    int tops[2] = {}, kids[3] = {};
};

struct ClickTaker : zuv::gui::TableViewDelegate, ZUVOutlineViewMouseDelegate {
    bool answer = true;
    std::vector<std::pair<int, int>> clicks;
    bool outlineViewMouseDownOnColumn(QTreeView &, int column, int row, const QModelIndex &, uint32_t) override {
        clicks.emplace_back(column, row);
        return answer;
    }
};
} // namespace

TEST(OutlineView, ADelegateThatTakesAClickKeepsTheRowUnselected) {
    TreeSource source;
    zuv::gui::OutlineDataSourceModel model(source);
    model.addTableColumn(std::make_shared<zuv::gui::TableColumn>("name"));
    ZUVOutlineView outline;
    outline.setModel(&model);
    outline.resize(200, 200);
    outline.expandAll();
    outline.show();
    ClickTaker taker;
    outline.setDelegate(&taker);
    const QModelIndex second = model.index(1, 0, model.index(0, 0));
    const QPoint at = outline.visualRect(second).center();
    QTest::mouseClick(outline.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(taker.clicks.size(), 1u);
    EXPECT_EQ(taker.clicks[0], std::make_pair(0, 2)); // the third row shown
    EXPECT_FALSE(outline.selectionModel()->isSelected(second));

    taker.answer = false;
    QTest::mouseClick(outline.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(outline.selectionModel()->isRowSelected(1, model.index(0, 0)));
    EXPECT_EQ(zuv::gui::selectedItems(outline), QModelIndexList{second});
}

TEST(TableHeaderCell, TheTitleIsInsetFromTheAlignedEdgeOnly) {
    ZUVTableHeaderCell cell("Name");
    EXPECT_EQ(cell.textOffset(), 19.0);
    cell.setTextOffset(7);
    const QRectF frame(10, 0, 100, 21);
    struct Case {
        Qt::Alignment alignment;
        QRectF expected;
    } cases[] = {
        {Qt::AlignLeft, QRectF(17, 5, 100, 21)},
        {Qt::AlignRight, QRectF(10, 5, 93, 21)},
        {Qt::AlignHCenter, QRectF(10, 5, 100, 21)},
    };
    for (const Case &c : cases) {
        cell.alignment = c.alignment;
        EXPECT_EQ(cell.titleRectForFrame(frame, 11), c.expected) << int(c.alignment);
    }
}

TEST(TableView, SetUpGivesEveryColumnAKitHeaderCellWithTheTitleAndAlignment) {
    ListSource source(1);
    zuv::gui::TableDataSourceModel model(source);
    auto column = std::make_shared<zuv::gui::TableColumn>("name");
    auto old = std::make_shared<zuv::gui::TableHeaderCell>("Title");
    old->alignment = Qt::AlignRight;
    column->setHeaderCell(old);
    model.addTableColumn(column);
    QTableView plain; // a plain Qt table can take the kit's set-up
    plain.setModel(&model);
    zuvSetup(plain);
    auto *cell = dynamic_cast<ZUVTableHeaderCell *>(column->headerCell().get());
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->title, "Title");
    EXPECT_EQ(cell->alignment, Qt::AlignRight);
    zuvSetShowHeaderBorders(plain, true);
    EXPECT_TRUE(cell->showBorder());
}

TEST(TableView, AHigherHeaderTakesItsGainFromTheRows) {
    TableFixture f;
    const int header = f.table->horizontalHeader()->height();
    const int rows = f.table->viewport()->height();
    f.table->setHeaderViewHeight(header + 13);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.table->horizontalHeader()->height(), header + 13);
    EXPECT_EQ(f.table->viewport()->height(), rows - 13);
}

TEST(TableView, TheDragImageSitsOnAFaintPlate) {
    QImage picture(40, 20, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    picture.setPixelColor(20, 10, Qt::white);
    const QImage drag = zuvDragImage(picture);
    EXPECT_EQ(drag.size(), picture.size());
    EXPECT_EQ(drag.pixelColor(20, 10), QColor(Qt::white));
    const QColor plate = drag.pixelColor(10, 10);
    EXPECT_NEAR(plate.alphaF(), 0.2, 0.01);
    EXPECT_EQ(drag.pixelColor(0, 0).alpha(), 0); // the rounded corner stays clear
}
