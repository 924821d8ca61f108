#include "ZUVGLSharedSurface.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuv {

namespace {
struct Header {
    uint32_t magic, width, height, bytesPerRow;
};
static_assert(sizeof(Header) == GLSharedSurface::kHeaderSize);

// Pixel rows padded to 16 bytes, as the suite's pixel buffers have them.
size_t rowBytesFor(int32_t width) {
    return (size_t(width) * 4 + 15) & ~size_t(15);
}

uint32_t randomID() {
    static std::mt19937 generator{std::random_device{}()};
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    uint32_t id = 0;
    while (id == 0) id = uint32_t(generator());
    return id;
}
} // namespace

std::string GLSharedSurface::segmentName(uint32_t id) {
    return "/zuv-surface-" + std::to_string(getuid()) + "-" + std::to_string(id);
}

std::shared_ptr<GLSharedSurface> GLSharedSurface::create(int32_t width, int32_t height, std::string *error) {
    auto fail = [&](const std::string &what) -> std::shared_ptr<GLSharedSurface> {
        if (error) *error = what;
        return nullptr;
    };
    if (width < 1 || height < 1 || width > 16384 || height > 16384) return fail("surface size out of range");
    const size_t rowBytes = rowBytesFor(width);
    const size_t size = kHeaderSize + rowBytes * size_t(height);
    int fd = -1;
    uint32_t id = 0;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        id = randomID();
        fd = shm_open(segmentName(id).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return fail(std::string("shm_open: ") + strerror(errno));
    }
    if (fd < 0) return fail("no free surface id");
    // the mode asked for may have been narrowed by the umask only; make sure of 0600
    fchmod(fd, 0600);
    void *mapping = MAP_FAILED;
    if (ftruncate(fd, off_t(size)) == 0)
        mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const int mapError = errno;
    close(fd);
    if (mapping == MAP_FAILED) {
        shm_unlink(segmentName(id).c_str());
        return fail(std::string("cannot map the surface: ") + strerror(mapError));
    }
    const Header header{kMagic, uint32_t(width), uint32_t(height), uint32_t(rowBytes)};
    std::memcpy(mapping, &header, sizeof header);
    std::shared_ptr<GLSharedSurface> surface(new GLSharedSurface);
    surface->id_ = id;
    surface->width_ = width;
    surface->height_ = height;
    surface->bytesPerRow_ = rowBytes;
    surface->mapping_ = mapping;
    surface->mappingSize_ = size;
    surface->pixels_ = static_cast<uint8_t *>(mapping) + kHeaderSize;
    surface->owner_ = true;
    return surface;
}

std::shared_ptr<GLSharedSurface> GLSharedSurface::lookup(uint32_t id) {
    if (id == 0) return nullptr;
    const int fd = shm_open(segmentName(id).c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    struct stat info {};
    void *mapping = MAP_FAILED;
    // Only a segment of this user is taken; its size must hold the header and every row it declares.
    if (fstat(fd, &info) == 0 && info.st_uid == getuid() && size_t(info.st_size) >= kHeaderSize)
        mapping = mmap(nullptr, size_t(info.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (mapping == MAP_FAILED) return nullptr;
    const size_t size = size_t(info.st_size);
    Header header{};
    std::memcpy(&header, mapping, sizeof header);
    const bool wellFormed = header.magic == kMagic && header.width >= 1 && header.width <= 16384 &&
                            header.height >= 1 && header.height <= 16384 &&
                            header.bytesPerRow >= header.width * 4 &&
                            (size - kHeaderSize) / header.bytesPerRow >= header.height;
    if (!wellFormed) {
        munmap(mapping, size);
        return nullptr;
    }
    std::shared_ptr<GLSharedSurface> surface(new GLSharedSurface);
    surface->id_ = id;
    surface->width_ = int32_t(header.width);
    surface->height_ = int32_t(header.height);
    surface->bytesPerRow_ = header.bytesPerRow;
    surface->mapping_ = mapping;
    surface->mappingSize_ = size;
    surface->pixels_ = static_cast<uint8_t *>(mapping) + kHeaderSize;
    return surface;
}

GLSharedSurface::~GLSharedSurface() {
    if (mapping_) munmap(mapping_, mappingSize_);
    if (owner_) shm_unlink(segmentName(id_).c_str());
}

} // namespace zuv
