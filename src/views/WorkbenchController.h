// The workbench: the outline of the schedule's playlists and their items
// beside the timeline. WorkbenchController is the outline's model and
// delegate: its columns, status line, reactions to schedule events,
// selection, search and the drag and drop of rows and files. The tree
// itself (which playlists and items show, where gap rows go, how cells look)
// and the window's services are the subclasses' (virtual hooks below).
// WorkbenchGap is the row after a playlist's items that shows its gap or
// overrun; WorkbenchOutlineView the outline (keys, selection moves, Quick
// Look). Main thread only.
#pragma once

#include "network/ZUVProjectClient.h"
#include "views/ZUVPreviewPanel.h"
#include "model/ZUVProjectEvent.h"
#include "guikit/ZUVTableView.h"
#include "platform/base/zuv_export.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class ZUVProjectAttributeReader;
class WorkbenchOutlineView;
class QLabel;
class QMenu;

class ZUV_EXPORT WorkbenchGap {
  public:
    using Ptr = std::shared_ptr<WorkbenchGap>;
    static Ptr workbenchGapForContainer(ZUVProjectNode::Ptr container);
    explicit WorkbenchGap(ZUVProjectNode::Ptr container) : container_(std::move(container)) {}
    const ZUVProjectNode::Ptr &container() const { return container_; }
    // YES: the playlist runs longer than its "v0" content.
    bool gapUnder() const;
    // The duration column ('4') shows the gap's length; every other column is empty.
    std::string attributeForColumn(char column) const;

  private:
    ZUVProjectNode::Ptr container_;
};

// A row: a node or a gap (both empty for none).
struct WorkbenchItem {
    ZUVProjectNode::Ptr node;
    WorkbenchGap::Ptr gap;
    explicit operator bool() const { return node || gap; }
    const void *key() const { return node ? static_cast<const void *>(node.get()) : gap.get(); }
};

class ZUV_EXPORT WorkbenchController : public QAbstractItemModel {
    Q_OBJECT
  public:
    static constexpr const char *PasteboardType = "ZUVWorkbenchPasteboardType";
    static constexpr const char *LibraryContainerPasteboardType = "ZUVLibraryContainerPasteboardType";
    static constexpr const char *FileNamesPasteboardType = "text/uri-list";
    // Every category but playout time, sync points and file-system items.
    static constexpr uint32_t kEventCategories = 2045;
    // A column's model role: its one-character identifier or metadata key.
    static constexpr int IdentifierRole = Qt::UserRole + 1;

    explicit WorkbenchController(ZUVProjectClient::Ptr project, QObject *parent = nullptr);
    ~WorkbenchController() override;
    // Registers with the event bus, builds the columns (the standard ones and
    // one per metadata field) and shows the rows. Called once by the owner.
    virtual void awakeFromNib();

    WorkbenchOutlineView *outlineView() const { return outlineView_; }
    void setOutlineView(WorkbenchOutlineView *view) { outlineView_ = view; }
    const ZUVProjectClient::Ptr &project() const { return project_; }
    // The status lines (the item count, the selection's duration), in the skin's first text colour.
    void setItemsLabel(QLabel *label);
    void setSecondaryItemsLabel(QLabel *label);
    QLabel *itemsLabel() const;

    // ---- hooks for the subclasses (defaults: an empty tree, no drops) ----------------------------------
    virtual WorkbenchItem childOfItem(int index, const WorkbenchItem &item) const;
    virtual int numberOfChildrenOfItem(const WorkbenchItem &item) const;
    // Playlists only (node type 2); never a gap.
    virtual bool isItemExpandable(const WorkbenchItem &item) const;
    virtual bool shouldSelectItem(const WorkbenchItem &) const { return true; }
    // The cell's value for a role other than the plain value (colours, fonts, icons).
    virtual QVariant cellData(const std::string &, const WorkbenchItem &, int) const { return {}; }
    // A click on a row's cell before the outline selects: true takes it.
    virtual bool mouseDownOnColumn(const std::string &, const WorkbenchItem &, Qt::KeyboardModifiers) { return false; }
    virtual void clickedNode(const ZUVProjectNode::Ptr &) {}
    virtual void doubleClickedNode(const ZUVProjectNode::Ptr &) {}
    virtual void userSelectedItems() {}
    // The playlist that takes a drop on the item (none: no drop).
    virtual ZUVProjectNode::Ptr droppingContainerFromItem(const WorkbenchItem &) const { return nullptr; }
    virtual std::optional<std::string> dropTrackIdentifier() { return std::nullopt; }
    // Where a dropped item goes; for a node made from a file also appends it to the array.
    virtual void setParentInsertBefore(ZUVProjectNode::Ptr &, ZUVProjectNode::Ptr &, const ZUVProjectNode::Ptr &,
                                       const ZUVProjectNode::Ptr &, int, ZUVProjectAttributeReader *,
                                       ZUVProjectClient::NodeList *) {}
    // The window's services: nodes made from dropped files, the insert-into-the-past alert,
    // the placeholder question and the context menu.
    virtual void nodesFromFiles(const std::vector<std::string> &, const ZUVProjectNode::Ptr &,
                                const ZUVProjectNode::Ptr &, int, ZUVProjectClient::NodeList &) {}
    virtual void showInsertPastAlert() {}
    virtual bool shouldReplacePlaceholder(const ZUVProjectNode::Ptr &, const ZUVProjectNode::Ptr &) { return true; }
    virtual QMenu *contextMenuForPath(const std::string &, const ZUVProjectNode::Ptr &) { return nullptr; }
    virtual void zuvProjectEventOccured(const ZUVProjectEvent &event);
    virtual void updateVisibleNodes();

    // ---- rows ------------------------------------------------------------------------------------------
    WorkbenchItem itemForIndex(const QModelIndex &index) const;
    QModelIndex indexForNode(const ZUVProjectNode *node, int column = 0) const;
    // The rows shown, top down (expanded children included).
    std::vector<WorkbenchItem> visibleItems() const;
    std::vector<ZUVProjectNode::Ptr> selectedNodes() const;
    void invalidateNode(const ZUVProjectNode::Ptr &node);
    void updateInspectedNodes(const ZUVProjectClient::NodeList &nodes);
    void ensureNodeIsVisible(const ZUVProjectNode::Ptr &node);
    // The user changed the outline's selection.
    void outlineViewSelectionDidChange();
    int selectedNodeType() const { return selectedNodeType_; }
    bool multiLocked() const { return multiLocked_; }

    // ---- columns and cells -----------------------------------------------------------------------------
    struct Column {
        std::string identifier, title;
        int width = 0;
    };
    const std::vector<Column> &columns() const { return columns_; }
    int columnForIdentifier(const std::string &identifier) const;
    // The text of a cell ('0', '5' and 'A' are pictures: see imageForColumn).
    std::string stringValue(const std::string &identifier, const WorkbenchItem &item) const;
    QImage imageForColumn(const std::string &identifier, const WorkbenchItem &item) const;
    std::optional<QColor> codecColourForNode(const ZUVProjectNode &node) const;
    std::optional<QColor> frameRateColourForNode(const ZUVProjectNode &node) const;
    std::optional<QColor> aspectRatioColourForNode(const ZUVProjectNode &node) const;
    ZUVProjectTimecode::Ptr startOffsetForNode(const ZUVProjectNode &node) const;
    ZUVProjectTimecode::Ptr startTimeForNode(const ZUVProjectNode &node) const;
    ZUVProjectTimecode::Ptr endTimeForNode(const ZUVProjectNode &node) const;
    // Columns 'C' to 'F' show while the tracks "g0" to "g3" play infinite graphics.
    void showInfiniteTracks();
    const std::vector<std::string> &interestingAttributes() const { return interestingAttributes_; }

    // ---- status and search -----------------------------------------------------------------------------
    void setStatusText(const std::string &text, bool fromInspected);
    const std::string &statusText() const { return statusText_; }
    const std::string &inspectedStatusText() const { return inspectedStatusText_; }
    // The text shown by the labels.
    const std::string &shownStatusText() const { return inspectedStatusText_.empty() ? statusText_ : inspectedStatusText_; }
    void setSearch(const std::string &text);
    void updateSearch();
    const std::string &searchText() const { return searchText_; }

    // ---- drops -----------------------------------------------------------------------------------------
    // The outline's rows of a drag, as the workbench's own pasteboard carries them.
    static QByteArray rowsPasteboardData(const std::vector<int> &rows);
    static std::vector<int> rowsFromPasteboardData(const QByteArray &data);
    // Copy for a placeholder, move for a playlist's place, ignore otherwise; index −1 is a drop onto the item.
    Qt::DropAction validateDrop(const QMimeData &data, const WorkbenchItem &item, int &childIndex) const;
    virtual bool acceptDrop(const QMimeData &data, const WorkbenchItem &item, int childIndex);

    // ---- the model ------------------------------------------------------------------------------------
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    // Reloads every row (the outline expands them all again).
    void reloadData();

  protected:
    bool blockUpdate_ = false, multiLocked_ = false;
    bool setDraggedItemsStartTime_ = true, setStartTime_ = false, validateStartTime_ = false;
    int adjustChildrenForDragAndDrop_ = 0;
    int selectedNodeType_ = -1;
    std::vector<std::string> interestingAttributes_;
    std::vector<Column> columns_;
    QColor containerFill_, onAirText_, airedText_, gapOverText_, gapUnderText_, text1_, text3_;
    QFont defaultFont_, italicFont_;

  private:
    class Observer;
    struct Entry {
        WorkbenchItem item;
        const void *parent = nullptr;
        int row = 0;
    };
    const Entry *entryFor(const void *key) const;
    void takeStatusLine(QPointer<QLabel> &field, QLabel *label);
    QModelIndex makeIndex(const WorkbenchItem &item, const void *parent, int row, int column) const;
    void collectVisible(const QModelIndex &parent, std::vector<WorkbenchItem> &out) const;
    bool dropRows(const std::vector<int> &rows, const ZUVProjectNode::Ptr &container, int childIndex);

    ZUVProjectClient::Ptr project_;
    std::shared_ptr<Observer> observer_;
    QPointer<WorkbenchOutlineView> outlineView_;
    QPointer<QLabel> itemsLabel_, secondaryItemsLabel_;
    std::string statusText_, inspectedStatusText_, searchText_;
    // The rows handed out since the last reload, by their node or gap.
    mutable std::unordered_map<const void *, Entry> entries_;
};

class ZUV_EXPORT WorkbenchOutlineView : public ZUVOutlineView, public ZUVPreviewPanelItemList {
    Q_OBJECT
  public:
    explicit WorkbenchOutlineView(WorkbenchController *controller, QWidget *parent = nullptr);
    WorkbenchController *controller() const { return controller_; }
    // Receives the keys the outline does not take itself.
    void setKeyForwardView(QWidget *view) { keyForwardView_ = view; }
    // The outline's row (top down, expanded children counted) of an index and back.
    int rowForIndex(const QModelIndex &index) const;
    QModelIndex indexForRow(int row) const;
    std::vector<int> selectedRows() const;
    void selectRows(const std::vector<int> &rows);
    // With exactly one selected row: the nearest row above (below) that the controller lets select.
    void selectUp();
    void selectDown();
    // The resource files the preview panel shows: the selected plays', in row
    // order; the first play's row goes to `first` when given.
    std::vector<std::string> quickLookPaths(WorkbenchItem *first = nullptr) const;
    // Expands every row, as after a reload.
    void expandEverything();
    // Space: closes the shared preview panel when it shows, else, with a row
    // selected, gives it to this outline and shows it.
    void toggleQuickLook();
    // The thumbnail column's cell of the row holding the item, on the screen.
    QRect sourceRectForItem(const WorkbenchItem &item) const;
    // The picture a drag of the rows carries: their shown cells, always with
    // the thumbnail column ('0') first even where it is hidden.
    QImage dragImageForRows(const std::vector<int> &rows) const;

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void startDrag(Qt::DropActions supportedActions) override;
    // The selected plays' files, zooming from the first one's thumbnail cell.
    void collectPreviewItems(std::vector<QUrl> &items, QRect &sourceRect) override;

  private:
    void moveSelection(int step);
    WorkbenchController *controller_;
    QPointer<QWidget> keyForwardView_;
};
