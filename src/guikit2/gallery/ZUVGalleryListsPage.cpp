/*
 * Builds a window of sample tables, an outline, a scroll view, colour wells and a collection view.
 * The tables and the outline take their content from two small data sources, wrapped in models
 * that also carry the column descriptions; the collection view uses a standard item model instead.
 * The column identifiers are the link between the two sides: the page names the columns, and the
 * sources choose a value by that name. The sources have static storage, because the widgets go on
 * asking for data after the page function has returned.
 */
#include "guikit2/ZUVGK2CollectionView.h"
#include "guikit2/ZUVGK2ColorWell.h"
#include "guikit2/ZUVGK2ScrollView.h"
#include "guikit2/ZUVGK2TableView.h"
#include "guikit2/ZUVGK2Window.h"
#include "guikit2/gallery/ZUVGalleryPages.h"

#include <QStandardItemModel>

#include <array>

namespace {

// A rundown of clips: name, duration and channel.
class RundownSource : public zuv::gui::TableDataSource {
  public:
    int numberOfRows() const override { return int(rows.size()); }
    // An identifier other than name or duration yields the third string, which is how the channel
    // column is served. The row must lie between 0 and numberOfRows() - 1, as it indexes the array
    // directly.
    QVariant objectValue(const zuv::gui::TableColumn &column, int row) const override {
        const auto &r = rows[size_t(row)];
        if (column.identifier() == "name") return r[0];
        if (column.identifier() == "duration") return r[1];
        return r[2];
    }
    std::array<std::array<QString, 3>, 6> rows{{{"Opener", "00:00:12:00", "A"},
                                                {"Headlines", "00:01:30:00", "A"},
                                                {"Interview", "00:04:10:12", "B"},
                                                {"Weather", "00:02:00:00", "A"},
                                                {"Sports", "00:03:20:05", "B"},
                                                {"Closer", "00:00:20:00", "A"}}};
};

// A show's days and their tracks: items are the entries' addresses.
class ShowSource : public zuv::gui::OutlineDataSource {
  public:
    // Holds its children by value, so a whole tree is owned by the top vector. std::vector allows
    // the still incomplete Entry as its element type here.
    struct Entry {
        QString name;
        std::vector<Entry> children;
    };
    // The outline's items are addresses inside these vectors. Adding or removing entries, or
    // copying the source, would leave items pointing at the wrong place, so the tree must stay as
    // built while a model uses it.
    std::vector<Entry> roots{{"Monday", {{"Video", {}}, {"Graphics", {}}}},
                             {"Tuesday", {{"Video", {}}}},
                             {"Wednesday", {{"Video", {}}, {"Audio", {}}}}};

    static const Entry *entry(const void *item) { return static_cast<const Entry *>(item); }
    // A null item stands for the invisible root, whose children are the days.
    const std::vector<Entry> &childrenOf(const void *item) const { return item ? entry(item)->children : roots; }
    int numberOfChildren(const void *item) const override { return int(childrenOf(item).size()); }
    // For example, child(1, nullptr) is the address of Tuesday, and child(0, that address) is its
    // Video entry. The index must be below numberOfChildren for the same item.
    const void *child(int index, const void *item) const override { return &childrenOf(item)[size_t(index)]; }
    // Needs a real item: unlike childrenOf, this and objectValue dereference it without a case for
    // the null root.
    bool isItemExpandable(const void *item) const override { return !entry(item)->children.empty(); }
    // Columns other than name show the number of direct children as text: "2" for Monday, "0" for
    // a track.
    QVariant objectValue(const zuv::gui::TableColumn &column, const void *item) const override {
        if (column.identifier() == "name") return entry(item)->name;
        return QString::number(entry(item)->children.size());
    }
};

// A table drawn as if it had the keyboard focus (a gallery window is never the active one).
class FocusedTable : public ZUVGK2TableView {
  public:
    using ZUVGK2TableView::ZUVGK2TableView;
    // Answers yes regardless of the real focus, so this table can stand beside a plain one with
    // the same selected row and show the focused look.
    bool isFirstResponder() const override { return true; }
};

// A content of 600 × 400 points: a grid of boxes to scroll over.
class Canvas : public QWidget {
  public:
    Canvas() { setFixedSize(600, 400); }

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), zuvGK2Color_primaryTableBackground);
        // Each 50 pixel cell holds a 30 pixel box with a margin of 10. The colour follows the
        // parity of column plus row: the cell at (0, 0) gives 0 and the separator colour, the one
        // at (50, 0) gives 1 and the highlight, which makes a chessboard.
        for (int y = 0; y < 400; y += 50)
            for (int x = 0; x < 600; x += 50)
                p.fillRect(QRect(x + 10, y + 10, 30, 30), ((x + y) / 50) % 2 ? zuvGK2Color_highlight : zuvGK2Color_boxSeparator);
    }
};

// The table class is a parameter so that both samples get the same columns, selection and size and
// differ only in that class. Each call makes its own model over the shared source.
template <class Table>
Table *rundownTable(QWidget *page, RundownSource &source, int x, int y) {
    auto *model = new zuv::gui::TableDataSourceModel(source, page);
    // The identifiers must match those tested in RundownSource::objectValue. The widths add up to
    // 340, which leaves 20 of the table's 360 pixels.
    const std::array<std::pair<const char *, int>, 3> columns{{{"name", 140}, {"duration", 110}, {"channel", 90}}};
    const std::array<const char *, 3> titles{"Name", "Duration", "Channel"};
    for (size_t i = 0; i < columns.size(); ++i) {
        auto column = std::make_shared<ZUVGK2TableColumn>(columns[i].first);
        column->setTitle(titles[i]);
        column->setWidth(columns[i].second);
        model->addTableColumn(column);
    }
    auto *table = new Table(page);
    table->setModel(model);
    table->setAlternatingRowColors(true);
    table->horizontalHeader()->setSortIndicatorShown(true);
    // Marks the Duration column in the header; the source itself hands out its rows in the order
    // they are written.
    table->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);
    // Needs the model set above, since without one there is no row to select. Row 2 is Interview.
    table->selectRow(2);
    table->setGeometry(x, y, 360, 150);
    return table;
}

} // namespace

QWidget *makeListsPage() {
    auto *window = new ZUVGK2Window;
    auto *page = new QWidget;
    window->setCentralWidget(page);
    window->setFixedSize(760, 560);
    // Constructed on the first call and then shared by later ones. As locals they would be
    // destroyed on return, while the models and the outline's item addresses still depend on them.
    static RundownSource rundown;
    static ShowSource show;

    new GalleryCaption(page, "tables: alternating rows, sorted header, selection with and without focus", 16, 8);
    rundownTable<FocusedTable>(page, rundown, 16, 30);
    rundownTable<ZUVGK2TableView>(page, rundown, 384, 30);

    new GalleryCaption(page, "outline with disclosure triangles", 16, 190);
    auto *outlineModel = new zuv::gui::OutlineDataSourceModel(show, page);
    for (const auto &[id, title, width] : std::array<std::tuple<const char *, const char *, int>, 2>{
             {{"name", "Day", 220}, {"count", "Tracks", 100}}}) {
        auto column = std::make_shared<ZUVGK2TableColumn>(id);
        column->setTitle(title);
        column->setWidth(width);
        outlineModel->addTableColumn(column);
    }
    auto *outline = new ZUVGK2OutlineView(page);
    outline->setModel(outlineModel);
    outline->setAlternatingRowColors(true);
    // Opens Monday and, below, Wednesday. Tuesday stays closed, so the triangles appear in both
    // states.
    outline->expand(outlineModel->index(0, 0));
    outline->expand(outlineModel->index(2, 0));
    outline->setGeometry(16, 212, 360, 150);

    new GalleryCaption(page, "scroll view with rulers, bezel border", 384, 190);
    auto *scroll = new ZUVGK2ScrollView(page);
    scroll->setBorderType(ZUVGK2BezelBorder);
    // The canvas of 600 by 400 is larger than the 360 by 150 view, so there is something to scroll
    // in both directions.
    scroll->setWidget(new Canvas);
    scroll->setHasHorizontalRuler(true);
    scroll->setHasVerticalRuler(true);
    scroll->setRulersVisible(true);
    scroll->setGeometry(384, 212, 360, 150);

    new GalleryCaption(page, "colour wells: label colours, disabled, plain", 16, 372);
    const std::array<zuv::Color, 2> picked{ZUVGK2ColorWell::finderColors()[6], ZUVGK2ColorWell::finderColors()[0]};
    for (int i = 0; i < 2; ++i) {
        auto *well = new ZUVGK2ColorWell(page);
        well->setShowFinderColors(true);
        well->setColor(picked[size_t(i)]);
        // The first well is the enabled one and shows entry 6 of the label colours; the second,
        // disabled, shows entry 0.
        well->setEnabled(i == 0);
        well->setGeometry(16, 400 + i * 24, 200, 14);
    }
    auto *plain = new ZUVGK2ColorWell(page);
    plain->setColor(zuv::Color::rgb(0.2f, 0.5f, 0.9f, 1));
    plain->setGeometry(240, 396, 44, 23);

    new GalleryCaption(page, "collection view", 384, 372);
    auto *items = new QStandardItemModel(page);
    const std::array<QColor, 5> colours{QColor(200, 80, 70), QColor(90, 160, 90), QColor(80, 120, 200),
                                        QColor(200, 170, 60), QColor(150, 100, 180)};
    for (size_t i = 0; i < colours.size(); ++i) {
        QImage swatch(40, 30, QImage::Format_ARGB32_Premultiplied);
        swatch.fill(colours[i]);
        auto *item = new QStandardItem(QString("Clip %1").arg(i + 1));
        item->setData(swatch, Qt::DecorationRole);
        items->appendRow(item);
    }
    auto *collection = new ZUVGK2CollectionView(page);
    collection->setModel(items);
    collection->setIconSize(QSize(40, 30));
    collection->setGridSize(QSize(70, 60));
    collection->setFrameShape(QFrame::NoFrame);
    collection->setBackgroundColors({Qt::black, Qt::black});
    collection->zuvgk2Setup();
    // The selection model belongs to the item model, so setModel has to come first. Row 1 is the
    // item titled "Clip 2".
    collection->selectionModel()->select(items->index(1, 0), QItemSelectionModel::Select);
    collection->setGeometry(384, 394, 360, 150);
    return window;
}
