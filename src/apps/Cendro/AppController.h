// AppController: Cendro's application shell. It registers the settings,
// delays the start while the machine has just booted, refuses a second
// instance and a conflicting engine, sets up the plug-in host and logging,
// creates the engine and starts its control service. It is the engine's
// delegate for quitting and restarting.
//
// Cendro runs headless: without a display it logs so and makes no window;
// the alerts are logged with their full texts at error level.
#pragma once

#include "RunLoop.h"
#include "ZUVVantor.h"

#include <functional>
#include <memory>
#include <string>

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

    void requestTerminateWithRestart(bool restart) override;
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

    std::function<void()> terminate_;
    std::unique_ptr<ZUVVantor> engine_;
    std::shared_ptr<zuv::RunLoopTimer> delayedSetup_;
    std::string restartTool_;
    bool hasDisplay_ = false;
    bool silentQuit_ = false;
    bool terminating_ = false;
};
