/*
 * Carries zero-terminated text messages and announced binary blocks over one socket pair, with a
 * handshake, an optional proof by the peer, and bounded queues in both directions. A single
 * network thread opens, reads, writes and closes the sockets, while other threads only append to a
 * queue under the stream's lock or post work to that thread. Incoming bytes go from the read pass
 * through the framing to the message handler, which sets status bits or posts to the delegate on
 * the main thread. Once the required bits have gathered, the stream is ready and ordinary writes
 * are accepted. A delegate is told of readiness and termination synchronously, so the stream's
 * lock must not be held at those calls.
 */
#include "network/ZUVNetworkStream.h"

#include "platform/base/RunLoop.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVDate.h"
#include "platform/base/ZUVFolders.h"
#include "network/ZUVNetworkFraming.h"
#include "platform/base/ZUVSocketStream.h"
#include "platform/base/ZUVUserDefaults.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <thread>

using zuv::RunLoop;
using zuv::SocketStreamPair;

namespace {

// Class-wide state, never destroyed: the network thread may still use it
// while the process exits.
struct ClassState {
    // Guards every other field here. It is not recursive, so a function holding it must not call
    // another class-wide accessor. Streams take it while holding their own lock (writeBytes asks
    // for the logging mask and the output limit), so code holding this mutex must never take a
    // stream's lock.
    std::mutex mutex;
    std::optional<std::string> appID;
    // What the handshake sends until setAppID is called.
    std::string appIDMessage = "appID generic";
    uint32_t loggingMask = 0;
    // Empty until setLoggingMask is called with kLogFiles; logFilenameWithPrefix relies on that
    // call having filled it.
    std::string loggingPath;
    // Goes up with each file name handed out, so that two names made in the same millisecond still
    // differ.
    long loggingIndex = 0;
    size_t maximumMessageLength = ZUVNetworkStream::kDefaultMaximumMessageLength;
    size_t outputLimit = ZUVNetworkStream::kDefaultOutputLimit;
};

// Chunks one read pass takes from a socket before the network thread serves
// the other sockets (the rest is read on the next pass).
constexpr int kReadChunksPerPass = 16;
// Sent bytes are dropped from the front of the queue once there are this many.
constexpr size_t kOutgoingCompaction = size_t(64) << 10;

// The state is allocated on first use and kept through a pointer, so no destructor runs for it at
// exit.
ClassState &classState() {
    static ClassState *state = new ClassState();
    return *state;
}

// Written once by the network thread before streamsThread returns to its first caller. Call
// streamsThread before reading it, as isNetworkThread does.
std::thread::id g_networkThreadId;
// Incremented before use, so the first connection of the process gets 1 and no two connections
// share an ID, even on different streams.
std::atomic<uint64_t> g_lastConnectionID{0};

} // namespace

// One connection: its socket pair and what the network thread alone reads.
struct ZUVNetworkStream::Connection {
    // The framing starts with the class-wide maximum; readPass replaces it with the stream's own
    // limit before it appends any bytes.
    explicit Connection(std::shared_ptr<SocketStreamPair> p)
        : pair(std::move(p)), framing(ZUVNetworkStream::maximumMessageLength()) {}
    // Shared, so that a close posted to the network thread can still reach the pair after the
    // stream has let go of it.
    std::shared_ptr<SocketStreamPair> pair;
    ZUVNetworkFraming framing; // network thread only
    // Set while readPass runs on this connection; a nested call returns at once and leaves the
    // framing to the running pass.
    bool reading = false;      // network thread only
};

// ---- delegate defaults ------------------------------------------------------------------

ZUVNetworkStreamDelegate::~ZUVNetworkStreamDelegate() = default;
// The defaults do nothing, so a delegate overrides just the events it cares about.
void ZUVNetworkStreamDelegate::networkStreamReceivedString(const std::shared_ptr<ZUVNetworkStream> &,
                                                           const std::string &) {}
// Overriding this is not enough to get blocks: the stream asks wantsBinaryData() first and drops
// the block when it says no.
void ZUVNetworkStreamDelegate::networkStreamReceivedBinaryData(const std::shared_ptr<ZUVNetworkStream> &,
                                                               const std::vector<uint8_t> &, const std::string &) {}
void ZUVNetworkStreamDelegate::networkStreamReceivedHeartbeatAtTimecode(const std::shared_ptr<ZUVNetworkStream> &,
                                                                        const ZUVProjectTimecode::Ptr &,
                                                                        const std::optional<std::string> &) {}
void ZUVNetworkStreamDelegate::networkStreamIsReady(const std::shared_ptr<ZUVNetworkStream> &) {}
void ZUVNetworkStreamDelegate::networkStreamWasTerminated(const std::shared_ptr<ZUVNetworkStream> &) {}

// ---- class-wide -------------------------------------------------------------------------

ZUVNetworkStream::Ptr ZUVNetworkStream::create() { return Ptr(new ZUVNetworkStream()); }

// The stream has to be owned by a shared pointer before setStreamPair runs, because the event
// callback is built from weak_from_this().
ZUVNetworkStream::Ptr ZUVNetworkStream::networkStreamWithStreamPair(std::shared_ptr<SocketStreamPair> pair) {
    Ptr stream = create();
    stream->setStreamPair(std::move(pair));
    return stream;
}

// Starts the network thread with the first stream, or does nothing more if it already runs.
ZUVNetworkStream::ZUVNetworkStream() { streamsThread(); }

// Connections read the message when they send their handshake, so a later change does not reach
// peers that are already greeted. The log folder is also named from the ID at the moment
// setLoggingMask runs; set the ID before that.
void ZUVNetworkStream::setAppID(const std::string &appID) {
    ClassState &s = classState();
    std::lock_guard lock(s.mutex);
    s.appID = appID;
    s.appIDMessage = "appID " + appID;
}

std::optional<std::string> ZUVNetworkStream::appID() {
    ClassState &s = classState();
    std::lock_guard lock(s.mutex);
    return s.appID;
}

std::string ZUVNetworkStream::appIDMessage() {
    ClassState &s = classState();
    std::lock_guard lock(s.mutex);
    return s.appIDMessage;
}

// Turning on kLogFiles fixes the folder from the current app ID and creates it. Without an ID the
// folder is "generic"; an ID such as "a:b" gives "a b". Clearing the bit later keeps the path but
// stops logFilenameWithPrefix from returning names.
void ZUVNetworkStream::setLoggingMask(uint32_t mask) {
    ClassState &s = classState();
    std::lock_guard lock(s.mutex);
    s.loggingMask = mask;
    if (mask & kLogFiles) {
        std::string folder = s.appID.value_or("generic");
        std::replace(folder.begin(), folder.end(), ':', ' ');
        s.loggingPath = zuv::folders::mapLibraryPath("~/Library/Logs/Quorvane") + "/" + folder;
        zuv::folders::makeFolders(s.loggingPath);
    }
}

uint32_t ZUVNetworkStream::loggingMask() {
    ClassState &s = classState();
    std::lock_guard lock(s.mutex);
    return s.loggingMask;
}

// Registers 0 as the default, so nothing is logged unless the user's settings say otherwise.
void ZUVNetworkStream::setLoggingMaskFromUserDefaults(zuv::UserDefaults &defaults) {
    defaults.registerDefaults({{"loggingMask", zuv::Value(0)}});
    setLoggingMask(uint32_t(defaults.integer("loggingMask", 0)));
}

std::string ZUVNetworkStream::loggingPath() {
    ClassState &s = classState();
    std::lock_guard lock(s.mutex);
    return s.loggingPath;
}

std::optional<std::string> ZUVNetworkStream::logFilenameWithPrefix(const std::string &prefix,
                                                                   const std::string &extension) {
    ClassState &s = classState();
    std::lock_guard lock(s.mutex);
    if (!(s.loggingMask & kLogFiles)) return std::nullopt;
    const zuv::LocalDateTime t = zuv::localDateTime(ZUVAbsoluteTimeGetCurrent());
    char date[64];
    snprintf(date, sizeof date, "%04d-%02d-%02d %02d.%02d.%02d.%03d", t.year, t.month, t.day, t.hour, t.minute,
             t.second, t.millisecond);
    return s.loggingPath + "/" + date + " " + std::to_string(s.loggingIndex++) + " " + prefix + "." + extension;
}

// Also reaches connections that are already open: readPass asks for the limit before each append,
// unless the stream has a limit of its own.
void ZUVNetworkStream::setMaximumMessageLength(size_t length) {
    ClassState &s = classState();
    std::lock_guard lock(s.mutex);
    s.maximumMessageLength = length;
}

size_t ZUVNetworkStream::maximumMessageLength() {
    ClassState &s = classState();
    std::lock_guard lock(s.mutex);
    return s.maximumMessageLength;
}

// Looked up again at each write, so a change applies at once, but only to streams that guard their
// output.
void ZUVNetworkStream::setOutputLimit(size_t bytes) {
    ClassState &s = classState();
    std::lock_guard lock(s.mutex);
    s.outputLimit = bytes;
}

size_t ZUVNetworkStream::outputLimit() {
    ClassState &s = classState();
    std::lock_guard lock(s.mutex);
    return s.outputLimit;
}

std::string ZUVNetworkStream::stringFromIPv4Address(uint32_t address) {
    uint8_t b[4];
    std::memcpy(b, &address, 4);
    char text[16];
    snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}

// Returns the address in network byte order, or 0 when neither the interfaces nor the host name
// give one.
uint32_t ZUVNetworkStream::rawLocalAddress() {
    // The first interface that is up, not loopback and has an IPv4 address.
    ifaddrs *list = nullptr;
    uint32_t found = 0;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs *i = list; i && !found; i = i->ifa_next) {
            // An interface may be listed without an address, so the pointer is tested before the
            // family is read.
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
            if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
            found = reinterpret_cast<const sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr;
        }
        freeifaddrs(list);
    }
    if (found) return found;
    // Else the host's own addresses, leaving out 127.x.
    char host[256] = {};
    // The last byte is kept out of the call, so the name stays zero-terminated even if it is cut.
    if (gethostname(host, sizeof host - 1) != 0) return 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo *addresses = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &addresses) != 0) return 0;
    for (addrinfo *a = addresses; a && !found; a = a->ai_next) {
        const uint32_t address = reinterpret_cast<const sockaddr_in *>(a->ai_addr)->sin_addr.s_addr;
        if ((ntohl(address) >> 24) != 127) found = address;
    }
    freeaddrinfo(addresses);
    return found;
}

std::optional<std::string> ZUVNetworkStream::localHostIPv4() {
    const uint32_t address = rawLocalAddress();
    if (!address) return std::nullopt;
    return stringFromIPv4Address(address);
}

// The host name without a trailing ".local": "studio.local" gives "studio". A name that consists
// of ".local" alone is kept, since cutting it would leave nothing.
std::string ZUVNetworkStream::publishingName() {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    std::string name = host;
    const std::string local = ".local";
    if (name.size() > local.size() && name.ends_with(local)) name.resize(name.size() - local.size());
    return name;
}

std::string ZUVNetworkStream::hostMessage() { return "host " + publishingName(); }

// Without an address the bare word "ipv4" is still sent, because the receiving end counts the
// message itself towards readiness; handleMessage reads the bare word as "no address".
std::string ZUVNetworkStream::ipv4Message() {
    std::optional<std::string> address = localHostIPv4();
    return address ? "ipv4 " + *address : "ipv4";
}

// With async false the caller waits until the block has run on the main thread, so it must not
// hold a lock that main thread code may want.
void ZUVNetworkStream::dispatchToMainThreadAsync(bool async, std::function<void()> block) {
    if (async) RunLoop::main()->performAsync(std::move(block));
    else RunLoop::main()->performSync(std::move(block));
}

// The first caller starts the thread and waits until its run loop exists; later callers get the
// same loop. The thread is detached and runs for the life of the process, and the loop pointer is
// never freed, so posting to it stays possible during exit.
std::shared_ptr<RunLoop> ZUVNetworkStream::streamsThread() {
    static std::shared_ptr<RunLoop> *loop = [] {
        std::promise<std::shared_ptr<RunLoop>> started;
        std::thread([&started] {
            pthread_setname_np(pthread_self(), "zuv.network");
            // Has to come before set_value: the promise is what makes the ID visible to the thread
            // that waits for it.
            g_networkThreadId = std::this_thread::get_id();
            std::shared_ptr<RunLoop> own = RunLoop::current();
            started.set_value(own);
            for (;;) own->run(RunLoop::DefaultMode, RunLoop::Forever);
        }).detach();
        return new std::shared_ptr<RunLoop>(started.get_future().get());
    }();
    return *loop;
}

bool ZUVNetworkStream::isNetworkThread() {
    // Makes sure the thread has started and stored its ID before the comparison below reads it.
    streamsThread();
    return std::this_thread::get_id() == g_networkThreadId;
}

void ZUVNetworkStream::parseHeartbeat(const std::string &message, ZUVProjectTimecode &timecode,
                                      std::optional<std::string> &extendedInformation) {
    // The prefix "heartbeat " has 10 characters; a message with nothing after it leaves an empty
    // string for the timecode.
    std::string rest = message.size() > 10 ? message.substr(10) : std::string();
    extendedInformation.reset();
    // Extended information follows only a dated timecode: "d.m.y frames extended".
    if (rest.size() >= 13) {
        // Worked example: "1.2.2024 100 abc" has 16 characters, with spaces at 8 and 12. The
        // extended information becomes "abc" and the timecode text "1.2.2024 100". With fewer than
        // two spaces the whole text goes to the timecode. Later spaces belong to the extended
        // information, which may therefore contain several words.
        const size_t first = rest.find(' ');
        const size_t second = first == std::string::npos ? first : rest.find(' ', first + 1);
        if (second != std::string::npos) {
            extendedInformation = rest.substr(second + 1);
            rest.resize(second);
        }
    }
    timecode = ZUVProjectTimecode::withString(rest);
}

// ---- one stream ---------------------------------------------------------------------------

ZUVNetworkStream::~ZUVNetworkStream() { ZUVNetworkStream::disconnect(); }

// Replaces the connection and starts the stream afresh: unsent bytes, status bits, fence and the
// closed mark all go. A null pair just drops the old connection. Peer details, delegate, proof
// requirement and message limit are kept. Call it only on a stream owned by a shared pointer.
void ZUVNetworkStream::setStreamPair(std::shared_ptr<SocketStreamPair> pair) {
    auto connection = pair ? std::make_shared<Connection>(std::move(pair)) : nullptr;
    std::shared_ptr<Connection> previous;
    {
        std::lock_guard lock(lock_);
        previous = std::move(connection_);
        connection_ = connection;
        // A null pair uses up no ID, and the last ID stays readable after the connection is gone.
        if (connection) connectionID_ = ++g_lastConnectionID;
        outgoing_.clear();
        outgoingStart_ = 0;
        overflowLogged_ = false;
        status_ = 0;
        dataFence_ = 0;
        missedSpaceEvent_ = false;
        handledCloseError_ = false;
    }
    // Done after the lock is released: closing can wait for the network thread, which may itself
    // be waiting for this lock.
    if (previous) closeConnection(previous);
    inputPaused_ = false;
    if (!connection) return;
    // The callback holds stream and connection weakly. The pair keeps the callback and the
    // connection keeps the pair, so a strong reference here could keep them alive in a circle.
    std::weak_ptr<ZUVNetworkStream> weak = weak_from_this();
    std::shared_ptr<RunLoop> loop = streamsThread();
    loop->performAsync([weak, connection, loop] {
        std::weak_ptr<Connection> weakConnection = connection;
        connection->pair->scheduleAndOpen(loop, RunLoop::CommonModes,
                                          [weak, weakConnection](SocketStreamPair::Side side, SocketStreamPair::Event event) {
                                              auto self = weak.lock();
                                              auto c = weakConnection.lock();
                                              if (self && c) self->handleStreamEvent(c, int(side), int(event));
                                          });
    });
}

// Compares identity, not state. Events, reads and parsed items of a connection that was replaced
// or dropped fail this test and are ignored.
bool ZUVNetworkStream::isCurrent(const std::shared_ptr<Connection> &connection) const {
    std::lock_guard lock(lock_);
    return connection && connection_ == connection;
}

bool ZUVNetworkStream::hasStreams() const {
    std::lock_guard lock(lock_);
    return connection_ != nullptr;
}

// 0 removes the stream's own limit and brings back the class-wide maximum. A change counts from
// the next chunk read, so an owner can start a peer low and raise the limit later.
void ZUVNetworkStream::setMessageLengthLimit(size_t length) { messageLengthLimit_ = length; }

size_t ZUVNetworkStream::messageLengthLimit() const {
    const size_t own = messageLengthLimit_.load();
    return own ? own : maximumMessageLength();
}

// Changes with each new pair, so a caller can tell a reconnected stream from the connection it
// knew before.
uint64_t ZUVNetworkStream::connectionID() const {
    std::lock_guard lock(lock_);
    return connectionID_;
}

bool ZUVNetworkStream::isReady() const {
    std::lock_guard lock(lock_);
    return status_ & kStatusReady;
}

uint32_t ZUVNetworkStream::streamStatus() const {
    std::lock_guard lock(lock_);
    return status_;
}

// The number of queued bytes that still have to leave before writeBinaryData accepts another
// fenced block; 0 means the fence is open.
uint32_t ZUVNetworkStream::dataFence() const {
    std::lock_guard lock(lock_);
    return dataFence_;
}

// The pointer is not owned. Posted events look the delegate up when they run on the main thread,
// so an owner that clears it there before going away gets none of the events still waiting.
void ZUVNetworkStream::setDelegate(ZUVNetworkStreamDelegate *delegate) {
    std::lock_guard lock(lock_);
    delegate_ = delegate;
}

ZUVNetworkStreamDelegate *ZUVNetworkStream::delegate() const {
    std::lock_guard lock(lock_);
    return delegate_;
}

// Stored for the owner's use only; the stream neither reads nor frees what it points to.
void ZUVNetworkStream::setTag(void *tag) {
    std::lock_guard lock(lock_);
    tag_ = tag;
}

void *ZUVNetworkStream::tag() const {
    std::lock_guard lock(lock_);
    return tag_;
}

// ---- peer -------------------------------------------------------------------------------

std::optional<std::string> ZUVNetworkStream::peerHostName() const {
    std::lock_guard lock(lock_);
    return peerHostName_;
}

std::optional<std::string> ZUVNetworkStream::peerAppID() const {
    std::lock_guard lock(lock_);
    return peerAppID_;
}

std::optional<std::string> ZUVNetworkStream::peerIPv4Address() const {
    std::lock_guard lock(lock_);
    // The address the peer announced in its "ipv4" message comes before the one taken from the
    // socket, so the result may be just the peer's own word. A caller that needs the socket's
    // address uses peerAddress. An IPv6 peer that announced nothing gives an empty result.
    if (peerIPv4Address_) return peerIPv4Address_;
    if (peerAddress_.ss_family == AF_INET) {
        uint32_t address;
        std::memcpy(&address, &reinterpret_cast<const sockaddr_in &>(peerAddress_).sin_addr, 4);
        return stringFromIPv4Address(address);
    }
    return std::nullopt;
}

std::optional<std::string> ZUVNetworkStream::peerAddress() const {
    std::lock_guard lock(lock_);
    char text[INET6_ADDRSTRLEN] = {};
    if (peerAddress_.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(peerAddress_).sin_addr, text, sizeof text);
        return std::string(text);
    }
    if (peerAddress_.ss_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 &>(peerAddress_).sin6_addr, text, sizeof text);
        return std::string(text);
    }
    return std::nullopt;
}

uint16_t ZUVNetworkStream::peerPort() const {
    std::lock_guard lock(lock_);
    // The port is handed out as the socket address stores it, in network byte order.
    if (peerAddress_.ss_family == AF_INET) return reinterpret_cast<const sockaddr_in &>(peerAddress_).sin_port;
    if (peerAddress_.ss_family == AF_INET6) return reinterpret_cast<const sockaddr_in6 &>(peerAddress_).sin6_port;
    return 0;
}

// Takes only a complete IPv4 or IPv6 socket address whose length matches its family exactly.
// Anything else is ignored and the earlier address stays.
void ZUVNetworkStream::setPeerAddressFromData(const void *address, size_t length) {
    if (!address || length < sizeof(sa_family_t)) return;
    sa_family_t family;
    std::memcpy(&family, address, sizeof family);
    if (!((family == AF_INET && length == sizeof(sockaddr_in)) || (family == AF_INET6 && length == sizeof(sockaddr_in6))))
        return;
    std::lock_guard lock(lock_);
    peerAddress_ = {};
    std::memcpy(&peerAddress_, address, length);
}

// ---- writing ----------------------------------------------------------------------------

namespace {

// The outgoing bytes as text for the log (cut, and a password masked).
void logOutgoing(const void *bytes, size_t length) {
    std::string text(static_cast<const char *>(bytes), length);
    if (!text.empty() && text.back() == '\0') text.pop_back();
    if (!ZUVStringIsValidUTF8(text.data(), text.size())) text = "(binary data)";
    bool cut = false;
    std::string shown = ZUVNetworkFraming::loggableText(text, &cut);
    if (cut) ZUVCSLog("Outgoing stream bytes (long): %s ...", shown.c_str());
    else ZUVCSLog("Outgoing stream bytes: %s", shown.c_str());
}

} // namespace

// Refused until the stream is ready. The terminator appended here is what ends the message for the
// receiver.
bool ZUVNetworkStream::writeString(const std::string &text) { return writeBytes(text.data(), text.size(), true, false); }

bool ZUVNetworkStream::writeData(const std::vector<uint8_t> &data) {
    return writeBytes(data.data(), data.size(), true, false);
}

// Queues the bytes and never touches the socket, so any thread may call it. True means queued, not
// sent. It is refused without a connection, after a close was handled, and before readiness unless
// ignoringStatus is set, which the handshake and the proof answer need. It calls peerAddress and
// is called by writeBinaryData with the lock held, so the lock has to be recursive.
bool ZUVNetworkStream::writeBytes(const void *bytes, size_t length, bool appendingZeroTerminator, bool ignoringStatus) {
    std::lock_guard lock(lock_);
    if ((!bytes && length) || handledCloseError_) return false;
    if (!(status_ & kStatusReady) && !ignoringStatus) return false;
    if (!connection_) return false;
    // The bytes already waiting are measured, not the new ones. One message of any size therefore
    // still enters a queue at or below the limit, and the next write is the one refused.
    if (guardsOutput_ && outgoing_.size() - outgoingStart_ > outputLimit()) {
        // The peer does not read: what waits for it is bounded.
        if (!overflowLogged_)
            ZUVCSLog("%lu bytes wait for %s, which does not read them: closing the connection",
                     (unsigned long)(outgoing_.size() - outgoingStart_), peerAddress().value_or("a peer").c_str());
        overflowLogged_ = true;
        // The close is posted because it informs the delegate synchronously on the main thread,
        // which must not happen under the lock held here.
        std::weak_ptr<ZUVNetworkStream> weak = weak_from_this();
        streamsThread()->performAsync([weak] {
            if (auto self = weak.lock()) self->closeWithReason("output not read");
        });
        return false;
    }
    if (loggingMask() & kLogOutgoing) logOutgoing(bytes, length);
    const uint8_t *b = static_cast<const uint8_t *>(bytes);
    if (length) outgoing_.insert(outgoing_.end(), b, b + length);
    if (appendingZeroTerminator) outgoing_.push_back(0);
    // Set when the socket last offered space and nothing could be sent. No further space event may
    // come for that offer, so the write itself has to start the flush; otherwise the bytes would
    // sit in the queue. When the flag is clear, the next space event picks them up.
    if (missedSpaceEvent_) {
        std::weak_ptr<ZUVNetworkStream> weak = weak_from_this();
        streamsThread()->performAsync([weak] {
            if (auto self = weak.lock()) self->flushFromWrite();
        });
        if (loggingMask() & kLogFlush)
            ZUVCSLog("Flushed output in write bytes, missed space event = %d", int(missedSpaceEvent_));
    }
    return true;
}

void ZUVNetworkStream::flushFromWrite() {
    std::lock_guard lock(lock_);
    // Tested again because things may have changed since the post: an earlier flush may have used
    // the space, or the connection may be gone.
    if (!connection_ || !missedSpaceEvent_) return;
    // The flag stays set if nothing was sent, so the next write tries again.
    if (flushOutput(*connection_)) missedSpaceEvent_ = false;
}

// Sends two messages, "!bin! 5 image/png" and then the five bytes, each with its terminator. The
// lock is held across both so that no other thread's message gets between the announcement and its
// block. A fenced block is dropped while an earlier fenced one is still in the queue, which keeps
// a slow peer from collecting outdated blocks.
bool ZUVNetworkStream::writeBinaryData(const std::vector<uint8_t> &data, const std::string &contentType, bool fenced) {
    std::lock_guard lock(lock_);
    if (fenced && dataFence_ != 0) {
        ZUVCSLog("Data fence: dropping binary data with content %s and length %lu", contentType.c_str(),
                 (unsigned long)data.size());
        return false;
    }
    const std::string announcement = "!bin! " + std::to_string(int(std::min<size_t>(data.size(), INT32_MAX))) + " " + contentType;
    if (!writeBytes(announcement.data(), announcement.size(), true, false)) return false;
    if (!writeBytes(data.data(), data.size(), true, false)) return false;
    // Everything queued up to the end of this block has to leave first. Bytes queued later do not
    // raise the fence, and since the queue is sent in order, it reaches 0 just when the block's
    // last byte is written.
    if (fenced) dataFence_ = uint32_t(std::min<size_t>(outgoing_.size() - outgoingStart_, UINT32_MAX));
    return true;
}

// Network thread, under the lock: one socket write of at most 4096 queued bytes.
bool ZUVNetworkStream::flushOutput(Connection &connection) {
    // False tells the caller that the offered space went unused, which it remembers in
    // missedSpaceEvent_.
    if (outgoing_.size() == outgoingStart_) return false;
    const size_t n = std::min(outgoing_.size() - outgoingStart_, kWriteChunk);
    const uint32_t mask = loggingMask();
    if (mask & kLogSocket) ZUVCSLog("Flushing %lu bytes to output stream", (unsigned long)n);
    const long written = connection.pair->write(outgoing_.data() + outgoingStart_, n);
    if (written < 0) {
        ZUVCSLog("Network write error, will try again!");
        // Clearing the status makes ordinary writes fail from here on. The queue is left as it is,
        // since nothing was taken from it.
        status_ = 0;
        return true;
    }
    // Nothing was accepted: the queue and the fence must not move.
    if (written == 0) return false;
    // The queue moves on; the sent bytes go in one move once they are many,
    // so that a long queue is not shifted for every chunk.
    outgoingStart_ += size_t(written);
    if (outgoingStart_ == outgoing_.size()) {
        outgoing_.clear();
        outgoingStart_ = 0;
        // Gives the memory of an unusually long queue back; smaller buffers are kept for the next
        // messages.
        if (outgoing_.capacity() > kOutgoingCompaction) outgoing_.shrink_to_fit();
    } else if (outgoingStart_ >= kOutgoingCompaction && outgoingStart_ * 2 >= outgoing_.size()) {
        // Runs once at least 64 KiB are sent and they make up half the buffer, so a move never
        // shifts more bytes than were sent. With 200000 queued bytes and full chunks of 4096, the
        // front reaches 98304 (doubled 196608, not yet) and then 102400 (doubled 204800): now
        // 97600 bytes move down.
        outgoing_.erase(outgoing_.begin(), outgoing_.begin() + std::ptrdiff_t(outgoingStart_));
        outgoingStart_ = 0;
    }
    // The counterpart of inputShouldHold, which holds above the same number. Reading is only
    // posted here, not resumed directly, because the lock is held.
    if (guardsOutput_ && inputPaused_ && outgoing_.size() - outgoingStart_ <= kInputHoldOutputBytes) postResumeInput();
    if (mask & kLogSocket) ZUVCSLog("Flushed %lu bytes to output stream", (unsigned long)written);
    // Counts the fence down by what really left and stops at 0. A fence of 10000 goes to 5904,
    // 1808 and then 0 if each write takes a full chunk or the rest.
    dataFence_ = dataFence_ > uint32_t(written) ? dataFence_ - uint32_t(written) : 0;
    return true;
}

// ---- closing ----------------------------------------------------------------------------

void ZUVNetworkStream::closeConnection(std::shared_ptr<Connection> connection) {
    // The closure owns the connection, not the stream, so it also works when the destructor
    // disconnects and the stream is gone before the close runs.
    auto close = [connection] {
        ZUVCSLog("Disconnect %s stream", "input");
        ZUVCSLog("Disconnect %s stream", "output");
        connection->pair->close();
    };
    if (isNetworkThread()) {
        close();
    } else if (RunLoop::isMainThread()) {
        // The network thread may be waiting for the main thread right now
        // (readiness, termination): close without waiting for it.
        streamsThread()->performAsync(close);
    } else {
        // Any other thread waits until the pair is closed. The caller must not hold the stream's
        // lock here, since the network thread may need it to get to this work.
        streamsThread()->performSync(close);
    }
}

// Drops the connection together with all bytes not yet sent, and tells the delegate nothing; those
// who end a connection because of an event inform it first. A second call finds no connection and
// closes nothing.
void ZUVNetworkStream::disconnect() {
    ZUVCSLog("Disconnect stream");
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(lock_);
        // Once the member is empty, isCurrent fails for the old connection, so its late events are
        // ignored even before the socket is closed.
        connection = std::move(connection_);
        outgoing_.clear();
        outgoing_.shrink_to_fit();
        outgoingStart_ = 0;
        status_ = 0;
        missedSpaceEvent_ = false;
    }
    if (connection) closeConnection(std::move(connection));
}

// ---- network thread -----------------------------------------------------------------------

bool ZUVNetworkStream::markCloseHandled() {
    // Test and set in one step under the lock: of several reasons to close (an error, the end, a
    // refused message), the first gets true and the others do nothing. From then on writeBytes
    // refuses too. A new pair or a completed open clears the mark.
    std::lock_guard lock(lock_);
    if (handledCloseError_) return false;
    handledCloseError_ = true;
    return true;
}

void ZUVNetworkStream::terminateAfterError(const char *what) {
    ZUVCSLog("NSStreamEventErrorOccurred: %s", what);
    // The delegate is told first and synchronously, so its handler has finished before the
    // connection is taken away. The caller must already have won markCloseHandled.
    informDelegateStreamWasTerminated();
    disconnect();
}

void ZUVNetworkStream::handleEndEncountered() {
    if (!markCloseHandled()) return;
    ZUVCSLog("NSStreamEventEndEncountered");
    informDelegateStreamWasTerminated();
    disconnect();
}

// Turns socket events into status bits, reads, writes and endings. It runs on the network thread,
// where the pair was scheduled. Both sides of the pair report here, and side and event come as
// plain integers.
void ZUVNetworkStream::handleStreamEvent(const std::shared_ptr<Connection> &connection, int sideValue, int eventValue) {
    if (!isCurrent(connection)) return;
    // Informing the owner can make it drop its last reference; this one keeps the stream alive
    // until the event is handled.
    auto keep = shared_from_this();
    const bool input = sideValue == int(SocketStreamPair::Side::Input);
    switch (SocketStreamPair::Event(eventValue)) {
    case SocketStreamPair::Event::None:
        ZUVCSLog("NSStreamEventNone");
        break;
    case SocketStreamPair::Event::OpenCompleted: {
        {
            std::lock_guard lock(lock_);
            handledCloseError_ = false;
        }
        // The input side only records its bit. The output side also needs its first space event
        // before setStatus sends the handshake.
        setStatus(input ? kStatusInputOpen : kStatusOutputOpen, true);
        break;
    }
    case SocketStreamPair::Event::HasBytesAvailable:
        if (input) readPass(connection);
        break;
    case SocketStreamPair::Event::HasSpaceAvailable: {
        if (input) break;
        // Has an effect the first time only, when it sends the handshake; the flush below then
        // finds those messages in the queue.
        setStatus(kStatusSpaceAvailable, true);
        std::lock_guard lock(lock_);
        // Tested once more, because setStatus may have informed the owner synchronously, and the
        // owner may have disconnected or set another pair meanwhile.
        if (connection_ != connection) break;
        // An empty queue leaves the flag set, and the next writeBytes then starts the flush
        // itself.
        missedSpaceEvent_ = !flushOutput(*connection);
        if (loggingMask() & kLogFlush)
            ZUVCSLog("Flushed output in space available, missed space event = %d", int(missedSpaceEvent_));
        break;
    }
    case SocketStreamPair::Event::ErrorOccurred: {
        if (!markCloseHandled()) break;
        const int error = connection->pair->error();
        if (error == ECONNREFUSED) {
            informDelegateConnectionRefused();
        } else if (error == EADDRNOTAVAIL) {
            handleAddressNotAvailableForStream();
        } else {
            terminateAfterError(connection->pair->errorDescription().c_str());
        }
        break;
    }
    case SocketStreamPair::Event::EndEncountered:
        handleEndEncountered();
        break;
    }
}

// Informs the owner but leaves the connection in place, unlike terminateAfterError. The close is
// already marked as handled, so writes are refused until a new pair is set.
void ZUVNetworkStream::handleAddressNotAvailableForStream() {
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard lock(lock_);
        connection = connection_;
    }
    ZUVCSLog("NSStreamEventErrorOccurred: %s", connection ? connection->pair->errorDescription().c_str() : "none");
    informDelegateStreamWasTerminated();
}

bool ZUVNetworkStream::inputHasBytesAvailable() const {
    std::lock_guard lock(lock_);
    return connection_ && connection_->pair->hasBytesAvailable();
}

// Gives -1 without a connection. The descriptor still belongs to the pair, so a caller must not
// close it.
int ZUVNetworkStream::currentSocket() const {
    std::lock_guard lock(lock_);
    return connection_ ? connection_->pair->socket() : -1;
}

// Reads up to 16 chunks, and handles all complete messages of one chunk before reading the next.
// Unfinished messages stay in the connection's framing until more bytes come. It stops early when
// input is held, the socket has no more bytes, or the connection is no longer the current one.
void ZUVNetworkStream::readPass(const std::shared_ptr<Connection> &connection) {
    if (connection->reading) return;
    connection->reading = true;
    uint8_t chunk[kReadChunk];
    ZUVNetworkFraming::Item item;
    for (int pass = 0; pass < kReadChunksPerPass; ++pass) {
        if (guardsOutput_ && inputShouldHold()) {
            // The owner or the peer's reading falls behind: no more input until
            // it catches up. Paused first, then checked again, so that a
            // release in between is not missed.
            inputPaused_ = true;
            connection->pair->setInputPaused(true);
            // Still too much waiting: the pause stays, and releaseInputHold or flushOutput posts
            // the resume later.
            if (inputShouldHold()) break;
            inputPaused_ = false;
            connection->pair->setInputPaused(false);
        }
        const long n = connection->pair->read(chunk, sizeof chunk);
        if (n < 0) {
            std::lock_guard lock(lock_);
            // Only the current connection may clear the status; a failed read on an old one must
            // not undo what its successor has reached.
            if (connection_ == connection) status_ = 0;
            break;
        }
        // The owner may lift or lower the limit between reads (a peer that logged in).
        connection->framing.setMaximumLength(messageLengthLimit());
        connection->framing.append(chunk, size_t(n));
        // Checked before each item, since handling one may close or replace the connection; the
        // rest of the old connection's items are then left unhandled.
        while (isCurrent(connection) && connection->framing.next(item, loggingMask())) {
            // A text message before the proof is judged in handleMessage, but a block can never be
            // a proof, so it ends the connection here.
            if (item.isBlock && awaitsProof()) closeWithReason("a block before the proof");
            else if (item.isBlock) informDelegateOfReceivedBinaryData(item.data, item.contentType);
            else handleMessage(item.text);
        }
        if (connection->framing.overflowed()) {
            ZUVCSLog("Incoming message or block from %s longer than %lu bytes: closing the connection",
                     peerAddress().value_or("an unknown peer").c_str(), (unsigned long)connection->framing.maximumLength());
            // An overlong message cannot be skipped, so the connection ends, unless one of the
            // messages before it in the same chunk has already closed it.
            if (isCurrent(connection) && markCloseHandled()) terminateAfterError("message too long");
            break;
        }
        if (!isCurrent(connection) || !connection->pair->hasBytesAvailable()) break;
    }
    connection->reading = false;
}

// The transport messages, tested in this order; the rest goes to the owner
// (once the peer proved itself, where the stream asked it to).
void ZUVNetworkStream::handleMessage(const std::string &text) {
    const bool handshake =
        text == "handshake" || text.starts_with("host ") || text.starts_with("ipv4") || text.starts_with("appID ");
    // The handshake messages pass so that their status bits can gather before the proof; anything
    // else at this stage has to be the proof itself.
    if (!handshake && awaitsProof()) return takeProof(text);
    ChallengeResponder responder;
    // The responder is copied under the lock and called without it. If none is set, the copy stays
    // empty and the challenge goes to the owner as an ordinary string.
    if (text.starts_with("challenge ")) {
        std::lock_guard lock(lock_);
        responder = challengeResponder_;
    }
    if (text == "handshake") {
        setStatus(kStatusPeerHandshake, true);
    } else if (text.starts_with("host ")) {
        {
            std::lock_guard lock(lock_);
            peerHostName_ = text.substr(5);
        }
        setStatus(kStatusPeerHost, true);
    } else if (text.starts_with("ipv4")) {
        {
            std::lock_guard lock(lock_);
            peerIPv4Address_ = text.size() >= 6 ? std::optional(text.substr(5)) : std::nullopt;
        }
        setStatus(kStatusPeerIPv4, true);
    } else if (text.starts_with("appID ")) {
        {
            std::lock_guard lock(lock_);
            peerAppID_ = text.substr(6);
        }
        setStatus(kStatusPeerAppID, true);
    } else if (responder) {
        // Answered before this end's readiness, so before anything its owner sends.
        if (const std::optional<std::string> answer = responder(text.substr(10))) {
            const std::string proof = "proof " + *answer;
            // Has to ignore the status, since this end need not be ready when the challenge
            // arrives.
            writeBytes(proof.data(), proof.size(), true, true);
        }
    } else if (text.starts_with("heartbeat ")) {
        auto timecode = ZUVProjectTimecode::create();
        std::optional<std::string> extended;
        parseHeartbeat(text, *timecode, extended);
        informDelegateOfHeartbeatAtTimecode(timecode, extended);
    } else {
        informDelegateOfReceivedString(text);
    }
}

// Has to be in place before the output side opens: setStatus reads the challenge once, when it
// sends the handshake.
void ZUVNetworkStream::requireProof(std::string challengeMessage, ProofCheck check) {
    std::lock_guard lock(lock_);
    proofChallenge_ = std::move(challengeMessage);
    proofCheck_ = std::move(check);
    // These replace the bits that setStatus tests for readiness. Of the ten bits in 0x3FF, the
    // comparison with 0x2FF wants nine set and the bit 0x100 clear.
    testFullyConfigured_ = 0x3FF;
    compareFullyConfigured_ = 0x2FF;
}

void ZUVNetworkStream::setChallengeResponder(ChallengeResponder responder) {
    std::lock_guard lock(lock_);
    challengeResponder_ = std::move(responder);
}

bool ZUVNetworkStream::awaitsProof() const {
    std::lock_guard lock(lock_);
    // False without a check, so streams that never called requireProof treat their messages as
    // usual. Clearing the status, as a disconnect does, makes the proof necessary again.
    return proofCheck_ && !(status_ & kStatusProven);
}

// Takes the first message beyond the handshake. Both a wrong proof and any other message close the
// connection, so a peer has one try. Once it has passed, awaitsProof is false, and a later "proof
// ..." reaches the owner as an ordinary string.
void ZUVNetworkStream::takeProof(const std::string &text) {
    ProofCheck check;
    {
        std::lock_guard lock(lock_);
        check = proofCheck_;
    }
    if (!text.starts_with("proof ")) return closeWithReason("a message before the proof");
    // The check may take the server's lock, which is taken before this stream's.
    if (!check(*this, text.substr(6))) return closeWithReason("a wrong proof");
    setStatus(kStatusProven, true);
}

// Records a bit and does what follows from it: first the handshake, then readiness. A bit that is
// already set returns at once, so repeated events or messages cause no second round. It must be
// called without the stream's lock, because telling the owner about readiness waits for the main
// thread.
void ZUVNetworkStream::setStatus(uint32_t bit, bool condition) {
    if (loggingMask() & kLogStatus) ZUVCSLog("Set stream status %lu with condition %d", (unsigned long)bit, int(condition));
    bool sendHandshake = false;
    {
        std::lock_guard lock(lock_);
        if (!condition || (status_ & bit)) return;
        status_ |= bit;
        if ((status_ & (kStatusOutputOpen | kStatusSpaceAvailable)) == (kStatusOutputOpen | kStatusSpaceAvailable) &&
            !(status_ & kStatusHandshakeSent)) {
            // Claimed under the lock together with the test, so the handshake is queued once per
            // connection even though the sending happens after the lock is released.
            status_ |= kStatusHandshakeSent;
            sendHandshake = true;
        }
    }
    if (sendHandshake) {
        std::string challenge;
        {
            std::lock_guard lock(lock_);
            challenge = proofChallenge_;
        }
        // The challenge goes out before the handshake messages, so the peer meets it first and its
        // answer can come before anything its owner sends.
        if (!challenge.empty()) writeBytes(challenge.data(), challenge.size(), true, true);
        for (const std::string &message : {std::string("handshake"), hostMessage(), ipv4Message(), appIDMessage()})
            writeBytes(message.data(), message.size(), true, true);
    }
    bool ready = false;
    {
        std::lock_guard lock(lock_);
        // Asks for some bits to be set and others to be clear: a bit in the mask but missing from
        // the comparison value has to be 0.
        if ((status_ & testFullyConfigured_) == compareFullyConfigured_) {
            status_ |= kStatusReady;
            ready = true;
        }
    }
    if (ready) {
        ZUVCSLog("Stream is ready, informing delegate");
        informDelegateStreamIsReady();
    }
}

// ---- telling the owner ----------------------------------------------------------------------

void ZUVNetworkStream::informDelegateStreamIsReady() {
    // Waits until the main thread has run the handler, so the network thread handles no further
    // input before the owner knows. The main thread must therefore never wait for the network
    // thread, which is why closeConnection only posts from there.
    Ptr self = shared_from_this();
    RunLoop::main()->performSync([self] {
        if (auto *d = self->delegate()) d->networkStreamIsReady(self);
    });
}

void ZUVNetworkStream::informDelegateStreamWasTerminated() {
    Ptr self = shared_from_this();
    RunLoop::main()->performSync([self] {
        if (auto *d = self->delegate()) d->networkStreamWasTerminated(self);
    });
}

// The text is copied into the block because the read pass reuses its item for the next message.
// Posted blocks do not stop the reading; postToOwner counts them so that it can be held.
void ZUVNetworkStream::informDelegateOfReceivedString(const std::string &text) {
    Ptr self = shared_from_this();
    postToOwner([self, text] {
        if (auto *d = self->delegate()) d->networkStreamReceivedString(self, text);
    });
}

void ZUVNetworkStream::informDelegateOfReceivedBinaryData(const std::vector<uint8_t> &data,
                                                          const std::string &contentType) {
    Ptr self = shared_from_this();
    postToOwner([self, data, contentType] {
        // The delegate is asked on the main thread when the block runs, so the answer in force
        // then decides, not the one at arrival.
        auto *d = self->delegate();
        if (d && d->wantsBinaryData()) d->networkStreamReceivedBinaryData(self, data, contentType);
    });
}

void ZUVNetworkStream::informDelegateOfHeartbeatAtTimecode(const ZUVProjectTimecode::Ptr &timecode,
                                                           const std::optional<std::string> &extendedInformation) {
    Ptr self = shared_from_this();
    postToOwner([self, timecode, extendedInformation] {
        if (auto *d = self->delegate()) d->networkStreamReceivedHeartbeatAtTimecode(self, timecode, extendedInformation);
    });
}

// ---- holding the input ------------------------------------------------------------------------

// One message that waits for the owner: the input is held while many do.
struct ZUVNetworkStream::InputHold {
    // Holds the stream weakly: a token kept by someone does not keep the stream alive, and
    // releasing it after the stream is gone does nothing.
    explicit InputHold(std::weak_ptr<ZUVNetworkStream> s) : stream(std::move(s)) {}
    ~InputHold() {
        if (auto self = stream.lock()) self->releaseInputHold();
    }
    std::weak_ptr<ZUVNetworkStream> stream;
};

// Turns on both bounds together: the output limit in writeBytes and the holding of input in
// readPass and postToOwner. Without it, both queues may grow freely.
void ZUVNetworkStream::setGuardsOutput(bool guards) { guardsOutput_ = guards; }

// Counts one waiting message until the last copy of the returned token is gone. The pointer to
// void still runs the InputHold destructor, since a shared pointer remembers how to delete what it
// was made with.
std::shared_ptr<void> ZUVNetworkStream::holdInput() {
    ++inFlight_;
    return std::make_shared<InputHold>(weak_from_this());
}

void ZUVNetworkStream::releaseInputHold() {
    --inFlight_;
    // May post more often than needed, as several releases can come before the network thread gets
    // to it; resumeInput checks again and ignores the surplus.
    if (inputPaused_) postResumeInput();
}

size_t ZUVNetworkStream::queuedOutputBytes() const {
    std::lock_guard lock(lock_);
    return outgoing_.size() - outgoingStart_;
}

// Input is held for either of two reasons: too many messages wait for the owner, or too many bytes
// wait for the peer. The second keeps a peer that sends requests without reading the answers from
// filling the queue.
bool ZUVNetworkStream::inputShouldHold() const {
    if (inFlight_ >= kInputHoldMessages) return true;
    std::lock_guard lock(lock_);
    return outgoing_.size() - outgoingStart_ > kInputHoldOutputBytes;
}

void ZUVNetworkStream::postToOwner(std::function<void()> block) {
    if (!guardsOutput_) {
        RunLoop::main()->performAsync(std::move(block));
        return;
    }
    // The hold goes with the block: released when it has run, or when the
    // loop drops it unrun.
    RunLoop::main()->performAsync([block = std::move(block), hold = holdInput()] { block(); });
}

// Moves the resume to the network thread, which alone may read. It is safe to call with the lock
// held, because it only posts. The connection is looked up when the block runs, so a pair set
// meanwhile is the one used.
void ZUVNetworkStream::postResumeInput() {
    std::weak_ptr<ZUVNetworkStream> weak = weak_from_this();
    streamsThread()->performAsync([weak] {
        auto self = weak.lock();
        if (!self) return;
        std::shared_ptr<Connection> connection;
        {
            std::lock_guard lock(self->lock_);
            connection = self->connection_;
        }
        if (connection) self->resumeInput(connection);
    });
}

void ZUVNetworkStream::resumeInput(const std::shared_ptr<Connection> &connection) {
    // One reason to hold may end while the other remains; the input then stays paused, and the
    // next release or flush asks again.
    if (!inputPaused_ || inputShouldHold()) return;
    inputPaused_ = false;
    connection->pair->setInputPaused(false);
    // What waits is read now; the socket reports later bytes as before.
    readPass(connection);
}

// Ends the connection from this side for a broken rule, by the same path as a socket error, so the
// delegate hears of a termination. It informs the delegate synchronously: call it on the network
// thread and without the lock, as writeBytes does by posting it.
void ZUVNetworkStream::closeWithReason(const char *reason) {
    if (!markCloseHandled()) return;
    ZUVCSLog("Closing the connection to %s: %s", peerAddress().value_or("a peer").c_str(), reason);
    terminateAfterError(reason);
}
