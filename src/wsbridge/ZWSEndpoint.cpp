/*
 * Splits the text into host and port, checks each and gathers them in a local result. The caller's
 * endpoint is assigned only once both have passed, so a failure leaves it unchanged.
 */
#include "wsbridge/ZWSEndpoint.h"

#include <arpa/inet.h>
#include <charconv>
#include <netinet/in.h>

bool parseZWSEndpoint(std::string_view text, ZWSEndpoint &endpoint) {
    constexpr std::string_view kScheme = "tcp://";
    if (text.substr(0, kScheme.size()) != kScheme) return false;
    text.remove_prefix(kScheme.size());
    // The last colon, since IPv6 has its own: "[::1]:80" gives "[::1]" and "80".
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    std::string_view host = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);

    ZWSEndpoint parsed;
    if (port == "*") {
        parsed.port = 0;
    } else {
        if (port.empty() || port.size() > 5) return false;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), parsed.port);
        // The end check refuses "80x"; from_chars accepts a minus sign, hence the test below 0.
        if (error != std::errc() || end != port.data() + port.size() || parsed.port < 0 || parsed.port > 65535)
            return false;
    }

    if (host != "*") {
        const bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
        if (bracketed) host = host.substr(1, host.size() - 2);
        // inet_pton needs a terminated string, which a string_view does not promise.
        parsed.address.assign(host);
        in_addr v4;
        in6_addr v6;
        const bool isV4 = !bracketed && inet_pton(AF_INET, parsed.address.c_str(), &v4) == 1;
        const bool isV6 = bracketed && inet_pton(AF_INET6, parsed.address.c_str(), &v6) == 1;
        if (!isV4 && !isV6) return false;
    }
    endpoint = std::move(parsed);
    return true;
}
