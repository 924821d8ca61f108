// Keep-alive agents as systemd user units: the dictionaries, the unit files
// they make and the systemctl runs that reload them (through a stand-in that
// notes its arguments; the machine's own systemd is never asked).
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVKeepAliveAgents.h"
#include "platform/base/ZUVProcess.h"
#include "platform/base/ZUVSystemLog.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace zuv::keepalive;
using zuv::Value;
using zuv::test::readFile;
using zuv::test::writeFile;

namespace {

constexpr const char *kLabel = "com.quorvane.Borvel.Cendro";

// Temporary roots, an applications root and a systemctl that notes each run
// as one line of arguments (and fails when asked to enable "failing" units).
class Agents : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("ZUV_APPLICATIONS_ROOT", folder.file("apps").c_str(), 1);
        setenv("ZUV_SYSTEMCTL", folder.file("systemctl").c_str(), 1);
        ASSERT_TRUE(writeFile(folder.file("systemctl"),
                              "#!/bin/sh\necho \"$*\" >> \"" + folder.file("runs") +
                                  "\"\ncase \"$*\" in *failing*) exit 3;; esac\n"));
        chmod(folder.file("systemctl").c_str(), 0755);
    }
    void TearDown() override {
        unsetenv("ZUV_APPLICATIONS_ROOT");
        unsetenv("ZUV_SYSTEMCTL");
    }
    std::string runs() { return readFile(folder.file("runs")); }
    void program(const std::string &path) {
        ASSERT_TRUE(writeFile(path, "#!/bin/sh\n"));
        chmod(path.c_str(), 0755);
    }

    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
};

// systemd's own reading of the unit files, with the user manager's rules; its
// complaints, empty when it finds nothing wrong.
std::string verify(const std::vector<std::string> &files, const std::string &scratch) {
    zuv::folders::makeFolders(scratch + "/runtime");
    std::vector<std::string> words{"systemd-analyze", "--user", "verify"};
    words.insert(words.end(), files.begin(), files.end());
    std::vector<char *> argv;
    for (auto &word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment{"XDG_RUNTIME_DIR=" + scratch + "/runtime", "PATH=/usr/bin:/bin",
                                         "SYSTEMD_LOG_COLOR=0"};
    std::vector<char *> envp;
    for (auto &item : environment) envp.push_back(item.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string output = scratch + "/verify.txt";
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "systemd-analyze", &actions, nullptr, argv.data(), envp.data()) != 0) return "cannot run";
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string complaints = readFile(output);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) complaints += "\nstatus " + std::to_string(status);
    return complaints;
}

} // namespace

TEST(ApplicationPaths, MapUnderTheApplicationsRoot) {
    setenv("ZUV_APPLICATIONS_ROOT", "/srv/q", 1);
    const struct {
        const char *mac, *linux;
    } cases[] = {
        {"/Applications", "/srv/q"},
        {"/Applications/Emvar.app", "/srv/q/Emvar"},
        {"/Applications/Borvel/Cendro.app", "/srv/q/Borvel/Cendro"},
        {"/Applications/Emvar/Emvar Multi.app/", "/srv/q/Emvar/Emvar Multi"},
        {"/Applications/Astrel/Dravik.app/Contents/Resources/MOS/logs", "/srv/q/Astrel/Dravik.bundle/Contents/Resources/MOS/logs"},
        {"/Applications/Gorlan.app/Contents/MacOS/applet", "/srv/q/Gorlan.bundle/Contents/MacOS/applet"},
        {"/Applications/Borvel", "/srv/q/Borvel"},
        {"/Applications/.app", "/srv/q/.app"},
        {"/ApplicationsX/Cendro.app", "/ApplicationsX/Cendro.app"},
        {"/opt/Cendro.app", "/opt/Cendro.app"},
    };
    for (const auto &c : cases) EXPECT_EQ(zuv::folders::mapApplicationPath(c.mac), c.linux) << c.mac;
    unsetenv("ZUV_APPLICATIONS_ROOT");
    EXPECT_EQ(zuv::folders::mapApplicationPath("/Applications/Emvar.app"), "/opt/Quorvane/Emvar");
}

TEST_F(Agents, ANewAgentIsDisabledAndRunsTheProgramOrItsApplet) {
    const std::string apps = folder.file("apps");
    program(apps + "/Borvel/Cendro");
    program(apps + "/Emvar.bundle/Contents/MacOS/applet");
    Value::Dictionary cendro = launchctlDictionaryForLabel(kLabel, "/Applications/Borvel/Cendro.app");
    EXPECT_FALSE(launchctlEnabled(cendro));
    EXPECT_EQ(cendro["KeepAlive"], Value(true));
    EXPECT_EQ(cendro["Label"], Value(kLabel));
    EXPECT_EQ(cendro["ProgramArguments"], Value(Value::Array{Value(apps + "/Borvel/Cendro")}));
    EXPECT_EQ(cendro["ProcessType"], Value("Interactive"));
    EXPECT_EQ(cendro["LowPriorityIO"], Value(false));
    EXPECT_EQ(cendro["LowPriorityBackgroundIO"], Value(false));
    // missing under its own name, present as "applet"
    Value::Dictionary emvar = launchctlDictionaryForLabel("com.quorvane.Emvar", "/Applications/Emvar.app");
    EXPECT_EQ(emvar["ProgramArguments"], Value(Value::Array{Value(apps + "/Emvar.bundle/Contents/MacOS/applet")}));
    // reading never writes
    EXPECT_FALSE(zuv::readFileBytes(agentFile(kLabel)));
    EXPECT_EQ(runs(), "");
}

TEST_F(Agents, RestartScheduleGoesToATimerAndReadsBack) {
    const struct {
        int64_t day;
        const char *calendar;
    } cases[] = {{7, "OnCalendar=*-*-* 03:30:00\n"}, {0, "OnCalendar=Sun *-*-* 03:30:00\n"}, {6, "OnCalendar=Sat *-*-* 03:30:00\n"}};
    const Value::Dictionary fresh = restartDictionaryForLabel(restartLabel(kLabel), kLabel, "/opt/restart.sh");
    EXPECT_EQ(launchctlRestartDay(fresh), 7);
    EXPECT_EQ(launchctlRestartHour(fresh), 0);
    EXPECT_EQ(launchctlRestartMinute(fresh), 0);
    EXPECT_FALSE(launchctlEnabled(fresh));
    for (const auto &c : cases) {
        Value::Dictionary restart = restartDictionaryForLabel(restartLabel(kLabel), kLabel, "/opt/restart.sh");
        launchctlSetRestartHour(restart, 3, 30, c.day);
        launchctlSetEnabled(restart, true);
        ASSERT_TRUE(writeForLaunchctl(restart));
        const std::string timer = readFile(agentUnitFile(restartLabel(kLabel), "timer"));
        EXPECT_NE(timer.find(c.calendar), std::string::npos) << timer;
        EXPECT_NE(timer.find("Unit=com.quorvane.Borvel.Cendro.restart.service\n"), std::string::npos);
        const Value::Dictionary read = restartDictionaryForLabel(restartLabel(kLabel), kLabel, "/opt/restart.sh");
        EXPECT_EQ(launchctlRestartDay(read), c.day);
        EXPECT_EQ(launchctlRestartHour(read), 3);
        EXPECT_EQ(launchctlRestartMinute(read), 30);
        EXPECT_TRUE(launchctlEnabled(read));
        EXPECT_EQ(read.at("ProgramArguments"), Value(Value::Array{Value("/opt/restart.sh"), Value(agentFile(kLabel))}));
        // every day has no weekday at all
        EXPECT_EQ(read.at("StartCalendarInterval").find("Weekday") != nullptr, c.day != 7);
    }
}

TEST_F(Agents, FolderConditionAddsAPathUnitAndClearingItKeepsOnePath) {
    Value::Dictionary agent = launchctlDictionaryForLabel(kLabel, "/Applications/Borvel/Cendro.app");
    const std::string watched = folder.file("shows/50% done");
    launchctlSetKeepAliveForPath(agent, watched);
    launchctlSetEnabled(agent, true);
    ASSERT_TRUE(writeForLaunchctl(agent));
    const std::string service = readFile(agentFile(kLabel));
    EXPECT_NE(service.find("ConditionPathExists=" + folder.file("shows/50%% done") + "\n"), std::string::npos) << service;
    EXPECT_NE(service.find("Restart=always\n"), std::string::npos);
    EXPECT_NE(readFile(agentUnitFile(kLabel, "path")).find("PathExists=" + folder.file("shows/50%% done") + "\n"),
              std::string::npos);
    Value::Dictionary read = launchctlDictionaryForLabel(kLabel, "/Applications/Borvel/Cendro.app");
    EXPECT_EQ(launchctlKeepAliveForPath(read), watched);
    EXPECT_TRUE(launchctlEnabled(read));

    launchctlSetKeepAlive(read, true);
    ASSERT_TRUE(writeForLaunchctl(read));
    Value::Dictionary cleared = launchctlDictionaryForLabel(kLabel, "/Applications/Borvel/Cendro.app");
    EXPECT_FALSE(launchctlKeepAliveForPath(cleared));
    EXPECT_EQ(cleared["KeepAlive"], Value(true));
    EXPECT_EQ(readFile(agentFile(kLabel)).find("ConditionPathExists"), std::string::npos);
}

TEST_F(Agents, ReloadRunsSystemctlAndEnablesTheRightUnit) {
    Value::Dictionary agent = launchctlDictionaryForLabel(kLabel, "/Applications/Borvel/Cendro.app");
    ASSERT_TRUE(writeForLaunchctl(agent));
    updateInLaunchctl(agent); // disabled: nothing enabled
    launchctlSetEnabled(agent, true);
    ASSERT_TRUE(writeForLaunchctl(agent));
    updateInLaunchctl(agent);
    launchctlSetKeepAliveForPath(agent, folder.path());
    ASSERT_TRUE(writeForLaunchctl(agent));
    updateInLaunchctl(agent);

    Value::Dictionary restart = restartDictionaryForLabel(restartLabel(kLabel), kLabel, "/opt/restart.sh");
    launchctlSetEnabled(restart, true);
    ASSERT_TRUE(writeForLaunchctl(restart));
    updateInLaunchctl(restart); // no schedule yet: the restart service is never started by itself
    launchctlSetRestartHour(restart, 4, 0, 2);
    ASSERT_TRUE(writeForLaunchctl(restart));
    updateInLaunchctl(restart);
    EXPECT_EQ(runs(), "--user daemon-reload\n"
                      "--user disable --now com.quorvane.Borvel.Cendro.service\n"
                      "--user daemon-reload\n"
                      "--user disable --now com.quorvane.Borvel.Cendro.service\n"
                      "--user enable --now com.quorvane.Borvel.Cendro.service\n"
                      "--user daemon-reload\n"
                      "--user disable --now com.quorvane.Borvel.Cendro.service com.quorvane.Borvel.Cendro.path\n"
                      "--user enable --now com.quorvane.Borvel.Cendro.path\n"
                      "--user daemon-reload\n"
                      "--user disable --now com.quorvane.Borvel.Cendro.restart.service\n"
                      "--user daemon-reload\n"
                      "--user disable --now com.quorvane.Borvel.Cendro.restart.service "
                      "com.quorvane.Borvel.Cendro.restart.timer\n"
                      "--user enable --now com.quorvane.Borvel.Cendro.restart.timer\n");
}

TEST(AgentTasks, WaitingForATaskReturnsItsStatusOnceItHasEndedAndAtOnceForNone) {
    // The task writes its mark just before it ends: once the wait returns, the mark is there.
    zuv::test::TempFolder folder;
    const std::string mark = folder.file("ended");
    const pid_t task = zuv::startProgram({"sh", "-c", "sleep 0.3; touch '" + mark + "'; exit 7"});
    ASSERT_GT(task, 0);
    EXPECT_EQ(waitForTask(task), 7);
    EXPECT_EQ(access(mark.c_str(), F_OK), 0);
    // Reaped: the process is gone.
    EXPECT_EQ(waitpid(task, nullptr, WNOHANG), -1);
    EXPECT_EQ(waitForTask(0), -1);
    EXPECT_EQ(waitForTask(-1), -1);
}

TEST_F(Agents, AFailingSystemctlRunIsLoggedWithItsStatus) {
    const std::string logFile = folder.file("log");
    const int fd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    zuv::systemlog::addOutput(fd, false);
    Value::Dictionary agent{{"Label", "failing"}, {"KeepAlive", true}, {"Disabled", false}};
    ASSERT_TRUE(writeForLaunchctl(agent));
    updateInLaunchctl(agent);
    zuv::systemlog::removeOutput(fd);
    close(fd);
    EXPECT_NE(readFile(logFile).find("--user disable --now failing.service failed with status 3"), std::string::npos)
        << readFile(logFile);
}

TEST_F(Agents, OlderUnitsAndUserLinesAreKept) {
    // the older form: no agent section, Restart= says whether it is on
    ASSERT_TRUE(writeFile(agentFile(kLabel), "[Service]\nExecStart=/opt/Cendro -tcpPort 5509\nRestart=always\n"
                                             "Environment=LANG=C\n\n[Unit]\nAfter=network.target\n"));
    ASSERT_TRUE(writeFile(agentFile("com.quorvane.Borvel.Dravik"), "[Service]\nExecStart=/opt/Dravik\nRestart=no\n"));
    EXPECT_FALSE(launchctlEnabled(launchctlDictionaryForLabel("com.quorvane.Borvel.Dravik", "/opt/Dravik")));
    Value::Dictionary agent = launchctlDictionaryForLabel(kLabel, "/Applications/Borvel/Cendro.app");
    EXPECT_TRUE(launchctlEnabled(agent));
    EXPECT_EQ(agent["ProgramArguments"],
              Value(Value::Array{Value("/opt/Cendro"), Value("-tcpPort"), Value("5509")})); // never rebuilt
    agent["Comment"] = "set up by hand";
    launchctlSetEnabled(agent, false);
    ASSERT_TRUE(writeForLaunchctl(agent));
    const std::string written = readFile(agentFile(kLabel));
    EXPECT_NE(written.find("Environment=LANG=C\n"), std::string::npos) << written;
    EXPECT_NE(written.find("After=network.target\n"), std::string::npos);
    EXPECT_NE(written.find("[X-Quorvane-Agent]\n"), std::string::npos);
    Value::Dictionary again = launchctlDictionaryForLabel(kLabel, "/Applications/Borvel/Cendro.app");
    EXPECT_FALSE(launchctlEnabled(again));
    EXPECT_EQ(again["Comment"], Value("set up by hand"));
    EXPECT_EQ(again["KeepAlive"], Value(true));
    EXPECT_EQ(again, agent);
    // the I/O keys are reset whatever the file says
    ASSERT_TRUE(writeFile(agentFile(kLabel), written + "LowPriorityIO=true\nProcessType=Background\n"));
    Value::Dictionary reset = launchctlDictionaryForLabel(kLabel, "/Applications/Borvel/Cendro.app");
    EXPECT_EQ(reset["LowPriorityIO"], Value(false));
    EXPECT_EQ(reset["ProcessType"], Value("Interactive"));
}

// The engine raises its stage threads' priority only as far as its service's
// limits allow: a kept-alive program's service allows SCHED_RR and the nice
// value it asks for; a line the user sets for the same limit comes after and wins.
TEST_F(Agents, AnInteractiveAgentsServiceAllowsTheRaisedPriority) {
    program(folder.file("apps") + "/Borvel/Cendro");
    Value::Dictionary agent = launchctlDictionaryForLabel(kLabel, "/Applications/Borvel/Cendro.app");
    ASSERT_TRUE(writeForLaunchctl(agent));
    const std::string written = readFile(agentFile(kLabel));
    const size_t service = written.find("[Service]\n"), next = written.find("\n[", service + 1);
    ASSERT_NE(service, std::string::npos) << written;
    const std::string section = written.substr(service, next - service);
    EXPECT_NE(section.find("\nLimitRTPRIO=10\n"), std::string::npos) << written;
    EXPECT_NE(section.find("\nLimitNICE=-10\n"), std::string::npos) << written;
    EXPECT_EQ(launchctlDictionaryForLabel(kLabel, "/Applications/Borvel/Cendro.app"), agent); // read back, not kept twice

    // The restart agent runs a script: no raised priority.
    const Value::Dictionary restart = restartDictionaryForLabel(restartLabel(kLabel), kLabel, "/opt/restart.sh");
    ASSERT_TRUE(writeForLaunchctl(restart));
    EXPECT_EQ(readFile(agentFile(restartLabel(kLabel))).find("LimitRTPRIO"), std::string::npos);

    // A limit set by hand is kept after the agent's own.
    std::string edited = written;
    edited.insert(edited.find("LimitNICE=-10\n"), "LimitRTPRIO=50\n");
    ASSERT_TRUE(writeFile(agentFile(kLabel), edited));
    ASSERT_TRUE(writeForLaunchctl(launchctlDictionaryForLabel(kLabel, "/Applications/Borvel/Cendro.app")));
    const std::string again = readFile(agentFile(kLabel));
    const size_t ours = again.find("LimitRTPRIO=10\n"), theirs = again.find("LimitRTPRIO=50\n");
    ASSERT_NE(ours, std::string::npos) << again;
    ASSERT_NE(theirs, std::string::npos) << again;
    EXPECT_LT(ours, theirs);
}

TEST(AgentUnits, CommandLinesAndValuesSurviveWritingAndReading) {
    const std::vector<std::vector<std::string>> lines = {
        {"/opt/Quorvane/Emvar/Emvar Multi"}, {"/opt/a", "", "\"quoted\"", "back\\slash", "50%", "$HOME", ";", "it's"},
        {"/opt/tab\there", "-x"}};
    for (const auto &words : lines) EXPECT_EQ(splitCommandLine(joinCommandLine(words)), words) << joinCommandLine(words);
    Value::Dictionary agent{{"Label", "x"},       {"Number", 42},    {"Text", "007"},
                            {"Flag", true},       {"Disabled", false}, {"ProgramArguments", Value::Array{Value("/a b")}},
                            {"KeepAlive", false}};
    EXPECT_EQ(agentFromUnits(unitsFromAgent(agent, "x.service").service, std::nullopt), agent);
    // a value with a line end cannot be written
    agent["Text"] = "a\n[Service]\nExecStartPre=/bin/evil";
    EXPECT_EQ(unitsFromAgent(agent, "x.service").service, "");
    Value::Dictionary schedule = agent;
    schedule.erase("Text");
    launchctlSetRestartHour(schedule, 24, 0, 7);
    EXPECT_EQ(unitsFromAgent(schedule, "x.service").service, "");
}

TEST_F(Agents, EveryUnitWrittenPassesSystemdVerify) {
    const std::string apps = folder.file("apps");
    program(apps + "/Emvar/Emvar Multi");
    const std::string watched = folder.file("media 100%");
    zuv::folders::makeFolders(watched);
    Value::Dictionary keep = launchctlDictionaryForLabel("com.quorvane.Emvar.EmvarMulti", "/Applications/Emvar/Emvar Multi.app");
    launchctlSetKeepAliveForPath(keep, watched);
    launchctlSetEnabled(keep, true);
    ASSERT_TRUE(writeForLaunchctl(keep));
    program(folder.file("restart.sh"));
    Value::Dictionary restart =
        restartDictionaryForLabel(restartLabel("com.quorvane.Emvar.EmvarMulti"), "com.quorvane.Emvar.EmvarMulti",
                                  folder.file("restart.sh"));
    launchctlSetRestartHour(restart, 23, 59, 0);
    ASSERT_TRUE(writeForLaunchctl(restart));
    const std::string always = "com.quorvane.Borvel.Cendro";
    program(apps + "/Borvel/Cendro");
    ASSERT_TRUE(writeForLaunchctl(launchctlDictionaryForLabel(always, "/Applications/Borvel/Cendro.app")));

    std::vector<std::string> files;
    const auto names = zuv::folders::listFolder(roots.userRoot() + "/systemd/user");
    ASSERT_TRUE(names);
    for (const std::string &name : *names)
        files.push_back(roots.userRoot() + "/systemd/user/" + name);
    EXPECT_EQ(files.size(), 5u); // a service and its path, a service and its timer, a service
    EXPECT_EQ(verify(files, folder.path()), "");
}
