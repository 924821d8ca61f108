#include "scripting/tests/objcbridge/ObjectBridgeStandIn.h"

#include "core/plugin/side/ZUVPlugInSide.h"

#include <cstring>

namespace {

ObjectBridgeStandIn *state = nullptr;

ZUVPlugInParamDesc initParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('j', 'p', 'i', 'i'), "m_jsPii", kZUVPlugInVarPointer, 8, 0, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('v', 'r', 'b', 's'), "m_verbose", kZUVPlugInVarInt32, 4, 0, nullptr),
    ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc objectParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('c', 'r', 'e', 't'), "m_createIfNecessary", kZUVPlugInVarInt32, 4, 0, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('o', 'b', 'j', 'c'), "m_objcObject", kZUVPlugInVarPointer, 8, 0, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('j', 's', 'o', 'b'), "m_jsObject", kZUVPlugInVarPointer, 8, 1, nullptr),
    ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc stateParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 't', 'a', 't'), "m_state", kZUVPlugInVarPointer, 8, 0, nullptr),
    ZUVPLUGIN_PARAMS_END};

} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('P', 'L', 'U', 'G'),
    ZUV_FOURCC('T', 'E', 'S', 'T'),
    0,
    0,
    0,
    {0x6A, 0x0C, 0x1E, 0x00, 0x00, 0x00, 0x40, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x92},
    ZUVJAVASCRIPT_OBJC_BRIDGE_NAME,
    "object bridge stand-in",
    nullptr,
};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_SELECTOR_ROW(kZUVJavaScriptObjCInit, "initWithScriptInstance", initParams, 12, nullptr),
    ZUVPLUGIN_SELECTOR_ROW(kZUVJavaScriptObjCObject, "jsObjectForObjCObject", objectParams, 20, nullptr),
    ZUVPLUGIN_SELECTOR_ROW(kObjectBridgeStandInSetState, "setState", stateParams, 8, nullptr),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    switch (selector) {
    case kObjectBridgeStandInSetState:
        ZUVPlugIn_stamp(params);
        std::memcpy(&state, reinterpret_cast<uint8_t *>(params) + ZUVPLUGIN_PARAMS_HEADER_SIZE, sizeof state);
        return ZUVPLUGIN_NOERR;
    case kZUVPlugInSelectorInitInstance:
        ZUVPlugIn_stamp(params);
        if (state) ++state->liveInstances;
        return ZUVPLUGIN_NOERR;
    case kZUVPlugInSelectorFreeInstance:
        ZUVPlugIn_stamp(params);
        if (state) --state->liveInstances;
        return ZUVPLUGIN_NOERR;
    case kZUVJavaScriptObjCInit:
        ZUVPlugIn_stamp(params);
        if (!state) return ZUVPLUGIN_PARAM_ERR;
        std::memcpy(&state->lastInit, params, sizeof state->lastInit);
        return state->initStatus;
    case kZUVJavaScriptObjCObject: {
        ZUVPlugIn_stamp(params);
        if (!state) return ZUVPLUGIN_PARAM_ERR;
        auto *b = reinterpret_cast<ZUVJavaScriptObjCObjectParams *>(params);
        std::memcpy(&state->lastObject, b, sizeof *b);
        b->m_jsObject = state->answer;
        return ZUVPLUGIN_NOERR;
    }
    }
    return ZUVPlugIn_standardDispatch(entry, selector, params);
}

} // extern "C"
