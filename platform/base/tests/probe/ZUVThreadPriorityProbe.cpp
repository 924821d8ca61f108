// The far end of the thread-priority tests: a process with the limits and
// capability its arguments give, whose worker thread raises itself.
//
//   ZUVThreadPriorityProbe <RLIMIT_RTPRIO> <RLIMIT_NICE> <keep CAP_SYS_NICE 0|1> <enabled 0|1> <output file>
//
// A limit of "-" stays as it is. The output file gets one line of kind and
// value pairs (kind 0 normal, 1 nice, 2 real-time): the raise's outcome, the
// worker's scheduling after it, that of a thread the worker starts, and that
// of the main thread; then the outcome's description. Exit status 0, or 3
// when a limit could not be set (the test user may not raise it).
#include "platform/base/ZUVThreadPriority.h"

#include <cstdio>
#include <cstdlib>
#include <linux/capability.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace tp = zuv::threadpriority;

namespace {

bool setSoftLimit(int resource, const char *text) {
    if (std::string(text) == "-") return true;
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0) return false;
    limit.rlim_cur = rlim_t(std::strtoul(text, nullptr, 10));
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < limit.rlim_cur) limit.rlim_max = limit.rlim_cur;
    return setrlimit(resource, &limit) == 0;
}

// Capabilities are the thread's own: dropped here, before any thread starts,
// no thread of the process has it.
bool dropSysNice() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    for (auto *set : {&data[CAP_TO_INDEX(CAP_SYS_NICE)].effective, &data[CAP_TO_INDEX(CAP_SYS_NICE)].permitted,
                      &data[CAP_TO_INDEX(CAP_SYS_NICE)].inheritable})
        *set &= ~CAP_TO_MASK(CAP_SYS_NICE);
    return syscall(SYS_capset, &header, data) == 0;
}

std::string pair(const tp::Outcome &outcome) {
    return std::to_string(int(outcome.kind)) + " " + std::to_string(outcome.value);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 6) return 2;
    if (!setSoftLimit(RLIMIT_RTPRIO, argv[1]) || !setSoftLimit(RLIMIT_NICE, argv[2])) return 3;
    if (std::string(argv[3]) == "0" && !dropSysNice()) return 4;
    const bool enabled = std::string(argv[4]) == "1";
    tp::Outcome raised, worker, started;
    std::thread([&] {
        raised = tp::raiseCurrentThread(enabled, "off for the test");
        worker = tp::currentThread();
        std::thread([&] { started = tp::currentThread(); }).join();
    }).join();
    const std::string line =
        pair(raised) + " " + pair(worker) + " " + pair(started) + " " + pair(tp::currentThread()) + "\n" +
        raised.description() + "\n";
    FILE *out = std::fopen(argv[5], "w");
    if (!out) return 5;
    std::fputs(line.c_str(), out);
    return std::fclose(out) == 0 ? 0 : 5;
}
