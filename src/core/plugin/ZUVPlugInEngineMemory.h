// Managed memory of plug-in entries: blocks taken from the host through the
// memory host selectors, each tagged with the source position that asked for
// it and listed on its owner (a plug-in or an instance), so that the engine
// can say what an instance holds, report and reclaim its leaks, and refuse to
// free what it did not hand out. Also the copy, compare and fill services.
#pragma once

#include "core/plugin/ZUVPlugIn.h"

ZUV_EXTERN_C_BEGIN

#define ZUVPLUGIN_MEM_TAG 0x744D654Du // 'tMeM'

#pragma pack(push, 1)
// The header in front of every managed block. The caller's bytes follow the
// padding, so a block from a host that answers 16-byte-aligned memory hands
// out 16-byte-aligned user addresses.
typedef struct ZUVPlugInMemBlock {
    xplLinkElem m_link;   // on the owner's m_memory list, in allocation order
    uint32_t m_tag;       // ZUVPLUGIN_MEM_TAG while the block is live
    uint32_t m_size;      // the caller's size, header not counted
    const char *m_file;   // the caller's source file (not copied)
    uint32_t m_line;      // the caller's source line
    uint8_t m_padding[4];
} ZUVPlugInMemBlock;
#pragma pack(pop)

#define ZUVPLUGIN_MEM_HEADER_SIZE ((uint32_t)sizeof(ZUVPlugInMemBlock))

enum {
    kZUVPlugInEventAllocMemory = ZUV_FOURCC('p', 'm', 'a', 'm'),   // value: the block header's address
    kZUVPlugInEventReleaseMemory = ZUV_FOURCC('p', 'm', 'r', 'm'), // value: the block header's address
};

ZUV_EXPORT ZUVErr ZUVPlugInEnginePrv_memAlloc(ZUVPlugInEntry *entry, uint32_t size, void **outAddress,
                                              const char *file, uint32_t line);
ZUV_EXPORT ZUVErr ZUVPlugInEnginePrv_memZalloc(ZUVPlugInEntry *entry, uint32_t size, void **outAddress,
                                               const char *file, uint32_t line);
ZUV_EXPORT ZUVErr ZUVPlugInEnginePrv_memCalloc(ZUVPlugInEntry *entry, uint32_t count, uint32_t size,
                                               void **outAddress, const char *file, uint32_t line);
ZUV_EXPORT ZUVErr ZUVPlugInEnginePrv_memRealloc(ZUVPlugInEntry *entry, uint32_t newSize, void *oldAddress,
                                                void **outAddress, const char *file, uint32_t line);
// Only blocks live on this entry's own list are freed: any other address
// (inside a block, of another entry, or already freed) gives
// ZUVPLUGIN_MEM_NOT_MANAGED_ERR and nothing is touched.
ZUV_EXPORT ZUVErr ZUVPlugInEngine_memFree(ZUVPlugInEntry *entry, void *address);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_memFreeAll(ZUVPlugInEntry *entry);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_memDump(ZUVPlugInEntry *entry);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getPlugInInstanceUsedMemory(ZUVPlugInEntry *instance, uint64_t *outTotal);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getUsedMemory(ZUVPlugInEngine *engine, uint64_t *outTotal);

ZUV_EXPORT ZUVErr ZUVPlugInEngine_memCpy(ZUVPlugInEntry *entry, void *destination, const void *source,
                                         uint32_t length);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_memCmp(ZUVPlugInEntry *entry, const void *first, const void *second,
                                         uint32_t length, int32_t *outResult);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_memSet(ZUVPlugInEntry *entry, void *destination, int32_t value, uint32_t length);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_memZero(ZUVPlugInEntry *entry, void *destination, uint32_t length);

// Drops the blocks still listed on an entry that is going away from the
// engine's index (blocks its host could not free); the list itself is left.
ZUV_EXPORT void ZUVPlugInEnginePrv_forgetMemory(ZUVPlugInEntry *entry);

// The leak check of an instance being freed: when blocks remain they are
// reported (ZUVPLUGIN_MEMLEAK_ERR), printed and freed. Returns the number of leaked blocks.
ZUV_EXPORT uint32_t ZUVPlugInEnginePrv_reclaimLeakedMemory(ZUVPlugInEngine *engine, ZUVPlugInEntry *instance);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(ZUVPlugInMemBlock) == 48 && offsetof(ZUVPlugInMemBlock, m_tag) == 24 &&
              offsetof(ZUVPlugInMemBlock, m_size) == 28 && offsetof(ZUVPlugInMemBlock, m_file) == 32 &&
              offsetof(ZUVPlugInMemBlock, m_line) == 40);
static_assert(sizeof(ZUVPlugInMemBlock) % 16 == 0, "user addresses keep the host's 16-byte alignment");
#endif
