// The "JavaScript PlugIn" bundle ('SCRI'/'JASC'): JavaScript interpreters on
// SpiderMonkey 102, one per instance, each on a script thread of its own.
// Every selector's block is the 12-byte header and nine 8-byte slots.
#include "scripting/JavaScriptPlugIn/ScriptCode.h"
#include "scripting/JavaScriptPlugIn/ScriptDebugger.h"
#include "scripting/JavaScriptPlugIn/ScriptInstance.h"
#include "scripting/JavaScriptPlugIn/ScriptObjects.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <js/CompilationAndEvaluation.h>
#include <js/Conversions.h>
#include <js/SourceText.h>
#include <jsfriendapi.h>
#include <js/experimental/JSStencil.h>

#include <cstring>
#include <vector>

using namespace zuv::javascript;

namespace {

// The instance locals hold the interpreter.
ScriptInstance *interpreter(ZUVPlugInEntry *entry) {
    if (!entry || !entry->m_locals) return nullptr;
    ScriptInstance *self = nullptr;
    std::memcpy(&self, entry->m_locals, sizeof self);
    return self;
}

uint32_t creationSize(ZUVPlugInEntry *entry) {
    uint32_t size = 0;
    if (entry->m_globals) std::memcpy(&size, entry->m_globals, sizeof size);
    return size;
}

ZUVErr initInstance(ZUVPlugInEntry *entry) {
    if (!entry->m_locals) return ZUVPLUGIN_MEMALLOC_ERR;
    ZUVErr err = ZUVPLUGIN_NOERR;
    std::unique_ptr<ScriptInstance> self = ScriptInstance::create(entry, creationSize(entry), &err);
    if (!self) return err;
    ScriptInstance *raw = self.release();
    std::memcpy(entry->m_locals, &raw, sizeof raw);
    return ZUVPLUGIN_NOERR;
}

ZUVErr freeInstance(ZUVPlugInEntry *entry) {
    ScriptInstance *self = interpreter(entry);
    if (!self) return ZUVPLUGIN_NOERR;
    std::memset(entry->m_locals, 0, sizeof self);
    delete self;
    return ZUVPLUGIN_NOERR;
}

// A copy in the instance's managed memory, which the caller frees.
ZUVErr handOut(ZUVPlugInEntry *entry, const void *bytes, size_t length, void **outCopy) {
    void *copy = nullptr;
    if (length > UINT32_MAX) return ZUVPLUGIN_MEMALLOC_ERR;
    const ZUVErr err = ZUVPlugInEnginePrv_memAlloc(entry, uint32_t(length), &copy, __FILE__, __LINE__);
    if (err != ZUVPLUGIN_NOERR) return err;
    std::memcpy(copy, bytes, length);
    *outCopy = copy;
    return ZUVPLUGIN_NOERR;
}

// The string as a zero-terminated UTF-8 copy in managed memory, in the block's slot.
ZUVErr handOutText(ZUVPlugInEntry *entry, JSContext *cx, JS::HandleString text, ZUVJavaScriptParams *b,
                   unsigned textSlot) {
    if (!text) return ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
    JS::UniqueChars bytes = JS_EncodeStringToUTF8(cx, text);
    if (!bytes) return ZUVPLUGIN_MEMALLOC_ERR;
    void *copy = nullptr;
    const ZUVErr err = handOut(entry, bytes.get(), std::strlen(bytes.get()) + 1, &copy);
    if (err == ZUVPLUGIN_NOERR) setSlot(b, textSlot, copy);
    return err;
}

size_t textLength(const char *text, uint32_t length) {
    return length ? length : std::strlen(text);
}

ZUVErr encode(ScriptInstance &self, ZUVPlugInEntry *entry, JSScript *script, ZUVJavaScriptParams *b,
              unsigned bytesSlot, unsigned lengthSlot) {
    JS::Stencil *stencil = self.stencilOf(script);
    if (!stencil) return ZUVPLUGIN_PARAM_ERR;
    std::vector<uint8_t> code;
    ZUVErr err = encodeCode(self.context(), stencil, &code);
    if (err != ZUVPLUGIN_NOERR) return err;
    void *copy = nullptr;
    err = handOut(entry, code.data(), code.size(), &copy);
    if (err != ZUVPLUGIN_NOERR) return err;
    setSlot(b, bytesSlot, copy);
    setSlot(b, lengthSlot, uint32_t(code.size()));
    return ZUVPLUGIN_NOERR;
}

ZUVErr decode(ScriptInstance &self, const uint8_t *bytes, size_t available, ZUVJavaScriptParams *b,
              unsigned scriptSlot) {
    RefPtr<JS::Stencil> stencil;
    const ZUVErr err = decodeCode(self.context(), bytes, available, &stencil);
    if (err != ZUVPLUGIN_NOERR) return err;
    JSScript *script = self.instantiate(std::move(stencil));
    if (!script) return ZUVPLUGIN_SCRIPT_ENGINE_COMPILE_ERR;
    setSlot(b, scriptSlot, script);
    return ZUVPLUGIN_NOERR;
}

JS::Value argumentValue(JSContext *cx, const ZUVJavaScriptArgument &a, bool *ok) {
    *ok = true;
    switch (a.m_type) {
    case kZUVJavaScriptArgString: {
        const auto *text = reinterpret_cast<const char *>(uintptr_t(a.m_value));
        if (!text) return JS::NullValue();
        JSString *s = JS_NewStringCopyUTF8N(cx, JS::UTF8Chars(text, a.m_length));
        if (!s) *ok = false;
        return s ? JS::StringValue(s) : JS::UndefinedValue();
    }
    case kZUVJavaScriptArgPointer:
        return JS::NumberValue(double(a.m_value));
    case kZUVJavaScriptArgInt32: {
        int32_t v;
        std::memcpy(&v, &a.m_value, sizeof v);
        return JS::Int32Value(v);
    }
    case kZUVJavaScriptArgDouble: {
        double v;
        std::memcpy(&v, &a.m_value, sizeof v);
        return JS::DoubleValue(v);
    }
    case kZUVJavaScriptArgBool: {
        uint8_t v;
        std::memcpy(&v, &a.m_value, sizeof v);
        return JS::BooleanValue(v != 0);
    }
    case kZUVJavaScriptArgValue:
        return JS::Value::fromRawBits(a.m_value);
    }
    *ok = false;
    return JS::UndefinedValue();
}

// 'jsed' and 'jsej': this, function, argument count, arguments; result in slot 4.
ZUVErr callDirect(ScriptInstance &self, ZUVJavaScriptParams *b, bool typed) {
    JSContext *cx = self.context();
    JS::RootedObject thisObject(cx, slot<JSObject *>(b, 0));
    if (!thisObject) thisObject = self.global();
    JS::RootedValue function(cx, JS::Value::fromRawBits(slot<uint64_t>(b, 1)));
    const uint32_t argc = slot<uint32_t>(b, 2);
    const void *argv = slot<const void *>(b, 3);
    if (argc && !argv) return ZUVPLUGIN_PARAM_ERR;
    JS::RootedValueVector args(cx);
    for (uint32_t i = 0; i < argc; ++i) {
        JS::Value value;
        if (typed) {
            ZUVJavaScriptArgument a;
            std::memcpy(&a, static_cast<const ZUVJavaScriptArgument *>(argv) + i, sizeof a);
            bool ok = false;
            value = argumentValue(cx, a, &ok);
            if (!ok)
                return JS_IsExceptionPending(cx) ? ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR : ZUVPLUGIN_PARAM_ERR;
        } else {
            uint64_t bits;
            std::memcpy(&bits, static_cast<const uint64_t *>(argv) + i, sizeof bits);
            value = JS::Value::fromRawBits(bits);
        }
        if (!args.append(value)) return ZUVPLUGIN_MEMALLOC_ERR;
    }
    JS::RootedValue result(cx);
    const bool ok = JS_CallFunctionValue(cx, thisObject, function, JS::HandleValueArray(args), &result);
    setSlot(b, 4, ok ? result.get().asRawBits() : kZUVJavaScriptValueUndefined);
    return ok ? ZUVPLUGIN_NOERR : ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
}

// The selectors that run on the script thread.
ZUVErr perform(ScriptInstance &self, ZUVPlugInEntry *entry, uint32_t selector, ZUVJavaScriptParams *b) {
    JSContext *cx = self.context();
    switch (selector) {
    case kZUVJavaScriptEvaluate: {
        setSlot(b, 4, kZUVJavaScriptValueUndefined);
        const char *text = slot<const char *>(b, 0);
        if (!text) return ZUVPLUGIN_PARAM_ERR;
        const char *filename = slot<const char *>(b, 2);
        JS::CompileOptions options(cx);
        options.setFileAndLine(filename ? filename : "", unsigned(std::max(slot<int32_t>(b, 3), 0)));
        JS::SourceText<mozilla::Utf8Unit> source;
        if (!source.init(cx, text, textLength(text, slot<uint32_t>(b, 1)), JS::SourceOwnership::Borrowed))
            return ZUVPLUGIN_MEMALLOC_ERR;
        JS::RootedValue result(cx);
        if (!JS::Evaluate(cx, options, source, &result)) return ZUVPLUGIN_SCRIPT_ENGINE_EVALUATE_ERR;
        setSlot(b, 4, result.get().asRawBits());
        return ZUVPLUGIN_NOERR;
    }
    case kZUVJavaScriptCompile: {
        const char *text = slot<const char *>(b, 0);
        if (!text) return ZUVPLUGIN_PARAM_ERR;
        JSScript *script = self.compile(text, textLength(text, slot<uint32_t>(b, 1)),
                                        slot<const char *>(b, 2), slot<int32_t>(b, 3));
        setSlot(b, 4, script);
        return script ? ZUVPLUGIN_NOERR : ZUVPLUGIN_SCRIPT_ENGINE_COMPILE_ERR;
    }
    case kZUVJavaScriptExecute: {
        setSlot(b, 1, kZUVJavaScriptValueUndefined);
        JS::RootedScript script(cx, slot<JSScript *>(b, 0));
        if (!script || !self.stencilOf(script)) return ZUVPLUGIN_PARAM_ERR;
        JS::RootedValue result(cx);
        if (!JS_ExecuteScript(cx, script, &result)) return ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
        setSlot(b, 1, result.get().asRawBits());
        return ZUVPLUGIN_NOERR;
    }
    case kZUVJavaScriptScriptToBytecode:
        return encode(self, entry, slot<JSScript *>(b, 0), b, 1, 2);
    case kZUVJavaScriptBytecodeToScript:
        return decode(self, slot<const uint8_t *>(b, 0), slot<uint32_t>(b, 1), b, 2);
    case kZUVJavaScriptScriptToCompiledCode: {
        // The script's text (zero-terminated) and its file name (or null).
        const char *text = slot<const char *>(b, 0);
        if (!text) return ZUVPLUGIN_PARAM_ERR;
        JSScript *script = self.compile(text, std::strlen(text), slot<const char *>(b, 1), 1);
        if (!script) return ZUVPLUGIN_SCRIPT_ENGINE_COMPILE_ERR;
        return encode(self, entry, script, b, 2, 3);
    }
    case kZUVJavaScriptCompiledCodeToScript:
        return decode(self, slot<const uint8_t *>(b, 0), SIZE_MAX, b, 1);
    case kZUVJavaScriptCollectGarbage:
        JS_GC(cx);
        return ZUVPLUGIN_NOERR;
    case kZUVJavaScriptValueToString: {
        JS::RootedValue value(cx, JS::Value::fromRawBits(slot<uint64_t>(b, 0)));
        JS::RootedString text(cx, JS::ToString(cx, value));
        return handOutText(entry, cx, text, b, 2);
    }
    case kZUVJavaScriptExecuteFunction: {
        setSlot(b, 4, kZUVJavaScriptValueUndefined);
        const char *name = slot<const char *>(b, 0);
        if (!name) return ZUVPLUGIN_PARAM_ERR;
        JS::RootedValueVector args(cx);
        if (const char *text = slot<const char *>(b, 2)) {
            JSString *s = JS_NewStringCopyUTF8N(cx, JS::UTF8Chars(text, slot<uint32_t>(b, 3)));
            if (!s || !args.append(JS::StringValue(s))) return ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
        }
        JS::RootedObject global(cx, self.global());
        JS::RootedValue result(cx);
        if (!JS_CallFunctionName(cx, global, name, JS::HandleValueArray(args), &result))
            return ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
        setSlot(b, 4, result.get().asRawBits());
        return ZUVPLUGIN_NOERR;
    }
    case kZUVJavaScriptExecuteFunctionDirect:
        return callDirect(self, b, true);
    case kZUVJavaScriptExecuteFunctionWithValues:
        return callDirect(self, b, false);
    case kZUVJavaScriptFunctionExists: {
        const char *name = slot<const char *>(b, 0);
        if (!name) return ZUVPLUGIN_PARAM_ERR;
        JS::RootedObject object(cx, slot<JSObject *>(b, 1));
        if (!object) object = self.global();
        JS::RootedValue value(cx);
        if (!JS_GetProperty(cx, object, name, &value)) return ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
        const bool found = value.isObject() && JS_ObjectIsFunction(&value.toObject());
        setSlot(b, 2, uint8_t(found ? 1 : 0));
        setSlot(b, 3, found ? value.get().asRawBits() : uint64_t(0));
        return ZUVPLUGIN_NOERR;
    }
    case kZUVJavaScriptDefineNative: {
        const char *name = slot<const char *>(b, 0);
        auto native = slot<ZUVJavaScriptNative>(b, 1);
        if (!name || !native) return ZUVPLUGIN_PARAM_ERR;
        return self.defineNative(name, native) ? ZUVPLUGIN_NOERR : ZUVPLUGIN_SCRIPT_ENGINE_EXECUTE_ERR;
    }
    case kZUVJavaScriptSetErrorCallback:
        self.setErrorCallback(slot<ZUVJavaScriptErrorCallback>(b, 0));
        return ZUVPLUGIN_NOERR;
    case kZUVJavaScriptSetUserData:
        self.setUserData(slot<void *>(b, 0));
        return ZUVPLUGIN_NOERR;
    case kZUVJavaScriptRoot: {
        auto *value = slot<JS::Value *>(b, 0);
        if (!value) return ZUVPLUGIN_PARAM_ERR;
        if (slot<uint32_t>(b, 2) == 0) {
            js::RemoveRawValueRoot(cx, value);
            return ZUVPLUGIN_NOERR;
        }
        const char *name = slot<const char *>(b, 1);
        return js::AddRawValueRoot(cx, value, name ? name : "host value") ? ZUVPLUGIN_NOERR
                                                                          : ZUVPLUGIN_MEMALLOC_ERR;
    }
    case kZUVJavaScriptAddPath: {
        const char *path = slot<const char *>(b, 0);
        if (!path || !*path) return ZUVPLUGIN_PARAM_ERR;
        self.addPath(path);
        return ZUVPLUGIN_NOERR;
    }
    case kZUVJavaScriptPerform: {
        auto function = slot<ZUVJavaScriptPerformFunction>(b, 0);
        return function ? function(slot<void *>(b, 1)) : ZUVPLUGIN_PARAM_ERR;
    }
    case kZUVJavaScriptDebugGetContext: {
        ScriptDebugger *debugger = self.debugger();
        uint32_t state = 0;
        ZUVJavaScriptParams probe{};
        if (debugger) debugger->perform(entry, kZUVJavaScriptDebugState, &probe, &state);
        setSlot(b, 0, slot<uint32_t>(&probe, 1) & kZUVJavaScriptDebugEnabled ? debugger : nullptr);
        return ZUVPLUGIN_NOERR;
    }
    case kZUVJavaScriptDebugDecompileScript: {
        JS::RootedScript script(cx, slot<JSScript *>(b, 0));
        if (!script || !self.stencilOf(script)) return ZUVPLUGIN_PARAM_ERR;
        JS::RootedString text(cx, JS_DecompileScript(cx, script));
        return handOutText(entry, cx, text, b, 1);
    }
    case kZUVJavaScriptDebugDecompileFunction: {
        JS::RootedFunction function(cx, slot<JSFunction *>(b, 0));
        if (!function) return ZUVPLUGIN_PARAM_ERR;
        JS::RootedString text(cx, JS_DecompileFunction(cx, function));
        return handOutText(entry, cx, text, b, 1);
    }
    case kZUVJavaScriptDebugDisassemble:
        // SpiderMonkey disassembles in its debug builds only.
        return ZUVPLUGIN_SCRIPT_ENGINE_DECOMPILE_ERR;
    }
    ZUVErr err = ZUVPLUGIN_PARAM_ERR;
    if (performObjectSelector(self, selector, b, &err)) return err;
    if (self.makeDebugger().perform(entry, selector, b, &err)) return err;
    return ZUVPLUGIN_PARAM_ERR;
}

#define ZUVJS_SLOT(code, name, type, direction)                                                              \
    ZUVPLUGIN_PARAM(ZUV_FOURCC code, name, type, 8, direction, nullptr)
// A slot whose first four bytes (or first byte) hold the value.
#define ZUVJS_SMALL(code, name, direction) ZUVJS_SLOT(code, name, kZUVPlugInVarArray, direction)
// The unused rest of the nine slots after n used ones.
#define ZUVJS_REST(n)                                                                                        \
    ZUVPLUGIN_PARAM(ZUV_FOURCC('p', 'a', 'd', ' '), "m_unused", kZUVPlugInVarArray,                          \
                    sizeof(ZUVJavaScriptParams::m_slot) - 8 * (n), 0, nullptr)
#define ZUVJS_TEXT_IN ZUVJS_SLOT(('t', 'e', 'x', 't'), "m_text", kZUVPlugInVarString, 0)
#define ZUVJS_LENGTH_IN ZUVJS_SMALL(('l', 'e', 'n', 'g'), "m_length", 0)
#define ZUVJS_FILE_IN ZUVJS_SLOT(('f', 'i', 'l', 'e'), "m_filename", kZUVPlugInVarString, 0)
#define ZUVJS_LINE_IN ZUVJS_SMALL(('l', 'i', 'n', 'e'), "m_line", 0)
#define ZUVJS_VALUE_OUT ZUVJS_SLOT(('r', 's', 'l', 't'), "m_result", kZUVPlugInVarInt64, 1)
#define ZUVJS_SCRIPT(direction) ZUVJS_SLOT(('s', 'c', 'p', 't'), "m_script", kZUVPlugInVarPointer, direction)
#define ZUVJS_BYTES(direction) ZUVJS_SLOT(('b', 'y', 't', 'e'), "m_bytes", kZUVPlugInVarPointer, direction)
#define ZUVJS_COUNT(direction) ZUVJS_SMALL(('c', 'o', 'u', 'n'), "m_count", direction)
#define ZUVJS_NAME_IN ZUVJS_SLOT(('n', 'a', 'm', 'e'), "m_name", kZUVPlugInVarString, 0)
#define ZUVJS_OBJECT_IN ZUVJS_SLOT(('o', 'b', 'j', 'c'), "m_object", kZUVPlugInVarPointer, 0)

ZUVPlugInParamDesc evaluateParams[] = {ZUVJS_TEXT_IN,   ZUVJS_LENGTH_IN, ZUVJS_FILE_IN,       ZUVJS_LINE_IN,
                                       ZUVJS_VALUE_OUT, ZUVJS_REST(5),   ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc compileParams[] = {ZUVJS_TEXT_IN,   ZUVJS_LENGTH_IN, ZUVJS_FILE_IN,       ZUVJS_LINE_IN,
                                      ZUVJS_SCRIPT(1), ZUVJS_REST(5),   ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc executeParams[] = {ZUVJS_SCRIPT(0), ZUVJS_VALUE_OUT, ZUVJS_REST(2), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc toBytecodeParams[] = {ZUVJS_SCRIPT(0), ZUVJS_BYTES(1), ZUVJS_COUNT(1), ZUVJS_REST(3),
                                         ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc fromBytecodeParams[] = {ZUVJS_BYTES(0), ZUVJS_COUNT(0), ZUVJS_SCRIPT(1), ZUVJS_REST(3),
                                           ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc toCompiledParams[] = {ZUVJS_TEXT_IN,  ZUVJS_FILE_IN, ZUVJS_BYTES(1),
                                         ZUVJS_COUNT(1), ZUVJS_REST(4), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc fromCompiledParams[] = {ZUVJS_BYTES(0), ZUVJS_SCRIPT(1), ZUVJS_REST(2),
                                           ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc noParams[] = {ZUVJS_REST(0), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc contextParams[] = {ZUVJS_SLOT(('j', 's', 'c', 'x'), "m_context", kZUVPlugInVarPointer, 1),
                                      ZUVJS_REST(1), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc toStringParams[] = {ZUVJS_SLOT(('v', 'a', 'l', 'u'), "m_value", kZUVPlugInVarInt64, 0),
                                       ZUVJS_SLOT(('z', 'e', 'r', 'o'), "m_zero", kZUVPlugInVarPointer, 0),
                                       ZUVJS_SLOT(('t', 'e', 'x', 't'), "m_text", kZUVPlugInVarString, 1),
                                       ZUVJS_REST(3), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc functionParams[] = {ZUVJS_NAME_IN,
                                       ZUVJS_OBJECT_IN,
                                       ZUVJS_SLOT(('a', 'r', 'g', 's'), "m_argument", kZUVPlugInVarString, 0),
                                       ZUVJS_LENGTH_IN,
                                       ZUVJS_VALUE_OUT,
                                       ZUVJS_REST(5),
                                       ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc directParams[] = {ZUVJS_OBJECT_IN,
                                     ZUVJS_SLOT(('f', 'u', 'n', 'c'), "m_function", kZUVPlugInVarInt64, 0),
                                     ZUVJS_SMALL(('a', 'r', 'g', 'c'), "m_argc", 0),
                                     ZUVJS_SLOT(('a', 'r', 'g', 'v'), "m_argv", kZUVPlugInVarPointer, 0),
                                     ZUVJS_VALUE_OUT,
                                     ZUVJS_REST(5),
                                     ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc existsParams[] = {ZUVJS_NAME_IN,
                                     ZUVJS_OBJECT_IN,
                                     ZUVJS_SMALL(('f', 'n', 'd', ' '), "m_found", 1),
                                     ZUVJS_SLOT(('f', 'u', 'n', 'c'), "m_function", kZUVPlugInVarInt64, 1),
                                     ZUVJS_REST(4),
                                     ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc defineParams[] = {ZUVJS_NAME_IN,
                                     ZUVJS_SLOT(('n', 'a', 't', 'v'), "m_native", kZUVPlugInVarPointer, 0),
                                     ZUVJS_REST(2), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc callbackParams[] = {
    ZUVJS_SLOT(('c', 'l', 'b', 'k'), "m_callback", kZUVPlugInVarPointer, 0), ZUVJS_REST(1),
    ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc userDataParams[] = {
    ZUVJS_SLOT(('u', 's', 'e', 'r'), "m_userData", kZUVPlugInVarPointer, 0), ZUVJS_REST(1),
    ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc timeLimitParams[] = {ZUVJS_SMALL(('m', 's', 'e', 'c'), "m_milliseconds", 0), ZUVJS_REST(1),
                                        ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc pauseParams[] = {ZUVJS_SMALL(('f', 'l', 'a', 'g'), "m_pause", 0),
                                    ZUVJS_SLOT(('l', 'e', 'f', 't'), "m_remaining", kZUVPlugInVarInt64, 1),
                                    ZUVJS_REST(2), ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc lockParams[] = {ZUVJS_SMALL(('f', 'l', 'a', 'g'), "m_lock", 0), ZUVJS_REST(1),
                                   ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc rootParams[] = {ZUVJS_SLOT(('v', 'a', 'l', 'p'), "m_value", kZUVPlugInVarPointer, 0),
                                   ZUVJS_NAME_IN, ZUVJS_SMALL(('f', 'l', 'a', 'g'), "m_add", 0),
                                   ZUVJS_REST(3), ZUVPLUGIN_PARAMS_END};
// The selectors whose slots are listed in the facade's header.
ZUVPlugInParamDesc slotsParams[] = {ZUVPLUGIN_PARAM(ZUV_FOURCC('s', 'l', 't', 's'), "m_slots",
                                                    kZUVPlugInVarArray, sizeof(ZUVJavaScriptParams::m_slot),
                                                    2, nullptr),
                                    ZUVPLUGIN_PARAMS_END};
ZUVPlugInParamDesc pathParams[] = {ZUVJS_SLOT(('p', 'a', 't', 'h'), "m_path", kZUVPlugInVarString, 0),
                                   ZUVJS_REST(1), ZUVPLUGIN_PARAMS_END};

// A selector of the script table, on the instance's interpreter.
ZUVErr answerScriptSelector(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    ScriptInstance *self = interpreter(entry);
    if (!self) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    auto *b = reinterpret_cast<ZUVJavaScriptParams *>(params);
    switch (selector) {
    case kZUVJavaScriptGetContext:
        setSlot(b, 0, self->context());
        return ZUVPLUGIN_NOERR;
    case kZUVJavaScriptLock:
        return self->lock(slot<uint32_t>(b, 0) != 0);
    case kZUVJavaScriptTimeLimit:
        // Not queued behind the running call: a limit is set while a script may be running away.
        self->setTimeLimit(slot<uint32_t>(b, 0));
        return ZUVPLUGIN_NOERR;
    case kZUVJavaScriptStop:
        // Not queued either: it ends the running call.
        self->stop();
        return ZUVPLUGIN_NOERR;
    case kZUVJavaScriptPauseTimeLimit:
        // A native's own call: queued from another thread, it would wait behind the native.
        if (!self->onScriptThread()) return ZUVPLUGIN_INVALID_CALLER_ERR;
        if (const uint32_t flag = slot<uint32_t>(b, 0); flag == 1) self->pauseTimeLimit();
        else if (flag == 0) self->resumeTimeLimit();
        setSlot(b, 1, self->timeLimitRemaining());
        return ZUVPLUGIN_NOERR;
    }
    return self->perform([&] { return perform(*self, entry, selector, b); });
}

const zuv::plugin::Route kRoutes[] = {
    {kZUVPlugInSelectorInitInstance, zuv::plugin::onEntry<initInstance>},
    {kZUVPlugInSelectorFreeInstance, zuv::plugin::onEntry<freeInstance>},
};

} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    kZUVJavaScriptPlugInType,
    kZUVJavaScriptPlugInSubType,
    0,
    8, // globals: the creation size in the first word
    8, // locals: the interpreter
    {0x3D, 0x5B, 0x0E, 0x2A, 0x71, 0xC8, 0x4F, 0x21, 0x9B, 0x6E, 0x52, 0xA4, 0x18, 0xD7, 0x3C, 0x90},
    ZUVJAVASCRIPT_PLUGIN_NAME,
    "JavaScript interpreters on SpiderMonkey",
    nullptr,
};

// Every block is the nine slots.
#define ZUVJS_ROW(selector, name, params)                                                                    \
    ZUVPLUGIN_ROW(selector, name, params, decltype(ZUVJavaScriptParams::m_slot), nullptr)
ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVJS_ROW(kZUVJavaScriptEvaluate, "evaluateScript", evaluateParams),
    ZUVJS_ROW(kZUVJavaScriptCompile, "compileScript", compileParams),
    ZUVJS_ROW(kZUVJavaScriptExecute, "executeScript", executeParams),
    ZUVJS_ROW(kZUVJavaScriptScriptToBytecode, "scriptToBytecode", toBytecodeParams),
    ZUVJS_ROW(kZUVJavaScriptBytecodeToScript, "bytecodeToScript", fromBytecodeParams),
    ZUVJS_ROW(kZUVJavaScriptScriptToCompiledCode, "scriptToCompiledCode", toCompiledParams),
    ZUVJS_ROW(kZUVJavaScriptCompiledCodeToScript, "compiledCodeToScript", fromCompiledParams),
    ZUVJS_ROW(kZUVJavaScriptCollectGarbage, "garbageCollect", noParams),
    ZUVJS_ROW(kZUVJavaScriptGetContext, "getContext", contextParams),
    ZUVJS_ROW(kZUVJavaScriptValueToString, "valueToString", toStringParams),
    ZUVJS_ROW(kZUVJavaScriptExecuteFunction, "executeFunction", functionParams),
    ZUVJS_ROW(kZUVJavaScriptExecuteFunctionDirect, "executeFunctionDirect", directParams),
    ZUVJS_ROW(kZUVJavaScriptExecuteFunctionWithValues, "executeFunctionWithValues", directParams),
    ZUVJS_ROW(kZUVJavaScriptFunctionExists, "functionExists", existsParams),
    ZUVJS_ROW(kZUVJavaScriptDefineNative, "defineNativeFunction", defineParams),
    ZUVJS_ROW(kZUVJavaScriptSetErrorCallback, "setErrorCallback", callbackParams),
    ZUVJS_ROW(kZUVJavaScriptSetUserData, "setUserData", userDataParams),
    ZUVJS_ROW(kZUVJavaScriptLock, "lock", lockParams),
    ZUVJS_ROW(kZUVJavaScriptTimeLimit, "setTimeLimit", timeLimitParams),
    ZUVJS_ROW(kZUVJavaScriptStop, "stop", noParams),
    ZUVJS_ROW(kZUVJavaScriptPauseTimeLimit, "pauseTimeLimit", pauseParams),
    ZUVJS_ROW(kZUVJavaScriptAddPath, "addPath", pathParams),
    ZUVJS_ROW(kZUVJavaScriptRoot, "root", rootParams),
    ZUVJS_ROW(kZUVJavaScriptPerform, "perform", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptInitClass, "initClass", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptIsClassInitialized, "isClassInitialized", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptDefineClassFunction, "defineNativeFunctionOnClassPrototype", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptGetClassOfObject, "getClassOfObject", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptNewObject, "newObject", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptNewArray, "newArrayObject", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptSetObjectPrivate, "setObjectPrivate", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptGetObjectPrivate, "getObjectPrivate", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptDateMsec, "getDateObjectMsec", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptDefineProperty, "defineProperty", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptGetProperty, "getPropertyValue", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptDeleteProperty, "deleteProperty", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptThrow, "throwException", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptValueToPlist, "createPlistFromJSValue", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptPlistToValue, "createJSValueFromPlist", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptDebugGetContext, "getDebugContext", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptDebugEnable, "enableDebugging", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptDebugState, "getDebugState", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptDebugBreakpoint, "setBreakpoint", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptDebugScriptHooks, "setScriptHooks", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptDebugScriptList, "copyScriptList", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptDebugDecompileScript, "decompileScript", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptDebugDecompileFunction, "decompileFunction", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptDebugDisassemble, "disassembleScript", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptDebugInterruptHook, "setInterruptHook", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptDebugKeywordHook, "setDebuggerKeywordHook", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptDebugThrowHook, "setThrowHook", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptDebugFunctionHook, "setFunctionHook", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptDebugTopLevelHook, "setTopLevelHook", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptDebugExecute, "executeWhileDebugging", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptDebugThrow, "throwWhileDebugging", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptDebugCallStack, "copyCallStackNames", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptDebugFunction, "getJSFunction", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptDebugConvert, "convertLineAndPC", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptDebugScriptOf, "getDebugScript", slotsParams),
    ZUVJS_ROW(kZUVJavaScriptDebugScriptFor, "getJSScript", slotsParams),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return zuv::plugin::dispatch(kRoutes, answerScriptSelector, entry, selector, params);
}

} // extern "C"
