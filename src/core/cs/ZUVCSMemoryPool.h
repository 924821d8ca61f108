// Fixed-size objects carved from one allocation, with optional overflow to
// the heap and per-object set-up and tear-down callbacks.
#pragma once

#include "core/cs/ZUVCSMutex.h"
#include "core/xpl/xplContainer.h"

ZUV_EXTERN_C_BEGIN

typedef ZUVErr (*ZUVCSMemoryPoolAllocateCallback)(void *object);
typedef void (*ZUVCSMemoryPoolFreeCallback)(void *object);

// Holds a mutex, so it keeps its natural alignment (not packed).
typedef struct ZUVCSMemoryPool {
    uint8_t *m_poolStart;        // the allocation holding m_poolSize objects
    uint8_t *m_poolEnd;          // one past it; objects outside came from the heap
    uint32_t m_poolSize;         // objects in the allocation
    uint32_t m_objectSize;       // bytes per object, at least sizeof(xplLinkElem)
    uint32_t m_externalObjects;  // heap objects handed out
    int32_t m_allowExternal;     // non-zero: an exhausted pool hands out heap objects
    xplLinkList m_objects;       // the free objects; a free object starts with its link
    ZUVCSMutex m_lock;           // covers the free list and the external count
    ZUVCSMemoryPoolAllocateCallback m_onAllocate;
    ZUVCSMemoryPoolFreeCallback m_onFree;
} ZUVCSMemoryPool;

ZUV_EXPORT ZUVErr zuvCSMemoryPool_init(ZUVCSMemoryPool *pool, uint32_t poolSize, uint32_t objectSize,
                                       int32_t allowExternal, ZUVCSMemoryPoolAllocateCallback onAllocate,
                                       ZUVCSMemoryPoolFreeCallback onFree);
ZUV_EXPORT ZUVErr zuvCSMemoryPool_allocObject(ZUVCSMemoryPool *pool, void **outObject);
ZUV_EXPORT ZUVErr zuvCSMemoryPool_freeObject(ZUVCSMemoryPool *pool, void *object);
ZUV_EXPORT ZUVErr zuvCSMemoryPool_free(ZUVCSMemoryPool *pool);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(offsetof(ZUVCSMemoryPool, m_poolSize) == 16 && offsetof(ZUVCSMemoryPool, m_objects) == 32 &&
              offsetof(ZUVCSMemoryPool, m_lock) == 56 && offsetof(ZUVCSMemoryPool, m_onAllocate) == 104 &&
              sizeof(ZUVCSMemoryPool) == 120);
#endif
