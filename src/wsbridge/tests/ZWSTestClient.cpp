/*
 * Speaks just enough of the websocket protocol over a blocking loopback socket to test a server.
 * connect performs the HTTP upgrade, sendFrame writes one masked frame, and receive joins incoming
 * frames into a message. Incoming bytes pass through readMore into buffered_, from which
 * readExactly cuts the parts that receive asks for. fd_ is -1 while there is no connection, and
 * receive uses that to tell a closed connection from a timeout.
 */
#include "wsbridge/tests/ZWSTestClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Writes everything; a connection the server closed gives false, not SIGPIPE.
bool sendAll(int fd, const std::string &bytes) {
    // send may accept just part of the bytes, so the loop goes on from where it stopped; an
    // interrupted call is simply repeated.
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        done += size_t(sent);
    }
    return true;
}
} // namespace

ZWSTestClient::~ZWSTestClient() { close(); }

void ZWSTestClient::close() {
    if (fd_ >= 0) ::close(fd_);
    // Resetting fd_ makes a second close harmless; the destructor and connect both call it without
    // checking first.
    fd_ = -1;
}

bool ZWSTestClient::connect(int port, const std::string &subprotocol) {
    close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close();
        return false;
    }
    const int one = 1;
    // Small frames go out at once and are not held back to be joined with later ones.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    if (!subprotocol.empty()) request += "Sec-WebSocket-Protocol: " + subprotocol + "\r\n";
    request += "\r\n";
    if (!sendAll(fd_, request)) return false;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    size_t end;
    while ((end = buffered_.find("\r\n\r\n")) == std::string::npos)
        if (!readMore(deadline)) return false;
    // The head keeps the line break of its last field, so the loop below finds an end for each
    // line. Bytes after the blank line may already be websocket frames and stay in buffered_.
    const std::string head = buffered_.substr(0, end + 2);
    buffered_.erase(0, end + 4);
    if (!head.starts_with("HTTP/1.1 101")) return false;
    for (size_t line = 0; line < head.size();) {
        const size_t next = head.find("\r\n", line);
        const std::string field = head.substr(line, next - line);
        constexpr const char kName[] = "sec-websocket-protocol:";
        // Header names are compared without regard to case. sizeof counts the closing zero byte,
        // hence the - 1.
        if (strncasecmp(field.c_str(), kName, sizeof kName - 1) == 0)
            protocol_ = field.substr(field.find_first_not_of(' ', sizeof kName - 1));
        line = next + 2;
    }
    return true;
}

bool ZWSTestClient::sendFrame(uint8_t opcode, bool fin, const std::string &payload) {
    std::string frame;
    frame += char((fin ? 0x80 : 0) | (opcode & 0x0f));
    // Sizes up to 125 fit in the length byte; 126 announces two length bytes and 127 eight,
    // highest byte first. A payload of 200 bytes gives 0xFE 0x00 0xC8. The bit 0x80 marks the
    // payload as masked, which the protocol requires of clients.
    if (payload.size() < 126) {
        frame += char(0x80 | payload.size());
    } else if (payload.size() < 65536) {
        frame += char(0x80 | 126);
        frame += char(payload.size() >> 8);
        frame += char(payload.size());
    } else {
        frame += char(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8) frame += char(uint64_t(payload.size()) >> shift);
    }
    static thread_local std::mt19937 random{std::random_device{}()};
    const uint32_t mask = random();
    const char key[4] = {char(mask >> 24), char(mask >> 16), char(mask >> 8), char(mask)};
    frame.append(key, 4);
    // The four key bytes repeat along the payload, so byte 4 uses key[0] again.
    for (size_t i = 0; i < payload.size(); ++i) frame += char(payload[i] ^ key[i % 4]);
    return fd_ >= 0 && sendAll(fd_, frame);
}

bool ZWSTestClient::readMore(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The deadline is a point in time, so repeated calls share one limit and do not each start
        // a new one.
        if (fd_ < 0 || left.count() <= 0) return false;
        pollfd item = {fd_, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the check above, which decides whether
        // time is left.
        if (::poll(&item, 1, int(left.count())) <= 0) continue;
        char chunk[65536];
        const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) continue;
        // The end of the stream or an error closes the socket, which is how receive later learns
        // that the connection is gone.
        if (got <= 0) {
            close();
            return false;
        }
        buffered_.append(chunk, size_t(got));
        return true;
    }
}

bool ZWSTestClient::readExactly(size_t size, std::string &out, std::chrono::steady_clock::time_point deadline) {
    // Too few bytes before the deadline leave buffered_ as it is. Bytes that are already there are
    // served even after the connection has closed.
    while (buffered_.size() < size)
        if (!readMore(deadline)) return false;
    out = buffered_.substr(0, size);
    buffered_.erase(0, size);
    return true;
}

ZWSTestClient::Event ZWSTestClient::receive(std::string &message, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    message.clear();
    for (;;) {
        std::string head;
        if (!readExactly(2, head, deadline)) return fd_ < 0 ? Event::Closed : Event::TimedOut;
        const bool fin = head[0] & 0x80;
        const uint8_t opcode = head[0] & 0x0f;
        uint64_t length = uint8_t(head[1]) & 0x7f;
        std::string extended;
        if (length >= 126) {
            // The length is built up from the highest byte, so 0x01 0x00 gives 256.
            const size_t bytes = length == 126 ? 2 : 8;
            if (!readExactly(bytes, extended, deadline)) return fd_ < 0 ? Event::Closed : Event::TimedOut;
            length = 0;
            for (char c : extended) length = (length << 8) | uint8_t(c);
        }
        std::string payload;
        if (!readExactly(size_t(length), payload, deadline)) return fd_ < 0 ? Event::Closed : Event::TimedOut;
        if (opcode == 8) {
            // The close code is the first two payload bytes: 0x03 0xF0 is 1008. A close frame
            // without a code gives 0.
            closeCode_ = payload.size() >= 2 ? uint16_t(uint8_t(payload[0]) << 8 | uint8_t(payload[1])) : 0;
            close();
            return Event::Closed;
        }
        if (opcode == 9) {
            // A ping is answered with its own payload, and the wait goes on under the same
            // deadline.
            sendFrame(10, true, payload);
            continue;
        }
        if (opcode == 10) continue;
        // Text, binary and continuation frames are all appended, so a fragmented message comes out
        // whole even with pings in between.
        message += payload;
        if (fin) return Event::Message;
    }
}
