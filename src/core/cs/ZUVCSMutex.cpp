/*
 * Wraps a POSIX mutex in a record whose m_valid flag is set only once the mutex exists, and which
 * lock, unlock and tryLock check before touching it.
 */
#include "core/cs/ZUVCSMutex.h"

#include "core/cs/ZUVCoreServices.h"

#include <cstring>

ZUVErr zuvCSMutex_init(ZUVCSMutex *mutex, uint32_t options) {
    ZUVCS_REQUIRE(mutex);
    // Clearing first means any failure below leaves m_valid at 0.
    std::memset(mutex, 0, sizeof *mutex);
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) return ZUVPLUGIN_MUTEX_FAILED_ERR;
    bool ok = true;
    if (options & ZUVCS_MUTEX_RECURSIVE) ok = ok && pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0;
    if (options & ZUVCS_MUTEX_SHARED) ok = ok && pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0;
    ok = ok && pthread_mutex_init(&mutex->m_mutex, &attr) == 0;
    // The attributes matter only while the mutex is created, so they are destroyed whether or not
    // that worked.
    pthread_mutexattr_destroy(&attr);
    if (!ok) return ZUVPLUGIN_MUTEX_FAILED_ERR;
    mutex->m_valid = 1;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSMutex_lock(ZUVCSMutex *mutex) {
    ZUVCS_REQUIRE(mutex && mutex->m_valid);
    return pthread_mutex_lock(&mutex->m_mutex) == 0 ? ZUVPLUGIN_NOERR : ZUVPLUGIN_MUTEX_FAILED_ERR;
}

ZUVErr zuvCSMutex_unlock(ZUVCSMutex *mutex) {
    ZUVCS_REQUIRE(mutex && mutex->m_valid);
    return pthread_mutex_unlock(&mutex->m_mutex) == 0 ? ZUVPLUGIN_NOERR : ZUVPLUGIN_MUTEX_FAILED_ERR;
}

ZUVErr zuvCSMutex_tryLock(ZUVCSMutex *mutex) {
    ZUVCS_REQUIRE(mutex && mutex->m_valid);
    return pthread_mutex_trylock(&mutex->m_mutex) == 0 ? ZUVPLUGIN_NOERR : ZUVPLUGIN_MUTEX_LOCKED_ERR;
}

ZUVErr zuvCSMutex_free(ZUVCSMutex *mutex) {
    ZUVCS_REQUIRE(mutex);
    // A record left by a failed init or an earlier free has no mutex to destroy and is only
    // cleared again.
    if (mutex->m_valid) pthread_mutex_destroy(&mutex->m_mutex);
    std::memset(mutex, 0, sizeof *mutex);
    return ZUVPLUGIN_NOERR;
}
