// ZUVAudioDevice: one audio device of the machine as the engine sees it (the
// device list of ZUVAudioDevices.h): id, UID, name, stream format, a stereo
// channel layout, its channel counts and whether it is the built-in output.
#pragma once

#include "ZUVAudioDevices.h"
#include "ZUVAudioFormat.h"
#include "ZUVFormatDescription.h"
#include "zuv_export.h"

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
    // A device by id, or null when there is none.
    static Ptr initWithDeviceID(zuv::AudioDeviceID deviceID);
    explicit ZUVAudioDevice(const zuv::AudioDeviceInfo &info);

    // Output and input channels.
    uint32_t channels() const { return info_.outputChannels; }
    uint32_t inputChannels() const { return info_.inputChannels; }

    zuv::AudioDeviceID deviceID() const { return info_.id; }
    const std::string &deviceUID() const { return info_.uid; }
    const std::string &name() const { return info_.name; }
    uint32_t safetyOffset() const { return safetyOffset_; }
    uint32_t bufferSizeFrames() const { return bufferSizeFrames_; }
    void setBufferSizeFrames(uint32_t frames) { bufferSizeFrames_ = frames; }
    const ZUVAudioStreamDescription *streamDescriptionRef() const { return &streamFormat_; }
    const ZUVAudioStereoChannelLayout *channelLayoutRef() const { return &channelLayout_; }
    uint32_t channelLayoutSize() const { return sizeof channelLayout_; }
    bool builtInOutput() const { return builtInOutput_; }
    void setBuiltInOutput(bool flag) { builtInOutput_ = flag; }

  private:
    zuv::AudioDeviceInfo info_;
    uint32_t safetyOffset_ = 0;
    uint32_t bufferSizeFrames_ = 512;
    ZUVAudioStreamDescription streamFormat_{};
    ZUVAudioStereoChannelLayout channelLayout_{};
    bool builtInOutput_ = false;
};
