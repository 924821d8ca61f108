// ZUVAudioOutput: the engine's sound. A render callback on the audio device
// asks every active audio source (clip controllers, the live input, script
// audio streams) for its samples, scales each by its volume and the master
// volume, mixes them with clamping, measures the peaks and hands the mix to
// the delegate (the streaming sink). Start and stop of sources are audio
// events at frame timecodes, executed by the output stage when the frame with
// that timecode goes out, so that sound starts and stops with the picture.
//
// Sample for sample: before a frame's slot the output stage learns the
// sample time at which the slot goes on air (sampleTimeOfSlot) and hands the
// frame over (scheduleFrame); its start and stop events then take effect at
// that sample inside whatever buffer the device asks for, so that a clip's
// first sample goes out with its first picture and a cut splices two clips
// at the frame's boundary without a gap, whatever the device's buffer size.
// A stopped source is let go (its event carried out, stopAudio) by the
// output stage once the callback has played it up to its stop.
//
// Threads: the render callback runs on the device's thread and holds
// outputLock only for the mix; it allocates nothing (the slices for the
// largest number of sources are made at set-up). sampleTimeOfSlot,
// scheduleFrame and outputFrame run on the output stage, addAudioEvent on the
// schedule and script threads.
#pragma once

#include "preview/ZUVAudioBuffer.h"
#include "platform/media/ZUVAudioDevice.h"
#include "preview/ZUVAudioEvent.h"
#include "engine/ZUVAudioOutputCommon.h"
#include "platform/media/ZUVAudioOutputUnit.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <climits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class ZUVAudioPlayThrough;
class ZUVFrame;
class ZUVVantor;

// What the audio output hands on: silence that stands for a gap in the
// device's time line, then every mixed buffer. Each call carries the sample
// time of its first frame on the output's time line, which the calls cover
// without a break: it follows the device's sample time, runs on where the
// device starts again or goes back, and a gap in it is the silence handed on.
class ZUVAudioOutputDelegate {
  public:
    virtual ~ZUVAudioOutputDelegate() = default;
    virtual void skipFrames(uint32_t frames, const ZUVAudioBufferList *data, int64_t sampleTime) = 0;
    virtual void outputFrames(uint32_t frames, const ZUVAudioBufferList *data, int64_t sampleTime) = 0;
};

class ZUV_EXPORT ZUVAudioOutput : public ZUVAudioOutputCommon {
  public:
    static constexpr uint32_t kSilentBufferFrames = 1024;
    // Gaps above the silent buffer are handed on in chunks of this many frames.
    static constexpr uint32_t kGapChunkFrames = 512;
    // Sources mixed in one callback; more active sources are left out of the mix.
    static constexpr uint32_t kMaxSources = 32;
    // Frames mixed in one pass; a longer callback is mixed in pieces.
    static constexpr uint32_t kSliceFrames = 4096;

    // With the device and the engine's format (one buffer per channel). The
    // unit is set up at once; setupError tells whether that worked.
    ZUVAudioOutput(ZUVAudioDevice::Ptr device, ZUVAudioFormat::Ptr format);
    ~ZUVAudioOutput() override; // close
    ZUVAudioOutput(const ZUVAudioOutput &) = delete;
    ZUVAudioOutput &operator=(const ZUVAudioOutput &) = delete;
    static std::unique_ptr<ZUVAudioOutput> initWithAudioDevice(ZUVAudioDevice::Ptr device, ZUVAudioFormat::Ptr format) {
        return std::make_unique<ZUVAudioOutput>(std::move(device), std::move(format));
    }
    // 0, or the code of the set-up step that failed (the output then stays silent).
    int32_t setupError() const { return setupError_; }

    // Stores the engine; when not running: first callback ahead, reads the
    // setting audioBufferSeconds, starts the device.
    void startWithEngine(ZUVVantor *engine);
    void stop();
    bool isRunning() const;
    // The live sound of the device's input played through with the delay, at volume 0.
    void enablePlayThruWithDelay(double seconds);
    void setPlayThroughVolume(float volume);
    ZUVAudioPlayThrough *playThrough() const { return playThrough_.get(); }

    void addAudioEvent(ZUVAudioEvent::Ptr event);
    // The sample time at which a slot of the output clock goes on air: the
    // slot's clock value, and that clock (in ticks of scale a second) and the
    // monotonic clock read together just before. It is counted from one
    // reading of both clocks, so that slots a frame apart lie the same number
    // of samples apart, and read anew only when the two clocks have parted by
    // more than two buffers and 50 ms. None before the device's first callback.
    std::optional<int64_t> sampleTimeOfSlot(uint64_t slot, int64_t clockNow, int32_t scale, uint64_t hostNow);
    // Before the frame's slot: its due start and stop events take effect at
    // the frame's output sample time (at once when it has none).
    void scheduleFrame(ZUVFrame *frame);
    // Once per output frame, after it went out: the due events not yet
    // carried out, the sources stopped since, the sources' per-frame work,
    // the live volume and the frame's audio levels.
    void outputFrame(ZUVFrame *frame, float liveVolume);

    // The render callback (device thread).
    void render(const zuv::AudioTimeStamp &stamp, uint32_t frames, ZUVAudioBufferList *data);

    // Levels peak^0.7 for the first n channels (0 beyond the format's); with
    // reset the peaks start again.
    void getAudioLevels(float *levels, uint32_t n, bool reset);
    // Sums n slices of bytes bytes into output, clamped; raises the peak.
    void mixBuffer(const void *const *slices, uint32_t n, void *output, uint32_t bytes, float *outputLevel) const;

    void close();
    void cleanUp() { engine_.store(nullptr); }

    ZUVAudioOutputDelegate *delegate() const { return delegate_.load(); }
    void setDelegate(ZUVAudioOutputDelegate *delegate) { delegate_.store(delegate); }
    const ZUVAudioFormat::Ptr &format() const { return format_; }
    const ZUVAudioDevice::Ptr &device() const { return device_; }
    float audioBufferSeconds() const { return audioBufferSeconds_; }
    float liveVolume() const { return liveVolume_.load(); }
    ZUVVantor *engine() const { return engine_.load(); }
    std::vector<std::shared_ptr<ZUVAudioController>> controllers() const;
    size_t pendingAudioEvents() const;

  private:
    // Sample times of a source that mean no time yet.
    static constexpr int64_t kNotStarted = INT64_MIN, kAtOnce = INT64_MIN + 1, kNever = INT64_MAX;
    struct Source {
        std::shared_ptr<ZUVAudioController> controller;
        int64_t startsAt = kNotStarted; // its sound's first sample time (kAtOnce: the next buffer's)
        int64_t stopsAt = kNever;       // the sample time its sound stops at
        int64_t next = kNotStarted;     // the sample time of its next sample, once it began
        bool finished = false;          // the callback has played it up to its stop
        ZUVAudioEvent::Ptr stopEvent;   // carried out once it finished
        uint64_t stopFrame = 0;
    };

    void setUpUnit();
    // One piece of a callback: frames from offset on, whose first sample time is start.
    void mixSources(ZUVAudioBufferList *data, int64_t start, uint32_t offset, uint32_t frames);
    // Fills the slice with the source's sound in [start, start + frames); false when it has none there.
    bool fillSlice(Source &source, ZUVAudioBufferList *slice, int64_t start, uint32_t frames);
    void handOnGap(uint32_t gap, int64_t sampleTime);
    // The due events, from the first; with startsAndStops only those two kinds.
    void executeDueEvents(ZUVFrame *frame, std::optional<int64_t> sampleTime, bool startsAndStops);
    bool executeEvent(const ZUVAudioEvent::Ptr &event, ZUVFrame *frame, std::optional<int64_t> sampleTime);
    void letStoppedSourcesGo();
    Source *sourceFor(const std::shared_ptr<ZUVAudioController> &controller);

    ZUVAudioDevice::Ptr device_;
    ZUVAudioFormat::Ptr format_;
    std::unique_ptr<zuv::AudioOutputUnit> unit_;
    int32_t setupError_ = 0;
    std::unique_ptr<ZUVAudioPlayThrough> playThrough_;
    std::atomic<ZUVAudioOutputDelegate *> delegate_{nullptr};
    std::atomic<ZUVVantor *> engine_{nullptr};
    float audioBufferSeconds_ = 0;
    std::atomic<float> liveVolume_{0};

    mutable std::recursive_mutex outputLock_; // the sources, the live input's source, the mix and the peaks
    std::vector<Source> sources_;
    std::shared_ptr<ZUVAudioController> liveInputController_;
    std::vector<float> outputLevels_;

    mutable std::mutex eventsLock_;
    std::vector<ZUVAudioEvent::Ptr> audioEvents_;

    // The time line: the last callback's first sample time and host time, and
    // the slot the sample times of slots are counted from.
    std::mutex timeLock_;
    bool haveStamp_ = false;
    int64_t stampSample_ = 0;
    uint64_t stampHost_ = 0;
    int32_t anchorScale_ = 0;
    int64_t anchorSlot_ = 0, anchorSample_ = 0;

    // Device thread only.
    bool firstCallback_ = true;
    double expectedTimeStamp_ = 0;
    int64_t timeLineShift_ = 0; // the time line's sample time less the device's
    int64_t timeLineEnd_ = 0;   // the sample time after the last callback's
    bool timeLineBegun_ = false;
    uint32_t silentBufferFrameBytes_ = 0;
    zuv::media::AudioBufferListPtr silentBuffer_;
    // Slices: kMaxSources lists of one buffer per channel over sliceMemory_.
    std::vector<uint8_t> sliceMemory_;
    std::vector<zuv::media::AudioBufferListPtr> sliceLists_;
    std::vector<const void *> sliceChannel_;
};
