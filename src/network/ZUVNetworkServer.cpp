/*
 * Listens on an IPv4 and an IPv6 socket, wraps the connections it takes in ZUVNetworkStream
 * objects and passes their events to one delegate. start() registers the sockets with the streams'
 * network thread, where acceptConnections() filters, limits and files new streams in streams_ and,
 * when limits apply, in pending_ until admitStream() or their end. Broadcasts go through fanOut(),
 * which holds lock_ while it writes; a stream ending in such a write takes lock_ again on the same
 * thread, so the lock has to be re-entrant. A service adds net service publishing on its own
 * thread, and a serializer moves the writes to one stream onto a queue.
 */
#include "network/ZUVNetworkServer.h"

#include "platform/base/RunLoop.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/discovery/ZUVNetService.h"
#include "platform/base/ZUVSocketStream.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

using zuv::RunLoop;
using zuv::RunLoopFdSource;
using zuv::SocketStreamPair;

namespace {

constexpr int kListenBacklog = 128;
// Connections taken from one listening socket per pass of the network thread,
// so that a burst of them cannot hold the streams' reads and writes.
constexpr int kAcceptsPerPass = 16;
// A listening socket that cannot accept for want of descriptors or memory
// rests this long before it tries again.
constexpr double kAcceptPause = 1.0;

// A steady clock, so that setting the system time neither shortens nor prolongs a login deadline;
// the value is useful only for differences.
double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The address's bytes without its port: the key of one peer.
std::string peerKey(const sockaddr_storage &peer) {
    // Four raw bytes for IPv4 and sixteen for IPv6, so keys of the two families cannot be equal.
    // Peers of another family share the empty key and are counted together.
    if (peer.ss_family == AF_INET) {
        const auto &four = reinterpret_cast<const sockaddr_in &>(peer);
        return std::string(reinterpret_cast<const char *>(&four.sin_addr), sizeof four.sin_addr);
    }
    if (peer.ss_family == AF_INET6) {
        const auto &six = reinterpret_cast<const sockaddr_in6 &>(peer);
        return std::string(reinterpret_cast<const char *>(&six.sin6_addr), sizeof six.sin6_addr);
    }
    return {};
}

std::string printablePeer(const sockaddr_storage &peer) {
    char text[INET6_ADDRSTRLEN] = "an unknown peer";
    if (peer.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(peer).sin_addr, text, sizeof text);
    else if (peer.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 &>(peer).sin6_addr, text, sizeof text);
    return text;
}
constexpr int kAcceptCallBack = 2; // the socket callback type of an accepted connection

struct ListenAddress {
    int family;
    sockaddr_storage address;
};

// The addresses to listen on for the setting: every interface, loopback, or one address.
std::vector<ListenAddress> listenAddresses(const std::string &setting) {
    sockaddr_in four{};
    four.sin_family = AF_INET;
    sockaddr_in6 six{};
    six.sin6_family = AF_INET6;
    if (setting.empty()) {
        four.sin_addr.s_addr = htonl(INADDR_ANY);
        six.sin6_addr = in6addr_any;
    } else if (setting == "localhost") {
        four.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        six.sin6_addr = in6addr_loopback;
    } else if (inet_pton(AF_INET, setting.c_str(), &four.sin_addr) == 1) {
        six.sin6_family = 0;
    } else if (inet_pton(AF_INET6, setting.c_str(), &six.sin6_addr) == 1) {
        four.sin_family = 0;
    } else {
        // Host names are not looked up; start() turns the empty result into a socket creation
        // error.
        return {};
    }
    std::vector<ListenAddress> result;
    if (four.sin_family) {
        ListenAddress a{AF_INET, {}};
        std::memcpy(&a.address, &four, sizeof four);
        result.push_back(a);
    }
    if (six.sin6_family) {
        ListenAddress a{AF_INET6, {}};
        std::memcpy(&a.address, &six, sizeof six);
        result.push_back(a);
    }
    return result;
}

// Expects an address from listenAddresses(): whatever is not IPv4 is written to as IPv6.
void setPort(sockaddr_storage &address, uint16_t port) {
    if (address.ss_family == AF_INET) reinterpret_cast<sockaddr_in &>(address).sin_port = htons(port);
    else reinterpret_cast<sockaddr_in6 &>(address).sin6_port = htons(port);
}

} // namespace

// ---- delegate defaults --------------------------------------------------------------------

ZUVNetworkServerDelegate::~ZUVNetworkServerDelegate() = default;
void ZUVNetworkServerDelegate::networkServiceNetworkStreamReceivedString(ZUVNetworkServer &, const ZUVNetworkStream::Ptr &,
                                                                         const std::string &) {}
void ZUVNetworkServerDelegate::networkServiceNetworkStreamReceivedHeartbeatAtTimecode(
    ZUVNetworkServer &, const ZUVNetworkStream::Ptr &, const ZUVProjectTimecode::Ptr &, const std::optional<std::string> &) {}
void ZUVNetworkServerDelegate::networkServiceNetworkStreamIsReady(ZUVNetworkServer &, const ZUVNetworkStream::Ptr &) {}
void ZUVNetworkServerDelegate::networkServiceNetworkStreamWasTerminated(ZUVNetworkServer &,
                                                                        const ZUVNetworkStream::Ptr &) {}

// ---- server -------------------------------------------------------------------------------

ZUVNetworkServer::Ptr ZUVNetworkServer::serverWithName(const std::string &name, uint16_t port) {
    // The server has to be owned by a shared_ptr, because start() builds its callbacks on
    // weak_from_this(), which stays empty for an object owned in another way.
    return Ptr(new ZUVNetworkServer(name, port));
}

ZUVNetworkServer::ZUVNetworkServer(std::string name, uint16_t port) : name_(std::move(name)), port_(port) {}

ZUVNetworkServer::~ZUVNetworkServer() { ZUVNetworkServer::stop(); }

// Takes no lock and is read by start() without one, so it has to be set beforehand; sockets that
// already listen keep their address.
void ZUVNetworkServer::setListenAddress(const std::string &address) { listenAddress_ = address; }

uint16_t ZUVNetworkServer::port() const {
    std::lock_guard lock(lock_);
    return port_;
}

ZUVNetworkServerDelegate *ZUVNetworkServer::delegate() const {
    std::lock_guard lock(lock_);
    return delegate_;
}

void ZUVNetworkServer::setDelegate(ZUVNetworkServerDelegate *delegate) {
    std::lock_guard lock(lock_);
    delegate_ = delegate;
}

std::vector<ZUVNetworkStream::Ptr> ZUVNetworkServer::streams() const {
    std::lock_guard lock(lock_);
    // A copy, so the caller can walk it without the lock while streams come and go; its pointers
    // keep the streams alive.
    return streams_;
}

bool ZUVNetworkServer::start(ZUVNetworkError *error) {
    auto fail = [&](long code) {
        // Closes just the sockets already listed in listeners_. That is why they are entered there
        // before the binds, which can then fail without leaking a descriptor.
        closeListeners();
        if (error) *error = {kZUVTCPServerErrorDomain, code};
        return false;
    };
    {
        std::lock_guard lock(lock_);
        if (!listeners_.empty()) return true; // already listening
    }
    std::vector<ListenAddress> addresses = listenAddresses(listenAddress_);
    if (addresses.empty()) return fail(kZUVTCPServerSocketCreateError);
    // Both sockets first (code 3 when either cannot be made), then the binds.
    std::vector<int> sockets;
    for (size_t i = 0; i < addresses.size(); ++i) {
        int fd = ::socket(addresses[i].family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
        if (fd < 0 && addresses[i].family == AF_INET6 && errno == EAFNOSUPPORT && addresses.size() > 1) {
            // A machine without IPv6 serves IPv4 only.
            ZUVCSLog("%s: no IPv6 on this machine, listening on IPv4 only", name_.c_str());
            // Erasing keeps addresses and sockets in step, index by index, as the bind loop needs.
            // The index goes back by one so that the loop's increment lands on the entry that
            // moved up.
            addresses.erase(addresses.begin() + std::ptrdiff_t(i));
            --i;
            continue;
        }
        if (fd < 0) {
            // These sockets are not in listeners_ yet, so fail() would not close them.
            for (int s : sockets) ::close(s);
            return fail(kZUVTCPServerSocketCreateError);
        }
        int one = 1;
        // Lets a restarted server bind its port again while connections of the previous run still
        // linger in TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // Without it Linux refuses the IPv6 bind on the port the IPv4 socket holds.
        if (addresses[i].family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        sockets.push_back(fd);
    }
    {
        std::lock_guard lock(lock_);
        // The sources follow after the binds; until then closeListeners() meets a null source and
        // just closes the descriptor.
        for (int fd : sockets) listeners_.emplace_back(fd, nullptr);
    }
    uint16_t port = this->port();
    for (size_t i = 0; i < addresses.size(); ++i) {
        const long bindError = addresses[i].family == AF_INET ? kZUVTCPServerIPv4BindError : kZUVTCPServerIPv6BindError;
        setPort(addresses[i].address, port);
        const socklen_t length = addresses[i].family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        if (::bind(sockets[i], reinterpret_cast<sockaddr *>(&addresses[i].address), length) != 0 ||
            ::listen(sockets[i], kListenBacklog) != 0)
            return fail(bindError);
        // With port 0 the IPv4 bind may yield 40123, say; the local variable then makes the IPv6
        // bind ask for 40123 as well, and port() reports it. As port_ keeps the number, a later
        // start() asks for the same port again.
        if (port == 0) {
            // The system's choice serves the other family too.
            sockaddr_storage bound{};
            socklen_t boundLength = sizeof bound;
            getsockname(sockets[i], reinterpret_cast<sockaddr *>(&bound), &boundLength);
            port = ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in &>(bound).sin_port
                                                    : reinterpret_cast<sockaddr_in6 &>(bound).sin6_port);
            std::lock_guard lock(lock_);
            port_ = port;
        }
    }
    // The callbacks hold the server weakly, so a registered source or timer does not keep it
    // alive; one that fires after its end does nothing.
    std::weak_ptr<ZUVNetworkServer> weak = weak_from_this();
    std::shared_ptr<RunLoop> loop = ZUVNetworkStream::streamsThread();
    // Held to the end of the setup: a connection accepted right after addFdSource() waits on the
    // network thread at its first use of lock_.
    std::lock_guard lock(lock_);
    for (auto &[fd, source] : listeners_) {
        const int listening = fd;
        source = RunLoopFdSource::create(fd, RunLoopFdSource::Readable, [weak, listening](unsigned) {
            if (auto self = weak.lock()) self->acceptConnections(listening);
        });
        loop->addFdSource(source, RunLoop::CommonModes);
    }
    // The sweep timer is made here and nowhere else, so a deadline has to be set before start(). A
    // deadline of 30 s is checked every second, one of 2 s every half second.
    if (admission_.deadline > 0) {
        // Checked a few times per deadline, so that a stream goes soon after it.
        const double interval = std::min(1.0, admission_.deadline / 4);
        pendingSweep_ = zuv::RunLoopTimer::create(zuv::absoluteTimeNow() + interval, interval, [weak](zuv::RunLoopTimer &) {
            if (auto self = weak.lock()) self->closeOverduePendingStreams();
        });
        loop->addTimer(pendingSweep_, RunLoop::CommonModes);
    }
    if (error) *error = {};
    return true;
}

// Stored without the lock and read by acceptConnections() on the network thread, so it has to be
// set before start(). The same holds for the proof maker.
void ZUVNetworkServer::setPeerFilter(PeerFilter filter) { peerFilter_ = std::move(filter); }

// The maker runs once per accepted connection, so each can have a proof of its own: the first part
// goes to the stream, the second checks the answer.
void ZUVNetworkServer::setProofRequirement(std::function<Proof()> maker) { proofMaker_ = std::move(maker); }

// In the counts, 0 means no limit. Streams accepted earlier keep the message length limit they
// were given then.
void ZUVNetworkServer::setAdmissionLimits(const AdmissionLimits &limits) {
    std::lock_guard lock(lock_);
    admission_ = limits;
}

// Ends a stream's pending state: from here on it counts neither against the pending limits nor
// against the deadline, but still against the limit on all streams. Calling it for a stream that
// is not pending erases nothing.
void ZUVNetworkServer::admitStream(ZUVNetworkStream &stream) {
    stream.setMessageLengthLimit(0);
    std::lock_guard lock(lock_);
    std::erase_if(pending_, [&stream](const Pending &p) { return p.stream == &stream; });
}

size_t ZUVNetworkServer::pendingStreamCount() const {
    std::lock_guard lock(lock_);
    return pending_.size();
}

// The caller holds lock_. Both lists must lose the stream together, because pending_ keeps a bare
// pointer that would dangle and could match a later stream at the same address.
void ZUVNetworkServer::forgetStream(const ZUVNetworkStream::Ptr &stream) {
    std::erase(streams_, stream);
    std::erase_if(pending_, [&stream](const Pending &p) { return p.stream == stream.get(); });
}

// Runs on the network thread when a listening socket is readable. Connections beyond the 16 of one
// pass keep the socket readable and are taken in the next. Refused ones count towards the 16 too,
// so a flood of them cannot hold the thread either.
void ZUVNetworkServer::acceptConnections(int listeningSocket) {
    for (int accepted = 0; accepted < kAcceptsPerPass; ++accepted) {
        sockaddr_storage peer{};
        socklen_t peerLength = sizeof peer;
        // On Linux an accepted socket does not inherit these flags from the listening one, so they
        // are asked for here.
        const int fd = ::accept4(listeningSocket, reinterpret_cast<sockaddr *>(&peer), &peerLength,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors or memory: the connection stays in the backlog
            // and the socket stays readable, so it rests instead of spinning.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                pauseListening(listeningSocket);
            return; // else nothing more waiting (or the peer gave up)
        }
        ZUVCSLog("TCPServerAcceptCallBack type: %i", kAcceptCallBack);
        if (peerFilter_ && !peerFilter_(peer, peerLength)) {
            ::close(fd);
            continue;
        }
        const std::string key = peerKey(peer);
        if (!admitsAnotherPendingStream(peer, key)) {
            ::close(fd);
            continue;
        }
        std::shared_ptr<SocketStreamPair> pair = SocketStreamPair::createWithSocket(fd);
        if (!pair) {
            ::close(fd);
            // Without a pair the descriptor still has to be closed here; from this point on
            // nothing in this function closes it.
            continue;
        }
        ZUVCSLog("Got streams");
        ZUVNetworkStream::Ptr stream = ZUVNetworkStream::create();
        // Delegate, peer address, output guard and proof are set before setStreamPair() hands over
        // the connection, so that the first event finds them in place.
        stream->setDelegate(this);
        stream->setPeerAddressFromData(&peer, peerLength);
        stream->setGuardsOutput(true);
        if (proofMaker_) {
            Proof proof = proofMaker_();
            std::weak_ptr<ZUVNetworkServer> weak = weak_from_this();
            stream->requireProof(std::move(proof.first),
                                 [weak, check = std::move(proof.second)](ZUVNetworkStream &proven, const std::string &answer) {
                                     // A wrong answer leaves the stream in pending_, where the
                                     // limits and the deadline still apply to it.
                                     if (!check(answer)) return false;
                                     if (auto self = weak.lock()) self->admitStream(proven);
                                     return true;
                                 });
        }
        // Held until the stream is in both lists, so that an end reported by another thread waits
        // and then finds it there to forget.
        std::lock_guard lock(lock_);
        // Any one of these limits makes the stream pending; the limit on all open streams alone
        // does not, since that check counts streams_.
        if (admission_.messageLength || admission_.pendingStreams || admission_.pendingPerAddress ||
            admission_.deadline > 0) {
            stream->setMessageLengthLimit(admission_.messageLength);
            pending_.push_back({stream.get(), key, monotonicSeconds()});
        }
        stream->setStreamPair(std::move(pair));
        // Moved last, because the pending entry and the calls above still need the pointer.
        streams_.push_back(std::move(stream));
    }
}

// Network thread: false (logged once per run of refusals) while the pending
// streams are at their limit, in all or from the address.
bool ZUVNetworkServer::admitsAnotherPendingStream(const sockaddr_storage &peer, const std::string &address) {
    // Checks all open streams first, then all pending ones, then those from this address. Each
    // check has a flag that silences repeated messages and is cleared when a connection passes
    // that check.
    std::lock_guard lock(lock_);
    const char *name = name_.empty() ? "Server" : name_.c_str();
    if (admission_.streams && streams_.size() >= admission_.streams) {
        if (!fullLogged_)
            ZUVCSLog("%s: %lu connections are open; refusing further ones until one ends", name,
                     (unsigned long)streams_.size());
        fullLogged_ = true;
        return false;
    }
    fullLogged_ = false;
    if (admission_.pendingStreams && pending_.size() >= admission_.pendingStreams) {
        if (!refusingLogged_)
            ZUVCSLog("%s: %lu connections have not logged in yet; refusing further ones until they do", name,
                     (unsigned long)pending_.size());
        refusingLogged_ = true;
        return false;
    }
    refusingLogged_ = false;
    if (admission_.pendingPerAddress) {
        const size_t fromAddress = size_t(std::count_if(pending_.begin(), pending_.end(),
                                                        [&address](const Pending &p) { return p.address == address; }));
        // With a limit of 4, the fifth pending connection from one address is refused. The flag is
        // shared by all addresses, so refusals of a second address stay unlogged until some
        // connection passes.
        if (fromAddress >= admission_.pendingPerAddress) {
            if (!addressRefusingLogged_)
                ZUVCSLog("%s: %lu connections from %s have not logged in yet; refusing further ones from there", name,
                         (unsigned long)fromAddress, printablePeer(peer).c_str());
            addressRefusingLogged_ = true;
            return false;
        }
    }
    addressRefusingLogged_ = false;
    return true;
}

// Network thread: the pending streams past their deadline are closed as if
// their peer had ended them.
void ZUVNetworkServer::closeOverduePendingStreams() {
    // Collected under the lock but closed without it, because closing leads to the delegate, which
    // may wait for another thread that needs lock_.
    std::vector<ZUVNetworkStream::Ptr> overdue;
    {
        std::lock_guard lock(lock_);
        if (admission_.deadline <= 0) return;
        const double now = monotonicSeconds();
        for (const Pending &p : pending_) {
            // With a deadline of 10 s, a stream accepted at 100 stays at 109.9 and goes at 110.
            if (now - p.acceptedAt < admission_.deadline) continue;
            // The bare pointer is just compared, to find the shared one that keeps the stream
            // alive while it is closed. The pending entry is left to forgetStream(), which removes
            // it when the stream's end is reported.
            for (const auto &stream : streams_)
                if (stream.get() == p.stream) overdue.push_back(stream);
        }
    }
    for (const auto &stream : overdue) {
        ZUVCSLog("%s: the connection from %s did not log in within %g s; closing it",
                 name_.empty() ? "Server" : name_.c_str(), stream->peerAddress().value_or("an unknown peer").c_str(),
                 admission_.deadline);
        stream->closeWithReason("no login in time");
    }
}

void ZUVNetworkServer::pauseListening(int listeningSocket) {
    std::shared_ptr<RunLoopFdSource> source;
    {
        std::lock_guard lock(lock_);
        for (auto &[fd, s] : listeners_)
            if (fd == listeningSocket) source = s;
        // closeListeners() has already taken the socket out of the list, so there is nothing to
        // resume later.
        if (!source) return;
        if (!acceptErrorLogged_)
            ZUVCSLogLevel(kZUVLogError, "%s: cannot accept connections (%s); trying again in %g s",
                          name_.empty() ? "Server" : name_.c_str(), std::strerror(errno), kAcceptPause);
        acceptErrorLogged_ = true;
    }
    // The source stays registered but watches nothing, which leaves waiting connections in the
    // backlog.
    source->setEvents(0);
    std::weak_ptr<ZUVNetworkServer> weak = weak_from_this();
    std::weak_ptr<RunLoopFdSource> weakSource = source;
    // An interval of 0 makes this a single shot; a further failure after the pause schedules a new
    // one.
    auto timer = zuv::RunLoopTimer::create(zuv::absoluteTimeNow() + kAcceptPause, 0, [weak, weakSource](zuv::RunLoopTimer &) {
        auto self = weak.lock();
        auto again = weakSource.lock();
        if (!self || !again) return;
        {
            std::lock_guard lock(self->lock_);
            // Cleared at each resumption, so a lasting shortage is logged again after every pause,
            // while a second listening socket failing during the same pause stays quiet.
            self->acceptErrorLogged_ = false;
        }
        again->setEvents(RunLoopFdSource::Readable);
    });
    ZUVNetworkStream::streamsThread()->addTimer(timer, RunLoop::CommonModes);
}

// Swapping the lists out under the lock means that a second call finds them empty and no
// descriptor is closed twice.
void ZUVNetworkServer::closeListeners() {
    std::vector<std::pair<int, std::shared_ptr<RunLoopFdSource>>> listeners;
    std::shared_ptr<zuv::RunLoopTimer> sweep;
    {
        std::lock_guard lock(lock_);
        listeners.swap(listeners_);
        sweep.swap(pendingSweep_);
    }
    // Without waiting: a sweep running now on the network thread may be waiting
    // for the main thread, which may be the caller.
    if (sweep) sweep->invalidateWithoutWaiting();
    // Without the lock: an accept running now on the network thread takes it.
    for (auto &[fd, source] : listeners) {
        // The source goes before its descriptor: once closed, the number may be given to a new
        // socket, which the source would then watch.
        if (source) source->invalidate();
        ::close(fd);
    }
}

void ZUVNetworkServer::stop() {
    // Listening ends first, because a connection taken in after the swap below would be left
    // behind in streams_.
    closeListeners();
    std::vector<ZUVNetworkStream::Ptr> streams;
    {
        std::lock_guard lock(lock_);
        streams.swap(streams_);
        pending_.clear();
    }
    for (const auto &stream : streams) {
        // With the delegate gone, the disconnect is not reported back to this server, so its own
        // delegate hears nothing of streams that stop() ends.
        stream->setDelegate(nullptr);
        stream->disconnect();
    }
}

// ---- fan-out ------------------------------------------------------------------------------

void ZUVNetworkServer::setBroadcastFilter(BroadcastFilter filter) {
    std::lock_guard lock(lock_);
    broadcastFilter_ = std::move(filter);
}

void ZUVNetworkServer::withLock(const std::function<void()> &work) {
    // Work that broadcasts several times gets its messages out with no other thread's broadcast
    // between them. It must not wait for the network thread, which may itself be waiting for
    // lock_.
    std::lock_guard lock(lock_);
    work();
}

// Visits every stream, whatever the broadcast filter says, and with lock_ held.
void ZUVNetworkServer::forEachStream(const std::function<void(ZUVNetworkStream &stream)> &visit) { fanOut(visit, false); }

// A write may end a stream, which calls networkStreamWasTerminated() on this very thread while
// streams_ is being walked. Erasing there would invalidate the loop, so such streams are parked in
// a local list and forgotten after it.
template <class Write> void ZUVNetworkServer::fanOut(const Write &write, bool filtered) {
    std::lock_guard lock(lock_);
    std::vector<ZUVNetworkStream::Ptr> terminated;
    auto *outer = terminatedStreams_;
    const std::thread::id outerThread = fanOutThread_;
    terminatedStreams_ = &terminated;
    fanOutThread_ = std::this_thread::get_id();
    for (const auto &stream : streams_)
        if (!filtered || !broadcastFilter_ || broadcastFilter_(*stream)) write(*stream);
    terminatedStreams_ = outer;
    fanOutThread_ = outerThread;
    for (const auto &stream : terminated) forgetStream(stream);
}

void ZUVNetworkServer::writeString(const std::string &text) {
    fanOut([&](ZUVNetworkStream &s) { s.writeString(text); });
}

void ZUVNetworkServer::writeData(const std::vector<uint8_t> &data) {
    fanOut([&](ZUVNetworkStream &s) { s.writeData(data); });
}

void ZUVNetworkServer::writeBytes(const void *bytes, size_t length, bool appendingZeroTerminator) {
    fanOut([&](ZUVNetworkStream &s) { s.writeBytes(bytes, length, appendingZeroTerminator, false); });
}

void ZUVNetworkServer::writeBinaryData(const std::vector<uint8_t> &data, const std::string &contentType, bool fenced) {
    fanOut([&](ZUVNetworkStream &s) { s.writeBinaryData(data, contentType, fenced); });
}

std::string ZUVNetworkServer::timecodeStringForTimecode(const ZUVProjectTimecode &timecode,
                                                        const std::optional<std::string> &extendedInformation) {
    // The parts are joined by single blanks. An extension that is present but empty still adds its
    // blank, a missing one adds nothing.
    std::string text = "heartbeat " + timecode.XMLRepresentation();
    if (extendedInformation) text += " " + *extendedInformation;
    return text;
}

void ZUVNetworkServer::sendHeartbeatAtTimecode(const ZUVProjectTimecode &timecode,
                                               const std::optional<std::string> &extendedInformation) {
    writeString(timecodeStringForTimecode(timecode, extendedInformation));
}

// The zero byte ends a message on the receiving side: "ok" becomes the three bytes 6F 6B 00. Text
// with a zero inside would arrive as two messages.
std::vector<uint8_t> ZUVNetworkServer::bytesFromString(const std::string &text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// ---- the streams' events --------------------------------------------------------------------

void ZUVNetworkServer::networkStreamReceivedString(const ZUVNetworkStream::Ptr &stream, const std::string &text) {
    // delegate() releases the lock before the call. The pointer is not owned, so whoever set it
    // has to keep the delegate alive for a call under way even after replacing it.
    if (auto *d = delegate()) d->networkServiceNetworkStreamReceivedString(*this, stream, text);
}

void ZUVNetworkServer::networkStreamReceivedHeartbeatAtTimecode(const ZUVNetworkStream::Ptr &stream,
                                                                const ZUVProjectTimecode::Ptr &timecode,
                                                                const std::optional<std::string> &extended) {
    if (auto *d = delegate()) d->networkServiceNetworkStreamReceivedHeartbeatAtTimecode(*this, stream, timecode, extended);
}

void ZUVNetworkServer::networkStreamIsReady(const ZUVNetworkStream::Ptr &stream) {
    if (auto *d = delegate()) d->networkServiceNetworkStreamIsReady(*this, stream);
}

void ZUVNetworkServer::networkStreamWasTerminated(const ZUVNetworkStream::Ptr &stream) {
    // The delegate may drop the last reference to the server during its call. Declared before the
    // lock, this pointer is released after it, so the mutex still exists when it is unlocked.
    auto keep = shared_from_this();
    // Told before the stream is forgotten, so streams() still contains it during the call.
    if (auto *d = delegate()) d->networkServiceNetworkStreamWasTerminated(*this, stream);
    std::lock_guard lock(lock_);
    // Another thread gets here once a running fan-out has released lock_, and can then erase
    // directly.
    if (terminatedStreams_ && fanOutThread_ == std::this_thread::get_id()) terminatedStreams_->push_back(stream);
    else forgetStream(stream);
}

// ---- service --------------------------------------------------------------------------------

ZUVNetworkService::Ptr ZUVNetworkService::serviceWithDomain(const std::string &domain, const std::string &type,
                                                            const std::string &name, uint16_t port) {
    return Ptr(new ZUVNetworkService(domain, type, name, port));
}

ZUVNetworkService::ZUVNetworkService(std::string domain, std::string type, std::string name, uint16_t port)
    : ZUVNetworkServer(std::move(name), port), domain_(std::move(domain)), type_(std::move(type)),
      published_(std::make_shared<std::atomic<bool>>(false)) {}

// The publishing thread has to be joined before publisher_ is destroyed, since destroying a
// joinable std::thread ends the program.
ZUVNetworkService::~ZUVNetworkService() { ZUVNetworkService::stop(); }

bool ZUVNetworkService::start(ZUVNetworkError *error) {
    // Listening comes first: with port 0 the number to publish is known only afterwards. An empty
    // type leaves a plain server without a published service.
    if (!ZUVNetworkServer::start(error)) return false;
    if (!type_.empty()) {
        const std::string publishingName = name().empty() ? defaultPublishingName() : name();
        netService_ = zuv::NetService::create(domain_, type_, publishingName, port());
        netService_->setPublishedTXTRecord(txtRecord_);
        ZUVCSLog("Publishing net service %s (port = %i)", publishingName.c_str(), int(port()));
        // The thread gets copies and shared pointers instead of the service object itself, so it
        // touches none of its members.
        auto service = netService_;
        auto published = published_;
        publisher_ = std::thread([service, published, publishingName] {
            pthread_setname_np(pthread_self(), "zuv.publish");
            int32_t err = 0;
            const bool ok = service->registerService(&err, [&] {
                published->store(true);
                ZUVCSLog("Published net service %s on port %i", publishingName.c_str(), int(service->port()));
            });
            // Publishing runs after start() has returned true, so a failure shows up in the log
            // and in isPublished(), not in the result of start().
            if (!ok && err != 0) ZUVCSLog("Error publishing net service %s (%d)", publishingName.c_str(), int(err));
        });
    }
    if (error) *error = {};
    return true;
}

void ZUVNetworkService::stop() {
    // Cancelled before the join, which waits for registerService() to return. The flag is cleared
    // after the join, or the thread could still set it to true.
    if (netService_) netService_->cancel();
    if (publisher_.joinable()) publisher_.join();
    netService_.reset();
    published_->store(false);
    ZUVNetworkServer::stop();
}

bool ZUVNetworkService::isPublished() const { return published_->load(); }

bool ZUVNetworkService::setTXTRecordData(const std::vector<uint8_t> &data) {
    // start() has already handed the record to the net service; a new one is accepted again after
    // stop().
    if (netService_) return false;
    txtRecord_ = data;
    return true;
}

bool ZUVNetworkService::setTXTRecordDictionary(const std::map<std::string, std::string> &dictionary) {
    // DNS-SD TXT form: one length byte, then "key=value", per entry.
    std::vector<uint8_t> data;
    for (const auto &[key, value] : dictionary) {
        const std::string entry = key + "=" + value;
        // The length has to fit in one byte. One bad entry refuses the whole dictionary and leaves
        // the previous record as it was. The key "v" with value "1" gives 3, then "v=1"; an empty
        // value keeps its "=".
        if (key.empty() || entry.size() > 255) return false;
        data.push_back(uint8_t(entry.size()));
        data.insert(data.end(), entry.begin(), entry.end());
    }
    return setTXTRecordData(data);
}

std::vector<uint8_t> ZUVNetworkService::txtRecordData() const { return txtRecord_; }

std::string ZUVNetworkService::defaultPublishingName() { return ZUVNetworkStream::publishingName(); }

std::string ZUVNetworkService::localDomain() {
    char domain[256] = {};
    // One byte is held back because a truncated name may come without its terminating zero. Linux
    // reports "(none)" when no domain is set.
    if (getdomainname(domain, sizeof domain - 1) != 0 || !domain[0] || std::strcmp(domain, "(none)") == 0)
        return "local.";
    return domain;
}

// ---- serializer -----------------------------------------------------------------------------

ZUVNetworkSerializer::ZUVNetworkSerializer(ZUVNetworkStream::Ptr stream)
    : stream_(std::move(stream)), queue_(ZUVDispatchQueueCreate("zuv.network.serializer")) {}

// Waits for the queue to drain, so it must not run in a job on this same queue, where it would
// wait for itself.
ZUVNetworkSerializer::~ZUVNetworkSerializer() {
    if (!queue_) return;
    // Every queued write has run once this empty job has.
    ZUVDispatchSync(queue_, nullptr, [](void *) {});
    ZUVDispatchQueueRelease(queue_);
}

void ZUVNetworkSerializer::enqueue(std::function<void()> job) {
    if (!queue_) return;
    // The queue passes a plain pointer to a plain function, so the job travels on the heap and is
    // deleted once it has run.
    auto *heap = new std::function<void()>(std::move(job));
    ZUVDispatchAsync(queue_, heap, [](void *context) {
        auto *j = static_cast<std::function<void()> *>(context);
        (*j)();
        delete j;
    });
}

void ZUVNetworkSerializer::writeString(const std::string &text) {
    // The job owns a copy of the text and a share of the stream, so both last until the write,
    // even if the caller drops them at once. Sharing one queue keeps strings and data in the order
    // of the calls.
    enqueue([stream = stream_, text] { stream->writeString(text); });
}

void ZUVNetworkSerializer::writeData(const std::vector<uint8_t> &data) {
    enqueue([stream = stream_, data] { stream->writeData(data); });
}
