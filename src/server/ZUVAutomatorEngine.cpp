/*
 * Runs the connection to one output engine: it connects, follows the engine through its answers
 * until it plays, sends it its configuration and commands, and stores its settings as XML. On a
 * ready connection reserveForChannel asks for the channel, "ackChannel" allows configureForChannel
 * to send the setup once, and "ackTracks" and "ackPlay" move the status on. Status changes go to
 * the delegate, as do strings not handled here. Losing the connection resets the handshake so that
 * the next one starts over. settingsMutex_ guards the configuration record, its error and the
 * streaming settings, while the client pointer stays under the base class's clientMutex_.
 */
#include "server/ZUVAutomatorEngine.h"

#include "server/ZUVAutomatorChannel.h"
#include "server/ZUVAutomatorLegacyClient.h"
#include "server/ZUVAutomatorValues.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVDate.h"
#include "model/ZUVProjectNode.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/base/RunLoop.h"
#include "platform/base/ZUVStringValues.h"
#include "platform/base/ZUVUserDefaults.h"

#include <cinttypes>
#include <cstdio>

namespace {

// Set in start together with automatic reconnection, so an engine that is switched off for long is
// still being tried.
constexpr int32_t kMaximumConnectAttempts = 100000;
// How long quitWithRestart keeps the old connection open after writing its last command.
constexpr double kQuitDrainSeconds = 1.0;
constexpr const char *kDefaultStreamingDestination = "rtmp://127.0.0.1/live/zuv";

// The record's keys in the order of its XML form, and whether each is a number.
struct RecordKey {
    const char *key;
    bool number;
};
// Both reading and writing the "configuration" element walk this table, so a key added here is
// stored and restored without further code. A key outside it, such as the "lastResetDate" set by
// resetDiagnostics, lives only in memory.
constexpr RecordKey kRecordKeys[] = {
    {"referenceTimecodeInput", false}, {"videoOutput", false},    {"videoMode", false},
    {"audioOutput", false},            {"graphicsVendor", false}, {"graphicsRenderer", false},
    {"graphicsVersion", false},        {"hwmodel", false},        {"operatingSystemVersion", false},
    {"physicalMemory", true},          {"processorCount", true}};

// The result is cut off at 255 characters, so this is for numbers and short words; free text such
// as names or XML is joined as std::string instead.
std::string printed(const char *format, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

int32_t intSetting(const zuv::XMLNode &element, const char *name, int32_t fallback) {
    return int32_t(zuvautomator::integerSetting(element, name, fallback));
}

} // namespace

ZUVAutomatorEngineDelegate::~ZUVAutomatorEngineDelegate() = default;
void ZUVAutomatorEngineDelegate::automatorEngineStatusChanged(ZUVAutomatorEngine &) {}
void ZUVAutomatorEngineDelegate::automatorEngineReceivedString(ZUVAutomatorEngine &, const std::string &) {}
void ZUVAutomatorEngineDelegate::automatorEngineReceivedBinaryData(ZUVAutomatorEngine &, const std::vector<uint8_t> &,
                                                                   const std::string &) {}
void ZUVAutomatorEngineDelegate::automatorEngineHeartbeatAtTimecode(ZUVAutomatorEngine &, const ZUVProjectTimecode::Ptr &,
                                                                    const std::optional<std::string> &) {}
// Without a secret, start installs no answer to challenges on the network client.
std::optional<ZUVChannelSecret::Secret> ZUVAutomatorEngineDelegate::automatorEngineChannelSecret(ZUVAutomatorEngine &) {
    return std::nullopt;
}

ZUVAutomatorEngine::ZUVAutomatorEngine() = default;

// The network client was given this object as its delegate, so it must be detached before the
// members are destroyed. The base version is named explicitly, as virtual dispatch has no place in
// a destructor.
ZUVAutomatorEngine::~ZUVAutomatorEngine() { ZUVAutomatorClient::cleanUp(); }

// ---- creation ---------------------------------------------------------------------------------

ZUVAutomatorEngine::Ptr ZUVAutomatorEngine::initWithXML(const zuv::XMLNode &element, int32_t clientType) {
    Ptr engine(new ZUVAutomatorEngine());
    engine->readXML(element, clientType);
    // The defaults must come before readSettings, which uses the current proxy width and height as
    // its fallbacks: a document without them ends up with 360 by 202.
    engine->defaultSettings();
    engine->readSettings(element);
    if (const zuv::XMLNodePtr record = element.firstElementForName("configuration")) engine->readConfigurationRecord(*record);
    engine->readStreamingOutput(element);
    return engine;
}

ZUVAutomatorEngine::Ptr ZUVAutomatorEngine::initWithHostName(const std::string &host, uint32_t port,
                                                             const std::string &name, int32_t clientType) {
    Ptr engine(new ZUVAutomatorEngine());
    engine->setIdentity(host, port, name, clientType);
    engine->defaultSettings();
    engine->defaultStreamingOutput();
    return engine;
}

ZUVAutomatorEngine::Ptr ZUVAutomatorEngine::initWithLegacyEngine(const ZUVAutomatorLegacyClient &legacy) {
    Ptr engine(new ZUVAutomatorEngine());
    engine->readLegacy(legacy);
    engine->defaultSettings();
    engine->defaultStreamingOutput();
    return engine;
}

// The audio and video values are repeated as fallbacks in readSettings, so a changed default has
// to be changed in both places. Only the proxy size is taken from here.
void ZUVAutomatorEngine::defaultSettings() {
    audioMaximumChannels_ = 2;
    audioMovieDelay_ = 0;
    audioLiveInputDelay_ = 0;
    audioBuffer_ = 1;
    videoDevice_ = 0;
    videoBuffer_ = 2.0f;
    proxyWidth_ = 360;
    proxyHeight_ = 202;
}

// Fills in the settings only; whether streaming is on is held separately in streamingOutput_.
void ZUVAutomatorEngine::defaultStreamingOutput() {
    Streaming defaults;
    defaults.user = "";
    defaults.password = "";
    defaults.destination = kDefaultStreamingDestination;
    setStreaming(defaults);
}

void ZUVAutomatorEngine::readSettings(const zuv::XMLNode &element) {
    audioMaximumChannels_ = intSetting(element, "audioMaximumChannels", 2);
    audioMovieDelay_ = intSetting(element, "audioMovieDelay", 0);
    audioLiveInputDelay_ = intSetting(element, "audioLiveInputDelay", 0);
    audioBuffer_ = intSetting(element, "audioBuffer", 1);
    videoDevice_ = intSetting(element, "videoDevice", 0);
    // "videoBufferSeconds" wins over "videoBuffer" when both are present, and it is the one
    // encodeToXML writes. With neither, the text "2" gives a buffer of 2.0.
    const std::optional<std::string> seconds = element.textFromSingleChildElementWithName("videoBufferSeconds");
    videoBuffer_ = float(zuv::doubleValue(seconds ? *seconds : element.textFromSingleChildElementWithName("videoBuffer", "2")));
    proxyWidth_ = intSetting(element, "proxyWidth", proxyWidth_);
    proxyHeight_ = intSetting(element, "proxyHeight", proxyHeight_);
}

void ZUVAutomatorEngine::readConfigurationRecord(const zuv::XMLNode &element) {
    zuv::Value record{zuv::Value::Dictionary{}};
    for (const RecordKey &key : kRecordKeys) {
        const std::optional<std::string> text = element.textFromSingleChildElementWithName(key.key);
        // An absent key is left out of the record rather than stored as empty or zero, so find()
        // can tell that it was not given.
        if (!text) continue;
        if (key.number)
            record[key.key] = zuv::Value(int64_t(zuv::longLongValue(*text)));
        else
            record[key.key] = zuv::Value(*text);
    }
    // The record is built first and moved in under the lock, so readers see the old record or the
    // complete new one.
    std::lock_guard lock(settingsMutex_);
    configuration_ = std::move(record);
}

void ZUVAutomatorEngine::readStreamingOutput(const zuv::XMLNode &element) {
    const zuv::XMLNodePtr output = element.firstElementForName("streamingOutput");
    // The presence of the element is itself the switch for streaming. Since it is not written
    // while streaming is off, settings made in that state do not survive a save, and reading the
    // document brings the defaults back.
    if (!output) {
        streamingOutput_ = false;
        defaultStreamingOutput();
        return;
    }
    streamingOutput_ = true;
    Streaming settings;
    settings.container = intSetting(*output, "container", 0);
    settings.videoProfileLevel = intSetting(*output, "videoProfileLevel", 7);
    settings.videoKeyFrame = intSetting(*output, "videoKeyFrame", 0);
    settings.videoQuality = intSetting(*output, "videoQuality", 0);
    settings.videoBitRate = intSetting(*output, "videoBitRate", 0);
    settings.videoResolution = intSetting(*output, "videoResolution", 0);
    settings.audioSampleRate = intSetting(*output, "audioSampleRate", 0);
    settings.audioBitRate = intSetting(*output, "audioBitRate", 0);
    settings.audioChannels = intSetting(*output, "audioChannels", 0);
    settings.fixedKeyFrames = zuvautomator::boolSetting(*output, "fixedKeyFrames", false);
    // These three stay unset when their element is missing, and encodeStreamingOutputToXML writes
    // unset ones as empty text.
    settings.user = output->textFromSingleChildElementWithName("user");
    settings.password = output->textFromSingleChildElementWithName("password");
    settings.destination = output->textFromSingleChildElementWithName("destination");
    setStreaming(settings);
}

// ---- XML form -----------------------------------------------------------------------------------

zuv::XMLNodePtr ZUVAutomatorEngine::encodeToXML() const {
    // The base class writes the common part first and the engine's settings are appended to the
    // same "client" element, which is why initWithXML can pass one element to all its readers.
    zuv::XMLNodePtr element = ZUVAutomatorClient::encodeToXML();
    auto add = [&element](const char *name, std::string text) { element->addChild(zuv::XMLNode::element(name, std::move(text))); };
    add("audioMaximumChannels", std::to_string(audioMaximumChannels_.load()));
    add("audioMovieDelay", std::to_string(audioMovieDelay_.load()));
    add("audioLiveInputDelay", std::to_string(audioLiveInputDelay_.load()));
    add("audioBuffer", std::to_string(audioBuffer_.load()));
    add("videoDevice", std::to_string(videoDevice_.load()));
    // Written with six decimals, so 2 becomes "2.000000"; the value is a float and anything finer
    // is rounded.
    add("videoBufferSeconds", printed("%f", double(videoBuffer_.load())));
    add("proxyWidth", std::to_string(proxyWidth_.load()));
    add("proxyHeight", std::to_string(proxyHeight_.load()));
    if (const std::optional<zuv::Value> record = configuration()) {
        auto stored = zuv::XMLNode::element("configuration");
        for (const RecordKey &key : kRecordKeys) {
            // Each key of the table gets an element, an empty one when the record lacks the key.
            // An engine that has no record at all gets no "configuration" element.
            const zuv::Value *value = record->find(key.key);
            std::string text;
            if (value && key.number)
                text = std::string(key.key) == "physicalMemory" ? std::to_string(uint64_t(value->toInteger()))
                                                                 : std::to_string(uint32_t(value->toInteger()));
            else if (value)
                text = value->toString();
            stored->addChild(zuv::XMLNode::element(key.key, text));
        }
        element->addChild(stored);
    }
    if (zuv::XMLNodePtr streaming = encodeStreamingOutputToXML()) element->addChild(streaming);
    return element;
}

zuv::XMLNodePtr ZUVAutomatorEngine::encodeStreamingOutputToXML() const {
    // Null means streaming is off, and callers leave the element out. The same XML serves the
    // saved document and the "streamingOutput" line sent to the engine.
    if (!streamingOutput_) return nullptr;
    const Streaming settings = streaming();
    auto element = zuv::XMLNode::element("streamingOutput");
    auto add = [&element](const char *name, std::string text) { element->addChild(zuv::XMLNode::element(name, std::move(text))); };
    add("container", std::to_string(settings.container));
    add("videoProfileLevel", std::to_string(settings.videoProfileLevel));
    add("videoKeyFrame", std::to_string(settings.videoKeyFrame));
    add("videoQuality", std::to_string(settings.videoQuality));
    add("videoBitRate", std::to_string(settings.videoBitRate));
    add("videoResolution", std::to_string(settings.videoResolution));
    add("audioSampleRate", std::to_string(settings.audioSampleRate));
    add("audioBitRate", std::to_string(settings.audioBitRate));
    add("audioChannels", std::to_string(settings.audioChannels));
    add("fixedKeyFrames", zuvautomator::textFromBool(settings.fixedKeyFrames));
    add("user", settings.user.value_or(""));
    add("password", settings.password.value_or(""));
    add("destination", settings.destination.value_or(""));
    return element;
}

std::string ZUVAutomatorEngine::formatOptions() const {
    // The values are positional, so their order must not change. The leading comma lets the text
    // be appended to a list; the defaults give ",0,2.000000,2,0,0,1,360,202".
    return printed(",%i,%f,%i,%i,%i,%i,%i,%i", videoDevice_.load(), double(videoBuffer_.load()), audioMaximumChannels_.load(),
                   audioMovieDelay_.load(), audioLiveInputDelay_.load(), audioBuffer_.load(), proxyWidth_.load(),
                   proxyHeight_.load());
}

// ---- connection and commands ----------------------------------------------------------------------

void ZUVAutomatorEngine::start() {
    // One connection at a time: a client that is merely reconnecting also counts as existing. To
    // replace it, it has to be released first, as quitWithRestart does.
    if (networkClient()) {
        ZUVCSLog("%s called while a networkClient exists.", description().c_str());
        return;
    }
    ZUVNetworkClient::Ptr client = ZUVNetworkClient::clientWithName(name(), hostName(), uint16_t(port()), this);
    client->setMaxRetryAttempts(kMaximumConnectAttempts);
    client->setAttemptReconnect(true);
    // An engine sends no heartbeat before it plays, and building its output
    // takes seconds: its silence counts once it answered its configuration.
    client->setFirstAnswerTimeout(zuv::UserDefaults::standard().real(kFirstAnswerTimeoutKey, kDefaultFirstAnswerTimeout));
    // The answer to challenges is installed before connect, so it is in place for the first
    // message of the connection.
    if (ZUVAutomatorEngineDelegate *channel = delegate())
        if (const std::optional<ZUVChannelSecret::Secret> secret = channel->automatorEngineChannelSecret(*this))
            ZUVChannelSecret::answerChallenges(*client, *secret);
    {
        // The client is stored before it connects, so that callbacks find it through
        // networkClient(). The lock is released before connect because those callbacks would take
        // it again.
        std::lock_guard lock(clientMutex_);
        networkClient_ = client;
    }
    client->connect();
}

// Without a network client the text is dropped, not queued for a later connection.
void ZUVAutomatorEngine::sendString(const std::string &text) {
    if (ZUVNetworkClient::Ptr client = networkClient()) client->writeString(text);
}

void ZUVAutomatorEngine::reserveForChannel(const std::string &channelName) {
    // Only a ready engine that has not answered yet is asked. Its "ackChannel" or "nackChannel"
    // then moves the status on, so a repeated call after the answer sends nothing.
    if (status_ == Ready) sendString("channel " + channelName);
}

// Only builds the lines, in the order they are sent; configureForChannel writes them. The events,
// streaming and gap movie lines are left out when there is nothing to say, while "tracks" is
// always present, even with an empty list.
std::vector<std::string> ZUVAutomatorEngine::configurationLines(const ZUVAutomatorChannel &channel,
                                                                const std::vector<ZUVAutomatorTrack::Ptr> &tracks) const {
    std::vector<std::string> lines;
    lines.push_back("timeOffset " + std::to_string(channel.frameOffset()));
    lines.push_back(printed("resync %s,%i", zuvautomator::textFromBool(channel.resyncEngines()), channel.maximumEngineResync()));
    if (const zuv::XMLNodePtr events = channel.eventsElement()) lines.push_back("events " + events->XMLString());
    lines.push_back("asRunLog " + channel.asRunLogElement()->XMLString());
    if (const zuv::XMLNodePtr streaming = encodeStreamingOutputToXML()) lines.push_back("streamingOutput " + streaming->XMLString());
    lines.push_back("decodeStrategies " + channel.decodeStrategies().encodeDecodeStrategiesToXML()->XMLString());
    const std::vector<std::string> assigned = channel.engineRoles().tracksForAutomatorEngine(*this);
    std::string list;
    for (const std::string &identifier : assigned) {
        const ZUVAutomatorTrack::Ptr track = channel.trackWithIdentifier(identifier);
        // Each identifier is followed directly by T or F for visible or not, and one the channel
        // does not know counts as not visible. A visible track "A" and an unknown "B" give "tracks
        // AT,BF".
        list += (list.empty() ? "" : ",") + identifier + (track && track->visible() ? "T" : "F");
    }
    lines.push_back("tracks " + list);
    for (const ZUVAutomatorTrack::Ptr &track : tracks) {
        const bool isAssigned = std::find(assigned.begin(), assigned.end(), track->identifier()) != assigned.end();
        // Infinite graphics go only to the engine that has the track assigned, and tracks without
        // such a graphic get no line at this point.
        if (!isAssigned || !track->infiniteGraphic()) continue;
        lines.push_back("infiniteTrack " + track->identifier() + " " + *track->infiniteGraphic());
    }
    if (const zuv::XMLNodePtr movie = channel.defaultGapMovieNode()) lines.push_back("defaultGapMovie " + movie->XMLString());
    return lines;
}

void ZUVAutomatorEngine::configureForChannel(const ZUVAutomatorChannel &channel,
                                             const std::vector<ZUVAutomatorTrack::Ptr> &tracks) {
    ZUVNetworkClient::Ptr client = networkClient();
    // The setup is sent only between "ackChannel" and the engine's next answer; in any other state
    // the call does nothing.
    if (status_ != ChannelAccepted || !client) return;
    // Once per connection: an engine configured twice takes the second
    // sequence's lines for schedule updates.
    if (configuredConnection_.exchange(client->connectionID()) == client->connectionID()) return;
    // Format and folders go out before the remaining lines, so the engine knows where its media is
    // before it hears of tracks and movies.
    channel.sendFormatToClient(*this);
    sendAllRepositoriesToStream(*client, channel);
    for (const std::string &line : configurationLines(channel, tracks)) client->writeString(line);
}

void ZUVAutomatorEngine::updateInfiniteTrack(const ZUVAutomatorTrack &track) {
    // Unlike the initial setup, a track without a graphic is sent too, as the bare identifier, so
    // that the engine also learns when the graphic was taken away.
    const std::optional<std::string> graphic = track.infiniteGraphic();
    sendString("infiniteTrack " + track.identifier() + (graphic ? " " + *graphic : ""));
}

void ZUVAutomatorEngine::sendXML(const zuv::XMLNode &document) {
    // Stricter than sendString: the document is dropped unless the connection is ready, not merely
    // when there is no client.
    ZUVNetworkClient::Ptr client = networkClient();
    if (client && client->isReady()) client->writeString(document.XMLString());
}

void ZUVAutomatorEngine::quitWithRestart(bool restart) {
    // Taking the client out of the member makes networkClient() return null, which start at the
    // end needs in order to open a new connection. Without a client nothing is sent and nothing is
    // started.
    ZUVNetworkClient::Ptr client;
    {
        std::lock_guard lock(clientMutex_);
        client.swap(networkClient_);
    }
    if (!client) return;
    client->writeString(restart ? "restart " + std::to_string(port()) : "quit");
    // The old connection is let go at once, but closed only once the command
    // had time to leave: closing drops what is still queued.
    client->setClientDelegate(nullptr);
    // Otherwise the old client would connect again once the engine closes its side, next to the
    // new connection made below.
    client->setAttemptReconnect(false);
    // The lambda holds a shared pointer, which keeps the old client alive until the timer closes
    // it. The timer is put on the main run loop whichever thread calls.
    auto closer = zuv::RunLoopTimer::create(zuv::absoluteTimeNow() + kQuitDrainSeconds, 0,
                                            [client](zuv::RunLoopTimer &) { client->cleanUp(); });
    zuv::RunLoop::main()->addTimer(closer, zuv::RunLoop::DefaultMode);
    // The old client no longer reports to this engine, so the end of its connection is announced
    // by hand. This resets the handshake and tells the delegate; the cleanup inside finds no
    // client, as it was already taken out.
    terminated(false);
    start();
}

void ZUVAutomatorEngine::enableDiagnosticsWithQuality(uint32_t quality, uint32_t speed) {
    // The state is remembered even without a connection, and "ackPlay" sends it again. An
    // unchanged request causes no traffic.
    if (quality == diagnosticsQuality_ && speed == diagnosticsSpeed_) return;
    diagnosticsQuality_ = quality;
    diagnosticsSpeed_ = speed;
    sendDiagnosticsState();
}

void ZUVAutomatorEngine::disableDiagnostics() {
    // A speed of 0 stands for off, so disabling twice sends one message.
    if (diagnosticsSpeed_ == 0) return;
    diagnosticsQuality_ = 0;
    diagnosticsSpeed_ = 0;
    sendDiagnosticsState();
}

void ZUVAutomatorEngine::sendDiagnosticsState() {
    // Speed comes first on the line although the setter takes quality first: quality 50 with speed
    // 5 is sent as "enablediagnostics 5,50", and disabling sends "enablediagnostics 0,0".
    sendString(printed("enablediagnostics %i,%i", int(diagnosticsSpeed_.load()), int(diagnosticsQuality_.load())));
}

void ZUVAutomatorEngine::resetDiagnostics() {
    sendString("resetdiagnostics");
    std::lock_guard lock(settingsMutex_);
    // The time is kept in the engine's record, so it is noted only when there is one, and it is
    // lost when a new record replaces the old.
    if (configuration_) (*configuration_)["lastResetDate"] = zuv::Value(ZUVAbsoluteTimeGetCurrent());
}

// The count is a balance: each heartbeat raises it and each check lowers it, so a negative result
// means more checks than beats. From 1, two checks without a beat give 0 and then -1. While the
// engine is being set up the balance is returned untouched, as no beats are expected yet.
int32_t ZUVAutomatorEngine::checkHeartbeat() { return settingUp_ ? heartbeatCount_.load() : --heartbeatCount_; }

void ZUVAutomatorEngine::cleanUp() { ZUVAutomatorClient::cleanUp(); }

// ---- status and replies ------------------------------------------------------------------------

void ZUVAutomatorEngine::setStatus(int32_t status) {
    // Stored before the delegate is told, so that a delegate asking for the status sees the new
    // one.
    status_ = status;
    if (ZUVAutomatorEngineDelegate *delegate = delegate_) delegate->automatorEngineStatusChanged(*this);
}

void ZUVAutomatorEngine::engineIsReady(uint64_t connection) {
    // After a reconnection the client reports the same connection ready once
    // more with its first message: the engine is already on its way.
    if (readyConnection_.exchange(connection) == connection) return;
    // Stops checkHeartbeat from counting down until the engine has sent its configuration or a
    // first heartbeat, or has refused. The old error is cleared before the status changes, so a
    // ready engine does not show the reason of an earlier failure.
    settingUp_ = true;
    setConfigurationError(std::nullopt);
    status_ = Ready;
    ZUVCSLog("Engine is ready, informing delegate");
    if (ZUVAutomatorEngineDelegate *delegate = delegate_) delegate->automatorEngineStatusChanged(*this);
}

void ZUVAutomatorEngine::terminated(bool willReconnect) {
    // Clearing both connection marks lets the next connection be reported ready and be configured
    // again.
    readyConnection_ = 0;
    configuredConnection_ = 0;
    settingUp_ = false;
    status_ = Disconnected;
    if (ZUVAutomatorEngineDelegate *delegate = delegate_) delegate->automatorEngineStatusChanged(*this);
    // When the client is going to reconnect it must be kept, as it carries on by itself and
    // reports ready again. Otherwise it is released, and a later start can create a new one.
    if (!willReconnect) ZUVAutomatorClient::cleanUp();
}

void ZUVAutomatorEngine::networkClientIsReady(const ClientPtr &client) { engineIsReady(client->connectionID()); }

void ZUVAutomatorEngine::networkClientReceivedString(const ClientPtr &client, const std::string &text) {
    // These answers drive the status. Text that is none of them is passed to the delegate
    // unchanged.
    if (text == "ackTracks") {
        setStatus(TracksAccepted);
    } else if (text == "ackPlay") {
        setStatus(Playing);
        // A newly playing engine does not know what was asked of an earlier connection, so the
        // current diagnostics state is sent each time.
        sendDiagnosticsState();
    } else if (text == "ackChannel") {
        setStatus(ChannelAccepted);
    } else if (text.starts_with("nackChannel")) {
        // An engine that was refused or failed its setup is not going to play, so its heartbeat
        // monitor is cancelled; its silence would otherwise turn the refusal into a lost
        // heartbeat.
        settingUp_ = false;
        client->cancelHeartbeatMonitor();
        setStatus(ChannelRefused);
    } else if (text.starts_with("nackConfig")) {
        // The reason starts after "nackConfig" and one separator, 11 characters in all:
        // "nackConfig no output" gives "no output". A bare "nackConfig" stores an empty reason,
        // which still differs from having no error. It is stored before the status changes so that
        // the delegate can read it.
        setConfigurationError(text.size() > 11 ? text.substr(11) : std::string());
        settingUp_ = false;
        client->cancelHeartbeatMonitor();
        setStatus(ConfigurationError);
    } else if (ZUVAutomatorEngineDelegate *delegate = delegate_) {
        delegate->automatorEngineReceivedString(*this, text);
    }
}

void ZUVAutomatorEngine::networkClientReceivedBinaryData(const ClientPtr &client, const std::vector<uint8_t> &data,
                                                         const std::string &contentType) {
    if (contentType == "configuration") {
        // Answered: from now on its silence counts, its balance afresh.
        client->firstAnswerReceived();
        // The exchange resets the balance only when this answer ends the setup; a later
        // configuration record leaves the running count alone.
        if (settingUp_.exchange(false)) heartbeatCount_ = 0;
        std::optional<zuv::Value> record =
            zuv::parsePropertyList(std::string_view(reinterpret_cast<const char *>(data.data()), data.size()));
        // Data that cannot be parsed, or that is not a dictionary, clears the stored record
        // instead of keeping the previous one, and hasProperties then returns false.
        if (record && !record->isDictionary()) record.reset();
        // The lock ends with this block, before the delegate is called, so the delegate can read
        // the new record through the accessors that take the same lock.
        std::lock_guard lock(settingsMutex_);
        configuration_ = std::move(record);
    } else if (diagnosticsQuality_ == 0) {
        return;
    }
    if (ZUVAutomatorEngineDelegate *delegate = delegate_) delegate->automatorEngineReceivedBinaryData(*this, data, contentType);
}

void ZUVAutomatorEngine::networkClientReceivedHeartbeatAtTimecode(const ClientPtr &, const ZUVProjectTimecode::Ptr &timecode,
                                                                  const std::optional<std::string> &extendedInformation) {
    settingUp_ = false;
    // One heartbeat makes up for any number of missed ones: a balance of -3 goes to 1, not to -2,
    // whereas 2 goes to 3.
    int32_t count = heartbeatCount_;
    heartbeatCount_ = count < 0 ? 1 : count + 1;
    if (ZUVAutomatorEngineDelegate *delegate = delegate_)
        delegate->automatorEngineHeartbeatAtTimecode(*this, timecode, extendedInformation);
}

void ZUVAutomatorEngine::networkClientWasTerminated(const ClientPtr &, bool willReconnect) { terminated(willReconnect); }

void ZUVAutomatorEngine::networkClientHeartbeatNotification(const ClientPtr &, bool lostHeartbeat) {
    // Only a status of HeartbeatLost returns to Playing. A heartbeat notification in another
    // state, such as ChannelRefused, must not make the engine look as if it were playing.
    if (lostHeartbeat)
        setStatus(HeartbeatLost);
    else if (status_ == HeartbeatLost)
        setStatus(Playing);
}

// ---- accessors ------------------------------------------------------------------------------------

std::optional<std::string> ZUVAutomatorEngine::configurationError() const {
    std::lock_guard lock(settingsMutex_);
    return configurationError_;
}

void ZUVAutomatorEngine::setConfigurationError(const std::optional<std::string> &reason) {
    std::lock_guard lock(settingsMutex_);
    configurationError_ = reason;
}

ZUVAutomatorEngine::Streaming ZUVAutomatorEngine::streaming() const {
    std::lock_guard lock(settingsMutex_);
    return streaming_;
}

void ZUVAutomatorEngine::setStreaming(const Streaming &settings) {
    // The settings are replaced as a whole, so a reader never gets a mix of old and new values. To
    // change one of them, take a copy from streaming() and set it back.
    std::lock_guard lock(settingsMutex_);
    streaming_ = settings;
}

bool ZUVAutomatorEngine::hasProperties() const {
    std::lock_guard lock(settingsMutex_);
    // True as soon as a record exists, even one without any known key.
    return configuration_.has_value();
}

std::optional<zuv::Value> ZUVAutomatorEngine::configuration() const {
    // Returns a copy, so callers such as encodeToXML can walk the record without holding the lock.
    std::lock_guard lock(settingsMutex_);
    return configuration_;
}

std::string ZUVAutomatorEngine::recordText(const char *key) const {
    std::lock_guard lock(settingsMutex_);
    const zuv::Value *value = configuration_ ? configuration_->find(key) : nullptr;
    // Empty text stands both for a missing record or key and for a value that is itself empty.
    return value ? value->toString() : std::string();
}

uint64_t ZUVAutomatorEngine::physicalMemory() const {
    std::lock_guard lock(settingsMutex_);
    const zuv::Value *value = configuration_ ? configuration_->find("physicalMemory") : nullptr;
    // 0 means that the engine has not told its memory size; the same holds for processorCount
    // below.
    return value ? uint64_t(value->toInteger()) : 0;
}

uint32_t ZUVAutomatorEngine::processorCount() const {
    std::lock_guard lock(settingsMutex_);
    const zuv::Value *value = configuration_ ? configuration_->find("processorCount") : nullptr;
    return value ? uint32_t(value->toInteger()) : 0;
}

std::optional<double> ZUVAutomatorEngine::lastResetDate() const {
    std::lock_guard lock(settingsMutex_);
    const zuv::Value *value = configuration_ ? configuration_->find("lastResetDate") : nullptr;
    if (!value) return std::nullopt;
    // A record sent by the engine may hold a real date, while resetDiagnostics stores plain
    // seconds, so both kinds are accepted.
    if (const zuv::Value::Date *date = value->date()) return date->seconds;
    return value->toReal();
}
