// The pixel conversions of the output frame: 32-bit BGRA pictures to 8-bit
// 4:2:2 CbYCr ('2vuy') and to planar 4:2:0 YCbCr, ARGB to BGRA, BGRA to RGB.
// Each walks rows given by their first byte and row length; sizes are in
// picture pixels.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstddef>
#include <cstdint>

namespace zuv::preview {

// Which matrix a BGRA picture is converted with.
enum class YCbCrMatrix {
    // BT.709 for studio-range RGB: Y' = 0.213R + 0.715G + 0.072B,
    // Cb = -0.117R - 0.394G + 0.511B + 128, Cr = 0.511R - 0.464G - 0.047B + 128.
    BT709StudioRGB,
    // Full-range RGB into video range: Y' = 0.257R + 0.504G + 0.098B + 16,
    // Cb = -0.148R - 0.291G + 0.439B + 128, Cr = 0.439R - 0.368G - 0.071B + 128.
    FullRangeRGB,
};

// Cb and Cr of each pixel pair come from the mean of the pair; a last unpaired
// pixel is its own pair.
ZUV_EXPORT void convertBGRAToCbYCr422(const uint8_t *bgra, size_t bgraRowBytes, uint8_t *cbycr,
                                      size_t cbycrRowBytes, int32_t width, int32_t height,
                                      YCbCrMatrix matrix);

// Y' of every pixel into plane 0; Cb and Cr of each 2 x 2 block (the mean of
// its four pixels) into planes 1 and 2, which have width/2 x height/2 samples.
// Always BT.709 for studio-range RGB.
ZUV_EXPORT void convertBGRAToYCbCr420(const uint8_t *bgra, size_t bgraRowBytes, uint8_t *const planes[3],
                                      const size_t planeRowBytes[3], int32_t width, int32_t height);

// Reverses the four bytes of every pixel (A R G B to B G R A and back).
ZUV_EXPORT void reversePixelBytes32(const uint8_t *in, size_t inRowBytes, uint8_t *out, size_t outRowBytes,
                                    int32_t width, int32_t height);

// B G R A to R G B (alpha dropped).
ZUV_EXPORT void convertBGRAToRGB(const uint8_t *bgra, size_t bgraRowBytes, uint8_t *rgb, size_t rgbRowBytes,
                                 int32_t width, int32_t height);

} // namespace zuv::preview
