// A small channel server on loopback for the login tests: it answers as the
// channel server does, with registered application ids, users with and
// without a password digest, and the authorising sequence that ends in
// "channelConnected".
#pragma once

#include "network/ZUVNetworkServer.h"

#include <map>
#include <string>
#include <vector>

namespace zuv::test {

class ChannelLoginTestServer : public ZUVNetworkServerDelegate {
  public:
    // A Borvel channel refuses Astrel clients, an Astrel channel Borvel ones.
    explicit ChannelLoginTestServer(bool borvelChannel = false);
    ~ChannelLoginTestServer() override;

    bool started() const { return started_; }
    uint16_t port() const { return server_->port(); }
    // A user and the digest of the password (empty: no password).
    std::map<std::string, std::string> users;
    // "<tag> <path>" messages sent while authorising.
    std::vector<std::string> repositories;
    // Every message received, in order.
    std::vector<std::string> received;

    void networkServiceNetworkStreamIsReady(ZUVNetworkServer &, const ZUVNetworkStream::Ptr &stream) override;
    void networkServiceNetworkStreamReceivedString(ZUVNetworkServer &, const ZUVNetworkStream::Ptr &stream,
                                                   const std::string &text) override;

  private:
    void authorize(ZUVNetworkStream &stream);

    bool borvelChannel_;
    bool started_ = false;
    std::string user_;
    ZUVNetworkServer::Ptr server_;
};

} // namespace zuv::test
