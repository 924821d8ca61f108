// Atom containers: the tree of typed, numbered atoms in which video output
// devices describe their display modes. A container is read from its bytes
// (all numbers big-endian):
//   container header  10 reserved bytes, 16-bit lock count
//   atom              32-bit size (header included), 32-bit type, 32-bit id,
//                     16 reserved bits, 16-bit child count, 32 reserved bits,
//                     then either child count atoms or, for a leaf, its data
// The first atom after the header is the root (type 'sean'). An atom is named
// by the byte offset of its header; 0 names the root. The whole tree is
// checked when the container is made, so every later look-up stays inside it.
#pragma once

#include "platform/base/zuv_export.h"

#include <stddef.h>
#include <stdint.h>

ZUV_EXTERN_C_BEGIN

typedef struct ZUVAtomContainer *ZUVAtomContainerRef;
typedef int32_t ZUVQTAtom;

enum : uint32_t { ZUVAtomType_Root = 0x7365616Eu }; // 'sean'
enum : size_t { ZUVAtomContainerHeaderSize = 12, ZUVAtomHeaderSize = 20 };

typedef int32_t ZUVAtomContainerResult;
enum : int32_t {
    ZUVAtomContainerSuccess = 0,
    ZUVAtomContainerInvalidArgument = -1,
    ZUVAtomContainerMalformed = -2,
    ZUVAtomContainerAtomNotFound = -3,
    ZUVAtomContainerNotLeaf = -4,
    ZUVAtomContainerAllocationFailed = -5,
};

// A container over a copy of the bytes, owned by the caller (one reference).
// ZUVAtomContainerMalformed when the bytes do not form one well-nested tree.
ZUV_EXPORT ZUVAtomContainerResult ZUVAtomContainerCreateWithBytes(const void *bytes, size_t length,
                                                                  ZUVAtomContainerRef *outContainer);
ZUV_EXPORT ZUVAtomContainerRef ZUVAtomContainerRetain(ZUVAtomContainerRef container);
ZUV_EXPORT void ZUVAtomContainerRelease(ZUVAtomContainerRef container);

// Children of the parent with the given type, in container order.
ZUV_EXPORT ZUVAtomContainerResult ZUVAtomContainerCountChildrenOfType(ZUVAtomContainerRef container, ZUVQTAtom parent,
                                                                      uint32_t type, int32_t *outCount);
// The index-th (from 1) child of the parent with the given type.
ZUV_EXPORT ZUVAtomContainerResult ZUVAtomContainerFindChildOfType(ZUVAtomContainerRef container, ZUVQTAtom parent,
                                                                  uint32_t type, int32_t index, ZUVQTAtom *outChild);
ZUV_EXPORT ZUVAtomContainerResult ZUVAtomContainerGetAtomTypeAndID(ZUVAtomContainerRef container, ZUVQTAtom atom,
                                                                   uint32_t *outType, int32_t *outID);
// The data of a leaf atom; valid while the container lives.
ZUV_EXPORT ZUVAtomContainerResult ZUVAtomContainerGetAtomData(ZUVAtomContainerRef container, ZUVQTAtom atom,
                                                              const void **outData, size_t *outLength);

ZUV_EXTERN_C_END

#ifdef __cplusplus
#include <string>
#include <vector>

namespace zuv::media {
// Writes the bytes of an atom container: open an atom, add leaves and nested
// atoms, close it; bytes() gives the container with its root.
class ZUV_EXPORT AtomContainerWriter {
  public:
    AtomContainerWriter();
    void beginAtom(uint32_t type, int32_t id);
    void endAtom();
    void addLeaf(uint32_t type, int32_t id, const void *data, size_t length);
    void addLeaf(uint32_t type, int32_t id, const std::string &text) { addLeaf(type, id, text.data(), text.size()); }
    // Data of 32-bit numbers, written big-endian.
    void addInt32Leaf(uint32_t type, int32_t id, const std::vector<int32_t> &values);
    std::vector<uint8_t> bytes() const;

  private:
    struct Open {
        size_t offset;
        uint16_t children;
    };
    void writeHeader(uint32_t type, int32_t id);
    void close(const Open &atom);
    std::vector<uint8_t> bytes_;
    std::vector<Open> open_;
};
} // namespace zuv::media
#endif
