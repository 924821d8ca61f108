// The endpoints a websocket router listens on: "tcp://<address>:<port>".
#pragma once

#include <string>
#include <string_view>

struct ZWSEndpoint {
    std::string address; // numeric IPv4 or IPv6 address; empty for every interface ("*")
    int port = 0;        // 0: any free port ("*" or "0")
};

// Reads "tcp://<address>:<port>" where the address is "*", a numeric IPv4
// address or a numeric IPv6 address in brackets, and the port "*" or a
// decimal number up to 65535; false for anything else.
bool parseZWSEndpoint(std::string_view text, ZWSEndpoint &endpoint);
