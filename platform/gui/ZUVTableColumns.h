// Table columns: a column's identifier (also its header section's data in
// ColumnIdentifierRole), title, width, header cell and the item delegate that
// draws and edits its data; the header cell a header view paints a section
// with; the row view that answers a row's selection colours. Every table of
// the suite describes its columns so, whichever kit draws it.
#pragma once

#include "platform/gui/ZUVCell.h"
#include "platform/base/zuv_export.h"

#include <QAbstractItemDelegate>
#include <QModelIndexList>
#include <QTableView>
#include <QTreeView>
#include <QVariantList>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QString>
#include <Qt>

#include <memory>
#include <set>

namespace zuv::gui {

constexpr int ColumnIdentifierRole = Qt::UserRole + 0x4349; // 'CI'

// A column header's settings: its title and the indicator image beside it.
class ZUV_EXPORT TableHeaderCell : public Cell {
  public:
    TableHeaderCell() = default;
    explicit TableHeaderCell(const QString &title) : title(title) {}
    // The title and indicator image too when the other cell is a header cell.
    void copyAttributesFromCell(const Cell &cell) override;

    QString title;
    QImage indicatorImage;

    // The platform's sort indicators: small triangles pointing up (ascending)
    // or down, named "NSAscendingSortIndicator" and "NSDescendingSortIndicator"
    // (the image's "name" text).
    static QImage sortIndicatorImage(bool ascending);
    // An image's name ("name" text; empty when it has none).
    static QString imageName(const QImage &image);
};

class ZUV_EXPORT TableColumn {
  public:
    explicit TableColumn(QString identifier);
    virtual ~TableColumn();

    const QString &identifier() const { return identifier_; }
    // The header cell's title.
    QString title() const;
    void setTitle(const QString &title);
    double width() const { return width_; }
    void setWidth(double width) { width_ = width; }
    bool isEditable() const { return editable_; }
    void setEditable(bool editable) { editable_ = editable; }

    // The cell the header shows; a column starts with a platform header cell titled "".
    virtual void setHeaderCell(std::shared_ptr<TableHeaderCell> cell);
    virtual std::shared_ptr<TableHeaderCell> headerCell() const;
    // The cell the column holds, whatever a subclass answers for headerCell().
    const std::shared_ptr<TableHeaderCell> &storedHeaderCell() const { return headerCell_; }

    // The data cell: the item delegate drawing the column (none: the view's own). Not owned.
    QAbstractItemDelegate *dataCell() const { return dataCell_; }
    void setDataCell(QAbstractItemDelegate *cell) { dataCell_ = cell; }

  private:
    QString identifier_;
    double width_ = 100;
    bool editable_ = true;
    std::shared_ptr<TableHeaderCell> headerCell_;
    QPointer<QAbstractItemDelegate> dataCell_;
};

// A row's look: its selection colours (focused and not) and its background
// style. The platform's answers are the palette's.
class ZUV_EXPORT TableRowView {
  public:
    virtual ~TableRowView();
    virtual QColor primarySelectionColor() const;
    virtual QColor secondarySelectedControlColor() const;
    // 0 light, 1 dark.
    virtual int backgroundStyle() const { return 0; }
};

// The identifier under which a table makes its row views.
inline constexpr const char *TableViewRowViewKey = "NSTableViewRowViewKey";

// A table's delegate: the optional calls a table makes (none of them needed).
class ZUV_EXPORT TableViewDelegate {
  public:
    virtual ~TableViewDelegate();
    // The row view for the row; none lets the table make its own.
    virtual std::shared_ptr<TableRowView> rowViewForRow(int row);
};

// The indexes of the columns whose identifier (ColumnIdentifierRole) is
// among the identifiers; identifiers without a column are passed over.
ZUV_EXPORT std::set<int> indexSetForColumns(const QTableView &table, const QVariantList &identifiers);
// The items (column 0) of the selected rows, from the top row down.
ZUV_EXPORT QModelIndexList selectedItems(const QTreeView &outline);

} // namespace zuv::gui
