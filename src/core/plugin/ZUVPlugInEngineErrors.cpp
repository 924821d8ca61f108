#include "platform/base/ZUVBundle.h"
#include "core/plugin/ZUVPlugInEngineInternals.h"

#include <cstring>

const ZUVPlugInValueKeyEntry g_ZUVPlugInErrorTable[] = {
#define ZUV_RESULT_CODE(name, code) {code, #name},
#include "core/plugin/ZUVPlugInErrorList.h"
#undef ZUV_RESULT_CODE
    {0, nullptr},
};

ZUVErr ZUVPlugInEnginePrv_findValueKeyEntry(const ZUVPlugInValueKeyEntry *table, ZUVErr code,
                                            const ZUVPlugInValueKeyEntry **outEntry) {
    if (outEntry) *outEntry = nullptr;
    if (!table || !outEntry)
        return ZUV_REPORT(nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_FIND_VALUE_KEY_ENTRY);
    for (const ZUVPlugInValueKeyEntry *row = table; row->m_name; ++row) {
        if (row->m_code == code) {
            *outEntry = row;
            return ZUVPLUGIN_NOERR;
        }
    }
    return ZUVPLUGIN_VALUE_KEY_NOT_FOUND_ERR;
}

const char *ZUVPlugInEngine_getErrorName(ZUVErr code) {
    const ZUVPlugInValueKeyEntry *row = nullptr;
    ZUVPlugInEnginePrv_findValueKeyEntry(g_ZUVPlugInErrorTable, code, &row);
    return row ? row->m_name : nullptr;
}

ZUVErr ZUVPlugInEngine_getErrorString(ZUVPlugInEngine *engine, ZUVErr code, ZUVStringRef *outText) {
    if (outText) *outText = nullptr;
    if (!engine || !outText)
        return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_GET_ERROR_STRING);
    const ZUVPlugInValueKeyEntry *row = nullptr;
    ZUVErr err = ZUVPlugInEnginePrv_findValueKeyEntry(g_ZUVPlugInErrorTable, code, &row);
    if (err != ZUVPLUGIN_NOERR) return err;
    // The host program's strings table "ZUVPlugInError" translates the names;
    // without a translation the name itself is the text.
    std::string text = zuv::Bundle::main()->localizedString(row->m_name, row->m_name, "ZUVPlugInError");
    *outText = zuv::createString(text);
    if (!*outText) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_RESOURCE_NOT_FOUND_ERR, ZUVPLUGIN_FN_GET_ERROR_STRING);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_getErrorCString(ZUVPlugInEngine *engine, ZUVErr code, char *buffer, uint32_t size) {
    if (!engine || !buffer || size == 0)
        return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_GET_ERROR_CSTRING);
    ZUVStringRef text = nullptr;
    ZUVErr result = ZUVPlugInEngine_getErrorString(engine, code, &text);
    if (ZUV_FAILED(result)) return result;
    // Texts handed out as C strings are UTF-8.
    size_t length = ZUVStringGetByteLength(text);
    if (length + 1 > size) {
        ZUVStringRelease(text);
        return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_BUFFER_TOO_SMALL_ERR, ZUVPLUGIN_FN_GET_ERROR_CSTRING);
    }
    std::memcpy(buffer, ZUVStringGetUTF8(text), length + 1);
    ZUVStringRelease(text);
    return result;
}
