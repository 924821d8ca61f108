// The status relay: the engines' node state messages on their way to the clip
// on air, the workflows, the stored schedule and the custom script. Also the
// channel's heartbeat towards its clients with the check for silent master
// engines, the failover status, the engines' diagnostics, and which sessions
// the channel's broadcasts reach.
#include "server/ZUVAutomator.h"
#include "server/ZUVAutomatorChannel.h"
#include "core/cs/ZUVCSLog.h"

namespace {

// Node ids are UUIDs; an engine may add a suffix to the id it reports.
constexpr size_t kNodeIdLength = 36;
// A master silent for this many heartbeat ticks (balance 1 down to -4) is lost.
constexpr int32_t kLostHeartbeatBalance = -4;

} // namespace

// ---- the relay (channel thread) -------------------------------------------------------------------------

void ZUVAutomatorChannel::sendStatusWithString(const std::string &text, const ZUVAutomatorEngine::Ptr &engine,
                                               bool sendToJavaScript) {
    StatusReport report{text, engine, sendToJavaScript};
    performOnScheduleThread(WorkItem::SendStatus, [this, report = std::move(report)] { sendStatus(report); });
}

ZUVProjectNode::Ptr ZUVAutomatorChannel::findReportedNode(const std::string &id) const {
    ZUVProjectNode::Ptr node = project_->findNodeWithId(id);
    if (!node && id.size() > kNodeIdLength) node = project_->findNodeWithId(std::string_view(id).substr(0, kNodeIdLength));
    return node;
}

void ZUVAutomatorChannel::sendStatus(const StatusReport &report) {
    const zuv::XMLNodePtr root = zuv::parseXML(report.string);
    ZUVProjectNode::Ptr node;
    bool speaks = false;
    if (root) {
        const std::string *id = root->attribute("id");
        if (id) node = findReportedNode(*id);
        const std::string *trackID = root->attribute("trackID");
        const ZUVAutomatorTrack::Ptr track = trackID ? trackWithIdentifier(*trackID) : nullptr;
        if (track && id && root->name() == "finishedNode" && isEASTrack(track->identifier())) scheduleEASNodeFinished(*id);
        speaks = report.engine && isMasterOrSlaveOperatingAsMasterEngineOnTrack(*report.engine, track);
        if (speaks && track->identifier() == "v0") {
            if (root->name() == "playingNode") {
                setCurrentClip(root->textFromSingleChildElementWithName("name"));
                tellAutomatorPlaying(report.engine, track->identifier());
                setGapStart(nullptr);
            } else if (root->name() == "finishedNode") {
                setCurrentClip(std::nullopt);
                tellAutomatorPlaying(report.engine, track->identifier());
                const std::optional<std::string> finished = root->textFromSingleChildElementWithName("timecode");
                setGapStart(finished ? ZUVProjectTimecode::timecodeWithString(*finished) : nullptr);
            }
        }
        if (speaks) {
            zuv::Value::Dictionary arguments{{"nodeEvent", zuv::Value(report.string)}};
            if (node) arguments["nodeXML"] = zuv::Value(node->encodeToXML()->XMLString());
            postWorkflowEvent("onNodeEvent", arguments);
        }
        // A message for a track the channel does not have still reaches the stored schedule.
        if (speaks || !track)
            scheduleRequest(ZUVAutomatorRequest::requestWithNetService(
                netService(), report.engine ? report.engine->networkClient() : nullptr, scriptUser(), root));
    }
    if (report.sendToJavaScript && sendEngineStatusToScript_ && (speaks || !root)) {
        EngineStatusHandler handler;
        {
            std::lock_guard lock(observerMutex_);
            handler = engineStatusHandler_;
        }
        if (handler) handler(report.string, node);
    }
}

void ZUVAutomatorChannel::tellAutomatorPlaying(const ZUVAutomatorEngine::Ptr &engine, const std::string &track) {
    if (!automator_) return;
    // The clip is read when the block runs, as the window would read it.
    zuv::RunLoop::main()->performAsync(
        [weak = weak_from_this(), engine, track] {
            const ZUVAutomatorChannel::Ptr channel = weak.lock();
            if (channel && channel->automator_)
                channel->automator_->channelEnginePlayingOnTrack(channel, engine, channel->currentClip(), track);
        },
        zuv::RunLoop::DefaultMode);
}

std::optional<std::string> ZUVAutomatorChannel::currentClip() const {
    std::lock_guard lock(statusMutex_);
    return currentClip_;
}

void ZUVAutomatorChannel::setCurrentClip(const std::optional<std::string> &clip) {
    std::lock_guard lock(statusMutex_);
    currentClip_ = clip;
}

ZUVProjectTimecode::Ptr ZUVAutomatorChannel::gapStart() const {
    std::lock_guard lock(statusMutex_);
    return gapStart_ ? gapStart_->copy() : nullptr;
}

void ZUVAutomatorChannel::setGapStart(const ZUVProjectTimecode::Ptr &time) {
    std::lock_guard lock(statusMutex_);
    gapStart_ = time ? time->copy() : nullptr;
}

// ---- workflow events ---------------------------------------------------------------------------------------

void ZUVAutomatorChannel::setWorkflowEventObserver(WorkflowEventObserver observer) {
    std::lock_guard lock(observerMutex_);
    workflowEventObserver_ = std::move(observer);
}

void ZUVAutomatorChannel::setEngineStatusHandler(EngineStatusHandler handler) {
    std::lock_guard lock(observerMutex_);
    engineStatusHandler_ = std::move(handler);
}

void ZUVAutomatorChannel::postWorkflowEvent(const std::string &name, const zuv::Value::Dictionary &arguments) {
    WorkflowEventObserver observer;
    {
        std::lock_guard lock(observerMutex_);
        observer = workflowEventObserver_;
    }
    if (observer) observer(name, arguments);
    sendWorkflowEventWithName(name, arguments);
}

// ---- the channel's heartbeat ---------------------------------------------------------------------------------

void ZUVAutomatorChannel::sendHeartbeat(const std::string &heartbeat) {
    std::vector<ZUVAutomatorEngine::Ptr> lost;
    auto walk = [&] {
        writeToClientStreams([](const ZUVAutomatorClient &client) { return client.sendHeartbeats(); },
                             [&heartbeat](ZUVNetworkStream &stream) { stream.writeString(heartbeat); });
        for (const ZUVAutomatorEngine::Ptr &engine : engineList())
            if (isMasterEngine(*engine) && engine->checkHeartbeat() <= kLostHeartbeatBalance) lost.push_back(engine);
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
    retrySaveIfUnsaved();
}

// ---- failover status and diagnostics ---------------------------------------------------------------------

std::optional<std::string> ZUVAutomatorChannel::failoverStatus() const {
    std::lock_guard lock(statusMutex_);
    return failoverStatus_;
}

void ZUVAutomatorChannel::setFailoverStatus(const std::optional<std::string> &status) {
    std::lock_guard lock(statusMutex_);
    failoverStatus_ = status;
}

void ZUVAutomatorChannel::sendFailoverStatusToStream(const ZUVNetworkStream::Ptr &stream) const {
    const std::optional<std::string> status = failoverStatus();
    if (stream && status) stream->writeString("retRequestFailoverStatus " + *status);
}

void ZUVAutomatorChannel::enableDiagnosticsWithQuality(uint32_t quality, uint32_t speed) {
    const ZUVAutomatorEngine::Ptr primary = primaryEngine();
    for (const ZUVAutomatorEngine::Ptr &engine : engineList())
        if (engine == primary)
            engine->enableDiagnosticsWithQuality(quality, speed);
        else
            engine->disableDiagnostics();
}

void ZUVAutomatorChannel::disableDiagnostics() {
    for (const ZUVAutomatorEngine::Ptr &engine : engineList()) engine->disableDiagnostics();
}

// ---- who hears the channel ----------------------------------------------------------------------------------

void ZUVAutomatorChannel::restrictBroadcastsToLoggedInSessions() {
    const ZUVNetworkServer::Ptr service = netService();
    if (!service) return;
    service->setBroadcastFilter([weak = weak_from_this()](const ZUVNetworkStream &stream) {
        const ZUVAutomatorChannel::Ptr channel = weak.lock();
        return channel && channel->isStreamAuthorized(stream);
    });
}

void ZUVAutomatorChannel::writeToClientStreams(const std::function<bool(const ZUVAutomatorClient &)> &wanted,
                                               const std::function<void(ZUVNetworkStream &)> &write) const {
    const ZUVNetworkServer::Ptr server = netService();
    if (!server) return;
    server->forEachStream([&](ZUVNetworkStream &stream) {
        ZUVAutomatorClient::Ptr client;
        {
            std::lock_guard lock(sessionsMutex_);
            const auto found = sessions_.find(&stream);
            if (found != sessions_.end() && found->second.authorized) client = found->second.client;
        }
        if (client && wanted(*client)) write(stream);
    });
}
