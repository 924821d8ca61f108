// Threads and semaphore threads.
//
// A semaphore thread is a worker that sleeps on a semaphore and runs its
// signalled callback once per signal. Its record begins with the fields of a
// ZUVCSThread, so every thread function applies to it.
#pragma once

#include "core/cs/ZUVCSSemaphore.h"

#include <pthread.h>

ZUV_EXTERN_C_BEGIN

enum {
    ZUVCS_THREAD_JOINED = 0x01,
    ZUVCS_THREAD_DETACHED = 0x02,
};

typedef void *(*ZUVCSThreadRoutine)(void *argument);
typedef void (*ZUVCSThreadCallback)(void *context);

// These records hold thread handles and words read by two threads; they keep
// their natural alignment (not packed).
typedef struct ZUVCSThread {
    pthread_t m_thread; // zero when the record holds no thread
    uint32_t m_flags;   // ZUVCS_THREAD_JOINED, ZUVCS_THREAD_DETACHED
} ZUVCSThread;

typedef struct ZUVCSSemaphoreThread {
    pthread_t m_thread;
    uint32_t m_flags;
    void *m_context;
    uint32_t m_cancelled; // set by cancel; the worker leaves its loop when it sees it
    uint32_t m_executing; // 1 from the worker's wake-up until its signalled callback returned
    ZUVCSThreadCallback m_threadStartup;
    ZUVCSThreadCallback m_threadShutdown;
    ZUVCSThreadCallback m_threadSignalled;
    ZUVCSSemaphore m_semaphore;
} ZUVCSSemaphoreThread;

ZUV_EXPORT ZUVErr zuvCSThread_init(ZUVCSThread *pThread, void *argument, ZUVCSThreadRoutine startRoutine);
ZUV_EXPORT ZUVErr zuvCSThread_join(ZUVCSThread *pThread);
ZUV_EXPORT ZUVErr zuvCSThread_detach(ZUVCSThread *pThread);
ZUV_EXPORT ZUVErr zuvCSThread_free(ZUVCSThread *pThread);
// Names the calling thread; Linux keeps the first 15 bytes.
ZUV_EXPORT ZUVErr zuvCSThread_setCurrentThreadName(const char *name);

ZUV_EXPORT ZUVErr zuvCSSemaphoreThread_init(ZUVCSSemaphoreThread *pThread, void *context,
                                            ZUVCSThreadCallback threadStartup, ZUVCSThreadCallback threadShutdown,
                                            ZUVCSThreadCallback threadSignalled);
ZUV_EXPORT ZUVErr zuvCSSemaphoreThread_signal(ZUVCSSemaphoreThread *pThread);
ZUV_EXPORT ZUVErr zuvCSSemaphoreThread_drain(ZUVCSSemaphoreThread *pThread);
ZUV_EXPORT ZUVErr zuvCSSemaphoreThread_drainAndBlock(ZUVCSSemaphoreThread *pThread);
ZUV_EXPORT ZUVErr zuvCSSemaphoreThread_cancel(ZUVCSSemaphoreThread *pThread);
ZUV_EXPORT ZUVErr zuvCSSemaphoreThread_free(ZUVCSSemaphoreThread *pThread);

// Inside the library: starts a thread that is detached from the start, for
// threads that may free the record holding this one.
ZUVErr zuvCSThreadPrv_initDetached(ZUVCSThread *pThread, void *argument, ZUVCSThreadRoutine startRoutine);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(ZUVCSThread) == 16 && offsetof(ZUVCSThread, m_flags) == 8);
static_assert(offsetof(ZUVCSSemaphoreThread, m_flags) == offsetof(ZUVCSThread, m_flags));
static_assert(offsetof(ZUVCSSemaphoreThread, m_context) == 16 && offsetof(ZUVCSSemaphoreThread, m_cancelled) == 24 &&
              offsetof(ZUVCSSemaphoreThread, m_executing) == 28 && offsetof(ZUVCSSemaphoreThread, m_threadStartup) == 32 &&
              offsetof(ZUVCSSemaphoreThread, m_semaphore) == 56 && sizeof(ZUVCSSemaphoreThread) == 320);
#endif
