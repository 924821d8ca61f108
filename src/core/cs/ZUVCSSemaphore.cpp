#include "core/cs/ZUVCSSemaphore.h"

#include "core/cs/ZUVCoreServices.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>

namespace {

constexpr size_t kMaxNameLength = 255;     // the longest name a caller may give
constexpr size_t kMaxSystemNameLength = 251; // what Linux takes after the leading "/"
constexpr size_t kKeptPrefixLength = 200;    // of a name that has to be hashed

uint64_t fnv1a64(const char *text) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        hash ^= *p;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// The system's name for a semaphore name. Names Linux takes as they are keep
// their text; any other (too long, empty, with an inner "/", "." or "..")
// becomes its first bytes with "/" made "_", then "~" and a hash of the whole
// name, so that every process maps one name to one semaphore.
std::string systemName(const char *name) {
    const char *base = name;
    while (*base == '/') ++base;
    const size_t length = std::strlen(base);
    const bool usable = length > 0 && length <= kMaxSystemNameLength && !std::strchr(base, '/') &&
                        std::strcmp(base, ".") != 0 && std::strcmp(base, "..") != 0;
    if (usable) return std::string("/") + base;
    std::string mapped = "/" + std::string(base, std::min(length, kKeptPrefixLength));
    for (size_t i = 1; i < mapped.size(); ++i)
        if (mapped[i] == '/') mapped[i] = '_';
    char hash[24];
    std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(fnv1a64(name)));
    return mapped + hash;
}

constexpr mode_t kOwnerOnly = 0600;

} // namespace

ZUVErr zuvCSSemaphore_init(ZUVCSSemaphore *pSemaphore, const char *name) {
    ZUVCS_REQUIRE(pSemaphore);
    std::memset(pSemaphore, 0, sizeof *pSemaphore);
    sem_t *handle = SEM_FAILED;
    if (name) {
        if (std::strlen(name) > kMaxNameLength) return ZUVPLUGIN_BUFFER_TOO_SMALL_ERR;
        std::strcpy(pSemaphore->m_name, name);
        handle = sem_open(systemName(name).c_str(), O_CREAT, kOwnerOnly, 0);
    } else {
        // A name from the tick clock; should another thread or process hold
        // that name already, the next tick is tried, so the name is our own.
        long long ticks = static_cast<long long>(zuvCSPrv_hostTicks());
        for (int attempt = 0; attempt < 1000 && handle == SEM_FAILED; ++attempt, ++ticks) {
            std::snprintf(pSemaphore->m_name, sizeof pSemaphore->m_name, "zuvCS%lld", ticks);
            handle = sem_open(systemName(pSemaphore->m_name).c_str(), O_CREAT | O_EXCL, kOwnerOnly, 0);
            if (handle == SEM_FAILED && errno != EEXIST) break;
        }
    }
    if (handle == SEM_FAILED) {
        std::memset(pSemaphore, 0, sizeof *pSemaphore);
        return ZUVPLUGIN_SEMAPHORE_FAILED_ERR;
    }
    pSemaphore->m_semaphore = handle;
    return zuvCSSemaphore_drain(pSemaphore);
}

ZUVErr zuvCSSemaphore_signal(ZUVCSSemaphore *pSemaphore) {
    ZUVCS_REQUIRE(pSemaphore && pSemaphore->m_semaphore);
    sem_post(pSemaphore->m_semaphore);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSSemaphore_wait(ZUVCSSemaphore *pSemaphore) {
    ZUVCS_REQUIRE(pSemaphore && pSemaphore->m_semaphore);
    // A signal handler interrupting the wait must not count as a signal.
    while (sem_wait(pSemaphore->m_semaphore) != 0 && errno == EINTR) {
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSSemaphore_testWait(ZUVCSSemaphore *pSemaphore) {
    ZUVCS_REQUIRE(pSemaphore && pSemaphore->m_semaphore);
    return sem_trywait(pSemaphore->m_semaphore) == 0 ? ZUVPLUGIN_NOERR : ZUVPLUGIN_SEMAPHORE_NOT_LOCKED;
}

ZUVErr zuvCSSemaphore_drain(ZUVCSSemaphore *pSemaphore) {
    ZUVCS_REQUIRE(pSemaphore && pSemaphore->m_semaphore);
    while (sem_trywait(pSemaphore->m_semaphore) == 0) {
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSSemaphore_free(ZUVCSSemaphore *pSemaphore) {
    ZUVCS_REQUIRE(pSemaphore && pSemaphore->m_semaphore);
    sem_close(pSemaphore->m_semaphore);
    sem_unlink(systemName(pSemaphore->m_name).c_str());
    std::memset(pSemaphore, 0, sizeof *pSemaphore);
    return ZUVPLUGIN_NOERR;
}
