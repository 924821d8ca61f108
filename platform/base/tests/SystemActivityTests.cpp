// The process's activity: logind's idle and sleep lock, asked for on a
// private system bus with a stand-in logind, held while the activity lives
// and not by the children the process starts; without logind, the line
// that says why the machine may sleep.
#include "platform/base/ZUVSystemActivity.h"
#include "platform/testsupport/ZUVTestSystemBus.h"

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {

// A child process that runs until it is ended.
pid_t startSleeper() {
    pid_t pid = -1;
    char sleep[] = "/bin/sleep", seconds[] = "60";
    char *argv[] = {sleep, seconds, nullptr};
    return posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

} // namespace

TEST(SystemActivity, HoldsLogindsIdleAndSleepLockWhileItLivesAndNoChildInheritsIt) {
    zuv::test::SystemBus bus;
    ASSERT_TRUE(bus.ready()) << bus.why();
    zuv::test::FakeLogind logind(bus);
    ASSERT_TRUE(logind.ready()) << logind.why();
    const zuv::test::EnvironmentVariable address("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
    pid_t child = -1;
    {
        const zuv::SystemActivity activity("Cendro", "cendro");
        ASSERT_TRUE(activity.isHeld()) << activity.failure();
        EXPECT_EQ(activity.failure(), "");
        const auto calls = logind.inhibitions();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].what, "idle:sleep");
        EXPECT_EQ(calls[0].who, "Cendro");
        EXPECT_EQ(calls[0].why, "cendro");
        EXPECT_EQ(calls[0].mode, "block");
        EXPECT_TRUE(logind.isHeld(0));
        child = startSleeper();
        ASSERT_GT(child, 0);
    }
    // The lock goes with the activity, though the child still runs.
    EXPECT_TRUE(zuv::test::waitUntil([&] { return !logind.isHeld(0); }));
    EXPECT_EQ(waitpid(child, nullptr, WNOHANG), 0);
    zuv::test::endChildProcess(child);
}

TEST(SystemActivity, WithoutLogindNothingIsHeldAndTheFailureSaysWhy) {
    zuv::test::SystemBus bus; // a bus on which nobody answers for logind
    ASSERT_TRUE(bus.ready()) << bus.why();
    zuv::test::TempFolder folder;
    const struct Case {
        std::string address, reason;
    } cases[] = {
        {bus.address(), "org.freedesktop.login1"},
        {"unix:path=" + folder.file("none"), "no system bus: No such file or directory"},
    };
    for (const Case &c : cases) {
        const zuv::test::EnvironmentVariable address("DBUS_SYSTEM_BUS_ADDRESS", c.address);
        const zuv::SystemActivity activity("Dravik", "dravik");
        EXPECT_FALSE(activity.isHeld()) << c.address;
        EXPECT_TRUE(activity.failure().starts_with("No logind: the machine may sleep while Dravik runs ("))
            << activity.failure();
        EXPECT_NE(activity.failure().find(c.reason), std::string::npos) << activity.failure();
    }
}

TEST(SystemActivity, TheProcessActivityBeginsOnceAndItsFailureIsToldOnce) {
    zuv::test::TempFolder folder;
    const zuv::test::EnvironmentVariable address("DBUS_SYSTEM_BUS_ADDRESS",
                                                 "unix:path=" + folder.file("none"));
    const std::optional<std::string> first = zuv::SystemActivity::beginForProcess("Cendro", "cendro");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->starts_with("No logind: the machine may sleep while Cendro runs (no system bus: "));
    EXPECT_FALSE(zuv::SystemActivity::beginForProcess("Cendro", "cendro"));
}
