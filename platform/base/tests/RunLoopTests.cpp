/*
 * Exercises the run loop's timers, sources, queued blocks, modes and stopping, within one thread
 * and across threads. Tests within one thread take RunLoop::current(), add items, run the loop in
 * a mode and look at what the callouts left behind. Tests across threads mostly start a
 * LoopThread, hand work to its loop and learn the outcome through a Recorder, an atomic or
 * performSync, which returns after its block has run. Test bodies that use current() share the
 * main thread's loop, so an item left valid there could still be served in a later test.
 */
#include "platform/base/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zuv;
using namespace std::chrono_literals;

namespace {

// A thread that serves its own run loop in the default mode until ended.
class LoopThread {
  public:
    LoopThread() {
        std::promise<std::shared_ptr<RunLoop>> ready;
        auto f = ready.get_future();
        thread_ = std::thread([this, &ready] {
            tid_ = gettid();
            ready.set_value(RunLoop::current());
            while (!quit_) RunLoop::current()->run(RunLoop::DefaultMode, RunLoop::Forever);
        });
        // Blocks until the new thread has handed over its loop. tid_ is stored before that, so
        // loop() and tid() both answer real values once the constructor returns.
        loop_ = f.get();
    }
    ~LoopThread() { end(); }
    // Can be called more than once: after the first call the thread is no longer joinable, so the
    // destructor's call returns at once. loop_ is kept, which lets a test use the loop after its
    // thread has ended.
    void end() {
        if (!thread_.joinable()) return;
        // Set before stop(), because the stop only ends the current run and the thread then looks
        // at quit_. In the other order it could begin another run that nobody stops, and join()
        // would wait forever.
        quit_ = true;
        loop_->stop();
        thread_.join();
    }
    RunLoop &loop() { return *loop_; }
    pid_t tid() const { return tid_; }

  private:
    std::atomic<bool> quit_{false};
    std::atomic<pid_t> tid_{0};
    std::shared_ptr<RunLoop> loop_;
    std::thread thread_;
};

// Collects values from callouts and lets the test wait for a number of them.
template <class T> class Recorder {
  public:
    void add(T v) {
        std::lock_guard lock(m_);
        values_.push_back(v);
        cv_.notify_all();
    }
    // Returns whatever has been collected once n values are there or the limit has passed, so the
    // result can be shorter or longer than n and callers check its size. The predicate also covers
    // values added before the wait began.
    std::vector<T> waitFor(size_t n, std::chrono::seconds limit = 10s) {
        std::unique_lock lock(m_);
        cv_.wait_for(lock, limit, [&] { return values_.size() >= n; });
        return values_;
    }
    std::vector<T> values() {
        std::lock_guard lock(m_);
        return values_;
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<T> values_;
};

} // namespace

TEST(RunLoop, TimersFireInOrderOnTheLoopsThread) {
    LoopThread worker;
    Recorder<std::pair<int, pid_t>> fired;
    const double now = absoluteTimeNow();
    std::vector<std::shared_ptr<RunLoopTimer>> timers;
    // The timers are added in another order than they fall due: 1, 2 and 3 are due after 60, 20
    // and 40 ms, so they must fire as 2, 3, 1.
    for (auto [id, delay] : {std::pair{1, 0.06}, {2, 0.02}, {3, 0.04}}) {
        timers.push_back(RunLoopTimer::create(now + delay, 0, [&fired, id = id](RunLoopTimer &) {
            fired.add({id, gettid()});
        }));
        ASSERT_TRUE(worker.loop().addTimer(timers.back(), RunLoop::DefaultMode));
    }
    auto got = fired.waitFor(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].first, 2);
    EXPECT_EQ(got[1].first, 3);
    EXPECT_EQ(got[2].first, 1);
    for (const auto &g : got) EXPECT_EQ(g.second, worker.tid());
    for (const auto &t : timers) EXPECT_FALSE(t->isValid()) << "a one-shot timer ends after firing";
}

TEST(RunLoop, RepeatingTimerFiresUntilInvalidated) {
    auto loop = RunLoop::current();
    int count = 0;
    auto timer = RunLoopTimer::create(absoluteTimeNow(), 0.005, [&](RunLoopTimer &t) {
        // Invalidates the timer from inside its own callout. At 5 ms apart, a run of 0.3 s has
        // room for far more than three calls, so the count of 3 shows that it really ended.
        if (++count == 3) t.invalidate();
    });
    ASSERT_TRUE(loop->addTimer(timer, RunLoop::CommonModes));
    // TimedOut also shows that the run goes on to its limit after its timer is gone.
    EXPECT_EQ(loop->run(RunLoop::DefaultMode, 0.3), RunLoop::RunResult::TimedOut);
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(timer->isValid());
    EXPECT_FALSE(loop->addTimer(timer, RunLoop::DefaultMode)) << "an invalidated timer cannot come back";
}

TEST(RunLoop, ItemsServeOnlyTheirModes) {
    auto loop = RunLoop::current();
    std::vector<std::string> fired;
    auto make = [&](const char *name) {
        // Each timer is due at once, so whether it fires in a run depends only on the mode it was
        // added to.
        return RunLoopTimer::create(absoluteTimeNow(), 0, [&fired, name](RunLoopTimer &) { fired.push_back(name); });
    };
    auto custom = make("custom"), common = make("common"), plain = make("default");
    loop->addTimer(custom, "panel");
    loop->addTimer(common, RunLoop::CommonModes);
    loop->addTimer(plain, RunLoop::DefaultMode);

    loop->run("tracking", 0.05);
    EXPECT_TRUE(fired.empty()) << "tracking is not a common mode yet";
    // The timer was added to the common modes before "tracking" became one of them, and it must
    // fire there all the same.
    loop->addCommonMode("tracking");
    loop->run("tracking", 0.05);
    EXPECT_EQ(fired, std::vector<std::string>{"common"});
    loop->run("panel", 0.05);
    EXPECT_EQ(fired, (std::vector<std::string>{"common", "custom"}));
    loop->run(RunLoop::DefaultMode, 0.05);
    EXPECT_EQ(fired, (std::vector<std::string>{"common", "custom", "default"}));
    auto modes = loop->modes();
    for (const char *m : {"panel", "tracking", kZUVRunLoopDefaultMode})
        EXPECT_NE(std::find(modes.begin(), modes.end(), m), modes.end()) << m;
}

TEST(RunLoop, ModalPanelAndEventTrackingModesAreCommonModes) {
    LoopThread worker;
    std::vector<std::string> ranIn;
    // The block is run by the worker's loop, so the run() calls inside it are nested in that
    // loop's own run. ranIn needs no lock, because performSync returns only after the block has
    // ended.
    worker.loop().performSync([&] {
        auto loop = RunLoop::current();
        for (const std::string *mode : {&RunLoop::ModalPanelMode, &RunLoop::EventTrackingMode}) {
            // A block queued without naming a mode is served in both of these modes, and a run of
            // 0 seconds still serves what is already waiting.
            loop->performAsync([&, mode] { ranIn.push_back(*mode); });
            loop->run(*mode, 0);
        }
        static int tag;
        loop->performAsync([&] { ranIn.push_back("default-only"); }, RunLoop::DefaultMode, &tag);
        loop->run(RunLoop::ModalPanelMode, 0);
        // The answer is the number of blocks taken back, so 1 means that the block had not run.
        // Cancelling also keeps it from running, and adding to ranIn, once the worker is back in
        // its default mode.
        EXPECT_EQ(loop->cancelPerforms(&tag), 1u) << "a default-mode block waits in the modal-panel mode";
    });
    EXPECT_EQ(ranIn, (std::vector<std::string>{kZUVRunLoopModalPanelMode, kZUVRunLoopEventTrackingMode}));
}

TEST(RunLoop, PerformSyncReturnsAfterTheBlockRanOnTheOtherThread) {
    LoopThread worker;
    pid_t ranOn = 0;
    EXPECT_TRUE(worker.loop().performSync([&] {
        // The delay makes an early return visible: ranOn would then still be 0 when the test
        // compares it.
        std::this_thread::sleep_for(20ms);
        ranOn = gettid();
    }));
    EXPECT_EQ(ranOn, worker.tid());

    // On the loop's own thread the block runs at once, without running the loop.
    auto own = RunLoop::current();
    bool ran = false;
    EXPECT_TRUE(own->performSync([&] { ran = true; }));
    EXPECT_TRUE(ran);

    // A loop whose thread has ended runs nothing and does not keep the caller waiting.
    worker.end();
    bool late = false;
    EXPECT_FALSE(worker.loop().performSync([&] { late = true; }));
    EXPECT_FALSE(late);
}

TEST(RunLoop, AsyncBlocksRunInOrderAndTaggedOnesCanBeCancelled) {
    auto loop = RunLoop::current();
    std::vector<int> order;
    int tag = 0;
    loop->performAsync([&] { order.push_back(1); });
    loop->performAsync([&] { order.push_back(2); }, RunLoop::DefaultMode, &tag);
    loop->performAsync([&] { order.push_back(3); }, "panel");
    loop->performAsync([&] { order.push_back(4); }, RunLoop::CommonModes, &tag);
    loop->performAsync([&] { order.push_back(5); });
    // Takes back blocks 2 and 4 although their modes differ, which leaves 1 and 5 for the default
    // mode and 3 for "panel".
    EXPECT_EQ(loop->cancelPerforms(&tag), 2u);
    EXPECT_EQ(loop->run(RunLoop::DefaultMode, 0), RunLoop::RunResult::TimedOut);
    EXPECT_EQ(order, (std::vector<int>{1, 5}));
    // With true as the last argument the run returns as soon as it has served something and
    // answers HandledSource; the run above, without it, served two blocks and still answered
    // TimedOut.
    EXPECT_EQ(loop->run("panel", 0, true), RunLoop::RunResult::HandledSource);
    EXPECT_EQ(order, (std::vector<int>{1, 5, 3}));
}

TEST(RunLoop, StopFromAnotherThreadEndsRun) {
    auto loop = RunLoop::current();
    // A stop given while the loop is not running ends the next run at once.
    loop->stop();
    EXPECT_EQ(loop->run(RunLoop::DefaultMode, RunLoop::Forever), RunLoop::RunResult::Stopped);

    // Stops the loop only once it is asleep, so that stop() has to wake it. Should the wake fail,
    // the run ends after its 30 s and the 10 s check reports it, instead of the test hanging.
    std::thread stopper([loop] {
        while (!loop->isWaiting()) std::this_thread::sleep_for(1ms);
        loop->stop();
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(loop->run(RunLoop::DefaultMode, 30), RunLoop::RunResult::Stopped);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    stopper.join();

    auto timedStart = std::chrono::steady_clock::now();
    EXPECT_EQ(loop->run(RunLoop::DefaultMode, 0.05), RunLoop::RunResult::TimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - timedStart, 45ms);
}

TEST(RunLoop, SignalledSourceWakesTheLoopAndSignalsCoalesce) {
    LoopThread worker;
    Recorder<pid_t> performed;
    auto source = RunLoopSource::create([&] { performed.add(gettid()); });
    source->signal(); // not in a loop yet: nothing happens
    ASSERT_TRUE(worker.loop().addSource(source, RunLoop::DefaultMode));
    source->signal();
    auto got = performed.waitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], worker.tid());

    // Signals given while the loop is busy make one further run.
    std::atomic<bool> busy{false};
    std::promise<void> gate;
    // Holds the loop inside this block until gate is set, while busy tells the test that the block
    // has begun. Without that, the loop could serve one signal before the next was given.
    worker.loop().performAsync([&] {
        busy = true;
        gate.get_future().wait();
    });
    while (!busy) std::this_thread::sleep_for(1ms);
    source->signal();
    source->signal();
    source->signal();
    gate.set_value();
    // Each call returns only after the loop has come round to its empty block, which gives the
    // source its turn. The total is then 2: the first call, and one for the three signals
    // together.
    worker.loop().performSync([] {});
    worker.loop().performSync([] {});
    EXPECT_EQ(performed.values().size(), 2u);
}

TEST(RunLoop, FdSourceReportsReadableDataOnTheLoopThread) {
    int fds[2];
    // O_NONBLOCK lets the callout read until the pipe is empty, since the last read then fails at
    // once instead of waiting for more data.
    ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    auto loop = RunLoop::current();
    std::string got;
    auto source = RunLoopFdSource::create(fds[0], RunLoopFdSource::Readable, [&](unsigned events) {
        EXPECT_TRUE(events & RunLoopFdSource::Readable);
        char buf[16];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, size_t(n));
    });
    ASSERT_TRUE(loop->addFdSource(source, RunLoop::DefaultMode));
    auto twin = RunLoopFdSource::create(fds[0], RunLoopFdSource::Readable, [](unsigned) {});
    EXPECT_FALSE(loop->addFdSource(twin, RunLoop::DefaultMode)) << "one source per descriptor";

    std::thread writer([&] { EXPECT_EQ(write(fds[1], "cue", 3), 3); });
    EXPECT_EQ(loop->run(RunLoop::DefaultMode, 10, true), RunLoop::RunResult::HandledSource);
    writer.join();
    EXPECT_EQ(got, "cue");

    // Out of the mode, data waits for the next run in it.
    loop->removeItem(source, RunLoop::DefaultMode);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    EXPECT_EQ(loop->run(RunLoop::DefaultMode, 0.02, true), RunLoop::RunResult::TimedOut);
    EXPECT_EQ(got, "cue");
    // The source goes before its descriptor is closed, so the loop does not keep watching a number
    // that another file may get.
    source->invalidate();
    close(fds[0]);
    close(fds[1]);
}

// A reconnect inside a callout: the old source is invalidated and its
// descriptor closed, and a new source comes on a new descriptor under the
// same number before the loop waits again.
TEST(RunLoop, ANewSourceOnAReusedDescriptorNumberFires) {
    int first[2], second[2];
    ASSERT_EQ(pipe(first), 0);
    ASSERT_EQ(pipe(second), 0);
    auto loop = RunLoop::current();
    std::shared_ptr<RunLoopFdSource> original, replacement;
    int fired = 0;
    const int number = first[0];
    original = RunLoopFdSource::create(number, RunLoopFdSource::Readable, [&](unsigned) {
        original->invalidate();
        close(first[0]);
        ASSERT_EQ(dup2(second[0], number), number); // the new descriptor gets the old number
        // The copy made by dup2 keeps the read end open under the old number, so this second
        // number for it can go.
        close(second[0]);
        replacement = RunLoopFdSource::create(number, RunLoopFdSource::Readable, [&](unsigned) {
            char buf[8];
            // These pipes are blocking, so the callout reads on only after a full buffer. With the
            // single byte "y" waiting, read answers 1 and the loop ends without a call that would
            // wait.
            while (read(number, buf, sizeof buf) == sizeof buf) {
            }
            ++fired;
        });
        ASSERT_TRUE(loop->addFdSource(replacement, RunLoop::DefaultMode));
    });
    ASSERT_TRUE(loop->addFdSource(original, RunLoop::DefaultMode));
    ASSERT_EQ(write(first[1], "x", 1), 1);
    EXPECT_EQ(loop->run(RunLoop::DefaultMode, 10, true), RunLoop::RunResult::HandledSource);
    ASSERT_TRUE(replacement);
    ASSERT_EQ(write(second[1], "y", 1), 1);
    EXPECT_EQ(loop->run(RunLoop::DefaultMode, 10, true), RunLoop::RunResult::HandledSource);
    EXPECT_EQ(fired, 1);
    replacement->invalidate();
    close(number);
    close(first[1]);
    close(second[1]);
}

TEST(RunLoop, InvalidateFromAnotherThreadWaitsForTheRunningCallout) {
    LoopThread worker;
    std::atomic<int> phase{0};
    // The callout stays in phase 1 for 50 ms, and invalidate() is called as soon as phase has left
    // 0. An invalidate() that did not wait would return with phase still at 1, while the callout
    // went on using this test's locals.
    auto timer = RunLoopTimer::create(absoluteTimeNow(), 0.001, [&](RunLoopTimer &) {
        phase = 1;
        std::this_thread::sleep_for(50ms);
        phase = 2;
    });
    worker.loop().addTimer(timer, RunLoop::DefaultMode);
    while (phase == 0) std::this_thread::sleep_for(1ms);
    timer->invalidate();
    EXPECT_EQ(phase, 2) << "invalidate returned while the callout was still running";
}

TEST(RunLoop, MainLoopIsTheSameFromEveryThread) {
    ASSERT_TRUE(RunLoop::isMainThread());
    auto main = RunLoop::main();
    EXPECT_EQ(RunLoop::current(), main);
    EXPECT_EQ(ZUVRunLoopGetMain(), main->ref());
    std::shared_ptr<RunLoop> fromThread, currentThere;
    // Joined at once, so both pointers are written before the test reads them.
    std::thread([&] {
        fromThread = RunLoop::main();
        currentThere = RunLoop::current();
        EXPECT_FALSE(RunLoop::isMainThread());
    }).join();
    EXPECT_EQ(fromThread, main);
    EXPECT_NE(currentThere, main);
}

TEST(RunLoop, AForkedChildGetsLoopsOfItsOwn) {
    auto parentMain = RunLoop::main();
    LoopThread worker; // a loop of another thread, busy in the parent
    // The child has only the thread that called fork, so the worker's thread does not run there.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        auto childMain = RunLoop::main();
        int fired = 0;
        childMain->addTimer(RunLoopTimer::create(absoluteTimeNow(), 0, [&](RunLoopTimer &) { ++fired; }),
                            RunLoop::DefaultMode);
        childMain->run(RunLoop::DefaultMode, 0.05);
        bool ok = childMain != parentMain && RunLoop::current() == childMain && fired == 1;
        // _exit skips destructors and exit handlers. Leaving the block in the ordinary way would
        // make LoopThread's destructor join a thread that the child does not have. The status
        // carries the result to the parent.
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(worker.loop().performSync([] {})) << "the parent's loops still serve";
}
