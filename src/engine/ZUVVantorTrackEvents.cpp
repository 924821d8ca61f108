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
        if (controller)
            media_->audioAddEventOfType(ZUVAudioEvent::kSilence, controller, &track, frame, nullptr);
        track.setVideoController(nullptr);
        return;
    }
    const bool looping = (flags & ZUVVantorTrack::kFinishLoop) != 0;
    // A finished decoder rides on the frame until the output stage has sent it,
    // and is released on the main thread.
    const auto stopAndRelease = [&] {
        if (controller->hasClosedCaptions()) frame->addFlags(ZUVFrame::kFlagCaptionsAlways);
        media_->audioAddEventOfType(ZUVAudioEvent::kSilence, controller, &track, frame, nullptr);
        controller->finish();
        frame->releaseResources().add(controller);
    };
    const auto releaseResource = [&] {
        if (std::optional<Resource> taken = schedule_->takeResource(key)) {
            if (taken->controller) frame->releaseResources().add(std::move(taken->controller));
            if (taken->composition) frame->releaseResources().add(std::move(taken->composition));
            if (taken->event)
                frame->eventStops().add(std::move(taken->event)); // a workflow or recording ends
        }
    };
    if (const std::optional<std::string> file = track.resourceFile()) {
        switch (type) {
        case 0:
        case 10:
            // A clip named by node id logs the file its decoder reads.
            if (type == 0)
                status_->logAsRun(track, borrowed && controller
                                             ? controller->resourcePath()
                                             : ZUVProjectResource::absoluteGraphicFile(*file, type));
            // A looping clip keeps its decoder running.
            if (controller && !looping) stopAndRelease();
            track.setVideoController(nullptr);
            releaseResource();
            if (borrowed && controller) media_->reloadDecoder(track, key, controller->resourcePath(), type);
            break;
        case 2:
            status_->logAsRun(track, track.currentName().value_or(""));
            if (controller) {
                if (controller->hasClosedCaptions()) frame->addFlags(ZUVFrame::kFlagCaptionsAlways);
                media_->audioAddEventOfType(ZUVAudioEvent::kSilence, controller, &track, frame, nullptr);
            }
            track.setVideoController(nullptr);
            break;
        case 7:
        case 8:
            scriptGraphics_->finishScriptGraphic(track, frame, key,
                                                 borrowed ? flags | ZUVVantorTrack::kFinishReload : flags);
            break;
        case 6:
        case 11:
        case 12:
            if (!borrowed) {
                releaseResource();
            } else if (const std::optional<Resource> kept = schedule_->resourceForUID(key);
                       kept && kept->event) {
                frame->eventStops().add(kept->event);
            }
            break;
        default:
            // The render stage may still draw the composition: its removal waits for the next frame.
            track.setComposition(nullptr);
            if (scheduleThread() && !borrowed)
                scheduleThread()->runLoop->performAsync(
                    [this, key] { schedule_->removeResourceSchedule(key); }, zuv::RunLoop::CommonModes, this);
            {
                std::lock_guard<std::mutex> lock(scheduleMutex_);
                if (lastStartedTrack_ == identifier) lastStartedTrack_.clear();
            }
            break;
        }
    }
    const zuv::XMLNodePtr finished = media_->addReport(frame, "finishedNode", uid, nullptr, nullptr);
    const uint32_t replay =
        ZUVVantorTrack::kFinishLoop | ZUVVantorTrack::kFinishRecue | ZUVVantorTrack::kFinishReload;
    finished->setAttribute("replay", yesNo(flags & replay));
    finished->setAttribute("skipped", yesNo(flags & ZUVVantorTrack::kFinishCut));
    finished->setAttribute("trackID", identifier);
    finished->addChild(zuv::XMLNode::element("timecode", media_->reportText(timecode)));
    if (flags & ZUVVantorTrack::kFinishChecksResync) stages_->checkResyncForFrame(frame);
    media_->checkEvent(zuvNodeEndEventKey, frame, track);
}

void ZUVVantor::engineTrackPausedEventAtFrame(ZUVVantorTrack &track, ZUVFrame *frame) {
    const std::string uid = track.currentNodeUID().value_or("");
    const std::string identifier = track.identifier();
    const ZUVProjectTimecode &timecode = *frame->videoTimecode();
    ZUVCSLog("Paused %s at %s on track %s", uid.c_str(), timecode.description().c_str(), identifier.c_str());
    if (const std::shared_ptr<ZUVVideoController> controller = track.videoController())
        media_->audioAddEventOfType(ZUVAudioEvent::kSilence, controller, &track, frame, nullptr);
    frame->addFlags(ZUVFrame::kFlagPause);
    media_->addReport(frame, "pausedNode", uid, &identifier, &timecode);
}

void ZUVVantor::engineTrackWaitingForTriggerAtFrame(ZUVVantorTrack &track, ZUVFrame *frame) {
    media_->addReport(frame, "stopFrameNode", track.currentNodeUID().value_or(""), nullptr,
                      frame->timecode().get());
    ZUVCSLog("Track %s waiting for trigger at %s", track.identifier().c_str(),
             frame->timecode()->description().c_str());
}

void ZUVVantor::engineTrackSentTriggerAtFrame(ZUVVantorTrack &track, ZUVFrame *frame) {
    media_->addReport(frame, "triggerNode", track.currentNodeUID().value_or(""), nullptr,
                      frame->timecode().get());
    ZUVCSLog("Track %s sent trigger at %s", track.identifier().c_str(),
             frame->timecode()->description().c_str());
}

void ZUVVantor::engineTrackRequestingCommand(ZUVVantorTrack &track, const std::string &command) {
    const std::string text = command + " " + track.identifier();
    std::lock_guard<std::mutex> lock(eventsMutex_);
    if (std::find(trackEvents_.begin(), trackEvents_.end(), text) == trackEvents_.end()) trackEvents_.push_back(text);
}

void ZUVVantor::engineTrackResetNodeStart(ZUVVantorTrack &track, const std::string &uid, ZUVFrame *frame) {
    media_->addReport(frame, "resetNode", uid, nullptr, nullptr);
    ZUVCSLog("Track %s reset node %s", track.identifier().c_str(), uid.c_str());
}

void ZUVVantor::engineTrackRescheduledAtFrame(ZUVVantorTrack &track, ZUVFrame *frame) {
    for (const ZUVVantorTrack::Ptr &other : tracks())
        if (other.get() != &track) other->rescheduleFromTrack(track, frame);
}
