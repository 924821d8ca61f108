// Real Cendro processes for the tests: started with arguments in the test's
// temporary roots, watched through their log lines, ended by their ids.
#pragma once

#include "platform/base/RunLoop.h"
#include "platform/base/ZUVFolders.h"
#include "network/ZUVChannelSecret.h"
#include "network/ZUVNetworkStream.h"
#include "platform/base/ZUVSocketStream.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/testsupport/ZUVTestSystemBus.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <csignal>
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace cendrotest {

inline std::string binary(const std::string &name) {
    return std::string(std::getenv("ZUV_TEST_BINARY_DIR") ? std::getenv("ZUV_TEST_BINARY_DIR") : ".") + "/bin/" + name;
}

// The log folder of a program's host name ("cendro", "dravik").
inline std::string logFolder(const std::string &host = "cendro") {
    return zuv::folders::mapLibraryPath("~/Library/Logs") + "/Quorvane/" + host;
}

// Every line that the process of that id logged, from all log files.
inline std::string logOf(pid_t pid, const std::string &host = "cendro") {
    std::string lines;
    const std::string tag = host + "[" + std::to_string(pid) + "]";
    if (DIR *dir = opendir(logFolder(host).c_str())) {
        while (dirent *entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() < 4 || !name.ends_with(".log") || name.find("latest") != std::string::npos)
                continue;
            std::string text = zuv::test::readFile(logFolder(host) + "/" + name);
            if (text.find(tag) != std::string::npos) lines += text;
        }
        closedir(dir);
    }
    return lines;
}

class Process {
  public:
    // The program's log lines are found under its name in lower case. With
    // ownGroup it leads a process group of its own, whose id is its process id.
    explicit Process(std::vector<std::string> arguments, const std::string &program = "Cendro", bool ownGroup = false)
        : host_(program) {
        for (char &c : host_) c = char(std::tolower(static_cast<unsigned char>(c)));
        arguments.insert(arguments.begin(), program[0] == '/' ? program : binary(program));
        std::vector<char *> argv;
        for (auto &a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        if (ownGroup) {
            posix_spawnattr_setpgroup(&attributes, 0);
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        }
        posix_spawn(&pid_, argv[0], nullptr, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
    }
    ~Process() {
        if (running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    bool running() {
        if (exited_) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = status;
            return false;
        }
        return true;
    }
    bool waitForLog(const std::string &text, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        return zuv::test::waitUntil([&] { return logOf(pid_, host_).find(text) != std::string::npos; }, limit);
    }
    // The exit status, or -1 when it did not end in time.
    int waitForExit(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        if (!zuv::test::waitUntil([&] { return !running(); }, limit)) return -1;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }
    void terminate() { kill(pid_, SIGTERM); }

    std::string log() const { return logOf(pid_, host_); }

  private:
    std::string host_;
    pid_t pid_ = 0;
    bool exited_ = false;
    int status_ = 0;
};

// The program keeps the machine awake for its whole life: started on a
// private system bus with a stand-in logind, it holds logind's idle and sleep
// lock from the ready line until it has ended; started on a bus where no
// logind answers, it says so once.
inline void expectSleepInhibitedForLife(const std::string &program, const std::vector<std::string> &arguments,
                                        const std::string &readyLine) {
    zuv::test::SystemBus bus;
    ASSERT_TRUE(bus.ready()) << bus.why();
    const zuv::test::EnvironmentVariable address("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
    std::string host = program;
    for (char &c : host) c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::string mayFail = "No logind: the machine may sleep while " + program + " runs (";
    {
        zuv::test::FakeLogind logind(bus);
        ASSERT_TRUE(logind.ready()) << logind.why();
        Process process(arguments, program);
        ASSERT_TRUE(process.waitForLog(readyLine));
        const std::vector<zuv::test::FakeLogind::Inhibition> calls = logind.inhibitions();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].what, "idle:sleep");
        EXPECT_EQ(calls[0].who, program);
        EXPECT_EQ(calls[0].why, host);
        EXPECT_EQ(calls[0].mode, "block");
        EXPECT_TRUE(logind.isHeld(0));
        EXPECT_EQ(process.log().find(mayFail), std::string::npos);
        process.terminate();
        EXPECT_EQ(process.waitForExit(), 0);
        EXPECT_TRUE(zuv::test::waitUntil([&] { return !logind.isHeld(0); }));
    }
    Process process(arguments, program);
    ASSERT_TRUE(process.waitForLog(readyLine));
    const std::string log = process.log();
    const size_t first = log.find(mayFail);
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(log.find(mayFail, first + 1), std::string::npos);
    process.terminate();
    EXPECT_EQ(process.waitForExit(), 0);
}

// A listening socket on a free loopback port; the port in *port.
inline int listenOnFreePort(uint16_t *port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || listen(fd, 4) != 0) return -1;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

// The resident size of a process in bytes (0 when it cannot be read).
inline size_t residentBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return size_t(std::stoull(line.substr(6))) * 1024;
    return 0;
}

inline uint16_t freePort() {
    uint16_t port = 0;
    close(listenOnFreePort(&port));
    return port;
}

// Temporary roots, the up time the processes see and audio without ALSA.
class CendroTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("ZUV_AUDIO_DEVICES", "virtual", 1);
        setUptime(200);
    }
    void TearDown() override {
        unsetenv("ZUV_AUDIO_DEVICES");
        unsetenv("ZUV_UPTIME_FILE");
    }
    void setUptime(double seconds) {
        ASSERT_TRUE(zuv::test::writeFile(roots.userRoot() + "/uptime", std::to_string(seconds) + " 0.00\n"));
        setenv("ZUV_UPTIME_FILE", (roots.userRoot() + "/uptime").c_str(), 1);
    }
    zuv::test::TempRoots roots;
};

// Runs the main run loop (where the channel server's stream reports) until
// done holds or the limit has passed.
inline bool runMainUntil(const std::function<bool()> &done, double seconds = 30.0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        zuv::RunLoop::main()->run(zuv::RunLoop::DefaultMode, 0.02, true);
    }
    return true;
}

// The channel server's end of the control connection: what the engine sends.
struct Recorder : ZUVNetworkStreamDelegate {
    std::vector<std::string> strings;
    std::vector<std::vector<uint8_t>> configurations;
    std::vector<std::string> heartbeatLevels;
    int ready = 0;
    bool wantsBinaryData() const override { return true; }
    void networkStreamReceivedString(const ZUVNetworkStream::Ptr &, const std::string &text) override {
        strings.push_back(text);
    }
    void networkStreamReceivedBinaryData(const ZUVNetworkStream::Ptr &, const std::vector<uint8_t> &data,
                                         const std::string &type) override {
        if (type == "configuration") configurations.push_back(data);
    }
    void networkStreamReceivedHeartbeatAtTimecode(const ZUVNetworkStream::Ptr &, const ZUVProjectTimecode::Ptr &,
                                                  const std::optional<std::string> &extended) override {
        heartbeatLevels.push_back(extended.value_or(""));
    }
    void networkStreamIsReady(const ZUVNetworkStream::Ptr &) override { ++ready; }
};

// The channel the tests' channel server speaks for: its bundle, in the test's
// user root, holds only its secret.
inline constexpr const char *kTestChannel = "Test";

// The channel server's connection to the engine on the loopback port, proving
// the test channel's secret.
inline ZUVNetworkStream::Ptr connectChannelServer(uint16_t port, Recorder &recorder) {
    auto stream = ZUVNetworkStream::create();
    stream->setDelegate(&recorder);
    std::string error;
    EXPECT_TRUE(ZUVChannelSecret::proveChannel(*stream, kTestChannel, &error)) << error;
    stream->setStreamPair(zuv::SocketStreamPair::createToAddresses(zuv::SocketStreamPair::resolve("127.0.0.1", port)));
    return stream;
}

} // namespace cendrotest
