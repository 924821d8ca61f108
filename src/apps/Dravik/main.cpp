// Dravik: the channel server, headless (the channel window is a program of
// its own kind).
//
// Usage: Dravik [-key value ...]
// Loads the channels of "/Library/Application Support/Quorvane/Dravik" (under
// the system root), starts each on its own thread and port and runs until
// SIGTERM or SIGINT, which save and stop every channel. Its log file lies
// under "<user root>/Logs/Quorvane/dravik/".
#include "AutomatorLogDelegate.h"
#include "ZUVAutomator.h"
#include "ZUVAutomatorChannel.h"
#include "ZUVAutomatorEngine.h"
#include "ZUVCSLog.h"
#include "ZUVCoreServicesHost.h"
#include "ZUVFolders.h"
#include "ZUVNetworkStream.h"
#include "ZUVQuitSignals.h"
#include "ZUVUserDefaults.h"

#include <climits>
#include <cstdio>

namespace {

constexpr const char *kHostName = "dravik";
constexpr uint32_t kHostFlags = 0x302;

void registerDefaults() {
    // "replayHistory" stays unregistered: only a value given by the user
    // starts a replay. "backupPath" has no default folder.
    zuv::UserDefaults::standard().registerDefaults({
        {"recordHistory", zuv::Value(false)},
        // Where the channels listen for their clients: every interface unless set.
        {"tcpBindAddress", zuv::Value("")},
        // What a client may send before it has logged in, and how many such connections a channel serves.
        {ZUVAutomatorChannel::kPreLoginMessageBytesKey, zuv::Value(ZUVAutomatorChannel::kDefaultPreLoginMessageBytes)},
        {ZUVAutomatorChannel::kPreLoginConnectionsKey, zuv::Value(ZUVAutomatorChannel::kDefaultPreLoginConnections)},
        // How long an engine may take to answer its configuration before its silence counts.
        {ZUVAutomatorEngine::kFirstAnswerTimeoutKey, zuv::Value(ZUVAutomatorEngine::kDefaultFirstAnswerTimeout)},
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
}

bool initHost() {
    const zuv::LogLevels levels = zuv::logLevelsFromDefaults(zuv::UserDefaults::standard());
    char plugIns[PATH_MAX];
    const bool hasFolder = zuvCS_getAppBundlePlugInsPath(plugIns, sizeof plugIns) == ZUVPLUGIN_NOERR;
    return !ZUV_FAILED(zuvCS_initHost(kHostName, hasFolder ? plugIns : nullptr, levels.maxLogLevel,
                                      levels.maxConsoleLogLevel, kHostFlags));
}

void startChannels(ZUVAutomator &automator) {
    for (const ZUVAutomator::Channel &channel : automator.channels()) {
        if (channel->start()) {
            ZUVCSLog("Channel %s started on port %d", channel->name().c_str(), channel->port());
            continue;
        }
        ZUVCSLogLevel(kZUVLogError,
                      "Channel error: The network service of channel %s could not be started. The port %d is most "
                      "likely in use.\n\nPlease check the port and restart the application.",
                      channel->name().c_str(), channel->port());
    }
}

} // namespace

int main(int, char **) {
    // Quit signals are taken from a descriptor on the main run loop; they are
    // blocked before any thread starts so that no other thread receives them.
    zuv::QuitSignals::block();

    registerDefaults();
    // The channels' clients and engines know the server by this id in the handshake.
    ZUVNetworkStream::setAppID(kHostName);
    ZUVNetworkStream::setLoggingMaskFromUserDefaults(zuv::UserDefaults::standard());
    if (!initHost()) {
        std::fprintf(stderr, "Dravik: the plug-in host could not be set up\n");
        return 1;
    }

    auto loop = zuv::RunLoop::main();
    bool quit = false;
    zuv::QuitSignals quitSignals(loop, [&](int signal) {
        ZUVCSLog("Quitting on signal %d", signal);
        quit = true;
        loop->stop();
    });

    const std::string settings = zuv::folders::mapLibraryPath(ZUVAutomator::kSettingsFolder);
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
