/*
 * Opens the channel bundles of a settings folder, keeps the channels in one list and speaks for
 * them as a whole. Construction with a path runs load, which passes each bundle through
 * addChannelAtPath to addChannel, where port, script, delegate message and heartbeat timer are
 * settled. Afterwards lookups, port choice, heartbeat and the quit question walk that list in
 * order, while channel events pass through the relays to the delegate, if one is set. The last
 * answer to the quit question is kept, so that a workflow that ends its loading can release a
 * deferred quit. cleanUp comes last: it saves, stops and drops the channels and forgets the path.
 */
#include "server/ZUVAutomator.h"

#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVFolders.h"
#include "platform/workflow/ZUVNKOmdalDaemonSpawner.h"
#include "network/ZUVNetworkServer.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/base/ZUVUserDefaults.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace {

// Set by each constructor and cleared by a destructor only while it still names the dying server,
// so the end of an older server leaves a newer one in place.
ZUVAutomator *sharedInstance = nullptr;

// In seconds; it is both the delay before the first beat and the period after it.
constexpr double kHeartbeatInterval = 1.0;

// Empty text counts as blank too. The unsigned char parameter matters: isspace is undefined for
// the negative values a plain char can hold for bytes above 127.
bool isBlank(const std::string &text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

// The names of the channel bundles of the folder, in name order.
std::vector<std::string> channelBundleNames(const std::string &folder) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code passed in, a folder that cannot be opened gives an empty iteration
    // instead of an exception, so load then simply adds no channels.
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        const std::filesystem::path name = entry.path().filename();
        if (name.extension() == std::string(".") + ZUVAutomator::kChannelExtension) names.push_back(name.string());
    }
    // Directory order is unspecified. Sorting fixes the order of the channels, and with it the
    // order in which those without a port are given one.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// A legacy settings file of the settings folder: missing, parsed (root null
// when it was empty) or unreadable (then set aside).
struct ZUVAutomator::LegacyFile {
    std::string path;
    bool parsed = false;
    zuv::XMLNodePtr root;
};

ZUVAutomator::ZUVAutomator() { sharedInstance = this; }

// The delegated constructor has already set the shared instance when load runs, so code reached
// from loading can find this server. No delegate is set yet, so these channels are not announced;
// a delegate set later has to read them from channels().
ZUVAutomator::ZUVAutomator(std::string path) : ZUVAutomator() {
    path_ = std::move(path);
    load();
}

ZUVAutomator::~ZUVAutomator() {
    // The heartbeat timer's block holds a bare this, so the timer has to be invalidated before the
    // members go.
    cleanUp();
    if (sharedInstance == this) sharedInstance = nullptr;
}

ZUVAutomator *ZUVAutomator::sharedAutomator() { return sharedInstance; }

// ---- loading ---------------------------------------------------------------------------

std::vector<ZUVAutomatorLegacyClient::Ptr> ZUVAutomator::legacyClientsFromXML(const zuv::XMLNode &root) {
    std::vector<ZUVAutomatorLegacyClient::Ptr> clients;
    if (root.name() != "clients") return clients;
    for (const zuv::XMLNodePtr &element : root.elementsForName("client"))
        if (ZUVAutomatorLegacyClient::Ptr client = ZUVAutomatorLegacyClient::fromXML(*element)) clients.push_back(client);
    return clients;
}

std::vector<ZUVAutomatorUser::Ptr> ZUVAutomator::legacyUsersFromXML(const zuv::XMLNode &root) {
    std::vector<ZUVAutomatorUser::Ptr> users;
    if (root.name() != "users") return users;
    for (const zuv::XMLNodePtr &element : root.elementsForName("user")) users.push_back(ZUVAutomatorUser::initWithXML(*element));
    return users;
}

// A file that does not parse is not deleted: it is renamed "<name>.unreadable"
// and reported, so that nothing of an upgrade is lost.
ZUVAutomator::LegacyFile ZUVAutomator::readLegacyFile(const std::string &name) {
    LegacyFile file;
    file.path = path_ + "/" + name;
    const std::optional<std::string> bytes = zuv::readFileBytes(file.path);
    if (!bytes) return file;
    // A blank file has nothing to take over but counts as parsed, so load may delete it like one
    // whose records were stored.
    if (isBlank(*bytes)) {
        file.parsed = true;
        return file;
    }
    std::string error;
    file.root = zuv::parseXML(*bytes, &error);
    if (file.root) {
        file.parsed = true;
        return file;
    }
    // From here on parsed stays false, which keeps load from deleting the file whether or not the
    // rename succeeds.
    const std::string aside = file.path + ".unreadable";
    if (std::rename(file.path.c_str(), aside.c_str()) == 0)
        ZUVCSLogLevel(kZUVLogError, "The legacy settings file %s could not be read (%s); it is kept as %s", file.path.c_str(),
                      error.c_str(), aside.c_str());
    else
        ZUVCSLogLevel(kZUVLogError, "The legacy settings file %s could not be read (%s); it is left in place", file.path.c_str(),
                      error.c_str());
    return file;
}

void ZUVAutomator::load() {
    if (path_.empty()) return;
    const LegacyFile clientsFile = readLegacyFile("clients.xml");
    const LegacyFile usersFile = readLegacyFile("users.xml");
    const LegacyFile mosFile = readLegacyFile("mos.xml");
    std::vector<ZUVAutomatorLegacyClient::Ptr> clients =
        clientsFile.root ? legacyClientsFromXML(*clientsFile.root) : std::vector<ZUVAutomatorLegacyClient::Ptr>{};
    const std::vector<ZUVAutomatorUser::Ptr> users =
        usersFile.root ? legacyUsersFromXML(*usersFile.root) : std::vector<ZUVAutomatorUser::Ptr>{};

    // Each channel is offered the same legacy records. A missing, blank or unreadable file arrives
    // here as an empty list or a null root, so loading goes on without it.
    for (const std::string &name : channelBundleNames(path_)) addChannelAtPath(name, &clients, &users, mosFile.root);

    // The legacy files go only once every channel has stored what it took
    // from them. The client records of the older layout are not taken over
    // yet: their file stays for a later start.
    if (clientsFile.parsed)
        ZUVCSLog("The legacy settings file %s is kept: its client records are not taken over by this version",
                 clientsFile.path.c_str());
    std::vector<const LegacyFile *> parsed;
    for (const LegacyFile *file : {&usersFile, &mosFile})
        if (file->parsed) parsed.push_back(file);
    // An ordinary start without legacy files ends here and writes nothing back to the bundles.
    if (parsed.empty()) return;
    if (!saveIncludingChannels(true)) {
        ZUVCSLogLevel(kZUVLogError, "Not every channel could be saved; the legacy settings files are kept");
        return;
    }
    for (const LegacyFile *file : parsed) std::remove(file->path.c_str());
}

bool ZUVAutomator::saveIncludingChannels(bool includingChannels) {
    if (path_.empty() || !includingChannels) return true;
    bool saved = true;
    // save() stands left of the && so that it still runs after an earlier failure. With results
    // true, false, true the third channel is saved as well and the answer is false.
    for (const Channel &channel : channels_) saved = channel->save() && saved;
    return saved;
}

// ---- channels ---------------------------------------------------------------------------

ZUVAutomator::Channel ZUVAutomator::addChannelAtPath(const std::string &name,
                                                     std::vector<ZUVAutomatorLegacyClient::Ptr> *legacyClients,
                                                     const std::vector<ZUVAutomatorUser::Ptr> *legacyUsers,
                                                     const zuv::XMLNodePtr &legacyMOS) {
    pid_t holder = 0;
    Channel channel = ZUVAutomatorChannel::initWithPath(path_ + "/" + name, this, legacyClients, legacyUsers, legacyMOS, &holder);
    if (!channel) {
        ZUVCSLogLevel(kZUVLogError, "Channel %s is held by another channel server (process id %d); it is not loaded here",
                      name.c_str(), int(holder));
        return nullptr;
    }
    const zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    // Recording wins when both settings are present. Replay is tested by the presence of the
    // value, not by its number, so index 0 can be replayed. Either is switched on before
    // addChannel starts the custom script.
    if (defaults.boolean("recordHistory"))
        channel->enableHistory();
    else if (defaults.object("replayHistory"))
        channel->enableHistoryReplayWithIndex(defaults.integer("replayHistory"));
    return addChannel(channel);
}

ZUVAutomator::Channel ZUVAutomator::addChannel(const Channel &channel) {
    // The port is chosen before the channel joins the list, because nextAvailableChannelPort
    // compares against the listed channels.
    if (channel->port() == 0) channel->setPort(nextAvailableChannelPort());
    channels_.push_back(channel);
    // The channel is already listed here, so channelWithJSContext can find it while its script
    // starts.
    channel->scripts().startCustomScript();
    if (delegate_) delegate_->automatorAddedChannel(*this, channel);
    // One timer serves all channels. It goes on when the last channel is removed, with nothing to
    // send to, and is ended by cleanUp.
    if (!heartbeatTimer_) {
        heartbeatTimer_ = zuv::RunLoopTimer::create(zuv::absoluteTimeNow() + kHeartbeatInterval, kHeartbeatInterval,
                                                    [this](zuv::RunLoopTimer &) { checkHeartbeat(); });
        zuv::RunLoop::current()->addTimer(heartbeatTimer_, zuv::RunLoop::DefaultMode);
    }
    return channel;
}

void ZUVAutomator::removeChannelsAtIndexes(std::vector<size_t> indexes) {
    // Order, duplicates and range are put right first, since an index is used unchecked below.
    // With four channels, {3, 1, 1, 9} becomes {1, 3}.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    std::erase_if(indexes, [this](size_t index) { return index >= channels_.size(); });
    std::vector<Channel> removed;
    for (size_t index : indexes) {
        channels_[index]->remove();
        removed.push_back(channels_[index]);
    }
    // Erasing from the highest index down keeps the lower ones valid: for {1, 3}, erasing 1 first
    // would move the channel at 3 to 2.
    for (size_t i = indexes.size(); i-- > 0;) channels_.erase(channels_.begin() + std::ptrdiff_t(indexes[i]));
    // The delegate hears of it once the list no longer holds the channels; the removed vector
    // keeps them alive for these calls.
    if (delegate_)
        for (const Channel &channel : removed) delegate_->automatorRemovedChannel(*this, channel);
}

ZUVAutomator::Channel ZUVAutomator::channelWithJSContext(const JSContext *context) const {
    for (const Channel &channel : channels_)
        if (channel->scripts().hasJSContext(context)) return channel;
    return nullptr;
}

ZUVAutomator::Channel ZUVAutomator::channelWithUID(const std::string &uid) const {
    for (const Channel &channel : channels_)
        if (channel->uid() == uid) return channel;
    return nullptr;
}

bool ZUVAutomator::getClient(std::shared_ptr<ZUVAutomatorClient> *client, Channel *channel,
                             const ZUVNetworkStream &stream) const {
    for (const Channel &candidate : channels_) {
        ZUVAutomatorClient::Ptr found = candidate->clientForStream(stream);
        if (!found) continue;
        // Either output may be null when the caller wants just the other or the plain answer.
        if (client) *client = std::move(found);
        if (channel) *channel = candidate;
        return true;
    }
    return false;
}

// A raised candidate may collide with a channel already passed, so the list is walked again until
// a whole pass changes nothing. With channel ports 5520 and 5519 in that order and no workflow
// port near, the first pass raises 5519 to 5520, the second raises it to 5521 and the third
// confirms 5521.
int32_t ZUVAutomator::nextAvailableChannelPort() const {
    int32_t candidate = kFirstChannelPort;
    for (bool raised = true; raised;) {
        raised = false;
        for (const Channel &channel : channels_)
            if (candidate == channel->port() || candidate == channel->workflowPort()) {
                candidate++;
                raised = true;
            }
    }
    return candidate;
}

// ---- class helpers ------------------------------------------------------------------------

std::string ZUVAutomator::formatForFrameRate(int32_t frameRate) {
    static const char *const kFormats[] = {"HD 1080p23.98", "HD 1080p24", "HD 1080i25", "HD 1080i29.97",
                                           "HD 1080i30",    "HD 720p50",  "HD 720p59.94", "HD 720p60"};
    // The code is the index into the table: 5 gives "HD 720p50", while -1 and 8 fall back to the
    // same name as code 2.
    return frameRate >= 0 && frameRate < 8 ? kFormats[frameRate] : "HD 1080i25";
}

std::string ZUVAutomator::defaultVideoRepository() { return zuv::folders::homeFolder() + "/Movies"; }
std::string ZUVAutomator::defaultGraphicRepository() { return zuv::folders::homeFolder() + "/Pictures"; }
std::string ZUVAutomator::defaultPlaylistRepository() { return zuv::folders::homeFolder() + "/Documents/Playlists"; }

ZUVNKOmdalDaemonSpawner &ZUVAutomator::omdalDaemons() const { return ZUVNKOmdalDaemonSpawner::sharedSpawner(); }

// ---- heartbeat and quitting -------------------------------------------------------------------

void ZUVAutomator::checkHeartbeat() {
    // The text is built once per beat, so the channels all send the same timecode.
    const std::string heartbeat = ZUVNetworkServer::timecodeStringForTimecode(*ZUVProjectTimecode::now(), std::nullopt);
    for (const Channel &channel : channels_) channel->sendHeartbeat(heartbeat);
}

uint32_t ZUVAutomator::mayQuit() {
    for (const Channel &channel : channels_) {
        // The answer is stored as well as returned, for replyToDeferredQuit. If three channels
        // would answer now, later and now, the third is not asked and QuitLater is kept.
        terminateReply_ = channel->mayQuit();
        if (terminateReply_ == ZUVAutomatorChannel::QuitLater) break;
    }
    return terminateReply_;
}

void ZUVAutomator::cleanUp() {
    if (cleanedUp_) {
        omdalDaemons().stopAllDaemons();
        return;
    }
    cleanedUp_ = true;
    // Stopping a channel can run the main run loop while it waits for its thread, so the timer
    // must be gone before the channels are stopped.
    if (heartbeatTimer_) heartbeatTimer_->invalidate();
    heartbeatTimer_.reset();
    // Saving has to come before the channels' own cleanUp, which drops their configuration.
    saveIncludingChannels(true);
    for (const Channel &channel : channels_) channel->cleanUp();
    omdalDaemons().stopAllDaemons();
    channels_.clear();
    // With an empty path, a later load or save returns without touching the disk.
    path_.clear();
}

// ---- relays -----------------------------------------------------------------------------------

void ZUVAutomator::channelEngineStatusChanged(const Channel &channel, const Engine &engine) {
    // As in the relays below, an event without a delegate is dropped; nothing is queued for a
    // delegate set later.
    if (delegate_) delegate_->automatorChannelEngineStatusChanged(*this, channel, engine);
}

void ZUVAutomator::channelEngineReceivedBinaryData(const Channel &channel, const Engine &engine,
                                                   const std::vector<uint8_t> &data, const std::string &contentType) {
    if (delegate_) delegate_->automatorChannelEngineReceivedBinaryData(*this, channel, engine, data, contentType);
}

void ZUVAutomator::channelEnginePlayingOnTrack(const Channel &channel, const Engine &engine,
                                               const std::optional<std::string> &clip, const std::string &track) {
    if (delegate_) delegate_->automatorChannelEnginePlayingOnTrack(*this, channel, engine, clip, track);
}

void ZUVAutomator::channelModeChanged(const Channel &channel) {
    if (delegate_) delegate_->automatorChannelModeChanged(*this, channel);
}

void ZUVAutomator::channelUserConnected(const Channel &channel, const User &user) {
    if (delegate_) delegate_->automatorChannelUserConnected(*this, channel, user);
}

void ZUVAutomator::channelUserDisconnected(const Channel &channel, const User &user) {
    if (delegate_) delegate_->automatorChannelUserDisconnected(*this, channel, user);
}

void ZUVAutomator::channelClientConnected(const Channel &channel, const Client &client) {
    if (delegate_) delegate_->automatorChannelClientConnected(*this, channel, client);
}

void ZUVAutomator::channelClientDisconnected(const Channel &channel, const Client &client) {
    if (delegate_) delegate_->automatorChannelClientDisconnected(*this, channel, client);
}

void ZUVAutomator::channelTimecodeChanged(const Channel &channel) {
    if (delegate_) delegate_->automatorChannelTimecodeChanged(*this, channel);
}

void ZUVAutomator::channelWorkflowLoaded(const Channel &channel, const Workflow &workflow) {
    // The delegate is told first, since the reply that follows may let the application end.
    if (delegate_) delegate_->automatorChannelWorkflowLoaded(*this, channel, workflow);
    replyToDeferredQuit();
}

// The delegate gets no message for a failed load, but the failure ends a wait just as a success
// does.
void ZUVAutomator::channelWorkflowFailedToLoad(const Channel &, const Workflow &) { replyToDeferredQuit(); }

void ZUVAutomator::replyToDeferredQuit() {
    // The order of the tests matters. Without a deferred quit no channel is asked, and mayQuit
    // replaces the stored QuitLater when it answers QuitNow, so later workflow events do not send
    // the reply again.
    if (terminateReply_ == ZUVAutomatorChannel::QuitLater && mayQuit() == ZUVAutomatorChannel::QuitNow &&
        replyToApplicationShouldTerminate_)
        replyToApplicationShouldTerminate_(true);
}

void ZUVAutomator::channelWorkflowDidChangeRunningState(const Channel &channel, const Workflow &workflow) {
    if (delegate_) delegate_->automatorChannelWorkflowDidChangeRunningState(*this, channel, workflow);
}

void ZUVAutomator::channelWorkflowCommunicationChanged(const Channel &channel) {
    if (delegate_) delegate_->automatorChannelWorkflowCommunicationChanged(*this, channel);
}

void ZUVAutomator::channelWorkflowOmWorkflowOmPortDidChange(const Channel &channel, const Workflow &workflow,
                                                            const std::shared_ptr<ZUVNKWorkflow> &omWorkflow,
                                                            const std::shared_ptr<ZUVNKWorkflowPort> &omPort) {
    if (delegate_) delegate_->automatorChannelWorkflowOmWorkflowOmPortDidChange(*this, channel, workflow, omWorkflow, omPort);
}

void ZUVAutomator::channelWorkflowRemoved(const Channel &channel, const Workflow &workflow) {
    if (delegate_) delegate_->automatorChannelWorkflowRemoved(*this, channel, workflow);
}

void ZUVAutomator::channelClientDiagnosticsStateChanged(const Channel &channel, const Client &client) {
    if (delegate_) delegate_->automatorChannelClientDiagnosticsStateChanged(*this, channel, client);
}
