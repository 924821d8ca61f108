// Properties of the machine's audio objects, read the way the platform's
// audio hardware layer answers them: the system object, which names the
// default devices, and one object per device of the device list
// (ZUVAudioDevices.h), addressed by its id.
//
// The system object answers, in the global scope:
//   'dIn '  default input: the card device marked SystemDefault when it has
//           inputs, else the first input device on ALSA's default card, else
//           the null device;
//   'dOut'  default output and
//   'sOut'  default system output: the card device marked SystemDefault
//           (ZUVSimulatedCards.h; the stand-in for a machine whose sound goes
//           to a card), else the built-in output.
// A device answers in any scope ('****', 'outp' or 'inpt'):
//   'saft'  safety offset in frames (4 bytes; 0, the list keeps none),
//   'fsiz'  I/O buffer size in frames (4 bytes),
//   'sfmt'  stream format (a 40-byte ZUVAudioStreamDescription: 32-bit float,
//           interleaved, over the output channels at the nominal rate),
//   'name'  the name as UTF-8 text with its zero byte, cut to the size given,
//   'slay'  stream configuration in the scope 'outp' or 'inpt': a
//           ZUVAudioBufferList with one buffer of all the scope's channels,
//           or none when the device has no channels there.
#pragma once

#include "platform/media/ZUVAudioInput.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <vector>

namespace zuv {

struct AudioObjectPropertyAddress {
    uint32_t selector = 0;
    uint32_t scope = 0;
    uint32_t element = 0;
};

// The system object's id; no device of the list has it.
inline constexpr uint32_t kAudioObjectSystemObject = 0xFFFFFF01u;

enum : uint32_t {
    kAudioObjectPropertyScopeGlobal = 0x676C6F62u,   // 'glob'
    kAudioObjectPropertyScopeWildcard = 0x2A2A2A2Au, // '****'
    kAudioDevicePropertyScopeOutput = 0x6F757470u,   // 'outp'
    kAudioDevicePropertyScopeInput = 0x696E7074u,    // 'inpt'
    kAudioObjectPropertyElementMain = 0,
    kAudioObjectPropertyElementWildcard = 0xFFFFFFFFu,

    kAudioHardwarePropertyDefaultInputDevice = 0x64496E20u,       // 'dIn '
    kAudioHardwarePropertyDefaultOutputDevice = 0x644F7574u,      // 'dOut'
    kAudioHardwarePropertyDefaultSystemOutputDevice = 0x734F7574u, // 'sOut'
    kAudioDevicePropertySafetyOffset = 0x73616674u,               // 'saft'
    kAudioDevicePropertyBufferFrameSize = 0x6673697Au,            // 'fsiz'
    kAudioDevicePropertyStreamFormat = 0x73666D74u,               // 'sfmt'
    kAudioDevicePropertyDeviceName = 0x6E616D65u,                 // 'name'
    kAudioDevicePropertyStreamConfiguration = 0x736C6179u,        // 'slay'
};

// Status codes of the reads.
enum : int32_t {
    kAudioHardwareNoError = 0,
    kAudioHardwareUnknownPropertyError = 0x77686F3F, // 'who?'
    kAudioHardwareBadPropertySizeError = 0x2173697A, // '!siz'
    kAudioHardwareBadObjectError = 0x216F626A,       // '!obj'
    kAudioHardwareIllegalOperationError = 0x6E6F7065, // 'nope'
};

// The byte size of the property's data.
ZUV_EXPORT int32_t audioObjectGetPropertyDataSize(uint32_t objectID, const AudioObjectPropertyAddress &address,
                                                  uint32_t *outDataSize);
// Reads the property into data; *ioDataSize gives the room and receives the
// bytes written. Fixed-size values need their whole size; the name is cut.
ZUV_EXPORT int32_t audioObjectGetPropertyData(uint32_t objectID, const AudioObjectPropertyAddress &address,
                                              uint32_t *ioDataSize, void *data);
// The same over a device list read once (AudioDevices::all()), for callers
// that read many properties in a row.
ZUV_EXPORT int32_t audioObjectGetPropertyData(const std::vector<AudioDeviceInfo> &devices, uint32_t objectID,
                                              const AudioObjectPropertyAddress &address, uint32_t *ioDataSize,
                                              void *data);

} // namespace zuv
