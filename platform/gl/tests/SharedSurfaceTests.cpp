// Shared surfaces: made and found by id, private to their user, refused when
// malformed, gone with their creator.
#include "platform/gl/ZUVGLSharedSurface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using zuv::GLSharedSurface;

TEST(GLSharedSurface, IsFoundByItsIdAndSharesItsPixels) {
    std::string error;
    auto made = GLSharedSurface::create(5, 3, &error);
    ASSERT_TRUE(made) << error;
    EXPECT_NE(made->globalID(), 0u);
    // 5 pixels of 4 bytes are 20 bytes, padded to 32.
    EXPECT_EQ(made->bytesPerRow(), 32u); // rows padded to 16 bytes
    struct stat info {};
    // Linux shows POSIX shared memory as files under /dev/shm, which lets the test check the mode
    // directly.
    ASSERT_EQ(stat(("/dev/shm" + GLSharedSurface::segmentName(made->globalID())).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto found = GLSharedSurface::lookup(made->globalID());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->width(), 5);
    EXPECT_EQ(found->height(), 3);
    // Row 2, second pixel: byte 68 of the 96 the three rows take. The two objects have separate
    // mappings, so the value can only arrive through the shared segment.
    made->baseAddress()[2 * 32 + 4] = 0x5A;
    EXPECT_EQ(found->baseAddress()[2 * 32 + 4], 0x5A);

    // Copied first, as the object is gone when the id is looked up again.
    const uint32_t id = made->globalID();
    made.reset(); // the creator's name goes with it
    EXPECT_FALSE(GLSharedSurface::lookup(id));
    EXPECT_EQ(found->baseAddress()[2 * 32 + 4], 0x5A); // the mapping stays
    EXPECT_FALSE(GLSharedSurface::create(0, 3));
}

TEST(GLSharedSurface, MalformedOrMissingSegmentsAreNoSurface) {
    EXPECT_FALSE(GLSharedSurface::lookup(0));
    EXPECT_FALSE(GLSharedSurface::lookup(0xFFFFFFF0u));
    struct Case {
        // In the header's order: magic, width, height, bytes per row, pixel format, allocation
        // size, lock, reserved. The cases leave out the last two, which are then 0.
        uint32_t header[8];
        size_t size;
    };
    constexpr uint32_t M = GLSharedSurface::kMagic, BGRA = GLSharedSurface::kPixelFormatBGRA;
    // In the last case 0x40000000 * 4 is 2^32, which is 0 in 32 bits and would agree with the
    // declared allocation of 0; lookup() has to multiply in a wider type to refuse it.
    const Case cases[] = {
        {{0, 4, 4, 16, BGRA, 64}, 32 + 64},             // no magic
        {{M, 4, 4, 16, BGRA, 64}, 32 + 63},             // rows past the end
        {{M, 4, 4, 8, BGRA, 32}, 32 + 64},              // rows shorter than the width
        {{M, 0, 4, 16, BGRA, 0}, 32 + 64},              // no width
        {{M, 4, 4, 16, BGRA, 64}, 8},                   // no whole header
        {{M, 4, 4, 16, 0x79343230u, 64}, 32 + 64},      // a pixel format surfaces do not take
        {{M, 4, 4, 16, BGRA, 32}, 32 + 64},             // an allocation smaller than its rows
        {{M, 4, 4, 16, BGRA, 128}, 32 + 64},            // an allocation past the end
        {{M, 4, 4, 0x40000000u, BGRA, 0}, 32 + 64},     // rows whose size overflows
    };
    const uint32_t id = 0xFFFFFFF1u;
    const std::string name = GLSharedSurface::segmentName(id);
    for (const Case &c : cases) {
        // O_TRUNC empties the segment left by the case before, so none of its bytes remain. Mode
        // 0600 gets past the permission check, leaving size and header as the grounds for refusal.
        const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t(c.size)), 0);
        // Writes no more than the case's size: a full header would grow the 8-byte segment to 32
        // bytes and defeat that case.
        ASSERT_EQ(pwrite(fd, c.header, std::min(sizeof c.header, c.size), 0), ssize_t(std::min(sizeof c.header, c.size)));
        close(fd);
        EXPECT_FALSE(GLSharedSurface::lookup(id)) << c.size << " " << c.header[2];
    }
    // No surface object owns this name, so the test removes it itself.
    shm_unlink(name.c_str());
}

TEST(GLSharedSurface, CarriesItsPixelFormatAndAllocationSize) {
    struct Case {
        uint32_t format;
        size_t rowBytes;
    };
    // At width 6, four-byte pixels take 24 bytes, padded to 32, and two-byte pixels take 12,
    // padded to 16.
    for (const Case c : {Case{GLSharedSurface::kPixelFormatBGRA, 32}, Case{GLSharedSurface::kPixelFormatRGBA, 32},
                         Case{GLSharedSurface::kPixelFormat2vuy, 16}}) {
        std::string error;
        auto made = GLSharedSurface::create(6, 3, &error, c.format);
        ASSERT_TRUE(made) << error;
        auto found = GLSharedSurface::lookup(made->globalID());
        ASSERT_TRUE(found);
        EXPECT_EQ(found->pixelFormat(), c.format);
        EXPECT_EQ(found->bytesPerRow(), c.rowBytes);
        EXPECT_EQ(found->allocationSize(), c.rowBytes * 3);
    }
    std::string error;
    // bytesPerPixel() answers 0 for 24, so create() refuses before it makes a segment.
    EXPECT_FALSE(GLSharedSurface::create(4, 4, &error, 24));
    EXPECT_FALSE(error.empty());
}

TEST(GLSharedSurface, ASegmentOthersMayReadIsNoSurface) {
    auto made = GLSharedSurface::create(4, 4);
    ASSERT_TRUE(made);
    const std::string path = "/dev/shm" + GLSharedSurface::segmentName(made->globalID());
    // 0644 has read bits for group and others, and lookup() accepts none of the bits in 077.
    // Restoring 0600 below shows that the mode alone was the reason.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    EXPECT_FALSE(GLSharedSurface::lookup(made->globalID()));
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    EXPECT_TRUE(GLSharedSurface::lookup(made->globalID()));
}

TEST(GLSharedSurface, ALockHeldByAnotherProcessIsRefusedUntilItIsGivenUpOrItsHolderGoes) {
    auto made = GLSharedSurface::create(4, 4);
    ASSERT_TRUE(made);
    // a child process takes the lock and holds it until told to give it up, then takes it again and ends
    int toChild[2], fromChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(fromChild), 0);
    // The pipes are made before the fork so that both processes have them. They set the order of
    // the steps, so no step relies on timing.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child looks the surface up for itself, and its own process id goes into the lock
        // word.
        auto surface = GLSharedSurface::lookup(made->globalID());
        const char locked = surface && surface->lock() ? 1 : 0;
        (void)!write(fromChild[1], &locked, 1);
        // Stays 0 if the read brings nothing, and the child then ends without the later steps.
        char order = 0;
        (void)!read(toChild[0], &order, 1);
        if (order == 1) {
            surface->unlock();
            (void)!write(fromChild[1], &order, 1);
            (void)!read(toChild[0], &order, 1);
            const char again = surface->lock() ? 1 : 0;
            (void)!write(fromChild[1], &again, 1);
        }
        // _exit() runs no destructors, so the child's copy of made does not unlink the segment the
        // parent still uses.
        _exit(0); // holding the lock
    }
    char answer = 0;
    ASSERT_EQ(read(fromChild[0], &answer, 1), 1);
    ASSERT_EQ(answer, 1);
    EXPECT_EQ(made->lockHolder(), child);
    // The holder is alive, so there is no takeover and the wait runs out.
    EXPECT_FALSE(made->lock(std::chrono::milliseconds(20)));
    char order = 1;
    ASSERT_EQ(write(toChild[1], &order, 1), 1);
    ASSERT_EQ(read(fromChild[0], &answer, 1), 1);
    EXPECT_EQ(made->lockHolder(), 0);
    ASSERT_TRUE(made->lock(std::chrono::milliseconds(0)));
    EXPECT_EQ(made->lockHolder(), getpid());
    made->unlock();
    EXPECT_EQ(made->lockHolder(), 0);
    // the child takes the lock again and ends without giving it up
    ASSERT_EQ(write(toChild[1], &order, 1), 1);
    ASSERT_EQ(read(fromChild[0], &answer, 1), 1);
    ASSERT_EQ(answer, 1);
    int status = 0;
    // The child must be reaped before the next lock(): until then its process id still exists for
    // kill(), and the lock would count as held.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The lock word still names the ended child, so this first try succeeds by takeover even with
    // no wait.
    ASSERT_TRUE(made->lock(std::chrono::milliseconds(0)));
    made->unlock();
    close(toChild[0]);
    close(toChild[1]);
    close(fromChild[0]);
    close(fromChild[1]);
}
