// Cendro's start-up as a real process: the delay after boot, the second
// instance, the log file and quitting on SIGTERM.
#include "apps/Cendro/tests/CendroProcess.h"
#include "shell/SystemChecker.h"

#include <filesystem>

using namespace cendrotest;
using namespace std::chrono_literals;

namespace {
// The display check, after the system checker and the conflict checks.
constexpr const char *kSetupLine = "No display properties found, disabling UI";
} // namespace

// The run is held to both halves of the delay: the log line announcing it, and the time that
// passes before the display check is reached.
TEST_F(CendroTest, StartIsDelayedWhileTheMachineHasJustBooted) {
    // 100 s lies under the three minutes (180 s) of the log line, so the delay applies; the log
    // gives the same figure back as 100.0.
    setUptime(100);
    // Read before the launch, so the measured time also includes the process start: a slow machine
    // can only lengthen it, never break the 1500 ms lower bound.
    const auto started = std::chrono::steady_clock::now();
    Process cendro({"-tcpPort", "0", "-startupDelay", "1.5"});
    ASSERT_TRUE(cendro.waitForLog("Up time less than 3 minutes after boot, delaying startup"));
    ASSERT_TRUE(cendro.waitForLog(kSetupLine));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1500ms);
    EXPECT_NE(logOf(cendro.pid()).find("system up time of 100.0"), std::string::npos);
    cendro.terminate();
    EXPECT_EQ(cendro.waitForExit(), 0);
}

TEST_F(CendroTest, StartsAtOnceThreeMinutesAfterBoot) {
    // Ten minutes, so that a delay applied by mistake would hold the set-up line far back instead
    // of passing unnoticed.
    Process cendro({"-tcpPort", "0", "-startupDelay", "600"});
    ASSERT_TRUE(cendro.waitForLog(kSetupLine));
    // Looked for only after the set-up line, when the point at which a delay would have been
    // logged has passed.
    EXPECT_EQ(logOf(cendro.pid()).find("delaying startup"), std::string::npos);
    cendro.terminate();
    EXPECT_EQ(cendro.waitForExit(), 0);
}

TEST_F(CendroTest, AlwaysDelayStartupDelaysEvenAfterThreeMinutes) {
    // With a delay of 0 the delaying path is still taken and logged but costs no time: the choice
    // is tested here, not the wait.
    Process cendro({"-tcpPort", "0", "-startupDelay", "0", "-alwaysDelayStartup", "YES"});
    ASSERT_TRUE(cendro.waitForLog("Default alwaysDelayStartup = YES, delaying startup"));
    ASSERT_TRUE(cendro.waitForLog(kSetupLine));
    cendro.terminate();
    EXPECT_EQ(cendro.waitForExit(), 0);
}

TEST_F(CendroTest, SecondInstanceTerminatesWhileTheFirstRunsOn) {
    Process first({"-tcpPort", "0", "-startupDelay", "0"});
    // The first must be this far before the other is launched, or it would be open which of them
    // is the second.
    ASSERT_TRUE(first.waitForLog(kSetupLine));
    Process second({"-tcpPort", "0", "-startupDelay", "0"});
    EXPECT_TRUE(second.waitForLog("Terminating due to second instance"));
    EXPECT_EQ(second.waitForExit(), 0);
    EXPECT_TRUE(first.running());
    EXPECT_EQ(logOf(first.pid()).find("second instance"), std::string::npos);
    first.terminate();
    EXPECT_EQ(first.waitForExit(), 0);
}

TEST_F(CendroTest, HeadlessRunWritesItsLogHeaderAndEndsOnSIGTERM) {
    // Cleared before the launch, because the process takes its environment from the test when it
    // starts.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    Process cendro({"-tcpPort", "0", "-startupDelay", "0"});
    ASSERT_TRUE(cendro.waitForLog("No display properties found, disabling UI"));
    const std::string log = logOf(cendro.pid());
    EXPECT_NE(log.find("OS Version:"), std::string::npos);
    EXPECT_NE(log.find("PlugIns loaded"), std::string::npos);
    EXPECT_LT(log.find("OS Version:"), log.find("Starting up cendro"));
    cendro.terminate();
    EXPECT_EQ(cendro.waitForExit(), 0);
    EXPECT_TRUE(cendro.waitForLog("Initiating shutdown"));
}

TEST_F(CendroTest, KeepsTheMachineAwakeThroughLogindForItsWholeLife) {
    expectSleepInhibitedForLife("Cendro", {"-tcpPort", "0", "-startupDelay", "0"}, kSetupLine);
}

TEST_F(CendroTest, HeadlessADueSystemUpdateIsLoggedDeclinedAndEndsTheEngine) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // an outdated copy of the suite's composition plug-ins in the machine-wide folder
    const std::string outdated = SystemChecker::outdatedQuartzComposerPlugIns()[0];
    // An empty folder at that path is enough to count as an installed copy; it has to exist before
    // the start-up check runs.
    std::filesystem::create_directories(outdated);
    Process cendro({"-tcpPort", "0", "-startupDelay", "0"});
    ASSERT_TRUE(cendro.waitForLog("not asked without a display: declined"));
    // No terminate() comes before this: the declined update alone ends the process, with a normal
    // exit code.
    EXPECT_EQ(cendro.waitForExit(), 0);
    const std::string log = logOf(cendro.pid());
    EXPECT_NE(log.find("In order to complete the installation, cendro needs to perform updates"), std::string::npos);
    EXPECT_EQ(log.find("No display properties found"), std::string::npos); // ended before the engine was made
    EXPECT_TRUE(std::filesystem::is_directory(outdated));                  // nothing removed
}

TEST_F(CendroTest, ARegisteredEngineNameIsAConflict) {
    // another configured engine holds the engine's port name
    const std::string name = roots.userRoot() + "/Quorvane/Names/Ports/Cendro_Local";
    // flock creates the lock file itself but not the folders above it.
    zuv::folders::makeFolders(roots.userRoot() + "/Quorvane/Names/Ports");
    // With --no-fork flock becomes the sleep instead of starting it as a child, so the lock lives
    // and ends with this one process.
    Process holder({"--no-fork", name, "sleep", "60"}, "/usr/bin/flock");
    // flock -n fails at once when the lock is taken, so a non-zero result shows that the holder
    // has it; without this wait Cendro could start first and find the name free.
    ASSERT_TRUE(zuv::test::waitUntil([&] { return std::system(("flock -n '" + name + "' true").c_str()) != 0; }));
    Process cendro({"-tcpPort", "0", "-startupDelay", "0"});
    EXPECT_TRUE(cendro.waitForLog("<Error>: Engine Conflict: It appears that another engine is running on this system, "
                                  "most likely astrel with a built-in channel.\n\nPlease stop this engine and try again"));
    EXPECT_EQ(cendro.waitForExit(), 0);
}
