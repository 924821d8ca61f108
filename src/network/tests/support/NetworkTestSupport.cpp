/*
 * Gives the network tests their sockets, recorders and waiting loops. Waiting is done by running
 * the main loop in short slices, because the network code under test may need that loop to make
 * progress. The socket helpers bind to port 0 on loopback and read the chosen port back, so tests
 * do not compete for fixed numbers. The recorders and the log capture collect what happened for a
 * test to inspect afterwards.
 */
#include "network/tests/support/NetworkTestSupport.h"

#include "core/testsupport/ZUVHostLogCapture.h"
#include "platform/base/ZUVSystemLog.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace zuv::test {

bool runMainUntil(const std::function<bool()> &done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    auto loop = RunLoop::main();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // limit of 0. Each pass asks the loop for 0.02 s, so the wait can run slightly past the limit.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        loop->run(RunLoop::DefaultMode, 0.02, true);
    }
    return true;
}

void runMainFor(double seconds) {
    // The condition is never true, so the wait uses its whole time and the false result means
    // nothing here.
    runMainUntil([] { return false; }, seconds);
}

Listener::Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(fd_, 8);
    // The address was zeroed, so the bind asked for port 0 and the system picked one; getsockname
    // overwrites the address with the real port.
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
}

Listener::~Listener() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {
sockaddr_in loopbackAddress(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}
} // namespace

FullListener::FullListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopbackAddress(0);
    socklen_t length = sizeof address;
    ::bind(fd_, reinterpret_cast<sockaddr *>(&address), length);
    ::listen(fd_, 0);
    ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
    for (int i = 0; i < 2; ++i) {
        // Non-blocking, because a connect that the full queue leaves unanswered would otherwise
        // hold up the constructor.
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const sockaddr_in to = loopbackAddress(port_);
        ::connect(client, reinterpret_cast<const sockaddr *>(&to), sizeof to);
        waiting_.push_back(client);
    }
    // Gives the two connection attempts time to reach the queue before a test makes its own.
    runMainFor(0.1);
}

FullListener::~FullListener() {
    for (int client : waiting_) ::close(client);
    ::close(fd_);
}

// The port is free again on return, so a test should use the number soon, before another socket is
// given it.
uint16_t closedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopbackAddress(0);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

int Listener::accept() {
    // The main loop keeps running: the network thread may be waiting for it.
    int fd = -1;
    runMainUntil([&] {
        // A poll with timeout 0 returns at once, so the accept is made when a connection is
        // waiting and the main loop is not blocked. The caller owns the returned descriptor and
        // closes it.
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 0) == 1) fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        return fd >= 0;
    });
    return fd;
}

std::shared_ptr<SocketStreamPair> pairToLoopback(uint16_t port) {
    return SocketStreamPair::createToAddresses(SocketStreamPair::resolve("127.0.0.1", port));
}

void RecordingStreamDelegate::networkStreamReceivedString(const std::shared_ptr<ZUVNetworkStream> &,
                                                          const std::string &text) {
    // The text goes into two lists: strings for its content, and events for its order among
    // callbacks of other kinds.
    strings.push_back(text);
    events.push_back("string:" + text);
}

void RecordingStreamDelegate::networkStreamReceivedBinaryData(const std::shared_ptr<ZUVNetworkStream> &,
                                                              const std::vector<uint8_t> &data,
                                                              const std::string &contentType) {
    blocks.push_back({data, contentType});
    events.push_back("block:" + contentType);
}

void RecordingStreamDelegate::networkStreamReceivedHeartbeatAtTimecode(const std::shared_ptr<ZUVNetworkStream> &,
                                                                       const ZUVProjectTimecode::Ptr &timecode,
                                                                       const std::optional<std::string> &extended) {
    heartbeats.emplace_back(timecode->ticks(), extended);
    events.push_back("heartbeat");
}

void RecordingStreamDelegate::networkStreamIsReady(const std::shared_ptr<ZUVNetworkStream> &) {
    ++ready;
    events.push_back("ready");
}

void RecordingStreamDelegate::networkStreamWasTerminated(const std::shared_ptr<ZUVNetworkStream> &) {
    ++terminated;
    events.push_back("terminated");
}

namespace {

// Every program logs through its plug-in host, which it sets up at start; so
// does every test program here, before its first test. The host is set up
// once per process: a test program that also captures host log lines shares it.
struct HostEnvironment : ::testing::Environment {
    // The environment is registered during static initialisation, which is before the tests run,
    // and GoogleTest owns and deletes it.
    void SetUp() override { zuv::test::becomeLogHost("network test"); }
};
::testing::Environment *const g_hostEnvironment = ::testing::AddGlobalTestEnvironment(new HostEnvironment);

} // namespace

LoopbackChannelServer::LoopbackChannelServer(const std::string &name) {
    server = ZUVNetworkServer::serverWithName(name, 0);
    server->setListenAddress("127.0.0.1");
    server->setDelegate(this);
    started_ = server->start();
}

// The subclass part is already destroyed here, so the delegate is cleared before stopping the
// server.
LoopbackChannelServer::~LoopbackChannelServer() {
    server->setDelegate(nullptr);
    server->stop();
}

LogCapture::LogCapture() {
    char path[] = "/tmp/zuv-network-log-XXXXXX";
    // The file is unlinked as soon as it is open: it lives on through the descriptor and vanishes
    // when that is closed. If it cannot be created, the descriptor stays -1 and text() is empty.
    fds_[1] = mkstemp(path);
    if (fds_[1] >= 0) {
        ::unlink(path);
        zuv::systemlog::addOutput(fds_[1], false);
    }
}

LogCapture::~LogCapture() {
    if (fds_[1] >= 0) {
        // Taken out of the log before the close, or later lines would go to a closed or reused
        // descriptor.
        zuv::systemlog::removeOutput(fds_[1]);
        ::close(fds_[1]);
    }
}

std::string LogCapture::text() {
    collected_.clear();
    char buffer[4096];
    ssize_t n;
    off_t at = 0;
    // pread uses its own offset and leaves the descriptor's position alone, so reading does not
    // disturb where the next log line is written. Every call reads from the start again.
    while (fds_[1] >= 0 && (n = ::pread(fds_[1], buffer, sizeof buffer, at)) > 0) {
        collected_.append(buffer, size_t(n));
        at += n;
    }
    return collected_;
}

size_t LogCapture::count(const std::string &needle) {
    const std::string all = text();
    size_t n = 0;
    // Matches do not overlap: "aa" is found twice in "aaaa". The needle must not be empty, since
    // the search moves on by its length.
    for (size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + needle.size())) ++n;
    return n;
}

} // namespace zuv::test

// The D-Bus library behind service discovery is not instrumented: its locks
// and the state it shares between the discovery calls of several threads are
// invisible to ThreadSanitizer, so its reports inside that library are not ours.
extern "C" __attribute__((visibility("default"))) const char *__tsan_default_suppressions() {
    // Each line is a suppression type, a colon and a pattern to match in the report's stack.
    return "deadlock:libdbus\nrace:libdbus\n";
}
