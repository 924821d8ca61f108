// AppController: Cendro's application shell. It registers the settings,
// delays the start while the machine has just booted, refuses a second
// instance and a conflicting engine, sets up the plug-in host and logging,
// creates the engine and starts its control service. It is the engine's
// delegate for quitting and restarting.
//
// Without a display Cendro runs headless: it logs so and makes no window, and
// the alerts are logged with their full texts at error level. With one, the
// program gives the controller its windows (AppControllerWindows): the
// preview, the diagnostics, the menus and the alerts.
#pragma once

#include "platform/base/RunLoop.h"
#include "engine/ZUVVantor.h"

#include <functional>
#include <memory>
#include <string>

// What the application shows where it has a display. The controller calls it
// on the main thread, except outputFrame, which the engine's output stage
// calls for every frame after output.
class AppControllerWindows {
  public:
    virtual ~AppControllerWindows() = default;
    // The engine has its options: the preview and diagnostics take it.
    virtual void startEngine(ZUVVantor &engine) = 0;
    virtual void outputFrame(ZUVFrame &frame) = 0;
    virtual void renderModeChanged(const std::string &mode) = 0;
    virtual void channelNameChanged(const std::string &name) = 0;
    // "+" or "-" and the absolute offset as a timecode.
    virtual void masterTimecodeOffsetChanged(const std::string &text) = 0;
    virtual void streamingOutputStarted() = 0;
    // Every second.
    virtual void updateDiagnostics() = 0;
    // A modal alert; done runs when it was closed.
    virtual void showAlert(const std::string &title, const std::string &text, bool critical,
                           std::function<void()> done) = 0;
    // Before the engine ends: the windows let go of it.
    virtual void engineWillEnd() = 0;
    // Other parties' composition plug-ins that may conflict with the suite's own.
    virtual void showQuartzConflicts(const std::vector<std::string> &plugIns) = 0;
};

class AppController : public ZUVVantorDelegate {
  public:
    static constexpr const char *kApplicationName = "Cendro";
    static constexpr const char *kHostName = "cendro";
    static constexpr uint32_t kHostFlags = 0x302;
    static constexpr double kPlugInIdleInterval = 0.04;
    static constexpr double kSettleUptime = 180.0;

    // Class initialisation: the engine's registered defaults, the transport's
    // application id and logging mask.
    static void initialize();
    // Sets up the plug-in host and the log file ("cendro" under
    // "<user root>/Logs/Quorvane"); false when that fails.
    static bool initHost();
    // Releases what the host set up: the plug-ins' instances left over, then
    // the plug-ins themselves (their own tear-down runs) and their records.
    // Called once at exit, after the controller and its engine are gone.
    static void termHost();

    // terminate is called when the application is to end (the main loop stops).
    explicit AppController(std::function<void()> terminate);
    ~AppController() override;

    // Start-up: logs the up time, then runs setup at once or after the delay.
    void awakeFromNib();
    void setup();
    // Quitting: stops the timer and tears the engine down.
    void applicationWillTerminate();

    // The windows (not owned); set before awakeFromNib, or never when headless.
    void setWindows(AppControllerWindows *windows) { windows_ = windows; }
    AppControllerWindows *windows() const { return windows_; }

    void requestTerminateWithRestart(bool restart) override;
    void onOptionsChanged() override;
    void onChannelNameChanged(const std::string &name) override;
    void onMasterTimecodeOffsetChanged(int32_t frames) override;
    void onRenderModeChanged(const std::string &mode) override;
    void onStreamingOutputStarted() override;
    // After each output frame (output stage): once per second of output
    // timecode the engine's heartbeat is sent from the main thread.
    void onOutputFrame(ZUVFrame *frame, bool beforeOutput) override;
    bool silentQuit() const { return silentQuit_; }
    void setSilentQuit(bool flag) { silentQuit_ = flag; }
    bool hasDisplay() const { return hasDisplay_; }
    ZUVVantor *engine() const { return engine_.get(); }

    // The restart tool (default: "restart" beside the executable).
    void setRestartToolPath(std::string path) { restartTool_ = std::move(path); }
    const std::string &restartToolPath() const { return restartTool_; }

  private:
    void checkDisplay();
    void startNetworkService();
    void terminate();
    bool launchRestartTool();
    void startDiagnosticsTimer();
    // Logged always; shown in an alert where there are windows. done runs after.
    void alert(const char *title, const char *text, bool critical, std::function<void()> done);
    // Runs the block on the main thread without waiting.
    void onMainThread(std::function<void()> block);

    std::function<void()> terminate_;
    std::unique_ptr<ZUVVantor> engine_;
    std::shared_ptr<zuv::RunLoopTimer> delayedSetup_, timer_;
    AppControllerWindows *windows_ = nullptr;
    std::string restartTool_;
    bool hasDisplay_ = false;
    bool silentQuit_ = false;
    bool terminating_ = false;
};
