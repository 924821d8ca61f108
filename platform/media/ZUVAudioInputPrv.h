// The device side of audio input: one backend per device, shared by the
// units opened on it. Backends are registered by device ID.
#pragma once

#include "platform/media/ZUVAudioInput.h"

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

// The device side of a unit: the rate and channels, 32-bit float, non-interleaved.
ZUVAudioStreamDescription deviceSideFormat(double sampleRate, uint32_t channels);

// The registry of backends by device ID.
void registerAudioBackend(AudioDeviceID id, std::shared_ptr<AudioDeviceBackend> backend);
void unregisterAudioBackend(AudioDeviceID id);
std::shared_ptr<AudioDeviceBackend> audioBackend(AudioDeviceID id);
// Only what is registered (no ALSA or virtual device is made).
std::shared_ptr<AudioDeviceBackend> registeredAudioBackend(AudioDeviceID id);
std::vector<std::shared_ptr<AudioDeviceBackend>> testAudioBackends();

// ALSA: the PCM devices of the machine (playback, capture or both), the
// card of the default output (-1 when it is no card of its own), and a
// capture backend for one of them.
std::vector<AudioDeviceInfo> alsaDevices(std::string *error);
int alsaDefaultOutputCard();
std::shared_ptr<AudioDeviceBackend> alsaBackend(AudioDeviceID id);
// The playback side of an ALSA device, non-interleaved in the client format
// (signed 16-bit or 32-bit float): an opaque handle, null with the reason.
void *alsaOpenPlayback(AudioDeviceID id, const ZUVAudioStreamDescription &format, std::string *error);
// Writes the frames of one buffer per channel, recovering from an underrun;
// false when the device failed for good.
bool alsaWritePlayback(void *pcm, void *const *channels, uint32_t channelCount, uint32_t bytesPerSample,
                       uint32_t frames);
void alsaClosePlayback(void *pcm);
// IDs from here on belong to the devices that only exist in this layer (the
// null device, simulated cards' devices; ZUVAudioDevices.h), from the next
// to test devices.
constexpr AudioDeviceID kFirstVirtualAudioDeviceID = 0x80000;
constexpr AudioDeviceID kFirstTestAudioDeviceID = 0x100000;
// The backend of a null or card device; registers the virtual devices first.
std::shared_ptr<AudioDeviceBackend> virtualAudioBackend(AudioDeviceID id);
// A device that records silence in real time while a unit runs on it.
std::shared_ptr<AudioDeviceBackend> clockedSilenceBackend(const AudioDeviceInfo &info, uint32_t bufferFrames);

} // namespace zuv
