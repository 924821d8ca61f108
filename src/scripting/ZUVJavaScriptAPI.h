// ZUVJavaScriptAPI: the procedural interface to the script interpreter
// plug-in "JavaScript PlugIn" ('SCRI'/'JASC'). Almost every function fills
// one parameter block, performs one selector of the plug-in on a script
// instance through the plug-in engine and copies the results out; a few
// work on the interpreter (SpiderMonkey 102) directly and belong inside
// native functions, on the instance's script thread.
//
// Blocks are those of the 64-bit build: the 12-byte header, then nine 8-byte
// slots; a 32-bit input sits in its slot's first four bytes.
#pragma once

#include "platform/base/ZUVDispatchQueue.h"
#include "core/plugin/ZUVPlugInEngine.h"

#include <stddef.h>
#include <stdint.h>

#include "platform/base/ZUVValueRef.h"

struct JSContext;
struct JSClass;
struct JSErrorReport;
class JSFunction;
class JSObject;
class JSScript;
namespace JS {
class Value;
}

ZUV_EXTERN_C_BEGIN

// ---- identity and selectors of the script plug-in -------------------------------------
#define ZUVJAVASCRIPT_PLUGIN_NAME "JavaScript PlugIn"
#define ZUVJAVASCRIPT_OBJC_BRIDGE_NAME "ScriptObjectBridge"
enum {
    kZUVJavaScriptPlugInType = ZUV_FOURCC('S', 'C', 'R', 'I'),
    kZUVJavaScriptPlugInSubType = ZUV_FOURCC('J', 'A', 'S', 'C'),

    kZUVJavaScriptEvaluate = ZUV_FOURCC('j', 's', 'e', 'v'),
    kZUVJavaScriptCompile = ZUV_FOURCC('j', 's', 'c', 's'),
    kZUVJavaScriptExecute = ZUV_FOURCC('j', 's', 'e', 's'),
    kZUVJavaScriptScriptToBytecode = ZUV_FOURCC('j', 's', 'g', 'b'),
    kZUVJavaScriptBytecodeToScript = ZUV_FOURCC('j', 's', 'b', 's'),
    kZUVJavaScriptScriptToCompiledCode = ZUV_FOURCC('j', 's', 'c', 'c'),
    kZUVJavaScriptCompiledCodeToScript = ZUV_FOURCC('j', 'c', 'c', 's'),
    kZUVJavaScriptCollectGarbage = ZUV_FOURCC('j', 's', 'g', 'c'),
    kZUVJavaScriptGetContext = ZUV_FOURCC('j', 's', 'c', 'o'),
    kZUVJavaScriptValueToString = ZUV_FOURCC('j', 's', 'v', 's'),
    kZUVJavaScriptExecuteFunction = ZUV_FOURCC('j', 's', 'e', 'f'),
    kZUVJavaScriptExecuteFunctionDirect = ZUV_FOURCC('j', 's', 'e', 'd'),
    kZUVJavaScriptExecuteFunctionWithValues = ZUV_FOURCC('j', 's', 'e', 'j'),
    kZUVJavaScriptFunctionExists = ZUV_FOURCC('j', 's', 'f', 'e'),
    kZUVJavaScriptDefineNative = ZUV_FOURCC('j', 's', 'd', 'f'),
    kZUVJavaScriptSetErrorCallback = ZUV_FOURCC('j', 's', 'u', 'e'),
    kZUVJavaScriptSetUserData = ZUV_FOURCC('j', 's', 's', 'u'),
    kZUVJavaScriptLock = ZUV_FOURCC('j', 'l', 'c', 'k'),
    // The time limit of each later call on the instance (any thread): in milliseconds, 0 for none.
    kZUVJavaScriptTimeLimit = ZUV_FOURCC('j', 's', 't', 'l'),
    // Ends the instance's running call and every later one (any thread, not queued).
    kZUVJavaScriptStop = ZUV_FOURCC('j', 's', 't', 'p'),
    // The running call's time limit, from a native on the script thread: in flag 1 pauses it,
    // 0 resumes it, 2 leaves it; out the real time the call may still take, in nanoseconds (-1:
    // no limit, or paused).
    kZUVJavaScriptPauseTimeLimit = ZUV_FOURCC('j', 's', 'p', 'l'),
    kZUVJavaScriptAddPath = ZUV_FOURCC('j', 's', 'a', 'p'),
    // Roots a host's value (on the script thread): in value address; in name; in flag 1 add, 0 remove.
    kZUVJavaScriptRoot = ZUV_FOURCC('j', 'r', 'o', 't'),
    // Runs a host function on the script thread (at once when called there): in function; in closure.
    kZUVJavaScriptPerform = ZUV_FOURCC('j', 'r', 'u', 'n'),

    // Classes, objects, properties and values.
    kZUVJavaScriptInitClass = ZUV_FOURCC('j', 'i', 'n', 'c'),
    kZUVJavaScriptIsClassInitialized = ZUV_FOURCC('j', 'c', 'i', 'n'),
    kZUVJavaScriptDefineClassFunction = ZUV_FOURCC('j', 'd', 'f', 'c'),
    kZUVJavaScriptGetClassOfObject = ZUV_FOURCC('j', 'g', 'c', 'o'),
    kZUVJavaScriptNewObject = ZUV_FOURCC('j', 'n', 'o', 'b'),
    kZUVJavaScriptNewArray = ZUV_FOURCC('j', 'n', 'a', 'r'),
    kZUVJavaScriptSetObjectPrivate = ZUV_FOURCC('j', 's', 'o', 'p'),
    kZUVJavaScriptGetObjectPrivate = ZUV_FOURCC('j', 'g', 'o', 'p'),
    kZUVJavaScriptDateMsec = ZUV_FOURCC('j', 'd', 'g', 'm'),
    kZUVJavaScriptDefineProperty = ZUV_FOURCC('j', 'd', 'f', 'p'),
    kZUVJavaScriptGetProperty = ZUV_FOURCC('j', 'g', 'p', 'v'),
    kZUVJavaScriptDeleteProperty = ZUV_FOURCC('j', 'd', 'l', 'p'),
    kZUVJavaScriptThrow = ZUV_FOURCC('j', 't', 'r', 'w'),
    kZUVJavaScriptValueToPlist = ZUV_FOURCC('j', 'v', '2', 'p'),
    kZUVJavaScriptPlistToValue = ZUV_FOURCC('j', 'p', '2', 'v'),

    // The debugger.
    kZUVJavaScriptDebugGetContext = ZUV_FOURCC('g', 'd', 'c', 'x'),
    kZUVJavaScriptDebugEnable = ZUV_FOURCC('j', 'd', 'd', 'e'),
    kZUVJavaScriptDebugState = ZUV_FOURCC('j', 'd', 'i', 'd'),
    kZUVJavaScriptDebugBreakpoint = ZUV_FOURCC('d', 's', 'b', 'p'),
    kZUVJavaScriptDebugScriptHooks = ZUV_FOURCC('s', 's', 'c', 'h'),
    kZUVJavaScriptDebugScriptList = ZUV_FOURCC('g', 'c', 's', 'l'),
    kZUVJavaScriptDebugDecompileScript = ZUV_FOURCC('d', 'c', 's', 'c'),
    kZUVJavaScriptDebugDecompileFunction = ZUV_FOURCC('d', 'c', 'f', 'u'),
    kZUVJavaScriptDebugDisassemble = ZUV_FOURCC('d', 'a', 's', 'c'),
    kZUVJavaScriptDebugInterruptHook = ZUV_FOURCC('s', 'i', 'r', 'h'),
    kZUVJavaScriptDebugKeywordHook = ZUV_FOURCC('s', 'd', 'b', 'h'),
    kZUVJavaScriptDebugThrowHook = ZUV_FOURCC('s', 't', 'h', 'h'),
    kZUVJavaScriptDebugFunctionHook = ZUV_FOURCC('s', 'f', 'u', 'h'),
    kZUVJavaScriptDebugTopLevelHook = ZUV_FOURCC('s', 't', 'l', 'h'),
    kZUVJavaScriptDebugExecute = ZUV_FOURCC('d', 'e', 'w', 'd'),
    kZUVJavaScriptDebugThrow = ZUV_FOURCC('d', 't', 'r', 'w'),
    kZUVJavaScriptDebugCallStack = ZUV_FOURCC('d', 'c', 'c', 's'),
    kZUVJavaScriptDebugFunction = ZUV_FOURCC('d', 'g', 'f', 's'),
    // Line and counter conversions on a debug script: in debug script; in 0 line to counter, 1 counter
    // to line; in line or counter; out counter or line.
    kZUVJavaScriptDebugConvert = ZUV_FOURCC('d', 'l', 'p', 'c'),
    // The debug script of a script the instance compiled: in script; out debug script.
    kZUVJavaScriptDebugScriptOf = ZUV_FOURCC('d', 's', 'o', 'f'),
    // The script the instance compiled that a top-level debug script stands for: in debug script; out script.
    kZUVJavaScriptDebugScriptFor = ZUV_FOURCC('d', 'j', 's', 's'),

    // The object bridge's selectors.
    kZUVJavaScriptObjCInit = ZUV_FOURCC('i', 'n', 'i', 't'),
    kZUVJavaScriptObjCObject = ZUV_FOURCC('j', 'o', 'o', 'o'),

    // Engine listener event of "print": entry the instance, value the UTF-8 text (valid during the call).
    kZUVJavaScriptPrintEvent = ZUV_FOURCC('j', 's', 'p', 'm'),

    // Compiled code and bytecode start with these two words (machine byte order).
    kZUVJavaScriptCodeMagic = ZUV_FOURCC('j', 'c', 'c', 'h'),
    kZUVJavaScriptCodeRelease = ZUV_FOURCC('r', 'l', 's', '0'),

    // Types of typed arguments ('jsed').
    kZUVJavaScriptArgString = ZUV_FOURCC('v', 's', 't', 'r'),
    kZUVJavaScriptArgPointer = ZUV_FOURCC('v', 'p', 't', 'r'),
    kZUVJavaScriptArgInt32 = ZUV_FOURCC('v', 'i', '3', '2'),
    kZUVJavaScriptArgDouble = ZUV_FOURCC('v', 'd', 'b', 'l'),
    kZUVJavaScriptArgBool = ZUV_FOURCC('v', 'b', 'o', 'o'),
    kZUVJavaScriptArgValue = ZUV_FOURCC('v', 'j', 's', 'o'),

    // A call still running after its instance's time limit is ended with the script error
    // "Script ran longer than N ms". The limit of a new instance, long enough for loading a script.
    kZUVJavaScriptDefaultTimeLimit = 10000,

    // Flags of an error report.
    kZUVJavaScriptReportWarning = 0x1,
    kZUVJavaScriptReportException = 0x2,
    kZUVJavaScriptReportTimeLimit = 0x4, // the call ran past its time limit and was ended

    // Attributes of properties and functions of the tables and of 'jdfp'.
    kZUVJavaScriptPropEnumerate = 0x01,
    kZUVJavaScriptPropReadOnly = 0x02,
    kZUVJavaScriptPropPermanent = 0x04,
    kZUVJavaScriptPropShared = 0x40, // kept for old tables; means nothing

    // The first option word of 'jv2p'.
    kZUVJavaScriptPlistFunctionSource = 0x1, // functions as their source text (left out otherwise)
    kZUVJavaScriptPlistInherited = 0x4,      // enumerable properties of the prototypes as well
    kZUVJavaScriptPlistErrorStack = 0x8,     // an error's "stack" besides its "name" and "message"
    // Sources of 'jv2p'.
    kZUVJavaScriptPlistOfValue = 0,
    kZUVJavaScriptPlistOfThis = 1,
    kZUVJavaScriptPlistOfGlobal = 2,
    kZUVJavaScriptPlistOfLocalScope = 3,
    kZUVJavaScriptPlistOfPendingException = 4,

    // What a debug hook was called for.
    kZUVJavaScriptDebugStopBreakpoint = 1,
    kZUVJavaScriptDebugStopInterrupt = 2,
    kZUVJavaScriptDebugStopKeyword = 3,
    kZUVJavaScriptDebugStopThrow = 4,
    kZUVJavaScriptDebugStopFunction = 5,
    kZUVJavaScriptDebugStopTopLevel = 6,
    // What a debug hook answers.
    kZUVJavaScriptDebugContinue = 0,
    kZUVJavaScriptDebugAbort = 1, // ends the script without an exception
    // Bits of the debugging state ('jdid').
    kZUVJavaScriptDebugEnabled = 0x1,
    kZUVJavaScriptDebugStopped = 0x2,
};

// The 64 bits of a SpiderMonkey JS::Value.
typedef uint64_t ZUVJavaScriptValue;
ZUV_EXPORT extern const ZUVJavaScriptValue kZUVJavaScriptValueUndefined;
ZUV_EXPORT extern const ZUVJavaScriptValue kZUVJavaScriptValueFalse;

// SpiderMonkey's JSNative: JS::CallArgsFromVp(argc, vp) gives the arguments;
// the callee stands two slots before them (vp[0]), this at vp[1].
typedef bool (*ZUVJavaScriptNative)(JSContext *context, unsigned argc, JS::Value *vp);

// What the error callback gets besides the message: the file name, the
// zero-based line and kZUVJavaScriptReport* flags. Valid during the call.
typedef struct ZUVJavaScriptErrorReport {
    const char *m_filename;
    uint32_t m_lineno;
    uint32_t m_flags;
} ZUVJavaScriptErrorReport;
typedef int32_t (*ZUVJavaScriptErrorCallback)(ZUVPlugInEntry *instance, const char *message,
                                              const ZUVJavaScriptErrorReport *report);

// The completion of ZUVJavaScript_executeScriptAsync.
typedef void (*ZUVJavaScriptCompletion)(void *context, ZUVPlugInEntry *instance, ZUVJavaScriptValue result,
                                        ZUVErr status);

// A property getter or setter: the object, the property's id (its tiny id as
// an int32 value for a table's property, its name for 'jdfp') and the value,
// which a getter sets and a setter reads (and may change).
typedef bool (*ZUVJavaScriptPropertyOp)(JSContext *context, JSObject *object, ZUVJavaScriptValue id,
                                        ZUVJavaScriptValue *value);

// A property table and a function table end with an entry whose name is null.
typedef struct ZUVJavaScriptPropertySpec {
    const char *m_name;
    int8_t m_tinyId;
    uint8_t m_attributes; // kZUVJavaScriptProp*
    ZUVJavaScriptPropertyOp m_getter;
    ZUVJavaScriptPropertyOp m_setter;
} ZUVJavaScriptPropertySpec;

typedef struct ZUVJavaScriptFunctionSpec {
    const char *m_name;
    ZUVJavaScriptNative m_native;
    uint16_t m_argumentCount;
    uint16_t m_flags; // kZUVJavaScriptProp*
} ZUVJavaScriptFunctionSpec;

// A debug script: the debugger's handle on a script of the instance, valid
// while the instance lives. A program counter is a bytecode offset in it.
typedef struct ZUVJavaScriptDebugScriptHandle *ZUVJavaScriptDebugScript;

// Where the debugger stopped. Valid during the hook's call.
typedef struct ZUVJavaScriptDebugStop {
    uint32_t m_kind; // kZUVJavaScriptDebugStop*
    uint32_t m_entering; // function and top-level hooks: 1 on entry, 0 on return
    ZUVJavaScriptDebugScript m_script; // null for a host native
    uint32_t m_pc;
    uint32_t m_line;
    const char *m_functionName; // the called function's name; "" for an anonymous one, null at top level
    uint64_t m_breakpoint; // the breakpoint's word ('dsbp'), 0 for the other hooks
} ZUVJavaScriptDebugStop;

// Every debug hook and breakpoint handler. Runs on the script thread while the
// script waits; it may use the debugger functions on the instance (evaluate,
// throw, call stack). Answers kZUVJavaScriptDebugContinue or ...Abort.
typedef uint32_t (*ZUVJavaScriptDebugHook)(ZUVPlugInEntry *instance, const ZUVJavaScriptDebugStop *stop,
                                           void *closure);
// The script hook of 'ssch': called with each new script of the instance.
typedef void (*ZUVJavaScriptDebugScriptHook)(ZUVPlugInEntry *instance, ZUVJavaScriptDebugScript script,
                                             void *closure);

// What the host function of 'jrun' is handed.
typedef ZUVErr (*ZUVJavaScriptPerformFunction)(void *closure);

#pragma pack(push, 1)
// The object bridge's blocks: 'init' and 'jooo'.
typedef struct ZUVJavaScriptObjCInitParams {
    uint32_t m_stamp;
    ZUVPlugInEntry *m_caller;
    ZUVPlugInEntry *m_jsPii;
    uint32_t m_verbose;
} ZUVJavaScriptObjCInitParams;
typedef struct ZUVJavaScriptObjCObjectParams {
    uint32_t m_stamp;
    ZUVPlugInEntry *m_caller;
    uint8_t m_createIfNecessary;
    uint8_t m_pad[3];
    void *m_objcObject;
    JSObject *m_jsObject;
} ZUVJavaScriptObjCObjectParams;

// The parameter block of every selector of the script plug-in.
typedef struct ZUVJavaScriptParams {
    uint32_t m_stamp;
    ZUVPlugInEntry *m_caller;
    uint64_t m_slot[9];
} ZUVJavaScriptParams;

// One typed argument of 'jsed'.
typedef struct ZUVJavaScriptArgument {
    uint32_t m_type;
    uint32_t m_length; // bytes of a 'vstr' text without its terminating zero
    uint64_t m_value;  // text or pointer ('vstr', 'vptr'), number ('vi32', 'vdbl', 'vboo'), value ('vjso')
    uint8_t m_zero[16];
} ZUVJavaScriptArgument;

// Script code: the bytes and their count.
typedef struct ZUVJavaScriptCode {
    const uint8_t *m_bytes;
    uint32_t m_length;
} ZUVJavaScriptCode;

// The header of compiled code and of bytecode; the payload follows it.
typedef struct ZUVJavaScriptCodeHeader {
    uint32_t m_magic;   // 'jcch'
    uint32_t m_release; // 'rls0'
    uint32_t m_length;  // payload bytes
    uint32_t m_crc;     // CRC-32 of the writing SpiderMonkey build's identity, then of the payload
} ZUVJavaScriptCodeHeader;
#pragma pack(pop)

// ---- instances and contexts --------------------------------------------------------------
ZUV_EXPORT ZUVPlugInEntry *ZUVJavaScript_createInstance(ZUVPlugInEngine *engine);
ZUV_EXPORT ZUVPlugInEntry *ZUVJavaScript_createInstanceWithSize(ZUVPlugInEngine *engine, uint32_t size);
ZUV_EXPORT int32_t ZUVJavaScript_isInstance(ZUVPlugInEntry *entry);
ZUV_EXPORT JSContext *ZUVJavaScript_getContext(ZUVPlugInEntry *instance);
ZUV_EXPORT ZUVPlugInEntry *ZUVJavaScript_getInstance(JSContext *context);
// What ZUVJavaScript_setUserData stored on the context's instance (for natives).
ZUV_EXPORT void *ZUVJavaScript_getUserData(JSContext *context);
ZUV_EXPORT const char *ZUVJavaScript_getCalleeName(JSContext *context, JS::Value *argv);
ZUV_EXPORT const char *ZUVJavaScript_getFunctionName(JSContext *context, JSFunction *function);
ZUV_EXPORT uint32_t ZUVJavaScript_getScriptGetBaseLineNumber(JSContext *context, JSScript *script);
ZUV_EXPORT uint32_t ZUVJavaScript_getScriptGetLineExtent(JSContext *context, JSScript *script);
ZUV_EXPORT const char *ZUVJavaScript_getScriptFilename(JSContext *context, JSScript *script);
ZUV_EXPORT const uint8_t *ZUVJavaScript_getSciptCode(const ZUVJavaScriptCode *code);
ZUV_EXPORT uint32_t ZUVJavaScript_getSciptCodeLength(const ZUVJavaScriptCode *code);
ZUV_EXPORT ZUVErr ZUVJavaScript_addRoot(ZUVPlugInEntry *instance, ZUVJavaScriptValue *value,
                                        const char *name);
ZUV_EXPORT ZUVErr ZUVJavaScript_removeRoot(ZUVPlugInEntry *instance, ZUVJavaScriptValue *value);
// Runs function(closure) on the instance's script thread (at once when called there) and answers its result.
ZUV_EXPORT ZUVErr ZUVJavaScript_perform(ZUVPlugInEntry *instance, ZUVJavaScriptPerformFunction function,
                                        void *closure);

// ---- scripts -------------------------------------------------------------------------------
ZUV_EXPORT ZUVErr ZUVJavaScript_evaluateScript2(ZUVPlugInEntry *instance, const char *text, uint32_t length,
                                                const char *filename, int32_t line,
                                                ZUVJavaScriptValue *outValue);
ZUV_EXPORT ZUVJavaScriptValue ZUVJavaScript_evaluateScript(ZUVPlugInEntry *instance, const char *text,
                                                           uint32_t length, const char *filename,
                                                           int32_t line);
ZUV_EXPORT ZUVErr ZUVJavaScript_compileScript2(ZUVPlugInEntry *instance, const char *text, uint32_t length,
                                               const char *filename, int32_t line, JSScript **outScript);
ZUV_EXPORT JSScript *ZUVJavaScript_compileScript(ZUVPlugInEntry *instance, const char *text, uint32_t length,
                                                 const char *filename, int32_t line);
ZUV_EXPORT ZUVErr ZUVJavaScript_executeScript2(ZUVPlugInEntry *instance, JSScript *script,
                                               ZUVJavaScriptValue *outValue);
ZUV_EXPORT ZUVJavaScriptValue ZUVJavaScript_executeScript(ZUVPlugInEntry *instance, JSScript *script);
ZUV_EXPORT ZUVErr ZUVJavaScript_executeScriptAsync(ZUVPlugInEntry *instance, JSScript *script,
                                                   ZUVDispatchQueueRef queue,
                                                   ZUVDispatchQueueRef completionQueue,
                                                   ZUVJavaScriptCompletion completion, void *context);
ZUV_EXPORT ZUVErr ZUVJavaScript_scriptToBytecode(ZUVPlugInEntry *instance, JSScript *script,
                                                 uint8_t **outBytes, uint32_t *outLength);
ZUV_EXPORT ZUVErr ZUVJavaScript_bytecodeToScript(ZUVPlugInEntry *instance, const uint8_t *bytes,
                                                 uint32_t length, JSScript **outScript);
ZUV_EXPORT ZUVErr ZUVJavaScript_scriptToCompiledCode(ZUVPlugInEntry *instance, const void *first,
                                                     uint64_t second, uint8_t **outCode, uint32_t *outLength);
ZUV_EXPORT ZUVErr ZUVJavaScript_checkCompiledCodeHeader(ZUVPlugInEntry *instance, const void *code);
ZUV_EXPORT ZUVErr ZUVJavaScript_compiledCodeToScript(ZUVPlugInEntry *instance, const void *code,
                                                     JSScript **outScript);
ZUV_EXPORT ZUVErr ZUVJavaScript_garbageCollect(ZUVPlugInEntry *instance);
ZUV_EXPORT char *ZUVJavaScript_valueToString(ZUVPlugInEntry *instance, ZUVJavaScriptValue value);

// ---- functions -------------------------------------------------------------------------------
ZUV_EXPORT ZUVErr ZUVJavaScript_executeFunction2(ZUVPlugInEntry *instance, JSObject *object, const char *name,
                                                 const char *argument, ZUVJavaScriptValue *outValue);
ZUV_EXPORT ZUVJavaScriptValue ZUVJavaScript_executeFunction(ZUVPlugInEntry *instance, JSObject *object,
                                                            const char *name, const char *argument);
ZUV_EXPORT ZUVErr ZUVJavaScript_executeFunctionDirect(ZUVPlugInEntry *instance, JSObject *thisObject,
                                                      ZUVJavaScriptValue function, uint32_t argc,
                                                      const ZUVJavaScriptArgument *argv,
                                                      ZUVJavaScriptValue *outValue);
ZUV_EXPORT ZUVErr ZUVJavaScript_executeFunctionDirectWithJSVals(ZUVPlugInEntry *instance,
                                                                JSObject *thisObject,
                                                                ZUVJavaScriptValue function, uint32_t argc,
                                                                const ZUVJavaScriptValue *argv,
                                                                ZUVJavaScriptValue *outValue);
ZUV_EXPORT ZUVErr ZUVJavaScript_functionExists(ZUVPlugInEntry *instance, JSObject *object, const char *name,
                                               ZUVJavaScriptValue *outFunction);
ZUV_EXPORT ZUVErr ZUVJavaScript_defineNativeFunction(ZUVPlugInEntry *instance, ZUVJavaScriptNative native,
                                                     const char *name);
ZUV_EXPORT ZUVErr ZUVJavaScript_setErrorCallback(ZUVPlugInEntry *instance,
                                                 ZUVJavaScriptErrorCallback callback);
ZUV_EXPORT ZUVErr ZUVJavaScript_setUserData(ZUVPlugInEntry *instance, void *userData);
// The time limit of every later evaluation and function call on the instance (0: none); the
// limit of a call already running stays. Any thread, without waiting for a running call.
// The limit counts the real time of the call, what the script has others do for it (GL calls
// that the driver carries out, requests to other threads) included; only the waits of natives
// that pause it (below) are taken out.
ZUV_EXPORT ZUVErr ZUVJavaScript_setTimeLimit(ZUVPlugInEntry *instance, uint32_t milliseconds);
// For a native, on the script thread (else ZUVPLUGIN_INVALID_CALLER_ERR): the running call's
// limit stands still from pause to resume while the native waits for something legitimate (a
// decoder to start, a file to load, a person to answer), not for work done for the script.
// Pauses nest. The waits count again once the call has taken ten times its limit in all.
ZUV_EXPORT ZUVErr ZUVJavaScript_pauseTimeLimit(ZUVPlugInEntry *instance);
ZUV_EXPORT ZUVErr ZUVJavaScript_resumeTimeLimit(ZUVPlugInEntry *instance);
// For a native, on the script thread: the milliseconds the running call may still take (rounded
// up; 0 once its limit is used up), -1 when it has no limit, its limit is paused or the caller is
// not on the script thread. A native that waits without pausing waits at most this long.
ZUV_EXPORT int64_t ZUVJavaScript_timeLimitRemaining(ZUVPlugInEntry *instance);
// The settings of the suite's script time limits and their defaults, far above what a sound
// script takes. A script graphic's render and event callbacks get a number of frame periods.
#define ZUVJAVASCRIPT_LOAD_TIME_LIMIT_KEY "scriptLoadTimeLimit"
#define ZUVJAVASCRIPT_EVENT_TIME_LIMIT_KEY "eventScriptTimeLimit"
#define ZUVJAVASCRIPT_CUSTOM_TIME_LIMIT_KEY "customScriptTimeLimit"
#define ZUVJAVASCRIPT_GRAPHIC_TIME_LIMIT_FRAMES_KEY "scriptGraphicTimeLimitFrames"
enum {
    kZUVJavaScriptEventTimeLimit = 2000,
    kZUVJavaScriptCustomTimeLimit = 10000,
    kZUVJavaScriptGraphicTimeLimitFrames = 10,
};
// The program's setting of that name when it holds a positive number, else the default.
ZUV_EXPORT uint32_t ZUVJavaScript_timeLimitSetting(const char *key, uint32_t fallback);
// Ends the instance's running call and every later evaluation and function call on it, each as
// soon as it runs script (they fail, without an exception the script could catch); for a host
// that gives up on what a script is doing. Any thread, without waiting for the running call.
ZUV_EXPORT ZUVErr ZUVJavaScript_stop(ZUVPlugInEntry *instance);
ZUV_EXPORT ZUVErr ZUVJavaScript_lock(ZUVPlugInEntry *instance);
ZUV_EXPORT ZUVErr ZUVJavaScript_unlock(ZUVPlugInEntry *instance);

// ---- classes, objects and properties -------------------------------------------------------
ZUV_EXPORT ZUVErr ZUVJavaScript_initClass(ZUVPlugInEntry *instance, JSObject *parentPrototype,
                                          const JSClass *jsClass, ZUVJavaScriptNative constructor,
                                          uint32_t argumentCount, const ZUVJavaScriptPropertySpec *properties,
                                          const ZUVJavaScriptFunctionSpec *functions,
                                          const ZUVJavaScriptPropertySpec *staticProperties,
                                          const ZUVJavaScriptFunctionSpec *staticFunctions,
                                          JSObject **outPrototype);
ZUV_EXPORT uint32_t ZUVJavaScript_isClassInitialized(ZUVPlugInEntry *instance, const JSClass *jsClass);
ZUV_EXPORT ZUVErr ZUVJavaScript_defineNativeFunctionOnClassPrototype(ZUVPlugInEntry *instance,
                                                                     const JSClass *jsClass,
                                                                     ZUVJavaScriptNative native,
                                                                     const char *name);
ZUV_EXPORT ZUVErr ZUVJavaScript_getClassOfObject(ZUVPlugInEntry *instance, JSObject *object,
                                                 const JSClass **outClass);
ZUV_EXPORT ZUVErr ZUVJavaScript_newObject(ZUVPlugInEntry *instance, const JSClass *jsClass, JSObject *prototype,
                                          JSObject *parent, uint8_t flag, JSObject **outObject);
ZUV_EXPORT ZUVErr ZUVJavaScript_newArrayObject(ZUVPlugInEntry *instance, uint32_t count,
                                               const ZUVJavaScriptValue *values, JSObject **outArray);
ZUV_EXPORT ZUVErr ZUVJavaScript_setObjectPrivate(ZUVPlugInEntry *instance, JSObject *object, void *data);
ZUV_EXPORT ZUVErr ZUVJavaScript_getObjectPrivate(ZUVPlugInEntry *instance, JSObject *object, void **outData);
// NaN when the object is no date or the call fails.
ZUV_EXPORT double ZUVJavaScript_getDateObjectMsec(ZUVPlugInEntry *instance, JSObject *date);
ZUV_EXPORT ZUVErr ZUVJavaScript_defineProperty(ZUVPlugInEntry *instance, JSObject *object, const char *name,
                                               ZUVJavaScriptValue value, ZUVJavaScriptPropertyOp getter,
                                               ZUVJavaScriptPropertyOp setter, uint32_t attributes);
ZUV_EXPORT ZUVErr ZUVJavaScript_getPropertyValue(ZUVPlugInEntry *instance, JSObject *object, const char *name,
                                                 ZUVJavaScriptValue *outValue);
ZUV_EXPORT ZUVErr ZUVJavaScript_deleteProperty(ZUVPlugInEntry *instance, JSObject *object, const char *name);
// Raises a script exception with the formatted message (cut at 1023 bytes, on a
// character boundary); a native returns the answer as its own result.
ZUV_EXPORT bool ZUVJavaScript_throwException(ZUVPlugInEntry *instance, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// ---- property lists ------------------------------------------------------------------------
// The caller releases the property list with ZUVValueRelease.
ZUV_EXPORT ZUVErr ZUVJavaScript_createPlistFromJSValue(ZUVPlugInEntry *instance, ZUVJavaScriptValue value,
                                                       ZUVValueRef *outPlist);
ZUV_EXPORT ZUVErr ZUVJavaScript_createPlistFromThis(ZUVPlugInEntry *instance, ZUVValueRef *outPlist);
ZUV_EXPORT ZUVErr ZUVJavaScript_createPlistFromGlobal(ZUVPlugInEntry *instance, ZUVValueRef *outPlist);
ZUV_EXPORT ZUVErr ZUVJavaScript_createPlistFromLocalScope(ZUVPlugInEntry *instance, ZUVValueRef *outPlist);
ZUV_EXPORT ZUVErr ZUVJavaScript_createPlistFromPendingException(ZUVPlugInEntry *instance,
                                                                ZUVValueRef *outPlist);
ZUV_EXPORT ZUVErr ZUVJavaScript_createJSValueFromPlist(ZUVPlugInEntry *instance, ZUVValueRef plist,
                                                       ZUVJavaScriptValue *outValue);
// A UTF-8 copy of the value's text in the instance's managed memory: the caller frees it.
ZUV_EXPORT ZUVErr ZUVJavaScript_JSValueToString(ZUVPlugInEntry *instance, ZUVJavaScriptValue value,
                                                char **outText);

// ---- arrays (on the script thread; from another thread they are performed there) ----------
ZUV_EXPORT ZUVErr ZUVJavaScript_getArrayValues(JSContext *context, JSObject *array, ZUVJavaScriptValue *values,
                                               uint32_t capacity);
ZUV_EXPORT ZUVErr ZUVJavaScript_setArrayValues(JSContext *context, JSObject *array,
                                               const ZUVJavaScriptValue *values, uint32_t count);
ZUV_EXPORT ZUVErr ZUVJavaScript_getArrayDoubles(JSContext *context, JSObject *array, double *out, uint32_t count);
ZUV_EXPORT ZUVErr ZUVJavaScript_getArrayFloats(JSContext *context, JSObject *array, float *out, uint32_t count);
ZUV_EXPORT ZUVErr ZUVJavaScript_getArrayInts(JSContext *context, JSObject *array, int32_t *out, uint32_t count);
ZUV_EXPORT ZUVErr ZUVJavaScript_getArrayShorts(JSContext *context, JSObject *array, int16_t *out, uint32_t count);
ZUV_EXPORT ZUVErr ZUVJavaScript_getArrayBytes(JSContext *context, JSObject *array, uint8_t *out, uint32_t count);
ZUV_EXPORT ZUVErr ZUVJavaScript_setArrayDoubles(JSContext *context, JSObject *array, const double *in,
                                                uint32_t count);
ZUV_EXPORT ZUVErr ZUVJavaScript_setArrayFloats(JSContext *context, JSObject *array, const float *in,
                                               uint32_t count);
ZUV_EXPORT ZUVErr ZUVJavaScript_setArrayInts(JSContext *context, JSObject *array, const int32_t *in,
                                             uint32_t count);
ZUV_EXPORT ZUVErr ZUVJavaScript_setArrayShorts(JSContext *context, JSObject *array, const int16_t *in,
                                               uint32_t count);
ZUV_EXPORT ZUVErr ZUVJavaScript_setArrayBytes(JSContext *context, JSObject *array, const uint8_t *in,
                                              uint32_t count);

// ---- the debugger ----------------------------------------------------------------------------
ZUV_EXPORT void *ZUVJavaScriptDebug_getDebugContext(ZUVPlugInEntry *instance);
// outFirst: the debug context; outSecond: 1 when this call turned debugging on.
ZUV_EXPORT ZUVErr ZUVJavaScriptDebug_enableDebugging(ZUVPlugInEntry *instance, uint64_t *outFirst,
                                                     uint64_t *outSecond);
ZUV_EXPORT ZUVErr ZUVJavaScriptDebug_disableDebugging(ZUVPlugInEntry *instance);
// kZUVJavaScriptDebugEnabled | kZUVJavaScriptDebugStopped.
ZUV_EXPORT ZUVErr ZUVJavaScriptDebug_getDebugState(ZUVPlugInEntry *instance, uint32_t *outState);
// outWord: the breakpoint's word, handed to its handler in m_breakpoint.
ZUV_EXPORT ZUVErr ZUVJavaScriptDebug_setBreakpoint(ZUVPlugInEntry *instance, ZUVJavaScriptDebugScript script,
                                                   uint32_t pc, ZUVJavaScriptDebugHook handler, void *closure,
                                                   uint64_t *outWord);
ZUV_EXPORT ZUVErr ZUVJavaScriptDebug_clearBreakpoint(ZUVPlugInEntry *instance, ZUVJavaScriptDebugScript script,
                                                     uint32_t pc);
ZUV_EXPORT ZUVErr ZUVJavaScriptDebug_setBreakpointAtLine(ZUVPlugInEntry *instance,
                                                         ZUVJavaScriptDebugScript script, uint32_t line,
                                                         ZUVJavaScriptDebugHook handler, void *closure,
                                                         uint32_t *outPC);
ZUV_EXPORT ZUVErr ZUVJavaScriptDebug_clearBreakpointAtLine(ZUVPlugInEntry *instance,
                                                           ZUVJavaScriptDebugScript script, uint32_t line);
// The conversions work on debug scripts: their line offsets are what the debugger knows.
ZUV_EXPORT ZUVErr ZUVJavaScriptDebug_lineNumberToPC(ZUVPlugInEntry *instance, ZUVJavaScriptDebugScript script,
                                                    uint32_t line, uint32_t *outPC);
ZUV_EXPORT ZUVErr ZUVJavaScriptDebug_PCToLineNumber(ZUVPlugInEntry *instance, ZUVJavaScriptDebugScript script,
                                                    uint32_t pc, uint32_t *outLine);
ZUV_EXPORT ZUVErr ZUVJavaScriptDebug_lineNumberToBreakpointLineNumber(ZUVPlugInEntry *instance,
                                                                      ZUVJavaScriptDebugScript script,
                                                                      uint32_t line, uint32_t *outLine,
                                                                      uint32_t *outPC);
// The script the instance compiled that a top-level debug script stands for (null for others).
ZUV_EXPORT JSScript *ZUVJavaScriptDebug_getJSScript(ZUVPlugInEntry *instance, ZUVJavaScriptDebugScript script);
// The debug script of a script the instance compiled (null without debugging).
ZUV_EXPORT ZUVJavaScriptDebugScript ZUVJavaScriptDebug_getDebugScript(ZUVPlugInEntry *instance,
                                                                      JSScript *script);
// 'ssch': the new-script hook, its closure, then two words that must be zero.
ZUV_EXPORT ZUVErr ZUVJavaScriptDebug_setScriptHooks(ZUVPlugInEntry *instance, uint64_t first, uint64_t second,
                                                    uint64_t third, uint64_t fourth);
// The list is an array of debug scripts in the instance's managed memory: the caller frees it.
ZUV_EXPORT ZUVErr ZUVJavaScriptDebug_copyScriptList(ZUVPlugInEntry *instance,
                                                    ZUVJavaScriptDebugScript **outList, uint32_t *outCount);
// Texts in the instance's managed memory: the caller frees them.
ZUV_EXPORT ZUVErr ZUVJavaScriptDebug_decompileScript(ZUVPlugInEntry *instance, JSScript *script,
                                                     char **outText);
ZUV_EXPORT ZUVErr ZUVJavaScriptDebug_decompileFunction(ZUVPlugInEntry *instance, JSFunction *function,
                                                       char **outText);
// SpiderMonkey disassembles in its debug builds only: ZUVPLUGIN_SCRIPT_ENGINE_DECOMPILE_ERR.
ZUV_EXPORT ZUVErr ZUVJavaScriptDebug_disassembleScript(ZUVPlugInEntry *instance, JSScript *script,
                                                       char **outText);
ZUV_EXPORT ZUVErr ZUVJavaScriptDebug_setInterruptHook(ZUVPlugInEntry *instance, ZUVJavaScriptDebugHook hook,
                                                      void *closure);
ZUV_EXPORT ZUVErr ZUVJavaScriptDebug_setDebuggerKeywordHook(ZUVPlugInEntry *instance,
                                                            ZUVJavaScriptDebugHook hook, void *closure);
ZUV_EXPORT ZUVErr ZUVJavaScriptDebug_setThrowHook(ZUVPlugInEntry *instance, ZUVJavaScriptDebugHook hook,
                                                  void *closure);
ZUV_EXPORT ZUVErr ZUVJavaScriptDebug_setFunctionHook(ZUVPlugInEntry *instance, ZUVJavaScriptDebugHook hook,
                                                     void *closure);
ZUV_EXPORT ZUVErr ZUVJavaScriptDebug_setTopLevelHook(ZUVPlugInEntry *instance, ZUVJavaScriptDebugHook hook,
                                                     void *closure);
ZUV_EXPORT ZUVErr ZUVJavaScriptDebug_clearInterruptHook(ZUVPlugInEntry *instance);
ZUV_EXPORT ZUVErr ZUVJavaScriptDebug_clearDebuggerKeywordHook(ZUVPlugInEntry *instance);
ZUV_EXPORT ZUVErr ZUVJavaScriptDebug_clearThrowHook(ZUVPlugInEntry *instance);
ZUV_EXPORT ZUVErr ZUVJavaScriptDebug_clearFunctionHook(ZUVPlugInEntry *instance);
ZUV_EXPORT ZUVErr ZUVJavaScriptDebug_clearTopLevelHook(ZUVPlugInEntry *instance);
ZUV_EXPORT ZUVErr ZUVJavaScriptDebug_clearAllExecutionHooksForScript(ZUVPlugInEntry *instance,
                                                                     ZUVJavaScriptDebugScript script);
// While stopped: evaluates the UTF-8 text in the innermost stopped frame.
ZUV_EXPORT ZUVErr ZUVJavaScriptDebug_executeWhileDebugging(ZUVPlugInEntry *instance, const char *text,
                                                           ZUVJavaScriptValue *outResult);
// While stopped: the stopped frame throws the UTF-8 text once the hook returns.
ZUV_EXPORT ZUVErr ZUVJavaScriptDebug_throwWhileDebugging(ZUVPlugInEntry *instance, const char *text);
// The stopped frames' names, innermost first: one block in the instance's managed
// memory (the pointers, then the texts) that the caller frees.
ZUV_EXPORT ZUVErr ZUVJavaScriptDebug_copyCallStackNames(ZUVPlugInEntry *instance, char ***outNames,
                                                        uint32_t *outCount);
// The function of the innermost stopped frame that runs the debug script.
ZUV_EXPORT ZUVErr ZUVJavaScriptDebug_getJSFunction(ZUVPlugInEntry *instance, ZUVJavaScriptDebugScript script,
                                                   JSFunction **outFunction);

// ---- the object bridge ---------------------------------------------------------------------
ZUV_EXPORT ZUVPlugInEntry *ZUVJavaScriptObjC_createInstanceWithJSPii(ZUVPlugInEntry *instance);
ZUV_EXPORT ZUVErr ZUVJavaScriptObjC_getJSObjectForObjCObject(ZUVPlugInEntry *bridge, uint8_t create,
                                                             void *objcObject, JSObject **outObject);

ZUV_EXTERN_C_END

static_assert(sizeof(ZUVJavaScriptObjCInitParams) == 24 && sizeof(ZUVJavaScriptObjCObjectParams) == 32);
static_assert(sizeof(ZUVJavaScriptParams) == 84 &&
              offsetof(ZUVJavaScriptParams, m_slot) == ZUVPLUGIN_PARAMS_HEADER_SIZE);
static_assert(sizeof(ZUVJavaScriptArgument) == 32 && offsetof(ZUVJavaScriptArgument, m_value) == 8 &&
              offsetof(ZUVJavaScriptArgument, m_zero) == 16);
static_assert(sizeof(ZUVJavaScriptCode) == 12);
static_assert(sizeof(ZUVJavaScriptCodeHeader) == 16);

namespace zuv::javascript {

// A native's wait for something legitimate: the running call's time limit stands still while
// the pause lives.
class TimeLimitPause {
  public:
    explicit TimeLimitPause(ZUVPlugInEntry *instance)
        : instance_(instance && ZUVJavaScript_pauseTimeLimit(instance) == ZUVPLUGIN_NOERR ? instance : nullptr) {}
    ~TimeLimitPause() {
        if (instance_) ZUVJavaScript_resumeTimeLimit(instance_);
    }
    TimeLimitPause(const TimeLimitPause &) = delete;
    TimeLimitPause &operator=(const TimeLimitPause &) = delete;

  private:
    ZUVPlugInEntry *instance_;
};

// The nine slots' bytes of a block: 32-bit values sit in their slot's first four bytes.
template <typename T> T slot(const ZUVJavaScriptParams *block, unsigned index) {
    static_assert(sizeof(T) <= 8);
    T value;
    __builtin_memcpy(&value,
                     reinterpret_cast<const uint8_t *>(block) + ZUVPLUGIN_PARAMS_HEADER_SIZE + 8 * index,
                     sizeof value);
    return value;
}
template <typename T> void setSlot(ZUVJavaScriptParams *block, unsigned index, const T &value) {
    static_assert(sizeof(T) <= 8);
    __builtin_memcpy(reinterpret_cast<uint8_t *>(block) + ZUVPLUGIN_PARAMS_HEADER_SIZE + 8 * index, &value,
                     sizeof value);
}

} // namespace zuv::javascript
