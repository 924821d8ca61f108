// The cells of the kit's tables and outlines, as item delegates that a column
// takes: ZUVImageAndTextCell puts an icon before the text and, with a label
// colour, a rounded colour plate behind the row's content; ZUVExtendedInfoCell
// is a two-line cell (heading and info line, an icon on each side) for rows
// of 40 points; ZUVOutlineTextFieldCell centres its text on one text height
// shared by all outline text cells and edits on the skin's background.
// Each keeps the text field cell's settings (offset, vertical alignment).
// Main thread only.
#pragma once

#include "platform/gui/ZUVDrawingAdditions.h"
#include "platform/gui/ZUVImageAndTextLayout.h"
#include "guikit/ZUVTextField.h"

#include <QImage>
#include <QStyledItemDelegate>

class ZUV_EXPORT ZUVImageAndTextCell : public QStyledItemDelegate, public ZUVTextFieldCell {
    Q_OBJECT
  public:
    // Made in code: no plate transparency.
    explicit ZUVImageAndTextCell(QObject *parent = nullptr);
    // From an interface file: the text field cell's keys; transparency 0.13.
    explicit ZUVImageAndTextCell(const zuv::gui::Coder &coder, QObject *parent = nullptr);

    QImage image;
    // Invalid or clear: no plate.
    QColor labelColor;
    float labelTransparency = 0;
    // The plate keeps its full width in a highlighted row.
    bool ignoreHighlight = false;

    // Where the parts go for that text in a row highlighted or not; the icon
    // is the row's decoration when it has one, else the cell's image.
    zuv::gui::ImageAndTextLayout layout(const QString &text, bool highlighted, const QImage &icon) const;
    // Plate, icon, then the text field cell's text in the rest of the frame.
    void drawWithFrame(QPainter &painter, const QRectF &frame, const QString &text, bool highlighted,
                       const QImage &icon) const;
    void drawWithFrame(QPainter &painter, const QRectF &frame, const QString &text, bool highlighted) const {
        drawWithFrame(painter, frame, text, highlighted, image);
    }
    // The frame the text, and its editing, take.
    QRectF textFrame(const QRectF &frame, const QImage &icon) const;
    // The text field cell's size of the text, widened by the image column.
    QSizeF cellSize(const QString &text) const;
    // The text field cell's size of the text: its width and the font's height.
    QSizeF textFieldCellSize(const QString &text) const;
    // Whether the point is on the icon (the content area).
    bool hitsContent(const QPointF &point, const QRectF &frame, const QImage &icon) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

  private:
    QImage iconFor(const QModelIndex &index) const;
};

class ZUV_EXPORT ZUVExtendedInfoCell : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The row height of tables showing this cell.
    static double cellHeight() { return 40.0; }

    // The cell shows these, set by the table's owner before drawing (the row's value is ignored).
    QImage leftIcon, rightIcon;
    QString heading, info1;
    // Invalid: the default colours.
    QColor headingColor, info1Color;

    // The heading's and the info line's rects in the frame.
    QRectF headingRect(const QRectF &frame) const;
    QRectF infoRect(const QRectF &frame) const;
    // Right icon, left icon, heading, and the info line when there is one.
    void drawWithFrame(QPainter &painter, const QRectF &frame, bool highlighted) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const override {
        return nullptr;
    }

  private:
    // The text area after the icons.
    QRectF textArea(const QRectF &frame) const;
};

class ZUV_EXPORT ZUVOutlineTextFieldCell : public QStyledItemDelegate, public ZUVTextFieldCell {
    Q_OBJECT
  public:
    explicit ZUVOutlineTextFieldCell(QObject *parent = nullptr);

    // The text height every outline text cell centres on: the skin's
    // "standardtext" until a font is set on any of them.
    static double fontSize();
    // The font's ascender − descender becomes the shared text height.
    void setFont(const QFont &font);

    // Stored settings.
    int highlightType = 0;
    QColor highlightColor;

    // The frame the text field cell draws into: moved down by half of what the frame has above the text height.
    static QRectF interiorFrame(const QRectF &frame);
    // The text field cell's set-up, then the skin's background1 behind the text, no focus ring.
    QWidget *setUpFieldEditorAttributes(QWidget *editor) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
};

namespace zuv::guikit {
// The text field cell's drawing of a text: in the cell's text colour and font, in its drawing rect of the frame.
ZUV_EXPORT void drawTextFieldCellText(QPainter &painter, const ZUVTextFieldCell &cell, const QRectF &frame,
                                      const QString &text);
} // namespace zuv::guikit
