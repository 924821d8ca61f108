// SimpleHTTPServer: the tiny HTTP server the programs' custom control panels
// (HTML and JavaScript in the program's own web view) are loaded from and
// call back through. It accepts TCP connections, reads request headers
// through SimpleHTTPConnection objects, queues the requests of all
// connections and hands them to its delegate strictly one at a time, in
// arrival order; the delegate answers each with a reply.
//
// Everything runs on the main thread: accepting and reading are driven by
// descriptor sources on the main run loop, and the delegate answers there.
// The server listens on 127.0.0.1 unless another address is given, so that
// the panels' command path is not open to the network.
#pragma once

#include "network/HTTPRequestMessage.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zuv {
class RunLoopFdSource;
}

class SimpleHTTPServer;

class ZUV_EXPORT SimpleHTTPConnection : public std::enable_shared_from_this<SimpleHTTPConnection> {
  public:
    using Ptr = std::shared_ptr<SimpleHTTPConnection>;

    // Takes the accepted socket (closed with the connection) and starts reading.
    static Ptr create(int fd, SimpleHTTPServer *server);
    ~SimpleHTTPConnection();

    int fileHandle() const { return fd_; }
    // The peer's IPv4 address as dotted text, or "NULL".
    const std::string &address() const { return address_; }
    void setAddress(std::string address) { address_ = std::move(address); }

    // Reads one chunk from the socket and assembles the request header.
    void dataReceived();
    // Queues bytes for the peer; false with the reason when the peer has gone.
    bool write(const std::string &bytes, std::string &error);
    // Stops reading and writing and closes the socket.
    void close();

  private:
    SimpleHTTPConnection(int fd, SimpleHTTPServer *server);
    void start();
    void socketEvents(unsigned events);
    bool flush(std::string &error);
    // Asks the server to close the connection (it drops the connection's requests).
    void closeByServer();

    int fd_;
    SimpleHTTPServer *delegate_; // the server, not retained
    std::string address_ = "NULL";
    HTTPRequestMessage message_;
    bool isMessageComplete_ = true; // no request in assembly
    std::string output_;            // reply bytes not yet taken by the socket
    std::shared_ptr<zuv::RunLoopFdSource> source_;
};

// A queued request: the request target, its connection and its time of arrival.
struct SimpleHTTPRequest {
    std::string url;
    SimpleHTTPConnection::Ptr connection;
    double date = 0; // absolute time
};

class ZUV_EXPORT SimpleHTTPServerDelegate {
  public:
    virtual ~SimpleHTTPServerDelegate();
    // Answer the request with one of the server's reply operations (now or later).
    virtual void serverProcessURL(SimpleHTTPServer &server, const std::string &url,
                                  const SimpleHTTPConnection::Ptr &connection) = 0;
    // The connection of the current request closed: stop working on it.
    virtual void stopProcessing(SimpleHTTPServer &server) = 0;
};

// Told of every insertion into and removal from the server's "connections"
// and "requests" lists, with the item's index at the time of the change.
class ZUV_EXPORT SimpleHTTPServerObserver {
  public:
    enum class Change { Insertion, Removal };
    virtual ~SimpleHTTPServerObserver();
    virtual void serverListChanged(SimpleHTTPServer &server, const std::string &key, Change change, size_t index) = 0;
};

class ZUV_EXPORT SimpleHTTPServer {
  public:
    using RequestPtr = std::shared_ptr<const SimpleHTTPRequest>;

    // Listens at once. A missing delegate is a programming error. A socket
    // that cannot be made or bound is logged; the server exists but accepts nothing.
    SimpleHTTPServer(uint32_t port, std::shared_ptr<SimpleHTTPServerDelegate> delegate,
                     const std::string &bindAddress = "127.0.0.1");
    ~SimpleHTTPServer();
    SimpleHTTPServer(const SimpleHTTPServer &) = delete;
    SimpleHTTPServer &operator=(const SimpleHTTPServer &) = delete;

    uint32_t port() const { return port_; }
    // The port the socket is bound to (the system's choice for port 0); 0 when not listening.
    uint16_t boundPort() const;

    // Answers the current request. Header fields are written as given, with
    // line breaks taken out; a body adds "Content-Length".
    void replyWithStatusCode(int statusCode, const std::map<std::string, std::string> &headers,
                             const std::optional<std::string> &body);
    // Status 200, "Content-Type" and the data.
    void replyWithData(const std::string &data, const std::string &MIMEType);
    // The text in ASCII (other characters become "?") as body, no header fields.
    void replyWithStatusCode(int statusCode, const std::string &message);

    const std::vector<SimpleHTTPConnection::Ptr> &connections() const { return connections_; }
    const std::vector<RequestPtr> &requests() const { return requests_; }
    const RequestPtr &currentRequest() const { return currentRequest_; }
    void setCurrentRequest(RequestPtr request) { currentRequest_ = std::move(request); }

    void addObserver(SimpleHTTPServerObserver *observer);
    void removeObserver(SimpleHTTPServerObserver *observer);

    // The steps, called by the server and its connections.
    void newConnection();
    void closeConnection(const SimpleHTTPConnection::Ptr &connection);
    void newRequestWithURL(const std::string &url, const SimpleHTTPConnection::Ptr &connection);
    void processNextRequestIfNecessary();

    // The standard reason phrase of a status code.
    static std::string reasonPhrase(int statusCode);

  private:
    void announce(const char *key, SimpleHTTPServerObserver::Change change, size_t index);
    void stopAccepting();

    uint32_t port_;
    std::shared_ptr<SimpleHTTPServerDelegate> delegate_;
    int socket_ = -1;
    std::shared_ptr<zuv::RunLoopFdSource> fileHandle_;
    std::vector<SimpleHTTPConnection::Ptr> connections_;
    std::vector<RequestPtr> requests_;
    RequestPtr currentRequest_;
    std::vector<SimpleHTTPServerObserver *> observers_;
};
