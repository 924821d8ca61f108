/*
 * Wraps atoms of a container in small handles, each pairing an atom number with its own reference
 * to the container. Handles come from the init function, directly or through the child lookups,
 * and each successful one must be freed once to give its reference back. Because of that reference
 * a child stays usable after its parent handle is freed. The getters read leaf data through one
 * helper that checks the length first, then decode it as integers or copy it as text.
 */
#include "core/cs/ZUVCSQTAtom.h"

#include "core/cs/ZUVCoreServices.h"
#include "core/xpl/xplBase.h"

#include <cstring>

namespace {
// The data of a leaf atom, at least minimum bytes of it.
ZUVErr leafData(const ZUVCSQTAtom *atom, size_t minimum, const uint8_t **outData, size_t *outLength) {
    const void *data = nullptr;
    size_t length = 0;
    // Data shorter than the caller needs is reported just like a missing atom, so callers can
    // index up to minimum without further checks.
    if (ZUVAtomContainerGetAtomData(atom->container, atom->atom, &data, &length) != ZUVAtomContainerSuccess ||
        length < minimum)
        return ZUVPLUGIN_NO_ATOM_ERR;
    *outData = static_cast<const uint8_t *>(data);
    *outLength = length;
    return ZUVPLUGIN_NOERR;
}

// Bytes 00 00 02 58 give 600 on any host, whatever the alignment of p.
uint32_t readBigEndian32(const uint8_t *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
} // namespace

ZUVErr zuvCSQTAtom_init(ZUVCSQTAtom *outAtom, ZUVQTAtom parent, ZUVAtomContainerRef container) {
    ZUVCS_REQUIRE(outAtom);
    ZUVCS_REQUIRE(container);
    // Both outputs are null because the call serves only as a test that the atom exists.
    if (ZUVAtomContainerGetAtomTypeAndID(container, parent, nullptr, nullptr) != ZUVAtomContainerSuccess)
        return ZUVPLUGIN_NO_ATOM_ERR;
    // Retained after the test, so a failed init holds no reference and leaves outAtom untouched.
    outAtom->container = ZUVAtomContainerRetain(container);
    outAtom->atom = parent;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSQTAtom_free(ZUVCSQTAtom *atom) {
    ZUVCS_REQUIRE(atom);
    ZUVAtomContainerRelease(atom->container);
    atom->container = nullptr;
    atom->atom = 0;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSQTAtom_findChild(const ZUVCSQTAtom *parent, uint32_t type, int32_t index, ZUVCSQTAtom *outChild) {
    ZUVCS_REQUIRE(outChild);
    // Cleared before the parent is checked, so a failure leaves an empty handle. For the same
    // reason outChild must not be the parent itself.
    outChild->container = nullptr;
    outChild->atom = 0;
    ZUVCS_REQUIRE(parent && parent->container);
    ZUVQTAtom child = 0;
    if (ZUVAtomContainerFindChildOfType(parent->container, parent->atom, type, index, &child) != ZUVAtomContainerSuccess)
        return ZUVPLUGIN_NO_ATOM_ERR;
    return zuvCSQTAtom_init(outChild, child, parent->container);
}

ZUVErr zuvCSQTAtom_enumChildrenWithType(const ZUVCSQTAtom *parent, uint32_t type, ZUVCSQTAtom **outArray,
                                        uint32_t *outCount) {
    ZUVCS_REQUIRE(outArray && outCount);
    *outArray = nullptr;
    *outCount = 0;
    ZUVCS_REQUIRE(parent && parent->container);
    int32_t count = 0;
    if (ZUVAtomContainerCountChildrenOfType(parent->container, parent->atom, type, &count) != ZUVAtomContainerSuccess)
        return ZUVPLUGIN_NO_ATOM_ERR;
    // Having no such children is a success with a null array and a count of 0.
    if (count == 0) return ZUVPLUGIN_NOERR;
    auto *array = static_cast<ZUVCSQTAtom *>(xpl_calloc(static_cast<size_t>(count), sizeof(ZUVCSQTAtom)));
    if (!array) return ZUVPLUGIN_MEMALLOC_ERR;
    *outArray = array;
    for (int32_t i = 0; i < count; ++i) {
        // Child indexes start at 1, array slots at 0.
        const ZUVErr err = zuvCSQTAtom_findChild(parent, type, i + 1, &array[i]);
        // If the third of five children fails, outArray is set and outCount is 2, just what
        // zuvCSQTAtom_freeArray needs.
        if (ZUV_FAILED(err)) return err; // the caller frees what was filled
        *outCount = static_cast<uint32_t>(i + 1);
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSQTAtom_freeArray(ZUVCSQTAtom *array, uint32_t count) {
    if (!array) return ZUVPLUGIN_NOERR;
    // count must be the number of filled entries, since each one gives back a container reference.
    for (uint32_t i = 0; i < count; ++i) zuvCSQTAtom_free(&array[i]);
    xpl_free(array);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSQTAtom_getAtomID(const ZUVCSQTAtom *atom, int32_t *outID) {
    ZUVCS_REQUIRE(atom && outID);
    if (ZUVAtomContainerGetAtomTypeAndID(atom->container, atom->atom, nullptr, outID) != ZUVAtomContainerSuccess)
        return ZUVPLUGIN_NO_ATOM_ERR;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSQTAtom_getOSType(const ZUVCSQTAtom *atom, uint32_t *outType) {
    ZUVCS_REQUIRE(atom && outType);
    const uint8_t *data = nullptr;
    size_t length = 0;
    // The result is the first four bytes of the atom's data, not the type the atom is stored
    // under. outType is written only on success.
    const ZUVErr err = leafData(atom, 4, &data, &length);
    if (err == ZUVPLUGIN_NOERR) *outType = readBigEndian32(data);
    return err;
}

ZUVErr zuvCSQTAtom_getInt32ArrayData(const ZUVCSQTAtom *atom, int32_t *outValues, uint32_t count, int32_t swap) {
    ZUVCS_REQUIRE(atom && outValues);
    const uint8_t *data = nullptr;
    size_t length = 0;
    // Widened before multiplying so that a large count can't wrap. Three values need 12 bytes;
    // extra data is ignored, and too little leaves outValues untouched.
    const ZUVErr err = leafData(atom, size_t(count) * 4, &data, &length);
    if (ZUV_FAILED(err)) return err;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t value;
        // A non-zero swap reads the data as big-endian; otherwise the bytes are taken in host
        // order, with memcpy because the data may not be aligned.
        if (swap) value = readBigEndian32(data + size_t(i) * 4);
        else std::memcpy(&value, data + size_t(i) * 4, 4);
        outValues[i] = static_cast<int32_t>(value);
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSQTAtom_getStringAllocateBuffer(const ZUVCSQTAtom *atom, char **outText) {
    ZUVCS_REQUIRE(atom && outText);
    const uint8_t *data = nullptr;
    size_t length = 0;
    const ZUVErr err = leafData(atom, 0, &data, &length);
    if (ZUV_FAILED(err)) return err;
    // The stored text carries its length and needs no terminator, so one byte is added for it. An
    // empty leaf yields an empty string, not an error.
    auto *text = static_cast<char *>(xpl_malloc(length + 1));
    if (!text) return ZUVPLUGIN_MEMALLOC_ERR;
    std::memcpy(text, data, length);
    text[length] = '\0';
    *outText = text;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSQTAtom_freeStringBuffer(char *text) {
    // Matches the xpl_malloc above; the text must not go to another allocator's free.
    xpl_free(text);
    return ZUVPLUGIN_NOERR;
}
