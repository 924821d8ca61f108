// Lookups of plug-ins and instances, loaded state, bundles and bundle strings.
#include "ZUVPlugInEnginePrv.h"

#include "ZUVBundle.h"

#include <cstring>
#include <string>

// ---- positions and counts ------------------------------------------------------------------

ZUVErr ZUVPlugInEngine_getNumPlugIns(ZUVPlugInEngine *engine, uint32_t *outCount) {
    if (!engine || !outCount) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_GET_NUM_PLUGINS);
    *outCount = engine->m_plugIns.m_count;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_isPlugInIndexValid(ZUVPlugInEngine *engine, uint32_t index) {
    if (!engine) return ZUV_REPORT(nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_IS_PLUGIN_INDEX_VALID);
    return index < engine->m_plugIns.m_count ? ZUVPLUGIN_NOERR : ZUVPLUGIN_BAD_INDEX_ERR;
}

ZUVErr ZUVPlugInEngine_isInstanceIndexValid(ZUVPlugInEngine *engine, uint32_t index) {
    if (!engine) return ZUV_REPORT(nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_IS_INSTANCE_INDEX_VALID);
    if (index < engine->m_instances.m_count) return ZUVPLUGIN_NOERR;
    return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_BAD_INDEX_ERR, ZUVPLUGIN_FN_IS_INSTANCE_INDEX_VALID);
}

ZUVErr ZUVPlugInEngine_getIndPlugIn(ZUVPlugInEngine *engine, uint32_t index, ZUVPlugInEntry **outEntry) {
    if (!engine || !outEntry) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_GET_IND_PLUGIN);
    *outEntry = nullptr;
    if (index >= engine->m_plugIns.m_count)
        return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_BAD_INDEX_ERR, ZUVPLUGIN_FN_GET_IND_PLUGIN);
    *outEntry = reinterpret_cast<ZUVPlugInEntry *>(xplLinkList_getElem(&engine->m_plugIns, int32_t(index)));
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_getIndPlugInInstance(ZUVPlugInEngine *engine, uint32_t index, ZUVPlugInEntry **outInstance) {
    if (!engine || !outInstance) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_GET_IND_INSTANCE);
    *outInstance = nullptr;
    ZUVPlugInEngineLockGuard lock(engine);
    if (index >= engine->m_instances.m_count)
        return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_BAD_INDEX_ERR, ZUVPLUGIN_FN_GET_IND_INSTANCE);
    *outInstance = reinterpret_cast<ZUVPlugInEntry *>(xplLinkList_getElem(&engine->m_instances, int32_t(index)));
    return ZUVPLUGIN_NOERR;
}

// ---- by name ---------------------------------------------------------------------------------

ZUVErr ZUVPlugInEngine_findPlugInByName(ZUVPlugInEngine *engine, const char *name, ZUVPlugInEntry **outEntry) {
    if (outEntry) *outEntry = nullptr;
    if (!engine || !name || !outEntry)
        return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_FIND_PLUGIN_BY_NAME);
    for (xplLinkElem *e = engine->m_plugIns.m_next; e; e = e->m_next) {
        auto *entry = reinterpret_cast<ZUVPlugInEntry *>(e);
        if (entry->m_desc.m_name && std::strcmp(entry->m_desc.m_name, name) == 0) {
            *outEntry = entry;
            return ZUVPLUGIN_NOERR;
        }
    }
    return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_NOT_FOUND_ERR, ZUVPLUGIN_FN_FIND_PLUGIN_BY_NAME);
}

// ---- loaded state -----------------------------------------------------------------------------

ZUVErr ZUVPlugInEngine_isPlugInLoaded(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, int32_t *outLoaded) {
    if (!engine || !entry || !outLoaded)
        return ZUV_REPORT(engine, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_IS_PLUGIN_LOADED);
    *outLoaded = ZUVPlugInEnginePrv_isLoaded(entry) ? 1 : 0;
    return ZUVPLUGIN_NOERR;
}

// ---- strings -------------------------------------------------------------------------------------

// Copies a text into the caller's buffer; the status ZUVPLUGIN_STRVAR_TRUNC when it does not fit.
static ZUVErr copyText(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, const std::string &text, char **outText,
                       uint32_t size, int32_t function) {
    if (!*outText) {
        // Callers pass their own buffer; engine-owned text needs the managed memory of the entry.
        return ZUV_REPORT(engine, entry, ZUVPLUGIN_PARAM_ERR, function);
    }
    if (size == 0) return ZUV_REPORT(engine, entry, ZUVPLUGIN_STRVAR_TRUNC, function);
    size_t length = text.size() < size ? text.size() : size - 1;
    std::memcpy(*outText, text.data(), length);
    (*outText)[length] = 0;
    if (length < text.size()) return ZUV_REPORT(engine, entry, ZUVPLUGIN_STRVAR_TRUNC, function);
    return ZUVPLUGIN_NOERR;
}

static std::string tableName(ZUVStringRef table) { return table ? zuv::toStdString(table) : std::string(); }

ZUVErr ZUVPlugInEngine_getStringFromFile(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, ZUVStringRef table,
                                         ZUVStringRef key, char **outText, uint32_t size) {
    if (!engine && !entry) return ZUVPLUGIN_PARAM_ERR;
    if (!key || !outText) return ZUV_REPORT(engine, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_GET_STRING);
    std::string k = zuv::toStdString(key);
    std::string text = zuv::Bundle::main()->localizedString(k, k, tableName(table));
    return copyText(engine, entry, text, outText, size, ZUVPLUGIN_FN_GET_STRING);
}

ZUVErr ZUVPlugInEngine_findValueKeyEntry(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry,
                                         const ZUVPlugInValueKeyEntry *table, ZUVErr code,
                                         const ZUVPlugInValueKeyEntry **outRow) {
    if (outRow) *outRow = nullptr;
    if (!engine && !entry) return ZUVPLUGIN_PARAM_ERR;
    if (!table || !outRow) return ZUV_REPORT(engine, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_FIND_VALUE_KEY);
    for (const ZUVPlugInValueKeyEntry *row = table; row->m_name; ++row) {
        if (row->m_code == code) {
            *outRow = row;
            return ZUVPLUGIN_NOERR;
        }
    }
    return ZUVPLUGIN_VALUE_KEY_NOT_FOUND_ERR;
}

ZUVErr ZUVPlugInEngine_getKeyValueStringFromFile(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, ZUVStringRef table,
                                                 ZUVErr code, const ZUVPlugInValueKeyEntry *keys, char **outText,
                                                 uint32_t size) {
    const ZUVPlugInValueKeyEntry *row = nullptr;
    ZUVErr err = ZUVPlugInEngine_findValueKeyEntry(engine, entry, keys, code, &row);
    if (err == ZUVPLUGIN_VALUE_KEY_NOT_FOUND_ERR) return ZUVPLUGIN_RESOURCE_NOT_FOUND_ERR;
    if (err != ZUVPLUGIN_NOERR) return err;
    ZUVStringRef key = ZUVStringCreateWithUTF8(row->m_name, (size_t)-1);
    err = ZUVPlugInEngine_getStringFromFile(engine, entry, table, key, outText, size);
    ZUVStringRelease(key);
    return err;
}
