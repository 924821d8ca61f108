/*
 * Runs the application from start-up to quit, moving between a connect panel and a main window.
 * awakeFromNib() does the checks and set-up in order and ends by showing the panel; a joined
 * channel's network client then passes from the panel to a new ManagerWindowController. When that
 * window finishes, its reason goes back to connectWithInitialStatus() as the status of a fresh
 * panel. shownMainWindow_ records which phase is on and decides whether the window state is saved
 * at quit. Connect controllers are parked rather than deleted at once, and terminate() queues the
 * quit, since both can be reached from callbacks still running.
 */
#include "AppController.h"

#include "ConflictCheckerController.h"
#include "ManagerWindowController.h"
#include "ZUVBundle.h"
#include "ZUVCoreServicesHost.h"
#include "ZUVFolders.h"
#include "ZUVGK2Alert.h"
#include "ZUVGUIKit2.h"
#include "ZUVMovieMetadataServer.h"
#include "ZUVNetworkStream.h"
#include "ZUVOperatorAdditions.h"
#include "ZUVProcess.h"
#include "ZUVProjectColourHelper_GUIAdditions.h"
#include "ZUVProjectRTContainer.h"
#include "ZUVProjectRTNode.h"
#include "ZUVSystemLog.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDesktopServices>
#include <QMainWindow>
#include <QMenuBar>
#include <QUrl>
#include <chrono>
#include <climits>
#include <thread>
#include <unistd.h>

namespace {

void logLine(int level, const std::string &text) {
    zuv::systemlog::log(level, "Astrel", text);
}

// The skip key of a track: 15 for the first video track, 16 to 19 for the
// graphic tracks "g0" to "g3", 0 for any other; none for a higher graphic track.
std::optional<uint32_t> skipKeyForTrack(const std::string &track) {
    // Key 0 is still a key to send; nullopt is what tells the caller to send none.
    if (track.empty()) return 0u;
    if (track[0] == 'v') return 15u;
    if (track[0] != 'g') return 0u;
    const std::string number = track.substr(1);
    // The rest must be one digit from 0 to 3: "g2" gives 16 + 2 = 18, while "g", "g4" and "g10"
    // end here. Without the length test "g10" would pass as "g1".
    if (number.size() != 1 || number[0] < '0' || number[0] > '3') return std::nullopt;
    return 16u + uint32_t(number[0] - '0');
}

} // namespace

zuv::Value::Dictionary AppController::registeredDefaults() {
    zuv::Value::Dictionary d;
    for (const char *key :
         {"connectPanelBonjourEnabled", "useBonjour", "enableThumbnails", "librarySortVideoAscending",
          "librarySortGraphicAscending", "librarySortEventAscending", "librarySortPlaylistAscending",
          "libraryTooltips", "timelineTooltipsForAll", "metadataServerSidecars"})
        d[key] = true;
    for (const char *key : {"useDefaultInPoint", "enableVDCP", "enableGraphicTemplates",
                            "scriptGraphicProfiling", "autoReloadScriptGraphics", "disableSystemChecker",
                            "videoOnlyKeyboardMapping", "sharedOmdalDaemon"})
        d[key] = false;
    const zuv::Value::Dictionary others{{"connectionMaxRetryAttempts", 3},
                                        {"workbenchDoubleClickAction", 0},
                                        {"maxLogLevel", 6},
                                        {"maxConsoleLogLevel", 3},
                                        {"defaultMovieNextAction", 0},
                                        {"defaultGraphicNextAction", 0},
                                        {"omdalBasePort", 6000},
                                        {"loggingMask", 0},
                                        {"streamingDelaySeconds", 2},
                                        {"diagnosticsLogRate", 30.0},
                                        {"decoderReadBufferSeconds", 10.0},
                                        {"decoderDecodeBufferSeconds", 1.0},
                                        {"connectionAutoRetryInterval", -1.0},
                                        {"connectionTimeout", -1.0},
                                        {"defaultImageDuration", 30.0},
                                        {"holdCueTime", "00:00:01:00"},
                                        {"holdPlayTime", "00:00:01:00"},
                                        {"defaultInPoint", "10:00:00:00"},
                                        {"livePreviewDevice", "Proxy Preview from dravik"}};
    // insert() leaves a key that is already present untouched, so a name put both here and in the
    // loops above would keep its value from the loops.
    d.insert(others.begin(), others.end());
    d["ciPanelPath"] = zuv::folders::homeFolder() + "/Pictures";
    ZUVMovieMetadataServer::setDefaults(d);
    return d;
}

void AppController::initialize(zuv::UserDefaults &defaults) {
    // Registration comes before the loggingMask read below, so that the read can fall back on the
    // registered 0 when the user has set nothing.
    defaults.registerDefaults(registeredDefaults());
    ZUVNetworkStream::setAppID("astrel");
    ZUVNetworkStream::setLoggingMask(uint32_t(defaults.integer("loggingMask")));
}

AppController::AppController(zuv::UserDefaults &defaults, std::vector<std::string> arguments)
    : defaults_(defaults), arguments_(std::move(arguments)) {
    // The menu items must exist before awakeFromNib() runs, which shows or hides three of them
    // without a null test.
    buildMenus();
}

AppController::~AppController() {
    // Closing the descriptor gives the sleep lock back to logind; -1 means that none is held.
    if (inhibitor_ >= 0) ::close(inhibitor_);
    // The bar is created without a parent, so it is deleted here. The QPointer is null if
    // something else has deleted it first.
    if (menuBar_) delete menuBar_.data();
}

void AppController::buildMenus() {
    menuBar_ = new QMenuBar;
    // The member pointer is called through this, so an override of a virtual such as terminate()
    // is the one that runs. With nullptr the item is made but triggers nothing.
    auto add = [this](QMenu *menu, const QString &title, void (AppController::*action)(),
                      QKeySequence shortcut = QKeySequence()) {
        QAction *item = menu->addAction(title);
        item->setShortcut(shortcut);
        if (action) connect(item, &QAction::triggered, this, [this, action] { (this->*action)(); });
        return item;
    };
    QMenu *application = menuBar_->addMenu(kApplicationName);
    add(application, tr("About Astrel"), &AppController::aboutPanel);
    QAction *preferences = add(application, tr("System Preferences…"), &AppController::showSystemPreferences);
    // access() returns 0 on success. The test runs once, while the menu is built, so a later
    // install does not enable the item in this run.
    preferences->setEnabled(
        ::access(zuv::folders::mapApplicationPath("/Applications/QuorvanePreferences.app").c_str(), X_OK) ==
        0);
    add(application, tr("Log Out"), &AppController::logOut);
    add(application, tr("Quit Astrel"), &AppController::terminate, QKeySequence::Quit);
    QMenu *edit = menuBar_->addMenu(tr("Edit"));
    add(edit, tr("Cut"), &AppController::cut, QKeySequence::Cut);
    add(edit, tr("Copy"), &AppController::copy, QKeySequence::Copy);
    add(edit, tr("Paste"), &AppController::paste, QKeySequence::Paste);
    add(edit, tr("Delete"), &AppController::deleteSelection, QKeySequence::Delete);
    QMenu *templates = menuBar_->addMenu(tr("Templates"));
    graphicTemplateMenuItem_ = add(templates, tr("Graphic Templates"), nullptr);
    templateChooserMenuItem_ = add(templates, tr("Template Chooser…"), &AppController::openTemplateChooser);
    importEdgeProjectMenuItem_ = add(templates, tr("Import Animation Project…"), &AppController::importEdgeProject);
    QMenu *help = menuBar_->addMenu(tr("Help"));
    add(help, tr("Astrel Help"), &AppController::showHelp, QKeySequence::HelpContents);
}

std::string AppController::restartToolPath() const {
    const std::string self = zuv::executablePath();
    // Keeps the path up to and including the last slash: "/opt/bin/astrel" becomes
    // "/opt/bin/restart". Without a slash, npos + 1 wraps to 0 and the bare name "restart" is
    // left.
    return self.substr(0, self.find_last_of('/') + 1) + "restart";
}

// Sets the flag at once but posts the quit to the event loop, so a caller inside start-up or a
// controller's callback can unwind first. The caller must therefore return by itself afterwards.
// With no Application object, just the flag changes.
void AppController::terminate() {
    terminated_ = true;
    if (zuv::gui::Application *app = zuv::gui::Application::shared())
        QMetaObject::invokeMethod(
            app, [app] { app->terminate(); }, Qt::QueuedConnection);
}

// Failing to get the lock is logged and start-up goes on, so nothing may count on the machine
// staying awake.
void AppController::beginActivity() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        logLine(5, "No system bus: the machine may sleep while Astrel runs");
        return;
    }
    QDBusInterface manager("org.freedesktop.login1", "/org/freedesktop/login1",
                           "org.freedesktop.login1.Manager", bus);
    QDBusReply<QDBusUnixFileDescriptor> lock =
        manager.call("Inhibit", QStringLiteral("idle:sleep"), QStringLiteral("Astrel"),
                     QStringLiteral("astrel"), QStringLiteral("block"));
    if (lock.isValid() && lock.value().isValid()) {
        // QDBusUnixFileDescriptor closes its own descriptor when the reply goes out of scope, and
        // logind drops the lock once the last copy is closed. The dup() keeps it held after this
        // method returns.
        inhibitor_ = ::dup(lock.value().fileDescriptor());
    } else {
        logLine(5, "No logind: the machine may sleep while Astrel runs (" +
                       lock.error().message().toStdString() + ")");
    }
}

void AppController::loadPlugIns() {
    // The composition plug-ins come with the composition runtime, which loads them itself.
    logLine(6, "Composition plug-ins are loaded by the composition runtime");
    // The preview component is the preview library's own; nothing is registered.
    logLine(6, "No preview component to register");
}

void AppController::initPlugInHost() {
    char plugIns[PATH_MAX];
    // When the folder can't be obtained the buffer is not read, and the host gets nullptr in its
    // place.
    const bool hasFolder = zuvCS_getAppBundlePlugInsPath(plugIns, sizeof plugIns) == ZUVPLUGIN_NOERR;
    zuvCS_initHost("astrel", hasFolder ? plugIns : nullptr, int32_t(defaults_.integer("maxLogLevel")),
                   int32_t(defaults_.integer("maxConsoleLogLevel")), 0x302);
    zuvCS_setHostPlugInIdleInterval(0.2);
    // Script graphics come with the preview library, which reads the setting itself.
    logLine(6, std::string("Script graphic profiling ") +
                   (defaults_.boolean("scriptGraphicProfiling") ? "on" : "off"));
}

// The order matters: both checks can return early, and they come first so that a program about to
// end takes no sleep lock, starts no plug-in host and shows no connect panel.
void AppController::awakeFromNib() {
    ZUVProjectColourHelper_GUIAdditions::setFinderColors();
    ZUVMovieMetadataServer::setUseSidecarFiles(defaults_.boolean("metadataServerSidecars"));

    if (SystemChecker::checkLegacyPreferences(defaults_.filePath())) {
        std::string error;
        // The list starts with the tool's own name as argument zero, then gives this process's id
        // and the application's name. A failed start is logged, and the program ends either way.
        if (zuv::spawnDetached(restartToolPath(), {"restart", std::to_string(::getpid()), kApplicationName},
                               &error) < 0)
            logLine(3, "Could not start restart: " + error);
        // Blocks this thread for half a second, which gives the new process some time before this
        // one begins to quit.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        terminate();
        return;
    }

    if (!makeSystemChecker()->performUpdateForApplication("astrel", false, true)) {
        terminate();
        return;
    }

    beginActivity();
    loadPlugIns();

    const std::vector<std::string> conflicts = ConflictCheckerController::listOfQuartzConflicts();
    // A conflict does not stop start-up: the controller is created with the list and the set-up
    // carries on below.
    if (!conflicts.empty()) new ConflictCheckerController(conflicts);

    // Read once here, so a changed setting reaches the menu at the next start. The registered
    // value is false, which hides the items.
    const bool templates = defaults_.boolean("enableGraphicTemplates");
    graphicTemplateMenuItem_->setVisible(templates);
    templateChooserMenuItem_->setVisible(templates);
    importEdgeProjectMenuItem_->setVisible(templates);

    initPlugInHost();

    connectWithInitialStatus(std::nullopt);
    // Set last: after the early returns above this object is not the delegate, so the quit they
    // queue does not pass through its applicationShouldTerminate().
    if (zuv::gui::Application *app = zuv::gui::Application::shared()) app->setDelegate(this);
}

void AppController::connectWithInitialStatus(const std::optional<std::string> &status) {
    // The old controller is moved out first. Assigning straight over connectController_ would
    // destroy it on the spot, perhaps while one of its own methods is still on the stack.
    retireConnectController();
    connectController_ =
        std::make_unique<ChannelConnectController>(defaults_, this, std::nullopt, status, arguments_);
}

// The controller may be inside its own call: it goes once control is back in the event loop.
void AppController::retireConnectController() {
    if (!connectController_) return;
    // Cut off before it is parked, so a retired controller can't report another client or a quit
    // in the time it has left.
    connectController_->setDelegate(nullptr);
    retiredConnectControllers_.push_back(std::move(connectController_));
    // If two controllers are retired before the event loop runs, the first queued call clears both
    // and the second finds the vector empty.
    QMetaObject::invokeMethod(
        this, [this] { retiredConnectControllers_.clear(); }, Qt::QueuedConnection);
}

void AppController::channelConnectBrowserConnectToNetClient(ChannelConnectBrowser &,
                                                            const ZUVNetworkClient::Ptr &client) {
    if (connectController_) {
        connectController_->connectPanel().window()->hide();
        // The client now belongs to the main window: the browser must not cancel it when it goes.
        connectController_->takeNetClient();
        retireConnectController();
    }
    auto *controller = new ManagerWindowController;
    controller->window()->show();
    controller->window()->raise();
    controller->window()->activateWindow();
    ManagerWindowController *shared = ManagerWindowController::sharedManagerWindowController();
    // The delegate goes in before the client, so an end reported while the client is being set
    // already reaches windowControllerWillFinish().
    shared->setDelegate(this);
    shared->setNetClient(client);
    shownMainWindow_ = true;
}

void AppController::channelConnectDidQuit(ChannelConnectController &) {
    // The call comes from the controller being retired, so its deletion and the quit both wait for
    // the event loop.
    retireConnectController();
    terminate();
}

void AppController::windowControllerWillFinish(CommonWindowController &, const std::string &reason) {
    // Cleared before the panel comes up, so that a quit from the panel does not save the state of
    // a window that has finished.
    shownMainWindow_ = false;
    connectWithInitialStatus(reason);
}

std::optional<bool> AppController::applicationShouldTerminate(zuv::gui::Application &) {
    // The state is saved before the outcome of the quit is known; the nullopt below gives no
    // answer of its own.
    if (shownMainWindow_)
        if (ManagerWindowController *controller = ManagerWindowController::sharedManagerWindowController()) {
            defaults_.set("windowState", zuv::Value(controller->saveWindowState()));
            defaults_.synchronize();
        }
    return std::nullopt;
}

void AppController::applicationWillTerminate(zuv::gui::Application &) {
    ZUVMovieMetadataServer::stopIfRunning();
    if (CommonWindowController *controller = CommonWindowController::sharedWindowController())
        controller->applicationWillTerminate();
}

void AppController::applicationDidBecomeActive() {
    // Reloading script graphics comes with the main window's library actions.
}

void AppController::openTemplateChooser() {
    if (ManagerWindowController *controller = ManagerWindowController::sharedManagerWindowController())
        controller->openTemplateChooser();
}

void AppController::importEdgeProject() {
    if (ManagerWindowController *controller = ManagerWindowController::sharedManagerWindowController())
        controller->importEdgeProject();
}

// Works in two passes. Schedule entries that refer to a selected node are removed first, without a
// question, and the method ends there with the nodes themselves kept. If no entry matches, it
// offers to remove the selected nodes from the show.
void AppController::deleteSelection() {
    ManagerWindowController *controller = ManagerWindowController::sharedManagerWindowController();
    const ZUVProjectClient::Ptr project = controller ? controller->projectClient() : nullptr;
    if (!project) return;
    const ZUVProjectClient::NodeList selection = project->inspectedNodes();

    ZUVProjectClient::NodeList entries;
    const auto live = project->realTimeContainer();
    const ZUVProjectNode::Ptr schedule = live ? live->scheduleContainer() : nullptr;
    for (const ZUVProjectNode::Ptr &node : selection) {
        if (!schedule) break;
        for (const ZUVProjectNode::Ptr &entry : schedule->childNodes()) {
            const auto *scheduled = dynamic_cast<const ZUVProjectRTNode *>(entry.get());
            if (!scheduled || scheduled->referenceNode() != node->uid()) continue;
            // A node with a start time gets its track's skip key sent before the deletion is
            // requested. An entry on "g2" sends 18; one on "g4" sends nothing but is still
            // removed. Key 0 goes out too, since the test is for a value, not for non-zero.
            if (node->startTime() && controller->keysResponder())
                if (const auto key = skipKeyForTrack(scheduled->trackIdentifier()))
                    controller->keysResponder()->keyDown(this, *key);
            entries.push_back(entry);
        }
    }
    if (!entries.empty()) {
        project->requestDeleteNodes(entries);
        return;
    }

    bool deletable = false;
    for (const ZUVProjectNode::Ptr &node : selection) {
        // A play node is judged by the lock of its parent; types other than these two have no say.
        const ZUVProjectNode *container = node->type() == ZUVProjectNodeTypeContainer ? node.get()
                                          : node->type() == ZUVProjectNodeTypePlay    ? node->parent()
                                                                                      : nullptr;
        if (!container) continue;
        const ZUVProjectAttribute::Ptr locked = container->attributeForKey(zuvNodeContainerLockedKey);
        // A missing attribute counts as unlocked.
        if (!locked || !locked->boolValue()) deletable = true;
    }
    if (!deletable) return;
    auto alert = ZUVGK2Alert::alertWithMessageText(
        "Remove Items From Show", "Remove Items", "Cancel", QString(),
        "All selected items will be removed completely from your show. Are you sure?", "removeItemsAlert", 2);
    // A result of 1 is taken as the confirmation; with another result nothing is requested.
    if (alert->runModal() == 1) project->requestDeleteNodes(selection);
}

// Takes the project's focused nodes, while deleteSelection() takes the inspected ones.
void AppController::copy() {
    if (ManagerWindowController *controller = ManagerWindowController::sharedManagerWindowController())
        if (controller->projectClient()) controller->projectClient()->copyFocusNodes();
}

void AppController::paste() {
    if (ManagerWindowController *controller = ManagerWindowController::sharedManagerWindowController())
        if (controller->projectClient()) controller->projectClient()->pasteFocusNodes();
}

void AppController::aboutPanel() {
    ManagerWindowController *controller = ManagerWindowController::sharedManagerWindowController();
    // Also works in the connect phase, when nullptr stands in for the window.
    ZUVGUIKit2::showAboutPanelForWindow(controller ? controller->window() : nullptr);
}

void AppController::showHelp() {
    QDesktopServices::openUrl(QUrl(QString::fromUtf8(kHelpPage)));
}

void AppController::showSystemPreferences() {
    const std::string program = zuv::folders::mapApplicationPath("/Applications/QuorvanePreferences.app");
    std::string error;
    if (zuv::spawnDetached(program, {program}, &error) < 0)
        logLine(3, "Could not start " + program + ": " + error);
}

void AppController::logOut() {
    // Does nothing without a window controller. Otherwise the reason given here is meant to come
    // back through windowControllerWillFinish() as the new panel's status.
    if (CommonWindowController *controller = CommonWindowController::sharedWindowController())
        controller->closeAndReconnect(CommonWindowController::kLoggedOutReason);
}
