// Listeners of the engine's events, user data, user values and user flags.
#include "ZUVPlugInEnginePrv.h"

ZUVErr ZUVPlugInEngine_addListener(ZUVPlugInEngine *engine, ZUVPlugInListenerCallback callback, uintptr_t userValue,
                                   ZUVPlugInListener **outListener) {
    if (!engine || !callback || !outListener)
        return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_LISTENERS);
    *outListener = nullptr;
    auto *listener = static_cast<ZUVPlugInListener *>(xpl_zeromalloc(sizeof(ZUVPlugInListener)));
    if (!listener) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_MEMALLOC_ERR, ZUVPLUGIN_FN_LISTENERS);
    listener->m_callback = callback;
    listener->m_userValue = userValue;
    xplLinkList_appendElem(&engine->m_listeners, &listener->m_link);
    *outListener = listener;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_removeListener(ZUVPlugInEngine *engine, ZUVPlugInListener *listener) {
    if (!engine || !listener) return ZUVPLUGIN_PARAM_ERR;
    if (listener->m_link.m_list != &engine->m_listeners)
        return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_LISTENER_NOT_FOUND_ERR, ZUVPLUGIN_FN_LISTENERS);
    xplLinkList_removeElem(&engine->m_listeners, &listener->m_link);
    listener->m_callback = nullptr;
    listener->m_userValue = 0;
    xpl_free(listener);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_broadcastChange(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, uint32_t event,
                                       uintptr_t value) {
    if (!engine) return ZUV_REPORT(nullptr, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_LISTENERS);
    ZUVPlugInEnginePrv_forEach<ZUVPlugInListener>(engine->m_listeners, [&](ZUVPlugInListener *listener) {
        if (listener->m_callback) listener->m_callback(engine, entry, event, value, listener->m_userValue);
    });
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_freePlugInUserValues(ZUVPlugInEntry *entry) {
    if (!entry) return ZUVPLUGIN_PARAM_ERR;
    while (entry->m_userValues.m_count > 0) {
        xplLinkElem *value = entry->m_userValues.m_next;
        xplLinkList_removeElem(&entry->m_userValues, value);
        xpl_free(value);
    }
    xplLinkList_free(&entry->m_userValues);
    return ZUVPLUGIN_NOERR;
}
