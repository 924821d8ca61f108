// Sample buffers: a reference-counted unit of media that holds either a
// block buffer of compressed or audio samples, or one decoded picture (a pixel
// buffer), with its format description, timing, sample count and a data-ready
// flag. It carries per-sample attachments (an array of one dictionary per
// sample, made on request) and buffer attachments (named values). A sample
// buffer may hold no data at all, as a marker that travels between samples.
#pragma once

#include "platform/media/ZUVAudioBufferList.h"
#include "platform/media/ZUVBlockBuffer.h"
#include "platform/media/ZUVFormatDescription.h"
#include "platform/media/ZUVMediaTime.h"
#include "platform/media/ZUVPixelBuffer.h"
#include "platform/base/ZUVValueRef.h"
#include "platform/base/zuv_export.h"

ZUV_EXTERN_C_BEGIN

typedef struct ZUVSampleBuffer *ZUVSampleBufferRef;

typedef struct ZUVSampleTimingInfo {
    ZUVMediaTime duration;
    ZUVMediaTime presentationTimeStamp;
    ZUVMediaTime decodeTimeStamp;
} ZUVSampleTimingInfo;

enum : int32_t {
    ZUVSampleBufferSuccess = 0,
    ZUVSampleBufferInvalidArgument = -1,
    ZUVSampleBufferInvalidated = -2,
};

// Per-sample attachment: a true boolean when the sample is not a key frame.
ZUV_EXPORT extern const char *const kZUVSampleAttachmentKey_NotSync;

// dataBuffer may be null for a buffer without data (numSamples 0); format may be null.
ZUV_EXPORT int32_t ZUVSampleBufferCreate(ZUVBlockBufferRef dataBuffer, int dataReady,
                                         ZUVFormatDescriptionRef format, int64_t numSamples,
                                         const ZUVSampleTimingInfo *timing, ZUVSampleBufferRef *outBuffer);
// A buffer with several timing entries (one per run of samples); the first
// entry answers the time-stamp functions. numTimingEntries may be 0 (no timing).
ZUV_EXPORT int32_t ZUVSampleBufferCreateWithTimingEntries(ZUVBlockBufferRef dataBuffer, int dataReady,
                                                          ZUVFormatDescriptionRef format, int64_t numSamples,
                                                          int64_t numTimingEntries,
                                                          const ZUVSampleTimingInfo *timingEntries,
                                                          ZUVSampleBufferRef *outBuffer);
// One picture; the format describes the picture (may be null).
ZUV_EXPORT int32_t ZUVSampleBufferCreateForImageBuffer(ZUVPixelBufferRef imageBuffer,
                                                       ZUVFormatDescriptionRef format,
                                                       const ZUVSampleTimingInfo *timing,
                                                       ZUVSampleBufferRef *outBuffer);

ZUV_EXPORT ZUVSampleBufferRef ZUVSampleBufferRetain(ZUVSampleBufferRef buffer);
ZUV_EXPORT void ZUVSampleBufferRelease(ZUVSampleBufferRef buffer);

ZUV_EXPORT int ZUVSampleBufferIsValid(ZUVSampleBufferRef buffer);
// Marks the buffer invalid (its data must no longer be used).
ZUV_EXPORT void ZUVSampleBufferInvalidate(ZUVSampleBufferRef buffer);
ZUV_EXPORT int ZUVSampleBufferDataIsReady(ZUVSampleBufferRef buffer);
ZUV_EXPORT void ZUVSampleBufferSetDataReady(ZUVSampleBufferRef buffer);
ZUV_EXPORT int64_t ZUVSampleBufferGetNumSamples(ZUVSampleBufferRef buffer);

// The following answer objects owned by the sample buffer (not retained).
ZUV_EXPORT ZUVFormatDescriptionRef ZUVSampleBufferGetFormatDescription(ZUVSampleBufferRef buffer);
ZUV_EXPORT ZUVBlockBufferRef ZUVSampleBufferGetDataBuffer(ZUVSampleBufferRef buffer);
ZUV_EXPORT ZUVPixelBufferRef ZUVSampleBufferGetImageBuffer(ZUVSampleBufferRef buffer);

ZUV_EXPORT ZUVMediaTime ZUVSampleBufferGetPresentationTimeStamp(ZUVSampleBufferRef buffer);
ZUV_EXPORT ZUVMediaTime ZUVSampleBufferGetDecodeTimeStamp(ZUVSampleBufferRef buffer);
ZUV_EXPORT ZUVMediaTime ZUVSampleBufferGetDuration(ZUVSampleBufferRef buffer);
// The number of timing entries (0 for a buffer made without timing).
ZUV_EXPORT int64_t ZUVSampleBufferGetTimingEntryCount(ZUVSampleBufferRef buffer);

// An array value of one dictionary per sample, owned by the buffer; made when
// createIfNecessary is set, else null until made. Callers change it in place.
ZUV_EXPORT ZUVValueRef ZUVSampleBufferGetSampleAttachmentsArray(ZUVSampleBufferRef buffer,
                                                                int createIfNecessary);

// Buffer attachments: the value is retained; a null value removes the key.
ZUV_EXPORT void ZUVSampleBufferSetAttachment(ZUVSampleBufferRef buffer, const char *key, ZUVValueRef value);
// The attachment (owned by the buffer, not retained), or null.
ZUV_EXPORT ZUVValueRef ZUVSampleBufferGetAttachment(ZUVSampleBufferRef buffer, const char *key);

// The sample's audio as a buffer list (one buffer per channel when its
// description is non-interleaved, else one) pointing into its block buffer,
// which is handed out retained in *blockBufferOut (the caller releases it).
// listSize is the room at list in bytes; the size a list needs is written to
// *sizeNeeded when given. Fails for a sample without audio or contiguous data.
ZUV_EXPORT int32_t ZUVSampleBufferGetAudioBufferListWithRetainedBlockBuffer(ZUVSampleBufferRef sample,
                                                                           size_t *sizeNeeded,
                                                                           ZUVAudioBufferList *list,
                                                                           size_t listSize,
                                                                           ZUVBlockBufferRef *blockBufferOut);
ZUV_EXTERN_C_END
