// Dispatch queues. A serial queue runs its jobs one after the other, in the
// order they were queued, on a worker thread of its own named after the
// queue's label. A concurrent queue has one such worker per core and starts
// its jobs in order, many at once. Queues are reference counted; when the
// last reference goes, the workers run the jobs still queued and end.
#pragma once

#include "platform/base/zuv_export.h"

ZUV_EXTERN_C_BEGIN

typedef struct ZUVDispatchQueue *ZUVDispatchQueueRef;
typedef void (*ZUVDispatchFunction)(void *context);

// A new serial queue with one reference; null when no thread can be started.
ZUV_EXPORT ZUVDispatchQueueRef ZUVDispatchQueueCreate(const char *label);
// A new concurrent queue (one worker per core) with one reference; null when no thread can be started.
ZUV_EXPORT ZUVDispatchQueueRef ZUVDispatchQueueCreateConcurrent(const char *label);
ZUV_EXPORT ZUVDispatchQueueRef ZUVDispatchQueueRetain(ZUVDispatchQueueRef queue);
ZUV_EXPORT void ZUVDispatchQueueRelease(ZUVDispatchQueueRef queue);
ZUV_EXPORT const char *ZUVDispatchQueueGetLabel(ZUVDispatchQueueRef queue);

// Queues function(context) and returns at once.
ZUV_EXPORT void ZUVDispatchAsync(ZUVDispatchQueueRef queue, void *context, ZUVDispatchFunction function);
// Runs function(context) on the queue and returns when it has run. Called
// from the queue's own worker it runs the function at once.
ZUV_EXPORT void ZUVDispatchSync(ZUVDispatchQueueRef queue, void *context, ZUVDispatchFunction function);
// Waits until every job queued before has finished, runs function(context)
// alone on the queue and returns when it has run; jobs queued meanwhile start
// after it. Called from one of the queue's workers it runs the function at once.
ZUV_EXPORT void ZUVDispatchBarrierSync(ZUVDispatchQueueRef queue, void *context, ZUVDispatchFunction function);
// True on one of the queue's worker threads.
ZUV_EXPORT int ZUVDispatchQueueIsCurrent(ZUVDispatchQueueRef queue);

ZUV_EXTERN_C_END
