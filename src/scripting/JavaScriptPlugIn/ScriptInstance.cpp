/*
 * Gives each instance a thread with its own SpiderMonkey context and carries calls from other
 * threads over to it. create() starts the thread and waits until serve() has set up the context;
 * afterwards perform() queues a Task and keeps the caller's run loop going until serve() has
 * finished it. mutex_ guards the queue, the lock's owner and the caller being served, and changed_
 * announces changes to them. runLimited puts a watchdog around each task, and the interrupt
 * callback ends script that is out of time or stopped. The destructor lets queued tasks finish,
 * and the context is taken down on the thread that made it.
 */
#include "scripting/JavaScriptPlugIn/ScriptInstance.h"

#include "platform/base/RunLoop.h"
#include "platform/gl/ZUVGLContext.h"
#include "scripting/JavaScriptPlugIn/ScriptCode.h"
#include "scripting/JavaScriptPlugIn/ScriptDebugger.h"
#include "scripting/runtime/ZUVJavaScriptRuntime.h"

#include <js/CompilationAndEvaluation.h>
#include <js/Conversions.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/Initialization.h>
#include <js/SourceText.h>
#include <js/Warnings.h>
#include <jsfriendapi.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace zuv::javascript {

namespace {

// 8 MiB for the thread, of which the quota below gives 7 MiB to SpiderMonkey. Runaway recursion in
// a script then meets the quota and becomes a script error before the thread's real stack ends.
constexpr size_t kThreadStackBytes = 8u << 20;
// What SpiderMonkey may use of the stack; the rest is left to natives and the system.
constexpr size_t kStackQuotaBytes = kThreadStackBytes - (1u << 20);

const JSClass globalClass = {"global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr,
                             nullptr};

// Numbers the threads' names. It counts the threads started so far, not those still running.
std::atomic<unsigned> threadCount{0};

// Converts the value as the language does, so an object's own toString may run and throw. An empty
// result can therefore be a failure, and callers test for a pending exception.
std::string toUTF8(JSContext *cx, JS::HandleValue value) {
    JS::RootedString text(cx, JS::ToString(cx, value));
    if (!text) return {};
    JS::UniqueChars bytes = JS_EncodeStringToUTF8(cx, text);
    return bytes ? std::string(bytes.get()) : std::string();
}

// print(...): the arguments as text, separated by spaces, broadcast as 'jspm'.
bool print(JSContext *cx, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    std::string line;
    for (unsigned i = 0; i < args.length(); ++i) {
        if (i) line += ' ';
        line += toUTF8(cx, args[i]);
        // A conversion that throws ends print before anything is broadcast, so no half line goes
        // out.
        if (JS_IsExceptionPending(cx)) return false;
    }
    // The event carries a pointer into `line`, which is gone once print returns; a receiver that
    // keeps the text copies it.
    if (ScriptInstance *self = ScriptInstance::of(cx))
        ZUVPlugInEngine_broadcastChange(self->entry()->m_engine, self->entry(), kZUVJavaScriptPrintEvent,
                                        uintptr_t(line.c_str()));
    args.rval().setUndefined();
    return true;
}

// load(name): runs the first file of that name in the instance's folders.
bool load(JSContext *cx, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    ScriptInstance *self = ScriptInstance::of(cx);
    if (!self || args.length() < 1) {
        JS_ReportErrorASCII(cx, "load: a file name is needed");
        return false;
    }
    // Converted before the clock is paused, because the conversion may run script.
    const std::string name = toUTF8(cx, args[0]);
    if (JS_IsExceptionPending(cx)) return false;
    // Finding and reading the file is waiting for it; running what it holds counts.
    self->pauseTimeLimit();
    const std::string path = self->findInPaths(name);
    std::string source;
    if (!path.empty()) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        source = text.str();
    }
    self->resumeTimeLimit();
    // An empty path means not found. The error is raised after the resume above, so this way out
    // does not leave the time limit paused.
    if (path.empty()) {
        JS_ReportErrorUTF8(cx, "load: %s not found", name.c_str());
        return false;
    }
    // The path found, not the name asked for, becomes the file name in error reports and in the
    // debugger.
    JS::CompileOptions options(cx);
    options.setFileAndLine(path.c_str(), 1);
    JS::SourceText<mozilla::Utf8Unit> sourceText;
    if (!sourceText.init(cx, source.data(), source.size(), JS::SourceOwnership::Borrowed)) return false;
    // The file runs in the current global, so what it declares at top level stays there, and its
    // last value becomes the result of load.
    return JS::Evaluate(cx, options, sourceText, args.rval());
}

} // namespace

// One call waiting for the script thread. It lives on the caller's stack in perform(), and the
// queue holds a plain pointer to it. `done` hands it back: `result` is written before it and read
// after it.
struct ScriptInstance::Task {
    const std::function<ZUVErr()> *work;
    std::thread::id caller;
    std::shared_ptr<RunLoop> loop;
    std::atomic<bool> done{false};
    ZUVErr result = ZUVPLUGIN_NOERR;
};

// record_, not the instance itself, is what the context keeps as its private pointer: of() reads
// the instance from its first element.
ScriptInstance::ScriptInstance(ZUVPlugInEntry *entry) : entry_(entry) {
    record_[0] = this;
    record_[1] = entry;
}

// Returns a running instance, or null with the reason in *outErr. The instance is handed out only
// after the context has been set up on its thread.
std::unique_ptr<ScriptInstance> ScriptInstance::create(ZUVPlugInEntry *entry, uint32_t heapBytes,
                                                       ZUVErr *outErr) {
    *outErr = ZUVPLUGIN_NOERR;
    if (!startRuntime()) {
        *outErr = ZUVPLUGIN_SCRIPT_ENGINE_INIT_ERR;
        return nullptr;
    }
    std::unique_ptr<ScriptInstance> self(new ScriptInstance(entry));
    self->startStatus_ = ZUVPLUGIN_NOERR;
    struct Start {
        ScriptInstance *self;
        uint32_t heapBytes;
    };
    // On the heap because the new thread takes it over and frees it; if no thread starts, it is
    // deleted here.
    auto *start = new Start{self.get(), heapBytes};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // std::thread offers no way to choose a stack size, and the quota given to SpiderMonkey counts
    // on this one.
    pthread_attr_setstacksize(&attr, kThreadStackBytes);
    const int failed = pthread_create(
        &self->thread_, &attr,
        [](void *arg) -> void * {
            std::unique_ptr<Start> s(static_cast<Start *>(arg));
            s->self->serve(s->heapBytes);
            return nullptr;
        },
        start);
    pthread_attr_destroy(&attr);
    if (failed) {
        delete start;
        *outErr = ZUVPLUGIN_SCRIPT_RUNTIME_FAILED_ERR;
        return nullptr;
    }
    std::unique_lock lock(self->mutex_);
    // Waits on started_ and not on a bare signal, so neither an early notification nor a spurious
    // wake-up matters.
    self->changed_.wait(lock, [&] { return self->started_; });
    if (self->startStatus_ != ZUVPLUGIN_NOERR) {
        *outErr = self->startStatus_;
        // The failed thread skips its loop, takes down what it had built and returns, so the join
        // comes to an end. Clearing thread_ keeps the destructor from joining a second time.
        lock.unlock();
        pthread_join(self->thread_, nullptr);
        self->thread_ = {};
        return nullptr;
    }
    return self;
}

// Ends after the queue is empty: with quit_ set, nextRunnable hands out tasks whoever holds the
// lock. It has to run on another thread than the script's, which cannot join itself.
ScriptInstance::~ScriptInstance() {
    if (!thread_) return;
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    pthread_join(thread_, nullptr);
}

// Null for a context whose private pointer is not set yet, which is the case in the first steps of
// setUpContext.
ScriptInstance *ScriptInstance::of(JSContext *cx) {
    auto *record = cx ? static_cast<void **>(JS_GetContextPrivate(cx)) : nullptr;
    if (!record) return nullptr;
    return static_cast<ScriptInstance *>(record[0]);
}

// Runs on the script thread, because a SpiderMonkey context belongs to the thread that creates it.
// On false the context may be half built; tearDownContext copes with each stage.
bool ScriptInstance::setUpContext(uint32_t heapBytes) {
    // The host can raise the heap limit but not lower it below SpiderMonkey's default.
    cx_ = JS_NewContext(std::max<uint32_t>(heapBytes, JS::DefaultHeapMaxBytes));
    if (!cx_) return false;
    contextMade();
    // The debugger sets the job queue aside while it runs a hook: the context needs one.
    if (!js::UseInternalJobQueues(cx_)) return false;
    JS_SetNativeStackQuota(cx_, kStackQuotaBytes);
    // Objects never move: hosts keep values (and the pointers in them) between calls.
    JS_SetGCParameter(cx_, JSGC_COMPACTING_ENABLED, 0);
    // SpiderMonkey needs its self-hosted code before the first global is created.
    if (!JS::InitSelfHostedCode(cx_)) return false;
    JS::RealmOptions options;
    JS::RootedObject global(cx_,
                            JS_NewGlobalObject(cx_, &globalClass, nullptr, JS::FireOnNewGlobalHook, options));
    if (!global) return false;
    // Held through a pointer because the root needs the context, which does not exist when the
    // instance is constructed, and has to go before the context does.
    global_ = std::make_unique<JS::PersistentRootedObject>(cx_, global);
    // Not left again here: work on this thread runs in the global's realm without entering it.
    JS::EnterRealm(cx_, global);
    // From here on of() finds the instance. The interrupt callback, the warning reporter and the
    // natives below depend on it.
    JS_SetContextPrivate(cx_, record_);
    // The slot gets its context before it is registered, so the watchdog does not meet a slot
    // without one.
    watchdogSlot_.context = cx_;
    registerWatchdogSlot(&watchdogSlot_);
    if (!JS_AddInterruptCallback(cx_, interrupted)) return false;
    JS::SetWarningReporter(cx_, [](JSContext *cx, JSErrorReport *report) {
        // Ending a call that ran out of time is reported once, as an error, when the call returns;
        // ending the calls of a stopped instance is the host's doing and not reported.
        if (ScriptInstance *self = of(cx); self && !self->timedOut_ && !self->stopped_.load())
            self->report(report->message().c_str(), report->filename, report->lineno,
                         kZUVJavaScriptReportWarning);
    });
    return JS_DefineFunction(cx_, global, "print", print, 0, JSPROP_ENUMERATE) &&
           JS_DefineFunction(cx_, global, "load", load, 1, JSPROP_ENUMERATE);
}

// The order matters: the watchdog goes first so that it cannot interrupt a dying context, then the
// debugger, whose destructor still runs script, then the roots, since none may outlive the
// context.
void ScriptInstance::tearDownContext() {
    if (!cx_) return;
    unregisterWatchdogSlot(&watchdogSlot_);
    debugger_.reset();
    prototypes_.clear();
    scripts_.clear();
    stencils_.clear();
    global_.reset();
    JS_DestroyContext(cx_);
    cx_ = nullptr;
    contextDestroyed();
}

// The script thread's whole life: set up, serve tasks one at a time, take down.
void ScriptInstance::serve(uint32_t heapBytes) {
    const std::string name = "JavaScript " + std::to_string(++threadCount);
    pthread_setname_np(pthread_self(), name.c_str());
    threadId_ = std::this_thread::get_id();
    const bool ready = setUpContext(heapBytes);
    {
        // The nursery stays off for the context's life: objects are never moved.
        std::optional<JS::AutoDisableGenerationalGC> noNursery;
        // Constructed only if there is a usable context, and its scope closes before
        // tearDownContext, so the guard does not outlive the context it refers to.
        if (ready) noNursery.emplace(cx_);
        {
            std::lock_guard lock(mutex_);
            started_ = true;
            // Written under the mutex together with started_, so create() sees both or neither.
            if (!ready) startStatus_ = ZUVPLUGIN_SCRIPT_CONTEXT_FAILED_ERR;
        }
        changed_.notify_all();
        while (ready) {
            Task *task = nullptr;
            {
                std::unique_lock lock(mutex_);
                // The condition does work of its own: nextRunnable takes the task out of the
                // queue. Quitting ends the wait only when nothing is queued, which is how pending
                // callers still get their answers.
                changed_.wait(
                    lock, [&] { return (task = nextRunnable()) != nullptr || (quit_ && queue_.empty()); });
                if (!task) break;
                // Remembers for whom the thread works. lock() called from inside a native acts for
                // this caller.
                running_ = task->caller;
            }
            ZUVErr result;
            // An exception leaving the thread's function would end the process; the caller gets an
            // error code instead.
            try {
                result = runLimited(*task->work);
            } catch (...) {
                result = ZUVPLUGIN_FAILED_ERR;
            }
            // Reported now, so that the next task does not start with an exception it did not
            // cause.
            if (cx_ && JS_IsExceptionPending(cx_)) reportPendingException();
            {
                std::lock_guard lock(mutex_);
                // Cleared before `done` is set, and announced below, because a caller in lock()
                // may be waiting for the thread to be idle.
                running_ = {};
            }
            changed_.notify_all();
            // The caller may return as soon as done is set: nothing of the task is touched after it.
            std::shared_ptr<RunLoop> loop = task->loop;
            task->result = result;
            task->done.store(true, std::memory_order_release);
            // The caller sleeps in its run loop and does not watch `done`; this empty piece of
            // work wakes it to look. `loop` is a copy of the shared pointer, as the task may be
            // gone already.
            loop->performAsync([] {});
        }
    }
    tearDownContext();
}

// The flag is set before the interrupt is asked for, so the callback finds it set. Calls that come
// later are interrupted by runLimited.
void ScriptInstance::stop() {
    stopped_.store(true);
    interruptWatchdogSlot(&watchdogSlot_);
}

// Runs one task under the time limit. Calls that a native makes back into the instance do not come
// through here, so they share the limit of the outer call.
ZUVErr ScriptInstance::runLimited(const std::function<ZUVErr()> &work) {
    // A stopped instance's calls end once they run script.
    if (stopped_.load() && cx_) JS_RequestInterruptCallback(cx_);
    const uint32_t limit = timeLimit();
    // A limit of zero means none.
    if (limit == 0 || !cx_) return work();
    timedOut_ = false;
    timedOutLimit_ = limit;
    // Milliseconds to nanoseconds: a limit of 250 becomes 250,000,000. Widening before the
    // multiplication keeps large limits from overflowing 32 bits.
    const int64_t nanoseconds = int64_t(limit) * 1'000'000;
    // A fixed point in time, a multiple of the limit away. Pauses by natives stop the clock, and
    // this keeps them from stretching the call without end.
    waitBound_ = steadyNanoseconds() + kWatchdogWaitFactor * nanoseconds;
    armWatchdog(&watchdogSlot_, nanoseconds);
    const ZUVErr result = work();
    disarmWatchdog(&watchdogSlot_);
    // Reported after the work has returned and the watchdog is off, so the host's error callback
    // is not itself cut short. The limit is the one remembered at the start, even if it has been
    // changed since.
    if (timedOut_) {
        const std::string message = "Script ran longer than " + std::to_string(timedOutLimit_) + " ms";
        report(message.c_str(), timedOutFile_.c_str(), timedOutLine_,
               kZUVJavaScriptReportException | kZUVJavaScriptReportTimeLimit);
        timedOut_ = false;
    }
    return result;
}

// Pauses nest, and the outermost one stops the clock and settles the kind. A debugger stop inside
// a native's pause therefore still counts as the native's.
void ScriptInstance::pauseTimeLimit(Pause kind) {
    if (limitPauses_++ > 0) return;
    pauseKind_ = kind;
    // Read before the disarm, which would lose the deadline.
    pausedRemaining_ = watchdogRemaining(&watchdogSlot_);
    disarmWatchdog(&watchdogSlot_);
}

// The last resume of a nest restarts the clock with the time left; a resume without a pause is
// ignored. A negative remainder arms nothing.
void ScriptInstance::resumeTimeLimit() {
    if (limitPauses_ == 0 || --limitPauses_ > 0) return;
    int64_t remaining = pausedRemaining_;
    // A native's wait also counts against waitBound_. With 300 ms left and the bound 200 ms away,
    // 200 ms are armed; with the bound already passed, 0, so the deadline is due at once.
    if (remaining >= 0 && pauseKind_ == Pause::native)
        remaining = std::min(remaining, std::max<int64_t>(waitBound_ - steadyNanoseconds(), 0));
    if (remaining >= 0) armWatchdog(&watchdogSlot_, remaining);
    pausedRemaining_ = -1;
}

// The watchdog asks for this once a call has run past its deadline (and SpiderMonkey for its own
// reasons at other times). Answering false ends the script without an exception it could catch.
bool ScriptInstance::interrupted(JSContext *cx) {
    ScriptInstance *self = of(cx);
    if (!self) return true;
    // Tested before the deadline, so a stopped instance does not set timedOut_ and no time-limit
    // report follows.
    if (self->stopped_.load()) return false;
    // An interrupt for another reason: the script goes on.
    if (!watchdogExpired(&self->watchdogSlot_)) return true;
    // Keeps the place where time first ran out; the callback may be asked again while the call is
    // still ending.
    if (!self->timedOut_) {
        self->timedOut_ = true;
        JS::AutoFilename filename;
        unsigned line = 0;
        if (JS::DescribeScriptedCaller(cx, &filename, &line) && filename.get()) {
            // Copied, since the name belongs to `filename` and the report is made only after the
            // call has returned.
            self->timedOutFile_ = filename.get();
            self->timedOutLine_ = line;
        } else {
            self->timedOutFile_.clear();
            self->timedOutLine_ = 0;
        }
    }
    return false;
}

// Called with mutex_ held. Without an owner it takes the oldest task; with one, the owner's
// oldest, and the rest keep their places. If B holds the lock and the queue is A1, B1, A2, then B1
// runs and A1, A2 wait.
ScriptInstance::Task *ScriptInstance::nextRunnable() {
    const bool free = owner_ == std::thread::id();
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (free || (*it)->caller == owner_ || quit_) {
            Task *task = *it;
            queue_.erase(it);
            return task;
        }
    }
    return nullptr;
}

// Runs the work on the script thread and returns its result when it is done, whichever thread
// calls.
ZUVErr ScriptInstance::perform(const std::function<ZUVErr()> &work) {
    // A native that calls back is already on the script thread. Queueing would make the thread
    // wait for itself.
    if (onScriptThread()) return work();
    // On the stack, which holds because perform does not return before `done` is set, and serve()
    // does not touch the task afterwards.
    Task task;
    task.work = &work;
    task.caller = std::this_thread::get_id();
    task.loop = RunLoop::current();
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(&task);
    }
    changed_.notify_all();
    {
        // A native may draw into the caller's contexts or hand work back to its run loop.
        GLContext::LendScope lend(threadId_);
        // The acquire pairs with the release in serve(), so `result` is complete once `done` is
        // seen. The loop handles other work of the caller too, so `done` is tested again after
        // each wake-up.
        while (!task.done.load(std::memory_order_acquire))
            task.loop->run(RunLoop::DefaultMode, RunLoop::Forever, true);
    }
    return task.result;
}

// Lets one caller keep the others' tasks out across several calls. It nests: two takes need two
// releases before the others get their turn.
ZUVErr ScriptInstance::lock(bool take) {
    std::unique_lock lock(mutex_);
    // The lock belongs to a calling thread. On the script thread that is the caller whose task is
    // running, so a native can take or release it on that caller's behalf.
    const std::thread::id principal = onScriptThread() ? running_ : std::this_thread::get_id();
    // On the script thread with no task running there is nobody to hold the lock for.
    if (principal == std::thread::id()) return ZUVPLUGIN_PARAM_ERR;
    if (take) {
        // Waits out both a foreign owner and a foreign task still running, so the lock is not
        // granted in the middle of another caller's work.
        changed_.wait(lock, [&] {
            return (owner_ == std::thread::id() || owner_ == principal) &&
                   (running_ == std::thread::id() || running_ == principal);
        });
        owner_ = principal;
        ++depth_;
        return ZUVPLUGIN_NOERR;
    }
    if (owner_ != principal || depth_ == 0) return ZUVPLUGIN_PARAM_ERR;
    if (--depth_ == 0) {
        owner_ = {};
        lock.unlock();
        // Wakes the script thread, which may now take the tasks held back, and the callers waiting
        // in lock().
        changed_.notify_all();
    }
    return ZUVPLUGIN_NOERR;
}

void ScriptInstance::report(const char *message, const char *filename, uint32_t line, uint32_t flags) {
    // SpiderMonkey counts lines from one, the callback's report from zero.
    ZUVJavaScriptErrorReport report{filename, line > 0 ? line - 1 : 0, flags};
    if (errorCallback_) {
        errorCallback_(entry_, message, &report);
        return;
    }
    ZUVPlugInEngine_logPlugInMessageF(
        entry_, flags & kZUVJavaScriptReportWarning ? kZUVLogWarning : kZUVLogError, "%s:%u: %s",
        filename ? filename : "", unsigned(line), message ? message : "");
}

// Turns the pending exception into one report and leaves none pending. A script ended by the
// interrupt callback has no exception, so nothing is reported here for it.
void ScriptInstance::reportPendingException() {
    if (!JS_IsExceptionPending(cx_)) return;
    JS::ExceptionStack stack(cx_);
    // Taken off the context first, because building the report may run script, which needs a
    // context without a pending exception.
    if (!JS::StealPendingExceptionStack(cx_, &stack)) {
        JS_ClearPendingException(cx_);
        return;
    }
    JS::ErrorReportBuilder builder(cx_);
    // WithSideEffects lets a thrown object's own toString supply the message. If that fails in
    // turn, nothing is reported and the new exception is dropped.
    if (!builder.init(cx_, stack, JS::ErrorReportBuilder::WithSideEffects)) {
        JS_ClearPendingException(cx_);
        return;
    }
    const JSErrorReport *r = builder.report();
    report(builder.toStringResult().c_str(), r ? r->filename : nullptr, r ? r->lineno : 0,
           kZUVJavaScriptReportException | (r && r->isWarning() ? kZUVJavaScriptReportWarning : 0));
    // The exception reported was already taken off above; this drops one that the error callback
    // may have left.
    JS_ClearPendingException(cx_);
}

// Keeps the script rooted and its stencil beside it. The stencil is what encodeCode needs to save
// the script, and its entry is how stencilOf recognises a script of this instance. Scripts are
// appended in the order they are made, which the debugger relies on to find the newest.
JSScript *ScriptInstance::instantiate(RefPtr<JS::Stencil> stencil, const JS::InstantiateOptions &options) {
    JS::RootedScript script(cx_, JS::InstantiateGlobalStencil(cx_, options, stencil.get()));
    if (!script) return nullptr;
    scripts_.emplace_back(cx_, script);
    stencils_[script] = std::move(stencil);
    return script;
}

// Compiles without running. Null means failure, with SpiderMonkey's exception, such as a syntax
// error, left pending for the caller. A negative line becomes 0.
JSScript *ScriptInstance::compile(const char *text, size_t length, const char *filename, int32_t line) {
    JS::CompileOptions options(cx_);
    options.setFileAndLine(filename ? filename : "", unsigned(std::max(line, 0)));
    JS::SourceText<mozilla::Utf8Unit> source;
    if (!source.init(cx_, text, length, JS::SourceOwnership::Borrowed)) return nullptr;
    RefPtr<JS::Stencil> stencil = JS::CompileGlobalScriptToStencil(cx_, options, source);
    if (!stencil) return nullptr;
    return instantiate(std::move(stencil), JS::InstantiateOptions(options));
}

// Looks the pointer up without reading through it, so it can be asked about a script it does not
// know.
JS::Stencil *ScriptInstance::stencilOf(JSScript *script) const {
    auto found = stencils_.find(script);
    return found == stencils_.end() ? nullptr : found->second.get();
}

// Every native of the host runs through here: an exception out of it becomes a script error.
bool ScriptInstance::trampoline(JSContext *cx, unsigned argc, JS::Value *vp) {
    // The function's first reserved slot holds an index into natives_, which makeNative put there;
    // the type and range are tested before it is used.
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    ScriptInstance *self = of(cx);
    const JS::Value &index = js::GetFunctionNativeReserved(&args.callee(), 0);
    if (!self || !index.isInt32() || size_t(index.toInt32()) >= self->natives_.size()) {
        JS_ReportErrorASCII(cx, "native function is gone");
        return false;
    }
    // Copied out of the list, since the native may define further natives and so make the list
    // grow.
    const ZUVJavaScriptNative native = self->natives_[size_t(index.toInt32())];
    // Taken once for both hooks: a debugger first made while this native runs sees neither its
    // entering nor its leaving.
    ScriptDebugger *debugger = self->debugger_.get();
    // The result takes the callee's place: the callee is kept for the hook on return.
    JS::RootedObject callee(cx, &args.callee());
    if (debugger && !debugger->nativeCalled(callee, true)) return false;
    // Lets innermostNativeCall find the arguments of the running native. Calls nest, so the pop
    // below has to match; guarded keeps an exception from skipping it.
    self->nativeCalls_.emplace_back(argc, vp);
    bool ok = guarded(cx, [&] { return native(cx, argc, vp); });
    self->nativeCalls_.pop_back();
    // Called after a failed native too. It can turn a success into a failure but not the other way
    // round.
    if (debugger && !debugger->nativeCalled(callee, false)) ok = false;
    return ok;
}

// Serves getters and setters alike: the first reserved slot is an index into accessors_, the
// second the property's id.
bool ScriptInstance::accessor(JSContext *cx, unsigned argc, JS::Value *vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    ScriptInstance *self = of(cx);
    const JS::Value &index = js::GetFunctionNativeReserved(&args.callee(), 0);
    if (!self || !index.isInt32() || size_t(index.toInt32()) >= self->accessors_.size()) {
        JS_ReportErrorASCII(cx, "property accessor is gone");
        return false;
    }
    const auto [op, setter] = self->accessors_[size_t(index.toInt32())];
    JS::RootedValue id(cx, js::GetFunctionNativeReserved(&args.callee(), 1));
    JS::RootedObject object(cx);
    if (!args.computeThis(cx, &object)) return false;
    // One value for both directions: a setter's op reads the new value from it, and a getter's op
    // finds undefined and writes the result into it.
    JS::RootedValue value(cx, setter && args.length() > 0 ? args[0] : JS::UndefinedValue());
    const bool ok = guarded(cx, [&] {
        return op(cx, object, id.get().asRawBits(), reinterpret_cast<ZUVJavaScriptValue *>(value.address()));
    });
    args.rval().set(setter ? JS::UndefinedValue() : value.get());
    return ok;
}

// The index is the list's size before the append, so the first native gets 0. The slot is set and
// the entry appended before the function is handed out, so it cannot be called with an index that
// leads nowhere.
JSFunction *ScriptInstance::makeNative(const char *name, ZUVJavaScriptNative native, unsigned nargs,
                                       unsigned flags) {
    JSFunction *function = js::NewFunctionWithReserved(cx_, trampoline, nargs, flags, name);
    if (!function) return nullptr;
    js::SetFunctionNativeReserved(JS_GetFunctionObject(function), 0, JS::Int32Value(int32_t(natives_.size())));
    natives_.push_back(native);
    return function;
}

// Works as makeNative does, with the id kept in the second slot, where the function keeps it alive
// for the garbage collector.
JSFunction *ScriptInstance::makeAccessor(const char *name, ZUVJavaScriptPropertyOp op, JS::HandleValue id,
                                         bool setter) {
    JSFunction *function = js::NewFunctionWithReserved(cx_, accessor, setter ? 1 : 0, 0, name);
    if (!function) return nullptr;
    JSObject *object = JS_GetFunctionObject(function);
    js::SetFunctionNativeReserved(object, 0, JS::Int32Value(int32_t(accessors_.size())));
    js::SetFunctionNativeReserved(object, 1, id);
    accessors_.emplace_back(op, setter);
    return function;
}

bool ScriptInstance::defineNative(const char *name, ZUVJavaScriptNative native) {
    JSFunction *function = makeNative(name, native, 0, 0);
    if (!function) return false;
    // Rooted before the property is defined, since defining it may allocate and start a
    // collection.
    JS::RootedObject object(cx_, JS_GetFunctionObject(function));
    JS::RootedObject global(cx_, global_->get());
    return JS_DefineProperty(cx_, global, name, object, JSPROP_ENUMERATE);
}

JSObject *ScriptInstance::prototypeOf(const JSClass *jsClass) const {
    auto found = prototypes_.find(jsClass);
    return found == prototypes_.end() ? nullptr : found->second.get();
}

// An entry that exists is pointed at the new prototype; a new one is built in place, because its
// root is constructed from the context and the object.
void ScriptInstance::setPrototype(const JSClass *jsClass, JSObject *prototype) {
    auto found = prototypes_.find(jsClass);
    if (found != prototypes_.end())
        found->second = prototype;
    else
        prototypes_.emplace(std::piecewise_construct, std::forward_as_tuple(jsClass),
                            std::forward_as_tuple(cx_, prototype));
}

// The arguments belong to the native now running and are good until it returns. Null, with
// *outArgc untouched, when no native is running.
const JS::Value *ScriptInstance::innermostNativeCall(unsigned *outArgc) const {
    if (nativeCalls_.empty()) return nullptr;
    *outArgc = nativeCalls_.back().first;
    return nativeCalls_.back().second;
}

// Made on first request and then kept until tearDownContext. Its existence alone attaches nothing;
// that waits for the enable selector.
ScriptDebugger &ScriptInstance::makeDebugger() {
    if (!debugger_) debugger_ = std::make_unique<ScriptDebugger>(*this);
    return *debugger_;
}

std::string ScriptInstance::findInPaths(const std::string &name) const {
    namespace fs = std::filesystem;
    const fs::path relative(name);
    // Names stay inside the folders: no absolute names, no way up.
    if (name.empty() || relative.is_absolute()) return {};
    // Compared part by part: "a/../b" is refused, while "a..b" is an ordinary name.
    for (const auto &part : relative)
        if (part == "..") return {};
    // The folders are tried in order and the first with a regular file of that name wins.
    for (const auto &folder : paths_) {
        std::error_code ec;
        const fs::path candidate = fs::path(folder) / relative;
        // With the error code, a folder that cannot be read counts as not having the file, where
        // the other overload would throw.
        if (fs::is_regular_file(candidate, ec)) return candidate.string();
    }
    return {};
}

} // namespace zuv::javascript
