#include "ZUVPixelBuffer.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

const char *const kZUVImageBufferPixelAspectRatioHorizontalSpacingKey = "HorizontalSpacing";
const char *const kZUVImageBufferPixelAspectRatioVerticalSpacingKey = "VerticalSpacing";

struct ZUVPixelBuffer {
    std::atomic<int32_t> refs{1};
    std::atomic<int32_t> locks{0};
    int32_t width = 0;
    int32_t height = 0;
    uint32_t pixelFormat = 0;
    size_t bytesPerRow = 0;
    uint8_t *bytes = nullptr;
    bool ownsBytes = false;
    ZUVPixelBufferReleaseBytesCallback releaseCallback = nullptr;
    void *releaseContext = nullptr;
};

namespace {
constexpr size_t kRowAlignment = 16;
constexpr size_t kBufferAlignment = 64;

size_t roundUp(size_t value, size_t multiple) { return (value + multiple - 1) / multiple * multiple; }

bool isKnownFormat(uint32_t format) {
    return format == ZUVPixelFormat_24RGB || format == ZUVPixelFormat_32RGBA || format == ZUVPixelFormat_2vuy ||
           format == ZUVPixelFormat_yuvu || format == ZUVPixelFormat_v210;
}

// Sizes up to what a 32-bit frame size can describe; larger images are refused.
constexpr int32_t kMaxDimension = 16384;

bool validSize(int32_t width, int32_t height) {
    return width > 0 && height > 0 && width <= kMaxDimension && height <= kMaxDimension;
}


// The bytes that one row of pixels needs without padding (0 for unknown formats).
size_t minimumBytesPerRow(uint32_t pixelFormat, size_t width) {
    switch (pixelFormat) {
    case ZUVPixelFormat_24RGB: return width * 3;
    case ZUVPixelFormat_32RGBA: return width * 4;
    case ZUVPixelFormat_2vuy:
    case ZUVPixelFormat_yuvu: return (width + 1) / 2 * 4;
    case ZUVPixelFormat_v210: return (width + 5) / 6 * 16;
    default: return 0;
    }
}
} // namespace

size_t ZUVPixelBufferGetDefaultBytesPerRow(uint32_t pixelFormat, int32_t width) {
    if (width < 1 || width > kMaxDimension) return 0;
    const auto w = static_cast<size_t>(width);
    if (pixelFormat == ZUVPixelFormat_v210) return (w + 47) / 48 * 128;
    return roundUp(minimumBytesPerRow(pixelFormat, w), kRowAlignment);
}

ZUVPixelBufferResult ZUVPixelBufferCreate(int32_t width, int32_t height, uint32_t pixelFormat,
                                          ZUVPixelBufferRef *outBuffer) {
    if (!outBuffer || !validSize(width, height)) return ZUVPixelBufferInvalidArgument;
    if (!isKnownFormat(pixelFormat)) return ZUVPixelBufferInvalidPixelFormat;
    const size_t bytesPerRow = ZUVPixelBufferGetDefaultBytesPerRow(pixelFormat, width);
    const size_t size = roundUp(bytesPerRow * static_cast<size_t>(height), kBufferAlignment);
    auto *bytes = static_cast<uint8_t *>(std::aligned_alloc(kBufferAlignment, size));
    auto *buffer = bytes ? new (std::nothrow) ZUVPixelBuffer : nullptr;
    if (!buffer) {
        std::free(bytes);
        return ZUVPixelBufferAllocationFailed;
    }
    std::memset(bytes, 0, size);
    buffer->width = width;
    buffer->height = height;
    buffer->pixelFormat = pixelFormat;
    buffer->bytesPerRow = bytesPerRow;
    buffer->bytes = bytes;
    buffer->ownsBytes = true;
    *outBuffer = buffer;
    return ZUVPixelBufferSuccess;
}

ZUVPixelBufferResult ZUVPixelBufferCreateWithBytes(int32_t width, int32_t height, uint32_t pixelFormat,
                                                   void *baseAddress, size_t bytesPerRow,
                                                   ZUVPixelBufferReleaseBytesCallback releaseCallback,
                                                   void *releaseContext, ZUVPixelBufferRef *outBuffer) {
    if (!outBuffer || !baseAddress || !validSize(width, height)) return ZUVPixelBufferInvalidArgument;
    if (!isKnownFormat(pixelFormat)) return ZUVPixelBufferInvalidPixelFormat;
    if (bytesPerRow < minimumBytesPerRow(pixelFormat, static_cast<size_t>(width))) return ZUVPixelBufferInvalidArgument;
    auto *buffer = new (std::nothrow) ZUVPixelBuffer;
    if (!buffer) return ZUVPixelBufferAllocationFailed;
    buffer->width = width;
    buffer->height = height;
    buffer->pixelFormat = pixelFormat;
    buffer->bytesPerRow = bytesPerRow;
    buffer->bytes = static_cast<uint8_t *>(baseAddress);
    buffer->releaseCallback = releaseCallback;
    buffer->releaseContext = releaseContext;
    *outBuffer = buffer;
    return ZUVPixelBufferSuccess;
}

ZUVPixelBufferRef ZUVPixelBufferRetain(ZUVPixelBufferRef buffer) {
    if (buffer) buffer->refs.fetch_add(1, std::memory_order_relaxed);
    return buffer;
}

void ZUVPixelBufferRelease(ZUVPixelBufferRef buffer) {
    if (!buffer || buffer->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (buffer->ownsBytes) std::free(buffer->bytes);
    else if (buffer->releaseCallback) buffer->releaseCallback(buffer->releaseContext, buffer->bytes);
    delete buffer;
}

int32_t ZUVPixelBufferGetRetainCount(ZUVPixelBufferRef buffer) {
    return buffer ? buffer->refs.load(std::memory_order_relaxed) : 0;
}

ZUVPixelBufferResult ZUVPixelBufferLockBaseAddress(ZUVPixelBufferRef buffer, uint32_t) {
    if (!buffer) return ZUVPixelBufferInvalidArgument;
    buffer->locks.fetch_add(1, std::memory_order_acq_rel);
    return ZUVPixelBufferSuccess;
}

ZUVPixelBufferResult ZUVPixelBufferUnlockBaseAddress(ZUVPixelBufferRef buffer, uint32_t) {
    if (!buffer) return ZUVPixelBufferInvalidArgument;
    int32_t current = buffer->locks.load(std::memory_order_acquire);
    do {
        if (current <= 0) return ZUVPixelBufferNotLocked;
    } while (!buffer->locks.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel));
    return ZUVPixelBufferSuccess;
}

int32_t ZUVPixelBufferIsLocked(ZUVPixelBufferRef buffer) {
    return buffer && buffer->locks.load(std::memory_order_acquire) > 0 ? 1 : 0;
}

void *ZUVPixelBufferGetBaseAddress(ZUVPixelBufferRef buffer) {
    return ZUVPixelBufferIsLocked(buffer) ? buffer->bytes : nullptr;
}

int32_t ZUVPixelBufferGetWidth(ZUVPixelBufferRef buffer) { return buffer ? buffer->width : 0; }
int32_t ZUVPixelBufferGetHeight(ZUVPixelBufferRef buffer) { return buffer ? buffer->height : 0; }
size_t ZUVPixelBufferGetBytesPerRow(ZUVPixelBufferRef buffer) { return buffer ? buffer->bytesPerRow : 0; }
size_t ZUVPixelBufferGetDataSize(ZUVPixelBufferRef buffer) {
    return buffer ? buffer->bytesPerRow * static_cast<size_t>(buffer->height) : 0;
}
uint32_t ZUVPixelBufferGetPixelFormatType(ZUVPixelBufferRef buffer) { return buffer ? buffer->pixelFormat : 0; }
