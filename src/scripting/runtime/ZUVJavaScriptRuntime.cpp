#include "scripting/runtime/ZUVJavaScriptRuntime.h"

#include <jsapi.h>
#include <js/BuildId.h>
#include <js/Initialization.h>

#include <js/Interrupt.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace zuv::javascript {

namespace {

std::atomic<int> liveContexts{0};

bool buildIdOp(JS::BuildIdCharVector *buildId) {
    const std::string &identity = buildIdentity();
    return buildId->append(identity.data(), identity.size());
}

// How often an expired call that is still running is interrupted again.
constexpr int64_t kRepeatNanoseconds = 20'000'000;
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
// A thread that gets part of a processor uses its time slower than real time passes: the
// watchdog looks again no sooner than this, not after ever smaller parts of what is left.
constexpr int64_t kLeastWaitNanoseconds = 2'000'000;

int64_t clockNanoseconds(clockid_t clock) {
    timespec now{};
    if (clock_gettime(clock, &now) != 0) return 0;
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

int64_t steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class Watchdog {
  public:
    void add(WatchdogSlot *slot) {
        std::lock_guard lock(mutex_);
        slots_.push_back(slot);
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    void remove(WatchdogSlot *slot) {
        // Under the lock: the watchdog requests interrupts (and reads the thread's clock) under
        // it, so the context and its thread outlive any request.
        std::lock_guard lock(mutex_);
        slots_.erase(std::remove(slots_.begin(), slots_.end(), slot), slots_.end());
    }
    void interrupt(WatchdogSlot *slot) {
        // Under the lock, as the watchdog's own requests: the context outlives the request.
        std::lock_guard lock(mutex_);
        if (std::find(slots_.begin(), slots_.end(), slot) != slots_.end()) JS_RequestInterruptCallback(slot->context);
    }
    // A call armed that cannot run out before `earliest` (steady-clock nanoseconds).
    void armed(int64_t earliest) {
        // Sequentially consistent with run(): either the watchdog's scan sees this call, or this
        // load sees the time it sleeps towards (or 0 while it scans) and wakes it.
        const int64_t sleeping = sleepingUntil_.load();
        if (sleeping != 0 && earliest >= sleeping) return;
        {
            std::lock_guard lock(mutex_);
            kicked_ = true;
        }
        wake_.notify_one();
    }

  private:
    void run() {
        pthread_setname_np(pthread_self(), "JavaScript watchdog");
        std::unique_lock lock(mutex_);
        for (;;) {
            kicked_ = false;
            sleepingUntil_.store(0);
            const int64_t now = steadyNow();
            int64_t wake = kNever;
            for (WatchdogSlot *slot : slots_) {
                const int64_t deadline = slot->deadline.load();
                if (deadline == 0) continue;
                // The thread uses its processor time no faster than real time: its limit cannot
                // run out before the processor time it has left has passed.
                const int64_t cpuLeft = slot->cpuDeadline.load() - clockNanoseconds(slot->cpuClock);
                if (deadline <= now || cpuLeft <= 0) {
                    JS_RequestInterruptCallback(slot->context);
                    wake = std::min(wake, now + kRepeatNanoseconds);
                } else {
                    wake = std::min(wake, std::min(deadline, now + std::max(cpuLeft, kLeastWaitNanoseconds)));
                }
            }
            sleepingUntil_.store(wake);
            const auto woken = [&] { return kicked_; };
            if (wake == kNever)
                wake_.wait(lock, woken);
            else
                wake_.wait_until(lock,
                                 std::chrono::steady_clock::time_point(std::chrono::nanoseconds(wake)), woken);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<WatchdogSlot *> slots_;
    std::atomic<int64_t> sleepingUntil_{kNever};
    bool kicked_ = false;
    std::thread thread_;
};

// Never destroyed: a script thread may arm it while static objects are torn down at exit.
Watchdog &watchdog() {
    static Watchdog *const instance = new Watchdog;
    return *instance;
}

} // namespace

void registerWatchdogSlot(WatchdogSlot *slot) {
    if (pthread_getcpuclockid(pthread_self(), &slot->cpuClock) != 0) slot->cpuClock = CLOCK_THREAD_CPUTIME_ID;
    watchdog().add(slot);
}

void unregisterWatchdogSlot(WatchdogSlot *slot) {
    watchdog().remove(slot);
}

void interruptWatchdogSlot(WatchdogSlot *slot) {
    watchdog().interrupt(slot);
}

void armWatchdog(WatchdogSlot *slot, int64_t nanoseconds) {
    const int64_t now = steadyNow();
    slot->cpuDeadline.store(clockNanoseconds(CLOCK_THREAD_CPUTIME_ID) + nanoseconds);
    slot->deadline.store(now + nanoseconds * kWatchdogWaitFactor);
    watchdog().armed(now + nanoseconds);
}

int64_t watchdogRemaining(const WatchdogSlot *slot) {
    if (slot->deadline.load(std::memory_order_relaxed) == 0) return -1;
    const int64_t cpuLeft = slot->cpuDeadline.load(std::memory_order_relaxed) -
                            clockNanoseconds(CLOCK_THREAD_CPUTIME_ID);
    const int64_t waitLeft = (slot->deadline.load(std::memory_order_relaxed) - steadyNow()) / kWatchdogWaitFactor;
    return std::max<int64_t>(std::min(cpuLeft, waitLeft), 0);
}

bool watchdogExpired(const WatchdogSlot *slot) {
    const int64_t deadline = slot->deadline.load(std::memory_order_relaxed);
    if (deadline == 0) return false;
    return steadyNow() >= deadline ||
           clockNanoseconds(CLOCK_THREAD_CPUTIME_ID) >= slot->cpuDeadline.load(std::memory_order_relaxed);
}

const std::string &buildIdentity() {
    static const std::string identity =
        std::string("Quorvane JavaScript PlugIn on ") + JS_GetImplementationVersion();
    return identity;
}

bool startRuntime() {
    static const bool ready = [] {
        JS::SetProcessBuildIdOp(buildIdOp);
        if (!JS_Init()) return false;
        // Shutting down ends SpiderMonkey's helper threads before its own locks are destroyed.
        std::atexit([] {
            if (liveContexts.load() == 0) JS_ShutDown();
        });
        return true;
    }();
    return ready;
}

void contextMade() {
    ++liveContexts;
}
void contextDestroyed() {
    --liveContexts;
}

} // namespace zuv::javascript
