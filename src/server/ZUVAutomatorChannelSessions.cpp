// The channel's client side: the client records, who may open a session,
// the login dialogue, the commands the channel answers itself, and the
// routing of everything else to the channel thread.
#include "server/ZUVAutomator.h"
#include "server/ZUVAutomatorChannel.h"
#include "server/ZUVAutomatorValues.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVColor.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectRTNode.h"

#include "platform/base/ZUVDispatchQueue.h"

#include <sodium.h>

namespace {

constexpr std::string_view kTrackCommands[] = {"playtrack ", "skiptrack ", "nexttrack ", "cuedtrack ",
                                               "starttrack ", "endtrack ", "pausetrack ", "resumetrack "};

bool isTrackCommand(const std::string &text) {
    for (std::string_view command : kTrackCommands)
        if (text.starts_with(command)) return true;
    return false;
}

// Compares a login digest with the stored one in time that does not depend on the text.
bool digestsMatch(const std::string &given, const std::string &stored) {
    static const bool ready = sodium_init() >= 0;
    if (!ready || given.size() != stored.size() || stored.empty()) return false;
    return sodium_memcmp(given.data(), stored.data(), stored.size()) == 0;
}

// What a password is compared with when the session named no known user (or
// one without a password): a digest nobody knows, so that the check takes the
// time a real one does.
const std::string &standInDigest() {
    static const std::string digest = [] {
        std::string hex(40, '0');
        if (sodium_init() < 0) return hex;
        unsigned char bytes[20];
        randombytes_buf(bytes, sizeof bytes);
        static const char digits[] = "0123456789abcdef";
        for (size_t i = 0; i < sizeof bytes; ++i) {
            hex[2 * i] = digits[bytes[i] >> 4];
            hex[2 * i + 1] = digits[bytes[i] & 15];
        }
        return hex;
    }();
    return digest;
}

// The commands that read the channel's state: answered to a logged-in
// session, kept for a session until it logs in.
bool isReadOnlyCommand(const std::string &text) {
    return text == "requestTracks" || text == "requestFormat" || text == "requestFailoverStatus" ||
           text == "requestBlockTimecode" || text.starts_with("requestOutputFlags") || text.starts_with("requestStatus") ||
           text == "requestEvents";
}

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

const ZUVAutomatorUser::Ptr &ZUVAutomatorChannel::scriptUser() {
    static const ZUVAutomatorUser::Ptr user = [] {
        ZUVAutomatorUser::Ptr made = ZUVAutomatorUser::initWithName("JavaScript");
        made->setRights(1);
        return made;
    }();
    return user;
}

// ---- the records ------------------------------------------------------------------------------------

void ZUVAutomatorChannel::readClients(const zuv::XMLNode &root) {
    clients_.clear();
    engines_.clear();
    for (const zuv::XMLNodePtr &list : root.elementsForName("clients"))
        for (const zuv::XMLNodePtr &element : list->elementsForName("client")) {
            const std::optional<std::string> typeText = element->textFromSingleChildElementWithName("clientType");
            const int64_t type = typeText ? zuvautomator::integerSetting(*element, "clientType", 0) : 0;
            if (type == ZUVAutomatorClient::Borvel || type == ZUVAutomatorClient::Astrel)
                addClient(ZUVAutomatorClient::initWithXML(*element, int32_t(type)));
            else if (type == ZUVAutomatorClient::Engine)
                addClient(ZUVAutomatorEngine::initWithXML(*element, ZUVAutomatorClient::Engine));
        }
}

void ZUVAutomatorChannel::upgradeLegacyClients(std::vector<ZUVAutomatorLegacyClient::Ptr> *legacyClients) {
    if (!legacyClients) return;
    bool first = true;
    for (const ZUVAutomatorLegacyClient::Ptr &legacy : *legacyClients) {
        if (legacy->clientType != ZUVAutomatorClient::Borvel && legacy->clientType != ZUVAutomatorClient::Astrel) continue;
        ZUVAutomatorClient::Ptr client = ZUVAutomatorClient::initWithLegacyClient(*legacy);
        std::vector<ZUVAutomatorRepository::Ptr> own;
        upgradeLegacyRepositories(legacy->videoRepositories, own, ZUVAutomatorRepository::Video, false);
        upgradeLegacyRepositories(legacy->graphicRepositories, own, ZUVAutomatorRepository::Graphic, false);
        upgradeLegacyRepositories(legacy->playlistRepositories, own, ZUVAutomatorRepository::Playlist, first);
        first = false;
        for (const ZUVAutomatorRepository::Ptr &repository : own) client->addRepository(repository);
        client->setOverrideRepositories(!own.empty());
        clients_.push_back(client);
    }
}

zuv::XMLNodePtr ZUVAutomatorChannel::encodeClientsToXML() const {
    zuv::XMLNodePtr list = zuv::XMLNode::element("clients");
    for (const ZUVAutomatorClient::Ptr &client : clients_) list->addChild(client->encodeToXML());
    for (const ZUVAutomatorEngine::Ptr &engine : engines_) list->addChild(engine->encodeToXML());
    return list;
}

void ZUVAutomatorChannel::addClient(const ZUVAutomatorClient::Ptr &client) {
    if (!client) return;
    const int32_t type = client->clientType();
    if (type == ZUVAutomatorClient::Borvel || type == ZUVAutomatorClient::Astrel) {
        clients_.push_back(client);
    } else if (type == ZUVAutomatorClient::Engine) {
        auto engine = std::dynamic_pointer_cast<ZUVAutomatorEngine>(client);
        if (!engine) return;
        std::lock_guard guard(enginesMutex_);
        engines_.push_back(engine);
        engine->setDelegate(this);
    }
}

void ZUVAutomatorChannel::removeClient(const ZUVAutomatorClient::Ptr &client) {
    if (!client) return;
    const int32_t type = client->clientType();
    if (type == ZUVAutomatorClient::Borvel || type == ZUVAutomatorClient::Astrel) {
        std::erase(clients_, client);
    } else if (type == ZUVAutomatorClient::Engine) {
        for (const ZUVAutomatorTrack::Ptr &track : tracks_) {
            if (track->masterUID() == client->uid()) track->setMasterUID(std::nullopt);
            if (track->slaveUID() == client->uid()) track->setSlaveUID(std::nullopt);
        }
        std::lock_guard guard(enginesMutex_);
        std::erase_if(engines_, [&client](const ZUVAutomatorEngine::Ptr &engine) { return engine == client; });
    }
}

ZUVAutomatorClient::Ptr ZUVAutomatorChannel::clientForStream(const ZUVNetworkStream &stream) const {
    const std::optional<std::string> appID = stream.peerAppID();
    const int32_t type = appID == "borvel" ? ZUVAutomatorClient::Borvel
                         : appID == "astrel" ? ZUVAutomatorClient::Astrel
                                             : -1;
    if (type < 0) return nullptr;
    if (!onlyRegisteredClients_) return type == ZUVAutomatorClient::Borvel ? borvelClient_ : astrelClient_;
    // The socket's own peer address decides, never what the peer claims in its handshake.
    const std::optional<std::string> address = stream.peerAddress();
    for (const ZUVAutomatorClient::Ptr &client : clients_)
        if (client->clientType() == type && client->matchesIPv4(address, std::nullopt)) return client;
    return nullptr;
}

uint32_t ZUVAutomatorChannel::connectedClients() const {
    uint32_t count = 0;
    auto add = [&count](const ZUVAutomatorClient::Ptr &client) {
        if (client && client->sendDiagnostics()) count += client->connectedUsers();
    };
    for (const ZUVAutomatorClient::Ptr &client : clients_) add(client);
    add(borvelClient_);
    add(astrelClient_);
    return count;
}

// ---- sessions -----------------------------------------------------------------------------------------

ZUVAutomatorUser::Ptr ZUVAutomatorChannel::userForStream(const ZUVNetworkStream &stream) const {
    std::lock_guard lock(sessionsMutex_);
    const auto found = sessions_.find(&stream);
    return found == sessions_.end() ? nullptr : found->second.user;
}

bool ZUVAutomatorChannel::isStreamAuthorized(const ZUVNetworkStream &stream) const {
    std::lock_guard lock(sessionsMutex_);
    const auto found = sessions_.find(&stream);
    return found != sessions_.end() && found->second.authorized;
}

void ZUVAutomatorChannel::authorizeStream(const ZUVNetworkStream::Ptr &stream) {
    ZUVAutomatorClient::Ptr client;
    std::string user;
    std::vector<std::string> held;
    {
        std::lock_guard lock(sessionsMutex_);
        Session &session = sessions_[stream.get()];
        session.authorized = true;
        client = session.client;
        if (session.user) user = session.user->name();
        held.swap(session.heldCommands);
        session.heldBytes = 0;
    }
    // The log analyzer counts the logins by this line.
    ZUVCSLog("Login of user %s on channel %s", user.c_str(), name().c_str());
    // A logged-in client may send messages of any size the transport takes.
    if (const ZUVNetworkServer::Ptr server = netService()) server->admitStream(*stream);
    stream->writeString("authorized");
    if (client) client->sendAllRepositoriesToStream(*stream, *this);
    // What the client asked before its login, in its order.
    for (const std::string &command : held) answerCommand(stream, command);
}

void ZUVAutomatorChannel::networkServiceNetworkStreamIsReady(ZUVNetworkServer &, const ZUVNetworkStream::Ptr &stream) {
    ZUVAutomatorClient::Ptr client = clientForStream(*stream);
    const char *refusal = nullptr;
    if (!client)
        refusal = "notRegistered";
    else if (client->clientType() == ZUVAutomatorClient::Astrel && channelType_ != 1)
        refusal = "wrongFormatBorvel";
    else if (client->clientType() == ZUVAutomatorClient::Borvel && channelType_ != 0)
        refusal = "wrongFormatAstrel";
    {
        std::lock_guard lock(sessionsMutex_);
        Session &session = sessions_[stream.get()];
        session.client = client;
        session.accepted = refusal == nullptr;
    }
    if (refusal) {
        stream->writeString(refusal);
        return;
    }
    client->setConnectedUsers(client->connectedUsers() + 1);
    if (automator_ && client != borvelClient_ && client != astrelClient_)
        automator_->channelClientConnected(shared_from_this(), client);
}

void ZUVAutomatorChannel::networkServiceNetworkStreamWasTerminated(ZUVNetworkServer &, const ZUVNetworkStream::Ptr &stream) {
    Session session;
    {
        std::lock_guard lock(sessionsMutex_);
        const auto found = sessions_.find(stream.get());
        if (found == sessions_.end()) return;
        session = found->second;
        sessions_.erase(found);
    }
    if (session.client && session.accepted) {
        const uint32_t users = session.client->connectedUsers();
        session.client->setConnectedUsers(users > 0 ? users - 1 : 0);
        if (automator_ && session.client != borvelClient_ && session.client != astrelClient_)
            automator_->channelClientDisconnected(shared_from_this(), session.client);
    }
    if (session.user) {
        session.user->setConnected(std::max(0, session.user->connected() - 1));
        if (automator_) automator_->channelUserDisconnected(shared_from_this(), session.user);
    }
    dropSessionWork(stream.get());
}

void ZUVAutomatorChannel::networkServiceNetworkStreamReceivedHeartbeatAtTimecode(ZUVNetworkServer &,
                                                                                 const ZUVNetworkStream::Ptr &,
                                                                                 const ZUVProjectTimecode::Ptr &,
                                                                                 const std::optional<std::string> &) {}

// ---- the login dialogue --------------------------------------------------------------------------------

void ZUVAutomatorChannel::loginUser(const ZUVNetworkStream::Ptr &stream, const std::string &name) {
    ZUVAutomatorUser::Ptr found;
    for (const ZUVAutomatorUser::Ptr &user : users_)
        if (user->name() == name) {
            found = user;
            break;
        }
    ZUVAutomatorUser::Ptr previous;
    bool accepted = false;
    {
        std::lock_guard lock(sessionsMutex_);
        Session &session = sessions_[stream.get()];
        accepted = session.accepted;
        if (accepted) {
            previous = std::exchange(session.user, found);
            session.unknownUser = !found;
            session.authorized = false; // a new name logs in anew
        }
    }
    // A refused session never logs in (and was told why).
    if (!accepted) {
        stream->writeString("notAuthorized");
        return;
    }
    if (previous) previous->setConnected(std::max(0, previous->connected() - 1));
    // An unknown name is asked for a password as a known one is; no password passes for it.
    if (!found) {
        stream->writeString("passwordRequired");
        return;
    }
    found->setConnected(found->connected() + 1);
    if (found->password())
        stream->writeString("passwordRequired");
    else
        authorizeStream(stream);
    if (automator_) automator_->channelUserConnected(shared_from_this(), found);
}

void ZUVAutomatorChannel::loginPassword(const ZUVNetworkStream::Ptr &stream, const std::string &digest) {
    // After wrong passwords from the peer's address its next one waits.
    const std::string address = stream->peerAddress().value_or("");
    const double wait = loginFailures_.waitBefore(address, monotonicSeconds());
    if (wait <= 0) return checkPassword(stream, digest);
    std::weak_ptr<ZUVAutomatorChannel> weakChannel = std::static_pointer_cast<ZUVAutomatorChannel>(shared_from_this());
    std::weak_ptr<ZUVNetworkStream> weakStream = stream;
    auto timer = zuv::RunLoopTimer::create(zuv::absoluteTimeNow() + wait, 0,
                                           [weakChannel, weakStream, digest](zuv::RunLoopTimer &) {
                                               auto channel = weakChannel.lock();
                                               auto stream = weakStream.lock();
                                               if (channel && stream && stream->hasStreams())
                                                   channel->loginPassword(stream, digest);
                                           });
    zuv::RunLoop::main()->addTimer(timer, zuv::RunLoop::CommonModes);
}

void ZUVAutomatorChannel::checkPassword(const ZUVNetworkStream::Ptr &stream, const std::string &digest) {
    ZUVAutomatorUser::Ptr user;
    {
        std::lock_guard lock(sessionsMutex_);
        const auto found = sessions_.find(stream.get());
        if (found == sessions_.end() || !found->second.accepted) {
            stream->writeString("notAuthorized");
            return;
        }
        user = found->second.user;
    }
    const std::optional<std::string> stored = user ? user->password() : std::nullopt;
    // The same comparison for a name without a password, or none.
    const bool right = digestsMatch(digest, stored.value_or(standInDigest())) && stored;
    const std::string address = stream->peerAddress().value_or("");
    if (right) {
        loginFailures_.recordSuccess(address);
        authorizeStream(stream);
        return;
    }
    const double delay = loginFailures_.recordFailure(address, monotonicSeconds());
    ZUVCSLog("Wrong password in a login from %s on channel %s: its next password waits %g s",
             address.empty() ? "an unknown address" : address.c_str(), name().c_str(), delay);
    stream->writeString("notAuthorized");
}

// ---- the commands the channel answers itself --------------------------------------------------------------

void ZUVAutomatorChannel::networkServiceNetworkStreamReceivedString(ZUVNetworkServer &server,
                                                                    const ZUVNetworkStream::Ptr &stream,
                                                                    const std::string &text) {
    if (text.starts_with("user ")) return loginUser(stream, text.substr(5));
    if (text.starts_with("password ")) return loginPassword(stream, text.substr(9));
    if (isReadOnlyCommand(text)) {
        if (isStreamAuthorized(*stream)) return answerCommand(stream, text);
        // Before the login only the login is answered: a few short commands
        // wait for it, the rest is dropped.
        std::lock_guard lock(sessionsMutex_);
        Session &session = sessions_[stream.get()];
        if (session.heldCommands.size() < kHeldCommands && session.heldBytes + text.size() <= kHeldCommandBytes) {
            session.heldCommands.push_back(text);
            session.heldBytes += text.size();
        }
        return;
    }
    // Everything else changes something: only a logged-in session may.
    if (!isStreamAuthorized(*stream)) return;
    if (text == "enableDiagnostics") {
        ZUVAutomatorClient::Ptr client;
        {
            std::lock_guard lock(sessionsMutex_);
            client = sessions_[stream.get()].client;
        }
        if (client) client->setSendDiagnostics(true);
        if (automator_) automator_->channelClientDiagnosticsStateChanged(shared_from_this(), client);
        return;
    }
    if (text == "disableDiagnostics") return;
    if (text.starts_with("requestInfiniteGraphicUpdate"))
        return writeToEngines(allChannelEnginesForTrackPrefix(std::nullopt), text);
    if (text.starts_with("requestAutoHideColour ")) return setAutoHideColourFromCommand(text);
    if (text.size() > ZUVAutomatorRequest::kMaximumRequestLength) {
        // Told, not only logged: the client's wait for an answer ends. Nothing of it is kept.
        ZUVCSLog("A request of %lu bytes is longer than %lu: not taken", (unsigned long)text.size(),
                 (unsigned long)ZUVAutomatorRequest::kMaximumRequestLength);
        stream->writeString(zuv::XMLDocumentString(*ZUVAutomatorRequest::warningReply(
            "Request not taken: it is longer than " + std::to_string(ZUVAutomatorRequest::kMaximumRequestLength >> 20) +
            " MB")));
        return;
    }
    const ZUVAutomatorUser::Ptr user = userForStream(*stream);
    recordHistoryItem(zuv::Value(text), "user", user ? user->uid() : std::string());
    handleUser(user, text, server, stream);
}

// As the string came: from the recorded user (none when the uid is gone) on
// the channel's first client stream (none when no client is connected).
void ZUVAutomatorChannel::replayClientString(const std::string &userUID, const std::string &text) {
    const ZUVNetworkServer::Ptr server = netService();
    if (!server) return;
    const std::vector<ZUVNetworkStream::Ptr> streams = server->streams();
    handleUser(userUID.empty() ? nullptr : userWithUID(userUID), text, *server,
               streams.empty() ? nullptr : streams.front());
}

void ZUVAutomatorChannel::answerCommand(const ZUVNetworkStream::Ptr &stream, const std::string &text) {
    if (text == "requestTracks") {
        zuv::XMLNodePtr root = zuv::XMLNode::element("retRequestTracks");
        for (const ZUVAutomatorTrack::Ptr &track : tracks_)
            if (!isEASTrack(track->identifier())) root->addChild(track->encodeToXML());
        stream->writeString(zuv::XMLDocumentString(*root));
    } else if (text == "requestFormat") {
        stream->writeString("retRequestFormat " + format_.value_or(""));
    } else if (text == "requestFailoverStatus") {
        sendFailoverStatusToStream(stream);
    } else if (text == "requestBlockTimecode") {
        // Read on the channel thread, in the session's turn.
        queueSessionWork(stream, [this, stream] {
            if (const ZUVProjectTimecode::Ptr block = project_->blockTimecode())
                stream->writeString("blockTime " + block->XMLRepresentation());
        });
    } else if (text.starts_with("requestOutputFlags")) {
        stream->writeString("retRequestOutputFlags " + outputFlags());
    } else if (text.starts_with("requestStatus")) {
        // A string without a track identifier asks for no track: zero.
        const std::string identifier = text.size() > 14 ? text.substr(14) : std::string();
        queueSessionWork(stream, [this, stream, identifier] {
            stream->writeString("retRequestStatus " + remainingTimeOnTrack(identifier));
        });
    } else if (text == "requestEvents") {
        zuv::XMLNodePtr events = eventsElement();
        if (!events) events = zuv::XMLNode::element("events");
        stream->writeString("retRequestEvents " + events->XMLString());
    }
}

std::string ZUVAutomatorChannel::remainingTimeOnTrack(const std::string &identifier) const {
    ZUVProjectTimecode remaining;
    const std::shared_ptr<ZUVProjectRTContainer> live = project_ ? project_->realTimeContainer() : nullptr;
    const ZUVProjectNode::Ptr schedule = live ? live->scheduleContainer() : nullptr;
    const ZUVProjectNode::Ptr contents = live ? live->contentsContainer() : nullptr;
    if (schedule && contents && !identifier.empty())
        for (const ZUVProjectNode::Ptr &child : schedule->childNodes()) {
            auto entry = std::dynamic_pointer_cast<ZUVProjectRTNode>(child);
            if (!entry || entry->trackIdentifier() != identifier) continue;
            const ZUVProjectNode::Ptr node = contents->findNodeWithId(entry->referenceNode());
            const ZUVProjectTimecode::Ptr start = node ? node->startTime() : nullptr;
            if (start) {
                ZUVProjectTimecode now = *ZUVProjectTimecode::now();
                now.zeroDate();
                ZUVProjectTimecode from = *start;
                from.zeroDate();
                const ZUVProjectTimecode::Ptr elapsed = ZUVProjectTimecode::timecodeSubtracting(from, now, true);
                const ZUVProjectTimecode::Ptr duration = node->duration();
                if (duration && elapsed->ticks() < duration->ticks())
                    remaining = *ZUVProjectTimecode::timecodeSubtracting(*elapsed, *duration, true);
            }
            break;
        }
    return remaining.description();
}

void ZUVAutomatorChannel::setAutoHideColourFromCommand(const std::string &text) {
    const std::string arguments = text.substr(std::string_view("requestAutoHideColour ").size());
    std::vector<std::string> words;
    for (size_t start = 0;;) {
        const size_t blank = arguments.find(' ', start);
        words.push_back(arguments.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    if (words.size() != 2) return;
    std::optional<zuv::Color> colour = zuv::colorWithString(words[0]);
    if (colour && *colour == zuv::Color::clear()) colour.reset();
    bool changed = false;
    for (const ZUVAutomatorTrack::Ptr &track : tracks_) {
        if (track->identifier() != words[1]) continue;
        track->setAutoHideColour(colour);
        performOnScheduleThread(WorkItem::ScheduleRequest,
                                [project = project_, colour, identifier = words[1]] {
                                    project->setAutoHideColourForTrack(colour, identifier);
                                });
        changed = true;
    }
    if (changed) saveConfig();
}

// ---- routing ------------------------------------------------------------------------------------------------

void ZUVAutomatorChannel::handleUser(const ZUVAutomatorUser::Ptr &user, const std::string &text, ZUVNetworkServer &server,
                                     const ZUVNetworkStream::Ptr &stream) {
    const bool mayControl = user && user->rights() == 1;
    if (isTrackCommand(text)) {
        if (!mayControl) return;
        ZUVCSLog("Scheduling track command %s", text.c_str());
        queueSessionWork(stream, [this, text] { scheduleTrackCommand(text); });
    } else if (text.starts_with("unblockTime")) {
        if (!mayControl) return;
        for (const ZUVAutomatorEngine::Ptr &engine : engines_)
            if (isMasterOrSlaveOperatingAsMaster(*engine)) {
                ZUVCSLog("Sending track command %s to %s", text.c_str(), engine->name().c_str());
                engine->sendString(text);
            }
    } else if (text.starts_with("loadResource ")) {
        const std::string id = text.substr(13);
        queueSessionWork(stream, [this, id] {
            const std::shared_ptr<ZUVProjectRTContainer> live = project_->realTimeContainer();
            const ZUVProjectNode::Ptr contents = live ? live->contentsContainer() : nullptr;
            const ZUVProjectNode::Ptr node = contents ? contents->findNodeWithId(id) : nullptr;
            const auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(node);
            if (!play) return;
            zuv::XMLNodePtr document = zuv::XMLNode::element("loadResources");
            document->addChild(node->encodeToXML());
            for (const ZUVAutomatorEngine::Ptr &engine : allChannelEnginesForTrackPrefix(play->resourceTrackPrefix()))
                engine->sendXML(*document);
        });
    } else if (text.starts_with("visibleTracks ")) {
        setTracksFromIndexVisible(text, 14, true);
    } else if (text.starts_with("hideTracks ")) {
        setTracksFromIndexVisible(text, 11, false);
    } else if (text.starts_with("<requestPulseInputPort")) {
        writeToEngines(allChannelEnginesForTrackPrefix(std::nullopt), text);
    } else {
        // Parsed on a thread of its own (a long request takes a while), then
        // handled on the channel thread in the session's turn.
        auto service = std::static_pointer_cast<ZUVNetworkServer>(server.shared_from_this());
        auto request = std::make_shared<ZUVAutomatorRequest::Ptr>();
        queueSessionWork(
            stream, [this, request] { scheduleRequest(*request); },
            [request, service, stream, user, text] {
                *request = ZUVAutomatorRequest::requestWithNetService(service, stream, user, text);
            });
    }
}

// ---- the sessions' turns on the channel thread ---------------------------------------------------------------

namespace {

// The queue that prepares the sessions' work (parses their requests) beside
// the channel threads; it lives as long as the process.
void prepareAsync(std::function<void()> job) {
    static const ZUVDispatchQueueRef queue = ZUVDispatchQueueCreate("zuv.channel.prepare");
    ZUVDispatchAsync(queue, new std::function<void()>(std::move(job)), [](void *context) {
        std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()> *>(context));
        (*run)();
    });
}

} // namespace

void ZUVAutomatorChannel::queueSessionWork(const ZUVNetworkStream::Ptr &stream, std::function<void()> work,
                                           std::function<void()> prepare) {
    // A channel without its thread runs it now; replaying the history runs in order, as it came.
    const auto whole = [&work, &prepare] {
        return [work = std::move(work), prepare = std::move(prepare)] {
            if (prepare) prepare();
            work();
        };
    };
    if (!hasScheduleThread()) return whole()();
    if (!stream || synchronousSchedule_) {
        performOnScheduleThread(WorkItem::ScheduleRequest, whole());
        return;
    }
    std::shared_ptr<std::atomic<bool>> ready = prepare ? std::make_shared<std::atomic<bool>>(false) : nullptr;
    bool post = false;
    {
        std::lock_guard lock(sessionWorkMutex_);
        std::deque<SessionWork> &queue = sessionWork_[stream.get()];
        if (queue.empty()) sessionTurns_.push_back(stream.get());
        queue.push_back({std::move(work), stream->holdInput(), ready});
        post = !std::exchange(sessionServePosted_, true);
    }
    if (prepare) {
        // Once prepared, the work waits for its turn; the channel thread is told.
        std::weak_ptr<zuv::RunLoop> loop = scheduleLoop();
        prepareAsync([prepare = std::move(prepare), ready, loop, this] {
            prepare();
            *ready = true;
            if (auto channelLoop = loop.lock())
                channelLoop->performAsync([this] { wakeSessionWork(); }, zuv::RunLoop::DefaultMode, this);
        });
    }
    if (post && !performOnScheduleThread(WorkItem::ScheduleRequest, [this] { serveSessionWork(); })) {
        std::lock_guard lock(sessionWorkMutex_);
        sessionWork_.clear();
        sessionTurns_.clear();
        sessionServePosted_ = false;
    }
}

// Channel thread: a run of turns, then the thread serves what else waits
// (engines, timers) before the next run.
void ZUVAutomatorChannel::serveSessionWork() {
    if (mode_ >= ModeStopping) return;
    const auto start = std::chrono::steady_clock::now();
    for (int turn = 0; turn < kSessionTurnsPerRun; ++turn) {
        SessionWork item;
        {
            std::lock_guard lock(sessionWorkMutex_);
            // The next session in turn whose first item is ready; one still
            // being prepared keeps its place, its later items wait behind it.
            bool found = false;
            for (size_t looked = 0, sessions = sessionTurns_.size(); looked < sessions && !found; ++looked) {
                const ZUVNetworkStream *session = sessionTurns_.front();
                sessionTurns_.pop_front();
                auto queue = sessionWork_.find(session);
                if (queue == sessionWork_.end() || queue->second.empty()) continue;
                if (queue->second.front().ready && !*queue->second.front().ready) {
                    sessionTurns_.push_back(session);
                    continue;
                }
                item = std::move(queue->second.front());
                queue->second.pop_front();
                if (queue->second.empty()) sessionWork_.erase(queue);
                else sessionTurns_.push_back(session);
                found = true;
            }
            if (!found) {
                // Nothing ready: a prepared item posts the next run.
                sessionServePosted_ = false;
                return;
            }
        }
        item.work();
        item = {};
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= kSessionRunSeconds) break;
    }
    {
        std::lock_guard lock(sessionWorkMutex_);
        if (sessionTurns_.empty()) {
            sessionServePosted_ = false;
            return;
        }
    }
    if (!performOnScheduleThread(WorkItem::ScheduleRequest, [this] { serveSessionWork(); })) {
        std::lock_guard lock(sessionWorkMutex_);
        sessionServePosted_ = false;
    }
}

// Channel thread: serves now unless a run is already on its way.
void ZUVAutomatorChannel::wakeSessionWork() {
    {
        std::lock_guard lock(sessionWorkMutex_);
        if (std::exchange(sessionServePosted_, true)) return;
    }
    serveSessionWork();
}

void ZUVAutomatorChannel::dropSessionWork(const ZUVNetworkStream *stream) {
    std::deque<SessionWork> dropped; // released outside the lock
    std::lock_guard lock(sessionWorkMutex_);
    const auto found = sessionWork_.find(stream);
    if (found == sessionWork_.end()) return;
    dropped.swap(found->second);
    sessionWork_.erase(found);
    std::erase(sessionTurns_, stream);
}

void ZUVAutomatorChannel::handlePlaylist(const zuv::XMLNodePtr &playlist) {
    if (!playlist) return;
    zuv::XMLNodePtr document = zuv::XMLNode::element("requestUpdate");
    document->setAttribute("stripPasteAttributes", "1");
    playlist->removeFromParent();
    document->addChild(playlist);
    // A channel without users imports as the script user.
    const ZUVAutomatorUser::Ptr user = users_.empty() ? scriptUser() : users_.front();
    scheduleSendRequest(ZUVAutomatorRequest::requestWithNetService(netService(), nullptr, user, document));
}

void ZUVAutomatorChannel::writeToEngines(const std::vector<ZUVAutomatorEngine::Ptr> &engines, const std::string &text) const {
    for (const ZUVAutomatorEngine::Ptr &engine : engines) engine->sendString(text);
}
