// The component timeline: on the left the timeline tree (components, and
// under an expanded component its filters and attributes), on the right,
// row for row, the components view under the time axis. The components
// view leads the scrolling of both axes: its vertical offset moves the tree
// and its horizontal offset the time axis; the tree's vertical offset moves
// it back, and wheel events over the tree or the axis go to it.
#pragma once

#include "platform/base/zuv_export.h"

#include "apps/Ivrent/editor/TimelineGeometry.h"
#include "guikit2/ZUVGK2TableView.h"
#include "apps/Ivrent/editor/KeyPathObserver.h"

#include <QWidget>

#include <memory>
#include <vector>

class Composition;
class CompositionDocument;
class QScrollArea;
class QStandardItem;
class QStandardItemModel;
class TimeAxisView;
class TimelineComponentsView;
class Attribute;

// The second kit's outline view with the drag operation of a drag over it.
class ZUV_EXPORT YXOutlineView : public ZUVGK2OutlineView {
    Q_OBJECT
  public:
    using ZUVGK2OutlineView::ZUVGK2OutlineView;
    Qt::DropAction dragOperation() const { return dragOperation_; }
    void setDragOperation(Qt::DropAction operation) { dragOperation_ = operation; }

  protected:
    void dragLeaveEvent(QDragLeaveEvent *event) override;

  private:
    Qt::DropAction dragOperation_ = Qt::IgnoreAction;
};

class TimelineView;

// The timeline tree: keys reach the click action as clicks do; Right and
// Left, the disclosure and a double click on the title open and close a
// row; the wheel scrolls the components view. Only component rows are
// selected: a click on an attribute's row leaves the selection as it was.
class ZUV_EXPORT TimelineTreeView : public YXOutlineView {
    Q_OBJECT
  public:
    explicit TimelineTreeView(TimelineView &timelineView, QWidget *parent = nullptr);

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;

  private:
    TimelineView &timelineView_;
};

class ZUV_EXPORT TimelineView : public QWidget {
    Q_OBJECT
  public:
    // The tree's columns: animated on/off, title, key frame at the editor time.
    enum Column { AnimateColumn = 0, TitleColumn = 1, KeyFrameColumn = 2 };
    static constexpr int kTimeAxisHeight = 24;

    explicit TimelineView(CompositionDocument &document, QWidget *parent = nullptr);
    ~TimelineView() override;

    Composition *composition() const;
    TimelineComponentsView *componentsView() const { return componentsView_; }
    TimeAxisView *timeAxisView() const { return timeAxisView_; }
    TimelineTreeView *timelineTree() const { return timelineTree_; }
    QScrollArea *componentsScrollView() const { return componentsScroll_; }
    QScrollArea *timeAxisScrollView() const { return axisScroll_; }
    double timeAxisWidth() const;
    double positionOfEditorTime() const;
    double positionOfPosterFrameTime() const;
    // The rows the tree shows (the same walk as the components view's).
    const std::vector<ivrent::timeline::Row> &rows() const { return rows_; }

    // High enough for the component rows (at least kFirstRows of them) under the time axis.
    QSize sizeHint() const override;
    static constexpr int kFirstRows = 4;

    // Ends the observations of the timeline and its views; the document window sends it when it closes.
    void cleanUp();
    void updateSizeOfSubviews();
    // Rebuilds the tree when the rows changed.
    void reloadTree();
    // At the editor time: deletes the attribute's key frame there, or makes it animated and stores its value.
    void toggleKeyframe(Attribute &attribute);
    // The tree's action for the row and column clicked.
    void timelineTreeClicked(int row, int column);
    // Selects the rows of the selected components.
    void selectTreeRowsOfSelection();
    // Sends a wheel event to the components view.
    void forwardWheel(QWheelEvent *event);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

  private:
    void modelChanged(const std::string &key);
    void itemExpansionChanged(const QModelIndex &index, bool expanded);
    void treeSelectionChanged();
    void layoutPanes();
    int rowOfIndex(const QModelIndex &index) const;
    // The tree's items made anew for the rows (every child, shown or not).
    void rebuildTree(const std::vector<ivrent::timeline::Row> &all);

    CompositionDocument &document_;
    std::unique_ptr<KeyPathObserver> observer_;
    TimelineTreeView *timelineTree_;
    QStandardItemModel *treeModel_;
    TimeAxisView *timeAxisView_;
    TimelineComponentsView *componentsView_;
    QScrollArea *componentsScroll_;
    QScrollArea *axisScroll_;
    std::vector<ivrent::timeline::Row> rows_;
    std::vector<const void *> rowObjects_;
    // The first column's item of each row shown, and of each row of the full walk.
    std::vector<QStandardItem *> rowItems_, treeItems_;
    bool syncing_ = false;
    bool cleanedUp_ = false;
};
