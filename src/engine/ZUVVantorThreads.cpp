/*
 * Starts, lands and joins the engine's two run-loop threads. Each thread stays in threadMain,
 * running its loop again as long as running_() holds, so stopping a loop ends the thread only once
 * running_() answers false. Landing and teardown are posted onto the thread they concern, and the
 * finished flag tells the waiting side when that thread has left its loop.
 */
#include "engine/ZUVVantorThreads.h"

#include "core/cs/ZUVCSLog.h"
#include "platform/base/RunLoop.h"

#include <chrono>
#include <future>

ZUVVantorThreads::ZUVVantorThreads(const void *owner, std::function<bool()> running)
    : owner_(owner), running_(std::move(running)) {}

void ZUVVantorThreads::startEngineThreads() {
    scheduleThread_ = startThreadWithPriority(1.0, "schedule");
    eventThread_ = startThreadWithPriority(1.0, "event");
}

void ZUVVantorThreads::landEngineThreads() {
    for (EngineThread *thread : {scheduleThread_.get(), eventThread_.get()}) {
        if (!thread) continue;
        thread->runLoop->performAsync([this, thread] {
            landThread(*thread);
            teardownThread(*thread);
        });
    }
}

std::string ZUVVantorThreads::runningThreadNames() const {
    std::string running;
    for (EngineThread *thread : {scheduleThread_.get(), eventThread_.get()})
        if (thread && !thread->finished.load()) running += (running.empty() ? "" : ", ") + thread->name;
    return running;
}

bool ZUVVantorThreads::waitForEngineThreads() {
    // Both waits run before the results are combined: with && on the calls themselves, a schedule
    // thread that timed out would leave the event thread unwaited.
    const bool schedule = waitForThread(scheduleThread_);
    const bool event = waitForThread(eventThread_);
    return schedule && event;
}

std::unique_ptr<ZUVVantorThreads::EngineThread>
ZUVVantorThreads::startThreadWithPriority(double priority, const std::string &name) {
    auto thread = std::make_unique<EngineThread>();
    thread->name = name;
    thread->port = zuv::RunLoopSource::create([] {});
    std::promise<std::shared_ptr<zuv::RunLoop>> started;
    auto runLoop = started.get_future();
    EngineThread &record = *thread;
    thread->thread = std::thread([this, &record, priority, &started] {
        // Linux takes thread names of at most 15 characters plus the terminator and refuses longer
        // ones, hence the cut.
        pthread_setname_np(pthread_self(), record.name.substr(0, 15).c_str());
        started.set_value(zuv::RunLoop::current());
        threadMain(record, priority);
    });
    thread->runLoop = runLoop.get();
    // This also keeps the promise alive long enough: the new thread uses it by reference, and it
    // has finished with it by the time its loop performs this block.
    thread->runLoop->performSync([this, &record] { wakeThread(record); }); // returns once the thread's run loop runs
    return thread;
}

void ZUVVantorThreads::wakeThread(EngineThread &) {}

// Priorities are left to the system's scheduler.
void ZUVVantorThreads::threadMain(EngineThread &thread, double) {
    onThreadActive(true);
    const std::shared_ptr<zuv::RunLoop> runLoop = zuv::RunLoop::current();
    runLoop->addSource(thread.port, zuv::RunLoop::DefaultMode);
    while (running_()) runLoop->run(zuv::RunLoop::DefaultMode, zuv::RunLoop::Forever);
    onThreadActive(false);
    ZUVCSLog("Thread %s exiting", thread.name.c_str());
    thread.finished.store(true);
}

void ZUVVantorThreads::onThreadActive(bool active) {
    std::lock_guard<std::mutex> lock(threadsMutex_);
    threadsActive_ += active ? 1 : -1;
}

int32_t ZUVVantorThreads::threadsActive() const {
    std::lock_guard<std::mutex> lock(threadsMutex_);
    return threadsActive_;
}

void ZUVVantorThreads::landThread(EngineThread &thread) {
    thread.runLoop->cancelPerforms(owner_);
    ZUVCSLog("Thread %s landing", thread.name.c_str());
}

void ZUVVantorThreads::teardownThread(EngineThread &thread) {
    thread.runLoop->removeItem(thread.port, zuv::RunLoop::DefaultMode);
    thread.runLoop->stop();
}

bool ZUVVantorThreads::waitForThread(std::unique_ptr<EngineThread> &thread) {
    if (!thread) return true;
    EngineThread *record = thread.get();
    // Posted here too, so that a thread that was not landed before is also told to stop.
    record->runLoop->performAsync([this, record] { teardownThread(*record); });
    if (waitServicingRunLoop([record] { return record->finished.load(); }, kThreadExitSeconds)) {
        record->thread.join();
        thread.reset();
        return true;
    }
    // A thread that never leaves its loop keeps its record; the process ends with it.
    ZUVCSLogLevel(kZUVLogError, "Thread %s still running", record->name.c_str());
    record->thread.detach();
    (void)thread.release();
    return false;
}

// Polls about every 100 ms, so a condition is noticed with that delay. done is tested before the
// deadline, so a limit of zero still gives it one chance, and the steady clock keeps changes of
// the wall clock out of the limit.
bool ZUVVantorThreads::waitServicingRunLoop(const std::function<bool()> &done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        zuv::RunLoop::current()->run(zuv::RunLoop::DefaultMode, 0, true);
    }
    return true;
}
