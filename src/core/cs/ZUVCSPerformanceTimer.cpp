/*
 * Gathers statistics over timed intervals: start stores a tick count, and stop adds the time since
 * then to a total, a minimum, a maximum and a count. The getters for every unit go through
 * getNanoseconds, which reads these fields or, for the elapsed time, the clock itself. No lock is
 * taken here, so threads sharing a timer must coordinate themselves.
 */
#include "core/cs/ZUVCSPerformanceTimer.h"

#include "core/cs/ZUVCoreServices.h"

#include <cstring>

uint64_t UnsignedWideToUInt64(uint64_t value) { return value; }

// Also starts the timer, so elapsed time can be read at once.
ZUVErr zuvCSPerformanceTimer_init(ZUVCSPerformanceTimer *timer) {
    ZUVCS_REQUIRE(timer);
    std::memset(timer, 0, sizeof *timer);
    return zuvCSPerformanceTimer_start(timer);
}

ZUVErr zuvCSPerformanceTimer_start(ZUVCSPerformanceTimer *timer) {
    ZUVCS_REQUIRE(timer);
    timer->m_start = zuvCSPrv_hostTicks();
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSPerformanceTimer_stop(ZUVCSPerformanceTimer *timer) {
    ZUVCS_REQUIRE(timer);
    // m_start stays as it is, so a further stop without a new start measures from the same point
    // again.
    const uint64_t interval = zuvCSPrv_hostTicks() - timer->m_start;
    timer->m_total += interval;
    // The first interval sets both bounds, as a minimum of 0 from init would never be beaten.
    // Intervals of 5, 3 and 9 ticks leave minimum 3, maximum 9 and average 17 / 3 = 5.
    if (timer->m_count == 0 || interval < timer->m_minimum) timer->m_minimum = interval;
    if (timer->m_count == 0 || interval > timer->m_maximum) timer->m_maximum = interval;
    ++timer->m_count;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSPerformanceTimer_getNanoseconds(ZUVCSPerformanceTimer *timer, int32_t kind, uint64_t *outNanoseconds) {
    ZUVCS_REQUIRE(timer && outNanoseconds);
    const bool needsIntervals =
        kind == ZUVCS_PERFTIMER_AVERAGE || kind == ZUVCS_PERFTIMER_MINIMUM || kind == ZUVCS_PERFTIMER_MAXIMUM;
    // Keeps the average from dividing by zero before the first stop; elapsed time needs no
    // finished interval.
    if (needsIntervals && timer->m_count == 0) return ZUVPLUGIN_GENERIC_ERR;
    uint64_t ticks = 0;
    switch (kind) {
    case ZUVCS_PERFTIMER_ELAPSED: ticks = zuvCSPrv_hostTicks() - timer->m_start; break;
    case ZUVCS_PERFTIMER_AVERAGE: ticks = timer->m_total / timer->m_count; break;
    case ZUVCS_PERFTIMER_MINIMUM: ticks = timer->m_minimum; break;
    case ZUVCS_PERFTIMER_MAXIMUM: ticks = timer->m_maximum; break;
    default: break;
    }
    *outNanoseconds = UnsignedWideToUInt64(ticks); // ticks are nanoseconds
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSPerformanceTimer_getMilliseconds(ZUVCSPerformanceTimer *timer, int32_t kind, int32_t *outMilliseconds) {
    ZUVCS_REQUIRE(outMilliseconds);
    uint64_t ns = 0;
    ZUVErr err = zuvCSPerformanceTimer_getNanoseconds(timer, kind, &ns);
    // The caller's output is left untouched on failure. On success the fraction is dropped, so
    // 1,999,999 ns gives 1 ms.
    if (ZUV_FAILED(err)) return err;
    *outMilliseconds = static_cast<int32_t>(ns / 1000000u);
    return ZUVPLUGIN_NOERR;
}

// A float carries about seven significant digits, so long times lose their finest part.
ZUVErr zuvCSPerformanceTimer_getSeconds(ZUVCSPerformanceTimer *timer, int32_t kind, float *outSeconds) {
    ZUVCS_REQUIRE(outSeconds);
    uint64_t ns = 0;
    ZUVErr err = zuvCSPerformanceTimer_getNanoseconds(timer, kind, &ns);
    if (ZUV_FAILED(err)) return err;
    *outSeconds = static_cast<float>(ns) / 1000000000.0f;
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSPerformanceTimer_getElapsedNanoseconds(ZUVCSPerformanceTimer *timer, uint64_t *outNanoseconds) {
    return zuvCSPerformanceTimer_getNanoseconds(timer, ZUVCS_PERFTIMER_ELAPSED, outNanoseconds);
}

ZUVErr zuvCSPerformanceTimer_getElapsedMilliseconds(ZUVCSPerformanceTimer *timer, int32_t *outMilliseconds) {
    return zuvCSPerformanceTimer_getMilliseconds(timer, ZUVCS_PERFTIMER_ELAPSED, outMilliseconds);
}

ZUVErr zuvCSPerformanceTimer_getElapsedSeconds(ZUVCSPerformanceTimer *timer, float *outSeconds) {
    return zuvCSPerformanceTimer_getSeconds(timer, ZUVCS_PERFTIMER_ELAPSED, outSeconds);
}
