/*
 * Ties one main window to a network client and a project client, from the first connection until
 * the window closes. Network callbacks arrive here and go on to the project while it exists; a
 * termination without a reconnect tears the controller down. That teardown drops the project, the
 * client and the key responder together, so code that can run later has to test those members for
 * null. Around this core sit the inspector and library panes, saved window layouts, custom
 * interface panels behind one web server, media drops, playlist export and repository folders.
 * Several user commands are split in two: one method asks in a dialog, a second does the work from
 * plain arguments.
 */
#include "shell/CommonWindowController.h"

#include "network/SimpleHTTPServer.h"
#include "shell/SystemChecker.h"
#include "shell/TextSearchField.h"
#include "views/InspectorController.h"
#include "views/LibraryController.h"
#include "guikit/ZUVButton.h"
#include "guikit/ZUVInspectorView.h"
#include "guikit/ZUVTabView.h"
#include "guikit/ZUVTitleView.h"
#include "platform/base/ZUVBundle.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/gui/ZUVFileViewer.h"
#include "platform/base/ZUVFolders.h"
#include "guikit2/ZUVGK2Additions.h"
#include "guikit2/ZUVGK2Alert.h"
#include "network/ZUVGUIFolders.h"
#include "platform/base/ZUVLocalizedDate.h"
#include "platform/workflow/ZUVNKOmdalDaemonSpawner.h"
#include "platform/base/ZUVNotificationCenter.h"
#include "model/ZUVPlaylistText.h"
#include "platform/base/ZUVProcess.h"
#include "model/ZUVProjectEvent.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectResource.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/base/ZUVSystemLog.h"
#include "model/ZUVThumbnailCache.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {
CommonWindowController *sharedInstance = nullptr;

// The running program's name.
std::string processName() {
    const std::string path = zuv::executablePath();
    // A path without a slash also works: find_last_of then returns npos, npos + 1 wraps to 0, and
    // the whole string is the name.
    return path.substr(path.find_last_of('/') + 1);
}

QString documentsFolder() {
    return QString::fromStdString(zuv::folders::homeFolder() + "/Documents");
}
} // namespace

// The web server holds its delegate shared; the controller answers through it
// while it lives.
class CommonWindowController::ServerDelegate : public SimpleHTTPServerDelegate {
  public:
    explicit ServerDelegate(CommonWindowController *owner) : owner_(owner) {}
    void serverProcessURL(SimpleHTTPServer &server, const std::string &url,
                          const SimpleHTTPConnection::Ptr &) override {
        // Every request goes to the first open panel, whichever page asked.
        CustomInterfaceController *panel = nullptr;
        // The QPointer turns null once the controller is destroyed, so a delegate kept alive by
        // the server stops finding panels instead of reaching a dead object.
        if (owner_)
            for (const auto &candidate : owner_->customInterfaces_)
                if (candidate) {
                    panel = candidate;
                    break;
                }
        // With no panel open, or no controller left, the page gets a 404 rather than no reply.
        if (panel) panel->serverProcessURL(server, url);
        else server.replyWithStatusCode(404, CustomInterfaceController::kNotFound);
    }
    void stopProcessing(SimpleHTTPServer &) override {}
    QPointer<CommonWindowController> owner_;
};

CommonWindowControllerDelegate::~CommonWindowControllerDelegate() = default;

// Null before a controller is constructed and again after the current one finishes, so callers
// must check it.
CommonWindowController *CommonWindowController::sharedWindowController() {
    return sharedInstance;
}

namespace {

// The library's search text reaches its trees; the field's icon chooses the searched column.
struct LibrarySearch : TextSearchFieldDelegate {
    explicit LibrarySearch(LibraryController *library) : library(library) {}
    void searchFieldSetSearch(TextSearchField &, const std::optional<QString> &search) override {
        // An absent search stays nullopt and is not turned into an empty string; the library can
        // tell the two apart.
        library->setSearch(search ? std::optional<std::string>(search->toStdString()) : std::nullopt);
    }
    void searchFieldSelectSearchFieldAtPoint(TextSearchField &field, const QPointF &point) override {
        library->selectSearchFieldAtPoint(&field, point.toPoint());
    }
    LibraryController *library;
};

// What the inspector asks of the main window.
struct MainInspectorWindow : InspectorWindow {
    explicit MainInspectorWindow(CommonWindowController *window) : window(window) {}
    void savePlaylistAs(const ZUVProjectNode::Ptr &) override { window->savePlaylistAs(); }
    void showCustomInterfaceForNode(const ZUVProjectNode::Ptr &node) override {
        window->showCustomInterfaceForNode(node);
    }
    CommonWindowController *window;
};

// A tab bar of the titles, tagged from 0 in order.
void setTabTitles(ZUVTabView &tabs, std::initializer_list<QString> titles) {
    ZUVTabView::Tabs buttons;
    int tag = 0;
    for (const QString &title : titles) {
        auto button = ZUVTabButton::create();
        button->setTitle(title);
        button->setTag(tag++);
        buttons.push_back(button);
    }
    tabs.setTabs(std::move(buttons));
}

} // namespace

// Runs place once at once and again after each resize of the pane. Whatever place captures must
// live as long as the pane, since the pane decides when the calls end.
void CommonWindowController::followResize(QWidget *pane, std::function<void()> place) {
    struct ResizeFollower : QObject {
        std::function<void()> place;
        ResizeFollower(QObject *parent, std::function<void()> place) : QObject(parent), place(std::move(place)) {}
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::Resize) place();
            // Returning false lets the pane handle the event as usual; the filter only watches.
            return false;
        }
    };
    // The follower is a child of the pane and is deleted with it, so nobody has to remove the
    // filter. place is copied here, not moved, because it is called once more below.
    pane->installEventFilter(new ResizeFollower(pane, place));
    place();
}

// Builds the title, tabs, scrolling rows and status button, then wires an inspector to them. The
// widgets belong to the pane and the caller owns the inspector, while the window adapter stays in
// this controller because the inspector is handed only a raw pointer.
std::unique_ptr<InspectorController> CommonWindowController::makeInspectorPane(QWidget *pane,
                                                                              PlayoutPreviewView *preview) {
    auto *title = new ZUVTitleView(pane);
    title->setObjectName("inspectorTitle");
    auto *tabs = new ZUVTabView(pane);
    tabs->setObjectName("inspectorTabs");
    setTabTitles(*tabs, {tr("Nodes"), tr("Graphics"), tr("Workflows")});
    auto *scroll = new QScrollArea(pane);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *rows = new ZUVInspectorView;
    rows->setObjectName("inspectorView");
    scroll->setWidget(rows);
    auto *status = new ZUVButton(pane);
    status->setObjectName("inspectorStatusButton");
    // The window's layout pass sizes the pane; the pane's parts follow it
    // without asking the window for room.
    const int tabHeight = int(std::ceil(ZUVTabView::tabHeight())) + 2;
    followResize(pane, [=] {
        const int w = pane->width(), h = pane->height();
        title->setGeometry(0, 0, w, 22);
        tabs->setGeometry(0, 22, w, tabHeight);
        tabs->layoutTabs();
        // The rows take what the 22 high title, the tabs and the 24 high status button leave. With
        // a pane 400 high and tabs of 26, they start at 48 and are 400 - 22 - 26 - 24 = 328 high,
        // ending at 376 where the button begins. A pane that is too short gives 0, not a negative
        // height.
        scroll->setGeometry(0, 22 + tabHeight, w, std::max(0, h - 22 - tabHeight - 24));
        status->setGeometry(0, std::max(0, h - 24), w, 24);
    });
    inspectorWindow_ = std::make_unique<MainInspectorWindow>(this);
    auto inspector = std::make_unique<InspectorController>();
    inspector->setViews(rows, title, status, tabs);
    inspector->setProjectClient(projectClient().get());
    if (preview) inspector->setPreviewView(preview);
    inspector->setWindow(inspectorWindow_.get());
    inspector->setUserDefaults(&zuv::UserDefaults::standard());
    // Comes last, so the views, project client, window and defaults are already set when the
    // inspector wakes.
    inspector->awakeFromNib();
    return inspector;
}

// Builds the tabs, search field and outline for a library the caller keeps; the library must
// outlive the delegates set here. barHeight is the strip left free at the bottom of the pane.
CommonWindowController::LibraryPane CommonWindowController::makeLibraryPane(QWidget *pane, LibraryController &library,
                                                                            int barHeight) {
    LibraryPane made;
    auto *tabs = made.tabs = new ZUVTabView(pane);
    tabs->setObjectName("libraryTabs");
    setTabTitles(*tabs, {tr("Video"), tr("Graphics"), tr("Events"), tr("Playlists"), tr("Audio")});
    // The tab goes by its tag, not its position. Tags follow the order of the titles above, which
    // gives Events 2, so reordering the titles must go together with the library's tab constants.
    if (!QFileInfo(QString::fromStdString(SystemChecker::eventFolder())).isDir())
        tabs->removeButtonWithTag(LibraryController::EventsTab);
    tabs->setDelegate(&library);
    auto *search = made.search = new TextSearchField(pane);
    search->setObjectName("librarySearchField");
    search->awakeFromNib();
    // The field gets only a raw pointer, so the adapter is kept in a member to stay alive after
    // this method returns.
    librarySearch_ = std::make_unique<LibrarySearch>(&library);
    search->setDelegate(librarySearch_.get());
    // The library keeps these callbacks and may call them after the pane is gone; the QPointer
    // makes such a call do nothing.
    library.setSearchWaitingAction([search = QPointer<TextSearchField>(search)](bool waiting) {
        if (search) search->setIsWaiting(waiting);
    });
    library.setSearchTextAction([search = QPointer<TextSearchField>(search)](const std::string &text) {
        if (search) search->setStringValue(QString::fromStdString(text));
    });
    auto *outline = made.outline = new LibraryOutlineView(&library, pane);
    outline->setObjectName("libraryView");
    outline->setFrameShape(QFrame::NoFrame);
    const int tabHeight = int(std::ceil(ZUVTabView::tabHeight())) + 2;
    followResize(pane, [=] {
        const int w = pane->width(), h = pane->height();
        tabs->setGeometry(0, 0, w, tabHeight);
        tabs->layoutTabs();
        search->setGeometry(4, tabHeight + 2, std::max(0, w - 8), 22);
        // With tabs of 26, the search field covers 28 to 50 and the outline starts at 52. In a
        // pane 400 high with a bar of 24 the outline is 400 - 26 - 26 - 24 = 324 high and stops at
        // 376.
        outline->setGeometry(0, tabHeight + 26, w, std::max(0, h - tabHeight - 26 - barHeight));
    });
    return made;
}

CommonWindowController::CommonWindowController(QMainWindow *window)
    : window_(window), project_(ZUVProjectClient::create()) {
    // The newest controller becomes the shared one; an older one still alive no longer answers for
    // it.
    sharedInstance = this;
    project_->setUserDefaults(&zuv::UserDefaults::standard());
    project_->setThumbnails(ZUVThumbnailCache::create());
    keysResponder_ = std::make_unique<PlayoutKeyResponder>(this, 0);
}

// The order matters: the clients go first, then the web server, so that no request can reach a
// panel while the panels are being deleted, and the window last. The QPointers skip panels and
// windows that were already destroyed elsewhere.
CommonWindowController::~CommonWindowController() {
    // After closeAndReconnect both members are already null, and the cleanup is not run a second
    // time.
    if (netClient_ || project_) cleanUp();
    customInterfaceServer_.reset();
    for (const auto &panel : customInterfaces_)
        if (panel) delete panel.data();
    if (window_) delete window_.data();
    if (sharedInstance == this) sharedInstance = nullptr;
}

// Replaces the connection; null just drops the present one. The old client is let go completely
// before the new one is installed, so the project never gets callbacks through this controller
// from both.
void CommonWindowController::setNetClient(ZUVNetworkClient::Ptr client) {
    if (netClient_) {
        // Moved into a local first, so anything that runs during the disconnect sees no current
        // client, while the local keeps the old one alive until it is done.
        ZUVNetworkClient::Ptr old = std::move(netClient_);
        netClient_.reset();
        // Must come before disconnect: a termination reported back here without a reconnect would
        // close the whole window, though the client is only being replaced.
        old->setClientDelegate(nullptr);
        old->disconnect();
        ZUVProjectEvent::sendChannelDisconnectedEvent();
    }
    netClient_ = std::move(client);
    if (project_) project_->setNetClient(netClient_);
    if (netClient_) {
        netClient_->setClientDelegate(this);
        // Called by hand so the project hears of readiness even when the client became ready
        // before this controller was its delegate.
        networkClientIsReady(netClient_);
    }
}

// Ends the working life of the controller: afterwards there is no project, client or key
// responder, and the forwarding methods fall through their null checks. It can be called again, as
// each step accepts members that are already empty.
void CommonWindowController::cleanUp() {
    ZUVProjectEvent::deregisterAll();
    keysResponder_.reset();
    // The project lets go of the client explicitly, since dropping the pointer below does not
    // destroy a project that someone else still holds.
    if (project_) project_->setNetClient(nullptr);
    project_.reset();
    if (ZUVNetworkClient::Ptr client = std::move(netClient_)) {
        netClient_.reset();
        // As in setNetClient, the delegate goes first so that shutting down the client cannot call
        // back into a controller that is being taken apart.
        client->setClientDelegate(nullptr);
        client->cleanUp();
    }
}

// The one way out when the connection is lost for good. The delegate is told only after cleanUp,
// so it can start a new connection without the old client still attached.
void CommonWindowController::closeAndReconnect(const std::string &reason) {
    if (finishing_) return;
    // Set before the window closes, so a second call made from inside any of the steps below
    // returns at once.
    finishing_ = true;
    if (window_) window_->close();
    cleanUp();
    if (delegate_) delegate_->windowControllerWillFinish(*this, reason);
    // The delegate may already have created the next controller, which then is the shared one; the
    // comparison keeps that pointer from being wiped.
    if (sharedInstance == this) sharedInstance = nullptr;
    // Deletion waits for the event loop because this method can be running inside a callback of
    // the client, with this object still on the call stack.
    deleteLater();
}

void CommonWindowController::networkClientReceivedString(const ClientPtr &client, const std::string &text) {
    if (project_) project_->networkClientReceivedString(client, text);
}

void CommonWindowController::networkClientReceivedHeartbeatAtTimecode(
    const ClientPtr &client, const ZUVProjectTimecode::Ptr &timecode,
    const std::optional<std::string> &extendedInformation) {
    if (project_) project_->networkClientReceivedHeartbeatAtTimecode(client, timecode, extendedInformation);
}

void CommonWindowController::networkClientIsReady(const ClientPtr &client) {
    if (project_) project_->networkClientIsReady(client);
}

void CommonWindowController::networkClientWasTerminated(const ClientPtr &, bool willReconnect) {
    // When the client will reconnect by itself, the window and the project stay as they are.
    if (!willReconnect) closeAndReconnect(kConnectionLostReason);
}

void CommonWindowController::awakeFromNib() {
    if (QMainWindow *w = window()) {
        // Zoomed: the window takes the free area of its screen (a saved window
        // state restored later sets its own frame).
        if (const QScreen *screen = w->screen()) w->setGeometry(screen->availableGeometry());
        w->setFocusPolicy(Qt::StrongFocus);
        w->setMouseTracking(true);
        zuv::gui::setFullscreenPrimaryEnabled(*w, true);
    }
    const zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    // Picks the trigger hardware: a numeric device of 1 creates the EBox device and 0 the USB GPIO
    // device, both reporting to the key responder. Any other number, a value that is not a number,
    // or no keymap at all creates neither.
    if (const std::optional<zuv::Value> keymap = defaults.object("gpiInKeymap"))
        if (const zuv::Value *device = keymap->find("device"); device && device->isNumber()) {
            if (device->toInteger() == 1) {
                eBoxDevice_ = std::make_unique<PlayoutEBoxDevice>();
                eBoxDevice_->setDelegate(keysResponder_.get());
            } else if (device->toInteger() == 0) {
                usbGpioDevice_ = std::make_unique<PlayoutUsbGpioDevice>();
                usbGpioDevice_->setDelegate(keysResponder_.get());
            }
        }
    // The spawner runs on its own thread so that its work does not hold up the window. The thread
    // is detached and gets no pointer to this controller, so it may outlast it.
    if (defaults.boolean("sharedOmdalDaemon")) std::thread(&CommonWindowController::kickOmdalDaemon).detach();
}

void CommonWindowController::kickOmdalDaemon() {
    (void)ZUVNKOmdalDaemonSpawner::sharedClient();
}

// Tests each menu bar item before looking inside its menu, so a tag on the bar wins over the same
// tag deeper in that item. The search ends at the first match in bar order; a matching item
// without a menu gives null.
QMenu *CommonWindowController::menuWithTag(int64_t tag) const {
    if (!window_) return nullptr;
    for (QAction *item : window_->menuBar()->actions()) {
        if (zuv::gk2::tag(*item) == tag) return item->menu();
        if (QMenu *menu = item->menu())
            if (QMenu *found = zuv::gk2::menuAtAnyLevelWithTag(*menu, tag)) return found;
    }
    return nullptr;
}

// Rebuilds the menu from the layers playing now. The base tag is remembered because
// toggleLayerHidden needs it to get from an item back to its layer.
void CommonWindowController::updateHiddenLayersMenuWithTag(int64_t menuTag, int64_t itemBaseTag) {
    hiddenLayerBaseTag_ = itemBaseTag;
    QMenu *menu = menuWithTag(menuTag);
    if (!menu) return;
    // Cleared before the project is tested, so without a project the menu is empty instead of
    // showing old layers.
    menu->clear();
    if (!project_) return;
    const auto &contexts = project_->playingContext();
    for (size_t index = 0; index < contexts.size(); ++index) {
        const auto &context = contexts[index];
        if (!ZUVProjectNode::contentTrack(context->trackIdentifier())) continue;
        QAction *item = menu->addAction(QString::fromStdString(context->name()));
        item->setCheckable(true);
        item->setChecked(context->hidden());
        // The tag holds the index in the playing context, not the row in the menu, because layers
        // off the content tracks are skipped. With base 1000 and three contexts of which the
        // second is skipped, the items get 1000 and 1002, and 1002 - 1000 leads back to context 2.
        zuv::gk2::setTag(*item, itemBaseTag + int64_t(index));
        connect(item, &QAction::triggered, this, [this, item] { toggleLayerHidden(*item); });
    }
}

void CommonWindowController::toggleLayerHidden(QAction &item) {
    if (!project_) return;
    const int64_t index = zuv::gk2::tag(item) - hiddenLayerBaseTag_;
    const auto &contexts = project_->playingContext();
    // The list may have become shorter since the menu was built, so the index is checked against
    // the present one.
    if (index < 0 || size_t(index) >= contexts.size()) return;
    const auto context = contexts[size_t(index)];
    context->setHidden(!context->hidden());
    // Qt has already flipped the check mark by the time triggered arrives; setting it from the
    // layer makes the mark show the real state.
    item.setChecked(context->hidden());
    layerHiddenStatusChanged(context);
}

// The actions take no arguments of their own: they read the path stored here when they fire, so
// they act on the path of the latest menu built. Refresh is offered only when no node is given.
QMenu *CommonWindowController::contextMenuForPath(const std::string &path, const ZUVProjectNode::Ptr &node) {
    contextMenuPath_ = path;
    contextMenuNode_ = node;
    // Created without a parent, so the caller has to delete it.
    auto *menu = new QMenu;
    connect(menu->addAction(tr("Reveal in Finder")), &QAction::triggered, this, [this] { revealInFinder(); });
    connect(menu->addAction(tr("Open")), &QAction::triggered, this, [this] { openInDefaultApplication(); });
    if (!node) connect(menu->addAction(tr("Refresh")), &QAction::triggered, this, [this] { refresh(); });
    return menu;
}

void CommonWindowController::revealInFinder() {
    if (!contextMenuPath_.empty()) zuv::gui::revealInFileViewer(contextMenuPath_);
}

void CommonWindowController::openInDefaultApplication() {
    if (!contextMenuPath_.empty()) QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(contextMenuPath_)));
}

// Applies the state from the user defaults at most once per controller, so later calls do not undo
// what the user has moved since.
void CommonWindowController::restoreDefaultWindowState() {
    if (restoredWindowState_) return;
    const std::optional<zuv::Value> state = zuv::UserDefaults::standard().object("windowState");
    if (!state || !state->isDictionary()) return;
    restoreWindowState(*state->dictionary());
    // Set only after a restore, so a call that found no usable state leaves the next one free to
    // try.
    restoredWindowState_ = true;
}

bool CommonWindowController::writeWindowLayout(const std::string &path) const {
    return zuv::writePropertyListFile(path, zuv::Value(saveWindowState()));
}

// Returns false and leaves the window untouched when the file cannot be read or does not hold a
// dictionary.
bool CommonWindowController::readWindowLayout(const std::string &path) {
    const std::optional<zuv::Value> layout = zuv::readPropertyListFile(path);
    if (!layout || !layout->isDictionary()) return false;
    restoreWindowState(*layout->dictionary());
    return true;
}

void CommonWindowController::saveWindowLayout() {
    QFileDialog panel(window_, tr("Save Layout Preset As..."), documentsFolder());
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setNameFilter("*.plist");
    panel.setDefaultSuffix("plist");
    panel.selectFile("Layout");
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
    writeWindowLayout(panel.selectedFiles().first().toStdString());
}

void CommonWindowController::restoreWindowLayout() {
    if (window_) window_->raise();
    QFileDialog panel(window_, tr("Choose Layout Preset"), documentsFolder());
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setLabelText(QFileDialog::Accept, tr("Choose"));
    panel.setNameFilter("*.plist");
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
    readWindowLayout(panel.selectedFiles().first().toStdString());
}

// For a program named Player this looks up "Player StandardLayout.plist" in the main bundle. An
// empty result means there is no bundle; resetWindowLayout takes an empty path as no layout.
std::string CommonWindowController::standardLayoutPath() const {
    const auto bundle = zuv::Bundle::main();
    return bundle ? bundle->pathForResource(processName() + " StandardLayout", "plist") : std::string();
}

void CommonWindowController::resetWindowLayout() {
    const std::string path = standardLayoutPath();
    const std::optional<zuv::Value> layout = path.empty() ? std::nullopt : zuv::readPropertyListFile(path);
    // The layout is loaded before the question is asked, so the user is never asked to confirm a
    // reset that has nothing to restore.
    if (!layout || !layout->isDictionary()) return;
    if (window_) window_->raise();
    std::string name = processName();
    // The name is shown in lower case with colons for spaces: "My Player" becomes "my:player". The
    // parameter is unsigned char because tolower is undefined for negative values, which bytes
    // outside ASCII can have as plain char.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) {
        return c == ' ' ? ':' : char(std::tolower(c));
    });
    auto alert = ZUVGK2Alert::alertWithMessageText(
        "Reset Window Layout", "Yes", "No", QString(),
        QString("You are about to reset the window layout and options to the defaults shipped with %1. Are you "
                "sure?")
            .arg(QString::fromStdString(name)),
        "resetWindow", 2);
    if (alert->runSheetModalForWindow(window_) == 1) restoreWindowState(*layout->dictionary());
}

// Ignores its argument and reads the current settings instead, then brings the diagnostics and the
// thumbnails in line with them.
void CommonWindowController::updatedPreferencesDidShowPreview(bool) {
    if (netClient_) {
        if (wantsProxyPreview()) {
            QPointer<CommonWindowController> self(this);
            // The delay is in seconds and the timer takes milliseconds. Turning diagnostics off is
            // sent at once; only turning them on waits.
            QTimer::singleShot(int(kEnableDiagnosticsDelay * 1000), this, [self] {
                // The client can be replaced or dropped while the timer runs, so it is looked up
                // again here rather than captured.
                if (self && self->netClient_) self->netClient_->writeString("enableDiagnostics");
            });
        } else {
            netClient_->writeString("disableDiagnostics");
        }
    }
    if (project_ && project_->thumbnails())
        project_->thumbnails()->setEnabled(zuv::UserDefaults::standard().boolean("enableThumbnails"));
}

void CommonWindowController::networkClientReceivedBinaryData(const ClientPtr &, const std::vector<uint8_t> &data,
                                                              const std::string &contentType) {
    receivedProxyBinaryData(data, contentType);
}

// Reads the temperature out of a raw record, or returns nullopt when the record is null, too short
// or does not carry one. The 64 byte minimum covers the last field read, four bytes at offset 60.
std::optional<uint32_t> CommonWindowController::cpuTemperatureOfSystemDiagnostics(const uint8_t *record, size_t size) {
    if (!record || size < 64) return std::nullopt;
    uint32_t flags = 0, temperature = 0;
    // Copied with memcpy because the record is a plain byte pointer that need not be aligned for a
    // 32 bit read. Both fields are taken in the byte order of this machine.
    std::memcpy(&flags, record, sizeof flags);
    // Bit 4 of the flags marks the temperature as present: flags 5 pass, as 5 & 4 is 4, while
    // flags 3 give nullopt.
    if (!(flags & 4)) return std::nullopt;
    std::memcpy(&temperature, record + 60, sizeof temperature);
    return temperature;
}

void CommonWindowController::proxyPreviewReceivedSystemDiagnostics(const uint8_t *record, size_t size) {
    if (const std::optional<uint32_t> temperature = cpuTemperatureOfSystemDiagnostics(record, size))
        ZUVProjectEvent::sendChannelDiagnosticsEvent(ZUVProjectEventArray{std::string("temp"), *temperature});
}

void CommonWindowController::windowDidResize() {
    ZUVProjectEvent::sendMainWindowResizedEvent();
    if (window_) window_->update();
}

// Gives the panel for a play node whose composition or script graphic comes with a custom
// interface folder, and null for anything else. There is one panel per node: an open one is shown
// again, otherwise a new one is made.
CustomInterfaceController *CommonWindowController::showCustomInterfaceForNode(const ZUVProjectNode::Ptr &node) {
    // A null node also ends here: the cast gives null, and the test below stops before
    // node->type() is reached.
    const auto *play = dynamic_cast<const ZUVProjectPlay *>(node.get());
    if (!play || node->type() != ZUVProjectNodeTypePlay) return nullptr;
    if (play->resourceType() != ZUVProjectResourceComposition && play->resourceType() != ZUVProjectResourceScriptGraphic)
        return nullptr;
    const std::optional<std::string> file = play->resourceFile();
    const std::optional<std::string> folder = file ? ZUVProjectResource::customInterfaceForFile(*file) : std::nullopt;
    if (!folder) return nullptr;
    // Panels can be destroyed without telling this list, which leaves null entries. They are
    // dropped first, so the loop below can use each entry unchecked.
    std::erase_if(customInterfaces_, [](const QPointer<CustomInterfaceController> &panel) { return !panel; });
    for (const auto &panel : customInterfaces_)
        if (panel->node() == node) {
            panel->showWindow();
            return panel;
        }
    auto *panel = new CustomInterfaceController(*folder, node);
    panel->setDelegate(this);
    customInterfaces_.emplace_back(panel);
    // The server starts with the first panel and is then kept for later ones, even when all panels
    // close. The bind address is therefore read just this once; a missing or empty setting gives
    // the loopback address.
    if (!customInterfaceServer_) {
        serverDelegate_ = std::make_shared<ServerDelegate>(this);
        const std::string address =
            zuv::UserDefaults::standard().string(kCustomInterfaceBindAddressKey, "127.0.0.1");
        customInterfaceServer_ = std::make_unique<SimpleHTTPServer>(customInterfacePort_, serverDelegate_,
                                                                    address.empty() ? "127.0.0.1" : address);
    }
    return panel;
}

void CommonWindowController::removeCustomInterfaceForNode(const ZUVProjectNode::Ptr &node) {
    for (auto it = customInterfaces_.begin(); it != customInterfaces_.end(); ++it)
        if (*it && (*it)->node() == node) {
            // The pointer is copied because erase destroys the entry the iterator refers to. The
            // panel leaves the list before it closes, so code run by the closing no longer finds
            // it there; the return then avoids the invalid iterator.
            QPointer<CustomInterfaceController> panel = *it;
            customInterfaces_.erase(it);
            panel->closeAndRelease();
            return;
        }
}

void CommonWindowController::customInterfaceRequestChangedAttribute(CustomInterfaceController &panel,
                                                                    const ZUVProjectAttribute &attribute,
                                                                    const std::string &key) {
    if (project_) project_->requestChangedAttribute(attribute, key, {panel.node()}, false);
}

// Passes a trigger from a panel on as a click on its node, but only while the real-time container
// reports status 4 for that node. In any other state, or without such a container, the trigger is
// dropped silently.
void CommonWindowController::customInterfaceSendTrigger(CustomInterfaceController &panel) {
    if (!project_ || !keysResponder_) return;
    const auto live = std::dynamic_pointer_cast<ZUVProjectRTContainer>(project_->realTimeContainer());
    if (live && panel.node() && live->statusForNode(*panel.node()) == 4)
        keysResponder_->clickedNode(panel.node(), 0);
}

// ---- media drops, playlist export and repositories -------------------------------------------------------

void CommonWindowController::showInsertPastAlert() {
    auto alert = ZUVGK2Alert::alertWithMessageText(
        "Cannot change schedules in the past", "Ok", QString(), QString(),
        "You cannot drop items into the past because this could result in the current on-air schedule being "
        "affected with unpredictable consequences.",
        "insertPastSchedule", 1);
    const CommonWindowController *shared = sharedWindowController();
    // Uses the shared controller's window, and runs without a parent window when there is no
    // controller.
    alert->runSheetModalForWindow(shared ? shared->window() : nullptr);
}

// Decides whether the replacement may take the placeholder's place, asking the user only if the
// duration would change. Missing nodes or no project count as no.
bool CommonWindowController::shouldReplacePlaceholder(const ZUVProjectNode::Ptr &placeholder,
                                                      const ZUVProjectNode::Ptr &replacement) {
    if (!placeholder || !replacement || !project_) return false;
    ZUVProjectClient::NodeList deletable;
    // Whether the placeholder can still be deleted serves as the test for replacing it: an empty
    // result means it is on air or past, and the user is told so.
    project_->filterDeletableNodesFrom({placeholder}, deletable);
    if (deletable.empty()) {
        auto alert = ZUVGK2Alert::alertWithMessageText(
            "Update placeholder", "Ok", QString(), QString(),
            "This placeholder cannot be updated as it is already on air or in the past.", std::string(), 2);
        alert->runSheetModalForWindow(window_);
        return false;
    }
    const ZUVProjectTimecode::Ptr old = placeholder->duration(), now = replacement->duration();
    // Equal lengths need no question. A missing duration on either side counts as a difference, so
    // the user is asked and sees an empty text for it.
    if (old && now && old->ticks() == now->ticks()) return true;
    // All four values go into a single arg call, which fills the places in one pass. Chained calls
    // would also replace a "%2" that happens to be part of a node's name.
    const QString text =
        QString("The placeholder \"%1\" has a duration of %2 and \"%3\" has a duration of %4.\n\nThe placeholder's "
                "duration will be updated to match the new duration.")
            .arg(QString::fromStdString(placeholder->name().value_or("")),
                 QString::fromStdString(old ? old->description() : std::string()),
                 QString::fromStdString(replacement->name().value_or("")),
                 QString::fromStdString(now ? now->description() : std::string()));
    auto alert = ZUVGK2Alert::alertWithMessageText("Update placeholder", "Update", "Cancel", QString(), text,
                                                   "updatePlaceholder", 0);
    return alert->runSheetModalForWindow(window_) == 1;
}

// Shows whatever problem the reader reports and returns false whichever button is pressed, so the
// alert informs but cannot override the refusal.
bool CommonWindowController::checkReaderValid(ZUVProjectAttributeReader &reader) {
    const std::optional<ZUVProjectReaderAlert> problem = reader.validateReaderWithAlert();
    if (!problem) return true;
    auto alert = ZUVGK2Alert::alertWithMessageText(
        QString::fromStdString(problem->messageText), QString::fromStdString(problem->defaultButton),
        problem->alternateButton ? QString::fromStdString(*problem->alternateButton) : QString(),
        problem->otherButton ? QString::fromStdString(*problem->otherButton) : QString(),
        QString::fromStdString(problem->informativeText), problem->preferencesKey.value_or(""),
        uint64_t(problem->iconType));
    alert->runSheetModalForWindow(window_);
    return false;
}

void CommonWindowController::addNodesFromArray(const std::vector<std::string> &paths,
                                               ZUVProjectClient::NodeList &nodes) {
    for (const std::string &path : paths) {
        const QFileInfo info(QString::fromStdString(path));
        if (!info.exists()) continue;
        // A graphic package is a folder on disk but counts as one item, so it goes to the reader
        // below instead of being opened up.
        if (info.isDir() && !ZUVProject::isFileGraphicPackage(path)) {
            QDir folder(info.absoluteFilePath());
            if (!folder.isReadable()) continue;
            // The folder's own order, hidden entries left out.
            const QStringList names = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System |
                                                           QDir::Hidden,
                                                       QDir::Name);
            std::vector<std::string> entries;
            for (const QString &name : names)
                if (!name.startsWith('.')) entries.push_back(path + "/" + name.toStdString());
            addNodesFromArray(entries, nodes);
            continue;
        }
        if (!project_) continue;
        std::unique_ptr<ZUVProjectAttributeReader> reader = project_->readerForFile(path, nullptr);
        if (!reader || !checkReaderValid(*reader)) continue;
        const std::shared_ptr<ZUVProjectPlay> node = ZUVProject::nodeWithReader(reader.get(), dropTrackIdentifier());
        if (!node) continue;
        node->setColor();
        addNodeFromReader(node, reader.get(), nodes);
    }
}

// Appends at the end, which keeps the order of the dropped paths; the reader is not used here.
void CommonWindowController::addNodeFromReader(const ZUVProjectNode::Ptr &node, ZUVProjectAttributeReader *,
                                               ZUVProjectClient::NodeList &nodes) {
    nodes.push_back(node);
}

std::string CommonWindowController::csvFieldForString(const std::string &text, bool withComma) {
    return ZUVPlaylistText::csvFieldForString(text, withComma);
}

std::string CommonWindowController::plainTextPlaylist(const ZUVProjectNode &playlist) {
    return ZUVPlaylistText::textForVideoTrack(
        playlist, [](const ZUVProjectTimecode &start) { return zuv::localizedShortDate(start.toDate()); });
}

// Writes the focused playlist as text or XML and returns whether it was saved. An empty path or no
// focused playlist gives false.
bool CommonWindowController::savePlaylistToPath(const std::string &chosenPath, bool plainText) {
    const ZUVProjectNode::Ptr playlist = project_ ? project_->focusNode() : nullptr;
    if (!playlist || chosenPath.empty()) return false;
    // The chosen name loses its extension; the kind of file decides the new one.
    const std::filesystem::path chosen(chosenPath);
    // Only the last extension is removed: "/tmp/Evening.v2.xml" becomes "/tmp/Evening.v2", and
    // plain text is then written to "/tmp/Evening.v2.txt".
    const std::string base = (chosen.parent_path() / chosen.stem()).string();
    if (plainText) {
        std::string error;
        if (zuv::replaceFileContents(base + ".txt", plainTextPlaylist(*playlist), &error)) return true;
        zuv::systemlog::log(3, "CommonWindowController", "Could not save the playlist to " + base + ".txt: " + error);
        return false;
    }
    return project_->saveNode(*playlist, base + ".xml");
}

// The check box alone picks the format. The name filter and any extension typed do not count,
// since savePlaylistToPath replaces the extension.
void CommonWindowController::savePlaylistAs() {
    const ZUVProjectNode::Ptr playlist = project_ ? project_->focusNode() : nullptr;
    if (!playlist) return;
    const std::vector<std::string> &folders = ZUVGUIFolders::playlistsFolders();
    QFileDialog panel(window_, tr("Save Playlist As..."),
                      folders.empty() ? QString() : QString::fromStdString(folders.back()));
    panel.setAcceptMode(QFileDialog::AcceptSave);
    // Needed for the check box: Qt's own dialog has a widget layout to add it to, which a native
    // panel does not offer.
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setNameFilters({"*.xml", "*.txt"});
    panel.selectFile(QString::fromStdString(playlist->name().value_or("")));
    // The accessory: the plain-text check box under the panel's controls.
    auto *plainText = new QCheckBox(tr("Save as plain text"), &panel);
    plainText->setObjectName("savePlaylistAsPlainTextButton");
    // Takes a new row below the existing ones, and the column span of -1 stretches it to the right
    // edge.
    if (auto *grid = qobject_cast<QGridLayout *>(panel.layout())) grid->addWidget(plainText, grid->rowCount(), 0, 1, -1);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
    savePlaylistToPath(panel.selectedFiles().first().toStdString(), plainText->isChecked());
}

namespace {
struct RepositoryAction {
    // startFolder is relative to the home folder, notice names the notification that is posted,
    // and command is the word sent to the network client ahead of the path.
    const char *title, *startFolder, *notice, *command;
};
const RepositoryAction &repositoryAction(CommonWindowController::RepositoryKind kind) {
    static const RepositoryAction actions[] = {
        {"Choose Video Repository Folder", "Movies", "addedVideoRepository", "addVideoRepository"},
        {"Choose Graphic Repository Folder", "Pictures", "addedGraphicRepository", "addGraphicRepository"},
        {"Choose Playlist Repository Folder", "Documents/Playlists", "addedPlaylistRepository",
         "addPlaylistRepository"}};
    // The enum value is the row number, so the rows must stay in the order of the enumerators:
    // video, graphic, playlist.
    return actions[int(kind)];
}
} // namespace

void CommonWindowController::addVideoRepository() {
    chooseRepository(RepositoryKind::Video);
}

void CommonWindowController::addGraphicRepository() {
    chooseRepository(RepositoryKind::Graphic);
}

void CommonWindowController::addPlaylistRepository() {
    chooseRepository(RepositoryKind::Playlist);
}

// Asks for a folder, opening at the usual place for this kind, and hands it to addRepository;
// cancelling changes nothing.
void CommonWindowController::chooseRepository(RepositoryKind kind) {
    const RepositoryAction &action = repositoryAction(kind);
    QFileDialog panel(window_, tr(action.title),
                      QString::fromStdString(zuv::folders::homeFolder() + "/" + action.startFolder));
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly);
    panel.setLabelText(QFileDialog::Accept, tr("Choose"));
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return;
    addRepository(kind, panel.selectedFiles().first().toStdString());
}

// Registers the folder locally, then tells the observers, then the other end of the connection.
// The order lets an observer that reads the repository lists find the new folder already in them.
void CommonWindowController::addRepository(RepositoryKind kind, const std::string &path) {
    const RepositoryAction &action = repositoryAction(kind);
    switch (kind) {
    case RepositoryKind::Video: ZUVProjectResource::addVideoRepository(path); break;
    case RepositoryKind::Graphic: ZUVProjectResource::addGraphicRepository(path); break;
    case RepositoryKind::Playlist: ZUVGUIFolders::addPlaylistsFolder(path); break;
    }
    zuv::NotificationCenter::defaultCenter().post(zuv::Notification{action.notice, {}, {}, this});
    // For a video folder "/Volumes/Clips" this sends "addVideoRepository /Volumes/Clips". Without
    // a client the folder is still registered locally, but the command is not kept for a later
    // connection.
    if (netClient_) netClient_->writeString(std::string(action.command) + " " + path);
}

std::string CommonWindowController::unreachableRepositoriesText(const std::vector<std::string> &paths) {
    std::string text = "One or more repository paths defined for this channel are not valid. Please check them in "
                       "dravik and then re-connect to this channel.\n\nInvalid path(s):";
    for (const std::string &path : paths) text += "\n" + path;
    return text;
}

// Reports all unreachable folders in a single alert, one path per line, and shows nothing when the
// list is empty.
void CommonWindowController::checkUnreachableRepositories() {
    const std::vector<std::string> &paths = ZUVProjectResource::unreachableRepositories();
    if (paths.empty()) return;
    auto alert = ZUVGK2Alert::alertWithMessageText("Invalid Repository", "Ok", QString(), QString(),
                                                   QString::fromStdString(unreachableRepositoriesText(paths)),
                                                   std::string(), 2);
    alert->runSheetModalForWindow(window_);
}
