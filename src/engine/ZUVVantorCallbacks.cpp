// The engine as its tracks' delegate: what a node's cue, start, update,
// resume and hold do to the track's media (decoders, the gap filler,
// compositions, event scripts), the reports they leave on the frame, the
// audio events they hand to the audio output, and the start and end events
// and infinite-graphic control of a node.
//
// Callbacks of "v" and "a" tracks run on the decode stage, those of "g" and
// "e" tracks on the render stage, with the track's monitor held. Decoders are
// made there (cue, start without a preloaded one) or, for the next clip, on the
// main thread; a decoder the dictionary lets go of rides on the frame and is
// released on the main thread after output.
//
// Beside them, sharing their helpers, the media a node's start puts on air
// (ZUVVantorNodeMedia).
#include "engine/ZUVVantor.h"
#include "engine/ZUVVantorNodeMedia.h"
#include "engine/ZUVAJALiveInput.h"

#include "platform/base/RunLoop.h"
#include "platform/base/ZUVBundle.h"
#include "engine/ZUVEmvarRecorder.h"
#include "core/cs/ZUVCSLog.h"
#include "engine/ZUVGapInput.h"
#include "engine/ZUVOmdalWorkflow.h"
#include "model/ZUVProjectNode.h"
#include "model/ZUVProjectResource.h"
#include "preview/ZUVVideoController.h"

#include <algorithm>

namespace {

// Types 1, 3 and 4 play through a composition taken from the resource dictionary; start, late
// loading and update all branch on this test. Script graphics (7 and 8) are not among them and go
// through scriptGraphics_ instead.
bool isGraphic(int32_t type) { return type == 1 || type == 3 || type == 4; }

// The track as the clip classes see it; none for a track nobody shares.
ZUVTrackElementPtr elementOf(ZUVVantorTrack &track) { return track.weak_from_this().lock(); }

// Null when the node lacks the attribute, so callers test the result before they dereference it.
ZUVProjectTimecode::Ptr timecodeAttribute(const ZUVProjectAttribute::Ptr &attribute) {
    return attribute ? attribute->timecodeValue() : nullptr;
}

// The node's start as the reports give it; the frame's time when the node has none.
ZUVProjectTimecode::Ptr nodeStart(const ZUVVantorTrack &track, ZUVFrame *frame) {
    // Callers dereference the result without a test, so a frame that reaches them must carry a
    // video timecode.
    const ZUVProjectTimecode::Ptr start = timecodeAttribute(track.attributeForKey(zuvNodeStartKey));
    return start ? start : frame->videoTimecode();
}

// A node without the attribute gets index 0, the one value at which a movie's sound is started or
// resumed.
uint32_t playbackSpeedIndex(const ZUVVantorTrack &track) {
    const ZUVProjectAttribute::Ptr speed = track.attributeForKey(zuvNodePlaybackSpeedKey);
    return speed ? speed->indexValue() : 0;
}

// Where a clip is read from at the frame: its in point plus the time since the node's start.
ZUVProjectTimecode::Ptr readPositionAtFrame(const ZUVVantorTrack &track, ZUVFrame *frame) {
    // With an in point of 00:00:10:00, a node start of 12:00:00:00 and a frame at 12:00:05:00, the
    // position is 00:00:15:00, so a clip that starts late joins in the middle. Without a start
    // attribute the in point is used as it is.
    ZUVProjectTimecode::Ptr position = timecodeAttribute(track.attributeForKey(zuvNodeInPointKey));
    // addTimecode changes its object in place. Without the copy each call could push the node's
    // own in point further on.
    position = position ? position->copy() : ZUVProjectTimecode::create();
    if (const ZUVProjectTimecode::Ptr start = timecodeAttribute(track.attributeForKey(zuvNodeStartKey)))
        position->addTimecode(*ZUVProjectTimecode::timecodeSubtracting(*start, *frame->videoTimecode(), true));
    return position;
}

// An empty string stands for "no file"; the callers test for that and leave before they make or
// look up anything.
std::string resolvedFile(const std::optional<std::string> &file, int32_t type) {
    return file ? ZUVProjectResource::absoluteGraphicFile(*file, type) : std::string();
}

} // namespace

// ---- decoders -----------------------------------------------------------------------------------

std::shared_ptr<ZUVVideoController> ZUVVantorNodeMedia::decoderForFile(const std::string &file,
                                                                       const ZUVTrackElementPtr &track,
                                                                       ZUVProjectAttribute::Ptr codec,
                                                                       ZUVProjectAttribute::Ptr growing,
                                                                       bool preload, bool shouldHaveVideo) {
    // An absent codec attribute and one with the value 0 both leave this empty, so
    // controllerForPath is told of no codec in either case.
    std::optional<uint32_t> codecValue;
    if (codec && codec->integerValue() != 0) codecValue = uint32_t(codec->integerValue());
    // An engine without an audio device asks for 0 channels; the decoder is still made.
    const uint32_t channels = engine_.audioDevice_ ? engine_.audioDevice_->channels() : 0;
    std::shared_ptr<ZUVVideoController> controller = ZUVVideoController::controllerForPath(
        file, codecValue, growing && growing->boolValue(), track, preload, engine_.renderContext_.get(),
        engine_.audioFormat_, channels, shouldHaveVideo);
    // A clip decoded in this process is decoded for the air: its decode thread keeps the stages' pace.
    if (controller) controller->setRaisesDecodeThreads(engine_.preferences_->engineThreadPriority());
    return controller;
}

// Codec and growing flag are those of the node now on the track, whereas engineTrackPreload reads
// them from the next one. The result is null when the path can't be resolved or no decoder could
// be made, and the caller has to test for it.
std::shared_ptr<ZUVVideoController> ZUVVantor::engineTrackVideoControllerForFile(ZUVVantorTrack &track,
                                                                                 const std::string &file,
                                                                                 bool shouldHaveVideo) {
    const std::string path = ZUVProjectResource::absoluteGraphicFile(file, 0);
    if (path.empty()) return nullptr;
    return media_->decoderForFile(path, elementOf(track), track.attributeForKey(zuvNodeCodecKey),
                                  track.attributeForKey(zuvNodeGrowingKey), false, shouldHaveVideo);
}

// Makes the decoder of the next item ahead of its start. What is needed from the track is read
// here, on the calling thread, and travels by value into a block on the main run loop. The result
// is left on the track as its preloaded resource, where startMovieOrAudio looks first.
void ZUVVantor::engineTrackPreload(ZUVVantorTrack &track) {
    const int32_t type = track.nextResourceType();
    // Only movies (0) and audio clips (10) are played by a decoder made from a file; the other
    // types have nothing to preload here.
    if (type != 0 && type != 10) return;
    const std::string file = resolvedFile(track.nextResourceFile(), type);
    const std::optional<std::string> uid = track.preloadedResourceUID();
    if (file.empty() || !uid) return;
    // The channel server had it loaded already: that decoder is the one to start.
    if (const std::optional<Resource> loaded = schedule_->resourceForUID(*uid); loaded && loaded->controller)
        return;
    // Read now and captured, since by the time the block runs the track's next element may be
    // another one.
    const ZUVProjectAttribute::Ptr codec = track.attributeForKeyFromNextElement(zuvNodeCodecKey);
    const ZUVProjectAttribute::Ptr growing = track.attributeForKeyFromNextElement(zuvNodeGrowingKey);
    ZUVProjectTimecode::Ptr inPoint = timecodeAttribute(track.attributeForKeyFromNextElement(zuvNodeInPointKey));
    if (!inPoint) inPoint = ZUVProjectTimecode::create();
    // A decoder starts a child process: never on a stage thread.
    const std::weak_ptr<ZUVVantorTrack> weakTrack = track.weak_from_this();
    // The block holds the track weakly: a track removed before the block runs is not kept alive by
    // it, and the block then does nothing.
    zuv::RunLoop::main()->performAsync(
        [this, weakTrack, file, uid, codec, growing, inPoint, type] {
            const ZUVVantorTrack::Ptr owner = weakTrack.lock();
            if (!owner || owner->preloadedResourceUID() != uid) return; // the next item changed meanwhile
            // The last argument asks for video only for type 0, so an audio clip is not turned
            // down for having no picture.
            std::shared_ptr<ZUVVideoController> controller =
                media_->decoderForFile(file, owner, codec, growing, true, type == 0);
            if (!controller) return;
            // Preparing comes before the hand-over, so a start that finds the preloaded decoder
            // finds one already sent to its in point.
            controller->prepareToReadAtTimecode(*inPoint, owner);
            // The UID is compared a second time because making and preparing the decoder takes
            // time, and the next item may have changed during it. In that case the decoder is not
            // stored, and this block's reference to it ends here on the main thread.
            if (owner->preloadedResourceUID() == uid) owner->setPreloadedResource(std::move(controller));
        },
        zuv::RunLoop::CommonModes, this);
}

// Puts a decoder on the track and sends it to the position that belongs to this frame, not simply
// to the in point. startMovieOrAudio calls it with the decoder's hand-over lock held, so nothing
// in here may take that lock again.
void ZUVVantor::engineTrackStartPlayingVideoController(ZUVVantorTrack &track,
                                                       const std::shared_ptr<ZUVVideoController> &controller,
                                                       ZUVFrame *frame) {
    if (!controller) return;
    const ZUVTrackElementPtr element = elementOf(track);
    controller->startPlayingOnTrack(element);
    controller->prepareToReadAtTimecode(*readPositionAtFrame(track, frame), element);
}

void ZUVVantor::engineTrackStartAudioWithVideoController(ZUVVantorTrack &track,
                                                         const std::shared_ptr<ZUVVideoController> &controller,
                                                         ZUVFrame *frame) {
    media_->audioAddEventOfType(ZUVAudioEvent::kClipStart, controller, &track, frame, nullptr);
}

// Stopping is an event too: a silence event for the same controller. It gets the same delay shift
// as the start event, so both keep their distance to each other.
void ZUVVantor::engineTrackStopAudioWithVideoController(ZUVVantorTrack &track,
                                                        const std::shared_ptr<ZUVVideoController> &controller,
                                                        ZUVFrame *frame) {
    media_->audioAddEventOfType(ZUVAudioEvent::kSilence, controller, &track, frame, nullptr);
}

// ---- reports and audio events -------------------------------------------------------------------

ZUVAudioEvent::Ptr
ZUVVantorNodeMedia::audioAddEventOfType(int32_t type, const std::shared_ptr<ZUVAudioController> &controller,
                                        const ZUVVantorTrack *track, ZUVFrame *frame,
                                        const zuv::XMLNodePtr &element) {
    // Callers may pass a null controller: no event is made and null comes back.
    if (!controller || !frame) return nullptr;
    // The copy is shifted below; the frame's own timecode must stay as it is, since reports and
    // logs read it too.
    ZUVProjectTimecode::Ptr time = frame->timecode()->copy();
    int32_t resync = frame->resyncFrames();
    // A delay of -2 moves an event of frame 10:00:00:10 to 10:00:00:08, a delay of 3 moves it to
    // 10:00:00:13. With 0 both the time and the frame's resync count are passed on unchanged.
    const int32_t delay = engine_.preferences_->audioFrameDelay();
    if (delay < 0) {
        // The sign is turned before the cast: subtractFrames takes an unsigned count, and a
        // negative value cast directly would become a huge one.
        time->subtractFrames(uint32_t(-delay));
    } else if (delay > 0) {
        time->addFrames(uint32_t(delay));
        // An event moved later has its resync count dropped; with a negative or zero delay the
        // frame's count is kept.
        resync = 0;
    }
    ZUVCSLog(type == ZUVAudioEvent::kClipStart ? "Start audio event at %s" : "Stop audio event at %s",
             time->description().c_str());
    ZUVAudioEvent::Ptr event = ZUVAudioEvent::audioEventWithType(type, controller, time, track);
    event->setEventXML(element);
    event->setResyncFrames(resync);
    // Without an audio output the event is still built and returned, but nothing plays it.
    if (engine_.audioOutput_) engine_.audioOutput_->addAudioEvent(event);
    return event;
}

// The element is already on the frame when it is returned, and callers go on adding attributes and
// children to it. It carries no track ID, so the movie, audio and live input starts set one
// themselves.
zuv::XMLNodePtr ZUVVantorNodeMedia::playingEventAtFrame(ZUVFrame *frame, const std::string &uid,
                                                        const ZUVProjectTimecode &timecode) {
    return addReport(frame, "playingNode", uid, nullptr, &timecode);
}

// Sent to the server at once, unlike the reports made by addReport, which ride on the frame.
void ZUVVantorNodeMedia::preRollItem(const std::string &uid, const ZUVVantorTrack &track) {
    zuv::XMLNodePtr element = zuv::XMLNode::element("preRollNode");
    element->setAttribute("id", uid);
    element->setAttribute("trackID", track.identifier());
    engine_.sendToServer(element->XMLString());
}

// Interlaced scaling needs the preference switched on and a field order index other than 2; a node
// without a field order counts as not 2. It is worked out at a movie's start and again when an
// update changes the field order.
void ZUVVantorNodeMedia::setTrackInterlacedScaling(ZUVVantorTrack &track) {
    const ZUVProjectAttribute::Ptr order = track.attributeForKey(zuvNodeFieldOrderKey);
    track.setInterlacedScaling(engine_.preferences_->interlacedScaling() &&
                               !(order && order->indexValue() == 2));
}

// ---- cue and start ------------------------------------------------------------------------------

void ZUVVantor::engineTrackCueEventAtFrame(ZUVVantorTrack &track, ZUVFrame *frame) {
    // A cue makes the decoder, parks it at the in point and leaves it on the track marked as cued.
    // The later start finds it there through track.videoController() and only has to clear the
    // mark.
    const std::string uid = track.currentNodeUID().value_or("");
    ZUVCSLog("Cueing %s at %s on track %s", track.currentName().value_or(uid).c_str(),
             frame->timecode()->description().c_str(), track.identifier().c_str());
    // Other types have no cue: beyond the log line nothing happens, and no cuedNode report is
    // left.
    if (track.resourceType() != 0) return;
    const std::string file = resolvedFile(track.resourceFile(), 0);
    if (file.empty()) return;
    std::shared_ptr<ZUVVideoController> controller = engineTrackVideoControllerForFile(track, file, true);
    if (!controller) return;
    // Taken before the decoder enters the dictionary, because from then on the schedule thread can
    // find it. It is held until the decoder is prepared, marked and on the track, so no other
    // holder of the lock sees it half set up.
    std::unique_lock<std::mutex> handOver(controller->handOverLock());
    // The old entry is taken out rather than overwritten. Overwriting could drop the last
    // reference to its decoder here on the decode stage; on the frame it lives on until the main
    // thread releases it.
    if (std::optional<Resource> replaced = schedule_->takeResource(uid))
        if (replaced->controller) frame->releaseResources().add(std::move(replaced->controller));
    schedule_->setResourceForUID(uid, Resource{controller, nullptr, std::nullopt});
    const ZUVTrackElementPtr element = elementOf(track);
    ZUVProjectTimecode::Ptr inPoint = timecodeAttribute(track.attributeForKey(zuvNodeInPointKey));
    // A cued clip waits at its in point however long the cue lasts, so the frame's time plays no
    // part here, unlike in engineTrackStartPlayingVideoController.
    controller->prepareToReadAtTimecode(inPoint ? *inPoint : ZUVProjectTimecode(), element);
    // The mark stays until startMovieOrAudio clears it. engineTrackHoldPlayingEventAtFrame sets
    // the same mark and leaves a controller that already has it alone.
    controller->setCued(true);
    controller->startPlayingOnTrack(element);
    track.setVideoController(controller);
    // The reports don't touch the decoder, so the lock is given back before the message to the
    // server is built and sent.
    handOver.unlock();
    media_->preRollItem(uid, track);
    media_->addReport(frame, "cuedNode", uid, nullptr, nullptr);
}

void ZUVVantor::engineTrackStartedPlayingEventAtFrame(ZUVVantorTrack &track, ZUVFrame *frame) {
    const std::string uid = track.currentNodeUID().value_or("");
    ZUVCSLog("Starting %s at %s on track %s", track.currentName().value_or(uid).c_str(),
             frame->timecode()->description().c_str(), track.identifier().c_str());
    // resourceKind chooses what is done, while resourceType is what the file is resolved with; the
    // two are read separately. Gaps and placeholders are dealt with first because they need no
    // file.
    const int32_t type = track.resourceKind();
    if (type == 5) { // gap: the filler keeps the frame opaque and silences the live input
        media_->checkInfiniteTrackControlForEngineTrack(track, frame);
        const std::shared_ptr<ZUVGapInput> gap = ZUVGapInput::create();
        track.setVideoController(gap);
        media_->audioAddEventOfType(ZUVAudioEvent::kClipStart, gap, &track, frame, nullptr);
        media_->preRollItem(uid, track);
        // Leaving here means that a gap gets no playingNode report, does not set
        // kFrameFlagNodeStarted and does not run the node's start event. The placeholder below
        // leaves in the same way.
        return;
    }
    if (type == 9) { // placeholder
        media_->checkInfiniteTrackControlForEngineTrack(track, frame);
        ZUVCSLog("Error: Placeholder was not updated, playing nothing");
        media_->preRollItem(uid, track);
        return;
    }
    const std::string file = resolvedFile(track.resourceFile(), track.resourceType());
    // Every type below needs a file, even those that don't open it, such as the event script.
    // Without one the start ends here with no report and no start event.
    if (file.empty()) return;
    // The dictionary key is the resource's own UID, or the node's when it has none. The start
    // methods compare the two: key == uid marks a resource that belongs to this node.
    const std::string key = track.resourceUID().value_or(uid);
    // Set before the resource is looked up, so the frame carries the flag even when the start
    // below finds nothing to play.
    frame->addFlags(kFrameFlagNodeStarted);
    switch (type) {
    case 0:
    case 10:
        media_->startMovieOrAudio(track, frame, uid, key, file, type == 0);
        break;
    case 2: {
        media_->startLiveInput(track, frame);
        media_->preRollItem(uid, track);
        // Reports the node's planned start, which lies before this frame when the input was joined
        // late.
        const zuv::XMLNodePtr playing = media_->playingEventAtFrame(frame, uid, *nodeStart(track, frame));
        playing->setAttribute("nodeUID", uid);
        playing->setAttribute("trackID", track.identifier());
        playing->addChild(zuv::XMLNode::element("audioTracks", std::to_string(audioDevice_ ? audioDevice_->channels() : 0)));
        playing->addChild(zuv::XMLNode::element("name", track.currentName().value_or("")));
        media_->checkInfiniteTrackControlForEngineTrack(track, frame);
        const ZUVProjectAttribute::Ptr infinite = track.attributeForKey(zuvNodeInfiniteLengthKey);
        // Only a live input of infinite length with a known end sets a block. The queued event and
        // the track get the same time, and the track gets its own copy, so that later changes to
        // the end don't move the block.
        if (const ZUVProjectTimecode::Ptr end = track.currentEnd(); infinite && infinite->boolValue() && end) {
            queueTrackEvent("blockTime " + end->debugDescription());
            track.setBlockTimecode(end->copy());
            ZUVCSLog("Blocking time at %s", end->debugDescription().c_str());
        }
        break;
    }
    case 6: {
        const ZUVProjectAttribute::Ptr script = track.attributeForKey(zuvNodeEventScriptKey);
        // The script text comes from the node's attribute and not from the file; a node without
        // the attribute still gets its playingNode report.
        if (script) frame->eventScripts().add(script->stringValue().value_or(""));
        media_->playingEventAtFrame(frame, uid, *frame->timecode());
        break;
    }
    case 7:
    case 8:
        scriptGraphics_->startScriptGraphic(track, frame, uid, key, file, type);
        break;
    case 11:
    case 12:
        media_->startEventObject(track, frame, uid, key, file, type);
        break;
    default:
        if (isGraphic(type)) media_->startComposition(track, frame, uid, key, file, type);
        break;
    }
    // Reached from every case of the switch, also when the start method gave up early, for example
    // because a composition was not loaded.
    media_->checkEvent(zuvNodeStartEventKey, frame, track);
}

void ZUVVantorNodeMedia::startMovieOrAudio(ZUVVantorTrack &track, ZUVFrame *frame, const std::string &uid,
                                           const std::string &key, const std::string &file, bool movie) {
    // A movie that finds a controller on its track takes it for its own cued one and plays it from
    // where it stands. The controller of the previous node must therefore be gone from the track
    // before a start. An audio clip never looks there.
    std::shared_ptr<ZUVVideoController> controller = movie ? track.videoController() : nullptr;
    if (controller) {
        controller->setCued(false); // cued: it only goes on playing
    } else {
        // The decoder made ahead for this node (preloaded for the track, else
        // loaded by the channel server's list), else a new one. Once stored it
        // is taken on under its hand-over lock: the schedule thread may be
        // preparing it.
        std::unique_lock<std::mutex> handOver;
        // The preloaded decoder is matched by node UID but stored under the resource key, where it
        // replaces whatever the schedule thread had loaded for the same resource.
        const std::shared_ptr<ZUVVideoController> preloaded = track.preloadedResource();
        if (preloaded && track.preloadedResourceUID() == uid) {
            controller = preloaded;
            // Locked before it goes into the dictionary, as in the cue. The lock lasts to the end
            // of this else branch, past the call that starts the decoder on the track.
            handOver = std::unique_lock<std::mutex>(controller->handOverLock());
            // Cleared so that the preloaded slot no longer points to a decoder that is on air; the
            // local pointer keeps it alive.
            track.setPreloadedResource(nullptr);
            if (std::optional<ZUVVantor::Resource> replaced = engine_.schedule_->takeResource(key))
                if (replaced->controller) frame->releaseResources().add(std::move(replaced->controller));
            engine_.schedule_->setResourceForUID(key, ZUVVantor::Resource{controller, nullptr, std::nullopt});
        } else {
            // An entry may exist without a decoder, holding a composition, event or script
            // instead, so its controller is tested separately.
            const std::optional<ZUVVantor::Resource> loaded = engine_.schedule_->resourceForUID(key);
            controller = loaded ? loaded->controller : nullptr;
            if (!controller) {
                // A resource named by node id is only ever the one loaded for that node.
                if (key != uid) {
                    ZUVCSLog("Clip %s with ID %s not found in resources", file.c_str(), key.c_str());
                    return;
                }
                controller = decoderForFile(file, elementOf(track), track.attributeForKey(zuvNodeCodecKey),
                                            track.attributeForKey(zuvNodeGrowingKey), false, movie);
                if (!controller) return;
                // The schedule thread may have stored a decoder for this key since the lookup
                // above. The stored one then wins: it becomes the controller used from here on,
                // and the one just made goes to the frame for release. If nothing was stored in
                // between, the same pointer comes back.
                const std::shared_ptr<ZUVVideoController> stored =
                    engine_.schedule_->storeControllerUnlessLoaded(key, controller);
                if (stored != controller) frame->releaseResources().add(std::exchange(controller, stored));
            }
            handOver = std::unique_lock<std::mutex>(controller->handOverLock());
        }
        track.setVideoController(controller);
        track.setCurrentPath(controller->resourcePath());
        // Needed only for a decoder that was not cued; it also corrects one that was prepared for
        // the in point when the node starts late.
        engine_.engineTrackStartPlayingVideoController(track, controller, frame);
    }
    if (movie) setTrackInterlacedScaling(track);
    preRollItem(uid, track);
    // Built before the audio event because that event carries this same element along.
    const zuv::XMLNodePtr playing = playingEventAtFrame(frame, uid, *nodeStart(track, frame));
    playing->setAttribute("nodeUID", uid);
    playing->setAttribute("trackID", track.identifier());
    playing->addChild(zuv::XMLNode::element("name", track.currentName().value_or("")));
    if (movie) checkInfiniteTrackControlForEngineTrack(track, frame);
    // Slowed clips play without sound.
    if (engine_.audioDevice_ && (!movie || playbackSpeedIndex(track) == 0))
        audioAddEventOfType(ZUVAudioEvent::kClipStart, controller, &track, frame, playing);
    if (movie) track.setLockedUID(uid);
}

// The live-input track plays the captured input through a controller on the
// live input buffer (live input modes 3 and 4), or makes the picture
// transparent over the card's own live input (modes 1 and 2).
void ZUVVantorNodeMedia::startLiveInput(ZUVVantorTrack &track, ZUVFrame *frame) {
    std::shared_ptr<ZUVVideoController> controller;
    // The controller is made anew for each start and lives on the track alone; unlike a file's
    // decoder it never enters the resource dictionary.
    const int32_t mode = engine_.preferences_->liveInput();
    if (mode == 3 || mode == 4) {
        if (const std::shared_ptr<ZUVLiveInputBuffer> buffer = engine_.liveInputBuffer())
            controller = buffer->createController();
    } else if (mode == 1 || mode == 2) {
        controller = ZUVAJALiveInput::create();
    }
    // Any other mode ends here, and so do modes 3 and 4 when there is no input buffer. The caller
    // carries on regardless: the node is still reported as playing and infinite graphics are still
    // checked.
    if (!controller) {
        ZUVCSLog("Live input event without a controller, live input probably disabled for this channel");
        return;
    }
    // Set up with the track and the render context before the track gets it, so the track never
    // holds a controller that isn't set up.
    controller->commonSetupWithTrack(elementOf(track), engine_.renderContext_.get());
    track.setVideoController(controller);
    track.setCurrentPath(controller->resourcePath());
    audioAddEventOfType(ZUVAudioEvent::kClipStart, controller, &track, frame, nullptr);
}

// The node's workflow or recording: the one loaded ahead, else a new one
// (a workflow without default attributes), fired as the frame goes out.
void ZUVVantorNodeMedia::startEventObject(ZUVVantorTrack &track, ZUVFrame *frame, const std::string &uid,
                                          const std::string &key, const std::string &file, int32_t type) {
    // The entry is used only if its event has the class that the type asks for. The cast gives
    // null for a missing entry and for one of another kind, and both are then replaced by a new
    // object under the same key.
    const std::optional<ZUVVantor::Resource> loaded = engine_.schedule_->resourceForUID(key);
    std::shared_ptr<ZUVFrameEventObject> event = loaded ? loaded->event : nullptr;
    if (type == 11) {
        auto workflow = std::dynamic_pointer_cast<ZUVOmdalWorkflow>(event);
        if (!workflow) {
            workflow = ZUVOmdalWorkflow::initWithFile(file, std::nullopt);
            ZUVVantor::Resource resource;
            resource.event = workflow;
            engine_.schedule_->setResourceForUID(key, resource);
        }
        track.setCurrentPath(workflow->resourcePath());
        workflow->startPlayingOnTrack(track);
        event = workflow;
    } else {
        auto recorder = std::dynamic_pointer_cast<ZUVEmvarRecorder>(event);
        if (!recorder) {
            // A recording is described by the node's attributes, a workflow by its file.
            recorder = ZUVEmvarRecorder::initWithAttributes(track.allAttributes());
            ZUVVantor::Resource resource;
            resource.event = recorder;
            engine_.schedule_->setResourceForUID(key, resource);
        }
        // Done for a recorder loaded ahead as well as for a new one, so that it has been told to
        // connect before the frame fires it.
        recorder->connect();
        event = recorder;
    }
    frame->eventStarts().add(event);
    playingEventAtFrame(frame, uid, *nodeStart(track, frame));
}

void ZUVVantorNodeMedia::startComposition(ZUVVantorTrack &track, ZUVFrame *frame, const std::string &uid,
                                          const std::string &key, const std::string &file, int32_t type) {
    // Compositions are not made here. One that is not in the dictionary yet leaves the track
    // without a picture for now; engineTrackCheckLateLoadingResourceAtFrame can put it on once it
    // is loaded.
    const std::optional<ZUVVantor::Resource> resource = engine_.schedule_->resourceForUID(key);
    const std::shared_ptr<ZUVQuartzComposition> composition = resource ? resource->composition : nullptr;
    if (!composition) {
        ZUVCSLog("Composition %s with ID %s not found in resources", file.c_str(), key.c_str());
        return;
    }
    // The dictionary hands out the same composition each time, so a second start would otherwise
    // go on from the time the first one reached.
    composition->setTime(0);
    track.setComposition(composition);
    // At a start all attributes are passed on; an update passes only those that changed.
    track.setInputPortsFromAttributes(track.allAttributes());
    // A resource named by node id was given its file when that node's resource was loaded.
    if (key == uid && type == 4) composition->setValueForInputKey(zuv::Value(file), "Movie_Path");
    else if (key == uid && type == 3) composition->setValueForInputKey(zuv::Value(file), "Image_Location");
    playingEventAtFrame(frame, uid, *frame->timecode());
    engine_.setLastStartedTrack(track.identifier());
}

void ZUVVantor::engineTrackCheckLateLoadingResourceAtFrame(ZUVVantorTrack &track, ZUVFrame *) {
    // Catches up on a graphic whose composition was not loaded at its start. It looks only under
    // the resource's own UID, without the fallback to the node's, and leaves no report. Each call
    // that finds a composition sets its time back to 0, so calling it for a graphic already
    // running would restart it.
    if (!isGraphic(track.resourceKind()) || resolvedFile(track.resourceFile(), track.resourceType()).empty()) return;
    const std::optional<std::string> uid = track.resourceUID();
    const std::optional<Resource> resource = uid ? schedule_->resourceForUID(*uid) : std::nullopt;
    if (!resource || !resource->composition) return;
    resource->composition->setTime(0);
    track.setComposition(resource->composition);
    track.setInputPortsFromAttributes(track.allAttributes());
}

// ---- changes while a node plays -----------------------------------------------------------------

void ZUVVantor::engineTrackUpdatedPlayingEventAtFrame(ZUVVantorTrack &track, ZUVFrame *frame,
                                                      const std::vector<std::string> &keys) {
    ZUVCSLog("Updating %s at %s", track.currentNodeUID().value_or("").c_str(), frame->timecode()->description().c_str());
    const int32_t type = track.resourceKind();
    // Workflows and recordings (11 and 12) take no changes once started, and neither does a node
    // without a file.
    if (!track.resourceFile() || type > 10) return;
    // The control keys are this prefix followed by an infinite track's identifier, so a prefix
    // match catches a change for any of them. Which track is meant is sorted out by
    // checkInfiniteTrackControlForEngineTrack, which reads them all again.
    const auto controlsInfiniteTracks = [&] {
        return std::any_of(keys.begin(), keys.end(), [](const std::string &key) {
            return key.starts_with(zuvNodeInfiniteTrackControl);
        });
    };
    if (type == 7 || type == 8) {
        scriptGraphics_->updateScriptGraphicInputs(track);
    } else if (isGraphic(type)) {
        track.setInputPortsFromAttributes(track.updatedAttributes());
    } else if (type == 0 || type == 10) {
        const std::shared_ptr<ZUVVideoController> controller = track.videoController();
        if (!controller) return;
        const ZUVTrackElementPtr element = elementOf(track);
        // Done for every update, whichever keys changed, and before the render properties are
        // configured.
        controller->readAttributesFromTrack(element);
        static const char *const kSizeKeys[] = {zuvNodeAspectRatioKey,           zuvNodeDisplayWidthKey,
                                                zuvNodeDisplayHeightKey,         zuvNode4to3in16to9ConversionKey,
                                                zuvNode4to3in4to3ConversionKey,  zuvNode16to9in4to3ConversionKey,
                                                zuvNode16to9in16to9ConversionKey};
        // One matching key is enough, since a single call reconfigures the whole picture size;
        // several changed size keys still lead to one call.
        for (const std::string &key : keys)
            if (std::find(std::begin(kSizeKeys), std::end(kSizeKeys), key) != std::end(kSizeKeys)) {
                controller->configureRenderPropertiesForTrack(element);
                return;
            }
        if (std::find(keys.begin(), keys.end(), zuvNodeFieldOrderKey) != keys.end())
            media_->setTrackInterlacedScaling(track);
        if (controlsInfiniteTracks()) media_->checkInfiniteTrackControlForEngineTrack(track, frame);
    } else if (type == 2) {
        if (controlsInfiniteTracks()) media_->checkInfiniteTrackControlForEngineTrack(track, frame);
    }
}

void ZUVVantor::engineTrackResumeEventAtFrame(ZUVVantorTrack &track, ZUVFrame *frame) {
    const std::string uid = track.currentNodeUID().value_or("");
    const std::string identifier = track.identifier();
    const ZUVProjectTimecode &timecode = *frame->videoTimecode();
    ZUVCSLog("Resume %s at %s on track %s", uid.c_str(), timecode.description().c_str(), identifier.c_str());
    // Only a movie can be held, so only a movie is resumed.
    if (track.resourceType() != 0) return;
    const std::shared_ptr<ZUVVideoController> controller = track.videoController();
    if (controller) {
        // Hold had put a silence event in place of the sound, so a new start event is needed. It
        // follows the same rule as the node's start: no sound for a slowed clip.
        if (playbackSpeedIndex(track) == 0 && audioDevice_)
            media_->audioAddEventOfType(ZUVAudioEvent::kClipStart, controller, &track, frame, nullptr);
        // The clip resumes where it would be had it never stopped, as long as the node's start is
        // unchanged. With an in point of 0 and a start at 12:00:00:00, a clip held at 12:00:10:00
        // and resumed at 12:00:30:00 goes on at 30 seconds, not at 10.
        controller->prepareToReadAtTimecode(*readPositionAtFrame(track, frame), elementOf(track));
    }
    // Reported even when the track has no controller; the node's start is added so that the
    // receiver has both times.
    const zuv::XMLNodePtr resumed = media_->addReport(frame, "resumeNode", uid, &identifier, &timecode);
    resumed->addChild(zuv::XMLNode::element("start", media_->reportText(*nodeStart(track, frame))));
}

void ZUVVantor::engineTrackHoldPlayingEventAtFrame(ZUVVantorTrack &track, ZUVFrame *frame) {
    if (track.resourceType() != 0) return;
    const std::shared_ptr<ZUVVideoController> controller = track.videoController();
    // A clip already cued or held is left alone, so repeated holds don't queue a second silence
    // event.
    if (!controller || controller->cued()) return;
    controller->setCued(true);
    media_->audioAddEventOfType(ZUVAudioEvent::kSilence, controller, &track, frame, nullptr);
}

// ---- infinite graphics and node events ----------------------------------------------------------

void ZUVVantorNodeMedia::checkInfiniteTrackControlForEngineTrack(ZUVVantorTrack &track, ZUVFrame *frame) {
    // Called whenever a node takes over or its control attributes change. For each infinite track
    // it sets the times anew from this node's wishes, so times left by the previous node don't
    // linger where they would contradict them.
    const ZUVProjectTimecode &now = *frame->videoTimecode();
    for (const ZUVVantorTrack::Ptr &other : engine_.tracks()) {
        if (!other->infinite()) continue;
        // One attribute per infinite track: a node can switch one of them off and leave the others
        // on air.
        const std::string key = std::string(zuvNodeInfiniteTrackControl) + other->identifier();
        const ZUVProjectAttribute::Ptr control = track.attributeForKey(key);
        if (control && control->boolValue()) {
            // The infinite graphic goes off while this node plays.
            other->setDisableAtTimecode(now.copy());
            other->setEnableAtTimecode(nullptr);
            continue;
        }
        // A missing control attribute counts as "on", so a node that says nothing brings the
        // graphic back.
        other->setEnableAtTimecode(now.copy());
        other->setDisableAtTimecode(nullptr);
        other->setTriggerAtTimecode(nullptr);
        const std::shared_ptr<ZUVQuartzComposition> composition = other->composition();
        const ZUVProjectAttribute::Ptr nextControl = track.attributeForKeyFromNextElement(key);
        const ZUVProjectTimecode::Ptr nextStart = track.nextStart();
        // An early switch-off is planned only when the next node asks for it, its start is known
        // and the graphic's composition has the lowest bit of keys() set. Otherwise the graphic
        // stays on until a later check changes it.
        if (!composition || !(composition->keys() & 1) || !nextControl || !nextControl->boolValue() || !nextStart)
            continue;
        // Fading out in time to be off when the next node starts.
        other->setDisableAtTimecode(nextStart->copy());
        // With the next start at 12:10:00:00 and a fade of one second, the trigger falls at
        // 12:09:59:00 and the graphic is off at 12:10:00:00. Without a fade both times are the
        // same. The copy keeps the subtraction away from the track's own next start.
        ZUVProjectTimecode::Ptr trigger = nextStart->copy();
        if (const ZUVProjectTimecode::Ptr fade = other->fadeOut()) trigger->subtractTimecode(*fade);
        other->setTriggerAtTimecode(trigger);
    }
}

// The attribute holds the UID of another resource in the dictionary, not a script or file itself.
// An absent or empty attribute is the usual case and passes without a log line; a UID that isn't
// loaded is logged and skipped.
void ZUVVantorNodeMedia::checkEvent(const std::string &key, ZUVFrame *frame, ZUVVantorTrack &track) {
    const ZUVProjectAttribute::Ptr attribute = track.attributeForKey(key);
    const std::string uid = attribute ? attribute->stringValue().value_or("") : "";
    if (uid.empty()) return;
    const std::string timecode = frame->timecode()->description();
    const std::optional<ZUVVantor::Resource> resource = engine_.schedule_->resourceForUID(uid);
    if (!resource) {
        ZUVCSLog("Error, resource %s not found for track %s at %s", uid.c_str(), track.identifier().c_str(),
                 timecode.c_str());
        return;
    }
    ZUVCSLog("Executing event %s with ID %s on track %s at %s", key.c_str(), uid.c_str(), track.identifier().c_str(),
             timecode.c_str());
    // A resource may hold a script and an event object, and then both go out with this frame.
    if (resource->script) frame->eventScripts().add(*resource->script);
    if (!resource->event) return;
    // A recorder has to be connected before the frame starts it, as in startEventObject; other
    // event objects need no such step.
    if (const auto recorder = std::dynamic_pointer_cast<ZUVEmvarRecorder>(resource->event)) recorder->connect();
    frame->eventStarts().add(resource->event);
    engine_.stages_->addStartStopEvent(resource->event); // the next decoded frame stops it
}

// ---- reports and a spent decoder's reload -------------------------------------------------------

zuv::XMLNodePtr ZUVVantorNodeMedia::addReport(ZUVFrame *frame, const char *name, const std::string &uid,
                                              const std::string *trackID,
                                              const ZUVProjectTimecode *timecode) {
    // trackID and timecode are optional and simply left out when null. The frame and the caller
    // share the returned element, so what the caller adds afterwards shows up in the report too.
    zuv::XMLNodePtr element = zuv::XMLNode::element(name);
    element->setAttribute("id", uid);
    if (trackID) element->setAttribute("trackID", *trackID);
    if (timecode) element->addChild(zuv::XMLNode::element("timecode", reportText(*timecode)));
    frame->events().add(element);
    return element;
}

// The node's element under the UID of the node it played for, with the clip
// as its own resource, loaded on the schedule thread as a "loadResources"
// node is: decoders are not made on the stage threads.
void ZUVVantorNodeMedia::reloadDecoder(const ZUVVantorTrack &track, const std::string &uid,
                                       const std::string &path, int32_t type) {
    const zuv::XMLNodePtr current = track.currentElement();
    // All three are needed: an element to copy, a clip to load and a thread to load it on. Without
    // them the reload is dropped silently.
    if (!current || path.empty() || !engine_.scheduleThread()) return;
    // The changes below must not reach the element the track is playing from, which may already
    // belong to another node than the one named by uid.
    zuv::XMLNodePtr node = current->copy();
    node->setAttribute("id", uid);
    // Removed first, so that the copy ends up with the given clip as its only resource.
    node->removeChildElementsWithName("resource");
    zuv::XMLNodePtr resource = zuv::XMLNode::element("resource", path);
    resource->setAttribute("type", std::to_string(type));
    node->addChild(resource);
    // The copy is finished before it is handed over and not touched here again, so the schedule
    // thread can work on it without a lock.
    engine_.scheduleThread()->runLoop->performAsync(
        [this, node] { engine_.schedule_->scheduleLoadResourceForNode(node); }, zuv::RunLoop::CommonModes,
        &engine_);
}
