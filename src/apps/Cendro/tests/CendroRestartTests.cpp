// Quitting with restart: the restart tool is started with the process id and
// "Cendro" unless a keep-alive agent restarts the engine; the tool starts
// Cendro again with its arguments and the stored port.
#include "AppController.h"
#include "CendroProcess.h"
#include "ZUVCoreServices.h"
#include "ZUVKeepAliveAgents.h"
#include "ZUVPropertyList.h"
#include "ZUVUserDefaults.h"

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>

using namespace cendrotest;

namespace {

class Restart : public CendroTest {
  protected:
    void SetUp() override {
        CendroTest::SetUp();
        zuvCS_initXPL();
        // a stand-in tool that notes its arguments
        tool = folder.file("restart");
        ASSERT_TRUE(zuv::test::writeFile(tool, "#!/bin/sh\necho \"$1 $2\" > \"" + folder.file("arguments") + "\"\n"));
        chmod(tool.c_str(), 0755);
    }
    zuv::test::TempFolder folder;
    std::string tool;
};

// Reads one line from the descriptor (blocking).
std::string readLine(int fd) {
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
}

std::string commandLine(pid_t pid) {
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
    ASSERT_TRUE(zuv::test::waitUntil([&] { return !zuv::test::readFile(folder.file("arguments")).empty(); }));
    EXPECT_EQ(zuv::test::readFile(folder.file("arguments")), std::to_string(getpid()) + " Cendro\n");
}

TEST_F(Restart, EnabledKeepAliveAgentOrPlainQuitStartsNoTool) {
    bool terminated = false;
    AppController quitting([&] { terminated = true; });
    quitting.setRestartToolPath(tool);
    quitting.requestTerminateWithRestart(false);
    EXPECT_TRUE(terminated);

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

TEST_F(CendroTest, RestartToolStartsCendroAgainWithItsArgumentsAndTheStoredPort) {
    const uint16_t port = freePort(), stored = freePort();
    Process cendro({"-tcpPort", std::to_string(port), "-startupDelay", "0", "-diagnosticsLogRate", "7"});
    ASSERT_TRUE(cendro.waitForLog("System checker"));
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
    close(out[1]);
    EXPECT_NE(readLine(out[0]).find("waiting for Cendro"), std::string::npos);

    cendro.terminate();
    EXPECT_EQ(cendro.waitForExit(), 0);
    const std::string started = readLine(out[0]);
    close(out[0]);
    int status = 0;
    waitpid(restart, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const size_t at = started.find("process ");
    ASSERT_NE(at, std::string::npos) << started;
    const pid_t again = pid_t(std::stoi(started.substr(at + 8)));
    ASSERT_TRUE(zuv::test::waitUntil([&] { return logOf(again).find("Starting up cendro") != std::string::npos; }));
    const std::string arguments = commandLine(again);
    EXPECT_NE(arguments.find("-tcpPort " + std::to_string(stored) + " -startupDelay 0 -diagnosticsLogRate 7"),
              std::string::npos)
        << arguments;
    kill(again, SIGTERM);
    EXPECT_TRUE(zuv::test::waitUntil([&] { return kill(again, 0) != 0; }));
}

TEST(RestartTool, RefusesAProcessThatIsNotTheNamedProgram) {
    std::string tool = binary("restart"), pid = std::to_string(getpid()), name = "Cendro";
    char *argv[] = {tool.data(), pid.data(), name.data(), nullptr};
    pid_t restart = 0;
    ASSERT_EQ(posix_spawn(&restart, tool.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    waitpid(restart, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
}
