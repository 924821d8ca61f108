/*
 * Carries the engine from launch to exit. Start-up passes a chain of checks, at once or after a
 * delay, and the engine is made only when all of them let it through. Endings the application
 * decides on itself go through one terminate method that calls the owner's callback once, while
 * the teardown is separate and also runs from the destructor. Most engine notices are passed to
 * the main run loop under this object as owner, so the teardown can cancel those still waiting.
 * The window object is optional and is tested before use.
 */
#include "apps/Cendro/CendroAppController.h"

#include "shell/ConflictCheckerController.h"
#include "shell/SystemChecker.h"

#include "platform/base/RunLoop.h"

#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCSLog.h"
#include "core/cs/ZUVCoreServices.h"
#include "core/cs/ZUVCoreServicesHost.h"
#include "preview/ZUVFrame.h"
#include "platform/base/ZUVKeepAliveAgents.h"
#include "platform/base/ZUVPortNames.h"
#include "model/ZUVProjectResource.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/base/ZUVProcess.h"
#include "preview/ZUVScriptGraphic.h"
#include "platform/base/ZUVSystemActivity.h"
#include "platform/base/ZUVSystemUptime.h"
#include "platform/base/ZUVUserDefaults.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

const char *const kEngineConflictTitle = "Engine Conflict";
const char *const kEngineConflictText =
    "It appears that another engine is running on this system, most likely astrel with a built-in "
    "channel.\n\nPlease stop this engine and try again";
const char *const kNetworkErrorTitle = "Network error";
const char *const kNetworkErrorText =
    "The network service could not be started. This means that dravik will not be able to connect to "
    "cendro.\n\nThe most likely reason for this is that the port specified in cendro's preferences is already in "
    "use.\n\nPlease verfiy the port and re-start cendro.";

struct KeepAliveAgent {
    const char *label;
    const char *application;
};
// When one of these agents is enabled, a requested restart does not launch the restart tool.
constexpr KeepAliveAgent kKeepAliveAgents[] = {
    {"com.quorvane.Astrel.Cendro", "/Applications/Astrel/Cendro.app"},
    {"com.quorvane.Borvel.Cendro", "/Applications/Borvel/Cendro.app"},
};

// The path up to the last slash: "/opt/suite/cendro" gives "/opt/suite". A path without a slash
// gives the current folder.
std::string executableFolder() {
    std::string path = zuv::executablePath();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

} // namespace

void AppController::initialize() {
    static bool done = false;
    if (done) return;
    done = true;
    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    // Must come first: the profiling flag and the logging mask below are read from these defaults,
    // and would otherwise miss the registered values.
    defaults.registerDefaults(ZUVVantorPreferences::registeredDefaults());
    ZUVScriptGraphic::setJavaScriptProfilingEnabled(defaults.boolean("scriptGraphicProfiling"));
    ZUVNetworkStream::setAppID("cendro");
    ZUVNetworkStream::setLoggingMaskFromUserDefaults(defaults);
    // A repository the channel announces is kept even when its folder is not
    // there yet (a mount still coming up, a folder the first copy makes):
    // clips are looked up in it when they are loaded, and those copied into it
    // later air.
    ZUVProjectResource::setVerifyRepositories(false);
}

bool AppController::initHost() {
    const zuv::LogLevels levels = zuv::logLevelsFromDefaults(zuv::UserDefaults::standard());
    char plugIns[PATH_MAX];
    // A missing plug-in folder is not a failure. The host is then set up with a null path, and
    // only the result of that set-up decides what is returned.
    const bool hasFolder = zuvCS_getAppBundlePlugInsPath(plugIns, sizeof plugIns) == ZUVPLUGIN_NOERR;
    return !ZUV_FAILED(zuvCS_initHost(kHostName, hasFolder ? plugIns : nullptr, levels.maxLogLevel,
                                      levels.maxConsoleLogLevel, kHostFlags));
}

void AppController::termHost() { ZUVPlugInEngine_free(&g_plugin_engine); }

AppController::AppController(std::function<void()> terminate)
    : terminate_(std::move(terminate)), restartTool_(executableFolder() + "/restart") {}

// Repeats the teardown for owners that did not call it. After an earlier call the timers and the
// engine are already reset, so those steps are skipped.
AppController::~AppController() { applicationWillTerminate(); }

void AppController::awakeFromNib() {
    const double uptime = zuv::systemUptime();
    ZUVCSLog("Starting up cendro with a system up time of %f", uptime);
    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    bool delay = false;
    // The up time only decides whether to wait, not for how long. At 95 seconds the start is put
    // off by the full startupDelay, not by the 85 seconds missing from 180.
    if (uptime < kSettleUptime) {
        ZUVCSLog("Up time less than 3 minutes after boot, delaying startup");
        delay = true;
    } else if (defaults.boolean("alwaysDelayStartup")) {
        ZUVCSLog("Default alwaysDelayStartup = YES, delaying startup");
        delay = true;
    }
    if (!delay) {
        setup();
        return;
    }
    const double seconds = defaults.real("startupDelay");
    delayedSetup_ = zuv::RunLoopTimer::create(zuv::absoluteTimeNow() + seconds, 0, [this](zuv::RunLoopTimer &) {
        // Dropped before setup runs, so a teardown that follows does not invalidate a timer that
        // has already fired.
        delayedSetup_.reset();
        setup();
    });
    zuv::RunLoop::main()->addTimer(delayedSetup_, zuv::RunLoop::DefaultMode);
}

void AppController::setup() {
    // Preferences stored under the older product name are copied into place;
    // the restart tool then starts the engine again with them.
    if (SystemChecker::checkLegacyPreferences()) {
        launchRestartTool();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        terminate();
        return;
    }
    // Tested before the support files are touched and before an engine exists, so a second
    // instance ends without having changed either.
    if (zuv::portnames::isApplicationRunningWithName(kApplicationName)) {
        ZUVCSLog("Terminating due to second instance");
        terminate();
        return;
    }
    // The suite's support files (without a display a due update is declined).
    if (!SystemChecker::systemChecker()->performUpdateForApplication("cendro", false, false)) {
        terminate();
        return;
    }
    if (ZUVVantor::checkEngineConflict()) {
        // Start-up stops here with no engine made. The ending is passed on as the alert's
        // completion, so with windows it is left to the alert to call it.
        alert(kEngineConflictTitle, kEngineConflictText, false, [this] { terminate(); });
        return;
    }
    // The machine stays awake while the engine runs.
    if (const std::optional<std::string> failure = zuv::SystemActivity::beginForProcess(kApplicationName, kHostName))
        ZUVCSLogLevel(kZUVLogNotice, "%s", failure->c_str());
    // Conflicting composition plug-ins are listed; start-up goes on.
    const std::vector<std::string> conflicts = ConflictCheckerController::listOfQuartzConflicts();
    if (!conflicts.empty()) {
        if (windows_)
            windows_->showQuartzConflicts(conflicts);
        else
            for (const std::string &plugIn : conflicts)
                ZUVCSLog("Composition plug-in that may conflict with the suite's own: %s", plugIn.c_str());
    }
    zuvCS_setHostPlugInIdleInterval(kPlugInIdleInterval);
    checkDisplay();
    // The network service below uses the engine without a null test, so the engine has to be made
    // first.
    engine_ = std::make_unique<ZUVVantor>(this);
    startDiagnosticsTimer();
    startNetworkService();
}

// Logs in every case, then shows the alert if there are windows. Without them the completion runs
// at once, so a caller that ends the application in it also works headless.
void AppController::alert(const char *title, const char *text, bool critical, std::function<void()> done) {
    ZUVCSLogLevel(kZUVLogError, "%s: %s", title, text);
    if (windows_) windows_->showAlert(title, text, critical, std::move(done));
    else if (done) done();
}

// The diagnostics refresh every second, also while a panel or menu is open.
void AppController::startDiagnosticsTimer() {
    timer_ = zuv::RunLoopTimer::create(zuv::absoluteTimeNow() + 1.0, 1.0, [this](zuv::RunLoopTimer &) {
        if (windows_) windows_->updateDiagnostics();
    });
    zuv::RunLoop::main()->addTimer(timer_, zuv::RunLoop::CommonModes);
}

void AppController::onMainThread(std::function<void()> block) {
    zuv::RunLoop::main()->performAsync(std::move(block), zuv::RunLoop::CommonModes, this);
}

void AppController::onOptionsChanged() {
    if (!windows_) return;
    onMainThread([this] {
        // Tested again because the block runs later, when the engine may already have been torn
        // down.
        if (engine_ && windows_) windows_->startEngine(*engine_);
    });
}

void AppController::onChannelNameChanged(const std::string &name) {
    // The name is captured by value, as the caller's string may be gone when the block runs.
    if (windows_) onMainThread([this, name] { windows_->channelNameChanged(name); });
}

void AppController::onMasterTimecodeOffsetChanged(int32_t frames) {
    if (!windows_) return;
    // The timecode is built from the magnitude and the sign goes into the prefix: -50 gives 50
    // frames with "-", and zero gets "+". Widening to 64 bits before negating keeps the lowest
    // 32-bit value from overflowing.
    const std::string text = ZUVProjectTimecode::timecodeWithFrames(uint32_t(frames < 0 ? -int64_t(frames) : frames))
                                 ->descriptionWithPrefix(frames < 0 ? "-" : "+");
    onMainThread([this, text] { windows_->masterTimecodeOffsetChanged(text); });
}

void AppController::onRenderModeChanged(const std::string &mode) {
    if (windows_) onMainThread([this, mode] { windows_->renderModeChanged(mode); });
}

void AppController::onStreamingOutputStarted() {
    if (windows_) onMainThread([this] { windows_->streamingOutputStarted(); });
}

// Without a display (no X11 or Wayland display, or Qt's offscreen platform)
// the application has no user interface.
void AppController::checkDisplay() {
    const char *x11 = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    const bool offscreen = platform && std::strcmp(platform, "offscreen") == 0;
    // A variable that is set but empty counts as no display. The offscreen platform wins over a
    // real one: with DISPLAY=:0 and QT_QPA_PLATFORM=offscreen the method still returns without a
    // display.
    if (offscreen || ((!x11 || !*x11) && (!wayland || !*wayland))) {
        ZUVCSLog("No display properties found, disabling UI");
        return;
    }
    hasDisplay_ = true;
}

void AppController::startNetworkService() {
    std::string error;
    // A failure here does not end the application. It is logged with the service's own error text,
    // and the engine goes on without the service.
    if (engine_->startNetworkService(&error)) return;
    ZUVCSLogLevel(kZUVLogError, "%s: %s (%s)", kNetworkErrorTitle, kNetworkErrorText, error.c_str());
    if (windows_) windows_->showAlert(kNetworkErrorTitle, kNetworkErrorText, true, nullptr);
}

// Only the launch of the tool depends on the restart flag and the agents. The application ends in
// each case, even when the tool could not be started.
void AppController::requestTerminateWithRestart(bool restart) {
    if (restart) {
        bool keptAlive = false;
        for (const KeepAliveAgent &agent : kKeepAliveAgents)
            keptAlive = keptAlive ||
                        zuv::keepalive::launchctlEnabled(zuv::keepalive::launchctlDictionaryForLabel(agent.label, agent.application));
        if (keptAlive) {
            ZUVCSLog("Ignoring restart because Stay Alive seems to be enabled");
        } else if (launchRestartTool()) {
            usleep(500 * 1000);
        }
    }
    silentQuit_ = true;
    terminate();
}

// The tool outlives this process in its session and process group and turns
// into the new engine there: whoever started this engine and ends its group
// ends the restarted one too.
bool AppController::launchRestartTool() {
    std::string error;
    // The tool receives its own path as the first argument, then this process's id and the
    // application's name. A result above zero counts as started.
    if (zuv::spawnInProcessGroup(restartTool_, {restartTool_, std::to_string(getpid()), kApplicationName}, &error) > 0)
        return true;
    ZUVCSLogLevel(kZUVLogError, "Could not start %s: %s", restartTool_.c_str(), error.c_str());
    return false;
}

// The application's own ending (second instance, conflict, restart) asks nobody.
void AppController::terminate() {
    if (terminating_) return;
    // Set before the callback, so a call that comes back in from it returns at once and the
    // callback runs only once.
    terminating_ = true;
    silentQuit_ = true;
    if (terminate_) terminate_();
}

void AppController::applicationWillTerminate() {
    // A start still waiting is cancelled first, so no engine can be made by it after the teardown.
    if (delayedSetup_) {
        delayedSetup_->invalidate();
        delayedSetup_.reset();
    }
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    // The windows are told while the engine still exists, ahead of its clean-up and release.
    if (windows_) windows_->engineWillEnd();
    if (engine_) {
        engine_->cleanUp();
        engine_.reset();
    }
    // Last, so that blocks queued under this object during the steps above are dropped too. They
    // capture this and must not run once it is destroyed.
    zuv::RunLoop::main()->cancelPerforms(this);
}

void AppController::onOutputFrame(ZUVFrame *frame, bool beforeOutput) {
    if (beforeOutput || !frame) return;
    if (windows_) windows_->outputFrame(*frame);
    // Lets through one frame per second of timecode: 10:00:00:00 and 10:00:01:00 pass, the frames
    // between them do not. A frame without a timecode sends no heartbeat.
    if (!frame->timecode() || frame->timecode()->frames() != 0) return;
    zuv::RunLoop::main()->performAsync(
        [this] {
            // The engine may have gone between queuing and running, so it is tested here and not
            // when the block is queued.
            if (engine_) engine_->sendHeartbeat();
        },
        zuv::RunLoop::CommonModes, this);
}
