// What hosts of the "DefaultsPlugIn" plug-in pass and receive: its selectors,
// their parameter records and the instance's locals. The plug-in reads an
// application's stored preferences by key: the running program's defaults,
// or, after 'sapp', the preferences file of another application id.
// Keys and application ids are ASCII; texts come back as UTF-8 in managed
// memory of the instance, which the caller frees with ZUVPlugInEngine_memFree.
#pragma once

#include "core/plugin/ZUVPlugIn.h"
#include "platform/base/ZUVString.h"
#include "platform/base/ZUVValueRef.h"

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    kDefaultsGetString = ZUV_FOURCC('g', 's', 't', 'r'),
    kDefaultsGetInt = ZUV_FOURCC('g', 'i', 'n', 't'),
    kDefaultsGetDouble = ZUV_FOURCC('g', 'd', 'b', 'l'),
    kDefaultsGetBoolean = ZUV_FOURCC('g', 'b', 'o', 'l'),
    kDefaultsGetJSON = ZUV_FOURCC('g', 'j', 's', 'o'),
    kDefaultsGetAll = ZUV_FOURCC('g', 'a', 'l', 'l'),
    kDefaultsSetAll = ZUV_FOURCC('s', 'a', 'l', 'l'),
    kDefaultsSetAppID = ZUV_FOURCC('s', 'a', 'p', 'p'),
};

#pragma pack(push, 1)
// Parameter records, after the 12-byte block header.
// 'gstr' and 'gjso'
struct DefaultsTextParams {
    const char *m_key;
    char *m_value; // out: managed, null on failure
};
// 'gint' and 'gbol'
struct DefaultsIntParams {
    const char *m_key;
    int32_t m_value; // out
};
// 'gdbl'
struct DefaultsDoubleParams {
    const char *m_key;
    double m_value; // out
};
// 'gall' (out: a dictionary the caller releases, null for none) and 'sall' (in)
struct DefaultsDictionaryParams {
    ZUVValueRef m_user_defaults;
};
// 'sapp'
struct DefaultsAppIDParams {
    const char *m_appID;
};
#pragma pack(pop)

// The instance's locals.
struct DefaultsLocals {
    ZUVStringRef appID; // null: the running program
};

static_assert(sizeof(DefaultsTextParams) == 16 && sizeof(DefaultsIntParams) == 12);
static_assert(sizeof(DefaultsDoubleParams) == 16 && offsetof(DefaultsDoubleParams, m_value) == 8);
static_assert(sizeof(DefaultsDictionaryParams) == 8 && sizeof(DefaultsAppIDParams) == 8);
static_assert(sizeof(DefaultsLocals) == 8);
