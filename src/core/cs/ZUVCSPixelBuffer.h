// Operations on pixel buffers: 10-bit to 8-bit YCbCr and YCbCr to RGB,
// clearing to a colour, scaling down, line-doubling one field and saving a
// frame to a file; and the YCbCr to RGB conversion of single pixels and rows.
//
// YCbCr is video range (luma 16..235) with the standard-definition (BT.601)
// or high-definition (BT.709) coefficients, in 16.16 fixed point.
#pragma once

#include "platform/media/ZUVPixelBuffer.h"
#include "core/plugin/ZUVPlugInErrors.h"

ZUV_EXTERN_C_BEGIN

typedef enum ZUVCSPixelBufferClearColour {
    ZUVCSPixelBuffer_ClearWhite = 0,
    ZUVCSPixelBuffer_ClearBlack = 1,
    ZUVCSPixelBuffer_ClearGrey = 2,
    ZUVCSPixelBuffer_ClearMAX = 3,
} ZUVCSPixelBufferClearColour;

// Conversion modes of zuvCSPixelBuffer_convert.
enum {
    ZUVCSPixelBuffer_ConvertV210To2vuy = 0,
    ZUVCSPixelBuffer_Convert2vuyToRGBA = 2,
};

// A new buffer converted from the input, owned by the caller: mode 0 turns
// 'v210' into '2vuy', mode 2 turns '2vuy' into 32-bit red, green, blue, 255.
ZUV_EXPORT ZUVErr zuvCSPixelBuffer_convert(ZUVPixelBufferRef buffer, ZUVPixelBufferRef *outBuffer, int32_t mode);
// Fills every pixel of a 32-bit or '2vuy' buffer with white, black or grey.
ZUV_EXPORT ZUVErr zuvCSPixelBuffer_clear(ZUVPixelBufferRef buffer, uint32_t clearColour);
// A smaller copy by nearest-neighbour sampling: 32-bit stays 32-bit, '2vuy'
// becomes 24-bit RGB. The target must be smaller in both directions.
ZUV_EXPORT ZUVErr zuvCSPixelBuffer_scale(ZUVPixelBufferRef buffer, ZUVPixelBufferRef *outBuffer, int32_t width,
                                         int32_t height);
// Copies each even line over the line after it, in place.
ZUV_EXPORT ZUVErr zuvCSPixelBuffer_deinterlace(ZUVPixelBufferRef buffer);
// Writes a '2vuy' frame converted to 32-bit RGBA: as PNG or JPEG when the
// path ends in ".png", ".jpg" or ".jpeg", else as the bare rows (bytes per
// row x height). The flag has no effect.
ZUV_EXPORT ZUVErr zuvCSPixelBuffer_save(ZUVPixelBufferRef buffer, const char *path, int32_t flag);

// One pixel: input bytes alpha, Cr, Y, Cb; output blue, green, red, alpha.
ZUV_EXPORT void SDConvertYCbCrtoRGB(const uint8_t *input, uint8_t *output);
ZUV_EXPORT void HDConvertYCbCrtoRGB(const uint8_t *input, uint8_t *output);
// A row of '2vuy' pixels to 4-byte blue, green, red, 0 pixels. The odd pixel
// of each pair takes the chroma averaged with the next pair's.
ZUV_EXPORT void ConvertLinetoRGB(const uint8_t *row, uint8_t *output, int32_t width, int32_t standardDefinition);
// Pixel x of a '2vuy' row of the given width, as ConvertLinetoRGB makes it.
ZUV_EXPORT void ConvertPixeltoRGB(const uint8_t *row, uint8_t *output, int32_t x, int32_t width,
                                  int32_t standardDefinition);

ZUV_EXTERN_C_END
