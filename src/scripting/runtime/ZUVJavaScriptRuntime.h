// SpiderMonkey's process-wide state, shared by every loaded copy of the
// script plug-in (an engine may load the bundle from several folders, and
// SpiderMonkey may be set up only once per process).
#pragma once

#include "zuv_export.h"

#include <atomic>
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
// life; a call arms the slot with its deadline (steady-clock nanoseconds, 0
// when unarmed) and the watchdog, once the deadline has passed, requests the
// context's interrupt callback, and again every few milliseconds until the
// slot is disarmed (a callback that a native's nested call consumed must not
// let the outer script run on). Arming and disarming are lock-free on the
// call's path: the watchdog is only woken when a deadline is earlier than
// the one it sleeps towards.
struct WatchdogSlot {
    JSContext *context = nullptr;
    std::atomic<int64_t> deadline{0};
};
ZUV_EXPORT void registerWatchdogSlot(WatchdogSlot *slot);
// After this the watchdog never touches the slot or its context again.
ZUV_EXPORT void unregisterWatchdogSlot(WatchdogSlot *slot);
ZUV_EXPORT void armWatchdog(WatchdogSlot *slot, int64_t deadline);
inline void disarmWatchdog(WatchdogSlot *slot) {
    slot->deadline.store(0, std::memory_order_relaxed);
}
// Steady-clock nanoseconds, the time base of the deadlines.
ZUV_EXPORT int64_t watchdogNow();

} // namespace zuv::javascript
