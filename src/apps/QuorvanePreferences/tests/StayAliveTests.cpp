// The stay-alive entries of the installed applications and the changes an
// administrator makes to them, through a stand-in systemctl that notes its runs.
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVKeepAliveAgents.h"
#include "apps/QuorvanePreferences/ZUVStayAliveApp.h"
#include "ZUVTestPaths.h"
#include "apps/QuorvanePreferences/testsupport/ZUVStayAliveTestMachine.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace zuv::stayalive;
namespace keepalive = zuv::keepalive;
using zuv::test::readFile;
using zuv::test::writeFile;

namespace {

class StayAlive : public ::testing::Test {
  protected:
    std::string runs() { return machine.runs(); }

    ZUVStayAliveTestMachine machine;
    zuv::test::TempRoots &roots = machine.roots;
    zuv::test::TempFolder &folder = machine.folder;
    const std::string script = QUORVANE_PREFERENCES_RESTART_SCRIPT;
};

} // namespace

TEST_F(StayAlive, OnlyInstalledApplicationsAreListedAndReadingWritesNothing) {
    std::vector<ZUVStayAliveApp> entries = installedApplications(script);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].launchctlLabel, "com.quorvane.Borvel.Cendro");
    EXPECT_EQ(entries[1].name, "dravik");
    EXPECT_EQ(entries[1].group, "borvel");
    EXPECT_FALSE(entries[0].launchctlEnabled);
    EXPECT_FALSE(entries[0].restart);
    EXPECT_EQ(entries[0].restartDay, 7);
    EXPECT_FALSE(zuv::folders::listFolder(roots.userRoot() + "/systemd/user"));
    EXPECT_EQ(runs(), "");
}

TEST_F(StayAlive, TurningStayAliveOffWithARestartDisablesBothAndKeepsTheSchedule) {
    ZUVStayAliveApp entry = installedApplications(script).at(0);
    updateStayAliveForApplication(entry, true, script);
    entry.restart = true;
    entry.restartHour = 7;
    entry.restartMinute = 5;
    entry.restartDay = 1;
    updateStayAliveRestartForApplication(entry, script);
    machine.forgetRuns();

    updateStayAliveForApplication(entry, false, script);
    EXPECT_FALSE(entry.launchctlEnabled);
    EXPECT_FALSE(entry.restart);
    const ZUVStayAliveApp read = installedApplications(script).at(0);
    EXPECT_FALSE(read.launchctlEnabled);
    EXPECT_FALSE(read.restart);
    EXPECT_EQ(read.restartHour, 7);
    EXPECT_EQ(read.restartMinute, 5);
    EXPECT_EQ(read.restartDay, 1);
    const std::string seen = runs();
    EXPECT_NE(seen.find("--user disable --now com.quorvane.Borvel.Cendro.service\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("--user disable --now com.quorvane.Borvel.Cendro.restart.service "
                        "com.quorvane.Borvel.Cendro.restart.timer\n"),
              std::string::npos)
        << seen;
    EXPECT_EQ(seen.find(" enable "), std::string::npos) << seen;
}

TEST_F(StayAlive, TurningOffWithoutARestartAgentMakesADisabledEveryDayOne) {
    ZUVStayAliveApp entry = installedApplications(script).at(1);
    updateStayAliveForApplication(entry, false, script);
    const std::string timer = readFile(keepalive::agentUnitFile("com.quorvane.Borvel.Dravik.restart", "timer"));
    EXPECT_NE(timer.find("OnCalendar=*-*-* 00:00:00\n"), std::string::npos) << timer;
    const zuv::Value::Dictionary restart =
        keepalive::restartDictionaryForLabel("com.quorvane.Borvel.Dravik.restart", entry.launchctlLabel, script);
    EXPECT_FALSE(keepalive::launchctlEnabled(restart));
    EXPECT_EQ(keepalive::launchctlRestartDay(restart), 7);
}

TEST(StayAliveTitles, RestartTitlesAndTimes) {
    ZUVStayAliveApp entry;
    EXPECT_EQ(entry.restartTitle(), "No restart");
    entry.restart = true;
    const struct {
        int64_t hour, minute, day;
        const char *title;
    } cases[] = {{7, 5, 1, "07:05, Mondays"}, {23, 59, 7, "23:59, Every day"}, {0, 0, 0, "00:00, Sundays"}};
    for (const auto &c : cases) {
        entry.restartHour = c.hour;
        entry.restartMinute = c.minute;
        entry.restartDay = c.day;
        EXPECT_EQ(entry.restartTitle(), c.title);
    }
    EXPECT_TRUE(isValidRestartTime(23, 59));
    EXPECT_FALSE(isValidRestartTime(24, 0));
    EXPECT_FALSE(isValidRestartTime(7, 60));
    EXPECT_FALSE(isValidRestartTime(-1, 0));
}

TEST_F(StayAlive, TheRestartScriptTryRestartsTheUnitItIsGiven) {
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", script.c_str(), keepalive::agentFile("com.quorvane.Borvel.Cendro").c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(runs(), "--user try-restart com.quorvane.Borvel.Cendro.service\n");
}
