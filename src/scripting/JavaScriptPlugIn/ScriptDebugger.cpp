/*
 * Debugs the instance's scripts by running a small program in a second global and translating both
 * ways between it and the host. Host requests enter through perform(), which unpacks the parameter
 * slots and uses call() to run one of the program's functions. Stops travel the other way: the
 * program's handlers call hostStop, which picks the host's Hook and passes it to stop(), whose
 * answer tells the program to go on, end or throw. The first enable loads the program, and until
 * then call() refuses. A debug script handle is the script's index in the program plus one, so
 * null names no script.
 */
#include "scripting/JavaScriptPlugIn/ScriptDebugger.h"

#include "core/plugin/ZUVPlugInEngineMemory.h"

#include <js/CompilationAndEvaluation.h>
#include <js/Debug.h>
#include <js/Realm.h>
#include <js/SourceText.h>
#include <js/Wrapper.h>
#include <jsfriendapi.h>

#include <algorithm>
#include <js/Array.h>
#include <js/PropertyAndElement.h>

#include <cstring>
#include <vector>

namespace zuv::javascript {

namespace {

// JS::DefaultGlobalClassOps resolves the standard classes on first use; the program needs Map and
// Math from them.
const JSClass debuggerGlobalClass = {"debugger", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr,
                                     nullptr, nullptr};

// The debugger's side, in its own global. Scripts are known by their index in
// `scripts`; hostStop(kind, script, offset, line, name, entering, breakpoint)
// asks the host and answers undefined (go on), null (end) or a text to throw.
const char program[] = R"JS(
var dbg = new Debugger();
var scripts = [], ids = new Map(), breakpoints = new Map();
var hooks = { interrupt: false, call: false, toplevel: false, keyword: false, exception: false, newScript: false };
function idOf(s) {
    var id = ids.get(s);
    if (id === undefined) { id = scripts.length; scripts.push(s); ids.set(s, id); }
    return id;
}
function resume(r) { return r === undefined ? undefined : r === null ? null : { throw: r }; }
function stop(kind, frame, entering, word) {
    var s = frame.script, o = frame.offset;
    var name = frame.type === "call" ? (frame.callee && frame.callee.name ? frame.callee.name : "") : null;
    return resume(hostStop(kind, idOf(s), o, s.getOffsetLocation(o).lineNumber, name, entering, word));
}
function onStep() { return stop(2, this, 0, 0); }
function enter(frame) {
    if (hooks.interrupt) frame.onStep = onStep;
    var kind = frame.type === "call" ? 5 : frame.type === "global" ? 6 : 0;
    if (!((kind === 5 && hooks.call) || (kind === 6 && hooks.toplevel))) return undefined;
    var r = stop(kind, frame, 1, 0);
    if (r !== undefined) return r;
    frame.onPop = function () { return stop(kind, this, 0, 0); };
    return undefined;
}
function configure() {
    dbg.onEnterFrame = hooks.interrupt || hooks.call || hooks.toplevel ? enter : undefined;
    dbg.onDebuggerStatement = hooks.keyword ? function (frame) { return stop(3, frame, 0, 0); } : undefined;
    dbg.onExceptionUnwind = hooks.exception ? function (frame) { return stop(4, frame, 0, 0); } : undefined;
    dbg.onNewScript = hooks.newScript ? function (script) { hostNewScript(idOf(script)); } : undefined;
    for (var f = dbg.getNewestFrame(); f; f = f.older) f.onStep = hooks.interrupt ? onStep : undefined;
}
function setHook(name, on) { hooks[name] = on; configure(); return true; }
function attach(g) { dbg.addDebuggee(g); configure(); return true; }
function detach() {
    dbg.removeAllDebuggees();
    for (var k in hooks) hooks[k] = false;
    configure();
    breakpoints.clear();
    return true;
}
function setBreakpoint(id, offset, word) {
    var s = scripts[id];
    var handler = { hit: function (frame) { return stop(1, frame, 0, word); } };
    s.setBreakpoint(offset, handler);
    breakpoints.set(word, { script: s, offset: offset, handler: handler });
    return true;
}
// The words of the breakpoints cleared; an offset of -1 clears all of the script's.
function clearBreakpoints(id, offset) {
    var s = scripts[id], cleared = [];
    for (var [word, b] of breakpoints) {
        if (b.script !== s || (offset !== -1 && b.offset !== offset)) continue;
        s.clearBreakpoint(b.handler, b.offset);
        breakpoints.delete(word);
        cleared.push(word);
    }
    return cleared;
}
function lineToPC(id, line) {
    var s = scripts[id];
    for (var l = Math.max(line, s.startLine); l < s.startLine + s.lineCount; ++l) {
        var offsets = s.getLineOffsets(l);
        if (offsets.length) return Math.min.apply(null, offsets);
    }
    return -1;
}
function pcToLine(id, pc) { return scripts[id].getOffsetLocation(pc).lineNumber; }
function scriptList() { return dbg.findScripts().map(idOf); }
function isTopLevel(s) { return s.parameterNames === undefined; }
function scriptOf(url, line) {
    var found = dbg.findScripts().filter(function (s) { return s.url === url && s.startLine === line && isTopLevel(s); });
    return found.length ? idOf(found[found.length - 1]) : -1;
}
function describe(id) { var s = scripts[id]; return [s.url, s.startLine, isTopLevel(s)]; }
function debuggee(v) { return v instanceof Debugger.Object ? v.unsafeDereference() : v; }
function evaluate(text) {
    var f = dbg.getNewestFrame();
    if (!f) return [1];
    var c = f.eval(text);
    if (c === null) return [2];
    return "throw" in c ? [3, debuggee(c.throw)] : [0, debuggee(c.return)];
}
function frameNames() {
    var names = [];
    for (var f = dbg.getNewestFrame(); f; f = f.older)
        names.push(f.type === "call" ? (f.callee && f.callee.name ? f.callee.name : "(anonymous)") : "(" + f.type + ")");
    return names;
}
function functionOf(id) {
    for (var f = dbg.getNewestFrame(); f; f = f.older)
        if (f.script === scripts[id] && f.callee) return f.callee.unsafeDereference();
    return null;
}
)JS";

// The static callbacks get no object of their own and find it through the context. Null means that
// the context has no instance or the instance has no debugger yet.
ScriptDebugger *debuggerOf(JSContext *cx) {
    ScriptInstance *self = ScriptInstance::of(cx);
    return self ? self->debugger() : nullptr;
}

// Anything but a string gives an empty text, and so does a failed encoding. A caller that must
// tell a missing name from an empty one tests isString() itself, as hostStop does.
std::string utf8(JSContext *cx, JS::HandleValue value) {
    if (!value.isString()) return {};
    JS::RootedString string(cx, value.toString());
    JS::UniqueChars bytes = JS_EncodeStringToUTF8(cx, string);
    return bytes ? std::string(bytes.get()) : std::string();
}

// A debuggee value from the debugger's realm, in the debuggee's realm (the caller's realm).
bool toDebuggee(JSContext *cx, JS::MutableHandleValue value) {
    // Unwrapping comes first: an object seen from the debugger's side is a cross-compartment
    // wrapper, and wrapping it anew for the current realm gives the plain object where it is at
    // home. Other values go straight to JS_WrapValue, which also brings strings over.
    if (value.isObject()) value.setObject(*js::UncheckedUnwrap(&value.toObject()));
    return JS_WrapValue(cx, value);
}

} // namespace

// Makes no global and runs no script; global_ stays empty until setUp succeeds.
ScriptDebugger::ScriptDebugger(ScriptInstance &self) : self_(self), cx_(self.context()), global_(cx_) {}

// Detaching calls into the context, and global_ is a root in it, so the debugger has to go while
// the context is alive. ScriptInstance::tearDownContext resets it before JS_DestroyContext for
// that reason.
ScriptDebugger::~ScriptDebugger() {
    if (enabled_) {
        JS::RootedValue ignored(cx_);
        call("detach", {}, &ignored);
    }
}

// Builds the debugger's global and runs the program in it. On false an exception may be pending,
// which enable clears.
bool ScriptDebugger::setUp() {
    // The global outlives a disable, and detach keeps the program's `scripts`, so handles the host
    // got earlier still name the same scripts after the debugger is enabled again.
    if (global_) return true;
    JS::RealmOptions options;
    // SpiderMonkey's Debugger refuses a debuggee in its own compartment, so its global cannot
    // share the instance's.
    options.creationOptions().setNewCompartmentAndZone();
    JS::RootedObject global(
        cx_, JS_NewGlobalObject(cx_, &debuggerGlobalClass, nullptr, JS::DontFireOnNewGlobalHook, options));
    if (!global) return false;
    JSAutoRealm realm(cx_, global);
    // These have to exist before the program runs: its first statement constructs a Debugger, and
    // its handlers look up hostStop and hostNewScript by name.
    if (!JS_DefineDebuggerObject(cx_, global) || !JS_DefineFunction(cx_, global, "hostStop", hostStop, 7, 0) ||
        !JS_DefineFunction(cx_, global, "hostNewScript", hostNewScript, 1, 0))
        return false;
    JS::CompileOptions compile(cx_);
    compile.setFileAndLine("debugger", 1);
    JS::SourceText<mozilla::Utf8Unit> source;
    JS::RootedValue ignored(cx_);
    // The size leaves out the closing zero of the array. Borrowed is enough because `program` has
    // static storage.
    if (!source.init(cx_, program, sizeof program - 1, JS::SourceOwnership::Borrowed) ||
        !JS::Evaluate(cx_, compile, source, &ignored))
        return false;
    // Set last: after a failure above, global_ is still null, call() keeps refusing and the next
    // enable starts from the beginning.
    global_ = global;
    return true;
}

// The result belongs to the debugger's compartment. Numbers can be read at once, but a caller that
// reads elements of an array result enters global_'s realm first, as callStack does. False means
// that the debugger has no global, an argument could not be passed, or the function threw.
bool ScriptDebugger::call(const char *name, std::initializer_list<JS::Value> args,
                          JS::MutableHandleValue result) {
    if (!global_) return false;
    JSAutoRealm realm(cx_, global_);
    JS::RootedValueVector arguments(cx_);
    for (const JS::Value &arg : args) {
        JS::RootedValue value(cx_, arg);
        // Arguments come from the caller's realm: the instance's global that enable passes becomes
        // a cross-compartment wrapper here, while numbers and booleans pass unchanged.
        if (!JS_WrapValue(cx_, &value) || !arguments.append(value)) return false;
    }
    JS::RootedObject global(cx_, global_);
    if (JS_CallFunctionName(cx_, global, name, JS::HandleValueArray(arguments), result)) return true;
    // The debugger's own failures stay out of the scripts.
    JS_ClearPendingException(cx_);
    return false;
}

// Undoes the handle's offset: handle 1 is index 0, handle 5 is index 4. There is no upper bound
// here; for an index past the end, setBreakpoint, for one, throws inside the program, call()
// answers false and perform reports a parameter error.
ZUVErr ScriptDebugger::scriptId(ZUVJavaScriptDebugScript script, double *outId) const {
    const uintptr_t handle = reinterpret_cast<uintptr_t>(script);
    if (!enabled_ || handle == 0) return ZUVPLUGIN_PARAM_ERR;
    *outId = double(handle - 1);
    return ZUVPLUGIN_NOERR;
}

// Slot 2 receives the debugger, and slot 3 receives 1 if this call switched it on or 0 if it was
// on already. Enabling twice attaches once; disabling twice does no harm and writes neither slot.
ZUVErr ScriptDebugger::enable(bool on, ZUVJavaScriptParams *b) {
    JS::RootedValue ignored(cx_);
    if (!on) {
        // The program lets go first. If that fails, enabled_ and the hooks stay as they were, so
        // both sides still agree.
        if (enabled_ && !call("detach", {}, &ignored)) return ZUVPLUGIN_SCRIPT_CONTEXT_FAILED_ERR;
        enabled_ = false;
        for (Hook &hook : hooks_)
            hook = {};
        // The program's detach has emptied its own breakpoint map; this drops the host's handlers
        // for the same words. nextBreakpoint_ is not reset, so a word from before the disable does
        // not come to mean a later breakpoint.
        breakpoints_.clear();
        scriptHook_ = nullptr;
        return ZUVPLUGIN_NOERR;
    }
    // Read before the attach below changes enabled_, for the answer in slot 3.
    const bool was = enabled_;
    if (!enabled_) {
        if (!setUp()) {
            JS_ClearPendingException(cx_);
            return ZUVPLUGIN_SCRIPT_CONTEXT_FAILED_ERR;
        }
        JS::RootedValue debuggee(cx_, JS::ObjectValue(*self_.global()));
        if (!call("attach", {debuggee}, &ignored)) return ZUVPLUGIN_SCRIPT_CONTEXT_FAILED_ERR;
        enabled_ = true;
    }
    setSlot(b, 2, this);
    setSlot(b, 3, uint64_t(was ? 0 : 1));
    return ZUVPLUGIN_NOERR;
}

// Shared by hostStop and nativeCalled. The text to throw is created after the inner realm is left,
// so it belongs to the realm of whoever called stop().
JS::Value ScriptDebugger::stop(const Hook &hook, ZUVJavaScriptDebugStop &where) {
    uint32_t answer = kZUVJavaScriptDebugContinue;
    {
        // The host works on the scripts' objects while stopped.
        JSAutoRealm realm(cx_, self_.global());
        // A counter and not a flag, because a hook may evaluate script that stops again. The
        // debugger counts as stopped until the outermost hook returns, and the throw selector is
        // accepted only in that time.
        ++stops_;
        // Time spent in the hook is not charged to the script. With Pause::debugger,
        // resumeTimeLimit also skips the bound it puts on a native's waiting, so a stop may last
        // as long as its user likes.
        self_.pauseTimeLimit(ScriptInstance::Pause::debugger);
        answer = guarded(cx_, [&] { return hook.hook(self_.entry(), &where, hook.closure) ==
                                           kZUVJavaScriptDebugContinue; })
                     ? kZUVJavaScriptDebugContinue
                     : kZUVJavaScriptDebugAbort;
        self_.resumeTimeLimit();
        --stops_;
        // An exception left over from the hook must not surface in the script being debugged. A
        // host that wants to throw uses the throw selector, which goes through throwPending_
        // below.
        JS_ClearPendingException(cx_);
    }
    if (answer == kZUVJavaScriptDebugAbort) {
        // Ending the script wins over a text to throw. The request is dropped here, or it would
        // come up at the next stop.
        throwPending_ = false;
        return JS::NullValue();
    }
    if (!throwPending_) return JS::UndefinedValue();
    throwPending_ = false;
    JSString *text = JS_NewStringCopyUTF8N(cx_, JS::UTF8Chars(throwText_.data(), throwText_.size()));
    // Without memory for the text the script is ended instead of going on as if nothing had been
    // asked.
    return text ? JS::StringValue(text) : JS::NullValue();
}

// The program's way to the host; its arguments are kind, script index, offset, line, name,
// entering and breakpoint word. It returns true on each path, so a stop without a hook answers
// undefined and the script goes on.
bool ScriptDebugger::hostStop(JSContext *cx, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    ScriptDebugger *self = debuggerOf(cx);
    if (!self || args.length() < 7) return true;
    const uint32_t kind = uint32_t(args[0].toNumber());
    const uint64_t word = uint64_t(args[6].toNumber());
    // Filled with a copy, so the hook and its closure stay usable in this call even if the host
    // clears the breakpoint or replaces the hook from inside it.
    Hook hook;
    // A breakpoint has a handler of its own, found by its word; the other kinds index hooks_, and
    // the upper bound keeps that index inside the array. The program writes kinds as plain numbers
    // (1 for a breakpoint, 5 for a function), which have to agree with the constants used here.
    if (kind == kZUVJavaScriptDebugStopBreakpoint) {
        auto found = self->breakpoints_.find(word);
        if (found != self->breakpoints_.end()) hook = found->second;
    } else if (kind <= kZUVJavaScriptDebugStopTopLevel) {
        hook = self->hooks_[kind];
    }
    if (!hook.hook) return true;
    JS::RootedValue nameValue(cx, args[4]);
    // `where` points into this string, so the name is good for the length of the hook; a host that
    // wants it longer copies it.
    const std::string name = utf8(cx, nameValue);
    // The script index becomes a handle by adding one, so index 4 is handed out as 5. The name is
    // null for a frame that is not a function call and empty for a function without a name.
    ZUVJavaScriptDebugStop where{kind,
                                 uint32_t(args[5].toNumber()),
                                 reinterpret_cast<ZUVJavaScriptDebugScript>(uintptr_t(args[1].toNumber()) + 1),
                                 uint32_t(args[2].toNumber()),
                                 uint32_t(args[3].toNumber()),
                                 nameValue.isString() ? name.c_str() : nullptr,
                                 kind == kZUVJavaScriptDebugStopBreakpoint ? word : 0};
    args.rval().set(self->stop(hook, where));
    return true;
}

// Gives the host the handle of a script that SpiderMonkey has just made. The hook has no say in
// what follows: the program gets undefined back either way.
bool ScriptDebugger::hostNewScript(JSContext *cx, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    ScriptDebugger *self = debuggerOf(cx);
    if (!self || !self->scriptHook_ || args.length() < 1) return true;
    auto script = reinterpret_cast<ZUVJavaScriptDebugScript>(uintptr_t(args[0].toNumber()) + 1);
    guarded(cx, [&] {
        self->scriptHook_(self->self_.entry(), script, self->scriptHookClosure_);
        return true;
    });
    return true;
}

// SpiderMonkey's Debugger has no frames for native functions, so its onEnterFrame does not see the
// host's natives; ScriptInstance::trampoline calls this on both sides of the native instead. The
// hook is looked up each time, so one set while the native runs can see its leaving without its
// entering.
bool ScriptDebugger::nativeCalled(JSObject *callee, bool entering) {
    const Hook hook = hooks_[kZUVJavaScriptDebugStopFunction];
    if (!enabled_ || !hook.hook) return true;
    std::string name;
    if (JSString *id = JS_GetFunctionId(JS_GetObjectFunction(callee))) {
        JS::RootedString rooted(cx_, id);
        if (JS::UniqueChars bytes = JS_EncodeStringToUTF8(cx_, rooted)) name = bytes.get();
    }
    // A native has no script, so the handle is null and offset and line are zero.
    ZUVJavaScriptDebugStop where{kZUVJavaScriptDebugStopFunction, entering ? 1u : 0u, nullptr, 0, 0,
                                 name.c_str(), 0};
    const JS::Value answer = stop(hook, where);
    if (answer.isUndefined()) return true;
    // A text becomes an ordinary error that the script can catch. The other answer left is null:
    // returning false with no exception pending ends the script, and no catch block sees it.
    if (answer.isString()) {
        JS::RootedValue text(cx_, answer);
        JS_ReportErrorUTF8(cx_, "%s", utf8(cx_, text).c_str());
    }
    return false;
}

// Evaluates in the newest frame. The program answers a status and a value: 0 for a result, 1 for
// no frame, 2 for an evaluation that was ended, 3 for a thrown value.
ZUVErr ScriptDebugger::evaluate(const char *text, ZUVJavaScriptParams *b) {
    if (!text) return ZUVPLUGIN_PARAM_ERR;
    if (!enabled_) return ZUVPLUGIN_SCRIPT_CONTEXT_FAILED_ERR;
    JSString *source = JS_NewStringCopyZ(cx_, text);
    if (!source) return ZUVPLUGIN_MEMALLOC_ERR;
    JS::RootedValue answer(cx_), status(cx_), value(cx_);
    {
        // call() enters this realm for itself and leaves it again; it is entered here for reading
        // the elements of the answer.
        JSAutoRealm realm(cx_, global_);
        if (!call("evaluate", {JS::StringValue(source)}, &answer) || !answer.isObject())
            return ZUVPLUGIN_SCRIPT_ENGINE_EVALUATE_ERR;
        JS::RootedObject pair(cx_, &answer.toObject());
        // With status 1 or 2 the array has no second element, and reading it gives undefined, not
        // a failure.
        if (!JS_GetElement(cx_, pair, 0, &status) || !JS_GetElement(cx_, pair, 1, &value)) {
            JS_ClearPendingException(cx_);
            return ZUVPLUGIN_SCRIPT_ENGINE_EVALUATE_ERR;
        }
    }
    // Done after the debugger's realm is left, so the value is wrapped for the caller's realm.
    if (!toDebuggee(cx_, &value)) {
        JS_ClearPendingException(cx_);
        return ZUVPLUGIN_SCRIPT_ENGINE_EVALUATE_ERR;
    }
    // Stored before the status is looked at: after a throw the host gets the thrown value here
    // together with the evaluation error.
    setSlot(b, 1, value.get().asRawBits());
    switch (status.toInt32()) {
    case 0:
        return ZUVPLUGIN_NOERR;
    case 1:
        return ZUVPLUGIN_NOT_FOUND_ERR;
    case 2:
        return ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
    }
    return ZUVPLUGIN_SCRIPT_ENGINE_EVALUATE_ERR;
}

// Lists the frames from the newest to the oldest. Slot 0 receives the array and slot 1 the count;
// the array and its texts are a single allocation, so they are freed together.
ZUVErr ScriptDebugger::callStack(ZUVPlugInEntry *entry, ZUVJavaScriptParams *b) {
    if (!enabled_) return ZUVPLUGIN_SCRIPT_CONTEXT_FAILED_ERR;
    std::vector<std::string> names;
    {
        JSAutoRealm realm(cx_, global_);
        JS::RootedValue answer(cx_), name(cx_);
        if (!call("frameNames", {}, &answer) || !answer.isObject()) return ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
        JS::RootedObject list(cx_, &answer.toObject());
        uint32_t length = 0;
        if (!JS::GetArrayLength(cx_, list, &length)) return ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
        for (uint32_t i = 0; i < length; ++i) {
            if (!JS_GetElement(cx_, list, i, &name)) return ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
            names.push_back(utf8(cx_, name));
        }
    }
    // One block: the pointers, then the texts they point at.
    size_t bytes = names.size() * sizeof(char *);
    // For the frames "f" and "(global)" with 8-byte pointers, that is 16 bytes of pointers, then 2
    // and 9 bytes of text with their closing zeros, 27 in all. The texts start at offsets 16 and
    // 18.
    for (const std::string &name : names)
        bytes += name.size() + 1;
    // Each name adds a pointer and a closing zero, so a size of zero means that no frame is on the
    // stack. The allocator takes a 32-bit size, so a larger list is refused before the cast could
    // cut it.
    if (bytes == 0 || bytes > UINT32_MAX) return names.empty() ? ZUVPLUGIN_NOT_FOUND_ERR : ZUVPLUGIN_MEMALLOC_ERR;
    void *block = nullptr;
    const ZUVErr err = ZUVPlugInEnginePrv_memAlloc(entry, uint32_t(bytes), &block, __FILE__, __LINE__);
    if (err != ZUVPLUGIN_NOERR) return err;
    auto **pointers = static_cast<char **>(block);
    char *text = reinterpret_cast<char *>(pointers + names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        std::memcpy(text, names[i].c_str(), names[i].size() + 1);
        pointers[i] = text;
        text += names[i].size() + 1;
    }
    setSlot(b, 0, pointers);
    setSlot(b, 1, uint32_t(names.size()));
    return ZUVPLUGIN_NOERR;
}

// True says that the selector is one of the debugger's, not that it succeeded; the outcome is in
// *outErr. What a slot holds depends on the selector.
bool ScriptDebugger::perform(ZUVPlugInEntry *entry, uint32_t selector, ZUVJavaScriptParams *b, ZUVErr *outErr) {
    ZUVErr &err = *outErr;
    err = ZUVPLUGIN_NOERR;
    JS::RootedValue answer(cx_);
    double id = 0;
    switch (selector) {
    case kZUVJavaScriptDebugEnable:
        // Both slots have to be nonzero to switch on; a zero in either switches off.
        err = enable(slot<uint32_t>(b, 0) != 0 && slot<uint32_t>(b, 1) != 0, b);
        return true;
    case kZUVJavaScriptDebugState:
        setSlot(b, 1, uint32_t((enabled_ ? kZUVJavaScriptDebugEnabled : 0) |
                               (stops_ > 0 ? kZUVJavaScriptDebugStopped : 0)));
        return true;
    case kZUVJavaScriptDebugInterruptHook:
    case kZUVJavaScriptDebugKeywordHook:
    case kZUVJavaScriptDebugThrowHook:
    case kZUVJavaScriptDebugFunctionHook:
    case kZUVJavaScriptDebugTopLevelHook: {
        // Runs in step with `selectors` below: the entry at an index gives the kind in hooks_ and
        // the name of the program's switch for the selector at that index. The throw hook, for
        // one, is at index 2 and switches "exception". A new hook needs a case label and an entry
        // in both tables, or the index runs past the end.
        static const std::pair<uint32_t, const char *> kinds[] = {
            {kZUVJavaScriptDebugStopInterrupt, "interrupt"}, {kZUVJavaScriptDebugStopKeyword, "keyword"},
            {kZUVJavaScriptDebugStopThrow, "exception"},     {kZUVJavaScriptDebugStopFunction, "call"},
            {kZUVJavaScriptDebugStopTopLevel, "toplevel"}};
        const uint32_t selectors[] = {kZUVJavaScriptDebugInterruptHook, kZUVJavaScriptDebugKeywordHook,
                                      kZUVJavaScriptDebugThrowHook, kZUVJavaScriptDebugFunctionHook,
                                      kZUVJavaScriptDebugTopLevelHook};
        const size_t index = size_t(std::find(std::begin(selectors), std::end(selectors), selector) - selectors);
        const Hook hook{slot<ZUVJavaScriptDebugHook>(b, 0), slot<void *>(b, 1)};
        // Clearing a hook while disabled succeeds, since none is set; setting one fails, since no
        // program is attached to run it.
        if (!enabled_) {
            err = hook.hook ? ZUVPLUGIN_SCRIPT_CONTEXT_FAILED_ERR : ZUVPLUGIN_NOERR;
            return true;
        }
        // The program is switched first and hooks_ follows if that worked, so a failure leaves the
        // old hook in place. Switching the interrupt hook also reaches the frames already on the
        // stack, which start or stop stepping at once.
        if (!call("setHook", {JS::StringValue(JS_NewStringCopyZ(cx_, kinds[index].second)),
                              JS::BooleanValue(hook.hook != nullptr)},
                  &answer))
            err = ZUVPLUGIN_SCRIPT_CONTEXT_FAILED_ERR;
        else
            hooks_[kinds[index].first] = hook;
        return true;
    }
    case kZUVJavaScriptDebugBreakpoint: {
        // Also refuses the call while the debugger is disabled, so the steps below can count on
        // global_.
        if ((err = scriptId(slot<ZUVJavaScriptDebugScript>(b, 1), &id)) != ZUVPLUGIN_NOERR) return true;
        const uint32_t pc = slot<uint32_t>(b, 2);
        // Slot 0 chooses between setting a breakpoint and clearing.
        if (slot<uint8_t>(b, 0)) {
            const Hook handler{slot<ZUVJavaScriptDebugHook>(b, 3), slot<void *>(b, 4)};
            if (!handler.hook) {
                err = ZUVPLUGIN_PARAM_ERR;
                return true;
            }
            // The word ties the program's breakpoint to the host's handler. Counting starts at 1,
            // so the 0 that other stops carry is not a breakpoint's word. It crosses the program
            // as a double, which is exact up to 2 to the power of 53. A failed set uses its word
            // up.
            const uint64_t word = nextBreakpoint_++;
            // SpiderMonkey throws for an offset at which no instruction starts, so a wrong pc
            // comes back as a parameter error.
            if (!call("setBreakpoint", {JS::NumberValue(id), JS::NumberValue(pc), JS::NumberValue(double(word))},
                      &answer)) {
                err = ZUVPLUGIN_PARAM_ERR;
                return true;
            }
            breakpoints_[word] = handler;
            setSlot(b, 5, word);
            return true;
        }
        JSAutoRealm realm(cx_, global_);
        // A pc of UINT32_MAX stands for the whole script and is passed as -1. The program answers
        // with the words it cleared, and the loop below drops exactly those handlers.
        if (!call("clearBreakpoints", {JS::NumberValue(id), JS::NumberValue(pc == UINT32_MAX ? -1.0 : double(pc))},
                  &answer) ||
            !answer.isObject()) {
            err = ZUVPLUGIN_PARAM_ERR;
            return true;
        }
        JS::RootedObject cleared(cx_, &answer.toObject());
        uint32_t length = 0;
        JS::RootedValue word(cx_);
        if (JS::GetArrayLength(cx_, cleared, &length))
            for (uint32_t i = 0; i < length; ++i)
                if (JS_GetElement(cx_, cleared, i, &word)) breakpoints_.erase(uint64_t(word.toNumber()));
        JS_ClearPendingException(cx_);
        return true;
    }
    case kZUVJavaScriptDebugConvert: {
        if ((err = scriptId(slot<ZUVJavaScriptDebugScript>(b, 0), &id)) != ZUVPLUGIN_NOERR) return true;
        const bool toLine = slot<uint32_t>(b, 1) != 0;
        if (!call(toLine ? "pcToLine" : "lineToPC", {JS::NumberValue(id), JS::NumberValue(slot<uint32_t>(b, 2))},
                  &answer) ||
            !answer.isNumber()) {
            err = ZUVPLUGIN_PARAM_ERR;
        } else if (answer.toNumber() < 0) {
            err = ZUVPLUGIN_NOT_FOUND_ERR;
        } else {
            setSlot(b, 3, uint32_t(answer.toNumber()));
        }
        return true;
    }
    case kZUVJavaScriptDebugScriptHooks: {
        // Slots 2 and 3 are not supported: a value there is refused, not ignored, so the host does
        // not take it for accepted.
        if (slot<uint64_t>(b, 2) || slot<uint64_t>(b, 3)) {
            err = ZUVPLUGIN_PARAM_ERR;
            return true;
        }
        auto hook = slot<ZUVJavaScriptDebugScriptHook>(b, 0);
        if (!enabled_) {
            err = hook ? ZUVPLUGIN_SCRIPT_CONTEXT_FAILED_ERR : ZUVPLUGIN_NOERR;
            return true;
        }
        if (!call("setHook", {JS::StringValue(JS_NewStringCopyZ(cx_, "newScript")), JS::BooleanValue(hook)},
                  &answer)) {
            err = ZUVPLUGIN_SCRIPT_CONTEXT_FAILED_ERR;
            return true;
        }
        // Set once the program has been switched, and hostNewScript tests scriptHook_ before it
        // calls it.
        scriptHook_ = hook;
        scriptHookClosure_ = slot<void *>(b, 1);
        return true;
    }
    case kZUVJavaScriptDebugScriptList: {
        if (!enabled_) {
            err = ZUVPLUGIN_SCRIPT_CONTEXT_FAILED_ERR;
            return true;
        }
        // Gathered here first, so that the host's block is allocated once with the right size. A
        // script listed before keeps its handle, because idOf finds its old index.
        std::vector<ZUVJavaScriptDebugScript> list;
        {
            JSAutoRealm realm(cx_, global_);
            if (!call("scriptList", {}, &answer) || !answer.isObject()) {
                err = ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
                return true;
            }
            JS::RootedObject array(cx_, &answer.toObject());
            uint32_t length = 0;
            JS::RootedValue element(cx_);
            if (!JS::GetArrayLength(cx_, array, &length)) length = 0;
            for (uint32_t i = 0; i < length; ++i)
                if (JS_GetElement(cx_, array, i, &element))
                    list.push_back(reinterpret_cast<ZUVJavaScriptDebugScript>(uintptr_t(element.toNumber()) + 1));
            JS_ClearPendingException(cx_);
        }
        // Stays null for an empty list, which is reported as a count of zero without an error.
        void *copy = nullptr;
        if (!list.empty()) {
            err = ZUVPlugInEnginePrv_memAlloc(entry, uint32_t(list.size() * sizeof list[0]), &copy, __FILE__,
                                              __LINE__);
            if (err != ZUVPLUGIN_NOERR) return true;
            std::memcpy(copy, list.data(), list.size() * sizeof list[0]);
        }
        setSlot(b, 0, copy);
        setSlot(b, 1, uint32_t(list.size()));
        return true;
    }
    case kZUVJavaScriptDebugScriptOf: {
        JSScript *script = slot<JSScript *>(b, 0);
        // stencilOf compares the pointer with those the instance made and does not read through
        // it, so a stray pointer is turned away before SpiderMonkey is asked for its file name.
        if (!enabled_ || !script || !self_.stencilOf(script)) {
            err = ZUVPLUGIN_PARAM_ERR;
            return true;
        }
        const char *file = JS_GetScriptFilename(script);
        JSString *url = JS_NewStringCopyZ(cx_, file ? file : "");
        // The JSScript and the Debugger.Script are matched by file name and first line, top-level
        // scripts only. Where several match, the program takes the last one it found.
        if (!url || !call("scriptOf", {JS::StringValue(url), JS::NumberValue(JS_GetScriptBaseLineNumber(cx_, script))},
                          &answer) ||
            !answer.isNumber() || answer.toNumber() < 0) {
            err = ZUVPLUGIN_NOT_FOUND_ERR;
            return true;
        }
        setSlot(b, 1, uintptr_t(answer.toNumber()) + 1);
        return true;
    }
    // The way back from a handle to the instance's JSScript, by the same file name and first line.
    case kZUVJavaScriptDebugScriptFor: {
        if ((err = scriptId(slot<ZUVJavaScriptDebugScript>(b, 0), &id)) != ZUVPLUGIN_NOERR) return true;
        std::string url;
        uint32_t line = 0;
        bool topLevel = false;
        {
            JSAutoRealm realm(cx_, global_);
            JS::RootedValue part(cx_);
            if (!call("describe", {JS::NumberValue(id)}, &answer) || !answer.isObject()) {
                err = ZUVPLUGIN_PARAM_ERR;
                return true;
            }
            JS::RootedObject parts(cx_, &answer.toObject());
            if (JS_GetElement(cx_, parts, 0, &part)) url = utf8(cx_, part);
            if (JS_GetElement(cx_, parts, 1, &part) && part.isNumber()) line = uint32_t(part.toNumber());
            if (JS_GetElement(cx_, parts, 2, &part)) topLevel = part.isTrue();
            JS_ClearPendingException(cx_);
        }
        // Stays the answer unless the search below finds a match.
        err = ZUVPLUGIN_NOT_FOUND_ERR;
        // A function's script has no entry of its own in the instance's list, so it has no
        // JSScript to give back.
        if (!topLevel) return true;
        const auto &scripts = self_.scripts();
        // From the newest back: when a file was compiled twice under the same name and line, the
        // later script is taken.
        for (auto it = scripts.rbegin(); it != scripts.rend(); ++it) {
            const char *file = JS_GetScriptFilename(it->get());
            if (url == (file ? file : "") && JS_GetScriptBaseLineNumber(cx_, it->get()) == line) {
                setSlot(b, 1, it->get());
                err = ZUVPLUGIN_NOERR;
                break;
            }
        }
        return true;
    }
    case kZUVJavaScriptDebugExecute:
        err = evaluate(slot<const char *>(b, 0), b);
        return true;
    case kZUVJavaScriptDebugThrow: {
        const char *text = slot<const char *>(b, 0);
        // Accepted only while a hook is running, since stop() is what picks the text up. Outside a
        // stop it would be thrown at some later, unrelated one.
        if (!text || stops_ == 0) {
            err = ZUVPLUGIN_PARAM_ERR;
            return true;
        }
        // Copied, so the host's text need not last until the hook returns and the throw happens.
        throwText_ = text;
        throwPending_ = true;
        return true;
    }
    case kZUVJavaScriptDebugCallStack:
        err = callStack(entry, b);
        return true;
    // Finds the function through the stack, so it has to be running: the program takes the newest
    // frame that has this script and a callee, and answers null if there is none.
    case kZUVJavaScriptDebugFunction: {
        if ((err = scriptId(slot<ZUVJavaScriptDebugScript>(b, 0), &id)) != ZUVPLUGIN_NOERR) return true;
        if (!call("functionOf", {JS::NumberValue(id)}, &answer)) {
            err = ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
            return true;
        }
        if (!answer.isObject()) {
            err = ZUVPLUGIN_NOT_FOUND_ERR;
            return true;
        }
        // The answer reaches this side as a wrapper from the debugger's compartment; the
        // JSFunction is on the object behind it.
        JSObject *callee = js::UncheckedUnwrap(&answer.toObject());
        JSFunction *function = JS_ObjectIsFunction(callee) ? JS_GetObjectFunction(callee) : nullptr;
        if (!function) err = ZUVPLUGIN_NOT_FOUND_ERR;
        setSlot(b, 1, function);
        return true;
    }
    }
    // Not a selector of the debugger. *outErr holds no error then, so the caller has to go by the
    // false.
    return false;
}

} // namespace zuv::javascript
