// Timebases and timer sources.
//
// A timebase follows a master clock at a rate: while the rate is r its time
// moves r seconds per second of the clock; at rate 0 it stands. It starts at
// time 0 and rate 0. Setting the time or the rate re-anchors it on the clock's
// current time.
//
// A timer source is attached to one timebase and fires once each time the
// timebase reaches the fire time last set for it (a fire time that has
// already passed fires at once). Firing runs the source's handler on the
// source's serial dispatch queue. After ZUVTimerSourceCancel no handler call
// starts any more; one that is running finishes, which a synchronous empty
// job on the queue waits for.
#pragma once

#include "platform/base/ZUVDispatchQueue.h"
#include "platform/media/ZUVMediaClock.h"
#include "platform/media/ZUVMediaTime.h"
#include "platform/base/zuv_export.h"

ZUV_EXTERN_C_BEGIN

typedef struct ZUVTimebase *ZUVTimebaseRef;
typedef struct ZUVTimerSource *ZUVTimerSourceRef;

// Results of the timebase functions.
enum : int32_t {
    ZUVTimebaseSuccess = 0,
    ZUVTimebaseInvalidArgument = -1,
    ZUVTimebaseNotAttached = -2,
};

// A new timebase on the clock (which it retains), one reference owned by the caller.
ZUV_EXPORT int32_t ZUVTimebaseCreateWithMasterClock(ZUVClockRef clock, ZUVTimebaseRef *outTimebase);
ZUV_EXPORT ZUVTimebaseRef ZUVTimebaseRetain(ZUVTimebaseRef timebase);
ZUV_EXPORT void ZUVTimebaseRelease(ZUVTimebaseRef timebase);

ZUV_EXPORT ZUVMediaTime ZUVTimebaseGetTime(ZUVTimebaseRef timebase);
ZUV_EXPORT int32_t ZUVTimebaseSetTime(ZUVTimebaseRef timebase, ZUVMediaTime time);
ZUV_EXPORT double ZUVTimebaseGetRate(ZUVTimebaseRef timebase);
ZUV_EXPORT int32_t ZUVTimebaseSetRate(ZUVTimebaseRef timebase, double rate);

// A new timer source whose handler will run on the queue (retained); one
// reference owned by the caller. It fires only once resumed and attached.
ZUV_EXPORT ZUVTimerSourceRef ZUVTimerSourceCreate(ZUVDispatchQueueRef queue);
ZUV_EXPORT ZUVTimerSourceRef ZUVTimerSourceRetain(ZUVTimerSourceRef source);
ZUV_EXPORT void ZUVTimerSourceRelease(ZUVTimerSourceRef source);
// The handler is called as handler(context) on the source's queue.
ZUV_EXPORT void ZUVTimerSourceSetHandler(ZUVTimerSourceRef source, void *context,
                                         ZUVDispatchFunction handler);
ZUV_EXPORT void ZUVTimerSourceSetContext(ZUVTimerSourceRef source, void *context);
ZUV_EXPORT void ZUVTimerSourceResume(ZUVTimerSourceRef source);
ZUV_EXPORT void ZUVTimerSourceCancel(ZUVTimerSourceRef source);
ZUV_EXPORT int ZUVTimerSourceIsCanceled(ZUVTimerSourceRef source);

// Attaches the source to the timebase (a source belongs to one timebase).
ZUV_EXPORT int32_t ZUVTimebaseAddTimerSource(ZUVTimebaseRef timebase, ZUVTimerSourceRef source);
ZUV_EXPORT int32_t ZUVTimebaseRemoveTimerSource(ZUVTimebaseRef timebase, ZUVTimerSourceRef source);
// Arms the source to fire once when the timebase reaches fireTime.
ZUV_EXPORT int32_t ZUVTimebaseSetTimerSourceNextFireTime(ZUVTimebaseRef timebase, ZUVTimerSourceRef source,
                                                         ZUVMediaTime fireTime);

ZUV_EXTERN_C_END
