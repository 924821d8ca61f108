// A fixed set of reusable, growable memory blocks handed out in cyclic order
// and kept in allocation order (frame and packet queues).
#pragma once

#include "core/cs/ZUVCSMutex.h"
#include "core/xpl/xplContainer.h"

ZUV_EXTERN_C_BEGIN

enum { ZUVCS_MULTIBUFFER_THREAD_SAFE = 0x01 };

// One block: in the in-use list while m_link.m_list is set. The block keeps
// its memory across uses; it starts at 4 bytes and grows on demand.
#pragma pack(push, 1)
typedef struct ZUVCSBufferEntry {
    xplLinkElem m_link;
    xplMemPtr m_mem_ptr; // m_buffer is the block handed out
} ZUVCSBufferEntry;
#pragma pack(pop)

// Holds a mutex, so it keeps its natural alignment (not packed).
typedef struct ZUVCSMultiBuffer {
    xplLinkList m_list;          // entries in use, oldest allocation first
    ZUVCSMutex m_lock;           // recursive; only with ZUVCS_MULTIBUFFER_THREAD_SAFE
    int32_t m_lastIndex;         // the entry handed out last, -1 when none
    uint32_t m_count;            // number of entries
    uint32_t m_options;          // ZUVCS_MULTIBUFFER_THREAD_SAFE
    ZUVCSBufferEntry *m_buffers; // m_count entries in one array
} ZUVCSMultiBuffer;

ZUV_EXPORT ZUVErr zuvCSMultiBuffer_init(ZUVCSMultiBuffer *mb, uint32_t count, uint32_t options);
ZUV_EXPORT ZUVErr zuvCSMultiBuffer_allocateBuffer(ZUVCSMultiBuffer *mb, uint32_t size, void **outBlock);
ZUV_EXPORT ZUVErr zuvCSMultiBuffer_releaseBuffer(ZUVCSMultiBuffer *mb, void *block, uint32_t *outIndex);
ZUV_EXPORT ZUVErr zuvCSMultiBuffer_getHeadEntry(ZUVCSMultiBuffer *mb, ZUVCSBufferEntry **outEntry, int32_t remove);
ZUV_EXPORT ZUVErr zuvCSMultiBuffer_findEntryByMemPtr(ZUVCSMultiBuffer *mb, void *block, uint32_t *outIndex,
                                                     ZUVCSBufferEntry **outEntry);
ZUV_EXPORT ZUVErr zuvCSMultiBuffer_getUsedCount(ZUVCSMultiBuffer *mb, uint32_t *outCount);
ZUV_EXPORT ZUVErr zuvCSMultiBuffer_getUsage(ZUVCSMultiBuffer *mb, double *outUsage);
ZUV_EXPORT ZUVErr zuvCSMultiBuffer_compact(ZUVCSMultiBuffer *mb);
// Changes the number of entries. Entries keep their index, block and use;
// shrinking is refused (ZUVPLUGIN_PARAM_ERR, nothing changed) while an entry
// that would go is in use.
ZUV_EXPORT ZUVErr zuvCSMultiBuffer_resize(ZUVCSMultiBuffer *mb, uint32_t count);
ZUV_EXPORT ZUVErr zuvCSMultiBuffer_lock(ZUVCSMultiBuffer *mb);
ZUV_EXPORT ZUVErr zuvCSMultiBuffer_unlock(ZUVCSMultiBuffer *mb);
ZUV_EXPORT ZUVErr zuvCSMultiBuffer_waitUnlock(ZUVCSMultiBuffer *mb);
ZUV_EXPORT ZUVErr zuvCSMultiBuffer_free(ZUVCSMultiBuffer *mb);

ZUV_EXPORT ZUVErr zuvCSBufferEntry_init(ZUVCSBufferEntry *entry);
ZUV_EXPORT ZUVErr zuvCSBufferEntry_free(ZUVCSBufferEntry *entry);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(offsetof(ZUVCSBufferEntry, m_mem_ptr) == 24 && sizeof(ZUVCSBufferEntry) == 40);
static_assert(offsetof(ZUVCSMultiBuffer, m_lock) == 24 && offsetof(ZUVCSMultiBuffer, m_lastIndex) == 72 &&
              offsetof(ZUVCSMultiBuffer, m_buffers) == 88 && sizeof(ZUVCSMultiBuffer) == 96);
#endif
