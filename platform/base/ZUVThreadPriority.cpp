/*
 * Raises the calling thread to real-time scheduling or, failing that, to a lower nice value, and
 * tells which was reached and why. raiseCurrentThread goes through raise, which collects the
 * limits, lets planFor decide from them alone, and then tries the plan's steps in order.
 * ScopedRaise wraps this and puts the earlier scheduling back when it ends. The threads share only
 * g_logged, which limits the log to one line per process.
 */
#include "platform/base/ZUVThreadPriority.h"

#include "platform/base/ZUVSystemLog.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace zuv::threadpriority {

namespace {

// The thread's effective capabilities hold CAP_SYS_NICE (no libcap: the raw call).
bool hasSysNice() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the call fills two 32-bit words for each set, so the array needs both; the
    // macros below pick the word and the bit of the capability.
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    return data[CAP_TO_INDEX(CAP_SYS_NICE)].effective & CAP_TO_MASK(CAP_SYS_NICE);
}

rlim_t softLimit(int resource) {
    rlimit limit{};
    // A limit that cannot be read counts as 0, which grants nothing.
    return getrlimit(resource, &limit) == 0 ? limit.rlim_cur : 0;
}

std::string limitText(rlim_t value) { return value == RLIM_INFINITY ? "unlimited" : std::to_string(value); }

// Linux keeps a nice value per thread, so this ID, given to getpriority and setpriority, reaches
// the calling thread alone.
pid_t threadID() { return pid_t(syscall(SYS_gettid)); }

Limits presentLimits() {
    Limits limits;
    limits.sysNice = hasSysNice();
    limits.rtprio = softLimit(RLIMIT_RTPRIO);
    limits.nice = softLimit(RLIMIT_NICE);
    // -1 is a valid nice value as well as the error answer; only errno, cleared first, tells them
    // apart.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, id_t(threadID()));
    limits.presentNice = errno == 0 ? nice : 0;
    return limits;
}

Outcome raise() {
    const Plan plan = planFor(presentLimits());
    Outcome outcome;
    std::string whyNotRealTime = plan.realTimeReason;
    if (plan.realTimePriority > 0) {
        sched_param param{};
        param.sched_priority = plan.realTimePriority;
        // This call returns its error and does not set errno, unlike setpriority further down.
        const int error = pthread_setschedparam(pthread_self(), SCHED_RR, &param);
        if (error == 0) {
            outcome.kind = Kind::RealTime;
            outcome.value = plan.realTimePriority;
            outcome.reason = plan.realTimeReason;
            return outcome;
        }
        // A control group without real-time time refuses even a process that may.
        whyNotRealTime = std::string("SCHED_RR refused: ") + std::strerror(error);
    }
    std::string whyNotNice = plan.niceReason;
    if (plan.niceValue < 0) {
        if (setpriority(PRIO_PROCESS, id_t(threadID()), plan.niceValue) == 0) {
            outcome.kind = Kind::Nice;
            outcome.value = plan.niceValue;
            outcome.reason = plan.niceReason + "; no real-time: " + whyNotRealTime;
            return outcome;
        }
        whyNotNice = std::string("nice refused: ") + std::strerror(errno);
    }
    // Neither step worked or was planned, so the reasons for both are joined.
    outcome.reason = whyNotRealTime + "; " + whyNotNice;
    return outcome;
}

std::atomic<bool> g_logged{false};

} // namespace

// Makes no system calls, so a decision can be checked with made-up limits. Both steps are planned
// independently, because the nice value is the fallback when the system refuses real-time.
Plan planFor(const Limits &limits) {
    Plan plan;
    if (limits.sysNice) {
        plan.realTimePriority = kRealTimePriority;
        plan.realTimeReason = "CAP_SYS_NICE";
    } else if (limits.rtprio == 0) {
        plan.realTimeReason = "RLIMIT_RTPRIO is 0 and the process lacks CAP_SYS_NICE";
    } else {
        plan.realTimePriority = limits.rtprio == RLIM_INFINITY ? kRealTimePriority
                                                               : int(std::min<rlim_t>(limits.rtprio, kRealTimePriority));
        plan.realTimeReason = "RLIMIT_RTPRIO " + limitText(limits.rtprio);
    }
    // RLIMIT_NICE n allows nice values down to 20 - n.
    int lowest = kNiceValue;
    // A limit of 30 allows 20 - 30 = -10, and the higher of that and kNiceValue is used. Capping
    // the limit at 40 keeps the result at -20 or above and the conversion to int in range.
    if (!limits.sysNice && limits.nice != RLIM_INFINITY)
        lowest = std::max(lowest, 20 - int(std::min<rlim_t>(limits.nice, 40)));
    // Planned only when it improves on the present value: a thread already at -10 with a lowest
    // value of -10 is left alone.
    if (lowest < limits.presentNice) {
        plan.niceValue = lowest;
        plan.niceReason = limits.sysNice ? "CAP_SYS_NICE" : "RLIMIT_NICE " + limitText(limits.nice);
    } else {
        plan.niceReason = "RLIMIT_NICE " + limitText(limits.nice) + " allows no nice value below " +
                          std::to_string(limits.presentNice);
    }
    return plan;
}

std::string Outcome::description() const {
    std::string text;
    switch (kind) {
    case Kind::RealTime: text = "real-time (SCHED_RR " + std::to_string(value) + ")"; break;
    case Kind::Nice: text = "nice " + std::to_string(value); break;
    case Kind::Normal: text = "normal"; break;
    }
    if (!reason.empty()) text += ": " + reason;
    return text;
}

Outcome raiseCurrentThread(bool enabled, std::string_view offReason) {
    Outcome outcome;
    if (enabled)
        outcome = raise();
    else
        outcome.reason = std::string(offReason);
    // exchange answers the earlier value, so exactly one caller logs even when several threads
    // start together. Calls with enabled false count too.
    if (!g_logged.exchange(true))
        systemlog::log(5, program_invocation_short_name, "Time-critical threads' priority: " + outcome.description());
    return outcome;
}

ScopedRaise::ScopedRaise(bool enabled, std::string_view offReason) {
    // The policy, priority and nice value are saved before the raise below changes them; the
    // destructor has nothing else to restore from.
    sched_param param{};
    pthread_getschedparam(pthread_self(), &policy_, &param);
    priority_ = param.sched_priority;
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, id_t(threadID()));
    nice_ = errno == 0 ? nice : 0;
    outcome_ = raiseCurrentThread(enabled, offReason);
}

// Lowering a thread's own priority needs no privilege.
ScopedRaise::~ScopedRaise() {
    // Undoes only the step that took effect. Both calls act on the calling thread, so the object
    // must be destroyed on the thread that created it.
    if (outcome_.kind == Kind::RealTime) {
        sched_param param{};
        param.sched_priority = priority_;
        pthread_setschedparam(pthread_self(), policy_, &param);
    } else if (outcome_.kind == Kind::Nice) {
        setpriority(PRIO_PROCESS, id_t(threadID()), nice_);
    }
}

Outcome currentThread() {
    Outcome outcome;
    int policy = SCHED_OTHER;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) == 0 && (policy == SCHED_RR || policy == SCHED_FIFO)) {
        outcome.kind = Kind::RealTime;
        outcome.value = param.sched_priority;
        outcome.reason = policy == SCHED_RR ? "SCHED_RR" : "SCHED_FIFO";
        return outcome;
    }
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, id_t(threadID()));
    if (errno == 0) outcome.value = nice;
    // A nice value of 0 or above counts as normal, though value still carries it.
    outcome.kind = outcome.value < 0 ? Kind::Nice : Kind::Normal;
    return outcome;
}

Outcome raisedThread() {
    Outcome outcome;
    // A thread of its own takes the raise, so the caller's priority stays as it was. Joining
    // before the return ensures that outcome is written and still exists while the thread uses it.
    std::thread([&outcome] {
        raiseCurrentThread();
        outcome = currentThread();
    }).join();
    return outcome;
}

} // namespace zuv::threadpriority
