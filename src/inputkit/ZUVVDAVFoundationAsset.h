// The simulated device's movie reading: one movie opened with an asset
// reader for its picture, caption, sound and time-code tracks, decoded up to
// five frames ahead on a thread of its own.
//
// ZUVVDAVFoundationAsset      one opened movie, its reader and its frame pool
// ZUVVDAVFoundationFramePool  the ring of decoded frames and the decode thread
// ZUVVDAVFoundationFrame      one decoded frame: picture, audio of each
//                             channel, caption record and time code
//
// Threads: the pool's decode thread (the clip reader's decode-ahead ring)
// reads the outputs and the audio buffers for the frames it decodes and
// advances the audio helper's weave index; the consumer takes frames on its
// own thread. The ring's two semaphores are the only hand-over between them;
// the caption format that the decode thread learns is read by the consumer
// through atomics.
#pragma once

#include "platform/media/movie/ZUVAssetReader.h"
#include "core/cs/ZUVCSTimecode.h"
#include "inputkit/ZUVVDClosedCaptionMedia.h"
#include "inputkit/ZUVVDHelpers.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ZUVVDAVFoundationAsset;

class ZUV_EXPORT ZUVVDAVFoundationFrame {
  public:
    // The audio list holds one buffer per channel of all the asset's sound tracks.
    explicit ZUVVDAVFoundationFrame(ZUVVDAVFoundationAsset *asset);
    ~ZUVVDAVFoundationFrame();
    ZUVVDAVFoundationFrame(const ZUVVDAVFoundationFrame &) = delete;
    ZUVVDAVFoundationFrame &operator=(const ZUVVDAVFoundationFrame &) = delete;

    // Decodes this frame (decode thread); ccbuffer is the pool's kept caption sample.
    void taskWithCaptionsBuffer(ZUVSampleBufferRef *ccbuffer);
    // The frame has been handed out: the video sample goes, the caption record is zeroed.
    void didOutput();

    ZUVVDAVFoundationAsset *asset() const { return asset_; }
    ZUVPixelBufferRef pixelbuffer() const { return pixelbuffer_; }
    const CCParams &ccParams() const { return ccParams_; }
    ZUVAudioBufferList *audioBuffer() const { return audioBuffer_; }
    ZUVCSTimecodeValue timecode() const { return timecode_; }

  private:
    void releaseSample();
    void readCaptions(ZUVSampleBufferRef *ccbuffer);

    ZUVVDAVFoundationAsset *asset_;
    ZUVAudioBufferList *audioBuffer_ = nullptr;
    ZUVSampleBufferRef samplebuffer_ = nullptr;
    ZUVPixelBufferRef pixelbuffer_ = nullptr;
    CCParams ccParams_{};
    ZUVCSTimecodeValue timecode_ = 0;
};

class ZUV_EXPORT ZUVVDAVFoundationFramePool
    : public ZUVDecodeAheadFrames<ZUVVDAVFoundationFrame, ZUVVDAVFoundationAsset> {
  public:
    using Callback = std::function<void(ZUVVDAVFoundationFrame &)>;
    // frameCount frames decoded ahead on the pool's thread.
    ZUVVDAVFoundationFramePool(ZUVVDAVFoundationAsset *asset, int frameCount)
        : ZUVDecodeAheadFrames(asset, frameCount, "vd.decode") {}

    // Waits for the next decoded frame and hands it to the callback.
    void outputFrame(const Callback &callback);
};

class ZUV_EXPORT ZUVVDAVFoundationAsset {
  public:
    using Ptr = std::shared_ptr<ZUVVDAVFoundationAsset>;
    using FrameCallback = ZUVVDAVFoundationFramePool::Callback;

    // The platform's professional format readers and decoders (once per process).
    static void enterAVFoundation();
    // Null unless the movie is readable with at least one track.
    // audioDescription null: no audio. timescale: frames per second of the
    // reading; pixelFormat: the picture format wanted ('2vuy' or 'v210').
    static Ptr initWithURL(const std::string &path, bool wantsVideo, const ZUVAudioStreamDescription *audioDescription,
                           ZUVVDAudioHelper *audioHelper, double timescale, uint32_t pixelFormat);
    ~ZUVVDAVFoundationAsset();
    ZUVVDAVFoundationAsset(const ZUVVDAVFoundationAsset &) = delete;
    ZUVVDAVFoundationAsset &operator=(const ZUVVDAVFoundationAsset &) = delete;

    // A new reader from frame f on; nothing when it already starts there.
    void prepareToReadFromFrame(int64_t f);
    // Hands the next decoded frame to the callback (which waits for it);
    // false, without a call, when no reading was prepared.
    bool outputFrame(const FrameCallback &callback);
    // Stops the pool, drops the reader and its outputs, sets the time code to now.
    void cleanUp();

    // The time code of the next frame: the time-code track's next sample
    // when it holds one, else one frame after the last.
    ZUVCSTimecodeValue nextTimecode();
    // A sample with at least 4 bytes of data and a 'tmcd' format: its first
    // 4 bytes, big-endian, are the frame count since midnight.
    static bool hasValidTimecodeForSampleBuffer(ZUVSampleBufferRef sample, uint32_t *timecodeFramesSinceMidnight);

    // The description of a frame's audio (one buffer per channel) when audio
    // is wanted and the movie has channels, else null.
    const ZUVAudioStreamDescription *audioStreamDescription() const;

    uint32_t codec() const { return codec_; }
    uint32_t pixelFormat() const { return pixelFormat_; }
    int32_t audioChannels() const { return audioChannels_; }
    bool hasClosedCaptions() const { return hasClosedCaptions_; }
    bool captionFormatValid() const { return captionFormatValid_.load(std::memory_order_acquire); }
    void setCaptionFormatValid(bool valid) { captionFormatValid_.store(valid, std::memory_order_release); }
    uint32_t captionFormat() const { return captionFormat_.load(std::memory_order_acquire); }
    void setCaptionFormat(uint32_t format) { captionFormat_.store(format, std::memory_order_release); }
    bool wantsVideo() const { return wantsVideo_; }
    double frameRate() const { return frameRate_; }
    const ZUVAssetReaderOutput::Ptr &vOutput() const { return vOutput_; }
    const ZUVAssetReaderOutput::Ptr &ccOutput() const { return ccOutput_; }
    const std::vector<ZUVVDAVFoundationAudioBuffer::Ptr> &audioBuffers() const { return audioBuffers_; }
    ZUVVDAudioHelper *audioHelper() const { return audioHelper_; }

  private:
    ZUVVDAVFoundationAsset() = default;

    ZUVAsset::Ptr asset_;
    ZUVVDAudioHelper *audioHelper_ = nullptr;
    std::vector<ZUVVDAVFoundationAudioBuffer::Ptr> audioBuffers_;
    ZUVAssetReaderOutput::Ptr vOutput_, ccOutput_, tcOutput_;
    ZUVAssetReader::Ptr reader_;
    ZUVMediaTime inPoint_ = kZUVMediaTimeInvalid;
    ZUVMediaTime defaultFrameDuration_ = kZUVMediaTimeZero;
    double frameRate_ = 0, timescale_ = 0;
    std::unique_ptr<ZUVVDAVFoundationFramePool> framePool_;
    uint32_t pixelFormat_ = 0, preferredPixelFormat_ = 0, codec_ = 0;
    ZUVAudioStreamDescription audioDescription_{};
    ZUVAudioStreamDescription frameAudioDescription_{}; // the asked one with all tracks' channels
    bool wantsAudio_ = false, wantsVideo_ = false, hasClosedCaptions_ = false;
    std::atomic<bool> captionFormatValid_{false};
    int32_t audioChannels_ = 0;
    ZUVCSTimecodeValue sdiTimecode_ = 0;
    std::atomic<uint32_t> captionFormat_{0};
};
