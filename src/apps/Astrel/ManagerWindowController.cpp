/*
 * Builds the operator's main window and keeps it in step with the live show and the channel. The
 * constructor makes the panes, then the menus that bind to them, then the control devices. Project
 * events come in through an observer and are passed to the handlers for layout, channel, engine
 * state and timecode. Layout runs through resizeComponents, which reads the dock statuses, the
 * timeline height and the live side and places the panes. A show document is read and checked
 * first, then replaces the live contents and schedule by requests to the project client. Window
 * state is a dictionary that saveWindowState writes and restoreWindowState reads under the same
 * keys.
 */
#include "apps/Astrel/ManagerWindowController.h"

#include "apps/Astrel/ImportEdgeController.h"

#include "apps/Astrel/ManagerLiveView.h"
#include "apps/Astrel/ManagerTimecodeDisplay.h"
#include "apps/Astrel/ManagerWBInterfaceController.h"
#include "platform/gui/ZUVWindowAdditions.h"

#include "apps/Astrel/ManagerPreferencesController.h"
#include "shell/SystemChecker.h"
#include "shell/TextSearchField.h"
#include "apps/Astrel/TemplateChooserController.h"
#include "apps/Astrel/TemplatePackageDownload.h"

#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVFileIO.h"
#include "guikit2/ZUVGK2Additions.h"
#include "guikit2/ZUVGK2Alert.h"
#include "core/cs/ZUVCoreServices.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectTrack.h"
#include "guikit/ZUVInspectorView.h"
#include "guikit/ZUVScrollView.h"
#include "guikit/ZUVTitleView.h"
#include "preview/gui/DeviceEventsWindowController.h"
#include "preview/devices/PlayoutEuMCTransportDevice.h"
#include "preview/devices/PlayoutKeyboardDevice.h"
#include "preview/gui/ZUVPlayoutKeyEvents.h"
#include "preview/devices/PlayoutMIDIDevice.h"
#include "preview/devices/PlayoutShuttlePro2Device.h"
#include "preview/devices/PlayoutVDCPDevice.h"
#include "model/ZUVProjectEvent.h"
#include "model/ZUVProjectMetadata.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectRTNode.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/base/ZUVXMLDocument.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QApplication>
#include <QEvent>
#include <QVBoxLayout>
#include <QScrollArea>
#include <cmath>
#include <functional>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPalette>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace {

// Walks the tree depth first and gathers the ids, the starting node's own included; nodes with an
// empty id are passed over but their children are still visited. openDocumentWithPath uses the set
// to tell which schedule entries refer to something the document contains.
void collectIds(const ZUVProjectNode &node, std::set<std::string> &ids) {
    if (!node.uid().empty()) ids.insert(node.uid());
    for (const ZUVProjectNode::Ptr &child : node.childNodes()) collectIds(*child, ids);
}

// The show document of a file: its root read as a live container, or none.
std::shared_ptr<ZUVProjectRTContainer> readShowDocument(const std::string &path) {
    // An unreadable file, text that does not parse and a root of another class all end in null.
    // Callers test for that before they touch the running show, so a bad file changes nothing.
    const std::optional<std::string> bytes = zuv::readFileBytes(path);
    if (!bytes) return nullptr;
    const zuv::XMLNodePtr root = zuv::parseXML(*bytes);
    if (!root) return nullptr;
    return std::dynamic_pointer_cast<ZUVProjectRTContainer>(ZUVProjectNode::nodeFromXML(*root));
}

QString documentsFolder() {
    return QString::fromStdString(zuv::folders::homeFolder() + "/Documents");
}

} // namespace

// The event registry is given a shared pointer, which the window controller cannot supply for
// itself because its lifetime is managed elsewhere. This small object stands in for it and passes
// events on. Its QPointer turns null when the controller is destroyed, so an observer that is
// still held somewhere then drops its events.
class ManagerWindowController::EventObserver : public ZUVProjectEventObserver {
  public:
    explicit EventObserver(ManagerWindowController *owner) : owner_(owner) {}
    void zuvProjectEventOccured(const ZUVProjectEvent &event) override {
        if (!owner_) return;
        owner_->zuvProjectEventOccured(event);
    }
    QPointer<ManagerWindowController> owner_;
};

// The library's trees are shared by every window of the program: a window
// taken down after its successor was made (after a lost channel) leaves them.
static int liveWindowControllers = 0;

// The order matters: buildWindow makes the docks and the workbench whose items buildMenus adds,
// and the docks can be bound to their menu items once the menus exist. The recent list is filled
// after the menu that shows it, and the preferences are applied after the devices, because
// setMappings does nothing without a keyboard device.
ManagerWindowController::ManagerWindowController() : CommonWindowController(new QMainWindow) {
    ++liveWindowControllers;
    observer_ = std::make_shared<EventObserver>(this);
    ZUVProjectEvent::registerForEvents(observer_, kEventCategories);
    const std::string metadata = zuv::folders::mapLibraryPath(kMetadataPath);
    struct stat info;
    // The metadata file is optional: where it does not exist or gives no sets, the project client
    // keeps the metadata it has.
    if (::stat(metadata.c_str(), &info) == 0)
        if (auto sets = ZUVProjectMetadata::metdadataFromContentsOfFile(metadata))
            projectClient()->setMetadata(std::move(*sets));
    buildWindow();
    buildMenus();
    zuv::gui::setInitialToolTipDelay(0.5);
    awakeFromNib();
    QMenuBar *bar = window()->menuBar();
    for (QAction *menu : bar->actions())
        if (menu->menu())
            for (ZUVGK2DockableView *dock : {inspectorDock_, libraryDock_, previewDock_, liveDock_}) {
                const int64_t tag = dock == inspectorDock_ ? kInspectorDockTag
                                    : dock == libraryDock_ ? kLibraryDockTag
                                    : dock == previewDock_ ? kPreviewDockTag
                                                           : kLiveDockTag;
                if (zuv::gk2::itemAtAnyLevelWithTag(*menu->menu(), tag)) dock->setMenuItemsWithTag(*menu->menu(), tag);
            }
    // Before any saved state: the timecode shows, docked in the channel's output pane.
    dockedTimecode_ = true;
    // Since dockedTimecode_ is already true, this call takes the docked branch and switches on the
    // timecode in the output panes; the floating panel is not opened.
    showTimecode(true);
    setItemState(kDockedTimecodeTag, true);
    setItemState(kShowTimelineTag, timelineShown_);
    buildDevices();
    // The stored list runs from newest to oldest, as applicationWillTerminate wrote it, and is
    // read in that order. Entries that are not strings are skipped, and reading stops adding once
    // the maximum is reached, so a longer stored list loses its oldest paths.
    const std::optional<zuv::Value> recent = zuv::UserDefaults::standard().object("recentItems");
    if (recent && recent->array())
        for (const zuv::Value &item : *recent->array())
            if (item.isString() && recentItems_.size() < kMaximumRecentItems) recentItems_.push_back(item.toString());
    populateRecentItems();
    // Passing false applies the stored preferences without the toggleLive step. It also settles
    // whether the live dock has something to show, which has to be known before a saved window
    // state is restored.
    updatedPreferencesDidShowPreview(false);
    setDocumentPath(std::nullopt);
}

ManagerWindowController::~ManagerWindowController() {
    // Deregistered first, so that no project event starts work on members that the following lines
    // take apart.
    if (observer_) ZUVProjectEvent::deregisterForEvents(observer_.get());
    // The library's trees stop watching their folders with the window.
    if (librarySearchField_) librarySearchField_->setDelegate(nullptr);
    if (libraryTabs_) libraryTabs_->setDelegate(nullptr);
    // The library goes before the shared file trees are cleaned up below, and after its delegates
    // were cut, so the search field and the tabs do not call into a controller that is gone.
    library_.reset();
    // The responder was given a plain pointer to the workbench in buildWorkbench. It has to be
    // cleared before the workbench is destroyed, or a list key of a device would reach a dead
    // object.
    if (keysResponder()) keysResponder()->setWbInterfaceController(nullptr);
    workbench_.reset();
    // With an old window and its successor both alive the count is 2: the old one lowers it to 1
    // and leaves the trees, and the successor's own end brings it to 0 and cleans them up.
    if (--liveWindowControllers == 0) zuv::FileSystemRootItem::cleanUp();
    if (timecodeTimer_) timecodeTimer_->stop();
    // The timeline outlives this controller while the window is taken down.
    if (timeline_) timeline_->setWindowController(nullptr);
    // The VDCP device's thread asks the main thread for clips: it ends before the show it reads.
    vdcpDevice_.reset();
}

// Gives null when there is no shared controller and also when the shared one is of another class,
// so callers have to check the result.
ManagerWindowController *ManagerWindowController::sharedManagerWindowController() {
    return dynamic_cast<ManagerWindowController *>(sharedWindowController());
}

// These names are also the object names that buildWindow gives the panes and that pane() searches
// for. A name changed here must be changed in the lookups by string as well, such as
// pane("timeline").
const std::vector<std::string> &ManagerWindowController::paneNames() {
    static const std::vector<std::string> names{"library",  "preview",   "live",     "inspector",
                                                "timeline", "workbench", "statusBar"};
    return names;
}

QWidget *ManagerWindowController::pane(const std::string &name) const {
    // The search goes down through the main window's children, which include the tool panels. The
    // result is null for an unknown name or without a window, and the layout code tests for it.
    return window() ? window()->findChild<QWidget *>(QString::fromStdString(name)) : nullptr;
}

// Creates the panes first and fills them later, because the docks wrap pane widgets and the
// contents depend on one another: the timecode display supplies the mode for the output views, and
// the inspector and library take the local preview.
void ManagerWindowController::buildWindow() {
    QMainWindow *w = window();
    w->resize(1280, 800);
    const auto skinGround = [](QWidget *widget) {
        // A plain QWidget does not paint a background of its own; with automatic filling on, it
        // uses the Window colour of its palette, which is the one role changed here.
        widget->setAutoFillBackground(true);
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, ZUVGUIKit2::windowBackgroundColor());
        widget->setPalette(palette);
    };
    content_ = new QWidget;
    content_->setObjectName("content");
    content_->installEventFilter(this);
    // The gaps between the panes show the window's own ground, the skin's.
    skinGround(content_);
    w->setCentralWidget(content_);
    std::map<std::string, QWidget *> panes;
    for (const std::string &name : paneNames()) {
        // The status bar draws the skin's bar; every other pane the skin's
        // window background wherever its view leaves room, docked or floating.
        QWidget *pane = name == "statusBar" ? new ZUVStatusBar : new QWidget;
        pane->setObjectName(QString::fromStdString(name));
        if (name != "statusBar") skinGround(pane);
        // The map holds plain pointers and the panes have no parent yet. The lines below give the
        // status bar, the four content panes and the two title panes their parents, which then own
        // them; a new pane name needs a parent there too.
        panes[name] = pane;
    }
    statusBar_ = panes["statusBar"];
    statusBar_->setParent(content_);
    controlController_ = new CommonControlController(statusBar_);
    controlController_->setParent(this);
    controlController_->engineStatus()->setObjectName("controlBar");
    titleView_ = new ZUVTitleView(content_);
    titleView_->setObjectName("titleView");
    for (const char *name : {"library", "inspector", "timeline", "workbench"}) panes[name]->setParent(content_);
    // Preview and live are children of the title view, not of the content. Their positions are
    // therefore relative to it, which is why resizeComponents converts their frames with the title
    // view's height.
    for (const char *name : {"preview", "live"}) panes[name]->setParent(titleView_);

    // Each dock floats in a tool panel of its own.
    const auto dock = [&](const char *name, QWidget *parentView) {
        // With the main window as parent and the Tool flag, the panel is a separate window that
        // stays with the main window and is destroyed along with it.
        auto *panel = new QWidget(w, Qt::Tool);
        panel->setObjectName(QString(name) + "Panel");
        auto *view = new ZUVGK2DockableView(panes[name], w, panel, parentView);
        view->setParent(this);
        view->awakeFromNib();
        view->setDelegate(this);
        return view;
    };
    libraryDock_ = dock("library", content_);
    inspectorDock_ = dock("inspector", content_);
    previewDock_ = dock("preview", titleView_);
    liveDock_ = dock("live", titleView_);
    for (ZUVGK2DockableView *pane : {previewDock_, liveDock_}) {
        pane->setResizeMode(ZUVGK2DockableView::KeepAspectRatio);
        pane->setMinSize(QSize(kPreviewMinimumWidth, kPreviewMinimumHeight));
    }
    liveDock_->setBackgroundColour();

    // The timecode display's own panel, used while it is not docked.
    timecodePanel_ = new QWidget(w, Qt::Tool);
    timecodePanel_->setObjectName("timecodePanel");
    timecodePanel_->setWindowTitle(tr("Timecode"));
    // The filter is how a click on the panel's close button is noticed. Code that closes the panel
    // itself takes the filter off first and puts it back afterwards.
    timecodePanel_->installEventFilter(this);
    auto *display = new ManagerTimecodeDisplay;
    display->setObjectName("mainTimecode");
    display->setDelegate(this);
    auto *panelLayout = new QVBoxLayout(timecodePanel_);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(display);
    timecodePanel_->setMinimumSize(kTimecodePanelMinimumWidth, kTimecodePanelMinimumHeight);
    timecodePanel_->resize(ManagerTimecodeDisplay::defaultSize());
    // Set before the output views are made, because both read their starting timecode mode from
    // this display a few lines below.
    mainTimecode_ = display;

    timecodeTimer_ = new QTimer(this);
    // Qt's default coarse timer may be off by about five percent, which at 40 ms is 2 ms per
    // frame. The interval is not set here: the timer stands still until startClock learns the
    // channel's format.
    timecodeTimer_->setTimerType(Qt::PreciseTimer);
    connect(timecodeTimer_, &QTimer::timeout, this, [this] { timecodeTick(); });

    auto *live = new QVBoxLayout(panes["live"]);
    live->setContentsMargins(0, 0, 0, 0);
    proxyPreview_ = new ProxyPreviewView;
    proxyPreview_->setObjectName("proxyPreview");
    proxyPreview_->setDelegate(this);
    // A capture device of the preferences goes on air in the live view, which holds it alone.
    proxyPreview_->setShowsCaptureDevices(false);
    // The control bar shows the buffer level; the pane's own bar stays hidden.
    proxyPreview_->setBufferVisible(false);
    proxyPreview_->setTimecodeMode(unsigned(mainTimecode_->mode()));
    live->addWidget(proxyPreview_);
    liveView_ = new ManagerLiveView;
    liveView_->setObjectName("liveView");
    liveView_->setBufferVisible(false);
    liveView_->setTimecodeMode(unsigned(mainTimecode_->mode()));
    liveView_->setMouseDownHandler([this] { proxyPreviewMouseDown(); });
    liveView_->stopCapture(); // the window's reading of the preferences gives the pane its source
    // The live view shares its pane with the proxy preview. It starts hidden with the proxy
    // showing, and showLiveSource later keeps the two from being shown together.
    liveView_->hide();
    live->addWidget(liveView_);
    auto *preview = new QVBoxLayout(panes["preview"]);
    preview->setContentsMargins(0, 0, 0, 0);
    playoutPreview_ = new PlayoutPreviewView;
    playoutPreview_->setObjectName("playoutPreview");
    // Passed as a function, so the responder is looked up at each call instead of being fixed
    // while the window is being built.
    playoutPreview_->setKeysResponderSource([this]() -> PlayoutKeyResponderProtocol * { return keysResponder(); });
    playoutPreview_->setProject(projectClient().get());
    if (keysResponder()) keysResponder()->setPreview(playoutPreview_);
    preview->addWidget(playoutPreview_);
    // From here on the timeline may report its height through setTimelineHeight, which runs the
    // layout. The docks, status bar, control controller and title view that the layout uses
    // without checks must therefore exist before this call.
    buildTimeline(panes["timeline"]);
    // The inspector and the library are handed playoutPreview_, so both have to be built after it.
    buildInspector(panes["inspector"]);
    buildLibrary(panes["library"]);
    buildWorkbench(panes["workbench"]);
}

void ManagerWindowController::buildWorkbench(QWidget *pane) {
    // The actions object is made first because the workbench controller takes a plain pointer to
    // it and does not own it. It has to last as long as the workbench uses it.
    workbenchActions_ = std::make_unique<ManagerWindowWorkbenchActions>(*this);
    workbench_ = std::make_unique<ManagerWBInterfaceController>(projectClient(), workbenchActions_.get(), pane);
    // The list keys of the operator's devices move the workbench's selection.
    if (keysResponder()) keysResponder()->setWbInterfaceController(workbench_.get());
}

// The chooser is made on first use and kept, so later calls bring the same window forward again
// instead of opening a second one.
TemplateChooserController *ManagerWindowController::openTemplateChooser() {
    if (!templateChooser_)
        templateChooser_ = std::make_unique<TemplateChooserController>(TemplatePackageDownload::defaultPackagePath());
    templateChooser_->show();
    templateChooser_->raise();
    templateChooser_->activateWindow();
    // Where the window system hands activation over later (or not at all, as
    // offscreen), the window acts as made key now.
    if (!templateChooser_->isActiveWindow()) templateChooser_->windowDidBecomeKey();
    return templateChooser_.get();
}

// Works like openTemplateChooser: made once from the same package path, then shown again, with
// windowDidBecomeKey called by hand where activation has not arrived by the time it is asked for.
ImportEdgeController *ManagerWindowController::importEdgeProject() {
    if (!importEdge_)
        importEdge_ = std::make_unique<ImportEdgeController>(TemplatePackageDownload::defaultPackagePath());
    importEdge_->show();
    importEdge_->raise();
    importEdge_->activateWindow();
    if (!importEdge_->isActiveWindow()) importEdge_->windowDidBecomeKey();
    return importEdge_.get();
}

ManagerPreferencesController *ManagerWindowController::showPreferences() {
    // A new preferences controller is made for each call, unlike the two windows above, which are
    // kept and shown again.
    auto *preferences = new ManagerPreferencesController(window());
    preferences->beginSheet();
    return preferences;
}

void ManagerWindowController::receivedProxyBinaryData(const std::vector<uint8_t> &data,
                                                      const std::string &contentType) {
    if (proxyPreview_) proxyPreview_->receivedBinaryData(data, contentType);
}

void ManagerWindowController::proxyPreviewViewReceivedSystemDiagnostics(ProxyPreviewView &view) {
    proxyPreviewReceivedSystemDiagnostics(view.systemDiagnostics().data(), view.systemDiagnostics().size());
}

// The timeline gets its project before its window controller and its slider before awakeFromNib.
// The member is set at the very end, so code that checks timeline_ sees no timeline while it is
// still being put together.
void ManagerWindowController::buildTimeline(QWidget *pane) {
    auto *timeline = new ManagerTimeline;
    timeline->setObjectName("managerTimeline");
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(timeline);
    timeline->setProject(projectClient());
    // Its content height comes back through setTimelineHeight.
    timeline->setWindowController(this);
    auto *slider = new ZUVSlider(timeline);
    slider->setObjectName("timelineSlider");
    slider->setSectionsString(kTimelineZoomSections);
    slider->setSectionsValue(kTimelineZoom);
    timeline->setSlider(slider);
    timelineSlider_ = slider;
    timeline->awakeFromNib();
    // The thumbnail's button of a live row plays, cues or skips through the key responder.
    timeline->titles()->setLiveNodeClick([this](const ZUVProjectNode::Ptr &node, Qt::KeyboardModifiers modifiers) {
        // The keyboard modifiers of the click are translated from Qt's flags into the responder's
        // own, so a click with a modifier is judged by the same flags as the responder's other
        // input.
        if (keysResponder()) keysResponder()->clickedMultiSelectionNode(node, playoutModifierFlags(modifiers));
    });
    timeline_ = timeline;
}

void ManagerWindowController::buildMenus() {
    QMenuBar *bar = window()->menuBar();
    auto add = [this](QMenu *menu, const QString &title, void (ManagerWindowController::*action)(),
                      QKeySequence shortcut = QKeySequence()) {
        QAction *item = menu->addAction(title);
        item->setShortcut(shortcut);
        // The member pointer is captured by value because the parameter is gone once the item is
        // made. With the controller as context, Qt drops the connection when the controller is
        // destroyed.
        connect(item, &QAction::triggered, this, [this, action] { (this->*action)(); });
        return item;
    };
    QMenu *file = bar->addMenu(tr("File"));
    add(file, tr("New Show"), &ManagerWindowController::newDocument, QKeySequence::New);
    add(file, tr("New Folder"), &ManagerWindowController::newFolder);
    add(file, tr("Open Show…"), &ManagerWindowController::openDocument, QKeySequence::Open);
    QMenu *recent = file->addMenu(tr("Open Recent"));
    zuv::gk2::setTag(*recent->menuAction(), kRecentDocumentsTag);
    // This item must stay the last in the submenu: populateRecentItems clears from the front until
    // one action is left and takes that one to be this.
    add(recent, tr("Clear Menu"), &ManagerWindowController::clearRecentDocuments);
    file->addSeparator();
    add(file, tr("Save"), &ManagerWindowController::saveDocument, QKeySequence::Save);
    add(file, tr("Save As…"), &ManagerWindowController::saveDocumentAs, QKeySequence::SaveAs);
    add(file, tr("Revert To Saved"), &ManagerWindowController::revertDocumentToSaved);
    file->addSeparator();
    QAction *preferences = file->addAction(tr("Preferences…"));
    preferences->setShortcut(QKeySequence::Preferences);
    // Connected by hand because showPreferences returns a pointer and so does not match the void
    // member function that the helper accepts.
    connect(preferences, &QAction::triggered, this, [this] { showPreferences(); });

    QMenu *view = bar->addMenu(tr("Window"));
    const auto tagged = [&](QMenu *menu, const QString &title, int64_t tag, void (ManagerWindowController::*action)()) {
        QAction *item = add(menu, title, action);
        // Qt flips the mark of a checkable item by itself when it is clicked. The handlers then
        // write the real state through setItemState, as showTimeline does, so mark and window
        // agree even when the change did not come from the menu.
        item->setCheckable(true);
        zuv::gk2::setTag(*item, tag);
        return item;
    };
    // The docks' items: each dock binds its tag (shown) and the next (docked).
    const auto dockItems = [&](const QString &title, int64_t tag, ZUVGK2DockableView *dock) {
        QAction *shown = view->addAction(tr("Show %1").arg(title));
        QAction *docked = view->addAction(tr("Dock %1").arg(title));
        for (QAction *item : {shown, docked}) item->setCheckable(true);
        zuv::gk2::setTag(*shown, tag);
        // The shown and docked items depend on neighbouring numbers. A new dock therefore needs
        // two free tags in a row, or its second item would answer to the tag of another one.
        zuv::gk2::setTag(*docked, tag + 1);
        connect(shown, &QAction::triggered, this, [dock] { dock->toggleVisible(nullptr); });
        connect(docked, &QAction::triggered, this, [dock] { dock->toggleDocked(nullptr); });
    };
    dockItems(tr("Inspector"), kInspectorDockTag, inspectorDock_);
    dockItems(tr("Library"), kLibraryDockTag, libraryDock_);
    dockItems(tr("Preview"), kPreviewDockTag, previewDock_);
    dockItems(tr("On Air"), kLiveDockTag, liveDock_);
    view->addSeparator();
    tagged(view, tr("Show Timecode"), kShowTimecodeTag, &ManagerWindowController::toggleTimecode);
    tagged(view, tr("Dock Timecode"), kDockedTimecodeTag, &ManagerWindowController::dockTimecode);
    tagged(view, tr("Show Timeline"), kShowTimelineTag, &ManagerWindowController::toogleTimeline);
    tagged(view, tr("Static Timeline Ruler"), kStaticRulerTag, &ManagerWindowController::toggleStaticTimeline);
    view->addSeparator();
    QMenu *layers = view->addMenu(tr("Hidden Layers"));
    zuv::gk2::setTag(*layers->menuAction(), kHiddenLayersTag);
    // The entries are brought up to date just before the submenu opens; channelConnected does the
    // same when a channel arrives with its tracks.
    connect(layers, &QMenu::aboutToShow, this,
            [this] { updateHiddenLayersMenuWithTag(kHiddenLayersTag, kHiddenLayerBaseTag); });
    view->addSeparator();
    add(view, tr("Save Layout Preset…"), &ManagerWindowController::saveWindowLayout);
    add(view, tr("Choose Layout Preset…"), &ManagerWindowController::restoreWindowLayout);
    add(view, tr("Reset Window Layout"), &ManagerWindowController::resetWindowLayout);
    // The workbench's items: docking (tag 1009) and the column menu (tags 2000 to 2032).
    if (workbench_) {
        view->addSeparator();
        QAction *dock = workbench_->dockAction();
        zuv::gk2::setTag(*dock, ManagerWBInterfaceController::kDockTag);
        view->addAction(dock);
        QMenu *columns = workbench_->columnsMenu();
        columns->setTitle(tr("Workbench Columns"));
        // The column actions carry their tag as data, and it is copied to where the search by tag
        // finds it. Separators have no data, which would read as 0, so they are left out.
        for (QAction *item : columns->actions())
            if (!item->isSeparator()) zuv::gk2::setTag(*item, item->data().toLongLong());
        view->addMenu(columns);
    }
}


// The inspector gives the local preview its tense and splits a clip where
// the preview stands.
void ManagerWindowController::buildInspector(QWidget *pane) { inspector_ = makeInspectorPane(pane, playoutPreview_); }

// The pane holds the tab bar of the repositories, the search field and the
// outline. The events tab is offered only when the events folder exists.
void ManagerWindowController::buildLibrary(QWidget *pane) {
    // The library gets its folders and preview before makeLibraryPane builds views on it. The tab
    // bar and the search field are remembered because the destructor has to cut their delegates
    // before the library goes.
    library_ = std::make_unique<LibraryController>();
    library_->setControlPath(SystemChecker::eventFolder());
    library_->setApplicationControlFolder(LibraryController::bundleControlFolder());
    library_->setPreviewView(playoutPreview_);
    // The window has one preview for the library and the inspection: a file
    // chosen in the library shows until a play is inspected in the workbench
    // or the timeline, which the preview then follows.
    if (playoutPreview_) playoutPreview_->setEditNodeInPlace(false);
    const LibraryPane views = makeLibraryPane(pane, *library_, kLibraryBarHeight);
    libraryTabs_ = views.tabs;
    librarySearchField_ = views.search;
    library_->setDoubleAction([this] {
        // The view is asked for when the double click happens, so the paths are those selected at
        // that moment; without a view nothing is done.
        if (LibraryOutlineView *view = libraryView()) doubleClickedLibraryItem(view->selectedPaths());
    });
    library_->setProject(projectClient().get());
    views.outline->setContextMenuSource(
        [this](const std::string &path) { return contextMenuForPath(path, nullptr); });
    // The bar under the outline: sort order, the device-events window on the
    // events tab (the preview elsewhere), refresh.
    ZUVSegmentedControl *bar = library_->makeSegmentedControl(pane);
    library_->setMiddleButtonAction([this](bool eventsTab) {
        if (!eventsTab) return togglePreview();
        if (projectClient()) DeviceEventsWindowController::initWithModalWindow(window(), *projectClient());
    });
    followResize(pane, [=] {
        // The bar leaves one pixel free above and below within its strip. If the strip were 22
        // high in a pane of 400, the bar would start at 379 and be 20 high, ending one pixel above
        // the bottom edge. The maximum keeps it from starting above a pane that is lower than the
        // strip.
        bar->setGeometry(4, std::max(0, pane->height() - kLibraryBarHeight + 1), 3 * LibraryController::kBarButtonWidth,
                         kLibraryBarHeight - 2);
    });
    // The channel's repositories are known once the window is made; a later
    // connection of the channel lists them again.
    library_->updateAllWithReload(false, false);
}

// The inspector, the library and the recent list are stored before the base class does its own
// part of the shutdown.
void ManagerWindowController::applicationWillTerminate() {
    if (inspector_) inspector_->saveState();
    if (library_) library_->saveState();
    zuv::Value::Array items;
    for (const std::string &path : recentItems_) items.emplace_back(path);
    zuv::UserDefaults::standard().set("recentItems", zuv::Value(std::move(items)));
    CommonWindowController::applicationWillTerminate();
}

void ManagerWindowController::networkClientIsReady(const ClientPtr &client) {
    // The base class goes first, as it takes over the new client, and the project client is asked
    // for after that.
    CommonWindowController::networkClientIsReady(client);
    std::shared_ptr<ZUVProjectRTContainer> container;
    if (loadMostRecent_ && !recentItems_.empty()) {
        container = readShowDocument(recentItems_.front());
        // The document becomes the current one only if it could be read. If the newest file is
        // missing or unreadable, the request below goes out with a null container and the path
        // stays as it was.
        if (container) setDocumentPath(recentItems_.front());
    }
    if (projectClient()) projectClient()->requestRealTimeContainer(container);
}

// ---- show documents --------------------------------------------------------------------------------------

bool ManagerWindowController::newDocumentWithConfirmation(bool confirmation, const std::string &actionMessage) {
    // Clears the live show and returns false when the operator cancels. Without a project or a
    // live container both counts are 0, so there is no question, nothing is deleted and the result
    // is still true; callers that need a live container have to check that themselves.
    const ZUVProjectClient::Ptr &project = projectClient();
    const auto live = project ? project->realTimeContainer() : nullptr;
    const ZUVProjectNode::Ptr contents = live ? live->contentsContainer() : nullptr;
    const ZUVProjectNode::Ptr schedule = live ? live->scheduleContainer() : nullptr;
    const size_t items = (contents ? contents->childNodeCount() : 0) + (schedule ? schedule->childNodeCount() : 0);
    // An empty show is replaced without asking. Two items in the contents and one scheduled entry
    // count as 3 and bring up the question.
    if (confirmation && items > 0) {
        auto alert = ZUVGK2Alert::alertWithMessageText(
            QString::fromStdString(actionMessage), "Ok", "Cancel", QString(),
            "This action will replace the current show, losing any changes in the process. Are you sure?",
            "replaceShow", 2);
        if (alert->runSheetModalForWindow(window()) == 0) return false;
    }
    // A schedule that is not null implies a project, so the pointer needs no check of its own. The
    // schedule is emptied before the contents because its entries refer to items there by id.
    if (schedule) project->requestDeleteNodes(schedule->childNodes());
    if (contents) project->requestDeleteNodes(contents->childNodes());
    return true;
}

void ManagerWindowController::newDocument() {
    // Cancelling leaves the show and its path untouched. Otherwise the new show starts with one
    // folder and without a path, so the next save asks for a file name.
    if (!newDocumentWithConfirmation(true, "New Show")) return;
    newFolder();
    setDocumentPath(std::nullopt);
}

void ManagerWindowController::newFolder() {
    const ZUVProjectClient::Ptr &project = projectClient();
    const auto live = project ? project->realTimeContainer() : nullptr;
    // Nothing is inserted until the channel's live container, with its contents, has been
    // received.
    if (!live || !live->contentsContainer()) return;
    project->requestInsertNode(ZUVProjectRTContainer::realTimeFolder(), live->contentsContainer(), nullptr, false,
                               false);
}

void ManagerWindowController::openDocument() {
    QFileDialog panel(window(), tr("Open Show"), documentsFolder());
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setLabelText(QFileDialog::Accept, tr("Open"));
    panel.setNameFilter("*.xml");
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
    openDocumentWithPath(panel.selectedFiles().first().toStdString(), "Open Show");
}

// Replaces the running show with the one in the file. The file is read and the live containers are
// checked before the question is asked, because after the confirmation the old contents are
// requested to be deleted. False means that the show was not replaced.
bool ManagerWindowController::openDocumentWithPath(const std::string &path, const std::string &actionMessage) {
    const std::shared_ptr<ZUVProjectRTContainer> document = readShowDocument(path);
    if (!document) return false;
    const ZUVProjectClient::Ptr project = projectClient();
    const auto live = project ? project->realTimeContainer() : nullptr;
    if (!live || !live->contentsContainer() || !live->scheduleContainer()) return false;
    if (!newDocumentWithConfirmation(true, actionMessage)) return false;

    const ZUVProjectNode::Ptr contents = document->contentsContainer();
    const ZUVProjectNode::Ptr schedule = document->scheduleContainer();
    if (contents) {
        project->updateRealtimeMetadata({contents}, true);
        std::set<std::string> ids;
        // The ids are gathered while the items still hang in the document; after the removal below
        // the walk would find little more than the container itself.
        collectIds(*contents, ids);
        // A copy of the list is needed, since remove() changes the child list that would otherwise
        // be looped over. The items are detached from the document before the live container takes
        // them.
        const ZUVProjectClient::NodeList items = contents->childNodes();
        for (const ZUVProjectNode::Ptr &item : items) item->remove();
        // The contents are requested ahead of the schedule entries, so that what an entry refers
        // to is already on its way when the entry follows.
        if (!items.empty()) project->requestInsertNodes(items, live->contentsContainer(), nullptr, false, false);
        if (schedule) {
            ZUVProjectClient::NodeList entries;
            for (const ZUVProjectNode::Ptr &entry : schedule->childNodes()) {
                const auto *scheduled = dynamic_cast<const ZUVProjectRTNode *>(entry.get());
                // An entry is kept only if the document contains what it refers to. With items a
                // and b in the contents and entries for a, b and x, the entry for x is dropped.
                if (scheduled && ids.count(scheduled->referenceNode())) entries.push_back(entry);
            }
            // Removed in a second loop, because taking entries out while walking the schedule's
            // children would disturb that walk.
            for (const ZUVProjectNode::Ptr &entry : entries) entry->remove();
            if (!entries.empty())
                project->requestInsertNodes(entries, live->scheduleContainer(), nullptr, false, false);
        }
    }
    setDocumentPath(path);
    return true;
}

void ManagerWindowController::revertDocumentToSaved() {
    // Goes the same way as opening, so the operator is asked before the changes are lost. A show
    // without a path has nothing to go back to, and nothing happens.
    if (documentPath_) openDocumentWithPath(*documentPath_, "Revert To Saved Show");
}

// Tells whether the show may be saved now, and explains to the operator why not. Without a live
// schedule nothing can be on air, so the answer is true.
bool ManagerWindowController::validateSave() {
    const ZUVProjectClient::Ptr &project = projectClient();
    const auto live = project ? project->realTimeContainer() : nullptr;
    if (!live || !live->scheduleContainer()) return true;
    const ZUVProjectNode::Ptr contents = live->contentsContainer();
    for (const ZUVProjectNode::Ptr &entry : live->scheduleContainer()->childNodes()) {
        const auto *scheduled = dynamic_cast<const ZUVProjectRTNode *>(entry.get());
        if (!scheduled || !contents) continue;
        const ZUVProjectNode::Ptr item = contents->findNodeWithId(scheduled->referenceNode());
        // An entry whose item is no longer in the contents has no status to ask for and does not
        // stand in the way of saving.
        if (!item) continue;
        // The status is asked for the pair of entry and item, since one item may be scheduled more
        // than once and the entries can be in different states.
        const ZUVLiveNodeStatus status = live->statusForScheduledNode(scheduled, *item);
        if (status == 3 || status == 4) {
            auto alert = ZUVGK2Alert::alertWithMessageText(
                "You cannot current save this show", "Ok", QString(), QString(),
                "There are currently items on air. Please ensure that all items are off air, then save again.",
                std::string(), 0);
            alert->runSheetModalForWindow(window());
            return false;
        }
    }
    return true;
}

// Saving without a path goes through saveDocumentAs, which sets one and calls back here. The show
// is tested again on that second pass, as playback may have started while the file panel was open.
void ManagerWindowController::saveDocument() {
    if (!validateSave()) return;
    if (!documentPath_) {
        saveDocumentAs();
        return;
    }
    const ZUVProjectClient::Ptr &project = projectClient();
    const auto live = project ? project->realTimeContainer() : nullptr;
    if (!live) return;
    // Through a temporary file: a failed save leaves the earlier document as it was.
    if (!project->saveNode(*live, *documentPath_)) return;
    // Reached only after a successful write, so a failed save does not move the file to the front
    // of the recent list.
    updateRecentItemsWithFile(*documentPath_);
}

void ManagerWindowController::saveDocumentAs() {
    if (!validateSave()) return;
    QFileDialog panel(window(), tr("Save Show As..."), documentsFolder());
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setLabelText(QFileDialog::Accept, tr("Save"));
    panel.setNameFilter("*.xml");
    panel.setDefaultSuffix("xml");
    panel.selectFile("New Show");
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
    // The path must be set before saveDocument is called; without one it would come straight back
    // here and open the panel again.
    setDocumentPath(panel.selectedFiles().first().toStdString());
    saveDocument();
}

// The single place where the current path changes, so that the title and the recent list follow
// it. An empty optional means an untitled show and leaves the recent list alone.
void ManagerWindowController::setDocumentPath(const std::optional<std::string> &path) {
    documentPath_ = path;
    if (path) {
        if (window()) window()->setWindowFilePath(QString::fromStdString(*path));
        updateRecentItemsWithFile(*path);
    }
    updateWindowTitle();
}

void ManagerWindowController::updateWindowTitle() {
    // Everything up to the last dot counts as the name: a file Evening.v2.xml on a channel named A
    // gives the title "Evening.v2 [A]".
    QString name = documentPath_ ? QFileInfo(QString::fromStdString(*documentPath_)).completeBaseName()
                                 : QStringLiteral("Untitled");
    // Both values are filled in by one call. With two calls in a row, a percent sign and digit in
    // the file name could be taken for the second placeholder.
    if (connectedChannel_) name = QString("%1 [%2]").arg(name, QString::fromStdString(*connectedChannel_));
    if (window()) window()->setWindowTitle(name);
}

void ManagerWindowController::updateRecentItemsWithFile(const std::string &path) {
    // Moves a known path to the front instead of listing it twice: from a, b, c the path c gives
    // c, a, b. The argument must not be a reference into recentItems_, as the erase would pull it
    // away; the callers here pass strings held elsewhere.
    std::erase(recentItems_, path);
    recentItems_.insert(recentItems_.begin(), path);
    if (recentItems_.size() > kMaximumRecentItems) recentItems_.resize(kMaximumRecentItems);
    populateRecentItems();
}

void ManagerWindowController::populateRecentItems() {
    QMenu *menu = menuWithTag(kRecentDocumentsTag);
    if (!menu) return;
    // Removes from the front until only the Clear Menu item remains. That takes the earlier paths
    // and the separator behind them.
    while (menu->actions().size() > 1) {
        QAction *first = menu->actions().first();
        menu->removeAction(first);
        // Removing an action only detaches it from the menu. Those that belong to the menu, the
        // separator included, would otherwise stay as its children and pile up with each refill.
        if (first->parent() == menu) delete first;
    }
    if (recentItems_.empty()) return;
    // Despite its name this is the first action left, the Clear Menu item. Inserting each path in
    // front of it keeps the list's order, newest at the top, and the separator then comes between
    // the paths and the item.
    QAction *last = menu->actions().isEmpty() ? nullptr : menu->actions().first();
    for (const std::string &path : recentItems_) {
        auto *item = new QAction(QString::fromStdString(path), menu);
        connect(item, &QAction::triggered, this, [this, path] { openDocumentWithPath(path, "Open Show"); });
        menu->insertAction(last, item);
    }
    menu->insertSeparator(last);
}

void ManagerWindowController::clearRecentDocuments() {
    recentItems_.clear();
    populateRecentItems();
}

// ---- layout ----------------------------------------------------------------------------------------------

namespace {
// Turns a layout frame over for Qt, whose vertical axis runs downwards. The height must be that of
// the widget the frame lies in, so callers pass the content's, the title view's or the status
// bar's. The values are rounded rather than cut off: 10.5 becomes 11.
QRect qtRect(const astrel::Frame &frame, double containerHeight) {
    const astrel::Frame f = astrel::flipped(frame, containerHeight);
    return QRect(int(std::lround(f.x)), int(std::lround(f.y)), int(std::lround(f.width)),
                 int(std::lround(f.height)));
}
} // namespace

void ManagerWindowController::setItemState(int64_t tag, bool on) const {
    QMainWindow *w = window();
    if (!w) return;
    for (QAction *menu : w->menuBar()->actions())
        if (menu->menu())
            if (QAction *item = zuv::gk2::itemAtAnyLevelWithTag(*menu->menu(), tag)) {
                // setChecked has no effect on an item that is not checkable, so this has to come
                // first.
                item->setCheckable(true);
                // Setting the mark from code emits toggled but not triggered. The menu actions are
                // connected to triggered, so this does not run the item's command again.
                item->setChecked(on);
            }
}

bool ManagerWindowController::eventFilter(QObject *watched, QEvent *event) {
    // The layout is not run directly: the event comes back through the observer to
    // resizeComponents, and other listeners hear of the new size as well.
    if (watched == content_ && event->type() == QEvent::Resize) ZUVProjectEvent::sendMainWindowResizedEvent();
    if (watched == timecodePanel_ && event->type() == QEvent::Close) {
        // The panel closed by the operator: the timecode no longer shows.
        showTimecode_ = false;
        setItemState(kShowTimecodeTag, false);
    }
    // The filter only watches. What happens to the event next is left to the base class, so the
    // resize or close goes ahead.
    return CommonWindowController::eventFilter(watched, event);
}

// Gathers the state that decides the layout, has layoutMainWindow compute the frames and applies
// them. It depends on the current members alone, so it can be called after any change of them.
void ManagerWindowController::resizeComponents() {
    // While a state is being restored, the calls made along the way end here; restoreWindowState
    // runs one layout when it is done.
    if (restoringState_ || !content_) return;
    astrel::LayoutInput input;
    input.contentWidth = content_->width();
    input.contentHeight = content_->height();
    input.libraryStatus = libraryDock_->status();
    input.inspectorStatus = inspectorDock_->status();
    input.previewStatus = previewDock_->status();
    input.liveStatus = liveDock_->status();
    input.timelineHidden = !timelineShown_;
    input.timelineHeight = timelineHeight_;
    input.liveLeft = liveLeft_;
    input.controlBarWidth = controlController_->naturalSize().width();
    input.controlBarHeight = controlController_->naturalSize().height();
    const astrel::Layout layout = astrel::layoutMainWindow(input);
    lastLayout_ = layout;
    const double height = input.contentHeight;

    // A frame that is absent means that the pane has no place in the main window now, and its view
    // is left where it is.
    if (layout.library) libraryDock_->view()->setGeometry(qtRect(*layout.library, height));
    if (layout.inspector) inspectorDock_->view()->setGeometry(qtRect(*layout.inspector, height));
    statusBar_->setGeometry(qtRect(layout.statusBar, height));
    if (QWidget *timeline = pane("timeline")) {
        // The layout decides whether the timeline appears, so the pane is hidden when it gets no
        // frame, and its old geometry is kept.
        timeline->setVisible(layout.timeline.has_value());
        if (layout.timeline) timeline->setGeometry(qtRect(*layout.timeline, height));
    }
    if (QWidget *workbench = pane("workbench")) workbench->setGeometry(qtRect(layout.workbench, height));
    // The status area in the status bar, centred over the centre column.
    astrel::Frame bar = layout.controlBar;
    // The bar's position counts from the centre column, but its widget sits in the status bar.
    // With the centre at 150, the status bar at 0 and a bar offset of 40, it lands at 190.
    bar.x += layout.centre.x - layout.statusBar.x;
    controlController_->setFrame(qtRect(bar, layout.statusBar.height));

    titleView_->setVisible(layout.titleView.has_value());
    // Without a title view there is no height to convert the two pane frames with, so the work
    // ends here.
    if (!layout.titleView) return;
    titleView_->setGeometry(qtRect(*layout.titleView, height));
    if (layout.previewPane) previewDock_->view()->setGeometry(qtRect(*layout.previewPane, layout.titleView->height));
    if (layout.livePane) liveDock_->view()->setGeometry(qtRect(*layout.livePane, layout.titleView->height));
}

void ManagerWindowController::setTimelineHeight(double height) {
    // The timeline calls this when its content height changes. The height is kept even if the
    // layout is held back, and the next layout uses it.
    timelineHeight_ = height;
    resizeComponents();
}

void ManagerWindowController::updateControlTitles() {
    const auto titles = astrel::controlTitles(previewDock_->status() == 0, liveDock_->status() == 0, liveLeft_);
    // With no titles for this combination of docks, the labels keep their last text.
    if (!titles) return;
    titleView_->setLabel(QString::fromStdString(titles->first));
    titleView_->setRightLabel(QString::fromStdString(titles->second));
}

void ManagerWindowController::dockableViewStatusChanged(ZUVGK2DockableView &dock) {
    // The panes are placed first, then the titles over them, as both depend on the status that has
    // just changed.
    resizeComponents();
    updateControlTitles();
    // A pane floating in its panel (status 2 or 3) is told so.
    if (&dock == liveDock_ && proxyPreview_) proxyPreview_->setDocked(dock.status() >= 2);
    if (&dock == liveDock_ && liveView_) liveView_->setDocked(dock.status() >= 2);
}

// ---- timeline --------------------------------------------------------------------------------------------

void ManagerWindowController::showTimeline(bool show) {
    // Changes the flag, the pane and the menu mark but not the layout. Callers have to see to
    // that: toogleTimeline runs it right after, and restoreWindowState at its end.
    timelineShown_ = show;
    if (QWidget *timeline = pane("timeline")) timeline->setVisible(show);
    setItemState(kShowTimelineTag, show);
}

void ManagerWindowController::toogleTimeline() {
    showTimeline(!timelineShown_);
    resizeComponents();
}

void ManagerWindowController::setTimelineStaticRuler(bool staticRuler) {
    staticRuler_ = staticRuler;
    setItemState(kStaticRulerTag, staticRuler);
}

void ManagerWindowController::layerHiddenStatusChanged(const ZUVProjectNodePlayingContext::Ptr &) {
    // Showing or hiding a layer changes how much height the timeline needs, so the height is
    // worked out again before the panes are placed.
    if (timeline_) timeline_->recalculateHeight();
    resizeComponents();
}

// ---- timecode display ------------------------------------------------------------------------------------

void ManagerWindowController::showTimecode(bool show) {
    // The flag says whether the timecode shows, dockedTimecode_ where. Docked, it is switched on
    // or off in both output views and the panel is left alone; otherwise the panel is opened or
    // closed.
    showTimecode_ = show;
    setItemState(kShowTimecodeTag, show);
    if (dockedTimecode_) {
        if (proxyPreview_) proxyPreview_->showTimecode(show);
        if (liveView_) liveView_->showTimecode(show);
        return;
    }
    if (!timecodePanel_) return;
    if (show) {
        timecodePanel_->show();
        timecodePanel_->raise();
    } else {
        timecodePanel_->removeEventFilter(this);
        timecodePanel_->close();
        timecodePanel_->installEventFilter(this);
    }
}

void ManagerWindowController::setDockedTimecode(bool docked) {
    dockedTimecode_ = docked;
    setItemState(kDockedTimecodeTag, docked);
    // With the timecode hidden, only the choice of place is recorded, and showTimecode uses it
    // later. If it is showing, it moves: docking closes the panel and switches the output views
    // on, undocking does the reverse.
    if (!showTimecode_ || !timecodePanel_) return;
    if (docked) {
        // Closed without counting as the operator's closing.
        timecodePanel_->removeEventFilter(this);
        timecodePanel_->close();
        timecodePanel_->installEventFilter(this);
    } else {
        timecodePanel_->show();
        timecodePanel_->raise();
    }
    // Docked, the timecode shows in the channel's output pane.
    if (proxyPreview_) proxyPreview_->showTimecode(docked);
    if (liveView_) liveView_->showTimecode(docked);
}

void ManagerWindowController::timecodeViewModeChanged(ZUVTimecodeView *view) {
    // The channel's output pane shows the display's mode in its timecode box.
    if (proxyPreview_ && view) proxyPreview_->setTimecodeMode(unsigned(view->mode()));
    if (liveView_ && view) liveView_->setTimecodeMode(unsigned(view->mode()));
}

void ManagerWindowController::proxyPreviewMouseDown() {
    // A click in an output pane does not change that pane directly. The main display holds the
    // mode, and timecodeViewModeChanged passes it on to both output views so that they agree.
    mainTimecode_->cycleMode();
}

void ManagerWindowController::showLiveEngine(ZUVOutputFrameSource *engine) {
    if (!liveView_ || !proxyPreview_) return;
    // The engine is kept as a plain pointer and is not owned here. While it is set,
    // takeLocalCapture leaves the live view alone.
    liveEngine_ = engine;
    liveView_->showEngine(engine);
    showLiveSource();
}

void ManagerWindowController::showLiveSource() {
    if (!liveView_ || !proxyPreview_) return;
    // An engine has a pointer to go by, but a local capture has no flag of its own here: the live
    // view's visibility stands for it. The proxy preview then takes the opposite state, so one of
    // the two is chosen for the pane.
    const bool live = liveEngine_ || liveView_->isVisible();
    liveView_->setVisible(live);
    proxyPreview_->setVisible(!live);
}

void ManagerWindowController::takeLocalCapture(bool showPreview) {
    // An engine in the live view takes precedence, so a change of the capture preferences does not
    // replace its picture.
    if (!liveView_ || !proxyPreview_ || liveEngine_) return;
    // The live view shows the device chosen in the preferences, under the channel's status.
    liveView_->updatedPreferencesDidShowPreview(showPreview);
    showLiveSource();
}

// Visibility is what is asked, so the answer is also true while an engine is being shown.
bool ManagerWindowController::captureOnAir() const { return liveView_ && liveView_->isVisible(); }

// ---- preferences -----------------------------------------------------------------------------------------

void ManagerWindowController::updatedPreferencesDidShowPreview(bool showPreview) {
    if (proxyPreview_) proxyPreview_->updatedPreferencesDidShowPreview(showPreview);
    // The capture is taken before captureOnAir is asked below; otherwise the live dock could be
    // hidden on the strength of the earlier device setting.
    takeLocalCapture(showPreview);
    CommonWindowController::updatedPreferencesDidShowPreview(showPreview);
    if (!liveDock_) return;
    if (showPreview) toggleLive();
    const int live = liveDock_->status();
    // With neither a proxy preview nor a local picture to show, a live dock in status 0 or 2 is
    // toggled away; the other statuses are left, as toggling would bring an empty pane up.
    if (!wantsProxyPreview() && !captureOnAir() && (live == 0 || live == 2)) liveDock_->toggleVisible(nullptr);
    // Read before the next two calls, because both the titles and the layout depend on which side
    // the live pane is on.
    liveLeft_ = zuv::UserDefaults::standard().boolean("livePreviewLeft");
    updateControlTitles();
    resizeComponents();
    ZUVProjectNode::setDefaultNextActionForMovies(
        uint32_t(zuv::UserDefaults::standard().integer("defaultMovieNextAction")),
        ZUVProjectTimecode::timecodeWithString(zuv::UserDefaults::standard().string("holdCueTime")),
        ZUVProjectTimecode::timecodeWithString(
            zuv::UserDefaults::standard().string("holdPlayTime")));
    ZUVProjectNode::setDefaultNextActionForGraphics(
        uint32_t(zuv::UserDefaults::standard().integer("defaultGraphicNextAction")));
    setMappings();
}

// ---- window state ----------------------------------------------------------------------------------------

zuv::Value::Dictionary ManagerWindowController::saveWindowState() const {
    // The keys written here are the ones restoreWindowState looks up, so a renamed key has to
    // change in both. The panel's rectangle is stored only while the timecode floats, and each
    // track of the project adds its hidden flag under its identifier.
    zuv::Value::Dictionary state;
    if (QMainWindow *w = window()) state["windowRect"] = zuv::gui::stringFromRect(QRectF(w->geometry()));
    state["inspectorDock"] = inspectorDock_->saveState();
    state["libraryDock"] = libraryDock_->saveState();
    state["previewDock"] = previewDock_->saveState();
    state["liveDock"] = liveDock_->saveState();
    state["showTimeline"] = timelineShown_;
    state["staticRulerTimeline"] = staticRuler_;
    state["showTimecode"] = showTimecode_;
    state["dockedTimecode"] = dockedTimecode_;
    state["timecodeMode"] = int64_t(mainTimecode_->mode());
    if (!dockedTimecode_ && timecodePanel_)
        state["timecodePanelRect"] = zuv::gui::stringFromRect(QRectF(timecodePanel_->geometry()));
    zuv::Value::Dictionary tracks;
    if (const ZUVProjectClient::Ptr &project = projectClient())
        for (const ZUVProjectNodePlayingContext::Ptr &context : project->playingContext())
            tracks[context->trackIdentifier()] = context->hidden();
    state["tracks"] = std::move(tracks);
    if (workbench_) state["workbench"] = workbench_->saveState();
    return state;
}

namespace {
bool boolIn(const zuv::Value::Dictionary &state, const char *key) {
    // A missing key counts as false. A state without "showTimeline" therefore hides the timeline
    // when it is restored, rather than leaving it as it was.
    const auto it = state.find(key);
    return it != state.end() && it->second.toBool();
}
const zuv::Value::Dictionary *dictionaryIn(const zuv::Value::Dictionary &state, const char *key) {
    const auto it = state.find(key);
    // Null stands for a missing key as well as for a value of another kind, so a damaged entry is
    // skipped like an absent one.
    return it != state.end() ? it->second.dictionary() : nullptr;
}
const std::string *stringIn(const zuv::Value::Dictionary &state, const char *key) {
    const auto it = state.find(key);
    // The pointer leads into the dictionary's own value and is good only as long as that
    // dictionary is left unchanged.
    return it != state.end() && it->second.isString() ? &it->second.toString() : nullptr;
}
} // namespace

void ManagerWindowController::restoreWindowState(const zuv::Value::Dictionary &state) {
    // The docks report their changes while they are restored, and each report would lay the window
    // out from a half-restored state. The flag holds those layouts back, so it must be reset on
    // whatever way leads out of this function.
    restoringState_ = true;
    if (const auto *dock = dictionaryIn(state, "inspectorDock")) inspectorDock_->restoreState(*dock);
    if (const auto *dock = dictionaryIn(state, "libraryDock")) libraryDock_->restoreState(*dock);
    if (const auto *dock = dictionaryIn(state, "previewDock")) previewDock_->restoreState(*dock);
    // Without a picture to show, the live dock keeps its present state; a saved state could
    // otherwise open a pane that updatedPreferencesDidShowPreview has just put away.
    if (wantsProxyPreview() || captureOnAir())
        if (const auto *dock = dictionaryIn(state, "liveDock")) liveDock_->restoreState(*dock);
    showTimeline(boolIn(state, "showTimeline"));
    setTimelineStaticRuler(boolIn(state, "staticRulerTimeline"));
    setDockedTimecode(boolIn(state, "dockedTimecode"));
    showTimecode(boolIn(state, "showTimecode"));
    // Unlike the switches above, a missing mode leaves the display as it is.
    if (const auto mode = state.find("timecodeMode"); mode != state.end())
        mainTimecode_->setMode(uint64_t(mode->second.toInteger()));
    if (!dockedTimecode_ && timecodePanel_)
        if (const std::string *text = stringIn(state, "timecodePanelRect"))
            if (const std::optional<QRectF> frame = zuv::gui::rectFromString(*text)) {
                timecodePanel_->setGeometry(frame->toRect());
                timecodePanel_->update();
            }
    // Tracks that were saved but are unknown to the present project are passed over, as the lookup
    // gives no context for them.
    if (const auto *tracks = dictionaryIn(state, "tracks"); tracks && projectClient())
        for (const auto &[track, hidden] : *tracks)
            if (const auto context = projectClient()->playingContextForTrack(track))
                context->setHidden(hidden.toBool());
    if (const auto *panel = dictionaryIn(state, "workbench"); panel && workbench_) workbench_->restoreState(*panel);
    // Text that is not a rectangle, or an empty one, is ignored, so the window keeps a usable
    // size.
    if (const std::string *text = stringIn(state, "windowRect"); text && window())
        if (const std::optional<QRectF> frame = zuv::gui::rectFromString(*text); frame && !frame->isEmpty())
            window()->setGeometry(frame->toRect());
    // Reset before the call below, which would otherwise return at once and leave the panes where
    // they were.
    restoringState_ = false;
    resizeComponents();
}

// ---- devices ---------------------------------------------------------------------------------------------

ManagerWindowController::VDCPSettings ManagerWindowController::vdcpSettings(const zuv::UserDefaults &defaults) {
    VDCPSettings settings;
    settings.serialPath = defaults.string("vdcpSerialPath");
    settings.baudRate = int(defaults.integer("vdcpBaudRate"));
    settings.dataBits = int(defaults.integer("vdcpDataBits"));
    settings.stopBits = int(defaults.integer("vdcpStopBits"));
    // One stored number gives two settings: 0 is odd parity, 1 is even parity, and 2 or more
    // switches parity off.
    const int64_t parity = defaults.integer("vdcpParity");
    settings.parityEnabled = parity < 2;
    settings.parityOdd = parity == 0;
    return settings;
}

void ManagerWindowController::setMappings() {
    // Preferences can be applied when there are no devices yet. buildDevices calls this again once
    // the keyboard device exists.
    if (!keyboardDevice_) return;
    const zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    const bool videoOnly = defaults.boolean("videoOnlyKeyboardMapping");
    keyboardDevice_->setMapping(videoOnly ? PlayoutKeyboardDevice::defaultLiveVideoOnlyMapping()
                                          : PlayoutKeyboardDevice::defaultLiveMapping(),
                                "keyboardMapping");
    if (keyboardEvents_) keyboardEvents_->setTapSeconds(defaults.real("keyboardTapSeconds"));
}

// The test handed to the keyboard events in buildDevices: the main window, the timecode panel and
// the docks' panels count. Other windows, such as the template chooser, give false, so typing
// there is not meant as a playout command.
bool ManagerWindowController::isOperatorWindow(const QWidget *candidate) const {
    if (!candidate) return false;
    if (candidate == window() || candidate == timecodePanel_) return true;
    for (const ZUVGK2DockableView *dock : {libraryDock_, inspectorDock_, previewDock_, liveDock_})
        if (dock && dock->panel() == candidate) return true;
    return false;
}

void ManagerWindowController::buildDevices() {
    // The keyboard, MIDI, shuttle and EuCon devices all get this one responder as delegate, so a
    // command has the same effect whichever device it comes from.
    PlayoutKeyResponder *keys = keysResponder();
    keyboardDevice_ = std::make_unique<PlayoutKeyboardDevice>();
    keyboardDevice_->setDelegate(keys);
    keyboardEvents_ = std::make_unique<PlayoutKeyboardEvents>(
        keyboardDevice_.get(), [this](const QWidget *window) { return isOperatorWindow(window); });
    // Called when both keyboard objects exist, since the mapping goes to the device and the tap
    // time to the event source.
    setMappings();
    midiDevice_ = std::make_unique<PlayoutMIDIMackieDevice>();
    midiDevice_->setDelegate(keys);
    midiDevice_->createWithMIDIDeviceNamed("FireOne");
    shuttleDevice_ = std::make_unique<PlayoutShuttlePro2Device>();
    shuttleDevice_->setDelegate(keys);
    euconDevice_ = std::make_unique<PlayoutEuMCTransportDevice>();
    euconDevice_->setDelegate(keys);
    const zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    // With VDCP off the device stays null and the timecode updates pass it by. The serial settings
    // are read here, when the device is made, and setMappings does not touch them later.
    if (defaults.boolean("enableVDCP")) {
        const VDCPSettings vdcp = vdcpSettings(defaults);
        vdcpDevice_ = std::make_unique<PlayoutVDCPDevice>(vdcp.serialPath, vdcp.baudRate, vdcp.dataBits,
                                                          vdcp.stopBits, vdcp.parityEnabled, vdcp.parityOdd, keys,
                                                          this, &g_plugin_engine);
    }
    // The two input devices belong to the base class and may be absent. Both get the same default
    // mapping under the same settings key.
    if (PlayoutGpiInDevice *usb = usbGpioDevice()) usb->setMapping(PlayoutGpiInDevice::defaultLiveMapping(), "gpiInKeymap");
    if (PlayoutGpiInDevice *ebox = eBoxDevice()) ebox->setMapping(PlayoutGpiInDevice::defaultLiveMapping(), "gpiInKeymap");
}

// ---- events ----------------------------------------------------------------------------------------------

void ManagerWindowController::zuvProjectEventOccured(const ZUVProjectEvent &event) {
    // Runs the reaction to a project event; types that are not listed are ignored. The project may
    // be missing, so a case that uses it has to check.
    const ZUVProjectClient::Ptr &project = projectClient();
    switch (event.type()) {
    case ZUVProjectEventFocusNodeChanged:
        if (workbench_) workbench_->verifyFocusNodeMode(event.node());
        return;
    case ZUVProjectEventInspectNodes: {
        if (!project || !event.array()) return;
        const auto live = project->realTimeContainer();
        const ZUVProjectNode::Ptr schedule = live ? live->scheduleContainer() : nullptr;
        ZUVProjectClient::NodeList nodes;
        // Entries of another type or with a null node are skipped. A node of the live schedule
        // ends the whole event: for a clip followed by a schedule entry nothing is inspected and
        // the earlier inspection stands. An empty array gets through and clears the inspection.
        for (const std::any &item : *event.array()) {
            const auto *node = std::any_cast<ZUVProjectNode::Ptr>(&item);
            if (!node || !*node) continue;
            // A selection in the live schedule is the workbench's own, never inspected here.
            if (schedule && (*node)->parentNode() == schedule) return;
            nodes.push_back(*node);
        }
        project->setInspectedNodes(nodes);
        return;
    }
    case ZUVProjectEventScheduleTimeChanged:
    case ZUVProjectEventScheduleDayChanged: updateTimecodeDisplay(); return;
    case ZUVProjectEventScheduleTimeSynced:
        mainTimecode_->setDisplayColor(2);
        // A change of synchronisation is also a moment to look at the engine's live flag again, so
        // a lost engine is noticed here and not only when a channel connects.
        updateEngineState();
        return;
    case ZUVProjectEventScheduleTimeNotSynced:
        mainTimecode_->setDisplayColor(0);
        updateEngineState();
        return;
    case ZUVProjectEventNodeDeleted: removeCustomInterfaceForNode(event.node()); return;
    case ZUVProjectEventAttributeChanged:
        // Of the attribute changes only the start attribute matters here, because that is what a
        // node gets when it is started.
        if (event.attribute() && event.attribute()->name() == std::string(zuvNodeStartKey))
            showCustomInterfaceForNode(event.node());
        return;
    case ZUVProjectEventMainWindowResized: resizeComponents(); return;
    case ZUVProjectEventChannelConnected:
        channelConnected(event.string().value_or(""));
        updateEngineState();
        return;
    case ZUVProjectEventChannelDisconnected: channelDisconnected(); return;
    case ZUVProjectEventChannelFormat: startClock(); return;
    case ZUVProjectEventChannelDiagnostics: {
        const auto &array = event.array();
        if (!array || array->size() < 2) return;
        const std::string *label = std::any_cast<std::string>(&(*array)[0]);
        if (!label || *label != "buffer") return;
        // any_cast matches the exact type and does not convert, so a float is not found when a
        // double is asked for. The three number types are tried in turn; anything else leaves the
        // last status and the views unchanged.
        if (const auto *value = std::any_cast<double>(&(*array)[1])) bufferStatus_ = float(*value);
        else if (const auto *real = std::any_cast<float>(&(*array)[1])) bufferStatus_ = *real;
        else if (const auto *whole = std::any_cast<int>(&(*array)[1])) bufferStatus_ = float(*whole);
        else return;
        if (proxyPreview_) proxyPreview_->setBufferStatus(bufferStatus_);
        if (liveView_) liveView_->setBufferStatus(bufferStatus_);
        return;
    }
    default: return;
    }
}

void ManagerWindowController::channelConnected(const std::string &name) {
    if (proxyPreview_) {
        // The views learn the channel's name and picture shape before the saved window state is
        // restored, so what comes up already shows this channel.
        proxyPreview_->connectedToChannel(name);
        if (projectClient()) proxyPreview_->setAspect16to9(projectClient()->is16to9Mode());
    }
    if (liveView_) {
        liveView_->connectedToChannel(name);
        if (projectClient()) liveView_->setAspect16to9(projectClient()->is16to9Mode());
    }
    restoreDefaultWindowState();
    updateHiddenLayersMenuWithTag(kHiddenLayersTag, kHiddenLayerBaseTag);
    if (wantsProxyPreview()) {
        QPointer<ManagerWindowController> self(this);
        // The delay is in seconds and the timer takes milliseconds. The client is asked for when
        // the timer fires, because the connection may have gone in the meantime.
        QTimer::singleShot(int(kEnableDiagnosticsDelay * 1000), this, [self] {
            if (self && self->networkClient()) self->networkClient()->writeString("enableDiagnostics");
        });
    }
    connectedChannel_ = name;
    updateWindowTitle();
}

void ManagerWindowController::channelDisconnected() {
    if (proxyPreview_) proxyPreview_->connectedToChannel(std::string());
    if (liveView_) liveView_->connectedToChannel(std::nullopt);
    connectedChannel_.reset();
    updateWindowTitle();
}

void ManagerWindowController::updateEngineState() {
    const ZUVProjectClient::Ptr &project = projectClient();
    const bool live = project && (project->flags() & ZUVProjectClientFlagLive);
    // Until the first heartbeat nothing is known of the engine: it is lost once it was there.
    engineSeen_ = engineSeen_ || live;
    const bool lost = engineSeen_ && !live;
    if (lost == engineLost_) return;
    // Stored before the display is updated below, since updateTimecodeDisplay leaves the output
    // panes alone while this is true.
    engineLost_ = lost;
    if (proxyPreview_) proxyPreview_->setEngineLost(lost);
    if (liveView_) liveView_->setEngineLost(lost);
    // Back, the countdown takes up the engine's time at once.
    if (!lost) updateTimecodeDisplay();
}

void ManagerWindowController::startClock() {
    const ZUVProjectClient::Ptr &project = projectClient();
    if (!project) return;
    if (const ZUVProjectTimecode::Ptr now = project->scheduleTime()) {
        // Copied by value first, so that the project is not handed a reference to the time object
        // it is about to set.
        const ZUVProjectTimecode same = *now;
        project->setScheduleTime(same, false);
    }
    // One tick per frame; a format announced again restarts the one timer.
    const uint32_t fps = std::max<uint32_t>(1, ZUVProjectTimecode::framesPerSecond());
    // The minimum of 1 above keeps the division from failing when no frame rate is known. 25
    // frames per second give 40 ms, and 30 give 33 ms after rounding.
    timecodeTimer_->setInterval(int(std::lround(1000.0 / fps)));
    timecodeTimer_->start();
    checkUnreachableRepositories();
}

void ManagerWindowController::timecodeTick() {
    // The tick only moves the project on. The display is not refreshed from here but when a
    // schedule time event arrives.
    if (const ZUVProjectClient::Ptr &project = projectClient()) project->tick();
}

void ManagerWindowController::updateTimecodeDisplay() {
    const ZUVProjectClient::Ptr &project = projectClient();
    if (!project) return;
    // Only the track "v0" drives the countdown. If the project has no such track, or nothing is on
    // it, the remaining and elapsed times are zero.
    ZUVProjectNodePlayingContext::Ptr context;
    for (const ZUVProjectNodePlayingContext::Ptr &candidate : project->playingContext())
        if (candidate->trackIdentifier() == "v0") {
            context = candidate;
            break;
        }
    const bool playing = context && context->node();
    const ZUVProjectTimecode::Ptr zero = ZUVProjectTimecode::create();
    // Kept apart from the time shown, because the VDCP device needs the remaining time whichever
    // mode the operator has chosen.
    const ZUVProjectTimecode::Ptr remaining = playing && context->remainingTime() ? context->remainingTime() : zero;
    ZUVProjectTimecode::Ptr shown = zero;
    switch (mainTimecode_->mode()) {
    case 0: shown = remaining; break;
    case 1: shown = playing && context->elapsedTime() ? context->elapsedTime() : zero; break;
    case 2: shown = project->scheduleTime() ? project->scheduleTime() : zero; break;
    // A mode other than the three above shows zero.
    default: break;
    }
    mainTimecode_->setHoursMinutesSecondsFrames(shown->hours(), shown->minutes(), shown->seconds(), shown->frames());
    // While the engine is lost the pane's countdown stands where the engine left it.
    if (!engineLost_) {
        proxyTimecode_ = shown->description();
        if (proxyPreview_) proxyPreview_->setTimecode(QString::fromStdString(proxyTimecode_));
        if (liveView_) liveView_->setTimecode(QString::fromStdString(proxyTimecode_));
    }
    // The control devices are still served while the engine is lost; only the text in the output
    // panes is held back.
    if (euconDevice_) euconDevice_->setPrimaryTimecode(*shown);
    if (vdcpDevice_) {
        // Playing means that the "v0" track has a node, and the device gets that along with the
        // remaining time, not with the time on display.
        vdcpDevice_->setIsPlaying(playing);
        vdcpDevice_->setRemainingTime(*remaining);
    }
}

// ---- library and workbench actions -----------------------------------------------------------------------

void ManagerWindowController::doubleClickedLibraryItem(const std::vector<std::string> &selectedPaths) {
    const ZUVProjectClient::Ptr &project = projectClient();
    const ZUVProjectNode::Ptr focus = project ? project->focusNode() : nullptr;
    // The items go into the focused node, so without one there is nowhere to put them and the
    // double click is ignored.
    if (!focus) return;
    std::vector<std::string> files;
    // Folders in the selection are left out; only files are turned into nodes.
    for (const std::string &path : selectedPaths)
        if (!QFileInfo(QString::fromStdString(path)).isDir()) files.push_back(path);
    ZUVProjectClient::NodeList nodes;
    addNodesFromArray(files, nodes);
    if (!nodes.empty()) project->requestInsertNodes(nodes, focus, nullptr, true, false);
}

void ManagerWindowController::addNodeFromReader(const ZUVProjectNode::Ptr &node, ZUVProjectAttributeReader *reader,
                                                ZUVProjectClient::NodeList &nodes) {
    // The list is passed on by pointer and nothing is appended here: the node adds what it
    // prepares to it.
    node->prepareForLiveFromReader(reader, false, ZUVProjectNode::kDefaultNextActionOfKind, &nodes);
}

std::optional<std::string> ManagerWindowController::dropTrackIdentifier() {
    // The platform's Command key is Control here.
    if (!(QApplication::keyboardModifiers() & Qt::ControlModifier)) return std::nullopt;
    auto alert = ZUVGK2Alert::alertWithMessageText(
        "Create item as graphic clip", "Yes", "No, create video", QString(),
        "This item will be created as a graphic clip and not as a movie clip. Is this what you want to do?",
        "graphicAlert", 0);
    if (alert->runSheetModalForWindow(window()) == 1) return std::string("g");
    return std::nullopt;
}

// Flattens a container into a list for the live show, track after track, so the items of the first
// track come before those of the second. Times between graphics would be lost that way and are
// turned into gaps. In a container from 0 to 60 s, graphics at 10 to 15 and 20 to 25 give: gap 10,
// graphic, gap 5, graphic, gap 35.
ZUVProjectClient::NodeList ManagerWindowController::liveItemsForContainer(const ZUVProjectNode::Ptr &node) {
    ZUVProjectClient::NodeList result;
    const auto container = std::dynamic_pointer_cast<ZUVProjectContainer>(node);
    const ZUVProjectClient::Ptr &project = projectClient();
    if (!container || !project) return result;
    container->addTracksWithIdentifiers(project->trackIdentifiers());
    const ZUVProjectTimecode::Ptr containerStart = container->startTime() ? container->startTime()
                                                                          : ZUVProjectTimecode::create();
    // A container without an end is treated as ending where it starts, so no closing gap comes
    // from it.
    const ZUVProjectTimecode::Ptr containerEnd = container->endTime() ? container->endTime() : containerStart;
    const auto prepare = [&result](const ZUVProjectNode::Ptr &item) {
        // The result is filled through this call alone; there is no other place that adds to it.
        item->prepareForLiveFromReader(nullptr, false, 1, &result);
    };
    const auto gapBetween = [&](const ZUVProjectTimecode &from, const ZUVProjectTimecode &to) {
        const ZUVProjectTimecode::Ptr length = ZUVProjectTimecode::timecodeSubtracting(from, to, true);
        // Items that touch or overlap give a length of zero or less and get no gap between them.
        if (length && length->ticks() > 0) prepare(ZUVProjectPlay::gapOfDuration(*length));
    };
    for (const ZUVProjectNode::Ptr &track : container->childNodes()) {
        const auto *kind = dynamic_cast<const ZUVProjectTrack *>(track.get());
        const bool graphicTrack = kind && kind->identifier().starts_with("g");
        // Begins again at the container's start for each track, as the tracks run side by side in
        // the container.
        ZUVProjectTimecode::Ptr previousEnd = containerStart;
        bool placedGraphics = false;
        for (const ZUVProjectNode::Ptr &child : track->childNodes()) {
            const auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(child);
            if (!play) continue;
            // Graphics keep their times: the time before each is filled with a gap.
            if (graphicTrack && (play->resourceType() == 4 || play->resourceType() == 8)) {
                if (const ZUVProjectTimecode::Ptr start = play->startTime()) gapBetween(*previousEnd, *start);
                placedGraphics = true;
            }
            // A copy is prepared, so the play stays in the container and the loop over the track's
            // children is not disturbed.
            prepare(play->copy());
            // A play without an end leaves the earlier one in force, and the next gap is measured
            // from there.
            if (const ZUVProjectTimecode::Ptr end = play->endTime()) previousEnd = end;
        }
        // The time after the last graphic is filled up to the container's end, but only on tracks
        // that had graphics; other tracks are not padded.
        if (placedGraphics) gapBetween(*previousEnd, *containerEnd);
    }
    return result;
}

void ManagerWindowController::addContainersFromArray(const std::vector<std::string> &paths,
                                                     const ZUVProjectNode::Ptr &parent,
                                                     const ZUVProjectNode::Ptr &before) {
    const ZUVProjectClient::Ptr &project = projectClient();
    if (!project) return;
    ZUVProjectClient::NodeList items;
    for (const std::string &path : paths) {
        const std::optional<std::string> bytes = zuv::readFileBytes(path);
        const zuv::XMLNodePtr root = bytes ? zuv::parseXML(*bytes) : nullptr;
        // A file that cannot be read or parsed is skipped and the others are still added.
        if (!root) continue;
        ZUVProjectNode::Ptr node;
        // The root's name tells an edit list of the Final Cut XML kinds from the program's own
        // format. The first is imported from the path with the project's help, the second is built
        // from the XML already read.
        if (root->name() == "xmeml" || root->name() == "fcpxml")
            node = ZUVProjectContainer::containerWithFCPXML(path, std::nullopt, *project);
        else
            node = ZUVProjectNode::nodeFromXML(*root);
        // What comes out must be a node of type 2; a file that holds a single item or something
        // else adds nothing.
        if (!node || node->type() != 2) continue;
        for (ZUVProjectNode::Ptr &item : liveItemsForContainer(node)) items.push_back(std::move(item));
    }
    // The items of all files go into one request, so they stay together and in the order of the
    // paths.
    if (!items.empty()) project->requestInsertNodes(items, parent, before, true, false);
}

void ManagerWindowController::doubleClickedNode(const ZUVProjectNode::Ptr &node) {
    const ZUVProjectClient::Ptr &project = projectClient();
    if (!node || !project || (node->flags() & 0x400)) return;
    const int64_t action = zuv::UserDefaults::standard().integer("workbenchDoubleClickAction");
    // Preference values outside 1 to 3 mean that a double click does nothing. The values 2 and 3
    // each switch on one of loadNode's two flags, and 1 leaves both off.
    if (action < 1 || action > 3) return;
    const auto live = project->realTimeContainer();
    const ZUVProjectNode::Ptr schedule = live ? live->scheduleContainer() : nullptr;
    if (!schedule || !keysResponder()) return;
    const ZUVProjectAttribute::Ptr track = node->attributeForKey(zuvNodeTrackKey);
    ZUVProjectClient::NodeList items;
    keysResponder()->loadNode(node, items, track ? track->stringValue() : std::nullopt, action == 3, action == 2,
                              project.get());
    // loadNode fills the list, and may leave it empty; then no request is sent.
    if (!items.empty()) project->requestInsertNodes(items, schedule, nullptr, false, false);
}

void ManagerWindowController::duplicateSlowMotion(uint32_t speed) {
    const ZUVProjectClient::Ptr &project = projectClient();
    if (!project) return;
    // Held as a separate list, because the insertions below can change what is inspected while the
    // loop is running.
    const ZUVProjectClient::NodeList inspected = project->inspectedNodes();
    for (const ZUVProjectNode::Ptr &node : inspected) {
        const auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(node);
        // Other kinds of resource are passed over, and so is a play without a parent, since the
        // copy is to be placed beside its original.
        if (!play || play->resourceType() != 0 || !play->parentNode()) continue;
        const ZUVProjectNode::Ptr copy = play->copy();
        if (const ZUVProjectAttribute::Ptr attribute = copy->attributeForKey(zuvNodePlaybackSpeedKey))
            copy->requestSetAttributeWithInteger(attribute, speed);
        else
            copy->setAttribute(ZUVProjectAttribute::integerAttribute(int32_t(speed), 0), zuvNodePlaybackSpeedKey);
        // The copy still carries the original's ids. It needs its own before it is inserted, or
        // lookups by id could not tell the two apart.
        copy->makeUniqueIDWithSuffix(nullptr, true);
        // These times belong to the original's playback. Left in place, they would make the new
        // copy look as if it had been started.
        for (const char *key : {zuvNodeStartKey, zuvNodeStopFrameStartTimesKey, zuvNodeStopFrameEndTimesKey})
            copy->removeAttributeForKey(key);
        // The original may have these attributes locked; the copy is to be trimmed and adjusted,
        // so they are opened for editing.
        for (const char *key :
             {zuvNodeInPointKey, zuvNodeOutPointKey, zuvNodePlaybackSpeedKey, zuvNodePlaybackDeinterlaceKey})
            copy->attributeKeySetReadOnly(key, false);
        project->requestInsertNode(copy, play->parentNode(), nullptr, false, false);
    }
}

void ManagerWindowController::reloadGraphic() {
    // The node is the one the context menu was opened on, looked up when the item is chosen. The
    // command goes out whatever the node's status, unlike the reload of a whole folder.
    const ZUVProjectNode::Ptr node = contextMenuNode();
    if (node && networkClient()) networkClient()->writeString("loadResource " + node->uid());
}

void ManagerWindowController::reloadScriptGraphicsForFolder(const ZUVProjectNode::Ptr &node) {
    const ZUVProjectClient::Ptr &project = projectClient();
    if (!node || !project) return;
    // A folder hands the call on to its children at whatever depth, and the recursion ends at
    // nodes that are not of type 2.
    if (node->type() == 2) {
        for (const ZUVProjectNode::Ptr &child : node->childNodes()) reloadScriptGraphicsForFolder(child);
        return;
    }
    const auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(node);
    const auto live = project->realTimeContainer();
    // Only graphics of resource type 7 are reloaded, the same type that gets a Reload item in the
    // context menu.
    if (!play || play->resourceType() != 7 || !live) return;
    const ZUVLiveNodeStatus status = live->statusForNode(*play);
    // Playing (3) and held on a stop frame (4) stay as they are.
    if (status == 3 || status == 4) return;
    if (networkClient()) networkClient()->writeString("loadResource " + play->uid());
}

void ManagerWindowController::refresh() {
    if (library_) library_->refreshItemWithPath(contextMenuPath());
}

// Extends the base class's menu. The library passes no node, so the cast gives null and its menus
// come back unchanged.
QMenu *ManagerWindowController::contextMenuForPath(const std::string &path, const ZUVProjectNode::Ptr &node) {
    QMenu *menu = CommonWindowController::contextMenuForPath(path, node);
    const auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(node);
    if (play && play->resourceType() == 7) {
        auto *reload = new QAction(tr("Reload"), menu);
        connect(reload, &QAction::triggered, this, [this] { reloadGraphic(); });
        const QList<QAction *> items = menu->actions();
        // Reload goes in as the third item when the menu has more than two; with two or fewer, a
        // null position appends it at the end.
        menu->insertAction(items.size() > 2 ? items[2] : nullptr, reload);
    }
    return menu;
}
