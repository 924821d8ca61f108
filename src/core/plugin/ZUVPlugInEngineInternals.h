// The plug-in engine's own parts shared between its source units: what it
// keeps beside its record, its locks and list walks, and the helpers its
// units call one another through. Not for plug-ins or hosts.
#pragma once

#include "core/plugin/ZUVPlugInErrorReporting.h"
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
