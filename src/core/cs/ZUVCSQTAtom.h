// References to atoms of an atom container (the display-mode lists of video
// outputs): find and list children by type, read an atom's identifier and data.
#pragma once

#include "platform/media/ZUVAtomContainer.h"
#include "core/plugin/ZUVPlugInErrors.h"

ZUV_EXTERN_C_BEGIN

#pragma pack(push, 1)
// An atom of a container. A filled reference holds one reference to its
// container, given back by zuvCSQTAtom_free.
typedef struct ZUVCSQTAtom {
    ZUVAtomContainerRef container;
    ZUVQTAtom atom; // 0 = the container's root
} ZUVCSQTAtom;
#pragma pack(pop)

ZUV_EXPORT ZUVErr zuvCSQTAtom_init(ZUVCSQTAtom *outAtom, ZUVQTAtom parent, ZUVAtomContainerRef container);
// Accepts an empty (zeroed) reference, such as a failed find leaves.
ZUV_EXPORT ZUVErr zuvCSQTAtom_free(ZUVCSQTAtom *atom);
// The index-th (from 1) child of the given type; ZUVPLUGIN_NO_ATOM_ERR when
// there is none, with the child left empty.
ZUV_EXPORT ZUVErr zuvCSQTAtom_findChild(const ZUVCSQTAtom *parent, uint32_t type, int32_t index, ZUVCSQTAtom *outChild);
// All children of the type in container order, in a new array (null when there are none).
ZUV_EXPORT ZUVErr zuvCSQTAtom_enumChildrenWithType(const ZUVCSQTAtom *parent, uint32_t type, ZUVCSQTAtom **outArray,
                                                   uint32_t *outCount);
ZUV_EXPORT ZUVErr zuvCSQTAtom_freeArray(ZUVCSQTAtom *array, uint32_t count);
ZUV_EXPORT ZUVErr zuvCSQTAtom_getAtomID(const ZUVCSQTAtom *atom, int32_t *outID);
// The first four data bytes as one four-character code.
ZUV_EXPORT ZUVErr zuvCSQTAtom_getOSType(const ZUVCSQTAtom *atom, uint32_t *outType);
// The first count 32-bit numbers of the data; with swap 1 converted from the
// big-endian order of atom data to host order, with 0 copied as stored.
ZUV_EXPORT ZUVErr zuvCSQTAtom_getInt32ArrayData(const ZUVCSQTAtom *atom, int32_t *outValues, uint32_t count,
                                                int32_t swap);
// A new zero-terminated copy of the data; free it with zuvCSQTAtom_freeStringBuffer.
ZUV_EXPORT ZUVErr zuvCSQTAtom_getStringAllocateBuffer(const ZUVCSQTAtom *atom, char **outText);
ZUV_EXPORT ZUVErr zuvCSQTAtom_freeStringBuffer(char *text);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(ZUVCSQTAtom) == 12);
#endif
