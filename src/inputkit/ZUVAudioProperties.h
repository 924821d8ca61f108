// ZUVAudioProperties: the format of a device's audioData (linear PCM at
// `scale` samples a second, `nativeChannelCount` interleaved channels per
// sample frame, `bytes` per stored sample holding `bitRate` significant bits)
// and its stream descriptions for the audio converter.
#pragma once

#include "platform/media/ZUVAudioFormat.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <memory>
#include <string>

class ZUV_EXPORT ZUVAudioProperties {
  public:
    using Ptr = std::shared_ptr<ZUVAudioProperties>;

    // bitRate, bytes, scale and numberOfChannels as given, nativeChannelCount
    // 2 and every flag NO; the device sets the rest.
    static Ptr initWithBitRate(uint64_t bitRate, uint64_t bytesPerSample, uint64_t timescale,
                               uint64_t numberOfChannels);
    // The format a device of that type (VRQDeviceType) delivers at a bit
    // depth with channelCount channels: 16 bits as 2 signed packed bytes;
    // 24 bits as 4 signed bytes aligned high (3 on the Deltacast device);
    // 48000 Hz. Null for every other depth or type.
    static Ptr propertiesForDevice(int32_t deviceType, uint64_t bitRate, uint64_t channelCount);

    Ptr copy() const { return std::make_shared<ZUVAudioProperties>(*this); }

    // "<ZUVAudioProperties: 0x...> - bitrate: b, bytes n, writeBytes w, scale s,
    // numberOfChannels c, nativechannelcount k"
    std::string description() const;
    // "48000 Hz, 16 Bit, 8 channels selected, total channel: 8"
    std::string audioPropertiesString() const;

    // sample rate `scale`, 'lpcm', the flags of the seven booleans,
    // bytes per frame and per packet `bytes` × `nativeChannelCount`, one frame a
    // packet, `nativeChannelCount` channels of `bitRate` bits.
    ZUVAudioStreamDescription audioStreamBasicDescription() const;
    // 16 bits: as above; 24 bits: three packed bytes a sample (aligned-high
    // cleared, packed set); any other depth: all zero.
    ZUVAudioStreamDescription packedInterleavedASBD() const;
    // The packed form with 8 channels.
    ZUVAudioStreamDescription packedInterleavedASBDWithForcedEightChannelCount() const;

    uint64_t bitRate() const { return bitRate_; }
    void setBitRate(uint64_t value) { bitRate_ = value; }
    uint64_t bytes() const { return bytes_; }
    void setBytes(uint64_t value) { bytes_ = value; }
    uint64_t writeBytes() const { return writeBytes_; }
    void setWriteBytes(uint64_t value) { writeBytes_ = value; }
    uint64_t scale() const { return scale_; }
    void setScale(uint64_t value) { scale_ = value; }
    uint64_t numberOfChannels() const { return numberOfChannels_; }
    void setNumberOfChannels(uint64_t value) { numberOfChannels_ = value; }
    uint64_t nativeChannelCount() const { return nativeChannelCount_; }
    void setNativeChannelCount(uint64_t value) { nativeChannelCount_ = value; }
    uint64_t audioAlignment() const { return audioAlignment_; }
    void setAudioAlignment(uint64_t value) { audioAlignment_ = value; }

    bool audioFormatFlagIsFloat() const { return isFloat_; }
    void setAudioFormatFlagIsFloat(bool value) { isFloat_ = value; }
    bool audioFormatFlagIsSignedInteger() const { return isSignedInteger_; }
    void setAudioFormatFlagIsSignedInteger(bool value) { isSignedInteger_ = value; }
    bool audioFormatFlagIsPacked() const { return isPacked_; }
    void setAudioFormatFlagIsPacked(bool value) { isPacked_ = value; }
    bool audioFormatFlagIsNonInterleaved() const { return isNonInterleaved_; }
    void setAudioFormatFlagIsNonInterleaved(bool value) { isNonInterleaved_ = value; }
    bool audioFormatFlagIsBigEndian() const { return isBigEndian_; }
    void setAudioFormatFlagIsBigEndian(bool value) { isBigEndian_ = value; }
    bool audioFormatFlagIsNonMixable() const { return isNonMixable_; }
    void setAudioFormatFlagIsNonMixable(bool value) { isNonMixable_ = value; }
    bool audioFormatFlagIsAlignedHigh() const { return isAlignedHigh_; }
    void setAudioFormatFlagIsAlignedHigh(bool value) { isAlignedHigh_ = value; }

  private:
    uint64_t bitRate_ = 0, bytes_ = 0, writeBytes_ = 0, scale_ = 0;
    uint64_t numberOfChannels_ = 0, nativeChannelCount_ = 0, audioAlignment_ = 0;
    bool isFloat_ = false, isSignedInteger_ = false, isPacked_ = false, isNonInterleaved_ = false;
    bool isBigEndian_ = false, isNonMixable_ = false, isAlignedHigh_ = false;
};
