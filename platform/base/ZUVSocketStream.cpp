/*
 * Connects or adopts a TCP socket and turns its readiness on a run loop into reports to the
 * client. scheduleAndOpen stores the client, then either watches an adopted socket or lets
 * startConnect and finishConnect go through the addresses until one answers. After that
 * handleEvents reports readiness, and updateInterest derives from the state flags what the source
 * watches, so a change to those flags has to be followed by a call to it. Errors and the end are
 * found inside read and write and go out through postReport, so they reach the client from the
 * loop and not from within its own call.
 */
#include "platform/base/ZUVSocketStream.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zuv {

namespace {

void makeNonBlocking(int fd) {
    // F_SETFL replaces the whole set of status flags, so the present ones are read first and kept.
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

socklen_t addressLength(const sockaddr_storage &address) {
    // connect wants the size of the actual address type, not of the larger storage: on Linux 28
    // bytes for IPv6 and 16 for IPv4.
    return address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
}

} // namespace

std::shared_ptr<SocketStreamPair> SocketStreamPair::createToAddresses(std::vector<sockaddr_storage> addresses) {
    if (addresses.empty()) return nullptr;
    std::shared_ptr<SocketStreamPair> pair(new SocketStreamPair());
    pair->addresses_ = std::move(addresses);
    return pair;
}

// The pair owns fd from here on and closes it in close or in the destructor. A set fd_ is also
// what makes scheduleAndOpen skip connecting.
std::shared_ptr<SocketStreamPair> SocketStreamPair::createWithSocket(int fd) {
    if (fd < 0) return nullptr;
    std::shared_ptr<SocketStreamPair> pair(new SocketStreamPair());
    makeNonBlocking(fd);
    pair->fd_ = fd;
    return pair;
}

// Waits for the resolver, so a call on a run loop's thread holds up that loop's other callbacks.
std::vector<sockaddr_storage> SocketStreamPair::resolve(const std::string &host, uint16_t port, std::string *error) {
    std::vector<sockaddr_storage> result;
    if (host.empty()) {
        if (error) *error = "no host";
        return result;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver would list the same address once for each type it
    // supports.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo *found = nullptr;
    const std::string service = std::to_string(port);
    int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (rc == EAI_NONAME || rc == EAI_ADDRFAMILY) {
        // Without a configured address of a family (a machine with loopback
        // only) AI_ADDRCONFIG hides even the loopback names.
        hints.ai_flags = 0;
        rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    }
    if (rc != 0) {
        if (error) *error = gai_strerror(rc);
        return result;
    }
    for (addrinfo *a = found; a; a = a->ai_next) {
        if (a->ai_family != AF_INET && a->ai_family != AF_INET6) continue;
        sockaddr_storage s{};
        std::memcpy(&s, a->ai_addr, a->ai_addrlen);
        result.push_back(s);
    }
    freeaddrinfo(found);
    return result;
}

SocketStreamPair::~SocketStreamPair() {
    // The source goes before the descriptor, because the system may hand out a closed number again
    // and the loop would then watch a stranger's socket.
    if (source_) source_->invalidate();
    if (fd_ >= 0) ::close(fd_);
}

void SocketStreamPair::scheduleAndOpen(const std::shared_ptr<RunLoop> &loop, const std::string &mode, Client client) {
    if (closed_ || !loop) return;
    client_ = std::move(client);
    loop_ = loop;
    mode_ = mode;
    // No descriptor yet means a pair made from addresses; its open reports come from finishConnect
    // instead.
    if (fd_ < 0) {
        startConnect();
        return;
    }
    open_ = true;
    wantSpace_ = true;
    // The source belongs to the pair, so a strong reference in its callback would form a cycle and
    // the pair would never be destroyed.
    std::weak_ptr<SocketStreamPair> weak = weak_from_this();
    // Watched from the output side's open report on, so that no event comes first.
    source_ = RunLoopFdSource::create(fd_, 0, [weak](unsigned events) {
        if (auto self = weak.lock()) self->handleEvents(events);
    });
    loop->addFdSource(source_, mode);
    postReport(Side::Input, Event::OpenCompleted);
    postReport(Side::Output, Event::OpenCompleted);
}

// Starts a non-blocking connect to the next address; the socket's first
// writable event tells how it went.
void SocketStreamPair::startConnect() {
    auto loop = loop_.lock();
    int lastError = ECONNREFUSED;
    // nextAddress_ moves on before the attempt and is kept in the pair, so a later call from
    // finishConnect resumes with the following address. With three addresses of which the first
    // fails at once and the second is in progress, it stands at 2 when this returns.
    while (nextAddress_ < addresses_.size()) {
        const sockaddr_storage &address = addresses_[nextAddress_++];
        int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        int rc = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), addressLength(address));
        if (rc == 0 || errno == EINPROGRESS) {
            fd_ = fd;
            connecting_ = true;
            std::weak_ptr<SocketStreamPair> weak = weak_from_this();
            source_ = RunLoopFdSource::create(fd_, RunLoopFdSource::Writable, [weak](unsigned events) {
                if (auto self = weak.lock()) self->handleEvents(events);
            });
            if (loop) loop->addFdSource(source_, mode_);
            return;
        }
        // Saved before the close, which may change errno.
        lastError = errno;
        ::close(fd);
    }
    // Reached when no address is left to try; the client gets the error of the last attempt.
    fail(lastError);
}

void SocketStreamPair::finishConnect() {
    int err = 0;
    socklen_t length = sizeof err;
    // SO_ERROR holds the outcome of the non-blocking connect: 0 when connected, otherwise the
    // error number.
    if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &length) != 0) err = errno;
    if (err != 0) {
        // This address refused: drop its socket and try the next one.
        source_->invalidate();
        source_.reset();
        ::close(fd_);
        fd_ = -1;
        connecting_ = false;
        if (nextAddress_ < addresses_.size()) {
            startConnect();
        } else {
            fail(err);
        }
        return;
    }
    int one = 1;
    // Sends small writes at once instead of holding them back to be merged. Adopted sockets keep
    // whatever setting they came with.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    connecting_ = false;
    open_ = true;
    wantSpace_ = true;
    // Reported directly, since this already runs on the loop. The client may close the pair in
    // either callback, hence the check of closed_ after each.
    report(Side::Input, Event::OpenCompleted);
    if (closed_) return;
    report(Side::Output, Event::OpenCompleted);
    if (closed_) return;
    updateInterest();
}

void SocketStreamPair::handleEvents(unsigned events) {
    if (closed_ || failed_) return;
    // While connecting, any event means the attempt is decided, so its bits are not looked at.
    if (connecting_) {
        finishConnect();
        return;
    }
    // A peer's end of sending also makes the socket readable. The client is then told of bytes,
    // its read finds none, and that read is what posts EndEncountered.
    if ((events & RunLoopFdSource::Readable) && !ended_) {
        report(Side::Input, Event::HasBytesAvailable);
        if (closed_) return;
    }
    // failed_ is tested again because the client may have hit an error in the input callback just
    // above.
    if ((events & RunLoopFdSource::Writable) && wantSpace_ && !failed_) {
        // Cleared before the report, so that a write inside the callback can set it again;
        // clearing it afterwards would lose that request and the client would wait forever.
        wantSpace_ = false;
        updateInterest();
        report(Side::Output, Event::HasSpaceAvailable);
    }
}

void SocketStreamPair::report(Side side, Event event) {
    if (closed_ || !client_) return;
    Client client = client_; // the client may close the pair from its callback
    // Keeps the pair alive through the callback even if the client drops its last reference there.
    auto keep = shared_from_this();
    client(side, event);
}

void SocketStreamPair::postReport(Side side, Event event) {
    auto loop = loop_.lock();
    if (!loop) return;
    // A queued report does not keep the pair alive: if the pair is gone by the time the block
    // runs, the report is dropped.
    std::weak_ptr<SocketStreamPair> weak = weak_from_this();
    loop->performAsync([weak, side, event] {
        if (auto self = weak.lock()) {
            self->report(side, event);
            if (event == Event::OpenCompleted && side == Side::Output) self->updateInterest();
        }
    }, mode_);
}

void SocketStreamPair::simulateEvent(Side side, Event event, int error) {
    // Only the error number is stored; failed_ and ended_ stay as they are, so the socket keeps
    // working after a simulated error or end.
    if (event == Event::ErrorOccurred) error_ = error;
    postReport(side, event);
}

void SocketStreamPair::fail(int error) {
    // The first error wins; later ones neither replace error_ nor cause a second report.
    if (failed_ || closed_) return;
    failed_ = true;
    error_ = error;
    // Stops watching both directions. The descriptor stays open until the pair is closed or
    // destroyed.
    updateInterest();
    postReport(Side::Input, Event::ErrorOccurred);
}

void SocketStreamPair::updateInterest() {
    if (!source_ || closed_) return;
    unsigned events = 0;
    if (open_ && !ended_ && !failed_ && !inputPaused_) events |= RunLoopFdSource::Readable;
    // ended_ is left out on purpose of this test: a peer that has finished sending may still
    // receive, so output goes on after the end of input.
    if (open_ && wantSpace_ && !failed_) events |= RunLoopFdSource::Writable;
    source_->setEvents(events);
}

void SocketStreamPair::close() {
    if (closed_) return;
    closed_ = true;
    client_ = nullptr;
    if (source_) {
        source_->invalidate();
        source_.reset();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

long SocketStreamPair::read(uint8_t *buffer, size_t max) {
    // After an error this answers -1; before opening, after closing and after the end it answers
    // 0.
    if (!open_ || closed_ || failed_ || ended_) return failed_ ? -1 : 0;
    ssize_t n = ::recv(fd_, buffer, max, 0);
    if (n > 0) return long(n);
    if (n == 0) {
        ended_ = true;
        updateInterest();
        postReport(Side::Input, Event::EndEncountered);
        return 0;
    }
    // Nothing to read now or an interrupted call is no error; the source reports again while bytes
    // wait.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    fail(errno);
    return -1;
}

void SocketStreamPair::setInputPaused(bool paused) {
    if (inputPaused_ == paused) return;
    inputPaused_ = paused;
    updateInterest();
}

bool SocketStreamPair::hasBytesAvailable() const {
    if (!open_ || closed_ || failed_ || ended_) return false;
    int count = 0;
    // Asks the kernel for the unread byte count without consuming anything. Pausing the input does
    // not change the answer.
    return ioctl(fd_, FIONREAD, &count) == 0 && count > 0;
}

long SocketStreamPair::write(const uint8_t *bytes, size_t length) {
    if (!open_ || closed_ || failed_) return -1;
    if (length == 0) return 0;
    ssize_t n = ::send(fd_, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    // May take fewer bytes than offered: if the socket accepts 600 of 1000, the answer is 600 and
    // the caller keeps the other 400. A full buffer counts as 0 taken.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) n = 0;
    if (n < 0) {
        fail(errno);
        return -1;
    }
    // Space is reported again once the socket can take more.
    if (!wantSpace_) {
        // Also set after a complete write, which is how a client sending in steps gets its next
        // call. A write of length 0 returns earlier and requests nothing.
        wantSpace_ = true;
        updateInterest();
    }
    return long(n);
}

std::string SocketStreamPair::errorDescription() const {
    if (error_ == 0) return "no error";
    // Gives the system's text and the number, such as "Connection refused (111)" for ECONNREFUSED
    // on Linux.
    return std::string(std::strerror(error_)) + " (" + std::to_string(error_) + ")";
}

} // namespace zuv
