/*
 * Gives the compression property keys their texts. The include is needed: its extern declarations
 * give these const pointers external linkage, which C++ otherwise denies them.
 */
#include "platform/media/ZUVCompressionProperties.h"

const char *const kZUVCompressionPropertyKey_MaxKeyFrameInterval = "MaxKeyFrameInterval";
const char *const kZUVCompressionPropertyKey_AverageBitRate = "AverageBitRate";
const char *const kZUVCompressionPropertyKey_ProfileLevel = "ProfileLevel";
const char *const kZUVCompressionPropertyKey_FixedKeyFrameInterval = "FixedKeyFrameInterval";
const char *const kZUVCompressionPropertyKey_PixelAspectRatio = "PixelAspectRatio";
