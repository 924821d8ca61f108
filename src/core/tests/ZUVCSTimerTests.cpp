#include "core/cs/ZUVCSPerformanceTimer.h"
#include "core/cs/ZUVCSTimer.h"

#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace std::chrono_literals;
using zuv::test::waitUntil;
using Clock = std::chrono::steady_clock;

namespace {

// What a timer callback saw: the times of its calls and the thread it ran on.
struct Calls {
    std::mutex mutex;
    std::vector<Clock::time_point> times;
    std::vector<pid_t> threads;
    std::vector<int32_t> results; // returned by the calls in turn, 0 once used up

    int32_t record() {
        std::lock_guard lock(mutex);
        times.push_back(Clock::now());
        threads.push_back(gettid());
        return times.size() <= results.size() ? results[times.size() - 1] : 0;
    }
    size_t count() {
        std::lock_guard lock(mutex);
        return times.size();
    }
    static int32_t callback(void *self) { return static_cast<Calls *>(self)->record(); }
};

} // namespace

TEST(zuvCSTimer, OwnThreadCallbackAgainAndStopResults) {
    Calls calls;
    calls.results = {ZUVCS_TIMER_RESULT_AGAIN, ZUVCS_TIMER_RESULT_AGAIN, ZUVCS_TIMER_RESULT_STOP};
    ZUVCSTimer *timer = nullptr;
    ASSERT_EQ(zuvCSTimer_create(&timer, Calls::callback, &calls, ZUVCS_TIMER_OWN_THREAD, 1.0, ZUVAbsoluteTimeGetCurrent()),
              ZUVPLUGIN_NOERR);
    ASSERT_NE(timer->m_thread, nullptr);
    EXPECT_EQ(timer->m_running, 1);
    ASSERT_TRUE(waitUntil([&] { return calls.count() == 3; }));
    // 2 calls again at once: the three calls came well inside one interval.
    EXPECT_LT(calls.times[2] - calls.times[0], 500ms);
    EXPECT_NE(calls.threads[0], gettid());
    // 1 ended the thread without a cancel: no call after the next interval.
    std::this_thread::sleep_for(1300ms);
    EXPECT_EQ(calls.count(), 3u);
    EXPECT_EQ(timer->m_running, 1) << "the thread ended by itself";
    auto start = Clock::now();
    EXPECT_EQ(zuvCSTimer_free(timer), ZUVPLUGIN_NOERR);
    EXPECT_LT(Clock::now() - start, 500ms);
}

TEST(zuvCSTimer, OwnThreadCallbackReturningZeroRunsEveryInterval) {
    Calls calls;
    ZUVCSTimer *timer = nullptr;
    ASSERT_EQ(zuvCSTimer_create(&timer, Calls::callback, &calls, ZUVCS_TIMER_OWN_THREAD, 0.05, 0), ZUVPLUGIN_NOERR);
    ASSERT_TRUE(waitUntil([&] { return calls.count() >= 3; }));
    EXPECT_EQ(zuvCSTimer_cancel(timer), ZUVPLUGIN_NOERR);
    EXPECT_EQ(timer->m_running, 0);
    EXPECT_EQ(timer->m_callback, nullptr);
    EXPECT_EQ(timer->m_userData, nullptr);
    EXPECT_EQ(zuvCSTimer_free(timer), ZUVPLUGIN_NOERR);
    // A call already under way when cancel came may still finish; none starts later.
    std::this_thread::sleep_for(100ms);
    const size_t afterFree = calls.count();
    std::this_thread::sleep_for(100ms);
    std::lock_guard lock(calls.mutex);
    for (size_t i = 1; i < calls.times.size(); ++i) EXPECT_GE(calls.times[i] - calls.times[i - 1], 45ms);
    EXPECT_EQ(calls.times.size(), afterFree);
}

TEST(zuvCSTimer, CancelInsideALongWaitLetsFreeReturnQuickly) {
    struct Case {
        double interval, firstFireIn;
    } cases[] = {
        {10.0, 0.0},     // in the middle of a 10 s interval
        {1.0, 3600.0},   // still before a first fire time an hour ahead
    };
    for (const auto &c : cases) {
        Calls calls;
        ZUVCSTimer *timer = nullptr;
        ASSERT_EQ(zuvCSTimer_create(&timer, Calls::callback, &calls, ZUVCS_TIMER_OWN_THREAD, c.interval,
                                    ZUVAbsoluteTimeGetCurrent() + c.firstFireIn),
                  ZUVPLUGIN_NOERR);
        std::this_thread::sleep_for(400ms);
        auto start = Clock::now();
        zuvCSTimer_cancel(timer);
        EXPECT_EQ(zuvCSTimer_free(timer), ZUVPLUGIN_NOERR);
        EXPECT_LT(Clock::now() - start, 1000ms) << c.interval;
        EXPECT_EQ(calls.count(), 0u);
    }
}

TEST(zuvCSTimer, FreeFromItsOwnCallback) {
    struct Self {
        std::mutex mutex; // the callback may come before create has returned the timer
        ZUVCSTimer *timer = nullptr;
        std::atomic<int> calls{0};
        ZUVErr freed = 1;
    } self;
    {
        std::lock_guard lock(self.mutex);
        ASSERT_EQ(zuvCSTimer_create(&self.timer,
                                    [](void *p) -> int32_t {
                                        auto *s = static_cast<Self *>(p);
                                        std::lock_guard lock(s->mutex);
                                        s->freed = zuvCSTimer_free(s->timer);
                                        s->calls++;
                                        return 0;
                                    },
                                    &self, ZUVCS_TIMER_OWN_THREAD, 0.01, 0),
                  ZUVPLUGIN_NOERR);
    }
    ASSERT_TRUE(waitUntil([&] { return self.calls == 1; }));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(self.calls, 1);
    std::lock_guard lock(self.mutex);
    EXPECT_EQ(self.freed, ZUVPLUGIN_NOERR);
}

TEST(zuvCSTimer, RunLoopTimersFireOnTheirLoop) {
    // 0x08: the calling thread's loop, common modes.
    Calls calls;
    ZUVCSTimer *timer = nullptr;
    ASSERT_EQ(zuvCSTimer_create(&timer, Calls::callback, &calls, ZUVCS_TIMER_CURRENT_RUNLOOP, 0.02,
                                ZUVAbsoluteTimeGetCurrent()),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(timer->m_thread, nullptr);
    EXPECT_EQ(zuvCSTimer_addToRunLoop(timer, ZUVRunLoopGetCurrent(), kZUVRunLoopDefaultMode), ZUVPLUGIN_PARAM_ERR);
    auto loop = zuv::RunLoop::current();
    loop->addCommonMode("panel");
    loop->run("panel", 0.2);
    EXPECT_GE(calls.count(), 3u);
    for (pid_t t : calls.threads) EXPECT_EQ(t, gettid());
    zuvCSTimer_cancel(timer);
    const size_t cancelled = calls.count();
    loop->run(zuv::RunLoop::DefaultMode, 0.1);
    EXPECT_EQ(calls.count(), cancelled);
    EXPECT_EQ(zuvCSTimer_free(timer), ZUVPLUGIN_NOERR);
}

TEST(zuvCSTimer, AddToRunLoopOnlyForTimersLeftUnscheduled) {
    ZUVCSTimer *mainTimer = nullptr;
    ASSERT_EQ(zuvCSTimer_create(&mainTimer, Calls::callback, nullptr, ZUVCS_TIMER_MAIN_RUNLOOP, 1.0,
                                ZUVAbsoluteTimeGetCurrent() + 100),
              ZUVPLUGIN_NOERR);
    EXPECT_EQ(zuvCSTimer_addToRunLoop(mainTimer, ZUVRunLoopGetMain(), kZUVRunLoopDefaultMode), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSTimer_free(mainTimer), ZUVPLUGIN_NOERR);

    ZUVCSTimer *none = nullptr;
    EXPECT_EQ(zuvCSTimer_create(&none, Calls::callback, nullptr, 0, 1.0, 0), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(none, nullptr);

    // 0x02 on the loop of another thread, in a mode of its own.
    Calls calls;
    std::promise<std::shared_ptr<zuv::RunLoop>> loopReady;
    std::atomic<bool> quit{false};
    pid_t loopThread = 0;
    std::thread worker([&] {
        loopThread = gettid();
        loopReady.set_value(zuv::RunLoop::current());
        while (!quit) zuv::RunLoop::current()->run("ingest", zuv::RunLoop::Forever);
    });
    auto loop = loopReady.get_future().get();
    ZUVCSTimer *timer = nullptr;
    ASSERT_EQ(zuvCSTimer_create(&timer, Calls::callback, &calls, ZUVCS_TIMER_RUNLOOP, 0.01, ZUVAbsoluteTimeGetCurrent()),
              ZUVPLUGIN_NOERR);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(calls.count(), 0u) << "not on any loop yet";
    EXPECT_EQ(zuvCSTimer_addToRunLoop(timer, loop->ref(), "ingest"), ZUVPLUGIN_NOERR);
    EXPECT_TRUE(waitUntil([&] { return calls.count() >= 2; }));
    EXPECT_EQ(zuvCSTimer_free(timer), ZUVPLUGIN_NOERR);
    loop->performSync([] {}, "ingest"); // a callout under way when the timer was freed has ended
    const size_t afterFree = calls.count();
    quit = true;
    loop->stop();
    worker.join();
    EXPECT_EQ(calls.count(), afterFree);
    std::lock_guard lock(calls.mutex);
    for (pid_t t : calls.threads) EXPECT_EQ(t, loopThread);
}

// A callback that needs a lock the cancelling thread holds: cancel and free
// only invalidate, they never wait for the callback, on a timer thread or on
// a run loop's thread.
TEST(zuvCSTimer, CancelAndFreeNeverWaitForARunningCallback) {
    struct Shared {
        std::mutex lock; // held by the test while it frees the timer
        std::atomic<bool> entered{false}, left{false};
        static int32_t callback(void *p) {
            auto *s = static_cast<Shared *>(p);
            if (s->entered.exchange(true)) return 0; // only the first call waits
            { std::lock_guard hold(s->lock); }
            s->left = true;
            return 0;
        }
    };
    std::promise<std::shared_ptr<zuv::RunLoop>> loopReady;
    std::atomic<bool> quit{false};
    std::thread loopThread([&] {
        loopReady.set_value(zuv::RunLoop::current());
        while (!quit) zuv::RunLoop::current()->run(zuv::RunLoop::DefaultMode, zuv::RunLoop::Forever);
    });
    auto loop = loopReady.get_future().get();
    for (int32_t options : {ZUVCS_TIMER_OWN_THREAD, ZUVCS_TIMER_RUNLOOP}) {
        Shared shared;
        std::unique_lock held(shared.lock);
        ZUVCSTimer *timer = nullptr;
        ASSERT_EQ(zuvCSTimer_create(&timer, Shared::callback, &shared, options, 0.01, ZUVAbsoluteTimeGetCurrent()),
                  ZUVPLUGIN_NOERR);
        if (options == ZUVCS_TIMER_RUNLOOP) {
            ASSERT_EQ(zuvCSTimer_addToRunLoop(timer, loop->ref(), kZUVRunLoopDefaultMode), ZUVPLUGIN_NOERR);
        }
        ASSERT_TRUE(waitUntil([&] { return shared.entered.load(); }));
        auto freeing = std::async(std::launch::async, [&] {
            const ZUVErr cancelled = zuvCSTimer_cancel(timer);
            return cancelled ? cancelled : zuvCSTimer_free(timer);
        });
        const bool returned = freeing.wait_for(5s) == std::future_status::ready;
        held.unlock(); // lets the callback, and a waiting free, go on
        EXPECT_TRUE(returned) << "cancel or free waited for the callback, option " << options;
        EXPECT_EQ(freeing.get(), ZUVPLUGIN_NOERR);
        EXPECT_TRUE(waitUntil([&] { return shared.left.load(); }));
    }
    quit = true;
    loop->stop();
    loopThread.join();
}

// ---- performance timers ------------------------------------------------------------

TEST(zuvCSPerformanceTimer, AverageMinimumAndMaximum) {
    ZUVCSPerformanceTimer timer;
    ASSERT_EQ(zuvCSPerformanceTimer_init(&timer), ZUVPLUGIN_NOERR);
    uint64_t ns = 0;
    for (int32_t kind : {ZUVCS_PERFTIMER_AVERAGE, ZUVCS_PERFTIMER_MINIMUM, ZUVCS_PERFTIMER_MAXIMUM})
        EXPECT_EQ(zuvCSPerformanceTimer_getNanoseconds(&timer, kind, &ns), ZUVPLUGIN_GENERIC_ERR) << kind;
    EXPECT_EQ(zuvCSPerformanceTimer_getNanoseconds(&timer, ZUVCS_PERFTIMER_ELAPSED, &ns), ZUVPLUGIN_NOERR);

    // Intervals of 1, 3 and 2 s: each start is moved back by that much, so the
    // measured interval is that plus the time of the calls themselves, which a
    // busy machine may stretch to some milliseconds: far below the seconds.
    for (uint64_t seconds : {1u, 3u, 2u}) {
        zuvCSPerformanceTimer_start(&timer);
        timer.m_start -= seconds * 1000000000u;
        zuvCSPerformanceTimer_stop(&timer);
    }
    EXPECT_EQ(timer.m_count, 3u);
    constexpr int32_t kCallsMilliseconds = 100; // what the calls may add, at most
    struct Case {
        int32_t kind, ms;
    } cases[] = {{ZUVCS_PERFTIMER_AVERAGE, 2000}, {ZUVCS_PERFTIMER_MINIMUM, 1000}, {ZUVCS_PERFTIMER_MAXIMUM, 3000}};
    for (const auto &c : cases) {
        int32_t ms = -1;
        EXPECT_EQ(zuvCSPerformanceTimer_getMilliseconds(&timer, c.kind, &ms), ZUVPLUGIN_NOERR);
        EXPECT_GE(ms, c.ms) << c.kind;
        EXPECT_LT(ms, c.ms + kCallsMilliseconds) << c.kind;
        float seconds = 0;
        EXPECT_EQ(zuvCSPerformanceTimer_getSeconds(&timer, c.kind, &seconds), ZUVPLUGIN_NOERR);
        EXPECT_NEAR(seconds, ms / 1000.0, 0.001) << c.kind;
    }
    EXPECT_EQ(zuvCSPerformanceTimer_getNanoseconds(&timer, 9, &ns), ZUVPLUGIN_NOERR);
    EXPECT_EQ(ns, 0u) << "unknown kinds give 0";
    EXPECT_EQ(UnsignedWideToUInt64(0x123456789ull), 0x123456789ull);
}

TEST(zuvCSPerformanceTimer, StopMeasuresAgainFromTheSameStart) {
    ZUVCSPerformanceTimer timer;
    zuvCSPerformanceTimer_init(&timer);
    timer.m_start -= 5000000u; // 5 ms ago
    zuvCSPerformanceTimer_stop(&timer);
    std::this_thread::sleep_for(5ms);
    zuvCSPerformanceTimer_stop(&timer);
    EXPECT_GE(timer.m_maximum, timer.m_minimum + 4000000u) << "the second stop counted from the first start";
    int32_t elapsed = 0;
    EXPECT_EQ(zuvCSPerformanceTimer_getElapsedMilliseconds(&timer, &elapsed), ZUVPLUGIN_NOERR);
    EXPECT_GE(elapsed, 10);
    float seconds = 0;
    EXPECT_EQ(zuvCSPerformanceTimer_getElapsedSeconds(&timer, &seconds), ZUVPLUGIN_NOERR);
    EXPECT_GE(seconds, 0.01f);
}
