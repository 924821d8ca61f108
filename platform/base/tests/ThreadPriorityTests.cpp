// Raising a time-critical thread's priority: in a child process with the
// limits under test (and without CAP_SYS_NICE, as an ordinary user runs), the
// worker thread gets what the limits allow and no more, the threads it starts
// inherit it, the process's other threads keep theirs, and a raise that is
// turned off changes nothing.
#include "platform/base/ZUVProcess.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVThreadPriority.h"

#include <gtest/gtest.h>

#include <fstream>
#include <linux/capability.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" const char ZUV_THREAD_PRIORITY_PROBE[];

namespace tp = zuv::threadpriority;

namespace {

bool testUserHasSysNice() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    return syscall(SYS_capget, &header, data) == 0 &&
           (data[CAP_TO_INDEX(CAP_SYS_NICE)].effective & CAP_TO_MASK(CAP_SYS_NICE));
}

struct Pair {
    int kind = -1, value = 0;
};

struct ProbeResult {
    int status = -1;
    Pair raised, worker, started, main;
    std::string description;
};

ProbeResult runProbe(const std::string &rtprio, const std::string &nice, bool keepSysNice, bool enabled) {
    zuv::test::TempFolder folder;
    const std::string output = folder.path() + "/outcome";
    ProbeResult result;
    std::string error;
    result.status = zuv::runToCompletion(ZUV_THREAD_PRIORITY_PROBE,
                                         {"ZUVThreadPriorityProbe", rtprio, nice, keepSysNice ? "1" : "0",
                                          enabled ? "1" : "0", output},
                                         &error);
    std::ifstream file(output);
    std::string line;
    std::getline(file, line);
    std::istringstream words(line);
    for (Pair *pair : {&result.raised, &result.worker, &result.started, &result.main})
        words >> pair->kind >> pair->value;
    std::getline(file, result.description);
    return result;
}

int processNice() { return getpriority(PRIO_PROCESS, 0); }

} // namespace

TEST(ThreadPriority, RaisesAsFarAsTheLimitsAllowAndNoFurther) {
    const int nice = processNice();
    struct Case {
        const char *name;
        const char *rtprio, *niceLimit;
        bool keepSysNice, enabled;
        tp::Kind kind;
        int value; // for Normal: the process's nice value
        const char *logged; // the start of the outcome's description
    } cases[] = {
        {"no limit, no capability: normal", "0", "0", false, true, tp::Kind::Normal, nice,
         "normal: RLIMIT_RTPRIO is 0 and the process lacks CAP_SYS_NICE; RLIMIT_NICE 0 allows no nice value below"},
        {"RLIMIT_NICE 25: nice -5", "0", "25", false, true, tp::Kind::Nice, -5,
         "nice -5: RLIMIT_NICE 25; no real-time: RLIMIT_RTPRIO is 0"},
        {"RLIMIT_NICE 40: nice -10, no lower", "0", "40", false, true, tp::Kind::Nice, tp::kNiceValue,
         "nice -10: RLIMIT_NICE 40;"},
        {"RLIMIT_RTPRIO 5: SCHED_RR 5", "5", "0", false, true, tp::Kind::RealTime, 5,
         "real-time (SCHED_RR 5): RLIMIT_RTPRIO 5"},
        {"RLIMIT_RTPRIO 50: SCHED_RR 10, no higher", "50", "40", false, true, tp::Kind::RealTime,
         tp::kRealTimePriority, "real-time (SCHED_RR 10): RLIMIT_RTPRIO 50"},
        {"turned off: nothing, however much is allowed", "-", "-", true, false, tp::Kind::Normal, nice,
         "normal: off for the test"},
        {"CAP_SYS_NICE without limits: SCHED_RR 10", "0", "0", true, true, tp::Kind::RealTime,
         tp::kRealTimePriority, "real-time (SCHED_RR 10): CAP_SYS_NICE"},
    };
    int ran = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.keepSysNice && c.enabled && !testUserHasSysNice()) continue; // the test user cannot give it
        if (c.kind == tp::Kind::Nice && c.value >= nice) continue; // already that nice
        const ProbeResult result = runProbe(c.rtprio, c.niceLimit, c.keepSysNice, c.enabled);
        // The test user may not raise the hard limit that far (that takes
        // CAP_SYS_RESOURCE); what the limits allow is planned as the next test checks.
        if (result.status == 3) continue;
        ASSERT_EQ(result.status, 0);
        ++ran;
        if (c.kind == tp::Kind::RealTime && result.description.find("SCHED_RR refused") != std::string::npos) {
            // The machine's scheduler takes no real-time threads (a control group without real-time
            // time): the fall-back to nice is what the limits then allow.
            EXPECT_NE(result.raised.kind, int(tp::Kind::RealTime)) << result.description;
            continue;
        }
        EXPECT_EQ(result.raised.kind, int(c.kind)) << result.description;
        if (c.kind != tp::Kind::Normal) {
            EXPECT_EQ(result.raised.value, c.value) << result.description;
        }
        // What the worker runs at, and what a thread it starts inherits.
        for (const Pair &pair : {result.worker, result.started}) {
            EXPECT_EQ(pair.kind, int(c.kind)) << result.description;
            EXPECT_EQ(pair.value, c.value) << result.description;
        }
        // The main thread keeps the process's priority.
        EXPECT_EQ(result.main.kind, nice < 0 ? int(tp::Kind::Nice) : int(tp::Kind::Normal));
        EXPECT_EQ(result.main.value, nice);
        EXPECT_EQ(result.description.rfind(c.logged, 0), 0u) << result.description;
    }
    // Lowering limits is always allowed: the normal and the turned-off rows run everywhere.
    EXPECT_GE(ran, 2);
}

// What a raise tries with limits the test user may not be able to give a
// process (raising a hard limit takes CAP_SYS_RESOURCE).
TEST(ThreadPriority, PlansWhatTheLimitsAllow) {
    constexpr uint64_t kUnlimited = RLIM_INFINITY;
    struct Case {
        tp::Limits limits;
        int realTime, nice;
        const char *realTimeReason, *niceReason;
    } cases[] = {
        {{false, 0, 0, 0}, 0, 0, "RLIMIT_RTPRIO is 0 and the process lacks CAP_SYS_NICE",
         "RLIMIT_NICE 0 allows no nice value below 0"},
        {{false, 5, 0, 0}, 5, 0, "RLIMIT_RTPRIO 5", "RLIMIT_NICE 0 allows no nice value below 0"},
        {{false, 95, 40, 0}, tp::kRealTimePriority, tp::kNiceValue, "RLIMIT_RTPRIO 95", "RLIMIT_NICE 40"},
        {{false, kUnlimited, kUnlimited, 0}, tp::kRealTimePriority, tp::kNiceValue, "RLIMIT_RTPRIO unlimited",
         "RLIMIT_NICE unlimited"},
        {{false, 0, 25, 0}, 0, -5, "RLIMIT_RTPRIO is 0 and the process lacks CAP_SYS_NICE", "RLIMIT_NICE 25"},
        // Nice values between the limit and the thread's own are no raise.
        {{false, 0, 25, -5}, 0, 0, "RLIMIT_RTPRIO is 0 and the process lacks CAP_SYS_NICE",
         "RLIMIT_NICE 25 allows no nice value below -5"},
        {{false, 0, 15, 10}, 0, 5, "RLIMIT_RTPRIO is 0 and the process lacks CAP_SYS_NICE", "RLIMIT_NICE 15"},
        {{true, 0, 0, 0}, tp::kRealTimePriority, tp::kNiceValue, "CAP_SYS_NICE", "CAP_SYS_NICE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "rtprio " << c.limits.rtprio << " nice " << c.limits.nice << " cap "
                                        << c.limits.sysNice << " present " << c.limits.presentNice);
        const tp::Plan plan = tp::planFor(c.limits);
        EXPECT_EQ(plan.realTimePriority, c.realTime);
        EXPECT_EQ(plan.niceValue, c.nice);
        EXPECT_EQ(plan.realTimeReason, c.realTimeReason);
        EXPECT_EQ(plan.niceReason, c.niceReason);
    }
}
