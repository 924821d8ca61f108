#include "platform/base/ZUVMessagePort.h"

#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVMessagePortRecord.h"
#include "platform/base/ZUVPortNames.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using namespace zuv;
using namespace zuv::messageport;

namespace {

constexpr size_t kReadChunk = 64 * 1024;
// What a local port reads from one client per callout, so that one busy
// client does not keep the others waiting.
constexpr size_t kReadBudget = 1024 * 1024;
// Replies waiting for a client that does not read: beyond this its requests
// wait in its socket until it has read them.
constexpr size_t kMaxUnsentReplies = 2 * (kMaxRecordLength + kRecordHeaderSize);
constexpr int kBacklog = 64;

// One connected client of a local port.
struct Client {
    int fd = -1;
    RecordReader requests{RecordReader::Kind::Request};
    std::vector<uint8_t> out; // replies not yet sent
    size_t sent = 0;          // bytes of out already sent
    uint32_t interest = 0;    // the epoll events asked for
};

// The names this process serves: the port name server lets a process
// register a name twice, message ports do not.
std::mutex &servedNamesMutex() {
    static auto *mutex = new std::mutex;
    return *mutex;
}
std::set<std::string> &servedNames() {
    static auto *names = new std::set<std::string>;
    return *names;
}

bool acceptableName(const char *name) {
    return name && *name && *name != '.' && !std::strchr(name, '/');
}

// The folder of the sockets when it is private to this user (made so when
// create is set and it does not exist); empty otherwise.
std::string privateFolder(bool create) {
    const std::string folder = messagePortFolder();
    if (create) {
        folders::makeFolders(folders::userRoot() + "/Quorvane");
        if (::mkdir(folder.c_str(), 0700) == 0) ::chmod(folder.c_str(), 0700);
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return {};
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0700) {
        std::fprintf(stderr, "message port: %s is not a folder private to this user; refused\n", folder.c_str());
        return {};
    }
    return folder;
}

bool fillAddress(const std::string &path, sockaddr_un &address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool peerIsThisUser(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && size == sizeof credentials &&
           credentials.uid == ::geteuid();
}

void closeDescriptor(int &fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

enum class Transfer { Later, Ended };

// Sends what the socket takes now, from bytes[sent] on: Later when it takes
// no more for now (or all is sent), Ended when the connection broke.
Transfer sendSome(int fd, const std::vector<uint8_t> &bytes, size_t &sent) {
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0)
            sent += size_t(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Transfer::Later;
        else
            return Transfer::Ended;
    }
    return Transfer::Later;
}

// Hands what waits on the socket (up to about budget bytes) to the reader:
// Later when nothing more waits for now (or the budget is used), Ended at the
// end of the stream or when the connection broke.
Transfer receiveSome(int fd, RecordReader &reader, size_t budget) {
    uint8_t chunk[kReadChunk];
    for (size_t received = 0; received < budget;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            reader.append(chunk, size_t(n));
            received += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            return Transfer::Ended;
        }
    }
    return Transfer::Later;
}

} // namespace

struct ZUVMessagePort {
    std::atomic<long> references{1};
    bool remote = false;
    std::string name;
    void *info = nullptr;
    ZUVMessagePortCallBack callout = nullptr;
    std::atomic<ZUVMessagePortInvalidationCallBack> invalidation{nullptr};
    // Made with the port and kept until it is destroyed: the local port's
    // source, or the remote port's watch of its connection.
    std::shared_ptr<RunLoopFdSource> source;
    int socket = -1;  // listening (local) or connected (remote), non-blocking
    int pollSet = -1; // epoll: the listening socket and the clients, or the connection's hang-up

    std::mutex mutex; // guards valid
    bool valid = true;

    // Local ports. The clients belong to the serving callout, and to the
    // invalidation once no callout runs elsewhere.
    std::string socketPath;
    dev_t socketDevice = 0;
    ino_t socketInode = 0;
    std::map<int, std::unique_ptr<Client>> clients;

    // Remote ports: one send at a time.
    std::mutex sendMutex;
    std::atomic<std::thread::id> sender{};
    RecordReader replies{RecordReader::Kind::Reply}; // guarded by sendMutex
    uint32_t unreadReplies = 0;                     // requests whose replies are to be dropped; sendMutex
};

namespace {

bool isValid(ZUVMessagePort *port) {
    std::lock_guard lock(port->mutex);
    return port->valid;
}

// A reference for a callout, unless the port is already being destroyed.
bool tryRetain(ZUVMessagePort *port) {
    long count = port->references.load();
    while (count > 0)
        if (port->references.compare_exchange_weak(count, count + 1)) return true;
    return false;
}

// Ends the port: false when it had ended already. Waits for a callout of the
// port running on another thread; from a callout it returns at once.
bool endPort(ZUVMessagePort *port) {
    {
        std::lock_guard lock(port->mutex);
        if (!port->valid) return false;
        port->valid = false;
    }
    if (port->source) port->source->invalidate();
    if (port->remote) {
        // wakes a send that waits on the connection; the descriptor is closed with the port
        ::shutdown(port->socket, SHUT_RDWR);
        return true;
    }
    // Clients waiting to be accepted are turned away with the listening
    // socket; accepted ones see their connection end.
    closeDescriptor(port->socket);
    for (auto &[fd, client] : port->clients)
        ::shutdown(fd, SHUT_RDWR);
    // The socket file goes only while it is still this port's.
    struct stat st {};
    if (::lstat(port->socketPath.c_str(), &st) == 0 && st.st_dev == port->socketDevice &&
        st.st_ino == port->socketInode)
        ::unlink(port->socketPath.c_str());
    std::lock_guard names(servedNamesMutex());
    portnames::unregisterPortName(port->name);
    servedNames().erase(port->name);
    return true;
}

void destroy(ZUVMessagePort *port) {
    endPort(port);
    for (auto &[fd, client] : port->clients)
        ::close(fd);
    closeDescriptor(port->socket);
    closeDescriptor(port->pollSet);
    delete port;
}

// ---- local ports -------------------------------------------------------------------

void setInterest(ZUVMessagePort *port, Client &client) {
    uint32_t interest = 0;
    if (client.out.size() - client.sent < kMaxUnsentReplies) interest |= EPOLLIN;
    if (client.sent < client.out.size()) interest |= EPOLLOUT;
    if (interest == client.interest) return;
    epoll_event event{};
    event.events = interest;
    event.data.fd = client.fd;
    ::epoll_ctl(port->pollSet, EPOLL_CTL_MOD, client.fd, &event);
    client.interest = interest;
}

// Sends what the client takes now; false when its connection broke.
bool flush(ZUVMessagePort *port, Client &client) {
    if (sendSome(client.fd, client.out, client.sent) == Transfer::Ended) return false;
    if (client.sent == client.out.size()) {
        client.out.clear();
        client.sent = 0;
    }
    setInterest(port, client);
    return true;
}

void answer(ZUVMessagePort *port, Client &client, const Record &request) {
    ZUVValueRef data = createValueRef(Value(Value::Data(request.bytes)));
    ZUVValueRef reply = port->callout ? port->callout(port, request.head, data, port->info) : nullptr;
    ZUVValueRelease(data);
    const Value::Data *bytes = reply ? valueOf(reply)->data() : nullptr;
    // Reply data the client could not take is no reply data.
    if (bytes && bytes->size() > kMaxRecordLength) bytes = nullptr;
    const std::vector<uint8_t> record = bytes ? encodeRecord(kReplyWithData, bytes->data(), bytes->size())
                                              : encodeRecord(kReplyWithoutData, nullptr, 0);
    ZUVValueRelease(reply);
    client.out.insert(client.out.end(), record.begin(), record.end());
}

// Reads the client's requests and answers them; false when the client is to
// be dropped (it left, broke its connection or sent what is no request).
bool serveClient(ZUVMessagePort *port, Client &client, uint32_t events) {
    if ((events & EPOLLOUT) && !flush(port, client)) return false;
    if (!(events & (EPOLLIN | EPOLLHUP | EPOLLERR))) return true;
    // A client that does not read its replies is not read either, until it has gone.
    if (!(client.interest & EPOLLIN)) return !(events & (EPOLLHUP | EPOLLERR));
    const bool ended = receiveSome(client.fd, client.requests, kReadBudget) == Transfer::Ended;
    Record request;
    RecordReader::Status status;
    while ((status = client.requests.next(request)) == RecordReader::Status::Complete) {
        answer(port, client, request);
        if (!isValid(port)) return true; // the callout ended the port; the end closed the clients
    }
    if (status == RecordReader::Status::Invalid || ended) return false;
    return flush(port, client);
}

void acceptClients(ZUVMessagePort *port) {
    for (int accepted = 0; accepted < kBacklog; ++accepted) {
        int fd = ::accept4(port->socket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Only this user's processes reach the socket through the folder; a
        // peer that came another way is dropped before it is heard.
        if (!peerIsThisUser(fd)) {
            ::close(fd);
            continue;
        }
        auto client = std::make_unique<Client>();
        client->fd = fd;
        client->interest = EPOLLIN;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (::epoll_ctl(port->pollSet, EPOLL_CTL_ADD, fd, &event) != 0) {
            ::close(fd);
            continue;
        }
        port->clients[fd] = std::move(client);
    }
}

void dropClient(ZUVMessagePort *port, int fd) {
    ::epoll_ctl(port->pollSet, EPOLL_CTL_DEL, fd, nullptr);
    ::close(fd);
    port->clients.erase(fd);
}

// The local port's source callout: new clients and their requests.
void serve(ZUVMessagePort *port) {
    if (!tryRetain(port)) return;
    // A callout that runs the loop again (a send of its own) does not come back here meanwhile.
    port->source->setEvents(0);
    epoll_event events[16];
    int count;
    do
        count = ::epoll_wait(port->pollSet, events, 16, 0);
    while (count < 0 && errno == EINTR);
    for (int i = 0; i < count && isValid(port); ++i) {
        const int fd = events[i].data.fd;
        if (fd == port->socket) {
            acceptClients(port);
            continue;
        }
        auto found = port->clients.find(fd);
        if (found == port->clients.end()) continue;
        if (!serveClient(port, *found->second, events[i].events) && isValid(port)) dropClient(port, fd);
    }
    if (isValid(port)) port->source->setEvents(RunLoopFdSource::Readable);
    ZUVMessagePortRelease(port);
}

// ---- remote ports ------------------------------------------------------------------

// The remote port's watch callout: the server hung up or the connection broke.
// While a send runs, the send sees the hang-up itself (after a reply that came
// before it, the watch sees it once the send is over).
void watchConnection(ZUVMessagePort *port) {
    if (port->sender.load() != std::thread::id() || !tryRetain(port)) return;
    if (endPort(port)) {
        if (ZUVMessagePortInvalidationCallBack callback = port->invalidation.load()) callback(port, port->info);
    }
    ZUVMessagePortRelease(port);
}

// One request and its reply on a remote port, under its send lock.
class Exchange {
  public:
    Exchange(ZUVMessagePort *port, std::vector<uint8_t> request, bool expectReply)
        : port_(port), out_(std::move(request)), expectReply_(expectReply) {}

    int32_t run(double sendTimeout, double receiveTimeout, const std::string &mode) {
        receiveTimeout_ = std::max(0.0, receiveTimeout);
        const double sendDeadline = absoluteTimeNow() + std::max(0.0, sendTimeout);
        std::shared_ptr<RunLoop> loop = RunLoop::current();
        source_ = RunLoopFdSource::create(port_->socket, RunLoopFdSource::Writable,
                                          [this](unsigned events) { step(events); });
        loop->addFdSource(source_, mode);
        step(RunLoopFdSource::Writable);
        bool stopped = false;
        while (phase_ != Phase::Done) {
            if (!isValid(port_)) {
                finish(kZUVMessagePortIsInvalid);
                break;
            }
            const double remaining = (phase_ == Phase::Sending ? sendDeadline : receiveDeadline_) - absoluteTimeNow();
            if (remaining <= 0) {
                timedOut();
                break;
            }
            if (loop->run(mode, remaining, true) == RunLoop::RunResult::Stopped) stopped = true;
        }
        source_->invalidate();
        // A stop meant for the run this send ran inside.
        if (stopped) loop->stop();
        return result_;
    }

    // The reply data of a successful exchange, owned by the caller.
    ZUVValueRef takeReply() {
        if (!hasReply_ || reply_.head != kReplyWithData) return nullptr;
        return createValueRef(Value(std::move(reply_.bytes)));
    }

  private:
    enum class Phase { Sending, Receiving, Done };

    void finish(int32_t result) {
        result_ = result;
        phase_ = Phase::Done;
    }

    // The connection cannot carry requests any more.
    void broken() { finish(endPort(port_) ? kZUVMessagePortBecameInvalidError : kZUVMessagePortIsInvalid); }

    void timedOut() {
        if (phase_ == Phase::Receiving) {
            ++port_->unreadReplies; // its reply, should it come, is not the next one's
            finish(kZUVMessagePortReceiveTimeout);
        } else if (sent_ == 0) {
            finish(kZUVMessagePortSendTimeout);
        } else {
            broken(); // a request cut short leaves no record boundary to go on from
        }
    }

    void step(unsigned events) {
        if (phase_ == Phase::Sending && (events & RunLoopFdSource::Writable)) write();
        if (phase_ == Phase::Receiving && (events & RunLoopFdSource::Readable)) read();
    }

    void write() {
        if (sendSome(port_->socket, out_, sent_) == Transfer::Ended) {
            broken();
            return;
        }
        if (sent_ < out_.size()) return;
        if (!expectReply_) {
            ++port_->unreadReplies;
            finish(kZUVMessagePortSuccess);
            return;
        }
        phase_ = Phase::Receiving;
        receiveDeadline_ = absoluteTimeNow() + receiveTimeout_;
        source_->setEvents(RunLoopFdSource::Readable);
        read(); // the reply may be there already
    }

    void read() {
        const bool ended = receiveSome(port_->socket, port_->replies, SIZE_MAX) == Transfer::Ended;
        if (!takeReplies() && ended) broken();
    }

    // Takes the replies received; true once the exchange is done.
    bool takeReplies() {
        if (phase_ == Phase::Done) return true;
        for (;;) {
            Record record;
            switch (port_->replies.next(record)) {
            case RecordReader::Status::NeedMore: return false;
            case RecordReader::Status::Invalid: broken(); return true;
            case RecordReader::Status::Complete: break;
            }
            if (port_->unreadReplies) {
                --port_->unreadReplies;
                continue;
            }
            reply_ = std::move(record);
            hasReply_ = true;
            finish(kZUVMessagePortSuccess);
            return true;
        }
    }

    ZUVMessagePort *port_;
    std::vector<uint8_t> out_;
    size_t sent_ = 0;
    bool expectReply_;
    double receiveTimeout_ = 0;
    double receiveDeadline_ = 0;
    Phase phase_ = Phase::Sending;
    int32_t result_ = kZUVMessagePortSuccess;
    Record reply_;
    bool hasReply_ = false;
    std::shared_ptr<RunLoopFdSource> source_;
};

} // namespace

namespace zuv {

std::string messagePortFolder() { return folders::userRoot() + "/Quorvane/MessagePorts"; }

std::shared_ptr<RunLoopFdSource> createMessagePortRunLoopSource(ZUVMessagePortRef port, long) {
    if (!port || port->remote || !isValid(port)) return nullptr;
    return port->source;
}

} // namespace zuv

ZUVMessagePortRef ZUVMessagePortCreateLocal(const char *name, ZUVMessagePortCallBack callout, void *info) {
    if (!acceptableName(name)) return nullptr;
    const std::string folder = privateFolder(true);
    if (folder.empty()) return nullptr;
    auto port = std::make_unique<ZUVMessagePort>();
    port->name = name;
    port->info = info;
    port->callout = callout;
    port->socketPath = folder + "/" + name;
    sockaddr_un address;
    if (!fillAddress(port->socketPath, address)) return nullptr;

    std::lock_guard names(servedNamesMutex());
    // A name this process holds already, as a port or otherwise, is taken.
    if (servedNames().count(port->name) || portnames::isPortNameRegistered(port->name) ||
        !portnames::registerPortName(port->name))
        return nullptr;
    bool bound = false;
    auto fail = [&]() -> ZUVMessagePortRef {
        if (bound) ::unlink(port->socketPath.c_str());
        closeDescriptor(port->socket);
        closeDescriptor(port->pollSet);
        portnames::unregisterPortName(port->name);
        return nullptr;
    };
    // The name is this port's now: a socket file there was left by a server that died.
    struct stat st {};
    if (::lstat(port->socketPath.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || ::unlink(port->socketPath.c_str()) != 0))
        return fail();
    port->socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (port->socket < 0) return fail();
    if (::bind(port->socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) return fail();
    bound = true;
    if (::chmod(port->socketPath.c_str(), 0600) != 0 || ::listen(port->socket, kBacklog) != 0 ||
        ::stat(port->socketPath.c_str(), &st) != 0)
        return fail();
    port->socketDevice = st.st_dev;
    port->socketInode = st.st_ino;
    port->pollSet = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = port->socket;
    if (port->pollSet < 0 || ::epoll_ctl(port->pollSet, EPOLL_CTL_ADD, port->socket, &event) != 0) return fail();
    ZUVMessagePort *raw = port.get();
    port->source = RunLoopFdSource::create(port->pollSet, RunLoopFdSource::Readable, [raw](unsigned) { serve(raw); });
    servedNames().insert(port->name);
    return port.release();
}

ZUVMessagePortRef ZUVMessagePortCreateRemote(const char *name, void *info) {
    if (!acceptableName(name)) return nullptr;
    const std::string folder = privateFolder(false);
    if (folder.empty()) return nullptr;
    sockaddr_un address;
    if (!fillAddress(folder + "/" + name, address)) return nullptr;
    auto port = std::make_unique<ZUVMessagePort>();
    port->remote = true;
    port->name = name;
    port->info = info;
    auto fail = [&]() -> ZUVMessagePortRef {
        closeDescriptor(port->socket);
        closeDescriptor(port->pollSet);
        return nullptr;
    };
    port->socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (port->socket < 0) return fail();
    int rc;
    do
        rc = ::connect(port->socket, reinterpret_cast<sockaddr *>(&address), sizeof address);
    while (rc != 0 && errno == EINTR);
    if (rc != 0 || !peerIsThisUser(port->socket)) return fail();
    const int flags = ::fcntl(port->socket, F_GETFL);
    if (flags < 0 || ::fcntl(port->socket, F_SETFL, flags | O_NONBLOCK) != 0) return fail();
    // The watch set becomes readable when the server hangs up; data the
    // server sends does not wake it.
    port->pollSet = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLRDHUP;
    event.data.fd = port->socket;
    if (port->pollSet < 0 || ::epoll_ctl(port->pollSet, EPOLL_CTL_ADD, port->socket, &event) != 0) return fail();
    ZUVMessagePort *raw = port.get();
    port->source =
        RunLoopFdSource::create(port->pollSet, RunLoopFdSource::Readable, [raw](unsigned) { watchConnection(raw); });
    RunLoop::current()->addFdSource(port->source, RunLoop::CommonModes);
    return port.release();
}

ZUVMessagePortRef ZUVMessagePortRetain(ZUVMessagePortRef port) {
    if (port) port->references.fetch_add(1);
    return port;
}

void ZUVMessagePortRelease(ZUVMessagePortRef port) {
    if (port && port->references.fetch_sub(1) == 1) destroy(port);
}

int ZUVMessagePortIsValid(ZUVMessagePortRef port) { return port && isValid(port) ? 1 : 0; }

int ZUVMessagePortIsRemote(ZUVMessagePortRef port) { return port && port->remote ? 1 : 0; }

const char *ZUVMessagePortGetName(ZUVMessagePortRef port) { return port ? port->name.c_str() : nullptr; }

void *ZUVMessagePortGetInfo(ZUVMessagePortRef port) { return port ? port->info : nullptr; }

void ZUVMessagePortSetInvalidationCallBack(ZUVMessagePortRef port, ZUVMessagePortInvalidationCallBack callback) {
    if (port) port->invalidation.store(callback);
}

void ZUVMessagePortInvalidate(ZUVMessagePortRef port) {
    if (port) endPort(port);
}

int32_t ZUVMessagePortSendRequest(ZUVMessagePortRef remote, int32_t messageID, ZUVValueRef data, double sendTimeout,
                                  double receiveTimeout, const char *replyMode, ZUVValueRef *returnData) {
    if (returnData) *returnData = nullptr;
    if (!remote || !isValid(remote)) return kZUVMessagePortIsInvalid;
    if (!remote->remote) return kZUVMessagePortTransportError;
    const Value::Data *bytes = nullptr;
    if (data && !(bytes = valueOf(data)->data())) return kZUVMessagePortTransportError;
    if (bytes && bytes->size() > kMaxRecordLength) return kZUVMessagePortTransportError;
    if (remote->sender.load() == std::this_thread::get_id()) return kZUVMessagePortTransportError;

    ZUVMessagePortRetain(remote);
    int32_t result;
    ZUVValueRef reply = nullptr;
    {
        std::lock_guard sending(remote->sendMutex);
        remote->sender.store(std::this_thread::get_id());
        Exchange exchange(remote, encodeRecord(messageID, bytes ? bytes->data() : nullptr, bytes ? bytes->size() : 0),
                          replyMode != nullptr);
        result = exchange.run(sendTimeout, receiveTimeout, replyMode ? replyMode : RunLoop::DefaultMode);
        if (result == kZUVMessagePortSuccess) reply = exchange.takeReply();
        remote->sender.store(std::thread::id());
    }
    ZUVMessagePortRelease(remote);
    if (returnData)
        *returnData = reply;
    else
        ZUVValueRelease(reply);
    return result;
}
