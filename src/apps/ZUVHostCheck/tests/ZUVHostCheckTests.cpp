// The host program started as a real child process in temporary roots.
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Runs the built host program as a child process and checks its exit status, its standard output
// and the log file it leaves. A test creates its temporary roots first, then a scratch folder,
// then calls the runner. The child inherits the environment, so the roots must exist before the
// start and stay alive until the log has been read. The runner hands back wait status, output and
// pid, and the pid lets a test recognise the log lines of its own child.
extern char **environ;

namespace {

namespace fs = std::filesystem;

struct ChildRun {
    // The start value -1 does not count as a normal exit for WIFEXITED, so a child that never
    // started fails the tests' first assertion.
    int status = -1;
    std::string output;
    pid_t pid = -1;
};

// Starts the program in the roots of the environment (a TempRoots of the test), waits for it (at most a
// minute, then ends it by its pid) and collects its standard output.
ChildRun runHostCheck(const zuv::test::TempFolder &scratch,
                 std::vector<std::string> arguments = {}) {
    // Without the variable the program is looked for under ./bin, relative to the folder the tests
    // run in.
    const char *binary = std::getenv("ZUV_TEST_BINARY_DIR");
    const std::string program = std::string(binary ? binary : ".") + "/bin/ZUVHostCheck";
    const std::string outPath = scratch.file("stdout");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> args = {program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    // The pointers lead into the strings of args, so args must not change from here until the
    // spawn; posix_spawn also needs the closing null pointer.
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ChildRun run;

    EXPECT_EQ(posix_spawn(&run.pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0) << program;
    posix_spawn_file_actions_destroy(&actions);
    // The expectation above doesn't end the function, so a failed start returns here instead of
    // waiting for a pid that isn't there.
    if (run.pid <= 0) return run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // With WNOHANG, 0 means the child is still running; its pid or an error ends the loop.
    while (waitpid(run.pid, &run.status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(run.pid, SIGKILL);
            // Waits without WNOHANG, so the killed child is reaped and status holds its signal,
            // which makes WIFEXITED false in the test.
            waitpid(run.pid, &run.status, 0);
            ADD_FAILURE() << "the host program did not end";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.output = zuv::test::readFile(outPath);
    return run;
}

// The last part is the host's name in the program; both must stay the same.
std::string logFolder(const zuv::test::TempRoots &roots) { return roots.userRoot() + "/Logs/Quorvane/host check"; }

TEST(HostCheck, WritesHeaderSystemInfoPlugInListAndMessagesInOrder) {
    zuv::test::TempRoots roots;
    zuv::test::TempFolder scratch;
    const ChildRun run = runHostCheck(scratch);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    ASSERT_EQ(WEXITSTATUS(run.status), 0) << run.output;

    const std::string link = logFolder(roots) + "/host check - latest.log";
    ASSERT_TRUE(fs::is_symlink(link));
    const std::string file = fs::read_symlink(link).string();
    EXPECT_EQ(fs::path(file).parent_path(), fs::path(logFolder(roots)));
    // rfind with position 0 looks at the start of the text alone, so the result 0 means "begins
    // with".
    EXPECT_EQ(fs::path(file).filename().string().rfind("host check - ", 0), 0u) << file;
    EXPECT_NE(run.output.find("host check: log file " + file + "\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("host check: 2 plug-ins loaded from "), std::string::npos) << run.output;

    const std::string log = zuv::test::readFile(file);
    const std::string rule(80, '=');
    ASSERT_EQ(log.rfind(rule + "\n= ", 0), 0u) << log;
    const size_t header = log.find(": Log file created for host check\n" + rule + "\n\n");
    const size_t system = log.find("OS Version:   ");
    const size_t memory = log.find("Physical RAM: ");
    const size_t list = log.find("2 PlugIns loaded:\n\n");
    const size_t clock = log.find(") ClockTimecodePlugIn: ");
    const size_t pattern = log.find(") CheckPatternPlugIn: ");
    const std::string sender = "host check[" + std::to_string(run.pid) + "] ";
    const size_t started = log.find(sender + "<Notice>: host check started with 2 plug-ins");
    const size_t plugInMessage =
        log.find(sender + "<Info>: ClockTimecodePlugIn (instance ");
    const size_t stopping = log.find(sender + "<Notice>: host check idled 2 instances");
    // Each text must be found before positions are compared, since npos is the largest size_t and
    // would pass as "later" in the checks below.
    for (size_t at : {header, system, memory, list, clock, pattern, started, plugInMessage, stopping})
        ASSERT_NE(at, std::string::npos) << log;
    EXPECT_LT(header, system);
    EXPECT_LT(system, memory);
    EXPECT_LT(memory, list);
    // The order of the two plug-ins among themselves is left open: both must come after the list's
    // heading and before the start message.
    EXPECT_LT(list, std::min(clock, pattern));
    EXPECT_LT(std::max(clock, pattern), started);
    EXPECT_LT(started, plugInMessage);
    EXPECT_LT(plugInMessage, stopping);
    EXPECT_NE(log.find("   (TEST, clk ) ClockTimecodePlugIn: "), std::string::npos) << log;
    EXPECT_NE(log.find("CheckPatternPlugIn (instance "), std::string::npos) << log;
}

TEST(HostCheck, LowerLogLevelKeepsInfoOutOfTheFile) {
    zuv::test::TempRoots roots;
    zuv::test::TempFolder scratch;
    // At level 4 both the <Notice> and the <Info> lines stay out, while the plug-in list is still
    // expected, so the list doesn't depend on this level. One idle round keeps the run short.
    const ChildRun run = runHostCheck(scratch, {"-maxLogLevel", "4", "-idleRounds", "1"});
    ASSERT_TRUE(WIFEXITED(run.status));
    ASSERT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    const std::string log = zuv::test::readFile(logFolder(roots) + "/host check - latest.log");
    EXPECT_NE(log.find("2 PlugIns loaded:"), std::string::npos) << log;
    EXPECT_EQ(log.find("<Info>"), std::string::npos) << log;
    EXPECT_EQ(log.find("<Notice>"), std::string::npos) << log;
}

TEST(HostCheck, BadConsoleLevelFailsTheSetUp) {
    zuv::test::TempRoots roots;
    zuv::test::TempFolder scratch;
    const ChildRun run = runHostCheck(scratch, {"-maxConsoleLogLevel", "8"});
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    // The set-up has to fail before the log folder is made, so a refused level leaves nothing
    // behind.
    EXPECT_FALSE(fs::exists(logFolder(roots)));
}

} // namespace
