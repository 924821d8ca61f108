// An HTTP server on 127.0.0.1 for tests: a thread per connection reads each
// request (header and the body its Content-Length announces), records it and
// answers with what the test's handler gives. A handler may hold its answer
// until the test opens the gate (a slow reply).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zuv::test {

// One parsed request as serve() fills it in. rawHeader runs up to and including the blank line
// that ends the header, and body holds what followed.
struct HTTPTestRequest {
    std::string method, target;
    std::vector<std::pair<std::string, std::string>> headers; // as they arrived
    std::string rawHeader, body;

    // The value of the first field of that name (case-insensitive); "" when absent.
    std::string header(const std::string &name) const {
        // The four-iterator std::equal compares lengths too, so "Content" does not match
        // "Content-Length".
        for (const auto &[n, v] : headers)
            if (std::equal(n.begin(), n.end(), name.begin(), name.end(),
                           [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
                return v;
        return "";
    }
    // Tells an absent field (0) from an empty one, for which header() gives "" as well, and shows
    // repeated fields.
    size_t count(const std::string &name) const {
        return size_t(std::count_if(headers.begin(), headers.end(), [&](const auto &h) {
            return std::equal(h.first.begin(), h.first.end(), name.begin(), name.end(),
                              [](char a, char b) { return std::tolower(a) == std::tolower(b); });
        }));
    }
};

// Extra headers must be whole lines, each ending in CRLF, because they are pasted in before the
// Connection line. The body "ok" gives Content-Length: 2.
inline std::string httpReply(int status, const std::string &body, const std::string &headers = "") {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n" + headers + "Connection: close\r\n\r\n" + body;
}

// One acceptor thread starts a worker per connection, and each worker handles a single request
// before closing its socket. mutex_ guards the recorded requests, the gate and the worker list,
// which the test, the acceptor and the workers share.
class HTTPTestServer {
  public:
    using Handler = std::function<std::string(const HTTPTestRequest &)>;

    explicit HTTPTestServer(Handler handler) : handler_(std::move(handler)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The address still has port 0, so the kernel picks a free port and getsockname() reads it
        // back. If a step fails, port_ stays 0.
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            ::listen(listener_, 16) == 0 &&
            ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
        // Started last, when the listener and port_ are settled.
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    // The order matters: stop_ ends the polling loops, the gate frees handlers that wait, and
    // joining the acceptor ensures that no worker is added after the list is taken.
    ~HTTPTestServer() {
        stop_ = true;
        openGate();
        acceptor_.join();
        std::vector<std::thread> workers;
        {
            // The threads are moved out so that they can be joined without the lock, which a
            // worker may still need to record its request or leave the gate.
            std::lock_guard lock(mutex_);
            workers.swap(workers_);
        }
        for (std::thread &t : workers)
            t.join();
        ::close(listener_);
    }
    HTTPTestServer(const HTTPTestServer &) = delete;
    HTTPTestServer &operator=(const HTTPTestServer &) = delete;

    std::string url(const std::string &path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Gives a copy, so the test can inspect it while workers go on recording.
    std::vector<HTTPTestRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    size_t requestCount() const { return requests().size(); }

    // For handlers: waits until the test opens the gate (or the server stops).
    void waitAtGate() {
        // wait() gives up the mutex while it sleeps, so other requests are still recorded. Once
        // opened, the gate stays open for later callers.
        std::unique_lock lock(mutex_);
        gateChanged_.wait(lock, [this] { return gateOpen_ || stop_; });
    }
    void openGate() {
        // Changing the flag under the mutex keeps a waiter from missing the wake-up between its
        // check and its sleep.
        std::lock_guard lock(mutex_);
        gateOpen_ = true;
        gateChanged_.notify_all();
    }

  private:
    void acceptLoop() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            // The 50 ms timeout bounds how long a quiet listener delays the check of stop_.
            if (::poll(&p, 1, 50) <= 0) continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::lock_guard lock(mutex_);
            workers_.emplace_back([this, client] { serve(client); });
        }
    }

    // Reads until the connection ends, the request is whole or the server stops.
    bool readMore(int fd, std::string &into) {
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buffer[65536];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            // 0 means the peer closed its side and a negative value is an error; both end the
            // reading.
            if (n <= 0) return false;
            into.append(buffer, size_t(n));
            return true;
        }
        return false;
    }

    void serve(int fd) {
        std::string text;
        while (text.find("\r\n\r\n") == std::string::npos)
            if (!readMore(fd, text)) return (void)::close(fd);
        HTTPTestRequest r;
        const size_t end = text.find("\r\n\r\n");
        r.rawHeader = text.substr(0, end + 4);
        // One read may bring part of the body along with the header; those bytes count towards the
        // announced length.
        r.body = text.substr(end + 4);
        size_t lineEnd = r.rawHeader.find("\r\n");
        const std::string first = r.rawHeader.substr(0, lineEnd);
        r.method = first.substr(0, first.find(' '));
        // The target lies between the first and last space: "GET /a HTTP/1.1" has them at 3 and 6,
        // giving two characters from 4, "/a".
        r.target = first.substr(first.find(' ') + 1, first.rfind(' ') - first.find(' ') - 1);
        // The last field's CRLF begins at end. With "GET / HTTP/1.1" and "A: b", at starts at 16
        // and end is 20; after that one field at is 22 and the loop stops.
        for (size_t at = lineEnd + 2; at < end;) {
            const size_t next = r.rawHeader.find("\r\n", at);
            const std::string line = r.rawHeader.substr(at, next - at);
            const size_t colon = line.find(':');
            // A line without a colon is kept as a name with an empty value.
            std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ')
                value.erase(0, 1);
            r.headers.emplace_back(line.substr(0, colon), value);
            at = next + 2;
        }
        const std::string announced = r.header("Content-Length");
        const size_t length = announced.empty() ? 0 : std::stoul(announced);
        // A body cut short by the peer is still recorded and answered, with the bytes that came.
        while (r.body.size() < length)
            if (!readMore(fd, r.body)) break;
        {
            // Recorded before the handler runs, so a test can see the request while its answer is
            // held. The lock ends here because waitAtGate() takes the same mutex.
            std::lock_guard lock(mutex_);
            requests_.push_back(r);
        }
        const std::string reply = handler_(r);
        for (size_t sent = 0; sent < reply.size() && !stop_;) {
            // MSG_NOSIGNAL turns a peer that has gone into an error return instead of a SIGPIPE
            // that would end the test process. send() may take only part of the reply, hence the
            // loop.
            const ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += size_t(n);
        }
        ::close(fd);
    }

    Handler handler_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::condition_variable gateChanged_;
    bool gateOpen_ = false;
    std::vector<HTTPTestRequest> requests_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

} // namespace zuv::test
