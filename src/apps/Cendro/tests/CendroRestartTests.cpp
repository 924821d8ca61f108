// Quitting with restart: the restart tool is started with the process id and
// "Cendro" unless a keep-alive agent restarts the engine; the tool starts
// Cendro again with its arguments and the stored port.
#include "apps/Cendro/CendroAppController.h"
#include "apps/Cendro/tests/CendroProcess.h"
#include "core/cs/ZUVCoreServices.h"
#include "platform/base/ZUVKeepAliveAgents.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/base/ZUVUserDefaults.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/stat.h>

using namespace cendrotest;

namespace {

// The tests on this fixture run an AppController inside the test process and let it start a shell
// script in place of the real restart tool. What the controller passed is then read from the
// script's file.
class Restart : public CendroTest {
  protected:
    void SetUp() override {
        CendroTest::SetUp();
        zuvCS_initXPL();
        // a stand-in tool that notes its arguments
        tool = folder.file("restart");
        // The script writes its first two arguments as one line, such as "4711 Cendro", to the
        // file "arguments" in the same folder. The tests take an empty text there to mean that the
        // tool has not run.
        ASSERT_TRUE(zuv::test::writeFile(tool, "#!/bin/sh\necho \"$1 $2\" > \"" + folder.file("arguments") + "\"\n"));
        // The execute bits let the script be started by its path, through its #! line.
        chmod(tool.c_str(), 0755);
    }
    zuv::test::TempFolder folder;
    std::string tool;
};

// Reads one line from the descriptor (blocking).
std::string readLine(int fd) {
    // Reads byte by byte so that nothing after the newline is consumed: the restart test calls
    // this twice on one pipe. At the end of the pipe or on an error it returns what it has, which
    // may be empty.
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
}

std::string commandLine(pid_t pid) {
    // The kernel ends every argument with a zero byte, the last one too. Turned into spaces, they
    // leave a space at the end of the text, which enginesOnPort relies on.
    std::string text = zuv::test::readFile("/proc/" + std::to_string(pid) + "/cmdline");
    for (char &c : text)
        if (c == 0) c = ' ';
    return text;
}

} // namespace

TEST_F(Restart, WithoutKeepAliveAgentTheToolGetsTheProcessIDAndTheName) {
    bool terminated = false;
    AppController controller([&] { terminated = true; });
    controller.setRestartToolPath(tool);
    controller.requestTerminateWithRestart(true);
    EXPECT_TRUE(terminated);
    EXPECT_TRUE(controller.silentQuit());
    // The script runs as its own process, and its redirection creates the file before echo fills
    // it, so the test waits for content and not for the file.
    ASSERT_TRUE(zuv::test::waitUntil([&] { return !zuv::test::readFile(folder.file("arguments")).empty(); }));
    EXPECT_EQ(zuv::test::readFile(folder.file("arguments")), std::to_string(getpid()) + " Cendro\n");
}

TEST_F(Restart, EnabledKeepAliveAgentOrPlainQuitStartsNoTool) {
    bool terminated = false;
    AppController quitting([&] { terminated = true; });
    quitting.setRestartToolPath(tool);
    quitting.requestTerminateWithRestart(false);
    EXPECT_TRUE(terminated);

    // From here on a keep-alive agent with Restart=always exists. The quit is still silent, but
    // the tool must stay unused. Both controllers share the one arguments file, so the single
    // check at the end covers both cases.
    ASSERT_TRUE(zuv::test::writeFile(zuv::keepalive::agentFile("com.quorvane.Borvel.Cendro"),
                                     "[Service]\nExecStart=/usr/bin/Cendro\nRestart=always\n"));
    terminated = false;
    AppController kept([&] { terminated = true; });
    kept.setRestartToolPath(tool);
    kept.requestTerminateWithRestart(true);
    EXPECT_TRUE(terminated);
    EXPECT_TRUE(kept.silentQuit());
    EXPECT_EQ(zuv::test::readFile(folder.file("arguments")), "");
}

// The stored port differs from the one on the command line and is written while Cendro already
// runs. The new command line must carry the stored port in place of the old one and keep the other
// arguments in their order.
TEST_F(CendroTest, RestartToolStartsCendroAgainWithItsArgumentsAndTheStoredPort) {
    const uint16_t port = freePort(), stored = freePort();
    Process cendro({"-tcpPort", std::to_string(port), "-startupDelay", "0", "-diagnosticsLogRate", "7"});
    ASSERT_TRUE(cendro.waitForLog("No display properties found, disabling UI"));
    zuv::folders::makeFolders(zuv::UserDefaults::preferencesFolder());
    ASSERT_TRUE(zuv::writePropertyListFile(zuv::UserDefaults::preferencesFolder() + "/Cendro.plist",
                                           zuv::Value::Dictionary{{"tcpPort", int(stored)}}));

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string tool = binary("restart"), pid = std::to_string(cendro.pid()), name = "Cendro";
    char *argv[] = {tool.data(), pid.data(), name.data(), nullptr};
    pid_t restart = 0;
    ASSERT_EQ(posix_spawn(&restart, tool.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // With the test's own copy of the write end closed, readLine sees the end of the pipe once the
    // tool's side is gone, instead of blocking.
    close(out[1]);
    // Cendro is ended only after the tool has reported that it waits, so the tool finds the
    // process id still in use.
    EXPECT_NE(readLine(out[0]).find("waiting for Cendro"), std::string::npos);

    // The tool becomes Cendro: the test ends it, whatever happens below.
    const std::unique_ptr<pid_t, void (*)(pid_t *)> ending(&restart, [](pid_t *pid) {
        // The pointer owns no memory: its deleter serves to run this at the end of the scope, also
        // when an ASSERT returns early. The tool is a child of the test, so it is reaped here as
        // well.
        kill(*pid, SIGTERM);
        waitpid(*pid, nullptr, 0);
    });

    cendro.terminate();
    // This also reaps Cendro, which would otherwise stay in the process table as a zombie under
    // its id.
    EXPECT_EQ(cendro.waitForExit(), 0);
    const std::string started = readLine(out[0]);
    close(out[0]);
    const size_t at = started.find("process ");
    ASSERT_NE(at, std::string::npos) << started;
    // "process " has 8 characters, and stoi stops at the first character that is no digit:
    // "process 4711 ..." gives 4711.
    const pid_t again = pid_t(std::stoi(started.substr(at + 8)));
    EXPECT_EQ(again, restart) << "the new Cendro runs in the tool's process";
    ASSERT_TRUE(zuv::test::waitUntil([&] { return logOf(again).find("Starting up cendro") != std::string::npos; }));
    const std::string arguments = commandLine(again);
    EXPECT_NE(arguments.find("-tcpPort " + std::to_string(stored) + " -startupDelay 0 -diagnosticsLogRate 7"),
              std::string::npos)
        << arguments;
}

namespace {

// The processes listed in /proc for which the test holds.
std::vector<pid_t> processesWhere(const std::function<bool(pid_t)> &test) {
    std::vector<pid_t> found;
    DIR *proc = opendir("/proc");
    if (!proc) return found;
    while (dirent *entry = readdir(proc)) {
        // Entries that are not processes, such as "self", become 0 and are skipped.
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        bool holds = false;
        try {
            holds = pid > 0 && test(pid);
        } catch (const std::exception &) {
            // the process ended while its files were read
        }
        if (holds) found.push_back(pid);
    }
    closedir(proc);
    return found;
}

// The processes of a group that have not ended (zombies left out).
std::vector<pid_t> groupMembers(pid_t group) {
    return processesWhere([group](pid_t pid) {
        const std::string stat = zuv::test::readFile("/proc/" + std::to_string(pid) + "/stat");
        // The name in parentheses may itself hold spaces and parentheses, so the fields are read
        // after the last one. "4711 (a) b) S 1 4700" gives state S, parent 1 and group 4700.
        const size_t name = stat.rfind(')');
        char state = 0;
        int parent = 0, processGroup = 0;
        return name != std::string::npos &&
               std::sscanf(stat.c_str() + name + 1, " %c %d %d", &state, &parent, &processGroup) == 3 &&
               processGroup == group && state != 'Z' && state != 'X';
    });
}

// The Cendro processes that listen on the port by their arguments.
std::vector<pid_t> enginesOnPort(uint16_t port) {
    return processesWhere([port](pid_t pid) {
        const std::string arguments = commandLine(pid);
        // The closing space makes the port match whole: 700 does not find an engine on 7001. The
        // start of the text must be the Cendro binary, so a restart tool is not counted.
        return arguments.starts_with(binary("Cendro") + " ") &&
               arguments.find("-tcpPort " + std::to_string(port) + " ") != std::string::npos;
    });
}

} // namespace

// An engine that restarts itself on drift stays in the process group of
// whoever started it: a starter that ends the group leaves no engine running.
TEST_F(CendroTest, AnEngineRestartedOnDriftEndsWithItsStartersGroup) {
    const uint16_t port = freePort();
    // With a group of its own, the engine can be ended by group without the signal reaching the
    // test.
    Process cendro({"-tcpPort", std::to_string(port), "-startupDelay", "0", "-preRollSeconds", "1"}, "Cendro", true);
    const pid_t group = cendro.pid();
    // Whatever the test finds, no engine of its port is left behind.
    const std::unique_ptr<const uint16_t, void (*)(const uint16_t *)> sweeping(&port, [](const uint16_t *engines) {
        // Engines are found by port because the Process object knows just the first engine's id,
        // not that of its successor.
        for (pid_t pid : enginesOnPort(*engines)) kill(pid, SIGKILL);
    });
    ASSERT_TRUE(cendro.waitForLog("Listening for the channel server on port " + std::to_string(port)));

    Recorder recorder;
    const ZUVNetworkStream::Ptr stream = connectChannelServer(port, recorder);
    ASSERT_TRUE(runMainUntil([&] { return recorder.ready == 1; }));
    // A restart once the output is a second off the house clock.
    std::string list = "SD PAL,2,0";
    // Items 0 to 2 are in the string already; the loop adds 3 to 26, which makes 27, as in
    // palFormatCommand.
    for (int i = 3; i < 27; ++i) list += i == 18 ? ",1" : i == 25 ? ",320" : i == 26 ? ",180" : ",0";
    stream->writeString("retRequestFormat " + list);
    ASSERT_TRUE(runMainUntil([&] { return recorder.configurations.size() == 1; }, 60)) << cendro.log();
    stream->writeString("play");
    ASSERT_TRUE(runMainUntil([&] { return !recorder.heartbeatLevels.empty(); }, 60)) << cendro.log();
    // An offset of 100 is far beyond the one second set above. It is sent after a heartbeat has
    // shown that the engine plays.
    stream->writeString("timeOffset 100");
    ASSERT_TRUE(cendro.waitForLog("Reference to master timecode drifted by"));
    EXPECT_EQ(cendro.waitForExit(), 0);
    stream->setDelegate(nullptr);
    stream->disconnect();

    // The new engine takes the port again, in the group.
    pid_t restarted = 0;
    ASSERT_TRUE(zuv::test::waitUntil(
        [&] {
            // The first engine has been reaped by now, so its command line no longer matches. The
            // log line is looked up by process id and shows that this engine listens, not merely
            // that it was started.
            for (pid_t pid : enginesOnPort(port))
                if (logOf(pid).find("Listening for the channel server on port " + std::to_string(port)) != std::string::npos)
                    restarted = pid;
            return restarted != 0;
        },
        std::chrono::seconds(60)));
    const std::vector<pid_t> members = groupMembers(group);
    ASSERT_NE(std::find(members.begin(), members.end(), restarted), members.end())
        << "the restarted engine " << restarted << " left the group " << group;

    // The starter ends its group.
    ASSERT_EQ(kill(-group, SIGTERM), 0);
    EXPECT_TRUE(zuv::test::waitUntil([&] { return groupMembers(group).empty(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(enginesOnPort(port).empty());
}

// The id given is that of the running test, a live process with another name, so the tool must
// exit with 1 instead of waiting for it.
TEST(RestartTool, RefusesAProcessThatIsNotTheNamedProgram) {
    std::string tool = binary("restart"), pid = std::to_string(getpid()), name = "Cendro";
    char *argv[] = {tool.data(), pid.data(), name.data(), nullptr};
    pid_t restart = 0;
    ASSERT_EQ(posix_spawn(&restart, tool.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    waitpid(restart, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
}
