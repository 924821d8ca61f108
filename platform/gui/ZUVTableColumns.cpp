/*
 * Holds the state behind table headers and answers questions about columns and selected rows. A
 * TableColumn keeps its title in a shared header cell: setTitle() swaps in a new cell through the
 * virtual setHeaderCell(), and title() reads through the virtual headerCell(), so a subclass can
 * step in on either path. The two free functions read a Qt view's model and selection and change
 * neither.
 */
#include "platform/gui/ZUVTableColumns.h"

#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPalette>
#include <QPolygonF>

namespace zuv::gui {

void TableHeaderCell::copyAttributesFromCell(const Cell &cell) {
    Cell::copyAttributesFromCell(cell);
    // A cell of another kind has no title or indicator to give, so this cell's own stay as they
    // are.
    if (const auto *header = dynamic_cast<const TableHeaderCell *>(&cell)) {
        title = header->title;
        indicatorImage = header->indicatorImage;
    }
}

QImage TableHeaderCell::sortIndicatorImage(bool ascending) {
    QImage image(9, 8, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; without the fill, noise would show around the
    // triangle.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is tagged and returned.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 170));
        const QPolygonF up{{0.5, 6.5}, {8.5, 6.5}, {4.5, 1.5}};
        const QPolygonF down{{0.5, 1.5}, {8.5, 1.5}, {4.5, 6.5}};
        painter.drawPolygon(ascending ? up : down);
    }
    image.setText("name", ascending ? "NSAscendingSortIndicator" : "NSDescendingSortIndicator");
    return image;
}

QString TableHeaderCell::imageName(const QImage &image) { return image.isNull() ? QString() : image.text("name"); }

TableColumn::TableColumn(QString identifier)
    : identifier_(std::move(identifier)), headerCell_(std::make_shared<TableHeaderCell>()) {}

TableColumn::~TableColumn() = default;

QString TableColumn::title() const {
    const std::shared_ptr<TableHeaderCell> cell = headerCell();
    return cell ? cell->title : QString();
}

void TableColumn::setTitle(const QString &title) {
    // A fresh cell is filled and swapped in rather than the old one edited, so whoever still
    // shares the old cell keeps seeing the old title.
    auto cell = std::make_shared<TableHeaderCell>();
    if (headerCell_) cell->copyAttributesFromCell(*headerCell_);
    cell->title = title;
    setHeaderCell(std::move(cell));
}

void TableColumn::setHeaderCell(std::shared_ptr<TableHeaderCell> cell) { headerCell_ = std::move(cell); }

std::shared_ptr<TableHeaderCell> TableColumn::headerCell() const { return headerCell_; }

TableRowView::~TableRowView() = default;

QColor TableRowView::primarySelectionColor() const {
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
}

QColor TableRowView::secondarySelectedControlColor() const {
    return QGuiApplication::palette().color(QPalette::Inactive, QPalette::Highlight);
}

TableViewDelegate::~TableViewDelegate() = default;
std::shared_ptr<TableRowView> TableViewDelegate::rowViewForRow(int) { return nullptr; }

std::set<int> indexSetForColumns(const QTableView &table, const QVariantList &identifiers) {
    std::set<int> indexes;
    const QAbstractItemModel *model = table.model();
    if (!model) return indexes;
    for (const QVariant &identifier : identifiers)
        for (int column = 0; column < model->columnCount(); ++column)
            if (model->headerData(column, Qt::Horizontal, ColumnIdentifierRole) == identifier) {
                // The first column with the identifier wins: if columns 1 and 4 share one, the
                // result holds 1. The set also drops repeated identifiers and sorts the indexes,
                // whatever order they were asked in.
                indexes.insert(column);
                break;
            }
    return indexes;
}

// Walks with indexBelow(), so selected rows inside a collapsed branch are not returned.
// isRowSelected() wants the whole row selected; a row with just some of its cells selected is left
// out. An empty model gives an invalid first index and so an empty list.
QModelIndexList selectedItems(const QTreeView &outline) {
    QModelIndexList items;
    const QItemSelectionModel *selection = outline.selectionModel();
    const QAbstractItemModel *model = outline.model();
    if (!selection || !model) return items;
    // Row order is the outline's order from the top: walk the shown rows down.
    for (QModelIndex row = model->index(0, 0, outline.rootIndex()); row.isValid(); row = outline.indexBelow(row))
        if (selection->isRowSelected(row.row(), row.parent())) items.append(row);
    return items;
}

} // namespace zuv::gui
