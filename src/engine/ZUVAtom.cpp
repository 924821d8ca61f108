/*
 * Gives read access to the atoms of a container as a tree of small objects. Each one holds a
 * container and an atom in it, and the child lookups make further objects on the same container.
 * The value readers all go through data(), which passes on the container's pointer without copying
 * the bytes, and they turn a failure into false, no value or 0.
 */
#include "engine/ZUVAtom.h"

ZUVAtom::Ptr ZUVAtom::withQTAtomContainer(ZUVAtomContainerRef container, ZUVQTAtom atom) {
    // Atom 0 is accepted as long as there is a container.
    if (!container && atom == 0) return nullptr;
    return std::make_shared<ZUVAtom>(container, atom);
}

ZUVAtom::Ptr ZUVAtom::childWithType(uint32_t type, int32_t id) const {
    for (const Ptr &child : childrenWithType(type))
        if (child->atomID() == id) return child;
    return nullptr;
}

std::vector<ZUVAtom::Ptr> ZUVAtom::childrenWithType(uint32_t type) const {
    std::vector<Ptr> children;
    int32_t count = 0;
    if (ZUVAtomContainerCountChildrenOfType(container_, atom_, type, &count) != ZUVAtomContainerSuccess) return children;
    children.reserve(size_t(count));
    // Child indices count from 1. If a lookup fails, the children found so far are returned.
    for (int32_t index = 1; index <= count; ++index) {
        ZUVQTAtom child = 0;
        if (ZUVAtomContainerFindChildOfType(container_, atom_, type, index, &child) != ZUVAtomContainerSuccess) break;
        children.push_back(std::make_shared<ZUVAtom>(container_, child));
    }
    return children;
}

bool ZUVAtom::data(const uint8_t **bytes, size_t *length) const {
    const void *p = nullptr;
    if (ZUVAtomContainerGetAtomData(container_, atom_, &p, length) != ZUVAtomContainerSuccess) return false;
    *bytes = static_cast<const uint8_t *>(p);
    return true;
}

bool ZUVAtom::getInt32ArrayData(int32_t *buffer, uint32_t count, bool) const {
    const uint8_t *bytes = nullptr;
    size_t length = 0;
    // A longer atom is accepted, a shorter one is not: two values need at least 8 bytes.
    if (!buffer || !data(&bytes, &length) || length < size_t(count) * 4) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *b = bytes + size_t(i) * 4;
        // Values are stored big-endian: 00 00 01 02 reads as 258.
        buffer[i] = int32_t(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]));
    }
    return true;
}

std::optional<std::string> ZUVAtom::string() const {
    const uint8_t *bytes = nullptr;
    size_t length = 0;
    if (!data(&bytes, &length) || length == 0) return std::nullopt;
    return std::string(reinterpret_cast<const char *>(bytes), length);
}

uint32_t ZUVAtom::osType() const {
    int32_t value = 0;
    return getInt32ArrayData(&value, 1, false) ? uint32_t(value) : 0;
}

int32_t ZUVAtom::atomID() const {
    uint32_t type = 0;
    int32_t id = 0;
    ZUVAtomContainerGetAtomTypeAndID(container_, atom_, &type, &id);
    return id;
}
