// The video formats of the library: a fixed table addressed by a 32-bit
// video-format code, with sizes, aspect ratios, frame rate, interlace mode and
// pixel format; look-ups by name and by properties; frame-rate conversions.
//
// Codes: 1..38 are the channel formats ("SD PAL" ... "4K p59.94") in 8-bit
// 4:2:2 YCbCr; 101..138 the same in 10-bit 4:2:2 (names ending " 10-bit");
// 201..238 in RGB with alpha (names ending " RGB").
#pragma once

#include "platform/media/ZUVImageDescription.h"

#include "core/plugin/ZUVPlugInErrors.h"

ZUV_EXTERN_C_BEGIN

typedef uint32_t ZUVCSVideoFormat;

// Pixel-format codes of a video format.
enum {
    ZUVCSVideoPixelFormat_2vuy = 0,
    ZUVCSVideoPixelFormat_v210 = 1,
    ZUVCSVideoPixelFormat_RGBA = 2,
};

// Frame aspect-ratio codes.
enum { ZUVCSFrameAspect_4x3 = 1, ZUVCSFrameAspect_16x9 = 2 };

// Pixel aspect-ratio codes.
enum {
    ZUVCSPixelAspect_Square = 0,
    ZUVCSPixelAspect_PAL4x3 = 1,   // 16:15
    ZUVCSPixelAspect_PAL16x9 = 2,  // 64:45
    ZUVCSPixelAspect_NTSC4x3 = 3,  // 8:9
    ZUVCSPixelAspect_NTSC16x9 = 4, // 32:27
};

// Interlace-mode codes.
enum {
    ZUVCSInterlace_UpperFieldFirst = 0,
    ZUVCSInterlace_LowerFieldFirst = 1,
    ZUVCSInterlace_Progressive = 2,
};

#pragma pack(push, 1)
// What a device or decoder needs to size the frames of a format.
typedef struct ZUVCSVideoFormatDescription {
    const char *name;
    int32_t width;         // of a frame's pixel buffer
    int32_t height;        // lines of a frame
    int32_t bytesPerRow;
    int32_t rows;          // rows in a frame's data: bytes per row = frameBytes / rows
    int32_t frameBytes;
    int32_t frameRate;     // frame-rate index
    int32_t pixelFormat;   // ZUVCSVideoPixelFormat_*
    int32_t interlaceMode;
    int32_t frameAspectRatio;
    int32_t pixelAspectRatio;
    int32_t displayWidth;
    int32_t displayHeight;
    uint32_t fourCC;       // '2vuy', 'v210' or 'raw '
} ZUVCSVideoFormatDescription;

// The image description of a format's uncompressed frames, as video outputs
// and decompressors take it.
typedef ZUVImageDescription ZUVCSImageDescription;
#pragma pack(pop)

ZUV_EXPORT ZUVErr zuvCSVideoFormat_getNativeWidth(ZUVCSVideoFormat format, int32_t *outValue);
ZUV_EXPORT ZUVErr zuvCSVideoFormat_getNativeHeight(ZUVCSVideoFormat format, int32_t *outValue);
ZUV_EXPORT ZUVErr zuvCSVideoFormat_getDisplayWidth(ZUVCSVideoFormat format, int32_t *outValue);
ZUV_EXPORT ZUVErr zuvCSVideoFormat_getDisplayHeight(ZUVCSVideoFormat format, int32_t *outValue);
ZUV_EXPORT ZUVErr zuvCSVideoFormat_getFrameAspectRatio(ZUVCSVideoFormat format, int32_t *outValue);
ZUV_EXPORT ZUVErr zuvCSVideoFormat_getPixelAspectRatio(ZUVCSVideoFormat format, int32_t *outValue);
ZUV_EXPORT ZUVErr zuvCSVideoFormat_getFrameRate(ZUVCSVideoFormat format, int32_t *outValue);
ZUV_EXPORT ZUVErr zuvCSVideoFormat_getInterlaceMode(ZUVCSVideoFormat format, int32_t *outValue);
ZUV_EXPORT ZUVErr zuvCSVideoFormat_getPixelFormat(ZUVCSVideoFormat format, int32_t *outValue);
// The name is the library's text: callers copy it and never free it.
ZUV_EXPORT ZUVErr zuvCSVideoFormat_getName(ZUVCSVideoFormat format, const char **outName);
ZUV_EXPORT ZUVErr zuvCSVideoFormat_getFormatForName(const char *name, ZUVCSVideoFormat *outFormat);
ZUV_EXPORT ZUVErr zuvCSVideoFormat_matchFormat(int32_t nativeWidth, int32_t nativeHeight, int32_t displayWidth,
                                               int32_t displayHeight, int32_t frameRate, int32_t pixelFormat,
                                               ZUVCSVideoFormat *outFormat);
ZUV_EXPORT ZUVErr zuvCSVideoFormat_getDescription(ZUVCSVideoFormat format, ZUVCSVideoFormatDescription *outDescription);
ZUV_EXPORT ZUVErr zuvCSVideoFormat_getImageDescription(ZUVCSVideoFormat format, ZUVCSImageDescription *outDescription);

// Frame-rate indexes 0..7: 23.98, 24, 25, 29.97, 30, 50, 59.94, 60. The
// fractional rates are the exact 1000/1001 rates (24000/1001 ...).
ZUV_EXPORT ZUVErr zuvCSVideoFormat_integerToFrameRate(int32_t framesPerSecond, int32_t *outFrameRate);
ZUV_EXPORT ZUVErr zuvCSVideoFormat_floatToFrameRate(float framesPerSecond, int32_t *outFrameRate);
ZUV_EXPORT ZUVErr zuvCSVideoFormat_frameRateToFloat(int32_t frameRate, float *outFramesPerSecond);
ZUV_EXPORT ZUVErr zuvCSVideoFormat_frameRateToDouble(int32_t frameRate, double *outFramesPerSecond);

// Sets the process-wide timecode rate to the format's frame-rate index and
// returns the result of zuvCSTimecode_setFrameRate.
ZUV_EXPORT ZUVErr zuvCSTimecode_setFrameRateForVideoFormat(ZUVCSVideoFormat format);

// The exact frames per second of a frame-rate index as numerator and
// denominator; ZUVPLUGIN_INVALID_FRAME_RATE_ERR for an index outside 0..7.
ZUVErr zuvCSVideoFormatPrv_getFrameRateFraction(int32_t frameRate, uint32_t *outNumerator, uint32_t *outDenominator);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(ZUVCSVideoFormatDescription) == 60);
static_assert(offsetof(ZUVCSVideoFormatDescription, width) == 8 &&
              offsetof(ZUVCSVideoFormatDescription, height) == 12 &&
              offsetof(ZUVCSVideoFormatDescription, rows) == 20 &&
              offsetof(ZUVCSVideoFormatDescription, pixelFormat) == 32,
              "callers read the 2nd, 3rd, 5th and 8th fields");
static_assert(sizeof(ZUVCSImageDescription) == 86);
static_assert(offsetof(ZUVCSImageDescription, width) == 32 && offsetof(ZUVCSImageDescription, height) == 34 &&
              offsetof(ZUVCSImageDescription, name) == 50 && offsetof(ZUVCSImageDescription, depth) == 82);
#endif
