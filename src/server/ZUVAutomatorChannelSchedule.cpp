// The look-ahead push: the window of the stored schedule each engine holds,
// moved forward with the channel's time, and what one request sends to the
// engines and clients after the stored schedule handled it. Channel thread.
#include "server/ZUVAutomator.h"
#include "server/ZUVAutomatorChannel.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFileIO.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectPlay.h"

namespace {

// The action goes out as an attribute of the query results and also picks the window's size:
// "replace" and "unblocked" always get the double window, while "append" gets the double one only
// for an engine or channel that has had nothing yet.
constexpr const char *kReplace = "replace";
constexpr const char *kAppend = "append";
constexpr const char *kUnblocked = "unblocked";
constexpr uint32_t kDefaultLookAheadMinutes = 10;

// Answers the query's question about infinite tracks from the channel.
struct InfiniteTracks : ZUVProjectQueryDelegate {
    const ZUVAutomatorChannel &channel;
    explicit InfiniteTracks(const ZUVAutomatorChannel &owner) : channel(owner) {}
    bool isTrackInfinite(const std::string &identifier) override { return channel.isTrackInfinite(identifier); }
};

// A lone node is only noted as such, because first and last would be the same node and its
// description would be logged twice.
void logTrack(const ZUVProjectQuery &query, const std::string &track) {
    const size_t count = query.itemCountForTrack(track);
    if (count == 0)
        ZUVCSLog("No nodes on track %s", track.c_str());
    else if (count == 1)
        ZUVCSLog("Only node on track %s", track.c_str());
    else {
        ZUVCSLog("First node on track %s:\n%s", track.c_str(), query.firstNodeOnTrack(track)->debugDescription().c_str());
        ZUVCSLog("Last node on track %s:\n%s", track.c_str(), query.lastNodeOnTrack(track)->debugDescription().c_str());
    }
}

std::string describe(const ZUVProjectTimecode::Ptr &time) { return time ? time->debugDescription() : "(null)"; }

} // namespace

// Hands out a copy made under the lock, so the caller can calculate with it after the lock is gone
// while another thread sets a new time. Null means the channel has no time yet, and the callers
// here test for it before they build a window.
ZUVProjectTimecode::Ptr ZUVAutomatorChannel::currentTime() const {
    std::lock_guard lock(timeMutex_);
    return currentTime_ ? currentTime_->copy() : nullptr;
}

void ZUVAutomatorChannel::setCurrentTime(ZUVProjectTimecode::Ptr time) {
    std::lock_guard guard(timeMutex_);
    currentTime_ = std::move(time);
}

// The length is kept as text and parsed on each call. No text, or text that comes to zero frames
// such as "00:00:00:00", gives ten minutes, so the result is never zero. That matters because the
// same value is the period of the look-ahead timer.
ZUVProjectTimecode ZUVAutomatorChannel::lookAheadLength() const {
    if (scheduleLookAhead_) {
        const ZUVProjectTimecode length = ZUVProjectTimecode::withString(*scheduleLookAhead_);
        if (length.framesSinceMidnight() > 0) return length;
    }
    return ZUVProjectTimecode::withHours(0, uint8_t(kDefaultLookAheadMinutes), 0, 0);
}

// ---- the window ------------------------------------------------------------------------------------------

std::unique_ptr<ZUVProjectQuery> ZUVAutomatorChannel::performScheduleQuery(const ZUVProjectTimecode &from,
                                                                           const ZUVProjectTimecode &to) {
    // The gap playlist is taken once, as a shared pointer, so the query keeps working with the
    // same playlist even if another one is set while it runs.
    auto query = std::make_unique<ZUVProjectQuery>(project_, from, to, placeholders_.defaultGapPlaylist(),
                                                   uint32_t(timeModel_));
    // The delegate lives on this stack frame and the query outlives it, so it must be detached
    // again before the query is returned.
    InfiniteTracks infinite(*this);
    query->setDelegate(&infinite);
    query->performQuery();
    query->setDelegate(nullptr);
    return query;
}

std::unique_ptr<ZUVProjectQuery> ZUVAutomatorChannel::scheduleQueryFrom(const ZUVProjectTimecode &from,
                                                                        const ZUVProjectTimecode &to,
                                                                        const std::string &action) {
    std::unique_ptr<ZUVProjectQuery> query = performScheduleQuery(from, to);
    ZUVCSLog("Query returned %lu video clips in %lu playlists", (unsigned long)query->itemCountForTrack("v0"),
             (unsigned long)query->containerCount());
    for (const std::string &track : project_->trackIdentifiers()) logTrack(*query, track);
    // The action is set before the log file is written, so the logged XML shows the same document
    // that the engines receive.
    if (query->results()) query->results()->setAttribute("action", action);
    if ((ZUVNetworkStream::loggingMask() & ZUVNetworkStream::kLogFiles) && query->results())
        if (const std::optional<std::string> file = ZUVNetworkStream::logFilenameWithPrefix("Schedule", "xml"))
            zuv::replaceFileContents(*file, zuv::XMLDocumentString(*query->results()));
    return query;
}

// While a time is blocked, each window starts from the block instead of the requested time, and
// the window's end moves with it because the end is calculated from the start.
ZUVProjectTimecode ZUVAutomatorChannel::windowStart(const ZUVProjectTimecode &from) const {
    const ZUVProjectTimecode::Ptr block = project_->blockTimecode();
    if (!block) return from;
    // A new timecode is built from the ticks, since subtracting on the project's own object would
    // move the block itself. The start lies one frame before the block.
    ZUVProjectTimecode start(block->ticks());
    start.subtractFrames(1);
    ZUVCSLog("Time blocked, using blocked time at %s", start.debugDescription().c_str());
    return start;
}

void ZUVAutomatorChannel::scheduleQueryFromWithActionToEngine(const ZUVProjectTimecode &from, const std::string &action,
                                                               const ZUVAutomatorEngine::Ptr &engine) {
    // The factor multiplies the look-ahead length. A fresh start needs two lengths, so that one
    // full length is still in hand when the next step comes; after that, each step adds a single
    // length to the end.
    uint32_t factor = 2;
    if (action != kReplace && action != kUnblocked) {
        if (engine) {
            // The flag is read before it is set: the first append to an engine covers two lengths
            // and the later ones cover one. A replace does not touch the flag.
            factor = engine->sentSchedule() ? 1 : 2;
            engine->setSentSchedule(true);
        } else {
            // For all engines together, the running timer stands for "already sent": it exists
            // only once the first window has gone out.
            factor = lookAheadTimer_ ? 1 : 2;
        }
    }
    ZUVCSLog("Initialising schedule query at %s with factor %u and action %s to engine %s", from.debugDescription().c_str(),
             factor, action.c_str(), engine ? engine->description().c_str() : "[all]");
    const ZUVProjectTimecode start = windowStart(from);
    const ZUVProjectTimecode length = lookAheadLength();
    const ZUVProjectTimecode::Ptr window = factor > 1 ? ZUVProjectTimecode::timecodeMultiplying(length, factor) : length.copy();
    const ZUVProjectTimecode::Ptr end = ZUVProjectTimecode::timecodeAdding(*window, start);
    ZUVCSLog("Lookahead is %s, Performing query from %s until %s", length.description().c_str(),
             start.debugDescription().c_str(), end->debugDescription().c_str());
    const std::unique_ptr<ZUVProjectQuery> query = scheduleQueryFrom(start, *end, action);
    if (query->results()) {
        if (engine)
            engine->sendXML(*query->results());
        else
            for (const ZUVAutomatorEngine::Ptr &each : roles_.allChannelEnginesForTrackPrefix(std::nullopt))
                each->sendXML(*query->results());
    }
    // The latest time only moves forward here, even when a later query covers an earlier stretch.
    // scheduleSendRequest uses it to widen the range it gives a request, so that changes to items
    // the engines already hold still fall inside. The copy is needed because the reference points
    // into the query.
    const ZUVProjectTimecode &latest = query->latestTimecodeInQuery();
    if (!latestScheduledTime_ || latest.ticks() > latestScheduledTime_->ticks()) latestScheduledTime_ = latest.copy();
    ZUVCSLog("Schedule Query complete at %s, latest scheduled item at %s", ZUVProjectTimecode::now()->debugDescription().c_str(),
             describe(latestScheduledTime_).c_str());
}

// The first call sends the opening window and starts the timer; each later call, made by that
// timer, extends the window. Without a current time it returns before the timer exists, so some
// later call has to start the look-ahead.
void ZUVAutomatorChannel::scheduleLookAheadStep() {
    const ZUVProjectTimecode::Ptr now = currentTime();
    if (!now) return;
    const ZUVProjectTimecode length = lookAheadLength();
    if (!lookAheadTimer_) {
        scheduleQueryFromWithActionToEngine(*now, kReplace, nullptr);
        const double period = length.secondsSinceMidnight();
        // The first firing is one full period away, because the opening window has just been sent.
        // The timer is added to the current run loop, so this must run on the channel thread for
        // the later steps to run there too.
        lookAheadTimer_ = zuv::RunLoopTimer::create(zuv::absoluteTimeNow() + period, period,
                                                    [this](zuv::RunLoopTimer &) { scheduleLookAheadStep(); });
        zuv::RunLoop::current()->addTimer(lookAheadTimer_, zuv::RunLoop::DefaultMode);
        return;
    }
    // The step starts one length ahead, where the previous window ended. With ten minutes, the
    // opening window at 12:00 covers 12:00 to 12:20; the step at 12:10 asks for 12:20 to 12:30,
    // and the one at 12:20 for 12:30 to 12:40.
    scheduleQueryFromWithActionToEngine(*ZUVProjectTimecode::timecodeAdding(length, *now), kAppend, nullptr);
}

void ZUVAutomatorChannel::scheduleDropPastDays(const ZUVProjectTimecode &now) {
    ZUVProjectTimecode yesterday = now;
    yesterday.subtractDays(1);
    if (const size_t dropped = project_->dropDaysBefore(yesterday))
        ZUVCSLog("%zu past days left memory at %s", dropped, now.debugDescription().c_str());
}

void ZUVAutomatorChannel::scheduleResend() { scheduleResendToEngine(nullptr); }

// A null engine means every engine of the channel. As a replace, this sends two lengths from now
// and leaves the timer running at its old rhythm.
void ZUVAutomatorChannel::scheduleResendToEngine(const ZUVAutomatorEngine::Ptr &engine) {
    const ZUVProjectTimecode::Ptr now = currentTime();
    if (!now) return scheduleLookAheadStep();
    scheduleQueryFromWithActionToEngine(*now, kReplace, engine);
}

// ---- one request --------------------------------------------------------------------------------------------

void ZUVAutomatorChannel::scheduleRequest(const ZUVAutomatorRequest::Ptr &request) { scheduleSendRequest(request); }

void ZUVAutomatorChannel::writeToClientsAndEngines(const ZUVNetworkServer::Ptr &server, const std::string &text) const {
    if (server) server->writeString(text);
    writeToEngines(roles_.allChannelEnginesForTrackPrefix(std::nullopt), text);
}

void ZUVAutomatorChannel::scheduleSendRequest(const ZUVAutomatorRequest::Ptr &request) {
    // Before the channel has a time there is no window: the request is still
    // applied, answered and saved, and the first window carries it.
    const ZUVProjectTimecode::Ptr now = currentTime();
    if (now) {
        const ZUVProjectTimecode length = lookAheadLength();
        // The range is the one a replace would send now, stretched to the latest item already
        // sent. At 12:00 with ten minutes it ends at 12:20, or at 12:25 if an item at 12:25 has
        // gone out before.
        ZUVProjectTimecode::Ptr to = ZUVProjectTimecode::timecodeAdding(*ZUVProjectTimecode::timecodeMultiplying(length, 2), *now);
        if (latestScheduledTime_ && latestScheduledTime_->ticks() > to->ticks()) to = latestScheduledTime_->copy();
        request->setUpdateFrom(now);
        request->setUpdateTo(to);
    }
    const ZUVProjectTimecode::Ptr blockBefore = project_->blockTimecode();
    request->setBlockTimecode(blockBefore);

    // This must be set before the request is handled: the save is then left to the queue, and
    // request->saving tells which kind is needed.
    request->deferSaving = true;
    project_->handleRequest(*request);
    // With a save queued, the answer is held until the run loop gets to it, which is after this
    // method has returned. With nothing to save and nothing pending, the client is answered right
    // here, before the engines get the new window.
    saves_.answerAfterSave(request->saving, std::move(request->answer));

    if (request->needsUpdate && now) {
        scheduleQueryFromWithActionToEngine(*now, kReplace, nullptr);
        // Attribute changes follow the replaced window, so the engines already know the nodes they
        // refer to. The elements are copied, leaving the request's own list as it is.
        if (!request->updateNodeAttributes().empty()) {
            zuv::XMLNodePtr document = zuv::XMLNode::element("nodeUpdateAttribute");
            for (const zuv::XMLNodePtr &element : request->updateNodeAttributes()) document->addChild(element->copy());
            for (const ZUVAutomatorEngine::Ptr &engine : roles_.allChannelEnginesForTrackPrefix(std::nullopt))
                engine->sendXML(*document);
        }
    }

    const ZUVProjectTimecode::Ptr blockAfter = project_->blockTimecode();
    // A changed block time goes out after the request's answer.
    std::optional<std::string> blockChange;
    // The comparison is between objects, not times. The same object as before means the request
    // set no new block, so its wish to clear is carried out. A new object is announced as a block
    // even if the request also asked to clear, and a block that is already gone sends nothing.
    if (blockAfter && blockAfter == blockBefore && request->clearBlockTimecode) {
        project_->setBlockTimecode(nullptr);
        blockChange = "unblockedTime";
    } else if (blockAfter && blockAfter != blockBefore) {
        blockChange = "blockTime " + blockAfter->XMLRepresentation();
    }
    if (blockChange)
        saves_.answerAfterSave(ZUVAutomatorRequest::SaveNothing,
                        [this, server = request->netService(), text = *blockChange](bool) {
                            writeToClientsAndEngines(server, text);
                        });

    // Each track prefix gets its own document, sent only to the engines of that prefix, so an
    // engine is not told to load media for other tracks.
    if (!request->loadResources().empty())
        for (const char *prefix : kContentTrackPrefixes) {
            zuv::XMLNodePtr document = zuv::XMLNode::element("loadResources");
            for (const ZUVProjectNode::Ptr &node : request->loadResources()) loadResources(*document, node, prefix);
            for (const ZUVAutomatorEngine::Ptr &engine :
                 roles_.allChannelEnginesForTrackPrefix(std::string(prefix)))
                engine->sendXML(*document);
        }
    if (!request->removeResources().empty()) {
        zuv::XMLNodePtr document = zuv::XMLNode::element("removeResources");
        for (const ZUVProjectNode::Ptr &node : request->removeResources()) document->addChild(node->encodeToXML());
        for (const ZUVAutomatorEngine::Ptr &engine : roles_.allChannelEnginesForTrackPrefix(std::nullopt))
            engine->sendXML(*document);
    }
}

// Walks containers down to their plays and adds those whose resource prefix matches. Null nodes
// and nodes of other types add nothing.
void ZUVAutomatorChannel::loadResources(zuv::XMLNode &element, const ZUVProjectNode::Ptr &node, const std::string &prefix) {
    if (!node) return;
    if (node->type() == ZUVProjectNodeTypeContainer) {
        for (const ZUVProjectNode::Ptr &child : node->childNodes()) loadResources(element, child, prefix);
    } else if (node->type() == ZUVProjectNodeTypePlay) {
        const auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(node);
        if (play && play->resourceTrackPrefix() == prefix) element.addChild(node->encodeToXML());
    }
}

void ZUVAutomatorChannel::scheduleLoadPlaylist(const std::string &path) {
    const std::optional<std::string> bytes = zuv::readFileBytes(path);
    zuv::XMLNodePtr root = bytes ? zuv::parseXML(*bytes) : nullptr;
    if (!root || root->name() != "node") return;
    const std::string document = zuv::XMLDocumentString(*root);
    // The import is recorded before it is handled, as the parsed document written out again rather
    // than the file's raw bytes.
    recordHistoryItem(zuv::Value(zuv::Value::Data(document.begin(), document.end())), "playlist", "import");
    handlePlaylist(root);
}

// Goes straight to handlePlaylist, so replaying a playlist does not record another import in the
// history.
void ZUVAutomatorChannel::replayPlaylist(const zuv::XMLNodePtr &document) {
    if (!document || document->name() != "node") return;
    performOnScheduleThread(WorkItem::ScheduleLoadPlaylist, [this, document] { handlePlaylist(document); });
}

// ---- the look-ahead length ----------------------------------------------------------------------------------

void ZUVAutomatorChannel::setScheduleLookAhead(const ZUVProjectTimecode &length) {
    const std::string text = length.description();
    // The look-ahead timer belongs to the channel thread, which also reads the length.
    const bool handedOver = performOnScheduleThread(
        WorkItem::ScheduleLookAhead,
        [this, text] {
            scheduleLookAhead_ = text;
            if (!lookAheadTimer_) return; // before the first window nothing else happens
            // The timer's period comes from the old length, so it is dropped and the step begins
            // anew. Going from ten to five minutes at 12:03 replaces the window with 12:03 to
            // 12:13, and the next step at 12:08 appends 12:13 to 12:18.
            lookAheadTimer_->invalidate();
            lookAheadTimer_.reset();
            scheduleLookAheadStep();
        },
        true);
    if (!handedOver) scheduleLookAhead_ = text; // no channel thread: no window either
}
