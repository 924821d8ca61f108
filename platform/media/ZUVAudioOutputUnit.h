// Audio output: a unit that plays what its render callback hands it on one
// device of the list of ZUVAudioDevices.h.
//
// Each unit runs one thread of its own while it plays: on an ALSA device the
// playback thread writes through the "plughw" plug-in (which converts the
// client format to what the hardware takes); on the null device and the
// cards' devices a thread paced by the monotonic clock asks for one buffer per
// buffer duration. The callback gets the sample time of the buffer's first
// frame (counted from the unit's start) and one buffer per channel of the
// client format, their byte sizes set to what it is asked to fill.
//
// A card device with a destination (ZUVSimulatedCards.h) records what it
// plays there, as a card puts its sound on the air: an AudioRecordingHeader,
// then every buffer the callback filled, in order and without gaps, its
// channels interleaved in the client format. Sample n of the recording
// played at firstSampleHostTime + n / sampleRate seconds.
#pragma once

#include "platform/media/ZUVAudioBufferList.h"
#include "platform/media/ZUVAudioInput.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zuv {

struct AudioRecordingHeader {
    uint32_t magic; // 'ZAUD'
    uint32_t channels;
    uint32_t sampleRate;     // whole frames per second
    uint32_t bitsPerChannel; // 16 (signed integer) or 32 (float)
    uint32_t isFloat;
    uint32_t reserved;
    uint64_t firstSampleHostTime; // nanoseconds on the monotonic clock
};
static_assert(sizeof(AudioRecordingHeader) == 32);
constexpr uint32_t kAudioRecordingMagic = 0x5A415544; // 'ZAUD'

// What a recording file holds, read back (for tests and tools).
struct AudioRecording {
    AudioRecordingHeader header{};
    std::vector<float> samples; // interleaved, full scale 1.0
    size_t frames() const { return header.channels ? samples.size() / header.channels : 0; }
};
// False when the file cannot be read or is no recording.
ZUV_EXPORT bool readAudioRecording(const std::string &path, AudioRecording &recording);

class ZUV_EXPORT AudioOutputUnit {
  public:
    using RenderCallback = std::function<void(const AudioTimeStamp &stamp, uint32_t frames, ZUVAudioBufferList *data)>;

    // Null (with the reason) for a device that does not exist or has no outputs.
    static std::unique_ptr<AudioOutputUnit> open(AudioDeviceID id, std::string *error = nullptr);
    ~AudioOutputUnit(); // stops
    AudioOutputUnit(const AudioOutputUnit &) = delete;
    AudioOutputUnit &operator=(const AudioOutputUnit &) = delete;

    AudioDeviceID deviceID() const { return info_.id; }
    // The device side: its rate and output channels, 32-bit float, non-interleaved.
    ZUVAudioStreamDescription deviceFormat() const;
    uint32_t bufferFrameSize() const { return bufferFrames_; }
    // Frames the device plays behind what it was handed.
    uint32_t safetyOffset() const { return safetyOffset_; }

    // The client side, before start: linear PCM, non-interleaved, signed 16-bit
    // or 32-bit float. False for another format.
    bool setStreamFormat(const ZUVAudioStreamDescription &format);
    const ZUVAudioStreamDescription &streamFormat() const { return clientFormat_; }
    void setRenderCallback(RenderCallback callback);
    // Before start: the playback thread raises its scheduling priority
    // (ZUVThreadPriority.h) as an engine's time-critical threads do.
    void setRaisesThreadPriority(bool raise) { raisesThreadPriority_ = raise; }

    bool start(std::string *error = nullptr);
    // Returns once no call of the render callback is in progress.
    void stop();
    bool isRunning() const { return running_.load(); }

    // The sample time the device plays now and the ratio of its true to its
    // nominal rate; false while the unit does not run.
    bool currentTime(AudioTimeStamp *stamp, double *rateScalar) const;

  private:
    explicit AudioOutputUnit(const AudioDeviceInfo &info);
    void playClocked();
    void playALSA(void *pcm);
    void openRecording();
    void record(uint32_t frames);

    AudioDeviceInfo info_;
    uint32_t bufferFrames_ = 512;
    uint32_t safetyOffset_ = 0;
    ZUVAudioStreamDescription clientFormat_{};
    RenderCallback callback_;
    media::AudioBufferListPtr buffers_;
    std::atomic<bool> running_{false};
    bool raisesThreadPriority_ = false;
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> startHostTime_{0};
    std::thread thread_;
    // The recording, opened at start and written by the playing thread: its
    // file, the bytes it holds, one buffer's interleaved samples.
    FILE *recording_ = nullptr;
    uint64_t recordedBytes_ = 0;
    std::vector<uint8_t> interleaved_;
};

} // namespace zuv
