// Rational media time of the media interfaces: a value counted in units of
// 1/timescale seconds, with flags and an epoch. The record has the layout of
// the media framework's time (value, timescale, flags, epoch; 24 bytes) and the
// arithmetic follows that framework's documented rules:
//   - sums and differences are taken in the least common multiple of the two
//     timescales, or in ZUVMediaTimeMaxTimescale when that is larger;
//   - a result whose value overflows is retried with the timescale halved
//     (rounding half away from zero) until it fits; when it still overflows at
//     timescale 1 it becomes positive or negative infinity;
//   - a result that could not be kept exact carries ZUVMediaTimeFlag_HasBeenRounded.
#pragma once

#include "platform/base/zuv_export.h"

#include <stddef.h>
#include <stdint.h>

ZUV_EXTERN_C_BEGIN

enum : uint32_t {
    ZUVMediaTimeFlag_Valid = 1u << 0,
    ZUVMediaTimeFlag_HasBeenRounded = 1u << 1,
    ZUVMediaTimeFlag_PositiveInfinity = 1u << 2,
    ZUVMediaTimeFlag_NegativeInfinity = 1u << 3,
    ZUVMediaTimeFlag_Indefinite = 1u << 4,
    ZUVMediaTimeFlag_ImpliedValueFlagsMask =
        ZUVMediaTimeFlag_PositiveInfinity | ZUVMediaTimeFlag_NegativeInfinity | ZUVMediaTimeFlag_Indefinite,
};

enum : int32_t { ZUVMediaTimeMaxTimescale = 0x7fffffff };

// Rounding of a value that does not fit the new timescale exactly.
typedef uint32_t ZUVMediaTimeRoundingMethod;
enum : uint32_t {
    ZUVMediaTimeRound_HalfAwayFromZero = 1,
    ZUVMediaTimeRound_TowardZero = 2,
    ZUVMediaTimeRound_AwayFromZero = 3,
    // Toward zero when the timescale gets coarser, away from zero otherwise.
    ZUVMediaTimeRound_QuickTime = 4,
    ZUVMediaTimeRound_TowardPositiveInfinity = 5,
    ZUVMediaTimeRound_TowardNegativeInfinity = 6,
    ZUVMediaTimeRound_Default = ZUVMediaTimeRound_HalfAwayFromZero,
};

typedef struct ZUVMediaTime {
    int64_t value;
    int32_t timescale;
    uint32_t flags;
    int64_t epoch;
} ZUVMediaTime;

ZUV_EXPORT extern const ZUVMediaTime kZUVMediaTimeInvalid;
ZUV_EXPORT extern const ZUVMediaTime kZUVMediaTimeZero; // 0/1
ZUV_EXPORT extern const ZUVMediaTime kZUVMediaTimePositiveInfinity;
ZUV_EXPORT extern const ZUVMediaTime kZUVMediaTimeNegativeInfinity;
ZUV_EXPORT extern const ZUVMediaTime kZUVMediaTimeIndefinite;

// value/timescale; a timescale below 1 gives the invalid time.
ZUV_EXPORT ZUVMediaTime ZUVMediaTimeMake(int64_t value, int32_t timescale);
ZUV_EXPORT ZUVMediaTime ZUVMediaTimeMakeWithEpoch(int64_t value, int32_t timescale, int64_t epoch);
// seconds in the preferred timescale (rounded half away from zero); NaN gives
// the invalid time, +/- infinity the infinities.
ZUV_EXPORT ZUVMediaTime ZUVMediaTimeMakeWithSeconds(double seconds, int32_t preferredTimescale);
// Seconds as a double: NaN for invalid and indefinite times, +/- infinity for the infinities.
ZUV_EXPORT double ZUVMediaTimeGetSeconds(ZUVMediaTime time);
// Valid, and neither infinite nor indefinite.
ZUV_EXPORT int ZUVMediaTimeIsNumeric(ZUVMediaTime time);

ZUV_EXPORT ZUVMediaTime ZUVMediaTimeConvertScale(ZUVMediaTime time, int32_t newTimescale,
                                                 ZUVMediaTimeRoundingMethod method);
ZUV_EXPORT ZUVMediaTime ZUVMediaTimeAdd(ZUVMediaTime lhs, ZUVMediaTime rhs);
ZUV_EXPORT ZUVMediaTime ZUVMediaTimeSubtract(ZUVMediaTime lhs, ZUVMediaTime rhs);
ZUV_EXPORT ZUVMediaTime ZUVMediaTimeMultiply(ZUVMediaTime time, int32_t multiplier);
ZUV_EXPORT ZUVMediaTime ZUVMediaTimeMultiplyByFloat64(ZUVMediaTime time, double multiplier);
// -1, 0 or 1. Order: -infinity < numeric times (by epoch, then by value) <
// indefinite < +infinity < invalid; invalid times equal each other.
ZUV_EXPORT int32_t ZUVMediaTimeCompare(ZUVMediaTime lhs, ZUVMediaTime rhs);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(ZUVMediaTime) == 24, "media time layout: value, timescale, flags, epoch");
static_assert(offsetof(ZUVMediaTime, value) == 0 && offsetof(ZUVMediaTime, timescale) == 8 &&
              offsetof(ZUVMediaTime, flags) == 12 && offsetof(ZUVMediaTime, epoch) == 16);
#endif
