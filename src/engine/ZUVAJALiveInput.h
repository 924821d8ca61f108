// ZUVAJALiveInput: the controller of a live-input item when the AJA card
// keys its own live input behind the engine's picture. It draws nothing:
// its slot only makes the frame transparent by the item's opacity, so that
// the card's keyer shows the live input there, and its audio events give the
// live input full volume and the clip none.
#pragma once

#include "preview/ZUVVideoController.h"

class ZUV_EXPORT ZUVAJALiveInput : public ZUVVideoController {
  public:
    static std::shared_ptr<ZUVAJALiveInput> create() { return std::shared_ptr<ZUVAJALiveInput>(new ZUVAJALiveInput); }

    // A slot without picture for the track (unless the frame has one of this
    // controller already); the frame's alpha becomes 1 - the slot's opacity.
    void taskVideoMediaForFrame(ZUVFrame *frame, const ZUVTrackElementPtr &track, ZUVPerformanceTimer *timer) override;
    // Nothing to draw.
    bool prepareVideoFrameForRendering(VideoFrameSlot *slot, uint64_t frame) override;
    // A start fades the live input with the clip's audio fade (live fade 2),
    // the clip's volume 0 and the live volume 1.
    void executeAudioEvent(const ZUVAudioEvent &event, uint64_t frame) override;
    // 16 channels.
    uint32_t startAudio() override;
    bool taskAudioOutput(ZUVFrame *frame, float *liveVolume) override;

  private:
    ZUVAJALiveInput() = default;
};
