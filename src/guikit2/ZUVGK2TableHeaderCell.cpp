/*
 * Paints table column headers in the theme. The header view lays the column-header image under
 * each section, then has a kit header cell draw separator, arrow or indicator, and title over it.
 * That cell comes from the section's column, converted if it is not a kit cell, or is made from
 * the model's header text. Columns copy header cells both when storing and when returning them,
 * unless the family is native.
 */
#include "guikit2/ZUVGK2TableHeaderCell.h"

#include "guikit2/ZUVGK2ImageAdditions.h"
#include "platform/gui/ZUVTableDataSource.h"

#include <QApplication>
#include <QPaintEvent>
#include <QStyleOptionHeader>

#include <map>

ZUVGK2TableHeaderCell::ZUVGK2TableHeaderCell() : ZUVGK2TextColorCellSet(zuvGK2NativeTable) { zuvgk2Setup(); }

ZUVGK2TableHeaderCell::ZUVGK2TableHeaderCell(const QString &title)
    : TableHeaderCell(title), ZUVGK2TextColorCellSet(zuvGK2NativeTable) {
    zuvgk2Setup();
}

void ZUVGK2TableHeaderCell::zuvgk2Setup() {
    ZUVGUIKit2::enterGUIKit2();
    if (isNative()) return;
    setTextColor(zuvGK2Color_controlText);
    backgroundColor = zuvGK2Color_windowBackground;
    // Written to the field directly, because setDrawsBackground ignores calls on a cell that is
    // not native.
    drawsBackground_ = false;
}

void ZUVGK2TableHeaderCell::setDrawsBackground(bool draws) {
    if (isNative()) drawsBackground_ = draws;
}

// The cache is keyed by name alone and lasts as long as the program, so images that share a name
// must be the same picture: the first one's inverted copy serves them all. The skin is checked
// before the cache, so a light skin gets the original even after a copy was made.
QImage ZUVGK2TableHeaderCell::invertedImageForImage(const QImage &image) {
    const QString name = imageName(image);
    if (image.isNull() || !zuvGK2IsDark || name.isEmpty()) return image;
    static std::map<QString, QImage> sortImages;
    auto found = sortImages.find(name);
    if (found == sortImages.end()) {
        QImage inverted = zuv::gk2::invertedImage(image);
        inverted.setText("name", name);
        found = sortImages.emplace(name, inverted).first;
    }
    return found->second;
}

QImage ZUVGK2TableHeaderCell::currentSortIndicatorImage(bool ascending) const {
    const QImage image = sortIndicatorImage(ascending);
    return isNative() ? image : invertedImageForImage(image);
}

QImage ZUVGK2TableHeaderCell::effectiveIndicatorImage() const {
    return isNative() ? indicatorImage : invertedImageForImage(indicatorImage);
}

// A frame 100 wide and 20 high gives a side of 16 and a square from x = 81 to 97, y = 2 to 18. In
// a frame lower than 16 the square shrinks to the frame's height.
QRectF ZUVGK2TableHeaderCell::sortIndicatorRectForBounds(const QRectF &frame) {
    const double side = std::min(frame.height(), 16.0);
    return QRectF(frame.right() - side - 3, frame.top() + (frame.height() - side) / 2, side, side);
}

void ZUVGK2TableHeaderCell::drawSortIndicator(QPainter &painter, const QRectF &frame, bool ascending, int) const {
    zuv::gk2::drawCenteredInRect(painter, currentSortIndicatorImage(ascending), sortIndicatorRectForBounds(frame),
                                 QPainter::CompositionMode_SourceOver, 1.0);
}

QRectF ZUVGK2TableHeaderCell::separatorRect(const QRectF &frame) {
    // In a frame 100 wide the line runs from x = 98.5 to 99.5, clear of the sort arrow's square,
    // which ends at 97.
    return QRectF(frame.right() - 1.5, frame.top() + 2, 1, frame.height() - 4);
}

void ZUVGK2TableHeaderCell::drawBezel(QPainter &painter, const QRectF &frame, bool shouldDrawRightSeparator,
                                      const QWidget *view) const {
    if (isNative()) {
        QStyleOptionHeader option;
        if (view) option.initFrom(view);
        option.rect = frame.toRect();
        (view ? view->style() : QApplication::style())->drawControl(QStyle::CE_HeaderSection, &option, &painter, view);
        return;
    }
    if (shouldDrawRightSeparator) painter.fillRect(separatorRect(frame), zuvGK2Color_boxSeparator);
}

// Draws the bezel first so that arrow and title lie over it. A sorted column shows the sort arrow
// in place of its indicator image, since both use the same square. In a frame 100 wide and 20 high
// the title ends at 96, or at 79 when either image is shown, so it is cut short before reaching
// it.
void ZUVGK2TableHeaderCell::drawWithFrame(QPainter &painter, const QRectF &frame, const QWidget *view,
                                          std::optional<bool> sortAscending, bool shouldDrawRightSeparator) const {
    drawBezel(painter, frame, shouldDrawRightSeparator, view);
    QRectF textRect = frame.adjusted(4, 0, -4, 0);
    if (sortAscending) {
        drawSortIndicator(painter, frame, *sortAscending, 0);
        textRect.setRight(sortIndicatorRectForBounds(frame).left() - 2);
    } else if (const QImage indicator = effectiveIndicatorImage(); !indicator.isNull()) {
        zuv::gk2::drawCenteredInRect(painter, indicator, sortIndicatorRectForBounds(frame),
                                     QPainter::CompositionMode_SourceOver, 1.0);
        textRect.setRight(sortIndicatorRectForBounds(frame).left() - 2);
    }
    zuv::gui::TextAttributes attributes = textAttributes();
    attributes.font = view ? view->font() : font;
    attributes.fontSmoothing = fontSmoothing();
    attributes.lineBreak = zuv::gui::LineBreak::TruncatingTail;
    zuv::gui::drawVerticallyCenteredInRect(painter, title, textRect, attributes);
}

std::shared_ptr<ZUVGK2TableHeaderCell> ZUVGK2TableColumn::zuvHeaderCellFromCell(const zuv::gui::TableHeaderCell &cell) {
    auto made = std::make_shared<ZUVGK2TableHeaderCell>(cell.title);
    static_cast<zuv::gui::Cell &>(*made).copyAttributesFromCell(cell);
    // Assigned again after the attributes are copied, so the source's title holds whatever that
    // copy did.
    made->title = cell.title;
    made->indicatorImage = cell.indicatorImage;
    return made;
}

void ZUVGK2TableColumn::setHeaderCell(std::shared_ptr<zuv::gui::TableHeaderCell> cell) {
    // A kit cell is copied as well, so changes the caller later makes to its own cell do not reach
    // the column. A null cell is passed on as it is.
    if (!zuvGK2NativeTable && cell) cell = zuvHeaderCellFromCell(*cell);
    TableColumn::setHeaderCell(std::move(cell));
}

std::shared_ptr<zuv::gui::TableHeaderCell> ZUVGK2TableColumn::headerCell() const {
    std::shared_ptr<zuv::gui::TableHeaderCell> stored = TableColumn::headerCell();
    if (zuvGK2NativeTable || !stored) return stored;
    // Changes to the returned cell stay in that copy; to keep them, hand it back through
    // setHeaderCell.
    return zuvHeaderCellFromCell(*stored);
}

ZUVGK2TableHeaderView::ZUVGK2TableHeaderView(QWidget *parent) : ZUVGK2ViewSet<QHeaderView>(Qt::Horizontal, parent) {
    // A QHeaderView created on its own does not take clicks on its sections until this is set.
    setSectionsClickable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// Never returns null: with no column, no header cell or no model at all it falls through to a new
// cell, whose title may be empty.
std::shared_ptr<ZUVGK2TableHeaderCell> ZUVGK2TableHeaderView::headerCellForSection(int logicalIndex) const {
    if (const auto *columns = qobject_cast<const zuv::gui::TableColumnsModel *>(model()))
        if (const zuv::gui::TableColumn *column = columns->tableColumn(logicalIndex))
            if (const auto cell = column->headerCell()) {
                if (auto kit = std::dynamic_pointer_cast<ZUVGK2TableHeaderCell>(cell)) return kit;
                return ZUVGK2TableColumn::zuvHeaderCellFromCell(*cell);
            }
    const QVariant title = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole) : QVariant();
    return std::make_shared<ZUVGK2TableHeaderCell>(title.toString());
}

void ZUVGK2TableHeaderView::paintEvent(QPaintEvent *event) {
    QHeaderView::paintEvent(event);
    if (zuvGK2NativeTable) return;
    // Past the last section the header shows the plain header image.
    const int end = length() - offset();
    if (end >= viewport()->width()) return;
    QPainter painter(viewport());
    zuvGK2Image_columnHeader.draw(painter, QRectF(end, 0, viewport()->width() - end, viewport()->height()),
                                  QPainter::CompositionMode_SourceOver, 1.0, false);
}

void ZUVGK2TableHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const {
    if (zuvGK2NativeTable) return QHeaderView::paintSection(painter, rect, logicalIndex);
    // Qt hands the same painter to one section after another, so changes made here must be undone
    // before returning.
    painter->save();
    zuvGK2Image_columnHeader.draw(*painter, QRectF(rect), QPainter::CompositionMode_SourceOver, 1.0, false);
    // Stays empty unless this is the sorted section, which tells the cell to draw no sort arrow.
    std::optional<bool> ascending;
    if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex)
        ascending = sortIndicatorOrder() == Qt::AscendingOrder;
    headerCellForSection(logicalIndex)->drawWithFrame(*painter, QRectF(rect), this, ascending, true);
    painter->restore();
}

ZUVGK2TableCornerView::ZUVGK2TableCornerView(QWidget *parent) : ZUVGK2ViewSet<QWidget>(parent) {}

void ZUVGK2TableCornerView::paintEvent(QPaintEvent *) {
    if (zuvGK2NativeTable) return;
    QPainter painter(this);
    zuvGK2Image_columnHeader.draw(painter, QRectF(rect()), QPainter::CompositionMode_SourceOver, 1.0, false);
}
