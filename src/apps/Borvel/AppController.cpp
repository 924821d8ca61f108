/*
 * Carries Borvel from its start checks through the connect panel to the player window and back,
 * and handles its menus and its quit. A successful connection hands its client from the panel to a
 * new player window; when that window finishes, its state is kept and a new panel opens with the
 * reason. Connect controllers are retired rather than deleted on the spot, because they may still
 * be inside the call that ended them. Quitting is queued for the same reason, and the last window
 * state is stored on the way out. The menu commands look up the current window controller at each
 * use and do nothing much without one.
 */
#include "AppController.h"

#include "ImportPlaylistController.h"
#include "ImportScriptPlaylistController.h"
#include "PlayerControlController.h"
#include "PlayerWindowController.h"
#include "ProxyPreviewView.h"
#include "RefreshPlaylistController.h"
#include "SchedulingView.h"
#include "ZUVBundle.h"
#include "ZUVCSLog.h"
#include "ZUVCoreServicesHost.h"
#include "ZUVDrawingAdditions.h"
#include "ZUVFileIO.h"
#include "ZUVFolders.h"
#include "ZUVGK2Alert.h"
#include "ZUVGUIFolders.h"
#include "ZUVGUIKit2.h"
#include "ZUVMovieMetadataServer.h"
#include "ZUVNetworkStream.h"
#include "ZUVProcess.h"
#include "ZUVProjectColourHelper_GUIAdditions.h"
#include "ZUVProjectContainer.h"
#include "ZUVProjectContainer_GUIAdditions.h"
#include "ZUVSystemLog.h"
#include "ZUVTextLabel.h"
#include "ZUVXMLDocument.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <climits>
#include <thread>
#include <unistd.h>

namespace {

// In this file level 3 goes with failures, 5 with a missing service the program can do without,
// and 6 with plain notes.
void logLine(int level, const std::string &text) {
    zuv::systemlog::log(level, "Borvel", text);
}

} // namespace

// These are fallback values, handed to registerDefaults at start. The picture folder is added
// separately because it depends on the user's home folder, and the metadata server gets the same
// dictionary before it is returned.
zuv::Value::Dictionary AppController::registeredDefaults() {
    zuv::Value::Dictionary d{{"connectPanelBonjourEnabled", true},
                             {"connectionMaxRetryAttempts", 3},
                             {"connectionAutoRetryInterval", -1.0},
                             {"connectionTimeout", -1.0},
                             {"defaultImageDuration", 30.0},
                             {"useDefaultInPoint", false},
                             {"enableThumbnails", true},
                             {"autoRefreshPlaylists", true},
                             {"timelineLivePreview", true},
                             {"enableGraphicTemplates", false},
                             {"metadataServerSidecars", true},
                             {"defaultInPoint", "10:00:00:00"},
                             {"livePreviewDevice", "Proxy Preview from dravik"},
                             {"maxLogLevel", 6},
                             {"maxConsoleLogLevel", 3},
                             {"omdalBasePort", 6300},
                             {"librarySortVideoAscending", true},
                             {"librarySortGraphicAscending", true},
                             {"librarySortEventAscending", true},
                             {"librarySortPlaylistAscending", true},
                             {"libraryTooltips", true},
                             {"timelineTooltipsForAll", true},
                             {"refreshPlaylistsRemoveMissingClips", false},
                             {"disableSystemChecker", false},
                             {"sharedOmdalDaemon", false},
                             {"loggingMask", 0}};
    d["ciPanelPath"] = zuv::folders::homeFolder() + "/Pictures";
    ZUVMovieMetadataServer::setDefaults(d);
    return d;
}

// Works once per process: a second call returns false and changes nothing, even with another
// defaults object. The defaults are registered before "loggingMask" is read, so the read finds the
// registered 0 when the user has set nothing.
bool AppController::initialize(zuv::UserDefaults &defaults) {
    static bool initialized = false;
    if (initialized) return false;
    initialized = true;
    defaults.registerDefaults(registeredDefaults());
    ZUVNetworkStream::setAppID("borvel");
    ZUVNetworkStream::setLoggingMask(uint32_t(defaults.integer("loggingMask")));
    ZUVNetworkClient::setDefaultHeartbeatDisconnectTimeout(10.0);
    ZUVNetworkClient::setDefaultHeartbeatProblemTimeout(5.0);
    return true;
}

// Only the menus exist after construction. Checks, plug-in host and connect panel wait for
// awakeFromNib.
AppController::AppController(zuv::UserDefaults &defaults, std::vector<std::string> arguments)
    : defaults_(defaults), arguments_(std::move(arguments)) {
    buildMenus();
}

// Closing the descriptor gives up the logind lock; a negative value means none is held. The menu
// bar is made without a parent, so it is deleted here if it still exists.
AppController::~AppController() {
    if (inhibitor_ >= 0) ::close(inhibitor_);
    if (menuBar_) delete menuBar_.data();
}

void AppController::buildMenus() {
    menuBar_ = new QMenuBar;
    // Makes one menu item and returns it, so the caller can keep it. A null action leaves the item
    // without a handler, as with "Graphic Templates". The connection has this object as its
    // context and ends with it.
    auto add = [this](QMenu *menu, const QString &title, void (AppController::*action)(),
                      QKeySequence shortcut = QKeySequence()) {
        QAction *item = menu->addAction(title);
        item->setShortcut(shortcut);
        if (action) connect(item, &QAction::triggered, this, [this, action] { (this->*action)(); });
        return item;
    };
    QMenu *application = menuBar_->addMenu(kApplicationName);
    add(application, tr("About Borvel"), &AppController::aboutPanel);
    add(application, tr("Quit Borvel"), &AppController::terminate, QKeySequence::Quit);
    QMenu *file = menuBar_->addMenu(tr("File"));
    add(file, tr("Import Playlist…"), &AppController::importPlaylist);
    add(file, tr("Import Playlist With Script…"), &AppController::importScriptPlaylist);
    add(file, tr("Import Final Cut Pro XML…"), &AppController::importFCPXML);
    add(file, tr("Refresh Playlists…"), &AppController::updateContainers);
    add(file, tr("Save Playlist As…"), &AppController::saveAs, QKeySequence::SaveAs);
    QMenu *edit = menuBar_->addMenu(tr("Edit"));
    add(edit, tr("Cut"), &AppController::cut, QKeySequence::Cut);
    add(edit, tr("Copy"), &AppController::copy, QKeySequence::Copy);
    add(edit, tr("Paste"), &AppController::paste, QKeySequence::Paste);
    add(edit, tr("Delete"), &AppController::deleteSelection, QKeySequence::Delete);
    QMenu *templates = menuBar_->addMenu(tr("Templates"));
    // Kept in a member because awakeFromNib shows or hides it by the "enableGraphicTemplates"
    // setting.
    graphicTemplateMenuItem_ = add(templates, tr("Graphic Templates"), nullptr);
    QMenu *help = menuBar_->addMenu(tr("Help"));
    add(help, tr("Borvel Help"), &AppController::showHelp, QKeySequence::HelpContents);
}

// Looks for the tool beside the running program: "/opt/app/borvel" gives "/opt/app/restart". With
// no slash in the path, npos + 1 wraps to 0 and the result is plain "restart".
std::string AppController::restartToolPath() const {
    const std::string self = zuv::executablePath();
    return self.substr(0, self.find_last_of('/') + 1) + "restart";
}

// The flag is set at once, but the quit itself waits for the event loop, so a caller such as
// awakeFromNib or a panel's callback can return first. Without an application object only the flag
// changes.
void AppController::terminate() {
    terminated_ = true;
    if (zuv::gui::Application *app = zuv::gui::Application::shared())
        QMetaObject::invokeMethod(
            app, [app] { app->terminate(); }, Qt::QueuedConnection);
}

// Asks logind for a lock against idling and sleep, which holds as long as its descriptor stays
// open. A failure is only logged and the program runs on without the lock.
void AppController::beginActivity() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        logLine(5, "No system bus: the machine may sleep while Borvel runs");
        return;
    }
    QDBusInterface manager("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", bus);
    QDBusReply<QDBusUnixFileDescriptor> lock = manager.call("Inhibit", QStringLiteral("idle:sleep"),
                                                            QStringLiteral("Borvel"), QStringLiteral("borvel"),
                                                            QStringLiteral("block"));
    // The reply object closes its own descriptor when it goes at the end of this method. The
    // duplicate keeps the lock until the destructor closes it.
    if (lock.isValid() && lock.value().isValid()) inhibitor_ = ::dup(lock.value().fileDescriptor());
    else logLine(5, "No logind: the machine may sleep while Borvel runs (" + lock.error().message().toStdString() + ")");
}

// Nothing is loaded or registered here; the method only leaves two notes in the log.
void AppController::loadPlugIns() {
    logLine(6, "Composition plug-ins are loaded by the composition runtime");
    logLine(6, "No preview component to register");
}

// The buffer is filled only when the folder is found, so on failure the host gets a null path
// instead of unset characters.
void AppController::initPlugInHost() {
    char plugIns[PATH_MAX];
    const bool hasFolder = zuvCS_getAppBundlePlugInsPath(plugIns, sizeof plugIns) == ZUVPLUGIN_NOERR;
    zuvCS_initHost("borvel", hasFolder ? plugIns : nullptr, int32_t(defaults_.integer("maxLogLevel")),
                   int32_t(defaults_.integer("maxConsoleLogLevel")), 0x302);
    zuvCS_setHostPlugInIdleInterval(0.2);
}

// The order matters: two checks may end the start before any lock, plug-in host or panel exists.
// The delegate is set last, so a quit from those early exits does not reach this object through
// it.
void AppController::awakeFromNib() {
    ZUVProjectColourHelper_GUIAdditions::setFinderColors();
    ZUVMovieMetadataServer::setUseSidecarFiles(defaults_.boolean("metadataServerSidecars"));
    // With legacy preferences found, the restart tool gets this process's id and the application's
    // name, and the program then quits instead of going on to the connect panel.
    if (SystemChecker::checkLegacyPreferences(defaults_.filePath())) {
        std::string error;
        if (zuv::spawnDetached(restartToolPath(), {"restart", std::to_string(::getpid()), kApplicationName}, &error) < 0)
            logLine(3, "Could not start restart: " + error);
        // Holds the thread for half a second, which gives the new process time to start before
        // this one begins to quit.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        terminate();
        return;
    }
    // A false result ends the start here, with no connect panel shown.
    if (!makeSystemChecker()->performUpdateForApplication("borvel", false, true)) {
        terminate();
        return;
    }
    beginActivity();
    loadPlugIns();
    graphicTemplateMenuItem_->setVisible(defaults_.boolean("enableGraphicTemplates"));
    initPlugInHost();
    // The first panel has no status to show; later ones get the reason the window finished.
    connectWithInitialStatus(std::nullopt);
    if (zuv::gui::Application *app = zuv::gui::Application::shared()) app->setDelegate(this);
}

// Any panel still there is retired first, so at most one controller is current. The status is
// passed on for the new panel to show.
void AppController::connectWithInitialStatus(const std::optional<std::string> &status) {
    retireConnectController();
    // "autoconnect" joins the local channel once, at start: a panel brought
    // back after a lost connection keeps its reason for the user to read
    // instead of replacing it with a new attempt's status.
    std::vector<std::string> arguments = arguments_;
    // On the first call the counter is 0 and the arguments stay whole; from the second on the word
    // is removed. Only the local copy changes, so arguments_ keeps what the program was started
    // with.
    if (panelsOpened_++ > 0) std::erase(arguments, std::string("autoconnect"));
    connectController_ = std::make_unique<ChannelConnectController>(defaults_, this, std::nullopt, status, arguments);
}

// The controller may be inside its own call: it goes once control is back in the event loop.
void AppController::retireConnectController() {
    // Moving the pointer out leaves the member null, so a second call returns here. The delegate
    // is cleared so that a retired controller cannot report back. If two are retired in one turn,
    // the first queued clear removes both and the second finds the list empty.
    if (!connectController_) return;
    connectController_->setDelegate(nullptr);
    retiredConnectControllers_.push_back(std::move(connectController_));
    QMetaObject::invokeMethod(
        this, [this] { retiredConnectControllers_.clear(); }, Qt::QueuedConnection);
}

// Turns a connected client into a player window: the panel is hidden and retired, then the window
// is shown and given the client.
void AppController::channelConnectBrowserConnectToNetClient(ChannelConnectBrowser &browser,
                                                            const ZUVNetworkClient::Ptr &client) {
    // Copied now, since the browser goes with the controller retired below and the strip needs
    // both values later.
    const std::string user = browser.user(), password = browser.password();
    if (connectController_) {
        connectController_->connectPanel().window()->hide();
        // The client now belongs to the player window: the browser must not cancel it when it goes.
        connectController_->takeNetClient();
        // Has to follow takeNetClient: once the controller is retired the member is null and the
        // client could no longer be taken from it.
        retireConnectController();
    }
    auto *controller = new PlayerWindowController;
    controller->window()->show();
    controller->window()->raise();
    controller->window()->activateWindow();
    // Set before the client is handed over, so that a finish during the handover already reaches
    // windowControllerWillFinish.
    controller->setDelegate(this);
    controller->setNetClient(client);
    // The strip switches channels without a second login; the password stays in memory.
    if (ChannelConnectBrowser *switcher = controller->playerControlController()->channelBrowser()) {
        switcher->setUser(user);
        switcher->setPassword(password);
    }
    // From here on a quit stores the window state; see applicationShouldTerminate.
    shownMainWindow_ = true;
    if (const std::string screenshot = defaults_.string(kScreenshotKey); !screenshot.empty())
        takeScreenshotWhenPlaying(*controller, screenshot);
}

// The panel is calling from inside its own controller. Both the deletion and the quit are queued,
// so that call returns before either happens.
void AppController::channelConnectDidQuit(ChannelConnectController &) {
    retireConnectController();
    terminate();
}

namespace {

// Where a view lies in its window, as "x,y wxh".
std::string placeInWindow(const QWidget *view) {
    // A view 10 to the right and 20 down in its window, 300 wide and 200 high, gives "10,20
    // 300x200".
    const QPoint origin = view->mapTo(view->window(), QPoint(0, 0));
    return std::to_string(origin.x()) + "," + std::to_string(origin.y()) + " " + std::to_string(view->width()) + "x" +
           std::to_string(view->height());
}

// The window as the display shows it, written whole to the PNG file; false (logged) when it could not be.
bool writeWindowPicture(QWidget *window, const std::string &file) {
    // Paints at once instead of waiting for the event loop, so the grab does not show an older
    // state.
    window->repaint();
    const QPixmap picture = window->screen()->grabWindow(window->winId());
    // The picture goes to a ".part" file and is then renamed, so a program waiting for the final
    // name does not find half a picture. The format is named in the save because the ".part"
    // ending does not tell it.
    const std::string part = file + ".part";
    if (picture.isNull() || !picture.save(QString::fromStdString(part), "PNG") ||
        std::rename(part.c_str(), file.c_str()) != 0) {
        ZUVCSLogLevel(kZUVLogError, "The picture could not be written to %s", file.c_str());
        return false;
    }
    return true;
}

// A missing label and a label without text both give an empty string, which the screenshot poll
// reads as "not ready yet".
std::string labelText(const ZUVTextLabel *label) {
    return label ? label->label().value_or(QString()).toStdString() : std::string();
}

} // namespace

void AppController::windowControllerWillFinish(CommonWindowController &controller, const std::string &reason) {
    // The window goes with its controller: its state is kept for the quit.
    lastWindowState_ = controller.saveWindowState();
    // Creates the new connect controller, which the log line and the picture below then use
    // without a null check.
    connectWithInitialStatus(reason);
    ZUVCSLog("The connect panel is open again with the status \"%s\"",
             connectController_->connectPanel().status().c_str());
    if (const std::string screenshot = defaults_.string(kScreenshotKey); !screenshot.empty()) {
        // The panel's picture beside the window's, once it is on the display.
        QPointer<QWidget> panel = connectController_->connectPanel().window();
        // The panel is the timer's context: if it goes within the second, the call is dropped. A
        // setting of "shot.png" puts this picture in "shot.png.panel.png".
        QTimer::singleShot(1000, panel, [panel, file = screenshot + ".panel.png"] {
            if (writeWindowPicture(panel, file)) ZUVCSLog("The connect panel's picture is in %s", file.c_str());
        });
    }
}

// Looks every 100 ms until the player shows a playing name and a visible preview with a picture,
// then writes the window once and logs where its parts lie. There is no time limit; the wait ends
// with the window.
void AppController::takeScreenshotWhenPlaying(PlayerWindowController &controller, const std::string &file) {
    QPointer<QMainWindow> window = controller.window();
    // The timer is a child of the window, so closing the window also stops the polling.
    auto *poll = new QTimer(window);
    QObject::connect(poll, &QTimer::timeout, window, [window, poll, file] {
        PlayerWindowController *player = PlayerWindowController::sharedPlayerWindowController();
        // The current player is looked up on each tick; while there is none, or it has another
        // window, the tick does nothing.
        if (!player || player->window() != window) return;
        const PlayerControlController *strip = player->playerControlController();
        const std::string playing = labelText(strip->playingNameLabel), next = labelText(strip->nextNameLabel);
        // A frame alone is not enough: the preview must also be visible and report that it shows a
        // picture.
        if (playing.empty() || !player->proxyPreview() || !player->proxyPreview()->isVisible() ||
            !player->proxyPreview()->hasFrame() || !player->proxyPreview()->showsPicture()) return;
        // Stopped before writing, so a failed write is not tried again every 100 ms.
        poll->stop();
        if (!writeWindowPicture(window, file)) return;
        // The calendar's top and bottom edges are turned into timecodes; an edge without one is
        // logged as -1.
        const SchedulingView *calendar = player->schedulingView();
        const ZUVProjectTimecode::Ptr first = calendar->timecodeAtPoint(QPointF(0, 0)),
                                      last = calendar->timecodeAtPoint(QPointF(0, calendar->height()));
        // the calendar's ends as dates: its hours may run past midnight
        ZUVCSLog("The player window's picture is in %s, the strip showing \"%s\" and next \"%s\"; the calendar at %s "
                 "from %.3f to %.3f seconds, the proxy preview at %s, the Next button at %s",
                 file.c_str(), playing.c_str(), next.c_str(), placeInWindow(calendar).c_str(),
                 first ? first->toDate() : -1.0, last ? last->toDate() : -1.0,
                 placeInWindow(player->proxyPreview()).c_str(), placeInWindow(strip->nextButton).c_str());
    });
    poll->start(100);
}

// Saves the window state and never decides about the quit itself: both paths return nullopt.
std::optional<bool> AppController::applicationShouldTerminate(zuv::gui::Application &) {
    // If no player window was opened in this run, the state stored by an earlier run stays as it
    // is.
    if (!shownMainWindow_) return std::nullopt;
    // A window still open gives its state now. Otherwise the one kept by
    // windowControllerWillFinish is used, so quitting from the connect panel does not lose it.
    if (CommonWindowController *controller = CommonWindowController::sharedWindowController())
        lastWindowState_ = controller->saveWindowState();
    if (lastWindowState_) {
        defaults_.set("windowState", zuv::Value(*lastWindowState_));
        // Written out now, because the program is about to end.
        defaults_.synchronize();
    }
    return std::nullopt;
}

// The window controller is told of the quit before it is cleaned up, so it can still react while
// its parts exist.
void AppController::applicationWillTerminate(zuv::gui::Application &) {
    ZUVMovieMetadataServer::stopIfRunning();
    if (CommonWindowController *controller = CommonWindowController::sharedWindowController()) {
        controller->applicationWillTerminate();
        controller->cleanUp();
    }
}

// ---- menu commands ----------------------------------------------------------------------------------

void AppController::deleteSelection() {
    PlayerWindowController *controller = PlayerWindowController::sharedPlayerWindowController();
    const ZUVProjectClient::Ptr project = controller ? controller->projectClient() : nullptr;
    if (!project) return;
    ZUVProjectClient::NodeList nodes;
    // The filter fills "nodes", and only those are sent for deletion, not the raw selection. When
    // it returns false the user is not asked, and whatever it put in the list is still requested.
    if (project->filterDeletableNodesFrom(project->inspectedNodes(), nodes)) {
        auto alert = ZUVGK2Alert::alertWithMessageText(
            "Delete Items", "Delete", "Cancel", QString(),
            "The selected items will be deleted from the schedule. This action is immediate and cannot be undone. "
            "Are you sure?",
            "removePlaylistAlert", 2);
        // Any answer but 1 leaves the schedule untouched.
        if (alert->runModal() != 1) return;
    }
    if (!nodes.empty()) project->requestDeleteNodes(nodes);
}

// Does nothing while no player window or no project is there, as on the connect panel; paste
// follows the same rule.
void AppController::copy() {
    if (PlayerWindowController *controller = PlayerWindowController::sharedPlayerWindowController())
        if (controller->projectClient()) controller->projectClient()->copyFocusNodes();
}

void AppController::paste() {
    if (PlayerWindowController *controller = PlayerWindowController::sharedPlayerWindowController())
        if (controller->projectClient()) controller->projectClient()->pasteFocusNodes();
}

void AppController::saveAs() {
    if (CommonWindowController *controller = CommonWindowController::sharedWindowController())
        controller->savePlaylistAs();
}

void AppController::aboutPanel() {
    PlayerWindowController *controller = PlayerWindowController::sharedPlayerWindowController();
    // Without a player window the about panel is asked for with a null window.
    ZUVGUIKit2::showAboutPanelForWindow(controller ? controller->window() : nullptr);
}

void AppController::showHelp() {
    QDesktopServices::openUrl(QUrl(QString::fromUtf8(kHelpPage)));
}

// Choosing the command again builds the new controller first and then destroys the old one, as the
// assignment replaces the pointer. The other two import and refresh commands hold theirs in the
// same way.
void AppController::importPlaylist() {
    if (PlayerWindowController *controller = PlayerWindowController::sharedPlayerWindowController())
        importPlaylist_ = std::make_unique<ImportPlaylistController>(controller->window(), defaults_,
                                                                     controller->projectClient());
}

void AppController::importScriptPlaylist() {
    if (PlayerWindowController *controller = PlayerWindowController::sharedPlayerWindowController())
        importScript_ = std::make_unique<ImportScriptPlaylistController>(controller->window(), defaults_);
}

void AppController::updateContainers() {
    if (PlayerWindowController *controller = PlayerWindowController::sharedPlayerWindowController())
        refresh_ = std::make_unique<RefreshPlaylistController>(controller->window(), defaults_,
                                                               controller->projectClient());
}

void AppController::importFCPXML() {
    PlayerWindowController *controller = PlayerWindowController::sharedPlayerWindowController();
    // The project is needed to read the file, so without one the file dialog does not even open.
    if (!controller || !controller->projectClient()) return;
    const QString file = QFileDialog::getOpenFileName(controller->window(), tr("Import Final Cut Pro XML"), QString(),
                                                      "Final Cut Pro XML (*.xml *.fcpxml)");
    // The name is empty when the user cancels.
    if (file.isEmpty()) return;
    // The returned path is not used here; a failure shows only in the log.
    importFCPXMLFile(file.toStdString(), *controller->projectClient());
}

// Reads the file into a container and writes that as XML into a playlists folder. Returns the path
// written, or nullopt when reading, finding a folder or writing failed.
std::optional<std::string> AppController::importFCPXMLFile(const std::string &path, const ZUVProject &project) {
    const ZUVProjectContainer::Ptr playlist = ZUVProjectContainer::containerWithFCPXML(
        path, zuv::gui::toColor(ZUVProjectContainer_GUIAdditions::defaultContainerColor()), project);
    if (!playlist) return std::nullopt; // the reader has logged why
    const std::vector<std::string> &folders = ZUVGUIFolders::playlistsFolders();
    // back() on an empty vector is undefined, so this check must come before the target is built.
    if (folders.empty()) {
        logLine(3, "No playlists folder for " + path);
        return std::nullopt;
    }
    // Keeps the file's name and ending: "/in/show.fcpxml" with "/data/lists" as the last folder
    // gives "/data/lists/show.fcpxml". A path without a slash is used whole, since npos + 1 is 0.
    const std::string target = folders.back() + "/" + path.substr(path.find_last_of('/') + 1);
    std::string error;
    // A playlist already there under the same name has its contents replaced.
    if (!zuv::replaceFileContents(target, zuv::XMLDocumentString(*playlist->encodeToXML()), &error)) {
        logLine(3, "Could not write " + target + ": " + error);
        return std::nullopt;
    }
    return target;
}
