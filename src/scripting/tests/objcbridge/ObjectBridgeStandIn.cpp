/*
 * Acts as a small plug-in that records what it is asked and gives back answers chosen by a test.
 * ZUVPlugIn_dispatch hands a call to the shared dispatch with kRoutes, which leads to the handler
 * for the selector. The handlers share one pointer to an object owned by the test, so settings go
 * in and records come out through that object. setState has to run first: until then the init and
 * object handlers refuse with ZUVPLUGIN_PARAM_ERR, while instance creation and release succeed
 * uncounted.
 */
#include "scripting/tests/objcbridge/ObjectBridgeStandIn.h"

#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <cstring>

using namespace zuv::plugin;

namespace {

// Borrowed, not owned: the test's object must outlive the calls that use it. A further setState
// replaces it for all instances at once.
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

// The parameters of the blocks, after their header.
#pragma pack(push, 1)
struct InitParams {
    ZUVPlugInEntry *m_jsPii;
    uint32_t m_verbose;
};
// The descriptor gives m_createIfNecessary four bytes. Here one byte and three of padding fill
// them, so m_objcObject starts at offset 4.
struct ObjectParams {
    uint8_t m_createIfNecessary;
    uint8_t m_pad[3];
    void *m_objcObject;
    JSObject *m_jsObject;
};
struct StateParams {
    ObjectBridgeStandIn *m_state;
};
#pragma pack(pop)
// Ties the packing to the descriptors' sizes: 8 + 4 = 12 and 4 + 8 + 8 = 20. With ordinary 8-byte
// pointer alignment the first two would grow to 16 and 24.
static_assert(sizeof(InitParams) == 12 && sizeof(ObjectParams) == 20 && sizeof(StateParams) == 8);

ZUVErr setState(ZUVPlugInParams *params) {
    std::memcpy(&state, paramBytes(params, 0), sizeof state);
    return ZUVPLUGIN_NOERR;
}

ZUVErr initInstance(ZUVPlugInParams *) {
    if (state) ++state->liveInstances;
    return ZUVPLUGIN_NOERR;
}

ZUVErr freeInstance(ZUVPlugInParams *) {
    if (state) --state->liveInstances;
    return ZUVPLUGIN_NOERR;
}

ZUVErr initWithScriptInstance(ZUVPlugInParams *params) {
    if (!state) return ZUVPLUGIN_PARAM_ERR;
    // Recorded before the status goes back, so a test that asks for a failure can still inspect
    // the block.
    std::memcpy(&state->lastInit, params, sizeof state->lastInit);
    return state->initStatus;
}

ZUVErr jsObjectForObjCObject(ZUVPlugInParams *params) {
    if (!state) return ZUVPLUGIN_PARAM_ERR;
    auto *b = reinterpret_cast<ZUVJavaScriptObjCObjectParams *>(params);
    // Copied before the answer is written, so lastObject keeps m_jsObject as the caller passed it.
    std::memcpy(&state->lastObject, b, sizeof *b);
    b->m_jsObject = state->answer;
    return ZUVPLUGIN_NOERR;
}

const Route kRoutes[] = {
    {kObjectBridgeStandInSetState, onParams<setState>},
    {kZUVPlugInSelectorInitInstance, onParams<initInstance>},
    {kZUVPlugInSelectorFreeInstance, onParams<freeInstance>},
    {kZUVJavaScriptObjCInit, onParams<initWithScriptInstance>},
    {kZUVJavaScriptObjCObject, onParams<jsObjectForObjCObject>},
};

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
    ZUVPLUGIN_ROW(kZUVJavaScriptObjCInit, "initWithScriptInstance", initParams, InitParams, nullptr),
    ZUVPLUGIN_ROW(kZUVJavaScriptObjCObject, "jsObjectForObjCObject", objectParams, ObjectParams, nullptr),
    ZUVPLUGIN_ROW(kObjectBridgeStandInSetState, "setState", stateParams, StateParams, nullptr),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
