// A stand-in of the MIDI plug-in for the engine's tests: 'odvn' opens only
// the output named "Test MIDI Out" (the name a zero-terminated string pointed
// to by the first parameter) and refuses every other name; 'stim' notes the
// packed timecode value it is sent, and the tests' own 'tsnt' answers how
// many were sent and the frames since midnight of the last one.
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <atomic>
#include <cstring>

using namespace zuv::plugin;

namespace {

constexpr uint32_t kOpenDevice = ZUV_FOURCC('o', 'd', 'v', 'n');
constexpr uint32_t kSendTimecode = ZUV_FOURCC('s', 't', 'i', 'm');
constexpr uint32_t kTimecodesSent = ZUV_FOURCC('t', 's', 'n', 't');

std::atomic<int32_t> gSent{0};
std::atomic<uint64_t> gLast{0};

ZUVPlugInParamDesc openDeviceParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('n', 'a', 'm', 'e'), "m_name", kZUVPlugInVarUser, 8, 0, "device name"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc sendTimecodeParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('t', 'c', 'v', 'l'), "m_timecode", kZUVPlugInVarInt64, 8, 0, "packed timecode value"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc timecodesSentParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('c', 'n', 't', ' '), "m_count", kZUVPlugInVarInt32, 4, 1, "timecodes sent"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('l', 'a', 's', 't'), "m_last", kZUVPlugInVarInt64, 8, 1, "the last one"),
    ZUVPLUGIN_PARAMS_END,
};

#pragma pack(push, 1)
struct OpenDeviceParams {
    const char *m_name;
};
struct SendTimecodeParams {
    uint64_t m_timecode;
};
struct TimecodesSentParams {
    int32_t m_count;
    uint64_t m_last;
};
#pragma pack(pop)
static_assert(sizeof(OpenDeviceParams) == 8 && sizeof(SendTimecodeParams) == 8 && sizeof(TimecodesSentParams) == 12);

ZUVErr openDevice(ZUVPlugInParams *params) {
    const auto name = readParam<const char *>(params, 0);
    return name && std::strcmp(name, "Test MIDI Out") == 0 ? ZUVPLUGIN_NOERR : ZUVPLUGIN_DEVICE_OPEN_ERR;
}

ZUVErr sendTimecode(ZUVPlugInParams *params) {
    gLast.store(readParam<uint64_t>(params, 0));
    gSent.fetch_add(1);
    return ZUVPLUGIN_NOERR;
}

ZUVErr timecodesSent(ZUVPlugInParams *params) {
    writeParam(params, 0, gSent.load());
    writeParam(params, 4, gLast.load());
    return ZUVPLUGIN_NOERR;
}

const Route kRoutes[] = {
    {kOpenDevice, onParams<openDevice>},
    {kSendTimecode, onParams<sendTimecode>},
    {kTimecodesSent, onParams<timecodesSent>},
};

} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012, ZUV_FOURCC('T', 'E', 'S', 'T'), ZUV_FOURCC('m', 'i', 'd', 'i'), 0, 0, 0, {}, "MIDI",
    "MIDI stand-in of the engine tests", nullptr};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kOpenDevice, "openDevice", openDeviceParams, OpenDeviceParams, "opens the named MIDI output"),
    ZUVPLUGIN_ROW(kSendTimecode, "sendTimecode", sendTimecodeParams, SendTimecodeParams, "sends a timecode"),
    ZUVPLUGIN_ROW(kTimecodesSent, "timecodesSent", timecodesSentParams, TimecodesSentParams, "what was sent"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
