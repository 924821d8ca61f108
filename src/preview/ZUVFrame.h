// ZUVFrame: the record of one output frame as it moves through rendering: up
// to 32 clip slots (decoded picture, opacity, caption record, controller,
// track), the output picture with its 4:2:2 and 4:2:0 conversions, the proxy
// pictures, the frame's timecodes, the events due at it, render attributes,
// audio levels and live-streaming statistics.
//
// A frame is filled by one pipeline stage at a time. The event lists are also
// filled from other threads and each is locked on its own; the streaming
// counters and the reference timecode are read and written whole.
#pragma once

#include "platform/media/ZUVPixelBuffer.h"
#include "model/ZUVProjectTimecode.h"
#include "preview/ZUVRemoteDecoder.h"
#include "preview/ZUVTrackElement.h"
#include "platform/base/ZUVValue.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ZUVCendroRenderProtocol;
class ZUVFrame;
class ZUVVideoController;
namespace zuv {
class XMLNode;
}

// One decoded clip picture in a frame.
struct ZUV_EXPORT VideoFrameSlot {
    std::shared_ptr<ZUVVideoController> videoController;
    float clipOpacity = 0;
    ZUVPixelBufferRef pixelBufferIn = nullptr; // retained by the slot
    bool ntscDV = false;                       // a 480-line picture in a 486-line output
    CCParams ccParams{};
    ZUVTrackElementPtr track;

    // Retains the picture and releases the one held before.
    void setPixelBufferIn(ZUVPixelBufferRef pixelBuffer);
    void releasePixelBufferIn() { setPixelBufferIn(nullptr); }
};

// A list that threads fill and empty under its own lock.
template <typename T> class ZUVLockedList {
  public:
    void add(T item) {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
    }
    void addAll(const std::vector<T> &items) {
        std::lock_guard lock(mutex_);
        items_.insert(items_.end(), items.begin(), items.end());
    }
    void removeAll() {
        std::lock_guard lock(mutex_);
        items_.clear();
    }
    std::vector<T> items() const {
        std::lock_guard lock(mutex_);
        return items_;
    }
    size_t count() const {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<T> items_;
};

// An object that acts when the frame it rides on leaves the output: a started
// one gets trigger(true); a stopped one trigger(false) and then cleanUp().
class ZUVFrameEventObject {
  public:
    virtual ~ZUVFrameEventObject() = default;
    virtual void trigger(bool start) = 0;
    virtual void cleanUp() {}
};

// Output picture of a frame described as an image.
struct ZUVImageBuffer {
    void *data = nullptr;
    uint32_t height = 0, width = 0;
    size_t rowBytes = 0;
};

class ZUV_EXPORT ZUVFrame {
  public:
    static constexpr uint32_t kMaxVideoFrames = 32;

    // Frame flag bits; the others belong to the output engine and pass unchanged.
    enum : uint32_t {
        kFlagDeinterlaced = 0x001,
        kFlag422Converted = 0x010,
        kFlag420Converted = 0x020,
        kFlagCaptionsAlways = 0x100, // the "clear" packet when no clip supplies a caption record
        kFlagPause = 0x200,          // controllers hold their picture from here on
        kFlagClipCaptionsFirst = 0x800,
    };

    using Ptr = std::shared_ptr<ZUVFrame>;
    static Ptr create(float width, float height, const zuv::Value &pixelBufferAttributes,
                      ZUVCendroRenderProtocol *renderContext) {
        return std::make_shared<ZUVFrame>(width, height, pixelBufferAttributes, renderContext);
    }

    // Builds the frame (width and height truncated). With pixel buffer
    // attributes (any value but null) the frame makes and owns its output
    // pictures; without, it has none until one is set.
    ZUVFrame(float width, float height, const zuv::Value &pixelBufferAttributes,
             ZUVCendroRenderProtocol *renderContext);
    ~ZUVFrame();
    ZUVFrame(const ZUVFrame &) = delete;
    ZUVFrame &operator=(const ZUVFrame &) = delete;

    // Releases every slot, clears the timecodes, empties the lists and
    // attributes, sets flags, offsets and times to 0 and the alpha.
    void resetWithAlpha(float alpha);
    // The conversions are made again for the same picture.
    void rewind();

    // ---- slots ----
    // The next free slot, counted as used, or null when all 32 are.
    VideoFrameSlot *nextAvailableVideoFrame();
    VideoFrameSlot *videoFrameAtIndex(uint32_t index);
    VideoFrameSlot *videoFrameForController(const ZUVVideoController *controller);
    VideoFrameSlot *videoFrameForTrack(const ZUVTrackElement *track);
    // Each used slot's controller releases its slot.
    void releaseVideoFrames();
    uint32_t activeVideoFrames() const { return activeVideoFrames_; }

    // The caption record to send with this frame, or null. The "clear" record
    // is shared by the frames of a thread and overwritten by its next call that needs it.
    const CCParams *closedCaptions();

    // ---- output pictures ----
    // The converted output, made at most once per frame; null without the buffers.
    ZUVPixelBufferRef yuv422Output();
    ZUVPixelBufferRef yuv420Output();
    // Line-doubles the output picture once per frame: with evenField each even
    // row over the odd row after it, otherwise each odd row over the one before.
    void deinterlace(bool evenField);
    bool getOutputImageBuffer(ZUVImageBuffer *image) const;
    // proxyPixelBufferOut (BGRA) into proxyPixelBufferRGB.
    void convertProxyToRGB();

    ZUVPixelBufferRef pixelBufferOut() const { return pixelBufferOut_; }
    // Takes a picture made elsewhere (retained; never locked or owned by the frame).
    void setPixelBufferOut(ZUVPixelBufferRef pixelBuffer);
    ZUVPixelBufferRef proxyPixelBufferOut() const { return proxyPixelBufferOut_; }
    ZUVPixelBufferRef proxyPixelBufferRGB() const { return proxyPixelBufferRGB_; }
    bool fullRangeRGB() const { return fullRangeRGB_; }
    void setFullRangeRGB(bool full) { fullRangeRGB_ = full; }

    // ---- lists ----
    void addTrackEvent(std::string event) { trackEvents_.add(std::move(event)); }
    void addTrackEvents(const std::vector<std::string> &events) { trackEvents_.addAll(events); }
    template <typename T> static void safeRemoveAll(ZUVLockedList<T> &list) { list.removeAll(); }
    ZUVLockedList<std::shared_ptr<zuv::XMLNode>> &events() { return events_; }
    ZUVLockedList<std::string> &trackEvents() { return trackEvents_; }
    // Event script texts, run in order once the frame is out.
    ZUVLockedList<std::string> &eventScripts() { return eventScripts_; }
    ZUVLockedList<std::shared_ptr<ZUVFrameEventObject>> &eventStarts() { return eventStarts_; }
    ZUVLockedList<std::shared_ptr<ZUVFrameEventObject>> &eventStops() { return eventStops_; }
    ZUVLockedList<std::shared_ptr<void>> &releaseResources() { return releaseResources_; }
    // Handed to the renderers; used by the stage that holds the frame.
    zuv::Value &renderAttributes() { return renderAttributes_; }

    // ---- plain fields ----
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    // Read and written whole: the engine's stages mark frames that another stage holds.
    uint32_t flags() const { return flags_.load(); }
    void setFlags(uint32_t flags) { flags_.store(flags); }
    void addFlags(uint32_t flags) { flags_.fetch_or(flags); }
    uint32_t timeQuicktime() const { return timeQuicktime_; }
    void setTimeQuicktime(uint32_t ms) { timeQuicktime_ = ms; }
    uint32_t timeRender() const { return timeRender_; }
    void setTimeRender(uint32_t ms) { timeRender_ = ms; }
    uint32_t timeCompressed() const { return timeCompressed_; }
    void setTimeCompressed(uint32_t ms) { timeCompressed_ = ms; }
    uint32_t timeOut() const { return timeOut_; }
    void setTimeOut(uint32_t ms) { timeOut_ = ms; }
    float frameAlpha() const { return frameAlpha_; }
    void setFrameAlpha(float alpha) { frameAlpha_ = alpha; }
    int32_t offsetTimecodeFrames() const { return offsetTimecodeFrames_; }
    void setOffsetTimecodeFrames(int32_t frames) { offsetTimecodeFrames_ = frames; }
    int32_t resyncFrames() const { return resyncFrames_; }
    void setResyncFrames(int32_t frames) { resyncFrames_ = frames; }
    // The audio output's sample time at which the frame goes on air (set by
    // the output stage before the frame's slot); none when it is not known.
    std::optional<int64_t> outputSampleTime() const { return outputSampleTime_; }
    void setOutputSampleTime(std::optional<int64_t> sampleTime) { outputSampleTime_ = sampleTime; }
    float *audioLevels() { return audioLevels_; }
    float streamInputBufferStatus() const { return streamInputBufferStatus_; }
    void setStreamInputBufferStatus(float v) { streamInputBufferStatus_ = v; }
    float streamMuxerBufferStatus() const { return streamMuxerBufferStatus_; }
    void setStreamMuxerBufferStatus(float v) { streamMuxerBufferStatus_ = v; }
    bool streamUsesHardwareEncoder() const { return streamUsesHardwareEncoder_; }
    void setStreamUsesHardwareEncoder(bool v) { streamUsesHardwareEncoder_ = v; }

    // The frame's timecodes (owned; the same object for timecode and videoTimecode).
    const ZUVProjectTimecode::Ptr &timecode() const { return timecode_; }
    const ZUVProjectTimecode::Ptr &videoTimecode() const { return timecode_; }
    const ZUVProjectTimecode::Ptr &broadcastTimecode() const { return broadcastTimecode_; }
    // Whether the frame was given a broadcast timecode (a reset frame has none).
    bool hasBroadcastTimecode() const { return hasBroadcastTimecode_; }
    void setBroadcastTimecode(const ZUVProjectTimecode &timecode);
    ZUVProjectTimecode::Ptr referenceTimecode() const;
    void setReferenceTimecode(ZUVProjectTimecode::Ptr timecode);

    // ---- read and written whole from any thread ----
    double secondsSinceReference() const { return secondsSinceReference_.load(); }
    void setSecondsSinceReference(double s) { secondsSinceReference_.store(s); }
#define ZUV_FRAME_COUNTER(name, setter)                                                                      \
    uint64_t name() const {                                                                                  \
        return name##_.load();                                                                               \
    }                                                                                                        \
    void setter(uint64_t v) {                                                                                \
        name##_.store(v);                                                                                    \
    }
    ZUV_FRAME_COUNTER(streamInputVideoFramesDropped, setStreamInputVideoFramesDropped)
    ZUV_FRAME_COUNTER(streamMuxerVideoPacketsDropped, setStreamMuxerVideoPacketsDropped)
    ZUV_FRAME_COUNTER(streamInputAudioSamplesDropped, setStreamInputAudioSamplesDropped)
    ZUV_FRAME_COUNTER(streamMuxerAudioPacketsDropped, setStreamMuxerAudioPacketsDropped)
    ZUV_FRAME_COUNTER(streamOutputBytes, setStreamOutputBytes)
#undef ZUV_FRAME_COUNTER

  private:
    // The output picture as BGRA: in place, or reversed into the scratch buffer for ARGB; null otherwise.
    const uint8_t *bgraSource();
    // The part of the output picture that the converted pictures hold.
    int32_t convertedWidth() const;
    int32_t convertedHeight() const;
    void releaseSlot(VideoFrameSlot &slot);

    uint32_t width_ = 0, height_ = 0;
    uint32_t timeQuicktime_ = 0, timeRender_ = 0, timeCompressed_ = 0, timeOut_ = 0;
    std::atomic<uint64_t> streamInputVideoFramesDropped_{0}, streamMuxerVideoPacketsDropped_{0},
        streamInputAudioSamplesDropped_{0}, streamMuxerAudioPacketsDropped_{0}, streamOutputBytes_{0};
    float streamInputBufferStatus_ = 0, streamMuxerBufferStatus_ = 0;
    float audioLevels_[16] = {};
    bool streamUsesHardwareEncoder_ = false;
    bool hasBroadcastTimecode_ = false;
    ZUVProjectTimecode::Ptr timecode_, broadcastTimecode_;
    mutable std::mutex referenceLock_;
    ZUVProjectTimecode::Ptr referenceTimecode_;
    int32_t offsetTimecodeFrames_ = 0, resyncFrames_ = 0;
    std::optional<int64_t> outputSampleTime_;
    std::atomic<double> secondsSinceReference_{0};
    ZUVLockedList<std::shared_ptr<zuv::XMLNode>> events_;
    ZUVLockedList<std::string> trackEvents_;
    ZUVLockedList<std::string> eventScripts_;
    ZUVLockedList<std::shared_ptr<ZUVFrameEventObject>> eventStarts_, eventStops_;
    ZUVLockedList<std::shared_ptr<void>> releaseResources_;
    zuv::Value renderAttributes_ = zuv::Value::Dictionary{};
    std::atomic<uint32_t> flags_{0};
    float frameAlpha_ = 1;
    ZUVPixelBufferRef pixelBufferOut_ = nullptr, proxyPixelBufferOut_ = nullptr,
                      proxyPixelBufferRGB_ = nullptr, yuv422BufferOut_ = nullptr, yuv420BufferOut_ = nullptr;
    bool ownsOutputBuffer_ = false;
    bool fullRangeRGB_ = false;
    VideoFrameSlot videoFrames_[kMaxVideoFrames];
    uint32_t activeVideoFrames_ = 0;
    size_t bufferRowBytes_ = 0, yuv422RowBytes_ = 0;
    size_t yuv420RowBytes_[3] = {}, yuv420PlaneOffsets_[3] = {};
    std::vector<uint8_t> scratch_; // the ARGB output reversed to BGRA, kept between frames
};
