/*
 * Paints column header sections and the empty stretch after the last one. For each section the
 * view looks up the header cell of its column, or makes a temporary one, and that cell draws the
 * bitmap and then the title. The two bitmaps are loaded on first use and shared by all header
 * cells.
 */
#include "guikit/ZUVTableHeaderCell.h"

#include "guikit/ZUVGUIResources.h"
#include "platform/gui/ZUVTableDataSource.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

ZUVTableHeaderCell::ZUVTableHeaderCell() {
    ZUVGUIResources &skin = ZUVGUIResources::sharedResources();
    textColor = skin.colors().text1();
    font = skin.fontOfSize("standardtext");
}

ZUVTableHeaderCell::ZUVTableHeaderCell(const QString &title) : ZUVTableHeaderCell() { this->title = title; }

const std::shared_ptr<ZUVStretchedBitmap> &ZUVTableHeaderCell::backgroundImage() {
    static const auto image = ZUVGUIResources::sharedResources().stretchedBitmapWithName("ColumnHeader");
    return image;
}

const std::shared_ptr<ZUVStretchedBitmap> &ZUVTableHeaderCell::borderedBackgroundImage() {
    static const auto image = ZUVGUIResources::sharedResources().stretchedBitmapWithName("ColumnHeaderWithBorder");
    return image;
}

// Only y is moved; the rect keeps the frame's full height, which is why the title must be drawn
// top-aligned. A title 16 high in a frame of 23 moves down by 3, the floor of 3.5, and so stays on
// whole points.
QRectF ZUVTableHeaderCell::titleRectForFrame(const QRectF &frame, double titleHeight) const {
    const double y = frame.y() + std::floor((frame.height() - titleHeight) * 0.5);
    if (alignment & Qt::AlignRight) return QRectF(frame.x(), y, frame.width() - textOffset_, frame.height());
    if (alignment & (Qt::AlignHCenter | Qt::AlignJustify)) return QRectF(frame.x(), y, frame.width(), frame.height());
    return QRectF(frame.x() + textOffset_, y, frame.width(), frame.height());
}

// With the default offset a title 50.4 wide needs 19 + 51 + 6 = 76; centred it needs 51 + 12 = 63,
// as the offset plays no part there.
double ZUVTableHeaderCell::widthToFitTitle() const {
    constexpr double endMargin = 6;
    const double titleWidth = std::ceil(QFontMetricsF(font).horizontalAdvance(title));
    if (alignment & (Qt::AlignHCenter | Qt::AlignJustify)) return titleWidth + 2 * endMargin;
    return textOffset_ + titleWidth + endMargin;
}

void ZUVTableHeaderCell::drawWithFrame(QPainter &painter, const QRectF &frame) const {
    if (const auto &bitmap = showBorder_ ? borderedBackgroundImage() : backgroundImage())
        bitmap->drawInContext(painter, frame);
    zuv::gui::TextAttributes text;
    text.font = font;
    text.color = textColor;
    text.fontSmoothing = false;
    painter.save();
    // Must come before the title rect is worked out, since the height is measured from the font
    // the painter now has.
    zuv::gui::applyTextAttributes(painter, text);
    const QRectF titleRect = titleRectForFrame(frame, QFontMetricsF(painter.font()).height());
    // Vertical flags and justification are dropped here; when no horizontal flag is left the title
    // is drawn from the left.
    const Qt::Alignment horizontal = alignment & (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter);
    painter.drawText(titleRect, int((horizontal ? horizontal : Qt::AlignLeft) | Qt::AlignTop), title);
    painter.restore();
}

ZUVTableHeaderView::ZUVTableHeaderView(Qt::Orientation orientation, QWidget *parent)
    : QHeaderView(orientation, parent) {}

void ZUVTableHeaderView::paintEvent(QPaintEvent *event) {
    QHeaderView::paintEvent(event);
    // Where the sections end in the viewport: 300 points of columns scrolled by 50 end at 250, so
    // a viewport 400 wide has 150 left to fill.
    const int end = length() - offset();
    const auto &bitmap = ZUVTableHeaderCell::backgroundImage();
    if (!bitmap || orientation() != Qt::Horizontal || end >= viewport()->width()) return;
    QPainter painter(viewport());
    bitmap->drawInContext(painter, QRectF(end, 0, viewport()->width() - end, viewport()->height()));
}

void ZUVTableHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    // Held outside the lookup so that the cell stays alive while the plain pointer below draws
    // with it.
    std::shared_ptr<zuv::gui::TableHeaderCell> cell;
    if (const auto *columns = qobject_cast<const zuv::gui::TableColumnsModel *>(model()))
        if (const zuv::gui::TableColumn *column = columns->tableColumn(logicalIndex)) cell = column->headerCell();
    auto *kitCell = dynamic_cast<ZUVTableHeaderCell *>(cell.get());
    if (kitCell) {
        kitCell->drawWithFrame(*painter, QRectF(rect));
        return;
    }
    ZUVTableHeaderCell plain(model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
                                     : QString());
    plain.drawWithFrame(*painter, QRectF(rect));
}
