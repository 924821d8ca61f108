/*
 * Takes an operator program from its start-up checks through alternating connect panels and main
 * windows to its quit. The constructor makes the shared menu actions, and awakeFromNib runs the
 * start-up steps and opens the first panel. A joined client arrives in
 * channelConnectBrowserConnectToNetClient, which retires the panel and sets up a main window. When
 * that window ends, windowControllerWillFinish leads back to connectWithInitialStatus. The flag
 * shownMainWindow_ and the kept lastWindowState_ link these callbacks to
 * applicationShouldTerminate, which writes the state. Deletions and the quit itself are queued,
 * because the objects concerned may still be on the call stack.
 */
#include "shell/OperatorAppController.h"

#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCoreServicesHost.h"
#include "guikit2/ZUVGUIKit2.h"
#include "platform/gui/ZUVMenuTitles.h"
#include "model/ZUVMovieMetadataServer.h"
#include "platform/base/ZUVProcess.h"
#include "views/modelgui/ZUVProjectColourHelper_GUIAdditions.h"
#include "platform/base/ZUVSystemActivity.h"
#include "platform/base/ZUVSystemLog.h"

#include <QDesktopServices>
#include <QMenuBar>
#include <QUrl>
#include <chrono>
#include <climits>
#include <thread>
#include <unistd.h>

namespace {

// The top-level menu of the bar with the readable title, or none.
QMenu *menuTitled(QMenuBar &bar, const QString &title) {
    for (QAction *item : bar.actions())
        if (item->menu() && zuv::gui::readableMenuTitle(item->text()) == title) return item->menu();
    return nullptr;
}

bool hasItemTitled(const QMenu &menu, const QString &title) {
    for (QAction *item : menu.actions())
        if (!item->isSeparator() && zuv::gui::readableMenuTitle(item->text()) == title) return true;
    return false;
}

} // namespace

// The base constructor runs before a derived one, so "Save Playlist As…" comes first among the
// program's File items. Log Out and Quit sit in a second holder menu, which keeps them behind
// whatever a program adds later.
OperatorAppController::OperatorAppController(const Program &program, zuv::UserDefaults &defaults,
                                             std::vector<std::string> arguments)
    : program_(program), defaults_(defaults), arguments_(std::move(arguments)),
      programFileItems_(std::make_unique<QMenu>()), sessionFileItems_(std::make_unique<QMenu>()),
      editMenu_(std::make_unique<QMenu>(tr("&Edit"))), helpMenu_(std::make_unique<QMenu>(tr("&Help"))) {
    const QString name = QString::fromUtf8(program_.name);
    addMenuItem(Menu::File, tr("Save Playlist As…"), [this] { saveAs(); });
    const auto sessionItem = [this](const QString &title, void (OperatorAppController::*command)()) {
        QAction *item = sessionFileItems_->addAction(title);
        connect(item, &QAction::triggered, this, [this, command] { (this->*command)(); });
        return item;
    };
    // Without log-out, logOutItem_ stays null, and so does what logOutMenuItem returns.
    if (program_.offersLogOut) logOutItem_ = sessionItem(tr("Log Out"), &OperatorAppController::logOut);
    quitItem_ = sessionItem(tr("Quit"), &OperatorAppController::quit);
    // Ctrl+Q itself: the desktop's standard quit key comes from the platform
    // theme, and a platform without one (the offscreen one) would leave Quit without a key.
    quitItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    addMenuItem(Menu::Edit, tr("Cut"), [this] { cut(); }, QKeySequence::Cut);
    addMenuItem(Menu::Edit, tr("Copy"), [this] { copy(); }, QKeySequence::Copy);
    addMenuItem(Menu::Edit, tr("Paste"), [this] { paste(); }, QKeySequence::Paste);
    // deleteSelection is pure virtual here. The lambda calls it only when the item is triggered,
    // so the derived object must be complete by then, but not yet at this line.
    addMenuItem(Menu::Edit, tr("Delete"), [this] { deleteSelection(); }, QKeySequence::Delete);
    // Not F1, the desktop's help key: that is the operator's play key.
    addMenuItem(Menu::Help, tr("%1 Help").arg(name), [this] { showHelp(); }, QKeySequence(Qt::CTRL | Qt::Key_Question));
    addMenuItem(Menu::Help, tr("About %1").arg(name), [this] { aboutPanel(); });
    // The Templates menu does not exist yet; menu() makes the same connection when it creates it.
    for (QMenu *shown : {editMenu_.get(), helpMenu_.get()})
        connect(shown, &QMenu::aboutToShow, this, [this] { updateMenuItems(); });
}

OperatorAppController::~OperatorAppController() = default;

void OperatorAppController::logLine(int level, const std::string &text) const {
    zuv::systemlog::log(level, program_.name, text);
}

// ---- menus ------------------------------------------------------------------------------------------

QMenu *OperatorAppController::menu(Menu which) {
    switch (which) {
    case Menu::File:
        return programFileItems_.get();
    case Menu::Edit:
        return editMenu_.get();
    case Menu::Help:
        return helpMenu_.get();
    case Menu::Templates:
        // Made on first use: a program that adds no template item keeps templatesMenu_ null, and
        // both installMenus and awakeFromNib test for that.
        if (!templatesMenu_) {
            templatesMenu_ = std::make_unique<QMenu>(tr("&Templates"));
            connect(templatesMenu_.get(), &QMenu::aboutToShow, this, [this] { updateMenuItems(); });
        }
        return templatesMenu_.get();
    }
    return nullptr;
}

// The menu owns the new action. The callback is connected with this controller as its context, so
// it cannot run after the controller is gone. The wrapping lambda drops the checked flag that
// triggered carries. An empty shortcut leaves the item without a key.
QAction *OperatorAppController::addMenuItem(Menu which, const QString &title, std::function<void()> action,
                                            const QKeySequence &shortcut) {
    QAction *item = menu(which)->addAction(title);
    item->setShortcut(shortcut);
    connect(item, &QAction::triggered, this, [action = std::move(action)] { action(); });
    return item;
}

void OperatorAppController::addMenuSeparator(Menu which) {
    menu(which)->addSeparator();
}

QList<QAction *> OperatorAppController::fileMenuItems() const {
    QList<QAction *> items;
    for (const QMenu *holder : {programFileItems_.get(), sessionFileItems_.get()})
        for (QAction *item : holder->actions())
            if (!item->isSeparator()) items << item;
    return items;
}

// Adding an action or menu to a bar does not hand over its ownership, which is why the same
// objects can be put into one window after another. They have to outlive their use in these
// windows.
void OperatorAppController::installMenus(QMainWindow &window) {
    QMenuBar &bar = *window.menuBar();
    QMenu *file = menuTitled(bar, tr("File"));
    if (!file) {
        file = new QMenu(tr("&File"), &bar);
        // Inserting before a null action appends, which covers a bar that is still empty.
        bar.insertMenu(bar.actions().isEmpty() ? nullptr : bar.actions().front(), file);
    }
    for (const QMenu *holder : {programFileItems_.get(), sessionFileItems_.get()}) {
        // Worked out anew for each holder, so each group gets at most one separator, and only when
        // it really adds an item to a menu that is not empty. A window with "Open" ends up with
        // Open, separator, Save Playlist As…, separator, Log Out, Quit.
        bool separated = file->actions().isEmpty();
        for (QAction *item : holder->actions()) {
            if (item->isSeparator() || hasItemTitled(*file, zuv::gui::readableMenuTitle(item->text()))) continue;
            if (!separated) file->addSeparator(), separated = true;
            file->addAction(item);
        }
    }
    // Edit right after File; the program's own menus (templates) and Help at the end.
    const QList<QAction *> titles = bar.actions();
    // The list is read after File is certain to be in the bar, so the index is found. With File
    // and View it is 0, and Edit goes in before View; with File as the last title, null appends
    // Edit.
    const qsizetype fileIndex = titles.indexOf(file->menuAction());
    bar.insertMenu(fileIndex + 1 < titles.size() ? titles[fileIndex + 1] : nullptr, editMenu_.get());
    if (templatesMenu_) bar.addMenu(templatesMenu_.get());
    bar.addMenu(helpMenu_.get());
    // Comes last, so that the titles just added are in the bar too.
    zuv::gui::giveMenuTitlesMnemonics(bar);
}

// ---- start-up ---------------------------------------------------------------------------------------

std::string OperatorAppController::restartToolPath() const {
    const std::string self = zuv::executablePath();
    // "/opt/bin/astrel" gives "/opt/bin/restart". Without a slash, npos + 1 wraps to 0 and the
    // result is plain "restart".
    return self.substr(0, self.find_last_of('/') + 1) + "restart";
}

// The flag is set at once, but the application ends only when the event loop reaches the queued
// call. A caller therefore goes on running after this returns and must leave by itself, as
// awakeFromNib does. Without a shared application only the flag changes.
void OperatorAppController::terminate() {
    terminated_ = true;
    if (zuv::gui::Application *app = zuv::gui::Application::shared())
        QMetaObject::invokeMethod(
            app, [app] { app->terminate(); }, Qt::QueuedConnection);
}

void OperatorAppController::beginActivity() {
    // A returned string is the reason for a failure; it is logged and the start goes on.
    if (const std::optional<std::string> failure = zuv::SystemActivity::beginForProcess(program_.name, program_.appId))
        logLine(5, *failure);
}

void OperatorAppController::loadPlugIns() {
    // The composition plug-ins come with the composition runtime, which loads them itself.
    logLine(6, "Composition plug-ins are loaded by the composition runtime");
    // The preview component is the preview library's own; nothing is registered.
    logLine(6, "No preview component to register");
}

void OperatorAppController::initPlugInHost() {
    char plugIns[PATH_MAX];
    // If the folder cannot be determined, the host is given null in place of the buffer, which
    // would hold no valid path.
    const bool hasFolder = zuvCS_getAppBundlePlugInsPath(plugIns, sizeof plugIns) == ZUVPLUGIN_NOERR;
    zuvCS_initHost(program_.appId, hasFolder ? plugIns : nullptr, int32_t(defaults_.integer("maxLogLevel")),
                   int32_t(defaults_.integer("maxConsoleLogLevel")), 0x302);
    zuvCS_setHostPlugInIdleInterval(0.2);
}

void OperatorAppController::awakeFromNib() {
    ZUVProjectColourHelper_GUIAdditions::setFinderColors();
    ZUVMovieMetadataServer::setUseSidecarFiles(defaults_.boolean("metadataServerSidecars"));

    // Legacy preferences end this run: the restart tool gets this process's id and the program's
    // name. A failed launch is only logged, and the program quits all the same. The wait blocks
    // this thread before the quit is queued.
    if (SystemChecker::checkLegacyPreferences(defaults_.filePath())) {
        std::string error;
        if (zuv::spawnDetached(restartToolPath(), {"restart", std::to_string(::getpid()), program_.name}, &error) < 0)
            logLine(3, "Could not start restart: " + error);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        terminate();
        return;
    }
    // A failed check returns before the activity, the plug-ins and the panel are started.
    if (!makeSystemChecker()->performUpdateForApplication(program_.appId, false, true)) {
        terminate();
        return;
    }

    beginActivity();
    loadPlugIns();
    checkPlugInConflicts();

    // Runs once, after the derived constructor has added its items and before the first window
    // takes the menu. Items added later are not covered by this loop.
    if (templatesMenu_) {
        const bool templates = defaults_.boolean("enableGraphicTemplates");
        templatesMenu_->menuAction()->setVisible(templates);
        for (QAction *item : templatesMenu_->actions()) item->setVisible(templates);
    }

    initPlugInHost();

    connectWithInitialStatus(std::nullopt);
    if (zuv::gui::Application *app = zuv::gui::Application::shared()) app->setDelegate(this);
}

// ---- the connect panel and the main window ----------------------------------------------------------

void OperatorAppController::connectWithInitialStatus(const std::optional<std::string> &status) {
    retireConnectController();
    std::vector<std::string> arguments = arguments_;
    // The counter is compared before it is raised: the first panel sees 0 and keeps "autoconnect",
    // the second sees 1 and loses it. Only the local copy is changed.
    if (panelsOpened_++ > 0) std::erase(arguments, std::string("autoconnect"));
    connectController_ = std::make_unique<ChannelConnectController>(defaults_, this, std::nullopt, status, arguments);
}

// The controller may be inside its own call: it goes once control is back in the event loop.
void OperatorAppController::retireConnectController() {
    if (!connectController_) return;
    // Cleared first, so that a retired controller no longer calls back here while it waits for
    // deletion. Several may gather before the loop runs; the first queued call then deletes them
    // together and the later ones find an empty list.
    connectController_->setDelegate(nullptr);
    retiredConnectControllers_.push_back(std::move(connectController_));
    QMetaObject::invokeMethod(
        this, [this] { retiredConnectControllers_.clear(); }, Qt::QueuedConnection);
}

void OperatorAppController::channelConnectBrowserConnectToNetClient(ChannelConnectBrowser &browser,
                                                                    const ZUVNetworkClient::Ptr &client) {
    // Retiring only postpones the deletion, so the browser reference is still good for
    // mainWindowShown at the end.
    if (connectController_) {
        connectController_->connectPanel().window()->hide();
        // The client now belongs to the main window: the browser must not cancel it when it goes.
        connectController_->takeNetClient();
        retireConnectController();
    }
    CommonWindowController *controller = makeMainWindowController();
    installMenus(*controller->window());
    controller->window()->show();
    controller->window()->raise();
    controller->window()->activateWindow();
    // Set before the client is handed over, so that an end reported from then on reaches
    // windowControllerWillFinish.
    controller->setDelegate(this);
    controller->setNetClient(client);
    shownMainWindow_ = true;
    mainWindowShown(*controller, browser);
}

void OperatorAppController::channelConnectDidQuit(ChannelConnectController &) {
    // The panel's deletion is queued before the quit.
    retireConnectController();
    terminate();
}

void OperatorAppController::windowControllerWillFinish(CommonWindowController &controller,
                                                       const std::string &reason) {
    // A program that keeps the state leaves shownMainWindow_ true, so a quit from the connect
    // panel still gets past the check in applicationShouldTerminate and saves it. For the others
    // the flag falls, and that quit writes nothing.
    if (program_.keepsStateOfEndedWindow) lastWindowState_ = controller.saveWindowState();
    else shownMainWindow_ = false;
    connectWithInitialStatus(reason);
}

// ---- the application --------------------------------------------------------------------------------

std::optional<bool> OperatorAppController::applicationShouldTerminate(zuv::gui::Application &) {
    if (!shownMainWindow_) return std::nullopt;
    // A living window's state replaces one kept from an earlier window. With neither, the defaults
    // are left as they were.
    if (CommonWindowController *controller = CommonWindowController::sharedWindowController())
        lastWindowState_ = controller->saveWindowState();
    if (lastWindowState_) {
        defaults_.set("windowState", zuv::Value(*lastWindowState_));
        defaults_.synchronize();
    }
    return std::nullopt;
}

void OperatorAppController::applicationWillTerminate(zuv::gui::Application &) {
    ZUVMovieMetadataServer::stopIfRunning();
    if (CommonWindowController *controller = CommonWindowController::sharedWindowController())
        controller->applicationWillTerminate();
}

// ---- menu commands ----------------------------------------------------------------------------------

void OperatorAppController::copy() {
    // Does nothing while only the connect panel is up, or while the window has no project client.
    if (CommonWindowController *controller = CommonWindowController::sharedWindowController())
        if (controller->projectClient()) controller->projectClient()->copyFocusNodes();
}

void OperatorAppController::paste() {
    if (CommonWindowController *controller = CommonWindowController::sharedWindowController())
        if (controller->projectClient()) controller->projectClient()->pasteFocusNodes();
}

void OperatorAppController::saveAs() {
    if (CommonWindowController *controller = CommonWindowController::sharedWindowController())
        controller->savePlaylistAs();
}

void OperatorAppController::aboutPanel() {
    CommonWindowController *controller = CommonWindowController::sharedWindowController();
    ZUVGUIKit2::showAboutPanelForWindow(controller ? controller->window() : nullptr);
}

void OperatorAppController::showHelp() {
    QDesktopServices::openUrl(QUrl(QString::fromUtf8(program_.helpPage)));
}

void OperatorAppController::logOut() {
    // Only starts the window's end; the panel comes back through windowControllerWillFinish, with
    // this reason as its status.
    if (CommonWindowController *controller = CommonWindowController::sharedWindowController())
        controller->closeAndReconnect(CommonWindowController::kLoggedOutReason);
}
