/*
 * Gives a gap its fixed answers without any media; null arguments are skipped.
 */
#include "engine/ZUVGapInput.h"

#include "preview/ZUVFrame.h"

ZUVTrackVideoSource *ZUVTrackVideoSource::of(const std::shared_ptr<ZUVVideoController> &controller) {
    // A cast across base classes: null for no controller or another kind.
    return dynamic_cast<ZUVTrackVideoSource *>(controller.get());
}

void ZUVGapInput::taskVideoMediaForFrame(ZUVFrame *frame, ZUVTrackElement *, ZUVPerformanceTimer *) {
    if (frame) frame->setFrameAlpha(1.0f);
}

bool ZUVGapInput::taskAudioOutput(ZUVFrame *, float *liveVolume) {
    if (liveVolume) *liveVolume = 0.0f;
    return true;
}
