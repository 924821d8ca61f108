// Private parts of the plug-in engine shared between its source units.
#pragma once

#include "core/plugin/ZUVPlugInErrors.h"

ZUV_EXTERN_C_BEGIN

// Hands a failure to the engine's error reporting; always returns the code.
ZUV_EXPORT ZUVErr ZUVPlugInEnginePrv_reportError(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, ZUVErr code,
                                                 int32_t function, const char *file, long line);

ZUV_EXTERN_C_END

// Reports a code with the calling source position.
#define ZUV_REPORT(engine, entry, code, function)                                                                \
    ZUVPlugInEnginePrv_reportError((engine), (entry), (code), (function), __FILE__, __LINE__)

// Function numbers handed to the error reporter. Where the engine's
// documentation fixes a number it is used; the others are the engine's own.
enum {
    ZUVPLUGIN_FN_SET_ERROR_CALLBACK = 3,
    ZUVPLUGIN_FN_SET_PLUGIN_ERROR_CALLBACK = 4,
    ZUVPLUGIN_FN_IDLE = 13,
    ZUVPLUGIN_FN_DEFAULT_HOST_CALLBACK = 14,
    ZUVPLUGIN_FN_GET_HOST_CALLBACK = 15,
    ZUVPLUGIN_FN_GET_DEFAULT_HOST_CALLBACK = 16,
    ZUVPLUGIN_FN_SET_HOST_CALLBACK = 17,
    ZUVPLUGIN_FN_SET_DEFAULT_HOST_CALLBACK = 20,
    ZUVPLUGIN_FN_CALL_HOST_CALLBACK = 21,
    ZUVPLUGIN_FN_SHOULD_IDLE = 22,
    ZUVPLUGIN_FN_SHOULD_HANDLE = 23,
    ZUVPLUGIN_FN_SET_HASH_CALLBACK = 24,
    ZUVPLUGIN_FN_CALL_HASH_CALLBACK = 26,
    ZUVPLUGIN_FN_GET_NUM_PLUGINS = 28,
    ZUVPLUGIN_FN_GET_PLUGIN_BUNDLE = 29,
    ZUVPLUGIN_FN_GET_BUNDLE_IDENTIFIER = 30,
    ZUVPLUGIN_FN_GET_PLUGIN_STRING = 31,
    ZUVPLUGIN_FN_STRVAR_TRUNC = 32,
    ZUVPLUGIN_FN_GET_STRING = 33,
    ZUVPLUGIN_FN_GET_PLUGIN_STRING_FROM_FILE = 34,
    ZUVPLUGIN_FN_IS_PLUGIN_INDEX_VALID = 35,
    ZUVPLUGIN_FN_IS_INSTANCE_INDEX_VALID = 36,
    ZUVPLUGIN_FN_FIND_PLUGIN_BY_NAME = 37,
    ZUVPLUGIN_FN_FIND_PLUGIN_BY_UUID = 38,
    ZUVPLUGIN_FN_PLUGINS_OF_TYPE = 41,
    ZUVPLUGIN_FN_INSTANCES_OF_TYPE = 43,
    ZUVPLUGIN_FN_PLUGINS_OF_TYPE_SUBTYPE = 45,
    ZUVPLUGIN_FN_INSTANCE_COUNT_OF_TYPE_SUBTYPE = 46,
    ZUVPLUGIN_FN_INSTANCES_OF_TYPE_SUBTYPE = 47,
    ZUVPLUGIN_FN_IS_PLUGIN_OF_TYPE_SUBTYPE = 48,
    ZUVPLUGIN_FN_IS_INSTANCE_OF_TYPE_SUBTYPE = 49,
    ZUVPLUGIN_FN_PLUGIN_OF_TYPE_SUBTYPE = 50,
    ZUVPLUGIN_FN_INSTANCE_OF_TYPE_SUBTYPE = 51,
    ZUVPLUGIN_FN_PLUGINS_IMPLEMENTING_SELECTOR = 52,
    ZUVPLUGIN_FN_INSTANCES_IMPLEMENTING_SELECTOR = 53,
    ZUVPLUGIN_FN_PLUGINS_IMPLEMENTING_NAMED = 54,
    ZUVPLUGIN_FN_INSTANCES_IMPLEMENTING_NAMED = 55,
    ZUVPLUGIN_FN_GET_IND_PLUGIN = 56,
    ZUVPLUGIN_FN_GET_IND_INSTANCE = 57,
    ZUVPLUGIN_FN_GET_FIRST_INSTANCE = 58,
    ZUVPLUGIN_FN_IS_PLUGIN_LOADED = 59,
    ZUVPLUGIN_FN_CALL_SELECTOR = 66,
    ZUVPLUGIN_FN_CALL_SELECTOR_FROM_PLUGIN = 67,
    ZUVPLUGIN_FN_CALL_VARARG = 68,
    ZUVPLUGIN_FN_CALL_VARARG_FROM_PLUGIN = 69,
    ZUVPLUGIN_FN_CALL_NAMED = 70,
    ZUVPLUGIN_FN_DISPATCH = 72,
    ZUVPLUGIN_FN_DISPATCH_FROM_PLUGIN = 73,
    ZUVPLUGIN_FN_DISPATCH_NAMED = 74,
    ZUVPLUGIN_FN_PERFORM = 76,
    ZUVPLUGIN_FN_CALL_IND_PLUGIN = 78,
    ZUVPLUGIN_FN_CALL_ALL_PLUGINS = 79,
    ZUVPLUGIN_FN_IDENTIFY = 82,
    ZUVPLUGIN_FN_FIND_SELECTOR_BY_NAME = 94,
    ZUVPLUGIN_FN_FIND_VALUE_KEY = 172,
    ZUVPLUGIN_FN_SELF_TEST = 203,
    ZUVPLUGIN_FN_SET_SELF_TEST_INTERVAL = 205,
    // the engine's own numbers
    ZUVPLUGIN_FN_FIND_VALUE_KEY_ENTRY = 300,
    ZUVPLUGIN_FN_GET_ERROR_STRING = 301,
    ZUVPLUGIN_FN_GET_ERROR_CSTRING = 302,
    ZUVPLUGIN_FN_INIT = 310,
    ZUVPLUGIN_FN_ENUM_PLUGINS = 311,
    ZUVPLUGIN_FN_CHECK_SIGNATURE = 312,
    ZUVPLUGIN_FN_LOAD_ALL = 313,
    ZUVPLUGIN_FN_LOAD_PLUGIN = 314,
    ZUVPLUGIN_FN_QUERY_SELECTORS = 315,
    ZUVPLUGIN_FN_CHECK_REQUIRED = 316,
    ZUVPLUGIN_FN_ALLOC_PROFILES = 317,
    ZUVPLUGIN_FN_UNLOAD = 318,
    ZUVPLUGIN_FN_FREE_PLUGIN = 319,
    ZUVPLUGIN_FN_RELOAD = 320,
    ZUVPLUGIN_FN_BE_SILENT = 321,
    ZUVPLUGIN_FN_LOCK = 322,
    ZUVPLUGIN_FN_PRINT_MESSAGE = 330,
    ZUVPLUGIN_FN_LOG_MESSAGE = 331,
    ZUVPLUGIN_FN_LOG_LEVEL = 332,
    ZUVPLUGIN_FN_SWITCHES = 333,
    ZUVPLUGIN_FN_DOCUMENTATION = 334,
    ZUVPLUGIN_FN_CREATE_INSTANCE = 340,
    ZUVPLUGIN_FN_VALIDATE_IDENTIFIER = 341,
    ZUVPLUGIN_FN_CALC_MAX_PARAMS = 342,
    ZUVPLUGIN_FN_SET_PLUGIN_ID = 343,
    ZUVPLUGIN_FN_IS_INSTANCE = 344,
    ZUVPLUGIN_FN_FREE_INSTANCE = 345,
    ZUVPLUGIN_FN_FREE_INSTANCES_OF = 346,
    ZUVPLUGIN_FN_INIT_SELECTOR_PARAMS = 350,
    ZUVPLUGIN_FN_FIND_SELECTOR = 351,
    ZUVPLUGIN_FN_LISTENERS = 360,
    ZUVPLUGIN_FN_USER_DATA = 361,
    ZUVPLUGIN_FN_USER_FLAGS = 362,
    ZUVPLUGIN_FN_ITERATOR = 370,
    ZUVPLUGIN_FN_SELECTOR_PARAMS = 371,
    ZUVPLUGIN_FN_IDS = 372,
    ZUVPLUGIN_FN_PROTOCOLS = 373,
    ZUVPLUGIN_FN_PROFILES = 380,
};

#ifdef __cplusplus
#include "core/plugin/ZUVPlugInEngine.h"
#include "platform/base/ZUVPlugInModule.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

// What the engine keeps beside its record. The managed-memory lists of its
// entries change under one lock: an asynchronous call's copy is taken on the
// caller's thread and given back on the queue's. Every listed block is also
// indexed by its header's address with its owner, so that a free finds it
// without walking the owner's list. Instances with queued asynchronous calls
// are counted so that they outlive those calls.
struct ZUVPlugInEngineShared {
    struct Queued {
        const ZUVPlugInEntry *master = nullptr;
        uint32_t calls = 0;
        bool freeRequested = false;
    };
    std::recursive_mutex memoryLock;
    std::unordered_map<uintptr_t, const ZUVPlugInEntry *> memoryBlocks;
    std::mutex callsLock;
    std::condition_variable callsEnded;
    std::unordered_map<const ZUVPlugInEntry *, Queued> queued;
};

// Holds the memory-list lock of an entry's engine for a scope (no lock for an entry without engine).
class ZUVPlugInMemoryListLock {
  public:
    explicit ZUVPlugInMemoryListLock(const ZUVPlugInEntry *entry)
        : mutex_(entry && entry->m_engine && entry->m_engine->m_shared ? &entry->m_engine->m_shared->memoryLock
                                                                      : nullptr) {
        if (mutex_) mutex_->lock();
    }
    ~ZUVPlugInMemoryListLock() {
        if (mutex_) mutex_->unlock();
    }
    ZUVPlugInMemoryListLock(const ZUVPlugInMemoryListLock &) = delete;
    ZUVPlugInMemoryListLock &operator=(const ZUVPlugInMemoryListLock &) = delete;

  private:
    std::recursive_mutex *mutex_;
};

// True when the instance has queued asynchronous calls: its free is then
// noted and happens once the last of them has ended.
bool ZUVPlugInEnginePrv_deferFreeWhileQueued(ZUVPlugInEngine *engine, const ZUVPlugInEntry *instance);
// True when a free of the instance waits for its queued calls.
bool ZUVPlugInEnginePrv_isFreeDeferred(ZUVPlugInEngine *engine, const ZUVPlugInEntry *instance);
// Waits until no asynchronous call of an instance of the plug-in (of any
// instance for a null plug-in) is queued or running. Not from such a call or
// its completion, and not while holding the engine lock.
void ZUVPlugInEnginePrv_waitForQueuedCalls(ZUVPlugInEngine *engine, const ZUVPlugInEntry *plugIn);

// The dispatch slot of a loaded entry's interface, or null.
inline ZUVPlugInDispatchFunction ZUVPlugInEnginePrv_dispatchFunction(const ZUVPlugInEntry *entry) {
    if (!entry || !entry->m_interface) return nullptr;
    const ZUVPlugIn_functionTable *table = *static_cast<ZUVPlugIn_functionTable *const *>(entry->m_interface);
    return table ? table->dispatch : nullptr;
}

// Loaded means module, factories and interface are all present.
inline bool ZUVPlugInEnginePrv_isLoaded(const ZUVPlugInEntry *entry) {
    return entry && entry->m_plugIn && entry->m_factories && entry->m_interface;
}

// Holds the engine lock for a scope.
class ZUVPlugInEngineLockGuard {
  public:
    explicit ZUVPlugInEngineLockGuard(ZUVPlugInEngine *engine) : engine_(engine) { ZUVPlugInEngine_lock(engine_); }
    ~ZUVPlugInEngineLockGuard() { ZUVPlugInEngine_unlock(engine_); }
    ZUVPlugInEngineLockGuard(const ZUVPlugInEngineLockGuard &) = delete;
    ZUVPlugInEngineLockGuard &operator=(const ZUVPlugInEngineLockGuard &) = delete;

  private:
    ZUVPlugInEngine *engine_;
};

// The entries of a list in order (the element is each record's first field).
template <typename Record, typename Fn> inline void ZUVPlugInEnginePrv_forEach(xplLinkList &list, Fn fn) {
    for (xplLinkElem *e = list.m_next; e;) {
        xplLinkElem *next = e->m_next;
        fn(reinterpret_cast<Record *>(e));
        e = next;
    }
}

// Hands out whether a bit of a flag word is set, then sets or clears it.
inline void ZUVPlugInEnginePrv_switchFlag(uint32_t &flags, uint32_t bit, int32_t on, int32_t *outPrevious) {
    if (outPrevious) *outPrevious = (flags & bit) ? 1 : 0;
    if (on) flags |= bit;
    else flags &= ~bit;
}

// What m_plugIn points to while a plug-in is loaded: the module and, once
// asked for, the bundle identifier handed out without a reference.
struct ZUVPlugInModuleHolder {
    std::shared_ptr<zuv::PlugInModule> module;
    ZUVStringRef identifier = nullptr;
    ~ZUVPlugInModuleHolder() { ZUVStringRelease(identifier); }
};

// Name hash of a C string through the entry's or the engine's hash callback.
ZUVErr ZUVPlugInEnginePrv_hashName(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, const char *name,
                                   uint32_t *outHash);
// A zeroed generic block sent as a pad-only selector call.
ZUVErr ZUVPlugInEnginePrv_callPadSelector(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry, uint32_t selector);
// The three heap parts of a loaded entry that are not plain memory.
void ZUVPlugInEnginePrv_releaseModule(ZUVPlugInEntry *entry);
#endif
