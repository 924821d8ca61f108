#include "core/cs/ZUVCSPThread.h"

#include "core/cs/ZUVCoreServices.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sched.h>
#include <set>

namespace {

constexpr size_t kMaxThreadNameBytes = 15; // Linux's limit, without the terminator

uint32_t loadWord(const uint32_t *word) { return __atomic_load_n(word, __ATOMIC_ACQUIRE); }
void storeWord(uint32_t *word, uint32_t value) { __atomic_store_n(word, value, __ATOMIC_RELEASE); }

// The semaphore-thread records whose worker still runs. A worker detached by
// a cancel from its own callback cannot be joined; free waits here instead,
// so the record and its semaphore outlive the worker's last use of them.
class RunningWorkers {
  public:
    void add(const void *record) {
        std::lock_guard lock(mutex_);
        records_.insert(record);
    }
    void remove(const void *record) {
        std::lock_guard lock(mutex_);
        records_.erase(record);
        ended_.notify_all();
    }
    void waitUntilEnded(const void *record) {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [&] { return records_.count(record) == 0; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable ended_;
    std::multiset<const void *> records_;
};

RunningWorkers &runningWorkers() {
    static RunningWorkers *workers = new RunningWorkers; // outlives every worker
    return *workers;
}

ZUVCSThread *asThread(ZUVCSSemaphoreThread *pThread) { return reinterpret_cast<ZUVCSThread *>(pThread); }

bool isCurrentThread(pthread_t thread) { return thread != pthread_t() && pthread_equal(thread, pthread_self()); }

void *semaphoreThreadMain(void *argument) {
    auto *t = static_cast<ZUVCSSemaphoreThread *>(argument);
    if (t->m_threadStartup) t->m_threadStartup(t->m_context);
    // A record freed by its own callback has no semaphore left: the worker ends.
    while (t->m_semaphore.m_semaphore) {
        zuvCSSemaphore_wait(&t->m_semaphore);
        storeWord(&t->m_executing, 1);
        if (loadWord(&t->m_cancelled)) break;
        if (t->m_threadSignalled) t->m_threadSignalled(t->m_context);
        storeWord(&t->m_executing, 0);
    }
    if (t->m_threadShutdown) t->m_threadShutdown(t->m_context);
    runningWorkers().remove(t);
    return nullptr;
}

// Fills the record before the thread exists: pthread_create stores the
// handle before the new thread runs, and nothing here touches the record
// after it returns, since the thread may already have ended and freed
// whatever holds the record. A detached thread is marked so beforehand.
ZUVErr startThread(ZUVCSThread *pThread, void *argument, ZUVCSThreadRoutine startRoutine, bool detached) {
    std::memset(pThread, 0, sizeof *pThread);
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return ZUVPLUGIN_THREAD_FAILED_ERR;
    if (detached) {
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        pThread->m_flags = ZUVCS_THREAD_DETACHED;
    }
    const int rc = pthread_create(&pThread->m_thread, &attr, startRoutine, argument);
    pthread_attr_destroy(&attr);
    if (rc == 0) return ZUVPLUGIN_NOERR;
    std::memset(pThread, 0, sizeof *pThread);
    return ZUVPLUGIN_THREAD_FAILED_ERR;
}

} // namespace

// ---- threads -------------------------------------------------------------------

ZUVErr zuvCSThread_init(ZUVCSThread *pThread, void *argument, ZUVCSThreadRoutine startRoutine) {
    ZUVCS_REQUIRE(pThread && startRoutine);
    return startThread(pThread, argument, startRoutine, false);
}

ZUVErr zuvCSThreadPrv_initDetached(ZUVCSThread *pThread, void *argument, ZUVCSThreadRoutine startRoutine) {
    ZUVCS_REQUIRE(pThread && startRoutine);
    return startThread(pThread, argument, startRoutine, true);
}

ZUVErr zuvCSThread_join(ZUVCSThread *pThread) {
    ZUVCS_REQUIRE(pThread && pThread->m_thread);
    if (pThread->m_flags & ZUVCS_THREAD_JOINED) return ZUVPLUGIN_NOERR;
    // A detached thread can no longer be joined (its handle may be reused).
    if (pThread->m_flags & ZUVCS_THREAD_DETACHED) return ZUVPLUGIN_PARAM_ERR;
    // A thread cannot wait for itself (asked from its own routine or callback).
    if (isCurrentThread(pThread->m_thread)) return ZUVPLUGIN_PARAM_ERR;
    pthread_join(pThread->m_thread, nullptr);
    pThread->m_flags |= ZUVCS_THREAD_JOINED;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSThread_detach(ZUVCSThread *pThread) {
    ZUVCS_REQUIRE(pThread && pThread->m_thread);
    // A joined thread has ended; there is nothing left to detach.
    if (pThread->m_flags & (ZUVCS_THREAD_DETACHED | ZUVCS_THREAD_JOINED)) return ZUVPLUGIN_NOERR;
    pthread_detach(pThread->m_thread);
    pThread->m_flags |= ZUVCS_THREAD_DETACHED;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSThread_free(ZUVCSThread *pThread) {
    ZUVCS_REQUIRE(pThread);
    if (pThread->m_thread) zuvCSThread_detach(pThread);
    std::memset(pThread, 0, sizeof *pThread);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSThread_setCurrentThreadName(const char *name) {
    ZUVCS_REQUIRE(name);
    // Cut at a character boundary so that the name stays valid UTF-8.
    size_t length = std::strlen(name);
    if (length > kMaxThreadNameBytes) {
        length = kMaxThreadNameBytes;
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
    }
    char cut[kMaxThreadNameBytes + 1];
    std::memcpy(cut, name, length);
    cut[length] = 0;
    pthread_setname_np(pthread_self(), cut);
    return ZUVPLUGIN_NOERR;
}

// ---- semaphore threads -----------------------------------------------------------

ZUVErr zuvCSSemaphoreThread_init(ZUVCSSemaphoreThread *pThread, void *context, ZUVCSThreadCallback threadStartup,
                                 ZUVCSThreadCallback threadShutdown, ZUVCSThreadCallback threadSignalled) {
    ZUVCS_REQUIRE(pThread);
    std::memset(pThread, 0, sizeof *pThread);
    pThread->m_context = context;
    pThread->m_threadStartup = threadStartup;
    pThread->m_threadShutdown = threadShutdown;
    pThread->m_threadSignalled = threadSignalled;
    ZUVErr err = zuvCSSemaphore_init(&pThread->m_semaphore, nullptr);
    if (ZUV_FAILED(err)) return err;
    runningWorkers().add(pThread);
    err = zuvCSThread_init(asThread(pThread), pThread, semaphoreThreadMain);
    if (ZUV_FAILED(err)) {
        runningWorkers().remove(pThread);
        zuvCSSemaphore_free(&pThread->m_semaphore);
        std::memset(pThread, 0, sizeof *pThread);
        return err;
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSSemaphoreThread_signal(ZUVCSSemaphoreThread *pThread) {
    ZUVCS_REQUIRE(pThread);
    return zuvCSSemaphore_signal(&pThread->m_semaphore);
}

ZUVErr zuvCSSemaphoreThread_drain(ZUVCSSemaphoreThread *pThread) {
    ZUVCS_REQUIRE(pThread);
    return zuvCSSemaphore_drain(&pThread->m_semaphore);
}

ZUVErr zuvCSSemaphoreThread_drainAndBlock(ZUVCSSemaphoreThread *pThread) {
    ZUVCS_REQUIRE(pThread);
    ZUVErr err = zuvCSSemaphore_drain(&pThread->m_semaphore);
    if (ZUV_FAILED(err)) return err;
    // Called from the worker's own callback it would wait for itself forever.
    if (isCurrentThread(pThread->m_thread)) return ZUVPLUGIN_NOERR;
    while (loadWord(&pThread->m_executing)) sched_yield();
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSSemaphoreThread_cancel(ZUVCSSemaphoreThread *pThread) {
    ZUVCS_REQUIRE(pThread && pThread->m_thread);
    if (loadWord(&pThread->m_cancelled)) return ZUVPLUGIN_NOERR;
    storeWord(&pThread->m_cancelled, 1);
    zuvCSSemaphore_signal(&pThread->m_semaphore);
    // From one of the worker's callbacks the join is refused: detach instead,
    // the worker leaves its loop once the callback has returned.
    if (ZUV_FAILED(zuvCSThread_join(asThread(pThread)))) zuvCSThread_detach(asThread(pThread));
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSSemaphoreThread_free(ZUVCSSemaphoreThread *pThread) {
    ZUVCS_REQUIRE(pThread);
    const bool onWorker = isCurrentThread(pThread->m_thread);
    if (pThread->m_thread) {
        zuvCSSemaphoreThread_cancel(pThread);
        zuvCSThread_free(asThread(pThread));
        if (!onWorker) runningWorkers().waitUntilEnded(pThread);
    }
    if (pThread->m_semaphore.m_semaphore) zuvCSSemaphore_free(&pThread->m_semaphore);
    std::memset(pThread, 0, sizeof *pThread);
    return ZUVPLUGIN_NOERR;
}
