#include "ZUVCSTimer.h"

#include "ZUVCoreServices.h"

#include <cmath>
#include <ctime>
#include <memory>
#include <new>

namespace {

// The longest sleep of a timer thread between two looks at its running flag.
constexpr double kPollStep = 0.25;
// Internal option: the record is freed by its own thread when that ends
// (zuvCSTimer_free was called from the timer's callback).
constexpr int32_t kFreeWhenThreadEnds = 0x40000000;

using RunLoopTimerHolder = std::shared_ptr<zuv::RunLoopTimer>;

bool isRunning(ZUVCSTimer *t) { return __atomic_load_n(&t->m_running, __ATOMIC_ACQUIRE) != 0; }

void sleepSeconds(double seconds) {
    if (!(seconds > 0)) return;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(seconds);
    ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1e9);
    while (nanosleep(&ts, &ts) != 0) {
    }
}

// Sleeps the given time in steps of at most kPollStep; false when the timer
// stopped running meanwhile.
bool sleepWhileRunning(ZUVCSTimer *t, double seconds) {
    while (seconds > kPollStep) {
        if (!isRunning(t)) return false;
        sleepSeconds(kPollStep);
        seconds -= kPollStep;
    }
    if (!isRunning(t)) return false;
    sleepSeconds(seconds);
    return isRunning(t);
}

// Calls the callback with its user data unless cancel has cleared them. The
// user data is read first and the running flag last, so a cancel that came
// in between is seen and no callback gets another's (or no) user data.
bool callOnce(ZUVCSTimer *t, int32_t *result) {
    void *userData = __atomic_load_n(&t->m_userData, __ATOMIC_ACQUIRE);
    ZUVCSTimerCallback callback = __atomic_load_n(&t->m_callback, __ATOMIC_ACQUIRE);
    if (!callback || !isRunning(t)) return false;
    *result = callback(userData);
    return true;
}

void freeRecord(ZUVCSTimer *t) {
    if (t->m_thread) {
        zuvCSThread_free(t->m_thread);
        xpl_free(t->m_thread);
    }
    delete static_cast<RunLoopTimerHolder *>(t->m_runLoopTimer);
    xpl_memzero(t, sizeof *t);
    xpl_free(t);
}

void *timerThreadMain(void *argument) {
    auto *t = static_cast<ZUVCSTimer *>(argument);
    zuvCSThread_setCurrentThreadName("zuvCSTimer");
    // Up to the first fire time; looked at every step so that a cancel ends a
    // long first wait as quickly as one inside an interval.
    bool running = sleepWhileRunning(t, t->m_firstFireTime - ZUVAbsoluteTimeGetCurrent());
    while (running) {
        if (!sleepWhileRunning(t, t->m_interval)) break;
        int32_t result = 0;
        while (callOnce(t, &result) && result == ZUVCS_TIMER_RESULT_AGAIN) {
        }
        if (result == ZUVCS_TIMER_RESULT_STOP) break;
        running = isRunning(t);
    }
    if (__atomic_load_n(&t->m_options, __ATOMIC_ACQUIRE) & kFreeWhenThreadEnds) freeRecord(t);
    return nullptr;
}

} // namespace

ZUVErr zuvCSTimer_create(ZUVCSTimer **outTimer, ZUVCSTimerCallback callback, void *userData, int32_t options,
                         double interval, double firstFireTime) {
    ZUVCS_REQUIRE(outTimer);
    *outTimer = nullptr;
    const int32_t runLoopOptions = ZUVCS_TIMER_RUNLOOP | ZUVCS_TIMER_MAIN_RUNLOOP | ZUVCS_TIMER_CURRENT_RUNLOOP;
    // A timer that is neither a thread nor a run-loop timer would never fire.
    if (!(options & (ZUVCS_TIMER_OWN_THREAD | runLoopOptions))) return ZUVPLUGIN_PARAM_ERR;
    auto *t = static_cast<ZUVCSTimer *>(xpl_zeromalloc(sizeof(ZUVCSTimer)));
    if (!t) return ZUVPLUGIN_MEMALLOC_ERR;
    t->m_running = 1;
    t->m_options = options & ~kFreeWhenThreadEnds;
    t->m_callback = callback;
    t->m_userData = userData;
    t->m_interval = interval;
    t->m_firstFireTime = firstFireTime;

    if (options & ZUVCS_TIMER_OWN_THREAD) {
        auto *thread = static_cast<ZUVCSThread *>(xpl_zeromalloc(sizeof(ZUVCSThread)));
        if (!thread) {
            freeRecord(t);
            return ZUVPLUGIN_MEMALLOC_ERR;
        }
        t->m_thread = thread;
        ZUVErr err = zuvCSThread_init(thread, t, timerThreadMain);
        if (ZUV_FAILED(err)) {
            freeRecord(t);
            return err;
        }
    } else {
        auto timer = zuv::RunLoopTimer::create(firstFireTime, interval, [t](zuv::RunLoopTimer &) {
            int32_t ignored;
            callOnce(t, &ignored);
        });
        auto *holder = new (std::nothrow) RunLoopTimerHolder(std::move(timer));
        if (!holder) {
            freeRecord(t);
            return ZUVPLUGIN_MEMALLOC_ERR;
        }
        t->m_runLoopTimer = holder;
        if (options & ZUVCS_TIMER_MAIN_RUNLOOP)
            zuv::RunLoop::main()->addTimer(*holder, zuv::RunLoop::CommonModes);
        else if (options & ZUVCS_TIMER_CURRENT_RUNLOOP)
            zuv::RunLoop::current()->addTimer(*holder, zuv::RunLoop::CommonModes);
    }
    *outTimer = t;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTimer_addToRunLoop(ZUVCSTimer *timer, ZUVRunLoopRef runLoop, const char *mode) {
    ZUVCS_REQUIRE(timer && runLoop && mode);
    if (!(timer->m_options & ZUVCS_TIMER_RUNLOOP) || !timer->m_runLoopTimer ||
        (timer->m_options & (ZUVCS_TIMER_MAIN_RUNLOOP | ZUVCS_TIMER_CURRENT_RUNLOOP)))
        return ZUVPLUGIN_PARAM_ERR;
    const auto &holder = *static_cast<RunLoopTimerHolder *>(timer->m_runLoopTimer);
    return zuv::RunLoop::fromRef(runLoop)->addTimer(holder, mode) ? ZUVPLUGIN_NOERR : ZUVPLUGIN_PARAM_ERR;
}

ZUVErr zuvCSTimer_cancel(ZUVCSTimer *timer) {
    ZUVCS_REQUIRE(timer);
    __atomic_store_n(&timer->m_running, 0, __ATOMIC_RELEASE);
    // Invalidating waits for a callout running on another thread, so once this
    // returns the run-loop timer no longer calls the callback.
    if (timer->m_runLoopTimer) (*static_cast<RunLoopTimerHolder *>(timer->m_runLoopTimer))->invalidate();
    __atomic_store_n(&timer->m_callback, nullptr, __ATOMIC_RELEASE);
    __atomic_store_n(&timer->m_userData, nullptr, __ATOMIC_RELEASE);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTimer_free(ZUVCSTimer *timer) {
    ZUVCS_REQUIRE(timer);
    zuvCSTimer_cancel(timer);
    if (!timer->m_thread && !timer->m_runLoopTimer) {
        freeRecord(timer);
        return ZUVPLUGIN_PARAM_ERR;
    }
    if (timer->m_thread && ZUV_FAILED(zuvCSThread_join(timer->m_thread))) {
        // Called from the timer's own callback: its thread frees the record
        // once the callback has returned and the thread sees the cancel.
        __atomic_fetch_or(&timer->m_options, kFreeWhenThreadEnds, __ATOMIC_ACQ_REL);
        zuvCSThread_detach(timer->m_thread);
        return ZUVPLUGIN_NOERR;
    }
    freeRecord(timer);
    return ZUVPLUGIN_NOERR;
}
