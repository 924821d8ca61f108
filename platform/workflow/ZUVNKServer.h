// ZUVNKServer: the request server of the workflow transport. Senders connect
// over TCP and send request messages, each one JSON object on a line of its
// own; every request is handed to the server's handler, and the response it
// sets goes back on the same connection as one JSON line. Connections are
// served on the server's own thread ("ZUVNKServer"), one request at a time.
//
// The server binds to the address it is given (loopback unless told
// otherwise): a request port drives whatever owns it and has no login.
#pragma once

#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class ZUVNKContext;

// One request as received: its dictionary, and the response the handler sets.
class ZUV_EXPORT ZUVNKRequestMessage {
  public:
    explicit ZUVNKRequestMessage(zuv::Value request) : request_(std::move(request)) {}
    const zuv::Value &request() const { return request_; }
    void setResponse(zuv::Value response) { response_ = std::move(response); }
    const zuv::Value &response() const { return response_; }

  private:
    zuv::Value request_;
    zuv::Value response_ = zuv::Value::Dictionary{};
};

// The process's shared context of the workflow transport: the address that
// servers bind to and clients connect from.
class ZUV_EXPORT ZUVNKContext {
  public:
    static ZUVNKContext &sharedContext();
    std::string bindAddress() const;
    void setBindAddress(std::string address);

  private:
    mutable std::mutex mutex_;
    std::string bindAddress_ = "127.0.0.1";
};

class ZUV_EXPORT ZUVNKServer {
  public:
    using Ptr = std::shared_ptr<ZUVNKServer>;
    using Handler = std::function<void(ZUVNKRequestMessage &message)>;
    // Longest request line taken; a longer one closes its connection.
    static constexpr size_t kMaxMessageBytes = 1 << 20;

    static Ptr initWithContext(ZUVNKContext &context);
    ~ZUVNKServer();
    ZUVNKServer(const ZUVNKServer &) = delete;
    ZUVNKServer &operator=(const ZUVNKServer &) = delete;

    // The body form of the messages; 0 is the only one: JSON objects.
    void setMessageBody(int body) { messageBody_ = body; }
    int messageBody() const { return messageBody_; }
    // Listens on the context's bind address and the port (0: any free port)
    // and serves requests with the handler; false with *error when the
    // address cannot be bound. A bound server is disconnected first.
    bool bindToPort(int port, Handler messageReceived, std::string *error = nullptr);
    // The port listened on, 0 when not bound.
    int port() const { return port_; }
    // Stops listening, closes every connection and waits for the server's
    // thread; a handler running then is waited for.
    void disconnect();

  private:
    explicit ZUVNKServer(std::string bindAddress) : bindAddress_(std::move(bindAddress)) {}
    void serve(int listener, int wake, Handler handler);

    std::string bindAddress_;
    int messageBody_ = 0;
    std::atomic<int> port_{0};
    std::thread thread_;
    int wakeFd_ = -1; // written to stop the thread
};

namespace zuv::nk {
// A listening TCP socket (close-on-exec) on the numeric address and port (0:
// any free port), or -1 with *error.
ZUV_EXPORT int listenOn(const std::string &address, int port, std::string *error = nullptr);
// The local port of a socket, 0 when unknown.
ZUV_EXPORT int boundPort(int fd);
// A socket connected to the host and port, waiting at most timeout seconds
// for the connection (or until cancelFd, when given, becomes readable);
// reads and writes then time out after that long too. -1 with *error when
// no address accepts.
ZUV_EXPORT int connectTo(const std::string &host, int port, double timeout, std::string *error = nullptr,
                         int cancelFd = -1);
// Writes all bytes (never raising SIGPIPE); false when the socket fails.
ZUV_EXPORT bool sendAll(int fd, std::string_view bytes);
// Moves every complete line of input (without its newline) into lines; false
// when the rest, still without a newline, is longer than limit.
ZUV_EXPORT bool takeLines(std::string &input, std::vector<std::string> &lines, size_t limit);

// Sends one request to a request server and waits up to timeout seconds for
// its response: none when the server cannot be reached or answers no JSON.
ZUV_EXPORT std::optional<Value> sendRequest(const std::string &host, int port, const Value &request,
                                             double timeout = 10.0);
} // namespace zuv::nk
