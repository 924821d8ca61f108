// The channel's engines: the configuration list and output flags they and
// the clients are sent, and the road of each engine from connect to play.
// Their roles on the tracks are ZUVAutomatorChannelEngineRoles'.
#include "server/ZUVAutomator.h"
#include "server/ZUVAutomatorChannel.h"
#include "core/cs/ZUVCSLog.h"
#include "model/ZUVProjectFormat.h"
#include "model/ZUVProjectRTContainer.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace {

// Reserved positions of the configuration list and the output flags that no reader uses.
constexpr const char *kReservedFlag = "F";
constexpr int kReservedNumber = 0;

const char *letter(bool flag) { return flag ? "T" : "F"; }

// A gap on the main video track shorter than this is no gap.
constexpr int32_t kGapFrames = 11;

// The initial values are what a caller sees for any code that getFrameRate does not set.
struct FormatCodes {
    uint32_t rate = 8, aspect = 1, interlace = 0;
};

FormatCodes codesForFormat(const std::string &format) {
    FormatCodes codes;
    ZUVProjectFormat::getFrameRate(&codes.rate, &codes.aspect, &codes.interlace, format);
    return codes;
}

// Both lists name node state reports that pass through nodeReports_ on their way out. They differ
// in the flag handed to the status relay: true for these names, false for the quiet ones below. A
// name in neither list is ordinary engine text.
constexpr std::string_view kScriptReports[] = {"playingNode", "finishedNode", "cuedNode",  "stopFrameNode",
                                               "triggerNode", "pausedNode",   "resumeNode"};
constexpr std::string_view kQuietReports[] = {"resetNode", "preRollNode"};


} // namespace

// ---- roles ----------------------------------------------------------------------------------------------

std::vector<ZUVAutomatorTrack::Ptr> ZUVAutomatorChannel::trackList() const {
    // Returns a copy, so callers can loop and call engines without holding the lock. The copy
    // shares the track objects; a later change to the list does not show in it, but a change to a
    // track does.
    std::lock_guard guard(tracksMutex_);
    return tracks_;
}

std::vector<ZUVAutomatorEngine::Ptr> ZUVAutomatorChannel::engineList() const {
    std::lock_guard guard(enginesMutex_);
    return engines_;
}

// An unset uid, as on a track without a slave, gives null, so callers can pass a track's uid on
// without testing it first.
ZUVAutomatorEngine::Ptr ZUVAutomatorChannel::findEngine(const std::optional<std::string> &uid) const {
    if (!uid) return nullptr;
    std::lock_guard guard(enginesMutex_);
    for (const ZUVAutomatorEngine::Ptr &engine : engines_)
        if (engine->uid() == *uid) return engine;
    return nullptr;
}

// Unlike findEngine this can change the channel: a uid known only from a legacy client is turned
// into a current engine and added. The existing engines are searched first, so one that is already
// there is not converted again.
ZUVAutomatorEngine::Ptr ZUVAutomatorChannel::engineWithUID(const std::optional<std::string> &uid) {
    if (ZUVAutomatorEngine::Ptr engine = findEngine(uid)) return engine;
    if (!uid || !legacyClients_) return nullptr;
    for (const ZUVAutomatorLegacyClient::Ptr &legacy : *legacyClients_) {
        if (legacy->clientType != ZUVAutomatorClient::Engine || legacy->uid != *uid) continue;
        ZUVAutomatorEngine::Ptr engine = ZUVAutomatorEngine::initWithLegacyEngine(*legacy);
        // Takes the second result of both upgrade calls; its content is not read here.
        std::vector<ZUVAutomatorRepository::Ptr> unused;
        upgradeLegacyRepositories(legacy->videoRepositories, unused, ZUVAutomatorRepository::Video, true);
        upgradeLegacyRepositories(legacy->graphicRepositories, unused, ZUVAutomatorRepository::Graphic, true);
        const auto discovered = std::dynamic_pointer_cast<ZUVAutomatorLegacyEngine>(legacy);
        // A legacy engine found through Bonjour gets a new port and an empty host name. Without an
        // automator to hand out a free port, the default engine port is used.
        if (discovered && discovered->usesBonjour()) {
            engine->setPort(uint32_t(automator_ ? automator_->nextAvailableClientPort() : ZUVAutomator::kEngineDefaultPort));
            engine->setHostName("");
        }
        // Added last, once the repositories and the port are in place, so the channel does not
        // take in a half converted engine.
        addClient(engine);
        return engine;
    }
    return nullptr;
}

// ---- configuration list and output flags -------------------------------------------------------------------

std::string ZUVAutomatorChannel::formatList(const ZUVAutomatorClient &client) const {
    // A channel without a format sends an empty first field, and the codes come from looking up
    // the empty string.
    const std::string format = format_.value_or("");
    const FormatCodes codes = codesForFormat(format);
    char text[1024];
    // The fields are known by position alone, so their order and number must stay, reserved ones
    // included. The text is cut at 1023 characters if the format name is very long; the client's
    // own options are appended afterwards and are not subject to that limit.
    std::snprintf(text, sizeof text, "retRequestFormat %s,%i,%i,%i,%i,%i,%i,%s,%i,%s,%i,%i,%i,%i,%s,%s,%i,%i,%i",
                  format.c_str(), int(codes.rate), int(codes.interlace), aspectRatio16to9in16to9_, aspectRatio4to3in16to9_,
                  aspectRatio4to3in4to3_, aspectRatio16to9in4to3_, letter(codes.aspect == 2), antiAliasedRendering_,
                  letter(interlacedAwareScaling_), liveInputConfiguration_, liveInputIndex_, smpteColorCorrection_,
                  graphicEngine_, letter(lowLatencyPlayout_), kReservedFlag, kReservedNumber, restartEngineReconnects_,
                  restartEngineMasterDrift_);
    return text + client.formatOptions();
}

void ZUVAutomatorChannel::sendFormatToClient(const ZUVAutomatorClient &client) const {
    if (const ZUVNetworkClient::Ptr stream = client.networkClient()) stream->writeString(formatList(client));
}

std::string ZUVAutomatorChannel::outputFlags() const {
    const FormatCodes codes = codesForFormat(format_.value_or(""));
    // Gives a single character, which is a digit just for 0 to 9. The flags are read by position,
    // so a larger value would not fit its place.
    auto digit = [](int32_t value) { return char('0' + value); };
    std::string flags;
    flags += '1';
    flags += digit(int32_t(codes.interlace));
    flags += codes.aspect == 2 ? '1' : '0';
    // The four aspect ratio settings stand in another order than in formatList, where 16to9in16to9
    // comes first; here it comes last.
    flags += digit(aspectRatio4to3in16to9_);
    flags += digit(aspectRatio4to3in4to3_);
    flags += digit(aspectRatio16to9in4to3_);
    flags += digit(aspectRatio16to9in16to9_);
    flags += resyncEngines_ ? '1' : '0';
    flags += graphicEngine_ == 1 ? '1' : '0';
    flags += '1';
    // The rate may need more than one digit and therefore follows the fixed places. With interlace
    // 0, aspect 1, the four ratio settings 0, resync on, graphic engine 1 and rate 8 the result is
    // "100000011180".
    return flags + std::to_string(codes.rate) + std::to_string(kReservedNumber);
}

zuv::XMLNodePtr ZUVAutomatorChannel::eventsElement() const {
    std::lock_guard lock(documentsMutex_);
    if (!events_) return nullptr;
    zuv::XMLNodePtr events = zuv::XMLNode::element("events");
    // The children are copied because the new element gets them as its own, while the originals
    // stay in events_. Text between the elements is left out, and a document with no elements
    // gives null rather than an empty "events".
    for (const zuv::XMLNodePtr &event : events_->children())
        if (event->isElement()) events->addChild(event->copy());
    return events->children().empty() ? nullptr : events;
}

zuv::XMLNodePtr ZUVAutomatorChannel::asRunLogElement() const {
    std::lock_guard lock(documentsMutex_);
    // Unlike eventsElement this does not return null for a missing log: the caller gets an empty
    // element to work with.
    return asRunLog_ ? asRunLog_->copy() : zuv::XMLNode::element("asRunLog");
}

zuv::XMLNodePtr ZUVAutomatorChannel::defaultGapMovieNode() const {
    std::lock_guard lock(documentsMutex_);
    if (!defaultGapMovie_) return nullptr;
    // The first element child is the movie; text before it, such as white space, is skipped.
    for (const zuv::XMLNodePtr &child : defaultGapMovie_->children())
        if (child->isElement()) return child;
    return nullptr;
}

// ---- from connect to play ----------------------------------------------------------------------------------

void ZUVAutomatorChannel::startEngines() {
    // Covers the engines of all tracks. Slaves are included in redundancy mode 1; in mode 2 an
    // idle slave is left out here and waits until its master is lost. Engines that are already
    // connected are not started again.
    for (const ZUVAutomatorEngine::Ptr &engine : roles_.allChannelEnginesForTrackPrefix(std::nullopt))
        if (engine->status() == ZUVAutomatorEngine::Disconnected) engine->start();
}

std::optional<ZUVChannelSecret::Secret> ZUVAutomatorChannel::automatorEngineChannelSecret(ZUVAutomatorEngine &engine) {
    if (path_.empty()) return std::nullopt; // a channel without a bundle (read from a document alone)
    std::string error;
    std::optional<ZUVChannelSecret::Secret> secret = ZUVChannelSecret::bundleSecret(path_, &error);
    // A failure is logged and returned as no secret; it does not stop the caller here.
    if (!secret)
        ZUVCSLogLevel(kZUVLogError, "The channel secret for the engine %s cannot be read or made (%s): the engine "
                      "will not obey this channel", engine.description().c_str(), error.c_str());
    return secret;
}

void ZUVAutomatorChannel::stopEngines() {
    for (const ZUVAutomatorEngine::Ptr &engine : engineList()) {
        engine->disableDiagnostics();
        // The delegate goes before cleanUp, so that whatever the engine reports through it while
        // closing no longer reaches this channel.
        engine->setDelegate(nullptr);
        engine->cleanUp();
    }
}

// Drives an engine step by step: Ready is answered with the reservation, ChannelAccepted with the
// configuration and tracks, TracksAccepted with "play", and Playing with the schedule and live
// resources. Each answer waits for the engine's next status, so the steps cannot be sent together.
// Whatever the status, the workflows and then the automator are told at the end.
void ZUVAutomatorChannel::automatorEngineStatusChanged(ZUVAutomatorEngine &engine) {
    const int32_t status = engine.status();
    ZUVCSLog("Engine %s status changed to %lu", engine.description().c_str(), (unsigned long)status);
    auto pointer = std::static_pointer_cast<ZUVAutomatorEngine>(engine.shared_from_this());
    // An engine that is master on any track is handled as a master throughout, even if it is a
    // slave on another.
    const bool master = roles_.isMasterEngine(engine);
    switch (status) {
    case ZUVAutomatorEngine::Disconnected:
        // The status has already changed here. A lost master of the last track still speaks for
        // the channel, because its role does not depend on its status; a lost slave does so while
        // its master is known and not playing.
        if (roles_.speaksForChannel(engine))
            writeStringToClients(zuv::XMLDocumentString(*zuv::XMLNode::element("engineLost", engine.name())));
        // In redundancy mode 2 the slaves stay idle until now; each track this master carried has
        // its slave started.
        if (master && redundancyMode_ == 2)
            for (const ZUVAutomatorTrack::Ptr &track : trackList())
                if (track->masterUID() == engine.uid())
                    if (const ZUVAutomatorEngine::Ptr slave = findEngine(track->slaveUID())) slave->start();
        // Mode 3 is entered below when an engine starts to play, and losing a master takes the
        // channel back to 0. The next engine to play then goes through setMode(3) again instead of
        // the plain resend.
        if (master && mode_ == 3) setMode(0);
        break;
    case ZUVAutomatorEngine::Ready:
        engine.reserveForChannel(name());
        break;
    case ZUVAutomatorEngine::ChannelAccepted:
        engine.configureForChannel(*this, trackList());
        break;
    case ZUVAutomatorEngine::TracksAccepted:
        engine.sendString("play");
        break;
    case ZUVAutomatorEngine::Playing:
        // With the channel already in mode 3, an engine that joins late has to be sent the
        // schedule itself. The work holds a shared pointer, which keeps the engine alive until the
        // channel thread gets to it.
        if (mode_ == 3)
            performOnScheduleThread(WorkItem::ScheduleResend, [this, pointer] { scheduleResendToEngine(pointer); });
        else
            setMode(3);
        if (channelType_ == 1) engine.sendString("liveChannel");
        // The live folder's resources, read where the stored schedule lives.
        performOnScheduleThread(WorkItem::ScheduleResend, [this, pointer] { sendLiveResourcesToEngine(pointer); });
        // Only marks the need: the check itself is queued by the next timecode in handleTimecode,
        // when the channel has a current time.
        if (roles_.isMasterOrSlaveOperatingAsMaster(engine)) shouldVerifySchedule_ = true;
        break;
    default:
        break;
    }
    // The status goes out under a key that names the role. An engine that is master on no track is
    // reported as a slave.
    zuv::Value::Dictionary arguments{{master ? "masterEngineStatus" : "slaveEngineStatus", zuv::Value(int64_t(status))}};
    // Before the first timecode there is no current time, and the event goes out without one.
    if (const ZUVProjectTimecode::Ptr now = currentTime()) arguments["timecode"] = zuv::Value(now->debugDescription());
    status_.postWorkflowEvent(master ? "onMasterEngineChanged" : "onSlaveEngineChanged", arguments);
    if (automator_) automator_->channelEngineStatusChanged(shared_from_this(), pointer);
}

void ZUVAutomatorChannel::sendLiveResourcesToEngine(const ZUVAutomatorEngine::Ptr &engine) {
    const std::shared_ptr<ZUVProjectRTContainer> live = project_->realTimeContainer();
    const ZUVProjectNode::Ptr contents = live ? live->contentsContainer() : nullptr;
    if (!contents) return;
    // Sends one document for each prefix that the engine has a track for, so an engine is not told
    // to load content for tracks it does not carry.
    for (const char *prefix : kContentTrackPrefixes) {
        if (!roles_.isEngineAssignedToTrack(*engine, prefix)) continue;
        zuv::XMLNodePtr document = zuv::XMLNode::element("loadResources");
        loadResources(*document, contents, prefix);
        engine->sendXML(*document);
    }
}

void ZUVAutomatorChannel::engineLost(ZUVAutomatorEngine &engine) {
    if (redundancyMode_ != 2) return;
    std::vector<ZUVAutomatorEngine::Ptr> idle;
    for (const ZUVAutomatorTrack::Ptr &track : trackList()) {
        if (track->masterUID() != engine.uid()) continue;
        const ZUVAutomatorEngine::Ptr slave = findEngine(track->slaveUID());
        // Slaves that are already connected are left alone. The starts wait until all tracks have
        // been looked at, so a status changed by one start cannot alter the choice.
        if (slave && slave->status() == ZUVAutomatorEngine::Disconnected) idle.push_back(slave);
    }
    for (const ZUVAutomatorEngine::Ptr &slave : idle) slave->start();
}

void ZUVAutomatorChannel::engineReady(ZUVAutomatorEngine &engine) {
    // An engine with a network client is already connected. Otherwise masters start at once, and
    // slaves in redundancy mode 1; in mode 2 a slave that becomes ready keeps waiting for its
    // master's loss.
    if (engine.networkClient()) return;
    if (roles_.isMasterEngine(engine) || (roles_.isSlaveEngine(engine) && redundancyMode_ == 1))
        engine.start();
}

void ZUVAutomatorChannel::setEngineProxyWidthHeight(int32_t width, int32_t height) {
    // Goes to all engines of the channel, including those not on any track.
    for (const ZUVAutomatorEngine::Ptr &engine : engineList()) {
        engine->setProxyWidth(width);
        engine->setProxyHeight(height);
    }
}

void ZUVAutomatorChannel::automatorEngineReceivedBinaryData(ZUVAutomatorEngine &engine, const std::vector<uint8_t> &data,
                                                            const std::string &contentType) {
    auto pointer = std::static_pointer_cast<ZUVAutomatorEngine>(engine.shared_from_this());
    if (automator_) automator_->channelEngineReceivedBinaryData(shared_from_this(), pointer, data, contentType);
    // The engine's configuration data has already gone to the automator when the channel saves, so
    // the two calls keep this order.
    if (contentType == "configuration") saveConfig();
    const bool fenced = contentType == "proxyframe";
    // Binary data goes just to clients that asked for diagnostics.
    writeToClientStreams([](const ZUVAutomatorClient &client) { return client.sendDiagnostics(); },
                         [&](ZUVNetworkStream &stream) { stream.writeBinaryData(data, contentType, fenced); });
}

// ---- what the engines say ------------------------------------------------------------------------------------

void ZUVAutomatorChannel::automatorEngineReceivedString(ZUVAutomatorEngine &engine, const std::string &text) {
    // Recording happens here and not in handleEngineString, so a replay, which calls that method
    // directly, does not write its items into the history again.
    recordHistoryItem(zuv::Value(text), "engine", engine.uid());
    handleEngineString(engine, text);
}

void ZUVAutomatorChannel::replayEngineString(const std::string &engineUID, const std::string &text) {
    // History may name an engine the channel no longer has; its text is then skipped.
    if (const ZUVAutomatorEngine::Ptr engine = findEngine(engineUID)) handleEngineString(*engine, text);
}

void ZUVAutomatorChannel::handleEngineString(ZUVAutomatorEngine &engine, const std::string &text) {
    // The number is where the time starts: "unblockedTime" has 13 characters and one separator,
    // hence 14; "skippedTime" has 11, hence 12. A changed keyword needs a changed number.
    if (text.starts_with("unblockedTime")) return unblockAfterEngine(engine, text, 14, "unblocked");
    if (text.starts_with("skippedTime")) return unblockAfterEngine(engine, text, 12, "replace");
    // Tested before the relay, so a request is queued for the channel thread and not passed on to
    // the clients. The tag is searched for anywhere, since other text may come before it.
    if (text.find("<requestAttribute") != std::string::npos) {
        ZUVAutomatorRequest::Ptr request =
            ZUVAutomatorRequest::requestWithNetService(netService(), engine.networkClient(), scriptUser(), text);
        performOnScheduleThread(WorkItem::ScheduleRequest, [this, request] { scheduleRequest(request); });
        return;
    }
    // Acknowledgements end here and reach neither the clients nor the status relay.
    if (text.starts_with("ack")) return;
    relayNodeStates(engine, text);
}

// An engine ended (or skipped) a block: the schedule from that time goes out
// again. The stored schedule is reached on the channel thread.
void ZUVAutomatorChannel::unblockAfterEngine(ZUVAutomatorEngine &engine, const std::string &text, size_t skip,
                                             const char *action) {
    // Master and slave can both report the same block; a slave whose master plays is ignored, so
    // the schedule is not sent twice.
    if (!roles_.isMasterOrSlaveOperatingAsMaster(engine)) return;
    // Too short to carry a time: nothing to unblock at.
    if (text.size() <= skip) return;
    const ZUVProjectTimecode time = ZUVProjectTimecode::withString(std::string_view(text).substr(skip));
    // The work can run after this call has returned, so time, text and engine name are captured as
    // copies. The action is a bare pointer, so callers must pass a string literal, as
    // handleEngineString does.
    performOnScheduleThread(WorkItem::ScheduleRequest, [this, time, text, action, engineName = engine.name()] {
        // If the stored schedule had nothing to unblock at this time, nothing is sent or saved.
        if (!project_->unblockTimeAt(time)) return;
        ZUVCSLog("Send schedule updates after action %s from %s", text.c_str(), engineName.c_str());
        scheduleQueryFromWithActionToEngine(time, action, nullptr);
        writeStringToClients(text);
        project_->saveDirty(false);
    });
}

// What a master or slave operating as master says goes to every client. Its
// node state messages go to the status relay, which decides by their track
// whether the engine speaks for it; a message that names one of the channel's
// tracks goes on, to the clients and the relay, only as admitNodeReport lets
// it. A "frameEvents" document loses the reports that do not go on.
void ZUVAutomatorChannel::relayNodeStates(ZUVAutomatorEngine &engine, const std::string &text) {
    auto isOneOf = [](std::string_view name, const auto &names) {
        return std::find(std::begin(names), std::end(names), name) != std::end(names);
    };
    // A quick text search that avoids parsing ordinary messages. It matches the start of a tag, so
    // "<playingNode" is also found in a longer tag name, while isOneOf compares whole names.
    auto mentions = [&text](const auto &names) {
        return std::any_of(std::begin(names), std::end(names), [&text](std::string_view name) {
            return text.find("<" + std::string(name)) != std::string::npos;
        });
    };
    const bool speaks = roles_.isMasterOrSlaveOperatingAsMaster(engine);
    auto pointer = std::static_pointer_cast<ZUVAutomatorEngine>(engine.shared_from_this());
    if (text.find("<frameEvents") != std::string::npos) {
        const zuv::XMLNodePtr root = zuv::parseXML(text);
        // Text that cannot be parsed cannot be filtered either: it goes out whole or not at all,
        // depending on the engine's role.
        if (!root) {
            if (speaks) writeStringToClients(text);
            return;
        }
        std::vector<zuv::XMLNodePtr> heard;
        std::vector<std::pair<zuv::XMLNodePtr, bool>> relayed; // with sendToJavaScript
        // Counts the elements alone, not the text between them, so that it can be compared with
        // the number of entries in heard.
        size_t elements = 0;
        for (const zuv::XMLNodePtr &child : root->children()) {
            if (!child->isElement()) continue;
            ++elements;
            const bool script = isOneOf(child->name(), kScriptReports);
            if (!script && !isOneOf(child->name(), kQuietReports)) {
                if (speaks) heard.push_back(child);
                continue;
            }
            // The passage holds two separate answers: forward is for the clients and relay for the
            // status relay, so a report may take one road without the other.
            const ZUVAutomatorChannelNodeReports::ReportPassage passage =
                nodeReports_.passageOfNodeReport(engine, *child);
            if (passage.forward) heard.push_back(child);
            if (passage.relay) relayed.emplace_back(child, script);
        }
        // Nothing was held back, so the engine's own text can go out unchanged. An empty document
        // has 0 of 0 and passes just for an engine that speaks. With three reports and one
        // refused, 2 differs from 3 and a new document is built from the two.
        if (heard.size() == elements) {
            if (speaks || elements > 0) writeStringToClients(text);
        } else if (!heard.empty()) {
            zuv::XMLNodePtr kept = zuv::XMLNode::element("frameEvents");
            for (const zuv::XMLNodePtr &child : heard) kept->addChild(child->copy());
            writeStringToClients(kept->XMLString());
        }
        // The status relay gets each report as its own document, after the clients have had the
        // text.
        for (const auto &[child, script] : relayed)
            status_.sendStatusWithString(child->XMLString(), pointer, script);
        return;
    }
    const bool script = mentions(kScriptReports);
    if (!script && !mentions(kQuietReports)) {
        if (speaks) writeStringToClients(text);
        return;
    }
    const zuv::XMLNodePtr root = zuv::parseXML(text);
    // A report that cannot be parsed names no track to judge by: the engine's role decides about
    // the clients, and the status relay gets it in any case.
    const ZUVAutomatorChannelNodeReports::ReportPassage passage =
        root ? nodeReports_.passageOfNodeReport(engine, *root)
             : ZUVAutomatorChannelNodeReports::ReportPassage{speaks, true};
    if (passage.forward) writeStringToClients(text);
    if (passage.relay) status_.sendStatusWithString(text, pointer, script);
}

// ---- heartbeats and the channel's time ---------------------------------------------------------------------

void ZUVAutomatorChannel::automatorEngineHeartbeatAtTimecode(ZUVAutomatorEngine &engine, const ZUVProjectTimecode::Ptr &timecode,
                                                             const std::optional<std::string> &extendedInformation) {
    // Time is taken from one engine, the one speaking for the last track; heartbeats of the others
    // would make the channel's clock jump between engines.
    if (!timecode || !roles_.speaksForChannel(engine)) return;
    recordHistoryItem(zuv::Value(timecode->debugDescription()), "timecode", engine.uid());
    handleTimecode(timecode, extendedInformation, true);
    checkGap(*timecode);
}

void ZUVAutomatorChannel::handleTimecode(const ZUVProjectTimecode::Ptr &timecode,
                                         const std::optional<std::string> &extendedInformation, bool forward) {
    bool first, newDay;
    {
        std::lock_guard lock(timeMutex_);
        // Both answers are worked out under the lock, before the old time is replaced, and used
        // after it is released. The first timecode also counts as a new day, so it queues both the
        // look ahead and the dropping of past days.
        first = !currentTime_;
        newDay = first || !currentTime_->isSameDay(*timecode);
        currentTime_ = timecode->copy();
    }
    if (automator_) automator_->channelTimecodeChanged(shared_from_this());
    if (first) performOnScheduleThread(WorkItem::ScheduleLookAhead, [this] { scheduleLookAheadStep(); });
    if (newDay)
        performOnScheduleThread(WorkItem::ScheduleDropPastDays, [this, now = timecode->copy()] { scheduleDropPastDays(*now); });
    // Reads and clears the flag in one step, so a request set by another thread in between is not
    // lost and one request leads to one check.
    if (shouldVerifySchedule_.exchange(false))
        performOnScheduleThread(WorkItem::ScheduleVerifyPlayingStatus,
                                [this] { placeholders_.scheduleVerifyPlayingStatus(); });
    // With forward false the channel's time and the work above still move on, but the clients are
    // sent nothing.
    if (!forward) return;
    const std::string line = ZUVNetworkServer::timecodeStringForTimecode(*timecode, extendedInformation);
    writeToClientStreams([](const ZUVAutomatorClient &client) { return client.sendHeartbeats(); },
                         [&line](ZUVNetworkStream &stream) { stream.writeString(line); });
}

// A gap on "v0" that lasted 11 frames or more is told to the workflows once.
void ZUVAutomatorChannel::checkGap(const ZUVProjectTimecode &timecode) {
    const ZUVProjectTimecode::Ptr start = status_.gapStart();
    // A start later than the timecode gives a negative distance, which is taken as 0 and so is no
    // gap. A distance of 10 returns here and 11 goes on.
    if (!start || std::max(0, timecode.framesSinceTimecode(*start)) < kGapFrames) return;
    status_.postWorkflowEvent("onGap", {{"timecode", zuv::Value(start->debugDescription())}});
    // Clearing the start is what keeps the next heartbeat from reporting the same gap again.
    status_.setGapStart(nullptr);
}

// ---- work on the channel thread ------------------------------------------------------------------------------

void ZUVAutomatorChannel::readOnScheduleThread(const std::function<void()> &work) {
    // Without a schedule thread the work runs directly on the caller's thread.
    if (!hasScheduleThread()) return work();
    performOnScheduleThread(WorkItem::ScheduleRequest, work, true);
}

void ZUVAutomatorChannel::scheduleTrackCommand(const std::string &command) {
    // The last two characters are the track's identifier, so a command ending in "v0" goes to
    // track "v0". The length test must stay, because size() - 2 would wrap around for shorter
    // text.
    if (command.size() < 2) return;
    const ZUVAutomatorTrack::Ptr track = trackWithIdentifier(command.substr(command.size() - 2));
    if (!track) return;
    // Uses engineWithUID, so a command can turn a legacy engine into a current one.
    const ZUVAutomatorEngine::Ptr master = engineWithUID(track->masterUID());
    const ZUVAutomatorEngine::Ptr slave = engineWithUID(track->slaveUID());
    // In channel type 1 master and slave both obey the command; in type 0 it goes to the one
    // engine now carrying the track. For other types nothing is sent.
    if (channelType_ == 1) {
        if (master) master->sendString(command);
        if (slave) slave->sendString(command);
    } else if (channelType_ == 0) {
        if (const ZUVAutomatorEngine::Ptr acting = ZUVAutomatorChannelEngineRoles::actingEngine(master, slave)) acting->sendString(command);
    }
}
