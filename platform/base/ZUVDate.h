// The platform date of the C interfaces: a point in time counted in seconds
// since 1 January 2001 00:00:00 UTC (the absolute time), held in an immutable,
// reference-counted record. Created dates belong to the caller (ZUVDateRelease).
#pragma once

#include "zuv_export.h"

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
