// Conversion of linear PCM audio blocks between 16- and 24-bit samples and
// byte orders, optionally splitting interleaved audio into one plane per
// channel. Inputs are signed integer PCM of 16 or 24 bits whose samples fill
// their bytes (2 or 3 a sample), interleaved or not.
#pragma once

#include "platform/media/ZUVAudioFormat.h"
#include "core/plugin/ZUVPlugInErrors.h"

ZUV_EXTERN_C_BEGIN

typedef struct ZUVCSPCMConversion ZUVCSPCMConversion;

typedef struct ZUVCSPCMAudioConverter {
    const ZUVCSPCMConversion *converter; // the sample conversion chosen by _init
    ZUVAudioStreamDescription inputFormat;
    ZUVAudioStreamDescription outputFormat;
    bool deinterleave;
} ZUVCSPCMAudioConverter;

// Sets up a converter from the input format: deinterleave splits channels
// into planes, swapByteOrder toggles the byte order, outputBits 16 or 24
// changes the sample width (0 keeps it). ZUVPLUGIN_PARAM_ERR for missing
// arguments, other output widths, deinterleaving non-interleaved input and
// inputs that are not 16- or 24-bit signed integer PCM.
ZUV_EXPORT ZUVErr zuvCSPCMAudioConverter_init(ZUVCSPCMAudioConverter *converter,
                                              const ZUVAudioStreamDescription *inputFormat, int32_t deinterleave,
                                              int32_t swapByteOrder, uint32_t outputBits);
ZUV_EXPORT ZUVErr zuvCSPCMAudioConverter_free(ZUVCSPCMAudioConverter *converter);
ZUV_EXPORT ZUVErr zuvCSPCMAudioConverter_getOutputBytesForInputLength(const ZUVCSPCMAudioConverter *converter,
                                                                      uint32_t inputBytes, uint32_t *outBytes);
ZUV_EXPORT ZUVErr zuvCSPCMAudioConverter_getSampleCountPerChannelForInputLength(const ZUVCSPCMAudioConverter *converter,
                                                                                uint32_t inputBytes,
                                                                                uint32_t *outCount);
// Converts whole frames of input. Interleaved output takes channels 1 and one
// position; deinterleaved output takes the input's channel count and gets one
// plane per channel, each bytesPerChannel long, starting at positions[k].
ZUV_EXPORT ZUVErr zuvCSPCMAudioConverter_convert(const ZUVCSPCMAudioConverter *converter, const void *inputData,
                                                 uint32_t inputBytes, void *outputData, uint32_t channels,
                                                 void **positions, uint32_t *bytesPerChannel);

ZUV_EXTERN_C_END
