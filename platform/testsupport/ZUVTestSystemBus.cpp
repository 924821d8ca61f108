/*
 * Runs a dbus-daemon as a child process and serves a small logind on it from a thread. SystemBus
 * writes its configuration, spawns the daemon and waits for the socket to appear. FakeLogind
 * connects as a client, and its thread then handles the connection alone until the destructor
 * joins it. Test threads read only the recorded calls and pipe ends, which mutex_ guards.
 */
#include "platform/testsupport/ZUVTestSystemBus.h"

#include "platform/base/ZUVStringHelpers.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstring>

extern char **environ;

namespace zuv::test {

namespace {

// The constructor puts the socket's path in place of @SOCKET@. The allow rules are needed because
// a system bus otherwise refuses names and method calls by default.
const char *const kBusConfig =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=@SOCKET@</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

} // namespace

SystemBus::SystemBus() {
    const std::string daemon = "/usr/bin/dbus-daemon";
    if (access(daemon.c_str(), X_OK) != 0) {
        why_ = "dbus-daemon is not installed";
        return;
    }
    const std::string socket = folder_.file("bus"), config = folder_.file("bus.conf"),
                      log = folder_.file("bus.log");
    address_ = "unix:path=" + socket;
    writeFile(config, zuv::replacingAll(kBusConfig, "@SOCKET@", socket));
    // With --nofork the spawned process stays the daemon itself, so pid_ is the right one to end
    // later.
    std::vector<std::string> arguments{daemon, "--config-file=" + config, "--nofork", "--nopidfile"};
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Comes after the open, so that errors join the normal output in the log, which why_ quotes on
    // failure.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, daemon.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    struct stat info {};
    ready_ =
        pid_ > 0 && waitUntil([&] { return stat(socket.c_str(), &info) == 0; }, std::chrono::seconds(10));
    if (!ready_) why_ = "the message bus did not start: " + readFile(log);
}

// The body runs before folder_ is destroyed, so the daemon has ended when its socket and log are
// removed.
SystemBus::~SystemBus() {
    endChildProcess(pid_);
}

// The bus library calls a plain function; the pointer it passes is the this given to
// sd_bus_add_object_vtable.
struct FakeLogindCalls {
    static int inhibit(sd_bus_message *message, void *logind, sd_bus_error *) {
        return static_cast<FakeLogind *>(logind)->answerInhibit(message);
    }
};

namespace {

// Takes four strings and returns a file descriptor ("h"). The unprivileged flag lets callers in
// without a capability check.
const sd_bus_vtable kManager[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Inhibit", "ssss", "h", FakeLogindCalls::inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

} // namespace

// Each step runs only if the one before succeeded, so result keeps the first negative errno.
// Descriptor passing is negotiated before the start because the Inhibit reply needs it, and the
// object is added before the name is requested, so whoever finds the name finds the object too.
FakeLogind::FakeLogind(const SystemBus &bus) {
    int result = sd_bus_new(&bus_);
    if (result >= 0) result = sd_bus_set_address(bus_, bus.address().c_str());
    if (result >= 0) result = sd_bus_set_bus_client(bus_, 1);
    if (result >= 0) result = sd_bus_negotiate_fds(bus_, 1);
    if (result >= 0) result = sd_bus_start(bus_);
    if (result >= 0)
        result = sd_bus_add_object_vtable(bus_, &manager_, "/org/freedesktop/login1",
                                          "org.freedesktop.login1.Manager", kManager, this);
    if (result >= 0) result = sd_bus_request_name(bus_, "org.freedesktop.login1", 0);
    if (result < 0) {
        why_ = std::string("the stand-in logind could not take its name: ") + std::strerror(-result);
        return;
    }
    ready_ = true;
    server_ = std::thread([this] { serve(); });
}

// The thread must be joined before the connection is released, as it uses bus_ until then. After a
// failed setup there is no thread to join.
FakeLogind::~FakeLogind() {
    stop_ = true;
    if (server_.joinable()) server_.join();
    sd_bus_slot_unref(manager_);
    sd_bus_flush_close_unref(bus_);
    for (int lock : locks_)
        close(lock);
}

void FakeLogind::serve() {
    while (!stop_) {
        const int handled = sd_bus_process(bus_, nullptr);
        if (handled < 0) return;
        // The wait is in microseconds: 50 ms at most, so an idle thread soon sees stop_. After
        // handled work the loop goes on without waiting.
        if (handled == 0) sd_bus_wait(bus_, 50 * 1000);
    }
}

int FakeLogind::answerInhibit(sd_bus_message *message) {
    const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
    int result = sd_bus_message_read(message, "ssss", &what, &who, &why, &mode);
    // A negative result makes the library send the caller an error reply.
    if (result < 0) return result;
    int pipe[2];
    if (pipe2(pipe, O_CLOEXEC) != 0) return -errno;
    // Recorded before the answer: the caller may ask for the record as soon as it has it.
    {
        // Both lists grow under one lock, so a call has the same index in each. The strings belong
        // to the message and are copied here.
        std::lock_guard lock(mutex_);
        inhibitions_.push_back({what, who, why, mode});
        locks_.push_back(pipe[0]);
    }
    // the reply carries its own copy of the write end: the caller's is then the only one
    result = sd_bus_reply_method_return(message, "h", pipe[1]);
    close(pipe[1]);
    return result;
}

std::vector<FakeLogind::Inhibition> FakeLogind::inhibitions() const {
    std::lock_guard lock(mutex_);
    return inhibitions_;
}

// With no events requested, poll can still report a hang-up. While a client keeps the write end
// open it returns 0, so the lock is held; once the last copy closes it returns 1, so it is not. An
// index past the recorded calls gives false.
bool FakeLogind::isHeld(size_t call) const {
    std::lock_guard lock(mutex_);
    if (call >= locks_.size()) return false;
    pollfd lockEnd{locks_[call], 0, 0};
    return poll(&lockEnd, 1, 0) == 0; // the read end hangs up once no write end is open
}

} // namespace zuv::test
