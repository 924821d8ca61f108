/*
 * Checks the logger's level filter, its formatting, the fallback to the system log and the
 * lifetime of sinks, also under concurrent use. A capture object records what reaches a sink, and
 * a sentinel held by a sink's closure shows when that closure is destroyed. The level and the sink
 * belong to the whole process, so the fixture puts both back after a test. The threaded tests join
 * their threads before they compare totals.
 */
#include "logger/ZUVLogger.h"

#include "platform/base/ZUVSystemLog.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Logged {
    int32_t level;
    std::string message;
};

// Collects what reaches the sink.
struct Capture {
    // Guards the list, since a sink runs on whichever thread logs.
    std::mutex mutex;
    std::vector<Logged> logged;

    // The block holds a bare pointer to this object, so nothing may be logged through it once the
    // object is gone.
    QWLogBlock block() {
        return [this](int32_t level, const std::string &message) {
            std::lock_guard<std::mutex> lock(mutex);
            logged.push_back({level, message});
        };
    }
    // Empties the list as it returns it, so each case in a table sees only its own messages.
    std::vector<Logged> take() {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(logged, {});
    }
};

// An object a sink captures: counts its destructions and is written by every call.
struct Sentinel {
    explicit Sentinel(std::atomic<int> &destroyed) : destroyed(destroyed) {}
    ~Sentinel() {
        // Cleared first, so that a call arriving during or after destruction could be noticed by a
        // sink that checks the flag.
        alive = false;
        destroyed.fetch_add(1);
    }
    std::atomic<int> &destroyed;
    std::atomic<bool> alive{true};
    std::atomic<int> calls{0};
};

class LoggerTest : public ::testing::Test {
  protected:
    void SetUp() override { QWSetLevel(6); }
    // Clearing the sink also releases whatever its closure captured, so the next test starts with
    // the system log and level 6.
    void TearDown() override {
        QWSetBlock(nullptr);
        QWSetLevel(6);
    }
};

TEST_F(LoggerTest, VersionSymbols) {
    EXPECT_EQ(ZUVLoggerVersionNumber, 1.0);
    EXPECT_STREQ(reinterpret_cast<const char *>(ZUVLoggerVersionString), "@(#)PROGRAM:ZUVLogger  PROJECT:ZUVLogger-1\n");
}

TEST_F(LoggerTest, EachFunctionLogsAtItsLevelWhenTheCurrentLevelAllows) {
    Capture capture;
    QWSetBlock(capture.block());
    // One row sets the current level, logs once and names the level that must arrive. The lambdas
    // capture nothing, which lets them convert to plain function pointers. Each text ends in its
    // own level after a space, so "warning 4" is cut to "4" and compared with the expected level.
    struct Case {
        int32_t current;
        void (*log)();
        int32_t expectedLevel; // -100: nothing logged
    };
    const Case cases[] = {
        {6, [] { QWDebug("debug %d", 7); }, -100},
        {6, [] { QWLog("info %d", 6); }, 6},
        {6, [] { QWWarning("warning %d", 4); }, 4},
        {6, [] { QWError("error %d", 3); }, 3},
        {7, [] { QWDebug("debug %d", 7); }, 7},
        {3, [] { QWWarning("warning %d", 4); }, -100},
        {3, [] { QWError("error %d", 3); }, 3},
        {0, [] { QWLogLevel(0, "level %d", 0); }, 0},
        {0, [] { QWError("error %d", 3); }, -100},
        {5, [] { QWLogLevel(0, "level %d", 0); }, 0},
        {-1, [] { QWLogLevel(0, "level %d", 0); }, -100},
        {7, [] { QWLogLevel(5, "level %d", 5); }, 5},
    };
    for (const Case &c : cases) {
        QWSetLevel(c.current);
        c.log();
        const std::vector<Logged> logged = capture.take();
        if (c.expectedLevel == -100) {
            EXPECT_TRUE(logged.empty()) << "current level " << c.current;
            continue;
        }
        // An assertion and not an expectation, because the first element is read next.
        ASSERT_EQ(logged.size(), 1u) << "current level " << c.current;
        EXPECT_EQ(logged[0].level, c.expectedLevel);
        // The message is the printf text, without a line end or prefix.
        EXPECT_EQ(logged[0].message.substr(logged[0].message.find(' ') + 1), std::to_string(c.expectedLevel));
    }
}

TEST_F(LoggerTest, FormatsFollowPrintfAndHaveNoLengthLimit) {
    Capture capture;
    QWSetBlock(capture.block());
    const std::string longText(5000, 'x');
    // The width of five pads 3.14 with one leading space, and the doubled percent sign prints as
    // one. The 5000 characters at the end would show a fixed-size buffer by being cut.
    QWLog("%s|%5.2f|%%|%c|%s", "text", 3.14159, 'z', longText.c_str());
    const std::vector<Logged> logged = capture.take();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].message, "text| 3.14|%|z|" + longText);
}

TEST_F(LoggerTest, WithoutASinkMessagesGoToTheSystemLogAndTheReplacedSinkIsDestroyedOnce) {
    zuv::test::TempFolder folder;
    const int fd = ::open(folder.file("system.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(fd, 0);
    // From here on the system log also writes to this file, which is how the test can see messages
    // that bypass a sink.
    ASSERT_TRUE(zuv::systemlog::addOutput(fd, false));

    std::atomic<int> destroyed{0};
    auto sentinel = std::make_shared<Sentinel>(destroyed);
    std::atomic<int> sinkCalls{0};
    QWSetBlock([sentinel, &sinkCalls](int32_t, const std::string &) { sinkCalls.fetch_add(1); });
    sentinel.reset(); // the library's copy is the only owner now
    QWLog("into the sink");
    EXPECT_EQ(sinkCalls.load(), 1);
    EXPECT_EQ(destroyed.load(), 0);

    // No call is running, so the library held the last reference and the closure dies before this
    // returns.
    QWSetBlock(nullptr);
    EXPECT_EQ(destroyed.load(), 1);
    QWLog("into the system log %d", 42);
    // Clearing an already empty sink must not destroy anything a second time.
    QWSetBlock(nullptr);
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(sinkCalls.load(), 1);

    // The output is withdrawn before its descriptor is closed, so the system log is not left with
    // a closed descriptor.
    zuv::systemlog::removeOutput(fd);
    ::close(fd);
    const std::string written = zuv::test::readFile(folder.file("system.log"));
    EXPECT_NE(written.find("<Info>: into the system log 42\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("into the sink"), std::string::npos) << written;
}

TEST_F(LoggerTest, ASinkThatReplacesItselfFinishesItsCallBeforeItIsDestroyed) {
    std::atomic<int> destroyed{0};
    auto sentinel = std::make_shared<Sentinel>(destroyed);
    std::atomic<bool> aliveAfterReplacing{false};
    // The sink removes itself while it runs. Its captures must still be usable afterwards, which
    // holds because logAt keeps its own reference until the call returns.
    QWSetBlock([sentinel, &aliveAfterReplacing](int32_t, const std::string &) {
        QWSetBlock(nullptr);
        aliveAfterReplacing = sentinel->alive.load();
        sentinel->calls.fetch_add(1);
    });
    sentinel.reset();
    QWLog("replace me");
    EXPECT_TRUE(aliveAfterReplacing.load());
    // That reference was the last one, so the sentinel is gone by the time QWLog has returned.
    EXPECT_EQ(destroyed.load(), 1);
}

// Threads log while the sink is replaced again and again: every message
// reaches exactly one live sink and each sink's captures die once.
TEST_F(LoggerTest, ReplacingTheSinkWhileThreadsLogIsSafe) {
    constexpr int kThreads = 4;
    constexpr int kMessagesPerThread = 3000;
    constexpr int kReplacements = 400;
    std::atomic<int> destroyed{0};
    std::atomic<int> delivered{0};
    std::atomic<int> deadCalls{0};
    // Each sink gets a sentinel of its own, so the number of destructions equals the number of
    // sinks released.
    auto makeSink = [&] {
        auto sentinel = std::make_shared<Sentinel>(destroyed);
        return QWLogBlock([sentinel, &delivered, &deadCalls](int32_t level, const std::string &message) {
            if (!sentinel->alive.load() || level != 6 || !message.starts_with("message "))
                deadCalls.fetch_add(1);
            sentinel->calls.fetch_add(1);
            delivered.fetch_add(1);
        });
    };
    QWSetBlock(makeSink());
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&go, t] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < kMessagesPerThread; ++i) QWLog("message %d.%d", t, i);
        });
    // The threads spin on this flag, so logging and replacing start at about the same time.
    go = true;
    for (int r = 0; r < kReplacements; ++r) {
        QWSetBlock(makeSink());
        if (r % 16 == 0) std::this_thread::yield();
    }
    // Joining comes before the sink is cleared. Otherwise late messages would go to the system log
    // and be absent from the total.
    for (std::thread &thread : threads) thread.join();
    QWSetBlock(nullptr);
    // 4 threads with 3000 messages each make 12000 deliveries.
    EXPECT_EQ(delivered.load(), kThreads * kMessagesPerThread);
    EXPECT_EQ(deadCalls.load(), 0);
    // The 400 replacements and the first sink make 401 destructions.
    EXPECT_EQ(destroyed.load(), kReplacements + 1);
}

// Level changes race with logging threads without harm.
TEST_F(LoggerTest, TheLevelMayChangeWhileThreadsLog) {
    std::atomic<int> delivered{0};
    QWSetBlock([&delivered](int32_t, const std::string &) { delivered.fetch_add(1); });
    std::atomic<bool> stop{false};
    std::thread logger([&stop] {
        while (!stop.load()) QWDebug("debug");
    });
    // Odd rounds let debug messages through and even rounds drop them, so the number delivered
    // varies and is not checked.
    for (int i = 0; i < 2000; ++i) QWSetLevel(i % 2 ? 7 : 6);
    QWSetLevel(6);
    stop = true;
    logger.join();
    // The count is stable now that the thread has been joined, so one dropped message can be told
    // from a delivered one.
    const int before = delivered.load();
    QWDebug("dropped");
    EXPECT_EQ(delivered.load(), before);
}

} // namespace
