// ZUVVideoController: the base of the clip controllers. A controller plays
// one clip on one track, fills a slot of each output frame and answers the
// audio output: it applies audio events, moves its audio fades once per frame
// and reports the clip's volume and the live input's. Subclasses add
// decoding, textures and the audio ring.
//
// A controller is driven from one thread; the volumes are also read by the
// audio output's thread and are stored whole.
#pragma once

#include "ZUVAudioController.h"
#include "ZUVFloatTransition.h"
#include "ZUVValue.h"

#include "zuv_export.h"

#include <atomic>
#include <memory>

class ZUVFrame;
struct VideoFrameSlot;

class ZUV_EXPORT ZUVVideoController : public ZUVAudioController,
                                      public std::enable_shared_from_this<ZUVVideoController> {
  public:
    // The channel's decode strategies, process-wide: dictionaries of "fourcc"
    // (number), "name" and "strategy" (number).
    static void setDecodeStrategies(zuv::Value::Array strategies);
    static zuv::Value::Array decodeStrategies();

    ~ZUVVideoController() override = default;

    // The frame has been output: releases the slot's track, then the slot's
    // hold on this controller.
    virtual void releaseVideoFrame(VideoFrameSlot *slot, ZUVFrame *frame);

    // ---- audio ----
    bool isAudioMediaActive() const override { return audioActive_.load(); }
    // Silence in every buffer.
    uint32_t fillBuffersOutgoing(ZUVAudioBufferList *list) override;
    uint32_t startAudio() override;
    void stopAudio() override { audioActive_ = false; }
    void skipAudioFrames(uint32_t) override {}
    void skipAudioSamples(uint32_t) override {}
    void fillAudioFrames(uint32_t) override {}
    void fillAudioSamples(uint32_t) override {}
    float currentVolume() const override { return currentVolume_.load(); }
    bool getMasterVolume(float *) const override { return false; }
    bool taskAudioOutput(ZUVFrame *frame, float *liveVolume) override;
    void executeAudioEvent(const ZUVAudioEvent &event, uint64_t frame) override;

    float clipVolume() const { return clipVolume_.load(); }
    float liveVolume() const { return liveVolume_.load(); }
    bool audioFade() const { return audioFade_; }
    int32_t liveFade() const { return liveFade_; }
    const ZUVFloatTransition::Ptr &audioFadeInTransition() const { return audioFadeInTransition_; }
    const ZUVFloatTransition::Ptr &audioFadeOutTransition() const { return audioFadeOutTransition_; }
    const ZUVFloatTransition::Ptr &audioFadeTransition() const { return audioFadeTransition_; }

  protected:
    std::atomic<float> clipVolume_{0}, liveVolume_{0}, currentVolume_{0};
    bool audioFade_ = false;
    std::atomic<bool> audioActive_{false};
    int32_t liveFade_ = 0; // 0-2: how the live input follows the clip's volume
    ZUVFloatTransition::Ptr audioFadeInTransition_, audioFadeOutTransition_, audioFadeTransition_;
};
