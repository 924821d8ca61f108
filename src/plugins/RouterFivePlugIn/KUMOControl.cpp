/*
 * Sends each parameter change as one HTTP POST over a TCP socket and turns the answer into a
 * status number. SetCrosspoint builds a parameter name and hands it to SetParam, which connects if
 * needed, sends the request and reads one response through m_reader, whose bytes come from
 * Receive. m_socket ties the methods together: -1 means no connection, and Close resets the reader
 * along with it so nothing read from an old connection is taken for the next one's answer.
 */
#include "plugins/RouterFivePlugIn/KUMOControl.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

KUMOControl::~KUMOControl() {
    Close();
}

void KUMOControl::SetAddress(const std::string &address) {
    m_router_address = address;
    m_host = address;
    m_port = 80;
    const size_t colon = address.rfind(':');
    uint64_t port = 0;
    if (colon != std::string::npos && colon + 1 < address.size() &&
        address.find_first_not_of("0123456789", colon + 1) == std::string::npos &&
        zuv::parseHTTPNumber(address.c_str() + colon + 1, 10, 65535, &port) && port > 0) {
        m_host = address.substr(0, colon);
        m_port = int(port);
    }
}

// May be called again at any time: with m_socket at -1 there is no descriptor to close.
void KUMOControl::Close() {
    if (m_socket >= 0) ::close(m_socket);
    m_socket = -1;
    m_reader.Reset();
}

// Static because it runs while m_reader is being initialised.
zuv::HTTPResponseLimits KUMOControl::Limits() {
    zuv::HTTPResponseLimits limits;
    limits.m_maxLineLength = kMaxLineLength;
    limits.m_maxHeaderLines = kMaxHeaderLines;
    limits.m_maxBodyLength = uint64_t(kMaxBodyLength);
    limits.m_keptBodyLength = kKeptBodyLength;
    return limits; // a response without a length or chunks has no body
}

// Returns 0 without a message when the router ends the connection; only a real error is reported.
ssize_t KUMOControl::Receive(char *buffer, size_t size) {
    for (;;) {
        const ssize_t n = ::recv(m_socket, buffer, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Report("recv error: " + std::to_string(errno));
        return n;
    }
}

void KUMOControl::Report(const std::string &message) const {
    if (m_messages)
        m_messages(message);
    else
        std::fprintf(stderr, "%s\n", message.c_str());
}

// Reads errno, so it must run before another call can change it.
void KUMOControl::ReportError(const char *what) const {
    Report(std::string(what) + ": " + std::strerror(errno));
}

void KUMOControl::Disconnect() {
    Close();
}

// Takes ownership: the descriptor is closed by Close or the destructor.
void KUMOControl::AdoptSocket(int socket) {
    Close();
    m_socket = socket;
}

bool KUMOControl::Connect() {
    Close();
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        ReportError("KUMOControl::Connect - socket");
        return false;
    }
    // Until connect succeeds the descriptor is held only in s, so Close would miss it. The report
    // comes before ::close, which may overwrite errno.
    auto fail = [this, s](const char *what) {
        ReportError(what);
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
        // inet_pton returns 0 for malformed text without setting errno, so the message would
        // otherwise show a stale error.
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
        // send may take only part of the request, hence the running offset. MSG_NOSIGNAL turns a
        // connection closed by the router into an error return instead of a SIGPIPE that could end
        // the process.
        const ssize_t n = ::send(m_socket, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ReportError("KUMOControl::ChangeParam - send failed");
            Close(); // a connection that cannot take a request is opened again next time
            return false;
        }
        sent += size_t(n);
    }
    // The answer has to be read even though only its status counts, or it would be taken for the
    // next request's answer.
    return ReadHTTPResponse() == 200;
}

bool KUMOControl::Readline(std::string &line) {
    return m_socket >= 0 && m_reader.ReadLine(line);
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
    zuv::HTTPResponse response;
    const zuv::HTTPResponseReader::Read r = m_reader.ReadResponse(response);
    if (r == zuv::HTTPResponseReader::Read::Failed) {
        Close();
        return 0;
    }
    headers = std::move(response.m_lines);
    body = std::move(response.m_body);
    // No header lines means the connection ended before an answer, which is not a malformed
    // status.
    if (!headers.empty() && response.m_status == 0) Report("bogus http status parse");
    // a router ending the connection closes it here too; one hanging up mid-body has still answered
    if (response.m_close || r == zuv::HTTPResponseReader::Read::End) Close();
    return response.m_status;
}
