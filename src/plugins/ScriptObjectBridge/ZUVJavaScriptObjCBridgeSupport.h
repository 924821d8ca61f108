// Small helpers the bridge's units share: zero-filled managed blocks of the
// plug-in engine, text copies in them, and the shared lock of the bridge's globals.
#pragma once

#include "plugins/ScriptObjectBridge/ZUVJavaScriptObjCBridge.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"

#include <cstring>
#include <string>

namespace zuv::objcbridge::support {

template <typename T> ZUVErr zalloc(ZUVPlugInEntry *entry, size_t size, T **out) {
    void *block = nullptr;
    if (size > UINT32_MAX) return ZUVPLUGIN_MEMALLOC_ERR;
    const ZUVErr err = ZUVPlugInEnginePrv_memZalloc(entry, uint32_t(size ? size : 1), &block, __FILE__, __LINE__);
    *out = static_cast<T *>(block);
    return err;
}

inline ZUVErr copyText(ZUVPlugInEntry *entry, const std::string &text, char **out) {
    const ZUVErr err = zalloc(entry, text.size() + 1, out);
    if (err == ZUVPLUGIN_NOERR) std::memcpy(*out, text.c_str(), text.size() + 1);
    return err;
}

struct SharedLock {
    explicit SharedLock(ZUVJavaScriptObjCBridgeGlobals *g) : globals(g) {
        ok = globals && zuvCSMutex_lock(&globals->m_lock) == ZUVPLUGIN_NOERR;
    }
    ~SharedLock() {
        if (ok) zuvCSMutex_unlock(&globals->m_lock);
    }
    SharedLock(const SharedLock &) = delete;
    SharedLock &operator=(const SharedLock &) = delete;
    ZUVJavaScriptObjCBridgeGlobals *globals;
    bool ok = false;
};

} // namespace zuv::objcbridge::support
