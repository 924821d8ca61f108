// Listeners of the engine's events, user data, user values and user flags.
#include "core/plugin/ZUVPlugInEngineInternals.h"

// The record belongs to the engine's list and is given back through
// ZUVPlugInEngine_removeListener. The same callback may be added more than once: each call makes
// its own record and is called on its own. When memory runs out, outListener holds null.
ZUVErr ZUVPlugInEngine_addListener(ZUVPlugInEngine *engine, ZUVPlugInListenerCallback callback, uintptr_t userValue,
                                   ZUVPlugInListener **outListener) {
    if (!engine || !callback || !outListener)
        return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_LISTENERS);
    *outListener = nullptr;
    auto *listener = static_cast<ZUVPlugInListener *>(xpl_zeromalloc(sizeof(ZUVPlugInListener)));
    if (!listener) return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_MEMALLOC_ERR, ZUVPLUGIN_FN_LISTENERS);
    listener->m_callback = callback;
    listener->m_userValue = userValue;
    // Appending keeps listeners in the order they were added, which is also the order in which a
    // broadcast calls them.
    xplLinkList_appendElem(&engine->m_listeners, &listener->m_link);
    *outListener = listener;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_removeListener(ZUVPlugInEngine *engine, ZUVPlugInListener *listener) {
    if (!engine || !listener) return ZUVPLUGIN_PARAM_ERR;
    // The link knows the list it is on, so a listener of another engine is refused here before it
    // can be taken out of the wrong list and upset that list's count.
    if (listener->m_link.m_list != &engine->m_listeners)
        return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_LISTENER_NOT_FOUND_ERR, ZUVPLUGIN_FN_LISTENERS);
    xplLinkList_removeElem(&engine->m_listeners, &listener->m_link);
    listener->m_callback = nullptr;
    listener->m_userValue = 0;
    xpl_free(listener);
    return ZUVPLUGIN_NOERR;
}

// Calls the listeners one after another on the caller's thread and takes no lock. The walk reads
// the next link before each call, so a callback may remove its own listener, but it must not
// remove the one that follows, which the walk is about to visit.
ZUVErr ZUVPlugInEngine_broadcastChange(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, uint32_t event,
                                       uintptr_t value) {
    if (!engine) return ZUV_REPORT(nullptr, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_LISTENERS);
    ZUVPlugInEnginePrv_forEach<ZUVPlugInListener>(engine->m_listeners, [&](ZUVPlugInListener *listener) {
        if (listener->m_callback) listener->m_callback(engine, entry, event, value, listener->m_userValue);
    });
    return ZUVPLUGIN_NOERR;
}

// Frees the records, not what their values may point to: a value is a plain uintptr_t here, and
// its owner has to clean up behind it.
ZUVErr ZUVPlugInEngine_freePlugInUserValues(ZUVPlugInEntry *entry) {
    if (!entry) return ZUVPLUGIN_PARAM_ERR;
    // Each removal lowers m_count and brings the next element to the front. The link is the first
    // field of a record, so the element's address is also the address to free.
    while (entry->m_userValues.m_count > 0) {
        xplLinkElem *value = entry->m_userValues.m_next;
        xplLinkList_removeElem(&entry->m_userValues, value);
        xpl_free(value);
    }
    xplLinkList_free(&entry->m_userValues);
    return ZUVPLUGIN_NOERR;
}

// ---- user data -------------------------------------------------------------------------------

ZUVErr ZUVPlugInEngine_getPlugInUserData(ZUVPlugInEntry *entry, uint32_t *outData) {
    if (!entry || !outData) return ZUV_REPORT(nullptr, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_USER_DATA);
    *outData = entry->m_userData;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_setPlugInUserData(ZUVPlugInEntry *entry, uint32_t data) {
    if (!entry) return ZUV_REPORT(nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_USER_DATA);
    entry->m_userData = data;
    return ZUVPLUGIN_NOERR;
}

// ---- user values: keyed records on the engine's or an entry's list --------------------------------

namespace {

// A list holds at most one record per key, because setValue is the one place here that adds
// records and it searches first. The search is linear.
ZUVPlugInUserValue *findValue(xplLinkList &list, uint32_t key) {
    for (xplLinkElem *e = list.m_next; e; e = e->m_next)
        if (reinterpret_cast<ZUVPlugInUserValue *>(e)->m_key == key) return reinterpret_cast<ZUVPlugInUserValue *>(e);
    return nullptr;
}

ZUVErr setValue(xplLinkList &list, uint32_t key, uintptr_t value) {
    // An existing record is reused, so setting key 7 to 1 and then to 2 leaves one record with the
    // value 2. Memory is needed only for a new key.
    ZUVPlugInUserValue *record = findValue(list, key);
    if (!record) {
        record = static_cast<ZUVPlugInUserValue *>(xpl_zeromalloc(sizeof(ZUVPlugInUserValue)));
        if (!record) return ZUVPLUGIN_MEMALLOC_ERR;
        record->m_key = key;
        xplLinkList_appendElem(&list, &record->m_link);
    }
    record->m_value = value;
    return ZUVPLUGIN_NOERR;
}

ZUVErr getValue(xplLinkList &list, uint32_t key, uintptr_t *outValue) {
    ZUVPlugInUserValue *record = findValue(list, key);
    // A missing key hands out 0. Since 0 may also be a stored value, only the status tells the two
    // apart.
    if (outValue) *outValue = record ? record->m_value : 0;
    return record ? ZUVPLUGIN_NOERR : ZUVPLUGIN_NOT_FOUND_ERR;
}

ZUVErr removeValue(xplLinkList &list, uint32_t key, uintptr_t *outValue) {
    ZUVPlugInUserValue *record = findValue(list, key);
    // The value must be read before the record is freed below. The caller gets it back so that it
    // can release whatever the value stands for.
    if (outValue) *outValue = record ? record->m_value : 0;
    if (!record) return ZUVPLUGIN_NOT_FOUND_ERR;
    xplLinkList_removeElem(&list, &record->m_link);
    xpl_free(record);
    return ZUVPLUGIN_NOERR;
}

// Runs fn on the engine's list under the engine lock.
template <typename Fn> ZUVErr withEngineValues(ZUVPlugInEngine *engine, Fn fn) {
    if (!engine) return ZUVPLUGIN_PARAM_ERR;
    // When the lock cannot be taken, fn does not run and the lock's error is returned. fn must
    // return normally, as the unlock is a plain call and not a guard.
    ZUVErr err = ZUVPlugInEngine_lock(engine);
    if (err != ZUVPLUGIN_NOERR) return err;
    err = fn(engine->m_userValues);
    ZUVPlugInEngine_unlock(engine);
    return err;
}

} // namespace

ZUVErr ZUVPlugInEngine_setUserValue(ZUVPlugInEngine *engine, uint32_t key, uintptr_t value) {
    return withEngineValues(engine, [&](xplLinkList &list) { return setValue(list, key, value); });
}

ZUVErr ZUVPlugInEngine_getUserValue(ZUVPlugInEngine *engine, uint32_t key, uintptr_t *outValue) {
    // Reading without a place for the value is refused here, while the entry's variant accepts
    // null and then only tells whether the key exists.
    if (!outValue) return ZUVPLUGIN_PARAM_ERR;
    return withEngineValues(engine, [&](xplLinkList &list) { return getValue(list, key, outValue); });
}

ZUVErr ZUVPlugInEngine_removeUserValue(ZUVPlugInEngine *engine, uint32_t key, uintptr_t *outValue) {
    return withEngineValues(engine, [&](xplLinkList &list) { return removeValue(list, key, outValue); });
}

// The entry variants work on the entry's own list without taking the engine lock, so callers that
// share an entry between threads must order these calls themselves.
ZUVErr ZUVPlugInEngine_setPlugInUserValue(ZUVPlugInEntry *entry, uint32_t key, uintptr_t value) {
    return entry ? setValue(entry->m_userValues, key, value) : ZUVPLUGIN_PARAM_ERR;
}

ZUVErr ZUVPlugInEngine_getPlugInUserValue(ZUVPlugInEntry *entry, uint32_t key, uintptr_t *outValue) {
    return entry ? getValue(entry->m_userValues, key, outValue) : ZUVPLUGIN_PARAM_ERR;
}

ZUVErr ZUVPlugInEngine_removePlugInUserValue(ZUVPlugInEntry *entry, uint32_t key, uintptr_t *outValue) {
    return entry ? removeValue(entry->m_userValues, key, outValue) : ZUVPLUGIN_PARAM_ERR;
}

// ---- user flags: bits 16 to 31 of the flag word --------------------------------------------------

ZUVErr ZUVPlugInEngine_getPlugInUserFlags(ZUVPlugInEntry *plugIn, uint32_t *outFlags) {
    if (!plugIn || !outFlags) return ZUV_REPORT(nullptr, plugIn, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_USER_FLAGS);
    // Only an entry without a master is a plug-in; an instance has to go through the instance
    // variants. The mask then hides the engine's own bits from the caller.
    if (plugIn->m_master) return ZUVPLUGIN_NOT_A_MASTER_PLUGIN_ERR;
    *outFlags = plugIn->m_flags & ~uint32_t(kZUVPlugInEngineFlagsMask);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_setPlugInUserFlags(ZUVPlugInEntry *plugIn, uint32_t flags) {
    if (!plugIn) return ZUV_REPORT(nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_USER_FLAGS);
    if (plugIn->m_master) return ZUVPLUGIN_NOT_A_MASTER_PLUGIN_ERR;
    // A value below the lowest user flag, 0 included, is refused.
    if (flags < kZUVPlugInUserFlagsMin) return ZUVPLUGIN_PARAM_ERR;
    // Flags are added to those already set: setting bit 16 and then bit 17 leaves both. Nothing is
    // cleared by this call.
    plugIn->m_flags |= flags;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_getPlugInInstanceUserFlags(ZUVPlugInEntry *instance, uint32_t *outFlags) {
    if (!instance || !outFlags) return ZUV_REPORT(nullptr, instance, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_USER_FLAGS);
    // The instance is checked against the engine it names itself, so the flags are read only when
    // that engine accepts it as an instance.
    ZUVErr err = ZUVPlugInEngine_isPlugInInstance(instance->m_engine, instance);
    if (err != ZUVPLUGIN_NOERR) return err;
    *outFlags = instance->m_flags & ~uint32_t(kZUVPlugInEngineFlagsMask);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_setPlugInInstanceUserFlags(ZUVPlugInEntry *instance, uint32_t flags) {
    if (!instance) return ZUV_REPORT(nullptr, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_USER_FLAGS);
    ZUVErr err = ZUVPlugInEngine_isPlugInInstance(instance->m_engine, instance);
    if (err != ZUVPLUGIN_NOERR) return err;
    if (flags < kZUVPlugInUserFlagsMin) return ZUVPLUGIN_PARAM_ERR;
    // As for plug-ins, the flags are added and the earlier ones stay. They go into the instance's
    // own flag word and not into its master's.
    instance->m_flags |= flags;
    return ZUVPLUGIN_NOERR;
}
