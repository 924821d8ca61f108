#include "apps/Dravik/AutomatorAppController.h"

#include "apps/Dravik/AutomatorEngineDiagnosticsView.h"

#include "apps/Dravik/AutomatorChannelWindowController.h"
#include "apps/Dravik/AutomatorChannelWindowStartUp.h"
#include "apps/Dravik/AutomatorChannelWindowSuperUser.h"
#include "apps/Dravik/AutomatorChannelWindowGeneral.h"
#include "apps/Dravik/AutomatorChannelWindowPlaylists.h"
#include "apps/Dravik/AutomatorChannelWindowSummary.h"
#include "apps/Dravik/AutomatorChannelWindowSearch.h"
#include "apps/Dravik/AutomatorPreferencesController.h"
#include "apps/Dravik/AutomatorScreenshots.h"
#include "shell/SystemChecker.h"
#include "server/ZUVAutomatorChannel.h"
#include "server/ZUVAutomatorEngine.h"
#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCSLog.h"
#include "core/cs/ZUVCoreServicesHost.h"
#include "platform/base/ZUVFolders.h"
#include "platform/gui/ZUVGallery.h"
#include "guikit2/ZUVGUIKit2.h"
#include "network/ZUVNetworkStream.h"
#include "platform/base/ZUVPortNames.h"
#include "platform/base/ZUVProcess.h"
#include "platform/base/ZUVSystemActivity.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/gui/ZUVGUIMain.h"

#include <QDesktopServices>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QMenu>
#include <QUrl>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

constexpr uint32_t kHostFlags = 0x302;
AutomatorAppController *sharedInstance = nullptr;

std::string executableFolder() {
    return std::filesystem::path(zuv::executablePath()).parent_path().string();
}

} // namespace

void AutomatorAppController::initialize() {
    // "replayHistory" stays unregistered: only a value given by the user
    // starts a replay. "backupPath" has no default folder. "useBonjour" is
    // written by the preferences window only.
    zuv::UserDefaults::standard().registerDefaults({
        {zuv::gui::HeadlessKey, zuv::Value(false)},
        // A file the channel window's picture is written to (for tests): at once,
        // ending the program, or once a channel's status begins with "screenshotWhen" and shows its time.
        {ScreenshotKey, zuv::Value("")},
        {ScreenshotWhenKey, zuv::Value("")},
        {ScreenshotWithPreviewKey, zuv::Value(false)},
        {"showDebugMenu", zuv::Value(false)},
        {"disableSystemChecker", zuv::Value(false)},
        {"enable4K", zuv::Value(true)},
        // The lower-case hexadecimal SHA-256 of the channel window's super-user password.
        {AutomatorChannelWindowSuperUser::SuperUserPasswordDigestKey,
         zuv::Value(AutomatorChannelWindowSuperUser::DefaultSuperUserPasswordDigest)},
        {"recordHistory", zuv::Value(false)},
        {"zuvgk2NativeDerid", zuv::Value(true)},
        {"maxLogLevel", zuv::Value(int64_t(6))},
        {"maxConsoleLogLevel", zuv::Value(int64_t(3))},
        {"omdalBasePort", zuv::Value(int64_t(6100))},
        {"loggingMask", zuv::Value(int64_t(0))},
        {"livePreviewDevice", zuv::Value("Proxy Preview from dravik")},
        // Where the channels listen for their clients: every interface unless set.
        {"tcpBindAddress", zuv::Value("")},
        // What a client may send before it has logged in, how many such
        // connections a channel serves (in all and from one address), how long
        // one may wait, and what may wait for a client that does not read.
        {ZUVAutomatorChannel::kPreLoginMessageBytesKey,
         zuv::Value(ZUVAutomatorChannel::kDefaultPreLoginMessageBytes)},
        {ZUVAutomatorChannel::kPreLoginConnectionsKey,
         zuv::Value(ZUVAutomatorChannel::kDefaultPreLoginConnections)},
        {ZUVAutomatorChannel::kPreLoginConnectionsPerAddressKey,
         zuv::Value(ZUVAutomatorChannel::kDefaultPreLoginConnectionsPerAddress)},
        {ZUVAutomatorChannel::kPreLoginSecondsKey, zuv::Value(ZUVAutomatorChannel::kDefaultPreLoginSeconds)},
        {ZUVAutomatorChannel::kClientOutputLimitKey, zuv::Value(ZUVAutomatorChannel::kDefaultClientOutputLimit)},
        // How long a peer address's next password waits after a wrong one (doubling up to the limit).
        {ZUVAutomatorChannel::kLoginFailureDelayKey, zuv::Value(ZUVAutomatorChannel::kDefaultLoginFailureDelay)},
        {ZUVAutomatorChannel::kLoginFailureDelayLimitKey,
         zuv::Value(ZUVAutomatorChannel::kDefaultLoginFailureDelayLimit)},
        // How long an engine may take to answer its configuration before its silence counts.
        {ZUVAutomatorEngine::kFirstAnswerTimeoutKey,
         zuv::Value(ZUVAutomatorEngine::kDefaultFirstAnswerTimeout)},
        {"watchFolderInterval", zuv::Value(5.0)},
        {"watchFolderGrow", zuv::Value(5.0)},
        {"backupEnabled", zuv::Value(false)},
        // The emergency alert listeners: the address they listen on (any: the
        // alert receiver is another device) and the largest transmissions.
        {"easBindAddress", zuv::Value("")},
        {"easMaxDataBytes", zuv::Value(int64_t(64) << 20)},
        {"easMaxMessageBytes", zuv::Value(int64_t(64) << 10)},
        // Seconds an alert connection may send nothing before it is rejected.
        {"easReadTimeout", zuv::Value(10.0)},
        // What the engines' proxy pictures are made with while a client wants
        // diagnostics: JPEG quality and every how many frames.
        {"previewJPEGQuality", zuv::Value(int64_t(75))},
        {"previewSpeed", zuv::Value(int64_t(1))},
    });
    // The channels' clients and engines know the server by this id in the handshake.
    ZUVNetworkStream::setAppID(HostName);
    ZUVNetworkStream::setLoggingMaskFromUserDefaults(zuv::UserDefaults::standard());
}

bool AutomatorAppController::initHost() {
    const zuv::LogLevels levels = zuv::logLevelsFromDefaults(zuv::UserDefaults::standard());
    char plugIns[PATH_MAX];
    const bool hasFolder = zuvCS_getAppBundlePlugInsPath(plugIns, sizeof plugIns) == ZUVPLUGIN_NOERR;
    return !ZUV_FAILED(zuvCS_initHost(HostName, hasFolder ? plugIns : nullptr, levels.maxLogLevel,
                                      levels.maxConsoleLogLevel, kHostFlags));
}

void AutomatorAppController::beginActivity() {
    if (const std::optional<std::string> failure = zuv::SystemActivity::beginForProcess(ApplicationName, HostName))
        ZUVCSLogLevel(kZUVLogNotice, "%s", failure->c_str());
}

std::string AutomatorAppController::settingsFolder() {
    return zuv::folders::mapLibraryPath(ZUVAutomator::kSettingsFolder);
}

AutomatorAppController::AutomatorAppController() {
    sharedInstance = this;
}

AutomatorAppController::~AutomatorAppController() {
    for (AutomatorChannelWindowController *window : windows_)
        delete window;
    windows_.clear();
    if (sharedInstance == this) sharedInstance = nullptr;
}

AutomatorAppController *AutomatorAppController::sharedController() {
    return sharedInstance;
}

// ---- the system checker's call points ----

bool AutomatorAppController::checkLegacyPreferences() { return SystemChecker::checkLegacyPreferences(); }

bool AutomatorAppController::performSystemCheck() {
    return SystemChecker::systemChecker()->performUpdateForApplication("dravik", true, false);
}

// ---- start-up ----

void AutomatorAppController::terminate(int status) {
    exitStatus_ = status;
    QCoreApplication::exit(status);
}

bool AutomatorAppController::startUp() {
    // The host writes the log, so it comes first: the checks below log why the program ends.
    if (!initHost()) {
        std::fprintf(stderr, "Dravik: the plug-in host could not be set up\n");
        terminate(1);
        return false;
    }
    beginActivity();
    // 1. Preferences of the older product name moved into place: the restart
    //    tool starts the program again once this process has ended.
    if (checkLegacyPreferences()) {
        const std::string tool = executableFolder() + "/restart";
        std::string error;
        if (zuv::spawnDetached(tool, {tool, std::to_string(getpid()), ApplicationName}, &error) < 0)
            ZUVCSLogLevel(kZUVLogError, "The restart tool %s could not be started: %s", tool.c_str(),
                          error.c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        terminate(0);
        return false;
    }
    // 2. One channel window per user.
    if (zuv::portnames::isApplicationRunningWithName(ApplicationName) ||
        !zuv::portnames::registerRunningApplication(ApplicationName)) {
        ZUVCSLog("Terminating due to second instance");
        terminate(0);
        return false;
    }
    // 3. The system check; declined installs end the program (the checker has said why).
    if (!zuv::UserDefaults::standard().boolean("disableSystemChecker", false) && !performSystemCheck()) {
        terminate(0);
        return false;
    }
    // 4. The plug-in host's idle calls.
    zuvCS_setHostPlugInIdleInterval(0.2);
    // 6. The composition plug-ins join the host with the composition runtime.
    ZUVCSLog("Composition plug-ins: none loaded (no composition runtime in this build)");
    // 8. The one channel server of the process, then 9. its window.
    const std::string settings = settingsFolder();
    zuv::folders::makeFolders(settings);
    ZUVCSLog("Starting up dravik with the settings folder %s", settings.c_str());
    automator_ = std::make_unique<ZUVAutomator>(settings);
    ZUVCSLog("Loaded %zu channels", automator_->channels().size());
    openChannel(settings);
    return true;
}

void AutomatorAppController::openChannel(const std::string &path) {
    AutomatorChannelWindowController *window =
        AutomatorChannelWindowController::channelWindowWithPath(*automator_, path);
    windows_.push_back(window);
    ZUVCSLog("The channel window is open");
    addMenus(*window);
    window->show();
    window->raise();
    window->activateWindow();
    window->startUp().checkUpdates();
    const zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    const std::string screenshot = defaults.string(ScreenshotKey), when = defaults.string(ScreenshotWhenKey);
    if (screenshot.empty()) return;
    if (const std::string word = defaults.string("screenshotSearch"); !word.empty())
        window->search().takeSearchScreenshots(QString::fromStdString(word), screenshot,
                                               defaults.string("screenshotCleared"));
    else if (const std::string view = defaults.string("screenshotShowing"); !view.empty())
        dravik::screenshots::takeScreenshotShowing(*window, view, screenshot);
    else if (when.empty())
        zuv::gui::takeScreenshotWhenPainted(window, screenshot);
    else
        takeScreenshotWhenStatus(*window, QString::fromStdString(when), screenshot,
                                 defaults.boolean(ScreenshotWithPreviewKey));
}

void AutomatorAppController::takeScreenshotWhenStatus(AutomatorChannelWindowController &window,
                                                      const QString &status, const std::string &file,
                                                      bool withPreview) {
    auto *poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, status, file, withPreview] {
        const AutomatorChannelWindowSummary::SummaryViews &summary = window.summaryTab().summary();
        if (withPreview && (!summary.preview->showsPicture() || summary.render->totalSamples() == 0)) return;
        const AutomatorTable &table = window.channelTable();
        for (int row = 0; row < table.numberOfRows(); ++row) {
            const AutomatorTablePopupCellView *cell = window.cellView(table, "statustext", row);
            const QString text = cell ? cell->text() : QString();
            if (!text.startsWith(status) || text.endsWith("--:--:--")) continue;
            window.repaint();
            const QPixmap picture = window.screen()->grabWindow(window.winId());
            const std::string part = file + ".part";
            if (picture.isNull() || !picture.save(QString::fromStdString(part), "PNG") ||
                std::rename(part.c_str(), file.c_str()) != 0) {
                ZUVCSLogLevel(kZUVLogError, "The channel window's picture could not be written to %s",
                              file.c_str());
            } else {
                ZUVCSLog("The channel window's picture is in %s, showing \"%s\" and \"%s\" of %u samples",
                         file.c_str(), text.toStdString().c_str(), summary.render->text().toStdString().c_str(),
                         summary.render->totalSamples());
            }
            poll->stop();
            return;
        }
    });
    poll->start(100);
}

void AutomatorAppController::addMenus(AutomatorChannelWindowController &window) {
    // The window's own bar (a bar of no window is shown nowhere on Linux); every title opens by its Alt key.
    QMenuBar *bar = window.menuBar();
    const auto add = [](QMenu *menu, const QString &title, auto action, const QKeySequence &shortcut = {}) {
        QAction *item = menu->addAction(title);
        item->setShortcut(shortcut);
        QObject::connect(item, &QAction::triggered, action);
        return item;
    };
    // What saves or asks the selected channel can run only while a channel is selected.
    std::vector<QAction *> ofChannel;
    QMenu *file = bar->addMenu("&File");
    ofChannel.push_back(add(file, "Save", [&window] { window.saveDocument(); }, QKeySequence::Save));
    ofChannel.push_back(add(file, "Save As…", [&window] { window.saveDocumentAs(); }, QKeySequence::SaveAs));
    file->addSeparator();
    ofChannel.push_back(add(file, "Import cendro Preferences…",
                            [&window] { window.generalTab().channelImportLegacyPreferences(); }));
    file->addSeparator();
    add(file, "Quit Dravik", [] { zuv::gui::Application::shared()->terminate(); }, QKeySequence::Quit);
    QMenu *edit = bar->addMenu("&Edit");
    add(edit, "Preferences…", [this] { showPreferences(); }, QKeySequence("Ctrl+,"));
    QMenu *debug = bar->addMenu("&Debug");
    debugMenuItem_ = debug->menuAction();
    ofChannel.push_back(
        add(debug, "Save Schedule Query…", [&window] { window.playlistsSheets().debugSaveScheduleQuery(); }));
    ofChannel.push_back(
        add(debug, "Execute Request…", [&window] { window.playlistsSheets().debugExecuteRequest(); }));
    // The tag below 1 replays the whole history, 1 or more that many items.
    for (const auto &[title, tag] : {std::pair{"Replay History", 0}, std::pair{"Replay One History Item", 1},
                                     std::pair{"Replay Ten History Items", 10}})
        ofChannel.push_back(
            add(debug, title, [&window, tag = tag] { window.playlistsSheets().debugReplayHistory(tag); }));
    // 5. The Debug menu only where asked for.
    debugMenuItem_->setVisible(zuv::UserDefaults::standard().boolean("showDebugMenu", false));
    QMenu *help = bar->addMenu("&Help");
    add(help, "About Dravik", [this] { aboutPanel(); });
    help->addSeparator();
    add(help, "Dravik Help", [this] { showHelp(); }, QKeySequence::HelpContents);
    add(help, "Advanced Setup", [this] { showAdvancedHelp(); });
    add(help, "System Profile…", [this] { openSystemProfiler(); });
    const auto followSelection = [&window, ofChannel] {
        for (QAction *item : ofChannel)
            item->setEnabled(window.selectedChannel() != nullptr);
    };
    followSelection();
    QObject::connect(&window, &AutomatorChannelWindowController::selectedChannelChanged, bar, followSelection);
}

void AutomatorAppController::applicationDidFinishLaunching(zuv::gui::Application &) {
    startUp();
}

std::optional<bool> AutomatorAppController::applicationShouldTerminate(zuv::gui::Application &) {
    if (!automator_) return true;
    if (automator_->mayQuit() != ZUVAutomatorChannel::QuitLater) return true;
    // A workflow still has work: the server lets the quit go on once it is done.
    automator_->setApplicationTerminateReply([](bool mayQuit) {
        if (mayQuit) QCoreApplication::quit();
    });
    return false;
}

void AutomatorAppController::applicationWillTerminate(zuv::gui::Application &) {
    for (AutomatorChannelWindowController *window : windows_)
        delete window;
    windows_.clear();
    if (!automator_) return;
    automator_->cleanUp();
    automator_->setDelegate(nullptr);
    ZUVCSLog("dravik ended");
}

// ---- menu actions ----

void AutomatorAppController::aboutPanel() {
    ZUVGUIKit2::showAboutPanelForWindow(nullptr);
}

void AutomatorAppController::showPreferences() {
    AutomatorPreferencesController::run();
}

void AutomatorAppController::showHelp() {
    QDesktopServices::openUrl(QUrl(HelpURL));
}

void AutomatorAppController::showAdvancedHelp() {
    std::shared_ptr<zuv::Bundle> bundle = zuv::Bundle::main();
    const std::string path = bundle ? bundle->pathForResource("Dravik Advanced Setup", "pdf") : std::string();
    if (path.empty()) {
        ZUVCSLog("Dravik Advanced Setup.pdf is not in the bundle");
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void AutomatorAppController::openSystemProfiler() {
    const std::string folder = executableFolder();
    const std::string program = folder + "/QuorvanePreferences",
                      bundle = folder + "/QuorvanePreferences.bundle";
    if (access(program.c_str(), X_OK) != 0) {
        ZUVCSLog("Quorvane Preferences is not installed at %s", program.c_str());
        return;
    }
    std::string error;
    if (zuv::spawnDetached(program, {program, bundle}, &error) < 0)
        ZUVCSLogLevel(kZUVLogError, "Quorvane Preferences could not be started: %s", error.c_str());
}
