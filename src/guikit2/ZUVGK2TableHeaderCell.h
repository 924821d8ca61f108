// The column headers of the kit's tables: the header cell (the title in the
// control text colour, inverted sort arrows, a thin separator on the right),
// the column that keeps only kit header cells, the header view that paints
// each section over the theme's column-header image through a kit header cell,
// and the corner view in the same image. A native table family keeps Qt's
// headers and the platform's cells.
#pragma once

#include "guikit2/ZUVGK2OverrideSets.h"
#include "platform/gui/ZUVTableColumns.h"

#include <QHeaderView>

#include <memory>
#include <optional>

class ZUV_EXPORT ZUVGK2TableHeaderCell : public zuv::gui::TableHeaderCell, public ZUVGK2TextColorCellSet {
  public:
    ZUVGK2TableHeaderCell();
    explicit ZUVGK2TableHeaderCell(const QString &title);
    const zuv::gui::Cell &cellSettings() const override { return *this; }

    QColor backgroundColor;
    bool drawsBackground() const { return drawsBackground_; }
    // Ignored unless native: the header view draws the background.
    void setDrawsBackground(bool draws);

    // Whether a focus ring is drawn around the cell: never while dark.
    static bool drawsKeyboardFocusRing() { return !zuvGK2IsDark; }

    // The image itself when it is null, when the skin is light or the image
    // has no name; else the inverted image cached under its name.
    static QImage invertedImageForImage(const QImage &image);
    // The platform's sort and indicator images, inverted unless native.
    QImage currentSortIndicatorImage(bool ascending) const;
    QImage effectiveIndicatorImage() const;

    // The square at the right end of the frame where the sort arrow goes.
    static QRectF sortIndicatorRectForBounds(const QRectF &frame);
    void drawSortIndicator(QPainter &painter, const QRectF &frame, bool ascending, int priority) const;
    // The kit's separator: 1 point at the right end (maxX − 1.5), 2 points short at top and bottom.
    static QRectF separatorRect(const QRectF &frame);
    // Native: Qt's section bevel. Otherwise only the separator, when one is due.
    void drawBezel(QPainter &painter, const QRectF &frame, bool shouldDrawRightSeparator, const QWidget *view) const;
    // The title, the sort arrow (when sorted) and the bezel.
    void drawWithFrame(QPainter &painter, const QRectF &frame, const QWidget *view, std::optional<bool> sortAscending,
                       bool shouldDrawRightSeparator) const;

  private:
    void zuvgk2Setup();
    bool drawsBackground_ = true;
};

class ZUV_EXPORT ZUVGK2TableColumn : public zuv::gui::TableColumn {
  public:
    using TableColumn::TableColumn;

    // A new kit header cell with the cell's title, settings and indicator image.
    static std::shared_ptr<ZUVGK2TableHeaderCell> zuvHeaderCellFromCell(const zuv::gui::TableHeaderCell &cell);
    // Unless native the column stores a kit copy of the cell.
    void setHeaderCell(std::shared_ptr<zuv::gui::TableHeaderCell> cell) override;
    // Unless native a fresh kit copy of the stored cell, each time.
    std::shared_ptr<zuv::gui::TableHeaderCell> headerCell() const override;
};

class ZUV_EXPORT ZUVGK2TableHeaderView : public ZUVGK2ViewSet<QHeaderView> {
    Q_OBJECT
  public:
    explicit ZUVGK2TableHeaderView(QWidget *parent = nullptr);
    // The kit header cell a section is painted through: a kit copy of the
    // column's header cell, or one titled with the section's header text.
    std::shared_ptr<ZUVGK2TableHeaderCell> headerCellForSection(int logicalIndex) const;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};

class ZUV_EXPORT ZUVGK2TableCornerView : public ZUVGK2ViewSet<QWidget> {
    Q_OBJECT
  public:
    explicit ZUVGK2TableCornerView(QWidget *parent = nullptr);

  protected:
    void paintEvent(QPaintEvent *event) override;
};
