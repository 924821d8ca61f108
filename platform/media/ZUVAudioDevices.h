// The audio devices of the machine, as the engine's device list sees them:
//   - ALSA PCM devices (name, UID, output and input channels); the device on
//     the card of ALSA's default output is the built-in output,
//   - the null device "Null Audio Device": 48 kHz, two outputs and two
//     inputs, paced by the monotonic clock; the built-in output when ALSA
//     offers no output,
//   - the audio devices of the simulated cards (ZUVSimulatedCards.h).
// The environment setting ZUV_AUDIO_DEVICES changes the list: "none" leaves
// it empty, "virtual" leaves ALSA out (the null and card devices stay).
// Units run on every listed device with inputs (ZUVAudioInput.h); the null and
// card devices record silence in real time.
#pragma once

#include "platform/media/ZUVAudioInput.h"
#include "platform/base/zuv_export.h"

#include <optional>
#include <string>
#include <vector>

namespace zuv {

inline constexpr const char *kAudioDevicesEnvironment = "ZUV_AUDIO_DEVICES";
inline constexpr const char *kNullAudioDeviceName = "Null Audio Device";
inline constexpr const char *kNullAudioDeviceUID = "zuv.null-audio";
inline constexpr double kNullAudioDeviceSampleRate = 48000.0;
inline constexpr uint32_t kNullAudioDeviceBufferFrames = 512;

class ZUV_EXPORT AudioDevices {
  public:
    // Every device, in the order above; exactly one is the built-in output
    // unless the list is empty. An ALSA failure leaves ALSA out, with the reason.
    static std::vector<AudioDeviceInfo> all(std::string *error = nullptr);
    static std::optional<AudioDeviceInfo> device(AudioDeviceID id);
    // The id of the null device.
    static AudioDeviceID nullDeviceID();
};

// Frames a null or card device asks for (or records) at a time.
ZUV_EXPORT uint32_t virtualBufferFrames(const AudioDeviceInfo &info);

} // namespace zuv
