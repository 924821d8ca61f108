// What hosts of the "LtcReader" plug-in pass and receive: its selectors,
// their parameter records, the event callback and its events.
#pragma once

#include "plugins/LtcReader/LTCSMPTETime.h"
#include "core/plugin/ZUVPlugIn.h"

#include <cstddef>
#include <cstdint>

class LTCReader;
class LTCAudioHardwareDevice;

enum : uint32_t {
    kLtcOpenDevice = ZUV_FOURCC('s', 'u', 'o', 'd'),
    kLtcCloseDevice = ZUV_FOURCC('s', 'u', 'c', 'd'),
    kLtcTimecodeString = ZUV_FOURCC('s', 'u', 't', 's'),
    kLtcIsTimecodeValid = ZUV_FOURCC('s', 'u', 't', 'v'),
    kLtcGetCurrent = ZUV_FOURCC('t', 'c', 'g', 'c'),
    kLtcAudioDeviceList = ZUV_FOURCC('s', 'u', 'g', 'a'),
};

// Events of the host callback.
enum : uint32_t {
    kLtcEventTimecode = ZUV_FOURCC('l', 't', 't', 'c'),     // value: const LTCSMPTETime *
    kLtcEventTimeType = ZUV_FOURCC('l', 't', 't', 't'),     // value: time type code
    kLtcEventValidAddress = ZUV_FOURCC('l', 't', 'v', 'a'), // value: 1 locked, 0 lost
    kLtcEventAudioDevice = ZUV_FOURCC('l', 't', 'c', 'a'),  // value: audio device ID
    kLtcEventInputChannel = ZUV_FOURCC('l', 't', 'i', 'c'), // value: channel index
};

#pragma pack(push, 1)
struct LtcEventRecord {
    ZUVPlugInEntry *instance;
    LTCReader *reader;
    LTCAudioHardwareDevice *device;
    uint64_t value;
};
typedef int32_t (*LtcEventCallback)(uint32_t event, LtcEventRecord *record);

// Parameter records, after the 12-byte block header.
struct LtcOpenDeviceParams {
    int32_t m_audio_dev_id;
    LtcEventCallback m_callback;
};
struct LtcTimecodeStringParams {
    int32_t m_timecode;
    char m_string[20];
};
struct LtcTimecodeValidParams {
    int32_t m_timecode_idx;
    int32_t m_is_valid;
};
struct LtcGetCurrentParams {
    uint64_t m_timecode;
};
struct LtcAudioDeviceListParams {
    int32_t m_count;
    struct LtcAudioDeviceElement *m_elems; // malloc'ed; the caller frees it
};
struct LtcAudioDeviceElement {
    char name[256];
    uint32_t deviceID;
    uint32_t inputChannels;
    uint32_t outputChannels;
};

// The instance's locals block.
struct LtcReaderLocals {
    LTCReader *reader;
    LTCAudioHardwareDevice *device;
    LtcEventCallback callback;
    ZUVSMPTETime lastTime;
    uint32_t hasTime;
};
#pragma pack(pop)

static_assert(sizeof(LtcEventRecord) == 32);
static_assert(sizeof(LtcOpenDeviceParams) == 12 && offsetof(LtcOpenDeviceParams, m_callback) == 4);
static_assert(sizeof(LtcTimecodeStringParams) == 24 && sizeof(LtcTimecodeValidParams) == 8);
static_assert(sizeof(LtcGetCurrentParams) == 8 && sizeof(LtcAudioDeviceListParams) == 12);
static_assert(sizeof(LtcAudioDeviceElement) == 268 && offsetof(LtcAudioDeviceElement, deviceID) == 256);
static_assert(sizeof(LtcReaderLocals) == 52 && offsetof(LtcReaderLocals, lastTime) == 24 &&
              offsetof(LtcReaderLocals, hasTime) == 48);
