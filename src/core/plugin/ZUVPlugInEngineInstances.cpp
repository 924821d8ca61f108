// Plug-in instances: creating them by entry or by name, recognising them and
// freeing them one by one or all instances of a plug-in.
#include "core/plugin/ZUVPlugInEngineInternals.h"

#include <cstdio>
#include <cstring>

ZUVErr ZUVPlugInEngine_validatePlugInIdentifier(ZUVPlugInEntry *entry, const ZUVPlugInDescription *description) {
    if (!entry || !description)
        return ZUV_REPORT(nullptr, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_VALIDATE_IDENTIFIER);
    ZUVPlugInDescription desc;
    std::memcpy(&desc, description, sizeof desc);
    if (desc.m_version < ZUVPLUGIN_MIN_VERSION)
        return ZUV_REPORT(entry->m_engine, entry, ZUVPLUGIN_VERSION_ERR, ZUVPLUGIN_FN_VALIDATE_IDENTIFIER);
    if (!desc.m_name) return ZUV_REPORT(entry->m_engine, entry, ZUVPLUGIN_NAME_ERR, ZUVPLUGIN_FN_VALIDATE_IDENTIFIER);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_calcPlugInSelectorParamsMaxSize(ZUVPlugInEntry *entry, uint32_t *outSize) {
    if (!entry || !outSize) return ZUV_REPORT(nullptr, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_CALC_MAX_PARAMS);
    if (!entry->m_selectorTable) return ZUVPLUGIN_BAD_SELECTOR_TABLE_ERR;
    uint32_t largest = 0;
    for (const ZUVPlugInSelector *row = entry->m_selectorTable; row->m_selector != 0; ++row)
        if (row->m_params_size > largest) largest = row->m_params_size;
    *outSize = largest;
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_setPlugInID(ZUVPlugInEntry *entry, const char *id) {
    if (!entry || !id) return ZUV_REPORT(nullptr, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_SET_PLUGIN_ID);
    std::memcpy(entry->m_id, id, sizeof entry->m_id);
    entry->m_id[sizeof entry->m_id - 1] = 0;
    return ZUVPLUGIN_NOERR;
}

// Releases what a not yet listed instance holds, and the record.
static void discardInstance(ZUVPlugInEntry *instance) {
    ZUVPlugInEnginePrv_releaseAllVariables(instance); // what 'tpin' or 'tpii' made before failing
    ZUVPlugInEngine_memFreeAll(instance);
    ZUVPlugInEnginePrv_forgetMemory(instance);
    ZUVPlugInEngine_freePlugInProfiles(instance);
    xpl_free(instance->m_locals);
    xpl_free(instance);
}

ZUVErr ZUVPlugInEngine_createPlugInInstance(ZUVPlugInEngine *engine, ZUVPlugInEntry *plugIn,
                                            ZUVPlugInEntry **outInstance) {
    if (outInstance) *outInstance = nullptr;
    if (!engine || !plugIn || !outInstance)
        return ZUV_REPORT(engine, plugIn, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_CREATE_INSTANCE);
    ZUVErr err = ZUVPlugInEngine_validatePlugInIdentifier(plugIn, &plugIn->m_desc);
    if (err != ZUVPLUGIN_NOERR) return err;
    if (!plugIn->m_selectorTable) return ZUVPLUGIN_BAD_SELECTOR_TABLE_ERR;
    uint32_t maxParams = 0;
    if ((err = ZUVPlugInEngine_calcPlugInSelectorParamsMaxSize(plugIn, &maxParams)) != ZUVPLUGIN_NOERR) return err;

    auto *instance = static_cast<ZUVPlugInEntry *>(xpl_malloc(sizeof(ZUVPlugInEntry)));
    if (!instance) return ZUV_REPORT(engine, plugIn, ZUVPLUGIN_MEMALLOC_ERR, ZUVPLUGIN_FN_CREATE_INSTANCE);
    bool firstInstance = false;
    {
        // The entry's count and flags change under the lock (other threads free instances).
        ZUVPlugInEngineLockGuard lock(engine);
        std::memcpy(static_cast<void *>(instance), plugIn, sizeof *instance);
        firstInstance = plugIn->m_instanceCount == 0 && !(plugIn->m_flags & kZUVPlugInFlagInitialized);
    }
    instance->m_maxParamsSize = maxParams;
    instance->m_locals = nullptr;
    instance->m_profiles = nullptr;
    // the instance starts with lists of its own (before anything can discard it)
    std::memset(&instance->m_link, 0, sizeof instance->m_link);
    xplLinkList_free(&instance->m_variables);
    xplLinkList_free(&instance->m_memory);
    xplLinkList_free(&instance->m_userValues);
    if (plugIn->m_desc.m_locals_size) {
        instance->m_locals = xpl_zeromalloc(plugIn->m_desc.m_locals_size);
        if (!instance->m_locals) {
            xpl_free(instance);
            return ZUV_REPORT(engine, plugIn, ZUVPLUGIN_MEMALLOC_ERR, ZUVPLUGIN_FN_CREATE_INSTANCE);
        }
    }
    if (ZUVPlugInEngine_allocPlugInProfiles(engine, instance) != ZUVPLUGIN_NOERR) {
        discardInstance(instance);
        return ZUV_REPORT(engine, plugIn, ZUVPLUGIN_MEMALLOC_ERR, ZUVPLUGIN_FN_CREATE_INSTANCE);
    }
    instance->m_master = plugIn;
    instance->m_instanceCount = 0;

    // The first instance of a plug-in initialises it; the plug-in may complete
    // its description there, so it is asked again and its UUID checked.
    if (firstInstance) {
        err = ZUVPlugInEnginePrv_callPadSelector(engine, instance, kZUVPlugInSelectorInit);
        if (err == ZUVPLUGIN_NOERR) {
            ZUVPlugInParams params;
            ZUVPlugInParams_reset(&params);
            err = ZUVPlugInEngine_callPlugInSelector(engine, plugIn, kZUVPlugInSelectorIdentify, &params);
            if (err == ZUVPLUGIN_NOERR) {
                ZUVPlugInDescription desc;
                std::memcpy(&desc, params.m_params, sizeof desc);
                static const uint8_t zero[16] = {0};
                if (std::memcmp(desc.m_uuid, zero, sizeof zero) == 0) err = ZUVPLUGIN_UUID_ERR;
            }
        }
        if (err != ZUVPLUGIN_NOERR) {
            // the instance never became visible: release it rather than leave it behind
            discardInstance(instance);
            return ZUV_REPORT(engine, plugIn, err, ZUVPLUGIN_FN_CREATE_INSTANCE);
        }
        ZUVPlugInEngineLockGuard lock(engine);
        plugIn->m_flags |= kZUVPlugInFlagInitialized;
    }

    err = ZUVPlugInEnginePrv_callPadSelector(engine, instance, kZUVPlugInSelectorInitInstance);
    if (err != ZUVPLUGIN_NOERR) {
        discardInstance(instance);
        return err;
    }
    {
        ZUVPlugInEngineLockGuard lock(engine);
        xplLinkList_appendElem(&engine->m_instances, &instance->m_link);
        ++plugIn->m_instanceCount;
        instance->m_flags |= kZUVPlugInFlagInstance;
        std::snprintf(instance->m_id, sizeof instance->m_id, "instance %lu",
                      (unsigned long)engine->m_instances.m_count);
    }
    *outInstance = instance;
    ZUVPlugInEngine_broadcastChange(engine, instance, kZUVPlugInEventNewInstance, 0);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_createPlugInInstanceByName(ZUVPlugInEngine *engine, const char *name,
                                                  ZUVPlugInEntry **outInstance) {
    if (outInstance) *outInstance = nullptr;
    if (!engine || !name || !outInstance) return ZUVPLUGIN_PARAM_ERR;
    ZUVPlugInEntry *plugIn = nullptr;
    ZUVErr err = ZUVPlugInEngine_findPlugInByName(engine, name, &plugIn);
    return err != ZUVPLUGIN_NOERR ? err : ZUVPlugInEngine_createPlugInInstance(engine, plugIn, outInstance);
}

ZUVErr ZUVPlugInEngine_isPlugInInstance(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry) {
    if (!engine || !entry) return ZUV_REPORT(engine, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_IS_INSTANCE);
    bool master = false;
    {
        ZUVPlugInEngineLockGuard lock(engine);
        for (xplLinkElem *e = engine->m_instances.m_next; e; e = e->m_next)
            if (e == &entry->m_link) return ZUVPLUGIN_NOERR;
        for (xplLinkElem *e = engine->m_plugIns.m_next; e && !master; e = e->m_next)
            master = e == &entry->m_link;
    }
    // Asking about a master entry stays quiet. Any other record is not read:
    // it may be an instance freed meanwhile, so the report names no entry.
    if (master) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_NOT_AN_INSTANCE_ERR, ZUVPLUGIN_FN_IS_INSTANCE);
}

ZUVErr ZUVPlugInEngine_freePlugInInstance(ZUVPlugInEngine *engine, ZUVPlugInEntry *instance) {
    if (!engine || !instance) return ZUV_REPORT(engine, instance, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_FREE_INSTANCE);
    // The whole free, the membership check included, runs under the engine
    // lock: of two threads freeing one instance only the first gets past it,
    // and the second never reads the freed record.
    ZUVPlugInEngineLockGuard lock(engine);
    bool member = false;
    for (xplLinkElem *e = engine->m_instances.m_next; e && !member; e = e->m_next) member = e == &instance->m_link;
    if (!member) return ZUVPLUGIN_NOT_AN_INSTANCE_ERR;
    // Calls still queued on the instance run first; the last of them frees it.
    if (ZUVPlugInEnginePrv_deferFreeWhileQueued(engine, instance)) return ZUVPLUGIN_NOERR;
    ZUVPlugInEngine_broadcastChange(engine, instance, kZUVPlugInEventFreeInstance, 0);
    ZUVPlugInEnginePrv_callPadSelector(engine, instance, kZUVPlugInSelectorFreeInstance);
    instance->m_maxParamsSize = 0;
    ZUVPlugInEnginePrv_releaseAllVariables(instance);
    ZUVPlugInEngine_freePlugInProfiles(instance);
    ZUVPlugInEnginePrv_reclaimLeakedMemory(engine, instance);
    if (instance->m_locals && instance->m_desc.m_locals_size)
        std::memset(instance->m_locals, 0, instance->m_desc.m_locals_size);
    xpl_free(instance->m_locals);
    instance->m_locals = nullptr;
    ZUVPlugInEnginePrv_forgetMemory(instance);
    xplLinkList_free(&instance->m_memory);
    ZUVPlugInEngine_freePlugInUserValues(instance);
    if (ZUVPlugInEntry *master = instance->m_master) {
        --master->m_instanceCount;
        instance->m_master = nullptr;
    }
    xplLinkList_removeElem(&engine->m_instances, &instance->m_link);
    std::memset(static_cast<void *>(instance), 0, sizeof *instance);
    xpl_free(instance);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_freeInstancesOfPlugIn(ZUVPlugInEngine *engine, ZUVPlugInEntry *plugIn) {
    if (!engine || !plugIn) return ZUV_REPORT(engine, plugIn, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_FREE_INSTANCES_OF);
    if (plugIn->m_master) return ZUV_REPORT(engine, plugIn, ZUVPLUGIN_INSTANCE_PASSED_ERR, ZUVPLUGIN_FN_FREE_INSTANCES_OF);
    ZUVPlugInEnginePrv_waitForQueuedCalls(engine, plugIn);
    ZUVPlugInEngineLockGuard lock(engine);
    for (;;) {
        // an instance whose free waits for calls queued meanwhile is freed by the last of them
        ZUVPlugInEntry *found = nullptr;
        for (xplLinkElem *e = engine->m_instances.m_next; e && !found; e = e->m_next) {
            auto *instance = reinterpret_cast<ZUVPlugInEntry *>(e);
            if (instance->m_master == plugIn && !ZUVPlugInEnginePrv_isFreeDeferred(engine, instance)) found = instance;
        }
        if (!found) break;
        ZUVPlugInEngine_freePlugInInstance(engine, found);
    }
    return ZUVPLUGIN_NOERR;
}
