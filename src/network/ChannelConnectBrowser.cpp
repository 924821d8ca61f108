#include "network/ChannelConnectBrowser.h"

#include "core/cs/ZUVCSLog.h"
#include "network/ZUVGUIFolders.h"
#include "platform/discovery/ZUVNetService.h"
#include "model/ZUVProjectResource.h"
#include "network/ZUVStringDigest.h"
#include "platform/base/ZUVUserDefaults.h"

#include <algorithm>

ChannelConnectBrowserDelegate::~ChannelConnectBrowserDelegate() = default;
void ChannelConnectBrowserDelegate::channelConnectBrowserConnectToNetClient(ChannelConnectBrowser &,
                                                                            const ZUVNetworkClient::Ptr &) {}
void ChannelConnectBrowserDelegate::channelConnectBrowserNotAuthorized(ChannelConnectBrowser &) {}
void ChannelConnectBrowserDelegate::channelConnectBrowserNotRegistered(ChannelConnectBrowser &) {}
void ChannelConnectBrowserDelegate::channelConnectBrowserWrongFormat(ChannelConnectBrowser &, bool) {}
void ChannelConnectBrowserDelegate::channelConnectBrowserConnectError(ChannelConnectBrowser &) {}

void ChannelConnectBrowser::registerConnectionDefaults(zuv::UserDefaults &defaults) {
    defaults.registerDefaults({{kConnectionTimeoutKey, zuv::Value(-1)},
                               {kConnectionAutoRetryIntervalKey, zuv::Value(-1)},
                               {kConnectionMaxRetryAttemptsKey, zuv::Value(3)}});
}

ChannelConnectBrowser::ChannelConnectBrowser(zuv::UserDefaults &defaults) : defaults_(defaults) {}

ChannelConnectBrowser::~ChannelConnectBrowser() { setNetClient(nullptr); }

// ---- channels ---------------------------------------------------------------------------------

ChannelConnectBrowser::ChannelList ChannelConnectBrowser::synchronizeFixChannelsFromUserDefaultsToConnectPanel() {
    ChannelList all;
    std::optional<zuv::Value> stored = defaults_.object(kFixChannelsKey);
    zuv::Value::Array dictionaries;
    if (stored && stored->array()) dictionaries = *stored->array();
    else dictionaries.push_back(ZUVConnectPanelChannel::localHostChannelDictionaryRepresentation());
    for (const zuv::Value &dictionary : dictionaries) {
        if (!dictionary.isDictionary()) continue;
        auto channel = ZUVConnectPanelChannel::channelWithDictionaryRepresentation(dictionary);
        all.push_back(channel);
        if (channel->isActive()) addFixChannel(channel);
    }
    return all;
}

void ChannelConnectBrowser::addFixChannel(const ZUVConnectPanelChannel::Ptr &channel) {
    if (channel) activeFixChannels_.push_back(channel);
}

void ChannelConnectBrowser::insertActiveFixChannel(size_t index, const ZUVConnectPanelChannel::Ptr &channel) {
    if (channel) activeFixChannels_.insert(activeFixChannels_.begin() + std::min(index, activeFixChannels_.size()), channel);
}

void ChannelConnectBrowser::removeFixChannel(const ZUVConnectPanelChannel::Ptr &channel) {
    std::erase(activeFixChannels_, channel);
}

// ---- the client ---------------------------------------------------------------------------------

void ChannelConnectBrowser::connectToFixChannel(const ZUVConnectPanelChannel::Ptr &channel) {
    if (!channel) return;
    setNetClient(ZUVNetworkClient::clientWithName(channel->name(), channel->hostName(), channel->port(), this));
    setDefaultsForNetClient();
    netClient_->connect();
}

void ChannelConnectBrowser::setNetClient(ZUVNetworkClient::Ptr client) {
    if (client == netClient_) return;
    if (netClient_) {
        netClient_->cancelConnectAttempt();
        netClient_->setClientDelegate(nullptr);
    }
    netClient_ = std::move(client);
}

ZUVNetworkClient::Ptr ChannelConnectBrowser::takeNetClient() {
    ZUVNetworkClient::Ptr client = std::exchange(netClient_, nullptr);
    if (client) client->setClientDelegate(nullptr);
    return client;
}

void ChannelConnectBrowser::setDefaultsForNetClient() {
    if (!netClient_) return;
    netClient_->setConnectTimeout(double(defaults_.integer(kConnectionTimeoutKey, -1)));
    netClient_->setAutoRetryInterval(double(defaults_.integer(kConnectionAutoRetryIntervalKey, -1)));
    netClient_->setMaxRetryAttempts(int32_t(defaults_.integer(kConnectionMaxRetryAttemptsKey, 3)));
    netClient_->setAttemptReconnect(false);
}

// ---- refusals -----------------------------------------------------------------------------------

void ChannelConnectBrowser::notAuthorized() {
    if (delegate_) delegate_->channelConnectBrowserNotAuthorized(*this);
}

void ChannelConnectBrowser::notRegistered() {
    if (delegate_) delegate_->channelConnectBrowserNotRegistered(*this);
}

void ChannelConnectBrowser::wrongFormatBorvel() {
    if (delegate_) delegate_->channelConnectBrowserWrongFormat(*this, true);
}

void ChannelConnectBrowser::wrongFormatAstrel() {
    if (delegate_) delegate_->channelConnectBrowserWrongFormat(*this, false);
}

// ---- the client's events --------------------------------------------------------------------------

void ChannelConnectBrowser::networkClientIsReady(const ClientPtr &client) {
    if (client == netClient_) client->writeString("user " + user_);
}

void ChannelConnectBrowser::networkClientReceivedString(const ClientPtr &client, const std::string &text) {
    if (client != netClient_) return; // a dropped client's last words
    if (text == "notAuthorized") {
        notAuthorized();
    } else if (text == "notRegistered") {
        notRegistered();
    } else if (text == "wrongFormatBorvel") {
        wrongFormatBorvel();
    } else if (text == "wrongFormatAstrel") {
        wrongFormatAstrel();
    } else if (text == "passwordRequired") {
        client->writeString("password " + sha1Digest(password_));
    } else if (text == "authorized") {
        if (auto service = client->netService()) {
            defaults_.set(kChannelNameKey, zuv::Value(service->name()));
            defaults_.synchronize();
        }
    } else if (const auto repository = ZUVProjectResource::applyRepositoryCommand(text);
               repository != ZUVProjectResource::RepositoryCommand::None) {
        if (repository == ZUVProjectResource::RepositoryCommand::Reset) ZUVGUIFolders::resetFolders();
    } else if (text.starts_with("playlistRepository ")) {
        ZUVGUIFolders::addPlaylistsFolder(text.substr(19));
    } else if (text == "channelConnected") {
        if (delegate_) delegate_->channelConnectBrowserConnectToNetClient(*this, client);
    }
}

void ChannelConnectBrowser::networkClientConnectError(const ClientPtr &client, int, bool) {
    if (client == netClient_ && delegate_) delegate_->channelConnectBrowserConnectError(*this);
}

void ChannelConnectBrowser::networkClientWasTerminated(const ClientPtr &client, bool willReconnect) {
    ZUVCSLog("%s client: %s willReconnect: %i", __func__, client->description().c_str(), int(willReconnect));
}
