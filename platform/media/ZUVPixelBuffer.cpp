/*
 * Implements a reference-counted image buffer behind a C-style handle. The create functions
 * validate size, format and row length and hand out a buffer with one reference, over zeroed
 * memory of its own or over the caller's bytes, which are not copied. The last release frees the
 * memory or calls the caller's callback. Pixel addresses are given out only while the lock count
 * is above zero, whereas sizes and formats can be asked for at any time. Packed formats are
 * described by the buffer's own fields, planar ones also by a plane table, and attachments have a
 * mutex of their own.
 */
#include "platform/media/ZUVPixelBuffer.h"

#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

const char *const kZUVImageBufferPixelAspectRatioHorizontalSpacingKey = "HorizontalSpacing";
const char *const kZUVImageBufferPixelAspectRatioVerticalSpacingKey = "VerticalSpacing";
// The same texts as the format description's extensions, so that a description
// made for a picture can take them over.
const char *const kZUVImageBufferFieldCountKey = "FieldCount";
const char *const kZUVImageBufferFieldDetailKey = "FieldDetail";
const char *const kZUVImageBufferFieldDetailTemporalTopFirst = "TemporalTopFirst";
const char *const kZUVImageBufferFieldDetailTemporalBottomFirst = "TemporalBottomFirst";
const char *const kZUVImageBufferPixelAspectRatioKey = "PixelAspectRatio";

namespace {
// Describes a part of the buffer's memory and does not own it; nothing is freed through a plane.
struct Plane {
    uint8_t *bytes = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    size_t bytesPerRow = 0;
};
// Enough for y420, which has one luma and two chroma planes. layOutPlanes writes without a bounds
// check, so a format with more planes needs a larger value here.
constexpr size_t kMaxPlanes = 3;
} // namespace

struct ZUVPixelBuffer {
    // Starts at one: the reference the create functions hand to their caller.
    std::atomic<int32_t> refs{1};
    // A count, not an exclusion: several holders may have the buffer locked at once, and each has
    // to unlock it.
    std::atomic<int32_t> locks{0};
    int32_t width = 0;
    int32_t height = 0;
    uint32_t pixelFormat = 0;
    // For a planar buffer this and `bytes` repeat the values of plane 0.
    size_t bytesPerRow = 0;
    uint8_t *bytes = nullptr;
    void *allocation = nullptr; // what the buffer frees, when it owns its bytes
    bool ownsBytes = false;
    ZUVPixelBufferReleaseBytesCallback releaseCallback = nullptr;
    void *releaseContext = nullptr;
    size_t planeCount = 0; // 0: one plane, described above
    // Only the entries below planeCount are filled in.
    Plane planes[kMaxPlanes];
    std::mutex attachmentMutex;
    // Keyed by the text, so two different pointers to equal key strings find the same entry. The
    // map holds one reference to each value and no null values.
    std::map<std::string, ZUVValueRef> attachments;

    // Gives back the attachments' references only. The pixel memory is dealt with in
    // ZUVPixelBufferRelease, which has to run before the delete.
    ~ZUVPixelBuffer() {
        for (auto &entry : attachments)
            ZUVValueRelease(entry.second);
    }
};

namespace {
constexpr size_t kRowAlignment = 16;
constexpr size_t kBufferAlignment = 64;

// Works for multiples that are no power of two as well: 30 rounded up to 16 is 45 / 16 * 16 = 32.
size_t roundUp(size_t value, size_t multiple) { return (value + multiple - 1) / multiple * multiple; }

bool isPlanarFormat(uint32_t format) { return format == ZUVPixelFormat_y420 || format == ZUVPixelFormat_420v; }

// A format added here also needs a case in minimumBytesPerRow, otherwise its row length comes out
// as 0.
bool isKnownFormat(uint32_t format) {
    return format == ZUVPixelFormat_24RGB || format == ZUVPixelFormat_32RGBA || format == ZUVPixelFormat_2vuy ||
           format == ZUVPixelFormat_v210 || format == ZUVPixelFormat_BGRA || format == ZUVPixelFormat_ABGR ||
           format == ZUVPixelFormat_yuvs || format == ZUVPixelFormat_yuvu || isPlanarFormat(format);
}

// The planes of a planar format, one after the other without padding over one
// allocation starting at `bytes`; answers their total size.
size_t layOutPlanes(uint32_t format, int32_t width, int32_t height, uint8_t *bytes, Plane planes[kMaxPlanes],
                    size_t &planeCount) {
    // Run twice by ZUVPixelBufferCreate: first with null bytes to learn the size, then with the
    // real address to fill in the planes. Both runs do the same arithmetic, so the planes fit the
    // allocation.
    size_t offset = 0;
    planeCount = 0;
    const auto plane = [&](int32_t w, int32_t h, size_t bytesPerRow) {
        planes[planeCount++] = Plane{bytes ? bytes + offset : nullptr, w, h, bytesPerRow};
        offset += bytesPerRow * size_t(h);
    };
    plane(width, height, size_t(width));
    if (format == ZUVPixelFormat_y420) {
        // Two separate chroma planes at half size: 4 x 2 pixels take 8 + 2 + 2 = 12 bytes.
        plane(width / 2, height / 2, size_t(width / 2));
        plane(width / 2, height / 2, size_t(width / 2));
    } else {
        // One chroma plane of interleaved pairs, rounded up for odd sizes: 5 x 3 pixels take 15
        // bytes of luma and 2 rows of 3 pairs, 27 bytes in all.
        // ZUVPixelBufferCreateWithPlanarBytes expects the same rounding.
        plane((width + 1) / 2, (height + 1) / 2, size_t((width + 1) / 2) * 2);
    }
    return offset;
}

// Sizes up to what a 32-bit frame size can describe; larger images are refused.
constexpr int32_t kMaxDimension = 16384;

// Callers rely on this before multiplying: at four bytes a pixel the largest image is 16,384 x
// 16,384 x 4, one GiB.
bool validSize(int32_t width, int32_t height) {
    return width > 0 && height > 0 && width <= kMaxDimension && height <= kMaxDimension;
}


// The bytes that one row of pixels needs without padding (0 for unknown formats).
size_t minimumBytesPerRow(uint32_t pixelFormat, size_t width) {
    // The 2vuy and yuvs kinds store pixel pairs in 4 bytes, so a width of 5 needs 3 pairs, 12
    // bytes. v210 stores 6 pixels in 16 bytes, so a width of 7 needs 32. For planar formats this
    // is the luma row alone.
    switch (pixelFormat) {
    case ZUVPixelFormat_24RGB: return width * 3;
    case ZUVPixelFormat_32RGBA:
    case ZUVPixelFormat_BGRA:
    case ZUVPixelFormat_ABGR: return width * 4;
    case ZUVPixelFormat_2vuy:
    case ZUVPixelFormat_yuvs:
    case ZUVPixelFormat_yuvu: return (width + 1) / 2 * 4;
    case ZUVPixelFormat_y420:
    case ZUVPixelFormat_420v: return width;
    case ZUVPixelFormat_v210: return (width + 5) / 6 * 16;
    default: return 0;
    }
}

// Faults a new buffer's pages in now, in one call where the kernel can: a
// frame first written while on air would otherwise take a fault a page then.
void populate(void *allocation, size_t size) {
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    // Rounds inwards, so only pages lying wholly inside the allocation are touched. With 4096-byte
    // pages, 10,000 bytes at address 4112 give the range 8192 to 12,288, one page. The masks rely
    // on the page size being a power of two.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(allocation) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(allocation) + size) & ~(page - 1);
    if (end <= begin) return;
#ifdef MADV_POPULATE_WRITE
    // The constant may be known when building while the running kernel refuses it; any failure
    // falls through to the loop.
    if (madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE) == 0) return;
#endif
    // One write per page is enough to bring it in, and volatile keeps the compiler from dropping
    // it. It writes zeros over calloc's zeros, so this must run before the buffer holds pixels.
    for (uintptr_t at = begin; at < end; at += page) *reinterpret_cast<volatile uint8_t *>(at) = 0;
}
} // namespace

size_t ZUVPixelBufferGetDefaultBytesPerRow(uint32_t pixelFormat, int32_t width) {
    // Zero stands for a width out of range; an unknown format also ends up as 0 below.
    if (width < 1 || width > kMaxDimension) return 0;
    const auto w = static_cast<size_t>(width);
    // Rows of v210 are padded to whole blocks of 48 pixels in 128 bytes: 1280 pixels take 27
    // blocks, 3456 bytes.
    if (pixelFormat == ZUVPixelFormat_v210) return (w + 47) / 48 * 128;
    // No padding, to agree with the planes that layOutPlanes places.
    if (isPlanarFormat(pixelFormat)) return w;
    // A 24-bit row of 5 pixels needs 15 bytes and gets 16.
    return roundUp(minimumBytesPerRow(pixelFormat, w), kRowAlignment);
}

ZUVPixelBufferResult ZUVPixelBufferCreate(int32_t width, int32_t height, uint32_t pixelFormat,
                                          ZUVPixelBufferRef *outBuffer) {
    // On every failure *outBuffer is left as it was, so callers must go by the result.
    if (!outBuffer || !validSize(width, height)) return ZUVPixelBufferInvalidArgument;
    if (!isKnownFormat(pixelFormat)) return ZUVPixelBufferInvalidPixelFormat;
    const size_t bytesPerRow = ZUVPixelBufferGetDefaultBytesPerRow(pixelFormat, width);
    // Used for measuring only; the buffer's own table is filled once the address is known.
    Plane planes[kMaxPlanes];
    size_t planeCount = 0;
    const size_t dataSize = isPlanarFormat(pixelFormat)
                                ? layOutPlanes(pixelFormat, width, height, nullptr, planes, planeCount)
                                : bytesPerRow * static_cast<size_t>(height);
    const size_t size = roundUp(dataSize, kBufferAlignment);
    // Zeroed by calloc: a frame-sized allocation is mapped fresh from the
    // system, zeroed already, and only needs its pages present.
    void *allocation = std::calloc(1, size + kBufferAlignment - 1);
    // Created only when the pixel memory was obtained. The nothrow form turns a failure into the
    // result code instead of an exception.
    auto *buffer = allocation ? new (std::nothrow) ZUVPixelBuffer : nullptr;
    if (!buffer) {
        // Covers both failures, as freeing null does nothing.
        std::free(allocation);
        return ZUVPixelBufferAllocationFailed;
    }
    // Moves up to the next multiple of 64: an address 16 past one moves by 48. The outer remainder
    // makes an aligned address move by 0 instead of 64, and the 63 spare bytes make room for the
    // largest shift.
    auto *bytes = static_cast<uint8_t *>(allocation) +
                  (kBufferAlignment - reinterpret_cast<uintptr_t>(allocation) % kBufferAlignment) % kBufferAlignment;
    populate(allocation, size + kBufferAlignment - 1);
    if (isPlanarFormat(pixelFormat)) layOutPlanes(pixelFormat, width, height, bytes, buffer->planes, buffer->planeCount);
    buffer->width = width;
    buffer->height = height;
    buffer->pixelFormat = pixelFormat;
    buffer->bytesPerRow = bytesPerRow;
    buffer->bytes = bytes;
    // Kept beside `bytes` because free() needs the address calloc returned, not the aligned one.
    buffer->allocation = allocation;
    buffer->ownsBytes = true;
    *outBuffer = buffer;
    return ZUVPixelBufferSuccess;
}

ZUVPixelBufferResult ZUVPixelBufferCreateWithBytes(int32_t width, int32_t height, uint32_t pixelFormat,
                                                   void *baseAddress, size_t bytesPerRow,
                                                   ZUVPixelBufferReleaseBytesCallback releaseCallback,
                                                   void *releaseContext, ZUVPixelBufferRef *outBuffer) {
    // The bytes must stay valid until the release callback runs. If creation fails the callback is
    // not called, and the memory remains the caller's concern.
    if (!outBuffer || !baseAddress || !validSize(width, height)) return ZUVPixelBufferInvalidArgument;
    // Planar formats are refused because a single address and row length cannot describe their
    // planes.
    if (!isKnownFormat(pixelFormat) || isPlanarFormat(pixelFormat)) return ZUVPixelBufferInvalidPixelFormat;
    // Longer rows are accepted as padding, and no alignment is demanded of the caller's memory.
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

ZUVPixelBufferResult ZUVPixelBufferCreateWithPlanarBytes(
    int32_t width, int32_t height, uint32_t pixelFormat, size_t planeCount, void *const planeBaseAddresses[],
    const int32_t planeWidths[], const int32_t planeHeights[], const size_t planeBytesPerRow[],
    ZUVPixelBufferReleaseBytesCallback releaseCallback, void *releaseContext, ZUVPixelBufferRef *outBuffer) {
    if (!outBuffer || !planeBaseAddresses || !planeWidths || !planeHeights || !planeBytesPerRow ||
        !validSize(width, height))
        return ZUVPixelBufferInvalidArgument;
    if (pixelFormat != ZUVPixelFormat_420v) return ZUVPixelBufferInvalidPixelFormat;
    // Must hold before the loop below, which indexes tables of two entries.
    if (planeCount != 2) return ZUVPixelBufferInvalidArgument;
    // Luma one byte a pixel; chroma two bytes (Cb, Cr) a pixel pair at half size.
    const int32_t expectedWidths[2] = {width, (width + 1) / 2};
    const int32_t expectedHeights[2] = {height, (height + 1) / 2};
    // Everything is checked before the buffer is created. A 1920 x 1080 picture needs a chroma
    // plane of 960 x 540 with rows of at least 960 * 2 = 1920 bytes.
    for (size_t i = 0; i < planeCount; ++i) {
        if (!planeBaseAddresses[i] || planeWidths[i] != expectedWidths[i] || planeHeights[i] != expectedHeights[i] ||
            planeBytesPerRow[i] < static_cast<size_t>(planeWidths[i]) * (i == 0 ? 1 : 2))
            return ZUVPixelBufferInvalidArgument;
    }
    auto *buffer = new (std::nothrow) ZUVPixelBuffer;
    if (!buffer) return ZUVPixelBufferAllocationFailed;
    buffer->width = width;
    buffer->height = height;
    buffer->pixelFormat = pixelFormat;
    // Plane 0's address is also what the release callback receives; it is called once for the
    // buffer, not once per plane.
    buffer->bytes = static_cast<uint8_t *>(planeBaseAddresses[0]);
    buffer->bytesPerRow = planeBytesPerRow[0];
    buffer->planeCount = planeCount;
    for (size_t i = 0; i < planeCount; ++i)
        buffer->planes[i] = Plane{static_cast<uint8_t *>(planeBaseAddresses[i]), planeWidths[i], planeHeights[i],
                                  planeBytesPerRow[i]};
    buffer->releaseCallback = releaseCallback;
    buffer->releaseContext = releaseContext;
    *outBuffer = buffer;
    return ZUVPixelBufferSuccess;
}

ZUVPixelBufferRef ZUVPixelBufferRetain(ZUVPixelBufferRef buffer) {
    // Relaxed order is enough, since the caller must already hold a reference and nothing is read
    // on the strength of the new count.
    if (buffer) buffer->refs.fetch_add(1, std::memory_order_relaxed);
    return buffer;
}

void ZUVPixelBufferRelease(ZUVPixelBufferRef buffer) {
    // fetch_sub answers the count before the subtraction, so 1 marks the last reference. The
    // acquire and release order makes the other threads' writes visible before the memory goes.
    if (!buffer || buffer->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // The two ways exclude each other: own memory is freed, foreign memory goes back through the
    // callback, and without a callback it is left alone. The lock count is not consulted.
    if (buffer->ownsBytes) std::free(buffer->allocation);
    else if (buffer->releaseCallback) buffer->releaseCallback(buffer->releaseContext, buffer->bytes);
    delete buffer;
}

int32_t ZUVPixelBufferGetRetainCount(ZUVPixelBufferRef buffer) {
    return buffer ? buffer->refs.load(std::memory_order_relaxed) : 0;
}

// The second parameter is ignored. Each successful call has to be matched by one unlock.
ZUVPixelBufferResult ZUVPixelBufferLockBaseAddress(ZUVPixelBufferRef buffer, uint32_t) {
    if (!buffer) return ZUVPixelBufferInvalidArgument;
    buffer->locks.fetch_add(1, std::memory_order_acq_rel);
    return ZUVPixelBufferSuccess;
}

ZUVPixelBufferResult ZUVPixelBufferUnlockBaseAddress(ZUVPixelBufferRef buffer, uint32_t) {
    if (!buffer) return ZUVPixelBufferInvalidArgument;
    // Decrements only from a positive count, which a plain fetch_sub could not ensure when two
    // threads unlock at once. A failed exchange reloads `current`, so the test is repeated with
    // the new value.
    int32_t current = buffer->locks.load(std::memory_order_acquire);
    do {
        if (current <= 0) return ZUVPixelBufferNotLocked;
    } while (!buffer->locks.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel));
    return ZUVPixelBufferSuccess;
}

int32_t ZUVPixelBufferIsLocked(ZUVPixelBufferRef buffer) {
    return buffer && buffer->locks.load(std::memory_order_acquire) > 0 ? 1 : 0;
}

// Null unless the buffer is locked at this moment, so callers lock first and use the address only
// until they unlock.
void *ZUVPixelBufferGetBaseAddress(ZUVPixelBufferRef buffer) {
    return ZUVPixelBufferIsLocked(buffer) ? buffer->bytes : nullptr;
}

int32_t ZUVPixelBufferGetWidth(ZUVPixelBufferRef buffer) { return buffer ? buffer->width : 0; }
int32_t ZUVPixelBufferGetHeight(ZUVPixelBufferRef buffer) { return buffer ? buffer->height : 0; }
size_t ZUVPixelBufferGetBytesPerRow(ZUVPixelBufferRef buffer) { return buffer ? buffer->bytesPerRow : 0; }
// Counts row padding, but not the rounding and alignment bytes of the buffer's own allocation.
size_t ZUVPixelBufferGetDataSize(ZUVPixelBufferRef buffer) {
    if (!buffer) return 0;
    if (buffer->planeCount == 0) return buffer->bytesPerRow * static_cast<size_t>(buffer->height);
    size_t size = 0;
    for (size_t i = 0; i < buffer->planeCount; ++i)
        size += buffer->planes[i].bytesPerRow * static_cast<size_t>(buffer->planes[i].height);
    return size;
}
uint32_t ZUVPixelBufferGetPixelFormatType(ZUVPixelBufferRef buffer) { return buffer ? buffer->pixelFormat : 0; }

namespace {
// A packed buffer has a plane count of 0, so every index gives null here and the per-plane getters
// answer 0 or null for it.
const Plane *planeOf(ZUVPixelBufferRef buffer, size_t plane) {
    return buffer && plane < buffer->planeCount ? &buffer->planes[plane] : nullptr;
}
} // namespace

int ZUVPixelBufferIsPlanar(ZUVPixelBufferRef buffer) { return buffer && buffer->planeCount > 0 ? 1 : 0; }
size_t ZUVPixelBufferGetPlaneCount(ZUVPixelBufferRef buffer) { return buffer ? buffer->planeCount : 0; }
void *ZUVPixelBufferGetBaseAddressOfPlane(ZUVPixelBufferRef buffer, size_t plane) {
    const Plane *found = planeOf(buffer, plane);
    // Needs the lock just like the whole buffer's address, while the plane's sizes do not.
    return found && ZUVPixelBufferIsLocked(buffer) ? found->bytes : nullptr;
}
int32_t ZUVPixelBufferGetWidthOfPlane(ZUVPixelBufferRef buffer, size_t plane) {
    const Plane *found = planeOf(buffer, plane);
    return found ? found->width : 0;
}
int32_t ZUVPixelBufferGetHeightOfPlane(ZUVPixelBufferRef buffer, size_t plane) {
    const Plane *found = planeOf(buffer, plane);
    return found ? found->height : 0;
}
size_t ZUVPixelBufferGetBytesPerRowOfPlane(ZUVPixelBufferRef buffer, size_t plane) {
    const Plane *found = planeOf(buffer, plane);
    return found ? found->bytesPerRow : 0;
}

void ZUVPixelBufferSetAttachment(ZUVPixelBufferRef buffer, const char *key, ZUVValueRef value) {
    if (!buffer || !key) return;
    // Retained before the old value is released: when the same value is set again, the release
    // could otherwise drop its last reference.
    if (value) ZUVValueRetain(value);
    std::lock_guard lock(buffer->attachmentMutex);
    auto found = buffer->attachments.find(key);
    if (found != buffer->attachments.end()) {
        ZUVValueRelease(found->second);
        buffer->attachments.erase(found);
    }
    // A null value has only removed the entry by now. The map takes over the reference retained
    // above.
    if (value) buffer->attachments.emplace(key, value);
}

// The value is returned without an extra reference. Replacing the attachment or destroying the
// buffer gives up the map's reference, so a caller that keeps the value longer has to retain it.
ZUVValueRef ZUVPixelBufferGetAttachment(ZUVPixelBufferRef buffer, const char *key) {
    if (!buffer || !key) return nullptr;
    std::lock_guard lock(buffer->attachmentMutex);
    auto found = buffer->attachments.find(key);
    return found == buffer->attachments.end() ? nullptr : found->second;
}
