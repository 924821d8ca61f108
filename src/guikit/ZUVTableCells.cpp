/*
 * Draws the kit's table and outline cells and reports their sizes to Qt. Each delegate's paint
 * takes what it needs from the option and, in the text cells, from the index, then passes plain
 * values to a drawing function that can also be used without a model. The image cell sends
 * painting, sizing, editing and hit tests through one layout function so that they agree on where
 * the icon ends and the text starts. The two-line cell divides its frame with fixed margins, and
 * the outline cells centre on one static text height, so a font set on one of them moves the text
 * of all.
 */
#include "guikit/ZUVTableCells.h"

#include "guikit/ZUVGUIResources.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>

#include <cmath>

namespace zuv::guikit {

void drawTextFieldCellText(QPainter &painter, const ZUVTextFieldCell &cell, const QRectF &frame, const QString &text) {
    gui::TextAttributes attributes;
    attributes.font = cell.font;
    attributes.color = cell.textColor;
    attributes.alignment = cell.alignment;
    gui::drawTextInRect(painter, text, cell.zuvDrawingRectForBounds(frame), attributes);
}

} // namespace zuv::guikit

namespace {

QString textOf(const QModelIndex &index) { return index.data(Qt::DisplayRole).toString(); }

bool isHighlighted(const QStyleOptionViewItem &option) { return option.state & QStyle::State_Selected; }

} // namespace

// ---- image and text ----

ZUVImageAndTextCell::ZUVImageAndTextCell(QObject *parent) : QStyledItemDelegate(parent) {}

// The 0.13 here takes the place of the member's default of 0, which the other constructor leaves
// as it is.
ZUVImageAndTextCell::ZUVImageAndTextCell(const zuv::gui::Coder &coder, QObject *parent)
    : QStyledItemDelegate(parent), ZUVTextFieldCell(coder), labelTransparency(0.13f) {}

// Gathers the cell's settings and the row's values for the shared geometry code. A null icon has
// size 0 by 0, and the text is measured in the cell's own font, so the font must be set before any
// layout is asked for.
zuv::gui::ImageAndTextLayout ZUVImageAndTextCell::layout(const QString &text, bool highlighted,
                                                         const QImage &icon) const {
    zuv::gui::ImageAndTextLayout layout;
    layout.imageSize = QSizeF(icon.size());
    layout.labelColor = labelColor;
    layout.labelTransparency = labelTransparency;
    layout.ignoreHighlight = ignoreHighlight;
    layout.highlighted = highlighted;
    layout.horizontalOffset = horizontalOffset();
    layout.textWidth = QFontMetricsF(font).horizontalAdvance(text);
    return layout;
}

// Lays out with an empty text and no highlight, relying on the text part depending on neither.
// drawWithFrame passes the real values, so if that ever changed the editor would no longer lie
// over the drawn text.
QRectF ZUVImageAndTextCell::textFrame(const QRectF &frame, const QImage &icon) const {
    return layout(QString(), false, icon).textPart(frame);
}

// The order matters: the plate is painted first because the icon and text lie on top of it. The
// composition mode is changed inside save and restore, so the text is drawn with the caller's mode
// again.
void ZUVImageAndTextCell::drawWithFrame(QPainter &painter, const QRectF &frame, const QString &text, bool highlighted,
                                        const QImage &icon) const {
    const zuv::gui::ImageAndTextLayout parts = layout(text, highlighted, icon);
    parts.drawPlate(painter, frame);
    if (!icon.isNull()) {
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(parts.imageRect(frame), icon);
        painter.restore();
    }
    zuv::guikit::drawTextFieldCellText(painter, *this, parts.textPart(frame), text);
}

// Both sides are rounded up so that a fractional width does not cut off the last letter: a text
// 52.3 wide with an offset of 2 gives 54.3 and so 55.
QSizeF ZUVImageAndTextCell::textFieldCellSize(const QString &text) const {
    const QFontMetricsF metrics(font);
    return QSizeF(std::ceil(metrics.horizontalAdvance(text) + horizontalOffset()), std::ceil(metrics.height()));
}

QSizeF ZUVImageAndTextCell::cellSize(const QString &text) const {
    return textFieldCellSize(text) + QSizeF(layout(text, false, image).imageColumnWidth(), 0);
}

bool ZUVImageAndTextCell::hitsContent(const QPointF &point, const QRectF &frame, const QImage &icon) const {
    return layout(QString(), false, icon).hitsImage(point, frame);
}

// A row without a decoration answers an invalid variant, which converts to a null image; the
// cell's own image then takes its place, and that may be null too.
QImage ZUVImageAndTextCell::iconFor(const QModelIndex &index) const {
    const QImage icon = index.data(Qt::DecorationRole).value<QImage>();
    return icon.isNull() ? image : icon;
}

void ZUVImageAndTextCell::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const {
    // No highlight of the cell's own: the table's selection shows around the plate.
    drawWithFrame(*painter, QRectF(option.rect), textOf(index), isHighlighted(option), iconFor(index));
}

// The height is at least that of the offered rect: a text 14 high in a row of 20 answers 20, while
// an empty rect leaves the text's 14.
QSize ZUVImageAndTextCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const QSizeF size = cellSize(textOf(index));
    return QSize(int(std::ceil(size.width())), std::max(int(std::ceil(size.height())), option.rect.height()));
}

// Rounds the text part outwards to whole pixels, so the editor covers all of it.
void ZUVImageAndTextCell::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                               const QModelIndex &index) const {
    editor->setGeometry(textFrame(QRectF(option.rect), iconFor(index)).toAlignedRect());
}

// ---- extended info ----

namespace {

struct ExtendedInfoAttributes {
    zuv::gui::TextAttributes header, headerHighlighted, info, infoHighlighted;
};

// Built on the first call and kept, so the application must exist by then, and a later change of
// its palette or font does not reach these cells. The info line takes the disabled text colour to
// stand back behind the heading; in a highlighted row both lines share one colour.
const ExtendedInfoAttributes &extendedInfoAttributes() {
    static const ExtendedInfoAttributes attributes = [] {
        const QPalette palette = QApplication::palette();
        const ZUVParagraphStyle &left = ZUVGUIResources::sharedResources().textAlignLeft();
        QFont headingFont = QApplication::font(), infoFont = QApplication::font();
        // The small system size is 11 points.
        headingFont.setPixelSize(13);
        infoFont.setPixelSize(11);
        const QColor selected = palette.color(QPalette::Active, QPalette::HighlightedText);
        return ExtendedInfoAttributes{
            ZUVGUIResources::stringAttributesWithFont(headingFont, palette.color(QPalette::Active, QPalette::Text), left),
            ZUVGUIResources::stringAttributesWithFont(headingFont, selected, left),
            ZUVGUIResources::stringAttributesWithFont(infoFont, palette.color(QPalette::Disabled, QPalette::Text), left),
            ZUVGUIResources::stringAttributesWithFont(infoFont, selected, left)};
    }();
    return attributes;
}

void drawIcon(QPainter &painter, const QImage &icon, const QRectF &rect) {
    zuv::gui::drawFlippedInRect(painter, icon, rect, QRectF(QPointF(), QSizeF(icon.size())),
                                QPainter::CompositionMode_SourceOver, 1.0);
}

} // namespace

// The right icon is drawn as a square of the frame's height, so that height plus 6 is taken off;
// the left icon starts 4 in and keeps 4 after it, hence its width plus 8. A frame of 200 by 40
// with both icons, the left one 32 wide, leaves x 40, width 114 and, after 5 off the top and
// bottom, height 30.
QRectF ZUVExtendedInfoCell::textArea(const QRectF &frame) const {
    QRectF area = frame;
    if (!rightIcon.isNull()) area.setWidth(area.width() - area.height() - 6);
    if (!leftIcon.isNull()) area.setLeft(area.left() + leftIcon.width() + 8);
    return area.adjusted(0, 5, 0, -5);
}

QRectF ZUVExtendedInfoCell::headingRect(const QRectF &frame) const {
    const QRectF area = textArea(frame);
    return QRectF(area.x(), area.y(), area.width(), std::min(15.0, area.height()));
}

// Takes what the heading leaves: in a row of 40 the heading lies from 5 to 20 and this line from
// 20 to 35. In a lower frame the heading takes its share first, and this rect can shrink to no
// height.
QRectF ZUVExtendedInfoCell::infoRect(const QRectF &frame) const {
    const QRectF area = textArea(frame);
    return area.adjusted(0, std::min(15.0, area.height()), 0, 0);
}

// The right icon is scaled to its square, while the left one keeps its own size and is centred: 32
// high in a frame of 40 starts 4 down.
void ZUVExtendedInfoCell::drawWithFrame(QPainter &painter, const QRectF &frame, bool highlighted) const {
    if (!rightIcon.isNull()) drawIcon(painter, rightIcon, QRectF(frame.right() - frame.height(), frame.y(), frame.height(), frame.height()));
    if (!leftIcon.isNull())
        drawIcon(painter, leftIcon,
                 QRectF(frame.x() + 4, frame.y() + (frame.height() - leftIcon.height()) * 0.5, leftIcon.width(),
                        leftIcon.height()));
    const ExtendedInfoAttributes &shared = extendedInfoAttributes();
    zuv::gui::TextAttributes headingAttributes = highlighted ? shared.headerHighlighted : shared.header;
    // A colour set on the cell also wins over the highlighted colour, so such text looks the same
    // in a selected row.
    if (headingColor.isValid()) headingAttributes.color = headingColor;
    zuv::gui::drawVerticallyCenteredInRect(painter, heading, headingRect(frame), headingAttributes, 1, true);
    // Without an info line the heading stays in the upper part; it is not centred again in the
    // whole row.
    if (info1.isEmpty()) return;
    zuv::gui::TextAttributes infoAttributes = highlighted ? shared.infoHighlighted : shared.info;
    if (info1Color.isValid()) infoAttributes.color = info1Color;
    zuv::gui::drawVerticallyCenteredInRect(painter, info1, infoRect(frame), infoAttributes, 1, true);
}

void ZUVExtendedInfoCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &) const {
    drawWithFrame(*painter, QRectF(option.rect), isHighlighted(option));
}

QSize ZUVExtendedInfoCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
    return QSize(option.rect.width(), int(cellHeight()));
}

// ---- outline text ----

namespace {

// Read from the skin on first use, or 0 when the skin has no such number. The reference lets
// setFont write to the same value.
double &sharedFontSize() {
    static double size = ZUVGUIResources::sharedResources().numberWithName("standardtext").value_or(0);
    return size;
}

} // namespace

ZUVOutlineTextFieldCell::ZUVOutlineTextFieldCell(QObject *parent) : QStyledItemDelegate(parent) {}

double ZUVOutlineTextFieldCell::fontSize() { return sharedFontSize(); }

// Changes the font of this cell but the height for every outline text cell, so the last call wins.
// An ascent of 11.2 and a descent of 2.6 give 14. Views already on screen are not redrawn from
// here.
void ZUVOutlineTextFieldCell::setFont(const QFont &newFont) {
    const QFontMetricsF metrics(newFont);
    // Qt's descent is positive below the baseline.
    sharedFontSize() = std::round(metrics.ascent() + metrics.descent());
    font = newFont;
}

// The bottom edge stays where it is: a frame of 20 with a text height of 14 moves down by 3 and
// becomes 17 high. A frame lower than the text gives a negative shift and so starts above its old
// top.
QRectF ZUVOutlineTextFieldCell::interiorFrame(const QRectF &frame) {
    const double d = (frame.height() - fontSize()) * 0.5;
    return QRectF(frame.x(), frame.y() + d, frame.width(), frame.height() - d);
}

QWidget *ZUVOutlineTextFieldCell::setUpFieldEditorAttributes(QWidget *editor) const {
    zuvSetUpFieldEditorAttributes(editor);
    if (!editor) return editor;
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, ZUVGUIResources::sharedResources().colors().background1());
    editor->setPalette(palette);
    editor->setAutoFillBackground(true);
    editor->setAttribute(Qt::WA_MacShowFocusRect, false);
    if (auto *line = qobject_cast<QLineEdit *>(editor)) line->setFrame(false);
    return editor;
}

void ZUVOutlineTextFieldCell::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const {
    zuv::guikit::drawTextFieldCellText(*painter, *this, interiorFrame(QRectF(option.rect)), textOf(index));
}

QWidget *ZUVOutlineTextFieldCell::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                               const QModelIndex &index) const {
    return setUpFieldEditorAttributes(QStyledItemDelegate::createEditor(parent, option, index));
}

// The editor takes the whole cell, not the interior frame, so that its background hides the text
// drawn underneath.
void ZUVOutlineTextFieldCell::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                   const QModelIndex &) const {
    editor->setGeometry(option.rect);
}
