// The platform date of the C interfaces: a point in time counted in seconds
// since 1 January 2001 00:00:00 UTC (the absolute time), held in an immutable,
// reference-counted record. Created dates belong to the caller (ZUVDateRelease).
#pragma once

#include "platform/base/zuv_export.h"

ZUV_EXTERN_C_BEGIN

typedef double ZUVAbsoluteTime;

// Seconds between the Unix epoch (1 January 1970) and the absolute-time epoch.
#define ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970 978307200.0

typedef struct ZUVDate *ZUVDateRef;

// Null when memory is short.
ZUV_EXPORT ZUVDateRef ZUVDateCreate(ZUVAbsoluteTime time);
ZUV_EXPORT ZUVDateRef ZUVDateRetain(ZUVDateRef date);
ZUV_EXPORT void ZUVDateRelease(ZUVDateRef date);
// 0 for null.
ZUV_EXPORT ZUVAbsoluteTime ZUVDateGetAbsoluteTime(ZUVDateRef date);

// The current absolute time: ZUVAbsoluteTimeGetCurrent (RunLoop.h).

ZUV_EXTERN_C_END

#ifdef __cplusplus
#include <string>

namespace zuv {

// A wall-clock time in the default (local) time zone, with the usual numbering:
// month 1-12, day 1-31.
struct LocalDateTime {
    int year = 0, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
    int millisecond = 0;
};

// The local wall-clock time of an absolute time (the zone as it is now set; TZ is read again).
ZUV_EXPORT LocalDateTime localDateTime(ZUVAbsoluteTime time);
// The absolute time of a local wall-clock time, with the zone offset in force at
// that moment (daylight saving decided by the zone rules). Out-of-range fields
// normalise (second 90000 is the next day, 01:00:00). False when the C library cannot tell.
ZUV_EXPORT bool absoluteTimeFromLocal(const LocalDateTime &local, ZUVAbsoluteTime &out);
// The local time of an absolute time formatted with strftime conversions.
ZUV_EXPORT std::string formatLocalTime(ZUVAbsoluteTime time, const char *format);

} // namespace zuv
#endif
