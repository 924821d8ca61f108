// The channel's engines: their roles on the tracks, the configuration list
// and output flags they and the clients are sent, and the road of each
// engine from connect to play.
#include "ZUVAutomator.h"
#include "ZUVAutomatorChannel.h"
#include "ZUVCSLog.h"
#include "ZUVProjectFormat.h"

#include <cstdio>

namespace {

// Reserved positions of the configuration list and the output flags that no reader uses.
constexpr const char *kReservedFlag = "F";
constexpr int kReservedNumber = 0;

const char *letter(bool flag) { return flag ? "T" : "F"; }

struct FormatCodes {
    uint32_t rate = 8, aspect = 1, interlace = 0;
};

FormatCodes codesForFormat(const std::string &format) {
    FormatCodes codes;
    ZUVProjectFormat::getFrameRate(&codes.rate, &codes.aspect, &codes.interlace, format);
    return codes;
}

} // namespace

// ---- roles ----------------------------------------------------------------------------------------------

ZUVAutomatorEngine::Ptr ZUVAutomatorChannel::engineWithUID(const std::optional<std::string> &uid) const {
    if (!uid) return nullptr;
    for (const ZUVAutomatorEngine::Ptr &engine : engines_)
        if (engine->uid() == *uid) return engine;
    return nullptr;
}

bool ZUVAutomatorChannel::isMasterEngine(const ZUVAutomatorEngine &engine) const {
    for (const ZUVAutomatorTrack::Ptr &track : tracks_)
        if (track->masterUID() == engine.uid()) return true;
    return false;
}

bool ZUVAutomatorChannel::isSlaveEngine(const ZUVAutomatorEngine &engine) const {
    for (const ZUVAutomatorTrack::Ptr &track : tracks_)
        if (track->slaveUID() == engine.uid()) return true;
    return false;
}

bool ZUVAutomatorChannel::isChannelEngine(const ZUVAutomatorEngine &engine) const {
    for (const ZUVAutomatorEngine::Ptr &candidate : engines_)
        if (candidate.get() == &engine) return true;
    return false;
}

bool ZUVAutomatorChannel::isSlaveOperatingAsMaster(const ZUVAutomatorEngine &engine) const {
    for (const ZUVAutomatorTrack::Ptr &track : tracks_) {
        if (track->slaveUID() != engine.uid()) continue;
        const ZUVAutomatorEngine::Ptr master = engineWithUID(track->masterUID());
        if (master && master->status() != ZUVAutomatorEngine::Playing) return true;
    }
    return false;
}

bool ZUVAutomatorChannel::isMasterOrSlaveOperatingAsMaster(const ZUVAutomatorEngine &engine) const {
    return isMasterEngine(engine) || isSlaveOperatingAsMaster(engine);
}

bool ZUVAutomatorChannel::isMasterOrSlaveOperatingAsMasterEngineOnTrack(const ZUVAutomatorEngine &engine,
                                                                        const ZUVAutomatorTrack::Ptr &track) const {
    if (!track) return false;
    if (track->masterUID() == engine.uid()) return true;
    if (track->slaveUID() != engine.uid()) return false;
    const ZUVAutomatorEngine::Ptr master = engineWithUID(track->masterUID());
    return master && master->status() != ZUVAutomatorEngine::Playing;
}

bool ZUVAutomatorChannel::isEngineAssignedToTrack(const ZUVAutomatorEngine &engine, const std::string &prefix) const {
    for (const ZUVAutomatorTrack::Ptr &track : tracks_)
        if (track->identifier().rfind(prefix, 0) == 0 &&
            (track->masterUID() == engine.uid() || track->slaveUID() == engine.uid()))
            return true;
    return false;
}

std::vector<std::string> ZUVAutomatorChannel::tracksForAutomatorEngine(const ZUVAutomatorEngine &engine) const {
    std::vector<std::string> identifiers;
    for (auto track = tracks_.rbegin(); track != tracks_.rend(); ++track)
        if ((*track)->masterUID() == engine.uid() || (*track)->slaveUID() == engine.uid())
            identifiers.push_back((*track)->identifier());
    return identifiers;
}

std::vector<ZUVAutomatorEngine::Ptr> ZUVAutomatorChannel::allChannelEnginesForTrackPrefix(
    const std::optional<std::string> &prefix) const {
    std::vector<ZUVAutomatorEngine::Ptr> found;
    auto add = [&found](const ZUVAutomatorEngine::Ptr &engine) {
        if (engine && std::find(found.begin(), found.end(), engine) == found.end()) found.push_back(engine);
    };
    for (const ZUVAutomatorTrack::Ptr &track : tracks_) {
        if (prefix && track->identifier().rfind(*prefix, 0) != 0) continue;
        add(engineWithUID(track->masterUID()));
        const ZUVAutomatorEngine::Ptr slave = engineWithUID(track->slaveUID());
        if (slave && (redundancyMode_ == 1 || slave->status() == ZUVAutomatorEngine::Playing)) add(slave);
    }
    return found;
}

// ---- configuration list and output flags -------------------------------------------------------------------

std::string ZUVAutomatorChannel::formatList(const ZUVAutomatorClient &client) const {
    const std::string format = format_.value_or("");
    const FormatCodes codes = codesForFormat(format);
    char text[1024];
    std::snprintf(text, sizeof text, "retRequestFormat %s,%i,%i,%i,%i,%i,%i,%s,%i,%s,%i,%i,%i,%i,%s,%s,%i,%i,%i",
                  format.c_str(), int(codes.rate), int(codes.interlace), aspectRatio16to9in16to9_, aspectRatio4to3in16to9_,
                  aspectRatio4to3in4to3_, aspectRatio16to9in4to3_, letter(codes.aspect == 2), antiAliasedRendering_,
                  letter(interlacedAwareScaling_), liveInputConfiguration_, liveInputIndex_, smpteColorCorrection_,
                  graphicEngine_, letter(lowLatencyPlayout_), kReservedFlag, kReservedNumber, restartEngineReconnects_,
                  restartEngineMasterDrift_);
    return text + client.formatOptions();
}

void ZUVAutomatorChannel::sendFormatToClient(const ZUVAutomatorClient &client) const {
    if (const ZUVNetworkClient::Ptr stream = client.networkClient()) stream->writeString(formatList(client));
}

std::string ZUVAutomatorChannel::outputFlags() const {
    const FormatCodes codes = codesForFormat(format_.value_or(""));
    auto digit = [](int32_t value) { return char('0' + value); };
    std::string flags;
    flags += '1';
    flags += digit(int32_t(codes.interlace));
    flags += codes.aspect == 2 ? '1' : '0';
    flags += digit(aspectRatio4to3in16to9_);
    flags += digit(aspectRatio4to3in4to3_);
    flags += digit(aspectRatio16to9in4to3_);
    flags += digit(aspectRatio16to9in16to9_);
    flags += resyncEngines_ ? '1' : '0';
    flags += graphicEngine_ == 1 ? '1' : '0';
    flags += '1';
    return flags + std::to_string(codes.rate) + std::to_string(kReservedNumber);
}

zuv::XMLNodePtr ZUVAutomatorChannel::eventsElement() const {
    if (!events_) return nullptr;
    zuv::XMLNodePtr events = zuv::XMLNode::element("events");
    for (const zuv::XMLNodePtr &event : events_->children())
        if (event->isElement()) events->addChild(event->copy());
    return events->children().empty() ? nullptr : events;
}

zuv::XMLNodePtr ZUVAutomatorChannel::asRunLogElement() const {
    return asRunLog_ ? asRunLog_->copy() : zuv::XMLNode::element("asRunLog");
}

zuv::XMLNodePtr ZUVAutomatorChannel::defaultGapMovieNode() const {
    if (!defaultGapMovie_) return nullptr;
    for (const zuv::XMLNodePtr &child : defaultGapMovie_->children())
        if (child->isElement()) return child;
    return nullptr;
}

// ---- from connect to play ----------------------------------------------------------------------------------

void ZUVAutomatorChannel::startEngines() {
    for (const ZUVAutomatorEngine::Ptr &engine : allChannelEnginesForTrackPrefix(std::nullopt))
        if (engine->status() == ZUVAutomatorEngine::Disconnected) engine->start();
}

void ZUVAutomatorChannel::stopEngines() {
    for (const ZUVAutomatorEngine::Ptr &engine : engines_) {
        engine->disableDiagnostics();
        engine->setDelegate(nullptr);
        engine->cleanUp();
    }
}

void ZUVAutomatorChannel::automatorEngineStatusChanged(ZUVAutomatorEngine &engine) {
    const int32_t status = engine.status();
    ZUVCSLog("Engine %s status changed to %lu", engine.description().c_str(), (unsigned long)status);
    auto pointer = std::static_pointer_cast<ZUVAutomatorEngine>(engine.shared_from_this());
    switch (status) {
    case ZUVAutomatorEngine::Disconnected: {
        if (!tracks_.empty() && isMasterOrSlaveOperatingAsMasterEngineOnTrack(engine, tracks_.back()) && netService_) {
            zuv::XMLNodePtr lost = zuv::XMLNode::element("engineLost", engine.name());
            netService_->writeString(zuv::XMLDocumentString(*lost));
        }
        const bool master = isMasterEngine(engine);
        if (master && redundancyMode_ == 2)
            for (const ZUVAutomatorTrack::Ptr &track : tracks_)
                if (track->masterUID() == engine.uid())
                    if (const ZUVAutomatorEngine::Ptr slave = engineWithUID(track->slaveUID())) slave->start();
        if (master && mode_ == 3) setMode(0);
        break;
    }
    case ZUVAutomatorEngine::Ready:
        engine.reserveForChannel(name());
        break;
    case ZUVAutomatorEngine::ChannelAccepted:
        engine.configureForChannel(*this, tracks_);
        break;
    case ZUVAutomatorEngine::TracksAccepted:
        engine.sendString("play");
        break;
    case ZUVAutomatorEngine::Playing:
        if (mode_ == 3)
            performOnScheduleThread(WorkItem::ScheduleResend, [this, pointer] { scheduleResendToEngine(pointer); });
        else
            setMode(3);
        if (channelType_ == 1) engine.sendString("liveChannel");
        break;
    default:
        break;
    }
    if (automator_) automator_->channelEngineStatusChanged(shared_from_this(), pointer);
}

void ZUVAutomatorChannel::automatorEngineReceivedBinaryData(ZUVAutomatorEngine &engine, const std::vector<uint8_t> &data,
                                                            const std::string &contentType) {
    auto pointer = std::static_pointer_cast<ZUVAutomatorEngine>(engine.shared_from_this());
    if (automator_) automator_->channelEngineReceivedBinaryData(shared_from_this(), pointer, data, contentType);
    if (contentType == "configuration") saveConfig();
    if (!netService_) return;
    for (const ZUVNetworkStream::Ptr &stream : netService_->streams()) {
        ZUVAutomatorClient::Ptr client;
        {
            std::lock_guard lock(sessionsMutex_);
            const auto found = sessions_.find(stream.get());
            if (found != sessions_.end() && found->second.authorized) client = found->second.client;
        }
        if (client && client->sendDiagnostics()) stream->writeBinaryData(data, contentType, contentType == "proxyframe");
    }
}

// ---- work on the channel thread ------------------------------------------------------------------------------

void ZUVAutomatorChannel::readOnScheduleThread(const std::function<void()> &work) {
    if (!hasScheduleThread()) return work();
    performOnScheduleThread(WorkItem::ScheduleRequest, work, true);
}

void ZUVAutomatorChannel::scheduleTrackCommand(const std::string &command) {
    if (command.size() < 2) return;
    const ZUVAutomatorTrack::Ptr track = trackWithIdentifier(command.substr(command.size() - 2));
    if (!track) return;
    const ZUVAutomatorEngine::Ptr master = engineWithUID(track->masterUID());
    const ZUVAutomatorEngine::Ptr slave = engineWithUID(track->slaveUID());
    if (channelType_ == 1) {
        if (master) master->sendString(command);
        if (slave) slave->sendString(command);
    } else if (channelType_ == 0) {
        // The slave acts for a master that does not play while it plays itself.
        const bool slaveActs = slave && slave->status() == ZUVAutomatorEngine::Playing &&
                               (!master || master->status() != ZUVAutomatorEngine::Playing);
        if (const ZUVAutomatorEngine::Ptr acting = slaveActs ? slave : master) acting->sendString(command);
    }
}
