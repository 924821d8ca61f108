// Shared surfaces: made and found by id, private to their user, refused when
// malformed, gone with their creator.
#include "ZUVGLSharedSurface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using zuv::GLSharedSurface;

TEST(GLSharedSurface, IsFoundByItsIdAndSharesItsPixels) {
    std::string error;
    auto made = GLSharedSurface::create(5, 3, &error);
    ASSERT_TRUE(made) << error;
    EXPECT_NE(made->globalID(), 0u);
    EXPECT_EQ(made->bytesPerRow(), 32u); // rows padded to 16 bytes
    struct stat info {};
    ASSERT_EQ(stat(("/dev/shm" + GLSharedSurface::segmentName(made->globalID())).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto found = GLSharedSurface::lookup(made->globalID());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->width(), 5);
    EXPECT_EQ(found->height(), 3);
    made->baseAddress()[2 * 32 + 4] = 0x5A;
    EXPECT_EQ(found->baseAddress()[2 * 32 + 4], 0x5A);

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
        uint32_t header[4];
        size_t size;
    };
    const Case cases[] = {
        {{0, 4, 4, 16}, 16 + 64},                       // no magic
        {{GLSharedSurface::kMagic, 4, 4, 16}, 16 + 63}, // rows past the end
        {{GLSharedSurface::kMagic, 4, 4, 8}, 16 + 64},  // rows shorter than the width
        {{GLSharedSurface::kMagic, 0, 4, 16}, 16 + 64}, // no width
        {{GLSharedSurface::kMagic, 4, 4, 16}, 8},       // no whole header
    };
    const uint32_t id = 0xFFFFFFF1u;
    const std::string name = GLSharedSurface::segmentName(id);
    for (const Case &c : cases) {
        const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t(c.size)), 0);
        ASSERT_EQ(pwrite(fd, c.header, std::min(sizeof c.header, c.size), 0), ssize_t(std::min(sizeof c.header, c.size)));
        close(fd);
        EXPECT_FALSE(GLSharedSurface::lookup(id)) << c.size << " " << c.header[2];
    }
    shm_unlink(name.c_str());
}
