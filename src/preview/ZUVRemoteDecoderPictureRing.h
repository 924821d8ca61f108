// ZUVRemoteDecoderPictureRing: pictures of a decoder child in shared memory,
// beside its pipes. Once the parent has handed the child a ring (command 4 of
// the pipe contract), the child copies each picture into the ring's next slot
// and its frame record carries the slot's number where the picture's bytes
// would be; the parent copies the picture out when it reads the record. The
// slots are used in turn, so the parent may ask for as many frames ahead as
// the ring has slots: the child decodes and delivers them while the parent
// draws, and neither waits for the other's turn on the pipe.
//
// The parent makes the ring under a fresh name in the shared-memory folder
// (mode 0600, made exclusively), sends the name and removes it as soon as the
// child has answered; the child takes only a ring of this user with exactly
// the size its pictures need.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ZUV_EXPORT ZUVRemoteDecoderPictureRing {
  public:
    static constexpr uint32_t kMaximumSlots = 16;
    static constexpr size_t kMaximumNameLength = 255;

    // The parent's new ring; null when none can be made (the pictures then stay in the pipe).
    static std::unique_ptr<ZUVRemoteDecoderPictureRing> create(uint32_t slots, size_t slotBytes);
    // The child's view of the parent's ring; null when it is no ring of this
    // user of exactly slots x slotBytes bytes.
    static std::unique_ptr<ZUVRemoteDecoderPictureRing> open(const std::string &name, uint32_t slots,
                                                             size_t slotBytes);
    ~ZUVRemoteDecoderPictureRing();
    ZUVRemoteDecoderPictureRing(const ZUVRemoteDecoderPictureRing &) = delete;
    ZUVRemoteDecoderPictureRing &operator=(const ZUVRemoteDecoderPictureRing &) = delete;

    // The name the child opens the ring by, until it is removed.
    const std::string &name() const { return name_; }
    // The command that hands the ring to a child: command 4, the slot count,
    // the name's length and the name.
    std::vector<uint8_t> handOverCommand() const;
    // Removes the name; the mapping stays.
    void removeName();
    uint32_t slots() const { return slots_; }
    size_t slotBytes() const { return slotBytes_; }
    uint8_t *slot(uint32_t number) const { return base_ + size_t(number % slots_) * slotBytes_; }

  private:
    ZUVRemoteDecoderPictureRing() = default;
    bool map(int fd);

    std::string name_;
    bool named_ = false;
    uint8_t *base_ = nullptr;
    uint32_t slots_ = 0;
    size_t slotBytes_ = 0;
};
