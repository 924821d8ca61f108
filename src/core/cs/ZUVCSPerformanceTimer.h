// Performance timers: intervals measured on the host's tick clock (the
// monotonic clock in nanoseconds) with count, total, minimum and maximum.
#pragma once

#include "core/plugin/ZUVPlugInErrors.h"

ZUV_EXTERN_C_BEGIN

enum {
    ZUVCS_PERFTIMER_ELAPSED = 0, // since start
    ZUVCS_PERFTIMER_AVERAGE = 1,
    ZUVCS_PERFTIMER_MINIMUM = 2,
    ZUVCS_PERFTIMER_MAXIMUM = 3,
};

#pragma pack(push, 1)
typedef struct ZUVCSPerformanceTimer {
    uint64_t m_start;   // host ticks at start
    uint64_t m_total;   // ticks of all measured intervals
    uint64_t m_minimum; // shortest interval
    uint64_t m_maximum; // longest interval
    uint32_t m_count;   // number of measured intervals
} ZUVCSPerformanceTimer;
#pragma pack(pop)

ZUV_EXPORT ZUVErr zuvCSPerformanceTimer_init(ZUVCSPerformanceTimer *timer);
ZUV_EXPORT ZUVErr zuvCSPerformanceTimer_start(ZUVCSPerformanceTimer *timer);
ZUV_EXPORT ZUVErr zuvCSPerformanceTimer_stop(ZUVCSPerformanceTimer *timer);
ZUV_EXPORT ZUVErr zuvCSPerformanceTimer_getNanoseconds(ZUVCSPerformanceTimer *timer, int32_t kind, uint64_t *outNanoseconds);
ZUV_EXPORT ZUVErr zuvCSPerformanceTimer_getMilliseconds(ZUVCSPerformanceTimer *timer, int32_t kind, int32_t *outMilliseconds);
ZUV_EXPORT ZUVErr zuvCSPerformanceTimer_getSeconds(ZUVCSPerformanceTimer *timer, int32_t kind, float *outSeconds);
ZUV_EXPORT ZUVErr zuvCSPerformanceTimer_getElapsedNanoseconds(ZUVCSPerformanceTimer *timer, uint64_t *outNanoseconds);
ZUV_EXPORT ZUVErr zuvCSPerformanceTimer_getElapsedMilliseconds(ZUVCSPerformanceTimer *timer, int32_t *outMilliseconds);
ZUV_EXPORT ZUVErr zuvCSPerformanceTimer_getElapsedSeconds(ZUVCSPerformanceTimer *timer, float *outSeconds);

// The wide-integer conversion of the tick clock: 64-bit values pass unchanged.
ZUV_EXPORT uint64_t UnsignedWideToUInt64(uint64_t value);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(offsetof(ZUVCSPerformanceTimer, m_count) == 32 && sizeof(ZUVCSPerformanceTimer) == 36);
#endif
