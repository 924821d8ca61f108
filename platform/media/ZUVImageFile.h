// Still-image files written from RGBA pixels: PNG (libpng) and JPEG (libjpeg)
// for code without a user interface. The encoded bytes go to the caller's
// write function, so callers choose how files are opened and written.
#pragma once

#include "platform/base/zuv_export.h"

#include <stddef.h>
#include <stdint.h>

ZUV_EXTERN_C_BEGIN

typedef int32_t ZUVImageFileType;
enum : int32_t {
    ZUVImageFile_None = 0,
    ZUVImageFile_PNG = 1,
    ZUVImageFile_JPEG = 2,
};

// Receives the encoded bytes in order; returns 0 when all were written.
typedef int32_t (*ZUVImageWriteFunction)(void *context, const void *bytes, size_t length);

// The image type a file name asks for by its extension (".png", ".jpg",
// ".jpeg", any case); ZUVImageFile_None for any other name.
ZUV_EXPORT ZUVImageFileType ZUVImageFileTypeForPath(const char *path);

// The JPEG quality (1 to 100) of writers that do not name one.
enum : int32_t { ZUVImageFileDefaultJPEGQuality = 90 };

// Encodes rows of 4-byte red, green, blue, alpha pixels (JPEG drops the
// alpha). Returns 0, -1 for bad arguments, -2 when encoding or writing failed.
ZUV_EXPORT int32_t ZUVImageFileWriteRGBA(ZUVImageFileType type, const uint8_t *pixels, int32_t width, int32_t height,
                                         size_t bytesPerRow, ZUVImageWriteFunction write, void *context);
// As above at a JPEG quality of 1 to 100 (other types ignore it; -1 for a quality out of range).
ZUV_EXPORT int32_t ZUVImageFileWriteRGBAWithQuality(ZUVImageFileType type, const uint8_t *pixels, int32_t width,
                                                    int32_t height, size_t bytesPerRow, int32_t quality,
                                                    ZUVImageWriteFunction write, void *context);

ZUV_EXTERN_C_END

#ifdef __cplusplus
#include <optional>
#include <string>

namespace zuv::media {
// The encoded image's bytes (ZUVImageFileWriteRGBAWithQuality); none when encoding failed.
ZUV_EXPORT std::optional<std::string> encodeImageRGBA(ZUVImageFileType type, const uint8_t *pixels, int32_t width,
                                                      int32_t height, size_t bytesPerRow,
                                                      int32_t quality = ZUVImageFileDefaultJPEGQuality);
} // namespace zuv::media
#endif
