// Cendro: the output engine, one process per playout output.
//
// Usage: Cendro [-tcpPort n] [-startupDelay seconds] [-key value ...]
// Runs headless until it is told to quit (by the channel server, SIGTERM or
// SIGINT). Its log file lies under "<user root>/Logs/Quorvane/cendro/".
#include "AppController.h"
#include "ZUVCSLog.h"
#include "ZUVCSTask.h"
#include "ZUVPortNames.h"
#include "ZUVQuitSignals.h"

#include <cstdio>

int main(int, char **) {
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

    {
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
    }
    ZUVCSLog("cendro ended");
    // The engine is gone with the controller: nothing uses the plug-ins any more.
    AppController::termHost();
    return 0;
}
