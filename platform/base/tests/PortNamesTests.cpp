// Port names and running applications: held by flock, seen by other
// processes, gone when the holder ends.
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVPortNames.h"
#include "platform/base/ZUVSystemUptime.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace zuv::portnames;

namespace {

// Spells out where the lock file of a name lies, so that the flock tool works on the same file as
// the functions under test. The root is asked for on each call, so the path follows the roots in
// force.
std::string lockFile(const std::string &space, const std::string &name) {
    return zuv::folders::userRoot() + "/Quorvane/Names/" + space + "/" + name;
}

// Another process's view: util-linux flock takes the lock file at once or fails.
bool otherProcessCanTake(const std::string &file) {
    // With -n flock gives up at once instead of waiting, and "true" ends with 0, so a zero status
    // means that the lock was free. The lock ends with the command, so asking leaves nothing held.
    return std::system(("flock -n '" + file + "' true").c_str()) == 0;
}

// Another process holding the lock file until it is ended.
struct Holder {
    explicit Holder(const std::string &file) {
        // With --no-fork flock becomes the sleep process itself, so pid is the one holder of the
        // lock. Otherwise sleep would be a child that could keep the lock after flock was ended.
        const char *argv[] = {"flock", "--no-fork", file.c_str(), "sleep", "60", nullptr};
        posix_spawnp(&pid, "flock", nullptr, nullptr, const_cast<char **>(argv), environ);
        // posix_spawnp returns before flock has taken the lock, so the constructor waits until the
        // lock is seen as held.
        EXPECT_TRUE(zuv::test::waitUntil([&] { return !otherProcessCanTake(file); }));
    }
    ~Holder() {
        kill(pid, SIGTERM);
        // Waits until the process is gone, so its lock is free once the destructor returns, and no
        // zombie stays behind.
        waitpid(pid, nullptr, 0);
    }
    pid_t pid = 0;
};

} // namespace

TEST(PortNames, RegisteredNamesAreHeldUntilGivenUp) {
    zuv::test::TempRoots roots;
    EXPECT_FALSE(isPortNameRegistered("Cendro_Local"));
    ASSERT_TRUE(registerPortName("Cendro_Local"));
    EXPECT_TRUE(registerPortName("Cendro_Local")); // again: still ours
    EXPECT_TRUE(isPortNameRegistered("Cendro_Local"));
    EXPECT_FALSE(otherProcessCanTake(lockFile("Ports", "Cendro_Local")));
    unregisterPortName("Cendro_Local");
    EXPECT_FALSE(isPortNameRegistered("Cendro_Local"));
    EXPECT_TRUE(otherProcessCanTake(lockFile("Ports", "Cendro_Local")));
    {
        Holder other(lockFile("Ports", "Cendro_Local"));
        EXPECT_TRUE(isPortNameRegistered("Cendro_Local"));
        EXPECT_FALSE(registerPortName("Cendro_Local"));
        EXPECT_FALSE(isApplicationRunningWithName("Cendro_Local")); // the other space
    }
    // the holder's registration ended with it
    EXPECT_FALSE(isPortNameRegistered("Cendro_Local"));
    EXPECT_FALSE(registerPortName("../escape"));
    EXPECT_FALSE(registerPortName(""));
}

TEST(PortNames, AnotherProcessRunningTheApplicationIsSeenButNotThisOne) {
    zuv::test::TempRoots roots;
    EXPECT_FALSE(isApplicationRunningWithName("Cendro"));
    {
        Holder other(lockFile("Applications", "Cendro"));
        EXPECT_TRUE(isApplicationRunningWithName("Cendro"));
        EXPECT_FALSE(registerRunningApplication("Cendro"));
    }
    ASSERT_TRUE(registerRunningApplication("Cendro"));
    EXPECT_FALSE(isApplicationRunningWithName("Cendro")); // only this process runs it
    EXPECT_FALSE(otherProcessCanTake(lockFile("Applications", "Cendro")));
    zuv::test::TempRoots otherRoots; // a parallel test with its own roots sees nothing
    EXPECT_FALSE(isApplicationRunningWithName("Cendro"));
    // The first registration is still in force, but the name's lock file now lies under the new
    // roots, so it can be taken again.
    EXPECT_TRUE(registerRunningApplication("Cendro"));
    EXPECT_FALSE(otherProcessCanTake(lockFile("Applications", "Cendro")));
}

TEST(SystemUptime, ReadsTheSettingsFileOrProc) {
    zuv::test::TempFolder folder;
    ASSERT_TRUE(zuv::test::writeFile(folder.file("uptime"), "100.25 1234.00\n"));
    setenv(zuv::kUptimeFileEnvironment, folder.file("uptime").c_str(), 1);
    EXPECT_DOUBLE_EQ(zuv::systemUptime(), 100.25);
    // A settings file that cannot be read gives a negative value; the system's own uptime does not
    // stand in for it.
    setenv(zuv::kUptimeFileEnvironment, folder.file("missing").c_str(), 1);
    EXPECT_LT(zuv::systemUptime(), 0);
    unsetenv(zuv::kUptimeFileEnvironment);
    EXPECT_GT(zuv::systemUptime(), 0); // /proc/uptime
}

TEST(PortNames, AFileLockNamesItsHolderAndIsFreeAgainOnceClosed) {
    zuv::test::TempFolder folder;
    const std::string file = folder.file("held.lock");
    pid_t holder = -1;
    const int fd = zuv::portnames::lockFileExclusively(file, &holder);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(holder, 0);
    // Even the process that holds the lock is refused a second one, and holder then carries its
    // pid; the success before had set it to 0.
    EXPECT_EQ(zuv::portnames::lockFileExclusively(file, &holder), -1);
    EXPECT_EQ(holder, getpid());
    close(fd);
    const int again = zuv::portnames::lockFileExclusively(file, &holder);
    EXPECT_GE(again, 0);
    close(again);
}
