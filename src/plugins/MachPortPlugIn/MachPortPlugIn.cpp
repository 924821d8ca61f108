// The "MachPortPlugIn" bundle: a named message port between processes for
// other plug-ins, served or connected to (also by waiting for a task's
// process), with requests and replies, and an observer told of incoming
// messages, invalidation and the outcome of an asynchronous connect.
//
// Three kinds of threads reach an instance: the host's (its selectors), the
// run loop of its port (incoming messages, invalidation) and the main run
// loop (the connection tick). The callouts find the instance through a key
// into a registry of links, never through a pointer that may be gone; every
// unit of work on an instance is registered with its link, and freeing the
// instance waits for the work of other threads to end. Work that wants the
// engine lock (the notifications, the tick) gives up when the instance is
// freed meanwhile, since the freeing holds that lock while it waits.
#include "plugins/MachPortPlugIn/MachPortPlugIn.h"

#include "core/plugin/ZUVPlugInEngine.h"
#include "core/plugin/ZUVPlugInErrorReporting.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

using namespace zuv::plugin;

// What the callouts reach of an instance; it outlives the locals while a
// callout holds it.
struct MachPortLink : std::enable_shared_from_this<MachPortLink> {
    std::mutex mutex; // guards the locals' fields and the two below
    std::condition_variable idle;
    MachPortLocals *locals = nullptr; // null once the instance is being freed
    std::multiset<std::thread::id> working;
    ZUVPlugInEngine *engine = nullptr;
    ZUVPlugInEntry *instance = nullptr;
    uintptr_t key = 0;
};

namespace {

using namespace std::chrono_literals;

constexpr double kConnectionTickInterval = 0.1;
constexpr auto kConnectPause = 50ms;
constexpr float kDefaultSendTimeout = 0.02f;
// Function numbers of this plug-in's error reports.
enum { kFnReceive = 1301, kFnNotify = 1302, kFnTick = 1303 };

// ---- the links of the live instances ---------------------------------------------------

class Links {
  public:
    uintptr_t add(const std::shared_ptr<MachPortLink> &link) {
        std::lock_guard lock(mutex_);
        link->key = ++lastKey_;
        links_[link->key] = link;
        return link->key;
    }
    std::shared_ptr<MachPortLink> find(void *key) {
        std::lock_guard lock(mutex_);
        auto found = links_.find(reinterpret_cast<uintptr_t>(key));
        return found == links_.end() ? nullptr : found->second;
    }
    void remove(uintptr_t key) {
        std::lock_guard lock(mutex_);
        links_.erase(key);
    }

  private:
    std::mutex mutex_;
    uintptr_t lastKey_ = 0;
    std::map<uintptr_t, std::shared_ptr<MachPortLink>> links_;
};

// Gone with the bundle when it is unloaded, once no instance is left.
Links &links() {
    static Links registry;
    return registry;
}

void *keyOf(const MachPortLink &link) { return reinterpret_cast<void *>(link.key); }

// One unit of work on an instance, on the calling thread.
class Work {
  public:
    explicit Work(std::shared_ptr<MachPortLink> link) : link_(std::move(link)) {
        if (!link_) return;
        std::lock_guard lock(link_->mutex);
        if (!link_->locals) return;
        link_->working.insert(std::this_thread::get_id());
        registered_ = true;
    }
    ~Work() {
        unlockEngine();
        if (!registered_) return;
        std::lock_guard lock(link_->mutex);
        link_->working.erase(link_->working.find(std::this_thread::get_id()));
        link_->idle.notify_all();
    }
    Work(const Work &) = delete;
    Work &operator=(const Work &) = delete;

    explicit operator bool() const { return registered_; }
    ZUVPlugInEntry *instance() const { return link_->instance; }
    ZUVPlugInEngine *engine() const { return link_->engine; }
    MachPortLink &link() const { return *link_; }

    // Runs fn(locals) under the link's lock; false when the instance is being freed.
    template <typename F> bool withLocals(F &&fn) {
        std::lock_guard lock(link_->mutex);
        if (!link_->locals) return false;
        fn(*link_->locals);
        return true;
    }
    bool alive() {
        std::lock_guard lock(link_->mutex);
        return link_->locals != nullptr;
    }

    // The engine lock, unless the instance is freed meanwhile.
    bool lockEngine() {
        if (engineLocked_) return true;
        for (;;) {
            const ZUVErr err = ZUVPlugInEngine_tryLock(link_->engine);
            if (err == ZUVPLUGIN_NOERR) {
                if (alive()) {
                    engineLocked_ = true;
                    return true;
                }
                ZUVPlugInEngine_unlock(link_->engine);
                return false;
            }
            if (err != ZUVPLUGIN_MUTEX_LOCKED_ERR || !alive()) return false;
            std::this_thread::sleep_for(1ms);
        }
    }
    void unlockEngine() {
        if (engineLocked_) ZUVPlugInEngine_unlock(link_->engine);
        engineLocked_ = false;
    }

  private:
    std::shared_ptr<MachPortLink> link_;
    bool registered_ = false;
    bool engineLocked_ = false;
};

MachPortLocals *localsOf(ZUVPlugInEntry *entry) {
    return zuv::plugin::localsOf<MachPortLocals>(entry);
}

// The link of an instance answering one of its selectors.
std::shared_ptr<MachPortLink> linkOf(ZUVPlugInEntry *entry) {
    MachPortLocals *locals = localsOf(entry);
    return locals && locals->m_link ? locals->m_link->shared_from_this() : nullptr;
}

char *copyText(const char *text) {
    if (!text) return nullptr;
    const size_t size = std::strlen(text) + 1;
    auto *copy = static_cast<char *>(std::malloc(size));
    if (copy) std::memcpy(copy, text, size);
    return copy;
}

// Keeps the instance's own copy of a port name (the caller may free its text
// once the selector returned; the asynchronous connect reads it later).
void storeIdentifier(MachPortLocals &l, const char *identifier) {
    std::free(l.m_identifier);
    l.m_identifier = copyText(identifier);
}

// The name to connect to: the stored one, or the default with the process id.
std::string portName(const MachPortLocals &l, int32_t pid) {
    if (l.m_identifier && *l.m_identifier) return l.m_identifier;
    char name[64];
    std::snprintf(name, sizeof name, MACHPORT_DEFAULT_PORT_NAME, pid);
    return name;
}

// Takes the port out of the locals (for the caller to invalidate and release
// outside the link's lock: invalidating waits for the port's callouts).
ZUVMessagePortRef takePort(MachPortLocals &l) {
    ZUVMessagePortRef port = l.m_port;
    l.m_port = nullptr;
    l.m_valid = 0;
    return port;
}

void endPort(ZUVMessagePortRef port) {
    if (!port) return;
    ZUVMessagePortInvalidate(port);
    ZUVMessagePortRelease(port);
}

void cancelTimer(MachPortLocals &l) {
    if (!l.m_connectionTimer) return;
    zuvCSTimer_cancel(l.m_connectionTimer);
    zuvCSTimer_free(l.m_connectionTimer);
    l.m_connectionTimer = nullptr;
}

// Whether an entry is a live instance of the engine (the entry itself is not read).
bool isLiveInstance(ZUVPlugInEngine *engine, ZUVPlugInEntry *entry) {
    return entry && ZUVPlugInEngine_isPlugInInstance(engine, entry) == ZUVPLUGIN_NOERR;
}

// Sends a notification to the observer; the caller holds the engine lock. The
// reply data the observer wrote, or null.
ZUVValueRef notify(Work &work, ZUVPlugInEntry *observer, uint32_t selector, int32_t messageType = 0,
                   ZUVValueRef data = nullptr) {
    if (!observer) return nullptr;
    if (!isLiveInstance(work.engine(), work.instance()) || !isLiveInstance(work.engine(), observer)) {
        ZUVPlugInEnginePrv_reportError(work.engine(), nullptr, ZUVPLUGIN_NOT_AN_INSTANCE_ERR, kFnNotify, __FILE__,
                                       __LINE__);
        return nullptr;
    }
    MachPortNotificationBlock block{};
    block.p.m_msgPort = work.instance();
    block.p.m_messageType = messageType;
    block.p.m_recvData = data;
    const ZUVErr err = ZUVPlugInEngine_callPlugInSelectorFromPlugIn(work.engine(), work.instance(), observer, selector,
                                                                    reinterpret_cast<ZUVPlugInParams *>(&block));
    if (err != ZUVPLUGIN_NOERR)
        ZUVPlugInEnginePrv_reportError(work.engine(), work.instance(), err, kFnNotify, __FILE__, __LINE__);
    const ZUVValueRef reply = block.p.m_returnData;
    return err == ZUVPLUGIN_NOERR ? reply : (ZUVValueRelease(reply), nullptr);
}

// The port became invalid: the observer hears of it once, then the port is
// released and forgotten. Nothing happens for a port the instance no longer holds.
void portInvalidated(Work &work, ZUVMessagePortRef port) {
    ZUVPlugInEntry *observer = nullptr;
    bool held = false;
    work.withLocals([&](MachPortLocals &l) {
        if (l.m_port != port) return;
        takePort(l);
        held = true;
        observer = l.m_observer;
    });
    if (!held) return;
    if (observer && work.lockEngine()) {
        ZUVValueRelease(notify(work, observer, kMachPortObserveInvalidate));
        work.unlockEngine();
    }
    ZUVMessagePortRelease(port);
}

// ---- the port's callouts -------------------------------------------------------------------

void onInvalidated(ZUVMessagePortRef port, void *key) {
    Work work(links().find(key));
    if (work) portInvalidated(work, port);
}

ZUVValueRef onMessage(ZUVMessagePortRef, int32_t messageID, ZUVValueRef data, void *key) {
    Work work(links().find(key));
    if (!work) return nullptr;
    ZUVPlugInEntry *observer = nullptr;
    work.withLocals([&](MachPortLocals &l) { observer = l.m_observer; });
    if (!observer) return nullptr; // answered without reply data
    if (!work.lockEngine()) {
        ZUVPlugInEnginePrv_reportError(work.engine(), nullptr, ZUVPLUGIN_MUTEX_FAILED_ERR, kFnReceive, __FILE__,
                                       __LINE__);
        return nullptr;
    }
    return notify(work, observer, kMachPortObserveMessage, messageID, data);
}

// A remote port for the name, kept as the instance's connected port when it is valid.
bool connectTo(Work &work, const std::string &name) {
    ZUVMessagePortRef port = ZUVMessagePortCreateRemote(name.c_str(), keyOf(work.link()));
    if (!port) return false;
    if (!ZUVMessagePortIsValid(port)) {
        ZUVMessagePortRelease(port);
        return false;
    }
    ZUVMessagePortSetInvalidationCallBack(port, onInvalidated);
    ZUVMessagePortRef previous = nullptr;
    const bool kept = work.withLocals([&](MachPortLocals &l) {
        previous = takePort(l);
        l.m_port = port;
        l.m_valid = 1;
    });
    endPort(previous);
    if (!kept) endPort(port);
    return kept;
}

// The task's process id ('gpid'), 0 when the call fails.
int32_t taskProcessID(Work &work, ZUVPlugInEntry *task) {
    zuv::plugin::Block<MachPortTaskProcessIDParams> block;
    const ZUVErr err = ZUVPlugInEngine_callPlugInSelectorFromPlugIn(work.engine(), work.instance(), task,
                                                                    kMachPortTaskGetProcessID,
                                                                    reinterpret_cast<ZUVPlugInParams *>(&block));
    if (err != ZUVPLUGIN_NOERR) {
        ZUVPlugInEngine_logPlugInMessageF(work.instance(), kZUVLogWarning,
                                          "could not ask the task for its process id (0x%08X)", unsigned(err));
        return 0;
    }
    return block.p.m_pid;
}

// ---- the connection tick ('ctas') -----------------------------------------------------------

int32_t connectionTick(void *key) {
    Work work(links().find(key));
    // The tick runs under the engine lock: it calls the task and the observer.
    if (!work || !work.lockEngine()) return 0;
    struct {
        int32_t elapsed = 0, timeout = 0;
        bool connected = false;
        ZUVPlugInEntry *task = nullptr, *observer = nullptr;
        std::string name;
    } now;
    work.withLocals([&](MachPortLocals &l) {
        zuvCSPerformanceTimer_getElapsedMilliseconds(&l.m_performanceTimer, &now.elapsed);
        now.timeout = l.m_timeout;
        now.connected = l.m_port != nullptr;
        now.task = l.m_taskPlugin;
        now.observer = l.m_observer;
        if (now.elapsed > now.timeout) {
            cancelTimer(l);
            zuvCSPerformanceTimer_stop(&l.m_performanceTimer);
        } else if (now.connected) {
            cancelTimer(l);
        }
    });
    if (now.elapsed > now.timeout) {
        ZUVValueRelease(notify(work, now.observer, kMachPortObserveTimeout));
        return 0;
    }
    if (now.connected) return 0;
    if (!isLiveInstance(work.engine(), now.task)) {
        ZUVPlugInEngine_logPlugInMessage(work.instance(), kZUVLogWarning, "the task plug-in is gone");
        return 0;
    }
    const int32_t pid = taskProcessID(work, now.task);
    if (pid <= 0) {
        ZUVPlugInEngine_logPlugInMessage(work.instance(), kZUVLogDebug, "the task has no process yet");
        return 0;
    }
    work.withLocals([&](MachPortLocals &l) { now.name = portName(l, pid); });
    if (!connectTo(work, now.name)) return 0;
    work.withLocals([&](MachPortLocals &l) {
        cancelTimer(l);
        zuvCSPerformanceTimer_stop(&l.m_performanceTimer);
    });
    ZUVValueRelease(notify(work, now.observer, kMachPortObserveConnected));
    return 0;
}

// ---- selectors ----------------------------------------------------------------------------------

ZUVErr createServer(Work &work, ZUVPlugInParams *params) {
    const auto p = readParam<MachPortCreateServerParams>(params, 0);
    if (!p.m_identifier) return ZUVPLUGIN_NOERR;
    ZUVMessagePortRef port = ZUVMessagePortCreateLocal(p.m_identifier, onMessage, keyOf(work.link()));
    if (!port) {
        ZUVPlugInEngine_logPlugInMessageF(work.instance(), kZUVLogError, "could not serve the message port %s",
                                          p.m_identifier);
        return ZUVPLUGIN_NOERR;
    }
    // served on the run loop of the creating thread
    zuv::RunLoop::current()->addFdSource(zuv::createMessagePortRunLoopSource(port), zuv::RunLoop::CommonModes);
    ZUVMessagePortSetInvalidationCallBack(port, onInvalidated);
    ZUVMessagePortRef previous = nullptr;
    const bool kept = work.withLocals([&](MachPortLocals &l) {
        previous = takePort(l);
        l.m_port = port;
    });
    endPort(previous);
    if (!kept) endPort(port);
    return ZUVPLUGIN_NOERR;
}

ZUVErr connect(Work &work, ZUVPlugInParams *params) {
    auto p = readParam<MachPortConnectParams>(params, 0);
    work.withLocals([&](MachPortLocals &l) { storeIdentifier(l, p.m_identifier); });
    const bool connected = p.m_identifier && connectTo(work, p.m_identifier);
    if (!connected) work.withLocals([](MachPortLocals &l) { l.m_valid = 0; });
    p.m_result = connected ? 1 : 0;
    writeParam(params, 0, p);
    return ZUVPLUGIN_NOERR;
}

ZUVErr connectWithTask(Work &work, ZUVPlugInParams *params) {
    auto p = readParam<MachPortConnectWithTaskParams>(params, 0);
    ZUVMessagePortRef previous = nullptr;
    work.withLocals([&](MachPortLocals &l) {
        storeIdentifier(l, p.m_identifier);
        if (!p.m_taskplugin || !p.m_timeout) return;
        previous = takePort(l);
        zuvCSPerformanceTimer_init(&l.m_performanceTimer);
    });
    if (!p.m_taskplugin || !p.m_timeout) return ZUVPLUGIN_NOERR;
    endPort(previous);
    bool connected = false;
    for (;;) {
        const int32_t pid = isLiveInstance(work.engine(), p.m_taskplugin) ? taskProcessID(work, p.m_taskplugin) : 0;
        if (pid > 0) {
            std::string name;
            work.withLocals([&](MachPortLocals &l) { name = portName(l, pid); });
            if ((connected = connectTo(work, name))) break;
        }
        std::this_thread::sleep_for(kConnectPause);
        int32_t elapsed = 0;
        if (!work.withLocals([&](MachPortLocals &l) {
                zuvCSPerformanceTimer_getElapsedMilliseconds(&l.m_performanceTimer, &elapsed);
            }) ||
            elapsed >= p.m_timeout)
            break;
    }
    work.withLocals([](MachPortLocals &l) { zuvCSPerformanceTimer_stop(&l.m_performanceTimer); });
    p.m_result = connected ? 1 : 0;
    writeParam(params, 0, p);
    return ZUVPLUGIN_NOERR;
}

ZUVErr connectWithTaskAsync(Work &work, ZUVPlugInParams *params) {
    const auto p = readParam<MachPortConnectWithTaskAsyncParams>(params, 0);
    ZUVMessagePortRef previous = nullptr;
    bool failed = false;
    work.withLocals([&](MachPortLocals &l) {
        storeIdentifier(l, p.m_identifier);
        if (!p.m_taskplugin || !p.m_timeout) return;
        l.m_taskPlugin = p.m_taskplugin;
        l.m_timeout = p.m_timeout;
        previous = takePort(l);
        cancelTimer(l);
        zuvCSPerformanceTimer_init(&l.m_performanceTimer);
        failed = zuvCSTimer_create(&l.m_connectionTimer, connectionTick, keyOf(work.link()), ZUVCS_TIMER_MAIN_RUNLOOP,
                                   kConnectionTickInterval, ZUVAbsoluteTimeGetCurrent()) != ZUVPLUGIN_NOERR;
        if (failed) l.m_connectionTimer = nullptr;
    });
    endPort(previous);
    if (failed) ZUVPlugInEngine_logPlugInMessage(work.instance(), kZUVLogError, "could not create the connection timer");
    return ZUVPLUGIN_NOERR;
}

const char *describeSendResult(int32_t result) {
    switch (result) {
    case kZUVMessagePortSendTimeout: return "send timeout";
    case kZUVMessagePortReceiveTimeout: return "receive timeout";
    case kZUVMessagePortIsInvalid: return "port invalid";
    case kZUVMessagePortTransportError: return "transport error";
    case kZUVMessagePortBecameInvalidError: return "port became invalid";
    }
    return "unknown error";
}

ZUVErr send(Work &work, ZUVPlugInParams *params) {
    auto p = readParam<MachPortSendParams>(params, 0);
    ZUVMessagePortRef port = nullptr;
    work.withLocals([&](MachPortLocals &l) {
        if (l.m_port && l.m_valid) port = ZUVMessagePortRetain(l.m_port);
    });
    if (!port) return ZUVPLUGIN_NOERR; // not connected: the block stays as the caller set it
    if (!ZUVMessagePortIsValid(port)) {
        work.withLocals([&](MachPortLocals &l) {
            if (l.m_port == port) l.m_valid = 0;
        });
        ZUVMessagePortRelease(port);
        return ZUVPLUGIN_NOERR;
    }
    if (p.m_timeOut < 0) {
        ZUVPlugInEngine_logPlugInMessageF(work.instance(), kZUVLogInfo, "negative send timeout: %g s instead",
                                          double(kDefaultSendTimeout));
        p.m_timeOut = kDefaultSendTimeout;
    }
    ZUVValueRef reply = nullptr;
    const int32_t result = ZUVMessagePortSendRequest(port, p.m_messageType, p.m_sendData, p.m_timeOut, p.m_timeOut,
                                                     kZUVRunLoopDefaultMode, &reply);
    p.m_returnData = reply;
    p.m_success = result == kZUVMessagePortSuccess ? 1 : 0;
    if (result != kZUVMessagePortSuccess) {
        ZUVPlugInEngine_logPlugInMessageF(work.instance(), kZUVLogWarning, "sending failed: %s (%d)",
                                          describeSendResult(result), int(result));
        if (result == kZUVMessagePortIsInvalid)
            work.withLocals([&](MachPortLocals &l) {
                if (l.m_port == port) l.m_valid = 0;
            });
        else if (result == kZUVMessagePortBecameInvalidError)
            portInvalidated(work, port);
    }
    ZUVMessagePortRelease(port);
    writeParam(params, 0, p);
    return ZUVPLUGIN_NOERR;
}

ZUVErr invalidate(Work &work, ZUVPlugInParams *params) {
    ZUVMessagePortRef port = nullptr;
    work.withLocals([&](MachPortLocals &l) {
        if (!l.m_port) return;
        cancelTimer(l);
        port = takePort(l);
    });
    if (!port) return ZUVPLUGIN_NOERR;
    endPort(port);
    writeParam(params, 0, MachPortInvalidateParams{1});
    return ZUVPLUGIN_NOERR;
}

ZUVErr initInstance(ZUVPlugInEntry *entry) {
    MachPortLocals *l = localsOf(entry);
    if (!l) return ZUVPLUGIN_PARAM_ERR;
    std::shared_ptr<MachPortLink> link;
    try {
        link = std::make_shared<MachPortLink>();
    } catch (const std::bad_alloc &) {
        return ZUVPLUGIN_MEMALLOC_ERR;
    }
    link->locals = l;
    link->engine = entry->m_engine;
    link->instance = entry;
    l->m_link = link.get();
    links().add(link);
    return ZUVPLUGIN_NOERR;
}

// Runs with the engine lock held (the engine frees instances under it).
ZUVErr freeInstance(ZUVPlugInEntry *entry) {
    MachPortLocals *l = localsOf(entry);
    if (!l || !l->m_link) return ZUVPLUGIN_NOERR;
    std::shared_ptr<MachPortLink> link = l->m_link->shared_from_this();
    ZUVMessagePortRef port;
    {
        std::lock_guard lock(link->mutex);
        link->locals = nullptr; // no new work starts, work under way gives up
        cancelTimer(*l);
        port = takePort(*l);
    }
    // Ending the port ends a send under way and waits for the port's callouts.
    if (port) ZUVMessagePortInvalidate(port);
    {
        std::unique_lock lock(link->mutex);
        const auto self = std::this_thread::get_id();
        link->idle.wait(lock, [&] {
            return std::all_of(link->working.begin(), link->working.end(), [&](auto id) { return id == self; });
        });
    }
    ZUVMessagePortRelease(port);
    std::free(l->m_identifier);
    l->m_identifier = nullptr;
    l->m_taskPlugin = nullptr;
    l->m_observer = nullptr;
    l->m_link = nullptr;
    links().remove(link->key);
    return ZUVPLUGIN_NOERR;
}

// ---- tables ---------------------------------------------------------------------------------

#define PARAM ZUVPLUGIN_PARAM
#define FOURCC ZUV_FOURCC

ZUVPlugInParamDesc createServerParams[] = {
    PARAM(FOURCC('i', 'd', 'e', 'n'), "m_identifier", kZUVPlugInVarString, 8, 0, "identifier for server"),
    PARAM(FOURCC('o', 'b', 's', 'v'), "m_observer", kZUVPlugInVarPointer, 8, 0, "observer plugin"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc connectParams[] = {
    PARAM(FOURCC('i', 'd', 'e', 'n'), "m_identifier", kZUVPlugInVarString, 8, 0, "identifier to connect to"),
    PARAM(FOURCC('r', 's', 'l', 't'), "m_result", kZUVPlugInVarBool, 4, 1, "result of connection"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc connectWithTaskParams[] = {
    PARAM(FOURCC('i', 'd', 'e', 'n'), "m_identifier", kZUVPlugInVarString, 8, 0, "identifier to connect to"),
    PARAM(FOURCC('t', 'a', 's', 'k'), "m_taskplugin", kZUVPlugInVarPlugIn, 8, 0, "ZUVTaskPlugin to wait for"),
    PARAM(FOURCC('t', 'i', 'm', 'e'), "m_timeout", kZUVPlugInVarInt32, 4, 0, "timeout"),
    PARAM(FOURCC('r', 's', 'l', 't'), "m_result", kZUVPlugInVarBool, 4, 1, "result of connection"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc connectWithTaskAsyncParams[] = {
    PARAM(FOURCC('i', 'd', 'e', 'n'), "m_identifier", kZUVPlugInVarString, 8, 0, "identifier to connect to"),
    PARAM(FOURCC('t', 'a', 's', 'k'), "m_taskplugin", kZUVPlugInVarPlugIn, 8, 0, "ZUVTaskPlugin to wait for"),
    PARAM(FOURCC('t', 'i', 'm', 'e'), "m_timeout", kZUVPlugInVarInt32, 4, 0, "timeout"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc sendParams[] = {
    PARAM(FOURCC('m', 's', 'g', 't'), "m_messageType", kZUVPlugInVarInt32, 4, 0, "type of message"),
    PARAM(FOURCC('t', 'i', 'm', 'o'), "m_timeOut", kZUVPlugInVarFloat, 4, 0, "send and receive timeout"),
    PARAM(FOURCC('d', 'a', 't', 's'), "m_sendData", kZUVPlugInVarPointer, 8, 0, "data to send"),
    PARAM(FOURCC('d', 'a', 't', 'r'), "m_returnData", kZUVPlugInVarPointer, 8, 1, "return data"),
    PARAM(FOURCC('s', 'u', 'c', 'c'), "m_success", kZUVPlugInVarBool, 4, 1, "success"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc setObserverParams[] = {
    PARAM(FOURCC('o', 'b', 's', 'v'), "m_observer", kZUVPlugInVarPlugIn, 8, 0, "observer plugin"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc invalidateParams[] = {
    PARAM(FOURCC('r', 's', 'l', 't'), "m_result", kZUVPlugInVarInt32, 4, 0, "some result"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc stopConnectionLoopParams[] = {
    PARAM(FOURCC('p', 'a', 'd', ' '), "m_pad", kZUVPlugInVarInt32, 4, 0, "de nada"),
    ZUVPLUGIN_PARAMS_END,
};

// The own selectors, on the instance's link while it is there.
ZUVErr answerOwn(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    Work work(linkOf(entry));
    if (!work) return ZUVPLUGIN_NOERR;
    switch (selector) {
    case kMachPortCreateServer:
        return createServer(work, params);
    case kMachPortConnect:
        return connect(work, params);
    case kMachPortConnectWithTask:
        return connectWithTask(work, params);
    case kMachPortConnectWithTaskAsync:
        return connectWithTaskAsync(work, params);
    case kMachPortSend:
        return send(work, params);
    case kMachPortSetObserver:
        work.withLocals([&](MachPortLocals &l) {
            l.m_observer = readParam<MachPortSetObserverParams>(params, 0).m_observer;
        });
        return ZUVPLUGIN_NOERR;
    case kMachPortInvalidate:
        return invalidate(work, params);
    case kMachPortStopConnectionLoop:
        work.withLocals([](MachPortLocals &l) {
            cancelTimer(l);
            zuvCSPerformanceTimer_stop(&l.m_performanceTimer);
        });
        return ZUVPLUGIN_NOERR;
    }
    return ZUVPLUGIN_NOERR;
}

const Route kRoutes[] = {
    {kZUVPlugInSelectorInitInstance, onEntry<initInstance>},
    {kZUVPlugInSelectorFreeInstance, onEntry<freeInstance>},
};

} // namespace

extern "C" {

ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('P', 'L', 'U', 'G'),
    ZUV_FOURCC('M', 'S', 'G', 'P'),
    0,
    4,
    sizeof(MachPortLocals),
    {0},
    "MachPortPlugIn",
    "providing mach message port server/client",
    nullptr,
};

ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kMachPortCreateServer, "createserver", createServerParams, MachPortCreateServerParams,
                  "create a MachMessaeg Server"),
    ZUVPLUGIN_ROW(kMachPortConnect, "connect", connectParams, MachPortConnectParams,
                  "connect to a machmessage server"),
    ZUVPLUGIN_ROW(kMachPortConnectWithTask, "connectwithtask", connectWithTaskParams,
                  MachPortConnectWithTaskParams,
                  "connect to machmessage server with ZUVTask - wating for the Task"),
    ZUVPLUGIN_ROW(kMachPortConnectWithTaskAsync, "connectwithtaskasync", connectWithTaskAsyncParams,
                  MachPortConnectWithTaskAsyncParams,
                  "async version: connect to machmessage server with ZUVTask - wating for the Task"),
    ZUVPLUGIN_ROW(kMachPortSend, "send", sendParams, MachPortSendParams, "send Data to server"),
    ZUVPLUGIN_ROW(kMachPortSetObserver, "setobserver", setObserverParams, MachPortSetObserverParams,
                  "set observer plugin"),
    ZUVPLUGIN_ROW(kMachPortInvalidate, "invalidate", invalidateParams, MachPortInvalidateParams,
                  "invalidates the message port"),
    ZUVPLUGIN_ROW(kMachPortStopConnectionLoop, "stopConnectionLoop", stopConnectionLoopParams, int32_t,
                  "stop async connection loop"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    return dispatch(kRoutes, answerOwn, entry, selector, params);
}

} // extern "C"
