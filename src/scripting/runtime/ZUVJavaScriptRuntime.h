// SpiderMonkey's process-wide state, shared by every loaded copy of the
// script plug-in (an engine may load the bundle from several folders, and
// SpiderMonkey may be set up only once per process).
#pragma once

#include "platform/base/zuv_export.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

struct JSContext;

namespace zuv::javascript {

// Sets SpiderMonkey up the first time (false when that failed); it is shut
// down at exit when no context is left by then.
ZUV_EXPORT bool startRuntime();
// Counts the contexts alive: made and destroyed.
ZUV_EXPORT void contextMade();
ZUV_EXPORT void contextDestroyed();
// The identity of the SpiderMonkey build this process runs (also its transcoding build id).
ZUV_EXPORT const std::string &buildIdentity();

// The one watchdog thread of the process. A context registers a slot for its
// life, from the thread that runs its scripts; a call arms the slot with its
// limit and the watchdog, once the call has used up its limit, requests the
// context's interrupt callback, and again every few milliseconds until the
// slot is disarmed (a callback that a native's nested call consumed must not
// let the outer script run on).
//
// A limit counts the real (steady-clock) time of the call: what the script
// has others do for it (GL calls that the driver's threads carry out, a
// glFinish that waits for them, requests to other threads) is its time too.
// Only a native that waits for something legitimate (a decoder to start, a
// file to load) takes its wait out, by disarming the slot and arming it again
// with what was left.
//
// A native's waits stop counting only until the call has taken kWatchdogWaitFactor
// times its limit in all: a script that calls a waiting native over and over is
// still ended.
//
// Arming and disarming are lock-free on the call's path: the watchdog is only
// woken when a call could run out earlier than the time it sleeps towards.
constexpr int64_t kWatchdogWaitFactor = 10;
// The clock of the limits.
inline int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
struct WatchdogSlot {
    JSContext *context = nullptr;
    // The call's deadline in steady-clock nanoseconds; 0 while the slot is unarmed.
    std::atomic<int64_t> deadline{0};
};
// On the script thread.
ZUV_EXPORT void registerWatchdogSlot(WatchdogSlot *slot);
// After this the watchdog never touches the slot or its context again.
ZUV_EXPORT void unregisterWatchdogSlot(WatchdogSlot *slot);
// On the script thread: the call from now on may take `nanoseconds` more of real time.
ZUV_EXPORT void armWatchdog(WatchdogSlot *slot, int64_t nanoseconds);
inline void disarmWatchdog(WatchdogSlot *slot) {
    slot->deadline.store(0, std::memory_order_relaxed);
}
// On the script thread: the real time the armed call may still take, in nanoseconds
// (0 once it is used up, -1 when unarmed).
ZUV_EXPORT int64_t watchdogRemaining(const WatchdogSlot *slot);
// On the script thread: whether the armed call has used up its limit.
ZUV_EXPORT bool watchdogExpired(const WatchdogSlot *slot);
// Any thread: the slot's context calls its interrupt callback soon, at once
// when a script runs (nothing once the slot is unregistered).
ZUV_EXPORT void interruptWatchdogSlot(WatchdogSlot *slot);

} // namespace zuv::javascript
