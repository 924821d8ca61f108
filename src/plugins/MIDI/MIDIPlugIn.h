// What hosts of the "MIDI" plug-in pass and receive. The plug-in lists the
// MIDI devices that can be sent to, opens one of them by name and sends it
// MIDI timecode.
#pragma once

#include "core/cs/ZUVCSTimecode.h"
#include "core/plugin/ZUVPlugIn.h"

#include <cstdint>

enum : uint32_t {
    kMIDIGetDeviceCount = ZUV_FOURCC('g', 'd', 'v', 'c'),
    kMIDIGetDeviceName = ZUV_FOURCC('g', 'd', 'v', 'n'),
    kMIDIOpenDevice = ZUV_FOURCC('o', 'd', 'v', 'n'),
    kMIDISendTimecode = ZUV_FOURCC('s', 't', 'i', 'm'),
};

#pragma pack(push, 1)
// 'gdvc' answers the count in m_value; 'gdvn' takes the index in m_value and
// answers the device's name as a zero-terminated UTF-8 string made with
// malloc, which the caller frees (null when the index names no device).
struct MIDIDeviceParams {
    uint32_t m_value;
    char *m_name; // out
};
// 'odvn': the name of the device to send to, as 'gdvn' gives it.
struct MIDIOpenDeviceParams {
    const char *m_name;
};
// 'stim': the timecode to send, in frames since midnight at the core's frame rate.
struct MIDISendTimecodeParams {
    ZUVCSTimecodeValue m_timecode;
};
#pragma pack(pop)

static_assert(sizeof(MIDIDeviceParams) == 12);
static_assert(sizeof(MIDIOpenDeviceParams) == 8);
static_assert(sizeof(MIDISendTimecodeParams) == 8);
