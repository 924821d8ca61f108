// ZUVErr: the 32-bit result of every function of ZUVCoreServices and the
// plug-in engine. 0 is success, bit 31 set is an error, any other value a
// status; callers test failure with ZUV_FAILED (bit 31) alone.
#pragma once

#include "platform/base/ZUVString.h"
#include "platform/base/zuv_export.h"

#include <stddef.h>
#include <stdint.h>

ZUV_EXTERN_C_BEGIN

typedef uint32_t ZUVErr;

enum : ZUVErr {
#define ZUV_RESULT_CODE(name, code) name = code,
#include "core/plugin/ZUVPlugInErrorList.h"
#undef ZUV_RESULT_CODE
};

#define ZUV_FAILED(err) ((int32_t)(ZUVErr)(err) < 0)

// One row of the code table: a code and its fixed name.
typedef struct ZUVPlugInValueKeyEntry {
    ZUVErr m_code;
    const char *m_name;
} ZUVPlugInValueKeyEntry;

// The 155 rows of the result codes, ended by a row without a name.
ZUV_EXPORT extern const ZUVPlugInValueKeyEntry g_ZUVPlugInErrorTable[];

typedef struct ZUVPlugInEngine ZUVPlugInEngine;
typedef struct ZUVPlugInEntry ZUVPlugInEntry;

ZUV_EXPORT ZUVErr ZUVPlugInEnginePrv_findValueKeyEntry(const ZUVPlugInValueKeyEntry *table, ZUVErr code,
                                                       const ZUVPlugInValueKeyEntry **outEntry);

ZUV_EXPORT ZUVErr ZUVPlugInEngine_getErrorString(ZUVPlugInEngine *engine, ZUVErr code, ZUVStringRef *outText);
ZUV_EXPORT ZUVErr ZUVPlugInEngine_getErrorCString(ZUVPlugInEngine *engine, ZUVErr code, char *buffer, uint32_t size);

// The name of a code ("ZUVPLUGIN_PARAM_ERR"), or null when the table has no row for it.
ZUV_EXPORT const char *ZUVPlugInEngine_getErrorName(ZUVErr code);

ZUV_EXTERN_C_END
