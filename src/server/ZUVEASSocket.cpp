/*
 * Accepts connections on one port, reads a single transmission from each and answers it with one
 * status byte. The listener thread opens the port and starts a worker thread per connection,
 * waiting while kMaxConnections of them are busy; a worker reads until the marker, the peer's
 * close, the size cap or the silence limit, and lets the delegate choose the status of a complete
 * transmission. stop() signals wake_, which the waits for network input also poll, and the
 * listener joins its workers before it ends. sendData() is the sending side of the same exchange.
 */
#include "server/ZUVEASSocket.h"

#include "core/cs/ZUVCSLog.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr size_t kChunkSize = 1024;
// How long an oversized transmission is still read (and thrown away) after
// its answer, so that closing does not reset the connection before the peer
// has the status byte.
constexpr int kDrainMilliseconds = 2000;
// Counts failed sends over a whole transmission; a successful send in between does not reset it.
constexpr int kSendAttempts = 5;
constexpr int kResponseWaitSeconds = 10;

void closeConnection(int connection) {
    shutdown(connection, SHUT_RDWR);
    close(connection);
}

} // namespace

// The position of a name is the error number passed to socketError(), so the order here must stay
// in step with the Error codes.
const std::vector<std::string> &ZUVEASSocket::socketErrorStrings() {
    static const std::vector<std::string> names{"descriptor", "configure", "bind", "listen", "accept", "receive"};
    return names;
}

const std::string &ZUVEASSocket::messageMarker() {
    static const std::string marker("#END\n");
    return marker;
}

const std::string &ZUVEASSocket::dataMarker() {
    // The explicit length keeps the four zero bytes: 8 characters of text plus 4 make 12, whereas
    // a plain C string would end at the first zero.
    static const std::string marker("<status>\0\0\0\0", 12);
    return marker;
}

ZUVEASSocket::Ptr ZUVEASSocket::socketWithPort(int32_t port, std::string marker) {
    return Ptr(new ZUVEASSocket(port, std::move(marker)));
}

ZUVEASSocket::ZUVEASSocket(int32_t port, std::string marker) : port_(port), marker_(std::move(marker)) {}

ZUVEASSocket::~ZUVEASSocket() { stop(); }

// A listener that ended by itself after an error still has a joinable thread, so starting again
// needs a stop() first.
void ZUVEASSocket::start() {
    std::lock_guard<std::mutex> guard(threadMutex_);
    if (thread_.joinable()) return;
    // Created before the thread, since its very first wait already polls this descriptor.
    wake_ = eventfd(0, EFD_CLOEXEC);
    if (wake_ < 0) {
        reportError(ErrorDescriptor, errno);
        return;
    }
    stopping_ = false;
    thread_ = std::thread([this] { threadMain(); });
}

// Returns once the listener and all its workers have ended. A delegate callback must not call
// this, because it would end up waiting for itself.
void ZUVEASSocket::stop() {
    std::lock_guard<std::mutex> guard(threadMutex_);
    if (!thread_.joinable()) return;
    {
        // Under the workers' lock, so that a listener about to wait for a free place sees it.
        std::lock_guard<std::mutex> workers(workersMutex_);
        stopping_ = true;
    }
    workerFinished_.notify_all();
    // An event descriptor takes exactly 8 bytes. Nobody reads the value back, so the descriptor
    // stays readable and one write wakes the listener and every worker.
    const uint64_t one = 1;
    if (write(wake_, &one, sizeof one) < 0) ZUVCSLog("EAS socket could not wake its thread: %s", std::strerror(errno));
    thread_.join();
    // Closed only after the join, as the threads poll it up to their end.
    close(wake_);
    wake_ = -1;
    boundPort_ = 0;
}

void ZUVEASSocket::reportError(int32_t error, int code) {
    if (delegate_) delegate_->socketError(*this, error, code);
}

bool ZUVEASSocket::openListener() {
    sock_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock_ < 0) {
        reportError(ErrorDescriptor, errno);
        return false;
    }
    // Writes go with MSG_NOSIGNAL (no broken-pipe signal); the port can be
    // taken again at once after a restart.
    const int on = 1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port_));
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    int32_t error = -1;
    if (setsockopt(sock_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        error = ErrorConfigure;
    } else if (!bindAddress_.empty() && inet_pton(AF_INET, bindAddress_.c_str(), &addr.sin_addr) != 1) {
        // inet_pton leaves errno alone for a malformed address, so a code is set by hand for the
        // report.
        errno = EADDRNOTAVAIL;
        error = ErrorBind;
    } else if (bind(sock_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        error = ErrorBind;
    } else if (listen(sock_, 1) != 0) {
        error = ErrorListen;
    }
    if (error >= 0) {
        // Saved first, because close() may overwrite errno.
        const int code = errno;
        close(sock_);
        sock_ = -1;
        reportError(error, code);
        return false;
    }
    // Asks for the real port, which differs from port_ when that is 0 and the system picked one.
    socklen_t length = sizeof addr;
    if (getsockname(sock_, reinterpret_cast<sockaddr *>(&addr), &length) == 0) boundPort_ = ntohs(addr.sin_port);
    return true;
}

// Waits for fd or for the stop signal, which wins when both are ready. A timeout of -1 waits
// without limit. A hang-up or error on fd also counts as readable, so the caller's next recv or
// accept meets it. A failed poll is treated like a stop.
ZUVEASSocket::Wait ZUVEASSocket::waitReadable(int fd, int timeoutMs) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_, POLLIN, 0}};
    for (;;) {
        const int ready = poll(fds, 2, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || fds[1].revents != 0) return Wait::Stopped;
        return ready == 0 ? Wait::TimedOut : Wait::Readable;
    }
}

void ZUVEASSocket::threadMain() {
    // Linux limits a thread name to 15 characters and refuses a longer one outright, hence the
    // cut.
    pthread_setname_np(pthread_self(), threadName_.substr(0, 15).c_str());
    if (!openListener()) return;
    if (delegate_) delegate_->socketReady(*this);
    // A place is awaited before accepting, so that surplus connections stay queued in the system
    // instead of each taking a thread.
    while (!stopping_ && waitForFreePlace() && waitReadable(sock_, -1) == Wait::Readable) {
        const int connection = accept4(sock_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            // An interrupted call or a peer that left before being accepted concerns that one
            // attempt; other errors end the listener.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            reportError(ErrorAccept, errno);
            break;
        }
        if (delegate_) delegate_->socketDidConnect(*this);
        serveOnWorker(connection);
    }
    joinWorkers(false);
    close(sock_);
    sock_ = -1;
}

// Joins finished workers first, so their threads do not pile up, then sleeps until fewer than
// kMaxConnections are still serving. Returns false when the socket is stopping.
bool ZUVEASSocket::waitForFreePlace() {
    joinWorkers(true);
    std::unique_lock<std::mutex> lock(workersMutex_);
    workerFinished_.wait(lock, [this] {
        const auto serving = std::count_if(workers_.begin(), workers_.end(), [](const Worker &w) { return !w.done; });
        return stopping_ || size_t(serving) < kMaxConnections;
    });
    return !stopping_;
}

void ZUVEASSocket::serveOnWorker(int connection) {
    // Held until worker.thread is assigned; a worker that finishes very quickly has to wait for
    // this lock before it can set done.
    std::lock_guard<std::mutex> lock(workersMutex_);
    // A list keeps its elements in place, so the reference used by the thread stays valid while
    // others are added or moved to another list.
    Worker &worker = workers_.emplace_back();
    worker.thread = std::thread([this, connection, &worker] {
        // 13 characters plus the two of the suffix fill the limit of 15; "EAS message" becomes
        // "EAS message c".
        pthread_setname_np(pthread_self(), (threadName_.substr(0, 13) + " c").c_str());
        serveConnection(connection);
        {
            std::lock_guard<std::mutex> done(workersMutex_);
            worker.done = true;
        }
        workerFinished_.notify_all();
    });
}

// Joins the connections' threads: those that have finished, or (when the listener ends) all of them.
void ZUVEASSocket::joinWorkers(bool finishedOnly) {
    // Workers are moved here under the lock and joined after its release, because a finishing
    // worker needs workersMutex_ to set done and would otherwise never end.
    std::list<Worker> ending;
    {
        std::lock_guard<std::mutex> lock(workersMutex_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            // Taken before the splice, after which the iterator would walk the other list.
            const auto next = std::next(it);
            if (!finishedOnly || it->done) ending.splice(ending.end(), workers_, it);
            it = next;
        }
    }
    for (Worker &worker : ending) worker.thread.join();
}

// Appends to buffer until one of the end conditions holds. The timeout starts anew with every
// wait, so it limits silence and not the length of the whole transmission.
ZUVEASSocket::Receive ZUVEASSocket::receiveTransmission(int connection, std::string &buffer) {
    char chunk[kChunkSize];
    // Seconds become whole milliseconds, 2.5 giving 2500, capped at what an int holds; zero or
    // less means no limit.
    const int timeoutMs = readTimeout_ > 0 ? int(std::min(readTimeout_ * 1000.0, double(INT32_MAX))) : -1;
    for (;;) {
        const Wait wait = waitReadable(connection, timeoutMs);
        if (wait == Wait::Stopped) return Receive::Stopped;
        if (wait == Wait::TimedOut) return Receive::TimedOut;
        const ssize_t received = recv(connection, chunk, sizeof chunk, 0);
        if (received == 0) return Receive::Complete;
        if (received < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            reportError(ErrorReceive, errno);
            return Receive::Complete;
        }
        buffer.append(chunk, size_t(received));
        // Tested before the marker, so an oversized transmission is refused even if it ends
        // correctly. With a cap of 65536, exactly that many bytes pass and one more does not; a
        // cap of 0 turns the test off.
        if (maxBytes_ > 0 && buffer.size() > maxBytes_) return Receive::Oversized;
        // Looks at the whole buffer rather than the last chunk, so a marker split over two reads,
        // "#EN" and then "D\n", is still found.
        if (!marker_.empty() && buffer.ends_with(marker_)) return Receive::Complete;
    }
}

void ZUVEASSocket::drainBeforeClose(int connection) {
    // Ends only the sending direction: the peer sees the end right after the status byte while its
    // remaining bytes can still be read.
    shutdown(connection, SHUT_WR);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainMilliseconds);
    char scratch[kChunkSize];
    for (;;) {
        // The time left is worked out anew against a fixed deadline, so a peer that keeps sending
        // cannot prolong the drain.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || waitReadable(connection, int(left.count())) != Wait::Readable) return;
        const ssize_t received = recv(connection, scratch, sizeof scratch, 0);
        if (received == 0 || (received < 0 && errno != EINTR && errno != EAGAIN)) return;
    }
}

// Owns the connection and closes it on each path. A stop closes it without an answer; a timeout,
// an oversized transmission or a missing delegate leaves the status at rejected.
void ZUVEASSocket::serveConnection(int connection) {
    std::string buffer;
    const Receive result = receiveTransmission(connection, buffer);
    if (result == Receive::Stopped) {
        closeConnection(connection);
        return;
    }
    if (result == Receive::TimedOut) {
        // Half a transmission from a peer that stopped: nobody else's alert is touched by it.
        ZUVCSLog("EAS connection on port %i sent nothing for %g seconds after %zu bytes, rejected", boundPort_.load(),
                 readTimeout_, buffer.size());
        reportError(ErrorReceive, ETIMEDOUT);
    }
    uint8_t status = kRejected;
    if (result == Receive::Complete && delegate_) status = delegate_->socketDidReceiveData(*this, buffer);
    if (send(connection, &status, 1, MSG_NOSIGNAL) != 1) {
        ZUVCSLog("EAS could not send the status byte: %s", std::strerror(errno));
    }
    if (result == Receive::Oversized) {
        ZUVCSLog("EAS transmission on port %i exceeds %zu bytes, rejected", boundPort_.load(), maxBytes_);
        drainBeforeClose(connection);
    }
    closeConnection(connection);
}

// Sends the bytes over a new connection and returns the peer's status byte, 0 to 255, or -1 when
// connecting fails or no answer comes. Only the first address found for the host is tried.
int sendData(std::string_view bytes, const std::string &host, int32_t port) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) return -1;
    const int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    const bool connected = fd >= 0 && connect(fd, found->ai_addr, found->ai_addrlen) == 0;
    // Freed after connect(), which still reads the address out of this list.
    freeaddrinfo(found);
    if (!connected) {
        if (fd >= 0) close(fd);
        return -1;
    }
    int failures = 0;
    while (!bytes.empty() && failures < kSendAttempts) {
        const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            ZUVCSLog("Error %i while sending", errno);
            ++failures;
            continue;
        }
        // A send may take only part of the bytes: if 3000 of 5000 went out, the next round sends
        // the remaining 2000.
        bytes.remove_prefix(size_t(sent));
    }
    // Tells the receiver that nothing follows, which completes the transmission even without a
    // marker, while the answer can still come back.
    shutdown(fd, SHUT_WR);
    timeval wait{kResponseWaitSeconds, 0};
    // Without this limit a peer that never answers would block the caller for good; when it
    // expires, recv fails and the result is -1.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    uint8_t response = 0;
    ssize_t received;
    do {
        received = recv(fd, &response, 1, 0);
    } while (received < 0 && errno == EINTR);
    close(fd);
    if (received != 1) return -1;
    ZUVCSLog("Received response %i", int(response));
    return response;
}
