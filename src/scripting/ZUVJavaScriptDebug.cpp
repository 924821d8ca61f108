// The facade's debugger functions and its entry points to the object bridge.
#include "scripting/ZUVJavaScriptAPI.h"
#include "scripting/ZUVJavaScriptBlock.h"

using namespace zuv::javascript;

namespace {

// Passes only negative statuses on.
ZUVErr negativeOnly(ZUVErr err) {
    // A status counts as a failure when it is negative as an int32_t: -5 comes back as it is,
    // while 5 turns into ZUVPLUGIN_NOERR. Callers that compare with ZUVPLUGIN_NOERR thus never
    // meet a positive status from here.
    return failed(err) ? err : ZUVPLUGIN_NOERR;
}

// Shared by the set and clear functions of the five hooks: the selector picks the hook, slot 0
// carries the function and slot 1 the closure. Clearing is the same call with both slots null, so
// the set functions given a null hook send what the clear functions send.
ZUVErr hookCall(ZUVPlugInEntry *instance, uint32_t selector, ZUVJavaScriptDebugHook hook, void *closure) {
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    Block b;
    setSlot(&b, 0, hook);
    setSlot(&b, 1, closure);
    return negativeOnly(b.call(instance, selector));
}

// Sets (set = 1) or clears (set = 0) one breakpoint through a single selector. The status comes
// back unfiltered, positive values included; callers that want only failures pass it through
// negativeOnly or test it with failed().
ZUVErr breakpointCall(ZUVPlugInEntry *instance, uint8_t set, ZUVJavaScriptDebugScript script, uint32_t pc,
                      ZUVJavaScriptDebugHook handler, void *closure, uint64_t *outWord) {
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    Block b;
    // Slot 0 is written as one byte, the type of set. Keep the type when changing this: setSlot
    // takes it from the argument, and clearAllExecutionHooksForScript casts its 0 to uint8_t to
    // send the same layout.
    setSlot(&b, 0, set);
    setSlot(&b, 1, script);
    setSlot(&b, 2, pc);
    setSlot(&b, 3, handler);
    setSlot(&b, 4, closure);
    const ZUVErr err = b.call(instance, kZUVJavaScriptDebugBreakpoint);
    // Read whatever the status. The block starts cleared, so a call that leaves slot 5 alone
    // yields 0 here. With a null instance the function has returned before this and *outWord keeps
    // its old value.
    if (outWord) *outWord = slot<uint64_t>(&b, 5);
    return err;
}

// Both directions of the line and counter mapping: toLine 0 takes a line in from and answers a
// program counter, toLine 1 takes a counter and answers a line. *out is written only on success,
// so a caller that ignores the status must initialise it first.
ZUVErr convert(ZUVPlugInEntry *instance, ZUVJavaScriptDebugScript script, uint32_t toLine, uint32_t from,
               uint32_t *out) {
    if (!instance || !script || !out) return ZUVPLUGIN_PARAM_ERR;
    Block b;
    setSlot(&b, 0, script);
    setSlot(&b, 1, toLine);
    setSlot(&b, 2, from);
    const ZUVErr err = b.call(instance, kZUVJavaScriptDebugConvert);
    // A positive status is not a failure here: the result is still handed out and the caller sees
    // ZUVPLUGIN_NOERR.
    if (failed(err)) return err;
    *out = slot<uint32_t>(&b, 3);
    return ZUVPLUGIN_NOERR;
}

ZUVErr textCall(ZUVPlugInEntry *instance, uint32_t selector, const void *input, char **outText) {
    // outText is checked and cleared before the instance is looked at, so the caller finds null
    // there after every failure except a null outText itself.
    if (!outText) return ZUVPLUGIN_PARAM_ERR;
    *outText = nullptr;
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    Block b;
    setSlot(&b, 0, input);
    const ZUVErr err = b.call(instance, selector);
    if (failed(err)) return err;
    *outText = slot<char *>(&b, 1);
    return ZUVPLUGIN_NOERR;
}

} // namespace

extern "C" {

// Answers null both for a null instance and for a failed call; the status itself is lost, so
// callers can't tell the two apart.
void *ZUVJavaScriptDebug_getDebugContext(ZUVPlugInEntry *instance) {
    if (!instance) return nullptr;
    Block b;
    if (failed(b.call(instance, kZUVJavaScriptDebugGetContext))) return nullptr;
    return slot<void *>(&b, 0);
}

// Both out pointers are required and set to 0 before anything else can fail. They receive slots 2
// and 3 only on success, so after a failed call they still read 0.
ZUVErr ZUVJavaScriptDebug_enableDebugging(ZUVPlugInEntry *instance, uint64_t *outFirst, uint64_t *outSecond) {
    if (!outFirst || !outSecond) return ZUVPLUGIN_PARAM_ERR;
    *outFirst = 0;
    *outSecond = 0;
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    Block b;
    // These two words are what separates enabling from disabling:
    // ZUVJavaScriptDebug_disableDebugging sends the same selector and leaves both at 0.
    setSlot(&b, 0, uint32_t(1));
    setSlot(&b, 1, uint32_t(1));
    const ZUVErr err = b.call(instance, kZUVJavaScriptDebugEnable);
    if (!failed(err)) {
        *outFirst = slot<uint64_t>(&b, 2);
        *outSecond = slot<uint64_t>(&b, 3);
    }
    return err;
}

// Relies on the Block constructor clearing the parameters: slots 0 and 1 stay 0, where enabling
// writes 1 to each. A block that wasn't cleared would send stack garbage as the switch.
ZUVErr ZUVJavaScriptDebug_disableDebugging(ZUVPlugInEntry *instance) {
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    Block b;
    return b.call(instance, kZUVJavaScriptDebugEnable);
}

ZUVErr ZUVJavaScriptDebug_getDebugState(ZUVPlugInEntry *instance, uint32_t *outState) {
    if (!outState) return ZUVPLUGIN_PARAM_ERR;
    *outState = 0;
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    Block b;
    const ZUVErr err = b.call(instance, kZUVJavaScriptDebugState);
    // The state comes from slot 1, not slot 0, and only after a call that didn't fail; otherwise
    // *outState keeps the 0 stored above.
    if (!failed(err)) *outState = slot<uint32_t>(&b, 1);
    return err;
}

// Hands back the status of the call unfiltered, unlike ZUVJavaScriptDebug_setBreakpointAtLine,
// which turns each non-negative one into ZUVPLUGIN_NOERR.
ZUVErr ZUVJavaScriptDebug_setBreakpoint(ZUVPlugInEntry *instance, ZUVJavaScriptDebugScript script, uint32_t pc,
                                        ZUVJavaScriptDebugHook handler, void *closure, uint64_t *outWord) {
    return breakpointCall(instance, 1, script, pc, handler, closure, outWord);
}

ZUVErr ZUVJavaScriptDebug_clearBreakpoint(ZUVPlugInEntry *instance, ZUVJavaScriptDebugScript script,
                                          uint32_t pc) {
    return breakpointCall(instance, 0, script, pc, nullptr, nullptr, nullptr);
}

// Works in two calls: the line is mapped to a program counter, then the breakpoint is set at that
// counter. If the mapping fails, no breakpoint call is made.
ZUVErr ZUVJavaScriptDebug_setBreakpointAtLine(ZUVPlugInEntry *instance, ZUVJavaScriptDebugScript script,
                                              uint32_t line, ZUVJavaScriptDebugHook handler, void *closure,
                                              uint32_t *outPC) {
    uint32_t pc = 0;
    ZUVErr err = ZUVJavaScriptDebug_lineNumberToPC(instance, script, line, &pc);
    if (failed(err)) return err;
    err = breakpointCall(instance, 1, script, pc, handler, closure, nullptr);
    if (failed(err)) return err;
    // Written only once the breakpoint is in place, so *outPC stays as it was when either step
    // fails. The counter is the one to give to ZUVJavaScriptDebug_clearBreakpoint later.
    if (outPC) *outPC = pc;
    return ZUVPLUGIN_NOERR;
}

// Maps the line to a counter again instead of remembering the one used when setting, so it reaches
// the same breakpoint as long as the line still maps to the same counter.
ZUVErr ZUVJavaScriptDebug_clearBreakpointAtLine(ZUVPlugInEntry *instance, ZUVJavaScriptDebugScript script,
                                                uint32_t line) {
    uint32_t pc = 0;
    ZUVErr err = ZUVJavaScriptDebug_lineNumberToPC(instance, script, line, &pc);
    if (failed(err)) return err;
    return negativeOnly(breakpointCall(instance, 0, script, pc, nullptr, nullptr, nullptr));
}

ZUVErr ZUVJavaScriptDebug_lineNumberToPC(ZUVPlugInEntry *instance, ZUVJavaScriptDebugScript script,
                                         uint32_t line, uint32_t *outPC) {
    return convert(instance, script, 0, line, outPC);
}

ZUVErr ZUVJavaScriptDebug_PCToLineNumber(ZUVPlugInEntry *instance, ZUVJavaScriptDebugScript script, uint32_t pc,
                                         uint32_t *outLine) {
    return convert(instance, script, 1, pc, outLine);
}

ZUVErr ZUVJavaScriptDebug_lineNumberToBreakpointLineNumber(ZUVPlugInEntry *instance,
                                                           ZUVJavaScriptDebugScript script, uint32_t line,
                                                           uint32_t *outLine, uint32_t *outPC) {
    if (!instance || !script || !outLine) return ZUVPLUGIN_PARAM_ERR;
    uint32_t pc = 0, breakpointLine = 0;
    ZUVErr err = convert(instance, script, 0, line, &pc);
    // The second step runs only when the first gave a counter; a failure of either leaves *outLine
    // untouched.
    if (!failed(err)) err = convert(instance, script, 1, pc, &breakpointLine);
    if (failed(err)) return err;
    *outLine = breakpointLine;
    // The counter is looked up afresh from the resulting line, not taken from pc above. If this
    // last call fails, its error is returned although *outLine has already been written.
    if (outPC) return convert(instance, script, 0, breakpointLine, outPC);
    return ZUVPLUGIN_NOERR;
}

// The inverse of ZUVJavaScriptDebug_getDebugScript: debug script in, interpreter script out. Null
// stands for a null argument or a failed call alike.
JSScript *ZUVJavaScriptDebug_getJSScript(ZUVPlugInEntry *instance, ZUVJavaScriptDebugScript script) {
    if (!instance || !script) return nullptr;
    Block b;
    setSlot(&b, 0, script);
    if (failed(b.call(instance, kZUVJavaScriptDebugScriptFor))) return nullptr;
    return slot<JSScript *>(&b, 1);
}

ZUVJavaScriptDebugScript ZUVJavaScriptDebug_getDebugScript(ZUVPlugInEntry *instance, JSScript *script) {
    if (!instance || !script) return nullptr;
    Block b;
    setSlot(&b, 0, script);
    if (failed(b.call(instance, kZUVJavaScriptDebugScriptOf))) return nullptr;
    return slot<ZUVJavaScriptDebugScript>(&b, 1);
}

// Four opaque words go out in slots 0 to 3 in parameter order; nothing is checked here except the
// instance.
ZUVErr ZUVJavaScriptDebug_setScriptHooks(ZUVPlugInEntry *instance, uint64_t first, uint64_t second,
                                         uint64_t third, uint64_t fourth) {
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    Block b;
    setSlot(&b, 0, first);
    setSlot(&b, 1, second);
    setSlot(&b, 2, third);
    setSlot(&b, 3, fourth);
    return b.call(instance, kZUVJavaScriptDebugScriptHooks);
}

// Clears both results before testing the instance, so a failed call leaves a null list with count
// 0 and a loop over it does nothing.
ZUVErr ZUVJavaScriptDebug_copyScriptList(ZUVPlugInEntry *instance, ZUVJavaScriptDebugScript **outList,
                                         uint32_t *outCount) {
    if (!outList || !outCount) return ZUVPLUGIN_PARAM_ERR;
    *outList = nullptr;
    *outCount = 0;
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    Block b;
    const ZUVErr err = b.call(instance, kZUVJavaScriptDebugScriptList);
    if (failed(err)) return err;
    *outList = slot<ZUVJavaScriptDebugScript *>(&b, 0);
    *outCount = slot<uint32_t>(&b, 1);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVJavaScriptDebug_decompileScript(ZUVPlugInEntry *instance, JSScript *script, char **outText) {
    return textCall(instance, kZUVJavaScriptDebugDecompileScript, script, outText);
}
ZUVErr ZUVJavaScriptDebug_decompileFunction(ZUVPlugInEntry *instance, JSFunction *function, char **outText) {
    return textCall(instance, kZUVJavaScriptDebugDecompileFunction, function, outText);
}
ZUVErr ZUVJavaScriptDebug_disassembleScript(ZUVPlugInEntry *instance, JSScript *script, char **outText) {
    return textCall(instance, kZUVJavaScriptDebugDisassemble, script, outText);
}

ZUVErr ZUVJavaScriptDebug_setInterruptHook(ZUVPlugInEntry *instance, ZUVJavaScriptDebugHook hook,
                                           void *closure) {
    return hookCall(instance, kZUVJavaScriptDebugInterruptHook, hook, closure);
}
ZUVErr ZUVJavaScriptDebug_setDebuggerKeywordHook(ZUVPlugInEntry *instance, ZUVJavaScriptDebugHook hook,
                                                 void *closure) {
    return hookCall(instance, kZUVJavaScriptDebugKeywordHook, hook, closure);
}
ZUVErr ZUVJavaScriptDebug_setThrowHook(ZUVPlugInEntry *instance, ZUVJavaScriptDebugHook hook, void *closure) {
    return hookCall(instance, kZUVJavaScriptDebugThrowHook, hook, closure);
}
ZUVErr ZUVJavaScriptDebug_setFunctionHook(ZUVPlugInEntry *instance, ZUVJavaScriptDebugHook hook,
                                          void *closure) {
    return hookCall(instance, kZUVJavaScriptDebugFunctionHook, hook, closure);
}
ZUVErr ZUVJavaScriptDebug_setTopLevelHook(ZUVPlugInEntry *instance, ZUVJavaScriptDebugHook hook,
                                          void *closure) {
    return hookCall(instance, kZUVJavaScriptDebugTopLevelHook, hook, closure);
}
// Clearing is hookCall with a null function and a null closure; the other four clear functions
// below differ only in the selector.
ZUVErr ZUVJavaScriptDebug_clearInterruptHook(ZUVPlugInEntry *instance) {
    return hookCall(instance, kZUVJavaScriptDebugInterruptHook, nullptr, nullptr);
}
ZUVErr ZUVJavaScriptDebug_clearDebuggerKeywordHook(ZUVPlugInEntry *instance) {
    return hookCall(instance, kZUVJavaScriptDebugKeywordHook, nullptr, nullptr);
}
ZUVErr ZUVJavaScriptDebug_clearThrowHook(ZUVPlugInEntry *instance) {
    return hookCall(instance, kZUVJavaScriptDebugThrowHook, nullptr, nullptr);
}
ZUVErr ZUVJavaScriptDebug_clearFunctionHook(ZUVPlugInEntry *instance) {
    return hookCall(instance, kZUVJavaScriptDebugFunctionHook, nullptr, nullptr);
}
ZUVErr ZUVJavaScriptDebug_clearTopLevelHook(ZUVPlugInEntry *instance) {
    return hookCall(instance, kZUVJavaScriptDebugTopLevelHook, nullptr, nullptr);
}

ZUVErr ZUVJavaScriptDebug_clearAllExecutionHooksForScript(ZUVPlugInEntry *instance,
                                                          ZUVJavaScriptDebugScript script) {
    if (!instance || !script) return ZUVPLUGIN_PARAM_ERR;
    // Every breakpoint of the script goes: 'dsbp' clearing with no counter.
    Block b;
    setSlot(&b, 0, uint8_t(0));
    setSlot(&b, 1, script);
    // UINT32_MAX stands in the counter's slot for "no counter", which widens the clearing from one
    // breakpoint to the whole script. ZUVJavaScriptDebug_clearBreakpoint passes its pc unchecked,
    // so giving it this value sends the same request.
    setSlot(&b, 2, UINT32_MAX);
    // Every failure is reported as this one error; the status the call gave is dropped.
    return failed(b.call(instance, kZUVJavaScriptDebugBreakpoint)) ? ZUVPLUGIN_SCRIPT_CONTEXT_FAILED_ERR
                                                                   : ZUVPLUGIN_NOERR;
}

// The result is optional: with a null outResult the text still runs and its value is discarded. On
// failure *outResult is not written. text is passed on without a null check.
ZUVErr ZUVJavaScriptDebug_executeWhileDebugging(ZUVPlugInEntry *instance, const char *text,
                                                ZUVJavaScriptValue *outResult) {
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    Block b;
    setSlot(&b, 0, text);
    const ZUVErr err = b.call(instance, kZUVJavaScriptDebugExecute);
    if (failed(err)) return err;
    if (outResult) *outResult = slot<uint64_t>(&b, 1);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVJavaScriptDebug_throwWhileDebugging(ZUVPlugInEntry *instance, const char *text) {
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    Block b;
    setSlot(&b, 0, text);
    return b.call(instance, kZUVJavaScriptDebugThrow);
}

// The arguments are tested together before the outputs are cleared, so a null instance leaves
// *outNames and *outCount untouched, unlike ZUVJavaScriptDebug_copyScriptList.
ZUVErr ZUVJavaScriptDebug_copyCallStackNames(ZUVPlugInEntry *instance, char ***outNames, uint32_t *outCount) {
    if (!instance || !outNames || !outCount) return ZUVPLUGIN_PARAM_ERR;
    *outNames = nullptr;
    *outCount = 0;
    Block b;
    const ZUVErr err = b.call(instance, kZUVJavaScriptDebugCallStack);
    if (failed(err)) return err;
    *outNames = slot<char **>(&b, 0);
    *outCount = slot<uint32_t>(&b, 1);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVJavaScriptDebug_getJSFunction(ZUVPlugInEntry *instance, ZUVJavaScriptDebugScript script,
                                        JSFunction **outFunction) {
    if (!instance || !script || !outFunction) return ZUVPLUGIN_PARAM_ERR;
    *outFunction = nullptr;
    Block b;
    setSlot(&b, 0, script);
    const ZUVErr err = b.call(instance, kZUVJavaScriptDebugFunction);
    if (failed(err)) return err;
    *outFunction = slot<JSFunction *>(&b, 1);
    return ZUVPLUGIN_NOERR;
}

// Builds the bridge in two steps, creating it in the same engine as the script instance and then
// initialising it with that instance. The caller gets either an initialised bridge or null, never
// one in between.
ZUVPlugInEntry *ZUVJavaScriptObjC_createInstanceWithJSPii(ZUVPlugInEntry *instance) {
    if (!instance) return nullptr;
    ZUVPlugInEntry *bridge = nullptr;
    // Success with a null bridge counts as failure too, since the init call below needs an
    // instance to go to.
    if (failed(ZUVPlugInEngine_createPlugInInstanceByName(instance->m_engine, ZUVJAVASCRIPT_OBJC_BRIDGE_NAME,
                                                          &bridge)) ||
        !bridge)
        return nullptr;
    ZUVJavaScriptObjCInitParams b{};
    b.m_jsPii = instance;
    if (failed(ZUVPlugInEngine_callPlugInSelector(instance->m_engine, bridge, kZUVJavaScriptObjCInit,
                                                  reinterpret_cast<ZUVPlugInParams *>(&b)))) {
        // The bridge exists by now but was never handed out, so it has to be freed here or nobody
        // could.
        ZUVPlugInEngine_freePlugInInstance(instance->m_engine, bridge);
        return nullptr;
    }
    return bridge;
}

// Takes the bridge made by ZUVJavaScriptObjC_createInstanceWithJSPii, not the script instance, and
// uses the bridge's own engine for the call.
ZUVErr ZUVJavaScriptObjC_getJSObjectForObjCObject(ZUVPlugInEntry *bridge, uint8_t create, void *objcObject,
                                                  JSObject **outObject) {
    if (!bridge) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    ZUVJavaScriptObjCObjectParams b{};
    b.m_createIfNecessary = create;
    b.m_objcObject = objcObject;
    const ZUVErr err = ZUVPlugInEngine_callPlugInSelector(bridge->m_engine, bridge, kZUVJavaScriptObjCObject,
                                                          reinterpret_cast<ZUVPlugInParams *>(&b));
    // Copied out whatever the status, so callers must test the status before using the object. A
    // null bridge returns earlier and leaves *outObject untouched.
    if (outObject) *outObject = b.m_jsObject;
    return err;
}

} // extern "C"
