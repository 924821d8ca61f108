// ZUVAutomatorChannelEAS: alerts received, scheduled on the EAS tracks and finished.
#include "server/ZUVAutomatorChannelEAS.h"

#include "server/ZUVAutomatorChannel.h"

#include "preview/ZUVAudioMapping.h"
#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCSLog.h"
#include "model/ZUVProjectPlay.h"
#include "server/ZUVProjectQuery.h"
#include "platform/base/ZUVStringValues.h"
#include "platform/base/ZUVUserDefaults.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

using TC = ZUVProjectTimecode;

// The six parts, in the order they play, when the alert has no whole audio.
const char *const kAudioParts[] = {EASNetAudioFilePreAlert, EASNetAudioFileHeader, EASNetAudioFileAttn,
                                   EASNetAudioFileAlert,    EASNetAudioFileEOM,    EASNetAudioFilePostAlert};

constexpr uint32_t kEASAttributeFlags = 9;
// The log line in scheduleEASAlert spells out "5 seconds", so change both together.
constexpr uint32_t kDelaySeconds = 5;

// Turns a message key into the form used for the graphic's inputs: "a.b.c" becomes "a_b_c".
std::string withUnderscores(std::string key) {
    std::replace(key.begin(), key.end(), '.', '_');
    return key;
}

// Tags a node with the alert it belongs to. scheduleEASNodeFinished reads the tag back through
// easID to count what an alert still has waiting.
void setEASID(ZUVProjectNode &node, const std::optional<std::string> &alertID) {
    node.setAttribute(ZUVProjectAttribute::stringAttribute(alertID, kEASAttributeFlags), zuvNodeEASIDKey);
}

std::optional<std::string> easID(const ZUVProjectNode &node) {
    const ZUVProjectAttribute::Ptr attribute = node.attributeForKey(zuvNodeEASIDKey);
    return attribute ? attribute->stringValue() : std::nullopt;
}

// Erases the first node with that ID and tells whether there was one, which lets the caller try
// the next track.
bool removeNodeWithID(std::vector<ZUVProjectNode::Ptr> &nodes, const std::string &nodeID) {
    const auto found = std::find_if(nodes.begin(), nodes.end(),
                                    [&](const ZUVProjectNode::Ptr &n) { return n->uid() == nodeID; });
    if (found == nodes.end()) return false;
    nodes.erase(found);
    return true;
}

std::string dateText(const TC &time) {
    return time.descriptionWithCalendarFormat("%Y-%m-%d %H:%M:%S");
}

} // namespace

void ZUVAutomatorChannelEAS::setEASServer(ZUVEASServer::Ptr server) {
    // Setting the same server again leaves it running; only a different one, or null, stops the
    // old server.
    if (easServer_ && easServer_ != server) easServer_->stop();
    easServer_ = std::move(server);
    if (easServer_) easServer_->setDelegate(&channel_);
}

// ---- the "eas" element ----

void ZUVAutomatorChannelEAS::readEAS(const zuv::XMLNodePtr &element) {
    // Without an element the current server, tracks and template stay as they are.
    if (!element) return;
    setEASServer(ZUVEASServer::initWithXML(*element));
    easTemplateName_ = element->textFromSingleChildElementWithName("templateName", "EAS.qtz");
    easMasterVolume_ = zuv::doubleValue(element->textFromSingleChildElementWithName("masterVolume", "0"));
    // The track names have no default: when one is absent, or no track of the channel bears it,
    // that EAS track keeps its previous value.
    const std::optional<std::string> audio = element->textFromSingleChildElementWithName("audioTrack");
    const std::optional<std::string> fx = element->textFromSingleChildElementWithName("fxTrack");
    for (const ZUVAutomatorTrack::Ptr &track : channel_.tracks()) {
        // The audio name is tested first, so a track named for both roles becomes the audio track
        // only.
        if (audio && track->identifier() == *audio)
            easAudioTrack_ = track;
        else if (fx && track->identifier() == *fx)
            easFXTrack_ = track;
    }
    // Comes last because it needs the server and the template name read above.
    startEAS();
}

// Needs a server to be set, as the element itself is made by it; the channel's own settings are
// then added as children under the names readEAS looks for.
zuv::XMLNodePtr ZUVAutomatorChannelEAS::encodeEASToXML() const {
    zuv::XMLNodePtr element = easServer_->encodeToXML();
    if (easAudioTrack_) element->addChild(zuv::XMLNode::element("audioTrack", easAudioTrack_->identifier()));
    if (easFXTrack_) element->addChild(zuv::XMLNode::element("fxTrack", easFXTrack_->identifier()));
    if (easTemplateName_) element->addChild(zuv::XMLNode::element("templateName", *easTemplateName_));
    char volume[64];
    std::snprintf(volume, sizeof volume, "%f", easMasterVolume_);
    element->addChild(zuv::XMLNode::element("masterVolume", volume));
    return element;
}

// ---- starting and stopping ----

std::string ZUVAutomatorChannelEAS::easResourcePath(const std::string &name) {
    // Splits at the last dot, so "EAS.qtz" is looked up as "EAS" with extension "qtz", and a name
    // without a dot gets an empty extension.
    const size_t dot = name.rfind('.');
    return zuv::Bundle::main()->pathForResource(dot == std::string::npos ? name : name.substr(0, dot),
                                                dot == std::string::npos ? "" : name.substr(dot + 1));
}

// Puts the template into the server's data folder if it is not there yet, then applies the user
// defaults and restarts the server. A template that can't be placed is only logged; the server
// starts all the same.
void ZUVAutomatorChannelEAS::startEAS() {
    if (!easServer_) return;
    const std::string name = easTemplateName_.value_or("EAS.qtz");
    const std::optional<std::string> safeName = ZUVEASAlert::safeFileName(name);
    if (easServer_->dataPath().empty() || !safeName) {
        ZUVCSLog("EAS template %s not found at destination or in resources", name.c_str());
    } else {
        namespace fs = std::filesystem;
        const std::string templatePath = easServer_->dataPath() + "/" + *safeName;
        std::error_code error;
        // A template already present is never overwritten. symlink_status does not follow links,
        // so even a link whose target is gone counts as present.
        if (!fs::exists(fs::symlink_status(templatePath, error))) {
            const std::string resource = easResourcePath(*safeName);
            if (resource.empty()) {
                ZUVCSLog("EAS template %s not found at destination or in resources", templatePath.c_str());
            } else if (!fs::copy_file(resource, templatePath, error)) {
                ZUVCSLog("EAS could not copy template from %s to %s with error %s", resource.c_str(),
                         templatePath.c_str(), error.message().c_str());
            }
        }
    }
    const zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    easServer_->setBindAddress(defaults.string("easBindAddress", ""));
    easServer_->setMaxDataBytes(
        size_t(defaults.integer("easMaxDataBytes", int64_t(ZUVEASServer::kDefaultMaxDataBytes))));
    easServer_->setMaxMessageBytes(
        size_t(defaults.integer("easMaxMessageBytes", int64_t(ZUVEASServer::kDefaultMaxMessageBytes))));
    easServer_->setReadTimeout(defaults.real("easReadTimeout", ZUVEASSocket::kDefaultReadTimeout));
    // The stop before the start makes a server that is already running start afresh, after the
    // settings above are in place.
    easServer_->stop();
    easServer_->start();
}

void ZUVAutomatorChannelEAS::stopEAS() {
    if (easServer_) easServer_->stop();
    easServer_.reset();
    easAudioTrack_.reset();
    easFXTrack_.reset();
    easTemplateName_.reset();
}

// ---- scheduling ----

std::unique_ptr<ZUVProjectAttributeReader> ZUVAutomatorChannelEAS::easReaderForFile(const std::string &path) {
    // A factory, when set, replaces the project's reader entirely; without either the result is
    // null, which the callers log.
    if (easReaderFactory_) return easReaderFactory_(path);
    const ZUVProjectServer::Ptr &project = channel_.project();
    return project ? project->readerForFile(path, nullptr) : nullptr;
}

void ZUVAutomatorChannelEAS::scheduleEASAlert(const ZUVEASAlert::Ptr &alert) {
    // Recorded before the time check below, so an ignored alert stays in the list too. Having no
    // nodes, it is removed with its data at the next scheduleEASNodeFinished.
    easAlerts_.push_back(alert);
    TC start = TC::withDate(alert->startTime());
    const TC duration = TC::withSeconds(alert->duration());
    TC end = start;
    end.addTimecode(duration);
    const std::optional<std::string> alertID = alert->messageValue(EASNetID);
    ZUVCSLog("EAS schedule alert %s from %s with duration %s", alertID.value_or("(null)").c_str(),
             dateText(start).c_str(), duration.description().c_str());

    // The channel's own time decides what is past; the system clock stands in when the channel has
    // none.
    const TC::Ptr channelTime = channel_.currentTime();
    const TC now = channelTime ? *channelTime : TC::withDate(ZUVAbsoluteTimeGetCurrent());
    // The end is exclusive. An alert from 12:00:00 lasting 30 seconds is ignored at 12:00:30, but
    // at 12:00:10 it is moved to 12:00:15. Its duration is not shortened, so the graphic then runs
    // until 12:00:45.
    if (now.value() >= end.value()) {
        ZUVCSLog("EAS alert in the past, ignoring");
        return;
    }
    if (now.value() >= start.value()) {
        start = now;
        start.addSeconds(kDelaySeconds);
        ZUVCSLog("EAS alert delayed for 5 seconds until %s", dateText(start).c_str());
    }

    // The audio advances its own copy, because the graphic below must begin at the unchanged
    // start.
    TC running = start;
    // The parts are also tried when the whole file is named but can't be opened. A part that fails
    // leaves the running time alone, so the next one closes the gap: with only a 10 second header
    // and an alert part, the latter begins at start plus 10 seconds.
    if (!scheduleEASAudio(EASNetAudioFile, *alert, alertID, running)) {
        for (const char *part : kAudioParts)
            scheduleEASAudio(part, *alert, alertID, running);
    }

    // The graphic is scheduled only for an alert that carries a translation text.
    if (alert->messageValue(EASNetTranslation) && easServer_ && easFXTrack_) {
        const std::string path = easServer_->dataPath() + "/" + easTemplateName_.value_or("EAS.qtz");
        std::unique_ptr<ZUVProjectAttributeReader> reader = easReaderForFile(path);
        std::shared_ptr<ZUVProjectPlay> node =
            reader ? ZUVProject::nodeWithReader(reader.get(), "g") : nullptr;
        if (!reader) {
            ZUVCSLog("EAS could not create file reader for graphic file %s", path.c_str());
        } else if (!node) {
            ZUVCSLog("EAS could not create node for graphic file %s", path.c_str());
        } else {
            node->setStartTime(start.copy());
            node->setDuration(duration.copy());
            // Offers every message value to the template; keys for which it has no input are
            // skipped.
            for (const auto &[key, value] : *alert->message()) {
                if (const ZUVProjectAttribute::Ptr input = node->attributeForKey(withUnderscores(key)))
                    node->requestSetAttributeWithObject(input, value);
            }
            easFXTrack_->scheduledNodes().push_back(node);
            setEASID(*node, alertID);
        }
    }
    channel_.scheduleResend();
}

// Schedules one audio file at start and moves start to the end of it, so successive calls play
// back to back. On false nothing was scheduled and start is unchanged.
bool ZUVAutomatorChannelEAS::scheduleEASAudio(const std::string &key, const ZUVEASAlert &alert,
                                              const std::optional<std::string> &alertID,
                                              ZUVProjectTimecode &start) {
    const std::optional<std::string> name = alert.messageValue(key);
    // A key missing from the message is normal and not logged. Without an audio track every call
    // ends here.
    if (!name || !easAudioTrack_) return false;
    const std::optional<std::string> path = alert.dataPathForName(*name, false);
    std::unique_ptr<ZUVProjectAttributeReader> reader = path ? easReaderForFile(*path) : nullptr;
    if (!reader) {
        ZUVCSLog("EAS could not create file reader for audio file %s", path.value_or(*name).c_str());
        return false;
    }
    std::shared_ptr<ZUVProjectPlay> node = ZUVProject::nodeWithReader(reader.get(), "a");
    if (!node) {
        ZUVCSLog("EAS could not create node for audio file %s", path->c_str());
        return false;
    }
    // The node gets a copy because start moves on below.
    node->setStartTime(start.copy());
    ZUVProjectAttribute::Ptr volume = node->attributeForKey(zuvNodeLiveVolumeKey);
    // Reuses the volume attribute if the node has one, and adds it only otherwise.
    if (volume) {
        volume->setDoubleValue(easMasterVolume_);
    } else {
        node->setAttribute(ZUVProjectAttribute::doubleAttribute(easMasterVolume_, 0, 1, 0),
                           zuvNodeLiveVolumeKey);
    }
    easAudioTrack_->scheduledNodes().push_back(node);
    setEASID(*node, alertID);
    node->setAttribute(ZUVProjectAttribute::arrayAttribute(ZUVAudioMapping::monoToStereoMapping()->values(),
                                                           kEASAttributeFlags),
                       zuvNodeAudioMappingKey);
    // A node without a duration does not move start, so the next file would begin at the same
    // time.
    if (const TC::Ptr length = node->duration()) start.addTimecode(*length);
    return true;
}

// Drops the finished node from its track, then removes the alerts that have no tagged node left on
// either track. An ID found on neither track removes no node, but the alerts are still checked.
void ZUVAutomatorChannelEAS::scheduleEASNodeFinished(const std::string &nodeID) {
    if (easAudioTrack_ && removeNodeWithID(easAudioTrack_->scheduledNodes(), nodeID)) {
        ZUVCSLog("EAS finished audio node with ID %s, %i pending", nodeID.c_str(),
                 int(easAudioTrack_->scheduledNodes().size()));
    } else if (easFXTrack_ && removeNodeWithID(easFXTrack_->scheduledNodes(), nodeID)) {
        ZUVCSLog("EAS finished graphic node with ID %s, %i pending", nodeID.c_str(),
                 int(easFXTrack_->scheduledNodes().size()));
    }
    std::vector<ZUVEASAlert::Ptr> finished;
    for (const ZUVEASAlert::Ptr &alert : easAlerts_) {
        const std::optional<std::string> alertID = alert->messageValue(EASNetID);
        size_t pending = 0;
        for (const ZUVAutomatorTrack::Ptr &track : {easAudioTrack_, easFXTrack_}) {
            if (!track) continue;
            for (const ZUVProjectNode::Ptr &node : track->scheduledNodes()) {
                const std::optional<std::string> nodeAlert = easID(*node);
                // Adds 1 for a match and 0 otherwise; both IDs must be present to match.
                pending += alertID && nodeAlert && *nodeAlert == *alertID;
            }
        }
        if (pending > 0) continue;
        ZUVCSLog("EAS alert %s has no futher scheduled nodes, removing it now",
                 alertID.value_or("(null)").c_str());
        // The data goes only now, since nodes still waiting may play files from it.
        alert->removeData();
        finished.push_back(alert);
    }
    // Erased after the loop, because erasing from the vector while iterating over it would
    // invalidate the iterators.
    std::erase_if(easAlerts_, [&](const ZUVEASAlert::Ptr &alert) {
        return std::find(finished.begin(), finished.end(), alert) != finished.end();
    });
}

bool ZUVAutomatorChannelEAS::isEASTrack(const std::string &identifier) const {
    return (easAudioTrack_ && easAudioTrack_->identifier() == identifier) ||
           (easFXTrack_ && easFXTrack_->identifier() == identifier);
}

// Hands the query the same node lists that scheduling fills and finishing empties, each under its
// track's identifier.
void ZUVAutomatorChannelEAS::addEASNodesToQuery(ZUVProjectQuery &query) const {
    for (const ZUVAutomatorTrack::Ptr &track : {easAudioTrack_, easFXTrack_})
        if (track) query.setDirectNodes(track->scheduledNodes(), track->identifier());
}

void ZUVAutomatorChannel::serverDidReceiveAlert(ZUVEASServer &, const ZUVEASAlert::Ptr &alert) {
    // Scheduling is passed to the schedule thread rather than done in the server's callback. The
    // lambda holds its own reference to the alert, which keeps it alive until the work runs; when
    // the work is refused, the alert is only logged.
    if (!performOnScheduleThread(WorkItem::ScheduleEASAlert, [this, alert] { eas_.scheduleEASAlert(alert); }))
        ZUVCSLog("EAS alert %s dropped: the channel is not running",
                 alert->messageValue(EASNetID).value_or("").c_str());
}
