// The pixel buffer of the media interfaces: a reference-counted image in
// memory with a width, a height, a row length in bytes and a pixel-format
// code. Its bytes are reachable only while it is locked; locks nest.
//
// Pixel formats (codes compared as 32-bit numbers):
//   ZUVPixelFormat_32RGBA  32  four bytes a pixel: red, green, blue, alpha
//   ZUVPixelFormat_24RGB   24  three bytes a pixel: red, green, blue
//   ZUVPixelFormat_2vuy  '2vuy' 8-bit 4:2:2 YCbCr, bytes Cb Y0 Cr Y1 per pixel pair
//   ZUVPixelFormat_yuvu  'yuvu' 8-bit 4:2:2 YCbCr, bytes Y0 Cb Y1 Cr per pixel pair, chroma signed
//   ZUVPixelFormat_v210  'v210' 10-bit 4:2:2 YCbCr, three components in the low
//                               30 bits of each little-endian 32-bit word, six
//                               pixels in 16 bytes, rows padded to 128 bytes
// Rows of the other formats are padded to a multiple of 16 bytes.
#pragma once

#include "zuv_export.h"

#include <stddef.h>
#include <stdint.h>

ZUV_EXTERN_C_BEGIN

typedef struct ZUVPixelBuffer *ZUVPixelBufferRef;

enum : uint32_t {
    ZUVPixelFormat_24RGB = 24,
    ZUVPixelFormat_32RGBA = 32,
    ZUVPixelFormat_2vuy = 0x32767579u, // '2vuy'
    ZUVPixelFormat_yuvu = 0x79757675u, // 'yuvu'
    ZUVPixelFormat_v210 = 0x76323130u, // 'v210'
};

// Results of the pixel-buffer functions.
typedef int32_t ZUVPixelBufferResult;
enum : int32_t {
    ZUVPixelBufferSuccess = 0,
    ZUVPixelBufferInvalidArgument = -1,
    ZUVPixelBufferInvalidPixelFormat = -2,
    ZUVPixelBufferAllocationFailed = -3,
    ZUVPixelBufferNotLocked = -4,
};

// Lock flag: the holder only reads the bytes.
enum : uint32_t { ZUVPixelBufferLock_ReadOnly = 1 };

// Keys of the pixel aspect ratio dictionary (numbers: horizontal and vertical spacing).
ZUV_EXPORT extern const char *const kZUVImageBufferPixelAspectRatioHorizontalSpacingKey;
ZUV_EXPORT extern const char *const kZUVImageBufferPixelAspectRatioVerticalSpacingKey;

// Called when a buffer made over the caller's bytes is destroyed.
typedef void (*ZUVPixelBufferReleaseBytesCallback)(void *context, void *baseAddress);

// The row length in bytes that a new buffer of this format and width gets
// (0 for an unknown format or a width below 1).
ZUV_EXPORT size_t ZUVPixelBufferGetDefaultBytesPerRow(uint32_t pixelFormat, int32_t width);

// A new buffer with zeroed bytes, owned by the caller (one reference).
ZUV_EXPORT ZUVPixelBufferResult ZUVPixelBufferCreate(int32_t width, int32_t height, uint32_t pixelFormat,
                                                     ZUVPixelBufferRef *outBuffer);
// A new buffer over the caller's bytes, which must hold bytesPerRow x height
// bytes and stay valid until the release callback (may be null) is called.
ZUV_EXPORT ZUVPixelBufferResult ZUVPixelBufferCreateWithBytes(int32_t width, int32_t height, uint32_t pixelFormat,
                                                              void *baseAddress, size_t bytesPerRow,
                                                              ZUVPixelBufferReleaseBytesCallback releaseCallback,
                                                              void *releaseContext, ZUVPixelBufferRef *outBuffer);

ZUV_EXPORT ZUVPixelBufferRef ZUVPixelBufferRetain(ZUVPixelBufferRef buffer);
ZUV_EXPORT void ZUVPixelBufferRelease(ZUVPixelBufferRef buffer);
ZUV_EXPORT int32_t ZUVPixelBufferGetRetainCount(ZUVPixelBufferRef buffer);

ZUV_EXPORT ZUVPixelBufferResult ZUVPixelBufferLockBaseAddress(ZUVPixelBufferRef buffer, uint32_t flags);
// Fails with ZUVPixelBufferNotLocked when the buffer holds no lock.
ZUV_EXPORT ZUVPixelBufferResult ZUVPixelBufferUnlockBaseAddress(ZUVPixelBufferRef buffer, uint32_t flags);
ZUV_EXPORT int32_t ZUVPixelBufferIsLocked(ZUVPixelBufferRef buffer);

// The first byte of the first row while the buffer is locked, else null.
ZUV_EXPORT void *ZUVPixelBufferGetBaseAddress(ZUVPixelBufferRef buffer);
ZUV_EXPORT int32_t ZUVPixelBufferGetWidth(ZUVPixelBufferRef buffer);
ZUV_EXPORT int32_t ZUVPixelBufferGetHeight(ZUVPixelBufferRef buffer);
ZUV_EXPORT size_t ZUVPixelBufferGetBytesPerRow(ZUVPixelBufferRef buffer);
ZUV_EXPORT size_t ZUVPixelBufferGetDataSize(ZUVPixelBufferRef buffer);
ZUV_EXPORT uint32_t ZUVPixelBufferGetPixelFormatType(ZUVPixelBufferRef buffer);

ZUV_EXTERN_C_END

#ifdef __cplusplus
namespace zuv::media {
// Holds one lock of a buffer for a scope.
class PixelBufferLock {
  public:
    explicit PixelBufferLock(ZUVPixelBufferRef buffer, uint32_t flags = 0)
        : buffer_(buffer), flags_(flags),
          locked_(buffer && ZUVPixelBufferLockBaseAddress(buffer, flags) == ZUVPixelBufferSuccess) {}
    ~PixelBufferLock() {
        if (locked_) ZUVPixelBufferUnlockBaseAddress(buffer_, flags_);
    }
    PixelBufferLock(const PixelBufferLock &) = delete;
    PixelBufferLock &operator=(const PixelBufferLock &) = delete;

    bool locked() const { return locked_; }
    uint8_t *bytes() const { return locked_ ? static_cast<uint8_t *>(ZUVPixelBufferGetBaseAddress(buffer_)) : nullptr; }

  private:
    ZUVPixelBufferRef buffer_;
    uint32_t flags_;
    bool locked_;
};
} // namespace zuv::media
#endif
