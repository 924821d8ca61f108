/*
 * Implements a plug-in whose calls leave their traces in a record that the caller owns. The caller
 * first sends kRecordingScriptedGLSetRecord with the record's address, which is kept in one
 * variable shared by all instances of the loaded bundle. Creating and freeing instances then moves
 * the live count, and a setup call stores its two pointers, hands them to the engine as user
 * values and reads them back. Without a record the calls answer just the same but note nothing.
 */
#include "preview/scriptgraphictests/gl/RecordingScriptedGL.h"

#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <cstring>

using namespace zuv::plugin;

namespace {

// Borrowed from the caller and never freed here, so it must outlive the calls that write to it.
// Sending a null address turns recording off again.
RecordedScriptedGL *record = nullptr;

ZUVPlugInParamDesc setupParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('o', 'g', 'l', 'p'), "m_scriptInstance", kZUVPlugInVarPointer, 8, 0, nullptr),
    ZUVPLUGIN_PARAM(ZUV_FOURCC('c', 'g', 'l', 'c'), "m_context", kZUVPlugInVarPointer, 8, 0, nullptr),
    ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc recordParams[] = {
    ZUVPLUGIN_PARAM(ZUV_FOURCC('r', 'e', 'c', 'd'), "m_record", kZUVPlugInVarPointer, 8, 0, nullptr),
    ZUVPLUGIN_PARAMS_END};

// The parameters of the blocks, after their header.
#pragma pack(push, 1)
struct SetupParams {
    ZUVPlugInEntry *m_scriptInstance;
    zuv::GLContext *m_context;
};
struct RecordParams {
    RecordedScriptedGL *m_record;
};
#pragma pack(pop)
static_assert(sizeof(SetupParams) == 16 && sizeof(RecordParams) == 8);

ZUVErr setRecord(ZUVPlugInParams *params) {
    std::memcpy(&record, paramBytes(params, 0), sizeof record);
    return ZUVPLUGIN_NOERR;
}

ZUVErr initInstance(ZUVPlugInParams *) {
    if (record) ++record->liveInstances;
    return ZUVPLUGIN_NOERR;
}

ZUVErr freeInstance(ZUVPlugInParams *) {
    if (record) --record->liveInstances;
    return ZUVPLUGIN_NOERR;
}

// Takes the instance's entry, which the other handlers do without, because user values are kept
// per instance.
ZUVErr setupScriptInstance(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    ZUVScriptedGLSetupParams p;
    std::memcpy(&p, params, sizeof p);
    if (record) {
        ++record->setups;
        record->scriptInstance = p.m_scriptInstance;
        record->context = p.m_context;
    }
    // Checked after recording, so a refused setup still counts and shows its null pointer, while
    // the user values and the kept fields stay as they were.
    if (!p.m_scriptInstance || !p.m_context) return ZUVPLUGIN_PARAM_ERR;
    ZUVPlugInEngine_setPlugInUserValue(entry, ZUV_FOURCC('c', 'g', 'l', 'c'), uintptr_t(p.m_context));
    ZUVPlugInEngine_setPlugInUserValue(entry, ZUV_FOURCC('o', 'g', 'l', 'p'), uintptr_t(p.m_scriptInstance));
    // Read back through the engine rather than copied from p, so the record shows what the
    // instance really holds.
    if (record) {
        ZUVPlugInEngine_getPlugInUserValue(entry, ZUV_FOURCC('c', 'g', 'l', 'c'), &record->keptContext);
        ZUVPlugInEngine_getPlugInUserValue(entry, ZUV_FOURCC('o', 'g', 'l', 'p'), &record->keptScript);
    }
    return ZUVPLUGIN_NOERR;
}

const Route kRoutes[] = {
    {kRecordingScriptedGLSetRecord, onParams<setRecord>},
    {kZUVPlugInSelectorInitInstance, onParams<initInstance>},
    {kZUVPlugInSelectorFreeInstance, onParams<freeInstance>},
    {kZUVScriptedGLSetup, setupScriptInstance},
};

} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('P', 'L', 'U', 'G'),
    ZUV_FOURCC('O', 'G', 'L', 'T'),
    0,
    0,
    0,
    {0x6A, 0x0C, 0x1E, 0x00, 0x00, 0x00, 0x40, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x96},
    ZUVSCRIPTEDGL_PLUGIN_NAME,
    "recording stand-in",
    nullptr,
};

// The two selectors of this bundle's own are described here and routed in kRoutes; keep both
// tables in step.
ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kZUVScriptedGLSetup, "setupScriptInstance", setupParams, SetupParams, nullptr),
    ZUVPLUGIN_ROW(kRecordingScriptedGLSetRecord, "setRecord", recordParams, RecordParams, nullptr),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, entry, selector, params);
}

} // extern "C"
