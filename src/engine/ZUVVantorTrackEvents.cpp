// The engine as its tracks' delegate: what a node's finish does to the
// track's media and the resource dictionary, and the report it leaves on the frame.
#include "ZUVVantor.h"

#include "RunLoop.h"
#include "ZUVCSLog.h"

namespace {

const char *yesNo(bool value) { return value ? "T" : "F"; }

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
    zuv::XMLNodePtr report = zuv::XMLNode::element("finishedNode");
    report->setAttribute("id", uid);
    const uint32_t replay = ZUVVantorTrack::kFinishLoop | ZUVVantorTrack::kFinishRecue | ZUVVantorTrack::kFinishReload;
    report->setAttribute("replay", yesNo(flags & replay));
    report->setAttribute("skipped", yesNo(flags & ZUVVantorTrack::kFinishCut));
    report->setAttribute("trackID", identifier);
    report->addChild(zuv::XMLNode::element("timecode", timecode));
    frame->events().add(std::move(report));
    if (flags & ZUVVantorTrack::kFinishChecksResync) checkResyncForFrame(frame);
}
