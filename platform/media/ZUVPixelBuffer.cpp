#include "ZUVPixelBuffer.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

const char *const kZUVImageBufferPixelAspectRatioHorizontalSpacingKey = "HorizontalSpacing";
const char *const kZUVImageBufferPixelAspectRatioVerticalSpacingKey = "VerticalSpacing";

namespace {
struct Plane {
    size_t offset = 0;
    int32_t width = 0, height = 0;
    size_t bytesPerRow = 0;
};
constexpr size_t kMaxPlanes = 3;
} // namespace

struct ZUVPixelBuffer {
    std::atomic<int32_t> refs{1};
    std::atomic<int32_t> locks{0};
    int32_t width = 0;
    int32_t height = 0;
    uint32_t pixelFormat = 0;
    size_t bytesPerRow = 0;
    uint8_t *bytes = nullptr;
    size_t dataSize = 0;
    size_t planeCount = 0;
    Plane planes[kMaxPlanes];
    bool ownsBytes = false;
    ZUVPixelBufferReleaseBytesCallback releaseCallback = nullptr;
    void *releaseContext = nullptr;
};

namespace {
constexpr size_t kRowAlignment = 16;
constexpr size_t kBufferAlignment = 64;

size_t roundUp(size_t value, size_t multiple) { return (value + multiple - 1) / multiple * multiple; }

bool isPlanarFormat(uint32_t format) { return format == ZUVPixelFormat_y420 || format == ZUVPixelFormat_420v; }

bool isKnownFormat(uint32_t format) {
    return format == ZUVPixelFormat_24RGB || format == ZUVPixelFormat_32ARGB || format == ZUVPixelFormat_32BGRA ||
           format == ZUVPixelFormat_2vuy || format == ZUVPixelFormat_yuvs || format == ZUVPixelFormat_v210 ||
           isPlanarFormat(format);
}

// The planes of a planar format, one after the other without padding; answers their total size.
size_t layOutPlanes(uint32_t format, int32_t width, int32_t height, ZUVPixelBuffer &buffer) {
    const auto plane = [&](int32_t w, int32_t h, size_t bytesPerRow) {
        size_t offset = 0;
        if (buffer.planeCount > 0) {
            const Plane &last = buffer.planes[buffer.planeCount - 1];
            offset = last.offset + last.bytesPerRow * size_t(last.height);
        }
        buffer.planes[buffer.planeCount++] = Plane{offset, w, h, bytesPerRow};
    };
    plane(width, height, size_t(width));
    if (format == ZUVPixelFormat_y420) {
        plane(width / 2, height / 2, size_t(width / 2));
        plane(width / 2, height / 2, size_t(width / 2));
    } else {
        plane((width + 1) / 2, (height + 1) / 2, size_t((width + 1) / 2) * 2);
    }
    const Plane &last = buffer.planes[buffer.planeCount - 1];
    return last.offset + last.bytesPerRow * size_t(last.height);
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
    case ZUVPixelFormat_32ARGB:
    case ZUVPixelFormat_32BGRA: return width * 4;
    case ZUVPixelFormat_2vuy:
    case ZUVPixelFormat_yuvs: return (width + 1) / 2 * 4;
    case ZUVPixelFormat_y420:
    case ZUVPixelFormat_420v: return width;
    case ZUVPixelFormat_v210: return (width + 5) / 6 * 16;
    default: return 0;
    }
}
} // namespace

size_t ZUVPixelBufferGetDefaultBytesPerRow(uint32_t pixelFormat, int32_t width) {
    if (width < 1 || width > kMaxDimension) return 0;
    const auto w = static_cast<size_t>(width);
    if (pixelFormat == ZUVPixelFormat_v210) return (w + 47) / 48 * 128;
    if (isPlanarFormat(pixelFormat)) return w;
    return roundUp(minimumBytesPerRow(pixelFormat, w), kRowAlignment);
}

ZUVPixelBufferResult ZUVPixelBufferCreate(int32_t width, int32_t height, uint32_t pixelFormat,
                                          ZUVPixelBufferRef *outBuffer) {
    if (!outBuffer || !validSize(width, height)) return ZUVPixelBufferInvalidArgument;
    if (!isKnownFormat(pixelFormat)) return ZUVPixelBufferInvalidPixelFormat;
    const size_t bytesPerRow = ZUVPixelBufferGetDefaultBytesPerRow(pixelFormat, width);
    ZUVPixelBuffer layout;
    const size_t dataSize = isPlanarFormat(pixelFormat) ? layOutPlanes(pixelFormat, width, height, layout)
                                                        : bytesPerRow * static_cast<size_t>(height);
    const size_t size = roundUp(dataSize, kBufferAlignment);
    auto *bytes = static_cast<uint8_t *>(std::aligned_alloc(kBufferAlignment, size));
    auto *buffer = bytes ? new (std::nothrow) ZUVPixelBuffer : nullptr;
    if (!buffer) {
        std::free(bytes);
        return ZUVPixelBufferAllocationFailed;
    }
    std::memset(bytes, 0, size);
    buffer->dataSize = dataSize;
    buffer->planeCount = layout.planeCount;
    std::memcpy(buffer->planes, layout.planes, sizeof layout.planes);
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
    if (!isKnownFormat(pixelFormat) || isPlanarFormat(pixelFormat)) return ZUVPixelBufferInvalidPixelFormat;
    if (bytesPerRow < minimumBytesPerRow(pixelFormat, static_cast<size_t>(width))) return ZUVPixelBufferInvalidArgument;
    auto *buffer = new (std::nothrow) ZUVPixelBuffer;
    if (!buffer) return ZUVPixelBufferAllocationFailed;
    buffer->width = width;
    buffer->height = height;
    buffer->pixelFormat = pixelFormat;
    buffer->bytesPerRow = bytesPerRow;
    buffer->bytes = static_cast<uint8_t *>(baseAddress);
    buffer->dataSize = bytesPerRow * static_cast<size_t>(height);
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
size_t ZUVPixelBufferGetDataSize(ZUVPixelBufferRef buffer) { return buffer ? buffer->dataSize : 0; }
uint32_t ZUVPixelBufferGetPixelFormatType(ZUVPixelBufferRef buffer) { return buffer ? buffer->pixelFormat : 0; }

size_t ZUVPixelBufferGetPlaneCount(ZUVPixelBufferRef buffer) { return buffer ? buffer->planeCount : 0; }

namespace {
const Plane *planeOf(ZUVPixelBufferRef buffer, size_t plane) {
    return buffer && plane < buffer->planeCount ? &buffer->planes[plane] : nullptr;
}
} // namespace

void *ZUVPixelBufferGetBaseAddressOfPlane(ZUVPixelBufferRef buffer, size_t plane) {
    const Plane *p = planeOf(buffer, plane);
    return p && ZUVPixelBufferIsLocked(buffer) ? buffer->bytes + p->offset : nullptr;
}
int32_t ZUVPixelBufferGetWidthOfPlane(ZUVPixelBufferRef buffer, size_t plane) {
    const Plane *p = planeOf(buffer, plane);
    return p ? p->width : 0;
}
int32_t ZUVPixelBufferGetHeightOfPlane(ZUVPixelBufferRef buffer, size_t plane) {
    const Plane *p = planeOf(buffer, plane);
    return p ? p->height : 0;
}
size_t ZUVPixelBufferGetBytesPerRowOfPlane(ZUVPixelBufferRef buffer, size_t plane) {
    const Plane *p = planeOf(buffer, plane);
    return p ? p->bytesPerRow : 0;
}
