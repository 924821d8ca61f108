// ZUVAudioOutput: the engine's sound. A render callback on the audio device
// asks every active audio source (clip controllers, the live input, script
// audio streams) for its samples, scales each by its volume and the master
// volume, mixes them with clamping, measures the peaks and hands the mix to
// the delegate (the streaming sink). Start and stop of sources are audio
// events at frame timecodes, executed by the output stage when the frame with
// that timecode goes out, so that sound starts and stops with the picture.
//
// Threads: the render callback runs on the device's thread and holds
// outputLock only for the mix; it allocates nothing (the slices for the
// largest number of sources are made at set-up). outputFrame runs on the
// output stage, addAudioEvent on the schedule and script threads.
#pragma once

#include "preview/ZUVAudioBuffer.h"
#include "platform/media/ZUVAudioDevice.h"
#include "preview/ZUVAudioEvent.h"
#include "engine/ZUVAudioOutputCommon.h"
#include "platform/media/ZUVAudioOutputUnit.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class ZUVAudioPlayThrough;
class ZUVFrame;
class ZUVVantor;

// What the audio output hands on: silence that stands for a gap in the
// device's time line, then every mixed buffer.
class ZUVAudioOutputDelegate {
  public:
    virtual ~ZUVAudioOutputDelegate() = default;
    virtual void skipFrames(uint32_t frames, const ZUVAudioBufferList *data) = 0;
    virtual void outputFrames(uint32_t frames, const ZUVAudioBufferList *data) = 0;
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
    // Once per output frame: due events, the sources' per-frame work, the
    // live volume and the frame's audio levels.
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
    void setUpUnit();
    // One piece of a callback: frames from offset on, the gap skipped first.
    void mixSources(ZUVAudioBufferList *data, uint32_t offset, uint32_t frames, uint32_t gap);
    void handOnGap(uint32_t gap);
    bool executeEvent(const ZUVAudioEvent::Ptr &event, ZUVFrame *frame);

    ZUVAudioDevice::Ptr device_;
    ZUVAudioFormat::Ptr format_;
    std::unique_ptr<zuv::AudioOutputUnit> unit_;
    int32_t setupError_ = 0;
    std::unique_ptr<ZUVAudioPlayThrough> playThrough_;
    std::atomic<ZUVAudioOutputDelegate *> delegate_{nullptr};
    std::atomic<ZUVVantor *> engine_{nullptr};
    float audioBufferSeconds_ = 0;
    std::atomic<float> liveVolume_{0};

    mutable std::recursive_mutex outputLock_; // controllers, the live input's source, the mix and the peaks
    std::vector<std::shared_ptr<ZUVAudioController>> controllers_;
    std::shared_ptr<ZUVAudioController> liveInputController_;
    std::vector<float> outputLevels_;

    mutable std::mutex eventsLock_;
    std::vector<ZUVAudioEvent::Ptr> audioEvents_;

    // Device thread only.
    bool firstCallback_ = true;
    double expectedTimeStamp_ = 0;
    uint32_t silentBufferFrameBytes_ = 0;
    zuv::media::AudioBufferListPtr silentBuffer_;
    // Slices: kMaxSources lists of one buffer per channel over sliceMemory_.
    std::vector<uint8_t> sliceMemory_;
    std::vector<zuv::media::AudioBufferListPtr> sliceLists_;
    std::vector<const void *> sliceChannel_;
};
