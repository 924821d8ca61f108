#include "ZUVPixelBuffer.h"

#include <gtest/gtest.h>

TEST(PixelBuffer, RowLengthsFollowThePixelFormat) {
    struct Case {
        uint32_t format;
        int32_t width;
        size_t bytesPerRow;
    } cases[] = {
        {ZUVPixelFormat_2vuy, 1920, 3840},  {ZUVPixelFormat_2vuy, 721, 1456}, {ZUVPixelFormat_v210, 1920, 5120},
        {ZUVPixelFormat_v210, 720, 1920},   {ZUVPixelFormat_v210, 1280, 3456}, {ZUVPixelFormat_32RGBA, 5, 32},
        {ZUVPixelFormat_24RGB, 1920, 5760}, {ZUVPixelFormat_24RGB, 3, 16},     {0x61626364u, 16, 0},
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
    EXPECT_EQ(ZUVPixelBufferUnlockBaseAddress(buffer, 0), ZUVPixelBufferNotLocked);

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

TEST(PixelBuffer, RefusesBadSizesAndFormats) {
    ZUVPixelBufferRef buffer = nullptr;
    EXPECT_EQ(ZUVPixelBufferCreate(0, 10, ZUVPixelFormat_2vuy, &buffer), ZUVPixelBufferInvalidArgument);
    EXPECT_EQ(ZUVPixelBufferCreate(10, -1, ZUVPixelFormat_2vuy, &buffer), ZUVPixelBufferInvalidArgument);
    EXPECT_EQ(ZUVPixelBufferCreate(100000, 10, ZUVPixelFormat_2vuy, &buffer), ZUVPixelBufferInvalidArgument);
    EXPECT_EQ(ZUVPixelBufferCreate(10, 10, 0x79343230u, &buffer), ZUVPixelBufferInvalidPixelFormat);
    EXPECT_EQ(ZUVPixelBufferCreate(10, 10, ZUVPixelFormat_2vuy, nullptr), ZUVPixelBufferInvalidArgument);
    EXPECT_EQ(buffer, nullptr);
    uint8_t bytes[64];
    EXPECT_EQ(ZUVPixelBufferCreateWithBytes(10, 1, ZUVPixelFormat_32RGBA, bytes, 39, nullptr, nullptr, &buffer),
              ZUVPixelBufferInvalidArgument)
        << "rows shorter than the pixels need";
}

TEST(PixelBuffer, BufferOverCallerBytesCallsBackOnLastRelease) {
    struct Seen {
        int calls = 0;
        void *address = nullptr;
    } seen;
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
    EXPECT_EQ(seen.calls, 0);
    {
        zuv::media::PixelBufferLock lock(buffer);
        EXPECT_EQ(lock.bytes(), bytes);
    }
    EXPECT_FALSE(ZUVPixelBufferIsLocked(buffer));
    ZUVPixelBufferRelease(buffer);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.address, bytes);
}
