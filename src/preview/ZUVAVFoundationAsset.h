// The in-process clip reader over the platform's asset reader: pictures,
// captions (the pairs of the caption samples one per frame, or the caption
// side-car beside the clip) and audio, one video frame's worth at a time, with
// a decode thread that works up to five frames ahead. It serves the in-process clip
// controller and the ZUVAVFoundationDecoder program, which sends what it
// produces over the decoder pipes.
//
// ZUVAVFoundationAsset        one opened clip, its reader and its frame pool
// ZUVAVFoundationFramePool    the ring of decoded frames and the decode thread
// ZUVAVFoundationFrame        one decoded frame: picture, caption record, audio
// ZUVAVFoundationAudioBuffer  one sound track converted to the wanted format
//                             and cut into per-frame pieces
//
// Threads: the pool's decode thread runs the outputs and the audio buffers
// for the frames it decodes; the consumer takes frames on its own thread. The
// pool's two semaphores are the only hand-over between them.
#pragma once

#include "platform/media/movie/ZUVAssetReader.h"
#include "preview/ZUVAudioBuffer.h"
#include "preview/ZUVRemoteDecoder.h"

#include "platform/base/zuv_export.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

class ZUVAVFoundationAsset;
class ZUVClosedCaptionMediaProtocol;

// The decode-ahead ring of a frame pool: slots decoded in turn on a thread of
// its own, handed out in the same order. Its two semaphores are the only
// hand-over between the decode thread and the consumer.
class ZUV_EXPORT ZUVDecodeAheadRing {
  public:
    // decode(slot) runs on the decode thread, named threadName; raised: at the
    // priority of the time-critical threads (the frames are for the air).
    ZUVDecodeAheadRing(size_t slots, std::function<void(size_t slot)> decode, const char *threadName,
                       bool raised = false);
    ~ZUVDecodeAheadRing();
    ZUVDecodeAheadRing(const ZUVDecodeAheadRing &) = delete;
    ZUVDecodeAheadRing &operator=(const ZUVDecodeAheadRing &) = delete;

    // Waits for the next decoded slot and hands it to take; when take answers
    // true the slot is done and goes back to decoding, else the ring stays
    // on it (for a pool that is about to be stopped). Answers take's answer,
    // or false once stopped.
    bool output(const std::function<bool(size_t slot)> &take);
    // Ends the decode thread, waits for it and drains both semaphores.
    void stop();

  private:
    void decodeThread(std::string threadName, bool raised);

    size_t slots_;
    std::function<void(size_t)> decode_;
    std::counting_semaphore<> decodeSemaphore_{0};  // slots free to decode
    std::counting_semaphore<> decodedSemaphore_{0}; // slots decoded
    std::thread decodeThread_;
    std::atomic<bool> cancelled_{false};
    size_t decodeSlot_ = 0, decodedSlot_ = 0;
};

// The frames of a frame pool and the ring that decodes them ahead: a Frame
// is made from the Asset and decoded with taskWithCaptionsBuffer, given the
// caption sample that the pool keeps for a later frame.
template <class Frame, class Asset> class ZUVDecodeAheadFrames {
  public:
    ZUVDecodeAheadFrames(Asset *asset, int frameCount, const char *threadName, bool raised = false) {
        for (int i = 0; i < frameCount; ++i)
            frames_.push_back(std::make_unique<Frame>(asset));
        ring_ = std::make_unique<ZUVDecodeAheadRing>(
            frames_.size(), [this](size_t slot) { frames_[slot]->taskWithCaptionsBuffer(&ccbuffer_); },
            threadName, raised);
    }
    ~ZUVDecodeAheadFrames() {
        stop();
        ZUVSampleBufferRelease(ccbuffer_);
    }
    ZUVDecodeAheadFrames(const ZUVDecodeAheadFrames &) = delete;
    ZUVDecodeAheadFrames &operator=(const ZUVDecodeAheadFrames &) = delete;

    // Ends the decode thread and waits for it.
    void stop() { ring_->stop(); }

  protected:
    std::vector<std::unique_ptr<Frame>> frames_;
    ZUVSampleBufferRef ccbuffer_ = nullptr;
    std::unique_ptr<ZUVDecodeAheadRing> ring_;
};

class ZUV_EXPORT ZUVAVFoundationAudioBuffer : public ZUVAudioBufferProvider {
  public:
    using Ptr = std::shared_ptr<ZUVAVFoundationAudioBuffer>;
    // The description with that many channels, one buffer per channel.
    static ZUVAudioStreamDescription perChannelDescription(ZUVAudioStreamDescription description,
                                                           uint32_t channels);
    // Cuts the next n sample frames of every track and copies their channels,
    // one track after the other, into the list's buffers.
    static void taskForAudioFramesOfTracks(const std::vector<Ptr> &tracks, uint32_t n, ZUVAudioBufferList *list);
    // A buffer for every sound track of the asset, its mix output added to
    // the reader: the buffers, the channel count of all and the description
    // of a frame's audio with that count. False, with nothing changed, when
    // the asset has no sound track.
    static bool addBuffersForSoundTracks(const ZUVAsset &asset, ZUVAssetReader &reader,
                                         const ZUVAudioStreamDescription &description, AudioHelper *audioHelper,
                                         std::vector<Ptr> *buffers, int32_t *channels,
                                         ZUVAudioStreamDescription *frameDescription);
    // The wanted description takes the track's channel count; null when the
    // track has no channels or the format cannot be made.
    static Ptr initWithDescription(const ZUVAudioStreamDescription &description, AudioHelper *audioHelper,
                                   const ZUVAssetTrack::Ptr &track);
    ~ZUVAVFoundationAudioBuffer() override;

    // Cuts the next n sample frames into the outgoing buffers (silence where the track has none).
    void taskForAudioFrames(uint32_t n);
    uint32_t fillBuffersIncoming(ZUVAudioBufferList *list) override;
    void reset();

    const ZUVAssetReaderOutput::Ptr &mixOutput() const { return mixOutput_; }
    ZUVAudioBufferList *outgoingBuffer() const { return outgoingBuffer_; }
    uint32_t channels() const { return channels_; }

  private:
    ZUVAVFoundationAudioBuffer() = default;
    void releaseIncoming();

    ZUVAudioFormat::Ptr format_;
    std::unique_ptr<ZUVAudioBuffer> ringBuffer_;
    ZUVAssetReaderOutput::Ptr mixOutput_;
    ZUVAudioBufferList *outgoingBuffer_ = nullptr;
    zuv::media::AudioBufferListPtr incomingBuffer_;
    ZUVBlockBufferRef incomingBlock_ = nullptr;
    uint32_t bytesIn_ = 0, bytesOut_ = 0;
    uint32_t channels_ = 0;
};

class ZUV_EXPORT ZUVAVFoundationFrame {
  public:
    explicit ZUVAVFoundationFrame(ZUVAVFoundationAsset *asset);
    ~ZUVAVFoundationFrame();
    ZUVAVFoundationFrame(const ZUVAVFoundationFrame &) = delete;
    ZUVAVFoundationFrame &operator=(const ZUVAVFoundationFrame &) = delete;

    // Decodes this frame on the decode thread; ccbuffer is the pool's pending caption sample.
    void taskWithCaptionsBuffer(ZUVSampleBufferRef *ccbuffer);
    // The frame has been handed out: its video sample goes.
    void didOutput();

    ZUVAVFoundationAsset *asset() const { return asset_; }
    ZUVAudioBufferList *audioBuffer() const { return audioBuffer_; }
    ZUVSampleBufferRef samplebuffer() const { return samplebuffer_; }
    ZUVPixelBufferRef pixelbuffer() const { return pixelbuffer_; }
    CCParams ccParams() const;
    bool needsRefresh() const { return needsRefresh_; }

    // Writes this frame's record on the data pipe; the decoder program defines it.
    void outputFrame(CommonDecoderParams *params) const;

  private:
    void releaseSample();

    ZUVAVFoundationAsset *asset_;
    ZUVAudioBufferList *audioBuffer_ = nullptr;
    ZUVSampleBufferRef samplebuffer_ = nullptr;
    ZUVPixelBufferRef pixelbuffer_ = nullptr;
    mutable std::mutex ccLock_;
    CCParams ccParams_{};
    bool needsRefresh_ = false;
};

class ZUV_EXPORT ZUVAVFoundationFramePool : public ZUVDecodeAheadFrames<ZUVAVFoundationFrame, ZUVAVFoundationAsset> {
  public:
    using Callback = std::function<void(ZUVAVFoundationFrame &)>;
    ZUVAVFoundationFramePool(ZUVAVFoundationAsset *asset, int frameCount, bool raised)
        : ZUVDecodeAheadFrames(asset, frameCount, "avf.decode", raised) {}

    // Waits for the next decoded frame and hands it to the callback; false
    // (nothing handed out) when that frame needs a refresh of the reader.
    bool outputFrame(const Callback &callback);
};

// Adds an output without settings for every caption track of the asset to
// the reader; answers the last one, or null without caption tracks.
ZUV_EXPORT ZUVAssetReaderOutput::Ptr addCaptionTrackOutputs(const ZUVAsset &asset, ZUVAssetReader &reader);
// The bytes of the caption sample that the picture falls in, and which of its
// byte pairs is the picture's (one per frame from the sample's time): the kept
// sample (*ccbuffer) or the next one with data from the output. The sample is
// kept while later pictures may fall in it; one that starts after the picture
// waits for a later frame (false), one the picture has passed is let go.
ZUV_EXPORT bool takeDueCaptionSample(const ZUVAssetReaderOutput::Ptr &ccOutput, ZUVSampleBufferRef *ccbuffer,
                                     ZUVSampleBufferRef picture, std::vector<uint8_t> *bytes, uint32_t *pair);

class ZUV_EXPORT ZUVAVFoundationAsset {
  public:
    using Ptr = std::shared_ptr<ZUVAVFoundationAsset>;
    using FrameCallback = ZUVAVFoundationFramePool::Callback;

    // Registers the platform's professional format readers and decoders: FFmpeg
    // has them built in, so there is nothing to do. Once per process.
    static void enterAVFoundation();
    // Opened with precise duration and timing; null unless readable with a track.
    static ZUVAsset::Ptr assetWithURL(const std::string &path);
    // The caption file beside the clip, an MCC file before an SCC one, opened
    // for reading; null without one. May wait on the file system.
    static std::unique_ptr<ZUVClosedCaptionMediaProtocol> captionSideCar(const std::string &path);
    // Null when the file cannot be read. audioDescription null: no audio.
    // frameRate: frames per second, which selects the time base.
    static Ptr initWithURL(const std::string &path, bool wantsVideo, const ZUVAudioStreamDescription *audioDescription,
                           AudioHelper *audioHelper, double frameRate, bool isGrowing);
    // The same for a file opened already (assetWithURL and captionSideCar,
    // which may wait on the file system). A side-car's captions take the place
    // of the clip's caption tracks.
    static Ptr initWithOpenedAsset(ZUVAsset::Ptr opened, std::unique_ptr<ZUVClosedCaptionMediaProtocol> sideCar,
                                   const std::string &path, bool wantsVideo,
                                   const ZUVAudioStreamDescription *audioDescription, AudioHelper *audioHelper,
                                   double frameRate, bool isGrowing);
    ~ZUVAVFoundationAsset();
    ZUVAVFoundationAsset(const ZUVAVFoundationAsset &) = delete;
    ZUVAVFoundationAsset &operator=(const ZUVAVFoundationAsset &) = delete;

    // Positions the reader so that the next frame handed out is frame n.
    void prepareToReadFromFrame(int64_t n);
    // Hands the next frame to the callback; false when there is none (the end
    // of a finished file, or no reader).
    bool outputFrame(const FrameCallback &callback);
    // Reopens the clip and prepares at the frame after the last one decoded.
    void refreshAssets();
    // Counts a decoded picture (decode thread).
    void didDecodeFrame() { frameCount_.fetch_add(1, std::memory_order_relaxed); }
    // The picture's caption record: the side-car's caption for the picture's
    // timecode (the clip's start timecode plus its frame), or its pair of the
    // caption sample it falls in (ccbuffer: the pool's pending sample); the
    // default packet when neither has one (decode thread).
    void captionsForPicture(ZUVSampleBufferRef picture, ZUVSampleBufferRef *ccbuffer, CCParams *record);
    // The next prepare's decode thread runs at the time-critical threads' priority.
    void setRaisesDecodeThread(bool raised) { raisesDecodeThread_ = raised; }
    // Stops the pool, drops the reader, its outputs and the audio buffers.
    void cleanUp();

    // codec, captions flag, audio channels and the largest channel buffer; the
    // picture fields are left to setMediaInfoFromPixelBuffer.
    void queryMediaInfo(RemoteDecoderMediaHeader *header) const;
    // The wanted description when audio is wanted and the clip has channels, else null.
    const ZUVAudioStreamDescription *audioStreamDescription() const;

    uint32_t codec() const { return codec_; }
    uint32_t pixelFormat() const { return pixelFormat_; }
    int32_t audioChannels() const { return audioChannels_; }
    bool hasClosedCaptions() const { return hasClosedCaptions_; }
    bool wantsVideo() const { return wantsVideo_; }
    bool isGrowing() const { return isGrowing_; }
    AudioHelper *audioHelper() const { return audioHelper_; }
    const ZUVAssetReaderOutput::Ptr &vOutput() const { return vOutput_; }
    const ZUVAssetReaderOutput::Ptr &ccOutput() const { return ccOutput_; }
    const std::vector<ZUVAVFoundationAudioBuffer::Ptr> &audioBuffers() const { return audioBuffers_; }
    int32_t timescale() const { return timescale_; }
    int64_t sampleDuration() const { return sampleDuration_; }
    // How often a reader was made (a prepare that reopened it, or a refresh).
    int32_t readerOpenCount() const { return readerOpenCount_; }

  private:
    ZUVAVFoundationAsset() = default;
    void setTimeBase(double frameRate);

    std::string assetURL_;
    ZUVAsset::Ptr asset_;
    std::unique_ptr<ZUVClosedCaptionMediaProtocol> sideCar_;
    std::optional<uint32_t> startTimecodeFrames_; // of the clip's time-code track, read once for the side-car
    AudioHelper *audioHelper_ = nullptr;
    std::vector<ZUVAVFoundationAudioBuffer::Ptr> audioBuffers_;
    ZUVAssetReaderOutput::Ptr vOutput_, ccOutput_;
    ZUVAssetReader::Ptr reader_;
    ZUVMediaTime inPoint_ = kZUVMediaTimeInvalid;
    int32_t timescale_ = 0;
    int64_t sampleDuration_ = 0;
    std::unique_ptr<ZUVAVFoundationFramePool> framePool_;
    uint32_t pixelFormat_ = 0, codec_ = 0;
    ZUVAudioStreamDescription audioDescription_{};
    ZUVAudioStreamDescription frameAudioDescription_{}; // the wanted one with all tracks' channels
    bool wantsAudio_ = false, wantsVideo_ = false, hasClosedCaptions_ = false, isGrowing_ = false;
    int32_t audioChannels_ = 0;
    int64_t lastStartedFrame_ = 0;
    std::atomic<int64_t> frameCount_{0};
    int32_t readerOpenCount_ = 0;
    std::atomic<bool> raisesDecodeThread_{false};
};
