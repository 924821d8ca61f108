// The channel's client side: the client records, the commands the channel
// answers itself, and the routing of everything else to the channel thread.
// The sessions and their logins are ZUVAutomatorChannelSessions'.
#include "server/ZUVAutomator.h"
#include "server/ZUVAutomatorChannel.h"
#include "server/ZUVAutomatorValues.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVColor.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectRTNode.h"

namespace {

// Each prefix ends in a blank, so a command counts only when an argument may follow: "playtrack 3"
// matches, while a bare "playtrack" or "playtracks 3" does not and goes on as an ordinary request.
constexpr std::string_view kTrackCommands[] = {"playtrack ",  "skiptrack ", "nexttrack ",  "cuedtrack ",
                                               "starttrack ", "endtrack ",  "pausetrack ", "resumetrack "};

bool isTrackCommand(const std::string &text) {
    for (std::string_view command : kTrackCommands)
        if (text.starts_with(command)) return true;
    return false;
}

// The commands that read the channel's state: answered to a logged-in
// session, kept for a session until it logs in.
bool isReadOnlyCommand(const std::string &text) {
    // The commands compared with == must match to the last character; the two tested by prefix may
    // carry more text, such as a track identifier. Keep this list in step with answerCommand: a
    // command accepted here but without a branch there gets no reply.
    return text == "requestTracks" || text == "requestFormat" || text == "requestFailoverStatus" ||
           text == "requestBlockTimecode" || text.starts_with("requestOutputFlags") ||
           text.starts_with("requestStatus") || text == "requestEvents";
}

} // namespace

// Built once, on the first call, and then shared by every channel, so a change to this user shows
// everywhere. Rights of 1 are what handleUser asks for before it runs track commands.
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
    // Both lists are emptied first, so reading a configuration again replaces the records instead
    // of doubling them.
    clients_.clear();
    engines_.clear();
    for (const zuv::XMLNodePtr &list : root.elementsForName("clients"))
        for (const zuv::XMLNodePtr &element : list->elementsForName("client")) {
            // The type is read before the record exists because it picks the class to build: an
            // engine needs its own class, which addClient checks. Elements with a type outside the
            // three handled here are skipped.
            const std::optional<std::string> typeText =
                element->textFromSingleChildElementWithName("clientType");
            const int64_t type = typeText ? zuvautomator::integerSetting(*element, "clientType", 0) : 0;
            if (type == ZUVAutomatorClient::Borvel || type == ZUVAutomatorClient::Astrel)
                addClient(ZUVAutomatorClient::initWithXML(*element, int32_t(type)));
            else if (type == ZUVAutomatorClient::Engine)
                addClient(ZUVAutomatorEngine::initWithXML(*element, ZUVAutomatorClient::Engine));
        }
}

// Turns each old record of the two client types into a new one and appends it to clients_, leaving
// what is already there. A null list does nothing.
void ZUVAutomatorChannel::upgradeLegacyClients(std::vector<ZUVAutomatorLegacyClient::Ptr> *legacyClients) {
    if (!legacyClients) return;
    bool first = true;
    for (const ZUVAutomatorLegacyClient::Ptr &legacy : *legacyClients) {
        if (legacy->clientType != ZUVAutomatorClient::Borvel &&
            legacy->clientType != ZUVAutomatorClient::Astrel)
            continue;
        ZUVAutomatorClient::Ptr client = ZUVAutomatorClient::initWithLegacyClient(*legacy);
        std::vector<ZUVAutomatorRepository::Ptr> own;
        upgradeLegacyRepositories(legacy->videoRepositories, own, ZUVAutomatorRepository::Video, false);
        upgradeLegacyRepositories(legacy->graphicRepositories, own, ZUVAutomatorRepository::Graphic, false);
        // Only the first converted client passes true here. The flag drops after a conversion, not
        // after a skipped record: with an unsupported record followed by two supported ones, the
        // second record gets true and the third false.
        upgradeLegacyRepositories(legacy->playlistRepositories, own, ZUVAutomatorRepository::Playlist, first);
        first = false;
        for (const ZUVAutomatorRepository::Ptr &repository : own)
            client->addRepository(repository);
        // The override is switched on only when the old record brought repositories of its own; a
        // client with none keeps it off.
        client->setOverrideRepositories(!own.empty());
        clients_.push_back(client);
    }
}

// Clients and engines go into one common list, clients first. readClients sorts them apart again
// by their clientType, so the two methods must agree on the element names.
zuv::XMLNodePtr ZUVAutomatorChannel::encodeClientsToXML() const {
    zuv::XMLNodePtr list = zuv::XMLNode::element("clients");
    for (const ZUVAutomatorClient::Ptr &client : clients_)
        list->addChild(client->encodeToXML());
    for (const ZUVAutomatorEngine::Ptr &engine : engines_)
        list->addChild(engine->encodeToXML());
    return list;
}

void ZUVAutomatorChannel::addClient(const ZUVAutomatorClient::Ptr &client) {
    if (!client) return;
    const int32_t type = client->clientType();
    if (type == ZUVAutomatorClient::Borvel || type == ZUVAutomatorClient::Astrel) {
        clients_.push_back(client);
    } else if (type == ZUVAutomatorClient::Engine) {
        // The stated type alone is not enough: an object that calls itself an engine but is not of
        // the engine class is dropped, since engines_ can hold only the real class.
        auto engine = std::dynamic_pointer_cast<ZUVAutomatorEngine>(client);
        if (!engine) return;
        std::lock_guard guard(enginesMutex_);
        engines_.push_back(engine);
        // From here on the engine reports to this channel, so an engine must come in through
        // addClient and not be pushed into the list directly.
        engine->setDelegate(this);
    }
}

void ZUVAutomatorChannel::removeClient(const ZUVAutomatorClient::Ptr &client) {
    if (!client) return;
    const int32_t type = client->clientType();
    if (type == ZUVAutomatorClient::Borvel || type == ZUVAutomatorClient::Astrel) {
        std::erase(clients_, client);
    } else if (type == ZUVAutomatorClient::Engine) {
        // Tracks refer to engines by uid, not by pointer, so those references are cleared before
        // the engine goes; otherwise a track would still name an engine that is no longer in the
        // list. Both roles are tested because one engine may hold either on different tracks.
        for (const ZUVAutomatorTrack::Ptr &track : tracks_) {
            if (track->masterUID() == client->uid()) track->setMasterUID(std::nullopt);
            if (track->slaveUID() == client->uid()) track->setSlaveUID(std::nullopt);
        }
        std::lock_guard guard(enginesMutex_);
        // Compared by pointer: only this very object is removed, and another record with the same
        // uid stays.
        std::erase_if(engines_,
                      [&client](const ZUVAutomatorEngine::Ptr &engine) { return engine == client; });
    }
}

ZUVAutomatorClient::Ptr ZUVAutomatorChannel::clientForStream(const ZUVNetworkStream &stream) const {
    const std::optional<std::string> appID = stream.peerAppID();
    // A peer without an app ID equals neither name, so it ends at -1 like an unknown one and gets
    // no client.
    const int32_t type = appID == "borvel"   ? ZUVAutomatorClient::Borvel
                         : appID == "astrel" ? ZUVAutomatorClient::Astrel
                                             : -1;
    if (type < 0) return nullptr;
    // When registration is not required, all peers of one type share a single client record and
    // their address is not looked at.
    if (!onlyRegisteredClients_) return type == ZUVAutomatorClient::Borvel ? borvelClient_ : astrelClient_;
    // The socket's own peer address decides, never what the peer claims in its handshake.
    const std::optional<std::string> address = stream.peerAddress();
    // The type and the address must both fit, and the first fitting record in list order wins.
    // With no match the result is null, even if a record of the other type has that address.
    for (const ZUVAutomatorClient::Ptr &client : clients_)
        if (client->clientType() == type && client->matchesIPv4(address, std::nullopt)) return client;
    return nullptr;
}

// Adds up the users of those clients that send diagnostics, not the number of clients. With two
// registered clients of 2 and 3 users, only the first sending diagnostics, and a shared client
// with 1 user that does too, the result is 2 + 1 = 3. Engines are not counted.
uint32_t ZUVAutomatorChannel::connectedClients() const {
    uint32_t count = 0;
    auto add = [&count](const ZUVAutomatorClient::Ptr &client) {
        if (client && client->sendDiagnostics()) count += client->connectedUsers();
    };
    for (const ZUVAutomatorClient::Ptr &client : clients_)
        add(client);
    add(borvelClient_);
    add(astrelClient_);
    return count;
}

void ZUVAutomatorChannel::networkServiceNetworkStreamIsReady(ZUVNetworkServer &,
                                                             const ZUVNetworkStream::Ptr &stream) {
    sessions_.streamIsReady(stream);
}

void ZUVAutomatorChannel::networkServiceNetworkStreamWasTerminated(ZUVNetworkServer &,
                                                                   const ZUVNetworkStream::Ptr &stream) {
    sessions_.streamWasTerminated(stream);
}

void ZUVAutomatorChannel::networkServiceNetworkStreamReceivedHeartbeatAtTimecode(
    ZUVNetworkServer &, const ZUVNetworkStream::Ptr &, const ZUVProjectTimecode::Ptr &,
    const std::optional<std::string> &) {}

// ---- the commands the channel answers itself --------------------------------------------------------------

void ZUVAutomatorChannel::networkServiceNetworkStreamReceivedString(ZUVNetworkServer &server,
                                                                    const ZUVNetworkStream::Ptr &stream,
                                                                    const std::string &text) {
    // The two login commands are taken before any authorization test, since a session can't be
    // authorized without them. The rest of the line is passed on unchanged, blanks included: "user
    // desk 2" hands over "desk 2".
    if (text.starts_with("user ")) return sessions_.loginUser(stream, text.substr(5));
    if (text.starts_with("password ")) return sessions_.loginPassword(stream, text.substr(9));
    if (isReadOnlyCommand(text)) {
        if (sessions_.isStreamAuthorized(*stream)) return answerCommand(stream, text);
        // Before the login only the login is answered: a few short commands
        // wait for it, the rest is dropped.
        return sessions_.holdCommand(stream, text);
    }
    // Everything else changes something: only a logged-in session may.
    if (!sessions_.isStreamAuthorized(*stream)) return;
    // The automator is told even when the stream has no client record; it then receives a null
    // client.
    if (text == "enableDiagnostics") {
        const ZUVAutomatorClient::Ptr client = sessions_.clientOfStream(*stream);
        if (client) client->setSendDiagnostics(true);
        if (automator_) automator_->channelClientDiagnosticsStateChanged(shared_from_this(), client);
        return;
    }
    if (text == "disableDiagnostics") return;
    // Passed to the engines as it came and finished here, so it enters neither the length check
    // nor the history.
    if (text.starts_with("requestInfiniteGraphicUpdate"))
        return writeToEngines(roles_.allChannelEnginesForTrackPrefix(std::nullopt), text);
    if (text.starts_with("requestAutoHideColour ")) return setAutoHideColourFromCommand(text);
    if (text.size() > ZUVAutomatorRequest::kMaximumRequestLength) {
        // Told, not only logged: the client's wait for an answer ends. Nothing of it is kept.
        ZUVCSLog("A request of %lu bytes is longer than %lu: not taken", (unsigned long)text.size(),
                 (unsigned long)ZUVAutomatorRequest::kMaximumRequestLength);
        // The shift by 20 turns bytes into whole megabytes, rounded down: a limit of 8388608 bytes
        // would read "8 MB".
        stream->writeString(zuv::XMLDocumentString(*ZUVAutomatorRequest::warningReply(
            "Request not taken: it is longer than " +
            std::to_string(ZUVAutomatorRequest::kMaximumRequestLength >> 20) + " MB")));
        return;
    }
    const ZUVAutomatorUser::Ptr user = sessions_.userForStream(*stream);
    // Recorded before handleUser looks at the rights, so a command refused there has been passed
    // to the history as well. A session without a user is recorded with an empty uid, which
    // replayClientString turns back into no user.
    recordHistoryItem(zuv::Value(text), "user", user ? user->uid() : std::string());
    handleUser(user, text, server, stream);
}

// As the string came: from the recorded user (none when the uid is gone) on
// the channel's first client stream (none when no client is connected).
void ZUVAutomatorChannel::replayClientString(const std::string &userUID, const std::string &text) {
    // Replay enters at handleUser, past the login, the length check and the recording, so a
    // replayed command is not recorded a second time. The rights still count: with no user, track
    // commands do nothing.
    const ZUVNetworkServer::Ptr server = netService();
    if (!server) return;
    const std::vector<ZUVNetworkStream::Ptr> streams = server->streams();
    handleUser(userUID.empty() ? nullptr : userWithUID(userUID), text, *server,
               streams.empty() ? nullptr : streams.front());
}

// Some answers are written at once; those that read the project are queued as session work. A
// client may therefore get the answer to a later requestFormat before that to an earlier
// requestStatus.
void ZUVAutomatorChannel::answerCommand(const ZUVNetworkStream::Ptr &stream, const std::string &text) {
    if (text == "requestTracks") {
        zuv::XMLNodePtr root = zuv::XMLNode::element("retRequestTracks");
        // Tracks that eas_ claims are left out, so the client's list can be shorter than tracks_.
        for (const ZUVAutomatorTrack::Ptr &track : tracks_)
            if (!eas_.isEASTrack(track->identifier())) root->addChild(track->encodeToXML());
        stream->writeString(zuv::XMLDocumentString(*root));
    } else if (text == "requestFormat") {
        // Without a format the reply is still sent, with nothing after the blank, so the client is
        // not left waiting.
        stream->writeString("retRequestFormat " + format_.value_or(""));
    } else if (text == "requestFailoverStatus") {
        status_.sendFailoverStatusToStream(stream);
    } else if (text == "requestBlockTimecode") {
        // Read on the channel thread, in the session's turn.
        sessions_.queueSessionWork(stream, [this, stream] {
            if (const ZUVProjectTimecode::Ptr block = project_->blockTimecode())
                stream->writeString("blockTime " + block->XMLRepresentation());
        });
    } else if (text.starts_with("requestOutputFlags")) {
        stream->writeString("retRequestOutputFlags " + outputFlags());
    } else if (text.starts_with("requestStatus")) {
        // A string without a track identifier asks for no track: zero.
        const std::string identifier = text.size() > 14 ? text.substr(14) : std::string();
        // The identifier starts after the 14 characters of "requestStatus " with its blank:
        // "requestStatus 3" gives "3", and a bare "requestStatus" gives an empty string. It is
        // captured as a copy because text is only a reference and the work runs later.
        sessions_.queueSessionWork(stream, [this, stream, identifier] {
            stream->writeString("retRequestStatus " + remainingTimeOnTrack(identifier));
        });
    } else if (text == "requestEvents") {
        zuv::XMLNodePtr events = eventsElement();
        // With no events an empty element is sent, so the client can parse the reply the same way
        // in both cases.
        if (!events) events = zuv::XMLNode::element("events");
        stream->writeString("retRequestEvents " + events->XMLString());
    }
}

std::string ZUVAutomatorChannel::remainingTimeOnTrack(const std::string &identifier) const {
    // This untouched value is the answer in every case that yields no time: no project, no such
    // track, no start or duration, or a play already over.
    ZUVProjectTimecode remaining;
    const std::shared_ptr<ZUVProjectRTContainer> live = project_ ? project_->realTimeContainer() : nullptr;
    const ZUVProjectNode::Ptr schedule = live ? live->scheduleContainer() : nullptr;
    const ZUVProjectNode::Ptr contents = live ? live->contentsContainer() : nullptr;
    if (schedule && contents && !identifier.empty())
        for (const ZUVProjectNode::Ptr &child : schedule->childNodes()) {
            auto entry = std::dynamic_pointer_cast<ZUVProjectRTNode>(child);
            if (!entry || entry->trackIdentifier() != identifier) continue;
            // The schedule entry only names the node; its start and duration are held by the node
            // in the contents, so a second lookup by id is needed.
            const ZUVProjectNode::Ptr node = contents->findNodeWithId(entry->referenceNode());
            const ZUVProjectTimecode::Ptr start = node ? node->startTime() : nullptr;
            if (start) {
                ZUVProjectTimecode now = *ZUVProjectTimecode::now();
                // The date is removed from both times, so only the time of day is compared and a
                // start stored with another date still works.
                now.zeroDate();
                ZUVProjectTimecode from = *start;
                from.zeroDate();
                const ZUVProjectTimecode::Ptr elapsed =
                    ZUVProjectTimecode::timecodeSubtracting(from, now, true);
                const ZUVProjectTimecode::Ptr duration = node->duration();
                // For a start at 10:00:00, a duration of 30 seconds and a current time of
                // 10:00:12, elapsed is 12 seconds and 18 remain. From 30 seconds on the test fails
                // and the default is kept, so the subtraction never runs past the end.
                if (duration && elapsed->ticks() < duration->ticks())
                    remaining = *ZUVProjectTimecode::timecodeSubtracting(*elapsed, *duration, true);
            }
            // Only the first entry of the track counts, even when it gave no time; later entries
            // are not tried.
            break;
        }
    return remaining.description();
}

void ZUVAutomatorChannel::setAutoHideColourFromCommand(const std::string &text) {
    const std::string arguments = text.substr(std::string_view("requestAutoHideColour ").size());
    std::vector<std::string> words;
    // Splits at each single blank and keeps empty words. "a 2" gives two words, while "a  2" with
    // two blanks gives three and is refused by the count below.
    for (size_t start = 0;;) {
        const size_t blank = arguments.find(' ', start);
        words.push_back(
            arguments.substr(start, blank == std::string::npos ? std::string::npos : blank - start));
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    if (words.size() != 2) return;
    std::optional<zuv::Color> colour = zuv::colorWithString(words[0]);
    // The clear colour means no auto-hide colour, so it is stored as an empty value. A string that
    // yields no colour ends up the same way and removes the setting.
    if (colour && *colour == zuv::Color::clear()) colour.reset();
    bool changed = false;
    for (const ZUVAutomatorTrack::Ptr &track : tracks_) {
        if (track->identifier() != words[1]) continue;
        track->setAutoHideColour(colour);
        // The track record changes at once, the project later on the schedule thread. The work
        // takes its own copies, so it acts on the project that was current when the command came,
        // even if project_ is replaced before it runs.
        performOnScheduleThread(WorkItem::ScheduleRequest,
                                [project = project_, colour, identifier = words[1]] {
                                    project->setAutoHideColourForTrack(colour, identifier);
                                });
        changed = true;
    }
    // Saved once after the loop, and not at all when the identifier matched no track.
    if (changed) saveConfig();
}

// ---- routing
// ------------------------------------------------------------------------------------------------

void ZUVAutomatorChannel::handleUser(const ZUVAutomatorUser::Ptr &user, const std::string &text,
                                     ZUVNetworkServer &server, const ZUVNetworkStream::Ptr &stream) {
    // The rights are tested here and not by the callers, because replayed commands arrive on this
    // path too. A null user may not control.
    const bool mayControl = user && user->rights() == 1;
    if (isTrackCommand(text)) {
        if (!mayControl) return;
        ZUVCSLog("Scheduling track command %s", text.c_str());
        sessions_.queueSessionWork(stream, [this, text] { scheduleTrackCommand(text); });
    } else if (text.starts_with("unblockTime")) {
        if (!mayControl) return;
        // Goes only to engines that act as master at this moment, including a slave that has taken
        // over, and is sent directly instead of being queued.
        for (const ZUVAutomatorEngine::Ptr &engine : engines_)
            if (roles_.isMasterOrSlaveOperatingAsMaster(*engine)) {
                ZUVCSLog("Sending track command %s to %s", text.c_str(), engine->name().c_str());
                engine->sendString(text);
            }
    } else if (text.starts_with("loadResource ")) {
        const std::string id = text.substr(13);
        sessions_.queueSessionWork(stream, [this, id] {
            const std::shared_ptr<ZUVProjectRTContainer> live = project_->realTimeContainer();
            const ZUVProjectNode::Ptr contents = live ? live->contentsContainer() : nullptr;
            const ZUVProjectNode::Ptr node = contents ? contents->findNodeWithId(id) : nullptr;
            const auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(node);
            // One test covers several cases, since casting a null pointer gives null: no live
            // container, an unknown id, and a node that is not a play.
            if (!play) return;
            zuv::XMLNodePtr document = zuv::XMLNode::element("loadResources");
            document->addChild(node->encodeToXML());
            // The play's own track prefix chooses the engines, so those that don't serve it are
            // not asked to load its resources.
            for (const ZUVAutomatorEngine::Ptr &engine :
                 roles_.allChannelEnginesForTrackPrefix(play->resourceTrackPrefix()))
                engine->sendXML(*document);
        });
    } else if (text.starts_with("visibleTracks ")) {
        // The numbers 14 here and 11 below are the lengths of the prefixes with their blank, where
        // the index list begins. Change a prefix and its number together.
        setTracksFromIndexVisible(text, 14, true);
    } else if (text.starts_with("hideTracks ")) {
        setTracksFromIndexVisible(text, 11, false);
    } else if (text.starts_with("<requestPulseInputPort")) {
        writeToEngines(roles_.allChannelEnginesForTrackPrefix(std::nullopt), text);
    } else {
        // Parsed on a thread of its own (a long request takes a while), then
        // handled on the channel thread in the session's turn.
        auto service = std::static_pointer_cast<ZUVNetworkServer>(server.shared_from_this());
        // A shared slot joins the two steps: the parser fills it and the later step reads it. Each
        // lambda holds its own copy of what it captures, so a plain request pointer would still be
        // empty in the second step.
        auto request = std::make_shared<ZUVAutomatorRequest::Ptr>();
        sessions_.queueSessionWork(
            stream, [this, request] { scheduleRequest(*request); },
            [request, service, stream, user, text] {
                *request = ZUVAutomatorRequest::requestWithNetService(service, stream, user, text);
            });
    }
}

void ZUVAutomatorChannel::handlePlaylist(const zuv::XMLNodePtr &playlist) {
    if (!playlist) return;
    zuv::XMLNodePtr document = zuv::XMLNode::element("requestUpdate");
    document->setAttribute("stripPasteAttributes", "1");
    // The node is taken out of the caller's tree before it is placed in the new document, so the
    // caller's document no longer contains the playlist afterwards.
    playlist->removeFromParent();
    document->addChild(playlist);
    // A channel without users imports as the script user.
    const ZUVAutomatorUser::Ptr user = users_.empty() ? scriptUser() : users_.front();
    // There is no client stream behind this import, so the request gets a null one and is
    // scheduled directly, without a session's queue. The XML is handed over as a tree and needs no
    // parsing.
    scheduleSendRequest(ZUVAutomatorRequest::requestWithNetService(netService(), nullptr, user, document));
}

void ZUVAutomatorChannel::writeToEngines(const std::vector<ZUVAutomatorEngine::Ptr> &engines,
                                         const std::string &text) const {
    for (const ZUVAutomatorEngine::Ptr &engine : engines)
        engine->sendString(text);
}

void ZUVAutomatorChannel::writeStringToClients(const std::string &text) {
    // Without a network service the text is dropped and not kept for later.
    if (const ZUVNetworkServer::Ptr service = netService()) service->writeString(text);
}
