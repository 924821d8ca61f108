/*
 * Describes linear PCM audio and derives the stream descriptions an audio converter needs.
 * propertiesForDevice builds on initWithBitRate and then sets the flags and the native channel
 * count for the device. audioStreamBasicDescription turns those fields into a description of the
 * samples as stored, and the packed variants start from that result and change its sizes and
 * flags. Frame sizes come from the native channel count; numberOfChannels_ does not enter them.
 */
#include "inputkit/ZUVAudioProperties.h"

#include "inputkit/VRQDevice.h"

#include <cstdio>

ZUVAudioProperties::Ptr ZUVAudioProperties::initWithBitRate(uint64_t bitRate, uint64_t bytesPerSample,
                                                            uint64_t timescale, uint64_t numberOfChannels) {
    auto properties = std::make_shared<ZUVAudioProperties>();
    properties->bitRate_ = bitRate;
    properties->bytes_ = bytesPerSample;
    properties->scale_ = timescale;
    properties->numberOfChannels_ = numberOfChannels;
    properties->nativeChannelCount_ = 2;
    return properties;
}

ZUVAudioProperties::Ptr ZUVAudioProperties::propertiesForDevice(int32_t deviceType, uint64_t bitRate,
                                                                uint64_t channelCount) {
    // The range check relies on the device types being consecutive numbers from AJA to Virtual.
    if (deviceType < VRQDeviceTypeAJA || deviceType > VRQDeviceTypeVirtual) return nullptr;
    Ptr properties;
    if (bitRate == 16) {
        properties = initWithBitRate(16, 2, 48000, channelCount);
        properties->setAudioFormatFlagIsPacked(true);
    } else if (bitRate == 24) {
        // A 24-bit sample sits in the high three bytes of a 4-byte word, so 8 channels take 32
        // bytes a sample frame; with 3-byte samples they take 24.
        properties = initWithBitRate(24, deviceType == VRQDeviceTypeDeltacast ? 3 : 4, 48000, channelCount);
        properties->setAudioFormatFlagIsAlignedHigh(true);
    } else {
        return nullptr;
    }
    properties->setAudioFormatFlagIsSignedInteger(true);
    properties->setNativeChannelCount(channelCount);
    return properties;
}

std::string ZUVAudioProperties::description() const {
    char text[256];
    std::snprintf(text, sizeof text,
                  "<ZUVAudioProperties: %p> - bitrate: %llu, bytes %llu, writeBytes %llu, scale %llu, "
                  "numberOfChannels %llu, nativechannelcount %llu",
                  static_cast<const void *>(this), (unsigned long long)bitRate_, (unsigned long long)bytes_,
                  (unsigned long long)writeBytes_, (unsigned long long)scale_,
                  (unsigned long long)numberOfChannels_, (unsigned long long)nativeChannelCount_);
    return text;
}

std::string ZUVAudioProperties::audioPropertiesString() const {
    return std::to_string(scale_) + " Hz, " + std::to_string(bitRate_) + " Bit, " +
           std::to_string(numberOfChannels_) + " channels selected, total channel: " +
           std::to_string(nativeChannelCount_);
}

ZUVAudioStreamDescription ZUVAudioProperties::audioStreamBasicDescription() const {
    ZUVAudioStreamDescription d{};
    d.sampleRate = double(scale_);
    d.formatID = ZUVAudioFormat_LinearPCM;
    const std::pair<bool, uint32_t> flags[] = {
        {isFloat_, ZUVAudioFormatFlag_IsFloat},
        {isBigEndian_, ZUVAudioFormatFlag_IsBigEndian},
        {isSignedInteger_, ZUVAudioFormatFlag_IsSignedInteger},
        {isPacked_, ZUVAudioFormatFlag_IsPacked},
        {isAlignedHigh_, ZUVAudioFormatFlag_IsAlignedHigh},
        {isNonInterleaved_, ZUVAudioFormatFlag_IsNonInterleaved},
        {isNonMixable_, ZUVAudioFormatFlag_IsNonMixable},
    };
    for (const auto &[set, bit] : flags)
        if (set) d.formatFlags |= bit;
    // A packet holds one frame, so both sizes are equal: 4 bytes × 16 native channels = 64.
    d.bytesPerFrame = d.bytesPerPacket = uint32_t(bytes_ * nativeChannelCount_);
    d.framesPerPacket = 1;
    d.channelsPerFrame = uint32_t(nativeChannelCount_);
    d.bitsPerChannel = uint32_t(bitRate_);
    return d;
}

namespace {

// A description repacked to channels channels of bytesPerSample packed bytes.
ZUVAudioStreamDescription packed(ZUVAudioStreamDescription d, uint32_t channels, uint32_t bytesPerSample) {
    d.channelsPerFrame = channels;
    d.bytesPerFrame = d.bytesPerPacket = bytesPerSample * channels;
    // Three bytes for 24 bits leave no padding, so the sample fills its container and the
    // aligned-high flag no longer applies.
    d.formatFlags = (d.formatFlags & ~uint32_t(ZUVAudioFormatFlag_IsAlignedHigh)) | ZUVAudioFormatFlag_IsPacked;
    return d;
}

} // namespace

ZUVAudioStreamDescription ZUVAudioProperties::packedInterleavedASBD() const {
    // 16-bit samples from propertiesForDevice are packed already, so the stored layout is the
    // answer.
    if (bitRate_ == 16) return audioStreamBasicDescription();
    if (bitRate_ == 24) return packed(audioStreamBasicDescription(), uint32_t(nativeChannelCount_), 3);
    return ZUVAudioStreamDescription{};
}

ZUVAudioStreamDescription ZUVAudioProperties::packedInterleavedASBDWithForcedEightChannelCount() const {
    ZUVAudioStreamDescription d = packedInterleavedASBD();
    // Only the channel count and the sizes that depend on it change: 2 bytes × 8 = 16 a frame
    // here, 3 × 8 = 24 for 24 bits below.
    if (bitRate_ == 16) {
        d.channelsPerFrame = 8;
        d.bytesPerFrame = d.bytesPerPacket = uint32_t(bytes_ * 8);
        return d;
    }
    if (bitRate_ == 24) return packed(d, 8, 3);
    return ZUVAudioStreamDescription{};
}
