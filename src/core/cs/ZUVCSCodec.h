// The video codecs the suite writes and reads: names, four-character codes
// and the buffer size one frame needs.
#pragma once

#include "core/cs/ZUVCSVideoFormat.h"

ZUV_EXTERN_C_BEGIN

#pragma pack(push, 1)
typedef struct ZUVCSCodecDescription {
    const char *name; // the table's text
    uint32_t fourCC;
    uint32_t bytesPerFrame;
} ZUVCSCodecDescription;
#pragma pack(pop)

// The code of the codec with exactly this name; ZUVPLUGIN_PARAM_ERR for an unknown name.
ZUV_EXPORT ZUVErr zuvCSCodec_getFourCCFromString(const char *name, uint32_t *outFourCC);
// Copies the codec's name into the buffer as strncpy does: at most length
// bytes, zero-padded, without a terminator when the name fills the buffer.
ZUV_EXPORT ZUVErr zuvCSCodec_getStringFromFourCC(uint32_t fourCC, char *buffer, uint32_t length);
// The codec's name, code and bytes per frame at the height of the format description.
ZUV_EXPORT ZUVErr zuvCSCodec_getDescription(const char *name, const ZUVCSVideoFormatDescription *format,
                                            ZUVCSCodecDescription *outDescription);
// Bytes one frame of the codec needs at the height; 0 for heights the codec
// has no size for and for unknown codes.
ZUV_EXPORT uint32_t _zuvCSCodec_getVideoSampleSize(int32_t height, uint32_t fourCC);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(ZUVCSCodecDescription) == 16);
#endif
