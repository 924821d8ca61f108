// The engine's error reporting: the reporter every engine function hands its
// failures to, and the default error callback that prints them.
#include "core/plugin/ZUVPlugInEngineInternals.h"

#include <cstdio>

namespace {
// The last-error fields lie at 4-byte offsets of records allocated with at
// least that alignment; packing hides it from the compiler.
void storeLastError(ZUVErr *field, ZUVErr code) {
    __atomic_store_n(static_cast<ZUVErr *>(__builtin_assume_aligned(field, alignof(ZUVErr))), code, __ATOMIC_RELAXED);
}
} // namespace

ZUVErr ZUVPlugInEnginePrv_reportError(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, ZUVErr code, int32_t function,
                                      const char *file, long line) {
    if (entry) {
        ZUVPlugInEngine *owner = engine ? engine : entry->m_engine;
        if ((entry->m_flags & kZUVPlugInFlagSilent) || (owner && (owner->m_flags & kZUVPlugInEngineFlagSilent)))
            return code;
    } else if (!engine || (engine->m_flags & kZUVPlugInEngineFlagSilent)) {
        // without engine and entry there is nobody to tell
        return code;
    }
    if (entry && entry->m_errorCallback) {
        entry->m_errorCallback(engine, entry, code, function, file, line);
        return code;
    }
    // Errors are reported from any thread (log calls among them): the last one
    // is stored atomically, whoever wins.
    if (!engine && entry) {
        engine = entry->m_engine;
        storeLastError(&entry->m_lastError, code);
    }
    if (engine) {
        storeLastError(&engine->m_lastError, code);
        if (engine->m_errorCallback) engine->m_errorCallback(engine, entry, code, function, file, line);
    }
    return code;
}

ZUVErr ZUVPlugInEngine_setErrorCallback(ZUVPlugInEngine *engine, ZUVPlugInErrorCallback callback) {
    if (!engine || !callback)
        return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_SET_ERROR_CALLBACK);
    engine->m_errorCallback = callback;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_setPlugInErrorCallback(ZUVPlugInEntry *entry, ZUVPlugInErrorCallback callback) {
    if (!entry || !callback)
        return ZUV_REPORT(nullptr, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_SET_PLUGIN_ERROR_CALLBACK);
    entry->m_errorCallback = callback;
    return ZUVPLUGIN_NOERR;
}

void ZUVPlugInEngine_defaultErrorCallback(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, ZUVErr code,
                                          int32_t function, const char *file, long line) {
    const char *plugIn = entry ? entry->m_desc.m_name : nullptr;
    if (!plugIn && entry && entry->m_path) plugIn = ZUVStringGetUTF8(entry->m_path);
    char unknown[32];
    const char *name = ZUVPlugInEngine_getErrorName(code);
    if (!name) {
        std::snprintf(unknown, sizeof unknown, "ERROR %u", code);
        name = unknown;
    }
    // The localized text comes from the host; without an answer nothing is printed.
    char text[256] = {0};
    char *textPointer = text;
    ZUVStringRef table = ZUVStringCreateWithUTF8("ZUVPlugInError", (size_t)-1);
    ZUVHostGetStringParams request = {table, code, g_ZUVPlugInErrorTable, &textPointer, sizeof text};
    ZUVErr answer = ZUVPlugInEngine_callHostCallback(engine, entry, kZUVHostGetString, &request);
    ZUVStringRelease(table);
    if (answer != ZUVPLUGIN_NOERR) return;
    file = file ? file : "";
    if (function && plugIn)
        std::fprintf(stderr, "%s (%s): %s (func: %d, file: %s, line: %ld)\n", name, plugIn, text, function, file, line);
    else if (function)
        std::fprintf(stderr, "%s: %s (func: %d, file: %s, line: %ld)\n", name, text, function, file, line);
    else if (plugIn)
        std::fprintf(stderr, "%s (%s): %s (file: %s, line: %ld)\n", name, plugIn, text, file, line);
    else
        std::fprintf(stderr, "%s: %s (file: %s, line: %ld)\n", name, text, file, line);
}
