// Scheduling priority of a process's time-critical threads (an output
// engine's stage threads and its audio output): a thread that must finish its
// work within every frame keeps its pace on a machine that is busy with other
// work at normal priority.
//
// raiseCurrentThread gives the calling thread, in this order, what the
// process may have:
//   1. real-time round-robin (SCHED_RR) at kRealTimePriority, or at the
//      highest priority below it that RLIMIT_RTPRIO allows, when the process
//      has CAP_SYS_NICE or RLIMIT_RTPRIO > 0;
//   2. otherwise a negative nice value for the thread alone: kNiceValue, or
//      as low as RLIMIT_NICE allows;
//   3. otherwise nothing.
// Only the calling thread changes. Threads it starts later inherit what it
// got (pthread_create copies the policy and priority of its creator, the
// default PTHREAD_INHERIT_SCHED, and a new thread starts with its creator's
// nice value). The first call of a process logs the outcome and why (once).
#pragma once

#include "platform/base/zuv_export.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zuv::threadpriority {

// Low in SCHED_RR's range (1 to 99): above every normal thread, well below
// the kernel's interrupt threads (50). A real-time thread that never blocks
// still leaves the others 5% of each second (the kernel's real-time throttling).
inline constexpr int kRealTimePriority = 10;
inline constexpr int kNiceValue = -10;

enum class Kind { Normal, Nice, RealTime };

struct ZUV_EXPORT Outcome {
    Kind kind = Kind::Normal;
    // The SCHED_RR priority (RealTime) or the nice value (Nice; currentThread
    // also gives a Normal thread's nice value, 0 or more).
    int value = 0;
    // Why this and not more: the limit that allowed it or the refusal.
    std::string reason;

    // "real-time (SCHED_RR 10)", "nice -10" or "normal", then ": " and the reason.
    std::string description() const;
};

// What the process may have, as a raise reads it.
struct Limits {
    bool sysNice = false;    // the thread's effective capabilities hold CAP_SYS_NICE
    uint64_t rtprio = 0;     // RLIMIT_RTPRIO's soft limit (RLIM_INFINITY: no limit)
    uint64_t nice = 0;       // RLIMIT_NICE's soft limit (20 - the lowest nice value allowed)
    int presentNice = 0;     // the thread's nice value now
};

// What a raise tries with those limits: SCHED_RR at realTimePriority (0:
// none), and when that is refused or none, nice niceValue (0: none); each
// with why (the limit that allows it, or why not).
struct Plan {
    int realTimePriority = 0;
    std::string realTimeReason;
    int niceValue = 0;
    std::string niceReason;
};
ZUV_EXPORT Plan planFor(const Limits &limits);

// Raises the calling thread as above; with enabled false nothing is tried and
// the outcome is Normal with offReason.
ZUV_EXPORT Outcome raiseCurrentThread(bool enabled = true, std::string_view offReason = "turned off");

// Raises the calling thread for its lifetime (as raiseCurrentThread) and puts
// its policy, priority and nice value back afterwards: the threads it starts
// meanwhile (a GL driver's, for a context made then) keep the raised priority.
class ZUV_EXPORT ScopedRaise {
  public:
    explicit ScopedRaise(bool enabled = true, std::string_view offReason = "turned off");
    ~ScopedRaise();
    ScopedRaise(const ScopedRaise &) = delete;
    ScopedRaise &operator=(const ScopedRaise &) = delete;
    const Outcome &outcome() const { return outcome_; }

  private:
    Outcome outcome_;
    int policy_ = 0;
    int priority_ = 0;
    int nice_ = 0;
};

// The calling thread's present scheduling: its policy's kind and its SCHED_RR
// or SCHED_FIFO priority, or its nice value (what a raise left behind).
ZUV_EXPORT Outcome currentThread();

// What a thread raised now runs at (currentThread of a short-lived thread that
// raised itself): what this process's other raised threads should show.
ZUV_EXPORT Outcome raisedThread();

} // namespace zuv::threadpriority
