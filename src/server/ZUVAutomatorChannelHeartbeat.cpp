// The channel's heartbeat towards its clients with the check for silent
// master engines, the engines' diagnostics, and which sessions the channel's
// broadcasts reach. The status relay is ZUVAutomatorChannelStatus's.
#include "server/ZUVAutomator.h"
#include "server/ZUVAutomatorChannel.h"
#include "core/cs/ZUVCSLog.h"

namespace {

// A master silent for this many heartbeat ticks (balance 1 down to -4) is lost.
constexpr int32_t kLostHeartbeatBalance = -4;

} // namespace

// ---- the channel's heartbeat
// ---------------------------------------------------------------------------------

void ZUVAutomatorChannel::sendHeartbeat(const std::string &heartbeat) {
    std::vector<ZUVAutomatorEngine::Ptr> lost;
    auto walk = [&] {
        writeToClientStreams([](const ZUVAutomatorClient &client) { return client.sendHeartbeats(); },
                             [&heartbeat](ZUVNetworkStream &stream) { stream.writeString(heartbeat); });
        for (const ZUVAutomatorEngine::Ptr &engine : engineList())
            if (roles_.isMasterEngine(*engine) && engine->checkHeartbeat() <= kLostHeartbeatBalance)
                lost.push_back(engine);
    };
    if (const ZUVNetworkServer::Ptr server = netService())
        server->withLock(walk);
    else
        walk();
    // Slaves are started outside the server's lock: connecting talks to the network thread.
    for (const ZUVAutomatorEngine::Ptr &engine : lost) {
        ZUVCSLog("Engine %s lost its heartbeat", engine->description().c_str());
        engineLost(*engine);
    }
    saves_.retrySaveIfUnsaved();
}

// ---- diagnostics ----------------------------------------------------------------------------------------

void ZUVAutomatorChannel::enableDiagnosticsWithQuality(uint32_t quality, uint32_t speed) {
    const ZUVAutomatorEngine::Ptr primary = roles_.primaryEngine();
    for (const ZUVAutomatorEngine::Ptr &engine : engineList())
        if (engine == primary)
            engine->enableDiagnosticsWithQuality(quality, speed);
        else
            engine->disableDiagnostics();
}

void ZUVAutomatorChannel::disableDiagnostics() {
    for (const ZUVAutomatorEngine::Ptr &engine : engineList())
        engine->disableDiagnostics();
}

// ---- who hears the channel
// ----------------------------------------------------------------------------------

void ZUVAutomatorChannel::restrictBroadcastsToLoggedInSessions() {
    const ZUVNetworkServer::Ptr service = netService();
    if (!service) return;
    service->setBroadcastFilter([weak = weak_from_this()](const ZUVNetworkStream &stream) {
        const ZUVAutomatorChannel::Ptr channel = weak.lock();
        return channel && channel->sessions().isStreamAuthorized(stream);
    });
}

void ZUVAutomatorChannel::writeToClientStreams(const std::function<bool(const ZUVAutomatorClient &)> &wanted,
                                               const std::function<void(ZUVNetworkStream &)> &write) const {
    const ZUVNetworkServer::Ptr server = netService();
    if (!server) return;
    server->forEachStream([&](ZUVNetworkStream &stream) {
        const ZUVAutomatorClient::Ptr client = sessions_.authorizedClient(stream);
        if (client && wanted(*client)) write(stream);
    });
}
