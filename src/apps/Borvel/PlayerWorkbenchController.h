// Borvel's workbench: the outline beside the calendar that lists either
// today's playlists with their items (mode 1, each playlist closed by its gap
// row) or the focused playlist's items (mode 0), for one track at a time.
// Rows are coloured by their air status, the outline follows the running
// playout until the user scrolls or selects, playlist files from the library
// drop into a playlist and a playlist drags out as its node XML. The visible
// columns are kept in the window's state. PlayerWorkbenchOutlineView draws
// every playlist as one framed block behind its rows. Main thread only.
#pragma once

#include "views/WorkbenchController.h"
#include "guikit/ZUVSegmentedControl.h"
#include "platform/base/ZUVValue.h"

#include <QPointer>

#include <map>
#include <string>

class CommonWindowController;
class QAction;
class QMenu;

namespace zuv {
class UserDefaults;
}

class PlayerWorkbenchController : public WorkbenchController, public ZUVSegmentedControlDelegate {
    Q_OBJECT
  public:
    static constexpr const char *ScheduleContainerPasteboardType = "ZUVScheduleContainerPasteboardType";
    // The menu items of the columns: 2000 + the column's number; all shown, all hidden, the metadata.
    static constexpr int64_t kColumnTagBase = 2000, kShowAllColumnsTag = 2030, kHideAllColumnsTag = 2031,
                             kMetadataTag = 2032;
    enum Mode { FocusedPlaylist = 0, TodaysPlaylists = 1 };

    PlayerWorkbenchController(ZUVProjectClient::Ptr project, CommonWindowController *window, QObject *parent = nullptr);
    void awakeFromNib() override;

    // Before awakeFromNib: the defaults that playlist drops read (the standard ones unless set).
    void setUserDefaults(const zuv::UserDefaults *defaults) { defaults_ = defaults; }
    // The menu whose items (tags above) show and hide the columns.
    void setColumnsMenu(QMenu *menu) { columnsMenu_ = menu; }
    QMenu *columnsMenu() const { return columnsMenu_; }

    int mode() const { return mode_; }
    const std::string &visibleTrack() const { return visibleTrack_; }
    void setVisibleTrack(const std::string &track) { visibleTrack_ = track; }
    bool playoutSync() const { return playoutSync_; }
    bool infiniteTrack() const { return infiniteTrack_; }
    int adjustChildrenForDragAndDrop() const { return adjustChildrenForDragAndDrop_; }

    // The mode switch: the segment's index becomes the mode.
    void zuvSegmentedControl(ZUVSegmentedControl *control, ZUVSegmentedCell *segment, uint64_t index,
                             bool buttonDown) override;
    void scrollViewScrolledByUserAction();
    void userSelectedItems() override;
    void updateVisibleNodes() override;
    void doubleClickedNode(const ZUVProjectNode::Ptr &node) override;

    // ---- columns and state ----
    // A column identifier's number: '0' to '9' are 0 to 9, 'A' onward 10 onward.
    static int columnNumber(const std::string &identifier);
    // The column identifier that a menu item's tag names.
    static std::string columnIdentifierForTag(int64_t tag);
    void showMetadata(bool show);
    void setWorkbenchColumn(QAction &item, bool state);
    // The window's menu action: show all, hide all, the metadata or one column.
    void toggleWorkbenchColumn(QAction &item);
    bool isColumnVisible(const std::string &identifier) const;
    zuv::Value::Dictionary saveState() const;
    void restoreState(const zuv::Value::Dictionary &state);

    // ---- the tree ----
    WorkbenchItem childOfItem(int index, const WorkbenchItem &item) const override;
    int numberOfChildrenOfItem(const WorkbenchItem &item) const override;
    bool shouldSelectItem(const WorkbenchItem &item) const override;
    QVariant cellData(const std::string &identifier, const WorkbenchItem &item, int role) const override;
    // The item of the playlist's visible track at the index; past the last one its gap row.
    WorkbenchItem playNodeOfParent(const ZUVProjectNode::Ptr &parent, int index) const;
    int playNodesOfParent(const ZUVProjectNode::Ptr &parent) const;

    // ---- drag and drop ----
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool acceptDrop(const QMimeData &data, const WorkbenchItem &item, int childIndex) override;
    ZUVProjectNode::Ptr droppingContainerFromItem(const WorkbenchItem &item) const override;
    std::optional<std::string> dropTrackIdentifier() override { return visibleTrack_; }
    void setParentInsertBefore(ZUVProjectNode::Ptr &parent, ZUVProjectNode::Ptr &before, const ZUVProjectNode::Ptr &node,
                               const ZUVProjectNode::Ptr &container, int index, ZUVProjectAttributeReader *reader,
                               ZUVProjectClient::NodeList *nodes) override;
    void nodesFromFiles(const std::vector<std::string> &paths, const ZUVProjectNode::Ptr &container,
                        const ZUVProjectNode::Ptr &before, int index, ZUVProjectClient::NodeList &nodes) override;
    void showInsertPastAlert() override;
    bool shouldReplacePlaceholder(const ZUVProjectNode::Ptr &placeholder, const ZUVProjectNode::Ptr &with) override;
    QMenu *contextMenuForPath(const std::string &path, const ZUVProjectNode::Ptr &node) override;

    void zuvProjectEventOccured(const ZUVProjectEvent &event) override;

  private:
    ZUVProjectNode::Ptr trackOf(const ZUVProjectNode::Ptr &playlist) const;
    // The time the air status is judged against.
    ZUVProjectTimecode::Ptr referenceTime() const;
    QColor textColour(const std::string &identifier, const WorkbenchItem &item) const;
    void scrollPlayingNodeIntoView();
    void setColumnVisible(const std::string &identifier, bool visible);

    CommonWindowController *window_;
    const zuv::UserDefaults *defaults_ = nullptr;
    QPointer<QMenu> columnsMenu_;
    std::string visibleTrack_ = "v0";
    int mode_ = TodaysPlaylists;
    bool playoutSync_ = false, infiniteTrack_ = false;
    // Files dropped on a track other than "v0" go to its end.
    bool appendDroppedFiles_ = false;
    mutable std::map<std::string, WorkbenchGap::Ptr> gaps_;
    // The last child handed out, to walk a playlist's items in order.
    mutable ZUVProjectNode::Ptr lastRequestedParent_, lastReturnedChild_;
    mutable int lastRequestedIndex_ = -1;
};

class PlayerWorkbenchOutlineView : public WorkbenchOutlineView {
    Q_OBJECT
  public:
    explicit PlayerWorkbenchOutlineView(PlayerWorkbenchController *controller, QWidget *parent = nullptr);
    PlayerWorkbenchController *playerController() const { return controller_; }

    // The kit's background, the selected rows and a block per playlist from its row to its last item's.
    void drawBackgroundInClipRect(QPainter &painter, const QRectF &clip);
    void drawContainerBackground(QPainter &painter, const ZUVProjectNode::Ptr &playlist, int firstRow, int lastRow,
                                 const QRectF &nameRect);
    // With a playlist selected: every playlist; else every item beside the selected ones.
    void selectAll() override;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

  private:
    PlayerWorkbenchController *controller_;
};
