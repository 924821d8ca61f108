/*
 * Probes a TCP address in two steps: a detached thread resolves the name, then the loop's thread
 * opens a non-blocking socket and waits for it to become writable. The state of one start sits in
 * a Probe held through probe_, so dropping probe_ is what cancels a start; the thread has just a
 * weak reference. The answer and the time-out compete for didReport_, and the delegate hears
 * whichever comes first. After a time-out the Probe stays until the next start, stop or
 * destruction.
 */
#include "network/ZUVConnectionChecker.h"

#include "platform/base/RunLoop.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

ZUVConnectionCheckerDelegate::~ZUVConnectionCheckerDelegate() = default;

struct ZUVConnectionChecker::Address {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

std::optional<ZUVConnectionChecker::Address> ZUVConnectionChecker::resolve(const std::string &hostName, uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(hostName.c_str(), service.c_str(), &hints, &found) != 0 || !found) return std::nullopt;
    Address address;
    // Copies the first address found, since the list is freed below; the length is capped at the
    // storage's size so that the copy cannot overrun it.
    address.length = socklen_t(std::min<size_t>(found->ai_addrlen, sizeof address.storage));
    std::memcpy(&address.storage, found->ai_addr, address.length);
    freeaddrinfo(found);
    return address;
}

namespace {

const std::string *const kProbeModes[] = {&zuv::RunLoop::DefaultMode, &zuv::RunLoop::ModalPanelMode,
                                          &zuv::RunLoop::EventTrackingMode};

} // namespace

// One start's state: what the loop calls back into, and what a late name
// resolution checks is still there.
struct ZUVConnectionChecker::Probe {
    std::shared_ptr<zuv::RunLoop> loop;
    std::shared_ptr<zuv::RunLoopTimer> timer;
    std::shared_ptr<zuv::RunLoopFdSource> source;
    int fd = -1;

    void closeConnection() {
        // The source goes before the descriptor: if that were closed first, its number could be
        // reused while the loop still watched it. Setting fd to -1 makes a second call harmless.
        if (source) source->invalidate();
        source.reset();
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

ZUVConnectionChecker::ZUVConnectionChecker(std::string hostName, uint16_t port, ZUVConnectionCheckerDelegate *delegate)
    : hostName_(std::move(hostName)), port_(port), delegate_(delegate) {}

ZUVConnectionChecker::~ZUVConnectionChecker() {
    cancelTimeoutTimer();
    stopChecking();
}

void ZUVConnectionChecker::startCheckingWithTimeout(double seconds) {
    stopChecking();
    didReport_ = false;
    probe_ = std::make_shared<Probe>();
    probe_->loop = zuv::RunLoop::current();
    if (seconds > 0) {
        probe_->timer = zuv::RunLoopTimer::create(zuv::absoluteTimeNow() + seconds, 0,
                                                  [this](zuv::RunLoopTimer &) { timeoutReached(); });
        for (const std::string *mode : kProbeModes) probe_->loop->addTimer(probe_->timer, *mode);
    }
    // The name is resolved off the loop's thread; the answer comes back
    // through the loop and finds this start only while it is still running.
    std::weak_ptr<Probe> weakProbe = probe_;
    // The thread works on copies and the static resolve(); it carries this along but leaves it
    // untouched, as the checker may be gone by then. The block on the loop uses it only after the
    // weak reference has shown that this start's Probe still exists.
    std::thread([loop = probe_->loop, weakProbe, this, host = hostName_, port = port_] {
        const std::optional<Address> address = resolve(host, port);
        loop->performAsync([weakProbe, this, address] {
            if (!weakProbe.lock()) return;
            if (!address) return reportCanConnect(false);
            connectTo(*address);
        });
    }).detach();
}

void ZUVConnectionChecker::connectTo(const Address &address) {
    // A name resolved after the time-out still finds its Probe alive, so this test is what keeps a
    // connection from being opened when the answer has already been given.
    if (didReport_) return;
    const int fd = ::socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return reportCanConnect(false);
    // Stored before connecting, so that stopChecking() finds the descriptor and closes it even
    // when connect() answers at once.
    probe_->fd = fd;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address.storage), address.length) == 0)
        return reportCanConnect(true);
    if (errno != EINPROGRESS) return reportCanConnect(false);
    probe_->source = zuv::RunLoopFdSource::create(fd, zuv::RunLoopFdSource::Writable, [this](unsigned) {
        // Kept through the callout: the report stops the probe and the delegate may free the checker.
        const std::shared_ptr<Probe> keep = probe_;
        // Writable means just that the attempt has ended; SO_ERROR tells how: 0 for a connection
        // made, ECONNREFUSED for a refusal.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(keep->fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        reportCanConnect(error == 0);
    });
    for (const std::string *mode : kProbeModes) probe_->loop->addFdSource(probe_->source, *mode);
}

void ZUVConnectionChecker::reportCanConnect(bool canConnect) {
    cancelTimeoutTimer();
    if (didReport_) {
        // After the time-out: the connection stays open, but is no longer watched.
        if (probe_ && probe_->source) probe_->source->invalidate();
        return;
    }
    stopChecking();
    didReport_ = true;
    // Nothing of the checker is touched after this: the delegate may free it.
    delegate_->connectionCheckerCanConnect(*this, canConnect);
}

void ZUVConnectionChecker::timeoutReached() {
    cancelTimeoutTimer();
    // Set before the delegate runs: a delegate that starts the next probe from here clears the
    // flag, and setting it afterwards would silence that probe.
    didReport_ = true;
    delegate_->connectionCheckerTimedOut(*this);
}

void ZUVConnectionChecker::stopChecking() {
    cancelTimeoutTimer();
    if (!probe_) return;
    probe_->closeConnection();
    probe_.reset();
}

void ZUVConnectionChecker::cancelTimeoutTimer() {
    if (!probe_ || !probe_->timer) return;
    probe_->timer->invalidate();
    probe_->timer.reset();
}
