// Loopback ports for tests, and what listens on them, read from the
// system's socket tables (so no traffic leaves loopback to find out).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace servertest {

// A port of loopback that nobody listens on now.
int freeLoopbackPort();
// The local addresses, as /proc/net/tcp and tcp6 write them, of the sockets
// listening on the TCP port.
std::vector<std::string> listeningAddresses(int port);
// Something listens on the port, and only on 127.0.0.1 or ::1.
bool listensOnLoopbackOnly(int port);
// GET of the path from 127.0.0.1 at the port: the status line and the body,
// or "no connection" when nothing answers.
std::pair<std::string, std::string> httpGet(int port, const std::string &path);

} // namespace servertest
