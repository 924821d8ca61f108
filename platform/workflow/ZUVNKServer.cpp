#include "platform/workflow/ZUVNKServer.h"

#include "platform/base/ZUVNKJSON.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

ZUVNKContext &ZUVNKContext::sharedContext() {
    static ZUVNKContext context;
    return context;
}

std::string ZUVNKContext::bindAddress() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bindAddress_;
}

void ZUVNKContext::setBindAddress(std::string address) {
    std::lock_guard<std::mutex> lock(mutex_);
    bindAddress_ = std::move(address);
}

int zuv::nk::listenOn(const std::string &address, int port, std::string *error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    std::string service = std::to_string(port);
    int rc = getaddrinfo(address.c_str(), service.c_str(), &hints, &found);
    if (rc != 0) {
        if (error)
            *error = "bad bind address " + address + ": " + gai_strerror(rc);
        return -1;
    }
    int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, 0);
    int yes = 1;
    if (fd >= 0)
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (fd < 0 || bind(fd, found->ai_addr, found->ai_addrlen) != 0 || listen(fd, 16) != 0) {
        if (error)
            *error = "cannot listen on " + address + " port " + service + ": " + std::strerror(errno);
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    freeaddrinfo(found);
    return fd;
}

int zuv::nk::boundPort(int fd) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return 0;
    if (addr.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6 *>(&addr)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in *>(&addr)->sin_port);
}

namespace {
// Connects the socket within the time-out unless cancelFd becomes readable first; errno set on failure.
bool connectWithin(int fd, const sockaddr *address, socklen_t length, double timeout, int cancelFd) {
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    bool connected = connect(fd, address, length) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd fds[2] = {{fd, POLLOUT, 0}, {cancelFd, POLLIN, 0}};
        int ready;
        do
            ready = poll(fds, cancelFd >= 0 ? 2 : 1, int(timeout * 1000));
        while (ready < 0 && errno == EINTR);
        int result = 0;
        socklen_t size = sizeof result;
        if (ready > 0 && !(cancelFd >= 0 && fds[1].revents) && fds[0].revents &&
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &size) == 0)
            connected = result == 0;
        errno = ready == 0 ? ETIMEDOUT : (cancelFd >= 0 && fds[1].revents) ? ECANCELED : result;
    }
    fcntl(fd, F_SETFL, flags);
    return connected;
}
} // namespace

int zuv::nk::connectTo(const std::string &host, int port, double timeout, std::string *error, int cancelFd) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc != 0) {
        if (error)
            *error = "cannot resolve " + host + ": " + gai_strerror(rc);
        return -1;
    }
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout);
    tv.tv_usec = static_cast<suseconds_t>((timeout - double(tv.tv_sec)) * 1e6);
    int fd = -1;
    int lastError = ECONNREFUSED;
    for (addrinfo *a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        if (!connectWithin(fd, a->ai_addr, a->ai_addrlen, timeout, cancelFd)) {
            lastError = errno;
            close(fd);
            fd = -1;
            if (lastError == ECANCELED)
                break;
        }
    }
    freeaddrinfo(found);
    if (fd < 0 && error)
        *error = "cannot connect to " + host + " port " + std::to_string(port) + ": " + std::strerror(lastError);
    return fd;
}

bool zuv::nk::sendAll(int fd, std::string_view bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

bool zuv::nk::takeLines(std::string &input, std::vector<std::string> &lines, size_t limit) {
    size_t begin = 0, end;
    while ((end = input.find('\n', begin)) != std::string::npos) {
        lines.push_back(input.substr(begin, end - begin));
        begin = end + 1;
    }
    input.erase(0, begin);
    return input.size() <= limit;
}

namespace {

using zuv::nk::sendAll;

struct Connection {
    int fd;
    std::string input;
};

// Handles every complete line of the connection's input; false when the
// connection must close (an oversized or malformed message, or a failed write).
bool handleLines(Connection &connection, const ZUVNKServer::Handler &handler) {
    std::vector<std::string> lines;
    const bool fits = zuv::nk::takeLines(connection.input, lines, ZUVNKServer::kMaxMessageBytes);
    for (const std::string &line : lines) {
        std::optional<zuv::Value> request = zuv::json::parse(line);
        if (!request || !request->isDictionary())
            return false;
        ZUVNKRequestMessage message(std::move(*request));
        handler(message);
        if (!sendAll(connection.fd, zuv::json::write(message.response()) + "\n"))
            return false;
    }
    return fits;
}

} // namespace

ZUVNKServer::Ptr ZUVNKServer::initWithContext(ZUVNKContext &context) {
    return Ptr(new ZUVNKServer(context.bindAddress()));
}

ZUVNKServer::~ZUVNKServer() { disconnect(); }

bool ZUVNKServer::bindToPort(int port, Handler messageReceived, std::string *error) {
    disconnect();
    int listener = zuv::nk::listenOn(bindAddress_, port, error);
    if (listener < 0)
        return false;
    wakeFd_ = eventfd(0, EFD_CLOEXEC);
    port_ = zuv::nk::boundPort(listener);
    thread_ = std::thread(&ZUVNKServer::serve, this, listener, wakeFd_, std::move(messageReceived));
    return true;
}

void ZUVNKServer::disconnect() {
    if (!thread_.joinable())
        return;
    uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
    thread_.join();
    close(wakeFd_);
    wakeFd_ = -1;
    port_ = 0;
}

void ZUVNKServer::serve(int listener, int wake, Handler handler) {
    pthread_setname_np(pthread_self(), "ZUVNKServer");
    std::vector<Connection> connections;
    for (;;) {
        std::vector<pollfd> fds{{wake, POLLIN, 0}, {listener, POLLIN, 0}};
        for (const Connection &c : connections)
            fds.push_back({c.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents)
            break;
        const size_t polled = connections.size(); // an accepted one is polled next time
        if (fds[1].revents & POLLIN) {
            int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                timeval timeout{5, 0}; // a peer that stops reading does not hold the server
                setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
                connections.push_back({fd, {}});
            }
        }
        std::vector<Connection> open;
        for (size_t i = 0; i < connections.size(); ++i) {
            Connection &c = connections[i];
            bool keep = true;
            if (i < polled && fds[i + 2].revents) {
                char buffer[4096];
                ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
                if (n > 0) {
                    c.input.append(buffer, size_t(n));
                    keep = handleLines(c, handler);
                } else {
                    keep = n < 0 && (errno == EINTR || errno == EAGAIN);
                }
            }
            if (keep)
                open.push_back(std::move(c));
            else
                close(c.fd);
        }
        connections = std::move(open);
    }
    for (const Connection &c : connections)
        close(c.fd);
    close(listener);
}

std::optional<zuv::Value> zuv::nk::sendRequest(const std::string &host, int port, const Value &request,
                                                double timeout) {
    int fd = connectTo(host, port, timeout);
    if (fd < 0)
        return std::nullopt;
    std::optional<Value> response;
    if (sendAll(fd, json::write(request) + "\n")) {
        std::string input;
        char buffer[4096];
        ssize_t n;
        while (input.find('\n') == std::string::npos && input.size() <= ZUVNKServer::kMaxMessageBytes &&
               (n = recv(fd, buffer, sizeof buffer, 0)) > 0)
            input.append(buffer, size_t(n));
        size_t end = input.find('\n');
        if (end != std::string::npos)
            response = json::parse(std::string_view(input).substr(0, end));
    }
    close(fd);
    return response;
}
