// The engine as its tracks' delegate: what a node's finish does to the
// track's media, the resource dictionary and the as-run log, the reports a
// finish, pause, trigger or reset leaves on the frame, and track commands.
#include "engine/ZUVVantor.h"

#include "platform/base/RunLoop.h"
#include "core/cs/ZUVCSLog.h"
#include "model/ZUVProjectNode.h"
#include "model/ZUVProjectResource.h"
#include "preview/ZUVVideoController.h"

#include <algorithm>

namespace {

const char *yesNo(bool value) { return value ? "T" : "F"; }

} // namespace

zuv::XMLNodePtr ZUVVantor::addReport(ZUVFrame *frame, const char *name, const std::string &uid,
                                     const std::string *trackID, const ZUVProjectTimecode *timecode) {
    zuv::XMLNodePtr element = zuv::XMLNode::element(name);
    element->setAttribute("id", uid);
    if (trackID) element->setAttribute("trackID", *trackID);
    if (timecode) element->addChild(zuv::XMLNode::element("timecode", reportText(*timecode)));
    frame->events().add(element);
    return element;
}

void ZUVVantor::logAsRun(const ZUVVantorTrack &track, const std::string &filename) {
    // the stage threads come here holding the track's lock: it goes before the log's everywhere
    const auto monitor = track.lockMonitor();
    if (!track.currentNodeAired()) {
        diagnostics().noteSkippedClip();
        ZUVCSLog("%s did not air on track %s: its media did not open", filename.c_str(), track.identifier().c_str());
    }
    std::lock_guard<std::mutex> lock(asRunLogMutex_);
    if (asRunLog_) asRunLog_->logNodeOnTrack(track, filename);
}

void ZUVVantor::engineTrackFinishedPlayingEventAtFrame(ZUVVantorTrack &track, ZUVFrame *frame, uint32_t flags) {
    const std::string uid = track.currentNodeUID().value_or("");
    const std::string identifier = track.identifier();
    const ZUVProjectTimecode &timecode = *frame->videoTimecode();
    ZUVCSLog("Finished %s at %s on track %s", uid.c_str(), timecode.description().c_str(), identifier.c_str());
    const int32_t type = track.resourceKind();
    // The resource played: the node's own, or the one of the node its resource
    // names. That one stays with the named node for its next play: a
    // composition or graphic stays loaded, a spent decoder is replaced by a
    // fresh one for the same file.
    const std::string key = track.resourceUID().value_or(uid);
    const bool borrowed = key != uid;
    if (type == 9) return; // placeholder
    const std::shared_ptr<ZUVVideoController> controller = track.videoController();
    if (type == 5) { // gap
        if (controller) audioAddEventOfType(ZUVAudioEvent::kSilence, controller, &track, frame, nullptr);
        track.setVideoController(nullptr);
        return;
    }
    const bool looping = (flags & ZUVVantorTrack::kFinishLoop) != 0;
    // A finished decoder rides on the frame until the output stage has sent it,
    // and is released on the main thread.
    const auto stopAndRelease = [&] {
        if (controller->hasClosedCaptions()) frame->addFlags(ZUVFrame::kFlagCaptionsAlways);
        audioAddEventOfType(ZUVAudioEvent::kSilence, controller, &track, frame, nullptr);
        controller->finish();
        frame->releaseResources().add(controller);
    };
    const auto releaseResource = [&] {
        if (std::optional<Resource> taken = takeResource(key)) {
            if (taken->controller) frame->releaseResources().add(std::move(taken->controller));
            if (taken->composition) frame->releaseResources().add(std::move(taken->composition));
            if (taken->event) frame->eventStops().add(std::move(taken->event)); // a workflow or recording ends
        }
    };
    if (const std::optional<std::string> file = track.resourceFile()) {
        switch (type) {
        case 0:
        case 10:
            // A clip named by node id logs the file its decoder reads.
            if (type == 0)
                logAsRun(track, borrowed && controller ? controller->resourcePath()
                                                       : ZUVProjectResource::absoluteGraphicFile(*file, type));
            // A looping clip keeps its decoder running.
            if (controller && !looping) stopAndRelease();
            track.setVideoController(nullptr);
            releaseResource();
            if (borrowed && controller) reloadDecoder(track, key, controller->resourcePath(), type);
            break;
        case 2:
            logAsRun(track, track.currentName().value_or(""));
            if (controller) {
                if (controller->hasClosedCaptions()) frame->addFlags(ZUVFrame::kFlagCaptionsAlways);
                audioAddEventOfType(ZUVAudioEvent::kSilence, controller, &track, frame, nullptr);
            }
            track.setVideoController(nullptr);
            break;
        case 7:
        case 8: finishScriptGraphic(track, frame, key, borrowed ? flags | ZUVVantorTrack::kFinishReload : flags); break;
        case 6:
        case 11:
        case 12:
            if (!borrowed) {
                releaseResource();
            } else if (const std::optional<Resource> kept = resourceForUID(key); kept && kept->event) {
                frame->eventStops().add(kept->event);
            }
            break;
        default:
            // The render stage may still draw the composition: its removal waits for the next frame.
            track.setComposition(nullptr);
            if (scheduleThread_ && !borrowed)
                scheduleThread_->runLoop->performAsync([this, key] { removeResourceSchedule(key); },
                                                       zuv::RunLoop::CommonModes, this);
            {
                std::lock_guard<std::mutex> lock(scheduleMutex_);
                if (lastStartedTrack_ == identifier) lastStartedTrack_.clear();
            }
            break;
        }
    }
    const zuv::XMLNodePtr finished = addReport(frame, "finishedNode", uid, nullptr, nullptr);
    const uint32_t replay = ZUVVantorTrack::kFinishLoop | ZUVVantorTrack::kFinishRecue | ZUVVantorTrack::kFinishReload;
    finished->setAttribute("replay", yesNo(flags & replay));
    finished->setAttribute("skipped", yesNo(flags & ZUVVantorTrack::kFinishCut));
    finished->setAttribute("trackID", identifier);
    finished->addChild(zuv::XMLNode::element("timecode", reportText(timecode)));
    if (flags & ZUVVantorTrack::kFinishChecksResync) checkResyncForFrame(frame);
    checkEvent(zuvNodeEndEventKey, frame, track);
}

// The node's element under the UID of the node it played for, with the clip
// as its own resource, loaded on the schedule thread as a "loadResources"
// node is: decoders are not made on the stage threads.
void ZUVVantor::reloadDecoder(const ZUVVantorTrack &track, const std::string &uid, const std::string &path,
                              int32_t type) {
    const zuv::XMLNodePtr current = track.currentElement();
    if (!current || path.empty() || !scheduleThread_) return;
    zuv::XMLNodePtr node = current->copy();
    node->setAttribute("id", uid);
    node->removeChildElementsWithName("resource");
    zuv::XMLNodePtr resource = zuv::XMLNode::element("resource", path);
    resource->setAttribute("type", std::to_string(type));
    node->addChild(resource);
    scheduleThread_->runLoop->performAsync([this, node] { scheduleLoadResourceForNode(node); },
                                           zuv::RunLoop::CommonModes, this);
}

void ZUVVantor::engineTrackPausedEventAtFrame(ZUVVantorTrack &track, ZUVFrame *frame) {
    const std::string uid = track.currentNodeUID().value_or("");
    const std::string identifier = track.identifier();
    const ZUVProjectTimecode &timecode = *frame->videoTimecode();
    ZUVCSLog("Paused %s at %s on track %s", uid.c_str(), timecode.description().c_str(), identifier.c_str());
    if (const std::shared_ptr<ZUVVideoController> controller = track.videoController())
        audioAddEventOfType(ZUVAudioEvent::kSilence, controller, &track, frame, nullptr);
    frame->addFlags(ZUVFrame::kFlagPause);
    addReport(frame, "pausedNode", uid, &identifier, &timecode);
}

void ZUVVantor::engineTrackWaitingForTriggerAtFrame(ZUVVantorTrack &track, ZUVFrame *frame) {
    addReport(frame, "stopFrameNode", track.currentNodeUID().value_or(""), nullptr, frame->timecode().get());
    ZUVCSLog("Track %s waiting for trigger at %s", track.identifier().c_str(), frame->timecode()->description().c_str());
}

void ZUVVantor::engineTrackSentTriggerAtFrame(ZUVVantorTrack &track, ZUVFrame *frame) {
    addReport(frame, "triggerNode", track.currentNodeUID().value_or(""), nullptr, frame->timecode().get());
    ZUVCSLog("Track %s sent trigger at %s", track.identifier().c_str(), frame->timecode()->description().c_str());
}

void ZUVVantor::engineTrackRequestingCommand(ZUVVantorTrack &track, const std::string &command) {
    const std::string text = command + " " + track.identifier();
    std::lock_guard<std::mutex> lock(eventsMutex_);
    if (std::find(trackEvents_.begin(), trackEvents_.end(), text) == trackEvents_.end()) trackEvents_.push_back(text);
}

void ZUVVantor::engineTrackResetNodeStart(ZUVVantorTrack &track, const std::string &uid, ZUVFrame *frame) {
    addReport(frame, "resetNode", uid, nullptr, nullptr);
    ZUVCSLog("Track %s reset node %s", track.identifier().c_str(), uid.c_str());
}

void ZUVVantor::engineTrackRescheduledAtFrame(ZUVVantorTrack &track, ZUVFrame *frame) {
    for (const ZUVVantorTrack::Ptr &other : tracks())
        if (other.get() != &track) other->rescheduleFromTrack(track, frame);
}
