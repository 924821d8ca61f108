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

class Watchdog {
  public:
    void add(WatchdogSlot *slot) {
        std::lock_guard lock(mutex_);
        slots_.push_back(slot);
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    void remove(WatchdogSlot *slot) {
        // Under the lock: the watchdog requests interrupts under it, so the context outlives any request.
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
            const int64_t now = steadyNanoseconds();
            int64_t wake = kNever;
            for (WatchdogSlot *slot : slots_) {
                const int64_t deadline = slot->deadline.load();
                if (deadline == 0) continue;
                if (deadline <= now) {
                    JS_RequestInterruptCallback(slot->context);
                    wake = std::min(wake, now + kRepeatNanoseconds);
                } else {
                    wake = std::min(wake, deadline);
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
    watchdog().add(slot);
}

void unregisterWatchdogSlot(WatchdogSlot *slot) {
    watchdog().remove(slot);
}

void interruptWatchdogSlot(WatchdogSlot *slot) {
    watchdog().interrupt(slot);
}

void armWatchdog(WatchdogSlot *slot, int64_t nanoseconds) {
    // A deadline is never 0, which stands for unarmed.
    const int64_t deadline = std::max<int64_t>(steadyNanoseconds() + std::max<int64_t>(nanoseconds, 0), 1);
    slot->deadline.store(deadline);
    // A call armed with nothing left (its limit ran out while a native had it paused) ends as soon
    // as it runs script again, before it can pause the limit once more.
    if (nanoseconds <= 0) JS_RequestInterruptCallback(slot->context);
    watchdog().armed(deadline);
}

int64_t watchdogRemaining(const WatchdogSlot *slot) {
    const int64_t deadline = slot->deadline.load(std::memory_order_relaxed);
    if (deadline == 0) return -1;
    return std::max<int64_t>(deadline - steadyNanoseconds(), 0);
}

bool watchdogExpired(const WatchdogSlot *slot) {
    const int64_t deadline = slot->deadline.load(std::memory_order_relaxed);
    return deadline != 0 && steadyNanoseconds() >= deadline;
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
