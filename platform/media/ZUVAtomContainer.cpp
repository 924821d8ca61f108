/*
 * Turns atom bytes into an indexed tree and answers look-ups on it, and builds such bytes in the
 * other direction. Creation copies the input and parses it recursively into a flat list, in which
 * parents hold the indexes of their children. Look-ups then find an atom by its offset with a
 * binary search and never parse again. The tree does not change after creation; only the reference
 * count does. The writer appends atoms in order and fills in a parent's size and child count when
 * that parent closes.
 */
#include "platform/media/ZUVAtomContainer.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

namespace {
// The decoded header of one atom. Children are held as indexes, not pointers, because the atom
// list may move while it grows.
struct AtomInfo {
    int32_t offset;     // of the header
    uint32_t size;      // header included
    uint32_t type;
    int32_t id;
    uint16_t childCount;
    std::vector<int32_t> children; // indexes into the atom list
};

uint32_t readU32(const uint8_t *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
uint16_t readU16(const uint8_t *p) { return uint16_t((p[0] << 8) | p[1]); }

void writeU32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Bounds the recursion of parse(). The root is at depth 0, so atoms down to depth 32 are accepted.
constexpr int kMaxDepth = 32;
} // namespace

struct ZUVAtomContainer {
    // Starts at 1, the reference handed to the creator.
    std::atomic<int32_t> refs{1};
    std::vector<uint8_t> bytes;
    std::vector<AtomInfo> atoms; // in offset order; atoms[0] is the root

    // Reads the atom at offset, which must end by limit, and its subtree.
    // Returns the atom's index, or -1 when the bytes are not a well-nested tree.
    int parse(size_t offset, size_t limit, int depth) {
        if (depth > kMaxDepth || offset + ZUVAtomHeaderSize > limit) return -1;
        const uint8_t *p = bytes.data() + offset;
        const uint32_t size = readU32(p);
        // The size must cover at least the header and stay inside the parent. A smaller size, such
        // as 0, would keep the next sibling from moving past this header.
        if (size < ZUVAtomHeaderSize || size > limit - offset) return -1;
        AtomInfo info;
        info.offset = static_cast<int32_t>(offset);
        info.size = size;
        info.type = readU32(p + 4);
        info.id = static_cast<int32_t>(readU32(p + 8));
        info.childCount = readU16(p + 14);
        const int index = static_cast<int>(atoms.size());
        // A parent is added before its children, which keeps the list in ascending offset order;
        // find() depends on that.
        atoms.push_back(std::move(info));
        size_t child = offset + ZUVAtomHeaderSize;
        const size_t end = offset + size;
        // The entry is reached through atoms[index] each time, since the recursive call can
        // reallocate the list and leave a reference dangling.
        for (uint16_t k = 0; k < atoms[index].childCount; ++k) {
            const int childIndex = parse(child, end, depth + 1);
            if (childIndex < 0) return -1;
            atoms[index].children.push_back(childIndex);
            child += atoms[childIndex].size;
        }
        // A parent is exactly its children; trailing bytes would be data nobody can reach.
        if (atoms[index].childCount > 0 && child != end) return -1;
        return index;
    }

    const AtomInfo *find(ZUVQTAtom atom) const {
        // 0 is an alias: the root's real offset is 12, right after the container header, and that
        // finds it too.
        if (atom == 0) return atoms.empty() ? nullptr : &atoms[0];
        auto it = std::lower_bound(atoms.begin(), atoms.end(), atom,
                                   [](const AtomInfo &info, ZUVQTAtom value) { return info.offset < value; });
        // lower_bound gives the first atom at or after the offset, so an offset that falls inside
        // an atom is rejected by the equality test.
        return it != atoms.end() && it->offset == atom ? &*it : nullptr;
    }
};

ZUVAtomContainerResult ZUVAtomContainerCreateWithBytes(const void *bytes, size_t length,
                                                       ZUVAtomContainerRef *outContainer) {
    if (!outContainer || (!bytes && length)) return ZUVAtomContainerInvalidArgument;
    // The shortest container is 12 + 20 = 32 bytes, a root without data. The upper limit keeps
    // every offset within the int32_t that names an atom.
    if (length < ZUVAtomContainerHeaderSize + ZUVAtomHeaderSize || length > INT32_MAX) return ZUVAtomContainerMalformed;
    auto *container = new (std::nothrow) ZUVAtomContainer;
    if (!container) return ZUVAtomContainerAllocationFailed;
    try {
        const auto *p = static_cast<const uint8_t *>(bytes);
        container->bytes.assign(p, p + length);
        // The root is the first atom added, so a successful parse returns index 0.
        if (container->parse(ZUVAtomContainerHeaderSize, length, 0) != 0 ||
            container->atoms[0].type != ZUVAtomType_Root) {
            delete container;
            return ZUVAtomContainerMalformed;
        }
    } catch (const std::bad_alloc &) {
        delete container;
        return ZUVAtomContainerAllocationFailed;
    }
    *outContainer = container;
    return ZUVAtomContainerSuccess;
}

ZUVAtomContainerRef ZUVAtomContainerRetain(ZUVAtomContainerRef container) {
    if (container) container->refs.fetch_add(1, std::memory_order_relaxed);
    return container;
}

void ZUVAtomContainerRelease(ZUVAtomContainerRef container) {
    // fetch_sub returns the count before the decrement, so 1 marks the last reference. The
    // acquire-release order makes other threads' earlier use of the container complete before the
    // delete.
    if (container && container->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete container;
}

ZUVAtomContainerResult ZUVAtomContainerCountChildrenOfType(ZUVAtomContainerRef container, ZUVQTAtom parent,
                                                           uint32_t type, int32_t *outCount) {
    if (!container || !outCount) return ZUVAtomContainerInvalidArgument;
    const AtomInfo *info = container->find(parent);
    if (!info) return ZUVAtomContainerAtomNotFound;
    int32_t count = 0;
    // Looks at direct children only; a leaf has none and gives 0.
    for (int child : info->children) count += container->atoms[child].type == type ? 1 : 0;
    *outCount = count;
    return ZUVAtomContainerSuccess;
}

ZUVAtomContainerResult ZUVAtomContainerFindChildOfType(ZUVAtomContainerRef container, ZUVQTAtom parent, uint32_t type,
                                                       int32_t index, ZUVQTAtom *outChild) {
    if (!container || !outChild) return ZUVAtomContainerInvalidArgument;
    const AtomInfo *info = container->find(parent);
    if (!info) return ZUVAtomContainerAtomNotFound;
    int32_t seen = 0;
    for (int child : info->children) {
        // seen advances only on a matching type. With children of types A, B, A, index 2 of type A
        // gives the third child. An index below 1 matches nothing.
        if (container->atoms[child].type == type && ++seen == index) {
            *outChild = container->atoms[child].offset;
            return ZUVAtomContainerSuccess;
        }
    }
    return ZUVAtomContainerAtomNotFound;
}

ZUVAtomContainerResult ZUVAtomContainerGetAtomTypeAndID(ZUVAtomContainerRef container, ZUVQTAtom atom,
                                                        uint32_t *outType, int32_t *outID) {
    if (!container) return ZUVAtomContainerInvalidArgument;
    const AtomInfo *info = container->find(atom);
    if (!info) return ZUVAtomContainerAtomNotFound;
    // Either output may be null when the caller wants just the other.
    if (outType) *outType = info->type;
    if (outID) *outID = info->id;
    return ZUVAtomContainerSuccess;
}

ZUVAtomContainerResult ZUVAtomContainerGetAtomData(ZUVAtomContainerRef container, ZUVQTAtom atom,
                                                   const void **outData, size_t *outLength) {
    if (!container || !outData || !outLength) return ZUVAtomContainerInvalidArgument;
    const AtomInfo *info = container->find(atom);
    if (!info) return ZUVAtomContainerAtomNotFound;
    // The bytes after a parent's header are its child atoms, so only an atom without children has
    // data. A leaf of size 20 succeeds with length 0.
    if (info->childCount > 0) return ZUVAtomContainerNotLeaf;
    *outData = container->bytes.data() + info->offset + ZUVAtomHeaderSize;
    *outLength = info->size - ZUVAtomHeaderSize;
    return ZUVAtomContainerSuccess;
}

namespace zuv::media {

// The zeroed container header comes first, then the root is opened. It stays open for the writer's
// whole life, so open_ is never empty.
AtomContainerWriter::AtomContainerWriter() : bytes_(ZUVAtomContainerHeaderSize, 0) {
    beginAtom(ZUVAtomType_Root, 1);
}

void AtomContainerWriter::writeHeader(uint32_t type, int32_t id) {
    // Leaves and nested atoms both pass through here, so this counts every child once, for the
    // innermost open atom. Only the root has no parent to count it.
    if (!open_.empty()) ++open_.back().children;
    const size_t at = bytes_.size();
    bytes_.resize(at + ZUVAtomHeaderSize, 0);
    writeU32(&bytes_[at + 4], type);
    writeU32(&bytes_[at + 8], static_cast<uint32_t>(id));
}

void AtomContainerWriter::beginAtom(uint32_t type, int32_t id) {
    writeHeader(type, id);
    // Keeps the offset of the header just written, not a pointer, as bytes_ moves when it grows.
    open_.push_back({bytes_.size() - ZUVAtomHeaderSize, 0});
}

void AtomContainerWriter::close(const Open &atom) {
    // The size is known only now that all content is appended. For a root without children it is
    // 32 - 12 = 20.
    writeU32(&bytes_[atom.offset], static_cast<uint32_t>(bytes_.size() - atom.offset));
    bytes_[atom.offset + 14] = uint8_t(atom.children >> 8);
    bytes_[atom.offset + 15] = uint8_t(atom.children);
}

void AtomContainerWriter::endAtom() {
    if (open_.size() <= 1) return; // the root closes in bytes()
    close(open_.back());
    open_.pop_back();
}

void AtomContainerWriter::addLeaf(uint32_t type, int32_t id, const void *data, size_t length) {
    writeHeader(type, id);
    // Taken before the data is appended, while the header is still the last thing in bytes_.
    const size_t at = bytes_.size() - ZUVAtomHeaderSize;
    const auto *p = static_cast<const uint8_t *>(data);
    bytes_.insert(bytes_.end(), p, p + length);
    writeU32(&bytes_[at], static_cast<uint32_t>(ZUVAtomHeaderSize + length));
}

void AtomContainerWriter::addInt32Leaf(uint32_t type, int32_t id, const std::vector<int32_t> &values) {
    std::vector<uint8_t> data(values.size() * 4);
    for (size_t i = 0; i < values.size(); ++i) writeU32(&data[i * 4], static_cast<uint32_t>(values[i]));
    addLeaf(type, id, data.data(), data.size());
}

std::vector<uint8_t> AtomContainerWriter::bytes() const {
    // Works on a copy, closing whatever is still open there, so the writer itself can go on adding
    // atoms and be asked again.
    AtomContainerWriter closed = *this;
    while (closed.open_.size() > 1) closed.endAtom();
    closed.close(closed.open_.front());
    return closed.bytes_;
}

} // namespace zuv::media
