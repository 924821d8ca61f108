// Data sources of tables and outlines, and the Qt models over them. A data
// source answers row counts (children for an outline), each cell's object
// value and, optionally, takes edited values and adjusts a cell before it is
// drawn. The models show the columns (TableColumn) as their header sections,
// each section's title in Qt::DisplayRole and identifier in
// ColumnIdentifierRole. Outline items are the data source's own pointers,
// null for the root; the source keeps them alive until reloadData().
#pragma once

#include "platform/gui/ZUVTableColumns.h"
#include "platform/base/zuv_export.h"

#include <QAbstractItemModel>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QVariant>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace zuv::gui {

class ZUV_EXPORT TableDataSource {
  public:
    virtual ~TableDataSource();
    virtual int numberOfRows() const = 0;
    virtual QVariant objectValue(const TableColumn &column, int row) const = 0;
    // False when the value is not taken (the default).
    virtual bool setObjectValue(const QVariant &value, const TableColumn &column, int row);
    // Adjusts the cell's drawing settings before the cell is drawn (nothing by default).
    virtual void willDisplayCell(QStyleOptionViewItem &cell, const TableColumn &column, int row) const;
};

class ZUV_EXPORT OutlineDataSource {
  public:
    virtual ~OutlineDataSource();
    virtual int numberOfChildren(const void *item) const = 0;
    virtual const void *child(int index, const void *item) const = 0;
    virtual bool isItemExpandable(const void *item) const = 0;
    virtual QVariant objectValue(const TableColumn &column, const void *item) const = 0;
    virtual bool setObjectValue(const QVariant &value, const TableColumn &column, const void *item);
    virtual void willDisplayCell(QStyleOptionViewItem &cell, const TableColumn &column, const void *item) const;
};

// What both models share: the columns, in order.
class ZUV_EXPORT TableColumnsModel : public QAbstractItemModel {
    Q_OBJECT
  public:
    using QAbstractItemModel::QAbstractItemModel;

    void addTableColumn(std::shared_ptr<TableColumn> column);
    const std::vector<std::shared_ptr<TableColumn>> &tableColumns() const { return columns_; }
    TableColumn *tableColumn(int section) const;
    // The column index of the identifier, -1 when no column has it.
    int columnWithIdentifier(const QString &identifier) const;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // The data source's adjustment of the index's cell.
    virtual void willDisplayCell(QStyleOptionViewItem &cell, const QModelIndex &index) const = 0;

    // Asks the data source again for everything.
    void reloadData();
    // The data source gains count rows at first (insert makes the change): the
    // views move what lies below and keep their editors and selection, which
    // reloadData would drop (an edit that adds a row ends cleanly).
    void insertDataSourceRows(int first, int count, const std::function<void()> &insert);

  protected:
    virtual void forgetItems() {}

  private:
    std::vector<std::shared_ptr<TableColumn>> columns_;
};

class ZUV_EXPORT TableDataSourceModel : public TableColumnsModel {
    Q_OBJECT
  public:
    // The data source is not owned.
    explicit TableDataSourceModel(TableDataSource &source, QObject *parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    void willDisplayCell(QStyleOptionViewItem &cell, const QModelIndex &index) const override;

  private:
    TableDataSource &source_;
};

class ZUV_EXPORT OutlineDataSourceModel : public TableColumnsModel {
    Q_OBJECT
  public:
    explicit OutlineDataSourceModel(OutlineDataSource &source, QObject *parent = nullptr);

    // The item of an index (null for the root and invalid indexes).
    static const void *itemForIndex(const QModelIndex &index) { return index.internalPointer(); }

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    void willDisplayCell(QStyleOptionViewItem &cell, const QModelIndex &index) const override;

  protected:
    void forgetItems() override { parents_.clear(); }

  private:
    struct Place {
        const void *parent;
        int row;
    };
    OutlineDataSource &source_;
    // Where each item handed out sits, so that parent() can answer.
    mutable std::unordered_map<const void *, Place> parents_;
};

// The item delegate that lets the data source adjust each cell before Qt draws it.
class ZUV_EXPORT TableCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

} // namespace zuv::gui
