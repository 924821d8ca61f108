#include "ZUVProjectClient.h"

#include "ZUVCSLog.h"
#include "ZUVFileIO.h"
#include "ZUVProjectColourHelper.h"
#include "ZUVProjectEvent.h"
#include "ZUVStringValues.h"
#include "ZUVUserDefaults.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>

namespace {

const char *boolText(bool value) { return value ? "T" : "F"; }

bool startsBefore(const ZUVProjectTimecode &a, const ZUVProjectTimecode &b) { return a.ticks() < b.ticks(); }

} // namespace

ZUVProjectClient::Ptr ZUVProjectClient::create() { return std::make_shared<ZUVProjectClient>(); }

ZUVProjectClient::ZUVProjectClient()
    : playoutTime_(ZUVProjectTimecode::create()), scheduleTime_(ZUVProjectTimecode::create()),
      syncPointLookahead_(ZUVProjectTimecode::timecodeWithHours(12)) {
    setFlag(ZUVProjectClientFlagFollowPlayout, true);
}

ZUVProjectClient::~ZUVProjectClient() {
    if (netClient_ && netClient_->clientDelegate() == this) netClient_->setClientDelegate(nullptr);
}

std::string ZUVProjectClient::loginName() {
    if (const passwd *user = ::getpwuid(::geteuid()); user && user->pw_name) return user->pw_name;
    if (const char *name = ::getenv("USER")) return name;
    return std::to_string(::geteuid());
}

// ---- writing --------------------------------------------------------------------------------------

void ZUVProjectClient::writeDocument(const zuv::XMLNode &root) {
    if (!netClient_) return;
    std::string text = zuv::XMLDocumentString(root);
    netClient_->writeData(std::vector<uint8_t>(text.begin(), text.end()));
}

void ZUVProjectClient::writeText(const std::string &text) {
    if (netClient_) netClient_->writeString(text);
}

// ---- time validation --------------------------------------------------------------------------------

bool ZUVProjectClient::validateTime(const ZUVProjectTimecode &time) const {
    ZUVProjectTimecode::Ptr block = blockTimecode();
    if (block && startsBefore(*block, *playoutTime_)) return !startsBefore(time, *block);
    if (!hasFlag(ZUVProjectClientFlagLive)) return true;
    return startsBefore(*playoutTime_, time);
}

// ---- requests ---------------------------------------------------------------------------------------

void ZUVProjectClient::requestScheduleForDay(const ZUVProjectTimecode &day) {
    zuv::XMLNodePtr root = zuv::XMLNode::element("requestNode");
    root->setAttribute("date", day.XMLRepresentation());
    writeDocument(*root);
}

bool ZUVProjectClient::requestInsertNode(const ZUVProjectNode::Ptr &node, const ZUVProjectNode::Ptr &parent,
                                         const ZUVProjectNode::Ptr &before, bool setStartTime, bool validateStartTime) {
    return requestInsertNodes(node ? NodeList{node} : NodeList{}, parent, before, setStartTime, validateStartTime);
}

bool ZUVProjectClient::requestInsertNodes(const NodeList &nodes, const ZUVProjectNode::Ptr &parent,
                                          const ZUVProjectNode::Ptr &before, bool setStartTime,
                                          bool validateStartTime) {
    if (!parent || nodes.empty()) return true;
    if (validateStartTime) {
        ZUVProjectTimecode::Ptr time;
        if (!setStartTime) time = nodes.front() ? nodes.front()->startTime() : nullptr;
        else if (before) time = before->startTime();
        else if (auto last = parent->lastChildNode()) time = last->endTime();
        else time = parent->startTime();
        if (!time || !validateTime(*time)) return false;
        if (before && before->isLockedForUpdates()) return false;
    }
    zuv::XMLNodePtr root = zuv::XMLNode::element("requestInsert");
    root->setAttribute("parentId", parent->uid());
    root->setAttribute("setStart", boolText(setStartTime));
    root->setAttribute("from", loginName());
    if (before) root->setAttribute("beforeId", before->uid());
    for (const auto &node : nodes) {
        if (!node) continue;
        if (validateStartTime && node->parent() == parent.get()) {
            ZUVProjectTimecode::Ptr start = node->startTime();
            if (!start || !validateTime(*start)) return false;
        }
        zuv::XMLNodePtr element = node->encodeToXML();
        element->setAttribute("exists", boolText(node->parent() != nullptr));
        root->addChild(element);
    }
    writeDocument(*root);
    return true;
}

void ZUVProjectClient::requestUpdateNodes(const NodeList &nodes, const std::optional<std::string> &action) {
    zuv::XMLNodePtr root = zuv::XMLNode::element("requestUpdate");
    if (action) root->setAttribute("action", *action);
    NodeList sent;
    for (const auto &node : nodes) {
        if (!node) continue;
        ZUVProjectNode::Ptr unit =
            node->type() == ZUVProjectNodeTypeDay ? node : node->enclosingNodeOfType(ZUVProjectNodeTypeContainer);
        if (!unit || std::find(sent.begin(), sent.end(), unit) != sent.end()) continue;
        sent.push_back(unit);
        root->addChild(unit->encodeToXML());
    }
    writeDocument(*root);
}

void ZUVProjectClient::requestPulseInputPortWithKey(const std::string &key, const NodeList &nodes) {
    if (nodes.empty()) return;
    zuv::XMLNodePtr root = zuv::XMLNode::element("requestPulseInputPort");
    root->setAttribute("key", key);
    for (const auto &node : nodes)
        if (node) root->addChild(zuv::XMLNode::element("node", node->uid()));
    writeDocument(*root);
}

void ZUVProjectClient::requestChangedAttribute(const ZUVProjectAttribute &attribute, const std::string &key,
                                               const NodeList &nodes, bool isContinuous) {
    if (nodes.empty()) return;
    writeDocument(*xmlForChangedAttribute(attribute, key, nodes, isContinuous));
}

void ZUVProjectClient::requestChangedAttributeInfiniteGraphicOnTrack(const ZUVProjectAttribute &attribute,
                                                                     const std::string &key,
                                                                     const std::string &trackId) {
    writeText("requestInfiniteGraphicUpdate " + trackId + " " + attribute.encodeToXMLWithKey(key, 0)->XMLString());
}

void ZUVProjectClient::requestRemoveAttributeWithKey(const std::string &key, const ZUVProjectNode::Ptr &node) {
    if (!node || !node->attributeForKey(key)) return;
    zuv::XMLNodePtr root = zuv::XMLNode::element("requestRemoveAttribute");
    root->setAttribute("node", node->uid());
    root->setAttribute("key", key);
    writeDocument(*root);
}

void ZUVProjectClient::requestDeleteNodes(const NodeList &nodes) {
    zuv::XMLNodePtr root = zuv::XMLNode::element("requestDelete");
    for (const auto &node : nodes)
        if (node) root->addChild(zuv::XMLNode::element("id", node->uid()));
    writeDocument(*root);
}

void ZUVProjectClient::requestWarnings() {
    zuv::XMLNodePtr root = zuv::XMLNode::element("requestWarnings");
    ZUVProjectTimecode::Ptr to = ZUVProjectTimecode::timecodeAdding(*ZUVProjectTimecode::timecodeWithHours(4), *scheduleTime_);
    root->setAttribute("from", scheduleTime_->XMLRepresentation());
    root->setAttribute("to", to->XMLRepresentation());
    writeDocument(*root);
}

void ZUVProjectClient::requestRealTimeContainer(const ZUVProjectNode::Ptr &container) {
    zuv::XMLNodePtr root = zuv::XMLNode::element("requestRealTimeContainer");
    if (container) root->addChild(container->encodeToXML());
    writeDocument(*root);
}

void ZUVProjectClient::requestMergePlaylist(const ZUVProjectNode::Ptr &playlist, const ZUVProjectNode::Ptr &target,
                                            const ZUVProjectNode::Ptr &before) {
    if (!playlist || !target) return;
    zuv::XMLNodePtr root = zuv::XMLNode::element("requestMergePlaylist");
    root->setAttribute("mergeId", target->uid());
    if (before) root->setAttribute("insertBefore", before->uid());
    root->addChild(playlist->encodeToXML());
    writeDocument(*root);
}

void ZUVProjectClient::requestSplitPlaylist(const ZUVProjectNode::Ptr &playlist, const ZUVProjectNode::Ptr &node) {
    if (!playlist || !node) return;
    zuv::XMLNodePtr root = zuv::XMLNode::element("requestSplitPlaylist");
    root->setAttribute("splitId", playlist->uid());
    root->setAttribute("splitAt", node->uid());
    writeDocument(*root);
}

void ZUVProjectClient::requestSplitNode(const ZUVProjectNode::Ptr &node, const ZUVProjectTimecode &at) {
    if (!node) return;
    zuv::XMLNodePtr root = zuv::XMLNode::element("requestSplitNode");
    root->setAttribute("splitId", node->uid());
    root->setAttribute("splitAt", at.XMLRepresentation());
    writeDocument(*root);
}

void ZUVProjectClient::requestReplacePlaceholder(const ZUVProjectNode::Ptr &placeholder,
                                                 const ZUVProjectNode::Ptr &node) {
    if (!placeholder || !node) return;
    zuv::XMLNodePtr root = zuv::XMLNode::element("requestReplacePlaceholder");
    root->setAttribute("id", placeholder->uid());
    root->addChild(node->encodeToXML());
    writeDocument(*root);
}

ZUVProjectNodePlayingContext::Ptr ZUVProjectClient::playingContextForTrack(const std::string &trackId) const {
    for (const auto &context : playingContext_)
        if (context->trackIdentifier() == trackId) return context;
    return nullptr;
}

void ZUVProjectClient::requestAutoHideColour(const zuv::Color &colour, const std::string &trackId) {
    ZUVProjectNodePlayingContext::Ptr context = playingContextForTrack(trackId);
    if (!context) return;
    writeText("requestAutoHideColour " + ZUVProjectColourHelper::hexRepresentation(colour) + " " + trackId);
    context->setAutoHideInfiniteGraphicColour(ZUVProjectColourHelper::isClearColour(colour) ? std::nullopt
                                                                                              : std::optional(colour));
    ZUVProjectEvent::sendTrackAutoHideColourEvent(trackId);
}

void ZUVProjectClient::requestUpdateNextAction(uint32_t nextAction, const NodeList &nodes) {
    const char *holdKey = nextAction == 6 ? "holdCueTime" : (nextAction == 7 || nextAction == 8) ? "holdPlayTime" : nullptr;
    if (!holdKey) {
        for (const auto &node : nodes) requestRemoveAttributeWithKey("zuvHoldTime", node);
        return;
    }
    zuv::UserDefaults &defaults = defaults_ ? *defaults_ : zuv::UserDefaults::standard();
    std::string text = defaults.string(holdKey);
    auto attribute = ZUVProjectAttribute::timecodeAttribute(ZUVProjectTimecode::timecodeWithString(text), 1);
    requestChangedAttribute(*attribute, "zuvHoldTime", nodes, false);
}

bool ZUVProjectClient::requestUpdateForChangedAttributeWithKey(const std::string &key,
                                                               const ZUVProjectNode::Ptr &oldNode,
                                                               const ZUVProjectNode &newNode, bool localChanges,
                                                               bool changeValues) {
    if (!oldNode) return false;
    ZUVProjectAttribute::Ptr fresh = newNode.attributeForKey(key);
    ZUVProjectAttribute::Ptr old = oldNode->attributeForKey(key);
    if (!fresh) {
        if (old) {
            if (localChanges) oldNode->removeAttributeForKey(key);
            else requestRemoveAttributeWithKey(key, oldNode);
        }
        return false;
    }
    if (old) {
        if (!changeValues) return false;
        bool equal = true;
        switch (old->type()) {
        case 0: equal = old->stringValue() == fresh->stringValue(); break;
        case 1: equal = old->integerValue() == fresh->integerValue(); break;
        case 2: equal = old->doubleValue() == fresh->doubleValue(); break;
        case 3: equal = old->boolValue() == fresh->boolValue(); break;
        case 4: equal = old->indexValue() == fresh->indexValue(); break;
        case 7: {
            auto a = old->timecodeValue(), b = fresh->timecodeValue();
            equal = (!a && !b) || (a && b && a->ticks() == b->ticks());
            break;
        }
        default: break;
        }
        if (equal) return false;
    }
    if (!localChanges) requestChangedAttribute(*fresh, key, {oldNode}, false);
    else if (old) oldNode->requestSetAttributeWithAttribute(old, *fresh);
    else oldNode->setAttribute(fresh->copy(), key);
    return true;
}

bool ZUVProjectClient::saveNode(const ZUVProjectNode &node, const std::string &path) const {
    std::string text = zuv::XMLDocumentString(*node.encodeToXML());
    return zuv::replaceFileContents(path, text);
}

// ---- the channel connection ----------------------------------------------------------------------------

void ZUVProjectClient::networkClientIsReady(const ClientPtr &) {
    for (const auto &day : childNodes()) removeChild(day);
    setFlag(ZUVProjectClientFlagLive | ZUVProjectClientFlagPastEditing, false);
    ZUVProjectEvent::sendScheduleTimeIsSyncedEvent(false);
    setOutputFlags(std::nullopt);
    for (const char *request :
         {"requestFormat", "requestOutputFlags", "requestTracks", "requestBlockTimecode", "requestFailoverStatus"})
        writeText(request);
}

void ZUVProjectClient::networkClientReceivedString(const ClientPtr &, const std::string &text) {
    handleMessage(text);
}

void ZUVProjectClient::handleMessage(const std::string &text) {
    auto startsWith = [&text](std::string_view prefix) { return text.compare(0, prefix.size(), prefix) == 0; };
    auto rest = [&text](size_t prefixLength) { return text.size() > prefixLength ? text.substr(prefixLength) : std::string(); };
    if (startsWith("retRequestFormat")) {
        formatArrived(rest(17));
    } else if (startsWith("retRequestOutputFlags ")) {
        setOutputFlags(rest(22));
    } else if (startsWith("retRequestEvents ")) {
        ZUVProjectEvent::sendChannelEventsEvent(rest(17));
    } else if (startsWith("retRequestFailoverStatus ")) {
        ZUVProjectEvent::sendChannelFailoverStatusEvent(rest(25));
    } else if (!format().empty()) {
        std::string error;
        zuv::XMLNodePtr document = zuv::parseXML(text, &error);
        if (!document) {
            ZUVCSLog("%s", error.c_str());
            return;
        }
        handleDocument(*document);
    }
}

void ZUVProjectClient::formatArrived(const std::string &format) {
    setFormat(format);
    syncPointLookahead_ = ZUVProjectTimecode::timecodeWithHours(12);
    playoutTime_ = ZUVProjectTimecode::now();
    scheduleTime_ = std::make_shared<ZUVProjectTimecode>(*playoutTime_);
    requestWarnings();
    ZUVProjectEvent::sendChannelFormatEvent(this->format());
    ZUVProjectEvent::sendScheduleTimeChangedEvent(scheduleTime_, true);
}

void ZUVProjectClient::handleDocument(const zuv::XMLNode &document) {
    const std::string &name = document.name();
    if (name == "engineLost") {
        setFlag(ZUVProjectClientFlagLive | ZUVProjectClientFlagPastEditing, false);
        ZUVProjectEvent::sendScheduleTimeIsSyncedEvent(false);
        ZUVProjectEvent::sendChannelDiagnosticsEvent(nullptr);
    } else if (name == "retRequestWarnings") {
        zuv::XMLNodePtr warning = document.firstElementForName("warning");
        ZUVProjectEvent::sendScheduleWarningEvent(warning ? warning->stringValue() : std::string());
    } else if (name == "retRequestTracks") {
        tracksArrived(document);
    } else if (name == "frameEvents") {
        // Each report of the frame is a message of its own, in order.
        for (const zuv::XMLNodePtr &child : document.children())
            if (child->isElement()) handleMessage(child->XMLString());
    }
}

void ZUVProjectClient::tracksArrived(const zuv::XMLNode &document) {
    videoTracks_ = graphicTracks_ = eventTracks_ = audioTracks_ = 0;
    std::vector<ZUVProjectNodePlayingContext::Ptr> contexts;
    std::vector<std::string> identifiers;
    std::vector<zuv::XMLNodePtr> tracks = document.elementsForName("track");
    for (auto track = tracks.rbegin(); track != tracks.rend(); ++track) {
        auto context = ZUVProjectNodePlayingContext::nodePlayingContextWithXML(**track, this);
        if (!context) continue;
        const std::string &identifier = context->trackIdentifier();
        switch (identifier.empty() ? '\0' : identifier[0]) {
        case 'v': ++videoTracks_; break;
        case 'g': ++graphicTracks_; break;
        case 'e': ++eventTracks_; break;
        case 'a': ++audioTracks_; break;
        default: break;
        }
        contexts.push_back(context);
        identifiers.push_back(identifier);
    }
    contexts.push_back(ZUVProjectNodePlayingContext::nodePlayingContextForContainersWithProject(this));
    playingContext_ = std::move(contexts);
    setTrackIdentifiers(std::move(identifiers));
    ZUVProjectEvent::sendChannelConnectedEvent(netClient_ ? netClient_->name() : std::string());
    ZUVProjectNodePlayingContext::Ptr selected = playingContext_.front();
    for (const auto &context : playingContext_) {
        if (context->trackIdentifier().rfind('v', 0) == 0) {
            selected = context;
            break;
        }
    }
    ZUVProjectEvent::sendTrackSelectedEvent(selected->trackIdentifier(), false);
}

void ZUVProjectClient::networkClientReceivedHeartbeatAtTimecode(const ClientPtr &,
                                                                const ZUVProjectTimecode::Ptr &timecode,
                                                                const std::optional<std::string> &extendedInformation) {
    if (!extendedInformation || format().empty() || !timecode) return;
    if (!hasFlag(ZUVProjectClientFlagLive)) {
        setFlag(ZUVProjectClientFlagLive, true);
        ZUVProjectEvent::sendScheduleTimeIsSyncedEvent(hasFlag(ZUVProjectClientFlagFollowPlayout));
    }
    if (hasFlag(ZUVProjectClientFlagFrozenPlayout)) return;
    playoutTime_ = std::make_shared<ZUVProjectTimecode>(*timecode);
    ZUVProjectEvent::sendChannelDiagnosticsEvent(
        ZUVProjectEventArray{std::string("buffer"), zuv::doubleValue(*extendedInformation)});
}
