// The "HostWatchPlugIn" bundle: lets a host answer selectors as if it were a
// plug-in, through the callback it set with 'socb'.
#include "plugins/HostWatchPlugIn/HostWatchPlugIn.h"

#include "core/plugin/ZUVPlugInEngine.h"
#include "core/plugin/ZUVPlugInErrorReporting.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

using namespace zuv::plugin;

namespace {

// Function number of this plug-in's error reports.
enum { kFnSetCallback = 1371 };

HostWatchLocals *localsOf(ZUVPlugInEntry *entry) {
    return zuv::plugin::localsOf<HostWatchLocals>(entry);
}

// 'socb': a null callback is refused and the earlier one kept.
ZUVErr setCallback(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    const auto p = readParam<HostWatchSetCallbackParams>(params, 0);
    HostWatchLocals *l = localsOf(entry);
    if (!l || !p.m_callback)
        return ZUVPlugInEnginePrv_reportError(entry ? entry->m_engine : nullptr, entry, ZUVPLUGIN_PARAM_ERR,
                                              kFnSetCallback, __FILE__, __LINE__);
    l->m_userData.store(p.m_user_data);
    l->m_callback.store(p.m_callback);
    return ZUVPLUGIN_NOERR;
}

// Any other selector: the callback's answer; without a callback no answer at all.
ZUVErr forward(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    HostWatchLocals *l = localsOf(entry);
    HostWatchCallback callback = l ? l->m_callback.load() : nullptr;
    return callback ? callback(selector, params, l->m_userData.load()) : ZUVPLUGIN_NOERR;
}

ZUVPlugInParamDesc setCallbackParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('c', 'a', 'l', 'l'), "m_callback", kZUVPlugInVarPointer, 8, 0, "callback"),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('u', 's', 'e', 'r'), "m_user_data", kZUVPlugInVarInt32, 4, 0, "user data"),
    ZUVPLUGIN_PARAMS_END,
};

const Route kRoutes[] = {{kHostWatchSetCallback, setCallback}};

} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('F', 'L', 'O', 'W'),
    ZUV_FOURCC('H', 'O', 'O', 'B'),
    0,
    0,
    sizeof(HostWatchLocals),
    {0x46, 0x68, 0x2A, 0x32, 0x85, 0x11, 0x11, 0xDF, 0x91, 0x6B, 0x00, 0x16, 0xCB, 0x07, 0x62, 0x8E},
    "HostWatchPlugIn",
    "HostWatchPlugIn plugin",
    nullptr,
};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kHostWatchSetCallback, "setCallback", setCallbackParams, HostWatchSetCallbackParams,
                  "set observer callback"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatchPassingOn(kRoutes, forward, entry, selector, params);
}

} // extern "C"
