#include "engine/ZUVAJALiveInput.h"

#include "preview/ZUVAudioEvent.h"
#include "preview/ZUVFrame.h"

namespace {
constexpr uint32_t kCardAudioChannels = 16;
}

// The slot's opacity is final once the decode stage has set it up: the frame
// takes its transparency here, before the render stage clears to it.
void ZUVAJALiveInput::taskVideoMediaForFrame(ZUVFrame *frame, const ZUVTrackElementPtr &track, ZUVPerformanceTimer *) {
    if (!frame) return;
    VideoFrameSlot *slot = frame->videoFrameForController(this);
    if (!slot) {
        slot = frame->nextAvailableVideoFrame();
        if (!slot) return;
        taskVideoFrame(slot, track, frame->timecode() ? frame->timecode()->ticks() : 0, true);
    }
    frame->setFrameAlpha(1.0f - slot->clipOpacity);
}

bool ZUVAJALiveInput::prepareVideoFrameForRendering(VideoFrameSlot *, uint64_t) { return false; }

void ZUVAJALiveInput::executeAudioEvent(const ZUVAudioEvent &event, uint64_t frame) {
    ZUVVideoController::executeAudioEvent(event, frame);
    if (event.type() != ZUVAudioEvent::kClipStart) return;
    liveFade_ = audioFade_ ? 2 : 0;
    clipVolume_ = 0;
    liveVolume_ = 1.0f;
}

uint32_t ZUVAJALiveInput::startAudio() {
    ZUVVideoController::startAudio();
    return kCardAudioChannels;
}

bool ZUVAJALiveInput::taskAudioOutput(ZUVFrame *frame, float *liveVolume) {
    ZUVVideoController::taskAudioOutput(frame, liveVolume);
    return true;
}
