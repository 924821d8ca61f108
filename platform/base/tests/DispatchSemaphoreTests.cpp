// Counting semaphores: permits, deadlines and wake-ups across threads.
#include "platform/base/ZUVDispatchSemaphore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace std::chrono_literals;

namespace {
// Now plus nothing: a reading of the same clock the deadlines are made from, so the two can be
// compared.
uint64_t monotonicNanoseconds() { return ZUVDispatchTimeMake(ZUV_DISPATCH_TIME_NOW, 0); }
} // namespace

TEST(DispatchSemaphore, CountsPermitsAndRefusesANegativeStart) {
    EXPECT_EQ(ZUVDispatchSemaphoreCreate(-1), nullptr);
    // The count goes 2, 1, 0 over the first two waits, the third wait is refused and leaves it at
    // 0, and the signal brings it to 1.
    ZUVDispatchSemaphoreRef semaphore = ZUVDispatchSemaphoreCreate(2);
    ASSERT_NE(semaphore, nullptr);
    EXPECT_EQ(ZUVDispatchSemaphoreGetValue(semaphore), 2);
    // With "now" as its deadline a wait only polls: it takes a permit if there is one and
    // otherwise returns nonzero at once.
    EXPECT_EQ(ZUVDispatchSemaphoreWait(semaphore, ZUV_DISPATCH_TIME_NOW), 0);
    EXPECT_EQ(ZUVDispatchSemaphoreWait(semaphore, ZUV_DISPATCH_TIME_FOREVER), 0);
    EXPECT_NE(ZUVDispatchSemaphoreWait(semaphore, ZUV_DISPATCH_TIME_NOW), 0);
    EXPECT_EQ(ZUVDispatchSemaphoreSignal(semaphore), 0); // nobody was waiting
    EXPECT_EQ(ZUVDispatchSemaphoreGetValue(semaphore), 1);
    // The pair leaves the creator's reference in place, so the semaphore must still work in the
    // wait that follows.
    ZUVDispatchSemaphoreRetain(semaphore);
    ZUVDispatchSemaphoreRelease(semaphore);
    EXPECT_EQ(ZUVDispatchSemaphoreWait(semaphore, ZUV_DISPATCH_TIME_NOW), 0);
    ZUVDispatchSemaphoreRelease(semaphore);
}

TEST(DispatchSemaphore, ATimedWaitGivesUpAtItsDeadline) {
    ZUVDispatchSemaphoreRef semaphore = ZUVDispatchSemaphoreCreate(0);
    const uint64_t before = monotonicNanoseconds();
    const ZUVDispatchTime deadline = ZUVDispatchTimeMake(ZUV_DISPATCH_TIME_NOW, 20000000);
    // The clock was read before the deadline was made, so the deadline lies at least the full 20
    // ms after that reading.
    EXPECT_GE(deadline, before + 20000000);
    EXPECT_NE(ZUVDispatchSemaphoreWait(semaphore, deadline), 0);
    EXPECT_GE(monotonicNanoseconds(), deadline);
    // "Forever" stays as it is when time is added, where plain addition could wrap to a moment
    // long past.
    EXPECT_EQ(ZUVDispatchTimeMake(ZUV_DISPATCH_TIME_FOREVER, 5), ZUV_DISPATCH_TIME_FOREVER);
    EXPECT_EQ(ZUVDispatchTimeMake(1000, 500), 1500u);
    ZUVDispatchSemaphoreRelease(semaphore);
}

TEST(DispatchSemaphore, ASignalWakesAWaitingThread) {
    ZUVDispatchSemaphoreRef semaphore = ZUVDispatchSemaphoreCreate(0);
    // Both kinds of blocking wait are tried on one semaphore; each round must end with no permit
    // left, or the next waiter would not block.
    for (ZUVDispatchTime deadline : {ZUV_DISPATCH_TIME_FOREVER, ZUVDispatchTimeMake(ZUV_DISPATCH_TIME_NOW, 60000000000)}) {
        // The async policy forces a real thread; a deferred call would not start waiting until
        // get().
        auto waiter = std::async(std::launch::async, [&] { return ZUVDispatchSemaphoreWait(semaphore, deadline); });
        EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout);
        ZUVDispatchSemaphoreSignal(semaphore);
        // Ten seconds is well short of the 60 s deadline, so a waiter that is ready by then was
        // woken by the signal.
        ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(waiter.get(), 0);
        EXPECT_EQ(ZUVDispatchSemaphoreGetValue(semaphore), 0);
    }
    ZUVDispatchSemaphoreRelease(semaphore);
}
