// The loader program as a real child process in a temporary system root.
#include "ZUVTestPaths.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {

// True when the process blocks the signal (it reads it on its run loop).
bool blocksSignal(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (!line.starts_with("SigBlk:")) continue;
        const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
        return mask >> (signal - 1) & 1;
    }
    return false;
}

} // namespace

TEST(FirmwareLoaderProgram, RunsInItsOwnSessionAndEndsWithStatusZeroOnAQuitSignal) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        zuv::test::TempRoots roots; // no driver bundle: nothing to watch
        char *argv[] = {const_cast<char *>(USBGPIO_FIRMWARE_LOADER_PATH), nullptr};
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, USBGPIO_FIRMWARE_LOADER_PATH, nullptr, nullptr, argv, environ), 0);
        const bool ready = zuv::test::waitUntil([&] { return getsid(pid) == pid && blocksSignal(pid, signal); });
        EXPECT_TRUE(ready) << "the program starts its own session and reads quit signals";
        // It keeps running with nothing to watch.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "ended by itself";
        ASSERT_EQ(::kill(pid, signal), 0);
        bool ended = zuv::test::waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            ::kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        ASSERT_TRUE(ended);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}
