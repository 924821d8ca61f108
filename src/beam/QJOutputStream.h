// The writing side of the streaming library: one output stream takes
// uncompressed video and linear PCM audio as sample buffers, paces them on a
// master clock, encodes H.264 and AAC and writes both in real time to a URL.
// Every function returns a status; no exception leaves the library.
#pragma once

#include "platform/media/ZUVFormatDescription.h"
#include "platform/media/ZUVMediaTime.h"
#include "platform/media/ZUVSampleBuffer.h"
#include "platform/base/ZUVValueRef.h"
#include "platform/base/zuv_export.h"

#include <stddef.h>
#include <stdint.h>

ZUV_EXTERN_C_BEGIN

typedef struct opaqueQJOutputStream *QJOutputStreamRef;

// Status codes besides those of QJInputStream.h.
enum : int32_t {
    kQJOutputStreamResultUnsupportedFormat = 3,
    kQJOutputStreamResultInputQueueFull = 4,
    kQJOutputStreamResultBrokenConnection = 7,
};

enum : uint32_t {
    kQJOutputStreamVideoCodec_H264 = 0x61766331u, // 'avc1'
    kQJOutputStreamAudioCodec_LavAAC = 0x6C617641u, // 'lavA'
};

// Stream property keys (streamProperties dictionary).
ZUV_EXPORT extern const char *const kQJOutputStreamPropertyKey_InputVideoQueueSize;
ZUV_EXPORT extern const char *const kQJOutputStreamPropertyKey_InputVideoQueueStartupWatermark;
ZUV_EXPORT extern const char *const kQJOutputStreamPropertyKey_InputAudioMinNumberOfFrames;
ZUV_EXPORT extern const char *const kQJOutputStreamPropertyKey_InputAudioMaxNumberOfFrames;
// A clock in the value form of ZUVMediaClock.h.
ZUV_EXPORT extern const char *const kQJOutputStreamPropertyKey_MasterClock;
// A media time dictionary (ZUVMediaTimeValue.h).
ZUV_EXPORT extern const char *const kQJOutputStreamPropertyKey_FirstInputPresentationTimeStamp;
ZUV_EXPORT extern const char *const kQJOutputStreamPropertyKey_MissingVideoPolicy;

ZUV_EXPORT extern const char *const kQJMissingVideoPolicy_RepeatLast;
ZUV_EXPORT extern const char *const kQJMissingVideoPolicy_InsertWhite;
ZUV_EXPORT extern const char *const kQJMissingVideoPolicy_InsertBlack;
ZUV_EXPORT extern const char *const kQJMissingVideoPolicy_InsertRed;

// Video codec properties besides the compression keys of the platform.
ZUV_EXPORT extern const char *const kQJVideoCodecPropertyKey_ForceSoftwareEncoding;
ZUV_EXPORT extern const char *const kQJAudioCodecPropertyKey_BitRate;
// Data attachment of a video sample buffer: CEA-708 caption data of the frame.
ZUV_EXPORT extern const char *const kQJCMSampleBufferAttachmentKey_CEA708CCData;

typedef void (*QJOutputStreamInputQueueAlteredCallback)(QJOutputStreamRef stream, void *userData,
                                                        ZUVMediaTime presentationTimeStamp,
                                                        ZUVMediaTime duration);

typedef struct QJOutputStreamDiagnostics {
    int64_t inputVideoQueueNumElements;
    uintptr_t inputVideoQueueSize;
    int64_t inputAudioQueueNumElements;
    uintptr_t inputAudioQueueSize;
    int64_t videoEncoderQueueNumElements;
    uintptr_t videoEncoderQueueSize;
    int64_t audioEncoderQueueNumElements;
    uintptr_t audioEncoderQueueSize;
    int64_t numMissedVideoFrames;
    int64_t numMissedAudioSamples;
    int64_t numMissedVideoPackets;
    int64_t numMissedAudioPackets;
    int64_t numBytesMuxedVideo;
    int64_t numBytesMuxedAudio;
    int64_t numWrittenVideoPackets;
    int64_t numWrittenAudioPackets;
    uint8_t usesHardwareEncoder;
} QJOutputStreamDiagnostics;

// format: 0 "flv", 1 "mpegts", 2 "mp4", 3 "mov", 4 chosen from the URL.
// *outStream is written only on success.
ZUV_EXPORT int32_t QJOutputStreamCreate(const char *url, int32_t format, ZUVMediaTime videoFrameDuration,
                                        ZUVVideoDimensions outputDimensions, ZUVFormatDescriptionRef inputVideoFormat,
                                        uint32_t videoCodec, ZUVValueRef videoCodecProperties,
                                        ZUVFormatDescriptionRef inputAudioFormat, uint32_t audioCodec,
                                        ZUVValueRef audioCodecProperties, ZUVValueRef streamProperties,
                                        QJOutputStreamInputQueueAlteredCallback callback, void *userData,
                                        QJOutputStreamRef *outStream);
ZUV_EXPORT int32_t QJOutputStreamPutVideo(QJOutputStreamRef stream, ZUVSampleBufferRef sampleBuffer);
ZUV_EXPORT int32_t QJOutputStreamPutAudio(QJOutputStreamRef stream, ZUVSampleBufferRef sampleBuffer);
ZUV_EXPORT int32_t QJOutputStreamGetDiagnostics(QJOutputStreamRef stream, QJOutputStreamDiagnostics *diagnostics);
ZUV_EXPORT void QJOutputStreamDestroy(QJOutputStreamRef stream);

ZUV_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(QJOutputStreamDiagnostics) == 136, "sixteen 8-byte fields, the flag byte, padding");
static_assert(offsetof(QJOutputStreamDiagnostics, usesHardwareEncoder) == 128);
static_assert(offsetof(QJOutputStreamDiagnostics, numMissedVideoFrames) == 64);
#endif
