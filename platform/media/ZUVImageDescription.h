// The image description of the movie and video output interfaces: how the
// pictures of a video sample description or of a video format are stored
// (86 bytes, numbers in host order).
#pragma once

#include <stdint.h>

#pragma pack(push, 1)
typedef struct ZUVImageDescription {
    int32_t idSize;
    uint32_t cType; // the codec or pixel format, a four-character code
    int32_t resvd1;
    int16_t resvd2;
    int16_t dataRefIndex;
    int16_t version;
    int16_t revisionLevel;
    uint32_t vendor;
    uint32_t temporalQuality;
    uint32_t spatialQuality;
    int16_t width;
    int16_t height;
    int32_t hRes; // 16.16 fixed point, dots per inch
    int32_t vRes;
    int32_t dataSize;
    int16_t frameCount;
    uint8_t name[32]; // length byte, then the text
    int16_t depth;
    int16_t clutID;
} ZUVImageDescription;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(ZUVImageDescription) == 86, "the image description is 86 bytes");
#endif
