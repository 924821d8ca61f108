// Audio input: the devices that can record, an input unit that delivers what
// one device records, and property listeners for changes of a device.
//
// Real devices are ALSA capture devices (card and device of the "hw" plug-in);
// test devices (AudioTestDevice) play given samples through the same path, in
// real time or as fast as the receiver takes them. Samples reach the input
// callback as 32-bit floats, one buffer per channel, with the sample time of
// the first frame (counted from the start of the unit) and its host time.
// Host time is the monotonic clock in nanoseconds (audioHostTime).
#pragma once

#include "platform/media/ZUVAudioFormat.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zuv {

using AudioDeviceID = uint32_t;

struct AudioDeviceInfo {
    AudioDeviceID id = 0;
    std::string name;
    uint32_t inputChannels = 0;
    uint32_t outputChannels = 0;
    double nominalSampleRate = 0;
    std::string uid;            // stable across starts (ALSA: "hw:CARD=<id>,DEV=<n>")
    bool builtInOutput = false; // the system's default output (see ZUVAudioDevices.h)
    bool systemDefault = false; // a card device the machine's sound is set to (ZUVSimulatedCards.h)
    uint32_t bufferFrames = 0;  // frames a virtual device asks for at a time (0: kNullAudioDeviceBufferFrames)
    std::string destination;    // a card device's file that takes what it plays (ZUVAudioOutputUnit.h)
};

struct AudioTimeStamp {
    double sampleTime = 0; // frames since the unit started
    uint64_t hostTime = 0; // nanoseconds on the monotonic clock
};

ZUV_EXPORT uint64_t audioHostTime();
// Host time ticks per second.
ZUV_EXPORT double audioHostClockFrequency();

enum class AudioDeviceProperty { NominalSampleRate, StreamConfiguration };

class AudioDeviceBackend;

class ZUV_EXPORT AudioInput {
  public:
    using PropertyListener = std::function<void(AudioDeviceID, AudioDeviceProperty)>;

    // Every device that can record (ZUVAudioDevices.h lists them all), then test devices.
    static std::vector<AudioDeviceInfo> devices(std::string *error = nullptr);
    static std::optional<AudioDeviceInfo> device(AudioDeviceID id);

    // Listeners run on one notification thread, never on the caller's. Removing
    // a listener from another thread waits until a call of it in progress has
    // returned; from inside a listener it returns at once.
    static uint64_t addPropertyListener(AudioDeviceID id, PropertyListener listener);
    static void removePropertyListener(uint64_t token);

    // Tells the listeners of a device (used by the device backends).
    static void notify(AudioDeviceID id, AudioDeviceProperty property);
};

// One input unit on one device.
class ZUV_EXPORT AudioInputUnit {
  public:
    // channels[c] holds frames samples of channel c.
    using InputCallback = std::function<void(const AudioTimeStamp &stamp, const float *const *channels,
                                             uint32_t channelCount, uint32_t frames)>;

    // Null (with the reason) for a device that does not exist.
    static std::unique_ptr<AudioInputUnit> open(AudioDeviceID id, std::string *error = nullptr);
    ~AudioInputUnit();
    AudioInputUnit(const AudioInputUnit &) = delete;
    AudioInputUnit &operator=(const AudioInputUnit &) = delete;

    AudioDeviceID deviceID() const { return id_; }
    // The device side: its rate and channels, 32-bit float, non-interleaved.
    ZUVAudioStreamDescription deviceFormat() const;
    // Frames per delivered buffer.
    uint32_t bufferFrameSize() const;

    // Set before start.
    void setInputCallback(InputCallback callback);
    bool start(std::string *error = nullptr);
    // Returns once no call of the input callback is in progress (from the
    // callback itself, at once).
    void stop();
    bool isRunning() const { return running_; }

  private:
    AudioInputUnit(AudioDeviceID id, std::shared_ptr<AudioDeviceBackend> backend);
    AudioDeviceID id_;
    std::shared_ptr<AudioDeviceBackend> backend_;
    std::shared_ptr<InputCallback> callback_;
    bool running_ = false;
};

// A device that plays given samples into the units started on it.
class ZUV_EXPORT AudioTestDevice {
  public:
    static std::shared_ptr<AudioTestDevice> create(const std::string &name, uint32_t channels, double sampleRate,
                                                   uint32_t bufferFrames = 512);
    ~AudioTestDevice(); // removes the device
    AudioTestDevice(const AudioTestDevice &) = delete;
    AudioTestDevice &operator=(const AudioTestDevice &) = delete;

    AudioDeviceID id() const;
    // Queues samples (one vector per channel, all of one length) after what is
    // queued. They are delivered while a unit runs on the device: paced by the
    // sample rate in real time, else as fast as the callbacks return.
    void play(std::vector<std::vector<float>> channels, bool realTime);
    // True once everything queued was delivered.
    bool waitUntilPlayed(double timeoutSeconds);
    // Changes the device while it runs and tells the property listeners.
    void setSampleRate(double sampleRate);
    void setChannelCount(uint32_t channels);
    // Waits until exactly count units run on the device; false after the time-out.
    bool waitForRunningUnits(size_t count, double timeoutSeconds);

  private:
    AudioTestDevice() = default;
    std::shared_ptr<AudioDeviceBackend> backend_;
};

} // namespace zuv
