/*
 * Answers questions about TCP ports by three routes: binding a port and letting it go, reading the
 * kernel's socket tables, and sending one plain HTTP request. The loopback check judges the
 * addresses that the table reader collects, while the HTTP helper opens a connection of its own.
 * No state is kept between calls.
 */
#include "server/tests/support/LoopbackSockets.h"

#include "platform/workflow/ZUVNKServer.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace servertest {

int freeLoopbackPort() {
    // Port 0 lets the system pick a free one. The listener is closed before returning, so the
    // caller can bind the number itself.
    const int fd = zuv::nk::listenOn("127.0.0.1", 0);
    const int port = zuv::nk::boundPort(fd);
    if (fd >= 0) close(fd);
    return port;
}

std::vector<std::string> listeningAddresses(int port) {
    char wanted[8];
    // The tables write a port as four upper-case hex digits: 8080 is looked up as "1F90".
    std::snprintf(wanted, sizeof wanted, "%04X", port);
    std::vector<std::string> addresses;
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream file(table);
        std::string line;
        std::getline(file, line); // the heading
        while (std::getline(file, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            const size_t colon = local.find(':');
            // State 0A is a listening socket; connections using the same local port are passed
            // over.
            if (state == "0A" && colon != std::string::npos && local.substr(colon + 1) == wanted)
                addresses.push_back(local.substr(0, colon));
        }
    }
    return addresses;
}

bool listensOnLoopbackOnly(int port) {
    const std::vector<std::string> addresses = listeningAddresses(port);
    for (const std::string &address : addresses)
        if (address != "0100007F" && address != "00000000000000000000000001000000") return false;
    return !addresses.empty();
}

std::pair<std::string, std::string> httpGet(int port, const std::string &path) {
    const int fd = zuv::nk::connectTo("127.0.0.1", port, 10.0);
    if (fd < 0) return {"no connection", ""};
    zuv::nk::sendAll(fd, "GET " + path + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
    // The reply ends when the peer closes the connection or recv fails; no length header is read.
    std::string reply;
    char buffer[4096];
    ssize_t n;
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, size_t(n));
    close(fd);
    const size_t head = reply.find("\r\n\r\n");
    return {reply.substr(0, reply.find("\r\n")), head == std::string::npos ? "" : reply.substr(head + 4)};
}

} // namespace servertest
