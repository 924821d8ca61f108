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

#include "FileSystemItem.h"
#include "ZUVTabView.h"
#include "zuv_export.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QPointer>
#include "ZUVTableView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LibraryOutlineView;
class PlayoutPreviewView;

class ZUV_EXPORT LibraryController : public QAbstractItemModel,
                                     public zuv::FileSystemRootItemDelegate,
                                     public ZUVTabViewDelegate {
    Q_OBJECT
  public:
    enum Tab { VideoTab = 0, GraphicTab = 1, EventsTab = 2, PlaylistsTab = 3, AudioTab = 4 };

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
    // Rebuilds the folder lists from the channel's repositories, registers
    // the roots, and with reload re-lists the operator's tab.
    void updateAllWithReload(bool reload, bool refresh);
    void cleanUpFolders();

    int currentTab() const { return currentTab_; }
    void selectTab(int tab);
    bool isEventsTab() const { return currentTab_ == EventsTab; }
    zuv::FileSystemRootItem::Ptr rootItemForPaths(const std::vector<std::string> &paths) const;
    std::vector<zuv::FileSystemRootItem::Ptr> currentRoots() const;
    void setAscendingSort(bool ascending);
    bool ascendingSort() const;
    void setSearch(std::optional<std::string> text);
    // The outline showing the controller (set by the outline itself) and its double-click action.
    LibraryOutlineView *libraryView() const;
    void setLibraryView(LibraryOutlineView *view);
    void setDoubleAction(std::function<void()> action);
    // The local preview under the library: told when the file it shows grows.
    PlayoutPreviewView *previewView() const;
    void setPreviewView(PlayoutPreviewView *view);
    // A growing file's new metadata (the metadata client's notification, on
    // the main thread): every tree's item takes it, and the preview showing
    // that file makes its node again.
    void growingFileChanged(const std::string &path, const ZUVMovieAttributes &attributes);
    // A tab button was chosen: its tag is the tab.
    void tabView(ZUVTabView *tabView, ZUVTabButton *selectedTabButton) override;

    // ---- rows -------------------------------------------------------------------------------------
    zuv::FileSystemItem *itemForIndex(const QModelIndex &index) const;
    // Clips whose rate is not the channel's, in the video tab, are invalid.
    bool isValidFrameRate(zuv::FileSystemItem &item) const;
    std::optional<std::string> cellValue(const std::string &column, zuv::FileSystemItem *item);
    // The full paths of the valid items, in order.
    std::vector<std::string> draggedPaths(const std::vector<zuv::FileSystemItem *> &items) const;
    // "<name> <start as dd.mm.yyyy hh.mm.ss>" of a dropped schedule container; none when it is no node XML.
    static std::optional<std::string> proposedPlaylistName(const std::string &xml);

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

    void fileSystemRootItemItemMetadataChanged(zuv::FileSystemRootItem &root,
                                              const std::shared_ptr<zuv::FileSystemItem> &item) override;

    // Skin colours: normal text, caution, warning.
    QColor textColour() const { return text_; }
    QColor gapUnderTextColour() const { return gapUnderText_; }

  public slots:
    void reload();
    // Files were added, removed or renamed on disk: the outline keeps the rows that stay selected.
    void itemsChanged();
    void itemLoadedMetadata(void *item);
    void loadedMetadata();

  private:
    class Observer;
    std::vector<zuv::FileSystemItem *> topItems() const;
    QModelIndex indexForItem(zuv::FileSystemItem *item, int column) const;
    void updateForTab(int tab);

    std::shared_ptr<Observer> observer_;
    QPointer<QObject> libraryView_;
    QPointer<QWidget> previewView_;
    uint64_t metadataObserver_ = 0;
    std::string controlPath_;
    std::vector<std::string> paths_[5];
    int currentTab_ = VideoTab;
    bool showExtensions_ = true;
    bool refreshing_ = false;
    std::optional<std::string> search_;
    QColor text_, gapOverText_, gapUnderText_;
};

// The outline: column visibility after the controller's tab, double click
// expands or collapses a folder and then runs the double-click action.
class ZUV_EXPORT LibraryOutlineView : public ZUVOutlineView {
    Q_OBJECT
  public:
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

  protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

  private:
    LibraryController *controller_;
    std::function<void()> doubleAction_;
    std::vector<std::string> selectionPaths_;
};
