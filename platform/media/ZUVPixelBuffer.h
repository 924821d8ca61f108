// The pixel buffer of the media interfaces: a reference-counted image in
// memory with a width, a height, a row length in bytes and a pixel-format
// code. Its bytes are reachable only while it is locked; locks nest.
//
// Pixel formats (codes compared as 32-bit numbers):
//   ZUVPixelFormat_32ARGB  32  four bytes a pixel. The decoders, the engine and
//                              the preview read them A, R, G, B; the core's own
//                              conversion and clear functions write them R, G,
//                              B, A (ZUVPixelFormat_32RGBA names that use).
//   ZUVPixelFormat_24RGB   24  three bytes a pixel: red, green, blue
//   ZUVPixelFormat_2vuy  '2vuy' 8-bit 4:2:2 YCbCr, bytes Cb Y0 Cr Y1 per pixel pair
//   ZUVPixelFormat_yuvu  'yuvu' 8-bit 4:2:2 YCbCr, bytes Y0 Cb Y1 Cr per pixel pair, chroma signed
//   ZUVPixelFormat_v210  'v210' 10-bit 4:2:2 YCbCr, three components in the low
//                               30 bits of each little-endian 32-bit word, six
//                               pixels in 16 bytes, rows padded to 128 bytes
//   ZUVPixelFormat_BGRA  'BGRA' four bytes a pixel: blue, green, red, alpha
//   ZUVPixelFormat_ABGR  'ABGR' four bytes a pixel: alpha, blue, green, red
//   ZUVPixelFormat_yuvs  'yuvs' 8-bit 4:2:2 YCbCr, bytes Y0 Cb Y1 Cr per pixel pair
// Rows of these formats are padded to a multiple of 16 bytes.
//
// Planar formats have several planes, each with its own base address, size and
// row length. Made by ZUVPixelBufferCreate, the planes lie one after the other
// in one allocation, rows unpadded; the base address and the row length are
// those of plane 0 and the data size is that of all planes:
//   ZUVPixelFormat_y420  'y420' 8-bit 4:2:0: Y' (width x height), Cb and Cr
//                               (each width/2 x height/2)
//   ZUVPixelFormat_420v  '420v' 8-bit 4:2:0, video range: Y' (width x height),
//                               then Cb Cr pairs (half width x half height, rounded up)
//
// Buffers carry attachments: named values set by whoever made the picture
// (field count, field detail, pixel aspect ratio).
#pragma once

#include "platform/base/ZUVValueRef.h"
#include "platform/base/zuv_export.h"

#include <stddef.h>
#include <stdint.h>

ZUV_EXTERN_C_BEGIN

typedef struct ZUVPixelBuffer *ZUVPixelBufferRef;

enum : uint32_t {
    ZUVPixelFormat_24RGB = 24,
    ZUVPixelFormat_32RGBA = 32,
    ZUVPixelFormat_32ARGB = 32,
    ZUVPixelFormat_2vuy = 0x32767579u, // '2vuy'
    ZUVPixelFormat_yuvu = 0x79757675u, // 'yuvu'
    ZUVPixelFormat_v210 = 0x76323130u, // 'v210'
    ZUVPixelFormat_BGRA = 0x42475241u, // 'BGRA'
    ZUVPixelFormat_ABGR = 0x41424752u, // 'ABGR'
    ZUVPixelFormat_yuvs = 0x79757673u, // 'yuvs'
    ZUVPixelFormat_420v = 0x34323076u, // '420v', two planes
    ZUVPixelFormat_y420 = 0x79343230u, // 'y420', three planes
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

// Attachment keys: the number of fields (1 or 2), which field comes first in
// time (one of the two texts below), and the pixel aspect ratio (a dictionary
// of the two spacing keys above).
ZUV_EXPORT extern const char *const kZUVImageBufferFieldCountKey;
ZUV_EXPORT extern const char *const kZUVImageBufferFieldDetailKey;
ZUV_EXPORT extern const char *const kZUVImageBufferFieldDetailTemporalTopFirst;
ZUV_EXPORT extern const char *const kZUVImageBufferFieldDetailTemporalBottomFirst;
ZUV_EXPORT extern const char *const kZUVImageBufferPixelAspectRatioKey;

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

// A new two-plane buffer ('420v') over the caller's planes, which must stay
// valid until the release callback (may be null) is called with the first
// plane's address. Each plane has its own width, height and row length.
ZUV_EXPORT ZUVPixelBufferResult ZUVPixelBufferCreateWithPlanarBytes(
    int32_t width, int32_t height, uint32_t pixelFormat, size_t planeCount, void *const planeBaseAddresses[],
    const int32_t planeWidths[], const int32_t planeHeights[], const size_t planeBytesPerRow[],
    ZUVPixelBufferReleaseBytesCallback releaseCallback, void *releaseContext, ZUVPixelBufferRef *outBuffer);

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

// Planes: 0 for a single-plane buffer, whose bytes are reached by the functions above.
ZUV_EXPORT int ZUVPixelBufferIsPlanar(ZUVPixelBufferRef buffer);
ZUV_EXPORT size_t ZUVPixelBufferGetPlaneCount(ZUVPixelBufferRef buffer);
// The plane's first byte while the buffer is locked, else null.
ZUV_EXPORT void *ZUVPixelBufferGetBaseAddressOfPlane(ZUVPixelBufferRef buffer, size_t plane);
ZUV_EXPORT int32_t ZUVPixelBufferGetWidthOfPlane(ZUVPixelBufferRef buffer, size_t plane);
ZUV_EXPORT int32_t ZUVPixelBufferGetHeightOfPlane(ZUVPixelBufferRef buffer, size_t plane);
ZUV_EXPORT size_t ZUVPixelBufferGetBytesPerRowOfPlane(ZUVPixelBufferRef buffer, size_t plane);

// Attachments: the value is retained; a null value removes the key.
ZUV_EXPORT void ZUVPixelBufferSetAttachment(ZUVPixelBufferRef buffer, const char *key, ZUVValueRef value);
// The attachment (owned by the buffer, not retained), or null.
ZUV_EXPORT ZUVValueRef ZUVPixelBufferGetAttachment(ZUVPixelBufferRef buffer, const char *key);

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
