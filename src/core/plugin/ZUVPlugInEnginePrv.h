// Private parts of the plug-in engine shared between its source units.
#pragma once

#include "ZUVPlugInErrors.h"

ZUV_EXTERN_C_BEGIN

// Hands a failure to the engine's error reporting; always returns the code.
ZUV_EXPORT ZUVErr ZUVPlugInEnginePrv_reportError(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, ZUVErr code,
                                                 int32_t function, const char *file, long line);

ZUV_EXTERN_C_END

// Reports a code with the calling source position.
#define ZUV_REPORT(engine, entry, code, function)                                                                \
    ZUVPlugInEnginePrv_reportError((engine), (entry), (code), (function), __FILE__, __LINE__)

// Function numbers handed to the error reporter by the result-code functions.
enum {
    ZUVPLUGIN_FN_FIND_VALUE_KEY_ENTRY = 300,
    ZUVPLUGIN_FN_GET_ERROR_STRING = 301,
    ZUVPLUGIN_FN_GET_ERROR_CSTRING = 302,
};
