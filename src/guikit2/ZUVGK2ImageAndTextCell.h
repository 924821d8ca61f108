// ZUVGK2ImageAndTextCell: a table or outline column's cell showing an icon
// followed by its title, over an optional label pill (a rounded gradient from
// the label colour to 0.4 of it). The image column is the image's width + 3
// off the frame's left edge (3 without an image); the text, and its editing,
// go in the rest.
#pragma once

#include "guikit2/ZUVGK2TextField.h"
#include "guikit2/ZUVGUIKit2.h"
#include "platform/gui/ZUVImageAndTextLayout.h"
#include "platform/base/zuv_export.h"

#include <QPointer>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QStyledItemDelegate>

#include <optional>

class ZUV_EXPORT ZUVGK2ImageAndTextCell {
  public:
    ZUVGK2ImageAndTextCell();

    // Hit answers: none, the content area (the image).
    enum HitResult { HitNone = 0, HitContentArea = 1 };

    QImage image;
    QColor labelColor;
    float labelTransparency = 0.13f;
    bool ignoreHighlight = false;
    double horizontalOffset = 0;
    int verticalAlignment = 0;
    bool zuvNoHighlight = false;
    bool highlighted = false;
    QString title;
    QFont font;
    // The text field the owner edits the title with (kept, not used by the cell).
    QPointer<ZUVGK2TextField> editingField;

    void zuvSetTextColor(const QColor &color) { zuvTextColor_ = color; }
    void zuvSetTextColorIndex(int index) { zuvSetTextColor(ZUVGUIKit2::textColorForIndex(index)); }
    std::optional<QColor> zuvTextColor() const { return zuvTextColor_; }
    std::optional<QColor> highlightColor(const std::optional<QColor> &platform) const {
        return zuvNoHighlight ? std::nullopt : platform;
    }

    // The shared placement of the cell's parts.
    zuv::gui::ImageAndTextLayout layout() const;
    QRectF imageColumn(const QRectF &frame) const;
    QRectF textPart(const QRectF &frame) const;
    // None for no label colour or a clear one; shortened when highlighted unless ignoreHighlight.
    std::optional<QRectF> pillRect(const QRectF &frame) const;
    QLinearGradient pillGradient(const QRectF &pill) const;
    QRectF imageRect(const QRectF &frame) const;
    QSizeF cellSize(const QSizeF &textSize) const { return textSize + QSizeF(image.width() + 3, 0); }
    // The content area for a point on the image, else the text cell's answer (none here).
    int hitTest(const QPointF &point, const QRectF &frame) const;
    // Pill, image, then the title in the text part.
    void drawWithFrame(QPainter &painter, const QRectF &frame) const;
    // The editor edits, or selects the range of, the title in the text part of the frame.
    void editWithFrame(const QRectF &frame, QWidget *editor) const;
    void selectWithFrame(const QRectF &frame, QLineEdit *editor, int start, int length) const;

  private:
    std::optional<QColor> zuvTextColor_;
};

// The item delegate drawing an index's decoration and display text through
// the cell, over the selection highlight unless zuvNoHighlight; the title is
// edited in a kit text field over the text part.
class ZUV_EXPORT ZUVGK2ImageAndTextDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The role holding each row's label colour.
    static constexpr int LabelColorRole = Qt::UserRole + 1;
    bool zuvNoHighlight = false;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

  private:
    ZUVGK2ImageAndTextCell cellFor(const QStyleOptionViewItem &option, const QModelIndex &index) const;
};
