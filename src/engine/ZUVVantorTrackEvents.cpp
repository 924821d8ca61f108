// The engine as its tracks' delegate: what a node's finish does to the
// track's media and the resource dictionary, and the report it leaves on the frame.
#include "ZUVVantor.h"

#include "RunLoop.h"
#include "ZUVCSLog.h"

#include <algorithm>

namespace {

const char *yesNo(bool value) { return value ? "T" : "F"; }

// A report element with the node's id, optionally its track, and optionally
// a timecode child; appended to the frame's reports and returned for more.
zuv::XMLNode &report(ZUVFrame *frame, const char *name, const std::string &uid, const std::string *trackID,
                     const std::string *timecode) {
    zuv::XMLNodePtr element = zuv::XMLNode::element(name);
    element->setAttribute("id", uid);
    if (trackID) element->setAttribute("trackID", *trackID);
    if (timecode) element->addChild(zuv::XMLNode::element("timecode", *timecode));
    zuv::XMLNode &added = *element;
    frame->events().add(std::move(element));
    return added;
}

} // namespace

void ZUVVantor::engineTrackFinishedPlayingEventAtFrame(ZUVVantorTrack &track, ZUVFrame *frame, uint32_t flags) {
    const std::string uid = track.currentNodeUID().value_or("");
    const std::string identifier = track.identifier();
    const std::string timecode = frame->videoTimecode()->description();
    ZUVCSLog("Finished %s at %s on track %s", uid.c_str(), timecode.c_str(), identifier.c_str());
    const int32_t type = track.resourceType();
    if (type == 9) return; // placeholder
    if (type == 5) {       // gap
        track.setVideoController(nullptr);
        return;
    }
    if (track.resourceFile()) {
        switch (type) {
        case 0:
        case 10:
            // A looping clip keeps its decoder running; otherwise the decoder
            // rides on the frame until the output stage has sent it.
            if (std::shared_ptr<ZUVVideoController> controller = track.videoController();
                controller && !(flags & ZUVVantorTrack::kFinishLoop))
                frame->releaseResources().add(std::move(controller));
            track.setVideoController(nullptr);
            dropResource(uid);
            break;
        case 2: track.setVideoController(nullptr); break;
        case 6:
        case 7:
        case 8:
        case 11:
        case 12: dropResource(uid); break;
        default:
            // The render stage may still draw the composition: its removal waits for the next frame.
            track.setComposition(nullptr);
            if (scheduleThread_)
                scheduleThread_->runLoop->performAsync([this, uid] { removeResourceSchedule(uid); },
                                                       zuv::RunLoop::CommonModes, this);
            {
                std::lock_guard<std::mutex> lock(scheduleMutex_);
                if (lastStartedTrack_ == identifier) lastStartedTrack_.clear();
            }
            break;
        }
    }
    zuv::XMLNode &finished = report(frame, "finishedNode", uid, nullptr, nullptr);
    const uint32_t replay = ZUVVantorTrack::kFinishLoop | ZUVVantorTrack::kFinishRecue | ZUVVantorTrack::kFinishReload;
    finished.setAttribute("replay", yesNo(flags & replay));
    finished.setAttribute("skipped", yesNo(flags & ZUVVantorTrack::kFinishCut));
    finished.setAttribute("trackID", identifier);
    finished.addChild(zuv::XMLNode::element("timecode", timecode));
    if (flags & ZUVVantorTrack::kFinishChecksResync) checkResyncForFrame(frame);
}

void ZUVVantor::engineTrackPausedEventAtFrame(ZUVVantorTrack &track, ZUVFrame *frame) {
    const std::string uid = track.currentNodeUID().value_or("");
    const std::string identifier = track.identifier();
    const std::string timecode = frame->videoTimecode()->description();
    ZUVCSLog("Paused %s at %s on track %s", uid.c_str(), timecode.c_str(), identifier.c_str());
    frame->addFlags(ZUVFrame::kFlagPause);
    report(frame, "pausedNode", uid, &identifier, &timecode);
}

void ZUVVantor::engineTrackWaitingForTriggerAtFrame(ZUVVantorTrack &track, ZUVFrame *frame) {
    const std::string timecode = frame->timecode()->description();
    report(frame, "stopFrameNode", track.currentNodeUID().value_or(""), nullptr, &timecode);
    ZUVCSLog("Track %s waiting for trigger at %s", track.identifier().c_str(), timecode.c_str());
}

void ZUVVantor::engineTrackSentTriggerAtFrame(ZUVVantorTrack &track, ZUVFrame *frame) {
    const std::string timecode = frame->timecode()->description();
    report(frame, "triggerNode", track.currentNodeUID().value_or(""), nullptr, &timecode);
    ZUVCSLog("Track %s sent trigger at %s", track.identifier().c_str(), timecode.c_str());
}

void ZUVVantor::engineTrackRequestingCommand(ZUVVantorTrack &track, const std::string &command) {
    const std::string text = command + " " + track.identifier();
    std::lock_guard<std::mutex> lock(eventsMutex_);
    if (std::find(trackEvents_.begin(), trackEvents_.end(), text) == trackEvents_.end()) trackEvents_.push_back(text);
}

void ZUVVantor::engineTrackResetNodeStart(ZUVVantorTrack &track, const std::string &uid, ZUVFrame *frame) {
    report(frame, "resetNode", uid, nullptr, nullptr);
    ZUVCSLog("Track %s reset node %s", track.identifier().c_str(), uid.c_str());
}

void ZUVVantor::engineTrackRescheduledAtFrame(ZUVVantorTrack &track, ZUVFrame *frame) {
    for (const ZUVVantorTrack::Ptr &other : tracks())
        if (other.get() != &track) other->rescheduleFromTrack(track, frame);
}
