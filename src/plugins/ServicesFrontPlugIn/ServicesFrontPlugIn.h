// What hosts of the "ServicesFrontPlugIn" plug-in pass and receive: one
// selector per core-services function (video formats, the process-wide
// timecode frame rate, timecode and duration text, codecs, unique
// identifiers, path components, URI encoding) and its parameter record.
// Text results are managed memory of the instance that answered; the caller
// frees them with ZUVPlugInEngine_memFree on that instance.
#pragma once

#include "core/plugin/ZUVPlugIn.h"

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    kServicesFrontGetNativeWidth = ZUV_FOURCC('c', 's', '0', '0'),
    kServicesFrontGetNativeHeight = ZUV_FOURCC('c', 's', '0', '1'),
    kServicesFrontGetFrameAspectRatio = ZUV_FOURCC('c', 's', '0', '2'),
    kServicesFrontGetPixelAspectRatio = ZUV_FOURCC('c', 's', '0', '3'),
    kServicesFrontGetFrameRate = ZUV_FOURCC('c', 's', '0', '4'),
    kServicesFrontGetInterlaceMode = ZUV_FOURCC('c', 's', '0', '5'),
    kServicesFrontGetPixelFormat = ZUV_FOURCC('c', 's', '0', '6'),
    kServicesFrontGetDisplayWidth = ZUV_FOURCC('c', 's', '0', '7'),
    kServicesFrontGetDisplayHeight = ZUV_FOURCC('c', 's', '0', '8'),
    kServicesFrontGetName = ZUV_FOURCC('c', 's', '0', '9'),
    kServicesFrontGetFormatForName = ZUV_FOURCC('c', 's', '0', 'A'),
    kServicesFrontMatchFormat = ZUV_FOURCC('c', 's', '0', 'B'),
    kServicesFrontTimecodeSetFrameRate = ZUV_FOURCC('c', 's', '0', 'C'),
    kServicesFrontTimecodeSetFrameRateForVideoFormat = ZUV_FOURCC('c', 's', '0', 'D'),
    kServicesFrontTimecodeGetFramesPerSecond = ZUV_FOURCC('c', 's', '0', 'E'),
    kServicesFrontTimecodeGetRealFramesPerSecond = ZUV_FOURCC('c', 's', '0', 'F'),
    kServicesFrontIntegerToFrameRate = ZUV_FOURCC('c', 's', '1', '0'),
    kServicesFrontFloatToFrameRate = ZUV_FOURCC('c', 's', '1', '1'),
    kServicesFrontFrameRateToFloat = ZUV_FOURCC('c', 's', '1', '2'),
    kServicesFrontMillisecondsToDuration = ZUV_FOURCC('c', 's', '1', '3'),
    kServicesFrontTimecodeFromString = ZUV_FOURCC('c', 's', '1', '4'),
    kServicesFrontTimecodeToString = ZUV_FOURCC('c', 's', '1', '5'),
    kServicesFrontTimecodeAddDuration = ZUV_FOURCC('c', 's', '1', '6'),
    kServicesFrontDurationToString = ZUV_FOURCC('c', 's', '1', '7'),
    kServicesFrontCodecToFourCC = ZUV_FOURCC('c', 's', '2', '0'),
    kServicesFrontFourCCToCodec = ZUV_FOURCC('c', 's', '2', '1'),
    kServicesFrontCreateUIDString = ZUV_FOURCC('c', 's', '2', '2'),
    kServicesFrontGetLastPathComponent = ZUV_FOURCC('c', 's', '2', '3'),
    kServicesFrontEncodeURI = ZUV_FOURCC('c', 's', '2', '4'),
};

// Sizes of the managed text results.
inline constexpr uint32_t kServicesFrontTimecodeTextSize = 24;
inline constexpr uint32_t kServicesFrontCodecNameLength = 8; // the name is cut to this, then terminated
inline constexpr uint32_t kServicesFrontUIDTextSize = 40;

#pragma pack(push, 1)
// Parameter records, after the 12-byte block header.
// 'cs00' ... 'cs08': one property of a video format.
struct ServicesFrontFormatValueParams {
    uint32_t m_videoFormat;
    int32_t m_value; // out
};
// 'cs09': the format's name copied into the caller's buffer.
struct ServicesFrontNameParams {
    uint32_t m_videoFormat;
    char *m_buffer;
    uint32_t m_bufferSize;
};
// 'cs0A'
struct ServicesFrontFormatForNameParams {
    const char *m_name; // UTF-8
    uint32_t m_videoFormat; // out
};
// 'cs0B'
struct ServicesFrontMatchParams {
    int32_t m_nativeWidth, m_nativeHeight, m_displayWidth, m_displayHeight, m_frameRate, m_pixelFormat;
    uint32_t m_videoFormat; // out
};
// 'cs0C'
struct ServicesFrontFrameRateParams {
    int32_t m_frameRate;
};
// 'cs0D'
struct ServicesFrontVideoFormatParams {
    uint32_t m_videoFormat;
};
// 'cs0E'
struct ServicesFrontFramesPerSecondParams {
    int32_t m_framesPerSecond; // out
};
// 'cs0F'
struct ServicesFrontRealFramesPerSecondParams {
    double m_framesPerSecond; // out
};
// 'cs10'
struct ServicesFrontIntegerToFrameRateParams {
    int32_t m_framesPerSecond;
    int32_t m_frameRate; // out
};
// 'cs11'
struct ServicesFrontFloatToFrameRateParams {
    float m_framesPerSecond;
    int32_t m_frameRate; // out
};
// 'cs12'
struct ServicesFrontFrameRateToFloatParams {
    int32_t m_frameRate;
    float m_framesPerSecond; // out
};
// 'cs13'
struct ServicesFrontMillisecondsParams {
    int64_t m_milliseconds;
    uint32_t m_duration; // out: frames
};
// 'cs14'
struct ServicesFrontTimecodeFromStringParams {
    const char *m_timecodeString;
    uint64_t m_timecode; // out
};
// 'cs15'
struct ServicesFrontTimecodeToStringParams {
    uint64_t m_timecode;
    char *m_timecodeString; // out: managed
};
// 'cs16'
struct ServicesFrontAddDurationParams {
    uint64_t m_timecode; // in and out
    uint32_t m_duration;
};
// 'cs17'
struct ServicesFrontDurationToStringParams {
    uint32_t m_duration;
    char *m_durationString; // out: managed
};
// 'cs20'
struct ServicesFrontCodecToFourCCParams {
    const char *m_codec;
    uint32_t m_fourCC; // out
};
// 'cs21'
struct ServicesFrontFourCCToCodecParams {
    uint32_t m_fourCC;
    char *m_codec; // out: managed
};
// 'cs22'
struct ServicesFrontUIDParams {
    char *m_uniqueID; // out: managed
};
// 'cs23'
struct ServicesFrontPathParams {
    const char *m_path;
    char *m_lastPathComponent; // out: managed
};
// 'cs24'
struct ServicesFrontURIParams {
    const char *m_URI;
    char *m_encodedURI; // out: managed
};
#pragma pack(pop)

static_assert(sizeof(ServicesFrontFormatValueParams) == 8);
static_assert(sizeof(ServicesFrontNameParams) == 16 && offsetof(ServicesFrontNameParams, m_bufferSize) == 12);
static_assert(sizeof(ServicesFrontFormatForNameParams) == 12);
static_assert(sizeof(ServicesFrontMatchParams) == 28 && offsetof(ServicesFrontMatchParams, m_videoFormat) == 24);
static_assert(sizeof(ServicesFrontFrameRateParams) == 4 && sizeof(ServicesFrontVideoFormatParams) == 4);
static_assert(sizeof(ServicesFrontFramesPerSecondParams) == 4 && sizeof(ServicesFrontRealFramesPerSecondParams) == 8);
static_assert(sizeof(ServicesFrontIntegerToFrameRateParams) == 8 && sizeof(ServicesFrontFloatToFrameRateParams) == 8 &&
              sizeof(ServicesFrontFrameRateToFloatParams) == 8);
static_assert(sizeof(ServicesFrontMillisecondsParams) == 12);
static_assert(sizeof(ServicesFrontTimecodeFromStringParams) == 16 && sizeof(ServicesFrontTimecodeToStringParams) == 16);
static_assert(sizeof(ServicesFrontAddDurationParams) == 12 && sizeof(ServicesFrontDurationToStringParams) == 12);
static_assert(sizeof(ServicesFrontCodecToFourCCParams) == 12 && sizeof(ServicesFrontFourCCToCodecParams) == 12);
static_assert(sizeof(ServicesFrontUIDParams) == 8 && sizeof(ServicesFrontPathParams) == 16 &&
              sizeof(ServicesFrontURIParams) == 16);
