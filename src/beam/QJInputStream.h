// The reading side of the streaming library: open a media file or URL, read
// its description, prepare decoding, seek frame-exactly and pull decoded
// pictures and sound; and the library's log. Every function is synchronous
// and returns a status; no exception leaves the library.
#pragma once

#include "beam/QJInputStreamKeys.h"
#include "platform/media/ZUVAudioBufferList.h"
#include "platform/media/ZUVAudioFormat.h"
#include "platform/media/ZUVFormatDescription.h"
#include "platform/media/ZUVMediaTime.h"
#include "platform/media/ZUVSampleBuffer.h"
#include "platform/base/ZUVValueRef.h"
#include "platform/base/zuv_export.h"

#include <stdbool.h>
#include <stdint.h>
#include <time.h>

ZUV_EXTERN_C_BEGIN

typedef int32_t QJResult;
enum : int32_t {
    kQJResultSuccess = 0,
    kQJResultFailure = 1,
    kQJResultInvalidArgument = 2,
    kQJResultNotPrepared = 9,
    kQJResultEndOfStream = 10,
    kQJResultCanceled = 11,
};

typedef struct QJInputStream *QJInputStreamRef;

// severity 0 information, 1 warning, 2 error; every pointer is valid during the call only.
typedef void (*QJLoggerListener)(int32_t severity, const char *file, int32_t line, const struct tm *time,
                                 const char *thread, const char *message, uint32_t length, void *userData);

// demuxerProperties: a dictionary or null. *outStream is written only on success.
ZUV_EXPORT QJResult QJInputStreamCreate(const char *url, QJInputStreamRef *outStream,
                                        ZUVValueRef demuxerProperties);
// The description stays owned by the stream (not retained) until it is destroyed.
ZUV_EXPORT QJResult QJInputStreamGetDescriptionDictionary(QJInputStreamRef stream,
                                                          ZUVValueRef *outDescription);
// audioFormats: null, or a dictionary from the audio index as text ("0" for the
// first audio stream of the container) to an audio stream description dictionary.
ZUV_EXPORT QJResult QJInputStreamPrepareToRead(QJInputStreamRef stream, ZUVMediaTime startTime,
                                               ZUVMediaTime videoFrameDuration,
                                               ZUVFormatDescriptionRef videoFormat, ZUVValueRef audioFormats,
                                               ZUVValueRef readerProperties);
ZUV_EXPORT QJResult QJInputStreamIsReadyToRead(QJInputStreamRef stream, bool *outReady);
// achievedTime may be null.
ZUV_EXPORT QJResult QJInputStreamSeekToTime(QJInputStreamRef stream, ZUVMediaTime time,
                                            ZUVMediaTime *achievedTime);
// The caller owns the sample buffer stored through outBuffer.
ZUV_EXPORT QJResult QJInputStreamCopyNextVideoBuffer(QJInputStreamRef stream, ZUVSampleBufferRef *outBuffer);
ZUV_EXPORT QJResult QJInputStreamCopyNextAudioBuffer(QJInputStreamRef stream, uint32_t audioIndex,
                                                     ZUVAudioBufferList *bufferList, uint32_t frameCount);
ZUV_EXPORT void QJInputStreamDestroy(QJInputStreamRef stream);

ZUV_EXPORT QJResult QJLoggerAddListener(QJLoggerListener callback, void *userData);
ZUV_EXPORT QJResult QJLoggerRemoveListener(QJLoggerListener callback, void *userData);
ZUV_EXPORT QJResult QJLoggerSetVerbosity(int32_t verbosity);
ZUV_EXPORT QJResult QJLoggerLogMessage(int32_t severity, const char *message);

ZUV_EXTERN_C_END
