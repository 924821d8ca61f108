// Cendro: the output engine, one process per playout output.
//
// Usage: Cendro [-tcpPort n] [-startupDelay seconds] [-key value ...]
// Runs headless until it is told to quit (by the channel server, SIGTERM or
// SIGINT). Its log file lies under "<user root>/Logs/Quorvane/cendro/".
#include "AppController.h"
#include "ZUVCSLog.h"
#include "ZUVCSTask.h"
#include "ZUVPortNames.h"

#include <csignal>
#include <cstdio>
#include <sys/signalfd.h>
#include <unistd.h>

int main(int, char **) {
    // Quit signals are taken from a descriptor on the main run loop; they are
    // blocked before any thread starts so that no other thread receives them.
    sigset_t quitSignals;
    sigemptyset(&quitSignals);
    sigaddset(&quitSignals, SIGTERM);
    sigaddset(&quitSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &quitSignals, nullptr);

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

    auto loop = zuv::RunLoop::main();
    bool quit = false;
    AppController controller([&] {
        quit = true;
        loop->stop();
    });

    const int signals = signalfd(-1, &quitSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    auto signalSource = zuv::RunLoopFdSource::create(signals, zuv::RunLoopFdSource::Readable, [&](unsigned) {
        signalfd_siginfo info;
        while (read(signals, &info, sizeof info) == ssize_t(sizeof info)) {
            ZUVCSLog("Quitting on signal %u", info.ssi_signo);
            controller.setSilentQuit(true);
            quit = true;
            loop->stop();
        }
    });
    loop->addFdSource(signalSource, zuv::RunLoop::CommonModes);

    loop->performAsync([&] { controller.awakeFromNib(); });
    while (!quit) loop->run(zuv::RunLoop::DefaultMode, zuv::RunLoop::Forever);

    controller.applicationWillTerminate();
    signalSource->invalidate();
    close(signals);
    ZUVCSLog("cendro ended");
    return 0;
}
