// ZUVPixelBufferVideoController: the per-frame decode loop of the clip
// controllers. Once per output frame it takes a slot of the frame, fills it
// with the opacity of the clip's fades and a picture (a new one, or the
// previous one again for slow speeds, cue, pause and a decoder that is gone)
// and moves the frame's audio into the ring. The leaf classes do the
// decoding: in a decoder child over pipes, or in process.
#pragma once

#include "preview/ZUVFrameVideoController.h"

#include <atomic>
#include <optional>
#include <vector>

class ZUV_EXPORT ZUVPixelBufferVideoController : public ZUVFrameVideoController, public ZUVAudioBufferProvider {
  public:
    ~ZUVPixelBufferVideoController() override;

    // Steps of the speed sequences: decode a new picture, or show the previous one again.
    enum : uint8_t { kDecodeStep = 1, kRepeatStep = 2 };
    // The sequence of a playback speed index (0 100 %, 1 75 %, 2 66 %, 3 50 %,
    // 4 33 %, 5 25 %); any other index gives the 100 % one.
    static const std::vector<uint8_t> &decodeSequenceForSpeed(int64_t index);

    // Stores the decoder's header, makes the per-frame audio list and logs it; false when the list cannot be made.
    bool setMediaInfo(const RemoteDecoderMediaHeader &header);

    // ---- what the leaves do ----
    // One frame exchange. pixelBuffer null: no picture is asked for; captions null: none.
    virtual bool requestNextFrame(uint8_t *status, ZUVPixelBufferRef *pixelBuffer, CCParams *captions) {
        (void)status, (void)pixelBuffer, (void)captions;
        return false;
    }
    virtual void prepareToReadAtFrame(uint32_t) {}
    // Fills the audio list and audioRead with the current frame's audio.
    virtual bool readAudioData() { return false; }

    // The frame's audio into the ring; what does not fit is booked as silence.
    bool taskAudio();
    // Deinterlaces the previous picture once.
    void deinterlace();
    uint32_t fillBuffersIncoming(ZUVAudioBufferList *list) override;

    bool running() const { return running_.load(std::memory_order_acquire); }
    void setRunning(bool running) { running_.store(running, std::memory_order_release); }

    void setCued(bool cued) override { cued_ = cued; }
    bool cued() const override { return cued_; }
    void setLooped(bool looped) override { looped_ = looped; }
    bool looped() const override { return looped_; }
    bool paused() const { return paused_; }
    bool isFirstFrame() const override { return frameIndex_ == 1; }
    uint64_t elapsedFrames() const override { return frameIndex_; }
    bool hasVideo() const { return hasVideo_; }
    ZUVPixelBufferRef previousFrame() const { return previousFrame_; }
    const ZUVAudioBufferList *audioList() const { return audioList_; }
    // Clips without video set the live input's volume.
    bool getMasterVolume(float *volume) const override;

    void prepareToReadAtTimecode(const ZUVProjectTimecode &timecode, const ZUVTrackElementPtr &track) override;
    void startPlayingOnTrack(const ZUVTrackElementPtr &track) override;
    void taskVideoMediaForFrame(ZUVFrame *frame, const ZUVTrackElementPtr &track, ZUVPerformanceTimer *timer) override;

  protected:
    ZUVPixelBufferVideoController(const std::string &path, ZUVCendroRenderProtocol *renderContext, bool preload,
                                  const ZUVAudioFormat::Ptr &audioFormat, uint32_t audioChannels,
                                  bool shouldHaveVideo);
    // The row alignment of pictures made from received bytes (from setMediaInfo).
    size_t bytesPerRowAlignment() const { return bytesPerRowAlignment_; }
    void setPreviousFrame(ZUVPixelBufferRef picture);
    // The previous picture into the slot (deinterlaced first when asked).
    void repeatPreviousFrame(VideoFrameSlot *slot, bool deinterlaced);
    void freeAudioList();

    bool looped_ = false, cued_ = false, paused_ = false, deinterlaced_ = false, deinterlaceRepeatFrames_ = false;
    bool hasVideo_ = false;
    std::atomic<bool> running_{false};
    uint64_t frameIndex_ = 0;
    ZUVAudioBufferList *audioList_ = nullptr;
    ZUVPixelBufferRef previousFrame_ = nullptr;
    const std::vector<uint8_t> *decodeSequence_ = &decodeSequenceForSpeed(0);
    size_t currentDecodeSequence_ = 0;
    size_t bytesPerRowAlignment_ = 16;
};
