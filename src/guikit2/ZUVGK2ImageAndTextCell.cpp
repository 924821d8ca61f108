/*
 * Draws an icon and a title side by side, with an optional coloured pill behind them, and plugs
 * that drawing into Qt item views. The cell holds plain values and turns them into a fresh layout
 * for each question, so drawing, hit testing and editing agree on where the parts lie. The
 * delegate fills a new cell from the model index on each call, then paints, measures or places the
 * editor through it, keeping no cell between calls.
 */
#include "guikit2/ZUVGK2ImageAndTextCell.h"

#include <QFontMetricsF>

#include <cmath>

ZUVGK2ImageAndTextCell::ZUVGK2ImageAndTextCell() {
    ZUVGUIKit2::enterGUIKit2();
    // With a native text field the colour stays unset, and drawWithFrame then asks for the control
    // text colour at paint time instead of using one stored here.
    if (!zuvGK2NativeTextField) zuvTextColor_ = zuvGK2Color_controlText;
}

zuv::gui::ImageAndTextLayout ZUVGK2ImageAndTextCell::layout() const {
    zuv::gui::ImageAndTextLayout layout;
    layout.imageSize = QSizeF(image.size());
    layout.labelColor = labelColor;
    layout.labelTransparency = labelTransparency;
    layout.ignoreHighlight = ignoreHighlight;
    layout.highlighted = highlighted;
    layout.horizontalOffset = horizontalOffset;
    // The title is measured in the cell's own font, so font and title must be set before a layout
    // is requested; a layout taken earlier keeps the old width.
    layout.textWidth = QFontMetricsF(font).horizontalAdvance(title);
    return layout;
}

QRectF ZUVGK2ImageAndTextCell::imageColumn(const QRectF &frame) const { return layout().imageColumn(frame); }

QRectF ZUVGK2ImageAndTextCell::textPart(const QRectF &frame) const { return layout().textPart(frame); }

std::optional<QRectF> ZUVGK2ImageAndTextCell::pillRect(const QRectF &frame) const { return layout().plateRect(frame); }

QLinearGradient ZUVGK2ImageAndTextCell::pillGradient(const QRectF &pill) const { return layout().plateGradient(pill); }

QRectF ZUVGK2ImageAndTextCell::imageRect(const QRectF &frame) const { return layout().imageRect(frame); }

int ZUVGK2ImageAndTextCell::hitTest(const QPointF &point, const QRectF &frame) const {
    return layout().hitsImage(point, frame) ? HitContentArea : HitNone;
}

void ZUVGK2ImageAndTextCell::drawWithFrame(QPainter &painter, const QRectF &frame) const {
    painter.save();
    const zuv::gui::ImageAndTextLayout parts = layout();
    // The plate goes first because the image and title are painted over it. One layout serves all
    // three parts, so the title is measured once per draw.
    parts.drawPlate(painter, frame);
    if (!image.isNull()) painter.drawImage(parts.imageRect(frame), image);
    painter.setFont(font);
    painter.setPen(zuvTextColor_.value_or(ZUVGUIKit2::controlTextColor()));
    painter.drawText(parts.textPart(frame), Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.restore();
}

void ZUVGK2ImageAndTextCell::editWithFrame(const QRectF &frame, QWidget *editor) const {
    // Rounds outwards to whole pixels: a text part from 19.5 to 99.2 gives an editor from 19 to
    // 100.
    if (editor) editor->setGeometry(textPart(frame).toAlignedRect());
}

void ZUVGK2ImageAndTextCell::selectWithFrame(const QRectF &frame, QLineEdit *editor, int start, int length) const {
    if (!editor) return;
    editWithFrame(frame, editor);
    editor->setSelection(start, length);
}

ZUVGK2ImageAndTextCell ZUVGK2ImageAndTextDelegate::cellFor(const QStyleOptionViewItem &option,
                                                           const QModelIndex &index) const {
    ZUVGK2ImageAndTextCell cell;
    // A role without a convertible value yields a null image or an invalid colour, which the cell
    // treats as having no icon or no pill.
    cell.image = index.data(Qt::DecorationRole).value<QImage>();
    cell.labelColor = index.data(LabelColorRole).value<QColor>();
    cell.title = index.data(Qt::DisplayRole).toString();
    cell.font = option.font;
    cell.highlighted = option.state & QStyle::State_Selected;
    cell.zuvNoHighlight = zuvNoHighlight;
    return cell;
}

void ZUVGK2ImageAndTextDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const {
    const ZUVGK2ImageAndTextCell cell = cellFor(option, index);
    // The highlight fills the whole row before the cell draws over it. With zuvNoHighlight nothing
    // is filled, yet the cell still counts as highlighted for its pill.
    if (cell.highlighted)
        if (const auto highlight = cell.highlightColor(option.palette.color(QPalette::Highlight)))
            painter->fillRect(option.rect, *highlight);
    cell.drawWithFrame(*painter, QRectF(option.rect));
}

QSize ZUVGK2ImageAndTextDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const ZUVGK2ImageAndTextCell cell = cellFor(option, index);
    const QSizeF text = QFontMetricsF(cell.font).size(Qt::TextSingleLine, cell.title);
    const QSizeF size = cell.cellSize(text);
    // Rounded up so no fraction is cut off: a 16 by 16 image with text of 40.3 by 13.6 gives 59.3
    // by 16, hence 60 by 16.
    return QSize(int(std::ceil(size.width())), int(std::ceil(std::max<double>(size.height(), cell.image.height()))));
}

QWidget *ZUVGK2ImageAndTextDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                                  const QModelIndex &) const {
    return new ZUVGK2TextField(parent);
}

void ZUVGK2ImageAndTextDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                      const QModelIndex &index) const {
    // Uses the text part instead of the full row, which leaves the icon uncovered during editing.
    cellFor(option, index).editWithFrame(QRectF(option.rect), editor);
}
