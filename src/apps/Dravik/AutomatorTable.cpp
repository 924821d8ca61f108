/*
 * Both views show what a delegate answers: a nested Source passes the model's questions on to it,
 * and each cell is a widget the delegate makes, attached to a model index. A reload therefore has
 * two steps, first the model and then the cell widgets. Selections are handed out as sorted row
 * numbers without duplicates, and the delete keys end in a call to the delegate. The table also
 * puts its selection back after a reload.
 */
#include "apps/Dravik/AutomatorTable.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>

#include <algorithm>
#include <set>

namespace {

// The Delete key of the keyboard's main block (Backspace) and the forward delete key.
bool isDeleteKey(const QKeyEvent &event) {
    return event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete;
}

std::shared_ptr<zuv::gui::TableColumn> makeColumn(const QString &identifier, const QString &title,
                                                  double width) {
    auto column = std::make_shared<zuv::gui::TableColumn>(identifier);
    column->setTitle(title);
    column->setWidth(width);
    column->setEditable(false);
    return column;
}

// The item editors stay off because editing happens inside the cell widgets. Selecting whole rows
// matters to the outline, whose selectedRows() reports only rows selected in every column.
void setUpView(QAbstractItemView &view) {
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
}

} // namespace

// ---- table ----

class AutomatorTable::Source : public zuv::gui::TableDataSource {
  public:
    // The table is still being constructed here, so only the reference is kept; its delegate is
    // read later, when the model asks for rows.
    explicit Source(AutomatorTable &table) : table_(table) {}
    int numberOfRows() const override { return table_.delegate_.numberOfRowsInTableView(table_); }
    QVariant objectValue(const zuv::gui::TableColumn &, int) const override {
        return {};
    } // the cells are views

  private:
    AutomatorTable &table_;
};

AutomatorTable::AutomatorTable(AutomatorTableDelegate &delegate, QWidget *parent)
    : ZUVGK2TableView(parent), delegate_(delegate), source_(std::make_unique<Source>(*this)) {
    model_ = new zuv::gui::TableDataSourceModel(*source_, this);
    setModel(model_);
    setUpView(*this);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(24);
    horizontalHeader()->setStretchLastSection(true);
    // Connected after setModel(), which gives the view a new selection model; a connection made
    // earlier would hang on the old one.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { delegate_.tableViewSelectionDidChange(*this); });
}

// As a child of the table the model would otherwise be deleted by the QObject base, after the
// source_ member it reads from is gone.
AutomatorTable::~AutomatorTable() {
    delete model_; // the view lets go of it before its source goes
}

void AutomatorTable::addColumn(const QString &identifier, const QString &title, double width) {
    model_->addTableColumn(makeColumn(identifier, title, width));
    // The new column is the last one. The fraction of the width is cut off, so 80.5 becomes 80.
    setColumnWidth(model_->columnCount() - 1, int(width));
}

QString AutomatorTable::identifierOfColumn(int column) const {
    const zuv::gui::TableColumn *tableColumn = model_->tableColumn(column);
    return tableColumn ? tableColumn->identifier() : QString();
}

void AutomatorTable::installCell(int row, int column) {
    const QModelIndex index = model_->index(row, column);
    // Checked before the delegate is asked, so no widget is made that nobody would own.
    if (!index.isValid()) return;
    QWidget *view = delegate_.tableViewViewForTableColumn(*this, identifierOfColumn(column), row);
    setIndexWidget(index, view); // the old view goes
}

void AutomatorTable::reloadData() {
    // The rows stay selected that still exist: the window reloads its tables on every report of the
    // channel, and a delete waiting on its question removes the rows selected when it is answered.
    const std::vector<int> selected = selectedRowIndexes();
    // The model comes first: the counts below and the indexes the cells are attached to must be
    // the new ones. The selection was saved as row numbers, so it stays with the positions and
    // does not follow an item that moved.
    model_->reloadData();
    const int rows = model_->rowCount(), columns = model_->columnCount();
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column)
            installCell(row, column);
    if (selected.empty()) return;
    {
        const QSignalBlocker quiet(selectionModel()); // the same rows come back: no selection change
        // Rows that no longer exist are skipped: with 1 and 4 selected and three rows left, only
        // row 1 comes back.
        selectRowIndexes(selected, false);
    }
    // The blocked signals also kept the view from hearing of the selection, so the repaint is
    // asked for here.
    viewport()->update();
}

// Remakes each pairing of the given rows and columns without reloading the model, so the other
// cells and the selection are left alone. Positions outside the table are skipped.
void AutomatorTable::reloadDataForRowIndexes(const std::vector<int> &rows, const std::vector<int> &columns) {
    for (int row : rows)
        for (int column : columns)
            if (row >= 0 && row < model_->rowCount() && column >= 0 && column < model_->columnCount())
                installCell(row, column);
}

QWidget *AutomatorTable::viewAtColumnRow(int column, int row) const {
    return indexWidget(model_->index(row, column));
}

// Climbs from the widget through its parents and compares each with all cell widgets. For a button
// inside a cell the first round finds nothing and the second, at the cell itself, gives the row.
// Reaching the table or a widget without a parent ends in -1.
int AutomatorTable::rowForView(const QWidget *widget) const {
    const int rows = model_->rowCount(), columns = model_->columnCount();
    for (const QWidget *w = widget; w && w != this; w = w->parentWidget())
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column)
                if (indexWidget(model_->index(row, column)) == w) return row;
    return -1;
}

std::vector<int> AutomatorTable::selectedRowIndexes() const {
    // The selection holds one index per column, so row 2 of a three-column table turns up three
    // times; the set keeps it once and sorts the rows.
    std::set<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedIndexes())
        rows.insert(index.row());
    return {rows.begin(), rows.end()};
}

// Out-of-range rows are ignored. Without extend the old selection is replaced, so an empty list
// clears it.
void AutomatorTable::selectRowIndexes(const std::vector<int> &rows, bool extend) {
    QItemSelection selection;
    for (int row : rows)
        if (row >= 0 && row < model_->rowCount())
            selection.select(model_->index(row, 0),
                             model_->index(row, std::max(0, model_->columnCount() - 1)));
    selectionModel()->select(selection,
                             (extend ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) |
                                 QItemSelectionModel::Rows);
}

void AutomatorTable::deleteItems() {
    delegate_.deleteItemsInTableView(*this);
}

void AutomatorTable::keyPressEvent(QKeyEvent *event) {
    // The key is used up here even with nothing selected, so the delegate's delete command has to
    // cope with an empty selection.
    if (isDeleteKey(*event)) {
        deleteItems();
        return;
    }
    ZUVGK2TableView::keyPressEvent(event);
}

void AutomatorTable::changeEvent(QEvent *event) {
    ZUVGK2TableView::changeEvent(event);
    // Font, palette and style changes arrive here too and must not rebuild the cells.
    if (event->type() != QEvent::EnabledChange) return;
    reloadData(); // it keeps the selected rows
}

// ---- outline ----

class AutomatorOutline::Source : public zuv::gui::OutlineDataSource {
  public:
    explicit Source(AutomatorOutline &outline) : outline_(outline) {}
    // A null item stands for the root. The pointers are passed through unread; only the delegate
    // knows what they point to.
    int numberOfChildren(const void *item) const override {
        return outline_.delegate_.outlineViewNumberOfChildrenOfItem(outline_, item);
    }
    const void *child(int index, const void *item) const override {
        return outline_.delegate_.outlineViewChildOfItem(outline_, index, item);
    }
    bool isItemExpandable(const void *item) const override {
        return outline_.delegate_.outlineViewIsItemExpandable(outline_, item);
    }
    QVariant objectValue(const zuv::gui::TableColumn &, const void *) const override { return {}; }

  private:
    AutomatorOutline &outline_;
};

AutomatorOutline::AutomatorOutline(AutomatorOutlineDelegate &delegate, QWidget *parent)
    : ZUVGK2OutlineView(parent), delegate_(delegate), source_(std::make_unique<Source>(*this)) {
    model_ = new zuv::gui::OutlineDataSourceModel(*source_, this);
    setModel(model_);
    setUpView(*this);
    header()->setStretchLastSection(true);
}

AutomatorOutline::~AutomatorOutline() {
    // The model has to go before source_, as in the table.
    delete model_;
}

void AutomatorOutline::addColumn(const QString &identifier, const QString &title, double width) {
    model_->addTableColumn(makeColumn(identifier, title, width));
    setColumnWidth(model_->columnCount() - 1, int(width));
}

// Fills the rows below one parent, then calls itself for each row. Children hang from the index in
// column 0, which also supplies the item for the whole row. The walk follows the model, not the
// view, so collapsed rows get their cells as well.
void AutomatorOutline::installCells(const QModelIndex &parent) {
    const int rows = model_->rowCount(parent), columns = model_->columnCount();
    for (int row = 0; row < rows; ++row) {
        const QModelIndex first = model_->index(row, 0, parent);
        const void *item = zuv::gui::OutlineDataSourceModel::itemForIndex(first);
        for (int column = 0; column < columns; ++column) {
            const zuv::gui::TableColumn *tableColumn = model_->tableColumn(column);
            setIndexWidget(model_->index(row, column, parent),
                           delegate_.outlineViewViewForTableColumn(*this, tableColumn->identifier(), item));
        }
        installCells(first);
    }
}

void AutomatorOutline::reloadData() {
    model_->reloadData();
    installCells(QModelIndex());
}

void AutomatorOutline::reloadColumn(const QString &identifier) {
    const int column = model_->columnWithIdentifier(identifier);
    if (column < 0) return;
    // A stack of parents still to visit replaces the recursion; the invalid index it starts with
    // is the root. The order of the visits does not matter, since each cell is remade on its own.
    std::vector<QModelIndex> pending{QModelIndex()};
    while (!pending.empty()) {
        const QModelIndex parent = pending.back();
        pending.pop_back();
        for (int row = 0; row < model_->rowCount(parent); ++row) {
            const QModelIndex first = model_->index(row, 0, parent);
            setIndexWidget(model_->index(row, column, parent),
                           delegate_.outlineViewViewForTableColumn(
                               *this, identifier, zuv::gui::OutlineDataSourceModel::itemForIndex(first)));
            pending.push_back(first);
        }
    }
}

QWidget *AutomatorOutline::viewForItemColumn(const void *item, const QString &identifier) const {
    const int column = model_->columnWithIdentifier(identifier);
    std::vector<QModelIndex> pending{QModelIndex()};
    while (!pending.empty()) {
        const QModelIndex parent = pending.back();
        pending.pop_back();
        for (int row = 0; row < model_->rowCount(parent); ++row) {
            const QModelIndex first = model_->index(row, 0, parent);
            // Items are matched by address, so the caller has to pass the very pointer the
            // delegate handed out.
            if (zuv::gui::OutlineDataSourceModel::itemForIndex(first) == item)
                return indexWidget(model_->index(row, column, parent));
            pending.push_back(first);
        }
    }
    return nullptr;
}

std::vector<int> AutomatorOutline::selectedTopLevelRows() const {
    std::set<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        if (!index.parent().isValid()) rows.insert(index.row());
    return {rows.begin(), rows.end()};
}

bool AutomatorOutline::hasSelectedChildRows() const {
    const QModelIndexList selected = selectionModel()->selectedRows();
    // An empty selection gives false.
    return std::any_of(selected.begin(), selected.end(),
                       [](const QModelIndex &index) { return index.parent().isValid(); });
}

void AutomatorOutline::deleteItems() {
    delegate_.deleteItemsInOutlineView(*this);
}

void AutomatorOutline::keyPressEvent(QKeyEvent *event) {
    if (isDeleteKey(*event)) {
        deleteItems();
        return;
    }
    ZUVGK2OutlineView::keyPressEvent(event);
}
