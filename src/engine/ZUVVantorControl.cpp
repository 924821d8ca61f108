#include "engine/ZUVVantorControl.h"

#include "core/cs/ZUVCSLog.h"
#include "engine/ZUVVantor.h"
#include "model/ZUVProjectResource.h"
#include "network/ZUVChannelSecret.h"
#include "platform/base/RunLoop.h"
#include "platform/base/ZUVBundle.h"
#include "platform/base/ZUVStringHelpers.h"
#include "platform/base/ZUVXMLDocument.h"
#include "preview/ZUVVideoController.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <sstream>

namespace {

// The numeric text of an address; an IPv4 address mapped into IPv6 reads as IPv4.
std::string numericAddress(const sockaddr_storage &peer) {
    char text[INET6_ADDRSTRLEN] = "";
    if (peer.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(peer).sin_addr, text, sizeof text);
    } else if (peer.ss_family == AF_INET6) {
        const in6_addr &address = reinterpret_cast<const sockaddr_in6 &>(peer).sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&address))
            inet_ntop(AF_INET, &address.s6_addr[12], text, sizeof text);
        else
            inet_ntop(AF_INET6, &address, text, sizeof text);
    }
    return text;
}

// "a,b" as numeric addresses in the form numericAddress gives; others are dropped with a log line.
bool isLoopbackAddress(const std::string &numeric) {
    in_addr four{};
    if (inet_pton(AF_INET, numeric.c_str(), &four) == 1) return (ntohl(four.s_addr) >> 24) == 127;
    return numeric == "::1";
}

// The secrets a channel server may prove: the one in the file the setting
// names, else those of this user's channel bundles. Without any, no peer is
// served, which the log says once.
std::vector<ZUVChannelSecret::Secret> channelSecrets(const std::string &file) {
    static std::atomic<bool> noneLogged{false};
    std::vector<ZUVChannelSecret::Secret> secrets;
    std::string error;
    if (file.empty()) {
        secrets = ZUVChannelSecret::localChannelSecrets();
        error = "no channel bundle in " + ZUVChannelSecret::channelsFolder() + " has one, and " +
                ZUVVantor::kChannelSecretKey + " names no file";
    } else if (std::optional<ZUVChannelSecret::Secret> secret =
                   ZUVChannelSecret::readSecretFile(file, &error)) {
        secrets.push_back(*secret);
    }
    if (secrets.empty() && !noneLogged.exchange(true))
        ZUVCSLogLevel(kZUVLogError, "No channel secret to check the channel server's proof against (%s): no channel "
                      "server is served", error.c_str());
    if (!secrets.empty()) noneLogged = false;
    return secrets;
}

std::vector<std::string> parseAddresses(const std::string &list) {
    std::vector<std::string> addresses;
    std::istringstream items(list);
    for (std::string item; std::getline(items, item, ',');) {
        item = std::string(zuv::trimmed(item, zuv::kBlanks));
        sockaddr_storage address{};
        if (inet_pton(AF_INET, item.c_str(), &reinterpret_cast<sockaddr_in &>(address).sin_addr) == 1) {
            address.ss_family = AF_INET;
        } else if (inet_pton(AF_INET6, item.c_str(), &reinterpret_cast<sockaddr_in6 &>(address).sin6_addr) == 1) {
            address.ss_family = AF_INET6;
        } else {
            if (!item.empty()) ZUVCSLogLevel(kZUVLogWarning, "Ignoring allowed server address \"%s\"", item.c_str());
            continue;
        }
        addresses.push_back(numericAddress(address));
    }
    return addresses;
}

// The items of a comma list; a comma at its end closes the last item, and an
// empty list has none.
std::vector<std::string> splitList(const std::string &text) {
    std::vector<std::string> items = zuv::split(text, ',');
    if (items.back().empty()) items.pop_back();
    return items;
}

// A flag as the channel server writes it: true when the first character after
// blanks, a sign and leading zeros is Y, y, T, t or a digit 1 to 9.
bool booleanValue(const std::string &text) {
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) return false;
    if (text[i] == '+' || text[i] == '-') ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    const char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// An XML document begins with "<" (after white space); anything else is a plain command.
bool looksLikeXML(const std::string &text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    return first != std::string::npos && text[first] == '<';
}

// The argument of a command line from its offset in the text after the
// keyword; none (logged with the line) when the line is shorter.
std::optional<std::string> argumentAt(const std::string &argument, size_t offset, const std::string &line) {
    if (argument.size() < offset) {
        ZUVCSLog("Ignoring command without its argument: %.64s", line.c_str());
        return std::nullopt;
    }
    return argument.substr(offset);
}

} // namespace

ZUVVantorControl::ZUVVantorControl(ZUVVantor &engine) : engine_(engine) {
    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    // The control-protocol server, bound to the configured address and serving
    // only the configured channel servers (by the socket's peer address).
    netService_ = ZUVNetworkServer::serverWithName("", uint16_t(engine_.preferences().tcpPort()));
    netService_->setDelegate(this);
    allowedServers_ =
        parseAddresses(defaults.string(ZUVVantor::kAllowedServersKey, ZUVVantor::kDefaultAllowedServers));
    // Without a bind address an engine that serves only local channel servers
    // listens on loopback alone; one that serves others, on every interface.
    std::string bindAddress = defaults.string(ZUVVantor::kBindAddressKey);
    if (bindAddress.empty() && !allowedServers_.empty() &&
        std::all_of(allowedServers_.begin(), allowedServers_.end(), isLoopbackAddress))
        bindAddress = "localhost";
    netService_->setListenAddress(bindAddress);
    // A channel server holds one connection to its engine (a few across a
    // failover); more than these are refused as they come. A peer is heard
    // only once it proved its channel's secret, which it must do within the
    // deadline and in a short message.
    ZUVNetworkServer::AdmissionLimits connections;
    connections.streams = ZUVVantor::kControlConnectionLimit;
    connections.pendingStreams = ZUVVantor::kControlConnectionLimit;
    connections.messageLength = ZUVVantor::kControlProofMessageLength;
    connections.deadline = ZUVVantor::kControlProofSeconds;
    netService_->setAdmissionLimits(connections);
    ZUVChannelSecret::requireProof(*netService_, [file = defaults.string(ZUVVantor::kChannelSecretKey)] {
        return channelSecrets(file);
    });
    netService_->setPeerFilter([this](const sockaddr_storage &peer, socklen_t length) {
        if (isAllowedServerAddress(peer, length)) return true;
        ZUVCSLogLevel(kZUVLogWarning, "Closing the connection from %s: not an allowed server address",
                      numericAddress(peer).c_str());
        return false;
    });
}

ZUVVantorControl::~ZUVVantorControl() {
    releaseNetworkService();
}

void ZUVVantorControl::stopNetworkService() {
    if (netService_) netService_->stop();
}

void ZUVVantorControl::releaseNetworkService() {
    if (netService_) {
        netService_->setDelegate(nullptr);
        netService_.reset();
    }
}

long ZUVVantorControl::integerValue(const std::string &text) {
    return std::strtol(text.c_str(), nullptr, 10);
}

bool ZUVVantorControl::startNetworkService(std::string *error) {
    ZUVNetworkError failure;
    if (netService_ && netService_->start(&failure)) {
        ZUVCSLog("Listening for the channel server on port %u", unsigned(netService_->port()));
        return true;
    }
    if (error) *error = failure.domain + " " + std::to_string(failure.code);
    return false;
}

bool ZUVVantorControl::isAllowedServerAddress(const sockaddr_storage &peer, socklen_t) const {
    const std::string address = numericAddress(peer);
    for (const std::string &allowed : allowedServers_)
        if (allowed == address) return true;
    return false;
}

void ZUVVantorControl::networkServiceNetworkStreamReceivedString(ZUVNetworkServer &,
                                                                 const ZUVNetworkStream::Ptr &stream,
                                                                 const std::string &text) {
    handleCommand(stream, text);
}

void ZUVVantorControl::readDecodeStrategies(const std::string &document) {
    std::string error;
    // The blank after the keyword is leading white space of the document.
    const size_t start = std::min(document.find_first_not_of(" \t\r\n"), document.size());
    zuv::XMLNodePtr root = zuv::parseXML(std::string_view(document).substr(start), &error);
    if (!root) {
        ZUVCSLog("Error reading decode strategies %s (%s)", document.c_str(), error.c_str());
        return;
    }
    zuv::Value::Array strategies;
    for (const zuv::XMLNodePtr &codec : root->elementsForName("codec")) {
        auto attribute = [&](const char *name) {
            const std::string *value = codec->attribute(name);
            return value ? *value : std::string();
        };
        zuv::Value::Dictionary strategy;
        strategy["fourcc"] = int64_t(integerValue(attribute("fourcc")));
        strategy["name"] = attribute("name");
        strategy["strategy"] = int64_t(integerValue(attribute("strategy")));
        strategies.emplace_back(std::move(strategy));
    }
    ZUVVideoController::setDecodeStrategies(std::move(strategies));
}

void ZUVVantorControl::createTracks(const std::string &list) {
    std::lock_guard<std::mutex> lock(engine_.tracksMutex_);
    for (const std::string &item : splitList(list)) {
        if (item.size() < 2) {
            ZUVCSLog("Ignoring track item \"%s\"", item.c_str());
            continue;
        }
        auto track = ZUVVantorTrack::engineTrackWithIdentifier(item.substr(0, 2), &engine_);
        track->setVisible(booleanValue(item.substr(2)));
        if (track->isVideoTrack()) {
            engine_.hasVideoTracks_ = true;
            engine_.backgroundAlpha_ = 1.0f;
        }
        engine_.tracks_.push_back(track);
    }
}

void ZUVVantorControl::setTracksVisible(const std::string &list, bool visible) {
    std::lock_guard<std::mutex> lock(engine_.tracksMutex_);
    for (const std::string &identifier : splitList(list))
        for (const auto &track : engine_.tracks_)
            if (track->identifier() == identifier) {
                track->setVisible(visible);
                break;
            }
}

// The channel server's commands: each keyword (with the blank before its
// argument where it takes one) and what the engine does with the text after
// it. The first keyword the line begins with (or, for a whole command, is) wins.
struct ZUVVantorControl::Command {
    std::string_view keyword;
    bool whole; // the line is the keyword alone
    void (*run)(ZUVVantor &engine, const ZUVNetworkStream::Ptr &stream, const std::string &argument,
                const std::string &line);
};

namespace {

void reply(const ZUVNetworkStream::Ptr &stream, const std::string &answer) {
    if (stream) stream->writeString(answer);
}

} // namespace

std::span<const ZUVVantorControl::Command> ZUVVantorControl::commands() {
    using Stream = ZUVNetworkStream::Ptr;
    using Text = const std::string &;
    const auto queueTrackEvent = [](ZUVVantor &engine, const Stream &, Text, Text line) {
        engine.queueTrackEvent(line);
    };
    static const Command table[] = {
        {"play", true,
         [](ZUVVantor &engine, const Stream &stream, Text, Text) {
             if (!engine.configured_) return;
             engine.setRenderMode(ZUVVantor::kModePlay);
             reply(stream, "ackPlay");
         }},
        {"retRequestFormat ", false,
         [](ZUVVantor &engine, const Stream &stream, Text argument, Text) {
             if (const auto failure = engine.configureWithArguments(splitList(argument))) {
                 reply(stream, "nackConfig " + *failure);
             } else if (stream) {
                 const std::string record = engine.configurationRecord();
                 stream->writeBinaryData(std::vector<uint8_t>(record.begin(), record.end()), "configuration", false);
             }
         }},
        // " <track identifier> <document>"; a document that does not parse
        // reaches the tracks as none.
        {"requestInfiniteGraphicUpdate", false,
         [](ZUVVantor &engine, const Stream &, Text argument, Text line) {
             const std::optional<std::string> document = argumentAt(argument, 4, line);
             if (!document) return;
             const zuv::XMLNodePtr root = zuv::parseXML(*document);
             const std::string identifier = argument.substr(1, 2);
             for (const auto &track : engine.tracks())
                 if (track->identifier() == identifier) track->updatedInfiniteAttribute(root);
         }},
        // The blank after the keyword leads the document (as its log shows it).
        {"decodeStrategies ", false,
         [](ZUVVantor &engine, const Stream &, Text argument, Text) {
             engine.control_->readDecodeStrategies(" " + argument);
         }},
        {"asRunLog ", false,
         [](ZUVVantor &engine, const Stream &, Text argument, Text) {
             engine.status().configureAsRunLog(argument);
         }},
        {"streamingOutput ", false,
         [](ZUVVantor &engine, const Stream &, Text argument, Text) {
             engine.startStreamingOutput(argument);
         }},
        // "<track identifier> <path>"; without a path the track's graphic goes.
        {"infiniteTrack ", false,
         [](ZUVVantor &engine, const Stream &, Text argument, Text) {
             engine.schedule().loadInfiniteGraphic(argument.substr(0, 2),
                                                   argument.size() < 4 ? std::nullopt
                                                                       : std::optional(argument.substr(3)));
         }},
        {"events ", false,
         [](ZUVVantor &engine, const Stream &, Text argument, Text) { engine.loadEventScripts(argument); }},
        {"channel ", false,
         [](ZUVVantor &engine, const Stream &stream, Text name, Text) {
             if (!engine.control_->channelName_.empty() && engine.control_->channelName_ != name) {
                 reply(stream, "nackChannel" + name);
                 return;
             }
             engine.control_->channelName_ = name;
             if (engine.delegate_) engine.delegate_->onChannelNameChanged(name);
             reply(stream, "ackChannel");
         }},
        {"tracks ", false,
         [](ZUVVantor &engine, const Stream &stream, Text list, Text) {
             if (!engine.configured_) return;
             bool empty;
             {
                 std::lock_guard<std::mutex> lock(engine.tracksMutex_);
                 empty = engine.tracks_.empty();
             }
             if (empty && !engine.control_->channelName_.empty()) engine.control_->createTracks(list);
             reply(stream, "ackTracks");
         }},
        {"visibleTracks ", false,
         [](ZUVVantor &engine, const Stream &, Text list, Text) {
             engine.control_->setTracksVisible(list, true);
         }},
        {"hideTracks ", false,
         [](ZUVVantor &engine, const Stream &, Text list, Text) {
             engine.control_->setTracksVisible(list, false);
         }},
        {"playtrack ", false, queueTrackEvent},
        {"skiptrack ", false, queueTrackEvent},
        {"nexttrack ", false, queueTrackEvent},
        {"cuedtrack ", false, queueTrackEvent},
        {"starttrack ", false, queueTrackEvent},
        {"endtrack ", false, queueTrackEvent},
        {"pausetrack ", false, queueTrackEvent},
        {"resumetrack ", false, queueTrackEvent},
        {"unblockTime", false, queueTrackEvent},
        {"transparentBackground", true,
         [](ZUVVantor &engine, const Stream &, Text, Text) { engine.switchToLiveMode_ = true; }},
        {"liveChannel", true,
         [](ZUVVantor &engine, const Stream &, Text, Text) { engine.setDisableRenderGuard(); }},
        // " <block node>"
        {"blockTime", false,
         [](ZUVVantor &engine, const Stream &, Text argument, Text line) {
             engine.queueTrackEvent(line);
             ZUVCSLog("Blocking time at %s", argument.size() > 1 ? argument.c_str() + 1 : "");
         }},
        {"unblockedTime", false,
         [](ZUVVantor &engine, const Stream &, Text, Text) {
             for (const auto &track : engine.tracks())
                 track->setBlockTimecode(nullptr);
             ZUVCSLog("Unblocked time");
         }},
        // " <frames>"
        {"timeOffset", false,
         [](ZUVVantor &engine, const Stream &, Text argument, Text line) {
             const auto frames = argumentAt(argument, 1, line);
             if (!frames || !engine.masterClock_) return;
             engine.masterClock_->setFrameOffset(int32_t(integerValue(*frames)));
             if (engine.delegate_)
                 engine.delegate_->onMasterTimecodeOffsetChanged(engine.masterClock_->frameOffset());
         }},
        {"resync ", false,
         [](ZUVVantor &engine, const Stream &, Text argument, Text) {
             const std::vector<std::string> values = splitList(argument);
             engine.preferences_->setSynchronizeTimecode(!values.empty() && booleanValue(values[0]));
             engine.preferences_->setMaximumResyncFrames(values.size() > 1 ? int32_t(integerValue(values[1])) : 0);
         }},
        {"restart ", false,
         [](ZUVVantor &engine, const Stream &, Text port, Text) {
             zuv::UserDefaults::standard().set("tcpPort", int64_t(integerValue(port)));
             zuv::UserDefaults::standard().synchronize();
             if (engine.delegate_) engine.delegate_->requestTerminateWithRestart(true);
         }},
        {"quit", true,
         [](ZUVVantor &engine, const Stream &, Text, Text) {
             if (engine.delegate_) engine.delegate_->requestTerminateWithRestart(false);
         }},
        {"enablediagnostics ", false,
         [](ZUVVantor &engine, const Stream &, Text argument, Text) {
             const std::vector<std::string> values = splitList(argument);
             engine.diagnostics().enableDiagnostics(values.empty() ? 0 : integerValue(values[0]),
                                                    values.size() > 1 ? integerValue(values[1]) : 0);
         }},
        {"resetdiagnostics", true,
         [](ZUVVantor &engine, const Stream &, Text, Text) { engine.status().resetDiagnostics(); }},
        {"defaultGapMovie ", false,
         [](ZUVVantor &engine, const Stream &, Text document, Text) {
             std::string error;
             zuv::XMLNodePtr element = zuv::parseXML(document, &error);
             if (!element) ZUVCSLog("Error reading default gap movie (%s)", error.c_str());
             for (const auto &track : engine.tracks())
                 if (track->identifier() == "v0") track->setDefaultElement(element);
         }},
    };
    return table;
}

void ZUVVantorControl::handleCommand(const ZUVNetworkStream::Ptr &stream, const std::string &text) {
    for (const Command &command : commands())
        if (command.whole ? text == command.keyword : text.starts_with(command.keyword)) {
            command.run(engine_, stream, text.substr(command.keyword.size()), text);
            return;
        }
    switch (ZUVProjectResource::applyRepositoryCommand(text)) {
    case ZUVProjectResource::RepositoryCommand::Reset:
        if (auto bundle = zuv::Bundle::main()) ZUVProjectResource::addWorkflowRepository(bundle->resourcePath());
        return;
    case ZUVProjectResource::RepositoryCommand::Added:
        return;
    case ZUVProjectResource::RepositoryCommand::None:
        break;
    }
    // Anything else is a schedule update.
    if (engine_.disableScheduleUpdates()) return;
    reply(stream, "ackPlaylist");
    if (!looksLikeXML(text)) {
        // The channel server's lines for its clients ("format", "channelConnected",
        // "playlistRepository") come here too: the engine has no use for them.
        ZUVCSLogLevel(kZUVLogDebug, "Ignored command %.64s", text.c_str());
        return;
    }
    std::string error;
    if (zuv::XMLNodePtr document = zuv::parseXML(text, &error))
        engine_.scheduleUpdate(document, std::nullopt);
    else
        ZUVCSLogLevel(kZUVLogError, "Error reading schedule update (%s)", error.c_str());
}

// ---- as-run log and health -------------------------------------------------------------------

void ZUVVantorControl::networkServiceNetworkStreamIsReady(ZUVNetworkServer &, const ZUVNetworkStream::Ptr &) {
    if (engine_.diagnostics().connectionIsReady(ZUVAbsoluteTimeGetCurrent(),
                                                engine_.preferences().restartEngineReconnects()))
        engine_.restart();
}
