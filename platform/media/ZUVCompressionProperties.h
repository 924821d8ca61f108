// Property keys of the video compression session: the numbers and texts an
// encoder is configured with.
#pragma once

#include "platform/base/zuv_export.h"

ZUV_EXTERN_C_BEGIN

// Number: the longest distance between key frames, in frames.
ZUV_EXPORT extern const char *const kZUVCompressionPropertyKey_MaxKeyFrameInterval;
// Number: the long-term average bit rate in bits per second.
ZUV_EXPORT extern const char *const kZUVCompressionPropertyKey_AverageBitRate;
// Text: the profile and level of the stream.
ZUV_EXPORT extern const char *const kZUVCompressionPropertyKey_ProfileLevel;

ZUV_EXTERN_C_END
