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
// Boolean: key frames come exactly every MaxKeyFrameInterval frames and at no
// other frame (none at scene cuts), so that the stream can be cut on that grid.
ZUV_EXPORT extern const char *const kZUVCompressionPropertyKey_FixedKeyFrameInterval;
// Dictionary: the pixels' aspect, the horizontal and the vertical spacing
// (kZUVImageBufferPixelAspectRatioHorizontalSpacingKey and
// ...VerticalSpacingKey); square pixels without it.
ZUV_EXPORT extern const char *const kZUVCompressionPropertyKey_PixelAspectRatio;

ZUV_EXTERN_C_END
