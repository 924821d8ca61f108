// What hosts of the "MovieClockPlugIn" plug-in pass and receive: the time and
// the time scale of a clock that runs with the host's clock, in microseconds.
#pragma once

#include "platform/media/ZUVMediaClock.h"
#include "core/plugin/ZUVPlugIn.h"
#include "platform/media/ZUVTimebase.h"

#include <cstdint>

enum : uint32_t {
    kMovieClockGetTime = ZUV_FOURCC('c', 'l', 'g', 't'),
    kMovieClockGetScale = ZUV_FOURCC('c', 'l', 'g', 's'),
};

// The time scale the clock is read at: units per second.
constexpr int32_t kMovieClockTimeScale = 1000000;

#pragma pack(push, 1)
struct MovieClockTimeParams {
    int64_t m_time; // out, in units of the time scale
};
struct MovieClockScaleParams {
    int64_t m_scale; // out
};
#pragma pack(pop)

// The globals, shared by every instance: the time base made at 'tpin' and
// the clock it follows.
struct MovieClockGlobals {
    ZUVClockRef m_clock;
    ZUVTimebaseRef m_timebase;
};

static_assert(sizeof(MovieClockTimeParams) == 8 && sizeof(MovieClockScaleParams) == 8);
static_assert(sizeof(MovieClockGlobals) == 16);
