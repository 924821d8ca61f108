// ZUVVantorControl: the engine's control port and its commands. Owns the
// control-protocol server (on the setting tcpPort, bound to tcpBindAddress and
// serving only the peers of allowedServerAddresses that prove their channel's
// secret), reads each line the channel server sends and does what it says
// through the command table; a line that is no command is a schedule update.
// Main thread, but for netService(), which the stages use to report.
#pragma once

#include "network/ZUVNetworkServer.h"
#include "platform/base/zuv_export.h"

#include <span>
#include <string>
#include <sys/socket.h>
#include <vector>

class ZUVVantor;

class ZUV_EXPORT ZUVVantorControl : public ZUVNetworkServerDelegate {
  public:
    // The server is made with the engine's settings; it listens once started.
    explicit ZUVVantorControl(ZUVVantor &engine);
    ~ZUVVantorControl() override;
    ZUVVantorControl(const ZUVVantorControl &) = delete;
    ZUVVantorControl &operator=(const ZUVVantorControl &) = delete;

    // Starts listening; false with the reason when it cannot.
    bool startNetworkService(std::string *error);
    // Tear-down: the server stops serving, then goes.
    void stopNetworkService();
    void releaseNetworkService();
    ZUVNetworkServer *netService() const { return netService_.get(); }
    // A peer address (numeric IPv4 or IPv6) the control port serves.
    bool isAllowedServerAddress(const sockaddr_storage &peer, socklen_t length) const;
    // The channel the channel server named ("channel"); empty before.
    const std::string &channelName() const { return channelName_; }

    // One line of the channel server (stream may be null: no answer goes out).
    void handleCommand(const ZUVNetworkStream::Ptr &stream, const std::string &text);
    void networkServiceNetworkStreamReceivedString(ZUVNetworkServer &server,
                                                   const ZUVNetworkStream::Ptr &stream,
                                                   const std::string &text) override;
    // Every channel-server connection that becomes ready feeds the reconnect rule.
    void networkServiceNetworkStreamIsReady(ZUVNetworkServer &server,
                                            const ZUVNetworkStream::Ptr &stream) override;

    // The integer at the start of a command's argument (leading blanks, a
    // sign, digits); 0 when none.
    static long integerValue(const std::string &text);

  private:
    struct Command;
    static std::span<const Command> commands();
    void createTracks(const std::string &list);
    void setTracksVisible(const std::string &list, bool visible);
    void readDecodeStrategies(const std::string &document);

    ZUVVantor &engine_;
    std::shared_ptr<ZUVNetworkServer> netService_;
    std::vector<std::string> allowedServers_; // numeric addresses, IPv4 in dotted form
    std::string channelName_;
};
