// The suite's lists in the skin: ZUVTableView and ZUVOutlineView are a
// QTableView and a QTreeView over the platform's data-source models. Their
// look lives in free functions that work on any table or outline (zuvSetup,
// zuvDrawBackgroundInClipRect, zuvHighlightSelectionInClipRect, zuvDrawRect,
// the drop highlights, zuvDragImage); the kit's classes call them from their
// own painting, so a plain Qt view keeps Qt's look unless it calls them too.
//
// Rects are in the view's viewport (top-down); a row's rect spans every
// column and includes the 2 points of spacing below the row, so rows of
// height 18 lie in bands of 20.
#pragma once

#include "guikit/ZUVGUIKitScriptableObject.h"
#include "platform/gui/ZUVInterfaceFile.h"
#include "platform/gui/ZUVTableColumns.h"
#include "platform/gui/ZUVTableDataSource.h"
#include "guikit/ZUVTableHeaderCell.h"
#include "platform/base/zuv_export.h"

#include <QAbstractItemView>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QTableView>
#include <QTreeView>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

// ---- the additions every table and outline can use ----

// The selection colours: "GeneralHighlight" and "GeneralHighlightInactive".
ZUV_EXPORT QColor zuvRowSelectedColor();
ZUV_EXPORT QColor zuvRowSelectedColorInactive();
// The background colour of a background index: 0 background1, 1 background2,
// 2 background3, 3 background5, 4 background6; none (invalid) for any other.
ZUV_EXPORT QColor zuvBackgroundColorForIndex(uint64_t index);

// Grid colour "GridLine"; each column of a platform model gets a new
// ZUVTableHeaderCell with the old cell's title (localised) and alignment.
ZUV_EXPORT void zuvSetup(QAbstractItemView &table);
// The header's height becomes the value; the rows' area gives up what the header gains.
ZUV_EXPORT void zuvSetHeaderViewHeight(QAbstractItemView &table, double height);
// Borders on every kit header cell (others are left alone).
ZUV_EXPORT void zuvSetShowHeaderBorders(QAbstractItemView &table, bool show);

// A colour to fill a rect with.
struct ZUVTableFill {
    QRectF rect;
    QColor color;
};

// The background: the table's background colour over the clip rect, or with
// alternating rows bands of the row height + 2 (background2 for even bands,
// background1 for odd ones) counted from the top of the table.
ZUV_EXPORT std::vector<ZUVTableFill> zuvBackgroundFills(const QAbstractItemView &table, const QRectF &clip);
ZUV_EXPORT void zuvDrawBackgroundInClipRect(const QAbstractItemView &table, QPainter &painter, const QRectF &clip);
// One fill per selected row, top down: the row 1 point in on each side and 1
// point shorter, in the selection colour (the inactive one unless the
// table's window is the active one).
ZUV_EXPORT std::vector<ZUVTableFill> zuvSelectionFills(const QAbstractItemView &table);
ZUV_EXPORT void zuvHighlightSelectionInClipRect(const QAbstractItemView &table, QPainter &painter, const QRectF &clip);

// The editor of the cell being edited (none when no cell is edited).
ZUV_EXPORT QWidget *zuvFieldEditor(const QAbstractItemView &table);
// The decoration around the edited cell: fills in order, then the glow.
struct ZUVEditedCellDecoration {
    std::vector<ZUVTableFill> fills;
    QRectF glowRect;
    bool activeGlow = false;
};
ZUV_EXPORT ZUVEditedCellDecoration zuvEditedCellDecoration(const QAbstractItemView &table);
// Draws that decoration; nothing without an editor.
ZUV_EXPORT void zuvDrawRect(const QAbstractItemView &table, QPainter &painter, const QRectF &rect);

// The row's rect (every column); null for a row that is not shown.
ZUV_EXPORT QRectF zuvRectOfRow(const QAbstractItemView &table, int row);
// A drop onto a row: the row inset by 2 and 1, rounded by 5, stroked 2 wide in the drop highlight colour.
ZUV_EXPORT void zuvDrawDropHighlightOnRow(const QAbstractItemView &table, QPainter &painter, int row);
// A drop between rows: the skin's insertion marker below the upper row (above
// the lower row when the upper one is negative), from the first column's width on.
ZUV_EXPORT void zuvDrawDropHighlightBetweenRows(const QAbstractItemView &table, QPainter &painter, int upperRow,
                                                int lowerRow);
// The dragged rows' picture on a rounded plate of the drop highlight colour at 20 %.
ZUV_EXPORT QImage zuvDragImage(const QImage &image);

// ---- the kit's views ----

// Delegates that take the Delete key.
class ZUV_EXPORT ZUVTableViewDeleteDelegate {
  public:
    virtual ~ZUVTableViewDeleteDelegate();
    virtual void deleteItemsInTableView(QAbstractItemView &table) = 0;
};

// Delegates that may take a click on an outline's item before the outline does.
class ZUV_EXPORT ZUVOutlineViewMouseDelegate {
  public:
    virtual ~ZUVOutlineViewMouseDelegate();
    // True takes the click (the row is then not selected by it).
    virtual bool outlineViewMouseDownOnColumn(QTreeView &outline, int column, int row, const QModelIndex &item,
                                              uint32_t modifierFlags) = 0;
};

// What the table and the outline share.
class ZUV_EXPORT ZUVTableSet {
  public:
    virtual ~ZUVTableSet();

    // The colour behind a drop highlight: clear, the skin draws its own.
    static QColor dropHighlightBackgroundColor() { return Qt::transparent; }

    uint64_t backgroundIndex() const { return backgroundIndex_; }
    // 0 to 4 set the background colour; a larger index keeps it.
    void setBackgroundIndex(uint64_t index);
    bool showHeaderBorders() const { return showHeaderBorders_; }
    virtual void setShowHeaderBorders(bool show);
    // The row height (the rows' bands are 2 points taller).
    double rowHeight() const { return rowHeight_; }
    virtual void setRowHeight(double height) = 0;
    const std::shared_ptr<ZUVGUIKitScriptableObject> &scriptable() const { return scriptable_; }

    // Not owned.
    zuv::gui::TableViewDelegate *delegate() const { return delegate_; }
    void setDelegate(zuv::gui::TableViewDelegate *delegate) { delegate_ = delegate; }

    // Sends deleteItemsInTableView to a delegate that takes it.
    void deleteItems();
    // The table's look in the skin, then "scriptable" into the archive.
    void encodeWithCoder(zuv::Value &archive) const;

  protected:
    // Transparent Qt backgrounds (the kit paints them), the skin's text colour, set-up.
    void zuvInit(QAbstractItemView &view);
    // "backgroundIndex", "scriptable", and "showHeaderBorders" when asked.
    void decode(QAbstractItemView &view, const zuv::gui::Coder &coder, bool withHeaderBorders);
    // Each column of a platform model takes its width.
    void takeColumnWidths(QAbstractItemView &view);
    // Background, selection, Qt's cells, the edited cell's decoration.
    void paintTable(QAbstractItemView &view, QPaintEvent *event, const std::function<void()> &paintQt);
    void startDragWithKitImage(QAbstractItemView &view, Qt::DropActions actions);
    // Where a drag would drop, by Qt's drop indicator position (0 on the
    // item's row, 1 above it, 2 below it, others nowhere).
    void noteDrop(int position, const QModelIndex &item);
    // The row a drop goes onto, or before (-1: none).
    void setDropTarget(int row, bool onRow);
    double rowHeight_ = 18;
    int dropRow_ = -1;
    bool dropOnRow_ = false;

  private:
    QAbstractItemView *view_ = nullptr;
    uint64_t backgroundIndex_ = 0;
    bool showHeaderBorders_ = false;
    std::shared_ptr<ZUVGUIKitScriptableObject> scriptable_ = ZUVGUIKitScriptableObject::create();
    zuv::gui::TableViewDelegate *delegate_ = nullptr;
};

class ZUV_EXPORT ZUVTableView : public QTableView, public ZUVTableSet {
    Q_OBJECT
  public:
    explicit ZUVTableView(QWidget *parent = nullptr);
    // From an interface file: "frame", "backgroundIndex", "showHeaderBorders", "scriptable".
    explicit ZUVTableView(const zuv::gui::Coder &coder, QWidget *parent = nullptr);

    // The set-up again, then the hook registers with the scripter.
    Q_INVOKABLE void awakeFromNib();
    // Each model's columns get the kit's header cells.
    void setModel(QAbstractItemModel *model) override;
    // The kit's row height and Qt's height of one row, side by side.
    using QTableView::rowHeight;
    using QTableView::setRowHeight;
    using ZUVTableSet::rowHeight;
    void setRowHeight(double height) override;
    void setShowHeaderBorders(bool show) override;
    double headerViewHeight() const { return headerViewHeight_; }
    void setHeaderViewHeight(double height);

  protected:
    void paintEvent(QPaintEvent *event) override;
    // Key code 51 (Delete) goes to deleteItems, and no further.
    void keyPressEvent(QKeyEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

  private:
    void init();
    double headerViewHeight_ = 0;
};

class ZUV_EXPORT ZUVOutlineView : public QTreeView, public ZUVTableSet {
    Q_OBJECT
  public:
    explicit ZUVOutlineView(QWidget *parent = nullptr);
    // From an interface file: "frame", "backgroundIndex", "scriptable".
    explicit ZUVOutlineView(const zuv::gui::Coder &coder, QWidget *parent = nullptr);

    // The disclosure images: "ArrowUp" for a closed item, "ArrowDown" for an open one.
    static QImage outlineArrowUp();
    static QImage outlineArrowDown();

    Q_INVOKABLE void awakeFromNib();
    void setModel(QAbstractItemModel *model) override;
    void setRowHeight(double height) override;
    bool isOpaque() const { return true; }

    // A strip (its own height, the rows' width) shown between the header and
    // the rows, which move down to make room for it; none: nullptr.
    // The outline takes the strip as its child.
    void setHeaderStrip(QWidget *strip);
    QWidget *headerStrip() const { return headerStrip_; }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void updateGeometries() override;
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;
    // A delegate that takes the click on an item keeps it from Qt.
    void mousePressEvent(QMouseEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

  private:
    void init();

    QPointer<QWidget> headerStrip_;
    bool placingStrip_ = false;
};
