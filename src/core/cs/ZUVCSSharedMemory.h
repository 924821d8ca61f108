// System V shared-memory segments, readable and writable by the owner only.
#pragma once

#include "core/plugin/ZUVPlugInErrors.h"

ZUV_EXTERN_C_BEGIN

#pragma pack(push, 1)
typedef struct ZUVCSSharedMemory {
    int32_t m_key;     // the key asked for
    int32_t m_id;      // segment identifier, negative when there is none
    void *m_pointer;   // where the segment is attached; null when not attached
    int32_t m_error;   // the system error number of the last failure
} ZUVCSSharedMemory;
#pragma pack(pop)

// Gets the segment of that key (creating it when createFlag is non-zero and
// it does not exist) and attaches it; with createFlag the segment is zeroed.
ZUV_EXPORT ZUVErr zuvCSSharedMemory_init(ZUVCSSharedMemory *shm, int32_t key, uint32_t size, int32_t createFlag);
// Detaches; the last process to detach removes the segment.
ZUV_EXPORT ZUVErr zuvCSSharedMemory_free(ZUVCSSharedMemory *shm);
// The first key from startKey on (at most 10,000 tried) that names no segment.
ZUV_EXPORT ZUVErr zuvCSSharedMemory_findKey(int32_t startKey, int32_t *foundKey);

// zuvCSSharedMemory_findKey with the test "is this key taken" supplied by the caller.
typedef int32_t (*ZUVCSSharedMemoryKeyProbe)(int32_t key, void *context);
ZUV_EXPORT ZUVErr zuvCSSharedMemoryPrv_findKeyWithProbe(int32_t startKey, int32_t *foundKey,
                                                         ZUVCSSharedMemoryKeyProbe isTaken, void *context);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(offsetof(ZUVCSSharedMemory, m_pointer) == 8 && offsetof(ZUVCSSharedMemory, m_error) == 16 &&
              sizeof(ZUVCSSharedMemory) == 20);
#endif
