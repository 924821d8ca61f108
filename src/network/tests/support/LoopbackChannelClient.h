// A client of a loopback channel server. Such a channel sends no heartbeats,
// so the client's heartbeat watch is off: a slow run must not lose the
// connection for the channel's silence.
#pragma once

#include "network/tests/support/NetworkTestSupport.h"
#include "network/ZUVNetworkClient.h"

#include <string>

namespace zuv::test {

inline ZUVNetworkClient::Ptr loopbackChannelClient(const LoopbackChannelServer &channel, const std::string &name,
                                                   ZUVNetworkClientDelegate *delegate) {
    ZUVNetworkClient::Ptr client = ZUVNetworkClient::clientWithName(name, "127.0.0.1", channel.port(), delegate);
    client->setHeartbeatDisconnectTimeout(0);
    return client;
}

} // namespace zuv::test
