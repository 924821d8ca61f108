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
    {
        std::lock_guard lock(sessionsMutex_);
        Session &session = sessions_[stream.get()];
        session.authorized = true;
        client = session.client;
        if (session.user) user = session.user->name();
    }
    // The log analyzer counts the logins by this line.
    ZUVCSLog("Login of user %s on channel %s", user.c_str(), name().c_str());
    // A logged-in client may send messages of any size the transport takes.
    if (const ZUVNetworkServer::Ptr server = netService()) server->admitStream(*stream);
    stream->writeString("authorized");
    if (client) client->sendAllRepositoriesToStream(*stream, *this);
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
        if (found && accepted) {
            previous = session.user;
            session.user = found;
            session.authorized = false; // a new name logs in anew
        }
    }
    // A refused session never logs in.
    if (!found || !accepted) {
        stream->writeString("notAuthorized");
        return;
    }
    if (previous) previous->setConnected(std::max(0, previous->connected() - 1));
    found->setConnected(found->connected() + 1);
    if (found->password())
        stream->writeString("passwordRequired");
    else
        authorizeStream(stream);
    if (automator_) automator_->channelUserConnected(shared_from_this(), found);
}

void ZUVAutomatorChannel::loginPassword(const ZUVNetworkStream::Ptr &stream, const std::string &digest) {
    const ZUVAutomatorUser::Ptr user = userForStream(*stream);
    const std::optional<std::string> stored = user ? user->password() : std::nullopt;
    if (stored && digestsMatch(digest, *stored))
        authorizeStream(stream);
    else
        stream->writeString("notAuthorized");
}

// ---- the commands the channel answers itself --------------------------------------------------------------

void ZUVAutomatorChannel::networkServiceNetworkStreamReceivedString(ZUVNetworkServer &server,
                                                                    const ZUVNetworkStream::Ptr &stream,
                                                                    const std::string &text) {
    if (text.starts_with("user ")) return loginUser(stream, text.substr(5));
    if (text.starts_with("password ")) return loginPassword(stream, text.substr(9));
    if (text == "requestTracks" || text == "requestFormat" || text == "requestFailoverStatus" ||
        text == "requestBlockTimecode" || text.starts_with("requestOutputFlags") ||
        text.starts_with("requestStatus") || text == "requestEvents")
        return answerCommand(stream, text);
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
        ZUVProjectTimecode::Ptr block;
        readOnScheduleThread([&] { block = project_->blockTimecode(); });
        if (block) stream->writeString("blockTime " + block->XMLRepresentation());
    } else if (text.starts_with("requestOutputFlags")) {
        stream->writeString("retRequestOutputFlags " + outputFlags());
    } else if (text.starts_with("requestStatus")) {
        // A string without a track identifier asks for no track: zero.
        const std::string identifier = text.size() > 14 ? text.substr(14) : std::string();
        std::string remaining;
        readOnScheduleThread([&] { remaining = remainingTimeOnTrack(identifier); });
        stream->writeString("retRequestStatus " + remaining);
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
        performOnScheduleThread(WorkItem::ScheduleTrackCommand, [this, text] { scheduleTrackCommand(text); });
    } else if (text.starts_with("unblockTime")) {
        if (!mayControl) return;
        for (const ZUVAutomatorEngine::Ptr &engine : engines_)
            if (isMasterOrSlaveOperatingAsMaster(*engine)) {
                ZUVCSLog("Sending track command %s to %s", text.c_str(), engine->name().c_str());
                engine->sendString(text);
            }
    } else if (text.starts_with("loadResource ")) {
        const std::string id = text.substr(13);
        performOnScheduleThread(WorkItem::ScheduleRequest, [this, id] {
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
        ZUVAutomatorRequest::Ptr request =
            ZUVAutomatorRequest::requestWithNetService(std::static_pointer_cast<ZUVNetworkServer>(server.shared_from_this()),
                                                       stream, user, text);
        performOnScheduleThread(WorkItem::ScheduleRequest, [this, request] { scheduleRequest(request); });
    }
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
