// The real-time end of the call a host runs on one of its script instances,
// for the host's natives that wait (a sleep, a request done on another
// thread): such a native waits no longer than what is left of the call's time
// limit, and once the limit is up it ends the call as the watchdog ends a
// runaway, with the same error report (ZUVJavaScriptRunaway.h). What the
// native waited for is the call's time, whatever the interpreter's own clock
// counts.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>

namespace zuv::javascript {

class CallDeadline {
  public:
    using Clock = std::chrono::steady_clock;

    // Stamps a call of the host: from now it may take `milliseconds` of real
    // time (0: no limit), until the scope ends. The calls of one deadline run
    // one at a time on the script thread, where the natives read it; a call
    // made inside another keeps to the outer one's end too.
    class Scope {
      public:
        Scope(CallDeadline &deadline, uint32_t milliseconds)
            : deadline_(deadline), outerEnd_(deadline.end_.load()), outerLimit_(deadline.limit_.load()) {
            const int64_t end = milliseconds == 0 ? kNone : nanoseconds(Clock::now()) + int64_t(milliseconds) * 1'000'000;
            if (end < outerEnd_) {
                deadline_.limit_.store(milliseconds);
                deadline_.end_.store(end);
            }
        }
        ~Scope() {
            deadline_.end_.store(outerEnd_);
            deadline_.limit_.store(outerLimit_);
        }
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

      private:
        CallDeadline &deadline_;
        const int64_t outerEnd_;
        const uint32_t outerLimit_;
    };

    // The time the running call must end by (far in the future without a limit or a call).
    Clock::time_point end() const { return Clock::time_point(std::chrono::nanoseconds(end_.load())); }
    bool passed() const { return end_.load() != kNone && Clock::now() >= end(); }
    uint32_t limit() const { return limit_.load(); }

  private:
    static constexpr int64_t kNone = std::numeric_limits<int64_t>::max();
    static int64_t nanoseconds(Clock::time_point at) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    }
    std::atomic<int64_t> end_{kNone};
    std::atomic<uint32_t> limit_{0};
};

} // namespace zuv::javascript
