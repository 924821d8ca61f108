// Counting semaphores of the dispatch library: a count of permits that
// signals add and waits take, with waits that may give up at a deadline.
// Deadlines are ZUVDispatchTime values: nanoseconds on the monotonic clock,
// ZUV_DISPATCH_TIME_NOW (do not wait) or ZUV_DISPATCH_TIME_FOREVER. Neither
// signalling nor waiting allocates.
#pragma once

#include "platform/base/zuv_export.h"

#include <stdint.h>

ZUV_EXTERN_C_BEGIN

typedef struct ZUVDispatchSemaphore *ZUVDispatchSemaphoreRef;
typedef uint64_t ZUVDispatchTime;

#define ZUV_DISPATCH_TIME_NOW ((ZUVDispatchTime)0)
#define ZUV_DISPATCH_TIME_FOREVER (~(ZUVDispatchTime)0)

// The deadline delta nanoseconds after when (ZUV_DISPATCH_TIME_NOW: after now);
// FOREVER stays FOREVER.
ZUV_EXPORT ZUVDispatchTime ZUVDispatchTimeMake(ZUVDispatchTime when, int64_t delta);

// A semaphore with value permits and one reference; null for a negative value.
ZUV_EXPORT ZUVDispatchSemaphoreRef ZUVDispatchSemaphoreCreate(long value);
ZUV_EXPORT ZUVDispatchSemaphoreRef ZUVDispatchSemaphoreRetain(ZUVDispatchSemaphoreRef semaphore);
ZUV_EXPORT void ZUVDispatchSemaphoreRelease(ZUVDispatchSemaphoreRef semaphore);
// Adds one permit; non-zero when a waiting thread was woken.
ZUV_EXPORT long ZUVDispatchSemaphoreSignal(ZUVDispatchSemaphoreRef semaphore);
// Takes one permit, waiting for it until the deadline; 0 when one was taken,
// non-zero when the deadline passed first.
ZUV_EXPORT long ZUVDispatchSemaphoreWait(ZUVDispatchSemaphoreRef semaphore, ZUVDispatchTime deadline);
// The permits available now (for diagnostics; it may change at once).
ZUV_EXPORT long ZUVDispatchSemaphoreGetValue(ZUVDispatchSemaphoreRef semaphore);

ZUV_EXTERN_C_END
