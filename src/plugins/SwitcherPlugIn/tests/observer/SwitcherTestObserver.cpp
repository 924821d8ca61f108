// The observer the switcher tests set: it keeps the event records that
// 'atob' hands over.
#include "core/plugin/interfaces/SwitcherPlugIn.h"
#include "plugins/SwitcherPlugIn/tests/observer/SwitcherTestObserver.h"

#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

using namespace zuv::plugin;

namespace {

// Describes the fields of the event record for the selector table below. The handler does not
// consult it but reads the record as a whole, so a change to the record has to be repeated here.
ZUVPlugInParamDesc observeParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('e', 'v', 'n', 't'), "m_event", kZUVPlugInVarFourCC, 4, 0, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'w', 'p', 'r'), "m_switcher_property", kZUVPlugInVarFourCC, 4, 0, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('i', 'n', 'i', 'd'), "m_input_id", kZUVPlugInVarFourCC, 4, 0, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('i', 'n', 'p', 'r'), "m_input_property", kZUVPlugInVarFourCC, 4, 0, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('m', 'e', 'p', 'r'), "m_mixeffectblock_property", kZUVPlugInVarFourCC, 4, 0, nullptr),
    ZUVPLUGIN_PARAMS_END,
};

// Keeps a copy of the newest record only; the count tells a test whether further events came in
// between.
ZUVErr observeATEM(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    auto *l = localsOf<SwitcherTestObserverLocals>(entry);
    l->last = readParam<SwitcherEventRecord>(params, 0);
    ++l->count;
    return ZUVPLUGIN_NOERR;
}

// Dispatch finds the handler here, while ZUVPlugIn_selectors describes it to the engine, so a new
// selector needs an entry in both.
const Route kRoutes[] = {{kSwitcherObserveATEM, observeATEM}};

} // namespace

extern "C" {

// The size given here is that of the struct which tests read through m_locals. No code here sets
// the count to 0, so the tests rely on that memory starting out zeroed.
ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012, ZUV_FOURCC('T', 'E', 'S', 'T'), ZUV_FOURCC('a', 't', 'o', 'b'), 0, 0,
    sizeof(SwitcherTestObserverLocals), {0}, "SwitcherTestObserver", nullptr, nullptr,
};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kSwitcherObserveATEM, "observeATEM", observeParams, SwitcherEventRecord,
                  "Called on the observing plugin to hand over an event"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
