// The video compression session: H.264 through libx264 (libavcodec). Frames
// are queued by encode and compressed on the session's own thread, which
// calls the output callback with a sample buffer in the platform's form:
// length-prefixed NAL units, and a format description whose extensions hold
// the "avcC" record under "SampleDescriptionExtensionAtoms". Each frame's
// reference value travels with it to the callback.
#pragma once

#include "platform/media/ZUVCompressionProperties.h"
#include "platform/media/ZUVMediaTime.h"
#include "platform/media/ZUVPixelBuffer.h"
#include "platform/media/ZUVSampleBuffer.h"
#include "platform/base/ZUVValueRef.h"
#include "platform/base/zuv_export.h"

ZUV_EXTERN_C_BEGIN

typedef struct ZUVCompressionSession *ZUVCompressionSessionRef;

enum : int32_t {
    ZUVCompressionSuccess = 0,
    ZUVCompressionInvalidArgument = -12902,
    ZUVCompressionPropertyNotSupported = -12900,
    ZUVCompressionEncoderFailed = -12911,
    ZUVCompressionInvalidSession = -12903,
};

// Info flags of a frame.
enum : uint32_t {
    ZUVEncodeInfo_Asynchronous = 1u << 0,
    ZUVEncodeInfo_FrameDropped = 1u << 1,
};

enum : uint32_t { ZUVVideoCodecType_H264 = 0x61766331u }; // 'avc1'

// Keys besides those of ZUVCompressionProperties.h: FieldCount (number, 1),
// RealTime (boolean: a fast preset without B-frames or look-ahead) and
// UsingHardwareAcceleratedVideoEncoder (boolean, read only, always false).
ZUV_EXPORT extern const char *const kZUVCompressionPropertyKey_FieldCount;
// Number: frames per second the rate control plans with (25 when not set).
ZUV_EXPORT extern const char *const kZUVCompressionPropertyKey_ExpectedFrameRate;
ZUV_EXPORT extern const char *const kZUVCompressionPropertyKey_RealTime;
ZUV_EXPORT extern const char *const kZUVCompressionPropertyKey_UsingHardwareAcceleratedVideoEncoder;
ZUV_EXPORT extern const char *const kZUVVideoEncoderSetting_EnableHardwareAcceleratedVideoEncoder;
ZUV_EXPORT extern const char *const kZUVVideoEncoderSetting_RequireHardwareAcceleratedVideoEncoder;
// The extension of compressed formats that holds the sample description atoms (a dictionary of data).
ZUV_EXPORT extern const char *const kZUVFormatDescriptionExtension_SampleDescriptionExtensionAtoms;

typedef void (*ZUVCompressionOutputCallback)(void *outputRefCon, void *sourceFrameRefCon, int32_t status,
                                             uint32_t infoFlags, ZUVSampleBufferRef sampleBuffer);

// encoderSettings may be null. Only H.264 is made.
ZUV_EXPORT int32_t ZUVCompressionSessionCreate(int32_t width, int32_t height, uint32_t codecType,
                                               ZUVValueRef encoderSettings,
                                               ZUVCompressionOutputCallback callback, void *outputRefCon,
                                               ZUVCompressionSessionRef *outSession);
ZUV_EXPORT int32_t ZUVCompressionSessionSetProperty(ZUVCompressionSessionRef session, const char *key,
                                                    ZUVValueRef value);
// A new value owned by the caller.
ZUV_EXPORT int32_t ZUVCompressionSessionCopyProperty(ZUVCompressionSessionRef session, const char *key,
                                                     ZUVValueRef *outValue);
// A dictionary whose keys are the properties the session takes.
ZUV_EXPORT int32_t ZUVCompressionSessionCopySupportedPropertyDictionary(ZUVCompressionSessionRef session,
                                                                        ZUVValueRef *outDictionary);
ZUV_EXPORT int32_t ZUVCompressionSessionPrepareToEncodeFrames(ZUVCompressionSessionRef session);
// Queues the picture; infoFlagsOut (may be null) gets ZUVEncodeInfo_Asynchronous.
ZUV_EXPORT int32_t ZUVCompressionSessionEncodeFrame(ZUVCompressionSessionRef session, ZUVPixelBufferRef imageBuffer,
                                                    ZUVMediaTime presentationTimeStamp, ZUVMediaTime duration,
                                                    void *sourceFrameRefCon, uint32_t *infoFlagsOut);
// Returns once every queued frame has come out through the callback.
ZUV_EXPORT int32_t ZUVCompressionSessionCompleteFrames(ZUVCompressionSessionRef session,
                                                       ZUVMediaTime completeUntilPresentationTimeStamp);
// Stops the thread; frames still queued come out with a dropped flag.
ZUV_EXPORT void ZUVCompressionSessionInvalidate(ZUVCompressionSessionRef session);
ZUV_EXPORT void ZUVCompressionSessionRelease(ZUVCompressionSessionRef session);

ZUV_EXTERN_C_END

#ifdef __cplusplus
#include <cstdint>
#include <utility>

namespace zuv {
class Value;
namespace media {
// The spacings of a pixel aspect dictionary (the value of
// kZUVCompressionPropertyKey_PixelAspectRatio), reduced; 1:1 for none or for
// one without two positive spacings.
ZUV_EXPORT std::pair<int32_t, int32_t> pixelAspectRatio(const Value *aspect);
} // namespace media
} // namespace zuv
#endif
