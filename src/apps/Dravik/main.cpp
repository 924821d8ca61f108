// Dravik: the channel server. Where a display exists (and the setting
// "headless" is NO) it shows its channel window over the server; otherwise it
// runs headless and logs the server's events.
//
// Usage: Dravik [-key value ...]
// Loads the channels of "/Library/Application Support/Quorvane/Dravik" (under
// the system root), starts each on its own thread and port and runs until
// SIGTERM or SIGINT, which save and stop every channel. Its log file lies
// under "<user root>/Logs/Quorvane/dravik/".
#include "apps/Dravik/AutomatorAppController.h"
#include "apps/Dravik/AutomatorLogDelegate.h"
#include "server/ZUVAutomator.h"
#include "server/ZUVAutomatorChannel.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVQuitSignals.h"
#include "platform/gui/ZUVGUIMain.h"

#include <malloc.h>

#include <cstdio>

namespace {

void startChannels(ZUVAutomator &automator) {
    for (const ZUVAutomator::Channel &channel : automator.channels()) {
        if (channel->start()) {
            ZUVCSLog("Channel %s started on port %d", channel->name().c_str(), channel->port());
            for (const std::string &folder : channel->missingRepositoryFolders())
                ZUVCSLogLevel(kZUVLogError, "Channel %s: the repository folder %s does not exist; its clients are "
                              "not given it", channel->name().c_str(), folder.c_str());
            continue;
        }
        ZUVCSLogLevel(kZUVLogError,
                      "Channel error: The network service of channel %s could not be started. The port %d is most "
                      "likely in use.\n\nPlease check the port and restart the application.",
                      channel->name().c_str(), channel->port());
    }
}

int runHeadless() {
    if (!AutomatorAppController::initHost()) {
        std::fprintf(stderr, "Dravik: the plug-in host could not be set up\n");
        return 1;
    }
    AutomatorAppController::beginActivity();

    auto loop = zuv::RunLoop::main();
    bool quit = false;
    zuv::QuitSignals quitSignals(loop, [&](int signal) {
        ZUVCSLog("Quitting on signal %d", signal);
        quit = true;
        loop->stop();
    });

    const std::string settings = AutomatorAppController::settingsFolder();
    zuv::folders::makeFolders(settings);
    ZUVCSLog("Starting up dravik with the settings folder %s", settings.c_str());
    AutomatorLogDelegate delegate;
    ZUVAutomator automator(settings);
    automator.setDelegate(&delegate);
    ZUVCSLog("Loaded %zu channels", automator.channels().size());
    startChannels(automator);

    while (!quit) loop->run(zuv::RunLoop::DefaultMode, zuv::RunLoop::Forever);

    automator.cleanUp();
    automator.setDelegate(nullptr);
    ZUVCSLog("dravik ended");
    return 0;
}

int runWithWindow(zuv::gui::Application &application) {
    AutomatorAppController controller;
    application.setDelegate(&controller);
    const int status = application.exec();
    application.setDelegate(nullptr);
    return controller.exitStatus() ? controller.exitStatus() : status;
}

} // namespace

int main(int argc, char **argv) {
    // Large buffers (a long answer queued for a client, a big request) get
    // pages of their own, which go back to the system when the buffer does.
    mallopt(M_MMAP_THRESHOLD, 64 << 10);
    // Quit signals are taken from a descriptor on the main run loop; they are
    // blocked before any thread starts so that no other thread receives them.
    zuv::QuitSignals::block();
    AutomatorAppController::initialize();
    return zuv::gui::runWindowedOrHeadless(argc, argv, zuv::gui::windowModeWanted(), runWithWindow, runHeadless);
}
