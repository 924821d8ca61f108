#include "ZUVGK2ImageAndTextCell.h"

#include <QFontMetricsF>
#include <QPainterPath>

#include <cmath>

ZUVGK2ImageAndTextCell::ZUVGK2ImageAndTextCell() {
    ZUVGUIKit2::enterGUIKit2();
    if (!zuvGK2NativeTextField) zuvTextColor_ = zuvGK2Color_controlText;
}

QRectF ZUVGK2ImageAndTextCell::imageColumn(const QRectF &frame) const {
    return QRectF(frame.x(), frame.y(), std::min<double>(image.width() + 3, frame.width()), frame.height());
}

QRectF ZUVGK2ImageAndTextCell::textPart(const QRectF &frame) const {
    const QRectF column = imageColumn(frame);
    return QRectF(column.right(), frame.y(), frame.width() - column.width(), frame.height());
}

std::optional<QRectF> ZUVGK2ImageAndTextCell::pillRect(const QRectF &frame) const {
    if (!labelColor.isValid() || labelColor.alpha() == 0) return std::nullopt;
    QRectF pill = frame;
    if (highlighted && !ignoreHighlight)
        pill.setWidth(image.width() + QFontMetricsF(font).horizontalAdvance(title) + 10);
    return pill;
}

QLinearGradient ZUVGK2ImageAndTextCell::pillGradient(const QRectF &pill) const {
    QColor c1 = labelColor.toRgb();
    c1.setAlphaF(labelTransparency);
    const QColor c2 = QColor::fromRgbF(0.4f * c1.redF(), 0.4f * c1.greenF(), 0.4f * c1.blueF(), labelTransparency);
    // At 90 degrees: from the pill's left edge to its right.
    QLinearGradient gradient(pill.topLeft(), pill.topRight());
    gradient.setColorAt(0, c1);
    gradient.setColorAt(1, c2);
    return gradient;
}

QRectF ZUVGK2ImageAndTextCell::imageRect(const QRectF &frame) const {
    const QRectF column = imageColumn(frame);
    return QRectF(column.x() + horizontalOffset + 3, column.y() + std::ceil((frame.height() - image.height()) / 2),
                  image.width(), image.height());
}

int ZUVGK2ImageAndTextCell::hitTest(const QPointF &point, const QRectF &frame) const {
    if (image.isNull()) return HitNone;
    const QRectF column = imageColumn(frame);
    return QRectF(column.x() + 3, column.y(), image.width(), image.height()).contains(point) ? HitContentArea : HitNone;
}

void ZUVGK2ImageAndTextCell::drawWithFrame(QPainter &painter, const QRectF &frame) const {
    painter.save();
    if (const auto pill = pillRect(frame)) {
        QPainterPath path;
        path.addRoundedRect(*pill, 8, 8);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(path, pillGradient(*pill));
    }
    if (!image.isNull()) painter.drawImage(imageRect(frame), image);
    painter.setFont(font);
    painter.setPen(zuvTextColor_.value_or(ZUVGUIKit2::controlTextColor()));
    painter.drawText(textPart(frame), Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.restore();
}

void ZUVGK2ImageAndTextCell::editWithFrame(const QRectF &frame, QWidget *editor) const {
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
    if (cell.highlighted)
        if (const auto highlight = cell.highlightColor(option.palette.color(QPalette::Highlight)))
            painter->fillRect(option.rect, *highlight);
    cell.drawWithFrame(*painter, QRectF(option.rect));
}

QSize ZUVGK2ImageAndTextDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const ZUVGK2ImageAndTextCell cell = cellFor(option, index);
    const QSizeF text = QFontMetricsF(cell.font).size(Qt::TextSingleLine, cell.title);
    const QSizeF size = cell.cellSize(text);
    return QSize(int(std::ceil(size.width())), int(std::ceil(std::max<double>(size.height(), cell.image.height()))));
}

QWidget *ZUVGK2ImageAndTextDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                                  const QModelIndex &) const {
    return new ZUVGK2TextField(parent);
}

void ZUVGK2ImageAndTextDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                      const QModelIndex &index) const {
    cellFor(option, index).editWithFrame(QRectF(option.rect), editor);
}
