// A dictionary C code fills with C-string keys and plain values (pixel-buffer
// attributes, settings handed to plug-ins). The dictionary is a shared Value
// (ZUVValueRef); the wrapper holds one reference to it.
#pragma once

#include "core/plugin/ZUVPlugInErrors.h"
#include "platform/base/ZUVString.h"
#include "platform/base/ZUVValueRef.h"

ZUV_EXTERN_C_BEGIN

typedef struct ZUVCSDictionary {
    ZUVValueRef m_dictionary; // a dictionary Value, or null when the wrapper holds none
} ZUVCSDictionary;

ZUV_EXPORT ZUVErr zuvCSDictionary_init(ZUVCSDictionary *wrapper);
// Stores the given dictionary, retained; ZUVPLUGIN_PARAM_ERR when it is no dictionary.
ZUV_EXPORT ZUVErr zuvCSDictionary_initWithCFDictionary(ZUVValueRef dictionary, ZUVCSDictionary *wrapper);
ZUV_EXPORT ZUVErr zuvCSDictionary_free(ZUVCSDictionary *wrapper);

// With keyIsObject 0 the key is an ASCII C string, otherwise a ZUVStringRef.
// The dictionary keeps a copy of the value.
ZUV_EXPORT ZUVErr zuvCSDictionary_setCFValue(ZUVCSDictionary *wrapper, const void *key, ZUVValueRef value,
                                             int32_t keyIsObject);
ZUV_EXPORT ZUVErr zuvCSDictionary_setInteger(ZUVCSDictionary *wrapper, const void *key, int32_t value,
                                             int32_t keyIsObject);
ZUV_EXPORT ZUVErr zuvCSDictionary_setFloat(ZUVCSDictionary *wrapper, const void *key, float value,
                                           int32_t keyIsObject);
// Stores the number 0 or 1, not a boolean.
ZUV_EXPORT ZUVErr zuvCSDictionary_setBool(ZUVCSDictionary *wrapper, const void *key, int32_t value,
                                          int32_t keyIsObject);
// The text must be ASCII.
ZUV_EXPORT ZUVErr zuvCSDictionary_setCString(ZUVCSDictionary *wrapper, const void *key, const char *value,
                                             int32_t keyIsObject);

ZUV_EXTERN_C_END
