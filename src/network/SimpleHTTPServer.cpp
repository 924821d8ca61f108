/*
 * Accepts TCP connections on the main run loop, reads request headers from them and queues the
 * request targets for the delegate. A readable socket leads through dataReceived to
 * newRequestWithURL, and processNextRequestIfNecessary hands over the front of requests_.
 * currentRequest_ is the gate: while it is set, no other request is started. A reply writes to the
 * connection, takes the request out of the queue, clears the gate and starts the next one. A
 * connection that ends goes through closeConnection, which also drops its queued requests.
 */
#include "network/SimpleHTTPServer.h"

#include "platform/base/RunLoop.h"
#include "core/cs/ZUVCSLog.h"
#include "core/xpl/xplBase.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

using zuv::RunLoop;
using zuv::RunLoopFdSource;

namespace {

// One readable event takes at most this much; a longer header is assembled over several events.
constexpr size_t kReadChunk = 4096;

// Header text cannot carry line breaks: they would end the field (or the header).
std::string withoutLineBreaks(std::string text) {
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return text;
}

// Every character outside ASCII becomes one "?".
std::string lossyASCII(const std::string &text) {
    std::string ascii;
    for (unsigned char c : text) {
        if (c < 0x80) ascii.push_back(char(c));
        else if ((c & 0xc0) != 0x80) ascii.push_back('?'); // the lead byte of a character; its followers are dropped
    }
    return ascii;
}

} // namespace

// ---- connections ------------------------------------------------------------------------------------

SimpleHTTPConnection::Ptr SimpleHTTPConnection::create(int fd, SimpleHTTPServer *server) {
    // start() cannot be part of the constructor: weak_from_this() is empty until a shared pointer
    // owns the object.
    Ptr connection(new SimpleHTTPConnection(fd, server));
    connection->start();
    return connection;
}

SimpleHTTPConnection::SimpleHTTPConnection(int fd, SimpleHTTPServer *server) : fd_(fd), delegate_(server) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    char text[INET_ADDRSTRLEN];
    // If any of these steps fails, address_ keeps its default "NULL".
    if (getpeername(fd_, reinterpret_cast<sockaddr *>(&peer), &length) == 0 && peer.sin_family == AF_INET &&
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text))
        address_ = text;
}

SimpleHTTPConnection::~SimpleHTTPConnection() { close(); }

void SimpleHTTPConnection::start() {
    // The connection owns the source and the source holds this callback, so a shared pointer here
    // would form a cycle and the connection would never be destroyed.
    std::weak_ptr<SimpleHTTPConnection> weak = weak_from_this();
    source_ = RunLoopFdSource::create(fd_, RunLoopFdSource::Readable, [weak](unsigned events) {
        if (auto self = weak.lock()) self->socketEvents(events);
    });
    RunLoop::main()->addFdSource(source_, RunLoop::CommonModes);
}

void SimpleHTTPConnection::socketEvents(unsigned events) {
    Ptr self = shared_from_this(); // the server may let go of the connection meanwhile
    std::string error;
    // close() sets fd_ to -1, and the checks of fd_ pass over events that still arrive after it.
    if ((events & RunLoopFdSource::Writable) && fd_ >= 0 && !flush(error)) {
        ZUVCSLog("Error while sending response (%s): %s", address_.c_str(), error.c_str());
        closeByServer();
        return;
    }
    if ((events & RunLoopFdSource::Readable) && fd_ >= 0) dataReceived();
}

void SimpleHTTPConnection::dataReceived() {
    char chunk[kReadChunk];
    ssize_t count = ::recv(fd_, chunk, sizeof chunk, 0);
    // Nothing to read just now, or a signal came between; the next readable event tries again.
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (count <= 0) { // the peer closed (or the socket failed)
        closeByServer();
        return;
    }
    // The flag starts out true, so the first chunk and the first one after a finished header both
    // begin with an empty message.
    if (isMessageComplete_) {
        message_ = HTTPRequestMessage();
        isMessageComplete_ = false;
    }
    if (!message_.appendBytes(chunk, size_t(count))) {
        ZUVCSLog("Incomming message not a HTTP header, ignored.");
        closeByServer();
        return;
    }
    if (message_.isHeaderComplete()) {
        // Only the header is read: the rest of the chunk (a body) goes with the message.
        std::string url = message_.url();
        // The target was copied because url() refers into message_. The state is settled before
        // the server is called, since the delegate may answer or close this connection within that
        // call.
        message_ = HTTPRequestMessage();
        isMessageComplete_ = true;
        if (delegate_) delegate_->newRequestWithURL(url, shared_from_this());
    }
}

bool SimpleHTTPConnection::write(const std::string &bytes, std::string &error) {
    if (fd_ < 0) {
        error = "connection closed";
        return false;
    }
    // New bytes go behind those still waiting, so replies reach the peer in the order they were
    // written.
    output_ += bytes;
    return flush(error);
}

// Hands the socket what it takes now; the rest waits until it is writable again.
bool SimpleHTTPConnection::flush(std::string &error) {
    while (!output_.empty()) {
        // MSG_NOSIGNAL makes a closed peer show up as an error here; otherwise SIGPIPE would by
        // default end the process.
        ssize_t sent = ::send(fd_, output_.data(), output_.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            // The socket may take only a part: of 10000 bytes with 4000 sent, 6000 stay for the
            // next round.
            output_.erase(0, size_t(sent));
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            error = std::strerror(errno);
            output_.clear();
            return false;
        }
    }
    // Writable is asked for only while bytes wait, since an idle socket nearly always has room and
    // the event would find nothing to send.
    if (source_) source_->setEvents(RunLoopFdSource::Readable | (output_.empty() ? 0u : RunLoopFdSource::Writable));
    return true;
}

void SimpleHTTPConnection::closeByServer() {
    // The server has to take the connection and its requests out of its lists, so it does the
    // closing while there is one. After close() delegate_ is null, and the local close then finds
    // nothing left to do.
    if (delegate_) delegate_->closeConnection(shared_from_this());
    else close();
}

void SimpleHTTPConnection::close() {
    // The source goes before the descriptor is closed: the system may give the same number to a
    // new socket, which the old source must not watch. A second call changes nothing, so the
    // destructor can call this as well.
    if (source_) {
        source_->invalidate();
        source_.reset();
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    delegate_ = nullptr;
}

// ---- the server -----------------------------------------------------------------------------------------

SimpleHTTPServerDelegate::~SimpleHTTPServerDelegate() = default;
SimpleHTTPServerObserver::~SimpleHTTPServerObserver() = default;

SimpleHTTPServer::SimpleHTTPServer(uint32_t port, std::shared_ptr<SimpleHTTPServerDelegate> delegate,
                                   const std::string &bindAddress)
    : port_(port), delegate_(std::move(delegate)) {
    if (!delegate_) xplAssertFailed("Please specify a delegate", __FILE__, __LINE__);
    // The socket must not block, because newConnection accepts until nothing is left and would
    // otherwise hold up the main thread.
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
        ZUVCSLog("No server socket");
        return;
    }
    int yes = 1;
    // Lets the port be bound again while connections of an earlier run are still in TIME_WAIT.
    setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    // The cast above keeps only 16 bits, so port 65616 would become 80; testing the full value
    // before bind refuses it.
    if (inet_pton(AF_INET, bindAddress.c_str(), &address.sin_addr) != 1 || port > 0xffff ||
        ::bind(socket_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(socket_, 16) != 0) {
        ZUVCSLog("Could not bind to address");
        ::close(socket_);
        socket_ = -1;
        return;
    }
    // The callback holds a bare pointer to the server, so the source must be invalidated before
    // the server goes, as the destructor does first.
    fileHandle_ = RunLoopFdSource::create(socket_, RunLoopFdSource::Readable, [this](unsigned) { newConnection(); });
    RunLoop::main()->addFdSource(fileHandle_, RunLoop::CommonModes);
}

SimpleHTTPServer::~SimpleHTTPServer() {
    stopAccepting();
    // Others may still hold a connection through its shared pointer. Closing it clears its pointer
    // to this server, so it cannot call back after the server is gone.
    for (const auto &connection : connections_) connection->close();
    if (socket_ >= 0) ::close(socket_);
}

uint16_t SimpleHTTPServer::boundPort() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (socket_ < 0 || getsockname(socket_, reinterpret_cast<sockaddr *>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

void SimpleHTTPServer::stopAccepting() {
    // Only the watching ends: socket_ stays open until the destructor, and boundPort() still
    // answers.
    if (fileHandle_) fileHandle_->invalidate();
    fileHandle_.reset();
}

void SimpleHTTPServer::addObserver(SimpleHTTPServerObserver *observer) {
    // Observers are not owned and must be removed before they are destroyed. One added twice is
    // told twice, and a single removeObserver takes out both entries.
    if (observer) observers_.push_back(observer);
}

void SimpleHTTPServer::removeObserver(SimpleHTTPServerObserver *observer) { std::erase(observers_, observer); }

void SimpleHTTPServer::announce(const char *key, SimpleHTTPServerObserver::Change change, size_t index) {
    // Works on a copy, so that an observer can add or remove observers while it is being told; the
    // change counts from the next announcement.
    std::vector<SimpleHTTPServerObserver *> observers = observers_;
    for (auto *observer : observers) observer->serverListChanged(*this, key, change, index);
}

// ---- accepting and queuing -------------------------------------------------------------------------------

void SimpleHTTPServer::newConnection() {
    // One event can stand for several waiting peers, so connections are accepted until the socket
    // reports that none is left.
    while (socket_ >= 0) {
        int fd = ::accept4(socket_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            // These concern a single call or a single peer. Any other error ends accepting for
            // good, while connections already open go on.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            ZUVCSLog("NSFileHandle Error: %s", std::strerror(errno));
            stopAccepting();
            return;
        }
        connections_.push_back(SimpleHTTPConnection::create(fd, this));
        announce("connections", SimpleHTTPServerObserver::Change::Insertion, connections_.size() - 1);
    }
}

void SimpleHTTPServer::newRequestWithURL(const std::string &url, const SimpleHTTPConnection::Ptr &connection) {
    if (url.empty()) return;
    requests_.push_back(std::make_shared<const SimpleHTTPRequest>(SimpleHTTPRequest{url, connection, zuv::absoluteTimeNow()}));
    // Announced before the delegate is asked, because an immediate answer would announce the
    // removal of this same request.
    announce("requests", SimpleHTTPServerObserver::Change::Insertion, requests_.size() - 1);
    processNextRequestIfNecessary();
}

void SimpleHTTPServer::processNextRequestIfNecessary() {
    // The request stays in requests_ while the delegate works on it; the reply or the closing of
    // its connection removes it. An immediate answer enters this method again from inside the
    // delegate call.
    if (currentRequest_ || requests_.empty()) return;
    currentRequest_ = requests_.front();
    RequestPtr request = currentRequest_; // the delegate may answer (and clear it) at once
    delegate_->serverProcessURL(*this, request->url, request->connection);
}

void SimpleHTTPServer::closeConnection(const SimpleHTTPConnection::Ptr &connection) {
    auto found = std::find(connections_.begin(), connections_.end(), connection);
    // A connection closed before is no longer listed, so a repeated or nested call ends here.
    if (found == connections_.end()) return;
    // Runs backwards so that an erase moves only items already visited: matches at 1 and 3 are
    // announced as 3, then 1, and each index is right at that moment.
    for (size_t i = requests_.size(); i-- > 0;) {
        if (requests_[i]->connection != connection) continue;
        requests_.erase(requests_.begin() + ptrdiff_t(i));
        announce("requests", SimpleHTTPServerObserver::Change::Removal, i);
    }
    // Looked up again because the observers told above may have changed the list and left the
    // first iterator invalid.
    found = std::find(connections_.begin(), connections_.end(), connection);
    if (found != connections_.end()) {
        const size_t index = size_t(found - connections_.begin());
        connections_.erase(found);
        announce("connections", SimpleHTTPServerObserver::Change::Removal, index);
    }
    connection->close();
    if (currentRequest_ && currentRequest_->connection == connection) {
        // The delegate is told while currentRequest_ is still set, so it can see which request to
        // give up. The socket is closed by then, so a reply made from there would fail to write.
        delegate_->stopProcessing(*this);
        currentRequest_.reset();
    }
    processNextRequestIfNecessary();
}

// ---- replies --------------------------------------------------------------------------------------------

void SimpleHTTPServer::replyWithStatusCode(int statusCode, const std::map<std::string, std::string> &headers,
                                           const std::optional<std::string> &body) {
    // This copy keeps the request and its connection alive while the queue and currentRequest_ let
    // go of them below.
    RequestPtr request = currentRequest_;
    if (!request) return;
    std::string response = "HTTP/1.1 " + std::to_string(statusCode) + " " + reasonPhrase(statusCode) + "\r\n";
    for (const auto &[name, value] : headers) {
        if (name == "Content-Length") continue; // the body's own count is the one that holds
        response += withoutLineBreaks(name) + ": " + withoutLineBreaks(value) + "\r\n";
    }
    // A connection stays open for further requests, so the peer learns where
    // every reply ends: a reply without body says so with a length of 0.
    response += "Content-Length: " + std::to_string(body ? body->size() : 0) + "\r\n\r\n";
    if (body) response += *body;
    std::string error;
    // True means that the bytes were sent or queued in the connection, not that the peer has
    // received them.
    const bool written = request->connection->write(response, error);
    if (!written) ZUVCSLog("Error while sending response (%s): %s", request->url.c_str(), error.c_str());
    // Searched for instead of taken from the front, since setCurrentRequest can make any request
    // current, even one that is not queued.
    auto found = std::find(requests_.begin(), requests_.end(), request);
    if (found != requests_.end()) {
        const size_t index = size_t(found - requests_.begin());
        requests_.erase(found);
        announce("requests", SimpleHTTPServerObserver::Change::Removal, index);
    }
    // An observer told above may already have set another current request, which must stay.
    if (currentRequest_ == request) currentRequest_.reset();
    // closeConnection starts the next request itself, so the queue moves on in both cases.
    if (!written) closeConnection(request->connection); // the peer has gone
    else processNextRequestIfNecessary();
}

void SimpleHTTPServer::replyWithData(const std::string &data, const std::string &MIMEType) {
    replyWithStatusCode(200, {{"Content-Type", MIMEType}}, data);
}

void SimpleHTTPServer::replyWithStatusCode(int statusCode, const std::string &message) {
    replyWithStatusCode(statusCode, {}, lossyASCII(message));
}

std::string SimpleHTTPServer::reasonPhrase(int statusCode) {
    static const std::map<int, const char *> phrases{
        {100, "Continue"}, {101, "Switching Protocols"}, {200, "OK"}, {201, "Created"}, {202, "Accepted"},
        {203, "Non-Authoritative Information"}, {204, "No Content"}, {205, "Reset Content"}, {206, "Partial Content"},
        {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
        {304, "Not Modified"}, {305, "Use Proxy"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"},
        {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"},
        {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
        {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Content Too Large"}, {414, "URI Too Long"},
        {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"}, {417, "Expectation Failed"},
        {426, "Upgrade Required"}, {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
        {503, "Service Unavailable"}, {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"}};
    auto found = phrases.find(statusCode);
    // Codes not in the table fall back to their class: 299 / 100 is 2 and gives "Success", 450
    // gives "Client Error" and 600 gives "Unknown".
    if (found != phrases.end()) return found->second;
    switch (statusCode / 100) {
    case 1: return "Informational";
    case 2: return "Success";
    case 3: return "Redirection";
    case 4: return "Client Error";
    case 5: return "Server Error";
    default: return "Unknown";
    }
}
