// The audio weave: how many audio samples each video frame of a repeating
// cycle carries, so that whole cycles of frames carry whole samples.
#pragma once

#include "core/plugin/ZUVPlugInErrors.h"

ZUV_EXTERN_C_BEGIN

// Called twice: with a null counts array to learn the cycle length, then with
// an array whose capacity is in *cycleLength. A capacity below the cycle fails
// (ZUVPLUGIN_BUFFER_TOO_SMALL_ERR) without writing. An index with no rate gives
// ZUVPLUGIN_INVALID_FRAME_RATE_ERR.
ZUV_EXPORT ZUVErr zuvCSAudioFormat_getAudioPacketWeaveForVideoFrames(int32_t frameRate, double sampleRate,
                                                                     unsigned long *cycleLength, uint32_t *counts,
                                                                     unsigned long *largestCount);

ZUV_EXTERN_C_END
