// Named POSIX counting semaphores. Two processes that open one name share one
// count; a semaphore opened without a name gets a fresh name of its own.
#pragma once

#include "core/plugin/ZUVPlugInErrors.h"

#include <semaphore.h>

ZUV_EXTERN_C_BEGIN

typedef struct ZUVCSSemaphore {
    sem_t *m_semaphore; // open handle, null when the record holds no semaphore
    char m_name[256];   // the name it was opened with, zero-terminated
} ZUVCSSemaphore;

// Opens (creating when missing, readable and writable by the owner only) the
// semaphore of that name, or of a new unique name when name is null, and
// drains it to 0. Names of up to 255 bytes.
ZUV_EXPORT ZUVErr zuvCSSemaphore_init(ZUVCSSemaphore *pSemaphore, const char *name);
ZUV_EXPORT ZUVErr zuvCSSemaphore_signal(ZUVCSSemaphore *pSemaphore);
ZUV_EXPORT ZUVErr zuvCSSemaphore_wait(ZUVCSSemaphore *pSemaphore);
ZUV_EXPORT ZUVErr zuvCSSemaphore_testWait(ZUVCSSemaphore *pSemaphore);
ZUV_EXPORT ZUVErr zuvCSSemaphore_drain(ZUVCSSemaphore *pSemaphore);
ZUV_EXPORT ZUVErr zuvCSSemaphore_free(ZUVCSSemaphore *pSemaphore);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(ZUVCSSemaphore) == 264 && offsetof(ZUVCSSemaphore, m_name) == 8);
#endif
