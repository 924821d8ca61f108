// Cendro: the output engine, one process per playout output.
//
// Usage: Cendro [-tcpPort n] [-startupDelay seconds] [-key value ...]
// Runs until it is told to quit (by the channel server, SIGTERM or SIGINT).
// With a display it shows its menus, the preview and the diagnostics windows;
// without one it runs headless. Its log file lies under
// "<user root>/Logs/Quorvane/cendro/".
#include "apps/Cendro/CendroAppController.h"
#include "apps/Cendro/CendroWindows.h"
#include "core/cs/ZUVCSLog.h"
#include "core/cs/ZUVCSTask.h"
#include "platform/gui/ZUVGUIApplication.h"
#include "platform/gui/ZUVGUIMain.h"
#include "platform/base/ZUVPortNames.h"
#include "platform/base/ZUVQuitSignals.h"

#include <cstdio>

namespace {

int runHeadless() {
    auto loop = zuv::RunLoop::main();
    bool quit = false;
    AppController controller([&] {
        quit = true;
        loop->stop();
    });

    zuv::QuitSignals quitSignals(loop, [&](int signal) {
        ZUVCSLog("Quitting on signal %d", signal);
        controller.setSilentQuit(true);
        quit = true;
        loop->stop();
    });

    loop->performAsync([&] { controller.awakeFromNib(); });
    while (!quit) loop->run(zuv::RunLoop::DefaultMode, zuv::RunLoop::Forever);

    controller.applicationWillTerminate();
    return 0;
}

// A quit signal ends the program without asking; the menu's Quit asks first.
class QuitWithoutAsking : public zuv::gui::ApplicationDelegate {
  public:
    explicit QuitWithoutAsking(AppController &controller) : controller_(controller) {}
    std::optional<bool> applicationShouldTerminate(zuv::gui::Application &) override {
        ZUVCSLog("Quitting on signal");
        controller_.setSilentQuit(true);
        return std::nullopt;
    }

  private:
    AppController &controller_;
};

int runWindowed(zuv::gui::Application &application) {
    AppController controller([] { QCoreApplication::quit(); });
    QuitWithoutAsking delegate(controller);
    application.setDelegate(&delegate);
    {
        CendroWindows windows(controller);
        controller.setWindows(&windows);
        zuv::RunLoop::main()->performAsync([&] { controller.awakeFromNib(); });
        application.exec();
        // the engine ends while the windows it draws into still exist
        controller.applicationWillTerminate();
        controller.setWindows(nullptr);
    }
    application.setDelegate(nullptr);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    // Quit signals are taken from a descriptor on the main run loop; they are
    // blocked before any thread starts so that no other thread receives them.
    zuv::QuitSignals::block();

    zuvCSTaskServer_init();
    // the system's record of running applications
    zuv::portnames::registerRunningApplication(AppController::kApplicationName);

    AppController::initialize();
    // The host (plug-ins, log file) is set up before the start-up sequence, so
    // that its first lines already reach the log file.
    if (!AppController::initHost()) {
        std::fprintf(stderr, "Cendro: the plug-in host could not be set up\n");
        return 1;
    }
    const int status = zuv::gui::runWindowedOrHeadless(argc, argv, zuv::gui::displayAvailable(), runWindowed, runHeadless);
    ZUVCSLog("cendro ended");
    // The engine is gone with the controller: nothing uses the plug-ins any more.
    AppController::termHost();
    return status;
}
