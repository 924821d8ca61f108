/*
 * Drives Timer with a clock that is moved by hand, so firings depend on set times and not on the
 * speed of the machine; one test runs on the host clock as well. A test typically starts the
 * timer, moves the clock, waits until the event has been counted and stops the timer before it
 * examines the results. Events run concurrently with the test, so what they touch is atomic or
 * guarded by a mutex. The clock is declared before the timer and therefore outlives it.
 */
#include "beam/tests/BeamTestSupport.h"
#include "beam/Timer.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace zuv::beam;
using zuv::audio_engine::Time;
using zuv::test::waitUntil;

namespace {

// A manual clock for the test's lifetime.
struct ManualClock {
    ManualClock() : clock(ZUVManualClockCreate(kZUVMediaTimeZero)) {}
    ~ManualClock() { ZUVClockRelease(clock); }
    void set(const Time &time) { ZUVManualClockSetTime(clock, time.to_cmtime()); }
    ZUVClockRef clock;
};

// Keeps the timebase time of every firing.
struct Firings {
    // Guards times; count repeats its size so that a waiting test can poll without taking the
    // lock.
    std::mutex mutex;
    std::vector<Time> times;
    std::atomic<size_t> count{0};
    void add(const Time &time) {
        std::lock_guard lock(mutex);
        times.push_back(time);
        // Set after the push, so whoever sees n can rely on n stored times.
        count = times.size();
    }
};

TEST(Timer, ConstructionChecks) {
    ManualClock clock;
    test::LogCapture capture;
    auto event = [] {};
    // The arguments fail one at a time: no clock, a delta with denominator 0, and an empty
    // function. The remaining arguments are valid, so no other check can be the cause.
    EXPECT_THROW(Timer(nullptr, Time(1, 25), event, "t"), std::invalid_argument);
    EXPECT_THROW(Timer(clock.clock, Time(1, 0), event, "t"), std::invalid_argument);
    EXPECT_TRUE(capture.contains("Invalid delta time for Timer.", 2));
    EXPECT_THROW(Timer(clock.clock, Time(1, 25), std::function<void()>(), "t"), std::invalid_argument);
    EXPECT_TRUE(capture.contains("It is not valid to use a non-callable function as a Timer event.", 2));
}

TEST(Timer, FiresAtWholeIntervalsOfAHandMovedClock) {
    ManualClock clock;
    test::LogCapture capture;
    Firings firings;
    // The event needs the timer's address, which is not known while the lambda is being written.
    // The pointer is filled in before start(), so no firing can see it null.
    Timer *timerPointer = nullptr;
    Timer timer(
        clock.clock, Time(1, 25), [&] { firings.add(timerPointer->current_time_of_timebase()); }, "paced");
    timerPointer = &timer;
    EXPECT_TRUE(capture.contains("Created timer 'paced'.", 0));
    clock.set(Time(10, 25)); // the timebase stands at rate 0 until start
    timer.start();
    // The second start must change nothing but the log, which therefore holds the message exactly
    // once.
    timer.start();
    EXPECT_EQ(capture.matching("Timer 'paced' is already running, can't start again.").size(), 1u);
    // The clock moves one interval and then waits for the firing. Without the wait it could run
    // ahead, and the event would read a later time than n/25.
    for (int n = 1; n <= 4; ++n) {
        clock.set(Time(10 + n, 25));
        ASSERT_TRUE(waitUntil([&] { return firings.count == size_t(n); })) << n;
    }
    // A jump over three intervals fires three times, still on the interval grid.
    clock.set(Time(17, 25));
    ASSERT_TRUE(waitUntil([&] { return firings.count == 7u; }));
    timer.stop();
    EXPECT_TRUE(capture.contains("Stopped timer 'paced'.", 0));
    // The timebase began at 0 when the clock stood at 10/25, so clock 11/25 reads as 1/25. Firings
    // 5 to 7 all come after the jump to 17/25 and so all read 17 - 10 = 7, that is 7/25.
    std::lock_guard lock(firings.mutex);
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(firings.times[n - 1], Time(n, 25)) << n;
    for (int n = 5; n <= 7; ++n)
        EXPECT_EQ(firings.times[n - 1], Time(7, 25)) << n;
}

TEST(Timer, StopKeepsTheTimebaseTimeAndStoppingTwiceLogs) {
    ManualClock clock;
    test::LogCapture capture;
    Timer timer(
        clock.clock, Time(1, 25), [] {}, "idle");
    timer.stop();
    EXPECT_TRUE(capture.contains("Timer 'idle' is not running, can't stop.", 1));
    timer.start();
    // Half a second passes while the timer runs. The later move to 5 s happens after the stop and
    // must not reach the timebase.
    clock.set(Time(1, 2));
    timer.stop();
    clock.set(Time(5, 1));
    EXPECT_EQ(timer.current_time_of_timebase(), Time(1, 2));
}

TEST(Timer, TracesFiringsAtVerbosityThree) {
    ManualClock clock;
    test::LogCapture capture;
    std::atomic<int> fired{0};
    Timer timer(
        clock.clock, Time(1, 25), [&] { ++fired; }, "traced");
    // Raised before the start so that the first firing is traced too. The logging core is shared
    // by the whole process, which is why the level is put back afterwards.
    logging::Core::get().set_verbosity_level(3);
    timer.start();
    clock.set(Time(2, 25));
    EXPECT_TRUE(waitUntil([&] { return fired == 2; }));
    timer.stop();
    logging::Core::get().set_verbosity_level(0);
    auto traces = capture.matching("TS == Timer 'traced' firing. TB-time = '");
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_NE(traces[1].message.find("TB-time = '[1/25 (0.04 sec)"), std::string::npos) << traces[1].message;
    EXPECT_NE(traces[1].message.find("', host time = ["), std::string::npos);
}

TEST(Timer, EventExceptionsAreLoggedAndTheTimerGoesOn) {
    ManualClock clock;
    test::LogCapture capture;
    std::atomic<int> fired{0};
    Timer timer(
        clock.clock, Time(1, 25),
        [&] {
            // The first firing throws a standard exception and the second a plain int, to reach
            // both handlers. Although the logged text says "Will cancel", the second firing must
            // still arrive.
            if (++fired == 1) throw std::runtime_error("boom");
            throw 5;
        },
        "thrower");
    timer.start();
    clock.set(Time(1, 25));
    ASSERT_TRUE(waitUntil([&] { return fired == 1; }));
    clock.set(Time(2, 25));
    ASSERT_TRUE(waitUntil([&] { return fired == 2; }));
    timer.stop();
    EXPECT_TRUE(capture.contains("Timer 'thrower' caught an exception: boom. Will cancel.", 2));
    EXPECT_TRUE(capture.contains("Timer 'thrower' caught an unknown exception.", 2));
}

TEST(Timer, FollowsTheHostClock) {
    Firings firings;
    Timer *timerPointer = nullptr;
    Timer timer(
        ZUVClockGetHostTimeClock(), Time(1, 100),
        [&] { firings.add(timerPointer->current_time_of_timebase()); }, "host");
    timerPointer = &timer;
    // Read while the timebase still stands, as the base from which the firings are measured.
    Time start = timer.current_time_of_timebase();
    timer.start();
    ASSERT_TRUE(waitUntil([&] { return firings.count >= 5; }));
    timer.stop();
    std::lock_guard lock(firings.mutex);
    // Real firings may be late but not early, so just the lower bound is checked: the fifth may
    // come no sooner than 50 ms after the start. More than five may have been stored.
    for (size_t n = 1; n <= 5; ++n)
        EXPECT_GE(firings.times[n - 1], start + Time(int64_t(n), 100)) << n;
}

// Destruction while firings are under way: no event runs after the destructor
// has returned. Run many times so that destruction meets every stage of a firing.
TEST(Timer, DestroyedWhileRunningNeverCallsItsEventAgain) {
    ManualClock clock;
    int64_t ticks = 0; // the clock only moves forward, across all rounds
    for (int round = 0; round < 100; ++round) {
        // Captured by value, so the flag itself remains valid even for an event that runs too late
        // and has to be reported.
        auto alive = std::make_shared<std::atomic<bool>>(true);
        std::atomic<int> calls{0};
        auto timer = std::make_unique<Timer>(
            clock.clock, Time(1, 1000),
            [alive, &calls] {
                EXPECT_TRUE(alive->load()) << "event after destruction";
                ++calls;
            },
            "doomed");
        timer->start();
        std::atomic<bool> moving{true};
        std::thread mover([&] {
            while (moving)
                clock.set(Time(++ticks, 1000));
        });
        // Waits for one, two or three calls depending on the round, which varies the moment of
        // destruction.
        waitUntil([&] { return calls > round % 3; });
        // The clock is still being moved during the destruction. The flag drops only after the
        // destructor has returned, so calls made before that are allowed.
        timer.reset();
        alive->store(false);
        moving = false;
        // The next round's thread uses the same ticks counter, so this one has to be gone first.
        mover.join();
    }
}

} // namespace
