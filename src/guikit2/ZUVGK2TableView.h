// The kit's tables and outlines. Unless the table family is native they get,
// at set-up: the window background, the box-separator grid colour, the kit's
// header and corner views, the two table background colours for alternating
// rows and the regular selection style in place of a source list. Each row's
// selection colours come from its row view (the delegate's, else the one the
// table makes: the kit's, answering the theme's highlight for a focused table
// and the inactive highlight otherwise), and the table's painting uses them.
// An outline's delegate can take a mouse-down on an item before Qt handles it.
#pragma once

#include "guikit2/ZUVGK2OverrideSets.h"
#include "guikit2/ZUVGK2TableHeaderCell.h"
#include "platform/gui/ZUVTableDataSource.h"

#include <QMouseEvent>
#include <QStyle>
#include <QTableView>
#include <QTreeView>

#include <array>
#include <map>
#include <memory>

enum ZUVGK2TableViewSelectionHighlightStyle {
    ZUVGK2TableViewSelectionHighlightStyleNone = -1,
    ZUVGK2TableViewSelectionHighlightStyleRegular = 0,
    ZUVGK2TableViewSelectionHighlightStyleSourceList = 1
};

// The kit's row view: the theme's selection colours and the dark background style, unless native.
class ZUV_EXPORT ZUVGK2TableRowView : public zuv::gui::TableRowView {
  public:
    ZUVGK2TableRowView();
    QColor primarySelectionColor() const override;
    QColor secondarySelectedControlColor() const override;
    int backgroundStyle() const override;
};

// The item delegate of the kit's tables: the data source's adjustments, then
// the row view's selection colour for the table's focus; editors on the
// window background.
class ZUV_EXPORT ZUVGK2TableCellDelegate : public zuv::gui::TableCellDelegate {
    Q_OBJECT
  public:
    using TableCellDelegate::TableCellDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

  protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

// What the table and the outline share, over QTableView or QTreeView.
class ZUV_EXPORT ZUVGK2TableSet {
  public:
    virtual ~ZUVGK2TableSet();

    zuv::gui::TableViewDelegate *delegate() const { return delegate_; }
    // Not owned.
    void setDelegate(zuv::gui::TableViewDelegate *delegate);

    int selectionHighlightStyle() const { return selectionHighlightStyle_; }
    void setSelectionHighlightStyle(int style) { selectionHighlightStyle_ = style; }
    QColor gridColor() const { return gridColor_; }
    void setGridColor(const QColor &color);

    // The colours of alternating rows: the two table backgrounds unless native, else Qt's.
    std::array<QColor, 2> alternatingRowBackgroundColors() const;
    // The selection colour of a cell: while dark the highlight when focused, else the inactive highlight.
    QColor highlightColorForCell() const;
    // The dark style unless native.
    int interiorBackgroundStyle() const;
    int backgroundStyleForDropHighlightOnRow(int row) const;

    // A view of the kind: a kit row view for the row-view key unless native; none otherwise.
    std::shared_ptr<zuv::gui::TableRowView> makeViewWithIdentifier(const QString &identifier) const;
    // The row's view: the delegate's, else one the table makes, else the platform's. Kept until the rows change.
    std::shared_ptr<zuv::gui::TableRowView> rowViewAtRow(int row) const;
    // Whether the table has the keyboard focus (the window's first responder).
    virtual bool isFirstResponder() const;

  protected:
    void forgetRowViews() const { rowViews_.clear(); }
    // The set-up on the view (table or outline): answers the kit's header, none when native.
    QHeaderView *zuvgk2Setup(QAbstractItemView &view);
    // The interface file's keys: "frame", "selectionHighlightStyle", "usesAlternatingRowBackgroundColors".
    void decode(QAbstractItemView &view, const zuv::gui::Coder &coder);
    // After a new model: each column's width and data cell.
    void takeColumns(QHeaderView &header);
    // The selection colours follow the focus.
    void focusChanged() const;

  private:
    QAbstractItemView *view_ = nullptr;
    int selectionHighlightStyle_ = ZUVGK2TableViewSelectionHighlightStyleRegular;
    QColor gridColor_;
    zuv::gui::TableViewDelegate *delegate_ = nullptr;
    mutable std::map<int, std::shared_ptr<zuv::gui::TableRowView>> rowViews_;
};

class ZUV_EXPORT ZUVGK2TableView : public ZUVGK2ViewSet<QTableView>, public ZUVGK2TableSet {
    Q_OBJECT
  public:
    explicit ZUVGK2TableView(QWidget *parent = nullptr);
    // From an interface file (see ZUVGK2TableSet::decode).
    explicit ZUVGK2TableView(const zuv::gui::Coder &coder, QWidget *parent = nullptr);
    ~ZUVGK2TableView() override;

    void setModel(QAbstractItemModel *model) override;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

  private:
    void zuvgk2Setup();
    std::unique_ptr<QStyle> gridStyle_;
};

// The outline's own delegate call.
class ZUV_EXPORT ZUVGK2OutlineViewDelegate : public zuv::gui::TableViewDelegate {
  public:
    // Answers YES to take the click on the item (the outline then does nothing with it).
    virtual bool outlineViewMouseDownOnColumn(class ZUVGK2OutlineView &outline, int column, int row,
                                              const QModelIndex &item, uint32_t modifierFlags);
};

class ZUV_EXPORT ZUVGK2OutlineView : public ZUVGK2ViewSet<QTreeView>, public ZUVGK2TableSet {
    Q_OBJECT
  public:
    explicit ZUVGK2OutlineView(QWidget *parent = nullptr);
    explicit ZUVGK2OutlineView(const zuv::gui::Coder &coder, QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    // The disclosure triangle's background style: dark while dark.
    int outlineCellBackgroundStyleForRow(int row) const;

  protected:
    void initViewItemOption(QStyleOptionViewItem *option) const override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

  private:
    void zuvgk2Setup();
};
