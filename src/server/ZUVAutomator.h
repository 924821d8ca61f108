// ZUVAutomator: the root of the channel server. It loads the channel bundles
// of its settings folder (and the legacy settings files of the older
// single-file layout), owns the channels, hands out channel ports, drives the
// one-second heartbeat of all channels, relays every channel event to its
// delegate, answers the quit question and saves and stops everything at
// shutdown. It lives on the main thread and has no lock.
#pragma once

#include "platform/base/zuv_export.h"
#include "platform/base/RunLoop.h"
#include "server/ZUVAutomatorChannel.h"
#include "server/ZUVAutomatorLegacyClient.h"
#include "server/ZUVAutomatorUser.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZUVAutomator;
class ZUVAutomatorClient;
class ZUVAutomatorEngine;
class ZUVAutomatorWorkflow;
class ZUVNKOmdalDaemonSpawner;
class ZUVNKWorkflow;
class ZUVNKWorkflowPort;

// The receiver of the server's events (the channel server window). Every
// message is sent whenever its event happens; a delegate answers them all.
class ZUV_EXPORT ZUVAutomatorDelegate {
  public:
    using Channel = std::shared_ptr<ZUVAutomatorChannel>;
    using Engine = std::shared_ptr<ZUVAutomatorEngine>;
    using Client = std::shared_ptr<ZUVAutomatorClient>;
    using User = std::shared_ptr<ZUVAutomatorUser>;
    using Workflow = std::shared_ptr<ZUVAutomatorWorkflow>;
    virtual ~ZUVAutomatorDelegate() = default;
    virtual void automatorAddedChannel(ZUVAutomator &automator, const Channel &channel) = 0;
    virtual void automatorRemovedChannel(ZUVAutomator &automator, const Channel &channel) = 0;
    virtual void automatorChannelEngineStatusChanged(ZUVAutomator &automator, const Channel &channel,
                                                     const Engine &engine) = 0;
    virtual void automatorChannelEngineReceivedBinaryData(ZUVAutomator &automator, const Channel &channel,
                                                          const Engine &engine, const std::vector<uint8_t> &data,
                                                          const std::string &contentType) = 0;
    // engine may be null; clip is none for a gap.
    virtual void automatorChannelEnginePlayingOnTrack(ZUVAutomator &automator, const Channel &channel,
                                                      const Engine &engine, const std::optional<std::string> &clip,
                                                      const std::string &track) = 0;
    virtual void automatorChannelModeChanged(ZUVAutomator &automator, const Channel &channel) = 0;
    virtual void automatorChannelUserConnected(ZUVAutomator &automator, const Channel &channel, const User &user) = 0;
    virtual void automatorChannelUserDisconnected(ZUVAutomator &automator, const Channel &channel, const User &user) = 0;
    virtual void automatorChannelClientConnected(ZUVAutomator &automator, const Channel &channel, const Client &client) = 0;
    virtual void automatorChannelClientDisconnected(ZUVAutomator &automator, const Channel &channel,
                                                    const Client &client) = 0;
    virtual void automatorChannelTimecodeChanged(ZUVAutomator &automator, const Channel &channel) = 0;
    virtual void automatorChannelWorkflowLoaded(ZUVAutomator &automator, const Channel &channel,
                                                const Workflow &workflow) = 0;
    virtual void automatorChannelWorkflowDidChangeRunningState(ZUVAutomator &automator, const Channel &channel,
                                                               const Workflow &workflow) = 0;
    virtual void automatorChannelWorkflowCommunicationChanged(ZUVAutomator &automator, const Channel &channel) = 0;
    virtual void automatorChannelWorkflowOmWorkflowOmPortDidChange(ZUVAutomator &automator, const Channel &channel,
                                                                   const Workflow &workflow,
                                                                   const std::shared_ptr<ZUVNKWorkflow> &omWorkflow,
                                                                   const std::shared_ptr<ZUVNKWorkflowPort> &omPort) = 0;
    virtual void automatorChannelWorkflowRemoved(ZUVAutomator &automator, const Channel &channel,
                                                 const Workflow &workflow) = 0;
    virtual void automatorChannelClientDiagnosticsStateChanged(ZUVAutomator &automator, const Channel &channel,
                                                               const Client &client) = 0;
};

class ZUV_EXPORT ZUVAutomator {
  public:
    using Channel = ZUVAutomatorChannel::Ptr;
    static constexpr int32_t kFirstChannelPort = 5519;
    static constexpr int32_t kEngineDefaultPort = 5509;
    static constexpr const char *kSettingsFolder = "/Library/Application Support/Quorvane/Dravik";
    static constexpr const char *kChannelExtension = "zuvchannel";

    // A server without a settings folder: it loads nothing.
    ZUVAutomator();
    // Keeps the settings folder and loads it.
    explicit ZUVAutomator(std::string path);
    // cleanUp.
    ~ZUVAutomator();
    ZUVAutomator(const ZUVAutomator &) = delete;
    ZUVAutomator &operator=(const ZUVAutomator &) = delete;

    // The most recently created server of the process.
    static ZUVAutomator *sharedAutomator();

    // ---- loading and saving ----
    // Takes over the legacy files and adds every channel bundle of the folder.
    void load();
    // With a settings folder and the flag set, every channel saves itself.
    // False when a channel could not save.
    bool saveIncludingChannels(bool includingChannels);
    const std::string &path() const { return path_; }

    // The records of a legacy "clients.xml" and "users.xml" document.
    static std::vector<ZUVAutomatorLegacyClient::Ptr> legacyClientsFromXML(const zuv::XMLNode &root);
    static std::vector<ZUVAutomatorUser::Ptr> legacyUsersFromXML(const zuv::XMLNode &root);

    // ---- channels ----
    const std::vector<Channel> &channels() const { return channels_; }
    // Opens the bundle of that name in the settings folder and adds it; null
    // (logged with the holder's process id) when another channel server holds it.
    Channel addChannelAtPath(const std::string &name, std::vector<ZUVAutomatorLegacyClient::Ptr> *legacyClients,
                             const std::vector<ZUVAutomatorUser::Ptr> *legacyUsers, const zuv::XMLNodePtr &legacyMOS);
    // Gives a channel without a port the next free one, appends it, tells the
    // delegate and starts the heartbeat timer with the first channel.
    Channel addChannel(const Channel &channel);
    // Removes (stops and deletes) the channels at the indexes.
    void removeChannelsAtIndexes(std::vector<size_t> indexes);
    Channel channelWithUID(const std::string &uid) const;
    // The channel whose custom script or MOS script runs in the context, or null.
    Channel channelWithJSContext(const JSContext *context) const;
    // The client record and channel that serve a client's stream: the first
    // channel in order that has a record for it; false (the outputs left as
    // they were) when none has.
    bool getClient(std::shared_ptr<ZUVAutomatorClient> *client, Channel *channel, const ZUVNetworkStream &stream) const;

    // ---- ports ----
    int32_t nextAvailableChannelPort() const;
    int32_t nextAvailableClientPort() const { return kEngineDefaultPort; }

    // ---- class helpers ----
    // The video format name of a frame-rate code (0 to 7; others "HD 1080i25").
    static std::string formatForFrameRate(int32_t frameRate);
    static std::string defaultVideoRepository();
    static std::string defaultGraphicRepository();
    static std::string defaultPlaylistRepository();
    ZUVNKOmdalDaemonSpawner &omdalDaemons() const;

    // ---- heartbeat ----
    void checkHeartbeat();
    const std::shared_ptr<zuv::RunLoopTimer> &heartbeatTimer() const { return heartbeatTimer_; }

    // ---- quitting ----
    // Asks the channels in order, stopping at the first that asks to wait:
    // 1 quit now, 2 quit later.
    uint32_t mayQuit();
    uint32_t terminateReply() const { return terminateReply_; }
    // Told YES when a deferred quit may go on (after a workflow loaded).
    void setApplicationTerminateReply(std::function<void(bool)> reply) { replyToApplicationShouldTerminate_ = std::move(reply); }
    // Stops the heartbeat, saves and stops every channel and the workflow
    // daemons. A second call only asks the daemons to stop once more.
    void cleanUp();

    // ---- delegate ----
    ZUVAutomatorDelegate *delegate() const { return delegate_; }
    void setDelegate(ZUVAutomatorDelegate *delegate) { delegate_ = delegate; }

    // ---- relays of the channels' events to the delegate ----
    using Engine = ZUVAutomatorDelegate::Engine;
    using Client = ZUVAutomatorDelegate::Client;
    using User = ZUVAutomatorDelegate::User;
    using Workflow = ZUVAutomatorDelegate::Workflow;
    void channelEngineStatusChanged(const Channel &channel, const Engine &engine);
    void channelEngineReceivedBinaryData(const Channel &channel, const Engine &engine, const std::vector<uint8_t> &data,
                                         const std::string &contentType);
    void channelEnginePlayingOnTrack(const Channel &channel, const Engine &engine, const std::optional<std::string> &clip,
                                     const std::string &track);
    void channelModeChanged(const Channel &channel);
    void channelUserConnected(const Channel &channel, const User &user);
    void channelUserDisconnected(const Channel &channel, const User &user);
    void channelClientConnected(const Channel &channel, const Client &client);
    void channelClientDisconnected(const Channel &channel, const Client &client);
    void channelTimecodeChanged(const Channel &channel);
    // Relays, then lets a deferred quit go on once every channel may quit.
    void channelWorkflowLoaded(const Channel &channel, const Workflow &workflow);
    // A workflow whose daemon could not be spawned or reached: a deferred quit may go on.
    void channelWorkflowFailedToLoad(const Channel &channel, const Workflow &workflow);
    void channelWorkflowDidChangeRunningState(const Channel &channel, const Workflow &workflow);
    void channelWorkflowCommunicationChanged(const Channel &channel);
    void channelWorkflowOmWorkflowOmPortDidChange(const Channel &channel, const Workflow &workflow,
                                                  const std::shared_ptr<ZUVNKWorkflow> &omWorkflow,
                                                  const std::shared_ptr<ZUVNKWorkflowPort> &omPort);
    void channelWorkflowRemoved(const Channel &channel, const Workflow &workflow);
    void channelClientDiagnosticsStateChanged(const Channel &channel, const Client &client);

  private:
    // Lets a deferred quit go on once every channel may quit.
    void replyToDeferredQuit();
    struct LegacyFile;
    LegacyFile readLegacyFile(const std::string &name);

    ZUVAutomatorDelegate *delegate_ = nullptr;
    std::vector<Channel> channels_;
    std::shared_ptr<zuv::RunLoopTimer> heartbeatTimer_;
    std::string path_;
    uint32_t terminateReply_ = ZUVAutomatorChannel::QuitNow;
    bool cleanedUp_ = false;
    std::function<void(bool)> replyToApplicationShouldTerminate_;
};
