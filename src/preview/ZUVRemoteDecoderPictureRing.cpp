/*
 * Shares a fixed number of equally sized picture slots between two processes through one POSIX
 * shared memory object. create makes, sizes and maps the object, open checks and maps an existing
 * one, and both return either a mapped ring or null. handOverCommand carries the name and the slot
 * count but not the slot size, so the other side must work that out itself, and it has to open the
 * ring before removeName runs.
 */
#include "preview/ZUVRemoteDecoderPictureRing.h"

#include "preview/ZUVRemoteDecoder.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <random>

namespace {
std::atomic<uint64_t> g_rings{0};

// The total is bounded by a division so that the product cannot overflow: with 4 slots, one slot
// may hold up to 2^30 / 4 = 268435456 bytes. slots > 0 is tested first because the last test
// divides by it.
bool validGeometry(uint32_t slots, size_t slotBytes) {
    return slots > 0 && slots <= ZUVRemoteDecoderPictureRing::kMaximumSlots && slotBytes > 0 &&
           slotBytes <= (size_t(1) << 30) / slots;
}

// "/zuv-picture-ring-<pid>-<counter>-<random>": unguessable, so nobody plants it first.
std::string freshName() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return "/zuv-picture-ring-" + std::to_string(getpid()) + "-" + std::to_string(g_rings++) + "-" +
           std::to_string(random());
}
} // namespace

std::unique_ptr<ZUVRemoteDecoderPictureRing> ZUVRemoteDecoderPictureRing::create(uint32_t slots,
                                                                                 size_t slotBytes) {
    if (!validGeometry(slots, slotBytes)) return nullptr;
    std::unique_ptr<ZUVRemoteDecoderPictureRing> ring(new ZUVRemoteDecoderPictureRing);
    ring->slots_ = slots;
    ring->slotBytes_ = slotBytes;
    int fd = -1;
    // O_EXCL turns a name that already exists into EEXIST, the one failure that earns a new name.
    for (int attempt = 0; attempt < 4 && fd < 0; ++attempt) {
        ring->name_ = freshName();
        fd = shm_open(ring->name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return nullptr;
    }
    if (fd < 0) return nullptr;
    // Set before sizing and mapping, so that the destructor unlinks the object when one of them
    // fails.
    ring->named_ = true;
    const bool sized = ftruncate(fd, off_t(size_t(slots) * slotBytes)) == 0;
    const bool mapped = sized && ring->map(fd);
    close(fd);
    return mapped ? std::move(ring) : nullptr;
}

std::unique_ptr<ZUVRemoteDecoderPictureRing>
ZUVRemoteDecoderPictureRing::open(const std::string &name, uint32_t slots, size_t slotBytes) {
    if (!validGeometry(slots, slotBytes) || name.size() < 2 || name.size() > kMaximumNameLength ||
        name[0] != '/' || name.find('/', 1) != std::string::npos)
        return nullptr;
    const int fd = shm_open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    struct stat info;
    // The exact size matters because touching mapped pages past the object's end raises SIGBUS.
    const bool sound = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
                       (info.st_mode & 077) == 0 && size_t(info.st_size) == size_t(slots) * slotBytes;
    // named_ stays false on this side, so the opener does not unlink the name.
    std::unique_ptr<ZUVRemoteDecoderPictureRing> ring(new ZUVRemoteDecoderPictureRing);
    ring->slots_ = slots;
    ring->slotBytes_ = slotBytes;
    const bool mapped = sound && ring->map(fd);
    close(fd);
    return mapped ? std::move(ring) : nullptr;
}

bool ZUVRemoteDecoderPictureRing::map(int fd) {
    void *base = mmap(nullptr, size_t(slots_) * slotBytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) return false;
    base_ = static_cast<uint8_t *>(base);
    return true;
}

std::vector<uint8_t> ZUVRemoteDecoderPictureRing::handOverCommand() const {
    const uint32_t length = uint32_t(name_.size());
    // The fill value already puts the command into byte 0; bytes 1 to 4 then take the slot count,
    // 5 to 8 the length, and the name follows from 9 without a terminator.
    std::vector<uint8_t> command(1 + 2 * sizeof(uint32_t) + name_.size(), kRemoteDecoderPictureRing);
    std::memcpy(&command[1], &slots_, sizeof slots_);
    std::memcpy(&command[1 + sizeof slots_], &length, sizeof length);
    std::memcpy(&command[1 + 2 * sizeof slots_], name_.data(), name_.size());
    return command;
}

void ZUVRemoteDecoderPictureRing::removeName() {
    if (named_) shm_unlink(name_.c_str());
    named_ = false;
}

ZUVRemoteDecoderPictureRing::~ZUVRemoteDecoderPictureRing() {
    removeName();
    if (base_) munmap(base_, size_t(slots_) * slotBytes_);
}
