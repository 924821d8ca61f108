/*
 * Checks how a timebase derives its time from a master clock and how it fires a timer source on a
 * dispatch queue. The clock is a manual one, so time moves only when a test sets it and the
 * expected values are exact.
 */
#include "platform/media/ZUVTimebase.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

TEST(Timebase, FollowsItsClockAtItsRate) {
    ZUVClockRef clock = ZUVManualClockCreate(ZUVMediaTimeMake(100, 1));
    ZUVTimebaseRef timebase = nullptr;
    ASSERT_EQ(ZUVTimebaseCreateWithMasterClock(clock, &timebase), ZUVTimebaseSuccess);
    auto seconds = [&] { return ZUVMediaTimeGetSeconds(ZUVTimebaseGetTime(timebase)); };
    // A new timebase starts at 0 with rate 0, although its clock already stands at 100.
    EXPECT_EQ(seconds(), 0.0);
    ZUVManualClockSetTime(clock, ZUVMediaTimeMake(101, 1));
    EXPECT_EQ(seconds(), 0.0) << "rate 0 stands";
    // The rate counts from the clock time at which it is set: (103 - 101) * 2 = 4. The earlier
    // second at rate 0 adds nothing.
    ZUVTimebaseSetRate(timebase, 2.0);
    ZUVManualClockSetTime(clock, ZUVMediaTimeMake(103, 1));
    EXPECT_EQ(seconds(), 4.0);
    // Setting the time starts again from clock time 103 and keeps the rate: 10 + (104 - 103) * 2 =
    // 12.
    ZUVTimebaseSetTime(timebase, ZUVMediaTimeMake(10, 1));
    ZUVManualClockSetTime(clock, ZUVMediaTimeMake(104, 1));
    EXPECT_EQ(seconds(), 12.0);
    ZUVTimebaseRelease(timebase);
    ZUVClockRelease(clock);
}

TEST(Timebase, TimerSourceFiresOnceWhenItsTimeIsReachedAndNotAfterCancel) {
    ZUVClockRef clock = ZUVManualClockCreate(kZUVMediaTimeZero);
    ZUVTimebaseRef timebase = nullptr;
    ZUVTimebaseCreateWithMasterClock(clock, &timebase);
    ZUVTimebaseSetRate(timebase, 1.0);
    ZUVDispatchQueueRef queue = ZUVDispatchQueueCreate("timer test");
    ZUVTimerSourceRef source = ZUVTimerSourceCreate(queue);
    std::atomic<int> fired{0};
    ZUVTimerSourceSetHandler(source, &fired, [](void *count) { ++*static_cast<std::atomic<int> *>(count); });
    // A fire time is refused until the source has been added to the timebase.
    EXPECT_EQ(ZUVTimebaseSetTimerSourceNextFireTime(timebase, source, ZUVMediaTimeMake(1, 1)),
              ZUVTimebaseNotAttached);
    ASSERT_EQ(ZUVTimebaseAddTimerSource(timebase, source), ZUVTimebaseSuccess);
    ZUVTimebaseSetTimerSourceNextFireTime(timebase, source, ZUVMediaTimeMake(1, 1));
    ZUVManualClockSetTime(clock, ZUVMediaTimeMake(2, 1));
    ZUVTimerSourceResume(source); // a suspended source fires once resumed
    EXPECT_TRUE(zuv::test::waitUntil([&] { return fired == 1; }));
    ZUVManualClockSetTime(clock, ZUVMediaTimeMake(3, 1));
    // The source is cancelled at time 3, before this fire time of 4 is reached.
    ZUVTimebaseSetTimerSourceNextFireTime(timebase, source, ZUVMediaTimeMake(4, 1));
    ZUVTimerSourceCancel(source);
    ZUVManualClockSetTime(clock, ZUVMediaTimeMake(5, 1));
    // Passes an empty call through the handler's own queue before the count is read.
    ZUVDispatchSync(queue, nullptr, [](void *) {});
    EXPECT_EQ(fired, 1);
    ZUVTimebaseRelease(timebase); // releases the attached source's reference
    ZUVTimerSourceRelease(source);
    ZUVDispatchQueueRelease(queue);
    ZUVClockRelease(clock);
}

} // namespace
