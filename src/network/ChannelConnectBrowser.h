// ChannelConnectBrowser: the configured channels of an operator or
// scheduling client and the login to one of them. It connects a
// ZUVNetworkClient to the channel's port, sends "user <name>" once the
// transport is ready, answers "passwordRequired" with the password's digest,
// takes the channel's repository folders and hands the connected client to its
// delegate on "channelConnected". One client at a time; everything runs on
// the main thread.
//
// The password is kept in memory only: it never goes to the defaults, a file
// or the log, and it travels only as its SHA-1 digest.
#pragma once

#include "network/ZUVConnectPanelChannel.h"
#include "network/ZUVNetworkClient.h"

#include <utility>
#include <vector>

namespace zuv {
class UserDefaults;
}

class ChannelConnectBrowser;

class ZUV_EXPORT ChannelConnectBrowserDelegate {
  public:
    virtual ~ChannelConnectBrowserDelegate();
    // "channelConnected": the application takes the client.
    virtual void channelConnectBrowserConnectToNetClient(ChannelConnectBrowser &browser,
                                                         const ZUVNetworkClient::Ptr &client);
    virtual void channelConnectBrowserNotAuthorized(ChannelConnectBrowser &browser);
    virtual void channelConnectBrowserNotRegistered(ChannelConnectBrowser &browser);
    virtual void channelConnectBrowserWrongFormat(ChannelConnectBrowser &browser, bool borvelChannel);
    virtual void channelConnectBrowserConnectError(ChannelConnectBrowser &browser);
};

class ZUV_EXPORT ChannelConnectBrowser : public ZUVNetworkClientDelegate {
  public:
    using ChannelList = std::vector<ZUVConnectPanelChannel::Ptr>;

    // User-defaults keys.
    static constexpr const char *kFixChannelsKey = "connectPanelFixChannels";
    static constexpr const char *kLastUserKey = "connectPanelLastUser";
    static constexpr const char *kChannelNameKey = "channelName";
    static constexpr const char *kConnectionTimeoutKey = "connectionTimeout";
    static constexpr const char *kConnectionAutoRetryIntervalKey = "connectionAutoRetryInterval";
    static constexpr const char *kConnectionMaxRetryAttemptsKey = "connectionMaxRetryAttempts";

    // Registers the client programs' connection defaults (-1, -1 and 3).
    static void registerConnectionDefaults(zuv::UserDefaults &defaults);

    explicit ChannelConnectBrowser(zuv::UserDefaults &defaults);
    ~ChannelConnectBrowser() override;
    ChannelConnectBrowser(const ChannelConnectBrowser &) = delete;
    ChannelConnectBrowser &operator=(const ChannelConnectBrowser &) = delete;

    void setDelegate(ChannelConnectBrowserDelegate *delegate) { delegate_ = delegate; }
    ChannelConnectBrowserDelegate *delegate() const { return delegate_; }
    const std::string &user() const { return user_; }
    void setUser(const std::string &user) { user_ = user; }
    const std::string &password() const { return password_; }
    void setPassword(const std::string &password) { password_ = password; }
    const ChannelList &activeFixChannels() const { return activeFixChannels_; }

    // Every configured channel (from the defaults, or the local channel when
    // they hold none); the active ones are added with addFixChannel.
    virtual ChannelList synchronizeFixChannelsFromUserDefaultsToConnectPanel();
    virtual void addFixChannel(const ZUVConnectPanelChannel::Ptr &channel);
    virtual void removeFixChannel(const ZUVConnectPanelChannel::Ptr &channel);

    // Makes the channel's client current, applies the defaults and connects.
    virtual void connectToFixChannel(const ZUVConnectPanelChannel::Ptr &channel);
    // Another client (or none) cancels the current client's attempt.
    virtual void setNetClient(ZUVNetworkClient::Ptr client);
    const ZUVNetworkClient::Ptr &netClient() const { return netClient_; }
    // Hands the logged-in client over (to the program's main window): the
    // browser forgets it without cancelling it, and is no longer its delegate
    // (the new owner makes itself the delegate; the browser may go first).
    ZUVNetworkClient::Ptr takeNetClient();
    void setDefaultsForNetClient();

    // Refusals; the plain browser tells its delegate.
    virtual void notAuthorized();
    virtual void notRegistered();
    virtual void wrongFormatBorvel();
    virtual void wrongFormatAstrel();

    // The client's events.
    void networkClientIsReady(const ClientPtr &client) override;
    void networkClientReceivedString(const ClientPtr &client, const std::string &text) override;
    void networkClientConnectError(const ClientPtr &client, int code, bool willRetry) override;
    void networkClientWasTerminated(const ClientPtr &client, bool willReconnect) override;

  protected:
    // Puts an active channel at that place of the list (the end when beyond it).
    void insertActiveFixChannel(size_t index, const ZUVConnectPanelChannel::Ptr &channel);

    zuv::UserDefaults &defaults_;

  private:
    ChannelList activeFixChannels_;
    ChannelConnectBrowserDelegate *delegate_ = nullptr;
    ZUVNetworkClient::Ptr netClient_;
    std::string user_;
    std::string password_;
};
