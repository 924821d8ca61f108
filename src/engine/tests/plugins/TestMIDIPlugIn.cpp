// A stand-in of the MIDI plug-in for the engine's tests: 'odvn' opens only
// the output named "Test MIDI Out" (the name a zero-terminated string pointed
// to by the first parameter) and refuses every other name.
#include "ZUVPlugInSide.h"

#include <cstring>

namespace {

constexpr uint32_t kOpenDevice = ZUV_FOURCC('o', 'd', 'v', 'n');

ZUVPlugInParamDesc openDeviceParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('n', 'a', 'm', 'e'), "m_name", kZUVPlugInVarUser, 8, 0, "device name"),
    ZUVPLUGIN_PARAMS_END,
};

} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012, ZUV_FOURCC('T', 'E', 'S', 'T'), ZUV_FOURCC('m', 'i', 'd', 'i'), 0, 0, 0, {}, "MIDI",
    "MIDI stand-in of the engine tests", nullptr};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_SELECTOR_ROW(kOpenDevice, "openDevice", openDeviceParams, 8, "opens the named MIDI output"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    using namespace zuv::plugin;
    if (selector == kOpenDevice) {
        ZUVPlugIn_stamp(params);
        const auto name = readParam<const char *>(params, 0);
        return name && std::strcmp(name, "Test MIDI Out") == 0 ? ZUVPLUGIN_NOERR : ZUVPLUGIN_DEVICE_OPEN_ERR;
    }
    return ZUVPlugIn_standardDispatch(entry, selector, params);
}

} // extern "C"
