// ZUVGK2ImageAndTextCell: a table or outline column's cell showing an icon
// followed by its title, over an optional label pill (a rounded gradient from
// the label colour to 0.4 of it). The image column is the image's width + 3
// off the frame's left edge (3 without an image); the text goes in the rest.
#pragma once

#include "ZUVGUIKit2.h"
#include "zuv_export.h"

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

    void zuvSetTextColor(const QColor &color) { zuvTextColor_ = color; }
    void zuvSetTextColorIndex(int index) { zuvSetTextColor(ZUVGUIKit2::textColorForIndex(index)); }
    std::optional<QColor> zuvTextColor() const { return zuvTextColor_; }
    std::optional<QColor> highlightColor(const std::optional<QColor> &platform) const {
        return zuvNoHighlight ? std::nullopt : platform;
    }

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

  private:
    std::optional<QColor> zuvTextColor_;
};

// The item delegate drawing an index's decoration and display text through the cell.
class ZUV_EXPORT ZUVGK2ImageAndTextDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The role holding each row's label colour.
    static constexpr int LabelColorRole = Qt::UserRole + 1;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
