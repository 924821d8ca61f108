// ZUVGapInput: the controller of a gap item: no picture of its own, the frame
// keeps full alpha and the live input's volume is silenced.
#pragma once

#include "engine/ZUVTrackVideoSource.h"
#include "preview/ZUVVideoController.h"

class ZUV_EXPORT ZUVGapInput : public ZUVVideoController, public ZUVTrackVideoSource {
  public:
    static std::shared_ptr<ZUVGapInput> create() { return std::make_shared<ZUVGapInput>(); }
    bool videoMediaAvailable() const override { return true; }
    // The frame's alpha becomes 1.
    void taskVideoMediaForFrame(ZUVFrame *frame, ZUVTrackElement *track, ZUVPerformanceTimer *timer) override;
    // Live volume 0; YES.
    bool taskAudioOutput(ZUVFrame *frame, float *liveVolume) override;
};
