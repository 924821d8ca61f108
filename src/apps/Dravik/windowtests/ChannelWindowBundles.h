// Channel bundles for the channel window's tests, in the temporary system
// root's settings folder of the channel server.
#pragma once

#include "server/tests/support/LoopbackSockets.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <string>

namespace dravikwindowtest {

inline std::string settingsFolder(const zuv::test::TempRoots &roots) {
    return roots.systemRoot() + "/Application Support/Quorvane/Dravik";
}

// A bundle "<name>.zuvchannel" in HD 1080i25 on a free loopback port, with more elements in its configuration.
inline bool writeChannelBundle(const zuv::test::TempRoots &roots, const std::string &name, const std::string &more) {
    return zuv::test::writeFile(settingsFolder(roots) + "/" + name + ".zuvchannel/config.xml",
                                "<?xml version=\"1.0\"?>\n<channel><format>HD 1080i25</format><tcpport>" +
                                    std::to_string(servertest::freeLoopbackPort()) + "</tcpport>" + more +
                                    "</channel>");
}

// A track element named after its identifier, with its role elements.
inline std::string track(const std::string &identifier, const std::string &roles = "") {
    return "<track><identifier>" + identifier + "</identifier><name>" + identifier + "</name>" + roles + "</track>";
}

// An engine's client element: on loopback at the port.
inline std::string engineClient(const std::string &uid, const std::string &name, uint16_t port) {
    return "<client><uid>" + uid + "</uid><name>" + name + "</name><clientType>0</clientType>"
           "<hostName>127.0.0.1</hostName><port>" + std::to_string(port) + "</port></client>";
}

} // namespace dravikwindowtest
