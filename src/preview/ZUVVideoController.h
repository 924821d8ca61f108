// ZUVVideoController: the base of the clip controllers. A controller plays
// one clip on one track, fills a slot of each output frame and answers the
// audio output: it applies audio events, moves its audio fades once per frame
// and reports the clip's volume and the live input's. Subclasses add
// decoding, textures and the audio ring.
//
// A controller is driven from one thread; the volumes are also read by the
// audio output's thread and are stored whole. A loaded clip's controller
// passes from the schedule thread, which prepares it at its in point, to the
// stage that starts it: both hold its hand-over lock while they prepare it or
// take it on, so that one never prepares it while the other does.
#pragma once

#include "preview/ZUVAudioBuffer.h"
#include "preview/ZUVAudioController.h"
#include "preview/ZUVFloatTransition.h"
#include "model/ZUVProjectTimecode.h"
#include "preview/ZUVTrackElement.h"
#include "platform/base/ZUVValue.h"

#include "platform/base/zuv_export.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zuv {
class CompositionRenderer;
}
class ZUVCendroRenderProtocol;
class ZUVFrame;
class ZUVPerformanceTimer;
struct VideoFrameSlot;

class ZUV_EXPORT ZUVVideoController : public ZUVAudioController,
                                      public std::enable_shared_from_this<ZUVVideoController> {
  public:
    // The channel's decode strategies, process-wide: dictionaries of "fourcc"
    // (number), "name" and "strategy" (number).
    static void setDecodeStrategies(zuv::Value::Array strategies);
    static zuv::Value::Array decodeStrategies();
    // The "strategy" of the first entry whose "fourcc" is the codec; 0 without
    // a codec or an entry: 1 decodes in the AVFoundation child, 2 in process.
    static int32_t decodeStrategyForCodec(std::optional<uint32_t> codec);
    // The controller of a clip: in a decoder child for streaming-library files
    // and for clips with video whose codec's strategy is not 2, otherwise in
    // process. The audio format may be null (no audio).
    static std::shared_ptr<ZUVVideoController>
    controllerForPath(const std::string &path, std::optional<uint32_t> codec, bool growing,
                      const ZUVTrackElementPtr &track, bool preload, ZUVCendroRenderProtocol *renderContext,
                      const ZUVAudioFormat::Ptr &audioFormat, uint32_t audioChannels, bool shouldHaveVideo);

    ~ZUVVideoController() override;

    // Set up for the track (fades, attributes, render properties).
    void initWithTrack(const ZUVTrackElementPtr &track, ZUVCendroRenderProtocol *renderContext) {
        commonSetupWithTrack(track, renderContext);
    }
    virtual void commonSetupWithTrack(const ZUVTrackElementPtr &track, ZUVCendroRenderProtocol *renderContext);
    // Drops the five transitions.
    virtual void cleanUp();

    // ---- hooks of the layers ----
    virtual void setCued(bool) {}
    virtual bool cued() const { return false; }
    virtual void setLooped(bool) {}
    virtual bool looped() const { return false; }
    virtual bool isFirstFrame() const { return false; }
    virtual bool hasClosedCaptions() const { return false; }
    virtual void configureRenderPropertiesForTrack(const ZUVTrackElementPtr &) {}
    // Fills the output frame with this clip's picture and audio for the track.
    virtual void taskVideoMediaForFrame(ZUVFrame *, const ZUVTrackElementPtr &, ZUVPerformanceTimer *) {}
    virtual void updateSizeRenderAttributes(zuv::Value &) {}
    virtual void updateRenderAttributes(zuv::Value &, VideoFrameSlot *, uint64_t) {}
    // True when the picture needs interlace-aware scaling.
    virtual bool prepareVideoFrameForRendering(VideoFrameSlot *, uint64_t) { return false; }
    // Applies the controller's picture size to a composition's inputs.
    virtual void configureComposition(zuv::CompositionRenderer *) {}
    virtual void rewindFrames(uint32_t) {}
    virtual uint64_t elapsedFrames() const { return 0; }
    virtual void prepareToReadAtTimecode(const ZUVProjectTimecode &, const ZUVTrackElementPtr &) {}
    virtual bool videoMediaAvailable() const { return true; }
    virtual void startPlayingOnTrack(const ZUVTrackElementPtr &) {}
    virtual bool hasRenderableVideo() const { return false; }
    virtual void flushLog() {}
    virtual void finish() {}
    // The threads that decode in this process for the clip run at the priority
    // of the output's time-critical threads (set before the first prepare).
    virtual void setRaisesDecodeThreads(bool) {}

    // The track's attribute; from its next element while preloading.
    ZUVProjectAttribute::Ptr attributeForKey(std::string_view key, const ZUVTrackElementPtr &track) const;
    virtual void readAttributesFromTrack(const ZUVTrackElementPtr &track);
    // A fade to 0 over the attribute's seconds, ending with the clip; none unless above 0.
    ZUVFloatTransition::Ptr outTransitionWithAttribute(std::string_view key, const ZUVFloatTransition::Ptr &in,
                                                       const ZUVTrackElementPtr &track) const;
    // Moves the fades (when playing) and fills the slot with this controller's opacity.
    void taskVideoFrame(VideoFrameSlot *slot, const ZUVTrackElementPtr &track, uint64_t atFrame, bool playing);

    std::string resourcePath() const;
    void setResourcePath(std::string path);
    std::mutex &handOverLock() const { return handOverLock_; }
    ZUVCendroRenderProtocol *renderContext() const { return renderContext_; }
    float currentOpacity() const { return currentOpacity_; }
    bool invertFields() const { return invertFields_; }
    bool transparentFade() const { return transparentFade_; }
    bool preload() const { return preload_; }
    const ZUVFloatTransition::Ptr &fadeInTransition() const { return fadeInTransition_; }
    const ZUVFloatTransition::Ptr &fadeOutTransition() const { return fadeOutTransition_; }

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
    ZUVVideoController() = default;

    mutable std::mutex resourcePathLock_, handOverLock_;
    std::string resourcePath_;
    ZUVCendroRenderProtocol *renderContext_ = nullptr;
    float currentOpacity_ = 1;
    bool invertFields_ = false, transparentFade_ = false, preload_ = false;
    ZUVFloatTransition::Ptr fadeInTransition_, fadeOutTransition_;
    std::atomic<float> clipVolume_{0}, liveVolume_{0}, currentVolume_{0};
    bool audioFade_ = false;
    std::atomic<bool> audioActive_{false};
    int32_t liveFade_ = 0; // 0-2: how the live input follows the clip's volume
    ZUVFloatTransition::Ptr audioFadeInTransition_, audioFadeOutTransition_, audioFadeTransition_;
};
