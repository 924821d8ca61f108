/*
 * Turns key, jog and shuttle reports and clicks into text commands for the channel, entries for
 * the live schedule, or calls on the local preview. Load and On Air work as held keys:
 * keyDownOnMain() notes them in currentKeyState_, sendCommandForTrack() picks its action by that
 * state, and keyUpOnMain() loads the selection only if nothing has used the hold meanwhile.
 * Loading runs from loadNodesToTrack() through loadChildrenFrom() to loadNode(), which filters the
 * nodes and builds the entries. The key state and the project are touched on the main thread, so
 * entry points first pass through handOver().
 */
#include "preview/devices/PlayoutKeyResponder.h"

#include "platform/base/RunLoop.h"
#include "network/ZUVNetworkClient.h"
#include "network/ZUVProjectClient.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectRTNode.h"

#include <algorithm>

PlayoutKeyResponderDelegate::~PlayoutKeyResponderDelegate() = default;
PlayoutListNavigation::~PlayoutListNavigation() = default;

namespace {

// The tracks of the numbered track keys.
const char *const kGraphicTracks[] = {"g0", "g1", "g2", "g3"};
const char *const kVideoTracks[] = {"v0", "v1", "v2", "v3"};

// Goes by the first letter alone, so "v0" to "v3" are video; the empty string, which clickedNode()
// uses when it finds no entry, is not.
bool isVideoTrack(const std::string &track) { return !track.empty() && track[0] == 'v'; }

} // namespace

// self_ owns only a small copy of the this pointer, not the responder. It serves as a sign of
// life: it goes with the responder, and weak pointers to it then fail to lock.
PlayoutKeyResponder::PlayoutKeyResponder(PlayoutKeyResponderDelegate *delegate, int keyMode)
    : delegate_(delegate), keyMode_(keyMode), self_(std::make_shared<PlayoutKeyResponder *>(this)) {}

PlayoutKeyResponder::~PlayoutKeyResponder() = default;

// Null when there is no delegate, so callers test the result before using it.
ZUVProjectClient *PlayoutKeyResponder::project() const { return delegate_ ? delegate_->project() : nullptr; }

// On the main thread this returns false without running the block, and the caller goes on to do
// the work itself. Elsewhere it posts the block and returns true at once, so the caller must
// return too or the work would be done twice.
bool PlayoutKeyResponder::handOver(std::function<void()> block) {
    if (zuv::RunLoop::isMainThread()) return false;
    std::weak_ptr<PlayoutKeyResponder *> alive = self_;
    zuv::RunLoop::main()->performAsync([alive, block = std::move(block)] {
        // Runs on the main thread, where the responder is also destroyed, so it cannot go away
        // between this test and the block. Without the test, a block still queued after the
        // destruction would use a dead this pointer.
        if (alive.lock()) block();
    });
    return true;
}

// ---- device reports -------------------------------------------------------------------------------------

void PlayoutKeyResponder::keyDown(PlayoutKeySender *sender, uint32_t managerKey) {
    // The sender is looked at now: it may be gone by the time the main thread runs.
    PlayoutPreviewTransport *senderPreview = previewViewForSender(sender);
    if (handOver([this, senderPreview, managerKey] { keyDownOnMain(senderPreview, managerKey); })) return;
    keyDownOnMain(senderPreview, managerKey);
}

void PlayoutKeyResponder::keyUp(PlayoutKeySender *sender, uint32_t managerKey) {
    PlayoutPreviewTransport *senderPreview = previewViewForSender(sender);
    if (handOver([this, senderPreview, managerKey] { keyUpOnMain(senderPreview, managerKey); })) return;
    keyUpOnMain(senderPreview, managerKey);
}

void PlayoutKeyResponder::jogFrames(PlayoutKeySender *sender, int32_t frames) {
    PlayoutPreviewTransport *senderPreview = previewViewForSender(sender);
    // Calls already on the main thread run directly and leave blockJogShuttle_ alone; the flag
    // limits only the steps that have to be queued.
    if (zuv::RunLoop::isMainThread()) {
        jogOnMain(senderPreview, frames);
        return;
    }
    // One step at a time waits for the main thread; a fast wheel's further steps are dropped.
    if (blockJogShuttle_.exchange(true)) return;
    handOver([this, senderPreview, frames] {
        jogOnMain(senderPreview, frames);
        // Cleared after the jog has run, so a step that arrives while the preview is still moving
        // is dropped as well. If this were left out, no later step from another thread would get
        // through.
        blockJogShuttle_.store(false);
    });
}

void PlayoutKeyResponder::shuttleSpeed(PlayoutKeySender *sender, int32_t speed) {
    PlayoutPreviewTransport *senderPreview = previewViewForSender(sender);
    if (handOver([this, senderPreview, speed] { setShuttleSpeed(speed, senderPreview); })) return;
    setShuttleSpeed(speed, senderPreview);
}

void PlayoutKeyResponder::heldKeyUsedElsewhere(PlayoutKeySender *) {
    // Only the two held states change. Idle stays idle, and a state that is already used stays
    // used, so repeated reports do no harm.
    const auto used = [this] {
        if (currentKeyState_ == kKeyStateLoadHeld) currentKeyState_ = kKeyStateLoadUsed;
        else if (currentKeyState_ == kKeyStateOnAirHeld) currentKeyState_ = kKeyStateOnAirUsed;
    };
    if (handOver(used)) return;
    used();
}

void PlayoutKeyResponder::jogOnMain(PlayoutPreviewTransport *senderPreview, int32_t frames) {
    if (!senderPreview) return;
    // Stops running playback before stepping, so the step starts from a standing preview.
    setShuttleSpeed(0, senderPreview);
    senderPreview->jogFrames(frames);
}

void PlayoutKeyResponder::holdSpeed(PlayoutPreviewTransport *senderPreview, double speed) {
    // Read before the new speed is set; in the other order the hold speed itself would be
    // remembered.
    if (preview_) previousShuttleSpeed_ = preview_->previewSpeed();
    setShuttleSpeed(speed, senderPreview);
}

// Load and On Air only record that they are down; what they do is decided by a later track key or
// by their key-up. The numbered cases are runs of neighbouring keys whose offset from the run's
// first key picks the track.
void PlayoutKeyResponder::keyDownOnMain(PlayoutPreviewTransport *senderPreview, uint32_t key) {
    switch (key) {
    case kManagerKeyLoad: currentKeyState_ = kKeyStateLoadHeld; break;
    case kManagerKeyOnAir: currentKeyState_ = kKeyStateOnAirHeld; break;
    case kManagerKeyPlayVideo1: sendCommandForTrack("v0"); break;
    case 3: case 4: case 5: case 6: sendCommandForTrack(kGraphicTracks[key - kManagerKeyPlayGraphic1]); break;
    case kManagerKeySetIn: if (preview_) preview_->markInPoint(); break;
    case kManagerKeySetOut: if (preview_) preview_->markOutPoint(); break;
    case kManagerKeyRewind: holdSpeed(senderPreview, -2); break;
    case kManagerKeyPlay: setShuttleSpeed(1, preview_); break;
    case kManagerKeyStop: setShuttleSpeed(0, preview_); break;
    case kManagerKeyFastForward: holdSpeed(senderPreview, 2); break;
    case kManagerKeyListUp: if (wbInterfaceController_) wbInterfaceController_->selectUp(); break;
    case kManagerKeyListDown: if (wbInterfaceController_) wbInterfaceController_->selectDown(); break;
    case kManagerKeySkipVideo1: skipTrack("v0"); break;
    case 16: case 17: case 18: case 19: skipTrack(kGraphicTracks[key - kManagerKeySkipGraphic1]); break;
    case kManagerKeyNextVideo1: nextTrack("v0"); break;
    case 21: case 22: case 23: case 24: nextTrack(kGraphicTracks[key - kManagerKeyNextGraphic1]); break;
    case kManagerKeyGotoIn: if (preview_) preview_->jumpToInPoint(); break;
    case kManagerKeyGotoOut: if (preview_) preview_->jumpToOutPoint(); break;
    case kManagerKeyStartVideo1: startTrack("v0"); break;
    case kManagerKeyEndVideo1: endTrack("v0"); break;
    // The + 1 steps over "v0", which has a case of its own: the first key of this run gives index
    // 1, "v1", and the third gives index 3, "v3".
    case 29: case 30: case 31: sendCommandForTrack(kVideoTracks[key - kManagerKeyPlayVideo2 + 1]); break;
    case 32: case 33: case 34: skipTrack(kVideoTracks[key - kManagerKeySkipVideo2 + 1]); break;
    case 35: case 36: case 37: nextTrack(kVideoTracks[key - kManagerKeyNextVideo2 + 1]); break;
    // One key with two messages: the time is unblocked while the project reports a blocked
    // timecode, otherwise "v0" is rescheduled, also when there is no project. The message goes out
    // directly and not through trackCommand(), so no track lock is consulted.
    case kManagerKeyUnblockOrReschedule: {
        ZUVProjectClient *p = project();
        sendChannelMessage(p && p->blockTimecode() ? "unblockTime" : "nexttrack reschedule v0");
        break;
    }
    default: break;
    }
}

void PlayoutKeyResponder::keyUpOnMain(PlayoutPreviewTransport *senderPreview, uint32_t key) {
    switch (key) {
    case kManagerKeyLoad:
        // Load pressed and released alone loads the selection, each node to its own track. If a
        // track key came in between, the state is kKeyStateLoadUsed and the release only returns
        // to idle.
        if (currentKeyState_ == kKeyStateLoadHeld) loadNodesToTrack(std::nullopt, false, false);
        currentKeyState_ = kKeyStateIdle;
        break;
    case kManagerKeyOnAir:
        // With keyMode_ 1, On Air alone does nothing on release; it then only changes what the
        // track keys do while it is held.
        if (currentKeyState_ == kKeyStateOnAirHeld && keyMode_ == 0) loadNodesToTrack(std::nullopt, true, false);
        currentKeyState_ = kKeyStateIdle;
        break;
    case kManagerKeyRewind:
    case kManagerKeyFastForward: setShuttleSpeed(previousShuttleSpeed_, senderPreview); break;
    default: break;
    }
}

// ---- loading --------------------------------------------------------------------------------------------

void PlayoutKeyResponder::load() {
    // Posts a call to itself: on the main thread handOver() returns false and the same method
    // carries on below. The other public entry points use this pattern too.
    if (handOver([this] { load(); })) return;
    loadNodesToTrack(std::nullopt, false, false);
}

void PlayoutKeyResponder::onAir() {
    if (handOver([this] { onAir(); })) return;
    loadNodesToTrack(std::nullopt, true, false);
}

void PlayoutKeyResponder::loadFolder(const ZUVProjectNode::Ptr &folder) {
    if (handOver([this, folder] { loadFolder(folder); })) return;
    // Loads the folder's children and not the folder itself, which loadNode() would turn into a
    // single entry.
    if (folder) loadChildrenFrom(folder->childNodes(), std::nullopt, false, false, project());
}

// Without a track each node goes to the track named in its own attribute; with one, nodes of the
// same kind are moved to it. The selection is read when this runs on the main thread, not when a
// device thread asked for it.
void PlayoutKeyResponder::loadNodesToTrack(const std::optional<std::string> &track, bool play, bool cue) {
    if (handOver([this, track, play, cue] { loadNodesToTrack(track, play, cue); })) return;
    ZUVProjectClient *p = project();
    if (p) loadChildrenFrom(p->inspectedNodes(), track, play, cue, p);
}

void PlayoutKeyResponder::loadChildrenFrom(const NodeList &nodes, const std::optional<std::string> &track, bool play,
                                           bool cue, ZUVProjectClient *p) {
    if (!p) return;
    NodeList entries;
    // The entries are gathered first and inserted with one request, in the order of the nodes.
    // Nodes that loadNode() turns down simply add nothing.
    for (const auto &node : nodes) loadNode(node, entries, track, play, cue, p);
    const auto live = p->realTimeContainer();
    p->requestInsertNodes(entries, live ? live->scheduleContainer() : nullptr, nullptr, false, false);
}

void PlayoutKeyResponder::loadNode(const ZUVProjectNode::Ptr &node, NodeList &array,
                                   const std::optional<std::string> &track, bool play, bool cue,
                                   ZUVProjectClient *p) {
    if (!node || !p) return;
    const auto live = p->realTimeContainer();
    // A node already in the live schedule is passed over, so pressing Load twice does not schedule
    // it a second time.
    if (live && live->scheduledNodeForNode(*node)) return;
    // A folder goes to the playlists' pseudo-track whatever track was asked for.
    std::string ownTrack("c");
    if (node->type() == ZUVProjectNodeTypeContainer) {
        // A live container is opened up and its children are loaded one by one, at any depth. Any
        // other folder falls through and becomes one entry on track "c".
        if (std::dynamic_pointer_cast<ZUVProjectRTContainer>(node)) {
            for (const auto &child : node->childNodes()) loadNode(child, array, track, play, cue, p);
            return;
        }
    } else {
        auto attribute = node->attributeForKey(zuvNodeTrackKey);
        ownTrack = attribute ? attribute->stringValue().value_or(std::string()) : std::string();
        if (track) {
            // Only the first letters have to agree: a node of "v0" asked for on "v2" is moved to
            // "v2", while asked for on "g1" it is left out. The emptiness tests come first because
            // both strings are indexed at 0.
            if (track->empty() || ownTrack.empty() || (*track)[0] != ownTrack[0]) return;
            ownTrack = *track;
        }
    }
    // Tests the track the entry will go to, so it has to follow the choice above: a node moved
    // from "v0" to "v2" is stopped by a lock on "v2", not by one on "v0".
    if (isTrackLocked(ownTrack)) return;
    ZUVProjectRTNode::Ptr entry = ZUVProjectRTNode::realTimeNodeReferencing(*node, ownTrack);
    // Play takes precedence: with both play and cue asked for, only the play flag is set. Other
    // flags of the entry are kept.
    if (play) entry->setFlags(entry->flags() | kPlayoutEntryPlayWhenLoaded);
    else if (cue) entry->setFlags(entry->flags() | kPlayoutEntryCueWhenLoaded);
    array.push_back(entry);
}

// ---- track commands -------------------------------------------------------------------------------------

void PlayoutKeyResponder::sendCommandForTrack(const std::string &track) {
    if (handOver([this, track] { sendCommandForTrack(track); })) return;
    switch (currentKeyState_) {
    case kKeyStateLoadHeld:
    case kKeyStateLoadUsed:
        loadNodesToTrack(track, false, false);
        // The used state still counts as held, so several track keys can follow during one hold,
        // but the key's release no longer loads the selection.
        currentKeyState_ = kKeyStateLoadUsed;
        break;
    case kKeyStateOnAirHeld:
    case kKeyStateOnAirUsed:
        if (keyMode_ == 1) playTrack(track);
        else loadNodesToTrack(track, true, false);
        currentKeyState_ = kKeyStateOnAirUsed;
        break;
    case kKeyStateIdle: {
        if (keyMode_ == 1) {
            loadNodesToTrack(track, true, false);
            break;
        }
        ZUVProjectClient *p = project();
        const auto live = p ? p->realTimeContainer() : nullptr;
        const auto schedule = live ? live->scheduleContainer() : nullptr;
        const auto contents = live ? live->contentsContainer() : nullptr;
        if (!schedule || !contents) break;
        for (const auto &child : schedule->childNodes()) {
            auto entry = std::dynamic_pointer_cast<ZUVProjectRTNode>(child);
            if (!entry || entry->trackIdentifier() != track) continue;
            // The schedule entry only refers to its node by id, so the node is looked up in the
            // contents. It is then handled like a click without modifiers: a next item is played,
            // a playing one skipped, a paused one resumed.
            if (auto node = contents->findNodeWithId(entry->referenceNode())) clickedNode(node, 0);
        }
        break;
    }
    default: break;
    }
}

void PlayoutKeyResponder::recueTrack(const std::string &track) {
    trackCommand("skiptrack 5 ", track);
}

// The command text ends in a space and the track is appended: "skiptrack " and "v0" give
// "skiptrack v0". The lock is tested on the main thread just before sending, and a command for a
// locked track is dropped without notice.
void PlayoutKeyResponder::trackCommand(const char *command, const std::string &track) {
    std::string message = command + track;
    if (handOver([this, track, message] {
            if (!isTrackLocked(track)) sendChannelMessage(message);
        }))
        return;
    if (!isTrackLocked(track)) sendChannelMessage(message);
}

void PlayoutKeyResponder::sendChannelMessage(const std::string &message) {
    // Without a delegate or a connection the message is dropped, not kept for later.
    if (ZUVNetworkClient *net = delegate_ ? delegate_->netClient() : nullptr) net->writeString(message);
}

bool PlayoutKeyResponder::isTrackLocked(const std::string &track) const {
    ZUVProjectClient *p = project();
    // No project, or no playing context for the track, counts as not locked.
    if (!p) return false;
    auto context = p->playingContextForTrack(track);
    return context && context->locked();
}

// ---- clicks -----------------------------------------------------------------------------------------------

bool PlayoutKeyResponder::clickedNode(const ZUVProjectNode::Ptr &node, uint32_t flags) {
    ZUVProjectClient *p = project();
    if (!node || !p) return false;
    if (node->flags() & kPlayoutNodeIsEventOfAnother) return false;
    const auto live = p->realTimeContainer();
    const ZUVLiveNodeStatus status = live ? live->statusForNode(*node) : ZUVLiveNodeStatusNotScheduled;
    if (status == ZUVLiveNodeStatusNotScheduled) {
        // A click on a node within the selection loads the whole selection; a click on one outside
        // it loads that node alone.
        if (p->isInspectedNode(node)) loadNodesToTrack(std::nullopt, false, false);
        else loadChildrenFrom({node}, std::nullopt, false, false, p);
        return true;
    }
    // live cannot be null here: without it the status is "not scheduled", and that case has
    // returned above.
    const auto entry = live->scheduledNodeForNode(*node);
    const std::string track = entry ? entry->trackIdentifier() : std::string();
    const bool video = isVideoTrack(track);
    switch (status) {
    case ZUVLiveNodeStatusNext:
    case ZUVLiveNodeStatusStopFrame:
        if (flags & kPlayoutModifierCommand) {
            if (!video) return false;
            cueTrack(track);
        } else {
            playTrack(track);
        }
        return true;
    case ZUVLiveNodeStatusPlaying:
        // The modifiers are tested in the order Option, Command, Shift and the first one set
        // decides. For a playing item Option ends its loop, Command cues it again and Shift pauses
        // it, all on video tracks only; with none of them the track is skipped.
        if (flags & kPlayoutModifierOption) {
            if (!video) return false;
            auto loop = node->attributeForKey(zuvNodePlayLoopKey);
            if (loop && loop->boolValue())
                p->requestChangedAttribute(*ZUVProjectAttribute::boolAttribute(false, loop->flags()),
                                           zuvNodePlayLoopKey, {node}, false);
            return true;
        }
        if (flags & kPlayoutModifierCommand) {
            if (!video) return false;
            recueTrack(track);
            return true;
        }
        if (flags & kPlayoutModifierShift) {
            if (!video) return false;
            pauseTrack(track);
            return true;
        }
        skipTrack(track);
        return true;
    case ZUVLiveNodeStatusPaused: resumeTrack(track); return true;
    default: return false;
    }
}

// A click on a selected, scheduled node acts on the selection across the playing tracks: for each,
// the first schedule entry is looked up and clicked if its node is selected too. Other nodes are
// handled as a single click.
bool PlayoutKeyResponder::clickedMultiSelectionNode(const ZUVProjectNode::Ptr &node, uint32_t flags) {
    ZUVProjectClient *p = project();
    if (!node || !p) return false;
    const auto live = p->realTimeContainer();
    if (!live || !p->isInspectedNode(node) || live->statusForNode(*node) == ZUVLiveNodeStatusNotScheduled)
        return clickedNode(node, flags);
    const auto schedule = live->scheduleContainer();
    const auto contents = live->contentsContainer();
    if (!schedule || !contents) return false;
    bool acted = false;
    for (const auto &context : p->playingContext()) {
        for (const auto &child : schedule->childNodes()) {
            auto entry = std::dynamic_pointer_cast<ZUVProjectRTNode>(child);
            if (!entry || entry->trackIdentifier() != context->trackIdentifier()) continue;
            auto item = contents->findNodeWithId(entry->referenceNode());
            // clickedNode() stands on the left so that it is always called; with acted first, the
            // tracks after the first success would be skipped.
            if (item && p->isInspectedNode(item)) acted = clickedNode(item, flags) || acted;
            break; // the first entry of the track only
        }
    }
    return acted;
}

// ---- the preview ------------------------------------------------------------------------------------------

PlayoutPreviewTransport *PlayoutKeyResponder::previewViewForSender(PlayoutKeySender *sender) const {
    // The cast gives null for a null sender as well, so controlAction(), which passes no sender,
    // ends up with the window's preview.
    if (auto *view = dynamic_cast<PlayoutPreviewTransport *>(sender)) return view;
    return preview_;
}

void PlayoutKeyResponder::setShuttleSpeed(double speed, PlayoutPreviewTransport *preview) {
    if (handOver([this, speed, preview] { setShuttleSpeed(speed, preview); })) return;
    if (preview) preview->setPreviewSpeed(speed);
}
