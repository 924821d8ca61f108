/*
 * Puts Qt item models over data sources that know nothing of Qt indexes. A view's request arrives
 * with an index; the model turns its column into a TableColumn and its position into a row number
 * (tables) or an item pointer (outlines), then asks the source. Edits take the same path back and
 * are announced once the source accepts them. The outline model also remembers where each item it
 * handed out sits, because the source can list children but has no call that names a parent.
 * TableCellDelegate brings the source in once more, just before a cell is drawn.
 */
#include "platform/gui/ZUVTableDataSource.h"

namespace zuv::gui {

TableDataSource::~TableDataSource() = default;
bool TableDataSource::setObjectValue(const QVariant &, const TableColumn &, int) { return false; }
void TableDataSource::willDisplayCell(QStyleOptionViewItem &, const TableColumn &, int) const {}

OutlineDataSource::~OutlineDataSource() = default;
bool OutlineDataSource::setObjectValue(const QVariant &, const TableColumn &, const void *) { return false; }
void OutlineDataSource::willDisplayCell(QStyleOptionViewItem &, const TableColumn &, const void *) const {}

void TableColumnsModel::addTableColumn(std::shared_ptr<TableColumn> column) {
    const int at = int(columns_.size());
    // Qt needs the announcement before the list changes and the end call after it; the new
    // column's index is the old column count.
    beginInsertColumns(QModelIndex(), at, at);
    columns_.push_back(std::move(column));
    endInsertColumns();
}

// Null for a section out of range; the models use that as their test for a valid column.
TableColumn *TableColumnsModel::tableColumn(int section) const {
    return section >= 0 && size_t(section) < columns_.size() ? columns_[size_t(section)].get() : nullptr;
}

int TableColumnsModel::columnWithIdentifier(const QString &identifier) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i]->identifier() == identifier) return int(i);
    return -1;
}

int TableColumnsModel::columnCount(const QModelIndex &parent) const {
    // By Qt's convention children hang from column 0, so an index in another column has no columns
    // beneath it.
    return parent.isValid() && parent.column() != 0 ? 0 : int(columns_.size());
}

QVariant TableColumnsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    const TableColumn *column = orientation == Qt::Horizontal ? tableColumn(section) : nullptr;
    // Row headers and unknown sections get Qt's default, which for display is the section number
    // counted from 1.
    if (!column) return QAbstractItemModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole) return column->title();
    if (role == ColumnIdentifierRole) return column->identifier();
    return {};
}

Qt::ItemFlags TableColumnsModel::flags(const QModelIndex &index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (const TableColumn *column = tableColumn(index.column()); column && column->isEditable())
        flags |= Qt::ItemIsEditable;
    return flags;
}

void TableColumnsModel::reloadData() {
    beginResetModel();
    // Items are forgotten inside the reset, when views are dropping their indexes; the remembered
    // places are keyed by pointers the source may free from now on.
    forgetItems();
    endResetModel();
}

void TableColumnsModel::insertDataSourceRows(int first, int count, const std::function<void()> &insert) {
    // With nothing to add, the change still runs but no rows are announced, as the last row would
    // come before the first. Otherwise 3 rows at 4 are announced as rows 4 to 6, and insert must
    // raise the source's top-level count by exactly that number.
    if (count < 1) return insert();
    beginInsertRows(QModelIndex(), first, first + count - 1);
    insert();
    endInsertRows();
}

TableDataSourceModel::TableDataSourceModel(TableDataSource &source, QObject *parent)
    : TableColumnsModel(parent), source_(source) {}

QModelIndex TableDataSourceModel::index(int row, int column, const QModelIndex &parent) const {
    if (parent.isValid() || row < 0 || row >= rowCount() || !tableColumn(column)) return {};
    return createIndex(row, column);
}

QModelIndex TableDataSourceModel::parent(const QModelIndex &) const { return {}; }

int TableDataSourceModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : std::max(0, source_.numberOfRows());
}

QVariant TableDataSourceModel::data(const QModelIndex &index, int role) const {
    const TableColumn *column = index.isValid() ? tableColumn(index.column()) : nullptr;
    // Display and edit roles share one value, so an editor opens with what the cell shows.
    if (!column || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return source_.objectValue(*column, index.row());
}

bool TableDataSourceModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    const TableColumn *column = index.isValid() ? tableColumn(index.column()) : nullptr;
    // The order of the tests matters: the source is asked to store the value after the column and
    // role have passed, and a refusal ends the edit with no change signal.
    if (!column || role != Qt::EditRole || !source_.setObjectValue(value, *column, index.row())) return false;
    emit dataChanged(index, index);
    return true;
}

void TableDataSourceModel::willDisplayCell(QStyleOptionViewItem &cell, const QModelIndex &index) const {
    if (const TableColumn *column = tableColumn(index.column())) source_.willDisplayCell(cell, *column, index.row());
}

OutlineDataSourceModel::OutlineDataSourceModel(OutlineDataSource &source, QObject *parent)
    : TableColumnsModel(parent), source_(source) {}

QModelIndex OutlineDataSourceModel::index(int row, int column, const QModelIndex &parent) const {
    // The range check comes first, so the source is not asked for a child beyond the count it
    // gave.
    if (row < 0 || row >= rowCount(parent) || !tableColumn(column)) return {};
    const void *parentItem = itemForIndex(parent);
    const void *item = source_.child(row, parentItem);
    // Null already stands for the root, so it cannot serve as a child.
    if (!item) return {};
    // Noted while the parent is known, since parent() later receives just the child. Asking again
    // overwrites the entry with the latest row. The item pointer is the key, so an item must
    // appear in one place of the tree.
    parents_[item] = {parentItem, row};
    return createIndex(row, column, const_cast<void *>(item));
}

QModelIndex OutlineDataSourceModel::parent(const QModelIndex &child) const {
    const auto found = parents_.find(itemForIndex(child));
    // An item noted with a null parent is at the top level, where Qt expects an invalid parent
    // index.
    if (!child.isValid() || found == parents_.end() || !found->second.parent) return {};
    const void *parentItem = found->second.parent;
    // The second lookup finds the parent's own row. If B is row 2 under A, and A is row 5 at the
    // top, B's entry leads to A and A's entry gives 5, so the result is row 5, column 0, item A.
    const auto up = parents_.find(parentItem);
    if (up == parents_.end()) return {};
    return createIndex(up->second.row, 0, const_cast<void *>(parentItem));
}

int OutlineDataSourceModel::rowCount(const QModelIndex &parent) const {
    if (parent.isValid() && parent.column() != 0) return 0;
    const void *item = itemForIndex(parent);
    // The root skips this test, so isItemExpandable() is not asked about null here.
    if (item && !source_.isItemExpandable(item)) return 0;
    return std::max(0, source_.numberOfChildren(item));
}

bool OutlineDataSourceModel::hasChildren(const QModelIndex &parent) const {
    if (!parent.isValid()) return rowCount() > 0;
    // Answered without counting children, so an expandable item that is still empty counts as
    // having some.
    return parent.column() == 0 && source_.isItemExpandable(itemForIndex(parent));
}

QVariant OutlineDataSourceModel::data(const QModelIndex &index, int role) const {
    const TableColumn *column = index.isValid() ? tableColumn(index.column()) : nullptr;
    if (!column || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return source_.objectValue(*column, itemForIndex(index));
}

bool OutlineDataSourceModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    const TableColumn *column = index.isValid() ? tableColumn(index.column()) : nullptr;
    if (!column || role != Qt::EditRole || !source_.setObjectValue(value, *column, itemForIndex(index)))
        return false;
    emit dataChanged(index, index);
    return true;
}

void OutlineDataSourceModel::willDisplayCell(QStyleOptionViewItem &cell, const QModelIndex &index) const {
    if (const TableColumn *column = tableColumn(index.column()))
        source_.willDisplayCell(cell, *column, itemForIndex(index));
}

void TableCellDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const {
    // Qt fills the option first and the source adjusts it afterwards; in the other order Qt's
    // values would overwrite the adjustments.
    QStyledItemDelegate::initStyleOption(option, index);
    // An index from another kind of model, such as a proxy over this one, fails the cast and is
    // drawn without the source's adjustments.
    if (const auto *model = qobject_cast<const TableColumnsModel *>(index.model()))
        model->willDisplayCell(*option, index);
}

} // namespace zuv::gui
