/*
 * Keeps a count of permits under a mutex and parks waiting threads on a condition variable. A
 * signal raises the count and wakes at most one waiter, but the wait takes the permit itself, so
 * the count never drops below zero. The reference count is atomic and stands apart from the mutex.
 */
#include "platform/base/ZUVDispatchSemaphore.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <time.h>

struct ZUVDispatchSemaphore {
    std::mutex mutex;
    std::condition_variable available;
    long value = 0;
    // Threads now in the blocking part of a wait. Guarded by mutex like value, it lets a signal
    // skip the notify when nobody waits.
    long waiters = 0;
    std::atomic<long> references{1};
};

namespace {
uint64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}
} // namespace

ZUVDispatchTime ZUVDispatchTimeMake(ZUVDispatchTime when, int64_t delta) {
    if (when == ZUV_DISPATCH_TIME_FOREVER) return when;
    const uint64_t base = when == ZUV_DISPATCH_TIME_NOW ? monotonicNanoseconds() : when;
    // A result at or below zero becomes 1, since 0 would mean NOW: 1000 with delta -300 gives 700,
    // with delta -2000 it gives 1.
    if (delta < 0) return uint64_t(-delta) >= base ? 1 : base - uint64_t(-delta);
    const uint64_t result = base + uint64_t(delta);
    // A sum that wraps round or lands on FOREVER is held one below it, so that it is not taken for
    // FOREVER.
    return result < base || result == ZUV_DISPATCH_TIME_FOREVER ? ZUV_DISPATCH_TIME_FOREVER - 1 : result;
}

ZUVDispatchSemaphoreRef ZUVDispatchSemaphoreCreate(long value) {
    if (value < 0) return nullptr;
    auto *semaphore = new (std::nothrow) ZUVDispatchSemaphore;
    if (semaphore) semaphore->value = value;
    return semaphore;
}

ZUVDispatchSemaphoreRef ZUVDispatchSemaphoreRetain(ZUVDispatchSemaphoreRef semaphore) {
    if (semaphore) semaphore->references.fetch_add(1);
    return semaphore;
}

void ZUVDispatchSemaphoreRelease(ZUVDispatchSemaphoreRef semaphore) {
    if (semaphore && semaphore->references.fetch_sub(1) == 1) delete semaphore;
}

long ZUVDispatchSemaphoreSignal(ZUVDispatchSemaphoreRef semaphore) {
    if (!semaphore) return 0;
    std::lock_guard lock(semaphore->mutex);
    ++semaphore->value;
    if (semaphore->waiters == 0) return 0;
    semaphore->available.notify_one();
    return 1;
}

long ZUVDispatchSemaphoreWait(ZUVDispatchSemaphoreRef semaphore, ZUVDispatchTime deadline) {
    if (!semaphore) return 1;
    std::unique_lock lock(semaphore->mutex);
    if (semaphore->value == 0 && deadline != ZUV_DISPATCH_TIME_NOW) {
        ++semaphore->waiters;
        auto ready = [semaphore] { return semaphore->value > 0; };
        if (deadline == ZUV_DISPATCH_TIME_FOREVER) {
            semaphore->available.wait(lock, ready);
        } else {
            // The condition variable waits on the steady clock, which is the monotonic clock.
            const auto until = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(deadline));
            semaphore->available.wait_until(lock, until, ready);
        }
        --semaphore->waiters;
    }
    // The count decides, not the way the wait ended: zero here means that the deadline passed, or
    // NOW was given, with no permit to take.
    if (semaphore->value == 0) return 1;
    --semaphore->value;
    return 0;
}

long ZUVDispatchSemaphoreGetValue(ZUVDispatchSemaphoreRef semaphore) {
    if (!semaphore) return 0;
    std::lock_guard lock(semaphore->mutex);
    return semaphore->value;
}
