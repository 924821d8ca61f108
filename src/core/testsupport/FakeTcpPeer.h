// The device end of a plug-in's TCP connection in tests: listens on
// 127.0.0.1 (a port of the system's choice) and serves one connection at a
// time from the test's own thread.
#pragma once

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace zuv::test {

class FakeTcpPeer {
  public:
    using Bytes = std::vector<uint8_t>;

    FakeTcpPeer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            ::listen(listener_, 8) == 0 &&
            ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~FakeTcpPeer() {
        closeConnection();
        if (listener_ >= 0) ::close(listener_);
    }
    FakeTcpPeer(const FakeTcpPeer &) = delete;
    FakeTcpPeer &operator=(const FakeTcpPeer &) = delete;

    int port() const { return port_; }
    // Takes the next connection (the one before stays open until dropOld).
    bool accept(std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, int(limit.count())) <= 0) return false;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return false;
        if (previous_ >= 0) ::close(previous_);
        previous_ = connection_;
        connection_ = fd;
        return true;
    }
    // True when the connection before the current one was closed by the other end.
    bool previousClosed(std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
        return endsWithin(previous_, limit);
    }
    bool currentClosed(std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
        return endsWithin(connection_, limit);
    }
    // Everything that arrives until count bytes came or the connection stays quiet for quiet.
    Bytes receive(size_t count, std::chrono::milliseconds quiet = std::chrono::milliseconds(3000)) {
        Bytes got;
        while (got.size() < count) {
            pollfd p{connection_, POLLIN, 0};
            if (::poll(&p, 1, int(quiet.count())) <= 0) break;
            uint8_t buffer[4096];
            const ssize_t n =
                ::recv(connection_, buffer,
                       count - got.size() < sizeof buffer ? count - got.size() : sizeof buffer, 0);
            if (n <= 0) break;
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }
    // One HTTP request: its header up to the empty line and the body its
    // "Content-length" announces; "" when the connection ends first.
    std::string receiveRequest() {
        std::string text;
        while (text.find("\r\n\r\n") == std::string::npos) {
            const Bytes b = receive(1);
            if (b.empty()) return "";
            text.push_back(char(b[0]));
        }
        const size_t at = text.find("Content-length: ");
        if (at != std::string::npos) {
            const size_t length = std::stoul(text.substr(at + 16));
            const Bytes body = receive(length);
            text.append(body.begin(), body.end());
        }
        return text;
    }
    bool send(const Bytes &bytes) { return sendAll(bytes.data(), bytes.size()); }
    bool send(const std::string &text) { return sendAll(text.data(), text.size()); }
    // Ends the current connection with a reset (RST) instead of an orderly close.
    void resetConnection() {
        if (connection_ < 0) return;
        const linger abort{1, 0};
        ::setsockopt(connection_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        ::close(connection_);
        connection_ = -1;
    }
    void closeConnection() {
        if (connection_ >= 0) ::close(connection_);
        if (previous_ >= 0) ::close(previous_);
        connection_ = previous_ = -1;
    }

  private:
    bool sendAll(const void *data, size_t size) {
        const auto *bytes = static_cast<const uint8_t *>(data);
        while (size > 0) {
            const ssize_t n = ::send(connection_, bytes, size, MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes += n;
            size -= size_t(n);
        }
        return true;
    }
    static bool endsWithin(int fd, std::chrono::milliseconds limit) {
        if (fd < 0) return false;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            uint8_t byte;
            const ssize_t n = ::recv(fd, &byte, 1, 0);
            if (n <= 0) return true; // what arrives before the end is read away
        }
        return false;
    }

    int listener_ = -1;
    int connection_ = -1;
    int previous_ = -1;
    int port_ = 0;
};

} // namespace zuv::test
