/*
 * Serves websocket clients as if they were peers of a ZeroMQ router. One agent thread owns all
 * libwebsockets state; callers reach it over an actor pipe for BIND, UNBIND and SIGNAL requests,
 * each answered by one number, and over an inproc pair for messages. Incoming pieces are assembled
 * per client and passed up behind the client's identity; messages coming down are looked up by
 * identity and queued until the connection is writable. Only the terminating flag and the start
 * record are shared directly between the threads. Destruction raises that flag first, then ends
 * the agent, then frees the caller's end.
 */
#include "wsbridge/zwssock.h"

#include "wsbridge/ZWSEndpoint.h"
#include "wsbridge/ZWSMessageAssembler.h"

#include <libwebsockets.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <list>
#include <memory>
#include <netinet/in.h>
#include <mutex>
#include <random>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

// ---- context ----

namespace {
// Each record holds its tag from creation until its destroy function clears it. The exported
// functions compare it before going further, so a null handle or a record of the other kind gets a
// failure result.
constexpr uint32_t kContextTag = 0x5a435458; // "ZCTX"
constexpr uint32_t kRouterTag = 0x5a575353;  // "ZWSS"
} // namespace

struct _zctx_t {
    uint32_t tag;
    void *zmqContext; // CZMQ's process context
};

// zsys_init may be called repeatedly: it answers the same process-wide context each time, so
// several records can stand for one context.
zctx_t *zctx_new(void) {
    void *zmqContext = zsys_init();
    if (!zmqContext) return nullptr;
    return new (std::nothrow) _zctx_t{kContextTag, zmqContext};
}

// Leaves the ZeroMQ context itself open, because it is CZMQ's and serves every other socket of the
// process.
void zctx_destroy(zctx_t **self_p) {
    if (!self_p || !*self_p) return;
    (*self_p)->tag = 0;
    delete *self_p;
    *self_p = nullptr;
}

// ---- agent ----

namespace {

constexpr const char *kProtocolName = "ZWS1.0";
constexpr const char *kPipeProtocolName = "zwssock-pipe";
// While the caller's pipe is full the agent waits in steps of this many
// milliseconds, so that it sees the router being destroyed.
constexpr long kFullPipeWaitStep = 100;

// What the caller hands the agent thread; lives in the router, which
// outlives its agent.
struct AgentStart {
    std::string dataEndpoint;
    const std::atomic<bool> *terminating = nullptr;
};

// Made by addClient and deleted by removeClient, both on the agent thread; clients_ and the
// connection's session slot hold plain pointers to it. The room in front of each outgoing message
// is where lws_write puts the websocket frame header, so a payload must never start at the
// beginning of its vector.
struct Client {
    struct lws *wsi;
    std::string identity;
    ZWSMessageAssembler assembler;
    std::deque<std::vector<unsigned char>> outgoing; // websocket messages after LWS_PRE bytes of room
};

// A listening endpoint. The router listens on sockets of its own, served
// from the same poll as everything else, and hands each accepted
// connection to libwebsockets: unbinding is then immediate (libwebsockets
// 4.1 frees a destroyed vhost, and closes its listener, only with its context).
struct Binding {
    // Taken from a counter, so connections in origins_ can name their binding without pointing
    // into the list.
    unsigned id;
    std::string requested;
    std::string resolved;
    // Owned here and closed by unbind or ~Agent. The duplicate refers to the same listening
    // socket, so the port is released only when both are closed.
    int fd;           // the listening socket
    struct lws *wsi;  // a duplicate of it, polled by libwebsockets
};

int zwsCallback(struct lws *wsi, enum lws_callback_reasons reason, void *user, void *in, size_t len);

// The agent reads its pipes after every service round: their descriptors
// only wake the poll.
int pipeCallback(struct lws *, enum lws_callback_reasons, void *, void *, size_t) { return 0; }

// The first name is the subprotocol clients ask for. libwebsockets allocates a zeroed session area
// of the given size for each connection, here one Client pointer, which therefore reads as null
// until the connection is established.
const struct lws_protocols kZWSProtocols[] = {
    {kProtocolName, zwsCallback, sizeof(Client *), 0, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};
const struct lws_protocols kPipeProtocols[] = {
    {kPipeProtocolName, pipeCallback, 0, 0, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

// Lives on the agent thread's stack and is used by that thread alone, so its maps need no lock.
// The actor pipe belongs to the zactor and is not destroyed here; data_, the context and the
// listening descriptors are the agent's own.
class Agent {
  public:
    Agent(zsock_t *pipe, const AgentStart &start) : pipe_(pipe), start_(start) {
        std::random_device random;
        // A random start makes it unlikely that a reply addressed to a client of an earlier router
        // matches a client of this one.
        nextIdentity_ = random();
    }
    // The context has to go first: its callbacks still use clients_ and origins_, which exist
    // until this body has ended.
    ~Agent() {
        // Closing the connections calls back for each client (removeClient).
        if (context_) lws_context_destroy(context_);
        for (const Binding &binding : bindings_) ::close(binding.fd);
        zsock_destroy(&data_);
    }

    // 0 when the websocket context and both pipes are served.
    int setUp();
    void run();

    Client *addClient(struct lws *wsi);
    void removeClient(Client *client);
    void forgetConnection(struct lws *wsi) { origins_.erase(wsi); }
    int receive(Client &client, const void *in, size_t len);
    int writeNext(Client &client);

  private:
    struct lws *adoptDescriptor(int fd);
    void serviceControl();
    void serviceListeners();
    void serviceData();
    void route(zmsg_t *msg);
    bool waitUntilCallerTakes();
    void sendToCaller(zmsg_t **msg);
    int bind(const char *text);
    int unbind(const char *text);
    int signalCaller();

    zsock_t *pipe_;
    const AgentStart &start_;
    zsock_t *data_ = nullptr;
    struct lws_context *context_ = nullptr;
    struct lws_vhost *rawVhost_ = nullptr; // the pipes and listening sockets
    struct lws_vhost *zwsVhost_ = nullptr; // the websocket connections
    std::list<Binding> bindings_;
    unsigned bindCount_ = 0;
    std::unordered_map<struct lws *, unsigned> origins_; // connection → binding it came through
    std::unordered_map<std::string, Client *> clients_;
    uint32_t nextIdentity_;
    bool stop_ = false;
};

Agent *agentOf(struct lws *wsi) { return static_cast<Agent *>(lws_context_user(lws_get_context(wsi))); }

// The slot is the connection's session area. It is cleared whenever its client is removed, so a
// close followed by the destroy callback deletes the client once. Forgetting the origin waits for
// the destroy callback, since a connection that never finished its handshake has an origin but no
// client. A nonzero result makes libwebsockets close the connection.
int zwsCallback(struct lws *wsi, enum lws_callback_reasons reason, void *user, void *in, size_t len) {
    Client **slot = static_cast<Client **>(user);
    switch (reason) {
    case LWS_CALLBACK_ESTABLISHED:
        *slot = agentOf(wsi)->addClient(wsi);
        return *slot ? 0 : -1;
    case LWS_CALLBACK_CLOSED:
        if (*slot) agentOf(wsi)->removeClient(*slot);
        *slot = nullptr;
        return 0;
    case LWS_CALLBACK_WSI_DESTROY:
        if (*slot) agentOf(wsi)->removeClient(*slot);
        *slot = nullptr;
        agentOf(wsi)->forgetConnection(wsi);
        return 0;
    case LWS_CALLBACK_RECEIVE:
        return *slot ? agentOf(wsi)->receive(**slot, in, len) : -1;
    case LWS_CALLBACK_SERVER_WRITEABLE:
        return *slot ? agentOf(wsi)->writeNext(**slot) : 0;
    default:
        return lws_callback_http_dummy(wsi, reason, user, in, len);
    }
}

// May stop halfway: whatever was made by then is released by ~Agent, which copes with a null
// context and a null socket.
int Agent::setUp() {
    static std::once_flag logLevel;
    // The log level is one setting for the whole process, while every router has an agent that
    // comes through here, possibly at the same time.
    std::call_once(logLevel, [] { lws_set_log_level(LLL_ERR, nullptr); });

    data_ = zsock_new_pair((">" + start_.dataEndpoint).c_str());
    if (!data_) return -1;
    struct lws_context_creation_info info;
    memset(&info, 0, sizeof info);
    // Keeps lws_create_context from making a vhost of its own; the two below are made by hand.
    info.options = LWS_SERVER_OPTION_EXPLICIT_VHOSTS;
    // This is what agentOf reads back from a connection in the callbacks.
    info.user = this;
    context_ = lws_create_context(&info);
    if (!context_) return -1;

    struct lws_context_creation_info vhost;
    memset(&vhost, 0, sizeof vhost);
    // Distinct "ports": libwebsockets picks an upgrading connection's vhost by port.
    vhost.port = CONTEXT_PORT_NO_LISTEN;
    vhost.protocols = kPipeProtocols;
    vhost.vhost_name = "zwssock-raw";
    rawVhost_ = lws_create_vhost(context_, &vhost);
    vhost.port = CONTEXT_PORT_NO_LISTEN_SERVER;
    vhost.protocols = kZWSProtocols;
    vhost.vhost_name = "zwssock";
    zwsVhost_ = lws_create_vhost(context_, &vhost);
    if (!rawVhost_ || !zwsVhost_) return -1;
    return adoptDescriptor(zsock_fd(pipe_)) && adoptDescriptor(zsock_fd(data_)) ? 0 : -1;
}

// Has libwebsockets poll a duplicate of the descriptor (it closes what it
// adopts). The descriptor only wakes the poll: what it stands for is
// served after every round (serviceControl, serviceData, serviceListeners).
// For a ZeroMQ socket that also covers the signals a send on it takes.
struct lws *Agent::adoptDescriptor(int fd) {
    lws_sock_file_fd_type duplicate;
    duplicate.filefd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (duplicate.filefd < 0) return nullptr;
    return lws_adopt_descriptor_vhost(rawVhost_, LWS_ADOPT_RAW_FILE_DESC, duplicate, kPipeProtocolName, nullptr);
}

// Every source is looked at after each round, whichever one woke it. Requests come before
// messages, so the two pipes keep no order between them: an UNBIND can be served before a message
// sent earlier. After $TERM the round ends at once and messages still in the data pipe are not
// routed.
void Agent::run() {
    while (!stop_) {
        if (lws_service(context_, 0) < 0) break;
        serviceControl();
        if (stop_) break;
        serviceData();
        serviceListeners();
    }
}

void Agent::serviceListeners() {
    for (const Binding &binding : bindings_) {
        int fd;
        // Takes every waiting connection until accept4 fails, which on a non-blocking listener
        // includes having none left. A blocking listener would hold up the whole agent here.
        while ((fd = accept4(binding.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0) {
            struct lws *wsi = lws_adopt_socket_vhost(zwsVhost_, fd); // closes the socket when it fails
            // Noted before the handshake, so that unbind also reaches connections that have not
            // become clients yet.
            if (wsi) origins_[wsi] = binding.id;
        }
    }
}

// Reads until the pipe is empty, because a ZeroMQ descriptor signals a change of state, not that
// messages remain: one left behind might not wake the poll again. Every command but $TERM gets
// exactly one reply, even an unknown one (-1), since the requester blocks until it comes.
void Agent::serviceControl() {
    while (!stop_ && (zsock_events(pipe_) & ZMQ_POLLIN)) {
        zmsg_t *msg = zmsg_recv(pipe_);
        if (!msg) break;
        char *command = zmsg_popstr(msg);
        char *argument = zmsg_popstr(msg);
        // zactor_destroy sends $TERM and then waits for the agent function to return, so no number
        // is sent back. A message without a command ends the agent too.
        if (!command || streq(command, "$TERM")) {
            stop_ = true;
        } else {
            int result = -1;
            if (streq(command, "BIND"))
                result = bind(argument);
            else if (streq(command, "UNBIND"))
                result = unbind(argument);
            else if (streq(command, "SIGNAL"))
                result = signalCaller();
            zsock_send(pipe_, "i", result);
        }
        zstr_free(&command);
        zstr_free(&argument);
        zmsg_destroy(&msg);
    }
}

void Agent::serviceData() {
    while (zsock_events(data_) & ZMQ_POLLIN) {
        zmsg_t *msg = zmsg_recv(data_);
        if (!msg) break;
        route(msg);
        zmsg_destroy(&msg);
    }
}

// Copies the frames into the client's queue; the message stays with serviceData. A message holding
// nothing but an identity queues nothing.
void Agent::route(zmsg_t *msg) {
    zframe_t *identity = zmsg_pop(msg);
    if (!identity) return;
    // The length is passed explicitly because identities begin with a zero byte, which would end a
    // C string at once.
    const auto found = clients_.find(std::string(reinterpret_cast<const char *>(zframe_data(identity)), zframe_size(identity)));
    zframe_destroy(&identity);
    if (found == clients_.end()) return; // the client has gone
    Client &client = *found->second;
    const size_t count = zmsg_size(msg);
    size_t index = 0;
    for (zframe_t *frame = zmsg_first(msg); frame; frame = zmsg_next(msg), ++index) {
        std::vector<unsigned char> message(LWS_PRE + 1 + zframe_size(frame));
        // The count is taken after the identity was popped. For [identity, "a", "b"] it is 2, so
        // "a" is led by 1 and "b" by 0; an empty frame becomes a message of the lead byte alone.
        message[LWS_PRE] = index + 1 < count ? 1 : 0;
        if (zframe_size(frame) > 0) memcpy(message.data() + LWS_PRE + 1, zframe_data(frame), zframe_size(frame));
        client.outgoing.push_back(std::move(message));
    }
    // One request is enough for the whole queue: writeNext asks again while messages remain.
    if (count > 0) lws_callback_on_writable(client.wsi);
}

Client *Agent::addClient(struct lws *wsi) {
    auto client = std::make_unique<Client>();
    client->wsi = wsi;
    // An identity is a zero byte and the number's four bytes, highest first: 0x01020304 gives 00
    // 01 02 03 04. The number wraps to 0 after its highest value, so one still held by a connected
    // client is passed over.
    do {
        const uint32_t n = nextIdentity_++;
        const char identity[5] = {0, char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
        client->identity.assign(identity, sizeof identity);
    } while (clients_.count(client->identity));
    Client *added = client.release();
    clients_.emplace(added->identity, added);
    return added;
}

void Agent::removeClient(Client *client) {
    clients_.erase(client->identity);
    delete client;
}

// Called for each piece libwebsockets delivers, which may be less than a websocket message; until
// the assembler reports a complete ZeroMQ message, nothing goes to the caller.
int Agent::receive(Client &client, const void *in, size_t len) {
    const auto status = client.assembler.addPiece(static_cast<const uint8_t *>(in), len, lws_is_final_fragment(client.wsi));
    if (status == ZWSMessageAssembler::Status::Violation) {
        static const char kReason[] = "ZWS1.0 violation";
        lws_close_reason(client.wsi, LWS_CLOSE_STATUS_POLICY_VIOLATION,
                         reinterpret_cast<unsigned char *>(const_cast<char *>(kReason)), sizeof kReason - 1);
        // Has libwebsockets close the connection with the reason just set. The close callback then
        // deletes the client, so it must not be touched after this.
        return -1;
    }
    if (status == ZWSMessageAssembler::Status::Complete) {
        zmsg_t *msg = zmsg_new();
        zmsg_addmem(msg, client.identity.data(), client.identity.size());
        for (const std::string &frame : client.assembler.takeFrames()) zmsg_addmem(msg, frame.data(), frame.size());
        sendToCaller(&msg);
    }
    return 0;
}

// Writes a single message per writable callback, as libwebsockets requires, and asks for another
// callback if more wait. The size counts the lead byte but not the room before it: a body of 3
// bytes is sent as 4.
int Agent::writeNext(Client &client) {
    if (client.outgoing.empty()) return 0;
    std::vector<unsigned char> &message = client.outgoing.front();
    const size_t size = message.size() - LWS_PRE;
    if (lws_write(client.wsi, message.data() + LWS_PRE, size, LWS_WRITE_BINARY) < int(size)) return -1;
    // Only now, since lws_write reads from this buffer and writes its header into it.
    client.outgoing.pop_front();
    if (!client.outgoing.empty()) lws_callback_on_writable(client.wsi);
    return 0;
}

// The caller reads at its own pace: while its pipe is full the agent
// waits (and with it every connection), unless the router is going.
bool Agent::waitUntilCallerTakes() {
    while (!(zsock_events(data_) & ZMQ_POLLOUT)) {
        if (start_.terminating->load()) return false;
        zmq_pollitem_t item = {zsock_resolve(data_), 0, ZMQ_POLLOUT, 0};
        zmq_poll(&item, 1, kFullPipeWaitStep);
    }
    return true;
}

void Agent::sendToCaller(zmsg_t **msg) {
    if (waitUntilCallerTakes()) zmsg_send(msg, data_);
    // A sent message has already cleared the reference, so this frees only one that was not passed
    // on.
    zmsg_destroy(msg);
}

// The signal travels in the same pipe as the messages, so the reader gets everything queued before
// it first.
int Agent::signalCaller() {
    if (!waitUntilCallerTakes()) return -1;
    return zsock_signal(data_, 0);
}

// A listening socket on the endpoint, -1 when it cannot be had. "*" listens
// on IPv6 and IPv4 where the system has IPv6.
int listenOn(const ZWSEndpoint &endpoint) {
    sockaddr_storage address{};
    socklen_t length;
    const bool any = endpoint.address.empty();
    // A colon tells IPv6 from IPv4. An empty address stands for every interface and starts as
    // IPv6.
    const bool v6 = any || endpoint.address.find(':') != std::string::npos;
    if (v6) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&address);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(uint16_t(endpoint.port));
        in6->sin6_addr = in6addr_any;
        if (!any && inet_pton(AF_INET6, endpoint.address.c_str(), &in6->sin6_addr) != 1) return -1;
        length = sizeof *in6;
    } else {
        auto *in4 = reinterpret_cast<sockaddr_in *>(&address);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(uint16_t(endpoint.port));
        if (inet_pton(AF_INET, endpoint.address.c_str(), &in4->sin_addr) != 1) return -1;
        length = sizeof *in4;
    }
    int fd = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 && any) { // no IPv6 here: every IPv4 interface
        auto *in4 = reinterpret_cast<sockaddr_in *>(&address);
        *in4 = sockaddr_in{};
        in4->sin_family = AF_INET;
        in4->sin_port = htons(uint16_t(endpoint.port));
        in4->sin_addr.s_addr = htonl(INADDR_ANY);
        length = sizeof *in4;
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    }
    if (fd < 0) return -1;
    const int on = 1, off = 0;
    // Lets a port be bound again while connections of an earlier listener linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Has to be set before bind. Off, the wildcard socket takes IPv4 connections too; on, a
    // specific IPv6 address leaves the IPv4 port alone.
    if (address.ss_family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, any ? &off : &on, sizeof on);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Asks the socket instead of the endpoint, because for port 0 the system picks the number during
// bind. The answer is in host byte order.
int boundPort(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) return -1;
    return address.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port)
                                         : ntohs(reinterpret_cast<sockaddr_in *>(&address)->sin_port);
}

// Each step runs only if the one before succeeded, and the descriptor is closed on any failure
// after it was opened.
int Agent::bind(const char *text) {
    ZWSEndpoint endpoint;
    if (!text || !parseZWSEndpoint(text, endpoint)) return -1;
    const int fd = listenOn(endpoint);
    const int port = fd >= 0 ? boundPort(fd) : -1;
    struct lws *wsi = port > 0 ? adoptDescriptor(fd) : nullptr;
    if (!wsi) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    const std::string host = endpoint.address.empty()                          ? "*"
                             : endpoint.address.find(':') != std::string::npos ? "[" + endpoint.address + "]"
                                                                               : endpoint.address;
    bindings_.push_back({++bindCount_, text, "tcp://" + host + ":" + std::to_string(port), fd, wsi});
    return port;
}

// Stops listening and closes the connections that came through the endpoint.
int Agent::unbind(const char *text) {
    if (!text) return -1;
    for (auto binding = bindings_.begin(); binding != bindings_.end(); ++binding) {
        if (binding->requested != text && binding->resolved != text) continue;
        // Collected first because LWS_TO_KILL_SYNC closes a connection within the call, and its
        // destroy callback erases it from origins_, which would upset a loop over that map.
        std::vector<struct lws *> connections;
        for (const auto &[wsi, origin] : origins_)
            if (origin == binding->id) connections.push_back(wsi);
        for (struct lws *wsi : connections) lws_set_timeout(wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_SYNC);
        lws_set_timeout(binding->wsi, PENDING_TIMEOUT_USER_OK, LWS_TO_KILL_SYNC);
        ::close(binding->fd);
        bindings_.erase(binding);
        return 0;
    }
    return -1;
}

// Sends the signal even when setup failed, or zactor_new would never return; the status follows as
// a separate number, which zwssock_new_router reads. Returning destroys the Agent on its own
// thread.
void agentMain(zsock_t *pipe, void *args) {
    Agent agent(pipe, *static_cast<const AgentStart *>(args));
    const int status = agent.setUp();
    zsock_signal(pipe, 0); // zactor_new waits for this
    zsock_send(pipe, "i", status);
    if (status == 0) agent.run();
}

// Receives the one-number reply of the agent, going on after signals.
int receiveResult(zactor_t *agent) {
    int result = -1;
    // Giving up when interrupted would leave the reply in the pipe, to be taken for the answer to
    // the next request.
    while (zsock_recv(agent, "i", &result) != 0)
        if (errno != EINTR) return -1;
    return result;
}

} // namespace

// ---- router ----

struct _zwssock_t {
    uint32_t tag = kRouterTag;
    zactor_t *agent = nullptr;
    zsock_t *data = nullptr; // the caller's end of the pipe
    std::mutex controlMutex; // one request to the agent at a time
    std::atomic<bool> terminating{false};
    AgentStart start;
};

namespace {

bool isRouter(const zwssock_t *self) { return self && self->tag == kRouterTag; }

// The lock covers both the sending and the reply, so that each thread gets the answer to its own
// command. A null argument sends the command alone.
int request(zwssock_t *self, const char *command, const char *argument) {
    if (!isRouter(self)) return -1;
    std::lock_guard<std::mutex> lock(self->controlMutex);
    if (!self->agent) return -1;
    const int sent = argument ? zsock_send(self->agent, "ss", command, argument) : zsock_send(self->agent, "s", command);
    return sent == 0 ? receiveResult(self->agent) : -1;
}

} // namespace

zwssock_t *zwssock_new_router(zctx_t *ctx) {
    if (!ctx || ctx->tag != kContextTag) return nullptr;
    static std::atomic<unsigned> serial{0};
    zwssock_t *self = new (std::nothrow) _zwssock_t;
    if (!self) return nullptr;
    // Inproc names are shared by all sockets of the process's context, so the serial gives each
    // router a name of its own.
    self->start.dataEndpoint = "inproc://zwssock-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    self->start.terminating = &self->terminating;
    self->data = zsock_new_pair(("@" + self->start.dataEndpoint).c_str());
    if (self->data) self->agent = zactor_new(agentMain, &self->start);
    // The setup status must be read here, before any request could take it for its reply. On
    // failure zwssock_destroy clears self, so the return below answers null.
    if (!self->agent || receiveResult(self->agent) != 0) zwssock_destroy(&self);
    return self;
}

void zwssock_destroy(zwssock_t **self_p) {
    if (!self_p || !isRouter(*self_p)) return;
    zwssock_t *self = *self_p;
    // Set before taking the lock: another thread's request may hold it while the agent waits on a
    // full pipe, and the flag is what lets that request finish.
    self->terminating = true;
    {
        std::lock_guard<std::mutex> lock(self->controlMutex);
        zactor_destroy(&self->agent);
    }
    // After the agent has ended, as it may be sending into this pair until then.
    zsock_destroy(&self->data);
    self->tag = 0;
    delete self;
    *self_p = nullptr;
}

// The null check is made here because request takes a null argument to mean a command without one.
int zwssock_bind(zwssock_t *self, const char *endpoint) { return endpoint ? request(self, "BIND", endpoint) : -1; }

int zwssock_unbind(zwssock_t *self, const char *endpoint) { return endpoint ? request(self, "UNBIND", endpoint) : -1; }

int zwssock_signal(zwssock_t *self) { return request(self, "SIGNAL", nullptr); }

// The message is consumed on failure too, so the caller must not send it again. 0 means it entered
// the pipe, not that a client got it; while the pipe is full the call waits.
int zwssock_send(zwssock_t *self, zmsg_t **msg_p) {
    if (!msg_p || !*msg_p) return -1;
    const int result = isRouter(self) ? zmsg_send(msg_p, self->data) : -1;
    zmsg_destroy(msg_p);
    return result;
}

zmsg_t *zwssock_recv(zwssock_t *self) {
    if (!isRouter(self)) return nullptr;
    zmsg_t *msg = zmsg_recv(self->data);
    // A client's message cannot pass for a signal: it begins with a five-byte identity frame,
    // while a CZMQ signal is a single frame of eight bytes.
    if (msg && zmsg_signal(msg) >= 0) zmsg_destroy(&msg);
    return msg;
}

// The socket stays the router's: it must not be destroyed by the caller or used after
// zwssock_destroy.
void *zwssock_handle(zwssock_t *self) { return isRouter(self) ? self->data : nullptr; }
