// The device side of audio input: one backend per device, shared by the
// units opened on it. Backends are registered by device ID.
#pragma once

#include "ZUVAudioInput.h"

#include <mutex>
#include <thread>

namespace zuv {

class AudioDeviceBackend {
  public:
    using Callback = std::shared_ptr<AudioInputUnit::InputCallback>;
    virtual ~AudioDeviceBackend() = default;
    virtual AudioDeviceInfo info() const = 0;
    virtual uint32_t bufferFrames() const = 0;
    // Starts delivering to the callback.
    virtual bool attach(const Callback &callback, std::string *error) = 0;
    // Stops delivering to it; returns when no call of it is in progress (at
    // once when called from the delivering thread).
    virtual void detach(const Callback &callback) = 0;
};

// The registry of backends by device ID.
void registerAudioBackend(AudioDeviceID id, std::shared_ptr<AudioDeviceBackend> backend);
void unregisterAudioBackend(AudioDeviceID id);
std::shared_ptr<AudioDeviceBackend> audioBackend(AudioDeviceID id);
std::vector<std::shared_ptr<AudioDeviceBackend>> testAudioBackends();

// ALSA: the capture devices of the machine, and a backend for one of them.
std::vector<AudioDeviceInfo> alsaCaptureDevices(std::string *error);
std::shared_ptr<AudioDeviceBackend> alsaBackend(AudioDeviceID id);
// IDs at or above this belong to test devices.
constexpr AudioDeviceID kFirstTestAudioDeviceID = 0x100000;

} // namespace zuv
