// ZUVAtom: a read-only view of one atom of an atom container (the display-mode
// lists of video output devices). The container belongs to the caller and
// must outlive the view. Every read fails softly: null, false or 0.
#pragma once

#include "platform/media/ZUVAtomContainer.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZUV_EXPORT ZUVAtom {
  public:
    using Ptr = std::shared_ptr<ZUVAtom>;

    // Null only when both the container and the atom are empty.
    static Ptr withQTAtomContainer(ZUVAtomContainerRef container, ZUVQTAtom atom);

    // The first child of that type and id.
    Ptr childWithType(uint32_t type, int32_t id) const;
    // All children of that type, in container order.
    std::vector<Ptr> childrenWithType(uint32_t type) const;
    // count big-endian 32-bit values of the data into buffer, in host order;
    // false (buffer untouched) when the data holds fewer. The flag changes nothing.
    bool getInt32ArrayData(int32_t *buffer, uint32_t count, bool signedIntegers) const;
    // The data as text (all its bytes); none when it cannot be read or is empty.
    std::optional<std::string> string() const;
    // The first 32-bit value of the data, 0 when there is none.
    uint32_t osType() const;
    int32_t atomID() const;

    ZUVAtom(ZUVAtomContainerRef container, ZUVQTAtom atom) : atom_(atom), container_(container) {}

  private:
    bool data(const uint8_t **bytes, size_t *length) const;

    ZUVQTAtom atom_;
    ZUVAtomContainerRef container_; // not owned
};
