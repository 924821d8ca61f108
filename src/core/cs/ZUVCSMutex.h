// Mutexes: a POSIX mutex and a flag telling that it was created.
#pragma once

#include "core/plugin/ZUVPlugInErrors.h"

#include <pthread.h>

ZUV_EXTERN_C_BEGIN

enum {
    ZUVCS_MUTEX_RECURSIVE = 0x01, // the owner may lock it again
    ZUVCS_MUTEX_SHARED = 0x02,    // usable from several processes (placed in shared memory)
};

// Holds a mutex, so it keeps its natural alignment (not packed).
typedef struct ZUVCSMutex {
    pthread_mutex_t m_mutex;
    int32_t m_valid;
} ZUVCSMutex;

ZUV_EXPORT ZUVErr zuvCSMutex_init(ZUVCSMutex *mutex, uint32_t options);
ZUV_EXPORT ZUVErr zuvCSMutex_lock(ZUVCSMutex *mutex);
ZUV_EXPORT ZUVErr zuvCSMutex_unlock(ZUVCSMutex *mutex);
ZUV_EXPORT ZUVErr zuvCSMutex_tryLock(ZUVCSMutex *mutex);
ZUV_EXPORT ZUVErr zuvCSMutex_free(ZUVCSMutex *mutex);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(ZUVCSMutex) == 48 && offsetof(ZUVCSMutex, m_valid) == 40);
#endif
