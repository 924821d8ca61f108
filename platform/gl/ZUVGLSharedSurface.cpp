/*
 * Creates, finds and locks pixel surfaces held in POSIX shared memory. A creator sizes and maps a
 * new segment and writes its header; a finder maps an existing one, copies the header and takes it
 * only if its numbers agree with each other and with the segment's size. After that each object
 * works from its own copies of the fields. The exception is the lock word, which stays in the
 * mapping and is reached by atomic operations from every process that has it mapped.
 */
#include "platform/gl/ZUVGLSharedSurface.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zuv {

namespace {
struct Header {
    // Eight 32-bit words make 32 bytes, with lock at byte 24. Processes exchange this layout, so
    // order and sizes must stay as they are.
    uint32_t magic, width, height, bytesPerRow, pixelFormat, allocationSize, lock, reserved;
};
static_assert(sizeof(Header) == GLSharedSurface::kHeaderSize);
constexpr size_t kLockWordOffset = offsetof(Header, lock);
// The largest surface, 16384 x 16384 at 4 bytes, takes 2^30 bytes, which still fits the header's
// 32-bit allocationSize.
constexpr int32_t kMaxSide = 16384;

// Pixel rows padded to 16 bytes, as the suite's pixel buffers have them.
size_t rowBytesFor(int32_t width, size_t bytesPerPixel) {
    // Adding 15 and clearing the low four bits rounds up: 5 pixels of 4 bytes are 20, and 35
    // rounds down to 32.
    return (size_t(width) * bytesPerPixel + 15) & ~size_t(15);
}

// Draws again on 0, which lookup() treats as no surface. The mutex is there because threads share
// the one generator.
uint32_t randomID() {
    static std::mt19937 generator{std::random_device{}()};
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    uint32_t id = 0;
    while (id == 0) id = uint32_t(generator());
    return id;
}

bool processGone(uint32_t pid) {
    // Signal 0 delivers nothing and only tests for the process. A failure other than ESRCH, such
    // as EPERM, means it exists, so its lock stands.
    return pid != 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}
} // namespace

std::string GLSharedSurface::segmentName(uint32_t id) {
    return "/zuv-surface-" + std::to_string(getuid()) + "-" + std::to_string(id);
}

size_t GLSharedSurface::bytesPerPixel(uint32_t pixelFormat) {
    switch (pixelFormat) {
    case kPixelFormatBGRA:
    case kPixelFormatRGBA: return 4;
    case kPixelFormat2vuy: return 2;
    }
    return 0;
}

std::shared_ptr<GLSharedSurface> GLSharedSurface::create(int32_t width, int32_t height, std::string *error,
                                                         uint32_t pixelFormat) {
    auto fail = [&](const std::string &what) -> std::shared_ptr<GLSharedSurface> {
        if (error) *error = what;
        return nullptr;
    };
    const size_t pixelBytes = bytesPerPixel(pixelFormat);
    if (pixelBytes == 0) return fail("pixel format not taken by surfaces");
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return fail("surface size out of range");
    const size_t rowBytes = rowBytesFor(width, pixelBytes);
    const size_t allocation = rowBytes * size_t(height);
    const size_t size = kHeaderSize + allocation;
    int fd = -1;
    uint32_t id = 0;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        id = randomID();
        // O_EXCL makes an id already in use fail with EEXIST instead of opening that segment; the
        // loop then tries another id. Other errors end the attempt at once.
        fd = shm_open(segmentName(id).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return fail(std::string("shm_open: ") + strerror(errno));
    }
    if (fd < 0) return fail("no free surface id");
    // the mode asked for may have been narrowed by the umask only; make sure of 0600
    fchmod(fd, 0600);
    void *mapping = MAP_FAILED;
    if (ftruncate(fd, off_t(size)) == 0)
        mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // Saved before close(), which may change errno. The mapping itself outlives the descriptor.
    const int mapError = errno;
    close(fd);
    if (mapping == MAP_FAILED) {
        // No object exists yet whose destructor would remove the name.
        shm_unlink(segmentName(id).c_str());
        return fail(std::string("cannot map the surface: ") + strerror(mapError));
    }
    // Lock word 0 means free. The pixels need no clearing, since ftruncate() fills a grown segment
    // with zeros.
    const Header header{kMagic,      uint32_t(width),      uint32_t(height), uint32_t(rowBytes),
                        pixelFormat, uint32_t(allocation), 0,                0};
    std::memcpy(mapping, &header, sizeof header);
    std::shared_ptr<GLSharedSurface> surface(new GLSharedSurface);
    surface->id_ = id;
    surface->width_ = width;
    surface->height_ = height;
    surface->bytesPerRow_ = rowBytes;
    surface->pixelFormat_ = pixelFormat;
    surface->allocationSize_ = allocation;
    surface->mapping_ = mapping;
    surface->mappingSize_ = size;
    surface->pixels_ = static_cast<uint8_t *>(mapping) + kHeaderSize;
    // Makes the destructor unlink the name. lookup() leaves this false, so a finder's end only
    // unmaps.
    surface->owner_ = true;
    return surface;
}

std::shared_ptr<GLSharedSurface> GLSharedSurface::lookup(uint32_t id) {
    if (id == 0) return nullptr;
    const int fd = shm_open(segmentName(id).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0) return nullptr;
    struct stat info {};
    void *mapping = MAP_FAILED;
    // Only a private segment of this user is taken; its size must hold the header and every row it declares.
    if (fstat(fd, &info) == 0 && info.st_uid == getuid() && (info.st_mode & 077) == 0 &&
        size_t(info.st_size) >= kHeaderSize)
        mapping = mmap(nullptr, size_t(info.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (mapping == MAP_FAILED) return nullptr;
    const size_t size = size_t(info.st_size);
    Header header{};
    // The checks and the fields below use this one copy, so a process that rewrites the header
    // meanwhile cannot slip in values that were not checked.
    std::memcpy(&header, mapping, sizeof header);
    const size_t pixelBytes = bytesPerPixel(header.pixelFormat);
    // Products are formed in size_t: 0x40000000 bytes per row times 4 rows would wrap to 0 in 32
    // bits and match an allocation size of 0. The subtraction cannot wrap, as the segment was
    // mapped only if it holds a whole header.
    const bool wellFormed = header.magic == kMagic && pixelBytes != 0 && header.width >= 1 &&
                            header.width <= uint32_t(kMaxSide) && header.height >= 1 &&
                            header.height <= uint32_t(kMaxSide) &&
                            size_t(header.bytesPerRow) >= size_t(header.width) * pixelBytes &&
                            size_t(header.allocationSize) == size_t(header.bytesPerRow) * header.height &&
                            size - kHeaderSize >= header.allocationSize;
    if (!wellFormed) {
        munmap(mapping, size);
        return nullptr;
    }
    std::shared_ptr<GLSharedSurface> surface(new GLSharedSurface);
    surface->id_ = id;
    surface->width_ = int32_t(header.width);
    surface->height_ = int32_t(header.height);
    surface->bytesPerRow_ = header.bytesPerRow;
    surface->pixelFormat_ = header.pixelFormat;
    surface->allocationSize_ = header.allocationSize;
    surface->mapping_ = mapping;
    surface->mappingSize_ = size;
    surface->pixels_ = static_cast<uint8_t *>(mapping) + kHeaderSize;
    return surface;
}

uint32_t *GLSharedSurface::lockWord() const {
    return reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(mapping_) + kLockWordOffset);
}

// Swaps this process's id in for 0, trying again every 200 microseconds. The lock belongs to the
// process and does not nest: a second lock() from the same process waits like any other and
// returns false unless it is released meanwhile. The takeover swap expects the dead holder's id,
// so only one of several waiters gets it.
bool GLSharedSurface::lock(std::chrono::milliseconds wait) {
    const uint32_t self = uint32_t(getpid());
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // Set anew each round, because a failed exchange stores the current holder here.
        uint32_t holder = 0;
        if (__atomic_compare_exchange_n(lockWord(), &holder, self, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
            return true;
        // a holder that died with the lock leaves it to the next one
        if (holder != self && processGone(holder) &&
            __atomic_compare_exchange_n(lockWord(), &holder, self, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
            return true;
        // Tested after the attempt, so a wait of 0 still makes one try.
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void GLSharedSurface::unlock() {
    uint32_t self = uint32_t(getpid());
    // Writes 0 only if this process is the holder; otherwise nothing changes. Release order makes
    // the pixels written under the lock visible to the next process that acquires it.
    __atomic_compare_exchange_n(lockWord(), &self, 0u, false, __ATOMIC_RELEASE, __ATOMIC_RELAXED);
}

int32_t GLSharedSurface::lockHolder() const {
    return int32_t(__atomic_load_n(lockWord(), __ATOMIC_ACQUIRE));
}

GLSharedSurface::~GLSharedSurface() {
    if (mapping_) munmap(mapping_, mappingSize_);
    if (owner_) shm_unlink(segmentName(id_).c_str());
}

} // namespace zuv
