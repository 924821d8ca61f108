// ZUVAudioDevice: one audio device of the machine, found by its id: its name,
// safety offset, I/O buffer size, stream format, a fixed stereo channel
// layout and its output and input channel counts. The record is filled once,
// when it is made, through the device properties of ZUVAudioObject.h; only
// the channel counts are read again on each call. An id that names no device
// gives a record with that id, an empty name and zeros.
// The engine also keeps the device's UID and whether it is the built-in output.
#pragma once

#include "platform/media/ZUVAudioDevices.h"
#include "platform/media/ZUVAudioFormat.h"
#include "platform/media/ZUVAudioBufferList.h"
#include "platform/media/ZUVAudioObject.h"
#include "platform/media/ZUVFormatDescription.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A channel layout with two channel descriptions (52 bytes), labels 1 left and 2 right.
struct ZUVAudioStereoChannelLayout {
    uint32_t channelLayoutTag; // stereo: (101 << 16) | 2
    uint32_t channelBitmap;
    uint32_t numberChannelDescriptions;
    ZUVAudioChannelDescription channelDescriptions[2];
};
static_assert(sizeof(ZUVAudioStereoChannelLayout) == 52);

class ZUV_EXPORT ZUVAudioDevice {
  public:
    using Ptr = std::shared_ptr<ZUVAudioDevice>;

    // Every device of the list, the system's default output marked built-in.
    static std::vector<Ptr> audioDevices();
    // The record of the id, read now; never null.
    static Ptr initWithDeviceID(zuv::AudioDeviceID deviceID);
    // Reads the properties from the list (AudioDevices::all()).
    ZUVAudioDevice(zuv::AudioDeviceID deviceID, const std::vector<zuv::AudioDeviceInfo> &devices);

    // The sum of the channels of the buffers of a stream-configuration
    // property; 0 when it cannot be read.
    uint32_t channelsWithProperty(const zuv::AudioObjectPropertyAddress &address) const;
    // Output and input channels ('slay' in 'outp' and 'inpt').
    uint32_t channels() const;
    uint32_t inputChannels() const;

    zuv::AudioDeviceID deviceID() const { return deviceID_; }
    const std::string &deviceUID() const { return uid_; }
    // UTF-8.
    const std::string &name() const { return name_; }
    uint32_t safetyOffset() const { return safetyOffset_; }
    uint32_t bufferSizeFrames() const { return bufferSizeFrames_; }
    // Changes the record only, never the device.
    void setBufferSizeFrames(uint32_t frames) { bufferSizeFrames_ = frames; }
    const ZUVAudioStreamDescription *streamDescriptionRef() const { return &streamFormat_; }
    const ZUVAudioStereoChannelLayout *channelLayoutRef() const { return &channelLayout_; }
    uint32_t channelLayoutSize() const { return sizeof channelLayout_; }
    bool builtInOutput() const { return builtInOutput_; }
    void setBuiltInOutput(bool flag) { builtInOutput_ = flag; }

  private:
    zuv::AudioDeviceID deviceID_ = 0;
    uint32_t safetyOffset_ = 0;
    uint32_t bufferSizeFrames_ = 0;
    ZUVAudioStreamDescription streamFormat_{};
    ZUVAudioStereoChannelLayout channelLayout_{};
    std::string name_;
    std::string uid_;
    bool builtInOutput_ = false;
};
