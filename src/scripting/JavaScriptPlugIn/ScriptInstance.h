// One interpreter of the script plug-in: a SpiderMonkey context on a thread
// of its own ("JavaScript N"). SpiderMonkey binds a context to the thread
// that made it, so everything that touches the interpreter runs there: calls
// from other threads are queued in arrival order while the caller waits (and
// keeps serving its run loop); calls made on the script thread itself (a
// native calling back) run at once.
//
// The instance lock is a recursive lock of a host thread. While a thread
// holds it, the script thread runs only that thread's calls; a call the
// script thread runs on behalf of a thread counts as that thread's.
#pragma once

#include "scripting/ZUVJavaScriptAPI.h"
#include "scripting/runtime/ZUVJavaScriptRuntime.h"

#include <jsapi.h>
#include <js/experimental/JSStencil.h>
#include <mozilla/RefPtr.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zuv {
class RunLoop;
}

namespace zuv::javascript {

class ScriptDebugger;

// Runs a host's code inside the interpreter: a C++ exception out of it becomes a script error.
template <typename F> bool guarded(JSContext *cx, F &&work) {
    try {
        return work();
    } catch (const std::exception &e) {
        JS_ReportErrorUTF8(cx, "native function failed: %s", e.what());
    } catch (...) {
        JS_ReportErrorASCII(cx, "native function failed");
    }
    return false;
}

class ScriptInstance {
  public:
    // Starts the thread and makes the context there; null (with the status) when that fails.
    static std::unique_ptr<ScriptInstance> create(ZUVPlugInEntry *entry, uint32_t heapBytes, ZUVErr *outErr);
    ~ScriptInstance();
    ScriptInstance(const ScriptInstance &) = delete;
    ScriptInstance &operator=(const ScriptInstance &) = delete;

    // The instance of a context made here (null for any other context).
    static ScriptInstance *of(JSContext *cx);

    // Runs work on the script thread on behalf of the calling thread, and answers its status.
    ZUVErr perform(const std::function<ZUVErr()> &work);
    // 'jlck': 1 takes the lock for the calling thread (waiting for it), 0 gives it back.
    ZUVErr lock(bool take);

    // The time limit of each call from now on, in milliseconds (0: none). Any thread.
    void setTimeLimit(uint32_t milliseconds) { timeLimit_.store(milliseconds, std::memory_order_relaxed); }
    uint32_t timeLimit() const { return timeLimit_.load(std::memory_order_relaxed); }
    // Ends the running call and every later one as soon as each runs script, as a
    // call past its limit is ended but without an error. Any thread, without waiting.
    void stop();

    bool onScriptThread() const { return std::this_thread::get_id() == threadId_; }
    JSContext *context() const { return cx_; }
    ZUVPlugInEntry *entry() const { return entry_; }

    // ---- on the script thread only --------------------------------------------------------
    // While a native waits for something legitimate (a decoder to start, a file to load) or a
    // debug hook has the script stopped, the running call's clock stands still. Pauses nest.
    // A person stepping through a script takes the time they need; a native's waits count once
    // the call has taken kWatchdogWaitFactor times its limit in all, so that a script cannot run
    // on by calling such a native over and over.
    enum class Pause { native, debugger };
    void pauseTimeLimit(Pause kind = Pause::native);
    void resumeTimeLimit();
    // The real time the running call may still take, in nanoseconds: -1 when it has no limit or
    // its limit is paused.
    int64_t timeLimitRemaining() const { return watchdogRemaining(&watchdogSlot_); }
    JSObject *global() const { return global_ ? global_->get() : nullptr; }
    // Reports the pending exception (if any) to the error callback and clears it.
    void reportPendingException();
    // Compiles text into a script of the global, kept (with its stencil) as long as the instance.
    JSScript *compile(const char *text, size_t length, const char *filename, int32_t line);
    JSScript *instantiate(RefPtr<JS::Stencil> stencil, const JS::InstantiateOptions &options = {});
    // The stencil of a script made by compile() or instantiate(); null for any other.
    JS::Stencil *stencilOf(JSScript *script) const;
    bool defineNative(const char *name, ZUVJavaScriptNative native);
    // A function that calls the host's native through the trampoline.
    JSFunction *makeNative(const char *name, ZUVJavaScriptNative native, unsigned nargs, unsigned flags);
    // An accessor function that calls a property op with the property's id.
    JSFunction *makeAccessor(const char *name, ZUVJavaScriptPropertyOp op, JS::HandleValue id, bool setter);
    // The prototype of a class initialised here (null when it is not).
    JSObject *prototypeOf(const JSClass *jsClass) const;
    void setPrototype(const JSClass *jsClass, JSObject *prototype);
    // The innermost host native running (argc and vp of its call), or null.
    const JS::Value *innermostNativeCall(unsigned *outArgc) const;
    // Made when debugging is first enabled; lives as long as the context.
    ScriptDebugger *debugger() const { return debugger_.get(); }
    ScriptDebugger &makeDebugger();
    // The scripts compiled or instantiated here, oldest first.
    const std::list<JS::PersistentRootedScript> &scripts() const { return scripts_; }
    void setErrorCallback(ZUVJavaScriptErrorCallback callback) { errorCallback_ = callback; }
    void setUserData(void *data) { record_[5] = data; }
    void addPath(std::string path) { paths_.push_back(std::move(path)); }
    // The first existing file of that name in the added folders, in the order they were added.
    std::string findInPaths(const std::string &name) const;
    void report(const char *message, const char *filename, uint32_t line, uint32_t flags);

  private:
    struct Task;
    explicit ScriptInstance(ZUVPlugInEntry *entry);
    static void *threadMain(void *self);
    void serve(uint32_t heapBytes);
    bool setUpContext(uint32_t heapBytes);
    void tearDownContext();
    Task *nextRunnable();
    // Runs one caller's call under the instance's time limit.
    ZUVErr runLimited(const std::function<ZUVErr()> &work);
    static bool interrupted(JSContext *cx);
    static bool trampoline(JSContext *cx, unsigned argc, JS::Value *vp);
    static bool accessor(JSContext *cx, unsigned argc, JS::Value *vp);

    ZUVPlugInEntry *entry_;
    pthread_t thread_{};
    std::thread::id threadId_;
    JSContext *cx_ = nullptr;
    void *record_[6] = {}; // the context's private data: [0] this, [1] the instance, [5] the user data
    std::unique_ptr<JS::PersistentRootedObject> global_;
    std::list<JS::PersistentRootedScript> scripts_;
    std::map<JSScript *, RefPtr<JS::Stencil>> stencils_;
    std::vector<ZUVJavaScriptNative> natives_;
    std::vector<std::pair<ZUVJavaScriptPropertyOp, bool>> accessors_; // the op, whether it sets
    std::map<const JSClass *, JS::PersistentRootedObject> prototypes_;
    std::vector<std::pair<unsigned, JS::Value *>> nativeCalls_;
    std::unique_ptr<ScriptDebugger> debugger_;
    std::vector<std::string> paths_;
    ZUVJavaScriptErrorCallback errorCallback_ = nullptr;

    std::atomic<uint32_t> timeLimit_{kZUVJavaScriptDefaultTimeLimit};
    std::atomic<bool> stopped_{false};
    WatchdogSlot watchdogSlot_;
    // Set by the interrupt callback when the call ran out of time: where it was and its limit.
    bool timedOut_ = false;
    int limitPauses_ = 0;
    Pause pauseKind_ = Pause::native;
    int64_t pausedRemaining_ = -1; // nanoseconds left of the paused call, -1 when it had no limit
    int64_t waitBound_ = 0;        // when the running call's waits start to count (steady clock)
    uint32_t timedOutLimit_ = 0;
    std::string timedOutFile_;
    unsigned timedOutLine_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Task *> queue_;
    bool quit_ = false;
    bool started_ = false;
    ZUVErr startStatus_ = ZUVPLUGIN_NOERR;
    std::thread::id owner_; // holder of the instance lock
    int depth_ = 0;
    std::thread::id running_; // the thread whose call the script thread runs
};

} // namespace zuv::javascript
