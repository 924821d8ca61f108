// The kit's column headers: ZUVTableHeaderCell draws a section over the
// skin's "ColumnHeader" bitmap ("ColumnHeaderWithBorder" when bordered) with
// its title inset from the aligned edge; pressed headers look the same.
// ZUVTableHeaderView paints each section through its column's header cell.
#pragma once

#include "guikit/ZUVStretchedBitmap.h"
#include "platform/gui/ZUVTableColumns.h"
#include "platform/base/zuv_export.h"

#include <QColor>
#include <QHeaderView>

#include <memory>

class ZUV_EXPORT ZUVTableHeaderCell : public zuv::gui::TableHeaderCell {
  public:
    // Text colour text1, text offset 19.
    ZUVTableHeaderCell();
    explicit ZUVTableHeaderCell(const QString &title);

    static const std::shared_ptr<ZUVStretchedBitmap> &backgroundImage();
    static const std::shared_ptr<ZUVStretchedBitmap> &borderedBackgroundImage();

    double textOffset() const { return textOffset_; }
    void setTextOffset(double offset) { textOffset_ = offset; }
    bool showBorder() const { return showBorder_; }
    void setShowBorder(bool show) { showBorder_ = show; }
    QColor textColor;

    // Where the title goes in the frame: left-aligned titles start textOffset
    // in, right-aligned ones end textOffset before the right edge, others use
    // the whole width; vertically centred by the title's height.
    QRectF titleRectForFrame(const QRectF &frame, double titleHeight) const;
    // The narrowest frame that shows the whole title: the offset from the
    // aligned edge, the title and a small margin at its other end.
    double widthToFitTitle() const;
    void drawWithFrame(QPainter &painter, const QRectF &frame) const;
    // Headers show no pressed look.
    void highlight(QPainter &painter, const QRectF &frame) const { drawWithFrame(painter, frame); }

  private:
    double textOffset_ = 19.0;
    bool showBorder_ = false;
};

class ZUV_EXPORT ZUVTableHeaderView : public QHeaderView {
    Q_OBJECT
  public:
    explicit ZUVTableHeaderView(Qt::Orientation orientation, QWidget *parent = nullptr);

  protected:
    // The header's empty end shows the header bitmap too.
    void paintEvent(QPaintEvent *event) override;
    // The column's header cell when it is the kit's; else a kit cell titled with the section's text.
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};
