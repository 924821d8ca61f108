#include "platform/workflow/ZUVNKOmdalDaemonSpawner.h"

#include "platform/workflow/ZUVNKDURNIXDaemonClient.h"
#include "platform/workflow/ZUVNKServer.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace {
std::mutex gMutex;
std::shared_ptr<ZUVNKDURNIXDaemonClient> gSharedClient;

// Reads the daemon's announcement "port <n>" from its standard output within
// the time-out; the descriptor is closed either way.
bool readAnnouncedPort(int fd, double timeout, int cancelFd, int &port, std::string &reason) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    std::string text;
    while (text.find('\n') == std::string::npos && text.size() < 256) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd fds[2] = {{fd, POLLIN, 0}, {cancelFd, POLLIN, 0}};
        const int ready = left.count() <= 0 ? 0 : poll(fds, 2, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            reason = "the daemon did not listen in time";
            break;
        }
        if (fds[1].revents) {
            reason = "given up";
            break;
        }
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            reason = "the daemon ended before it listened";
            break;
        }
        text.append(buffer, size_t(n));
    }
    close(fd);
    if (text.find('\n') == std::string::npos)
        return false;
    if (std::sscanf(text.c_str(), "port %d", &port) != 1 || port <= 0 || port > 65535) {
        reason = "the daemon announced no port";
        return false;
    }
    return true;
}

// Starts the daemon with its standard output on a pipe: the child's id and
// the pipe's reading end, or -1 with the reason.
pid_t spawnDaemon(const std::string &program, const std::vector<std::string> &arguments, int &output,
                  std::string &reason) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        reason = std::strerror(errno);
        return -1;
    }
    std::vector<std::string> copies = arguments;
    std::vector<char *> argv;
    for (std::string &a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The channel server blocks its quit signals: the daemon gets them back.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal : {SIGTERM, SIGINT, SIGPIPE, SIGHUP})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    const int result = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (result != 0) {
        close(pipeFds[0]);
        reason = "cannot start " + program + ": " + std::strerror(result);
        return -1;
    }
    output = pipeFds[0];
    return child;
}
} // namespace

std::shared_ptr<ZUVNKDURNIXDaemonClient> ZUVNKOmdalDaemonSpawner::sharedClient() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gSharedClient;
}

void ZUVNKOmdalDaemonSpawner::setSharedClient(std::shared_ptr<ZUVNKDURNIXDaemonClient> client) {
    std::lock_guard<std::mutex> lock(gMutex);
    gSharedClient = std::move(client);
}

std::string ZUVNKOmdalDaemonSpawner::daemonPath() const {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!daemonPath_.empty())
            return daemonPath_;
    }
    if (const char *path = std::getenv("ZUV_OMDAL_DAEMON"); path && *path)
        return path;
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::path(kDaemonProgram) : self.parent_path() / kDaemonProgram).string();
}

void ZUVNKOmdalDaemonSpawner::setDaemonPath(std::string path) {
    std::lock_guard<std::mutex> lock(mutex_);
    daemonPath_ = std::move(path);
}

ZUVNKOmdalDaemonSpawner::ClientPtr
ZUVNKOmdalDaemonSpawner::spawnConnectedDaemonWithProject(const std::string &project, const zuv::Value &properties,
                                                         OnConnected onConnected, Failed onFailed) {
    const std::string program = daemonPath();
    std::vector<std::string> arguments{program, "-project", project, "-bindAddress",
                                       ZUVNKContext::sharedContext().bindAddress()};
    for (const char *key : {ZUVNKOmdalDaemonWebSocketPort, ZUVNKOmdalDaemonMaxHeapSize})
        if (const zuv::Value *value = properties.find(key); value && value->isNumber())
            arguments.insert(arguments.end(), {std::string("-") + key, std::to_string(value->toInteger())});
    int output = -1;
    std::string reason;
    const pid_t child = spawnDaemon(program, arguments, output, reason);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Daemons that quit by themselves are reaped here.
        std::erase_if(daemons_, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == pid; });
        if (child > 0)
            daemons_.push_back(child);
    }
    ClientPtr client = ZUVNKDURNIXDaemonClient::initWithContext(ZUVNKContext::sharedContext());
    client->connectWhenLocated(
        [output, reason](std::string &host, int &port, std::string &why, int cancelFd) {
            if (output < 0) {
                why = reason;
                return false;
            }
            host = "127.0.0.1"; // a spawned daemon listens on loopback only
            return readAnnouncedPort(output, kStartTimeout, cancelFd, port, why);
        },
        std::move(onConnected), std::move(onFailed));
    return client;
}

void ZUVNKOmdalDaemonSpawner::stopAllDaemons() {
    stopRequests_++;
    std::vector<pid_t> daemons;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        daemons.swap(daemons_);
    }
    for (pid_t pid : daemons)
        kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (pid_t pid : daemons) {
        while (waitpid(pid, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

std::vector<pid_t> ZUVNKOmdalDaemonSpawner::daemonProcessIds() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return daemons_;
}
