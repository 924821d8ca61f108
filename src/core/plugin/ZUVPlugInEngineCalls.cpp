// Calling selectors: the one call path (load check, listener event, stamp,
// optional timing, dispatch, answer check) and its variants.
#include "core/plugin/ZUVPlugInEngineInternals.h"

#include "core/cs/ZUVCSPerformanceTimer.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstring>

namespace {

// The call path shared by direct and host-performed calls.
ZUVErr callPath(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params,
                bool perform, uint32_t argument) {
    if (!ZUVPlugInEnginePrv_isLoaded(entry))
        return ZUV_REPORT(engine, entry, ZUVPLUGIN_NOT_LOADED_ERR, ZUVPLUGIN_FN_CALL_SELECTOR);
    const uint32_t listeners = engine->m_listeners.m_count;
    if (listeners > 0) ZUVPlugInEngine_broadcastChange(engine, entry, kZUVPlugInEventCallSelector, selector);
    params->m_stamp = 0;

    const bool timing = (engine->m_flags & kZUVPlugInEngineFlagProfiling) && (entry->m_flags & kZUVPlugInFlagProfiling);
    ZUVPlugInSelectorProfile *profile = nullptr;
    ZUVCSPerformanceTimer timer;
    if (timing) {
        uint32_t row = 0;
        ZUVErr err = ZUVPlugInEngine_findSelector(entry, selector, &row);
        if (err != ZUVPLUGIN_NOERR) return err;
        if (!entry->m_profiles) return ZUV_REPORT(engine, entry, ZUVPLUGIN_PROFILE_ERR, ZUVPLUGIN_FN_CALL_SELECTOR);
        profile = &entry->m_profiles[row];
        zuvCSPerformanceTimer_init(&timer);
    }

    ZUVPlugInDispatchFunction dispatch = ZUVPlugInEnginePrv_dispatchFunction(entry);
    ZUVErr result;
    if (perform) {
        if (!engine->m_performSelector)
            return ZUV_REPORT(engine, entry, ZUVPLUGIN_HOST_DID_NOT_ANSWER_ERR, ZUVPLUGIN_FN_PERFORM);
        result = engine->m_performSelector(dispatch, engine, entry, selector, params, argument);
    } else {
        result = dispatch(entry, selector, params);
    }

    if (timing) {
        float seconds = 0;
        zuvCSPerformanceTimer_getElapsedSeconds(&timer, &seconds);
        ZUVPlugInEnginePrv_updateSelectorProfile(profile, seconds, engine->m_profileWindow);
        if (listeners > 0)
            ZUVPlugInEngine_broadcastChange(engine, entry, kZUVPlugInEventSelectorProfile, uintptr_t(profile));
    }
    if (result == ZUVPLUGIN_NOERR && params->m_stamp != ZUVPLUGIN_STAMP)
        return ZUV_REPORT(engine, entry, ZUVPLUGIN_NO_ANSWER_ERR, ZUVPLUGIN_FN_CALL_SELECTOR);
    return result;
}

// The row's selector code for a name.
ZUVErr lookUpName(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, const char *name, uint32_t *outSelector) {
    if (!entry->m_selectorTable)
        return ZUV_REPORT(engine, entry, ZUVPLUGIN_BAD_SELECTOR_TABLE_ERR, ZUVPLUGIN_FN_CALL_NAMED);
    uint32_t row = 0;
    ZUVErr err = ZUVPlugInEngine_findSelectorByName(entry, name, &row);
    if (err != ZUVPLUGIN_NOERR) return ZUV_REPORT(engine, entry, err, ZUVPLUGIN_FN_CALL_NAMED);
    *outSelector = entry->m_selectorTable[row].m_selector;
    return ZUVPLUGIN_NOERR;
}

// Packs the values of a format after the block header; false for an unknown format character.
bool packArguments(uint8_t *block, const char *format, va_list args) {
    size_t offset = ZUVPLUGIN_PARAMS_HEADER_SIZE;
    auto put = [&](const void *value, size_t size) {
        std::memcpy(block + offset, value, size);
        offset += size;
    };
    for (const char *c = format; *c; ++c) {
        switch (*c) {
        case 'b':
        case 'i': {
            int32_t v = va_arg(args, int);
            put(&v, 4);
            break;
        }
        case 'f': {
            float v = float(va_arg(args, double));
            put(&v, 4);
            break;
        }
        case 'd': {
            double v = va_arg(args, double);
            put(&v, 8);
            break;
        }
        case 'q': {
            int64_t v = va_arg(args, int64_t);
            put(&v, 8);
            break;
        }
        case 'p':
        case 's': {
            void *v = va_arg(args, void *);
            put(&v, sizeof v);
            break;
        }
        default:
            if (!std::isspace(static_cast<unsigned char>(*c))) return false;
        }
    }
    return true;
}

// Size of a var-arg block: 8 bytes per format character plus the generic block.
size_t varArgBlockSize(const char *format) { return std::strlen(format) * 8 + sizeof(ZUVPlugInParams); }

} // namespace

ZUVErr ZUVPlugInEngine_callPlugInSelector(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, uint32_t selector,
                                          ZUVPlugInParams *params) {
    if (!engine || !entry || !selector || !params)
        return ZUV_REPORT(engine, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_CALL_SELECTOR);
    return callPath(engine, entry, selector, params, false, 0);
}

ZUVErr ZUVPlugInEnginePrv_callPadSelector(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, uint32_t selector) {
    ZUVPlugInParams params;
    ZUVPlugInParams_reset(&params);
    return ZUVPlugInEngine_callPlugInSelector(engine, entry, selector, &params);
}

ZUVErr ZUVPlugInEngine_callPlugInSelectorFromPlugIn(ZUVPlugInEngine *engine, ZUVPlugInEntry *caller,
                                                    ZUVPlugInEntry *target, uint32_t selector,
                                                    ZUVPlugInParams *params) {
    if (!engine || !caller || !target || !selector || !params)
        return ZUV_REPORT(engine, caller, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_CALL_SELECTOR_FROM_PLUGIN);
    params->m_caller = caller;
    return ZUVPlugInEngine_callPlugInSelector(engine, target, selector, params);
}

ZUVErr ZUVPlugInEngine_performPlugInSelector(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, uint32_t selector,
                                             ZUVPlugInParams *params, uint32_t argument) {
    if (!engine || !entry || !params) return ZUV_REPORT(engine, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_PERFORM);
    return callPath(engine, entry, selector, params, true, argument);
}

ZUVErr ZUVPlugInEngine_callPlugInNamedSelector(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, const char *name,
                                               ZUVPlugInParams *params) {
    if (!engine || !entry || !name || !params)
        return ZUV_REPORT(engine, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_CALL_NAMED);
    uint32_t selector = 0;
    ZUVErr err = lookUpName(engine, entry, name, &selector);
    return err != ZUVPLUGIN_NOERR ? err : ZUVPlugInEngine_callPlugInSelector(engine, entry, selector, params);
}

ZUVErr ZUVPlugInEngine_callPlugInNamedSelectorFromPlugIn(ZUVPlugInEngine *engine, ZUVPlugInEntry *caller,
                                                         ZUVPlugInEntry *target, const char *name,
                                                         ZUVPlugInParams *params) {
    if (!engine || !caller || !target || !name || !params)
        return ZUV_REPORT(engine, caller, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_CALL_NAMED);
    params->m_caller = caller;
    return ZUVPlugInEngine_callPlugInNamedSelector(engine, target, name, params);
}

ZUVErr ZUVPlugInEngine_performPlugInNamedSelector(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, const char *name,
                                                  ZUVPlugInParams *params, uint32_t argument) {
    if (!engine || !entry || !name || !params)
        return ZUV_REPORT(engine, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_CALL_NAMED);
    uint32_t selector = 0;
    ZUVErr err = lookUpName(engine, entry, name, &selector);
    return err != ZUVPLUGIN_NOERR ? err : ZUVPlugInEngine_performPlugInSelector(engine, entry, selector, params, argument);
}

// Builds the block on this stack frame and calls, on behalf of caller when one is given.
static ZUVErr callWithArguments(ZUVPlugInEngine *engine, ZUVPlugInEntry *caller, ZUVPlugInEntry *target,
                                uint32_t selector, const char *format, va_list args) {
    const size_t size = varArgBlockSize(format);
    uint8_t *block = static_cast<uint8_t *>(__builtin_alloca(size));
    std::memset(block, 0, size);
    if (!packArguments(block, format, args)) return ZUVPLUGIN_PARAM_ERR;
    auto *params = reinterpret_cast<ZUVPlugInParams *>(block);
    return caller ? ZUVPlugInEngine_callPlugInSelectorFromPlugIn(engine, caller, target, selector, params)
                  : ZUVPlugInEngine_callPlugInSelector(engine, target, selector, params);
}

ZUVErr ZUVPlugInEngine_callPlugInSelectorVarArg(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, uint32_t selector,
                                                const char *format, ...) {
    if (!engine || !entry || !selector || !format)
        return ZUV_REPORT(engine, entry, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_CALL_VARARG);
    va_list args;
    va_start(args, format);
    ZUVErr err = callWithArguments(engine, nullptr, entry, selector, format, args);
    va_end(args);
    return err;
}

ZUVErr ZUVPlugInEngine_callPlugInSelectorVarArgFromPlugIn(ZUVPlugInEngine *engine, ZUVPlugInEntry *caller,
                                                          ZUVPlugInEntry *target, uint32_t selector,
                                                          const char *format, ...) {
    if (!engine || !caller || !target || !selector || !format)
        return ZUV_REPORT(engine, caller, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_CALL_VARARG_FROM_PLUGIN);
    va_list args;
    va_start(args, format);
    ZUVErr err = callWithArguments(engine, caller, target, selector, format, args);
    va_end(args);
    return err;
}

// ---- asynchronous calls ---------------------------------------------------------------------

bool ZUVPlugInEnginePrv_deferFreeWhileQueued(ZUVPlugInEngine *engine, const ZUVPlugInEntry *instance) {
    if (!engine->m_shared) return false;
    std::lock_guard lock(engine->m_shared->callsLock);
    auto it = engine->m_shared->queued.find(instance);
    if (it == engine->m_shared->queued.end() || it->second.calls == 0) return false;
    it->second.freeRequested = true;
    return true;
}

bool ZUVPlugInEnginePrv_isFreeDeferred(ZUVPlugInEngine *engine, const ZUVPlugInEntry *instance) {
    if (!engine->m_shared) return false;
    std::lock_guard lock(engine->m_shared->callsLock);
    auto it = engine->m_shared->queued.find(instance);
    return it != engine->m_shared->queued.end() && it->second.freeRequested;
}

void ZUVPlugInEnginePrv_waitForQueuedCalls(ZUVPlugInEngine *engine, const ZUVPlugInEntry *plugIn) {
    if (!engine->m_shared) return;
    ZUVPlugInEngineShared &shared = *engine->m_shared;
    std::unique_lock lock(shared.callsLock);
    shared.callsEnded.wait(lock, [&] {
        for (const auto &[instance, queued] : shared.queued)
            if (!plugIn || queued.master == plugIn) return false;
        return true;
    });
}

namespace {

struct AsyncCall {
    ZUVPlugInEngine *engine;
    ZUVPlugInEntry *instance;
    uint32_t selector;
    ZUVPlugInParams *copy;
    ZUVDispatchQueueRef completionQueue;
    ZUVPlugInCompletionFunction completion;
    void *context;
    ZUVErr result;
};

// Counts a call queued on the instance; refused once the instance's free was asked for.
bool holdInstance(ZUVPlugInEngine *engine, ZUVPlugInEntry *instance) {
    std::lock_guard lock(engine->m_shared->callsLock);
    ZUVPlugInEngineShared::Queued &queued = engine->m_shared->queued[instance];
    if (queued.freeRequested) return false;
    queued.master = instance->m_master;
    ++queued.calls;
    return true;
}

// Ends a call's hold on its instance; the last call of an instance whose free
// was asked for frees it, before anyone waiting for the calls goes on.
void releaseInstance(ZUVPlugInEngine *engine, ZUVPlugInEntry *instance) {
    ZUVPlugInEngineShared &shared = *engine->m_shared;
    bool freeNow = false;
    {
        std::lock_guard lock(shared.callsLock);
        ZUVPlugInEngineShared::Queued &queued = shared.queued[instance];
        if (--queued.calls > 0) return;
        freeNow = queued.freeRequested;
        if (!freeNow) shared.queued.erase(instance);
    }
    if (freeNow) {
        ZUVPlugInEngine_freePlugInInstance(engine, instance);
        std::lock_guard lock(shared.callsLock);
        shared.queued.erase(instance);
    }
    shared.callsEnded.notify_all();
}

void runCompletion(void *context) {
    auto *call = static_cast<AsyncCall *>(context);
    call->completion(call->context, call->instance, call->copy, call->result);
}

void runAsyncCall(void *context) {
    auto *call = static_cast<AsyncCall *>(context);
    call->result = ZUVPlugInEngine_callPlugInSelector(call->engine, call->instance, call->selector, call->copy);
    if (call->completionQueue && call->completion) ZUVDispatchSync(call->completionQueue, call, runCompletion);
    // a retained completion queue is released whether or not a completion ran
    if (call->completionQueue) ZUVDispatchQueueRelease(call->completionQueue);
    ZUVPlugInEngine_memFree(call->instance, call->copy);
    releaseInstance(call->engine, call->instance);
    delete call;
}

// The bytes of the caller's block the called selector's parameter
// description covers: the header and its parameters, only the header for a
// selector the table does not describe.
uint32_t describedBlockSize(const ZUVPlugInEntry *instance, uint32_t selector) {
    if (instance->m_selectorTable)
        for (const ZUVPlugInSelector *row = instance->m_selectorTable; row->m_selector != 0; ++row)
            if (row->m_selector == selector) return ZUVPLUGIN_PARAMS_HEADER_SIZE + row->m_params_size;
    return ZUVPLUGIN_PARAMS_HEADER_SIZE;
}

// The instance's managed copy of the caller's block, zero beyond what is
// copied and large enough for any of the plug-in's selectors.
ZUVErr copyBlock(ZUVPlugInEntry *instance, uint32_t selector, const ZUVPlugInParams *params,
                 ZUVPlugInParams **outCopy) {
    const uint32_t copied = describedBlockSize(instance, selector);
    const uint32_t size = std::max<uint32_t>({copied, ZUVPLUGIN_PARAMS_HEADER_SIZE + instance->m_maxParamsSize,
                                              uint32_t(sizeof(ZUVPlugInParams))});
    void *copy = nullptr;
    ZUVErr err = ZUVPlugInEnginePrv_memZalloc(instance, size, &copy, __FILE__, __LINE__);
    if (err != ZUVPLUGIN_NOERR) return err;
    if ((err = ZUVPlugInEngine_memCpy(instance, copy, params, copied)) != ZUVPLUGIN_NOERR) {
        ZUVPlugInEngine_memFree(instance, copy);
        return err;
    }
    *outCopy = static_cast<ZUVPlugInParams *>(copy);
    return ZUVPLUGIN_NOERR;
}

} // namespace

ZUVErr ZUVPlugInEngine_dispatchPlugInSelector(ZUVPlugInEngine *engine, ZUVPlugInEntry *instance, uint32_t selector,
                                              ZUVPlugInParams *params, ZUVDispatchQueueRef queue,
                                              ZUVDispatchQueueRef completionQueue,
                                              ZUVPlugInCompletionFunction completion, void *context) {
    if (!engine || !instance || !selector || !params || !queue || !engine->m_shared)
        return ZUV_REPORT(engine, instance, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_DISPATCH);
    if (!holdInstance(engine, instance))
        return ZUV_REPORT(engine, instance, ZUVPLUGIN_NOT_AN_INSTANCE_ERR, ZUVPLUGIN_FN_DISPATCH);
    ZUVPlugInParams *copy = nullptr;
    ZUVErr err = copyBlock(instance, selector, params, &copy);
    if (err != ZUVPLUGIN_NOERR) {
        releaseInstance(engine, instance);
        return err;
    }
    auto *call = new AsyncCall{engine,     instance,   selector, copy, ZUVDispatchQueueRetain(completionQueue),
                               completion, context, 0};
    ZUVDispatchAsync(queue, call, runAsyncCall);
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_dispatchPlugInSelectorFromPlugIn(ZUVPlugInEngine *engine, ZUVPlugInEntry *caller,
                                                        ZUVPlugInEntry *target, uint32_t selector,
                                                        ZUVPlugInParams *params, ZUVDispatchQueueRef queue,
                                                        ZUVDispatchQueueRef completionQueue,
                                                        ZUVPlugInCompletionFunction completion, void *context) {
    if (!engine || !caller || !target || !selector || !params || !queue)
        return ZUV_REPORT(engine, caller, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_DISPATCH_FROM_PLUGIN);
    params->m_caller = caller;
    return ZUVPlugInEngine_dispatchPlugInSelector(engine, target, selector, params, queue, completionQueue, completion,
                                                  context);
}

ZUVErr ZUVPlugInEngine_dispatchPlugInNamedSelector(ZUVPlugInEngine *engine, ZUVPlugInEntry *instance,
                                                   const char *name, ZUVPlugInParams *params,
                                                   ZUVDispatchQueueRef queue, ZUVDispatchQueueRef completionQueue,
                                                   ZUVPlugInCompletionFunction completion, void *context) {
    if (!engine || !instance || !name || !params || !queue)
        return ZUV_REPORT(engine, instance, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_DISPATCH_NAMED);
    uint32_t selector = 0;
    ZUVErr err = lookUpName(engine, instance, name, &selector);
    if (err != ZUVPLUGIN_NOERR) return err;
    return ZUVPlugInEngine_dispatchPlugInSelector(engine, instance, selector, params, queue, completionQueue,
                                                  completion, context);
}

ZUVErr ZUVPlugInEngine_dispatchPlugInNamedSelectorFromPlugIn(ZUVPlugInEngine *engine, ZUVPlugInEntry *caller,
                                                             ZUVPlugInEntry *target, const char *name,
                                                             ZUVPlugInParams *params, ZUVDispatchQueueRef queue,
                                                             ZUVDispatchQueueRef completionQueue,
                                                             ZUVPlugInCompletionFunction completion,
                                                             void *context) {
    if (!engine || !caller || !target || !name || !params || !queue)
        return ZUV_REPORT(engine, caller, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_DISPATCH_NAMED);
    params->m_caller = caller;
    return ZUVPlugInEngine_dispatchPlugInNamedSelector(engine, target, name, params, queue, completionQueue,
                                                       completion, context);
}

// ---- calls on loaded plug-ins by position ---------------------------------------------------

ZUVErr ZUVPlugInEngine_callIndPlugIn(ZUVPlugInEngine *engine, uint32_t index, uint32_t selector,
                                     ZUVPlugInParams *params) {
    if (!engine || !selector || !params)
        return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_CALL_IND_PLUGIN);
    ZUVPlugInEntry *entry = nullptr;
    ZUVErr err = ZUVPlugInEngine_getIndPlugIn(engine, index, &entry);
    return err != ZUVPLUGIN_NOERR ? err : ZUVPlugInEngine_callPlugInSelector(engine, entry, selector, params);
}

ZUVErr ZUVPlugInEngine_callAllPlugIns(ZUVPlugInEngine *engine, uint32_t selector, ZUVPlugInParams *params,
                                      int32_t stopOnError) {
    if (!engine || !selector || !params)
        return ZUV_REPORT(engine, nullptr, ZUVPLUGIN_PARAM_ERR, ZUVPLUGIN_FN_CALL_ALL_PLUGINS);
    for (uint32_t i = 0; i < engine->m_plugIns.m_count; ++i) {
        ZUVErr err = ZUVPlugInEngine_callIndPlugIn(engine, i, selector, params);
        if (ZUV_FAILED(err) && stopOnError == 1) return err;
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr ZUVPlugInEngine_findSelectorByName(ZUVPlugInEntry *entry, const char *name, uint32_t *outIndex) {
    if (!entry || !name || !outIndex || !entry->m_engine) return ZUVPLUGIN_PARAM_ERR;
    uint32_t hash = 0;
    ZUVErr err = ZUVPlugInEnginePrv_hashName(entry->m_engine, entry, name, &hash);
    if (err != ZUVPLUGIN_NOERR) return ZUV_REPORT(entry->m_engine, entry, err, ZUVPLUGIN_FN_FIND_SELECTOR_BY_NAME);
    return ZUVPlugInEngine_findSelectorByHash(entry, hash, outIndex);
}
