// The facade over the script plug-in: one parameter block, one selector.
#include "scripting/ZUVJavaScriptAPI.h"
#include "scripting/ZUVJavaScriptBlock.h"
#include "platform/base/ZUVUserDefaults.h"

#include <jsapi.h>
#include <jsfriendapi.h>
#include <js/CallArgs.h>

#include <algorithm>
#include <cstring>
#include <mutex>

using zuv::javascript::Block;
using zuv::javascript::setSlot;
using zuv::javascript::slot;

// These are raw 64-bit JS::Value encodings as SpiderMonkey uses them on 64-bit targets: the type
// tag fills the top 17 bits and the payload sits below it. Undefined is tag 0x1FFF3 shifted left
// by 47, which gives 0xFFF9800000000000.
const ZUVJavaScriptValue kZUVJavaScriptValueUndefined = 0xFFF9800000000000ull;
// Tag 0x1FFF2 shifted left by 47 with payload 0. Calls that yield a value store this when the
// instance is null, while valueCall stores undefined when the plug-in reports an error.
const ZUVJavaScriptValue kZUVJavaScriptValueFalse = 0xFFF9000000000000ull;

namespace {

// Saving, writing and restoring the creation size is one step for the whole process.
std::mutex &creationSizeLock() {
    // A function-local static is built on first use, and C++ makes that step thread-safe, so the
    // lock is ready even if another static initializer needs it early.
    static std::mutex lock;
    return lock;
}

// A null engine and a failed lookup both come back as null, so callers need only one test.
ZUVPlugInEntry *findPlugIn(ZUVPlugInEngine *engine) {
    ZUVPlugInEntry *plugIn = nullptr;
    if (!engine ||
        ZUVPlugInEngine_findPlugInByName(engine, ZUVJAVASCRIPT_PLUGIN_NAME, &plugIn) != ZUVPLUGIN_NOERR)
        return nullptr;
    return plugIn;
}

// The engine's error code is dropped here: callers of both public create functions see only null.
ZUVPlugInEntry *create(ZUVPlugInEngine *engine, ZUVPlugInEntry *plugIn) {
    ZUVPlugInEntry *instance = nullptr;
    if (ZUVPlugInEngine_createPlugInInstance(engine, plugIn, &instance) != ZUVPLUGIN_NOERR) return nullptr;
    return instance;
}

// A value result: the block's slot on success, undefined on failure.
ZUVErr valueCall(ZUVPlugInEntry *instance, uint32_t selector, Block &b, unsigned resultSlot,
                 ZUVJavaScriptValue *outValue) {
    // Arguments must already be in the block, since the selector reads and writes the same slots.
    const ZUVErr err = b.call(instance, selector);
    // The result slot is read only after success, so a failed call can't pass leftover slot
    // contents off as a script value. A null outValue just skips the store.
    if (outValue)
        *outValue = err == ZUVPLUGIN_NOERR ? slot<uint64_t>(&b, resultSlot) : kZUVJavaScriptValueUndefined;
    return err;
}

// Carries the caller's callback and context through the dispatcher's single context pointer. It
// lives on the heap and has one owner at a time: executeScriptAsync until the dispatch succeeds,
// then runCompletion.
struct AsyncCompletion {
    ZUVJavaScriptCompletion completion;
    void *context;
};

// Adapts the engine's generic completion signature to the script one. Slot 1 is where the execute
// selector leaves its value, the same slot executeScript2 reads. It is passed on whatever the
// result is, so a completion should look at the result before using the value.
void runCompletion(void *context, ZUVPlugInEntry *instance, ZUVPlugInParams *params, ZUVErr result) {
    auto *wrapper = static_cast<AsyncCompletion *>(context);
    const auto *block = reinterpret_cast<const ZUVJavaScriptParams *>(params);
    wrapper->completion(wrapper->context, instance, slot<uint64_t>(block, 1), result);
    // Freed only after the callback returns, because the call above still reads both fields. One
    // wrapper therefore serves exactly one completion.
    delete wrapper;
}

} // namespace

// Script values cross this API as plain 64-bit integers, so the build must stop on a target where
// JS::Value has another size.
static_assert(sizeof(JS::Value) == sizeof(ZUVJavaScriptValue));

extern "C" {

ZUVPlugInEntry *ZUVJavaScript_createInstance(ZUVPlugInEngine *engine) {
    ZUVPlugInEntry *plugIn = findPlugIn(engine);
    return plugIn ? create(engine, plugIn) : nullptr;
}

// The creation call has no size parameter, so the size travels through the first four bytes of the
// plug-in's globals, which are overwritten for the length of one creation and then put back.
ZUVPlugInEntry *ZUVJavaScript_createInstanceWithSize(ZUVPlugInEngine *engine, uint32_t size) {
    ZUVPlugInEntry *plugIn = findPlugIn(engine);
    if (!plugIn) return nullptr;
    // Held from the save to the restore. Without it, with 8 stored, one call could write 16, a
    // second could save that 16 as the original, and the later restore would leave 16 behind for
    // good.
    std::lock_guard lock(creationSizeLock());
    // With no globals there is nowhere to put the size, so it is ignored and the instance is
    // created as createInstance would do it.
    if (!plugIn->m_globals) return create(engine, plugIn);
    uint32_t saved = 0;
    std::memcpy(&saved, plugIn->m_globals, sizeof saved);
    std::memcpy(plugIn->m_globals, &size, sizeof size);
    ZUVPlugInEntry *instance = create(engine, plugIn);
    // Runs whether or not the creation succeeded, since create reports failure as null and doesn't
    // leave early.
    std::memcpy(plugIn->m_globals, &saved, sizeof saved);
    return instance;
}

// The engine's check answers 0 for a match, so the result is turned round into 1 for yes and 0 for
// no. A null entry counts as no.
int32_t ZUVJavaScript_isInstance(ZUVPlugInEntry *entry) {
    return entry && ZUVPlugInEngine_isScriptingPlugInOfSubType(entry, kZUVJavaScriptPlugInSubType) == 0 ? 1
                                                                                                        : 0;
}

JSContext *ZUVJavaScript_getContext(ZUVPlugInEntry *instance) {
    if (!instance) return nullptr;
    Block b;
    if (b.call(instance, kZUVJavaScriptGetContext) != ZUVPLUGIN_NOERR) return nullptr;
    return slot<JSContext *>(&b, 0);
}

// The context's private pointer is read as an array of pointers, with the instance at index 1 and
// the user data at index 5. Both getters depend on that layout, so it must change here and where
// the record is filled in together. A context without a private pointer gives null.
ZUVPlugInEntry *ZUVJavaScript_getInstance(JSContext *context) {
    auto *record = context ? static_cast<void **>(JS_GetContextPrivate(context)) : nullptr;
    return record ? static_cast<ZUVPlugInEntry *>(record[1]) : nullptr;
}

// Reads the record directly instead of sending a selector, so a native function can call it with
// only its context at hand.
void *ZUVJavaScript_getUserData(JSContext *context) {
    auto *record = context ? static_cast<void **>(JS_GetContextPrivate(context)) : nullptr;
    return record ? record[5] : nullptr;
}

const char *ZUVJavaScript_getCalleeName(JSContext *context, JS::Value *argv) {
    if (!context || !argv) return nullptr;
    // SpiderMonkey lays out a native call as callee, this, then arguments, so the callee is two
    // places before the first argument. argv must be the array from the call itself, not a copy.
    // The return value shares the callee's place, so ask for the name before storing a result.
    const JS::Value callee = argv[-2];
    if (!callee.isObject()) return nullptr;
    JSObject *object = &callee.toObject();
    // Callable objects such as proxies aren't JSFunctions, and JS_GetObjectFunction must not be
    // given one.
    if (!JS_ObjectIsFunction(object)) return nullptr;
    return ZUVJavaScript_getFunctionName(context, JS_GetObjectFunction(object));
}

// The returned text is borrowed from a per-thread buffer. The next name fetched on the same
// thread, also through getCalleeName, frees it, so a caller that needs two names at once must copy
// the first. Anonymous functions have no id and give null.
const char *ZUVJavaScript_getFunctionName(JSContext *context, JSFunction *function) {
    if (!function) return nullptr;
    JSString *name = JS_GetFunctionId(function);
    if (!name || !context) return nullptr;
    // The name lives as long as the atom it was made from: it is kept per thread.
    thread_local JS::UniqueChars text;
    // Encoding may allocate and so trigger a collection; the root keeps the string alive and its
    // pointer current.
    JS::RootedString rooted(context, name);
    text = JS_EncodeStringToUTF8(context, rooted);
    return text.get();
}

uint32_t ZUVJavaScript_getScriptGetBaseLineNumber(JSContext *context, JSScript *script) {
    return context && script ? JS_GetScriptBaseLineNumber(context, script) : 0;
}

// SpiderMonkey 102 keeps no line extent of its own: the lines of the script's source.
uint32_t ZUVJavaScript_getScriptGetLineExtent(JSContext *context, JSScript *script) {
    if (!context || !script) return 0;
    JS::RootedScript rooted(context, script);
    JS::RootedString source(context, JS_DecompileScript(context, rooted));
    if (!source) {
        JS_ClearPendingException(context);
        return 0;
    }
    JS::UniqueChars text = JS_EncodeStringToUTF8(context, source);
    if (!text) return 0;
    // Counting starts at 1 because the last line needs no newline: a source of "a\nb\nc" has two
    // newlines and gives 3, and an empty one gives 1. That keeps 0 free to mean that no count
    // could be made.
    uint32_t lines = 1;
    for (const char *c = text.get(); *c; ++c)
        lines += *c == '\n';
    return lines;
}

// The name belongs to the script, so it must not be freed or used after the script is gone.
const char *ZUVJavaScript_getScriptFilename(JSContext *, JSScript *script) {
    return script ? JS_GetScriptFilename(script) : nullptr;
}

// Hands out the bytes without copying. For null code this gives null and the length getter gives
// 0, so a loop over the pair does nothing.
const uint8_t *ZUVJavaScript_getSciptCode(const ZUVJavaScriptCode *code) {
    return code ? code->m_bytes : nullptr;
}
uint32_t ZUVJavaScript_getSciptCodeLength(const ZUVJavaScriptCode *code) {
    return code ? code->m_length : 0;
}

// Slots 0 to 3 carry the arguments and slot 4 brings back the value. A null instance is answered
// here with false and an error, before a block is built.
ZUVErr ZUVJavaScript_evaluateScript2(ZUVPlugInEntry *instance, const char *text, uint32_t length,
                                     const char *filename, int32_t line, ZUVJavaScriptValue *outValue) {
    if (!instance) {
        if (outValue) *outValue = kZUVJavaScriptValueFalse;
        return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    }
    Block b;
    setSlot(&b, 0, text);
    setSlot(&b, 1, length);
    setSlot(&b, 2, filename);
    setSlot(&b, 3, line);
    return valueCall(instance, kZUVJavaScriptEvaluate, b, 4, outValue);
}

// Drops the error code. A script that ends in undefined looks the same as one that failed, so
// callers that must tell them apart need evaluateScript2.
ZUVJavaScriptValue ZUVJavaScript_evaluateScript(ZUVPlugInEntry *instance, const char *text, uint32_t length,
                                                const char *filename, int32_t line) {
    ZUVJavaScriptValue value = kZUVJavaScriptValueUndefined;
    ZUVJavaScript_evaluateScript2(instance, text, length, filename, line, &value);
    return value;
}

ZUVErr ZUVJavaScript_compileScript2(ZUVPlugInEntry *instance, const char *text, uint32_t length,
                                    const char *filename, int32_t line, JSScript **outScript) {
    // Cleared before the checks, so the early return can't leave a stale script pointer with the
    // caller.
    if (outScript) *outScript = nullptr;
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    Block b;
    setSlot(&b, 0, text);
    setSlot(&b, 1, length);
    setSlot(&b, 2, filename);
    setSlot(&b, 3, line);
    const ZUVErr err = b.call(instance, kZUVJavaScriptCompile);
    if (outScript) *outScript = slot<JSScript *>(&b, 4);
    return err;
}

JSScript *ZUVJavaScript_compileScript(ZUVPlugInEntry *instance, const char *text, uint32_t length,
                                      const char *filename, int32_t line) {
    JSScript *script = nullptr;
    ZUVJavaScript_compileScript2(instance, text, length, filename, line, &script);
    return script;
}

// Slot 0 takes the script and slot 1 returns the value. The async variant sends the same selector,
// so a change to this layout also affects runCompletion.
ZUVErr ZUVJavaScript_executeScript2(ZUVPlugInEntry *instance, JSScript *script,
                                    ZUVJavaScriptValue *outValue) {
    if (!instance) {
        if (outValue) *outValue = kZUVJavaScriptValueFalse;
        return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    }
    Block b;
    setSlot(&b, 0, script);
    return valueCall(instance, kZUVJavaScriptExecute, b, 1, outValue);
}

ZUVJavaScriptValue ZUVJavaScript_executeScript(ZUVPlugInEntry *instance, JSScript *script) {
    ZUVJavaScriptValue value = kZUVJavaScriptValueUndefined;
    ZUVJavaScript_executeScript2(instance, script, &value);
    return value;
}

ZUVErr ZUVJavaScript_executeScriptAsync(ZUVPlugInEntry *instance, JSScript *script, ZUVDispatchQueueRef queue,
                                        ZUVDispatchQueueRef completionQueue,
                                        ZUVJavaScriptCompletion completion, void *context) {
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    // A completion queue without a callback is refused before anything is allocated. The reverse
    // is accepted: with no queue, the callback is never called and the result is dropped.
    if (completionQueue && !completion) return ZUVPLUGIN_PARAM_ERR;
    Block b;
    setSlot(&b, 0, script);
    AsyncCompletion *wrapper = completionQueue ? new AsyncCompletion{completion, context} : nullptr;
    // The block is converted to its ZUVJavaScriptParams base before the reinterpret_cast, because
    // runCompletion casts the pointer straight back to that type.
    const ZUVErr err = ZUVPlugInEngine_dispatchPlugInSelector(
        instance->m_engine, instance, kZUVJavaScriptExecute,
        reinterpret_cast<ZUVPlugInParams *>(static_cast<ZUVJavaScriptParams *>(&b)), queue, completionQueue,
        wrapper ? runCompletion : nullptr, wrapper);
    // An error is taken to mean that runCompletion won't run, so the wrapper is reclaimed here.
    // After success it may already be gone and must not be touched. Deleting null is harmless when
    // no completion was asked for.
    if (err != ZUVPLUGIN_NOERR) delete wrapper;
    return err;
}

ZUVErr ZUVJavaScript_scriptToBytecode(ZUVPlugInEntry *instance, JSScript *script, uint8_t **outBytes,
                                      uint32_t *outLength) {
    // Both outputs are reset before the checks and filled only on success, so each failure leaves
    // null and 0.
    if (outBytes) *outBytes = nullptr;
    if (outLength) *outLength = 0;
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    // Both outputs are required, since the bytes are of no use without their length.
    if (!script || !outBytes || !outLength) return ZUVPLUGIN_PARAM_ERR;
    Block b;
    setSlot(&b, 0, script);
    const ZUVErr err = b.call(instance, kZUVJavaScriptScriptToBytecode);
    if (err == ZUVPLUGIN_NOERR) {
        *outBytes = slot<uint8_t *>(&b, 1);
        *outLength = slot<uint32_t>(&b, 2);
    }
    return err;
}

// The counterpart of scriptToBytecode: bytes and length go in through slots 0 and 1, and the
// script comes back in slot 2. A length of 0 isn't rejected here but passed on.
ZUVErr ZUVJavaScript_bytecodeToScript(ZUVPlugInEntry *instance, const uint8_t *bytes, uint32_t length,
                                      JSScript **outScript) {
    if (outScript) *outScript = nullptr;
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    if (!bytes || !outScript) return ZUVPLUGIN_PARAM_ERR;
    Block b;
    setSlot(&b, 0, bytes);
    setSlot(&b, 1, length);
    const ZUVErr err = b.call(instance, kZUVJavaScriptBytecodeToScript);
    if (err == ZUVPLUGIN_NOERR) *outScript = slot<JSScript *>(&b, 2);
    return err;
}

// Only the first input is checked for null; the second is passed on as a number, and 0 is
// accepted. The results come back in slots 2 and 3.
ZUVErr ZUVJavaScript_scriptToCompiledCode(ZUVPlugInEntry *instance, const void *first, uint64_t second,
                                          uint8_t **outCode, uint32_t *outLength) {
    if (outCode) *outCode = nullptr;
    if (outLength) *outLength = 0;
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    if (!first || !outCode || !outLength) return ZUVPLUGIN_PARAM_ERR;
    Block b;
    setSlot(&b, 0, first);
    setSlot(&b, 1, second);
    const ZUVErr err = b.call(instance, kZUVJavaScriptScriptToCompiledCode);
    if (err == ZUVPLUGIN_NOERR) {
        *outCode = slot<uint8_t *>(&b, 2);
        *outLength = slot<uint32_t>(&b, 3);
    }
    return err;
}

// Needs no instance and sends no selector, so it also works with a null instance. No length is
// passed, so the caller must supply at least 8 readable bytes.
ZUVErr ZUVJavaScript_checkCompiledCodeHeader(ZUVPlugInEntry *, const void *code) {
    if (!code) return ZUVPLUGIN_INVALID_HEADER_ERR;
    uint32_t words[2];
    // Copying lets the code start at any alignment. The words are compared in the host's byte
    // order, and both must match: the right magic with another release is still an invalid header.
    std::memcpy(words, code, sizeof words);
    return words[0] == kZUVJavaScriptCodeMagic && words[1] == kZUVJavaScriptCodeRelease
               ? ZUVPLUGIN_NOERR
               : ZUVPLUGIN_INVALID_HEADER_ERR;
}

ZUVErr ZUVJavaScript_compiledCodeToScript(ZUVPlugInEntry *instance, const void *code, JSScript **outScript) {
    if (outScript) *outScript = nullptr;
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    if (!code || !outScript) return ZUVPLUGIN_PARAM_ERR;
    Block b;
    setSlot(&b, 0, code);
    const ZUVErr err = b.call(instance, kZUVJavaScriptCompiledCodeToScript);
    if (err == ZUVPLUGIN_NOERR) *outScript = slot<JSScript *>(&b, 1);
    return err;
}

ZUVErr ZUVJavaScript_garbageCollect(ZUVPlugInEntry *instance) {
    // Unlike the other calls, a null instance is a success here, because there is nothing to
    // collect.
    if (!instance) return ZUVPLUGIN_NOERR;
    Block b;
    return b.call(instance, kZUVJavaScriptCollectGarbage);
}

char *ZUVJavaScript_valueToString(ZUVPlugInEntry *instance, ZUVJavaScriptValue value) {
    if (!instance) return nullptr;
    Block b;
    setSlot(&b, 0, value);
    if (b.call(instance, kZUVJavaScriptValueToString) != ZUVPLUGIN_NOERR) return nullptr;
    // The text comes back in slot 2, not in the slot after the argument.
    return slot<char *>(&b, 2);
}

// The object parameter is unnamed and has no effect. The function is given by name alone and takes
// at most one argument, a string.
ZUVErr ZUVJavaScript_executeFunction2(ZUVPlugInEntry *instance, JSObject *, const char *name,
                                      const char *argument, ZUVJavaScriptValue *outValue) {
    if (!instance) {
        if (outValue) *outValue = kZUVJavaScriptValueFalse;
        return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    }
    Block b;
    setSlot(&b, 0, name);
    setSlot(&b, 2, argument);
    // The length is measured here, so the argument must end in a NUL and can't contain one: "abc"
    // sends 3, and a null argument sends 0.
    setSlot(&b, 3, uint32_t(argument ? std::strlen(argument) : 0));
    return valueCall(instance, kZUVJavaScriptExecuteFunction, b, 4, outValue);
}

ZUVJavaScriptValue ZUVJavaScript_executeFunction(ZUVPlugInEntry *instance, JSObject *object, const char *name,
                                                 const char *argument) {
    ZUVJavaScriptValue value = kZUVJavaScriptValueUndefined;
    ZUVJavaScript_executeFunction2(instance, object, name, argument, &value);
    return value;
}

namespace {
// Shared by the two direct calls, whose slots are the same. argv is untyped because its element
// type depends on the selector, so each caller must pair the right selector with its array.
ZUVErr directCall(ZUVPlugInEntry *instance, uint32_t selector, JSObject *thisObject,
                  ZUVJavaScriptValue function, uint32_t argc, const void *argv,
                  ZUVJavaScriptValue *outValue) {
    if (!instance) {
        if (outValue) *outValue = kZUVJavaScriptValueFalse;
        return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    }
    Block b;
    setSlot(&b, 0, thisObject);
    setSlot(&b, 1, function);
    setSlot(&b, 2, argc);
    setSlot(&b, 3, argv);
    const ZUVErr err = b.call(instance, selector);
    // Slot 4 is copied whatever the error is, unlike in valueCall, so callers should judge by the
    // returned code and not by the value.
    if (outValue) *outValue = slot<uint64_t>(&b, 4);
    return err;
}
} // namespace

ZUVErr ZUVJavaScript_executeFunctionDirect(ZUVPlugInEntry *instance, JSObject *thisObject,
                                           ZUVJavaScriptValue function, uint32_t argc,
                                           const ZUVJavaScriptArgument *argv, ZUVJavaScriptValue *outValue) {
    return directCall(instance, kZUVJavaScriptExecuteFunctionDirect, thisObject, function, argc, argv,
                      outValue);
}

// Takes an array of raw 64-bit script values, where executeFunctionDirect takes
// ZUVJavaScriptArgument elements.
ZUVErr ZUVJavaScript_executeFunctionDirectWithJSVals(ZUVPlugInEntry *instance, JSObject *thisObject,
                                                     ZUVJavaScriptValue function, uint32_t argc,
                                                     const ZUVJavaScriptValue *argv,
                                                     ZUVJavaScriptValue *outValue) {
    return directCall(instance, kZUVJavaScriptExecuteFunctionWithValues, thisObject, function, argc, argv,
                      outValue);
}

// Has three outcomes: a negative code when the call itself failed, no error when the function was
// found, and a not-found error otherwise.
ZUVErr ZUVJavaScript_functionExists(ZUVPlugInEntry *instance, JSObject *object, const char *name,
                                    ZUVJavaScriptValue *outFunction) {
    if (outFunction) *outFunction = 0;
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    Block b;
    setSlot(&b, 0, name);
    setSlot(&b, 1, object);
    const ZUVErr err = b.call(instance, kZUVJavaScriptFunctionExists);
    // Only negative codes end the call here; for others the flag in slot 2 decides.
    if (int32_t(err) < 0) return err;
    // Stored before the flag is looked at, so a caller should use it only when the return code
    // reports success.
    if (outFunction) *outFunction = slot<uint64_t>(&b, 3);
    return slot<uint8_t>(&b, 2) == 1 ? ZUVPLUGIN_NOERR : ZUVPLUGIN_NOT_FOUND_ERR;
}

ZUVErr ZUVJavaScript_defineNativeFunction(ZUVPlugInEntry *instance, ZUVJavaScriptNative native,
                                          const char *name) {
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    Block b;
    setSlot(&b, 0, name);
    setSlot(&b, 1, native);
    return b.call(instance, kZUVJavaScriptDefineNative);
}

ZUVErr ZUVJavaScript_setErrorCallback(ZUVPlugInEntry *instance, ZUVJavaScriptErrorCallback callback) {
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    Block b;
    setSlot(&b, 0, callback);
    return b.call(instance, kZUVJavaScriptSetErrorCallback);
}

// Goes through a selector, although getUserData reads the pointer straight from the context's
// record.
ZUVErr ZUVJavaScript_setUserData(ZUVPlugInEntry *instance, void *userData) {
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    Block b;
    setSlot(&b, 0, userData);
    return b.call(instance, kZUVJavaScriptSetUserData);
}

// The limit goes in as milliseconds, whereas the time left comes back from the plug-in in
// nanoseconds and is converted by timeLimitRemaining.
ZUVErr ZUVJavaScript_setTimeLimit(ZUVPlugInEntry *instance, uint32_t milliseconds) {
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    Block b;
    setSlot(&b, 0, milliseconds);
    return b.call(instance, kZUVJavaScriptTimeLimit);
}

namespace {
// One selector serves three requests: flag 1 pauses the limit, 0 resumes it and 2 asks for the
// time left.
ZUVErr pauseCall(ZUVPlugInEntry *instance, uint32_t flag, int64_t *outRemaining = nullptr) {
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    Block b;
    setSlot(&b, 0, flag);
    // Slot 1 starts at -1, so if the selector leaves it alone, the answer reads as no time known
    // and not as 0 left.
    setSlot(&b, 1, int64_t(-1));
    const ZUVErr err = b.call(instance, kZUVJavaScriptPauseTimeLimit);
    if (outRemaining) *outRemaining = err == ZUVPLUGIN_NOERR ? slot<int64_t>(&b, 1) : -1;
    return err;
}
} // namespace

ZUVErr ZUVJavaScript_pauseTimeLimit(ZUVPlugInEntry *instance) {
    return pauseCall(instance, 1);
}

ZUVErr ZUVJavaScript_resumeTimeLimit(ZUVPlugInEntry *instance) {
    return pauseCall(instance, 0);
}

int64_t ZUVJavaScript_timeLimitRemaining(ZUVPlugInEntry *instance) {
    // Preset because pauseCall returns early on a null instance without writing its output.
    int64_t nanoseconds = -1;
    pauseCall(instance, 2, &nanoseconds);
    // Rounds up to whole milliseconds, so 1 nanosecond gives 1 and 2,500,000 give 3. A result of 0
    // therefore means that nothing is left, and -1 that no remaining time was reported.
    return nanoseconds < 0 ? -1 : (nanoseconds + 999'999) / 1'000'000;
}

ZUVErr ZUVJavaScript_stop(ZUVPlugInEntry *instance) {
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    Block b;
    return b.call(instance, kZUVJavaScriptStop);
}

uint32_t ZUVJavaScript_timeLimitSetting(const char *key, uint32_t fallback) {
    if (!key) return fallback;
    // A missing key reads as 0, which the next line treats like a negative setting and replaces
    // with the fallback. A stored 0 therefore can't be told from no setting.
    const int64_t value = zuv::UserDefaults::standard().integer(key, 0);
    // Capped before narrowing: 5,000,000,000 becomes 4,294,967,295, where a plain cast would wrap
    // it to 705,032,704.
    return value > 0 ? uint32_t(std::min<int64_t>(value, UINT32_MAX)) : fallback;
}

namespace {
// Lock and unlock share a selector and differ only in the flag, 1 or 0.
ZUVErr lockCall(ZUVPlugInEntry *instance, uint32_t flag) {
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    Block b;
    setSlot(&b, 0, flag);
    return b.call(instance, kZUVJavaScriptLock);
}
} // namespace

ZUVErr ZUVJavaScript_lock(ZUVPlugInEntry *instance) {
    return lockCall(instance, 1);
}
ZUVErr ZUVJavaScript_unlock(ZUVPlugInEntry *instance) {
    return lockCall(instance, 0);
}

namespace {
ZUVErr rootCall(ZUVPlugInEntry *instance, ZUVJavaScriptValue *value, const char *name, uint32_t add) {
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    if (!value) return ZUVPLUGIN_PARAM_ERR;
    Block b;
    // The slot holds the address of the caller's variable, not its value. The variable must stay
    // in place while it is rooted.
    setSlot(&b, 0, value);
    setSlot(&b, 1, name);
    setSlot(&b, 2, add);
    return b.call(instance, kZUVJavaScriptRoot);
}
} // namespace

ZUVErr ZUVJavaScript_addRoot(ZUVPlugInEntry *instance, ZUVJavaScriptValue *value, const char *name) {
    return rootCall(instance, value, name, 1);
}

// Passes no name, so the address is all that identifies the root: it must be the one given to
// addRoot.
ZUVErr ZUVJavaScript_removeRoot(ZUVPlugInEntry *instance, ZUVJavaScriptValue *value) {
    return rootCall(instance, value, nullptr, 0);
}

ZUVErr ZUVJavaScript_perform(ZUVPlugInEntry *instance, ZUVJavaScriptPerformFunction function, void *closure) {
    if (!instance) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    // The function is required, but a null closure is passed on, since its meaning is a matter for
    // the function alone.
    if (!function) return ZUVPLUGIN_PARAM_ERR;
    Block b;
    setSlot(&b, 0, function);
    setSlot(&b, 1, closure);
    return b.call(instance, kZUVJavaScriptPerform);
}

} // extern "C"
