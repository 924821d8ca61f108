// The channel window's tables and its outline on the second kit's views. Each
// cell is a view (AutomatorTablePopupCellView) the delegate makes by column;
// the Delete key (and delete()) hands the selection to the delegate's delete
// command. A table whose enabled state changes rebuilds its cells (they take
// the table's state when made) and keeps its selection.
#pragma once

#include "guikit2/ZUVGK2TableView.h"
#include "platform/gui/ZUVTableDataSource.h"

#include <memory>
#include <vector>

class AutomatorTable;
class AutomatorOutline;

class AutomatorTableDelegate {
  public:
    virtual ~AutomatorTableDelegate() = default;
    virtual int numberOfRowsInTableView(const AutomatorTable &table) const = 0;
    // The filled cell view of the row and column (owned by the table once shown).
    virtual QWidget *tableViewViewForTableColumn(AutomatorTable &table, const QString &identifier,
                                                 int row) = 0;
    virtual void tableViewSelectionDidChange(AutomatorTable &) {}
    virtual void deleteItemsInTableView(AutomatorTable &table) = 0;
};

class AutomatorOutlineDelegate {
  public:
    virtual ~AutomatorOutlineDelegate() = default;
    // Items are the delegate's own pointers, null for the root; kept alive until the next reload.
    virtual int outlineViewNumberOfChildrenOfItem(const AutomatorOutline &outline,
                                                  const void *item) const = 0;
    virtual const void *outlineViewChildOfItem(const AutomatorOutline &outline, int index,
                                               const void *item) const = 0;
    virtual bool outlineViewIsItemExpandable(const AutomatorOutline &outline, const void *item) const = 0;
    virtual QWidget *outlineViewViewForTableColumn(AutomatorOutline &outline, const QString &identifier,
                                                   const void *item) = 0;
    virtual void deleteItemsInOutlineView(AutomatorOutline &outline) = 0;
};

class AutomatorTable : public ZUVGK2TableView {
    Q_OBJECT
  public:
    explicit AutomatorTable(AutomatorTableDelegate &delegate, QWidget *parent = nullptr);
    ~AutomatorTable() override;

    void addColumn(const QString &identifier, const QString &title, double width);
    zuv::gui::TableDataSourceModel &tableModel() const { return *model_; }
    // The column index of the identifier, -1 without one.
    int columnWithIdentifier(const QString &identifier) const {
        return model_->columnWithIdentifier(identifier);
    }
    QString identifierOfColumn(int column) const;

    int numberOfRows() const { return model_->rowCount(); }
    // Asks the delegate again for every row and cell; the selected rows that still exist stay selected.
    void reloadData();
    // Remakes the cells of those rows in those columns.
    void reloadDataForRowIndexes(const std::vector<int> &rows, const std::vector<int> &columns);
    // The cell view shown at the row and column, or null.
    QWidget *viewAtColumnRow(int column, int row) const;
    // The row of the cell that holds the widget, -1 when it is in no row of this table.
    int rowForView(const QWidget *widget) const;

    // The selected rows from the top down.
    std::vector<int> selectedRowIndexes() const;
    void selectRowIndexes(const std::vector<int> &rows, bool extend);
    // The delete command: the delegate's deleteItemsInTableView.
    void deleteItems();

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

  private:
    class Source;
    void installCell(int row, int column);
    AutomatorTableDelegate &delegate_;
    std::unique_ptr<Source> source_;
    zuv::gui::TableDataSourceModel *model_;
};

class AutomatorOutline : public ZUVGK2OutlineView {
    Q_OBJECT
  public:
    explicit AutomatorOutline(AutomatorOutlineDelegate &delegate, QWidget *parent = nullptr);
    ~AutomatorOutline() override;

    void addColumn(const QString &identifier, const QString &title, double width);
    zuv::gui::OutlineDataSourceModel &outlineModel() const { return *model_; }
    void reloadData();
    // Remakes the cells of every row in the column.
    void reloadColumn(const QString &identifier);
    // The cell view of the item in the column, or null.
    QWidget *viewForItemColumn(const void *item, const QString &identifier) const;
    // Positions of the selected top-level rows among the root's children.
    std::vector<int> selectedTopLevelRows() const;
    // Whether any selected row is a child row.
    bool hasSelectedChildRows() const;
    void deleteItems();

  protected:
    void keyPressEvent(QKeyEvent *event) override;

  private:
    class Source;
    void installCells(const QModelIndex &parent);
    AutomatorOutlineDelegate &delegate_;
    std::unique_ptr<Source> source_;
    zuv::gui::OutlineDataSourceModel *model_;
};
