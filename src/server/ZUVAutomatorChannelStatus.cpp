// ZUVAutomatorChannelStatus: the relay of the engines' node reports and what it keeps.
#include "server/ZUVAutomatorChannelStatus.h"

#include "server/ZUVAutomator.h"
#include "server/ZUVAutomatorChannel.h"

namespace {

// Node ids are UUIDs; an engine may add a suffix to the id it reports.
constexpr size_t kNodeIdLength = 36;

} // namespace

// ---- the relay (channel thread) -------------------------------------------------------------------------

void ZUVAutomatorChannelStatus::sendStatusWithString(const std::string &text,
                                                     const ZUVAutomatorEngine::Ptr &engine,
                                                     bool sendToJavaScript) {
    // The report owns its text and shares the engine, as the block may run after the caller's
    // string is gone.
    StatusReport report{text, engine, sendToJavaScript};
    channel_.performOnScheduleThread(ZUVAutomatorChannel::WorkItem::SendStatus,
                                     [this, report = std::move(report)] { sendStatus(report); });
}

// Tries the id as reported, then, after a miss, its first 36 characters. An id of 38 characters, a
// UUID with "-2" behind it, is found by the second lookup; one of 36 characters or fewer gets a
// single lookup. Null when neither matches, which sendStatus accepts.
ZUVProjectNode::Ptr ZUVAutomatorChannelStatus::findReportedNode(const std::string &id) const {
    const ZUVProjectServer::Ptr &project = channel_.project();
    ZUVProjectNode::Ptr node = project->findNodeWithId(id);
    if (!node && id.size() > kNodeIdLength)
        node = project->findNodeWithId(std::string_view(id).substr(0, kNodeIdLength));
    return node;
}

// Text that does not parse skips the whole block below and can reach just the script handler.
// Parsed messages pass the EAS check, the clip and gap, the workflow event and the stored
// schedule, in that order.
void ZUVAutomatorChannelStatus::sendStatus(const StatusReport &report) {
    const zuv::XMLNodePtr root = zuv::parseXML(report.string);
    ZUVProjectNode::Ptr node;
    bool speaks = false;
    if (root) {
        const std::string *id = root->attribute("id");
        if (id) node = findReportedNode(*id);
        const std::string *trackID = root->attribute("trackID");
        const ZUVAutomatorTrack::Ptr track = trackID ? channel_.trackWithIdentifier(*trackID) : nullptr;
        // Stands before the test of who speaks, so a finished EAS node counts whichever engine
        // reports it.
        if (track && id && root->name() == "finishedNode" && channel_.eas().isEASTrack(track->identifier()))
            channel_.eas().scheduleEASNodeFinished(*id);
        // False for a report without an engine. The clip, the gap and the workflows depend on it,
        // so that a standby engine's copy of a message does not count twice.
        speaks = report.engine &&
                 channel_.engineRoles().isMasterOrSlaveOperatingAsMasterEngineOnTrack(*report.engine, track);
        if (speaks && track->identifier() == "v0") {
            if (root->name() == "playingNode") {
                setCurrentClip(root->textFromSingleChildElementWithName("name"));
                tellAutomatorPlaying(report.engine, track->identifier());
                setGapStart(nullptr);
            } else if (root->name() == "finishedNode") {
                setCurrentClip(std::nullopt);
                tellAutomatorPlaying(report.engine, track->identifier());
                const std::optional<std::string> finished =
                    root->textFromSingleChildElementWithName("timecode");
                // A finish without a "timecode" child clears the gap start instead of leaving an
                // older one in place.
                setGapStart(finished ? ZUVProjectTimecode::timecodeWithString(*finished) : nullptr);
            }
        }
        if (speaks) {
            // The event carries the message as received. "nodeXML" is added when the id led to a
            // node, so a receiver has to cope without it.
            zuv::Value::Dictionary arguments{{"nodeEvent", zuv::Value(report.string)}};
            if (node) arguments["nodeXML"] = zuv::Value(node->encodeToXML()->XMLString());
            postWorkflowEvent("onNodeEvent", arguments);
        }
        // A message for a track the channel does not have still reaches the stored schedule.
        if (speaks || !track)
            channel_.scheduleRequest(ZUVAutomatorRequest::requestWithNetService(
                channel_.netService(), report.engine ? report.engine->networkClient() : nullptr,
                ZUVAutomatorChannel::scriptUser(), root));
    }
    // Text that is no XML names no track, so it passes without an engine that speaks; XML from an
    // engine that does not speak is held back.
    if (report.sendToJavaScript && sendEngineStatusToScript_ && (speaks || !root)) {
        // The handler is copied under the mutex and called outside it: a handler that sets a new
        // one would otherwise lock the same mutex twice.
        EngineStatusHandler handler;
        {
            std::lock_guard lock(observerMutex_);
            handler = engineStatusHandler_;
        }
        if (handler) handler(report.string, node);
    }
}

// Posts to the main run loop and returns. The block holds the engine but not the channel, so a
// waiting block does not keep a closed channel alive. If clips A and B start before the main
// thread gets to run, both calls name B.
void ZUVAutomatorChannelStatus::tellAutomatorPlaying(const ZUVAutomatorEngine::Ptr &engine,
                                                     const std::string &track) {
    if (!channel_.automator()) return;
    // The clip is read when the block runs, as the window would read it.
    zuv::RunLoop::main()->performAsync(
        [weak = channel_.weak_from_this(), engine, track] {
            // Checked again, since the channel or its automator may have gone while the block
            // waited.
            const ZUVAutomatorChannel::Ptr channel = weak.lock();
            if (channel && channel->automator())
                channel->automator()->channelEnginePlayingOnTrack(channel, engine,
                                                                  channel->status().currentClip(), track);
        },
        zuv::RunLoop::DefaultMode);
}

std::optional<std::string> ZUVAutomatorChannelStatus::currentClip() const {
    std::lock_guard lock(statusMutex_);
    return currentClip_;
}

void ZUVAutomatorChannelStatus::setCurrentClip(const std::optional<std::string> &clip) {
    std::lock_guard lock(statusMutex_);
    currentClip_ = clip;
}

// Hands out a copy, since a timecode can be changed in place: a caller adding to the shared one
// would move the gap start without the mutex.
ZUVProjectTimecode::Ptr ZUVAutomatorChannelStatus::gapStart() const {
    std::lock_guard lock(statusMutex_);
    return gapStart_ ? gapStart_->copy() : nullptr;
}

void ZUVAutomatorChannelStatus::setGapStart(const ZUVProjectTimecode::Ptr &time) {
    std::lock_guard lock(statusMutex_);
    // Copied for the same reason as in gapStart: the caller keeps its own object and may go on
    // changing it.
    gapStart_ = time ? time->copy() : nullptr;
}

// ---- workflow events
// ---------------------------------------------------------------------------------------

void ZUVAutomatorChannelStatus::setWorkflowEventObserver(WorkflowEventObserver observer) {
    // A call already under way uses its own copy, so the old observer may still be running when
    // this returns.
    std::lock_guard lock(observerMutex_);
    workflowEventObserver_ = std::move(observer);
}

void ZUVAutomatorChannelStatus::setEngineStatusHandler(EngineStatusHandler handler) {
    std::lock_guard lock(observerMutex_);
    engineStatusHandler_ = std::move(handler);
}

void ZUVAutomatorChannelStatus::postWorkflowEvent(const std::string &name,
                                                  const zuv::Value::Dictionary &arguments) {
    // The observer hears of the event before the workflows do, on the calling thread and with the
    // mutex released.
    WorkflowEventObserver observer;
    {
        std::lock_guard lock(observerMutex_);
        observer = workflowEventObserver_;
    }
    if (observer) observer(name, arguments);
    channel_.channelWorkflows().sendWorkflowEventWithName(name, arguments);
}

// ---- failover status
// ---------------------------------------------------------------------------------------

std::optional<std::string> ZUVAutomatorChannelStatus::failoverStatus() const {
    std::lock_guard lock(statusMutex_);
    return failoverStatus_;
}

void ZUVAutomatorChannelStatus::setFailoverStatus(const std::optional<std::string> &status) {
    std::lock_guard lock(statusMutex_);
    failoverStatus_ = status;
}

void ZUVAutomatorChannelStatus::sendFailoverStatusToStream(const ZUVNetworkStream::Ptr &stream) const {
    // One copy serves both the test and the text, so a status cleared in between does no harm.
    const std::optional<std::string> status = failoverStatus();
    if (stream && status) stream->writeString("retRequestFailoverStatus " + *status);
}
