// What hosts of the "ClockTimecodePlugIn" plug-in pass and receive: the
// computer clock's current date and time of day as a timecode value, at the
// core's current timecode frame rate.
#pragma once

#include "core/cs/ZUVCSTimecode.h"
#include "core/plugin/ZUVPlugIn.h"

#include <cstdint>

enum : uint32_t {
    kClockTimecodeGetCurrent = ZUV_FOURCC('t', 'c', 'g', 'c'),
};

#pragma pack(push, 1)
struct ClockTimecodeGetCurrentParams {
    ZUVCSTimecodeValue m_timecode; // out
};
#pragma pack(pop)

static_assert(sizeof(ClockTimecodeGetCurrentParams) == 8);
