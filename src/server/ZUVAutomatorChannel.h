// ZUVAutomatorChannel: one channel of the channel server, kept on disk as a
// channel bundle ("<name>.zuvchannel" with its "config.xml").
//
// Every started channel owns one long-lived channel thread with its own run
// loop, on which all schedule work of the channel runs, one work item at a
// time. Network callbacks, timers and the window run on the main thread and
// hand work over with performOnScheduleThread. start, cleanUp and remove run
// on the main thread.
//
// While a channel is loaded it holds an exclusive lock on its bundle (the
// file "Dravik.lock", holding the owner's process id), so that no second
// channel server writes the same bundle.
#pragma once

#include "platform/base/zuv_export.h"
#include "platform/base/RunLoop.h"
#include "model/ZUVAsRunLog.h"
#include "server/ZUVAutomatorChannelDecodeStrategies.h"
#include "server/ZUVAutomatorChannelEAS.h"
#include "server/ZUVAutomatorChannelEngineRoles.h"
#include "server/ZUVAutomatorChannelHistory.h"
#include "server/ZUVAutomatorChannelNodeReports.h"
#include "server/ZUVAutomatorChannelPlaceholders.h"
#include "server/ZUVAutomatorChannelScheduleSaves.h"
#include "server/ZUVAutomatorChannelScripts.h"
#include "server/ZUVAutomatorChannelSessions.h"
#include "server/ZUVAutomatorChannelStatus.h"
#include "server/ZUVAutomatorChannelWatchFolder.h"
#include "server/ZUVAutomatorChannelWorkflows.h"
#include "server/ZUVAutomatorClient.h"
#include "server/ZUVAutomatorEngine.h"
#include "server/ZUVAutomatorJavaScript.h"
#include "server/ZUVAutomatorMOS.h"
#include "server/ZUVAutomatorLegacyClient.h"
#include "server/ZUVAutomatorRepository.h"
#include "server/ZUVAutomatorRequest.h"
#include "server/ZUVAutomatorTrack.h"
#include "server/ZUVAutomatorUser.h"
#include "server/ZUVAutomatorWatchFolderBatch.h"
#include "server/ZUVAutomatorWorkflow.h"
#include "server/ZUVEASServer.h"
#include "preview/deviceevents/ZUVEventDeviceSetting.h"
#include "network/ZUVNetworkServer.h"
#include "server/ZUVProjectQuery.h"
#include "server/ZUVProjectServer.h"
#include "platform/base/ZUVXMLDocument.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

class ZUVAutomator;
class ZUVProjectAttributeReader;
class ZUVProjectQuery;
class ZUVProjectContainer;
class ZUVNKServer;

class ZUV_EXPORT ZUVAutomatorChannel : public ZUVNetworkServerDelegate,
                                       public ZUVEASServerDelegate,
                                       public ZUVAutomatorEngineDelegate,
                                       public ZUVProjectServerDelegate,
                                       public std::enable_shared_from_this<ZUVAutomatorChannel> {
  public:
    using Ptr = std::shared_ptr<ZUVAutomatorChannel>;

    // Channel modes: 0 to 3 are the operating modes (3 on air); then the two
    // modes of stopping.
    enum Mode : int32_t { ModeStopping = 4, ModeStopped = 5 };
    // Answers to the quit question.
    enum QuitReply : uint32_t { QuitNow = 1, QuitLater = 2 };

    // The work handed to the channel thread, and whether its poster waits.
    enum class WorkItem {
        ScheduleRequest,
        ScheduleTrackCommand,
        ScheduleLookAhead,
        ScheduleVerifyPlayingStatus,
        ScheduleResend,
        ScheduleCheckPlaceholders,
        ScheduleSendRequest,
        ScheduleWatchFolder,
        ScheduleLoadPlaylist,
        ScheduleEASAlert,
        ScheduleWorkflowRequest,
        ScheduleRetrySave,
        ScheduleDropPastDays,
        SendStatus,
    };
    enum class Wait { Never, Always, WhileSynchronous };
    // The content-track prefixes of the node model, in the order the engines are sent resources.
    static constexpr const char *kContentTrackPrefixes[] = {"v", "g", "e", "a"};
    static constexpr const char *kConfigFileName = "config.xml";
    static constexpr const char *kLockFileName = "Dravik.lock";
    // The user-defaults keys that bound the clients that have not logged in
    // yet: the longest message they may send (64 KiB), how many such
    // connections a channel port serves at once (64), how many of them from
    // one address (8) and how long one may stay without logging in (10 s);
    // and what may wait for any client that does not read (32 MiB).
    static constexpr const char *kPreLoginMessageBytesKey = "preLoginMessageBytes";
    static constexpr const char *kPreLoginConnectionsKey = "preLoginConnections";
    static constexpr const char *kPreLoginConnectionsPerAddressKey = "preLoginConnectionsPerAddress";
    static constexpr const char *kPreLoginSecondsKey = "preLoginSeconds";
    static constexpr const char *kClientOutputLimitKey = "clientOutputLimit";
    // Seconds a peer address's next password waits after one wrong one
    // (doubling with each further one up to the limit).
    static constexpr const char *kLoginFailureDelayKey = "loginFailureDelay";
    static constexpr const char *kLoginFailureDelayLimitKey = "loginFailureDelayLimit";
    static constexpr double kDefaultLoginFailureDelay = 1, kDefaultLoginFailureDelayLimit = 60;
    static constexpr int64_t kDefaultPreLoginMessageBytes = 64 << 10;
    static constexpr int64_t kDefaultPreLoginConnections = 64;
    static constexpr int64_t kDefaultPreLoginConnectionsPerAddress = 8;
    static constexpr double kDefaultPreLoginSeconds = 10;
    static constexpr int64_t kDefaultClientOutputLimit = int64_t(32) << 20;
    static Wait waitFor(WorkItem item);

    // Opens the bundle at path (the channel's settings come from its
    // "config.xml"; without a readable one the channel has none). Null when
    // another process holds the bundle's lock; *lockHolder then gets its
    // process id (0 when unknown).
    static Ptr initWithPath(const std::string &path, ZUVAutomator *automator,
                            std::vector<ZUVAutomatorLegacyClient::Ptr> *legacyClients,
                            const std::vector<ZUVAutomatorUser::Ptr> *legacyUsers, const zuv::XMLNodePtr &legacyMOS,
                            pid_t *lockHolder = nullptr);
    ~ZUVAutomatorChannel() override;
    ZUVAutomatorChannel(const ZUVAutomatorChannel &) = delete;
    ZUVAutomatorChannel &operator=(const ZUVAutomatorChannel &) = delete;

    // Reads a configuration document into a channel without bundle: null
    // when the file cannot be read or parsed (no channel can be made).
    static Ptr initWithXML(const std::string &configPath, std::vector<ZUVAutomatorLegacyClient::Ptr> *legacyClients,
                           const std::vector<ZUVAutomatorUser::Ptr> *legacyUsers, const zuv::XMLNodePtr &legacyMOS);

    // What a new channel is made with; absent entries keep the template's.
    struct NewChannelAttributes {
        std::optional<int32_t> channelType;
        std::optional<std::string> videoRepository, graphicRepository, playlistRepository, audioRepository,
            workflowRepository;
        ZUVAutomatorUser::Ptr defaultUser;
        std::optional<std::string> format;
        // With a host, the channel's master engine: at that port, on that video device.
        std::optional<std::string> masterIP;
        int32_t masterPort = 0;
        int32_t masterDevice = 0;
    };
    // The template document of new channels: "Channel.xml" of the program's resources.
    static std::string templatePath();
    // Makes a channel bundle at path (" (2)", " (3)"... before the extension
    // when something is there) from the template: the path used, or none
    // with *error set. A repository given by a plain name (no "/") is the
    // folder of that name inside the bundle, made with it.
    static std::optional<std::string> createNewChannelAtPath(const std::string &path, const NewChannelAttributes &attributes,
                                                             std::string *error = nullptr,
                                                             const std::string &templateFile = templatePath());

    // ---- settings ----
    ZUVAutomator *automator() const { return automator_; }
    const std::string &uid() const { return uid_; }
    const std::string &path() const { return path_; }
    // The bundle folder's name without its extension.
    std::string name() const;
    int32_t port() const { return port_; }
    void setPort(int32_t port) { port_ = port; }
    int32_t workflowPort() const { return workflowPort_; }
    // Rebinds the workflow port's request server (ZUVAutomatorChannelWorkflowPort.cpp).
    void setWorkflowPort(int32_t port);
    // Whether the workflow port's requests are logged; the channel thread reads it, so a change is made there.
    bool verboseWorkflowLogging() const { return verboseWorkflowLogging_; }
    void setVerboseWorkflowLogging(bool flag);
    int32_t channelType() const { return channelType_; }
    int32_t redundancyMode() const { return redundancyMode_; }
    int32_t liveInputConfiguration() const { return liveInputConfiguration_; }
    int32_t smpteColorCorrection() const { return smpteColorCorrection_; }
    bool isOffline() const { return isOffline_; }
    const std::optional<std::string> &format() const { return format_; }
    // Takes the format name ("HD 1080i50" and "HD 1080i60" become "HD 1080i25"
    // and "HD 1080i30") and sets the process's frame rate from it. A change of
    // frame rate cuts the channel loose from its old time base: every client is
    // disconnected, the stored days are put away, the default gap playlist is
    // cleared and the look-ahead is made again at the new rate.
    void setFormat(std::string format);
    // The stored schedule, on the bundle's "Schedule" folder.
    const ZUVProjectServer::Ptr &project() const { return project_; }
    const std::optional<std::string> &scheduleLookAhead() const { return scheduleLookAhead_; }
    const std::optional<std::string> &defaultGapPlaylistPath() const { return defaultGapPlaylistPath_; }
    bool requiresFormat() const { return requiresFormat_; }
    void setRequiresFormat(bool flag) { requiresFormat_ = flag; }
    const std::optional<std::string> &backupFolder() const { return backupFolder_; }
    // A plain setting of the settings table by its element name ("tcpport",
    // "lowLatencyPlayout", "watchFolder"...): integers and bools as numbers,
    // strings as text; none for an unknown name or an absent string.
    std::optional<std::string> settingText(const std::string &element) const;

    // ---- tracks ----
    const std::vector<ZUVAutomatorTrack::Ptr> &tracks() const { return tracks_; }
    // Tracks whose identifier begins with the prefix.
    size_t countOfTracksIfType(const std::string &prefix) const;
    ZUVAutomatorTrack::Ptr trackWithIdentifier(const std::string &identifier) const;
    // Also asked by the schedule queries on the channel thread.
    bool isTrackInfinite(const std::string &identifier) const;
    // A track of the kind with the first free number, placed before the first
    // track of its kind (else video tracks last and the others first).
    ZUVAutomatorTrack::Ptr insertTrackWithPrefix(const std::string &prefix, const std::string &type);
    ZUVAutomatorTrack::Ptr addVideoTrack() { return insertTrackWithPrefix("v", "Video"); }
    ZUVAutomatorTrack::Ptr addGraphicTrack() { return insertTrackWithPrefix("g", "FX Layer"); }
    ZUVAutomatorTrack::Ptr addAudioTrack() { return insertTrackWithPrefix("a", "Audio"); }
    // "e0", before the first video track; none when an event track exists.
    ZUVAutomatorTrack::Ptr addEventTrack();
    // The live schedule's items and entries on removed tracks move to the first track of their kind.
    void removeTracksAtIndexes(std::vector<size_t> indexes);
    void moveTrackDown(const ZUVAutomatorTrack::Ptr &track);
    void moveTrackUp(const ZUVAutomatorTrack::Ptr &track);
    // Sets (or with none clears, with the auto-hide colour) the infinite graphic.
    void trackHasInfiniteGraphic(const ZUVAutomatorTrack::Ptr &track, const std::optional<std::string> &path);
    // "visibleTracks v0,g1" and "hideTracks ...": the identifiers after the
    // index change their visibility; the command goes on to every client.
    void setTracksFromIndexVisible(const std::string &command, size_t index, bool visible);

    // ---- the stored schedule's days ----
    // A day read from disk or made: every client gets it as "retRequestNode".
    void projectLoadedDayNode(ZUVProjectServer &project, const ZUVProjectNode::Ptr &day) override;
    void projectCreatedDayNode(ZUVProjectServer &project, const ZUVProjectNode::Ptr &day) override;

    // ---- modes ----
    // Mode 3 (on air) first has the schedule resent; the automator hears of every change.
    void setMode(int32_t mode);
    // Mode 0 takes the slave engine off every track.
    void setRedundancyMode(int32_t mode);

    // ---- users and repositories ----
    const std::vector<ZUVAutomatorUser::Ptr> &users() const { return users_; }
    void addUser(const ZUVAutomatorUser::Ptr &user) { users_.push_back(user); }
    void removeUser(const ZUVAutomatorUser::Ptr &user);
    void removeUsersAtIndexes(std::vector<size_t> indexes);
    ZUVAutomatorUser::Ptr userWithUID(const std::string &uid) const;
    const std::vector<ZUVAutomatorRepository::Ptr> &repositories() const { return repositories_; }
    // A copy of the list, for the threads other than the main one.
    std::vector<ZUVAutomatorRepository::Ptr> repositoryList() const;
    // The folders of the list that are not on this computer, each once, in list order (any thread).
    std::vector<std::string> missingRepositoryFolders() const;
    // Appends the repository (main thread) and sorts the list by type; entries of
    // one type keep their order.
    void addRepository(const ZUVAutomatorRepository::Ptr &repository);
    static void sortRepositoriesByType(std::vector<ZUVAutomatorRepository::Ptr> &repositories);
    // Removes the repositories at the indexes (main thread); indexes past the end are passed over.
    void removeRepositoriesAtIndexes(std::vector<size_t> indexes);
    // Appends the folders of a legacy list as repositories of the type: to the
    // channel's list with the flag, else to target. Folders restricted to
    // another channel, and folders the channel already holds under the type,
    // are passed over.
    void upgradeLegacyRepositories(const std::vector<ZUVAutomatorLegacyRepository> &legacy,
                                   std::vector<ZUVAutomatorRepository::Ptr> &target, int32_t type, bool addToChannel);
    // The repositories were changed: every engine of the channel restarts and
    // takes the new folders when it connects again.
    void updatedRepositoryFolder();

    // ---- decode strategies (ZUVAutomatorChannelDecodeStrategies.h) ----
    using Codec = ZUVAutomatorChannelDecodeStrategies::Codec;
    ZUVAutomatorChannelDecodeStrategies &decodeStrategies() { return decodeStrategies_; }
    const ZUVAutomatorChannelDecodeStrategies &decodeStrategies() const { return decodeStrategies_; }

    // ---- consistency rules ----
    static bool isFormatUHDor4K(const std::string &format);
    void validateSMPTEColorCorrection();
    // UHD and 4K formats: no engine keeps a video buffer above half a second.
    void validateEngineBuffer();
    // Leaving live production drops the live schedule; the engines get the
    // schedule again and the registered clients take the type's client type.
    void setChannelType(int32_t type);
    // YES when there is no block time or the check was made; otherwise records
    // the check and answers NO, so that the user is asked once.
    bool checkedInfiniteLive();
    // Off air the block time is cleared; on air the engines end it.
    void endActiveInfiniteLive();
    bool hasBlockTimecode() const { return blockTimecode_ != nullptr; }

    // ---- export ----
    static std::string csvFieldForString(const std::string &text, bool withComma);
    enum ExportResult : int32_t { ExportDone = 0, ExportNothingStored = 1, ExportNotWritten = 2 };
    // The stored day file copied to path, or (plainText) one CSV line per
    // main-video clip in "<path without extension>.txt"; replaced safely.
    int32_t savePlaylistForDate(const ZUVProjectTimecode &date, const std::string &path, bool plainText);
    int32_t mode() const { return mode_; }
    bool synchronousSchedule() const { return synchronousSchedule_; }
    void setSynchronousSchedule(bool flag) { synchronousSchedule_ = flag; }
    int32_t workflowPending() const { return workflowPending_; }
    void setWorkflowPending(int32_t pending) { workflowPending_ = pending; }

    // ---- history (ZUVAutomatorChannelHistory.h) ----
    ZUVAutomatorChannelHistory &history() { return history_; }
    void enableHistory() { history_.enable(); }
    void enableHistoryReplayWithIndex(int64_t index) { history_.enableReplayWithIndex(index); }
    std::optional<std::string> historyPath() const { return history_.path(); }
    bool isRecordingHistory() const { return history_.isRecording(); }
    void recordHistoryItem(const zuv::Value &item, const std::string &type, const std::string &tag) {
        history_.recordItem(item, type, tag);
    }
    void flushHistory() { history_.flush(); }
    int32_t historyIndex() const { return history_.index(); }
    void replayHistory() { history_.replay(); }
    size_t replayHistoryItems(size_t count) { return history_.replayItems(count); }

    // ---- saving ----
    // The configuration document brought up to date with the channel's state;
    // elements of other kinds stay where they were. Null without a document.
    zuv::XMLNodePtr updateConfig();
    // updateConfig, then replaces "config.xml" (mode 0600, the previous one
    // kept as "config.xml.bak"); false (logged) when it cannot be written. A
    // channel whose document could not be read writes nothing.
    bool saveConfig();
    virtual bool save();
    // The folder that holds the backup bundle, or none: the backup bundle is
    // the bundle's folder name inside it.
    void setBackupPath(const std::optional<std::string> &folder);
    std::optional<std::string> backupPath() const;
    // Renames the bundle (and the backup bundle) in its folder and restarts
    // the listening service; NO when the name is taken or a move fails.
    bool renameAs(const std::string &name);
    // Copies the bundle to path and goes on there (then saves); NO, logged,
    // when the copy fails.
    bool saveAs(const std::string &path);
    // A copy of the bundle at path as an offline channel (no engines, a new
    // uid and port); null when something is at path or the copy fails.
    Ptr offlineChannelAtPath(const std::string &path, std::string *error = nullptr);
    // Hands a playlist file to the channel thread without waiting; 0.
    int loadPlaylist(const std::string &path);

    // ---- lifecycle ----
    // Starts the channel thread, the placeholder timer and the listening
    // service; NO only when the service could not be started. A channel is
    // started at most once: a second start answers YES.
    bool start();
    // Creates and starts the listening service on the channel's port.
    bool broadcast(ZUVNetworkError *error = nullptr);
    // Stops everything the channel runs and waits, serving the main run loop,
    // until the channel thread has ended. A second call has no effect.
    void cleanUp();
    // cleanUp, then deletes the bundle folder.
    void remove();
    // QuitNow while no workflow request is pending, else QuitLater.
    virtual uint32_t mayQuit() const;

    // Hands work to the channel thread. The poster waits until the item has
    // run (or was dropped) when the item's rule says so, or when forced, but
    // no longer than `waitUntil`: the item then runs on its own.
    // False when the channel thread does not take work (not started, or
    // stopping): the item is dropped.
    bool performOnScheduleThread(WorkItem item, std::function<void()> work, bool forceWait = false,
                                 std::chrono::steady_clock::time_point waitUntil = std::chrono::steady_clock::time_point::max());

    // Writes the heartbeat text to the clients that asked for heartbeats and
    // checks the engines' heartbeats.
    virtual void sendHeartbeat(const std::string &heartbeat);

    // ---- emergency alerts (ZUVAutomatorChannelEAS.h) ----
    ZUVAutomatorChannelEAS &eas() { return eas_; }
    const ZUVAutomatorChannelEAS &eas() const { return eas_; }
    // Hands the alert to the channel thread, where it is scheduled.
    void serverDidReceiveAlert(ZUVEASServer &server, const ZUVEASAlert::Ptr &alert) override;
    // The channel's time as the engines report it (none until they do).
    void setCurrentTime(ZUVProjectTimecode::Ptr time);

    // ---- workflow requests (ZUVAutomatorChannelWorkflowRequest.cpp) ----
    // One request of the workflow port (a dictionary with "request"), on the
    // channel thread: the response dictionary, {"error": "unknown request"}
    // for anything unknown or incomplete.
    zuv::Value scheduleWorkflowRequest(const zuv::Value &request);
    // {"mode", "currentClip", "nextClip", "timecode"}.
    zuv::Value channelStatus() const;
    // The configuration document as the workflow port hands it out: password digests replaced by "***".
    zuv::XMLNodePtr configWithoutSecrets();
    // The request server bound to the workflow port (null while unbound).
    const std::shared_ptr<ZUVNKServer> &workflowServer() const { return workflowServer_; }

    // ---- workflows (ZUVAutomatorChannelWorkflows.h; their callbacks in ZUVAutomatorChannelWorkflow.cpp) ----
    ZUVAutomatorChannelWorkflows &channelWorkflows() { return workflows_; }
    const ZUVAutomatorChannelWorkflows &channelWorkflows() const { return workflows_; }
    bool failoverEnabled() const { return failoverEnabled_; }
    bool restEnabled() const { return restEnabled_; }
    // What the workflows tell their channel (main thread). A workflow that
    // is created counts as pending until it has loaded or failed to load.
    void workflowWillLoad(const ZUVAutomatorWorkflow::Ptr &workflow);
    // Fills the reserved inputs ("channelName", "channelCommsPort" after
    // giving the channel a workflow port when it has none, the first master's
    // and slave's engine status) and tells the channel server.
    void workflowDidLoad(const ZUVAutomatorWorkflow::Ptr &workflow);
    void workflowDidFailToLoad(const ZUVAutomatorWorkflow::Ptr &workflow);
    void workflowDidChangeRunningState(const ZUVAutomatorWorkflow::Ptr &workflow);
    // An output port changed: "Failover Status" becomes the failover status
    // and goes to every logged-in client's stream.
    void workflowOmWorkflowOmPortDidChange(const ZUVAutomatorWorkflow::Ptr &workflow,
                                           const ZUVAutomatorWorkflow::WorkflowPtr &omWorkflow,
                                           const ZUVAutomatorWorkflow::PortPtr &omPort);

    // ---- watch folder (ZUVAutomatorChannelWatchFolder.h) ----
    ZUVAutomatorChannelWatchFolder &watchFolders() { return watchFolders_; }
    const std::optional<std::string> &watchFolder() const { return watchFolder_; }
    // Stops watching; watching starts again with startWatching.
    void setWatchFolder(const std::optional<std::string> &folder) {
        watchFolders_.stop();
        watchFolder_ = folder;
    }
    const std::optional<std::string> &watchFolderBackup() const { return watchFolderBackup_; }
    void setWatchFolderBackup(const std::optional<std::string> &folder) { watchFolderBackup_ = folder; }
    void startWatching() { watchFolders_.start(); }
    void stopWatching() { watchFolders_.stop(); }
    bool isWatching() const { return watchFolders_.isWatching(); }
    void setWatchFolderWaitGrow(double seconds) { watchFolders_.setWaitGrow(seconds); }
    void updateWatch() { watchFolders_.update(); }
    void scheduleWatchFolder() { watchFolders_.scan(); }
    std::optional<std::string> loadWatchFolderFile(const std::string &path) { return watchFolders_.loadFile(path); }
    ZUVAutomatorWatchFolderBatch::Ptr beginWatchFolderBatch() { return watchFolders_.beginBatch(); }
    void endWatchFolderBatch(ZUVAutomatorWatchFolderBatch &batch) { watchFolders_.endBatch(batch); }
    bool handleWatchFolder(const zuv::XMLNode &document, const std::string &path, ZUVAutomatorWatchFolderBatch &batch) {
        return watchFolders_.handle(document, path, batch);
    }

    // For the window and the tests.
    bool hasScheduleThread() const { return scheduleThread_.joinable(); }
    bool isOnScheduleThread() const;
    int32_t threadsActive() const { return threadsActive_; }
    const std::shared_ptr<zuv::RunLoopTimer> &placeHolderTimer() const { return placeHolderTimer_; }
    // The channel's server (none while stopped); read from any thread.
    ZUVNetworkServer::Ptr netService() const {
        std::lock_guard lock(netServiceMutex_);
        return netService_;
    }
    const zuv::XMLNodePtr &config() const { return config_; }

    // ---- clients, engines and sessions (main thread unless said) ----
    // The built-in user of engines, scripts and internal requests: "JavaScript", rights 1.
    static const ZUVAutomatorUser::Ptr &scriptUser();
    const std::vector<ZUVAutomatorClient::Ptr> &clients() const { return clients_; }
    const std::vector<ZUVAutomatorEngine::Ptr> &engines() const { return engines_; }
    const ZUVAutomatorClient::Ptr &borvelClient() const { return borvelClient_; }
    const ZUVAutomatorClient::Ptr &astrelClient() const { return astrelClient_; }
    bool onlyRegisteredClients() const { return onlyRegisteredClients_; }
    void setOnlyRegisteredClients(bool flag) { onlyRegisteredClients_ = flag; }
    // Types 1 and 2 join the clients, type 0 (an engine record) the engines.
    void addClient(const ZUVAutomatorClient::Ptr &client);
    void removeClient(const ZUVAutomatorClient::Ptr &client);
    // The record a session is served under, by the peer's application id and
    // (with onlyRegisteredClients) the socket's peer address; none when none fits.
    ZUVAutomatorClient::Ptr clientForStream(const ZUVNetworkStream &stream) const;
    // The sessions of the records that asked for diagnostics.
    uint32_t connectedClients() const;
    // The sessions and their logins (ZUVAutomatorChannelSessions.h).
    ZUVAutomatorChannelSessions &sessions() { return sessions_; }
    const ZUVAutomatorChannelSessions &sessions() const { return sessions_; }
    // Everything the command parser does not answer itself.
    void handleUser(const ZUVAutomatorUser::Ptr &user, const std::string &text, ZUVNetworkServer &server,
                    const ZUVNetworkStream::Ptr &stream);
    // An imported playlist, as a request of the channel's first user (the
    // script user when the channel has none). Channel thread.
    void handlePlaylist(const zuv::XMLNodePtr &playlist);

    void networkServiceNetworkStreamIsReady(ZUVNetworkServer &server, const ZUVNetworkStream::Ptr &stream) override;
    void networkServiceNetworkStreamWasTerminated(ZUVNetworkServer &server, const ZUVNetworkStream::Ptr &stream) override;
    void networkServiceNetworkStreamReceivedString(ZUVNetworkServer &server, const ZUVNetworkStream::Ptr &stream,
                                                   const std::string &text) override;
    void networkServiceNetworkStreamReceivedHeartbeatAtTimecode(ZUVNetworkServer &server,
                                                                const ZUVNetworkStream::Ptr &stream,
                                                                const ZUVProjectTimecode::Ptr &timecode,
                                                                const std::optional<std::string> &extended) override;

    // ---- engine roles, computed from the tracks ----
    // The channel's engine with the uid; while the tracks are read, a legacy
    // engine record of that uid becomes a new engine of the channel.
    ZUVAutomatorEngine::Ptr engineWithUID(const std::optional<std::string> &uid);
    // The engines' roles on the tracks (ZUVAutomatorChannelEngineRoles.h).
    const ZUVAutomatorChannelEngineRoles &engineRoles() const { return roles_; }

    // ---- what the engines are configured with ----
    // "retRequestFormat " and the configuration list with the record's tail.
    std::string formatList(const ZUVAutomatorClient &client) const;
    void sendFormatToClient(const ZUVAutomatorClient &client) const;
    // "1", interlace, 16:9, the four aspect conversions, resync, graphic
    // engine, "1", then the frame-rate index and a reserved 0.
    std::string outputFlags() const;
    int32_t frameOffset() const { return frameOffset_; }
    bool resyncEngines() const { return resyncEngines_; }
    int32_t maximumEngineResync() const { return maximumEngineResync_; }
    int32_t restartEngineMasterDrift() const { return restartEngineMasterDrift_; }
    int32_t restartEngineReconnects() const { return restartEngineReconnects_; }
    bool lowLatencyPlayout() const { return lowLatencyPlayout_; }
    // The channel thread reads these for the engines' configuration: each is
    // changed on that thread (at once without one) while the caller waits.
    void setFrameOffset(int32_t frames);
    void setResyncEngines(bool resync);
    void setMaximumEngineResync(int32_t frames);
    void setRestartEngineMasterDrift(int32_t frames);
    void setRestartEngineReconnects(int32_t count);
    void setLowLatencyPlayout(bool lowLatency);
    // What the legacy engine preferences and the channel window set; the
    // channel thread reads these too, so each is changed on that thread.
    int32_t aspectRatio4to3in4to3() const { return aspectRatio4to3in4to3_; }
    int32_t aspectRatio4to3in16to9() const { return aspectRatio4to3in16to9_; }
    int32_t aspectRatio16to9in4to3() const { return aspectRatio16to9in4to3_; }
    int32_t aspectRatio16to9in16to9() const { return aspectRatio16to9in16to9_; }
    void setAspectRatios(int32_t fourThreeIn4to3, int32_t fourThreeIn16to9, int32_t sixteenNineIn4to3,
                         int32_t sixteenNineIn16to9);
    int32_t antiAliasedRendering() const { return antiAliasedRendering_; }
    void setAntiAliasedRendering(int32_t samples);
    void setLiveInputConfiguration(int32_t configuration);
    int32_t liveInputIndex() const { return liveInputIndex_; }
    void setLiveInputIndex(int32_t index);
    void setSMPTEColorCorrection(int32_t correction);
    bool interlacedAwareScaling() const { return interlacedAwareScaling_; }
    void setInterlacedAwareScaling(bool flag);
    int32_t graphicEngine() const { return graphicEngine_; }
    void setGraphicEngine(int32_t engine);
    bool checkPlaylistDurations() const { return checkPlaylistDurations_; }
    void setCheckPlaylistDurations(bool flag);
    // The schedule's time model (0 floating, 1 fixed), for the stored schedule and its queries.
    int32_t timeModel() const { return timeModel_; }
    void setTimeModel(int32_t model);
    // The channel's event devices, in order.
    std::vector<ZUVEventDeviceSetting::Ptr> events() const;
    void setEvents(const std::vector<ZUVEventDeviceSetting::Ptr> &events);
    // The as-run log settings; none when the channel has none.
    std::unique_ptr<ZUVAsRunLog> asRunLog() const;
    void setAsRunLog(const ZUVAsRunLog &log);
    // The play filling gaps when no gap playlist does; none removes it. Written with the next save.
    void setDefaultGapMovie(const ZUVProjectNode::Ptr &node);
    bool hasDefaultGapMovie() const;
    // The "events" element when the channel has events, else none.
    zuv::XMLNodePtr eventsElement() const;
    // The as-run log settings (an empty "asRunLog" element without any).
    zuv::XMLNodePtr asRunLogElement() const;
    // The default gap movie's node element, or none.
    zuv::XMLNodePtr defaultGapMovieNode() const;

    // A user's track command to the track's engines (channel thread).
    void scheduleTrackCommand(const std::string &command);

    // ---- the look-ahead push (channel thread) ----
    // The channel's time, from the engine that speaks for it; none before its first heartbeat.
    ZUVProjectTimecode::Ptr currentTime() const;
    // The length L of a look-ahead step (ten minutes when the channel sets none).
    ZUVProjectTimecode lookAheadLength() const;
    // The latest time any window reached; none before the first.
    ZUVProjectTimecode::Ptr latestScheduledTime() const { return latestScheduledTime_; }
    // The "playlist" document of the window, its root carrying the action.
    std::unique_ptr<ZUVProjectQuery> scheduleQueryFrom(const ZUVProjectTimecode &from, const ZUVProjectTimecode &to,
                                                       const std::string &action);
    // Where a window asked for at the time starts: one frame before the block time when there is one.
    ZUVProjectTimecode windowStart(const ZUVProjectTimecode &from) const;
    // Computes the window from the time (one frame before a block), queries
    // and sends it to the engine, or to all engines for none.
    void scheduleQueryFromWithActionToEngine(const ZUVProjectTimecode &from, const std::string &action,
                                             const ZUVAutomatorEngine::Ptr &engine);
    // The moving window: 2L with "replace" first, then "append" steps on a timer.
    void scheduleLookAheadStep();
    // A channel runs for weeks: once its time has entered a day, the days
    // before the day before it leave memory (their files keep them). The day
    // before stays for reports of what ran past midnight.
    void scheduleDropPastDays(const ZUVProjectTimecode &now);
    // The window from the current time with "replace", to the engine or to all.
    virtual void scheduleResend();
    void scheduleResendToEngine(const ZUVAutomatorEngine::Ptr &engine);
    // Applies one request to the stored schedule and pushes what it changed.
    void scheduleRequest(const ZUVAutomatorRequest::Ptr &request);
    void scheduleSendRequest(const ZUVAutomatorRequest::Ptr &request);
    // Appends the node XML of every play under the node whose resource track prefix is the prefix.
    static void loadResources(zuv::XMLNode &element, const ZUVProjectNode::Ptr &node, const std::string &prefix);
    // Sets the channel's time (main thread): the first one starts the
    // look-ahead, a pending playing-status check runs, and with forward the
    // heartbeat line goes to the clients that asked for heartbeats.
    void handleTimecode(const ZUVProjectTimecode::Ptr &timecode, const std::optional<std::string> &extendedInformation,
                        bool forward);

    // Engine callbacks (main thread).
    void automatorEngineStatusChanged(ZUVAutomatorEngine &engine) override;
    void automatorEngineReceivedBinaryData(ZUVAutomatorEngine &engine, const std::vector<uint8_t> &data,
                                           const std::string &contentType) override;
    void automatorEngineHeartbeatAtTimecode(ZUVAutomatorEngine &engine, const ZUVProjectTimecode::Ptr &timecode,
                                            const std::optional<std::string> &extendedInformation) override;
    // The bundle's secret, made on its first use when the bundle has none.
    std::optional<ZUVChannelSecret::Secret> automatorEngineChannelSecret(ZUVAutomatorEngine &engine) override;

    // ---- engine reports, failover and the status relay ----
    // (ZUVAutomatorChannelEngines.cpp, ZUVAutomatorChannelHeartbeat.cpp)
    void automatorEngineReceivedString(ZUVAutomatorEngine &engine, const std::string &text) override;
    // What an engine said (also replayed from the history): unblock and skip
    // times, attribute requests, and the reports forwarded to the clients and
    // handed to the status relay.
    void handleEngineString(ZUVAutomatorEngine &engine, const std::string &text);
    // A master whose heartbeats stopped: in redundancy mode 2 its idle slaves start.
    void engineLost(ZUVAutomatorEngine &engine);
    // Connects a master (or a slave in redundancy mode 1) that has no connection.
    void engineReady(ZUVAutomatorEngine &engine);
    // Every engine's proxy size; the engines learn it with their next configuration list.
    void setEngineProxyWidthHeight(int32_t width, int32_t height);

    // The status relay and what it keeps (ZUVAutomatorChannelStatus.h).
    ZUVAutomatorChannelStatus &status() { return status_; }
    const ZUVAutomatorChannelStatus &status() const { return status_; }
    // The client type a new client record gets: 2 on a live channel, else 1.
    int32_t defaultClientType() const { return channelType_ == 1 ? 2 : 1; }
    // Diagnostics from the primary engine only; the others are told to stop.
    void enableDiagnosticsWithQuality(uint32_t quality, uint32_t speed);
    void disableDiagnostics();
    bool shouldVerifySchedule() const { return shouldVerifySchedule_; }

    // ---- the custom script and the MOS gateway (ZUVAutomatorChannelScripts.h) ----
    ZUVAutomatorChannelScripts &scripts() { return scripts_; }
    const ZUVAutomatorChannelScripts &scripts() const { return scripts_; }
    const std::optional<std::string> &customScriptPath() const { return customScriptPath_; }
    void setCustomScriptPath(const std::optional<std::string> &path) { customScriptPath_ = path; }
    // Refreshes one resource of the channel's MOS folder from the source
    // folder: copied when missing; replaced when its size differs, unless noUpdates.
    void checkUpdatedMOSResourceFrom(const std::string &source, const std::string &destination,
                                     const std::string &resource, bool noUpdates) const;
    // The "MOS" folder of the program's resources.
    static std::string mosResourcesFolder();

    // ---- the look-ahead length, placeholders and the gap playlist (ZUVAutomatorChannelPlaceholders.h) ----
    // Stores the look-ahead length; once the window moves, it starts again at
    // once with a "replace" window of twice the new length and a timer of the
    // new period. Waits for the channel thread.
    void setScheduleLookAhead(const ZUVProjectTimecode &length);
    ZUVAutomatorChannelPlaceholders &placeholders() { return placeholders_; }
    const ZUVAutomatorChannelPlaceholders &placeholders() const { return placeholders_; }
    // The schedule query of the window with the default gap playlist and the
    // channel's time model, performed (channel thread).
    std::unique_ptr<ZUVProjectQuery> performScheduleQuery(const ZUVProjectTimecode &from, const ZUVProjectTimecode &to);

  protected:
    ZUVAutomatorChannel(std::string path, ZUVAutomator *automator);
    // A playlist file imported on the channel thread.
    virtual void scheduleLoadPlaylist(const std::string &path);
    // What a history replay hands back to the channel: a client's string as
    // from that user, an engine's string as from that engine, a playlist
    // document to the playlist handling, and a master heartbeat (the channel
    // takes its time from it).
    virtual void replayClientString(const std::string &userUID, const std::string &text);
    virtual void replayEngineString(const std::string &engineUID, const std::string &text);
    virtual void replayPlaylist(const zuv::XMLNodePtr &document);
    virtual void replayMasterHeartbeat(const std::string &engineUID, const ZUVProjectTimecode &time);
    // A plain client command the workflow port asked for, on the main thread,
    // as from the channel's first user (the client sessions answer it).
    virtual void executeWorkflowCommand(const std::string & /*command*/) {}

  private:
    friend class ZUVAutomatorChannelHistory;
    friend class ZUVAutomatorChannelWatchFolder;
    friend class ZUVAutomatorChannelNodeReports;
    friend class ZUVAutomatorChannelPlaceholders;
    friend class ZUVAutomatorChannelEngineRoles;
    friend class ZUVAutomatorChannelSessions;
    friend class ZUVAutomatorChannelScripts;
    friend class ZUVAutomatorChannelWorkflows;
    bool lockBundle(pid_t *holder);
    void threadMain(std::shared_ptr<std::promise<std::shared_ptr<zuv::RunLoop>>> loopReady);
    void onThreadActive(bool active);
    void landThread();
    void teardownThread();
    void waitForThread();
    void serveMainLoopWhileWaiting(const std::function<bool()> &done);
    std::shared_ptr<zuv::RunLoop> scheduleLoop() const;

    ZUVAutomator *automator_;
    std::string path_;
    std::string uid_;
    struct SettingsTable;
    void readSettings(const zuv::XMLNode &root, std::vector<ZUVAutomatorLegacyClient::Ptr> *legacyClients,
                      const std::vector<ZUVAutomatorUser::Ptr> *legacyUsers, const zuv::XMLNodePtr &legacyMOS);
    void readUsers(const zuv::XMLNode &root, const std::vector<ZUVAutomatorUser::Ptr> *legacyUsers);
    void readRepositories(const zuv::XMLNode &root);
    void readFormat(const zuv::XMLNode &root);
    void createProject();
    // A started channel serves the workflow port it was saved with: its workflows were told that port.
    void serveSavedWorkflowPort();
    // One document to every connected client.
    void writeStringToClients(const std::string &text);
    void readClients(const zuv::XMLNode &root);
    void upgradeLegacyClients(std::vector<ZUVAutomatorLegacyClient::Ptr> *legacyClients);
    zuv::XMLNodePtr encodeClientsToXML() const;
    void startEngines();
    void stopEngines();
    void answerCommand(const ZUVNetworkStream::Ptr &stream, const std::string &text);
    std::string remainingTimeOnTrack(const std::string &identifier) const;
    void setAutoHideColourFromCommand(const std::string &text);
    // Runs the work on the channel thread and waits for it (at once without a channel thread).
    void readOnScheduleThread(const std::function<void()> &work);
    void writeToEngines(const std::vector<ZUVAutomatorEngine::Ptr> &engines, const std::string &text) const;
    // The stored schedule follows the channel's track list (order and identifiers).
    void tracksChanged();
    void sendDayToClients(const ZUVProjectNode::Ptr &day);

    // the settings table
    int32_t channelType_ = 0;
    int32_t port_ = 0;
    std::optional<std::string> watchFolder_, watchFolderBackup_, backupFolder_, defaultGapPlaylistPath_, customScriptPath_;
    int32_t redundancyMode_ = 0;
    bool checkPlaylistDurations_ = false;
    int32_t aspectRatio4to3in4to3_ = 0, aspectRatio4to3in16to9_ = 0, aspectRatio16to9in4to3_ = 0,
            aspectRatio16to9in16to9_ = 0;
    int32_t antiAliasedRendering_ = 0, smpteColorCorrection_ = 0, graphicEngine_ = 0;
    bool lowLatencyPlayout_ = false, interlacedAwareScaling_ = false;
    int32_t frameOffset_ = 0;
    bool resyncEngines_ = false;
    int32_t maximumEngineResync_ = 0;
    bool onlyRegisteredClients_ = false;
    int32_t liveInputIndex_ = 0, liveInputConfiguration_ = 0;
    bool failoverEnabled_ = false, restEnabled_ = false;
    int32_t workflowPort_ = 0;
    int32_t restartEngineMasterDrift_ = 0, restartEngineReconnects_ = 0;
    bool verboseWorkflowLogging_ = false;
    bool isOffline_ = false;
    std::optional<std::string> format_;
    ZUVProjectServer::Ptr project_;
    std::optional<std::string> scheduleLookAhead_; // "HH:MM:SS:FF"
    int32_t timeModel_ = 0;
    zuv::XMLNodePtr blockTimecode_; // the element as read
    bool requiresFormat_ = false;
    bool checkedInfiniteLive_ = false;

    std::vector<ZUVAutomatorUser::Ptr> users_;
    std::vector<ZUVAutomatorTrack::Ptr> tracks_;
    // Held by the main thread while it changes the track list, and by the
    // channel thread while it looks a track up.
    mutable std::mutex tracksMutex_;
    mutable std::mutex repositoriesMutex_; // repositories_: changed on the main thread, read by the others
    std::vector<ZUVAutomatorRepository::Ptr> repositories_;
    ZUVAutomatorChannelDecodeStrategies decodeStrategies_;
    std::vector<ZUVAutomatorClient::Ptr> clients_;
    std::vector<ZUVAutomatorEngine::Ptr> engines_;
    ZUVAutomatorClient::Ptr borvelClient_, astrelClient_;
    mutable std::mutex timeMutex_; // the current time: set on the main thread, read on the channel thread
    ZUVProjectTimecode::Ptr currentTime_;
    // Channel thread only.
    ZUVProjectTimecode::Ptr latestScheduledTime_;
    std::shared_ptr<zuv::RunLoopTimer> lookAheadTimer_;
    ZUVAutomatorChannelScheduleSaves saves_{*this};
    void writeToClientsAndEngines(const ZUVNetworkServer::Ptr &server, const std::string &text) const;
    // Elements whose records are kept elsewhere, carried over as they were
    // read so that no save drops them.
    zuv::XMLNodePtr events_, asRunLog_, defaultGapMovie_;
    // events_, asRunLog_ and defaultGapMovie_: replaced on the main thread, read wherever a session asks.
    mutable std::mutex documentsMutex_;
    // The MOS folder is brought up to date from the program's resources.
    void updateMOSResources() const;
    zuv::XMLNodePtr config_;
    int lockFd_ = -1;

    std::recursive_mutex lock_; // held by cleanUp for its whole run
    bool started_ = false;      // the keep-alive: set once by start
    std::atomic<int32_t> mode_{0};
    std::atomic<int32_t> threadsActive_{0};
    std::atomic<bool> threadEnded_{false};
    std::atomic<bool> synchronousSchedule_{false};
    std::atomic<int32_t> workflowPending_{0};
    std::thread scheduleThread_;
    mutable std::mutex loopMutex_; // guards the two fields below
    std::shared_ptr<zuv::RunLoop> scheduleLoop_;
    std::thread::id scheduleThreadId_;
    // Replaced on the main thread, read by the channel thread: only through
    // netService(), setNetService() and takeNetService().
    void setNetService(ZUVNetworkServer::Ptr service) {
        std::lock_guard lock(netServiceMutex_);
        netService_ = std::move(service);
    }
    ZUVNetworkServer::Ptr takeNetService() {
        std::lock_guard lock(netServiceMutex_);
        return std::move(netService_);
    }
    mutable std::mutex netServiceMutex_;
    ZUVNetworkServer::Ptr netService_;
    std::shared_ptr<zuv::RunLoopTimer> placeHolderTimer_;
    std::shared_ptr<zuv::RunLoopTimer> scheduleTimer_;
    ZUVAutomatorChannelWatchFolder watchFolders_{*this};
    ZUVAutomatorChannelHistory history_{*this};

    ZUVAutomatorChannelSessions sessions_{*this};
    ZUVAutomatorChannelEngineRoles roles_{*this};
    ZUVAutomatorChannelEAS eas_{*this};
    ZUVAutomatorChannelPlaceholders placeholders_{*this};
    ZUVAutomatorChannelStatus status_{*this};
    ZUVAutomatorChannelScripts scripts_{*this};

    // ---- engine reports and the status relay ----
    // The track list as it is now, taken under its lock (any thread).
    std::vector<ZUVAutomatorTrack::Ptr> trackList() const;
    ZUVAutomatorEngine::Ptr findEngine(const std::optional<std::string> &uid) const;
    std::vector<ZUVAutomatorEngine::Ptr> engineList() const;
    // Writes to every stream of the server whose session is logged in and
    // whose client record passes the test, holding the server's lock.
    void writeToClientStreams(const std::function<bool(const ZUVAutomatorClient &)> &wanted,
                              const std::function<void(ZUVNetworkStream &)> &write) const;
    // Only logged-in sessions hear the channel's broadcasts.
    void restrictBroadcastsToLoggedInSessions();
    // The node state messages (and what else the engine said) on their way to
    // the clients and the status relay.
    void relayNodeStates(ZUVAutomatorEngine &engine, const std::string &text);
    ZUVAutomatorChannelNodeReports nodeReports_{*this};
    void sendLiveResourcesToEngine(const ZUVAutomatorEngine::Ptr &engine);
    void unblockAfterEngine(ZUVAutomatorEngine &engine, const std::string &text, size_t skip, const char *action);
    void checkGap(const ZUVProjectTimecode &timecode);
    // Legacy engine records, visible only while the tracks are read.
    std::vector<ZUVAutomatorLegacyClient::Ptr> *legacyClients_ = nullptr;
    mutable std::mutex enginesMutex_; // engines_: changed on the main thread, read on the channel thread
    std::atomic<bool> shouldVerifySchedule_{false};

    // Declared last: destroyed first, so that no request runs on a half-destroyed channel.
    std::shared_ptr<ZUVNKServer> workflowServer_;
    ZUVAutomatorChannelWorkflows workflows_{*this};
};
