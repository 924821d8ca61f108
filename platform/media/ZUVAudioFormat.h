// The description of a linear PCM audio format that the media interfaces
// exchange: 40 bytes, laid out as audio devices and converters expect.
#pragma once

#include <stdint.h>

typedef struct ZUVAudioStreamDescription {
    double sampleRate;
    uint32_t formatID;      // ZUVAudioFormat_LinearPCM
    uint32_t formatFlags;   // ZUVAudioFormatFlag_*
    uint32_t bytesPerPacket;
    uint32_t framesPerPacket;
    uint32_t bytesPerFrame; // of one channel when non-interleaved
    uint32_t channelsPerFrame;
    uint32_t bitsPerChannel;
    uint32_t reserved;
} ZUVAudioStreamDescription;

enum : uint32_t {
    ZUVAudioFormat_LinearPCM = 0x6C70636Du, // 'lpcm'
};

enum : uint32_t {
    ZUVAudioFormatFlag_IsFloat = 0x1,
    ZUVAudioFormatFlag_IsBigEndian = 0x2,
    ZUVAudioFormatFlag_IsSignedInteger = 0x4,
    ZUVAudioFormatFlag_IsPacked = 0x8,
    ZUVAudioFormatFlag_IsAlignedHigh = 0x10,
    ZUVAudioFormatFlag_IsNonInterleaved = 0x20,
    ZUVAudioFormatFlag_IsNonMixable = 0x40,
};

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(ZUVAudioStreamDescription) == 40, "the stream description is 40 bytes");
#endif
