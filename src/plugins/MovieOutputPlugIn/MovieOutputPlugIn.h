// What hosts of the "MovieOutputPlugIn" plug-in pass and receive: its
// selectors, their parameter records and the instance's records. The plug-in
// sends uncompressed frames to a video output device (the platform's
// OutputDevice stand-in) in one of its display modes and reads its clock.
#pragma once

#include "platform/devices/ZUVOutputDevice.h"
#include "platform/media/ZUVPixelBuffer.h"
#include "core/plugin/ZUVPlugIn.h"

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    kMovieOutputBeginEnumDevices = ZUV_FOURCC('v', 'o', 'b', 'e'),
    kMovieOutputEndEnumDevices = ZUV_FOURCC('v', 'o', 'e', 'e'),
    kMovieOutputEnumDevice = ZUV_FOURCC('v', 'o', 'e', 'd'),
    kMovieOutputStartSession = ZUV_FOURCC('v', 'o', 's', 's'),
    kMovieOutputEndSession = ZUV_FOURCC('v', 'o', 'e', 's'),
    kMovieOutputPreflightFrame = ZUV_FOURCC('v', 'o', 'p', 'f'),
    kMovieOutputOutputFrame = ZUV_FOURCC('v', 'o', 'o', 'f'),
    kMovieOutputGetTime = ZUV_FOURCC('c', 'l', 'g', 't'),
    kMovieOutputGetScale = ZUV_FOURCC('c', 'l', 'g', 's'),
};

// Device id: bits 16-23 the component index, 8-15 the mode index, 0-7 the codec index.
constexpr uint64_t movieOutputDeviceID(uint32_t component, uint32_t mode, uint32_t codec) {
    return uint64_t(component & 0xFF) << 16 | uint64_t(mode & 0xFF) << 8 | uint64_t(codec & 0xFF);
}

#pragma pack(push, 1)
// One display mode of a device.
struct MovieOutputMode {
    int32_t width;
    int32_t height;
    int32_t frameRate; // frame-rate code of the core
    char *name;        // a string buffer of the core
    uint32_t codecCount;
    uint32_t *codecs;  // managed memory
    int32_t modeID;
};
// One video output device.
struct MovieOutputComponent {
    zuv::devices::OutputDevice *component;
    zuv::devices::ComponentDescription description;
    char *name; // managed memory, or null
    uint32_t modeCount;
    MovieOutputMode *modes; // managed memory
};
// The instance's locals.
struct MovieOutputLocals {
    MovieOutputComponent sessionComponent;
    MovieOutputMode sessionMode;
    uint32_t sessionCodec;
    zuv::devices::OutputDeviceInstance *output;
    zuv::devices::OutputDeviceInstance *clock; // the output itself when it has a clock
    int64_t sequence;                            // non-zero while frames can be drawn
    uint32_t componentCount;
    MovieOutputComponent *components; // managed memory
};

struct MovieOutputEnumDeviceParams { // 'voed'
    int32_t m_videoFormat;
    int32_t m_deviceIndex;
    char *m_name;
    int32_t m_bufferSize;
    uint64_t m_deviceID;
};
struct MovieOutputStartSessionParams { // 'voss'
    int32_t m_videoFormat;
    int32_t m_bufferedFrames;
    uint64_t m_deviceID;
    ZUVPlugInEntry *m_clockPlugin;
};
struct MovieOutputFrameParams { // 'vopf', 'voof'
    ZUVPixelBufferRef m_pixelBuffer;
    int32_t m_framesDropped;
};
struct MovieOutputTimeParams { // 'clgt'
    int64_t m_time;
};
struct MovieOutputScaleParams { // 'clgs'
    int64_t m_scale;
};
#pragma pack(pop)

static_assert(sizeof(zuv::devices::ComponentDescription) == 20);
static_assert(sizeof(MovieOutputMode) == 36 && offsetof(MovieOutputMode, modeID) == 32);
static_assert(sizeof(MovieOutputComponent) == 48 && offsetof(MovieOutputComponent, modes) == 40);
static_assert(sizeof(MovieOutputLocals) == 124 && offsetof(MovieOutputLocals, components) == 116);
static_assert(sizeof(MovieOutputEnumDeviceParams) == 28 && offsetof(MovieOutputEnumDeviceParams, m_deviceID) == 20);
static_assert(sizeof(MovieOutputStartSessionParams) == 24 && sizeof(MovieOutputFrameParams) == 12);
static_assert(sizeof(MovieOutputTimeParams) == 8 && sizeof(MovieOutputScaleParams) == 8);
