// The colour well, tables and outlines, scrollers and scroll views, the
// collection view and the image browser in their theme situations. The theme
// is built once per process, so each situation runs in a child process.
#include "guikit2/ZUVGK2CollectionView.h"
#include "guikit2/ZUVGK2ColorWell.h"
#include "guikit2/ZUVGK2ScrollView.h"
#include "guikit2/ZUVGK2TableView.h"
#include "platform/gui/ZUVLabelSwatches.h"
#include "platform/base/ZUVPropertyList.h"
#include "guikit2/tests/ZUVGK2TestEvents.h"
#include "guikit2/tests/ZUVThemeChildProcess.h"

#include <QApplication>
#include <QColorDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

// ---- colour well ----

class ActionLog : public QObject {
    Q_OBJECT
  public:
    // Compared after nearly each step of the colour well test, so a missing action and a surplus
    // one both show up as a wrong number.
    int count = 0;
    QObject *sender = nullptr;
    // Invokable through Qt's meta-object system, because the target-action pair names this method
    // by the string "picked" and holds no function pointer.
    Q_INVOKABLE void picked(QObject *from) {
        ++count;
        sender = from;
    }
};

using zuv::gk2test::click;

// Follows the order Qt uses for a real double click: a complete first click, then a double-click
// event in place of the second press, then its release.
void doubleClick(QWidget &widget, QPointF at) {
    click(widget, at);
    QMouseEvent second(QEvent::MouseButtonDblClick, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(&widget, &second);
    // On a release, the fourth argument names the button that went up and the fifth the buttons
    // still held, hence NoButton there.
    QMouseEvent up(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(&widget, &up);
}

// Compares channel by channel and ignores alpha, so a transparent black pixel counts as near
// black. With the default tolerance 127 matches 130 but not 131.
bool near(const QColor &a, const QColor &b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The order matters, as the tests pick entries by index: 0 is white and counts as the empty
// colour, 4 is blue and 6 is red.
std::vector<zuv::Color> sevenColours() {
    return {zuv::Color::white(1, 1), zuv::Color::rgb(0.5f, 0.5f, 0.5f, 1), zuv::Color::rgb(0, 1, 0, 1),
            zuv::Color::rgb(0.5f, 0, 1, 1), zuv::Color::rgb(0, 0, 1, 1), zuv::Color::rgb(1, 1, 0, 1),
            zuv::Color::rgb(1, 0, 0, 1)};
}

// The steps depend on their order: the finder colours belong to the class, not to a well, so every
// setFinderColors call changes what the existing well draws and picks. The click count in the log
// also runs on from step to step.
void colorWellDark() {
    // The icons are made at the class's first use: the platform's colours, also after a list is set.
    ZUVGK2ColorWell::setFinderColors(sevenColours());
    // Also guards the call of front() below, which is undefined on an empty list.
    ASSERT_EQ(ZUVGK2ColorWell::finderIcons().size(), ZUVGK2ColorWell::labelColors().size());
    EXPECT_EQ(ZUVGK2ColorWell::finderLabels().front(), "None");

    // No colour gives a null image, not a transparent one of the usual size.
    EXPECT_TRUE(ZUVGK2ColorWell::iconWithColor(std::nullopt).isNull());
    const QImage red = ZUVGK2ColorWell::iconWithColor(zuv::Color::rgb(1, 0, 0, 1));
    // The pixel checks that follow rely on 9 by 9: (4, 4) is the centre, (4, 0) the top of the
    // circle and (0, 0) a corner outside it.
    ASSERT_EQ(red.size(), QSize(9, 9));
    EXPECT_TRUE(near(red.pixelColor(4, 4), Qt::red));
    EXPECT_TRUE(near(red.pixelColor(4, 0), Qt::red)) << "a ring";
    EXPECT_EQ(red.pixelColor(0, 0).alpha(), 0);

    // White stands for "no colour" here; the six other entries must not be taken for it.
    EXPECT_TRUE(ZUVGK2ColorWell::isEmptyFinderColor(sevenColours()[0]));
    for (size_t i = 1; i < 7; ++i) EXPECT_FALSE(ZUVGK2ColorWell::isEmptyFinderColor(sevenColours()[i])) << i;

    ZUVGK2ColorWell well;
    // The width fixes every x below. Seven swatches at 10 points and six gaps of 8 make 118, and
    // the 2 points left over are shared among the six gaps.
    well.resize(120, 14);
    well.setShowFinderColors(true);
    EXPECT_EQ(well.spacing(), 8);
    well.setColor(sevenColours()[0]);
    // The ring is compared with a tolerance of 40 below, so that a pixel in which the ring is
    // blended with its surroundings still matches.
    const QColor ring = zuv::gui::LabelSwatches::selectedControlColor();
    QImage picture = well.grab().toImage();
    // The first swatch (0.5, 2.5, 9, 9): its ring on top, its cross in the middle of the white fill.
    EXPECT_TRUE(near(picture.pixelColor(5, 2), ring, 40)) << picture.pixelColor(5, 2).name().toStdString();
    // The centre of the first swatch is (5, 7), from 0.5 + 4.5 and 2.5 + 4.5. The cross darkens it
    // below plain white, while x 3 beside it must stay light.
    EXPECT_LT(picture.pixelColor(5, 7).red(), 235);
    EXPECT_GT(picture.pixelColor(3, 7).lightness(), 150);
    // The second is not marked.
    EXPECT_FALSE(near(picture.pixelColor(23, 2), ring, 40));

    // Index 4 is the fifth swatch, so the mark has to leave the first one and appear there.
    well.setColor(sevenColours()[4]);
    picture = well.grab().toImage();
    EXPECT_FALSE(near(picture.pixelColor(5, 2), ring, 40));
    // One step is 10 + 8 + 2/6 = 18.33 points, so the fifth swatch starts at 0.5 + 73.33 and its
    // middle is 78.33, cut to 78. The same sum for the second swatch gives the 23 used above.
    const int fifth = int(0.5 + 4 * (8 + 2.0 / 6 + 10) + 4.5);
    EXPECT_TRUE(near(picture.pixelColor(fifth, 2), ring, 40)) << picture.pixelColor(fifth, 2).name().toStdString();

    // Disabled: every swatch at alpha 0.6 over the well's background.
    well.setEnabled(false);
    picture = well.grab().toImage();
    // Probes the middle of the blue swatch: mixed with the background at 0.6 it can no longer be
    // within 3 of pure blue.
    EXPECT_FALSE(near(picture.pixelColor(fifth, 7), Qt::blue));
    // A disabled QWidget ignores mouse events, so without this the clicks below would pick
    // nothing.
    well.setEnabled(true);

    ActionLog log;
    well.setTargetAction({&log, "picked"});
    // The last swatch starts at 0.5 + 6 * 18.33 = 110.5 and ends at 119.5, so x 119 is just inside
    // it.
    click(well, {119, 7});
    EXPECT_EQ(well.color(), sevenColours()[6]);
    // x 0 lies half a point left of the first swatch and still picks it, so the margins belong to
    // the nearest swatch.
    click(well, {0, 7});
    EXPECT_EQ(well.color(), sevenColours()[0]);
    EXPECT_EQ(log.count, 2);
    EXPECT_EQ(log.sender, &well);

    // No colours: nothing drawn, nothing picked, nothing sent.
    ZUVGK2ColorWell::setFinderColors({});
    // With an empty list the well keeps its earlier colour, and the count stays at the 2 from the
    // clicks before.
    click(well, {60, 7});
    EXPECT_EQ(log.count, 2);
    EXPECT_EQ(well.color(), sevenColours()[0]);
    // One colour: one swatch to the right edge.
    ZUVGK2ColorWell::setFinderColors({zuv::Color::rgb(0, 0, 1, 1)});
    // The colour list changed behind the well's back; grab() renders it afresh, so the picture
    // shows the new list without an explicit update.
    picture = well.grab().toImage();
    EXPECT_TRUE(near(picture.pixelColor(100, 7), Qt::blue));
    click(well, {100, 7});
    EXPECT_EQ(well.color(), zuv::Color::rgb(0, 0, 1, 1));
    EXPECT_EQ(log.count, 3);

    // The plain well opens the shared, non-native panel for itself.
    ZUVGK2ColorWell plain;
    plain.resize(44, 23);
    // The click comes before a target is set, so opening the panel cannot add to the log's count.
    click(plain, {20, 10});
    // The panel is dereferenced in the next lines, so the test has to stop here if it was not
    // made.
    ASSERT_NE(ZUVGK2ColorWell::sharedColorPanel(), nullptr);
    EXPECT_TRUE(ZUVGK2ColorWell::sharedColorPanel()->testOption(QColorDialog::DontUseNativeDialog));
    EXPECT_EQ(ZUVGK2ColorWell::colorPanelOwner(), &plain);
    plain.setTargetAction({&log, "picked"});
    // Changing the panel's colour must reach its owner at once, without the dialog being accepted,
    // and send exactly one action: the count goes from 3 to 4.
    ZUVGK2ColorWell::sharedColorPanel()->setCurrentColor(Qt::green);
    EXPECT_EQ(zuv::gui::toQColor(plain.color()), QColor(Qt::green));
    EXPECT_EQ(log.count, 4);
}

// ---- tables ----

struct Rows : zuv::gui::TableDataSource {
    // Enough rows for the selected row 3, with plain rows 0 and 1 above it for the background
    // checks.
    int numberOfRows() const override { return 8; }
    QVariant objectValue(const zuv::gui::TableColumn &, int row) const override { return QString("row %1").arg(row); }
};

// The model is a child of the given parent and is deleted with it. The column width of 150 is what
// the pixel checks count on: x 149 is the column's last pixel and x 170 lies to the right of it,
// clear of any text.
zuv::gui::TableDataSourceModel *rowsModel(Rows &source, QObject *parent) {
    auto *model = new zuv::gui::TableDataSourceModel(source, parent);
    auto column = std::make_shared<ZUVGK2TableColumn>("name");
    column->setTitle("Name");
    column->setWidth(150);
    model->addTableColumn(column);
    return model;
}

// Two tables take part: one in a window of its own that never gets the focus, and one sharing a
// window with a line edit, so that the focus can be moved in and out of it.
void tablesDark() {
    ZUVGK2TableView table;
    EXPECT_EQ(table.gridColor(), zuvGK2Color_boxSeparator);
    EXPECT_NE(dynamic_cast<ZUVGK2TableCornerView *>(table.cornerWidget()), nullptr);
    EXPECT_NE(dynamic_cast<ZUVGK2TableHeaderView *>(table.horizontalHeader()), nullptr);
    EXPECT_EQ(table.alternatingRowBackgroundColors()[0], zuvGK2Color_primaryTableBackground);
    EXPECT_EQ(table.alternatingRowBackgroundColors()[1], zuvGK2Color_alternateTableBackground);
    EXPECT_EQ(table.interiorBackgroundStyle(), ZUVGK2BackgroundStyleDark);
    // The table is not shown yet and has no focus, so it reports the inactive colour.
    EXPECT_EQ(table.highlightColorForCell(), zuvGK2Color_inactiveHighlight);

    // Rows in the two table colours; the selection while another view has the
    // focus, then with the focus in the table.
    Rows source;
    QWidget window;
    auto *other = new QLineEdit(&window);
    auto *focusing = new ZUVGK2TableView(&window);
    // Both tables read the same source, but each gets its own model, owned by that table.
    for (ZUVGK2TableView *view : {&table, focusing}) {
        view->setModel(rowsModel(source, view));
        view->setAlternatingRowColors(true);
        view->resize(200, 200);
        view->selectRow(3);
    }
    focusing->move(0, 30);
    table.show();
    window.resize(220, 240);
    window.show();
    // Qt gives the keyboard focus to a widget only in the active window, so activation has to come
    // before setFocus, and processEvents lets both take effect.
    QApplication::setActiveWindow(&window);
    other->setFocus();
    QApplication::processEvents();
    const QImage picture = table.viewport()->grab().toImage();
    const int h = table.rowHeight(0);
    // The middle of row 0, and in the next check the middle of row 1, right of the column where no
    // cell paints over the row background.
    EXPECT_TRUE(near(picture.pixelColor(170, h / 2), zuvGK2Color_primaryTableBackground));
    EXPECT_TRUE(near(picture.pixelColor(170, h + h / 2), zuvGK2Color_alternateTableBackground));
    // The middle of the selected row: with a row height of 30 it would be y 105. x 100 is inside
    // the column but to the right of the short text.
    const QPoint selected(100, 3 * h + h / 2);
    EXPECT_FALSE(focusing->isFirstResponder());
    EXPECT_TRUE(near(focusing->viewport()->grab().toImage().pixelColor(selected), zuvGK2Color_inactiveHighlight));
    focusing->setFocus();
    QApplication::processEvents();
    // The active colours below mean nothing unless the focus really arrived, so the test stops
    // here if it did not.
    ASSERT_TRUE(focusing->isFirstResponder());
    EXPECT_EQ(focusing->highlightColorForCell(), zuvGK2Color_highlight);
    EXPECT_TRUE(near(focusing->viewport()->grab().toImage().pixelColor(selected), zuvGK2Color_highlight));
    // Grid lines in the grid colour.
    table.setShowGrid(true);
    const QImage grid = table.viewport()->grab().toImage();
    // The vertical grid line takes the last pixel of the 150 wide column, x 149.
    EXPECT_TRUE(near(grid.pixelColor(149, h / 2), zuvGK2Color_boxSeparator))
        << grid.pixelColor(149, h / 2).name().toStdString();

    // A source-list style from an interface file turns regular.
    const zuv::Value stored(zuv::Value::Dictionary{{"selectionHighlightStyle", 1}});
    // The braces are needed: with round brackets this line would declare a function with a
    // parameter named stored.
    ZUVGK2TableView loaded{zuv::gui::Coder(stored)};
    EXPECT_EQ(loaded.selectionHighlightStyle(), ZUVGK2TableViewSelectionHighlightStyleRegular);

    // A view-based table without row views from its delegate makes the kit's.
    zuv::gui::TableViewDelegate plain;
    // This delegate overrides nothing, so the row views asked for below come from the table
    // itself.
    table.setDelegate(&plain);
    EXPECT_NE(dynamic_cast<ZUVGK2TableRowView *>(table.rowViewAtRow(2).get()), nullptr);
    EXPECT_EQ(table.rowViewAtRow(2)->primarySelectionColor(), zuvGK2Color_highlight);
    EXPECT_EQ(table.rowViewAtRow(2)->secondarySelectedControlColor(), zuvGK2Color_inactiveHighlight);
    EXPECT_EQ(table.makeViewWithIdentifier("cell"), nullptr);
    // A delegate's row view is used, and its colours paint the selection.
    struct Green : zuv::gui::TableRowView {
        QColor secondarySelectedControlColor() const override { return Qt::green; }
    };
    struct Giving : zuv::gui::TableViewDelegate {
        std::shared_ptr<zuv::gui::TableRowView> rowViewForRow(int row) override {
            // Null for the other rows leaves them to the table, so a delegate may supply a row
            // view for some rows only.
            return row == 3 ? std::make_shared<Green>() : nullptr;
        }
    } giving;
    table.setDelegate(&giving);
    EXPECT_NE(dynamic_cast<Green *>(table.rowViewAtRow(3).get()), nullptr);
    EXPECT_TRUE(near(table.viewport()->grab().toImage().pixelColor(100, 3 * h + h / 2), Qt::green));
}

void headersDark() {
    ZUVGK2TableColumn column("name");
    // A platform header cell goes in, and a kit cell with the same title is what the column
    // stores.
    column.setHeaderCell(std::make_shared<zuv::gui::TableHeaderCell>("Name"));
    const auto *stored = dynamic_cast<ZUVGK2TableHeaderCell *>(column.storedHeaderCell().get());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->title, "Name");
    // Each call hands out a new cell, different from the stored one, so a caller that changes its
    // cell does not alter the column's.
    const auto first = column.headerCell(), second = column.headerCell();
    EXPECT_NE(first, second);
    EXPECT_NE(first, column.storedHeaderCell());
    EXPECT_EQ(first->title, "Name");
    EXPECT_NE(dynamic_cast<ZUVGK2TableHeaderCell *>(first.get()), nullptr);

    ZUVGK2TableHeaderCell cell("Name");
    EXPECT_EQ(cell.textAttributes().color, zuvGK2Color_controlText);
    EXPECT_FALSE(cell.drawsBackground());
    // The setter has no effect on a kit cell: it goes on reporting that it draws no background.
    cell.setDrawsBackground(true);
    EXPECT_FALSE(cell.drawsBackground());
    // The line is 1 wide and starts 1.5 before the right edge, 100 - 1.5 = 98.5. Leaving out 2 at
    // the top and the bottom makes 17 - 4 = 13 high.
    EXPECT_EQ(ZUVGK2TableHeaderCell::separatorRect(QRectF(0, 0, 100, 17)), QRectF(98.5, 2, 1, 13));

    // The same sort image twice: the same inverted image; an unnamed image stays itself.
    const QImage a = cell.currentSortIndicatorImage(true), b = cell.currentSortIndicatorImage(true);
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
    const QImage platform = zuv::gui::TableHeaderCell::sortIndicatorImage(true);
    EXPECT_NE(a.pixelColor(4, 5), platform.pixelColor(4, 5));
    QImage unnamed(4, 4, QImage::Format_ARGB32);
    EXPECT_EQ(ZUVGK2TableHeaderCell::invertedImageForImage(unnamed).cacheKey(), unnamed.cacheKey());

    // The header paints its sections through kit cells over the header image.
    Rows source;
    ZUVGK2TableView table;
    table.setModel(rowsModel(source, &table));
    table.resize(300, 150);
    table.show();
    // An unchecked cast, valid only while the kit's header view is installed, as it is in this
    // theme situation.
    auto *header = static_cast<ZUVGK2TableHeaderView *>(table.horizontalHeader());
    EXPECT_EQ(header->headerCellForSection(0)->title, "Name");
    const QImage strip = header->viewport()->grab().toImage();
    EXPECT_GT(header->height(), 10);
    // The separator (from x 148.5, on whole pixels the last column), 2 points short at both ends.
    const int y = header->height() / 2;
    // x 149 must carry the line, while 148 in the same row must look like the background at x 100,
    // so the line does not spread over two pixels.
    EXPECT_TRUE(near(strip.pixelColor(149, y), zuvGK2Color_boxSeparator, 1));
    EXPECT_EQ(strip.pixelColor(148, y), strip.pixelColor(100, y));
    // y 1 is above the line's start at 2, so even in the separator's column the plain header shows
    // there.
    EXPECT_EQ(strip.pixelColor(149, 1), strip.pixelColor(100, 1));
}

// Items are the addresses of the nodes, and a null item stands for the invisible root.
struct Tree : zuv::gui::OutlineDataSource {
    struct Node {
        QString name;
        std::vector<Node> children;
    };
    // Must not be changed once a model uses the tree: growing a vector would move its nodes and
    // leave the item pointers handed out by child() dangling.
    std::vector<Node> roots{{"Monday", {{"Video", {}}, {"Audio", {}}}}, {"Tuesday", {}}, {"Wednesday", {}}};
    static const Node *node(const void *item) { return static_cast<const Node *>(item); }
    // All lookups of children go through here, so the root case is handled once. For a null item
    // it yields the three days, for Monday its two clips.
    const std::vector<Node> &of(const void *item) const { return item ? node(item)->children : roots; }
    int numberOfChildren(const void *item) const override { return int(of(item).size()); }
    const void *child(int index, const void *item) const override { return &of(item)[size_t(index)]; }
    // Unlike of(), this dereferences the item directly, as objectValue does too, so neither may be
    // called for the root.
    bool isItemExpandable(const void *item) const override { return !node(item)->children.empty(); }
    QVariant objectValue(const zuv::gui::TableColumn &, const void *item) const override { return node(item)->name; }
};

void outlineDark() {
    // Declared before the outline so that it outlives the view and the model that reads from it.
    Tree source;
    ZUVGK2OutlineView outline;
    auto *model = new zuv::gui::OutlineDataSourceModel(source, &outline);
    model->addTableColumn(std::make_shared<ZUVGK2TableColumn>("name"));
    outline.setModel(model);
    // The row numbers below count visible rows, so Monday has to be open for Tuesday to be row 3;
    // closed, it would be row 1.
    outline.expandAll();
    outline.resize(200, 200);
    outline.show();
    EXPECT_EQ(outline.outlineCellBackgroundStyleForRow(0), ZUVGK2BackgroundStyleDark);

    // Records what the outline asks and answers with take: true keeps the click from the outline,
    // false lets it select as usual.
    struct Taking : ZUVGK2OutlineViewDelegate {
        bool take = true;
        std::vector<std::pair<int, QString>> asked;
        uint32_t flags = 0;
        bool outlineViewMouseDownOnColumn(ZUVGK2OutlineView &, int column, int row, const QModelIndex &item,
                                          uint32_t modifierFlags) override {
            // Column and row are packed into one number: column 0, row 3 gives 3, while column 1
            // would give 103.
            asked.emplace_back(column * 100 + row, item.data().toString());
            flags = modifierFlags;
            return take;
        }
    } delegate;
    outline.setDelegate(&delegate);
    // Row 3 is Tuesday (Monday, Video, Audio, Tuesday).
    const QModelIndex tuesday = model->index(1, 0);
    const QPoint at = outline.visualRect(tuesday).center();
    click(*outline.viewport(), at, Qt::ShiftModifier);
    ASSERT_EQ(delegate.asked.size(), 1u);
    EXPECT_EQ(delegate.asked[0], std::make_pair(3, QString("Tuesday")));
    // The delegate gets the toolkit's own modifier mask, translated from Qt's Shift modifier.
    EXPECT_EQ(delegate.flags, uint32_t(zuv::gui::ShiftKeyMask));
    EXPECT_FALSE(outline.selectionModel()->isSelected(tuesday));
    // The same click again with the other answer: now the row must be selected, which shows that
    // it was the delegate that held it back before.
    delegate.take = false;
    click(*outline.viewport(), at);
    EXPECT_TRUE(outline.selectionModel()->isSelected(tuesday));
    // Below the rows nobody is asked.
    click(*outline.viewport(), {50, 190});
    // Still 2, one question for each of the two clicks on Tuesday.
    EXPECT_EQ(delegate.asked.size(), 2u);
}

// The counterpart of the dark table tests: here the kit's classes must stay out and the platform's
// own must be in place.
void tablesNativeDark() {
    ZUVGK2TableView table;
    EXPECT_EQ(dynamic_cast<ZUVGK2TableCornerView *>(table.cornerWidget()), nullptr);
    EXPECT_EQ(dynamic_cast<ZUVGK2TableHeaderView *>(table.horizontalHeader()), nullptr);
    zuv::gui::TableViewDelegate plain;
    table.setDelegate(&plain);
    const auto row = table.rowViewAtRow(0);
    // Needed before the cast below, which would also give null for a missing row view and so pass
    // for the wrong reason.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(dynamic_cast<ZUVGK2TableRowView *>(row.get()), nullptr);
    EXPECT_EQ(table.makeViewWithIdentifier(zuv::gui::TableViewRowViewKey), nullptr);

    ZUVGK2TableColumn column("name");
    auto cell = std::make_shared<zuv::gui::TableHeaderCell>("Name");
    column.setHeaderCell(cell);
    // The very same object comes back from both getters: here the column neither converts the cell
    // nor copies it.
    EXPECT_EQ(column.storedHeaderCell(), cell);
    EXPECT_EQ(column.headerCell(), cell);
}

// ---- scrollers and scroll views ----

QImage scrollerPicture(ZUVGK2Scroller &scroller) {
    // Premultiplied alpha, the format QPainter blends into most directly.
    QImage image(scroller.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so without the fill, places the scroller leaves
    // unpainted would hold random pixels.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Calls the kit's drawing directly, so the picture holds its parts alone and the scroller need
    // not be visible.
    scroller.drawKit(painter);
    return image;
}

// Compares the whole image pixel by pixel with a tolerance of 2 and stops at the first difference.
// Alpha is not compared, and an image without pixels matches anywhere.
bool showsImageAt(const QImage &picture, const QImage &image, QPoint at) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!near(picture.pixelColor(at + QPoint(x, y)), image.pixelColor(x, y), 2)) return false;
    return true;
}

// Passed to the scroller as its parent, which is how the scroller finds where to send the
// movements. They are kept in order of arrival.
struct DragTarget : QWidget, ZUVGK2InverseDragTarget {
    std::vector<QPointF> drags;
    void customScrollerInverseDrag(ZUVGK2Scroller &, const QMouseEvent &, const QPointF &delta) override {
        drags.push_back(delta);
    }
};

// The moves are steps, not positions: from (7, 50), the steps (1, 3) and (4, 0) send events at (8,
// 53) and (12, 53). The release comes at the last position.
void drag(QWidget &widget, QPointF from, const std::vector<QPointF> &moves) {
    QMouseEvent down(QEvent::MouseButtonPress, from, widget.mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&widget, &down);
    QPointF at = from;
    for (const QPointF &move : moves) {
        at += move;
        // Move events name no button of their own; the held left button is what marks them as part
        // of a drag.
        QMouseEvent moved(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &moved);
    }
    QMouseEvent up(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(&widget, &up);
}

void scrollersDark() {
    ZUVGK2Scroller scroller;
    scroller.show();
    scroller.setRange(0, 300);
    scroller.setPageStep(100);
    scroller.resize(15, 200);
    const ZUVGK2ScrollerBitmaps &v = zuvGK2VerticalScrollerBitmaps;
    // A setting for the whole process, so it affects every scroller made later in this case too.
    // With the arrows together both sit at the bottom, 16 apart: 200 - 16 = 184 and 184 - 16 =
    // 168.
    zuv::gui::setScrollerArrowsTogether(true);
    QImage picture = scrollerPicture(scroller);
    EXPECT_TRUE(showsImageAt(picture, v.incrementLineTogether, {0, 184}));
    EXPECT_TRUE(showsImageAt(picture, v.decrementLine, {0, 168}));
    // Apart, the decrement arrow moves to the top, and the increment arrow stays at 184 but uses a
    // different image.
    zuv::gui::setScrollerArrowsTogether(false);
    picture = scrollerPicture(scroller);
    EXPECT_TRUE(showsImageAt(picture, v.incrementLine, {0, 184}));
    EXPECT_FALSE(showsImageAt(picture, v.incrementLineTogether, {0, 184}));
    EXPECT_TRUE(showsImageAt(picture, v.decrementLine, {0, 0}));

    // Resized across: horizontal images.
    scroller.resize(200, 15);
    // The orientation follows the shape without being set: wider than high means horizontal, with
    // the increment arrow at x 200 - 16 = 184.
    EXPECT_EQ(scroller.orientation(), Qt::Horizontal);
    picture = scrollerPicture(scroller);
    EXPECT_TRUE(showsImageAt(picture, zuvGK2HorizontalScrollerBitmaps.incrementLine, {184, 0}));

    // Too small for any part: only the empty background.
    ZUVGK2Scroller small;
    // Two arrows of 16 would need 32 points, and there are only 20.
    small.resize(15, 20);
    picture = scrollerPicture(small);
    const QImage empty = v.backgroundEmpty.scaled(15, 20);
    EXPECT_TRUE(showsImageAt(picture, empty, {0, 0}));

    // The kit's arrows step the value.
    scroller.resize(15, 200);
    scroller.setValue(0);
    // y 190 is within the increment arrow, which covers 184 to 200.
    click(scroller, {7, 190});
    EXPECT_EQ(scroller.value(), scroller.singleStep());

    // Inverse dragging: the first movement decides for the whole drag.
    DragTarget target;
    auto *inverse = new ZUVGK2Scroller(Qt::Vertical, &target);
    inverse->setRange(0, 300);
    inverse->setPageStep(100);
    inverse->resize(15, 200);
    inverse->setEnableInverseDragging(true);
    // Read after the range, page step and size are set, because the knob's place and length depend
    // on them.
    const QPointF knob = inverse->parts().knob.center();
    // The first step (1, 3) goes more along the scroller than across, so the knob is tracked; the
    // sideways step (4, 0) after it no longer changes that.
    drag(*inverse, knob, {{1, 3}, {4, 0}, {0, 20}, {0, 20}});
    EXPECT_EQ(inverse->draggingMode(), zuv::gui::ScrollerDragMode::KnobTracking);
    EXPECT_TRUE(target.drags.empty());
    EXPECT_GT(inverse->value(), 0);
    const int tracked = inverse->value();
    // The knob has moved, so its centre is looked up again. The first step (3, 1) goes mostly
    // across, and the mode changes from the previous drag's, so each drag is decided anew.
    drag(*inverse, inverse->parts().knob.center(), {{3, 1}, {0, 20}, {-5, 0}});
    EXPECT_EQ(inverse->draggingMode(), zuv::gui::ScrollerDragMode::InverseDrag);
    // The first step, which made the decision, is passed on as well and not swallowed.
    EXPECT_EQ(target.drags, (std::vector<QPointF>{{3, 1}, {0, 20}, {-5, 0}}));
    EXPECT_EQ(inverse->value(), tracked);
    // Without a target the drag is dropped.
    ZUVGK2Scroller alone;
    alone.setRange(0, 300);
    alone.resize(15, 200);
    alone.setEnableInverseDragging(true);
    drag(alone, alone.parts().knob.center(), {{5, 0}, {0, 30}});
    // Even 30 points along the scroller leave the value alone, since the first step (5, 0) had
    // already ruled out tracking the knob.
    EXPECT_EQ(alone.value(), 0);
    // A first movement of nothing decides nothing.
    drag(alone, alone.parts().knob.center(), {{0, 0}});
    EXPECT_EQ(alone.draggingMode(), zuv::gui::ScrollerDragMode::Undecided);
}

void scrollViewDark() {
    ZUVGK2ScrollView view;
    // The kit replaces a bezel with a line border as it is set, so the getter does not return what
    // was passed in.
    view.setBorderType(ZUVGK2BezelBorder);
    EXPECT_EQ(view.borderType(), ZUVGK2LineBorder);
    EXPECT_EQ(view.lineBorderColor(), zuvGK2Color_scrollOutline);
    EXPECT_NE(dynamic_cast<ZUVGK2Scroller *>(view.verticalScrollBar()), nullptr);
    EXPECT_NE(dynamic_cast<ZUVGK2Scroller *>(view.horizontalScrollBar()), nullptr);
    EXPECT_NE(dynamic_cast<ZUVGK2ClipView *>(view.viewport()), nullptr);
    view.setHasHorizontalRuler(true);
    view.setHasVerticalRuler(true);
    view.setRulersVisible(true);
    EXPECT_NE(dynamic_cast<ZUVGK2RulerView *>(view.horizontalRulerView()), nullptr);
    EXPECT_NE(dynamic_cast<ZUVGK2RulerView *>(view.verticalRulerView()), nullptr);
    EXPECT_EQ(view.horizontalRulerView()->backgroundColor(), zuvGK2Color_rulerBackground);
    EXPECT_EQ(view.horizontalRulerView()->labelColor(), zuvGK2Color_rulerLabel);

    auto *content = new QWidget;
    // Larger than the view both ways, so the scroll bars have a range; without one, the value 40
    // set below would be clamped to 0.
    content->setFixedSize(600, 400);
    view.setWidget(content);
    view.resize(300, 200);
    view.show();
    // The layout has to be settled before the geometry is read.
    QApplication::processEvents();
    // The rulers sit beside the clip view and follow its scrolling.
    EXPECT_EQ(view.viewport()->geometry().top(), 1 + zuv::gui::RulerView::ruleThickness);
    // QRect::bottom() is the last row inside the rectangle, so the next free row is one more.
    EXPECT_EQ(view.horizontalRulerView()->geometry().bottom() + 1, view.viewport()->geometry().top());
    view.horizontalScrollBar()->setValue(40);
    EXPECT_EQ(view.horizontalRulerView()->scrollOffset(), 40);
    // The border in the outline colour.
    const QImage picture = view.grab().toImage();
    // A point on the top edge, then one on the left edge.
    EXPECT_TRUE(near(picture.pixelColor(150, 0), zuvGK2Color_scrollOutline));
    EXPECT_TRUE(near(picture.pixelColor(0, 100), zuvGK2Color_scrollOutline));

    // A line border keeps its line and takes the colour; none stays none.
    ZUVGK2ScrollView none;
    EXPECT_EQ(none.borderType(), ZUVGK2NoBorder);
    EXPECT_FALSE(none.lineBorderColor().isValid());
}

// The same requests as in the dark case, but here the bezel stays a bezel and the scroll bars and
// rulers are the platform's.
void scrollViewLight() {
    ZUVGK2ScrollView view;
    view.setBorderType(ZUVGK2BezelBorder);
    EXPECT_EQ(view.borderType(), ZUVGK2BezelBorder);
    EXPECT_FALSE(view.lineBorderColor().isValid());
    EXPECT_EQ(dynamic_cast<ZUVGK2Scroller *>(view.verticalScrollBar()), nullptr);
    view.setHasHorizontalRuler(true);
    // A missing ruler would also make the cast below give null, so its existence is checked first.
    ASSERT_NE(view.horizontalRulerView(), nullptr);
    EXPECT_EQ(dynamic_cast<ZUVGK2RulerView *>(view.horizontalRulerView()), nullptr);
    EXPECT_EQ(view.frameShape(), QFrame::StyledPanel);
}

// ---- collection view and image browser ----

struct Reports : QObject, ZUVGK2CollectionViewDelegate {
    std::vector<std::string> log;
    void collectionViewClickedItem(ZUVGK2CollectionView &, const QModelIndex &item, uint64_t index) override {
        log.push_back("clicked " + item.data().toString().toStdString() + " " + std::to_string(index));
    }
    void collectionViewDoubleClickedItem(ZUVGK2CollectionView &, const QModelIndex &item, uint64_t index) override {
        log.push_back("double " + item.data().toString().toStdString() + " " + std::to_string(index));
    }
};

// The same calls without the protocol's class.
struct Lookalike : QObject {
    std::vector<std::string> log;
    // Overrides nothing, as there is no base class to override; a single "x" in the log would mean
    // the view went by the method's name.
    void collectionViewClickedItem(ZUVGK2CollectionView &, const QModelIndex &, uint64_t) { log.push_back("x"); }
};

// Four items, clip0 to clip3, each with a 40 by 30 picture under the role Qt's views draw as the
// icon. The model owns the items and belongs to the parent.
QStandardItemModel *clips(QObject *parent) {
    auto *model = new QStandardItemModel(parent);
    for (int i = 0; i < 4; ++i) {
        auto *item = new QStandardItem(QString("clip%1").arg(i));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        item->setData(image, Qt::DecorationRole);
        model->appendRow(item);
    }
    return model;
}

void collectionDark() {
    ZUVGK2CollectionView view;
    view.setModel(clips(&view));
    view.setIconSize(QSize(40, 30));
    view.setGridSize(QSize(70, 60));
    view.resize(300, 200);
    view.show();
    QApplication::processEvents();
    Reports reports;
    view.setDelegate(&reports);
    const QPoint second = view.frameForItemAtIndex(1).center();
    // The second press is reported as a double click alone, so "clicked" appears once and comes
    // first.
    doubleClick(*view.viewport(), second);
    EXPECT_EQ(reports.log, (std::vector<std::string>{"clicked clip1 1", "double clip1 1"}));

    // Two selected, a click on the second: only it is reported.
    reports.log.clear();
    view.selectionModel()->select(view.itemAtIndex(0), QItemSelectionModel::Select);
    view.selectionModel()->select(view.itemAtIndex(2), QItemSelectionModel::Select);
    click(*view.viewport(), view.frameForItemAtIndex(2).center(), Qt::ControlModifier);
    // Ctrl-click toggles the second off in Qt; click it again plainly to keep it selected.
    reports.log.clear();
    view.selectionModel()->select(view.itemAtIndex(0), QItemSelectionModel::Select);
    view.selectionModel()->select(view.itemAtIndex(2), QItemSelectionModel::Select);
    // Press and release are sent separately here, so that the check between them shows the report
    // is made on the press already.
    QMouseEvent down(QEvent::MouseButtonPress, view.frameForItemAtIndex(2).center(),
                     view.viewport()->mapToGlobal(view.frameForItemAtIndex(2).center()), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &down);
    EXPECT_EQ(reports.log, (std::vector<std::string>{"clicked clip2 2"}));
    // Ends the press, so that the view is not left with the button held when the next click comes.
    QMouseEvent up(QEvent::MouseButtonRelease, view.frameForItemAtIndex(2).center(),
                   view.viewport()->mapToGlobal(view.frameForItemAtIndex(2).center()), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &up);
    // Empty space reports nothing.
    reports.log.clear();
    // Right of four 70 point cells (280) and far below their row, so no item lies there.
    click(*view.viewport(), {290, 190});
    EXPECT_TRUE(reports.log.empty());

    Lookalike lookalike;
    view.setDelegate(&lookalike);
    doubleClick(*view.viewport(), second);
    EXPECT_TRUE(lookalike.log.empty());

    // From an interface file: fills 0 and 1, or its own colours when vibrant.
    zuv::gui::ClassRegistry registry;
    // The loader makes objects by class name, so the name here must be the one in the "class"
    // entry of the dictionary below.
    registry.registerClass("ZUVGK2CollectionView",
                           [](const zuv::gui::Coder &c) { return new ZUVGK2CollectionView(c); });
    // Takes the whole way a stored interface takes: a dictionary is written as an XML property
    // list, loaded with the registry, and the one top-level object is handed to the caller, who
    // owns it. An object of another class would come out as null.
    auto load = [&](bool vibrant) -> std::unique_ptr<ZUVGK2CollectionView> {
        zuv::Value::Dictionary object{{"class", "ZUVGK2CollectionView"}, {"id", "grid"},
                                      {"backgroundColors", zuv::Value(zuv::Value::Array{"#ff000080", "#00ff0080"})}};
        if (vibrant) object["zuvVibrant"] = true;
        const zuv::Value root(zuv::Value::Dictionary{{"objects", zuv::Value(zuv::Value::Array{zuv::Value(object)})}});
        zuv::gui::InterfaceFile file;
        zuv::gui::InterfaceOwner owner;
        std::string error;
        EXPECT_TRUE(file.load(*zuv::writeXMLPropertyList(root), owner, &error, registry)) << error;
        auto objects = file.takeTopLevelObjects();
        return std::unique_ptr<ZUVGK2CollectionView>(qobject_cast<ZUVGK2CollectionView *>(objects.at(0).data()));
    };
    const auto dark = load(false);
    ASSERT_TRUE(dark);
    // The stored colours are replaced by position: two of them give the kit's fills 0 and 1.
    EXPECT_EQ(dark->backgroundColors(), (std::vector<QColor>{ZUVGUIKit2::backgroundColorWithIndex(0),
                                                             ZUVGUIKit2::backgroundColorWithIndex(1)}));
    EXPECT_FALSE(dark->allowsVibrancy());
    const auto vibrant = load(true);
    ASSERT_TRUE(vibrant);
    EXPECT_TRUE(vibrant->allowsVibrancy());
    ASSERT_EQ(vibrant->backgroundColors().size(), 2u);
    // Shows that the stored string is read with red first: "#ff000080" gives red 255, whereas Qt's
    // own reading, with alpha first, would give red 0.
    EXPECT_EQ(vibrant->backgroundColors()[0].red(), 255);
    // Made in code it keeps its fills until asked.
    ZUVGK2CollectionView coded;
    EXPECT_TRUE(coded.backgroundColors().empty());
    coded.setBackgroundColors({Qt::red});
    // Asked for explicitly, the setup replaces the one red fill with the kit's fill 0; the number
    // of fills stays the same.
    coded.zuvgk2Setup();
    EXPECT_EQ(coded.backgroundColors(), std::vector<QColor>{ZUVGUIKit2::backgroundColorWithIndex(0)});

    // The image browser: the kit's cell, titles in the control text colour.
    ZUVGK2ImageBrowserView browser;
    EXPECT_NE(qobject_cast<ZUVGK2ImageBrowserCell *>(browser.itemDelegate()), nullptr);
    EXPECT_TRUE(browser.backgroundIsDark());
    EXPECT_FALSE(browser.backgroundIsWhite());
    EXPECT_EQ(browser.selectionColor(), zuvGK2Color_highlight);
    browser.setModel(clips(&browser));
    browser.resize(400, 200);
    browser.show();
    QApplication::processEvents();
    const QRect title = browser.visualRect(browser.model()->index(0, 0));
    const QImage picture = browser.viewport()->grab().toImage();
    QColor brightest(Qt::black);
    // Searches the lowest two text lines of the item, where the title is. Antialiased strokes
    // reach the full text colour in a few pixels only, so the brightest one is taken; that works
    // because the text is lighter than what lies behind it.
    for (int y = title.bottom() - 2 * browser.fontMetrics().height(); y <= title.bottom(); ++y)
        for (int x = title.left(); x <= title.right(); ++x)
            if (picture.pixelColor(x, y).lightness() > brightest.lightness()) brightest = picture.pixelColor(x, y);
    EXPECT_TRUE(near(brightest, zuvGK2Color_controlText, 4)) << brightest.name().toStdString();
    auto *cell = qobject_cast<ZUVGK2ImageBrowserCell *>(browser.itemDelegate());
    QStyleOptionViewItem option;
    // A red text colour in the palette shows that the cell takes the kit's colour and not the
    // option's.
    option.palette.setColor(QPalette::Text, Qt::red);
    EXPECT_EQ(cell->currentTitleAttributes(option).color, zuvGK2Color_controlText);
    EXPECT_FALSE(cell->currentTitleAttributes(option).fontSmoothing);
}

void browserLight() {
    ZUVGK2ImageBrowserView browser;
    EXPECT_EQ(qobject_cast<ZUVGK2ImageBrowserCell *>(browser.itemDelegate()), nullptr);
    EXPECT_FALSE(browser.backgroundIsDark());
    ZUVGK2CollectionView view;
    view.setBackgroundColors({Qt::red, Qt::blue});
    // The same call that replaces the fills in the dark case has to leave both of them alone here.
    view.zuvgk2Setup();
    EXPECT_EQ(view.backgroundColors(), (std::vector<QColor>{Qt::red, Qt::blue}));
}

// The child process looks up its case here by name. A name has to be the same here and in the
// parameter list at the end, so a new case needs an entry in both.
const std::map<std::string, std::function<void()>> &childCases() {
    static const std::map<std::string, std::function<void()>> cases{
        {"colorWellDark", colorWellDark},       {"tablesDark", tablesDark},
        {"headersDark", headersDark},           {"outlineDark", outlineDark},
        {"tablesNativeDark", tablesNativeDark}, {"scrollersDark", scrollersDark},
        {"scrollViewDark", scrollViewDark},     {"scrollViewLight", scrollViewLight},
        {"collectionDark", collectionDark},     {"browserLight", browserLight}};
    return cases;
}

} // namespace

// Runs in a child process only: the case comes from the environment.
TEST(ListsChild, DISABLED_Case) {
    // The variable's name must match the one the parent test sets. The prefix DISABLED_ keeps
    // GoogleTest from running this in an ordinary run, where no case has been chosen.
    zuv::gk2test::runChildCase("ZUV_GK2_LISTS_CASE", childCases(), ZUVGUIKit2::enterGUIKit2);
}

// The parameter is the name of the case, which also becomes part of the test's name.
class Lists : public ::testing::TestWithParam<std::string> {};

// The parent's side: it starts a child for the named case with the stored settings belonging to
// that name, and passes if the child does. The filter string must follow the name of the test
// above.
TEST_P(Lists, InTheirThemeSituation) {
    zuv::gk2test::expectChildPasses("ListsChild.DISABLED_Case", "ZUV_GK2_LISTS_CASE", GetParam(),
                                    zuv::gk2test::storedForSituation(GetParam()));
}

// The case names double as test names, so they must be unique and consist of letters, digits and
// underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Situations, Lists,
                         ::testing::Values("colorWellDark", "tablesDark", "headersDark", "outlineDark",
                                           "tablesNativeDark", "scrollersDark", "scrollViewDark", "scrollViewLight",
                                           "collectionDark", "browserLight"),
                         [](const auto &info) { return info.param; });

#include "ListsTests.moc"
