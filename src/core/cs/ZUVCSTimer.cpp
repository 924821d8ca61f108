#include "core/cs/ZUVCSTimer.h"

#include "core/cs/ZUVCoreServices.h"

#include <cmath>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace {

// The longest sleep of a timer thread between two looks at its running flag.
constexpr double kPollStep = 0.25;

// What keeps a timer record alive: the owner's reference (in the registry
// below, dropped by zuvCSTimer_free), the timer thread's and that of each
// callout running on a run loop. The last one frees the record, so neither
// cancel nor free ever waits for a running callback, and a callback may free
// its own timer.
struct TimerControl {
    ZUVCSTimer *record;
    std::shared_ptr<zuv::RunLoopTimer> loopTimer;

    explicit TimerControl(ZUVCSTimer *r) : record(r) {}
    ~TimerControl() {
        if (record->m_thread) {
            zuvCSThread_free(record->m_thread);
            xpl_free(record->m_thread);
        }
        xpl_memzero(record, sizeof *record);
        xpl_free(record);
    }
};
using ControlRef = std::shared_ptr<TimerControl>;

class Registry {
  public:
    void add(const ControlRef &control) {
        std::lock_guard lock(mutex_);
        owned_[control->record] = control;
    }
    ControlRef find(ZUVCSTimer *record) {
        std::lock_guard lock(mutex_);
        auto it = owned_.find(record);
        return it == owned_.end() ? nullptr : it->second;
    }
    ControlRef take(ZUVCSTimer *record) {
        std::lock_guard lock(mutex_);
        auto it = owned_.find(record);
        if (it == owned_.end()) return nullptr;
        ControlRef control = std::move(it->second);
        owned_.erase(it);
        return control;
    }

  private:
    std::mutex mutex_;
    std::map<ZUVCSTimer *, ControlRef> owned_;
};

Registry &registry() {
    static auto *r = new Registry; // outlives every timer thread
    return *r;
}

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

void *timerThreadMain(void *argument) {
    // The thread's own reference: the record lives until the thread is done with it.
    std::unique_ptr<ControlRef> hold(static_cast<ControlRef *>(argument));
    ZUVCSTimer *t = (*hold)->record;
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
    t->m_options = options;
    t->m_callback = callback;
    t->m_userData = userData;
    t->m_interval = interval;
    t->m_firstFireTime = firstFireTime;
    ControlRef control;
    try {
        control = std::make_shared<TimerControl>(t);
    } catch (const std::bad_alloc &) {
        xpl_free(t);
        return ZUVPLUGIN_MEMALLOC_ERR;
    }

    if (options & ZUVCS_TIMER_OWN_THREAD) {
        t->m_thread = static_cast<ZUVCSThread *>(xpl_zeromalloc(sizeof(ZUVCSThread)));
        auto *threadReference = new (std::nothrow) ControlRef(control);
        if (!t->m_thread || !threadReference) {
            delete threadReference;
            return ZUVPLUGIN_MEMALLOC_ERR;
        }
        ZUVErr err = zuvCSThread_init(t->m_thread, threadReference, timerThreadMain);
        if (ZUV_FAILED(err)) {
            delete threadReference;
            return err;
        }
    } else {
        // A callout holds the record while it runs; one that comes after the
        // owner's free finds nothing to hold.
        std::weak_ptr<TimerControl> weak = control;
        control->loopTimer = zuv::RunLoopTimer::create(firstFireTime, interval, [weak](zuv::RunLoopTimer &) {
            if (ControlRef held = weak.lock()) {
                int32_t ignored;
                callOnce(held->record, &ignored);
            }
        });
        t->m_runLoopTimer = control->loopTimer.get();
        if (options & ZUVCS_TIMER_MAIN_RUNLOOP)
            zuv::RunLoop::main()->addTimer(control->loopTimer, zuv::RunLoop::CommonModes);
        else if (options & ZUVCS_TIMER_CURRENT_RUNLOOP)
            zuv::RunLoop::current()->addTimer(control->loopTimer, zuv::RunLoop::CommonModes);
    }
    registry().add(control);
    *outTimer = t;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTimer_addToRunLoop(ZUVCSTimer *timer, ZUVRunLoopRef runLoop, const char *mode) {
    ZUVCS_REQUIRE(timer && runLoop && mode);
    ControlRef control = registry().find(timer);
    if (!control || !control->loopTimer || !(timer->m_options & ZUVCS_TIMER_RUNLOOP) ||
        (timer->m_options & (ZUVCS_TIMER_MAIN_RUNLOOP | ZUVCS_TIMER_CURRENT_RUNLOOP)))
        return ZUVPLUGIN_PARAM_ERR;
    return zuv::RunLoop::fromRef(runLoop)->addTimer(control->loopTimer, mode) ? ZUVPLUGIN_NOERR
                                                                               : ZUVPLUGIN_PARAM_ERR;
}

ZUVErr zuvCSTimer_cancel(ZUVCSTimer *timer) {
    ZUVCS_REQUIRE(timer);
    ControlRef control = registry().find(timer);
    if (!control) return ZUVPLUGIN_PARAM_ERR;
    // Only invalidates: a callback running on another thread finishes, no
    // later one starts, and nothing here waits for it.
    __atomic_store_n(&timer->m_running, 0, __ATOMIC_RELEASE);
    if (control->loopTimer) control->loopTimer->invalidateWithoutWaiting();
    __atomic_store_n(&timer->m_callback, nullptr, __ATOMIC_RELEASE);
    __atomic_store_n(&timer->m_userData, nullptr, __ATOMIC_RELEASE);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSTimer_free(ZUVCSTimer *timer) {
    ZUVCS_REQUIRE(timer);
    zuvCSTimer_cancel(timer);
    ControlRef control = registry().take(timer);
    if (!control) return ZUVPLUGIN_PARAM_ERR;
    // The thread ends by itself once it sees the cancel; the record goes with
    // the last reference (this one, the thread's or a running callout's).
    if (timer->m_thread && timer->m_thread->m_thread) zuvCSThread_detach(timer->m_thread);
    return ZUVPLUGIN_NOERR;
}
