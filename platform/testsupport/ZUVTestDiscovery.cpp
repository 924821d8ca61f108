/*
 * Starts an avahi-daemon on a test message bus and decides from its log whether it is up. start()
 * brings up the bus first, because the daemon is launched with its address, then writes the
 * configuration, spawns the isolated process and waits. This process's own environment changes
 * only after success; a failure leaves its reason in why_ instead. The destructor ends the daemon
 * before the bus it is connected to.
 */
#include "platform/testsupport/ZUVTestDiscovery.h"

#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace zuv::test {

namespace {

const char *const kAvahiConfig = R"([server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
publish-domain=no
[reflector]
enable-reflector=no
[rlimits]
)";

// Starts a program with its output in a log file. With isolate, the child
// first moves into a network namespace of its own with loopback up, and a
// mount namespace with a private /run (for the daemon's pid file). Only
// system calls run between fork and exec.
pid_t spawn(const std::vector<std::string> &args, const std::vector<std::string> &env, const std::string &log,
            bool isolate) {
    // Both arrays are built before the fork: in the child, an allocation could wait forever on a
    // heap lock that another thread held. They point into args and env, which must stay unchanged
    // until execve.
    std::vector<char *> argv, envp;
    for (auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (auto &e : env) envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid != 0) return pid;
    // The descriptor itself closes at exec, while its copies on 1 and 2 stay open. If the log
    // cannot be opened, the child keeps the inherited output.
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
    }
    if (isolate) {
        // Exit code 97 marks a failed isolation step, which start() tells apart from other
        // failures.
        if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0) _exit(97);
        // Must come before the tmpfs mount: with shared propagation, the new /run would also
        // appear in the parent's namespace.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(97);
        if (mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0) _exit(97);
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq request{};
        std::strcpy(request.ifr_name, "lo");
        // Reads the present flags first, so that IFF_UP is added to them rather than replacing
        // them.
        if (fd < 0 || ioctl(fd, SIOCGIFFLAGS, &request) != 0) _exit(97);
        request.ifr_flags |= IFF_UP;
        if (ioctl(fd, SIOCSIFFLAGS, &request) != 0) _exit(97);
        close(fd);
    }
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails; _exit skips the exit handlers and buffered output inherited
    // from the parent.
    _exit(98);
}

template <typename Pred> bool waitFor(Pred ready, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Reaps the child, so it is true just once; the caller has to remember the result, as start() does
// in gone.
bool exited(pid_t pid, int *status) { return waitpid(pid, status, WNOHANG) == pid; }

} // namespace

DiscoveryDaemon &DiscoveryDaemon::shared() {
    static DiscoveryDaemon daemon;
    return daemon;
}

DiscoveryDaemon::DiscoveryDaemon() { ready_ = start(); }

DiscoveryDaemon::~DiscoveryDaemon() {
    endChildProcess(avahi_);
    address_.reset();
    bus_.reset();
}

bool DiscoveryDaemon::start() {
    const std::string avahi = "/usr/sbin/avahi-daemon";
    if (access(avahi.c_str(), X_OK) != 0) {
        why_ = "avahi-daemon is not installed";
        return false;
    }
    bus_ = std::make_unique<SystemBus>();
    if (!bus_->ready()) {
        why_ = bus_->why();
        return false;
    }
    writeFile(folder_.file("avahi.conf"), kAvahiConfig);

    avahi_ = spawn({avahi, "-f", folder_.file("avahi.conf"), "--no-drop-root", "--no-chroot", "--no-rlimits",
                    "--no-proc-title"},
                   {"DBUS_SYSTEM_BUS_ADDRESS=" + bus_->address(), "PATH=/usr/sbin:/usr/bin:/sbin:/bin"},
                   folder_.file("avahi.log"), true);
    int status = 0;
    bool gone = false;
    // The wait also succeeds when the daemon dies, which avoids sitting out the 15 seconds; hence
    // gone is checked again below.
    bool up = avahi_ > 0 && waitFor(
                                [&] {
                                    if (!gone && exited(avahi_, &status)) gone = true;
                                    return gone || readFile(folder_.file("avahi.log")).find(
                                                       "Server startup complete") != std::string::npos;
                                },
                                std::chrono::seconds(15));
    if (!up || gone) {
        // Already reaped: -1 keeps the destructor from signalling an id the system may have
        // reused. After a timeout the id stays, and the destructor ends the process.
        if (gone) avahi_ = -1;
        why_ = gone && WIFEXITED(status) && WEXITSTATUS(status) == 97
                   ? "no private network namespace for the daemon (needs root)"
                   : "avahi-daemon did not start: " + readFile(folder_.file("avahi.log"));
        return false;
    }
    address_.emplace("DBUS_SYSTEM_BUS_ADDRESS", bus_->address());
    setenv("AVAHI_COMPAT_NOWARN", "1", 1);
    return true;
}

} // namespace zuv::test
