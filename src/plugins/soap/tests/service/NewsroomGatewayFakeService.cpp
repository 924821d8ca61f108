// A stand-in for the newsroom gateway's SOAP service, for tests: it listens on
// 127.0.0.1 (a free port, printed as "port N" on the first line of its output)
// and answers each POST with the answer file named after the first element in
// the request's SOAP Body ("<answers>/<element>.answer"). Each request is
// written whole to "<records>/request-N.http" (N from 1). It serves one
// connection at a time and runs until it is ended by a signal.
//
// An answer file is a few "key: value" lines, an empty line and the envelope:
//   status: 200                 the status code
//   framing: length             length, chunked, close, none (hang up), silent (never answer),
//                               trickle (the length-framed answer a byte every pause) or
//                               continue ("100 Continue" again and again, never the answer)
//   pause: 500                  ms between the bytes of a trickled answer
//   pad: 0                      bytes of filler (in an XML comment) before the envelope
//   field-pad: 0                bytes of an extra "X-Pad" field
#include <arpa/inet.h>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr size_t kMaxRequestHead = 1024 * 1024;
constexpr size_t kMaxRequestBody = 32 * 1024 * 1024;

bool sendAll(int fd, const std::string &bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

// Waits up to ms for the client to close its end: a client that gave up is let
// go at once, so that its next connection, waiting in the queue, is served
// within its receive time-out however long a send takes to fail.
bool peerHungUpWithin(int fd, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd watched{fd, POLLRDHUP, 0};
        const int n = ::poll(&watched, 1, int(left.count()));
        if (n < 0 && errno == EINTR) continue;
        return n != 0;
    }
}

// Reads one request (head and Content-Length body) from fd; pending keeps what
// arrived past it. False when the connection ended or the request is too big.
bool readRequest(int fd, std::string &pending, std::string &request, std::string &body) {
    size_t headEnd;
    char buffer[65536];
    auto more = [&]() {
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            pending.append(buffer, size_t(n));
            return true;
        }
    };
    while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos)
        if (pending.size() > kMaxRequestHead || !more()) return false;
    const std::string head = pending.substr(0, headEnd + 4);
    size_t length = 0;
    std::string lower(head);
    for (char &c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (const size_t at = lower.find("\r\ncontent-length:"); at != std::string::npos)
        length = std::strtoul(head.c_str() + at + 17, nullptr, 10);
    if (length > kMaxRequestBody) return false;
    while (pending.size() < head.size() + length)
        if (!more()) return false;
    request = pending.substr(0, head.size() + length);
    body = pending.substr(head.size(), length);
    pending.erase(0, request.size());
    return true;
}

// The local name of the first element inside the SOAP Body.
std::string operationOf(const std::string &body) {
    size_t at = body.find("Body");
    if (at == std::string::npos || (at = body.find('>', at)) == std::string::npos) return {};
    if ((at = body.find('<', at)) == std::string::npos) return {};
    const size_t end = body.find_first_of(" \t\r\n/>", at + 1);
    std::string name = body.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    if (const size_t colon = name.find(':'); colon != std::string::npos) name.erase(0, colon + 1);
    if (name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-.") !=
        std::string::npos)
        return {};
    return name;
}

struct Answer {
    int status = 404;
    std::string framing = "length";
    size_t pad = 0, fieldPad = 0;
    int pauseMs = 500;
    std::string envelope;
};

Answer answerFor(const std::string &folder, const std::string &operation) {
    Answer a;
    if (operation.empty()) return a;
    std::ifstream in(folder + "/" + operation + ".answer", std::ios::binary);
    if (!in) return a;
    a.status = 200;
    std::string line;
    while (std::getline(in, line) && !line.empty()) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string key = line.substr(0, colon);
        const std::string value = line.substr(line.find_first_not_of(' ', colon + 1));
        if (key == "status") a.status = std::atoi(value.c_str());
        else if (key == "framing") a.framing = value;
        else if (key == "pad") a.pad = std::strtoul(value.c_str(), nullptr, 10);
        else if (key == "field-pad") a.fieldPad = std::strtoul(value.c_str(), nullptr, 10);
        else if (key == "pause") a.pauseMs = std::atoi(value.c_str());
    }
    std::ostringstream rest;
    rest << in.rdbuf();
    a.envelope = rest.str();
    if (a.pad > 0) {
        const size_t end = a.envelope.rfind("</");
        a.envelope.insert(end == std::string::npos ? a.envelope.size() : end,
                          "<!--" + std::string(a.pad, 'p') + "-->");
    }
    return a;
}

// False when the connection is to be closed after this answer.
bool answer(int fd, const Answer &a) {
    if (a.framing == "none") return false;
    if (a.framing == "silent") {
        char byte;
        while (::recv(fd, &byte, 1, 0) > 0) {
        }
        return false;
    }
    // Both go on until the client gives up (a send fails), for a minute at most.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    if (a.framing == "continue") {
        static const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
        while (std::chrono::steady_clock::now() < giveUp)
            if (!sendAll(fd, interim)) return false;
        return false;
    }
    std::string head = "HTTP/1.1 " + std::to_string(a.status) + (a.status == 200 ? " OK" : " Error") +
                       "\r\nContent-Type: text/xml; charset=utf-8\r\n";
    if (a.fieldPad > 0) head += "X-Pad: " + std::string(a.fieldPad, 'f') + "\r\n";
    if (a.framing == "chunked") {
        head += "Transfer-Encoding: chunked\r\n\r\n";
        std::string out = head;
        out.reserve(head.size() + a.envelope.size() + a.envelope.size() / 500 + 64);
        for (size_t at = 0; at < a.envelope.size(); at += 4000) {
            const std::string chunk = a.envelope.substr(at, 4000);
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
            out += size + chunk + "\r\n";
        }
        return sendAll(fd, out + "0\r\n\r\n");
    }
    if (a.framing == "close") {
        sendAll(fd, head + "Connection: close\r\n\r\n" + a.envelope);
        return false;
    }
    const std::string whole = head + "Content-Length: " + std::to_string(a.envelope.size()) + "\r\n\r\n" + a.envelope;
    if (a.framing == "trickle") {
        for (size_t at = 0; at < whole.size() && std::chrono::steady_clock::now() < giveUp; ++at) {
            if (!sendAll(fd, whole.substr(at, 1)) || peerHungUpWithin(fd, a.pauseMs)) return false;
        }
        return false;
    }
    return sendAll(fd, whole);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <answers folder> <records folder>\n", argv[0]);
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (server < 0 || ::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(server, 8) != 0 || ::getsockname(server, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        std::perror("NewsroomGatewayFakeService");
        return 1;
    }
    std::printf("port %d\n", int(ntohs(address.sin_port)));
    std::fflush(stdout);
    int requests = 0;
    for (;;) {
        const int fd = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        std::string pending, request, body;
        while (readRequest(fd, pending, request, body)) {
            std::ofstream(std::string(argv[2]) + "/request-" + std::to_string(++requests) + ".http",
                          std::ios::binary)
                << request;
            if (!answer(fd, answerFor(argv[1], operationOf(body)))) break;
        }
        ::close(fd);
    }
}
