/*
 * Takes pixel buffers through creation, locking, plane queries, attachments and release. Addresses
 * are given out only while a buffer is locked, and locks are counted, so the last unlock takes the
 * address away; sizes and row lengths can be read at any time. A buffer either has memory of its
 * own, which starts zeroed, or wraps the caller's bytes and hands them back through a callback
 * when its last reference goes. Packed formats report no planes, while planar ones describe each
 * plane separately.
 */
#include "platform/media/ZUVPixelBuffer.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

// Packed rows are rounded up to 16 bytes: five RGBA pixels take 20 and get 32, three RGB pixels
// take 9 and get 16. The first plane of y420 is not padded, so 721 stays 721. An unknown format
// gives 0.
TEST(PixelBuffer, RowLengthsFollowThePixelFormat) {
    struct Case {
        uint32_t format;
        int32_t width;
        // v210 packs 6 pixels into 16 bytes and pads rows to 128 bytes, or 48 pixels. A width of
        // 1280 needs 26.7 such groups, so 27 * 128 = 3456; 1920 is exactly 40 groups, or 5120.
        size_t bytesPerRow;
    } cases[] = {
        {ZUVPixelFormat_2vuy, 1920, 3840},  {ZUVPixelFormat_2vuy, 721, 1456}, {ZUVPixelFormat_v210, 1920, 5120},
        {ZUVPixelFormat_v210, 720, 1920},   {ZUVPixelFormat_v210, 1280, 3456}, {ZUVPixelFormat_32RGBA, 5, 32},
        {ZUVPixelFormat_24RGB, 1920, 5760}, {ZUVPixelFormat_24RGB, 3, 16},     {0x61626364u, 16, 0},
        {ZUVPixelFormat_BGRA, 5, 32},     {ZUVPixelFormat_yuvs, 721, 1456}, {ZUVPixelFormat_y420, 721, 721},
        {ZUVPixelFormat_yuvu, 1920, 3840},  {ZUVPixelFormat_yuvu, 721, 1456},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ZUVPixelBufferGetDefaultBytesPerRow(c.format, c.width), c.bytesPerRow) << c.format << " " << c.width;
    }
}

TEST(PixelBuffer, BytesAreReachableOnlyWhileLocked) {
    ZUVPixelBufferRef buffer = nullptr;
    ASSERT_EQ(ZUVPixelBufferCreate(4, 3, ZUVPixelFormat_32RGBA, &buffer), ZUVPixelBufferSuccess);
    EXPECT_EQ(ZUVPixelBufferGetWidth(buffer), 4);
    EXPECT_EQ(ZUVPixelBufferGetHeight(buffer), 3);
    EXPECT_EQ(ZUVPixelBufferGetPixelFormatType(buffer), ZUVPixelFormat_32RGBA);
    EXPECT_EQ(ZUVPixelBufferGetDataSize(buffer), 48u);
    EXPECT_EQ(ZUVPixelBufferGetBaseAddress(buffer), nullptr);
    // An unlock without a lock is reported and leaves the buffer as it was.
    EXPECT_EQ(ZUVPixelBufferUnlockBaseAddress(buffer, 0), ZUVPixelBufferNotLocked);

    // A writable and a read-only lock may be held together. Each unlock passes the same flags as
    // the lock it ends.
    ASSERT_EQ(ZUVPixelBufferLockBaseAddress(buffer, 0), ZUVPixelBufferSuccess);
    ASSERT_EQ(ZUVPixelBufferLockBaseAddress(buffer, ZUVPixelBufferLock_ReadOnly), ZUVPixelBufferSuccess);
    auto *bytes = static_cast<uint8_t *>(ZUVPixelBufferGetBaseAddress(buffer));
    ASSERT_NE(bytes, nullptr);
    for (size_t i = 0; i < ZUVPixelBufferGetDataSize(buffer); ++i) ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(ZUVPixelBufferUnlockBaseAddress(buffer, ZUVPixelBufferLock_ReadOnly), ZUVPixelBufferSuccess);
    EXPECT_EQ(ZUVPixelBufferGetBaseAddress(buffer), bytes) << "one lock is still held";
    EXPECT_EQ(ZUVPixelBufferUnlockBaseAddress(buffer, 0), ZUVPixelBufferSuccess);
    EXPECT_EQ(ZUVPixelBufferGetBaseAddress(buffer), nullptr);
    ZUVPixelBufferRelease(buffer);
}

// The pages of [bytes, bytes + size) that are in memory, of those wholly inside.
std::pair<size_t, size_t> residentPages(const uint8_t *bytes, size_t size) {
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    // The start is rounded up and the end down, so that pages shared with neighbouring memory do
    // not count. With 4096-byte pages, 0x3000 bytes at 0x1010 give the range 0x2000 to 0x4000, two
    // pages.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(bytes) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(bytes) + size) & ~(page - 1);
    // A small buffer may contain no whole page. The pair 0, 0 then makes the caller's comparison
    // hold.
    if (end <= begin) return {0, 0};
    std::vector<unsigned char> pages((end - begin) / page);
    // If the query fails, none of the pages is reported as resident, so the test fails instead of
    // passing unnoticed.
    if (mincore(reinterpret_cast<void *>(begin), end - begin, pages.data()) != 0) return {0, pages.size()};
    // Only the lowest bit of each byte says whether the page is resident.
    return {size_t(std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return p & 1; })), pages.size()};
}

// Small buffers come from the allocator's pools, frame-sized ones from fresh
// mappings: both start zeroed, on a 64-byte boundary (vector loads and GL
// uploads), with every page in memory (the first frame written on air takes
// no page faults).
TEST(PixelBuffer, NewBuffersAreZeroedAndAligned) {
    const struct { int32_t width, height; uint32_t format; } cases[] = {
        {4, 3, ZUVPixelFormat_32RGBA}, {1920, 1080, ZUVPixelFormat_BGRA}, {1920, 1080, ZUVPixelFormat_y420}};
    for (const auto &c : cases) {
        for (int round = 0; round < 3; ++round) { // again after a freed buffer was written
            ZUVPixelBufferRef buffer = nullptr;
            ASSERT_EQ(ZUVPixelBufferCreate(c.width, c.height, c.format, &buffer), ZUVPixelBufferSuccess);
            ASSERT_EQ(ZUVPixelBufferLockBaseAddress(buffer, 0), ZUVPixelBufferSuccess);
            auto *bytes = static_cast<uint8_t *>(ZUVPixelBufferGetBaseAddress(buffer));
            const size_t size = ZUVPixelBufferGetDataSize(buffer);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % 64, 0u) << c.width;
            // Has to come before the bytes are counted below, because reading them would itself
            // bring the pages into memory and hide a missing one.
            const auto [resident, pages] = residentPages(bytes, size);
            EXPECT_EQ(resident, pages) << c.width;
            EXPECT_EQ(std::count(bytes, bytes + size, uint8_t(0)), std::ptrdiff_t(size)) << c.width;
            // Leaves the memory dirty before it is freed, so a later round that gets the same
            // block back would see 0xA5 if it were not cleared.
            std::fill(bytes, bytes + size, uint8_t(0xA5));
            ZUVPixelBufferUnlockBaseAddress(buffer, 0);
            ZUVPixelBufferRelease(buffer);
        }
    }
}

TEST(PixelBuffer, RefusesBadSizesAndFormats) {
    ZUVPixelBufferRef buffer = nullptr;
    EXPECT_EQ(ZUVPixelBufferCreate(0, 10, ZUVPixelFormat_2vuy, &buffer), ZUVPixelBufferInvalidArgument);
    EXPECT_EQ(ZUVPixelBufferCreate(10, -1, ZUVPixelFormat_2vuy, &buffer), ZUVPixelBufferInvalidArgument);
    // Widths have an upper limit too, well below what the type can hold.
    EXPECT_EQ(ZUVPixelBufferCreate(100000, 10, ZUVPixelFormat_2vuy, &buffer), ZUVPixelBufferInvalidArgument);
    EXPECT_EQ(ZUVPixelBufferCreate(10, 10, 0x61626364u, &buffer), ZUVPixelBufferInvalidPixelFormat);
    EXPECT_EQ(ZUVPixelBufferCreate(10, 10, ZUVPixelFormat_2vuy, nullptr), ZUVPixelBufferInvalidArgument);
    // None of the failed calls has written to the output pointer.
    EXPECT_EQ(buffer, nullptr);
    uint8_t bytes[64];
    // Ten pixels of four bytes need 40 bytes a row, one more than is offered.
    EXPECT_EQ(ZUVPixelBufferCreateWithBytes(10, 1, ZUVPixelFormat_32RGBA, bytes, 39, nullptr, nullptr, &buffer),
              ZUVPixelBufferInvalidArgument)
        << "rows shorter than the pixels need";
}

TEST(PixelBuffer, BufferOverCallerBytesCallsBackOnLastRelease) {
    struct Seen {
        int calls = 0;
        void *address = nullptr;
    } seen;
    // Two rows of 40 bytes, although eight 2vuy pixels fill only 16. The caller's row length is
    // kept as given, not replaced by the default one.
    uint8_t bytes[2 * 40] = {};
    ZUVPixelBufferRef buffer = nullptr;
    ASSERT_EQ(ZUVPixelBufferCreateWithBytes(
                  8, 2, ZUVPixelFormat_2vuy, bytes, 40,
                  [](void *context, void *address) {
                      auto *s = static_cast<Seen *>(context);
                      ++s->calls;
                      s->address = address;
                  },
                  &seen, &buffer),
              ZUVPixelBufferSuccess);
    EXPECT_EQ(ZUVPixelBufferGetBytesPerRow(buffer), 40u);
    EXPECT_EQ(ZUVPixelBufferRetain(buffer), buffer);
    EXPECT_EQ(ZUVPixelBufferGetRetainCount(buffer), 2);
    ZUVPixelBufferRelease(buffer);
    // One reference is left, so the bytes still belong to the buffer and the callback must not
    // have run.
    EXPECT_EQ(seen.calls, 0);
    {
        // The lock lasts as long as this object; the end of the block releases it, which the check
        // after it relies on.
        zuv::media::PixelBufferLock lock(buffer);
        EXPECT_EQ(lock.bytes(), bytes);
    }
    EXPECT_FALSE(ZUVPixelBufferIsLocked(buffer));
    ZUVPixelBufferRelease(buffer);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.address, bytes);
}

TEST(PixelBuffer, FourByteAndYuvsFormatsAndTwoPlanes) {
    EXPECT_EQ(ZUVPixelBufferGetDefaultBytesPerRow(ZUVPixelFormat_BGRA, 5), 32u);
    EXPECT_EQ(ZUVPixelBufferGetDefaultBytesPerRow(ZUVPixelFormat_ABGR, 4), 16u);
    EXPECT_EQ(ZUVPixelBufferGetDefaultBytesPerRow(ZUVPixelFormat_yuvs, 721), 1456u);

    // Four luma rows of 8 bytes and two chroma rows of 8 bytes. The chroma width of 4 counts pairs
    // of Cb and Cr, so each row is 4 * 2 bytes long.
    uint8_t luma[4 * 8] = {}, chroma[4 * 4] = {};
    void *const planes[2] = {luma, chroma};
    const int32_t widths[2] = {8, 4}, heights[2] = {4, 2};
    const size_t rows[2] = {8, 8};
    struct Released {
        int count = 0;
        void *base = nullptr;
    } released;
    ZUVPixelBufferRef buffer = nullptr;
    // The planes are two separate arrays, so the data size checked below is the sum of both, 32 +
    // 16 = 48, and not a distance between addresses.
    ASSERT_EQ(ZUVPixelBufferCreateWithPlanarBytes(
                  8, 4, ZUVPixelFormat_420v, 2, planes, widths, heights, rows,
                  [](void *context, void *base) {
                      auto *record = static_cast<Released *>(context);
                      ++record->count;
                      record->base = base;
                  },
                  &released, &buffer),
              ZUVPixelBufferSuccess);
    EXPECT_TRUE(ZUVPixelBufferIsPlanar(buffer));
    EXPECT_EQ(ZUVPixelBufferGetPlaneCount(buffer), 2u);
    EXPECT_EQ(ZUVPixelBufferGetDataSize(buffer), 8u * 4 + 8u * 2);
    EXPECT_EQ(ZUVPixelBufferGetBaseAddressOfPlane(buffer, 1), nullptr) << "not locked";
    {
        zuv::media::PixelBufferLock lock(buffer);
        EXPECT_EQ(ZUVPixelBufferGetBaseAddressOfPlane(buffer, 1), chroma);
        // A plane index past the end gives null even under a lock.
        EXPECT_EQ(ZUVPixelBufferGetBaseAddressOfPlane(buffer, 2), nullptr);
    }
    // Plane sizes and row lengths need no lock; only addresses do.
    EXPECT_EQ(ZUVPixelBufferGetWidthOfPlane(buffer, 1), 4);
    EXPECT_EQ(ZUVPixelBufferGetBytesPerRowOfPlane(buffer, 0), 8u);
    ZUVPixelBufferRelease(buffer);
    EXPECT_EQ(released.count, 1);
    EXPECT_EQ(released.base, luma) << "the callback gets the first plane";

    // At a width of 8 the chroma plane has to be 4 wide, so 8 is refused.
    const int32_t wrongWidths[2] = {8, 8};
    EXPECT_EQ(ZUVPixelBufferCreateWithPlanarBytes(8, 4, ZUVPixelFormat_420v, 2, planes, wrongWidths, heights, rows,
                                                  nullptr, nullptr, &buffer),
              ZUVPixelBufferInvalidArgument);
    // 2vuy is a packed format, so the format is refused before its planes could mean anything.
    EXPECT_EQ(ZUVPixelBufferCreateWithPlanarBytes(8, 4, ZUVPixelFormat_2vuy, 2, planes, widths, heights, rows,
                                                  nullptr, nullptr, &buffer),
              ZUVPixelBufferInvalidPixelFormat);
}

TEST(PixelBuffer, AttachmentsAreRetainedUntilReplaced) {
    ZUVPixelBufferRef buffer = nullptr;
    ASSERT_EQ(ZUVPixelBufferCreate(4, 4, ZUVPixelFormat_BGRA, &buffer), ZUVPixelBufferSuccess);
    ZUVValueRef two = zuv::createValueRef(zuv::Value(int32_t(2)));
    ZUVPixelBufferSetAttachment(buffer, kZUVImageBufferFieldCountKey, two);
    // The buffer holds its own reference to the attachment, so the value can still be read after
    // this release.
    ZUVValueRelease(two);
    const zuv::Value *fields = zuv::valueOf(ZUVPixelBufferGetAttachment(buffer, kZUVImageBufferFieldCountKey));
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(fields->toInteger(), 2);
    // Setting null removes the attachment.
    ZUVPixelBufferSetAttachment(buffer, kZUVImageBufferFieldCountKey, nullptr);
    EXPECT_EQ(ZUVPixelBufferGetAttachment(buffer, kZUVImageBufferFieldCountKey), nullptr);
    ZUVPixelBufferRelease(buffer);
}
TEST(PixelBuffer, PlanarFormatsKeepTheirPlanesInOneAllocation) {
    struct Case {
        uint32_t format;
        size_t planes;
        int32_t width[3], height[3];
        // Each offset is the end of the plane before it. For y420, 1920 * 1080 = 2073600, and 960
        // * 540 more gives 2592000. Odd sizes round chroma up: 5 x 3 in 420v has 3 x 2 pairs, 6
        // bytes a row, starting at 5 * 3 = 15.
        size_t bytesPerRow[3], offset[3];
    } cases[] = {
        {ZUVPixelFormat_y420, 3, {1920, 960, 960}, {1080, 540, 540}, {1920, 960, 960}, {0, 2073600, 2592000}},
        {ZUVPixelFormat_420v, 2, {5, 3}, {3, 2}, {5, 6}, {0, 15}},
    };
    for (const auto &c : cases) {
        ZUVPixelBufferRef buffer = nullptr;
        // The first plane has the full size of the picture, so its entries serve as the buffer's
        // width and height.
        ASSERT_EQ(ZUVPixelBufferCreate(c.width[0], c.height[0], c.format, &buffer), ZUVPixelBufferSuccess);
        ASSERT_EQ(ZUVPixelBufferGetPlaneCount(buffer), c.planes);
        EXPECT_EQ(ZUVPixelBufferGetBaseAddressOfPlane(buffer, 0), nullptr) << "not locked";
        {
            zuv::media::PixelBufferLock lock(buffer);
            size_t total = 0;
            for (size_t p = 0; p < c.planes; ++p) {
                EXPECT_EQ(ZUVPixelBufferGetWidthOfPlane(buffer, p), c.width[p]);
                EXPECT_EQ(ZUVPixelBufferGetHeightOfPlane(buffer, p), c.height[p]);
                EXPECT_EQ(ZUVPixelBufferGetBytesPerRowOfPlane(buffer, p), c.bytesPerRow[p]);
                EXPECT_EQ(static_cast<uint8_t *>(ZUVPixelBufferGetBaseAddressOfPlane(buffer, p)),
                          lock.bytes() + c.offset[p]);
                // Overwritten on each pass, so it ends as the end of the last plane: 15 + 6 * 2 =
                // 27 for the small case. The data size must equal it, with nothing after the
                // planes.
                total = c.offset[p] + c.bytesPerRow[p] * size_t(c.height[p]);
            }
            EXPECT_EQ(ZUVPixelBufferGetDataSize(buffer), total);
            // The plane count is the first index out of range; it yields null and 0, not an error.
            EXPECT_EQ(ZUVPixelBufferGetBaseAddressOfPlane(buffer, c.planes), nullptr);
            EXPECT_EQ(ZUVPixelBufferGetBytesPerRowOfPlane(buffer, c.planes), 0u);
        }
        ZUVPixelBufferRelease(buffer);
    }
    ZUVPixelBufferRef packed = nullptr;
    ASSERT_EQ(ZUVPixelBufferCreate(4, 2, ZUVPixelFormat_BGRA, &packed), ZUVPixelBufferSuccess);
    // A packed format counts no planes at all, so even index 0 is out of range and its width is 0.
    EXPECT_EQ(ZUVPixelBufferGetPlaneCount(packed), 0u);
    EXPECT_EQ(ZUVPixelBufferGetWidthOfPlane(packed, 0), 0);
    ZUVPixelBufferRelease(packed);
    uint8_t bytes[64];
    // Wrapping a single block of bytes is refused for planar formats, as one row length cannot
    // describe several planes.
    EXPECT_EQ(ZUVPixelBufferCreateWithBytes(4, 2, ZUVPixelFormat_y420, bytes, 4, nullptr, nullptr, &packed),
              ZUVPixelBufferInvalidPixelFormat);
}
