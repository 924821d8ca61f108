// Tables and outlines over their data sources: header sections from the
// columns, values asked of the source, edits handed back, and outline items
// with their parents.
#include "platform/gui/ZUVTableDataSource.h"

#include <QTreeView>

#include <gtest/gtest.h>

#include <map>

using namespace zuv::gui;

namespace {

struct Names : TableDataSource {
    std::vector<QString> names{"Opener", "Weather", "Closer"};
    int numberOfRows() const override { return int(names.size()); }
    QVariant objectValue(const TableColumn &column, int row) const override {
        // Any column other than "name" answers the bare row number, so a test can tell which
        // column was asked.
        return column.identifier() == "name" ? QVariant(names[size_t(row)]) : QVariant(row);
    }
    bool setObjectValue(const QVariant &value, const TableColumn &column, int row) override {
        // False refuses the edit, and the model passes that on as the result of setData().
        if (column.identifier() != "name") return false;
        names[size_t(row)] = value.toString();
        return true;
    }
    void willDisplayCell(QStyleOptionViewItem &cell, const TableColumn &, int row) const override {
        // Changes what is drawn for row 1, not the stored name.
        if (row == 1) cell.text = "shown";
    }
};

struct Tree : OutlineDataSource {
    struct Node {
        QString name;
        std::vector<Node> children;
    };
    // Five nodes on three levels: Monday holds Video and Audio, Audio holds Music, and Tuesday is
    // empty.
    std::vector<Node> roots{{"Monday", {{"Video", {}}, {"Audio", {{"Music", {}}}}}}, {"Tuesday", {}}};
    static const Node *node(const void *item) { return static_cast<const Node *>(item); }
    // A null item stands for the invisible root, whose children are the top-level days.
    const std::vector<Node> &of(const void *item) const { return item ? node(item)->children : roots; }
    int numberOfChildren(const void *item) const override { return int(of(item).size()); }
    // The address of a node serves as its item, so the vectors must not grow or move while a model
    // holds such pointers.
    const void *child(int index, const void *item) const override { return &of(item)[size_t(index)]; }
    // Reads the node directly, without the null case of of(), so it needs a real item.
    bool isItemExpandable(const void *item) const override { return !node(item)->children.empty(); }
    QVariant objectValue(const TableColumn &, const void *item) const override { return node(item)->name; }
};

std::shared_ptr<TableColumn> column(const char *id, const char *title) {
    auto c = std::make_shared<TableColumn>(id);
    c->setTitle(title);
    return c;
}

} // namespace

TEST(TableDataSourceModel, ColumnsAreHeaderSectionsAndValuesComeFromTheSource) {
    // Declared before the model, so it outlives it; the edits checked below show that the model
    // works on this very object.
    Names source;
    TableDataSourceModel model(source);
    model.addTableColumn(column("name", "Name"));
    model.addTableColumn(column("row", "Row"));
    // Changed after the column was added: the flags are taken from the column when asked for, as
    // the checks on both columns show.
    model.tableColumn(1)->setEditable(false);
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Name");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, ColumnIdentifierRole).toString(), "row");
    EXPECT_EQ(model.columnWithIdentifier("row"), 1);
    EXPECT_EQ(model.columnWithIdentifier("none"), -1);
    EXPECT_EQ(model.data(model.index(2, 0), Qt::DisplayRole).toString(), "Closer");
    EXPECT_EQ(model.data(model.index(2, 1), Qt::DisplayRole).toInt(), 2);
    EXPECT_FALSE(model.index(3, 0).isValid());
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);

    EXPECT_TRUE(model.setData(model.index(0, 0), "Intro", Qt::EditRole));
    EXPECT_EQ(source.names[0], "Intro");
    // The column is not editable, and the source takes edits for "name" alone.
    EXPECT_FALSE(model.setData(model.index(0, 1), 7, Qt::EditRole));

    source.names.push_back("Late");
    // Growing the vector tells the model nothing, so it has to be told to read the source again.
    model.reloadData();
    EXPECT_EQ(model.rowCount(), 4);
}

TEST(TableDataSourceModel, TheCellDelegateLetsTheSourceAdjustACell) {
    Names source;
    TableDataSourceModel model(source);
    model.addTableColumn(column("name", "Name"));
    // initStyleOption() is protected in Qt's delegate, so a subclass is needed to see the text a
    // cell would be drawn with.
    struct Probe : TableCellDelegate {
        QString textFor(const QModelIndex &index) const {
            QStyleOptionViewItem option;
            initStyleOption(&option, index);
            return option.text;
        }
    } delegate;
    EXPECT_EQ(delegate.textFor(model.index(0, 0)), "Opener");
    // The source holds "Weather" in this row; its willDisplayCell() has the last word over the
    // value.
    EXPECT_EQ(delegate.textFor(model.index(1, 0)), "shown");
}

TEST(OutlineDataSourceModel, ItemsKnowTheirParentsAndOnlyExpandableItemsHaveChildren) {
    Tree source;
    OutlineDataSourceModel model(source);
    model.addTableColumn(column("name", "Day"));
    EXPECT_EQ(model.rowCount(), 2);
    const QModelIndex monday = model.index(0, 0);
    // An index leads back to the source's own pointer, not to a copy of the node.
    EXPECT_EQ(OutlineDataSourceModel::itemForIndex(monday), &source.roots[0]);
    EXPECT_TRUE(model.hasChildren(monday));
    EXPECT_FALSE(model.hasChildren(model.index(1, 0)));
    EXPECT_EQ(model.rowCount(model.index(1, 0)), 0);
    const QModelIndex audio = model.index(1, 0, monday);
    EXPECT_EQ(model.data(audio, Qt::DisplayRole).toString(), "Audio");
    const QModelIndex music = model.index(0, 0, audio);
    // Index equality compares row, column, internal pointer and model, so parent() must find the
    // row of Audio within Monday again, not just the right item.
    EXPECT_EQ(model.parent(music), audio);
    EXPECT_EQ(model.parent(audio), monday);
    EXPECT_FALSE(model.parent(monday).isValid());

    // A tree view walks it all.
    QTreeView view;
    // The view is declared after the model and is therefore destroyed first, while the model still
    // exists.
    view.setModel(&model);
    view.expandAll();
    int rows = 0;
    // indexBelow() follows the rows as displayed and skips collapsed ones, hence expandAll()
    // before. It becomes invalid after the last row, so the count is Monday, Video, Audio, Music
    // and Tuesday.
    for (QModelIndex at = model.index(0, 0); at.isValid(); at = view.indexBelow(at)) ++rows;
    EXPECT_EQ(rows, 5);
}

TEST(TableColumn, TitleLivesInTheHeaderCell) {
    TableColumn c("id");
    EXPECT_EQ(c.title(), "");
    c.setTitle("Name");
    // The column keeps no title of its own apart from the cell: what setTitle() stores is read
    // back from the header cell.
    EXPECT_EQ(c.headerCell()->title, "Name");
    EXPECT_EQ(c.storedHeaderCell(), c.headerCell());
    const QImage up = TableHeaderCell::sortIndicatorImage(true);
    // The name is found from the image itself, so the two directions must yield images that can be
    // told apart.
    EXPECT_EQ(TableHeaderCell::imageName(up), "NSAscendingSortIndicator");
    EXPECT_EQ(TableHeaderCell::imageName(TableHeaderCell::sortIndicatorImage(false)), "NSDescendingSortIndicator");
}
