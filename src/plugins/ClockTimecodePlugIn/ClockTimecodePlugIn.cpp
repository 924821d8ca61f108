// The "ClockTimecodePlugIn" bundle: the computer clock's time of day as a
// timecode reference (the output engine takes it when no other reference is
// set up). It holds no state.
#include "plugins/ClockTimecodePlugIn/ClockTimecodePlugIn.h"

#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

using namespace zuv::plugin;

namespace {

ZUVErr getCurrent(ZUVPlugInParams *params) {
    ClockTimecodeGetCurrentParams p{};
    const ZUVErr err = zuvCSTimecode_initWithNow(&p.m_timecode);
    writeParam(params, 0, p);
    return err;
}

ZUVPlugInParamDesc getCurrentParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('t', 'i', 'm', 'e'), "m_timecode", kZUVPlugInVarTimecode, 8, 1, nullptr),
    ZUVPLUGIN_PARAMS_END,
};

const Route kRoutes[] = {{kClockTimecodeGetCurrent, onParams<getCurrent>}};

} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('T', 'I', 'M', 'E'),
    ZUV_FOURCC('C', 'M', 'T', 'C'),
    0,
    0,
    0,
    {0xE7, 0xA0, 0x4B, 0x3F, 0x1A, 0xC4, 0x42, 0x73, 0x9C, 0x68, 0x3C, 0x4D, 0x93, 0x71, 0x16, 0x96},
    "ClockTimecodePlugIn",
    nullptr,
    nullptr,
};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kClockTimecodeGetCurrent, "getCurrent", getCurrentParams, ClockTimecodeGetCurrentParams,
                  nullptr),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
