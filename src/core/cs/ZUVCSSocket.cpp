/*
 * Implements stream, datagram and multicast sockets over the system calls, on a record that holds
 * the descriptor, an IPv4 address, options and the last error number. Creators build a record,
 * configure it, and either hand it over complete or free it and leave null. Sends and receives
 * hold the descriptor through DescriptorUse, so that a close in another thread can put off
 * releasing its number. Addresses pass through toSystem and fromSystem, which let an IPv6 socket
 * work with the same IPv4 records. Most outcomes end in succeed or fail, which store the error
 * number beside the returned status.
 */
#include "core/cs/ZUVCSSocket.h"

#include "core/xpl/xplBase.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// The 16-byte address record is handed to the system as it is.
static_assert(sizeof(sockaddr_in) == sizeof(ZUVCSSockAddr));
// Equal size is not enough: toSystem and fromSystem copy IPv4 addresses as raw bytes, so each
// field must also sit at the same offset.
static_assert(offsetof(sockaddr_in, sin_family) == offsetof(ZUVCSSockAddr, sin_family));
static_assert(offsetof(sockaddr_in, sin_port) == offsetof(ZUVCSSockAddr, sin_port));
static_assert(offsetof(sockaddr_in, sin_addr) == offsetof(ZUVCSSockAddr, sin_addr));
// descriptorField casts the record pointer itself, which is right only while the descriptor is the
// first field.
static_assert(offsetof(ZUVCSSocket, m_descriptor) == 0);

namespace {

// How long a draining close may wait when the socket has no linger time of its own.
constexpr int kDrainWithoutLingerMs = 3000;

// The descriptor is read and cleared atomically: one thread may close the
// socket while another is about to receive on it. The record comes from the
// memory callback, so its first field is aligned.
int32_t *descriptorField(ZUVCSSocket *s) { return reinterpret_cast<int32_t *>(s); }
// Returns 0 once the socket is closed; callers answer that with ZUVPLUGIN_SOCKET_CLOSED_ERR.
int32_t loadDescriptor(ZUVCSSocket *s) { return __atomic_load_n(descriptorField(s), __ATOMIC_ACQUIRE); }
// The exchange hands the number to one caller only. A second close running at the same time gets 0
// and has nothing to close.
int32_t takeDescriptor(ZUVCSSocket *s) { return __atomic_exchange_n(descriptorField(s), 0, __ATOMIC_ACQ_REL); }

// Sends and receives hold the descriptor while they use it: a close from
// another thread shuts the connection down at once (which releases a
// blocked receive) but closes the descriptor only when the last user has
// returned, so that its number cannot be reused under a running call.
class DescriptorUse {
  public:
    // The load and the count happen under one lock. A close first takes the descriptor and then
    // needs this lock in closeWhenUnused, so a user that read a non-zero number is already counted
    // by the time the close looks for users.
    explicit DescriptorUse(ZUVCSSocket *socket) : socket_(socket) {
        std::lock_guard lock(mutex());
        fd_ = loadDescriptor(socket);
        if (fd_ != 0) ++users()[socket].count;
    }
    // Example: two threads use descriptor 7, so count is 2. A close stores 7 in closeLater; the
    // first thread to return lowers count to 1, the second lowers it to 0, drops the entry and
    // closes 7.
    ~DescriptorUse() {
        if (fd_ == 0) return;
        int deferred = 0;
        {
            std::lock_guard lock(mutex());
            auto it = users().find(socket_);
            if (--it->second.count == 0) {
                deferred = it->second.closeLater;
                users().erase(it);
            }
        }
        // Runs after the lock is released, because the one mutex serves the users of every socket
        // and a close can take time.
        if (deferred != 0) ::close(deferred);
    }
    DescriptorUse(const DescriptorUse &) = delete;
    DescriptorUse &operator=(const DescriptorUse &) = delete;
    // Stays the same for the life of the object, even when another thread clears the record's
    // descriptor meanwhile. A value of 0 means the socket was already closed and nothing was
    // counted.
    int fd() const { return fd_; }

    // Closes a descriptor taken from the socket now, or when its last user returns.
    static int closeWhenUnused(ZUVCSSocket *socket, int fd) {
        {
            std::lock_guard lock(mutex());
            // An entry exists only while someone uses the descriptor. A deferred close reports 0
            // here, and the result of the real close in the destructor goes nowhere.
            auto it = users().find(socket);
            if (it != users().end()) {
                it->second.closeLater = fd;
                return 0;
            }
        }
        return ::close(fd);
    }

  private:
    // A closeLater of 0 means no close is waiting, in line with 0 as the record's value for no
    // socket.
    struct Users {
        int count = 0;
        int closeLater = 0;
    };
    static std::mutex &mutex() {
        static std::mutex *m = new std::mutex; // outlives every socket
        return *m;
    }
    // Keyed by the record's address. Like the mutex it is never destroyed, so sockets used while
    // the process ends still find it.
    static std::map<const ZUVCSSocket *, Users> &users() {
        static auto *u = new std::map<const ZUVCSSocket *, Users>;
        return *u;
    }
    ZUVCSSocket *socket_;
    int fd_ = 0;
};

// A socket is often sent on by one thread while another receives on it, and
// both note their outcome: the word is stored and loaded atomically (the
// record is allocated by the library, so the word is aligned).
int32_t *lastErrorWord(ZUVCSSocket *s) {
    return reinterpret_cast<int32_t *>(reinterpret_cast<char *>(s) + offsetof(ZUVCSSocket, m_lastError));
}
// Relaxed order is enough because no other data depends on this word. When two threads note an
// outcome, the later store stays.
void setLastError(ZUVCSSocket *s, int32_t error) { __atomic_store_n(lastErrorWord(s), error, __ATOMIC_RELAXED); }
int32_t lastError(ZUVCSSocket *s) { return __atomic_load_n(lastErrorWord(s), __ATOMIC_RELAXED); }

// The default argument reads errno at the call, so no other system or library call may come
// between the failure and fail. Callers that must do more work first save errno and pass it in.
ZUVErr fail(ZUVCSSocket *s, ZUVErr code, int error = errno) {
    setLastError(s, error);
    return code;
}

// Clears what an earlier failure left, so the word tells about the latest call that noted an
// outcome, not about the first error.
ZUVErr succeed(ZUVCSSocket *s) {
    setLastError(s, 0);
    return ZUVPLUGIN_NOERR;
}

// A bad descriptor means the socket is gone; everything else is a socket error.
ZUVErr failOption(ZUVCSSocket *s) { return fail(s, errno == EBADF ? ZUVPLUGIN_SOCKET_CLOSED_ERR : ZUVPLUGIN_SOCKET_ERR); }

// Decides both the family of the system socket and the form of each address given to it, so the
// option must not change after creation.
bool isIPv6(const ZUVCSSocket *s) { return (s->m_options & ZUVCS_SOCKET_OPT_IPV6) != 0; }

// Opens a system socket. Descriptor 0 stands for "no socket" in the record,
// so a socket that the system numbers 0 (standard input closed) is moved up.
int openDescriptor(bool ipv6, int type) {
    // SOCK_CLOEXEC keeps the descriptor from leaking into programs started with exec.
    int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd == 0) {
        // Asks for the lowest free number from 1 up, with close-on-exec set again since a plain
        // duplicate would lose it. If this fails, moved is -1 and becomes the result.
        int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 1);
        int saved = errno;
        ::close(fd);
        // The close above may overwrite errno, and the caller needs the value from the
        // duplication.
        errno = saved;
        fd = moved;
    }
    return fd;
}

// The record's IPv4 address as the system address of this socket's family;
// an IPv6 socket reaches IPv4 addresses through mapped addresses.
struct SystemAddress {
    // Large enough and aligned for either family; length tells the system how much of it counts.
    sockaddr_storage storage{};
    socklen_t length = 0;
    sockaddr *get() { return reinterpret_cast<sockaddr *>(&storage); }
};

// Port and address are copied without swapping, as both sides keep them in network byte order.
SystemAddress toSystem(const ZUVCSSocket *s, const ZUVCSSockAddr &a) {
    SystemAddress out;
    if (!isIPv6(s)) {
        std::memcpy(&out.storage, &a, sizeof a);
        out.length = sizeof(sockaddr_in);
        return out;
    }
    auto *in6 = reinterpret_cast<sockaddr_in6 *>(&out.storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = a.sin_port;
    // The IPv4 wildcard has to become the IPv6 one. Its mapped form would name IPv4 alone, and a
    // server bound to it would miss IPv6 peers.
    if (a.sin_addr == htonl(INADDR_ANY)) {
        in6->sin6_addr = in6addr_any;
    } else {
        in6->sin6_addr.s6_addr[10] = 0xFF;
        in6->sin6_addr.s6_addr[11] = 0xFF;
        std::memcpy(&in6->sin6_addr.s6_addr[12], &a.sin_addr, 4);
    }
    out.length = sizeof(sockaddr_in6);
    return out;
}

// A system address as the record's IPv4 form. An IPv6 peer that is not a
// mapped IPv4 address keeps only its family and port (the record has no room
// for it); hostText receives its full text in every case.
void fromSystem(const sockaddr_storage &storage, ZUVCSSockAddr *a, char *hostText, size_t hostSize) {
    // Clearing first means that fields not set below read as 0. A null hostText skips the text
    // form.
    std::memset(a, 0, sizeof *a);
    if (storage.ss_family == AF_INET) {
        std::memcpy(a, &storage, sizeof *a);
        if (hostText) ::inet_ntop(AF_INET, &a->sin_addr, hostText, hostSize);
        return;
    }
    const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&storage);
    a->sin_port = in6->sin6_port;
    // The unspecified address has four zero bytes at its end, so it turns into 0.0.0.0. This is
    // the reverse of the wildcard case in toSystem.
    if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) || IN6_IS_ADDR_UNSPECIFIED(&in6->sin6_addr)) {
        a->sin_family = AF_INET;
        std::memcpy(&a->sin_addr, &in6->sin6_addr.s6_addr[12], 4);
        if (hostText) ::inet_ntop(AF_INET, &a->sin_addr, hostText, hostSize);
    } else {
        // sin_addr stays 0 here, so a record with this family cannot be used to reach the peer
        // again.
        a->sin_family = AF_INET6;
        if (hostText) ::inet_ntop(AF_INET6, &in6->sin6_addr, hostText, hostSize);
    }
}

// Accepts the stream and datagram kinds only; the multicast kind gives a parameter error. On
// failure out is left as it was.
ZUVErr resolve(const char *host, int32_t port, int32_t kind, ZUVCSSockAddr *out) {
    if (!host || !out) return ZUVPLUGIN_PARAM_ERR;
    addrinfo hints{};
    // Restricting the lookup to IPv4 guarantees a result of the size of the record; an IPv6 result
    // is longer and would be cut by the copy below.
    hints.ai_family = AF_INET;
    if (kind == ZUVCS_SOCKET_STREAM)
        hints.ai_socktype = SOCK_STREAM;
    else if (kind == ZUVCS_SOCKET_DATAGRAM)
        hints.ai_socktype = SOCK_DGRAM;
    else
        return ZUVPLUGIN_PARAM_ERR;
    char service[16];
    // The longest 32-bit number, -2147483648, takes 11 characters and a terminator, so 16 bytes
    // suffice. A negative port is not passed on, which leaves the port in the result at 0.
    std::snprintf(service, sizeof service, "%i", port);
    addrinfo *result = nullptr;
    if (::getaddrinfo(host, port >= 0 ? service : nullptr, &hints, &result) != 0 || !result)
        return ZUVPLUGIN_INVALID_HOSTNAME_ERR;
    // Takes the first address when the host has several; the others are not tried.
    std::memcpy(out, result->ai_addr, sizeof *out);
    ::freeaddrinfo(result);
    return ZUVPLUGIN_NOERR;
}

// A new record with an open system socket of the given kind.
ZUVErr createRecord(ZUVCSSocket **out, int32_t kind, uint32_t options) {
    *out = nullptr;
    // Counts on zeroed memory: the fields not set here, such as m_bound, m_host and m_lastError,
    // must start at zero for bind and free to work.
    auto *s = static_cast<ZUVCSSocket *>(xpl_zeromalloc(sizeof(ZUVCSSocket)));
    if (!s) return ZUVPLUGIN_MEMALLOC_ERR;
    s->m_kind = kind;
    s->m_options = options;
    s->m_address.sin_family = AF_INET;
    // Every kind other than stream opens a datagram socket.
    int fd = openDescriptor(isIPv6(s), kind == ZUVCS_SOCKET_STREAM ? SOCK_STREAM : SOCK_DGRAM);
    // The record goes away with the failure, so the system's error number is not kept for the
    // caller.
    if (fd < 0) {
        xpl_free(s);
        return ZUVPLUGIN_SOCKET_ERR;
    }
    s->m_descriptor = fd;
    *out = s;
    return ZUVPLUGIN_NOERR;
}

// Frees a half-made socket and hands the failure on.
ZUVErr abandon(ZUVCSSocket **out, ZUVErr code) {
    // Free also closes the descriptor and releases the host text. Its own result is dropped in
    // favour of the failure that led here, and the caller is left with null instead of a dead
    // pointer.
    zuvCSSocket_free(*out);
    *out = nullptr;
    return code;
}

// Folds a non-zero flag to 1, so 5 is sent as 1, in the int that the system expects for on/off
// options.
ZUVErr setFlag(ZUVCSSocket *s, int level, int option, int32_t flag) {
    int value = flag ? 1 : 0;
    return zuvCSSocket_setOption(s, level, option, &value, sizeof value);
}

// The output is set to 0 before the query, so a failed call never leaves an old value behind.
// Systems may answer with a non-zero value other than 1, which is folded to 1.
ZUVErr getFlag(ZUVCSSocket *s, int level, int option, uint8_t *outFlag) {
    if (!outFlag) return ZUVPLUGIN_PARAM_ERR;
    *outFlag = 0;
    int value = 0;
    uint32_t length = sizeof value;
    ZUVErr err = zuvCSSocket_getOption(s, level, option, &value, &length);
    if (err == ZUVPLUGIN_NOERR) *outFlag = value ? 1 : 0;
    return err;
}

// Works like getFlag but passes the number on unfolded. A null socket is caught by
// zuvCSSocket_getOption, after out has been set to 0.
ZUVErr getInt(ZUVCSSocket *s, int level, int option, int32_t *out) {
    if (!out) return ZUVPLUGIN_PARAM_ERR;
    *out = 0;
    int value = 0;
    uint32_t length = sizeof value;
    ZUVErr err = zuvCSSocket_getOption(s, level, option, &value, &length);
    if (err == ZUVPLUGIN_NOERR) *out = value;
    return err;
}

ZUVErr setInt(ZUVCSSocket *s, int level, int option, int32_t value) {
    int v = value;
    return zuvCSSocket_setOption(s, level, option, &v, sizeof v);
}

// Seconds and microseconds are two parts of one time: 1.5 seconds comes back as 1 and 500000. Both
// at 0 means that no limit is set.
ZUVErr getTime(ZUVCSSocket *s, int option, int32_t *outSeconds, int32_t *outMicroseconds) {
    if (!outSeconds || !outMicroseconds) return ZUVPLUGIN_PARAM_ERR;
    *outSeconds = 0;
    *outMicroseconds = 0;
    timeval tv{};
    uint32_t length = sizeof tv;
    ZUVErr err = zuvCSSocket_getOption(s, SOL_SOCKET, option, &tv, &length);
    if (err == ZUVPLUGIN_NOERR) {
        *outSeconds = int32_t(tv.tv_sec);
        *outMicroseconds = int32_t(tv.tv_usec);
    }
    return err;
}

// A microsecond part of a full second or more is refused by the system and comes back as a socket
// error.
ZUVErr setTime(ZUVCSSocket *s, int option, int32_t seconds, int32_t microseconds) {
    timeval tv{};
    tv.tv_sec = seconds;
    tv.tv_usec = microseconds;
    return zuvCSSocket_setOption(s, SOL_SOCKET, option, &tv, sizeof tv);
}

// The group is in network byte order. INADDR_ANY leaves the choice of interface to the system, and
// since joining and leaving share this code, both name the same pair.
ZUVErr membership(ZUVCSSocket *s, uint32_t group, int option) {
    if (!s) return ZUVPLUGIN_PARAM_ERR;
    ip_mreq request{};
    request.imr_multiaddr.s_addr = group;
    request.imr_interface.s_addr = htonl(INADDR_ANY);
    return zuvCSSocket_setOption(s, IPPROTO_IP, option, &request, sizeof request);
}

// One poll without waiting; the status for the events asked for.
ZUVErr testReady(ZUVCSSocket *s, short events, ZUVErr notReady) {
    // With a timeout of 0 the poll returns at once. The caller supplies the status for "not
    // ready", which lets testAlive treat the lack of an event as success.
    if (!s) return ZUVPLUGIN_PARAM_ERR;
    pollfd p{};
    p.fd = loadDescriptor(s);
    if (p.fd == 0) return ZUVPLUGIN_SOCKET_CLOSED_ERR;
    p.events = events;
    int n = ::poll(&p, 1, 0);
    if (n < 0) return fail(s, ZUVPLUGIN_SOCKET_ERR);
    if (n == 0) return notReady;
    if (n != 1) return ZUVPLUGIN_UNKNOWN_ERR;
    // Trouble is tested before readiness, so a socket that hung up counts as closed even if input
    // is waiting. The system reports the first three unasked, but POLLRDHUP only when events
    // contains it, as in testAlive.
    if (p.revents & (POLLNVAL | POLLHUP | POLLERR | POLLRDHUP)) return ZUVPLUGIN_SOCKET_CLOSED_ERR;
    return (p.revents & events) ? ZUVPLUGIN_NOERR : notReady;
}

// EAGAIN becomes a timeout in both of its cases: a send timeout that ran out, and a non-blocking
// socket whose send buffer is full.
ZUVErr translateSendError(ZUVCSSocket *s) {
    int error = errno;
    if (error == EBADF || error == EPIPE) return fail(s, ZUVPLUGIN_SOCKET_CLOSED_ERR, error);
    if (error == EAGAIN || error == EWOULDBLOCK) return fail(s, ZUVPLUGIN_TIMEOUT_ERR, error);
    return fail(s, ZUVPLUGIN_SOCKET_ERR, error);
}

// If the flags cannot be read, the answer is false, so the caller takes the non-blocking path.
bool descriptorBlocks(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && !(flags & O_NONBLOCK);
}

// The receive errors shared by receive and receiveFrom, for a failed call.
ZUVErr translateReceiveError(ZUVCSSocket *s, int fd, bool *printable) {
    // Saved at once because the fcntl in descriptorBlocks can change errno.
    int error = errno;
    *printable = false;
    if (error == EAGAIN || error == EWOULDBLOCK) {
        // The system gives the same error for two events, told apart by the mode: on a blocking
        // descriptor the receive timeout ran out, on a non-blocking one there is simply nothing to
        // read yet. The second leaves the last error untouched.
        if (descriptorBlocks(fd)) return fail(s, ZUVPLUGIN_TIMEOUT_ERR, error);
        return ZUVPLUGIN_NO_DATA; // callers decide what a non-blocking "nothing" answers
    }
    *printable = true;
    if (error == EBADF || error == EPIPE) return fail(s, ZUVPLUGIN_SOCKET_CLOSED_ERR, error);
    if (error == ECONNRESET) return fail(s, ZUVPLUGIN_CONNECTION_TERMINATED_ERR, error);
    return fail(s, ZUVPLUGIN_SOCKET_ERR, error);
}

using Clock = std::chrono::steady_clock;

// Never returns a negative number, since poll would take that as waiting without end. Fractions
// are cut, so 0.9 ms left counts as 0.
int remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// How long a draining close may take: the socket's linger time when it has
// one, otherwise a few seconds.
Clock::time_point drainDeadline(int fd) {
    // Examples: linger on with 5 seconds allows 5000 ms, linger on with 0 makes the deadline now,
    // and linger off allows 3000 ms.
    linger l{};
    socklen_t length = sizeof l;
    int ms = kDrainWithoutLingerMs;
    if (::getsockopt(fd, SOL_SOCKET, SO_LINGER, &l, &length) == 0 && l.l_onoff && l.l_linger >= 0)
        ms = l.l_linger * 1000;
    return Clock::now() + std::chrono::milliseconds(ms);
}

// Reads and discards what the peer still sends until it closes, fails or the
// deadline passes.
void drainIncoming(int fd, Clock::time_point deadline) {
    // The content is thrown away, so the size of the chunk affects only the number of calls.
    char chunk[32];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // One deadline covers the whole loop: a peer that keeps sending cannot extend it by more
        // than one round.
        if (::poll(&p, 1, remainingMs(deadline)) <= 0) return;
        // MSG_DONTWAIT guards against readiness that has gone by the time of the call; a blocking
        // receive would ignore the deadline.
        ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n <= 0 && !(n < 0 && errno == EINTR)) return;
    }
}

// Writes single zero bytes until a send fails (the peer has gone) or the
// deadline passes.
void probeUntilGone(int fd, Clock::time_point deadline) {
    const char zero = 0;
    for (;;) {
        // MSG_NOSIGNAL turns the expected failure, a peer that has gone, into an error return
        // rather than a SIGPIPE that ends the process.
        ssize_t n = ::send(fd, &zero, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == 1) {
            if (remainingMs(deadline) == 0) return;
            continue;
        }
        if (errno == EINTR) continue;
        // A full send buffer is the one failure besides an interrupt that does not prove the peer
        // gone. The poll then waits for room, for an error or hang-up, or for the deadline.
        if (errno != EAGAIN && errno != EWOULDBLOCK) return;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, remainingMs(deadline)) <= 0 || (p.revents & (POLLERR | POLLHUP))) return;
    }
}

} // namespace

// ---- addresses -------------------------------------------------------------

ZUVErr zuvCS_createSockAddr(ZUVCSSockAddr **outAddress, const char *host, int32_t port) {
    // On success the caller owns the address and returns it with zuvCS_freeSockAddr. On a failed
    // lookup it is freed here and the output is null. The datagram kind only narrows the lookup;
    // the address serves any kind of socket.
    if (!outAddress) return ZUVPLUGIN_PARAM_ERR;
    *outAddress = static_cast<ZUVCSSockAddr *>(xpl_zeromalloc(sizeof(ZUVCSSockAddr)));
    if (!*outAddress) return ZUVPLUGIN_MEMALLOC_ERR;
    ZUVErr err = resolve(host, port, ZUVCS_SOCKET_DATAGRAM, *outAddress);
    if (err != ZUVPLUGIN_NOERR) {
        xpl_free(*outAddress);
        *outAddress = nullptr;
    }
    return err;
}

ZUVErr zuvCS_freeSockAddr(ZUVCSSockAddr *address) {
    if (!address) return ZUVPLUGIN_PARAM_ERR;
    xpl_free(address);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCS_sockAddrToString(const ZUVCSSockAddr *address, char *buffer, uint32_t bufferSize) {
    if (!address || !buffer) return ZUVPLUGIN_PARAM_ERR;
    if (bufferSize < 16) return ZUVPLUGIN_BUFFER_TOO_SMALL_ERR;
    // Network byte order puts the first number at the lowest address, so the bytes can be printed
    // as they lie: C0 00 02 01 gives 192.0.2.1. For an IPv6 peer without an IPv4 form the result
    // is 0.0.0.0.
    const auto *b = reinterpret_cast<const uint8_t *>(&address->sin_addr);
    std::snprintf(buffer, bufferSize, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return ZUVPLUGIN_NOERR;
}

// ---- creation --------------------------------------------------------------

ZUVErr zuvCSSocket_createClient(ZUVCSSocket **outSocket, const char *host, int32_t port, uint32_t options) {
    // -1 connects without a limit of its own, and 0 leaves the receive timeout unset.
    return zuvCSSocket_createClientWithTimeouts(outSocket, host, port, options, -1, 0);
}

ZUVErr zuvCSSocket_createClientWithTimeouts(ZUVCSSocket **outSocket, const char *host, int32_t port,
                                            uint32_t options, int32_t connectMs, int32_t receiveMs) {
    // Creates, resolves, connects and then sets the receive timeout. Once the record exists, each
    // failing step goes through abandon, so the caller gets either a connected socket or null.
    if (!outSocket || !host || receiveMs < 0) return ZUVPLUGIN_PARAM_ERR;
    ZUVErr err = createRecord(outSocket, ZUVCS_SOCKET_STREAM, options);
    if (err != ZUVPLUGIN_NOERR) return err;
    ZUVCSSocket *s = *outSocket;
    s->m_port = port;
    s->m_address.sin_port = htons(uint16_t(port));
    s->m_host = xpl_strdup(host);
    if (!s->m_host) return abandon(outSocket, ZUVPLUGIN_MEMALLOC_ERR);
    err = resolve(host, port, ZUVCS_SOCKET_STREAM, &s->m_address);
    if (err != ZUVPLUGIN_NOERR) return abandon(outSocket, err);
    err = zuvCSSocket_connectWithTimeout(s, connectMs);
    // 2500 ms is split into 2 seconds and 500 * 1000 = 500000 microseconds. With 0 the step is
    // skipped and receives wait without limit.
    if (err == ZUVPLUGIN_NOERR && receiveMs > 0)
        err = zuvCSSocket_setRecvTimeout(s, receiveMs / 1000, (receiveMs % 1000) * 1000);
    if (err != ZUVPLUGIN_NOERR) return abandon(outSocket, err);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSSocket_createServer(ZUVCSSocket **outSocket, int32_t port, int32_t maxPendingConnections,
                                uint32_t options) {
    if (!outSocket) return ZUVPLUGIN_PARAM_ERR;
    ZUVErr err = createRecord(outSocket, ZUVCS_SOCKET_STREAM, options);
    if (err != ZUVPLUGIN_NOERR) return err;
    ZUVCSSocket *s = *outSocket;
    // Port 0 asks the system to choose one; zuvCSSocket_bind then writes the real number back to
    // m_port.
    s->m_port = port;
    s->m_address.sin_port = htons(uint16_t(port));
    s->m_address.sin_addr = htonl(INADDR_ANY);
    s->m_maxPendingConnections = maxPendingConnections;
    // Address reuse affects only a later bind, so it has to be set before the bind below.
    if (options & ZUVCS_SOCKET_OPT_REUSE_ADDRESS) {
        err = zuvCSSocket_setReuseAddress(s, 1);
        if (err != ZUVPLUGIN_NOERR) return abandon(outSocket, err);
    }
    // Without this option the server is neither bound nor listening yet; the first
    // zuvCSSocket_accept does both.
    if (options & ZUVCS_SOCKET_OPT_BIND_NOW) {
        err = zuvCSSocket_bind(s);
        if (err != ZUVPLUGIN_NOERR) return abandon(outSocket, err);
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSSocket_createDatagramSender(ZUVCSSocket **outSocket, uint32_t options) {
    if (!outSocket) return ZUVPLUGIN_PARAM_ERR;
    return createRecord(outSocket, ZUVCS_SOCKET_DATAGRAM, options);
}

// The socket is bound on return and can receive at once. Any failure after creation, including a
// port in use, frees it and leaves null.
ZUVErr zuvCSSocket_createDatagramReceiver(ZUVCSSocket **outSocket, uint32_t options, const ZUVCSSockAddr *address) {
    if (!outSocket || !address) return ZUVPLUGIN_PARAM_ERR;
    ZUVErr err = createRecord(outSocket, ZUVCS_SOCKET_DATAGRAM, options);
    if (err != ZUVPLUGIN_NOERR) return err;
    if (options & ZUVCS_SOCKET_OPT_REUSE_ADDRESS) {
        err = zuvCSSocket_setReuseAddress(*outSocket, 1);
        if (err != ZUVPLUGIN_NOERR) return abandon(outSocket, err);
    }
    err = zuvCSSocket_bindToAddress(*outSocket, address);
    if (err != ZUVPLUGIN_NOERR) return abandon(outSocket, err);
    return ZUVPLUGIN_NOERR;
}

// A null outSocket is caught by zuvCSSocket_createDatagramSender. The time to live limits how many
// routers a datagram may pass; 1 keeps it on the local network.
ZUVErr zuvCSSocket_createMulticastDatagramSender(ZUVCSSocket **outSocket, uint8_t timeToLive, uint32_t options) {
    ZUVErr err = zuvCSSocket_createDatagramSender(outSocket, options);
    if (err != ZUVPLUGIN_NOERR) return err;
    (*outSocket)->m_kind = ZUVCS_SOCKET_MULTICAST;
    err = zuvCSSocket_setMulticastTTL(*outSocket, timeToLive);
    if (err != ZUVPLUGIN_NOERR) return abandon(outSocket, err);
    return ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSSocket_createMulticastDatagramReceiver(ZUVCSSocket **outSocket, uint32_t options,
                                                   const ZUVCSSockAddr *groupAddress) {
    if (!outSocket || !groupAddress) return ZUVPLUGIN_PARAM_ERR;
    *outSocket = nullptr;
    // The address is in network byte order, so its first byte in memory is the leading number.
    const uint8_t firstOctet = reinterpret_cast<const uint8_t *>(&groupAddress->sin_addr)[0];
    if (!(options & ZUVCS_SOCKET_OPT_IPV6) && (firstOctet < 224 || firstOctet > 239))
        return ZUVPLUGIN_INVALID_MULTICAST_ADDR_ERR;
    // The socket is bound to the group address itself, not to the wildcard, so datagrams sent to
    // other addresses on the same port are not delivered to it.
    ZUVErr err = zuvCSSocket_createDatagramReceiver(outSocket, options, groupAddress);
    if (err != ZUVPLUGIN_NOERR) return err;
    ZUVCSSocket *s = *outSocket;
    s->m_kind = ZUVCS_SOCKET_MULTICAST;
    err = zuvCSSocket_addIPMembership(s, groupAddress->sin_addr);
    if (err != ZUVPLUGIN_NOERR) return abandon(outSocket, err);
    // Noted only after the join has succeeded, because close leaves the group named here. If the
    // join fails, the field is still 0 and abandon has no group to leave.
    s->m_multicastGroup = groupAddress->sin_addr;
    return ZUVPLUGIN_NOERR;
}

// ---- connection set-up -----------------------------------------------------

ZUVErr zuvCSSocket_bind(ZUVCSSocket *socket) {
    // Binds to the address stored in the record and, for a stream socket, starts listening as
    // well.
    if (!socket) return ZUVPLUGIN_PARAM_ERR;
    if (socket->m_bound) return ZUVPLUGIN_BIND_ERR;
    int fd = loadDescriptor(socket);
    if (fd == 0) return ZUVPLUGIN_SOCKET_CLOSED_ERR;
    SystemAddress a = toSystem(socket, socket->m_address);
    if (::bind(fd, a.get(), a.length) != 0) return fail(socket, ZUVPLUGIN_BIND_ERR);
    // The system picked a port, so it is read back. The record then holds it twice: m_address in
    // network byte order, m_port in host byte order.
    if (socket->m_port == 0) {
        sockaddr_storage chosen{};
        socklen_t length = sizeof chosen;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&chosen), &length) != 0)
            return fail(socket, ZUVPLUGIN_SOCKET_ERR);
        fromSystem(chosen, &socket->m_address, nullptr, 0);
        socket->m_port = ntohs(socket->m_address.sin_port);
    }
    if (socket->m_kind == ZUVCS_SOCKET_STREAM) {
        ZUVErr err = zuvCSSocket_setMaxPendingConnections(socket, socket->m_maxPendingConnections);
        // The caller sees a plain socket error, while the last error keeps the number that the
        // listen call left.
        if (err != ZUVPLUGIN_NOERR) return ZUVPLUGIN_SOCKET_ERR;
    }
    // Set after listening has succeeded, since zuvCSSocket_accept skips the whole set-up when it
    // finds this flag.
    socket->m_bound = 1;
    return succeed(socket);
}

ZUVErr zuvCSSocket_bindToAddress(ZUVCSSocket *socket, const ZUVCSSockAddr *address) {
    if (!socket || !address) return ZUVPLUGIN_PARAM_ERR;
    // Stream sockets must go through zuvCSSocket_bind, which also makes them listen.
    if (socket->m_kind == ZUVCS_SOCKET_STREAM) return ZUVPLUGIN_INVALID_SOCKET_TYPE_ERR;
    if (socket->m_bound) return ZUVPLUGIN_BIND_ERR;
    int fd = loadDescriptor(socket);
    if (fd == 0) return ZUVPLUGIN_SOCKET_CLOSED_ERR;
    SystemAddress a = toSystem(socket, *address);
    if (::bind(fd, a.get(), a.length) != 0) return fail(socket, ZUVPLUGIN_BIND_ERR);
    // Keep the local address; a port the system chose is read back.
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    socket->m_address = *address;
    // Only the port is taken from the answer; the address stays as the caller gave it. If the
    // query fails, the bind still counts and the given port is kept.
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) == 0) {
        ZUVCSSockAddr chosen;
        fromSystem(local, &chosen, nullptr, 0);
        socket->m_address.sin_port = chosen.sin_port;
    }
    socket->m_port = ntohs(socket->m_address.sin_port);
    return succeed(socket);
}

ZUVErr zuvCSSocket_connect(ZUVCSSocket *socket) {
    // The target is m_address, so it must be filled in first, as the client creators do through
    // resolve. Without a timeout the system decides how long to wait.
    if (!socket) return ZUVPLUGIN_PARAM_ERR;
    int fd = loadDescriptor(socket);
    if (fd == 0) return ZUVPLUGIN_SOCKET_CLOSED_ERR;
    SystemAddress a = toSystem(socket, socket->m_address);
    int rc;
    do {
        rc = ::connect(fd, a.get(), a.length);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return fail(socket, ZUVPLUGIN_CONNECT_ERR);
    return succeed(socket);
}

ZUVErr zuvCSSocket_connectWithTimeout(ZUVCSSocket *socket, int32_t timeoutMs) {
    // The limit works by making the socket non-blocking, starting the connection, waiting for it
    // with poll, and then restoring the flags. A timeout of 0 looks just once.
    if (timeoutMs < 0) return zuvCSSocket_connect(socket);
    if (!socket) return ZUVPLUGIN_PARAM_ERR;
    int fd = loadDescriptor(socket);
    if (fd == 0) return ZUVPLUGIN_SOCKET_CLOSED_ERR;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return fail(socket, ZUVPLUGIN_SOCKET_ERR);
    // No return may come between here and the fcntl that restores the flags, or the socket would
    // stay non-blocking. Results are therefore collected in error and judged afterwards.
    SystemAddress a = toSystem(socket, socket->m_address);
    int rc;
    do {
        rc = ::connect(fd, a.get(), a.length);
    } while (rc != 0 && errno == EINTR);
    int error = rc == 0 ? 0 : errno;
    // The normal answer of a non-blocking connect that is under way. Success at once gives 0, and
    // any other error skips the wait.
    if (error == EINPROGRESS) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        pollfd p{fd, POLLOUT, 0};
        int n;
        do {
            // The deadline is fixed before the loop, so an interrupt does not restart the time: of
            // 1000 ms, a signal after 400 ms leaves 600.
            n = ::poll(&p, 1, remainingMs(deadline));
        } while (n < 0 && errno == EINTR);
        if (n == 0) error = ETIMEDOUT;
        else if (n < 0) error = errno;
        else {
            // Being writable shows only that the attempt has ended. SO_ERROR tells how: 0 for
            // connected, otherwise the reason, such as a refusal.
            socklen_t length = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        }
    }
    ::fcntl(fd, F_SETFL, flags);
    // Covers both the limit given here and a timeout reported by the system. The system may still
    // be trying to connect at this point; the client creator ends that by closing the socket.
    if (error == ETIMEDOUT) return fail(socket, ZUVPLUGIN_TIMEOUT_ERR, error);
    if (error != 0) return fail(socket, ZUVPLUGIN_CONNECT_ERR, error);
    return succeed(socket);
}

ZUVErr zuvCSSocket_setMaxPendingConnections(ZUVCSSocket *socket, int32_t maxPendingConnections) {
    if (!socket) return ZUVPLUGIN_PARAM_ERR;
    int fd = loadDescriptor(socket);
    if (fd == 0) return ZUVPLUGIN_SOCKET_CLOSED_ERR;
    // Besides storing the number this calls listen, so it turns a bound stream socket into a
    // listening one. Calling it again later changes the length of the queue.
    socket->m_maxPendingConnections = maxPendingConnections;
    if (::listen(fd, maxPendingConnections) != 0) return failOption(socket);
    return succeed(socket);
}

ZUVErr zuvCSSocket_accept(ZUVCSSocket *server, int32_t timeout, ZUVCSSocket **outClient) {
    // A negative timeout waits in the accept call itself, 0 tests once, and a positive one is in
    // milliseconds. After the parameter check outClient is null unless a client was accepted.
    if (!server || !outClient) return ZUVPLUGIN_PARAM_ERR;
    *outClient = nullptr;
    if (!server->m_bound) {
        ZUVErr err = zuvCSSocket_bind(server);
        if (err != ZUVPLUGIN_NOERR) return err;
    }
    int fd = loadDescriptor(server);
    if (fd == 0) return ZUVPLUGIN_SOCKET_CLOSED_ERR;
    if (timeout >= 0) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            int n = ::poll(&p, 1, remainingMs(deadline));
            if (n > 0) break;
            // Running out of time is an ordinary outcome and leaves the server's last error alone.
            if (n == 0) return ZUVPLUGIN_TIMEOUT_ERR;
            if (errno != EINTR) return fail(server, ZUVPLUGIN_SOCKET_ERR);
        }
    }
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    int client;
    do {
        // The new descriptor does not inherit close-on-exec from the server, so it is asked for
        // here.
        client = ::accept4(fd, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_CLOEXEC);
    } while (client < 0 && errno == EINTR);
    if (client < 0) {
        std::printf("%s error %i in accept, returning ZUVPLUGIN_ACCEPT_ERR\n", "zuvCSSocket_accept", errno);
        return fail(server, ZUVPLUGIN_ACCEPT_ERR);
    }
    auto *s = static_cast<ZUVCSSocket *>(xpl_zeromalloc(sizeof(ZUVCSSocket)));
    if (!s) {
        ::close(client);
        return ZUVPLUGIN_MEMALLOC_ERR;
    }
    s->m_descriptor = client;
    s->m_kind = ZUVCS_SOCKET_STREAM;
    // Only the address family carries over. Draining on close and ending on EOT stay off for
    // accepted sockets, whatever the server was created with.
    s->m_options = server->m_options & ZUVCS_SOCKET_OPT_IPV6;
    char host[INET6_ADDRSTRLEN] = "";
    fromSystem(peer, &s->m_address, host, sizeof host);
    s->m_port = ntohs(s->m_address.sin_port);
    // Holds the peer's numeric address, not a looked-up name. It keeps the full IPv6 text even
    // when m_address has no room for that address.
    s->m_host = host[0] ? xpl_strdup(host) : nullptr;
    if (!s->m_host) {
        // Free closes the client's descriptor too, so the connection ends. A failed copy of the
        // text also comes back as an invalid host name.
        zuvCSSocket_free(s);
        return ZUVPLUGIN_INVALID_HOSTNAME_ERR;
    }
    *outClient = s;
    // The success is noted on the server's record, as the failures above are.
    return succeed(server);
}

// The group is not stored in m_multicastGroup, so close does not leave it by name; the system
// drops it with the descriptor.
ZUVErr zuvCSSocket_addIPMembership(ZUVCSSocket *socket, uint32_t groupAddress) {
    return membership(socket, groupAddress, IP_ADD_MEMBERSHIP);
}

ZUVErr zuvCSSocket_dropIPMembership(ZUVCSSocket *socket, uint32_t groupAddress) {
    return membership(socket, groupAddress, IP_DROP_MEMBERSHIP);
}

// ---- readiness tests -------------------------------------------------------

ZUVErr zuvCSSocket_testRead(ZUVCSSocket *socket) { return testReady(socket, POLLIN, ZUVPLUGIN_NO_DATA); }

// ZUVPLUGIN_NO_SPACE means that the send buffer has no room at the moment.
ZUVErr zuvCSSocket_testWrite(ZUVCSSocket *socket) { return testReady(socket, POLLOUT, ZUVPLUGIN_NO_SPACE); }

// A peer that closed its side shows as a read hang-up.
ZUVErr zuvCSSocket_testAlive(ZUVCSSocket *socket) { return testReady(socket, POLLRDHUP, ZUVPLUGIN_NOERR); }

// ---- data transfer ---------------------------------------------------------
// Every send asks the system not to raise SIGPIPE: a write to a peer that has
// gone returns an error instead of ending the process.

ZUVErr zuvCSSocket_send(ZUVCSSocket *socket, const void *bytes, uint32_t length, int32_t *outCount) {
    // A null pointer is allowed together with a length of 0.
    if (!socket || (!bytes && length)) return ZUVPLUGIN_PARAM_ERR;
    DescriptorUse use(socket);
    const int fd = use.fd();
    if (fd == 0) return ZUVPLUGIN_SOCKET_CLOSED_ERR;
    ssize_t n = ::send(fd, bytes, length, MSG_NOSIGNAL);
    // A successful send can take fewer bytes than asked: if 1000 were given and outCount is 600,
    // the caller must send the last 400 itself. On a failed send the count is -1.
    if (outCount) *outCount = int32_t(n);
    if (n < 0) return translateSendError(socket);
    return succeed(socket);
}

ZUVErr zuvCSSocket_sendTo(ZUVCSSocket *socket, const ZUVCSSockAddr *destination, const void *bytes, uint32_t length,
                          int32_t *outCount) {
    if (!socket || !destination || (!bytes && length)) return ZUVPLUGIN_PARAM_ERR;
    DescriptorUse use(socket);
    const int fd = use.fd();
    if (fd == 0) return ZUVPLUGIN_SOCKET_CLOSED_ERR;
    // The destination is converted for this socket's family, so the same IPv4 record works on an
    // IPv6 socket.
    SystemAddress a = toSystem(socket, *destination);
    ssize_t n = ::sendto(fd, bytes, length, MSG_NOSIGNAL, a.get(), a.length);
    if (outCount) *outCount = int32_t(n);
    if (n < 0) return translateSendError(socket);
    return succeed(socket);
}

ZUVErr zuvCSSocket_receive(ZUVCSSocket *socket, void *buffer, uint32_t size, int32_t clear, int32_t *outCount) {
    // A size of 0 is refused because the resulting count of 0 would look like the end of the
    // connection.
    if (!socket || !buffer || size == 0) return ZUVPLUGIN_PARAM_ERR;
    DescriptorUse use(socket);
    const int fd = use.fd();
    if (fd == 0) return ZUVPLUGIN_SOCKET_CLOSED_ERR;
    // Only the value 1 clears the buffer; other non-zero values do not. The clearing covers the
    // whole size, so bytes after the received ones read as 0.
    if (clear == 1) std::memset(buffer, 0, size);
    ssize_t n = ::recv(fd, buffer, size, 0);
    if (n > 0) {
        if (outCount) *outCount = int32_t(n);
        const uint8_t first = *static_cast<const uint8_t *>(buffer);
        // With this option a chunk whose first byte is 4 (EOT) ends the connection for the caller.
        // Later bytes are not checked. The data and the count are already delivered, and the
        // socket itself stays open.
        if ((socket->m_options & ZUVCS_SOCKET_OPT_EOT_ENDS) && first == 0x04) {
            std::printf("EOT!: %i %x\n", int(socket->m_options), first);
            return ZUVPLUGIN_CONNECTION_TERMINATED_ERR;
        }
        return succeed(socket);
    }
    // On a stream, 0 bytes means that the peer has finished sending. The last error is left alone,
    // as this is not a failure.
    if (n == 0) {
        if (outCount) *outCount = 0;
        return ZUVPLUGIN_CONNECTION_TERMINATED_ERR;
    }
    // An interrupt is reported as success with a count of 0, so callers must read that pair as
    // "nothing yet, try again".
    if (errno == EINTR) {
        std::printf("Interrupt, recv with 0 bytes\n");
        if (outCount) *outCount = 0;
        return ZUVPLUGIN_NOERR;
    }
    // Kept for the message below, since the translation makes calls of its own that can change
    // errno.
    const int error = errno;
    bool printable = false;
    ZUVErr err = translateReceiveError(socket, fd, &printable);
    if (printable) {
        std::printf("recv error: %i\n", error);
        if (outCount) *outCount = -1;
        return err;
    }
    // Two quiet outcomes share a count of 0: a receive timeout returns its timeout status, while
    // an empty non-blocking socket returns success. Real errors were answered above with -1.
    if (outCount) *outCount = 0;
    return err == ZUVPLUGIN_NO_DATA ? ZUVPLUGIN_NOERR : err;
}

ZUVErr zuvCSSocket_receiveFrom(ZUVCSSocket *socket, void *buffer, uint32_t size, int32_t clear, int32_t *outCount,
                               ZUVCSSockAddr *outSender, uint32_t *outSenderLength) {
    if (!socket || !buffer || size == 0) return ZUVPLUGIN_PARAM_ERR;
    DescriptorUse use(socket);
    const int fd = use.fd();
    if (fd == 0) return ZUVPLUGIN_SOCKET_CLOSED_ERR;
    if (clear == 1) std::memset(buffer, 0, size);
    sockaddr_storage sender{};
    socklen_t length = sizeof sender;
    ssize_t n = ::recvfrom(fd, buffer, size, 0, reinterpret_cast<sockaddr *>(&sender), &length);
    // Unlike zuvCSSocket_receive, this passes the raw result on, so each failed call gives -1.
    // That includes an interrupt, which returns success: callers must look at the count as well.
    if (outCount) *outCount = int32_t(n);
    if (n >= 0) {
        if (outSender) fromSystem(sender, outSender, nullptr, 0);
        if (outSenderLength) *outSenderLength = sizeof(ZUVCSSockAddr);
        // An empty datagram is a valid message, so 0 bytes ends the connection only on a stream.
        return n == 0 && socket->m_kind == ZUVCS_SOCKET_STREAM ? ZUVPLUGIN_CONNECTION_TERMINATED_ERR
                                                                : succeed(socket);
    }
    if (errno == EINTR) return ZUVPLUGIN_NOERR;
    bool printable = false;
    // Passes ZUVPLUGIN_NO_DATA on for an empty non-blocking socket, where zuvCSSocket_receive
    // answers success.
    return translateReceiveError(socket, fd, &printable);
}

// ---- close and free --------------------------------------------------------

ZUVErr zuvCSSocket_close(ZUVCSSocket *socket) {
    if (!socket) return ZUVPLUGIN_PARAM_ERR;
    setLastError(socket, 0);
    // Must come before the descriptor is taken, because leaving the group needs it. A failure to
    // leave does not matter for the close, so its error is wiped.
    if (socket->m_kind == ZUVCS_SOCKET_MULTICAST && socket->m_multicastGroup) {
        (void)zuvCSSocket_dropIPMembership(socket, socket->m_multicastGroup);
        setLastError(socket, 0);
    }
    // From here on new calls find the socket closed. A repeated close gets 0, skips the rest and
    // succeeds.
    const int fd = takeDescriptor(socket);
    if (fd != 0) {
        const bool drain = (socket->m_options & ZUVCS_SOCKET_OPT_DRAIN_ON_CLOSE) != 0;
        pollfd p{fd, POLLIN | POLLOUT, 0};
        ::poll(&p, 1, 0);
        // The poll does not wait; it only shows whether input is pending and whether the
        // connection is already down, which decides how to end it.
        const bool hungUp = (p.revents & (POLLHUP | POLLNVAL)) != 0;
        if ((p.revents & POLLIN) && !hungUp) {
            // Tells the peer that no more data will come, while its own data can still be read.
            if (::shutdown(fd, SHUT_WR) != 0) {
                if (errno == EBADF) return fail(socket, ZUVPLUGIN_SOCKET_CLOSED_ERR);
                // Sockets without a connection, such as datagram sockets, give ENOTCONN as a
                // matter of course, so it is not kept.
                if (errno != ENOTCONN) setLastError(socket, errno);
            }
            // Closing a TCP socket with unread input makes the system send a reset, which can cost
            // the peer data still on its way. Reading the input first lowers that risk, within the
            // deadline.
            if (drain) drainIncoming(fd, drainDeadline(fd));
        } else if (drain && socket->m_kind == ZUVCS_SOCKET_STREAM) {
            // With no input pending, writing is the way left to notice that the peer has gone.
            // Datagram sockets are left out.
            probeUntilGone(fd, drainDeadline(fd));
        }
        // Closing a descriptor does not wake a thread blocked in receive on
        // it; shutting the connection down does.
        ::shutdown(fd, SHUT_RDWR);
        // The first error wins: a failed close is noted only when no earlier step has left one.
        if (DescriptorUse::closeWhenUnused(socket, fd) != 0 && lastError(socket) == 0) setLastError(socket, errno);
    }
    return lastError(socket) ? ZUVPLUGIN_SOCKET_ERR : ZUVPLUGIN_NOERR;
}

ZUVErr zuvCSSocket_free(ZUVCSSocket *socket) {
    if (!socket) return ZUVPLUGIN_PARAM_ERR;
    // Close needs the record, so it comes before the two frees. The record is freed whatever close
    // returns, so the pointer is dead even when an error comes back.
    ZUVErr err = zuvCSSocket_close(socket);
    xpl_free(socket->m_host);
    xpl_free(socket);
    // A socket that was already gone is what the caller wanted, so it counts as success.
    return err == ZUVPLUGIN_SOCKET_CLOSED_ERR ? ZUVPLUGIN_NOERR : err;
}

// ---- options ---------------------------------------------------------------

ZUVErr zuvCSSocket_getOption(ZUVCSSocket *socket, int32_t level, int32_t option, void *value, uint32_t *length) {
    if (!socket || !value || !length) return ZUVPLUGIN_PARAM_ERR;
    int fd = loadDescriptor(socket);
    if (fd == 0) return ZUVPLUGIN_SOCKET_CLOSED_ERR;
    // On entry length is the room in value, on return the size the system wrote; after a failure
    // it keeps the caller's number.
    socklen_t l = *length;
    if (::getsockopt(fd, level, option, value, &l) != 0) return failOption(socket);
    *length = l;
    return succeed(socket);
}

ZUVErr zuvCSSocket_setOption(ZUVCSSocket *socket, int32_t level, int32_t option, const void *value,
                             uint32_t length) {
    // The typed setters below end up here, so the checks for a null and a closed socket need not
    // be repeated in them.
    if (!socket || !value) return ZUVPLUGIN_PARAM_ERR;
    int fd = loadDescriptor(socket);
    if (fd == 0) return ZUVPLUGIN_SOCKET_CLOSED_ERR;
    if (::setsockopt(fd, level, option, value, length) != 0) return failOption(socket);
    return succeed(socket);
}

ZUVErr zuvCSSocket_getNoSigpipe(ZUVCSSocket *socket, uint8_t *outFlag) {
    if (!socket || !outFlag) return ZUVPLUGIN_PARAM_ERR;
    *outFlag = 0;
    int fd = loadDescriptor(socket);
    if (fd == 0) return ZUVPLUGIN_SOCKET_CLOSED_ERR;
    // There is no option to query: the sends in this code pass MSG_NOSIGNAL themselves, so the
    // answer is 1 for any open socket. The fcntl only checks that the descriptor is valid.
    if (::fcntl(fd, F_GETFD) < 0) return failOption(socket);
    *outFlag = 1;
    return succeed(socket);
}

// The flag is ignored, because suppression cannot be switched off. The call just reports whether
// the socket is open.
ZUVErr zuvCSSocket_setNoSigpipe(ZUVCSSocket *socket, int32_t) {
    uint8_t on;
    return zuvCSSocket_getNoSigpipe(socket, &on);
}

ZUVErr zuvCSSocket_getReuseAddress(ZUVCSSocket *socket, uint8_t *outFlag) {
    return getFlag(socket, SOL_SOCKET, SO_REUSEADDR, outFlag);
}
ZUVErr zuvCSSocket_setReuseAddress(ZUVCSSocket *socket, int32_t flag) {
    return setFlag(socket, SOL_SOCKET, SO_REUSEADDR, flag);
}
ZUVErr zuvCSSocket_getTCPNodelay(ZUVCSSocket *socket, uint8_t *outFlag) {
    return getFlag(socket, IPPROTO_TCP, TCP_NODELAY, outFlag);
}
// When on, small writes go out at once instead of being gathered into larger packets.
ZUVErr zuvCSSocket_setTCPNodelay(ZUVCSSocket *socket, int32_t flag) {
    return setFlag(socket, IPPROTO_TCP, TCP_NODELAY, flag);
}
ZUVErr zuvCSSocket_getMinRecvByteCount(ZUVCSSocket *socket, int32_t *outCount) {
    return getInt(socket, SOL_SOCKET, SO_RCVLOWAT, outCount);
}
// A blocking receive waits until this many bytes have arrived, unless it ends early through a
// timeout, an error or the end of the stream.
ZUVErr zuvCSSocket_setMinRecvByteCount(ZUVCSSocket *socket, int32_t count) {
    return setInt(socket, SOL_SOCKET, SO_RCVLOWAT, count);
}
ZUVErr zuvCSSocket_getRecvBufSize(ZUVCSSocket *socket, int32_t *outSize) {
    return getInt(socket, SOL_SOCKET, SO_RCVBUF, outSize);
}
// Linux doubles the value for its own bookkeeping, within system limits, so after setting 8192 the
// getter can report 16384.
ZUVErr zuvCSSocket_setRecvBufSize(ZUVCSSocket *socket, int32_t size) {
    return setInt(socket, SOL_SOCKET, SO_RCVBUF, size);
}
ZUVErr zuvCSSocket_getSendBufSize(ZUVCSSocket *socket, int32_t *outSize) {
    return getInt(socket, SOL_SOCKET, SO_SNDBUF, outSize);
}
// Doubled by Linux in the same way as the receive buffer, so the getter need not return the number
// set here.
ZUVErr zuvCSSocket_setSendBufSize(ZUVCSSocket *socket, int32_t size) {
    return setInt(socket, SOL_SOCKET, SO_SNDBUF, size);
}

ZUVErr zuvCSSocket_getRecvTimeout(ZUVCSSocket *socket, int32_t *outSeconds, int32_t *outMicroseconds) {
    return getTime(socket, SO_RCVTIMEO, outSeconds, outMicroseconds);
}
// Limits each blocking receive, which then ends with ZUVPLUGIN_TIMEOUT_ERR. Zero for both parts
// removes the limit. Whole seconds belong in seconds: 1500000 microseconds is refused, 1 and
// 500000 is accepted.
ZUVErr zuvCSSocket_setRecvTimeout(ZUVCSSocket *socket, int32_t seconds, int32_t microseconds) {
    if (!socket || microseconds >= 1000000) return ZUVPLUGIN_PARAM_ERR;
    return setTime(socket, SO_RCVTIMEO, seconds, microseconds);
}
ZUVErr zuvCSSocket_getSendTimeout(ZUVCSSocket *socket, int32_t *outSeconds, int32_t *outMicroseconds) {
    return getTime(socket, SO_SNDTIMEO, outSeconds, outMicroseconds);
}
// When the time runs out before any byte is taken, a send returns ZUVPLUGIN_TIMEOUT_ERR through
// translateSendError.
ZUVErr zuvCSSocket_setSendTimeout(ZUVCSSocket *socket, int32_t seconds, int32_t microseconds) {
    return setTime(socket, SO_SNDTIMEO, seconds, microseconds);
}

ZUVErr zuvCSSocket_getLinger(ZUVCSSocket *socket, int32_t *outOn, int32_t *outSeconds) {
    if (!outOn || !outSeconds) return ZUVPLUGIN_PARAM_ERR;
    *outOn = 0;
    *outSeconds = 0;
    linger l{};
    uint32_t length = sizeof l;
    ZUVErr err = zuvCSSocket_getOption(socket, SOL_SOCKET, SO_LINGER, &l, &length);
    if (err == ZUVPLUGIN_NOERR) {
        *outOn = l.l_onoff;
        *outSeconds = l.l_linger;
    }
    return err;
}
// The time has a second use here: drainDeadline reads it back as the limit for a draining close.
// On with 0 seconds leaves no time for draining.
ZUVErr zuvCSSocket_setLinger(ZUVCSSocket *socket, int32_t on, int32_t seconds) {
    linger l{};
    l.l_onoff = on;
    l.l_linger = seconds;
    return zuvCSSocket_setOption(socket, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

ZUVErr zuvCSSocket_getMulticastTTL(ZUVCSSocket *socket, uint8_t *outTTL) {
    if (!outTTL) return ZUVPLUGIN_PARAM_ERR;
    *outTTL = 0;
    // Passing a length of one byte makes the system write one byte, so nothing past outTTL is
    // touched.
    uint32_t length = sizeof *outTTL;
    return zuvCSSocket_getOption(socket, IPPROTO_IP, IP_MULTICAST_TTL, outTTL, &length);
}
ZUVErr zuvCSSocket_setMulticastTTL(ZUVCSSocket *socket, uint8_t ttl) {
    return zuvCSSocket_setOption(socket, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
}

// During zuvCSSocket_connectWithTimeout the flag is changed for a while, so another thread can
// read 0 here for a socket that normally blocks.
ZUVErr zuvCSSocket_getBlocking(ZUVCSSocket *socket, int32_t *outBlocking) {
    if (!socket || !outBlocking) return ZUVPLUGIN_PARAM_ERR;
    *outBlocking = 0;
    int fd = loadDescriptor(socket);
    if (fd == 0) return ZUVPLUGIN_SOCKET_CLOSED_ERR;
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return failOption(socket);
    *outBlocking = (flags & O_NONBLOCK) ? 0 : 1;
    return succeed(socket);
}

ZUVErr zuvCSSocket_setBlocking(ZUVCSSocket *socket, int32_t blocking) {
    if (!socket) return ZUVPLUGIN_PARAM_ERR;
    int fd = loadDescriptor(socket);
    if (fd == 0) return ZUVPLUGIN_SOCKET_CLOSED_ERR;
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return failOption(socket);
    const bool nonBlocking = (flags & O_NONBLOCK) != 0;
    // Both sides are true for non-blocking, so equality means the socket is already in the wanted
    // mode. With blocking 1 and the flag clear, false equals false and the second fcntl is saved.
    if (nonBlocking == (blocking == 0)) return succeed(socket);
    // Changes one bit and keeps the other status flags. In non-blocking mode an empty
    // zuvCSSocket_receive answers success with a count of 0 instead of waiting.
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    if (::fcntl(fd, F_SETFL, flags) != 0) return failOption(socket);
    return succeed(socket);
}
