// LibraryController and LibraryOutlineView: the operator's browser of the
// channel's repositories, one tab per kind (video, graphic, events,
// playlists, audio), each an outline of folders and files with metadata
// columns, a sort order, a search and the marking of clips that do not suit
// the channel.
//
// The controller is the outline's model over the repository trees; it keeps
// the folder lists per tab and follows the trees' changes through the event
// bus. Everything runs on the main thread; metadata events from the metadata
// worker are handed over without waiting.
#pragma once

#include "model/FileSystemItem.h"
#include "views/PlayoutPreviewView.h"
#include "views/ZUVPreviewPanel.h"
#include "guikit/ZUVSegmentedControl.h"
#include "guikit/ZUVTabView.h"
#include "platform/base/zuv_export.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QPointer>
#include "guikit/ZUVTableView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LibraryOutlineView;
class QMenu;
class ZUVProject;

class ZUV_EXPORT LibraryController : public QAbstractItemModel,
                                     public zuv::FileSystemRootItemDelegate,
                                     public ZUVTabViewDelegate,
                                     public ZUVSegmentedControlDelegate,
                                     public PlayoutPreviewViewDelegate {
    Q_OBJECT
  public:
    enum Tab { VideoTab = 0, GraphicTab = 1, EventsTab = 2, PlaylistsTab = 3, AudioTab = 4 };
    static constexpr int kBarButtonWidth = 30;

    explicit LibraryController(QObject *parent = nullptr);
    ~LibraryController() override;

    // ---- tabs and folders ----------------------------------------------------------------------
    static const std::vector<std::string> &typesForTabIndex(int tab);
    static const char *sortKeyForTabIndex(int tab);
    // The columns besides "name" that the tab shows, in order.
    static const std::vector<std::string> &columnsForTabIndex(int tab);
    // Every column identifier, "name" first: the model's columns.
    static const std::vector<std::string> &allColumns();
    std::vector<std::string> pathsForTabIndex(int tab) const;
    void setPathsForTabIndex(int tab, std::vector<std::string> paths);
    // The events folder (local to the machine).
    void setControlPath(std::string path) { controlPath_ = std::move(path); }
    // The program's own "Control" folder: shown first in the video tab once the
    // lists were built, when it exists. None unless the window sets it.
    const std::string &applicationControlFolder() const { return applicationControlFolder_; }
    // "Control" among the running program's resources.
    static std::string bundleControlFolder();
    void setApplicationControlFolder(std::string path) { applicationControlFolder_ = std::move(path); }
    std::vector<std::string> videoPathsWithControl(bool withControl) const;
    // The channel whose aspect, interlace and rate the clips are measured against.
    ZUVProject *project() const { return project_; }
    void setProject(ZUVProject *project) { project_ = project; }
    // Rebuilds the folder lists from the channel's repositories, registers
    // the roots, and with reload re-lists the operator's tab.
    void updateAllWithReload(bool reload, bool refresh);
    // The channel's format arrived: rows whose lengths were counted at
    // another frame rate are listed and read again.
    void channelFormatChanged();
    void cleanUpFolders();
    // Writes each tab's sort order to its defaults key.
    void saveState();
    // The item at the path, in every tab, asks for its metadata again and is redrawn.
    void refreshItemWithPath(const std::string &path);

    int currentTab() const { return currentTab_; }
    void selectTab(int tab);
    bool isEventsTab() const { return currentTab_ == EventsTab; }
    zuv::FileSystemRootItem::Ptr rootItemForPaths(const std::vector<std::string> &paths) const;
    std::vector<zuv::FileSystemRootItem::Ptr> currentRoots() const;
    void setAscendingSort(bool ascending);
    bool ascendingSort() const;
    // The bar under the outline: sort order (0), preview or events window (1), refresh (2).
    ZUVSegmentedControl *librarySegmentedControl() const { return librarySegmentedControl_; }
    void setLibrarySegmentedControl(ZUVSegmentedControl *control);
    // A bar of three push buttons in the parent, taken as the library's bar.
    ZUVSegmentedControl *makeSegmentedControl(QWidget *parent);
    // The sort button's picture after the first root's order.
    void updateSortStatus();
    // The middle button: the window opens the device-events window on the
    // events tab (the argument is true) and shows or hides the preview elsewhere.
    void setMiddleButtonAction(std::function<void(bool eventsTab)> action) { middleButtonAction_ = std::move(action); }
    void zuvSegmentedControl(ZUVSegmentedControl *control, ZUVSegmentedCell *clickedSegment, uint64_t withIndex,
                             bool buttonDown) override;
    // The search text (none when the field is empty). Matched on names it
    // applies at once; on a chosen column it applies once every file of the
    // tab has answered its metadata.
    void setSearch(std::optional<std::string> text);
    const std::optional<std::string> &search() const { return search_; }
    // The column chosen for the search; none until the operator picks one.
    const std::optional<std::string> &currentSearchField() const { return currentSearchField_; }
    // The menu of the shown columns, titled with their headers, each item's
    // data its index among all columns; the searched column is checked.
    std::unique_ptr<QMenu> searchFieldMenu();
    // Pops the column menu up at the point of the search field.
    void selectSearchFieldAtPoint(QWidget *field, const QPoint &point);
    // Searches the column of that index among all columns from now on.
    void selectSearchField(int column);
    // The search field's busy indicator: on while a search waits for metadata.
    void setSearchWaitingAction(std::function<void(bool waiting)> action) { searchWaiting_ = std::move(action); }
    // The search field's text: set to the shown tab's search ("" for none) when the tab changes.
    void setSearchTextAction(std::function<void(const std::string &)> action) { searchText_ = std::move(action); }
    // The search is the shown tab's first tree's.
    void updateSearchStatus();
    // The outline showing the controller (set by the outline itself) and its double-click action.
    LibraryOutlineView *libraryView() const;
    void setLibraryView(LibraryOutlineView *view);
    void setDoubleAction(std::function<void()> action);
    // The local preview under the library: told when the file it shows grows.
    PlayoutPreviewView *previewView() const;
    void setPreviewView(PlayoutPreviewView *view);
    // A point marked in the preview is kept in the file's metadata document.
    void previewChangedAttributeWithKey(PlayoutPreviewView &preview, const std::string &key) override;
    // A growing file's new metadata (the metadata client's notification, on
    // the main thread): every tree's item takes it, and the preview showing
    // that file makes its node again.
    void growingFileChanged(const std::string &path, const ZUVMovieAttributes &attributes);
    // A tab button was chosen: its tag is the tab.
    void tabView(ZUVTabView *tabView, ZUVTabButton *selectedTabButton) override;

    // ---- rows -------------------------------------------------------------------------------------
    zuv::FileSystemItem *itemForIndex(const QModelIndex &index) const;
    // The item's row as shown (invalid when it is not).
    QModelIndex indexForItem(zuv::FileSystemItem *item, int column) const;
    // Clips whose rate is not the channel's, in the video tab, are invalid.
    bool isValidFrameRate(zuv::FileSystemItem &item) const;
    std::optional<std::string> cellValue(const std::string &column, zuv::FileSystemItem *item);
    // The full paths of the valid items, in order.
    std::vector<std::string> draggedPaths(const std::vector<zuv::FileSystemItem *> &items) const;
    // "<name> <start as dd.mm.yyyy hh.mm.ss>" of a dropped schedule container; none when it is no node XML.
    static std::optional<std::string> proposedPlaylistName(const std::string &xml);
    // The caution or warning colour of a clip's aspect ratio, of its field
    // mode (in the codec column) on this channel; none when it suits.
    std::optional<QColor> aspectRatioColourForItem(zuv::FileSystemItem &item) const;
    std::optional<QColor> codecColourForItem(zuv::FileSystemItem &item) const;
    // The row's tool tip (when "libraryTooltips" is on): the file's facts and the channel's metadata of it.
    std::optional<std::string> toolTipForItem(zuv::FileSystemItem &item);

    // ---- drops: a schedule container dragged onto the playlists tab is saved as a playlist file ----
    // Copy on the playlists tab for a schedule container, else none.
    Qt::DropAction draggingOperation(const QMimeData *data) const;
    // The save panel: the chosen file for the proposed name in the folder, or
    // none when cancelled. The default is the desktop's save panel.
    using SavePanel = std::function<std::optional<std::string>(const std::string &folder, const std::string &name)>;
    void setSavePanel(SavePanel panel) { savePanel_ = std::move(panel); }
    // False refuses the drop; data that is no XML is accepted and ignored.
    bool performDragOperation(const QMimeData *data);

    // ---- the model --------------------------------------------------------------------------------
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
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

    void fileSystemRootItemItemMetadataChanged(zuv::FileSystemRootItem &root,
                                              const std::shared_ptr<zuv::FileSystemItem> &item) override;

    // Skin colours: normal text, caution, warning.
    QColor textColour() const { return text_; }
    QColor gapOverTextColour() const { return gapOverText_; }
    QColor gapUnderTextColour() const { return gapUnderText_; }

    // The selection changed: one file goes to the preview, one folder changes nothing, else the preview empties.
    void selectionDidChange(const std::vector<zuv::FileSystemItem *> &selected);

  public slots:
    void reload();
    // Files were added, removed or renamed on disk: the outline keeps the rows that stay selected.
    void itemsChanged();
    void itemLoadedMetadata(void *item);
    void loadedMetadata();

  private:
    class Observer;
    std::vector<zuv::FileSystemItem *> topItems() const;
    void updateForTab(int tab);
    // Lists every folder of the tab (asking every file for its metadata when a
    // column is chosen) behind the busy indicator; the search applies when the
    // last answer is in.
    void preloadWithMetadata();
    // The pending text and column reach every root of the tab.
    void applySearch();
    // The bar's middle picture after the tab, and the sort picture.
    void updateBarButtons();
    void setBarIcon(size_t button, const char *name);

    std::shared_ptr<Observer> observer_;
    QPointer<QObject> libraryView_;
    QPointer<QWidget> previewView_;
    uint64_t metadataObserver_ = 0;
    std::string controlPath_;
    std::string applicationControlFolder_;
    std::vector<std::string> paths_[5];
    int currentTab_ = VideoTab;
    bool showExtensions_ = true;
    bool refreshing_ = false;
    bool updated_ = false;
    // The process-wide frame rate when the rows were last listed.
    uint32_t listedFrameRate_ = ZUVProjectTimecode::currentFrameRate();
    ZUVProject *project_ = nullptr;
    QPointer<ZUVSegmentedControl> librarySegmentedControl_;
    std::function<void(bool)> middleButtonAction_;
    SavePanel savePanel_;
    std::optional<std::string> search_;
    std::optional<std::string> currentSearchField_;
    bool searchPending_ = false, searchFieldPending_ = false;
    std::function<void(bool)> searchWaiting_;
    std::function<void(const std::string &)> searchText_;
    QColor text_, gapOverText_, gapUnderText_;
};

// The outline: column visibility after the controller's tab, double click
// expands or collapses a folder and then runs the double-click action; Space
// shows the selected files in the shared preview panel, Ctrl-R reveals the
// selected file in the desktop's file viewer.
class ZUV_EXPORT LibraryOutlineView : public ZUVOutlineView, public ZUVPreviewPanelItemList {
    Q_OBJECT
  public:
    // How far from the view's left edge the preview panel's items zoom from.
    static constexpr int kQuickLookSourceInset = 23;

    explicit LibraryOutlineView(LibraryController *controller, QWidget *parent = nullptr);
    LibraryController *controller() const { return controller_; }
    // Shows the tab's columns only.
    void updateColumns();
    // Run after a double click on a row.
    void setDoubleAction(std::function<void()> action) { doubleAction_ = std::move(action); }
    // Expands the rows of the folders whose items are expanded, as after a reload.
    void autoExpandItems(const QModelIndex &parent = {});
    // Reloads the outline and selects again the rows whose files are still listed.
    void reloadKeepingSelection();
    // The full paths of the selected rows, top to bottom.
    std::vector<std::string> selectedPaths() const;
    // The selected rows' items, top to bottom.
    std::vector<zuv::FileSystemItem *> selectedItems() const;
    // The window's menu for a file ("Reveal in Finder", "Open", "Refresh"); the caller owns it.
    using ContextMenuSource = std::function<QMenu *(const std::string &path)>;
    void setContextMenuSource(ContextMenuSource source) { contextMenuSource_ = std::move(source); }
    // The menu for a point of the viewport: none outside a row.
    QMenu *menuForEvent(const QPoint &viewportPoint);

  protected:
    // The selected rows' files (a composition document's "Composition.qtz"), in
    // row order; they zoom from a square of one row height at the first selected row.
    void collectPreviewItems(std::vector<QUrl> &items, QRect &sourceRect) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    // Drops are the controller's.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

  public slots:
    // With one file selected: every file row of its folder (not at the top
    // level of a tab of one folder, where nothing stays selected); otherwise
    // every row.
    void selectAll() override;

  private:
    LibraryController *controller_;
    std::function<void()> doubleAction_;
    ContextMenuSource contextMenuSource_;
    std::vector<std::string> selectionPaths_;
};
