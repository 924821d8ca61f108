// The TaskManager bundle loaded by the plug-in engine: programs started
// without a shell, their process ids, the end forces, single-instance
// launches and handles freed while their processes run.
#include "core/tests/PlugInTestSupport.h"
#include "plugins/TaskManager/TaskManager.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace zuv::test;
using namespace std::chrono_literals;

namespace {

// Ended, or left as a zombie for a parent that does not reap (the process's
// own parent here reaps it; a grandchild's new parent may not).
bool processGone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

class Tasks : public BuiltPlugInTest {
  protected:
    void SetUp() override { loadInstance({"TaskManager"}, "TaskManager"); }
    void TearDown() override {
        for (ZUVPlugInEntry *task : tasks_)
            EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, task), ZUVPLUGIN_NOERR);
        // processes the test left running end here, by their ids
        for (pid_t pid : pids_)
            if (!processGone(pid)) kill(pid, SIGKILL);
        for (pid_t pid : pids_)
            EXPECT_TRUE(waitUntil([&] { return processGone(pid); })) << pid;
        BuiltPlugInTest::TearDown();
        EXPECT_FALSE(wasReported(ZUVPLUGIN_MEMLEAK_ERR));
    }
    // Starts the program; the handle is freed at the end of the test unless released before.
    ZUVPlugInEntry *launch(const char *path, std::vector<const char *> arguments, bool single = false,
                           ZUVErr *outErr = nullptr) {
        SelectorBlock<TaskManagerLaunchParams> b;
        b.p = {path, arguments.empty() ? nullptr : arguments.data(), int32_t(arguments.size()), single ? 1 : 0,
               reinterpret_cast<ZUVPlugInEntry *>(1)};
        const ZUVErr err = call(kTaskManagerLaunchTask, b);
        if (outErr) *outErr = err;
        ZUVPlugInEntry *task = copyOf(b.p.m_task);
        if (task) {
            tasks_.push_back(task);
            if (pid_t pid = pidOf(task); pid > 0) pids_.push_back(pid);
        }
        return task;
    }
    int32_t pidOf(ZUVPlugInEntry *task) {
        SelectorBlock<TaskManagerProcessIDParams> b;
        b.p.m_pid = -1;
        EXPECT_EQ(callSelector(&engine.engine, task, kTaskManagerGetProcessID, b), ZUVPLUGIN_NOERR);
        return copyOf(b.p.m_pid);
    }
    ZUVErr end(ZUVPlugInEntry *task, int32_t force) {
        SelectorBlock<TaskManagerEndForceParams> b;
        b.p = {force, {0, 0}};
        return callSelector(&engine.engine, task, kTaskManagerSetEndForce, b);
    }
    void release(ZUVPlugInEntry *task) {
        tasks_.erase(std::remove(tasks_.begin(), tasks_.end(), task), tasks_.end());
        EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, task), ZUVPLUGIN_NOERR);
    }

    std::vector<ZUVPlugInEntry *> tasks_;
    std::vector<pid_t> pids_;
};

} // namespace

TEST_F(Tasks, DescribesItselfWithTheSizesOfItsRecords) {
    ZUVPlugInEntry *plugIn = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, "TaskManager", &plugIn), ZUVPLUGIN_NOERR);
    expectIdentity(&engine.engine, plugIn,
                   {"TaskManager", "starts programs as tasks and ends them", ZUV_FOURCC('P', 'L', 'U', 'G'),
                    ZUV_FOURCC('T', 'A', 'S', 'K'), 0, 8, "A12DA477-D96D-4A67-860A-B6F765F95CCB"},
                   {{kTaskManagerLaunchTask, 32}, {kTaskManagerSetEndForce, 12}, {kTaskManagerGetProcessID, 4}});
}

TEST_F(Tasks, StartsTheProgramWithItsArgumentsAsTheyAreAndAnswersItsProcessIDUntilItEnds) {
    EXPECT_EQ(pidOf(instance), 0) << "an instance that launched nothing";
    TempFolder folder;
    const std::string out = folder.file("out");
    ZUVPlugInEntry *task = launch("/bin/sh", {"-c", "sleep 0.3; printf '%s|%s' \"$1\" \"$2\" > \"$3\"", "sh",
                                              "a b", "$HOME; rm -rf x", out.c_str()});
    ASSERT_NE(task, nullptr);
    EXPECT_NE(task, instance);
    const int32_t pid = pidOf(task);
    EXPECT_GT(pid, 0);
    EXPECT_FALSE(processGone(pid));
    EXPECT_EQ(pidOf(task), pid) << "the same while it runs";
    ASSERT_TRUE(waitUntil([&] { return pidOf(task) == 0; })) << "0 once it has ended";
    EXPECT_EQ(readFile(out), "a b|$HOME; rm -rf x");
    EXPECT_EQ(end(task, kTaskEndKill), ZUVPLUGIN_NOERR) << "nothing left to end";
}

TEST_F(Tasks, EachForceEndsTheProcessThroughItsRecord) {
    for (int32_t force : {kTaskEndInterrupt, kTaskEndTerminate, kTaskEndTerminateAll, kTaskEndAbort, kTaskEndKill}) {
        SCOPED_TRACE(force);
        ZUVPlugInEntry *task = launch("/bin/sleep", {"30"});
        ASSERT_NE(task, nullptr);
        const int32_t pid = pidOf(task);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(end(task, force), ZUVPLUGIN_NOERR);
        EXPECT_TRUE(waitUntil([&] { return pidOf(task) == 0; }));
        EXPECT_TRUE(waitUntil([&] { return processGone(pid); }));
    }
    // force 3 ends the process's own children as well
    TempFolder folder;
    const std::string childFile = folder.file("child");
    ZUVPlugInEntry *task = launch("/bin/sh", {"-c", "sleep 30 & echo $! > \"$1\"; wait", "sh", childFile.c_str()});
    ASSERT_NE(task, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !readFile(childFile).empty() && readFile(childFile).back() == '\n'; }));
    const pid_t grandchild = pid_t(std::stol(readFile(childFile)));
    pids_.push_back(grandchild);
    EXPECT_EQ(end(task, kTaskEndTerminateAll), ZUVPLUGIN_NOERR);
    EXPECT_TRUE(waitUntil([&] { return pidOf(task) == 0; }));
    EXPECT_TRUE(waitUntil([&] { return processGone(grandchild); }));
}

TEST_F(Tasks, ForceZeroLetsTheProcessEndByItself) {
    ZUVPlugInEntry *task = launch("/bin/sleep", {"0.5"});
    ASSERT_NE(task, nullptr);
    const int32_t pid = pidOf(task);
    EXPECT_EQ(end(task, kTaskEndByItself), ZUVPLUGIN_NOERR);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(pidOf(task), pid) << "still running";
    EXPECT_TRUE(waitUntil([&] { return pidOf(task) == 0; }));
    EXPECT_EQ(end(task, 6), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(end(task, -1), ZUVPLUGIN_PARAM_ERR);
}

TEST_F(Tasks, ASingleInstanceLaunchReusesARunningTaskOfThePath) {
    ZUVPlugInEntry *first = launch("/bin/sleep", {"30"}, true);
    ZUVPlugInEntry *again = launch("/bin/sleep", {"20"}, true);
    ZUVPlugInEntry *other = launch("/bin/sleep", {"30"}, false);
    ASSERT_TRUE(first && again && other);
    EXPECT_NE(first, again);
    EXPECT_EQ(pidOf(again), pidOf(first));
    EXPECT_NE(pidOf(other), pidOf(first));
    // one handle let go, the other still reaches the process
    const int32_t pid = pidOf(first);
    release(first);
    EXPECT_EQ(pidOf(again), pid);
    EXPECT_EQ(end(again, kTaskEndKill), ZUVPLUGIN_NOERR);
    EXPECT_TRUE(waitUntil([&] { return pidOf(again) == 0; }));
    // any running task of the path is reused, one started without the flag too
    const int32_t otherPid = pidOf(other);
    ZUVPlugInEntry *reused = launch("/bin/sleep", {"30"}, true);
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(pidOf(reused), otherPid);
    // an ended task is not
    EXPECT_EQ(end(other, kTaskEndKill), ZUVPLUGIN_NOERR);
    EXPECT_TRUE(waitUntil([&] { return pidOf(reused) == 0; }));
    ZUVPlugInEntry *fresh = launch("/bin/sleep", {"30"}, true);
    ASSERT_NE(fresh, nullptr);
    EXPECT_GT(pidOf(fresh), 0);
    EXPECT_NE(pidOf(fresh), pid);
    EXPECT_NE(pidOf(fresh), otherPid);
}

TEST_F(Tasks, NothingIsLaunchedForAProgramThatIsNotThereOrBadArguments) {
    struct Case {
        const char *name;
        const char *path;
        std::vector<const char *> arguments;
        int32_t count; // -1: the arguments' own
        ZUVErr expected;
    };
    const Case cases[] = {
        {"searched on PATH", "sleep", {"1"}, -1, ZUVPLUGIN_INVALID_EXECUTABLE_ERR},
        {"missing", "/no/such/program", {}, -1, ZUVPLUGIN_INVALID_EXECUTABLE_ERR},
        {"a folder", "/tmp", {}, -1, ZUVPLUGIN_INVALID_EXECUTABLE_ERR},
        {"no path", nullptr, {}, -1, ZUVPLUGIN_PARAM_ERR},
        {"a count without arguments", "/bin/sleep", {}, 2, ZUVPLUGIN_PARAM_ERR},
        {"a negative count", "/bin/sleep", {"1"}, -5, ZUVPLUGIN_PARAM_ERR},
        {"a null argument", "/bin/sleep", {"1", nullptr}, -1, ZUVPLUGIN_PARAM_ERR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SelectorBlock<TaskManagerLaunchParams> b;
        std::vector<const char *> arguments = c.arguments;
        b.p = {c.path, arguments.empty() ? nullptr : arguments.data(),
               c.count == -1 ? int32_t(arguments.size()) : c.count, 0, reinterpret_cast<ZUVPlugInEntry *>(1)};
        EXPECT_EQ(call(kTaskManagerLaunchTask, b), c.expected);
        EXPECT_EQ(copyOf(b.p.m_task), nullptr);
    }
}

TEST_F(Tasks, AHandleFreedWhileItsProcessRunsLeavesItRunningUntilItEnds) {
    ZUVPlugInEntry *task = launch("/bin/sleep", {"0.5"});
    ASSERT_NE(task, nullptr);
    const int32_t pid = pidOf(task);
    release(task);
    EXPECT_FALSE(processGone(pid)) << "freeing a handle ends nothing";
    EXPECT_TRUE(waitUntil([&] { return processGone(pid); })) << "and the process is reaped when it ends";
}
