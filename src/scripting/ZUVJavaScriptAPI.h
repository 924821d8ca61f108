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

#include "ZUVDispatchQueue.h"
#include "ZUVPlugInEngine.h"

#include <stddef.h>
#include <stdint.h>

struct JSContext;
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
    kZUVJavaScriptAddPath = ZUV_FOURCC('j', 's', 'a', 'p'),
    // Roots a host's value (on the script thread): in value address; in name; in flag 1 add, 0 remove.
    kZUVJavaScriptRoot = ZUV_FOURCC('j', 'r', 'o', 't'),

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

    // Flags of an error report.
    kZUVJavaScriptReportWarning = 0x1,
    kZUVJavaScriptReportException = 0x2,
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

#pragma pack(push, 1)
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
ZUV_EXPORT ZUVErr ZUVJavaScript_lock(ZUVPlugInEntry *instance);
ZUV_EXPORT ZUVErr ZUVJavaScript_unlock(ZUVPlugInEntry *instance);

ZUV_EXTERN_C_END

static_assert(sizeof(ZUVJavaScriptParams) == 84 &&
              offsetof(ZUVJavaScriptParams, m_slot) == ZUVPLUGIN_PARAMS_HEADER_SIZE);
static_assert(sizeof(ZUVJavaScriptArgument) == 32 && offsetof(ZUVJavaScriptArgument, m_value) == 8 &&
              offsetof(ZUVJavaScriptArgument, m_zero) == 16);
static_assert(sizeof(ZUVJavaScriptCode) == 12);
static_assert(sizeof(ZUVJavaScriptCodeHeader) == 16);

namespace zuv::javascript {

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
