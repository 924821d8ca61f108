/*
 * Feeds the library panel from folder trees: a Qt item model whose rows are file system items of
 * the current tab, and the tree view that shows them. Project and metadata events arrive on other
 * threads, are queued to the main thread by the observer, and end there in model resets, row
 * updates or a search being applied. Indexes carry raw item pointers, so changes to paths, tab,
 * sorting or filter are wrapped in a model reset, after which the view restores columns and open
 * folders from the items. Searching is two-step: the text or column is marked pending, metadata
 * may be requested, and the filter is set when the answers are in. Dragging, previews and colours
 * depend on whether a clip's frame rate matches the channel's.
 */
#include "views/LibraryController.h"

#include "views/PlayoutPreviewView.h"
#include "platform/base/ZUVNotificationCenter.h"
#include "platform/base/ZUVStringHelpers.h"

#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/gui/ZUVFileViewer.h"
#include "network/ZUVGUIFolders.h"
#include "guikit/ZUVGUIResources.h"
#include "model/ZUVProject.h"
#include "model/ZUVProjectNode.h"
#include "model/ZUVProjectResource.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/base/ZUVXMLDocument.h"

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFont>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>


// Events of the bus, some from the metadata worker: handed to the main thread without waiting.
class LibraryController::Observer : public ZUVProjectEventObserver {
  public:
    explicit Observer(LibraryController *controller) : controller_(controller) {}
    // Taking the lock waits for an event that is being handled on another thread. Once this
    // returns, no new call can be posted to the controller, and calls already queued are discarded
    // by Qt when the object dies.
    void detach() {
        std::lock_guard lock(mutex_);
        controller_ = nullptr;
    }
    // Runs on the thread that raised the event. The lock is held while posting, so the controller
    // cannot be destroyed between the null test and invokeMethod: its destructor has to pass
    // through detach first.
    void zuvProjectEventOccured(const ZUVProjectEvent &event) override {
        std::lock_guard lock(mutex_);
        if (!controller_) return;
        switch (event.type()) {
        // After a connection the repositories may differ, so the folders are set up anew and
        // listed again. This is not marked as a refresh, so a refresh under way does not block it.
        case ZUVProjectEventChannelConnected:
            QMetaObject::invokeMethod(controller_, [c = controller_] { c->updateAllWithReload(true, false); },
                                      Qt::QueuedConnection);
            break;
        case ZUVProjectEventChannelFormat:
            QMetaObject::invokeMethod(controller_, [c = controller_] { c->channelFormatChanged(); },
                                      Qt::QueuedConnection);
            break;
        // Methods invoked by name must be known to the meta-object system; renaming one compiles
        // without complaint and fails at run time.
        case ZUVProjectEventFileSystemItems:
            QMetaObject::invokeMethod(controller_, "itemsChanged", Qt::QueuedConnection);
            break;
        case ZUVProjectEventFileSystemItemLoadedMetadata:
            // The item stays alive through its tree until the row is looked up by pointer.
            QMetaObject::invokeMethod(controller_, "itemLoadedMetadata", Qt::QueuedConnection,
                                      Q_ARG(void *, event.item().get()));
            break;
        case ZUVProjectEventFileSystemItemLoadedAllMetadata:
            QMetaObject::invokeMethod(controller_, "loadedMetadata", Qt::QueuedConnection);
            break;
        default: break;
        }
    }
    // The metadata client's notification of a growing file, posted on its worker.
    void movieMetadataChanged(const zuv::Notification &notification) {
        // The notification carries the file path under "filename" and the raw bytes of a
        // ZUVMovieAttributes under "attr". A notification that lacks either is ignored.
        const zuv::Value *path = notification.object.find("filename");
        const zuv::Value *record = notification.object.find("attr");
        if (!path || !path->isString() || !record || !record->data()) return;
        // The bytes are copied over a struct below, so a record of another size is dropped instead
        // of being read past its end or half filled.
        if (record->data()->size() != sizeof(ZUVMovieAttributes)) return;
        ZUVMovieAttributes attributes;
        // Copied byte by byte because the buffer need not be aligned for the struct, and because
        // the values must outlive the notification.
        memcpy(&attributes, record->data()->data(), sizeof(attributes));
        std::lock_guard lock(mutex_);
        if (!controller_) return;
        // Path and attributes are captured by value: the lambda runs later, on the main thread,
        // when the notification is gone.
        QMetaObject::invokeMethod(controller_, [c = controller_, file = path->toString(), attributes] {
            c->growingFileChanged(file, attributes);
        }, Qt::QueuedConnection);
    }

  private:
    // Guards controller_, which worker threads read and the controller's destructor clears through
    // detach.
    std::mutex mutex_;
    LibraryController *controller_;
};

namespace {

// The first type is what a drop on the playlists tab must contain, with the playlist's XML as its
// data. The second is what a drag out of that tab offers, a property list of file paths.
const char *const kContainerType = "ZUVScheduleContainerPasteboardType";
const char *const kLibraryContainerType = "ZUVLibraryContainerPasteboardType";

// Cuts at the last dot, so "news.late.xml" becomes "news.late". A dot in first place does not
// count, which keeps a name such as ".hidden" whole.
std::string withoutExtension(const std::string &name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Returns the part after the last dot in its original case. Unlike withoutExtension it accepts a
// leading dot, so ".plist" gives "plist"; without a dot the result is empty.
std::string extensionOf(const std::string &name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// The index of a rate among the channel rates (23.98, 24, 25, 29.97, 30, 50, 59.94, 60), by its whole part; -1 for none.
int rateIndex(double fps) {
    // The position in this table is the value compared with
    // ZUVProjectTimecode::currentFrameRate(), so the order must not change. The rate is truncated,
    // not rounded: 29.97 becomes 29 and gives 3, while 30 gives 4.
    static const int rates[] = {23, 24, 25, 29, 30, 50, 59, 60};
    const auto at = std::find(std::begin(rates), std::end(rates), int(fps));
    return at == std::end(rates) ? -1 : int(at - std::begin(rates));
}

// The constructor calls this once per colour and keeps the results, which saves a lookup by name
// for each cell drawn.
QColor skinColour(const char *name) {
    return ZUVGUIResources::sharedResources().colorWithName(name);
}

} // namespace

// The observer is shared because the event registry and the notification lambda hold it too; it
// can therefore outlive the controller, with its pointer cleared by detach.
LibraryController::LibraryController(QObject *parent)
    : QAbstractItemModel(parent), observer_(std::make_shared<Observer>(this)), text_(skinColour("Text1")),
      gapOverText_(skinColour("GapOverText")), gapUnderText_(skinColour("GapUnderText")) {
    ZUVProjectEvent::registerForEvents(observer_,
                                       ZUVProjectEventCategoryChannel | ZUVProjectEventCategoryFileSystemItems);
    metadataObserver_ = zuv::NotificationCenter::defaultCenter().addObserver(
        ZUVMovieMetadataChangedNotification,
        [observer = observer_](const zuv::Notification &notification) { observer->movieMetadataChanged(notification); });
}

// The sources of new calls are cut before the folders go: a preview that still points here loses
// its delegate, the notification is removed, and the observer is detached. Detaching before
// deregistering means an event that slips in between finds a null controller and does nothing.
LibraryController::~LibraryController() {
    if (PlayoutPreviewView *preview = previewView(); preview && preview->delegate() == this) preview->setDelegate(nullptr);
    zuv::NotificationCenter::defaultCenter().removeObserver(metadataObserver_);
    observer_->detach();
    ZUVProjectEvent::deregisterForEvents(observer_.get());
    cleanUpFolders();
}

// ---- tabs and folders ------------------------------------------------------------------------------------

const std::vector<std::string> &LibraryController::typesForTabIndex(int tab) {
    // Indexed by tab number, so the order of the lists must follow the tab constants. The file
    // types are given to the root items, which list by them; a tab outside 0 to 4 gets the empty
    // list.
    static const std::vector<std::string> types[5] = {
        {"mov", "mpg", "mpeg", "mpegts", "m4v", "dv", "mxf", "f4v", "avi", "mp4", "3gp", "mkv", "plist"},
        {"jscomposition", "qtz", "png", "jpg", "js", "composition"},
        {"plist", "js", "xml", "ocp"},
        {"xml", "fcpxml"},
        {"mp3", "m4a", "wav"},
    };
    static const std::vector<std::string> none;
    return tab >= 0 && tab < 5 ? types[tab] : none;
}

// Also indexed by tab number. saveState writes under these keys and setPathsForTabIndex reads them
// back, so a changed key loses the stored order.
const char *LibraryController::sortKeyForTabIndex(int tab) {
    static const char *const keys[5] = {"librarySortVideoAscending", "librarySortGraphicAscending",
                                        "librarySortEventAscending", "librarySortPlaylistAscending",
                                        "librarySortAudioAscending"};
    return tab >= 0 && tab < 5 ? keys[tab] : "";
}

// The names serve twice, as keys for valueForKey on an item and as identifiers of model columns.
// The events and playlists tabs get the empty list and so show the name alone.
const std::vector<std::string> &LibraryController::columnsForTabIndex(int tab) {
    static const std::vector<std::string> video = {"length",       "resolution", "aspectRatio", "codec",
                                                   "fps",          "audioChannels", "sizeOfFile", "dateModified",
                                                   "dateCreated",  "dateAdded",  "lastOpened",  "kind",
                                                   "tags"};
    static const std::vector<std::string> graphic = {"resolution", "sizeOfFile", "dateModified", "dateCreated",
                                                     "dateAdded",  "lastOpened", "kind",         "tags"};
    static const std::vector<std::string> audio = {"length",    "audioChannels", "sizeOfFile", "dateModified",
                                                   "dateCreated", "dateAdded",   "lastOpened", "kind",
                                                   "tags"};
    static const std::vector<std::string> none;
    return tab == VideoTab ? video : tab == GraphicTab ? graphic : tab == AudioTab ? audio : none;
}

// The model has the same 14 columns in every tab, "name" followed by the 13 of the video tab; the
// view hides those a tab doesn't use. This works because the graphic and audio lists are subsets
// of the video list. A column added to one of those alone would not exist in the model.
const std::vector<std::string> &LibraryController::allColumns() {
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> all{"name"};
        for (const auto &c : columnsForTabIndex(VideoTab))
            all.push_back(c);
        return all;
    }();
    return columns;
}

std::vector<std::string> LibraryController::pathsForTabIndex(int tab) const {
    return tab >= 0 && tab < 5 ? paths_[tab] : std::vector<std::string>{};
}

// Replaces the folders of one tab and creates their root items. The paths are stored here, while
// the roots are found again by path through rootItemWithPath.
void LibraryController::setPathsForTabIndex(int tab, std::vector<std::string> paths) {
    if (tab < 0 || tab >= 5) return;
    beginResetModel();
    paths_[tab] = std::move(paths);
    // The second argument is the value used when no order is stored: descending for audio,
    // ascending for the other tabs.
    const bool ascending = zuv::UserDefaults::standard().boolean(sortKeyForTabIndex(tab),
                                                                  tab != AudioTab); // audio has no registered value;
    const bool metadata = tab == VideoTab || tab == GraphicTab || tab == AudioTab;
    for (const std::string &path : paths_[tab]) {
        auto root =
            zuv::FileSystemRootItem::addRootItemWithPath(path, typesForTabIndex(tab), ascending, metadata, "name");
        // As delegate the controller hears of metadata changes through
        // fileSystemRootItemItemMetadataChanged. cleanUpFolders takes the delegate back, so both
        // must cover the same paths.
        root->setDelegate(this);
    }
    endResetModel();
}

// Builds the folders of the five tabs from scratch. With refresh set, a second request is ignored
// until loadedMetadata has ended the first; other callers pass false and get through regardless.
void LibraryController::updateAllWithReload(bool reload, bool refresh) {
    if (refresh && refreshing_) return;
    // Must come before the new paths are set: it finds the old roots by the old paths in order to
    // take the delegate from them.
    cleanUpFolders();
    // Set before the video paths are built, since videoPathsWithControl leaves out the control
    // folder until this flag is true.
    updated_ = true;
    // Remembered so that channelFormatChanged can tell a new frame rate from other format changes.
    listedFrameRate_ = ZUVProjectTimecode::currentFrameRate();
    std::vector<std::string> events;
    if (!controlPath_.empty()) events.push_back(controlPath_);
    for (const auto &p : ZUVProjectResource::workflowRepositories())
        events.push_back(p);
    setPathsForTabIndex(VideoTab, videoPathsWithControl(true));
    setPathsForTabIndex(GraphicTab, ZUVProjectResource::graphicRepositories());
    setPathsForTabIndex(EventsTab, events);
    setPathsForTabIndex(PlaylistsTab, ZUVGUIFolders::playlistsFolders());
    setPathsForTabIndex(AudioTab, ZUVProjectResource::audioRepositories());
    // Applied after the five tabs are set. A root is looked up by path alone, so where a folder is
    // listed under more than one tab, the current tab's file types must be the last ones set.
    updateForTab(currentTab_);
    updateSortStatus();
    refreshing_ = refresh;
    // Lists the visible tab's folders again, down through their descendants. The roots of the
    // other tabs are not refreshed here.
    if (reload) {
        for (const auto &root : currentRoots())
            root->refreshChildrenAndDescendents(true);
        this->reload();
    }
}

// Which clips count as playable depends on the channel's frame rate, so a new rate rebuilds the
// lists. A format change that keeps the rate leaves the rows, the selection and the open folders
// alone.
void LibraryController::channelFormatChanged() {
    if (ZUVProjectTimecode::currentFrameRate() != listedFrameRate_) updateAllWithReload(true, false);
}

std::string LibraryController::bundleControlFolder() {
    const auto bundle = zuv::Bundle::main();
    return bundle ? (std::filesystem::path(bundle->resourcePath()) / "Control").string() : std::string();
}

// The control folder goes first when it is used. Its place matters, since the first path stands
// for the whole tab when sort order and search text are read.
std::vector<std::string> LibraryController::videoPathsWithControl(bool withControl) const {
    std::vector<std::string> paths;
    std::error_code error;
    // The error_code overload returns false for a path that is missing or can't be read, where the
    // other overload could throw.
    if (withControl && updated_ && !applicationControlFolder_.empty() &&
        std::filesystem::is_directory(applicationControlFolder_, error))
        paths.push_back(applicationControlFolder_);
    for (const auto &p : ZUVProjectResource::videoRepositories())
        paths.push_back(p);
    return paths;
}

// Stores one sort order per tab, taken from its first folder; setAscendingSort gives the folders
// of a tab the same order. A tab without folders keeps the value stored earlier.
void LibraryController::saveState() {
    for (int tab = VideoTab; tab <= AudioTab; ++tab)
        if (const auto root = rootItemForPaths(paths_[tab]))
            zuv::UserDefaults::standard().set(sortKeyForTabIndex(tab), zuv::Value(root->ascendingSort()));
}

// Looks through the folders of the five tabs, not just the current one, as the same file can lie
// below several of them. A folder that doesn't know the path is skipped.
void LibraryController::refreshItemWithPath(const std::string &path) {
    for (const auto &paths : paths_)
        for (const std::string &folder : paths) {
            const auto root = zuv::FileSystemRootItem::rootItemWithPath(folder);
            const zuv::FileSystemItem::Ptr item = root ? root->itemForPath(path) : nullptr;
            if (!item) continue;
            item->refreshMetadata();
            const QModelIndex row = indexForItem(item.get(), 0);
            if (row.isValid()) emit dataChanged(row, row.siblingAtColumn(columnCount() - 1));
        }
}

// Requests are cancelled first, then the roots are released, then the paths forgotten; the roots
// can't be found once the paths are gone. A root whose delegate is no longer this controller is
// left as it is.
void LibraryController::cleanUpFolders() {
    zuv::FileSystemRootItem::cancelMetadataRequests();
    for (auto &paths : paths_)
        for (const std::string &path : paths)
            if (auto root = zuv::FileSystemRootItem::rootItemWithPath(path); root && root->delegate() == this)
                root->setDelegate(nullptr);
    // Rows come from the paths of the current tab, so emptying them needs a reset, which makes
    // views drop indexes that hold item pointers.
    beginResetModel();
    for (auto &paths : paths_)
        paths.clear();
    endResetModel();
}

// Sets file types and the metadata switch on a tab's roots again. Roots are looked up by path with
// no mention of a tab, so they may still carry the settings of another tab that lists the same
// folder.
void LibraryController::updateForTab(int tab) {
    const bool metadata = tab == VideoTab || tab == GraphicTab || tab == AudioTab;
    for (const std::string &path : pathsForTabIndex(tab))
        if (auto root = zuv::FileSystemRootItem::rootItemWithPath(path)) {
            root->setFileTypes(typesForTabIndex(tab));
            root->setMovieMetadata(metadata);
        }
}

// The tab number is stored first because currentRoots, and with it updateSearchStatus, works on
// currentTab_. The buttons are updated last, as their icons depend on the new tab and its sort
// order.
void LibraryController::selectTab(int tab) {
    beginResetModel();
    currentTab_ = tab;
    // Event and playlist files are shown without their extension; cellValue reads this flag.
    showExtensions_ = tab != EventsTab && tab != PlaylistsTab;
    updateForTab(tab);
    updateSearchStatus();
    endResetModel();
    updateBarButtons();
}

// The filter lives in the root items, so a tab comes back with the search it had. The first root
// speaks for the tab, and the search field is given its text, or an empty one.
void LibraryController::updateSearchStatus() {
    const auto roots = currentRoots();
    search_ = roots.empty() ? std::nullopt : roots.front()->searchFilter();
    if (searchText_) searchText_(search_.value_or(""));
}

// The first folder represents the whole list. The result is null when the list is empty or when no
// root is registered for that path.
zuv::FileSystemRootItem::Ptr LibraryController::rootItemForPaths(const std::vector<std::string> &paths) const {
    return paths.empty() ? nullptr : zuv::FileSystemRootItem::rootItemWithPath(paths.front());
}

// Paths without a registered root are skipped, so the result can be shorter than the path list.
// Callers must allow for an empty one.
std::vector<zuv::FileSystemRootItem::Ptr> LibraryController::currentRoots() const {
    std::vector<zuv::FileSystemRootItem::Ptr> roots;
    for (const std::string &path : pathsForTabIndex(currentTab_))
        if (auto root = zuv::FileSystemRootItem::rootItemWithPath(path)) roots.push_back(root);
    return roots;
}

// Sorting moves rows, so it happens inside a reset. The folders of the tab get the same order,
// which lets ascendingSort ask the first one alone.
void LibraryController::setAscendingSort(bool ascending) {
    beginResetModel();
    for (const auto &root : currentRoots())
        root->setAscendingSort(ascending);
    endResetModel();
    updateSortStatus();
}

void LibraryController::setLibrarySegmentedControl(ZUVSegmentedControl *control) {
    librarySegmentedControl_ = control;
    if (!control) return;
    control->setDelegate(this);
    updateBarButtons();
}

// Builds the bar with three segments: 0 sorts, 1 depends on the tab, 2 refreshes.
// zuvSegmentedControl acts on these same numbers.
ZUVSegmentedControl *LibraryController::makeSegmentedControl(QWidget *parent) {
    auto *control = new ZUVSegmentedControl(parent);
    control->setObjectName("librarySegmentedControl");
    ZUVSegmentedControl::Segments segments;
    const uint64_t flags[] = {ZUVSegmentLeftEnd, ZUVSegmentSeparator, ZUVSegmentSeparator | ZUVSegmentRightEnd};
    for (uint64_t segmentFlags : flags) {
        auto segment = ZUVSegmentedCell::create();
        segment->setWidth(kBarButtonWidth);
        segment->setFlags(segmentFlags);
        segment->setEnabled(true);
        segments.push_back(segment);
    }
    control->setSegments(segments);
    control->setStyle(2); // transparent on the dark bar
    control->setEnabled(true);
    // Must precede setBarIcon, which works on the stored control. It also sets the icons of
    // segments 0 and 1; the refresh icon doesn't change, so it is set once here.
    setLibrarySegmentedControl(control);
    setBarIcon(2, "StatusBarRefreshIcon");
    return control;
}

// Does nothing when there is no control or it has too few segments, so callers can update icons
// before the bar exists.
void LibraryController::setBarIcon(size_t button, const char *name) {
    ZUVSegmentedControl *control = librarySegmentedControl_;
    if (!control || control->segments().size() <= button) return;
    ZUVSegmentedCell *segment = control->segments()[button].get();
    segment->setIconName(name);
    control->setIconName(name, segment);
}

// On the events tab the middle button adds, elsewhere it reveals the file. The click handler
// passes the same isEventsTab answer to the action, so icon and effect agree.
void LibraryController::updateBarButtons() {
    setBarIcon(1, isEventsTab() ? "StatusBarAddIcon" : "StatusBarRevealUpIcon");
    updateSortStatus();
}

void LibraryController::updateSortStatus() {
    setBarIcon(0, ascendingSort() ? "StatusBarSortAscendingIcon" : "StatusBarSortDescendingIcon");
}

void LibraryController::zuvSegmentedControl(ZUVSegmentedControl *, ZUVSegmentedCell *, uint64_t withIndex,
                                            bool buttonDown) {
    if (buttonDown) return; // the release over the button acts
    // The middle action gets true on the events tab. Segment 2 asks for a refresh, and repeated
    // clicks are ignored while one is running.
    switch (withIndex) {
    case 0: setAscendingSort(!ascendingSort()); break;
    case 1:
        if (middleButtonAction_) middleButtonAction_(isEventsTab());
        break;
    case 2: updateAllWithReload(true, true); break;
    default: break;
    }
}

// The static cast holds because setLibraryView accepts nothing but a LibraryOutlineView. The
// result may be null, and callers test it.
LibraryOutlineView *LibraryController::libraryView() const {
    return static_cast<LibraryOutlineView *>(libraryView_.data());
}

void LibraryController::setLibraryView(LibraryOutlineView *view) {
    libraryView_ = view;
}

PlayoutPreviewView *LibraryController::previewView() const {
    return static_cast<PlayoutPreviewView *>(previewView_.data());
}

// The former preview is let go only if this controller is still its delegate, so one that has
// since been given to another owner is not disturbed. Null just removes the preview.
void LibraryController::setPreviewView(PlayoutPreviewView *view) {
    if (PlayoutPreviewView *old = previewView(); old && old != view && old->delegate() == this) old->setDelegate(nullptr);
    previewView_ = view;
    if (!view) return;
    view->setEditNodeInPlace(true);
    view->setDisplaysNode(true);
    view->setDelegate(this);
}

// An edit made in the preview is written to the file's metadata at once, for the one key that
// changed.
void LibraryController::previewChangedAttributeWithKey(PlayoutPreviewView &preview, const std::string &key) {
    preview.writeAttributeToMetadata(key);
}

// Updates the item in the trees first, then the preview if it plays this very file. The cast gives
// null for an empty preview or a node that is not a play, and then nothing is redrawn.
void LibraryController::growingFileChanged(const std::string &path, const ZUVMovieAttributes &attributes) {
    zuv::FileSystemRootItem::updateItem(path, attributes);
    PlayoutPreviewView *preview = previewView();
    if (!preview || path.empty()) return;
    const auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(preview->node());
    if (play && play->resourceFile() == path) preview->updateNode();
}

// The action is handed on and not kept, so it is lost unless a view has been set before.
void LibraryController::setDoubleAction(std::function<void()> action) {
    if (LibraryOutlineView *view = libraryView()) view->setDoubleAction(std::move(action));
}

// The tag of a tab button is the tab number that the tables above are indexed by.
void LibraryController::tabView(ZUVTabView *, ZUVTabButton *selectedTabButton) {
    if (selectedTabButton) selectTab(int(selectedTabButton->tag()));
}

// With no folders the answer is ascending, which gives the button an icon even on an empty tab.
bool LibraryController::ascendingSort() const {
    const auto roots = currentRoots();
    return roots.empty() || roots.front()->ascendingSort();
}

// An empty text means no search. The text is noted as pending here and reaches the roots in
// applySearch, either at once or after metadata has been loaded.
void LibraryController::setSearch(std::optional<std::string> text) {
    if (text && text->empty()) text.reset();
    // Worked out before search_ is overwritten. The roots are told when a search begins and when
    // it ends, but not when its text changes: going from "ab" to "abc" sets neither flag.
    const bool starts = !search_ && text, ends = search_ && !text;
    for (const auto &root : currentRoots()) {
        if (starts) root->reStoreExpanded(true);
        if (ends) root->reStoreExpanded(false);
    }
    search_ = std::move(text);
    searchPending_ = true;
    // A chosen column may be one of metadata: the files are asked first.
    if (search_ && currentSearchField_) return preloadWithMetadata();
    // Names need no metadata: the text applies at once.
    if (search_)
        for (const auto &root : currentRoots())
            root->preloadWithMetadata(false);
    applySearch();
}

// Offers the columns visible in the current tab and ticks the one the first root searches in.
// Without roots "name" is ticked.
std::unique_ptr<QMenu> LibraryController::searchFieldMenu() {
    auto menu = std::make_unique<QMenu>();
    const auto roots = currentRoots();
    const std::string searched = roots.empty() ? std::string("name") : roots.front()->searchField();
    const auto &all = allColumns();
    const auto &shown = columnsForTabIndex(currentTab_);
    for (size_t c = 0; c < all.size(); ++c) {
        // Column 0 is the name, which no tab's list contains, so it is let through without the
        // test.
        if (c > 0 && std::find(shown.begin(), shown.end(), all[c]) == shown.end()) continue;
        QAction *item = menu->addAction(headerData(int(c), Qt::Horizontal, Qt::DisplayRole).toString());
        item->setData(int(c));
        item->setCheckable(true);
        item->setChecked(all[c] == searched);
        // The column number is captured by value because the loop is over when the item is chosen.
        connect(item, &QAction::triggered, this, [this, c] { selectSearchField(int(c)); });
    }
    return menu;
}

// exec runs until the menu closes, so the menu can be owned locally. Passing the ticked action
// makes the menu open with that entry at the given point.
void LibraryController::selectSearchFieldAtPoint(QWidget *field, const QPoint &point) {
    const std::unique_ptr<QMenu> menu = searchFieldMenu();
    QAction *checked = nullptr;
    for (QAction *item : menu->actions())
        if (item->isChecked()) checked = item;
    menu->exec(field ? field->mapToGlobal(point) : point, checked);
}

// The column is pending until applySearch hands it to the roots. While a column is set, setSearch
// with a text goes through the metadata step as well, even if the column is the name.
void LibraryController::selectSearchField(int column) {
    if (column < 0 || column >= int(allColumns().size())) return;
    currentSearchField_ = allColumns()[size_t(column)];
    searchFieldPending_ = true;
    preloadWithMetadata();
}

void LibraryController::preloadWithMetadata() {
    // Turns the waiting indicator on; applySearch turns it off when the filter has been set.
    if (searchWaiting_) searchWaiting_(true);
    // Queued, so that the indicator shows before the trees are listed.
    QMetaObject::invokeMethod(this, [this] {
        const bool withMetadata = currentSearchField_.has_value();
        for (const auto &root : currentRoots())
            root->preloadWithMetadata(withMetadata);
        // Without roots no answer comes: the search applies now.
        if (currentRoots().empty()) loadedMetadata();
    }, Qt::QueuedConnection);
}

// ---- rows ------------------------------------------------------------------------------------------------

std::vector<zuv::FileSystemItem *> LibraryController::topItems() const {
    // A tab with one folder shows the folder's contents as top rows, a tab with several shows the
    // folders themselves. One folder with three clips gives three rows, two folders give two rows
    // whatever they hold. index, indexForItem and parent rely on this rule.
    std::vector<zuv::FileSystemItem *> items;
    const auto roots = currentRoots();
    if (roots.size() == 1) {
        const auto &root = roots.front();
        // The count is dropped: the call is made for its effect on the root before
        // filteredChildren is read.
        root->childCount();
        for (const auto &child : root->filteredChildren())
            items.push_back(child.get());
    } else {
        for (const auto &root : roots)
            items.push_back(root.get());
    }
    return items;
}

// The pointer stored by createIndex is not owned and is valid as long as the tree keeps the item.
// An invalid index, Qt's way to name the top level, gives null.
zuv::FileSystemItem *LibraryController::itemForIndex(const QModelIndex &index) const {
    return index.isValid() ? static_cast<zuv::FileSystemItem *>(index.internalPointer()) : nullptr;
}

// Tells whether a clip can run at the channel's rate; it decides on colours, selection, dragging
// and the length shown. Outside the video tab, and for folders, the answer is true.
bool LibraryController::isValidFrameRate(zuv::FileSystemItem &item) const {
    if (currentTab_ != VideoTab || item.isDirectory()) return true;
    const std::string name = item.relativePath();
    // A named property list passes without a rate. The length test excludes a file called just
    // ".plist", which has six characters.
    if (name.size() > 6 && name.ends_with(".plist")) return true;
    const ZUVMovieAttributes a = item.movieAttributes();
    // As long as the metadata has not arrived the rate is unknown and the clip counts as unfit;
    // the row is updated when it does.
    if (!(a.flags & ZUVMovieAttributesFPS)) return false;
    // A clip of 25 frames gives index 2 and fits when currentFrameRate() is 2. An unlisted rate
    // such as 48 gives -1 and never fits.
    const int index = rateIndex(a.fps());
    return index >= 0 && uint32_t(index) == ZUVProjectTimecode::currentFrameRate();
}

// Gives the text of one cell. A clip of the wrong rate shows dashes for its length, since the
// length is given as a timecode of the channel.
std::optional<std::string> LibraryController::cellValue(const std::string &column, zuv::FileSystemItem *item) {
    if (!item) return "/";
    if (column == "length" && !isValidFrameRate(*item)) return "--:--:--:--";
    std::optional<std::string> value = item->valueForKey(column);
    if (column == "name" && value) {
        // The plist extension is dropped in every tab, others just where extensions are hidden. On
        // the video tab "clip.mov" stays whole while "show.plist" becomes "show".
        if ((!showExtensions_ && !item->isDirectory()) || extensionOf(*value) == "plist")
            value = withoutExtension(*value);
        // Metadata is requested when the name cell is asked for, so rows a view hasn't asked about
        // cost nothing. The result comes back later as an event that updates the row.
        item->loadMovieMetadata(false);
    }
    return value;
}

// Null items and clips of the wrong rate are left out without a message, so a mixed selection
// drags just the fitting files.
std::vector<std::string> LibraryController::draggedPaths(const std::vector<zuv::FileSystemItem *> &items) const {
    std::vector<std::string> paths;
    for (zuv::FileSystemItem *item : items)
        if (item && isValidFrameRate(*item)) paths.push_back(item->fullPath());
    return paths;
}

// Reads the dropped XML as a node and joins its name and start time with a space. The time is
// written with dots, as colons are not allowed in file names on some systems. XML that can't be
// parsed or holds no node gives no name.
std::optional<std::string> LibraryController::proposedPlaylistName(const std::string &xml) {
    const zuv::XMLNodePtr document = zuv::parseXML(xml);
    if (!document) return std::nullopt;
    const ZUVProjectNode::Ptr node = ZUVProjectNode::nodeFromXML(*document);
    if (!node) return std::nullopt;
    const ZUVProjectTimecode::Ptr start = node->startTime();
    return node->name().value_or("") + " " +
           (start ? start->descriptionWithCalendarFormat("%d.%m.%Y %H.%M.%S") : std::string());
}

// Marks a clip whose aspect ratio differs from the channel's. No colour means that it fits or is
// not known, and data() then uses the normal text colour.
std::optional<QColor> LibraryController::aspectRatioColourForItem(zuv::FileSystemItem &item) const {
    const ZUVMovieAttributes a = item.movieAttributes();
    if (!(a.flags & ZUVMovieAttributesAspectRatio)) return std::nullopt;
    // Without a channel the clip is measured against a 4:3 channel without conversions.
    const bool wide = project_ && project_->is16to9Mode();
    // Value 1 clashes with a 16:9 channel, value 2 with a 4:3 one, value 0 with both. When the
    // channel converts that format the milder case applies: 2 on a 4:3 channel gives gapOverText_
    // with the 16:9 conversion active and gapUnderText_ without it.
    switch (a.aspectRatio) {
    case 0: return gapUnderText_;
    case 1:
        if (!wide) return std::nullopt;
        return project_->is4to3ConversionActive() ? gapOverText_ : gapUnderText_;
    case 2:
        if (wide) return std::nullopt;
        return project_ && project_->is16to9ConversionActive() ? gapOverText_ : gapUnderText_;
    default: return std::nullopt;
    }
}

// Derives the field order from frame rate, height and codec and compares it with the channel's.
// Height and rate must both be known, or there is no colour.
std::optional<QColor> LibraryController::codecColourForItem(zuv::FileSystemItem &item) const {
    const ZUVMovieAttributes a = item.movieAttributes();
    if ((a.flags & (ZUVMovieAttributesHeight | ZUVMovieAttributesFPS)) !=
        (ZUVMovieAttributesHeight | ZUVMovieAttributesFPS))
        return std::nullopt;
    // 0 interlaced upper field first, 1 lower field first, 2 progressive.
    uint32_t mode = 0;
    switch (int(a.fps())) {
    case 23: case 24: case 50: case 59: case 60: mode = 2; break;
    case 29: case 30: mode = a.height < 720 ? 1 : 0; break;
    // At 25 frames a DV codec gives 1; another codec, or one not yet known, gives 0.
    case 25: mode = (a.flags & ZUVMovieAttributesCodec) && ZUVProject::isDVCodec(a.codec) ? 1 : 0; break;
    default: break;
    }
    // Without a project the channel counts as mode 0. A clip at 50 frames has mode 2 and is then
    // coloured, a 25 frame clip that is not DV has mode 0 and is not.
    const uint32_t channel = project_ ? project_->interlaceMode() : 0;
    return mode != channel ? std::optional<QColor>(gapUnderText_) : std::nullopt;
}

// Tooltips can be switched off by a user default and are on when nothing is stored.
std::optional<std::string> LibraryController::toolTipForItem(zuv::FileSystemItem &item) {
    if (!zuv::UserDefaults::standard().boolean("libraryTooltips", true)) return std::nullopt;
    const bool valid = isValidFrameRate(item);
    std::string tip;
    // Each label brings its own line break and tabs, so the values line up in one column; a
    // missing value is shown as N/A.
    const auto line = [&](const char *label, const std::optional<std::string> &value) {
        tip += label;
        tip += value ? *value : std::string("N/A");
    };
    line("Name:\t\t", item.name());
    line("\nDuration:\t\t", valid ? item.length() : std::optional<std::string>("--:--:--:--"));
    line("\nDimension:\t", item.resolution());
    line("\nAspect:\t\t", item.aspectRatio());
    line("\nCodec:\t\t", item.codec());
    line("\nFPS:\t\t\t", item.fps());
    line("\nSize:\t\t\t", item.sizeOfFile());
    const std::optional<ZUVProjectFileMetadata> metadata =
        project_ ? project_->metadataForFile(item.fullPath()) : std::nullopt;
    if (metadata) {
        tip += "\n\nMetadata:";
        for (const auto &[key, value] : *metadata) {
            // Keys that begin with "zuv" are kept out of the tip.
            if (key.starts_with("zuv")) continue;
            std::string text;
            if (const auto *string = std::get_if<std::string>(&value)) text = *string;
            else if (const auto *attribute = std::get_if<ZUVProjectAttribute::Ptr>(&value); attribute && *attribute)
                text = (*attribute)->description();
            // Short keys need a second tab to reach the column: "title" with 5 characters gets
            // two, "description" with 11 gets one.
            tip += "\n" + key + ":" + (key.size() < 10 ? "\t\t" : "\t") + text;
        }
    }
    return tip;
}

// Drops are taken on the playlists tab alone, and just for data of the container type. The view's
// drag handlers and canDropMimeData ask this, so they agree.
Qt::DropAction LibraryController::draggingOperation(const QMimeData *data) const {
    return currentTab_ == PlaylistsTab && data && data->hasFormat(kContainerType) ? Qt::CopyAction : Qt::IgnoreAction;
}

// Saves a dropped playlist to a file the user names. True means that the drop was dealt with, not
// that a file was written: XML without a node, a cancelled panel and a failed write also return
// true.
bool LibraryController::performDragOperation(const QMimeData *data) {
    if (currentTab_ != PlaylistsTab || !data || !data->hasFormat(kContainerType)) return false;
    const std::string xml = data->data(kContainerType).toStdString();
    const std::optional<std::string> name = proposedPlaylistName(xml);
    if (!name) return true;
    const auto &folders = ZUVGUIFolders::playlistsFolders();
    // The last playlists folder is proposed; with none the panel gets an empty folder.
    const std::string folder = folders.empty() ? std::string() : folders.back();
    // When savePanel_ is set it takes the place of the dialog. Either way no value means that the
    // user cancelled.
    const std::optional<std::string> file = savePanel_ ? savePanel_(folder, *name) : [&]() -> std::optional<std::string> {
        QFileDialog panel(libraryView() ? static_cast<QWidget *>(libraryView_.data())->window() : nullptr,
                          QObject::tr("Save Playlist As..."), QString::fromStdString(folder));
        panel.setAcceptMode(QFileDialog::AcceptSave);
        panel.setNameFilter("*.xml");
        panel.setDefaultSuffix("xml");
        panel.selectFile(QString::fromStdString(*name));
        if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
        return panel.selectedFiles().first().toStdString();
    }();
    if (!file) return true;
    std::string error;
    // The dropped XML is written as it came, not rebuilt from the parsed node. A failed write goes
    // to the log.
    if (!zuv::replaceFileContents(*file, xml, &error))
        ZUVCSLog("Could not save the playlist %s: %s", file->c_str(), error.c_str());
    return true;
}

void LibraryController::selectionDidChange(const std::vector<zuv::FileSystemItem *> &selected) {
    PlayoutPreviewView *preview = previewView();
    if (!preview) return;
    // Clicking on a folder leaves the preview as it is, so one can browse without losing the clip.
    // No selection or several items empty it.
    if (selected.size() == 1 && selected.front()->isDirectory()) return;
    preview->setPath(selected.size() == 1 ? selected.front()->fullPath() : std::string());
}

// ---- the model ---------------------------------------------------------------------------------------------

QModelIndex LibraryController::index(int row, int column, const QModelIndex &parent) const {
    // The column limit is the fixed 14, not the number visible in the current tab.
    if (row < 0 || column < 0 || column >= int(allColumns().size())) return {};
    if (!parent.isValid()) {
        const auto top = topItems();
        return row < int(top.size()) ? createIndex(row, column, top[size_t(row)]) : QModelIndex();
    }
    zuv::FileSystemItem *item = itemForIndex(parent);
    // The item stays owned by its tree; the index gets the bare pointer, with which data() and the
    // other methods find it again.
    const zuv::FileSystemItem::Ptr child = item->childAtIndex(size_t(row));
    return child ? createIndex(row, column, child.get()) : QModelIndex();
}

QModelIndex LibraryController::indexForItem(zuv::FileSystemItem *item, int column) const {
    if (!item) return {};
    const auto top = topItems();
    // The top rows are tried first. In a tab with one folder their parent item is the root, but it
    // has no row of its own.
    if (const auto at = std::find(top.begin(), top.end(), item); at != top.end())
        return createIndex(int(at - top.begin()), column, item);
    const zuv::FileSystemItem::Ptr up = item->parent();
    if (!up) return {};
    // The filtered list is used, so row numbers match what a search leaves visible. An item that
    // is filtered out gets an invalid index.
    const auto &siblings = up->filteredChildren();
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == item) return createIndex(int(i), column, item);
    return {};
}

QModelIndex LibraryController::parent(const QModelIndex &child) const {
    zuv::FileSystemItem *item = itemForIndex(child);
    if (!item) return {};
    const zuv::FileSystemItem::Ptr up = item->parent();
    if (!up) return {};
    const auto top = topItems();
    // A top row has no parent in the model even if its item has one. Without this test a file of a
    // single-folder tab would name the root as parent, and Qt would look for a row that doesn't
    // exist.
    if (std::find(top.begin(), top.end(), item) != top.end()) return {};
    return indexForItem(up.get(), 0);
}

int LibraryController::rowCount(const QModelIndex &parent) const {
    // Children hang on column 0 alone, as Qt's tree models do by convention.
    if (parent.column() > 0) return 0;
    if (!parent.isValid()) return int(topItems().size());
    zuv::FileSystemItem *item = itemForIndex(parent);
    if (!item->isDirectory()) return 0;
    // The folder's contents are loaded when its rows are first asked for, so a large tree is not
    // read at once.
    item->loadChildren();
    return int(item->childCount());
}

int LibraryController::columnCount(const QModelIndex &) const {
    return int(allColumns().size());
}

// Answers without listing the folder, which keeps closed folders cheap; an empty folder therefore
// still has an arrow to open it.
bool LibraryController::hasChildren(const QModelIndex &parent) const {
    if (!parent.isValid()) return true;
    zuv::FileSystemItem *item = itemForIndex(parent);
    return item && item->isDirectory();
}

QVariant LibraryController::data(const QModelIndex &index, int role) const {
    zuv::FileSystemItem *item = itemForIndex(index);
    if (!item) return {};
    const std::string &column = allColumns()[size_t(index.column())];
    // cellValue and toolTipForItem are not const: asking for a name can start a metadata request.
    // The model's rows are not changed by it.
    auto *self = const_cast<LibraryController *>(this);
    if (role == Qt::DisplayRole) {
        const auto value = self->cellValue(column, item);
        return value ? QVariant(QString::fromStdString(*value)) : QVariant();
    }
    if (role == Qt::ForegroundRole) {
        const bool valid = isValidFrameRate(*item);
        if (column == "name") {
            // During a search folders are dimmed, so that the files found stand out from the path
            // that leads to them.
            if (search_ && item->isDirectory()) return QColor::fromRgbF(0.247f, 0.247f, 0.247f, 1.0f);
            return valid ? text_ : gapUnderText_;
        }
        // A wrong rate is marked on the name, fps and length cells; the other cells keep their own
        // rules.
        if ((column == "fps" || column == "length") && !valid) return gapUnderText_;
        if (column == "aspectRatio")
            if (const auto colour = aspectRatioColourForItem(*item)) return *colour;
        if (column == "codec")
            if (const auto colour = codecColourForItem(*item)) return *colour;
        return text_;
    }
    if (role == Qt::ToolTipRole) {
        const auto tip = self->toolTipForItem(*item);
        return tip ? QVariant(QString::fromStdString(*tip)) : QVariant();
    }
    if (role == Qt::BackgroundRole && column == "name") {
        if (const auto colour = item->finderLabelColor()) {
            // The file's label colour is laid behind the name at half opacity, so the text stays
            // readable.
            QColor label = QColor::fromRgbF(colour->red, colour->green, colour->blue);
            label.setAlphaF(0.5f);
            return label;
        }
    }
    // Files still being written are set in italics, in whichever column the font is asked for.
    if (role == Qt::FontRole && (item->movieAttributes().flags & ZUVMovieAttributesGrowing)) {
        QFont italic;
        italic.setItalic(true);
        return italic;
    }
    return {};
}

QVariant LibraryController::headerData(int section, Qt::Orientation orientation, int role) const {
    // The titles must have the order and number of allColumns(), and 14 below must follow if a
    // column is added. The search field menu takes its entries from here too.
    static const char *const titles[] = {"Name",         "Length",        "Resolution", "Aspect",   "Codec",
                                         "FPS",          "Audio",         "Size",       "Modified", "Created",
                                         "Added",        "Last Opened",   "Kind",       "Tags"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 14) return {};
    return QString::fromLatin1(titles[section]);
}

// The empty area takes drops. A clip of the wrong rate stays visible but can't be selected or
// dragged.
Qt::ItemFlags LibraryController::flags(const QModelIndex &index) const {
    zuv::FileSystemItem *item = itemForIndex(index);
    if (!item) return Qt::ItemIsDropEnabled;
    if (!isValidFrameRate(*item)) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList LibraryController::mimeTypes() const {
    return {QStringLiteral("text/uri-list"), QString::fromLatin1(kLibraryContainerType)};
}

QMimeData *LibraryController::mimeData(const QModelIndexList &indexes) const {
    std::vector<zuv::FileSystemItem *> items;
    // A selected row arrives as one index per column, so the same item comes several times and is
    // kept once.
    for (const QModelIndex &index : indexes) {
        zuv::FileSystemItem *item = itemForIndex(index);
        if (item && std::find(items.begin(), items.end(), item) == items.end()) items.push_back(item);
    }
    const std::vector<std::string> paths = draggedPaths(items);
    // Null tells Qt that there is nothing to drag, and no drag starts.
    if (paths.empty()) return nullptr;
    auto *mime = new QMimeData;
    if (currentTab_ == PlaylistsTab) {
        zuv::Value::Array list;
        for (const auto &p : paths)
            list.emplace_back(p);
        // Playlists leave as a property list of paths under their own type, files of the other
        // tabs as ordinary URLs that other programs understand.
        mime->setData(kLibraryContainerType, QByteArray::fromStdString(zuv::writeXMLPropertyList(list).value_or("")));
    } else {
        QList<QUrl> urls;
        for (const auto &p : paths)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
        mime->setUrls(urls);
    }
    return mime;
}

bool LibraryController::canDropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &) const {
    return draggingOperation(data) == Qt::CopyAction;
}

bool LibraryController::dropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &) {
    return performDragOperation(data);
}

// Redraws the whole row, since rate, codec and length can change the colours of several cells.
void LibraryController::fileSystemRootItemItemMetadataChanged(zuv::FileSystemRootItem &,
                                                              const std::shared_ptr<zuv::FileSystemItem> &item) {
    const QModelIndex first = indexForItem(item.get(), 0);
    if (first.isValid()) emit dataChanged(first, first.siblingAtColumn(columnCount() - 1));
}

// Rows are read from the trees when asked for, so an empty reset is enough to make the view fetch
// them again. It also runs the view's modelReset handler, which opens the remembered folders.
void LibraryController::reload() {
    beginResetModel();
    endResetModel();
}

void LibraryController::itemsChanged() {
    if (LibraryOutlineView *view = libraryView()) view->reloadKeepingSelection();
    else reload();
}

void LibraryController::itemLoadedMetadata(void *item) {
    // Only a row still shown is redrawn; its item is found by walking the rows, never dereferenced blind.
    std::function<QModelIndex(const QModelIndex &)> find = [&](const QModelIndex &parent) -> QModelIndex {
        for (int row = 0; row < rowCount(parent); ++row) {
            const QModelIndex at = index(row, 0, parent);
            if (at.internalPointer() == item) return at;
            zuv::FileSystemItem *candidate = itemForIndex(at);
            // children() is tested so that the search goes into folders already loaded; rowCount
            // would otherwise read each folder from disk.
            if (candidate->isDirectory() && candidate->children())
                if (QModelIndex inside = find(at); inside.isValid()) return inside;
        }
        return {};
    };
    const QModelIndex at = find({});
    if (at.isValid()) emit dataChanged(at, at.siblingAtColumn(columnCount() - 1));
}

// Ends a refresh, which lets the refresh button work again, and applies a waiting search once no
// metadata request is left.
void LibraryController::loadedMetadata() {
    refreshing_ = false;
    if (!searchPending_ && !searchFieldPending_) return;
    // The next all-loaded event brings the search back here.
    if (!ZUVMovieMetadataServer::hasPendingRequests()) applySearch();
}

// Hands the pending column and text to the roots in one reset. A part that isn't pending is left
// alone, so a new text keeps the column chosen before.
void LibraryController::applySearch() {
    beginResetModel();
    for (const auto &root : currentRoots()) {
        if (searchFieldPending_ && currentSearchField_) root->setSearchField(*currentSearchField_);
        if (searchPending_) root->setSearchFilter(search_);
    }
    // Cleared after the loop, because the same pending state has to reach each folder of the tab.
    searchPending_ = searchFieldPending_ = false;
    endResetModel();
    if (searchWaiting_) searchWaiting_(false);
}

// ---- the outline ---------------------------------------------------------------------------------------------

LibraryOutlineView::LibraryOutlineView(LibraryController *controller, QWidget *parent)
    : ZUVOutlineView(parent), controller_(controller) {
    // Comes before the connections below: setModel creates the selection model they refer to. As
    // the view connects its own reset handling here too, that runs before the handler that opens
    // folders again.
    setModel(controller);
    controller->setLibraryView(this);
    // The paths are kept at each change of selection, because after a reload the old items may be
    // gone. The preview follows through selectionDidChange.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        selectionPaths_ = selectedPaths();
        controller_->selectionDidChange(selectedItems());
    });
    setAcceptDrops(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setUniformRowHeights(true);
    // Double clicks are handled in mouseDoubleClickEvent; with Qt's own expansion on, a folder
    // would open and close again.
    setExpandsOnDoubleClick(false);
    zuv::FileSystemItem::setIconSize(int(sizeHintForRow(0) * 0.8), int(sizeHintForRow(0) * 0.8));
    // A reset closes the folders and can mean a new tab, so the columns are chosen again and the
    // folders opened from the state kept in their items.
    connect(controller, &QAbstractItemModel::modelReset, this, [this] {
        updateColumns();
        autoExpandItems();
    });
    // Open and closed are stored in the item, not in the view, and so outlast a reset.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        if (auto *item = controller_->itemForIndex(index)) item->setIsExpanded(true);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        if (auto *item = controller_->itemForIndex(index)) item->setIsExpanded(false);
    });
    updateColumns();
}

void LibraryOutlineView::updateColumns() {
    const auto &shown = LibraryController::columnsForTabIndex(controller_->currentTab());
    const auto &all = LibraryController::allColumns();
    // Starts at 1, so the name column stays visible in every tab.
    for (size_t c = 1; c < all.size(); ++c)
        setColumnHidden(int(c), std::find(shown.begin(), shown.end(), all[c]) == shown.end());
}

// Goes down just into folders marked as expanded; closed ones are not entered, so their contents
// are not loaded.
void LibraryOutlineView::autoExpandItems(const QModelIndex &parent) {
    for (int row = 0; row < model()->rowCount(parent); ++row) {
        const QModelIndex at = model()->index(row, 0, parent);
        zuv::FileSystemItem *item = controller_->itemForIndex(at);
        if (!item || !item->isDirectory() || !item->isExpanded()) continue;
        setExpanded(at, true);
        autoExpandItems(at);
    }
}

void LibraryOutlineView::reloadKeepingSelection() {
    // The paths taken when the selection last changed: the trees may have changed under the rows since.
    const std::vector<std::string> paths = selectionPaths_;
    // The reset drops the selection and runs the handler that opens the remembered folders. The
    // walk below needs that done, as it enters open folders alone.
    controller_->reload();
    // The rows shown again (the open folders' too) whose items have a remembered path.
    QItemSelection selection;
    std::function<void(const QModelIndex &)> visit = [&](const QModelIndex &parent) {
        for (int row = 0; row < model()->rowCount(parent); ++row) {
            const QModelIndex at = model()->index(row, 0, parent);
            zuv::FileSystemItem *item = controller_->itemForIndex(at);
            if (!item) continue;
            if (std::find(paths.begin(), paths.end(), item->fullPath()) != paths.end()) selection.select(at, at);
            if (item->isDirectory() && isExpanded(at)) visit(at);
        }
    };
    if (!paths.empty()) visit({});
    // Selecting fires the selection handler, which stores the paths found and updates the preview.
    // If none of the remembered files is visible, the selection stays empty.
    if (!selection.isEmpty())
        selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

std::vector<zuv::FileSystemItem *> LibraryOutlineView::selectedItems() const {
    QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows(0) : QModelIndexList();
    // Qt promises no order for selected rows. Sorting by position on screen gives callers the
    // items from top to bottom, so the first is the topmost.
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex &a, const QModelIndex &b) {
        return visualRect(a).top() < visualRect(b).top();
    });
    std::vector<zuv::FileSystemItem *> items;
    for (const QModelIndex &row : rows)
        if (zuv::FileSystemItem *item = controller_->itemForIndex(row)) items.push_back(item);
    return items;
}

std::vector<std::string> LibraryOutlineView::selectedPaths() const {
    std::vector<std::string> paths;
    for (zuv::FileSystemItem *item : selectedItems())
        paths.push_back(item->fullPath());
    return paths;
}

// No menu comes up over the empty area or without a menu source. The caller takes ownership of the
// result, and contextMenuEvent deletes it after use.
QMenu *LibraryOutlineView::menuForEvent(const QPoint &viewportPoint) {
    zuv::FileSystemItem *item = controller_->itemForIndex(indexAt(viewportPoint));
    return item && contextMenuSource_ ? contextMenuSource_(item->fullPath()) : nullptr;
}

void LibraryOutlineView::contextMenuEvent(QContextMenuEvent *event) {
    // indexAt expects viewport coordinates, which start below the header, so the global position
    // is mapped to the viewport and not to the view.
    std::unique_ptr<QMenu> menu(menuForEvent(viewport()->mapFromGlobal(event->globalPos())));
    if (!menu) return;
    menu->exec(event->globalPos());
    event->accept();
}

void LibraryOutlineView::dragEnterEvent(QDragEnterEvent *event) {
    dragMoveEvent(event);
}

void LibraryOutlineView::dragMoveEvent(QDragMoveEvent *event) {
    // The answer depends on tab and data, not on the row under the pointer, so the base class with
    // its row rules is not asked.
    const Qt::DropAction action = controller_->draggingOperation(event->mimeData());
    if (action == Qt::IgnoreAction) return event->ignore();
    event->setDropAction(action);
    event->accept();
}

void LibraryOutlineView::dropEvent(QDropEvent *event) {
    // The test is repeated at the drop, since it is this call that saves the file. Cancelling the
    // save panel still counts as an accepted drop.
    if (controller_->draggingOperation(event->mimeData()) != Qt::CopyAction ||
        !controller_->performDragOperation(event->mimeData()))
        return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void LibraryOutlineView::mouseDoubleClickEvent(QMouseEvent *event) {
    const QModelIndex at = indexAt(event->position().toPoint());
    // Folders open and close at column 0, so the index is moved there; a double click on another
    // cell of the row works too.
    if (at.isValid() && model()->hasChildren(at)) setExpanded(at.siblingAtColumn(0), !isExpanded(at.siblingAtColumn(0)));
    ZUVOutlineView::mouseDoubleClickEvent(event);
    // The action runs last, after the base class has handled the click, and for folders as well as
    // files.
    if (at.isValid() && doubleAction_) doubleAction_();
}

void LibraryOutlineView::keyPressEvent(QKeyEvent *event) {
    // Space opens or closes the preview panel, which is told whether there is something to show.
    if (event->key() == Qt::Key_Space) return ZUVPreviewPanel::sharedPreviewPanel()->toggleFor(this, !selectedItems().empty());
    // Ctrl+R reveals the topmost selected file. The key is used up even without a selection and
    // doesn't reach the base class.
    if (event->key() == Qt::Key_R && (event->modifiers() & Qt::ControlModifier)) {
        const std::vector<std::string> paths = selectedPaths();
        if (!paths.empty()) zuv::gui::revealInFileViewer(paths.front());
        return;
    }
    ZUVOutlineView::keyPressEvent(event);
}

void LibraryOutlineView::collectPreviewItems(std::vector<QUrl> &items, QRect &sourceRect) {
    for (zuv::FileSystemItem *item : selectedItems()) {
        std::string path = item->fullPath();
        // A composition document shows its composition.
        const std::string extension = zuv::lowercased(extensionOf(item->name()));
        // Such a document is a folder, so the path is led to the file inside: "a.composition"
        // becomes "a.composition/Composition.qtz".
        if (extension == "composition") path = (std::filesystem::path(path) / "Composition.qtz").string();
        items.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
        // The first item, the topmost one, sets the rectangle from which the panel grows; later
        // items find it filled. It is a square as high as the row.
        if (sourceRect.isNull()) {
            // Where the row's icon sits.
            const QRect row = visualRect(controller_->indexForItem(item, 0));
            const QPoint corner = viewport()->mapToGlobal(QPoint(kQuickLookSourceInset, row.top()));
            sourceRect = QRect(corner, QSize(row.height(), row.height()));
        }
    }
}

// With exactly one file selected, this selects the files of its folder. With none, several or a
// folder selected, the usual select all applies.
void LibraryOutlineView::selectAll() {
    const std::vector<zuv::FileSystemItem *> selected = selectedItems();
    if (selected.size() != 1 || selected.front()->isDirectory()) return ZUVOutlineView::selectAll();
    const QModelIndex folder = controller_->indexForItem(selected.front(), 0).parent();
    QItemSelection files;
    // The top level of a tab of one folder is no folder's row: nothing is selected there.
    if (folder.isValid())
        for (int row = 0; row < model()->rowCount(folder); ++row) {
            const QModelIndex at = model()->index(row, 0, folder);
            const zuv::FileSystemItem *item = controller_->itemForIndex(at);
            // Subfolders are left out, and so are clips of the wrong rate, which flags() makes
            // unselectable.
            if (item && !item->isDirectory() && (model()->flags(at) & Qt::ItemIsSelectable)) files.select(at, at);
        }
    selectionModel()->select(files, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}
