/*
 * Answers plug-in calls with whatever a test has put in a ScriptedJavaScript, running no
 * JavaScript itself. A test first sends kScriptedJavaScriptSetScript, whose handler stores the
 * object's pointer in the file-wide script. From then on, selectors outside kRoutes reach
 * answerScripted, which records the call in that object and replies from it. While no script is
 * set, those selectors go to the standard dispatch instead. The pointer belongs to the loaded
 * plug-in and not to an instance, so instances share one script.
 */
#include "scripting/tests/scripted/ScriptedJavaScriptPlugIn.h"

#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <cstring>

using namespace zuv::javascript;
using namespace zuv::plugin;

namespace {

// Borrowed from the test and never freed here. Null means no script is set, the state
// ZUVPlugIn_dispatch tests for before it lets answerScripted run.
ScriptedJavaScript *script = nullptr;

// Describes the whole m_slots array as a single parameter, so one description fits every
// SCRIPTED_ROW whatever a selector keeps in its slots.
#define SCRIPTED_BLOCK                                                                                       \
    ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'l', 't', 's'), "m_slots", kZUVPlugInVarArray,                           \
                    sizeof(ZUVJavaScriptParams::m_slot), 2, nullptr)
ZUVPlugInParamDesc slots[] = {SCRIPTED_BLOCK, ZUVPLUGIN_PARAMS_END};

ZUVErr setScript(ZUVPlugInParams *params) {
    // Only the address is kept: the object must outlive its use here, and a test can change its
    // status or slots between calls without setting it again. A null in slot 0 clears the script.
    script = slot<ScriptedJavaScript *>(reinterpret_cast<ZUVJavaScriptParams *>(params), 0);
    return ZUVPLUGIN_NOERR;
}

ZUVErr initInstance(ZUVPlugInEntry *entry, ZUVPlugInParams *) {
    // Snapshots the first four bytes of the globals into this instance, so a later change to the
    // globals leaves the instance's copy as it was.
    if (entry->m_locals && entry->m_globals) std::memcpy(entry->m_locals, entry->m_globals, 4);
    // Creation must also work before a test has set a script, hence the null check and the plain
    // success.
    return script ? script->initInstanceStatus : ZUVPLUGIN_NOERR;
}

// Every other selector of the table, while a test has set the script: the
// block is kept, the slots the script names written, its status answered.
ZUVErr answerScripted(ZUVPlugInEntry *, uint32_t selector, ZUVPlugInParams *params) {
    auto *b = reinterpret_cast<ZUVJavaScriptParams *>(params);
    // Copied before the loop below writes to the block, so lastBlock shows what the caller passed
    // in and not the reply. The copy reads a full ZUVJavaScriptParams, so params must point to
    // one.
    std::memcpy(&script->lastBlock, b, sizeof *b);
    script->lastSelector = selector;
    // Bit i of writeSlots selects slot i: with writeSlots 5 (binary 101), slots 0 and 2 are
    // overwritten and the other seven keep the caller's values.
    for (unsigned i = 0; i < 9; ++i)
        if (script->writeSlots & (1u << i)) setSlot(b, i, script->slots[i]);
    return script->status;
}

// Selectors listed here are answered even while script is null and are not recorded in it, so a
// handler added here must cope with a null script.
const Route kRoutes[] = {
    {kScriptedJavaScriptSetScript, onParams<setScript>},
    {kZUVPlugInSelectorInitInstance, initInstance},
};

} // namespace

extern "C" {

// The second 8 sizes the locals, which must hold at least the four bytes initInstance writes.
ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    kZUVJavaScriptPlugInType,
    kZUVJavaScriptPlugInSubType,
    0,
    8,
    8, // locals: the creation size the instance was made with
    {0x6A, 0x0C, 0x1E, 0x00, 0x00, 0x00, 0x40, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x91},
    ZUVJAVASCRIPT_PLUGIN_NAME,
    "scripted stand-in",
    nullptr,
};

// The selector's own spelling becomes the row's name through #selector.
#define SCRIPTED_ROW(selector)                                                                               \
    ZUVPLUGIN_ROW(selector, #selector, slots, decltype(ZUVJavaScriptParams::m_slot), nullptr)
ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    SCRIPTED_ROW(kZUVJavaScriptEvaluate),
    SCRIPTED_ROW(kZUVJavaScriptCompile),
    SCRIPTED_ROW(kZUVJavaScriptExecute),
    SCRIPTED_ROW(kZUVJavaScriptScriptToBytecode),
    SCRIPTED_ROW(kZUVJavaScriptBytecodeToScript),
    SCRIPTED_ROW(kZUVJavaScriptScriptToCompiledCode),
    SCRIPTED_ROW(kZUVJavaScriptCompiledCodeToScript),
    SCRIPTED_ROW(kZUVJavaScriptCollectGarbage),
    SCRIPTED_ROW(kZUVJavaScriptGetContext),
    SCRIPTED_ROW(kZUVJavaScriptValueToString),
    SCRIPTED_ROW(kZUVJavaScriptExecuteFunction),
    SCRIPTED_ROW(kZUVJavaScriptExecuteFunctionDirect),
    SCRIPTED_ROW(kZUVJavaScriptExecuteFunctionWithValues),
    SCRIPTED_ROW(kZUVJavaScriptFunctionExists),
    SCRIPTED_ROW(kZUVJavaScriptDefineNative),
    SCRIPTED_ROW(kZUVJavaScriptSetErrorCallback),
    SCRIPTED_ROW(kZUVJavaScriptSetUserData),
    SCRIPTED_ROW(kZUVJavaScriptLock),
    SCRIPTED_ROW(kZUVJavaScriptTimeLimit),
    SCRIPTED_ROW(kZUVJavaScriptStop),
    SCRIPTED_ROW(kZUVJavaScriptAddPath),
    SCRIPTED_ROW(kZUVJavaScriptRoot),
    SCRIPTED_ROW(kZUVJavaScriptPerform),
    SCRIPTED_ROW(kZUVJavaScriptInitClass),
    SCRIPTED_ROW(kZUVJavaScriptIsClassInitialized),
    SCRIPTED_ROW(kZUVJavaScriptDefineClassFunction),
    SCRIPTED_ROW(kZUVJavaScriptGetClassOfObject),
    SCRIPTED_ROW(kZUVJavaScriptNewObject),
    SCRIPTED_ROW(kZUVJavaScriptNewArray),
    SCRIPTED_ROW(kZUVJavaScriptSetObjectPrivate),
    SCRIPTED_ROW(kZUVJavaScriptGetObjectPrivate),
    SCRIPTED_ROW(kZUVJavaScriptDateMsec),
    SCRIPTED_ROW(kZUVJavaScriptDefineProperty),
    SCRIPTED_ROW(kZUVJavaScriptGetProperty),
    SCRIPTED_ROW(kZUVJavaScriptDeleteProperty),
    SCRIPTED_ROW(kZUVJavaScriptThrow),
    SCRIPTED_ROW(kZUVJavaScriptValueToPlist),
    SCRIPTED_ROW(kZUVJavaScriptPlistToValue),
    SCRIPTED_ROW(kZUVJavaScriptDebugGetContext),
    SCRIPTED_ROW(kZUVJavaScriptDebugEnable),
    SCRIPTED_ROW(kZUVJavaScriptDebugState),
    SCRIPTED_ROW(kZUVJavaScriptDebugBreakpoint),
    SCRIPTED_ROW(kZUVJavaScriptDebugScriptHooks),
    SCRIPTED_ROW(kZUVJavaScriptDebugScriptList),
    SCRIPTED_ROW(kZUVJavaScriptDebugDecompileScript),
    SCRIPTED_ROW(kZUVJavaScriptDebugDecompileFunction),
    SCRIPTED_ROW(kZUVJavaScriptDebugDisassemble),
    SCRIPTED_ROW(kZUVJavaScriptDebugInterruptHook),
    SCRIPTED_ROW(kZUVJavaScriptDebugKeywordHook),
    SCRIPTED_ROW(kZUVJavaScriptDebugThrowHook),
    SCRIPTED_ROW(kZUVJavaScriptDebugFunctionHook),
    SCRIPTED_ROW(kZUVJavaScriptDebugTopLevelHook),
    SCRIPTED_ROW(kZUVJavaScriptDebugExecute),
    SCRIPTED_ROW(kZUVJavaScriptDebugThrow),
    SCRIPTED_ROW(kZUVJavaScriptDebugCallStack),
    SCRIPTED_ROW(kZUVJavaScriptDebugFunction),
    SCRIPTED_ROW(kZUVJavaScriptDebugConvert),
    SCRIPTED_ROW(kZUVJavaScriptDebugScriptOf),
    SCRIPTED_ROW(kZUVJavaScriptDebugScriptFor),
    SCRIPTED_ROW(kScriptedJavaScriptSetScript),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    // Without a script the table's own selectors go unanswered.
    if (!script && !routeOf(kRoutes, selector)) return ZUVPlugIn_standardDispatch(entry, selector, params);
    // With no script set, only a selector found in kRoutes gets this far, which is why
    // answerScripted can use script unchecked.
    return dispatch(kRoutes, answerScripted, entry, selector, params);
}

} // extern "C"
