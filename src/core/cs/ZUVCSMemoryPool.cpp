/*
 * Hands out equal-sized objects from one allocation through a list of free ones, whose links are
 * stored inside the free objects themselves. Allocation takes the head of that list; freeing runs
 * the caller's callback, clears the object and appends it to the tail. When the list is empty the
 * heap may serve instead, and the object's address later tells which way it goes back. The pool
 * can be torn down only once every object has been returned.
 */
#include "core/cs/ZUVCSMemoryPool.h"

#include "core/cs/ZUVCoreServices.h"

namespace {

bool inPool(const ZUVCSMemoryPool *pool, const void *object) {
    const auto *p = static_cast<const uint8_t *>(object);
    return p >= pool->m_poolStart && p < pool->m_poolEnd;
}

} // namespace

ZUVErr zuvCSMemoryPool_init(ZUVCSMemoryPool *pool, uint32_t poolSize, uint32_t objectSize, int32_t allowExternal,
                            ZUVCSMemoryPoolAllocateCallback onAllocate, ZUVCSMemoryPoolFreeCallback onFree) {
    ZUVCS_REQUIRE(pool);
    ZUVCS_REQUIRE(poolSize > 0);
    ZUVCS_REQUIRE(objectSize > 0);
    // A free object holds its list link in its first bytes.
    if (objectSize < sizeof(xplLinkElem)) return ZUVPLUGIN_PARAM_ERR;
    xpl_memzero(pool, sizeof *pool);
    // Widened before multiplying, since 70,000 objects of 70,000 bytes would overflow 32 bits.
    const size_t bytes = size_t(poolSize) * objectSize;
    pool->m_poolStart = static_cast<uint8_t *>(xpl_zeromalloc(bytes));
    if (!pool->m_poolStart) return ZUVPLUGIN_MEMALLOC_ERR;
    pool->m_poolEnd = pool->m_poolStart + bytes;
    // Three objects of 32 bytes start at offsets 0, 32 and 64, with m_poolEnd at 96; the first
    // allocation gets offset 0.
    for (uint8_t *object = pool->m_poolStart; object < pool->m_poolEnd; object += objectSize)
        xplLinkList_appendElem(&pool->m_objects, reinterpret_cast<xplLinkElem *>(object));
    ZUVErr err = zuvCSMutex_init(&pool->m_lock, 0);
    if (ZUV_FAILED(err)) {
        xpl_free(pool->m_poolStart);
        xpl_memzero(pool, sizeof *pool);
        return err;
    }
    pool->m_poolSize = poolSize;
    pool->m_objectSize = objectSize;
    pool->m_allowExternal = allowExternal;
    pool->m_onAllocate = onAllocate;
    pool->m_onFree = onFree;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSMemoryPool_allocObject(ZUVCSMemoryPool *pool, void **outObject) {
    ZUVCS_REQUIRE(pool && pool->m_poolStart && outObject);
    void *object = nullptr;
    zuvCSMutex_lock(&pool->m_lock);
    if (xplLinkElem *first = pool->m_objects.m_next) {
        xplLinkList_removeElem(&pool->m_objects, first);
        object = first;
    } else if (pool->m_allowExternal) {
        object = xpl_malloc(pool->m_objectSize);
        if (object) pool->m_externalObjects++;
    }
    zuvCSMutex_unlock(&pool->m_lock);
    if (!object) return ZUVPLUGIN_MEMALLOC_ERR;
    *outObject = object;
    // The callback runs after the unlock, so a slow one does not hold up other threads.
    return pool->m_onAllocate ? pool->m_onAllocate(object) : ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSMemoryPool_freeObject(ZUVCSMemoryPool *pool, void *object) {
    ZUVCS_REQUIRE(pool && pool->m_poolStart && object);
    const bool fromPool = inPool(pool, object);
    // A pointer into the pool that is not an object's start would corrupt it.
    if (fromPool && (static_cast<uint8_t *>(object) - pool->m_poolStart) % pool->m_objectSize != 0)
        return ZUVPLUGIN_PARAM_ERR;
    if (pool->m_onFree) pool->m_onFree(object);
    // Cleared after the callback, which may still need the contents, and before the append, which
    // puts the link into the first bytes.
    xpl_memzero(object, pool->m_objectSize);
    zuvCSMutex_lock(&pool->m_lock);
    if (fromPool) {
        xplLinkList_appendElem(&pool->m_objects, static_cast<xplLinkElem *>(object));
    } else {
        xpl_free(object);
        pool->m_externalObjects--;
    }
    zuvCSMutex_unlock(&pool->m_lock);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSMemoryPool_free(ZUVCSMemoryPool *pool) {
    ZUVCS_REQUIRE(pool);
    ZUVCS_REQUIRE(pool->m_externalObjects == 0);
    ZUVCS_REQUIRE(pool->m_objects.m_count == pool->m_poolSize);
    // The list goes before the memory, because its links lie inside that allocation.
    xplLinkList_free(&pool->m_objects);
    xpl_free(pool->m_poolStart);
    zuvCSMutex_free(&pool->m_lock);
    xpl_memzero(pool, sizeof *pool);
    return ZUVPLUGIN_NOERR;
}
