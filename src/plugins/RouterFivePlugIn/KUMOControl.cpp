#include "KUMOControl.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A decimal (or hexadecimal) number at the start of text, after blanks;
// false for none, a sign, or a value over the limit.
bool parseNumber(const char *text, int base, long limit, long *out) {
    while (*text == ' ' || *text == '\t')
        ++text;
    long value = 0;
    int digits = 0;
    for (;; ++text, ++digits) {
        int d;
        const char c = *text;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        value = value * base + d;
        if (value > limit) return false;
    }
    if (digits == 0) return false;
    *out = value;
    return true;
}

bool startsWith(const std::string &line, const char *prefix) {
    return line.rfind(prefix, 0) == 0;
}

} // namespace

KUMOControl::~KUMOControl() {
    Close();
}

void KUMOControl::SetAddress(const std::string &address) {
    m_router_address = address;
    m_host = address;
    m_port = 80;
    const size_t colon = address.rfind(':');
    long port = 0;
    if (colon != std::string::npos && colon + 1 < address.size() &&
        address.find_first_not_of("0123456789", colon + 1) == std::string::npos &&
        parseNumber(address.c_str() + colon + 1, 10, 65535, &port) && port > 0) {
        m_host = address.substr(0, colon);
        m_port = int(port);
    }
}

void KUMOControl::Close() {
    if (m_socket >= 0) ::close(m_socket);
    m_socket = -1;
}

void KUMOControl::Disconnect() {
    Close();
}

void KUMOControl::AdoptSocket(int socket) {
    Close();
    m_socket = socket;
}

bool KUMOControl::Connect() {
    Close();
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        std::perror("KUMOControl::Connect - socket");
        return false;
    }
    auto fail = [s](const char *what) {
        std::perror(what);
        ::close(s);
        return false;
    };
    const int one = 1;
    if (::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0)
        return fail("KUMOControl::Connect - setsockopt TCP_NODELAY");
    if (::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
        return fail("KUMOControl::Connect - setsockopt SO_REUSEADDR");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(m_port));
    if (::inet_pton(AF_INET, m_host.c_str(), &address.sin_addr) != 1) {
        errno = EINVAL;
        return fail("KUMOControl::Connect - inet_pton");
    }
    if (::connect(s, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return fail("KUMOControl::Connect - connect");
    m_socket = s;
    return true;
}

bool KUMOControl::SetCrosspoint(int destination, int source) {
    return SetParam("eParamID_XPT_Destination" + std::to_string(destination) + "_Status",
                    std::to_string(source));
}

bool KUMOControl::SetParam(const std::string &name, const std::string &value) {
    if (m_socket < 0 && !Connect()) return false;
    const std::string body = "paramName=" + name + "&newValue=" + value;
    const std::string request =
        "POST /options HTTP/1.1\r\nHost: " + m_router_address +
        "\r\nConnection: keep-alive\r\nContent-type: application/x-www-form-urlencoded\r\n"
        "Content-length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    size_t sent = 0;
    while (sent < request.size()) {
        const ssize_t n = ::send(m_socket, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::perror("KUMOControl::ChangeParam - send failed");
            Close(); // a connection that cannot take a request is opened again next time
            return false;
        }
        sent += size_t(n);
    }
    return ReadHTTPResponse() == 200;
}

bool KUMOControl::Readline(std::string &line) {
    line.clear();
    for (;;) {
        char c;
        const ssize_t n = ::recv(m_socket, &c, 1, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        if (c == '\n') return true;
        if (c == '\r') continue;
        if (line.size() >= kMaxLineLength) return false;
        line.push_back(c);
    }
}

KUMOControl::Read KUMOControl::ReadBody(size_t length, std::string &body) {
    char buffer[4096];
    while (length > 0) {
        const ssize_t n = ::recv(m_socket, buffer, length < sizeof buffer ? length : sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Read::End;
        const size_t room = kKeptBodyLength > body.size() ? kKeptBodyLength - body.size() : 0;
        body.append(buffer, size_t(n) < room ? size_t(n) : room);
        length -= size_t(n);
    }
    return Read::Done;
}

KUMOControl::Read KUMOControl::ReadChunkedBody(std::string &body) {
    std::string line;
    long total = 0;
    for (;;) {
        if (!Readline(line)) return line.size() >= kMaxLineLength ? Read::Failed : Read::End;
        long size = 0;
        if (!parseNumber(line.c_str(), 16, kMaxBodyLength, &size)) return Read::Failed;
        if (size == 0) break;
        total += size;
        if (total > kMaxBodyLength) return Read::Failed;
        if (const Read r = ReadBody(size_t(size), body); r != Read::Done) return r;
        if (!Readline(line)) return Read::End; // the line end after the chunk's data
        if (!line.empty()) return Read::Failed;
    }
    // trailer lines up to the empty line that ends the message
    for (size_t trailers = 0;; ++trailers) {
        if (trailers > kMaxHeaderLines) return Read::Failed;
        if (!Readline(line)) return Read::End;
        if (line.empty()) return Read::Done;
    }
}

int KUMOControl::ReadHTTPResponse() {
    std::vector<std::string> headers;
    std::string body;
    return ReadHTTPResponse(headers, body);
}

int KUMOControl::ReadHTTPResponse(std::vector<std::string> &headers, std::string &body) {
    headers.clear();
    body.clear();
    if (m_socket < 0) return 0;
    int status = 0;
    bool close = false, chunked = false, ended = false;
    long length = 0;
    auto failed = [this] {
        Close();
        return 0;
    };
    std::string line;
    for (size_t lines = 0;; ++lines) {
        if (lines > kMaxHeaderLines) return failed(); // 100 header lines and the empty one
        if (!Readline(line)) {
            if (line.size() >= kMaxLineLength) return failed();
            ended = true;
            break;
        }
        if (line.empty()) {
            if (headers.empty()) continue; // a line end left over before the status line
            break;
        }
        headers.push_back(line);
        if (line.find("HTTP/1.1 ") != std::string::npos) {
            long value = 0;
            if (startsWith(line, "HTTP/1.1 ") && parseNumber(line.c_str() + 9, 10, 999, &value)) {
                status = int(value);
            } else {
                std::printf("bogus http status parse\n");
            }
        }
        if (line.find("Connection: close") != std::string::npos) close = true;
        if (line.find("Content-Length: ") != std::string::npos) {
            const size_t at = 16;
            if (!startsWith(line, "Content-Length: ")) {
                std::printf("bogus content-length parse\n");
            } else {
                const char *text = line.c_str() + at;
                while (*text == ' ' || *text == '\t')
                    ++text;
                if (*text == '-') return failed();
                if (*text < '0' || *text > '9')
                    std::printf("bogus content-length parse\n");
                else if (!parseNumber(text, 10, kMaxBodyLength, &length))
                    return failed();
            }
        }
        if (line.find("Transfer-encoding: chunked") != std::string::npos) chunked = true;
    }
    if (!ended) {
        Read r = Read::Done;
        if (length > 0)
            r = ReadBody(size_t(length), body);
        else if (chunked)
            r = ReadChunkedBody(body);
        if (r == Read::Failed) return failed();
        ended = r == Read::End;
    }
    if (close || ended) Close();
    return status;
}
