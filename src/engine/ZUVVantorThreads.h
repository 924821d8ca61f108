// ZUVVantorThreads: the engine's run-loop threads, the schedule thread and the
// event thread, and the count of every engine thread in its loop (the four
// stage threads count themselves in too), which tear-down waits on. Started
// at configuration and ended at tear-down, both on the main thread; the count
// is read and changed from any thread under its own lock.
#pragma once

#include "platform/base/zuv_export.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace zuv {
class RunLoop;
class RunLoopSource;
} // namespace zuv

class ZUV_EXPORT ZUVVantorThreads {
  public:
    // A thread of the engine with a run loop of its own.
    struct EngineThread {
        std::string name;
        std::thread thread;
        std::shared_ptr<zuv::RunLoop> runLoop;
        std::shared_ptr<zuv::RunLoopSource> port; // the empty port that keeps the run loop waiting
        std::atomic<bool> finished{false};
    };
    // The longest tear-down waits for the engine's threads.
    static constexpr double kThreadExitSeconds = 10.0;

    // The threads stay in their loops while running() holds; landing cancels
    // the work the owner left on them.
    ZUVVantorThreads(const void *owner, std::function<bool()> running);
    ZUVVantorThreads(const ZUVVantorThreads &) = delete;
    ZUVVantorThreads &operator=(const ZUVVantorThreads &) = delete;

    // Configuration: the schedule and the event thread, their run loops running.
    void startEngineThreads();
    EngineThread *scheduleThread() const { return scheduleThread_.get(); }
    EngineThread *eventThread() const { return eventThread_.get(); }
    // Tear-down, first: each thread drops the owner's work and leaves its loop.
    void landEngineThreads();
    // The names of those not ended yet, comma separated.
    std::string runningThreadNames() const;
    // Tear-down, last: each thread is joined, or left behind (logged) when
    // it does not end within kThreadExitSeconds; true when none was left.
    bool waitForEngineThreads();

    // Run-loop threads: started with their run loop running; counted while in their loop.
    std::unique_ptr<EngineThread> startThreadWithPriority(double priority, const std::string &name);
    // Performed on a new run-loop thread to learn that its run loop runs; does nothing.
    void wakeThread(EngineThread &thread);
    // Any engine thread entering (true) or leaving its loop.
    void onThreadActive(bool active);
    int32_t threadsActive() const;
    // Waits, keeping this thread's run loop serviced, until done holds or the limit passed.
    static bool waitServicingRunLoop(const std::function<bool()> &done, double seconds);

  private:
    void threadMain(EngineThread &thread, double priority);
    void landThread(EngineThread &thread);
    void teardownThread(EngineThread &thread);
    bool waitForThread(std::unique_ptr<EngineThread> &thread);

    const void *owner_;
    std::function<bool()> running_;
    mutable std::mutex threadsMutex_;
    int32_t threadsActive_ = 0;
    std::unique_ptr<EngineThread> scheduleThread_;
    std::unique_ptr<EngineThread> eventThread_;
};
