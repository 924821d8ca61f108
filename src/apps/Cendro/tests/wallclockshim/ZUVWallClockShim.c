// A wall clock that a test steps: loaded into a program with LD_PRELOAD, it
// moves CLOCK_REALTIME (and its coarse form), gettimeofday and time by the
// offset in seconds written in the file that ZUV_WALL_CLOCK_OFFSET_FILE
// names. The file is read again every 20 ms of the monotonic clock, which is
// left as it is. Nothing here allocates: the clocks are read inside
// allocators and with locks held.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

// The suite builds with hidden symbols; these three take the place of libc's.
#define SHIM_EXPORT __attribute__((visibility("default")))

static const long long kNanoseconds = 1000000000LL;
static const long long kRereadNanoseconds = 20000000LL;
static _Atomic long long offsetNanoseconds;
static _Atomic long long nextReadNanoseconds;

static int realClockGettime(clockid_t clock, struct timespec *time) {
    return (int)syscall(SYS_clock_gettime, clock, time);
}

static long long offsetNow(void) {
    struct timespec now;
    realClockGettime(CLOCK_MONOTONIC, &now);
    const long long monotonic = now.tv_sec * kNanoseconds + now.tv_nsec;
    long long due = atomic_load(&nextReadNanoseconds);
    if (monotonic >= due && atomic_compare_exchange_strong(&nextReadNanoseconds, &due, monotonic + kRereadNanoseconds)) {
        const char *path = getenv("ZUV_WALL_CLOCK_OFFSET_FILE");
        const int fd = path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
        if (fd >= 0) {
            char text[64];
            const ssize_t length = read(fd, text, sizeof text - 1);
            close(fd);
            if (length > 0) {
                text[length] = '\0';
                char *end = NULL;
                const double seconds = strtod(text, &end);
                if (end != text) atomic_store(&offsetNanoseconds, (long long)(seconds * 1e9));
            }
        }
    }
    return atomic_load(&offsetNanoseconds);
}

static void shift(struct timespec *time, long long offset) {
    long long total = time->tv_sec * kNanoseconds + time->tv_nsec + offset;
    time->tv_sec = (time_t)(total / kNanoseconds);
    time->tv_nsec = (long)(total % kNanoseconds);
    if (time->tv_nsec < 0) {
        time->tv_nsec += kNanoseconds;
        time->tv_sec -= 1;
    }
}

SHIM_EXPORT int clock_gettime(clockid_t clock, struct timespec *time) {
    const int result = realClockGettime(clock, time);
    if (result == 0 && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE)) shift(time, offsetNow());
    return result;
}

SHIM_EXPORT int gettimeofday(struct timeval *restrict time, void *restrict zone) {
    (void)zone;
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return -1;
    time->tv_sec = now.tv_sec;
    time->tv_usec = now.tv_nsec / 1000;
    return 0;
}

SHIM_EXPORT time_t time(time_t *result) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    if (result) *result = now.tv_sec;
    return now.tv_sec;
}
