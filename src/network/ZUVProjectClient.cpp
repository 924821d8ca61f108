/*
 * Keeps a client's mirror of a channel's schedule and talks to the channel about it. As a rule a
 * request method only writes an XML document or a short text line to the connection; the tree
 * changes when the reply comes back through handleMessage and handleDocument to the method for
 * that reply. Two clocks run beside the tree: the playout time, moved by heartbeats, reports and
 * tick, and the schedule time, which follows it until the user moves away. Changes of either clock
 * or of the tree renew the playing contexts, the sync point and the selection, and are announced
 * as events. XML replies are dropped while no format is known, so the format has to arrive first.
 */
#include "network/ZUVProjectClient.h"
#include "model/ZUVThumbnailCache.h"

#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFileIO.h"
#include "model/ZUVMovieAttributes.h"
#include "model/ZUVMovieMetadataServer.h"
#include "platform/base/ZUVNotificationCenter.h"
#include "platform/base/ZUVPasteboard.h"
#include "model/ZUVProjectColourHelper.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectDay.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectRTNode.h"
#include "model/ZUVProjectTrack.h"
#include "model/ZUVProjectEvent.h"
#include "platform/base/ZUVStringValues.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/base/RunLoop.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

namespace {

// Spelling of true and false in the attributes of a request, such as setStart and exists.
const char *boolText(bool value) { return value ? "T" : "F"; }

// Strict order by ticks: equal times give false. The checks below therefore write "at or after" as
// !startsBefore(a, b). Since the date sits in the upper half of the ticks, a later date outweighs
// any time of day.
bool startsBefore(const ZUVProjectTimecode &a, const ZUVProjectTimecode &b) { return a.ticks() < b.ticks(); }

// The bits above the lower 32 hold the date, so shifting them down drops the time of day before
// the comparison.
bool sameDate(const ZUVProjectTimecode &a, const ZUVProjectTimecode &b) { return (a.ticks() >> 32) == (b.ticks() >> 32); }

// The identifier of the track a node is (or lies in); empty outside tracks.
std::string trackIdentifierOf(const ZUVProjectNode::Ptr &node) {
    // A null node, or one outside a track, gives a null pointer here and so the empty identifier,
    // which callers can compare without a check of their own.
    auto track = std::dynamic_pointer_cast<ZUVProjectTrack>(node ? node->enclosingNodeOfType(ZUVProjectNodeTypeTrack) : nullptr);
    return track ? track->identifier() : std::string();
}

} // namespace

ZUVProjectClient::Ptr ZUVProjectClient::create() { return std::make_shared<ZUVProjectClient>(); }

// Both clocks and the lookahead get objects at once, because the methods below dereference them
// without checking for null.
ZUVProjectClient::ZUVProjectClient()
    : playoutTime_(ZUVProjectTimecode::create()), scheduleTime_(ZUVProjectTimecode::create()),
      syncPointLookahead_(ZUVProjectTimecode::timecodeWithHours(12)) {
    setFlag(ZUVProjectClientFlagFollowPlayout, true);
    // A token for the client's lifetime: callbacks keep only a weak pointer to it, which stops
    // locking once the client and its self_ are gone. Capturing "this" instead would leave a
    // posted block with a dangling pointer.
    self_ = std::make_shared<ZUVProjectClient *>(this);
    std::weak_ptr<ZUVProjectClient *> weak = self_;
    metadataObserver_ = zuv::NotificationCenter::defaultCenter().addObserver(
        ZUVMovieMetadataChangedNotification, [weak](const zuv::Notification &notification) {
            const zuv::Value *path = notification.object.find("filename");
            const zuv::Value *record = notification.object.find("attr");
            if (!path || !path->isString() || !record || !record->data()) return;
            // The record is the raw bytes of the structure, so only an exact size may be copied. A
            // shorter one would make memcpy read past its end.
            if (record->data()->size() != sizeof(ZUVMovieAttributes)) return;
            ZUVMovieAttributes attributes;
            // Copied into a local structure, which is then captured by value: the block runs
            // later, when the notification and its buffer may no longer exist.
            memcpy(&attributes, record->data()->data(), sizeof(attributes));
            // Posted on the metadata worker; the client lives on the main thread.
            zuv::RunLoop::main()->performAsync([weak, file = path->toString(), attributes] {
                // Locked only when the block runs, not when it is posted, so a client destroyed in
                // between is simply skipped.
                if (std::shared_ptr<ZUVProjectClient *> client = weak.lock()) (*client)->updateFile(file, attributes);
            });
        });
}

ZUVProjectClient::~ZUVProjectClient() {
    // Ends the notifications first. Blocks already posted to the main loop are covered by the weak
    // token instead.
    zuv::NotificationCenter::defaultCenter().removeObserver(metadataObserver_);
    // The delegate is cleared only while it is still this client; one that another owner has set
    // since then stays in place.
    if (netClient_ && netClient_->clientDelegate() == this) netClient_->setClientDelegate(nullptr);
}

// Tries the account of the effective user, then the USER variable, then the bare numeric id, so
// there is a name even without an account entry. Requests carry it as "from", and insertArrived
// compares it with the reply to recognise its own inserts. It names the user and not the program:
// two clients under one login share it.
std::string ZUVProjectClient::loginName() {
    if (const passwd *user = ::getpwuid(::geteuid()); user && user->pw_name) return user->pw_name;
    if (const char *name = ::getenv("USER")) return name;
    return std::to_string(::geteuid());
}

// ---- writing --------------------------------------------------------------------------------------

void ZUVProjectClient::writeDocument(const zuv::XMLNode &root) {
    // Without a connection the document is dropped, not kept for later. Request methods return as
    // usual in that case, so their result says nothing about delivery.
    if (!netClient_) return;
    std::string text = zuv::XMLDocumentString(root);
    netClient_->writeData(std::vector<uint8_t>(text.begin(), text.end()));
}

void ZUVProjectClient::writeText(const std::string &text) {
    if (netClient_) netClient_->writeString(text);
}

// ---- time validation --------------------------------------------------------------------------------

bool ZUVProjectClient::validateTime(const ZUVProjectTimecode &time) const {
    // A block that lies before the playout time sets the limit by itself. With the block at 10:00
    // and playout at 10:05, 10:02 is accepted although playout has passed it, and 09:59 is
    // refused.
    ZUVProjectTimecode::Ptr block = blockTimecode();
    if (block && startsBefore(*block, *playoutTime_)) return !startsBefore(time, *block);
    // Until the channel is live there is no running playout to protect, so any time passes.
    if (!hasFlag(ZUVProjectClientFlagLive)) return true;
    // Strictly later than playout: a node starting on the very frame being played is refused.
    return startsBefore(*playoutTime_, time);
}

// ---- requests ---------------------------------------------------------------------------------------

void ZUVProjectClient::requestScheduleForDay(const ZUVProjectTimecode &day) {
    if (!day.hasValidDate()) return; // a time of day alone names no day
    zuv::XMLNodePtr root = zuv::XMLNode::element("requestNode");
    root->setAttribute("date", day.XMLRepresentation());
    writeDocument(*root);
}

bool ZUVProjectClient::requestInsertNode(const ZUVProjectNode::Ptr &node, const ZUVProjectNode::Ptr &parent,
                                         const ZUVProjectNode::Ptr &before, bool setStartTime, bool validateStartTime) {
    // A null node becomes an empty list, which the list version answers with true and without
    // sending anything.
    return requestInsertNodes(node ? NodeList{node} : NodeList{}, parent, before, setStartTime, validateStartTime);
}

bool ZUVProjectClient::requestInsertNodes(const NodeList &nodes, const ZUVProjectNode::Ptr &parent,
                                          const ZUVProjectNode::Ptr &before, bool setStartTime,
                                          bool validateStartTime) {
    // Nothing to do counts as success; false is kept for an insert that the time or lock checks
    // refuse.
    if (!parent || nodes.empty()) return true;
    if (validateStartTime) {
        // The time at which the first node would begin. If the nodes keep their own start, it is
        // the first node's; otherwise it is the start of the node they go before, or the end of
        // the parent's last child, or the start of an empty parent.
        ZUVProjectTimecode::Ptr time;
        if (!setStartTime) time = nodes.front() ? nodes.front()->startTime() : nullptr;
        else if (before) time = before->startTime();
        else if (auto last = parent->lastChildNode()) time = last->endTime();
        else time = parent->startTime();
        // A place without a known time is refused like one that is too early, because it can't be
        // checked against playout.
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
        // A node that already lies in this parent is being moved, so its present start has to pass
        // as well: what has begun to play can't be pulled to a later place. The return comes
        // before the document is written, so one refused node cancels the whole request.
        if (validateStartTime && node->parent() == parent.get()) {
            ZUVProjectTimecode::Ptr start = node->startTime();
            if (!start || !validateTime(*start)) return false;
        }
        zuv::XMLNodePtr element = node->encodeToXML();
        // Tells a move from a new node: a node with a parent is already in a tree. The reply
        // carries a flag of the same name, by which insertArrived either moves its own node or
        // builds one from the XML.
        element->setAttribute("exists", boolText(node->parent() != nullptr));
        root->addChild(element);
    }
    writeDocument(*root);
    return true;
}

void ZUVProjectClient::requestUpdateNodes(const NodeList &nodes, const std::optional<std::string> &action) {
    zuv::XMLNodePtr root = zuv::XMLNode::element("requestUpdate");
    if (action) root->setAttribute("action", *action);
    // Updates travel as whole units, a day or the playlist around a node, and this list keeps a
    // unit from being sent twice. Three plays of playlist A and one of playlist B give two
    // elements, A and B.
    NodeList sent;
    for (const auto &node : nodes) {
        if (!node) continue;
        ZUVProjectNode::Ptr unit =
            node->type() == ZUVProjectNodeTypeDay ? node : node->enclosingNodeOfType(ZUVProjectNodeTypeContainer);
        // A node that is no day and lies in no container has no unit to send and is passed over.
        // If that is true of all nodes, the document still goes out, without elements.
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

// Carries one value for many nodes: the mirror is left alone here, and attributeArrived sets the
// value on each node the reply names.
void ZUVProjectClient::requestChangedAttribute(const ZUVProjectAttribute &attribute, const std::string &key,
                                               const NodeList &nodes, bool isContinuous) {
    if (nodes.empty()) return;
    writeDocument(*xmlForChangedAttribute(attribute, key, nodes, isContinuous));
}

void ZUVProjectClient::requestChangedAttributeInfiniteGraphicOnTrack(const ZUVProjectAttribute &attribute,
                                                                     const std::string &key,
                                                                     const std::string &trackId) {
    // The target is a track and not a node, so this goes out as a text line: the command, the
    // track's identifier, then the attribute as XML.
    writeText("requestInfiniteGraphicUpdate " + trackId + " " + attribute.encodeToXMLWithKey(key, 0)->XMLString());
}

void ZUVProjectClient::requestRemoveAttributeWithKey(const std::string &key, const ZUVProjectNode::Ptr &node) {
    // Only an attribute that the mirror's node really has is asked to go. Callers may therefore
    // pass any node, as requestUpdateNextAction does for a whole list.
    if (!node || !node->attributeForKey(key)) return;
    zuv::XMLNodePtr root = zuv::XMLNode::element("requestRemoveAttribute");
    root->setAttribute("node", node->uid());
    root->setAttribute("key", key);
    writeDocument(*root);
}

// The nodes stay in the mirror, and in the selection, until deleteArrived handles the reply.
void ZUVProjectClient::requestDeleteNodes(const NodeList &nodes) {
    zuv::XMLNodePtr root = zuv::XMLNode::element("requestDelete");
    for (const auto &node : nodes)
        if (node) root->addChild(zuv::XMLNode::element("id", node->uid()));
    writeDocument(*root);
}

void ZUVProjectClient::requestWarnings() {
    zuv::XMLNodePtr root = zuv::XMLNode::element("requestWarnings");
    // The window is four hours from the schedule time: at 10:00 the warnings up to 14:00 are asked
    // for. Replies that change the schedule ask again, and so does tick every ten seconds.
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
    // The playlist is sent in full, while the target and the node to insert before are named by
    // their ids only. Without either of the first two there is nothing to merge.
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
    // The place is a node's id here; in requestSplitNode the attribute of the same name holds a
    // time.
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

// Gives null for a track the channel has not listed, so callers check the result. The contexts
// exist only after tracksArrived.
ZUVProjectNodePlayingContext::Ptr ZUVProjectClient::playingContextForTrack(const std::string &trackId) const {
    for (const auto &context : playingContext_)
        if (context->trackIdentifier() == trackId) return context;
    return nullptr;
}

// Unlike the schedule requests this one takes effect here at once: the context is changed and the
// event sent without waiting for an answer. A track without a context sends nothing at all.
void ZUVProjectClient::requestAutoHideColour(const zuv::Color &colour, const std::string &trackId) {
    ZUVProjectNodePlayingContext::Ptr context = playingContextForTrack(trackId);
    if (!context) return;
    writeText("requestAutoHideColour " + ZUVProjectColourHelper::hexRepresentation(colour) + " " + trackId);
    // A clear colour means no auto hide, so the context stores no colour for it, while the channel
    // is still sent the clear colour's hex text.
    context->setAutoHideInfiniteGraphicColour(ZUVProjectColourHelper::isClearColour(colour) ? std::nullopt
                                                                                              : std::optional(colour));
    ZUVProjectEvent::sendTrackAutoHideColourEvent(trackId);
}

void ZUVProjectClient::requestUpdateNextAction(uint32_t nextAction, const NodeList &nodes) {
    // The action picks the user default that holds the wait: 6 reads holdCueTime, 7 and 8 read
    // holdPlayTime. Any other action has no wait, so with 5, for example, zuvHoldTime is removed
    // from the nodes that have it.
    const char *holdKey = nextAction == 6 ? "holdCueTime" : (nextAction == 7 || nextAction == 8) ? "holdPlayTime" : nullptr;
    if (!holdKey) {
        for (const auto &node : nodes) requestRemoveAttributeWithKey("zuvHoldTime", node);
        return;
    }
    // The client's own defaults come before the standard ones when they are set.
    zuv::UserDefaults &defaults = defaults_ ? *defaults_ : zuv::UserDefaults::standard();
    std::string text = defaults.string(holdKey);
    auto attribute = ZUVProjectAttribute::timecodeAttribute(ZUVProjectTimecode::timecodeWithString(text), 1);
    requestChangedAttribute(*attribute, "zuvHoldTime", nodes, false);
}

// Brings one attribute of oldNode into line with newNode, either directly (localChanges) or by
// asking the channel. With changeValues false only a missing attribute is added and an existing
// value stays. The result is true only when a value was set or asked for; a removal returns false.
bool ZUVProjectClient::requestUpdateForChangedAttributeWithKey(const std::string &key,
                                                               const ZUVProjectNode::Ptr &oldNode,
                                                               const ZUVProjectNode &newNode, bool localChanges,
                                                               bool changeValues) {
    if (!oldNode) return false;
    ZUVProjectAttribute::Ptr fresh = newNode.attributeForKey(key);
    ZUVProjectAttribute::Ptr old = oldNode->attributeForKey(key);
    // The new node lacks the attribute, so the old node's goes too, by the same route a change
    // would take.
    if (!fresh) {
        if (old) {
            if (localChanges) oldNode->removeAttributeForKey(key);
            else requestRemoveAttributeWithKey(key, oldNode);
        }
        return false;
    }
    if (old) {
        if (!changeValues) return false;
        // Values are compared with the accessor for the old attribute's type. The flag starts as
        // true, so a type without a case below counts as equal and nothing is sent for it.
        bool equal = true;
        switch (old->type()) {
        case 0: equal = old->stringValue() == fresh->stringValue(); break;
        case 1: equal = old->integerValue() == fresh->integerValue(); break;
        case 2: equal = old->doubleValue() == fresh->doubleValue(); break;
        case 3: equal = old->boolValue() == fresh->boolValue(); break;
        case 4: equal = old->indexValue() == fresh->indexValue(); break;
        case 7: {
            auto a = old->timecodeValue(), b = fresh->timecodeValue();
            // Two missing timecodes are equal and one missing is a difference; otherwise the ticks
            // decide, date included.
            equal = (!a && !b) || (a && b && a->ticks() == b->ticks());
            break;
        }
        default: break;
        }
        if (equal) return false;
    }
    // Three routes: a request to the channel, a new value for the attribute the node already has,
    // or a copy when it has none. The copy keeps the two nodes from sharing one attribute object,
    // where a change to one would show in the other.
    if (!localChanges) requestChangedAttribute(*fresh, key, {oldNode}, false);
    else if (old) oldNode->requestSetAttributeWithAttribute(old, *fresh);
    else oldNode->setAttribute(fresh->copy(), key);
    return true;
}

void ZUVProjectClient::copyFocusNodes() {
    NodeList nodes = inspectedNodes_;
    // The selection comes first; the focus node stands in only when nothing is selected.
    if (nodes.empty() && focusNode_) nodes.push_back(focusNode_);
    if (nodes.empty()) return;
    zuv::Pasteboard &pasteboard = zuv::Pasteboard::general();
    pasteboard.declareTypes({kPasteboardType}, this);
    // The pasteboard holds a finished requestPaste document. pasteFocusNodes only adds where it
    // should go and sends it on.
    zuv::XMLNodePtr root = zuv::XMLNode::element("requestPaste");
    for (const auto &node : nodes) {
        ZUVProjectNode::Ptr copied = node;
        // During live playout the nodes may already carry the times at which they were played.
        // These are removed from a copy, so the pasted items come without them and the mirror's
        // own nodes keep theirs.
        if (isLivePlayout()) {
            copied = node->copy();
            for (const char *key : {zuvNodeStartKey, zuvNodeStopFrameStartTimesKey, zuvNodeStopFrameEndTimesKey})
                copied->removeAttributeForKey(key);
        }
        zuv::XMLNodePtr element = copied->encodeToXML();
        // Remembers which track a node was copied from; it is empty for a node outside any track,
        // such as a playlist.
        element->setAttribute("trackId", trackIdentifierOf(node));
        root->addChild(element);
    }
    std::string text = zuv::XMLDocumentString(*root);
    pasteboard.setData(zuv::Pasteboard::Data(text.begin(), text.end()), kPasteboardType);
}

void ZUVProjectClient::pasteFocusNodes() {
    // The focus node is the target of the paste, so without one there is nowhere to put it.
    if (!focusNode_) return;
    std::optional<zuv::Pasteboard::Data> data = zuv::Pasteboard::general().dataForType(kPasteboardType);
    if (!data) return;
    std::string error;
    zuv::XMLNodePtr root = zuv::parseXML(std::string_view(reinterpret_cast<const char *>(data->data()), data->size()), &error);
    if (!root) {
        ZUVCSLog("%s", error.c_str());
        return;
    }
    // The attributes set from here on describe the target and go on the root; the copied nodes
    // below it stay as they were on the pasteboard.
    root->setAttribute("focusId", focusNode_->uid());
    if (!inspectedTrack_.empty()) root->setAttribute("trackId", inspectedTrack_);
    // After the last selected node of the inspected track in the focus playlist.
    ZUVProjectNode::Ptr after;
    // There is no break, so the last match wins. addInspectedNode keeps the selection sorted by
    // start, which makes that the latest one.
    for (const auto &node : inspectedNodes_)
        if (node->enclosingNodeOfType(ZUVProjectNodeTypeContainer) == focusNode_ &&
            trackIdentifierOf(node) == inspectedTrack_)
            after = node;
    ZUVProjectNode::Ptr next = after ? after->nextNode() : nullptr;
    if (next) {
        ZUVProjectTimecode::Ptr start = next->startTime();
        // The paste would begin where the next node starts, so that start must be later than
        // playout. With both at 10:00:00:00 the paste is refused.
        if (start && !startsBefore(*playoutTime_, *start)) return;
        root->setAttribute("beforeId", next->uid());
    } else if (ZUVProjectTimecode::Ptr end = focusNode_->endTime(); end && !startsBefore(*playoutTime_, *end)) {
        // Nothing follows the selected node, or nothing is selected there, so the end of the
        // playlist is tested instead: a playlist that is over by the playout time takes no more
        // nodes.
        return;
    }
    root->setAttribute("from", loginName());
    writeDocument(*root);
}

bool ZUVProjectClient::saveNode(const ZUVProjectNode &node, const std::string &path) const {
    std::string text = zuv::XMLDocumentString(*node.encodeToXML());
    return zuv::replaceFileContents(path, text);
}

// ---- the channel connection ----------------------------------------------------------------------------

void ZUVProjectClient::networkClientIsReady(const ClientPtr &) {
    // The mirror starts empty on each connection, since its days describe the schedule as it was
    // before. Days come back when they are asked for by date.
    for (const auto &day : childNodes()) removeChild(day);
    // The client is not live again until a heartbeat with extended information arrives for a known
    // format.
    setFlag(ZUVProjectClientFlagLive | ZUVProjectClientFlagPastEditing, false);
    ZUVProjectEvent::sendScheduleTimeIsSyncedEvent(false);
    setOutputFlags(std::nullopt);
    // The order counts: the format is asked for first because XML replies, the track list among
    // them, are ignored while no format is known.
    for (const char *request :
         {"requestFormat", "requestOutputFlags", "requestTracks", "requestBlockTimecode", "requestFailoverStatus"})
        writeText(request);
}

void ZUVProjectClient::networkClientReceivedString(const ClientPtr &, const std::string &text) {
    handleMessage(text);
}

void ZUVProjectClient::handleMessage(const std::string &text) {
    // Gives what follows a prefix, or an empty text when the message ends there. The lengths
    // passed below include the separator: "retRequestFormat" has 16 characters and 17 are skipped.
    auto rest = [&text](size_t prefixLength) { return text.size() > prefixLength ? text.substr(prefixLength) : std::string(); };
    if (text.starts_with("retRequestFormat")) {
        formatArrived(rest(17));
    } else if (text.starts_with("blockTime ")) {
        blockTimeArrived(rest(10));
    } else if (text.starts_with("unblockedTime")) {
        std::string time = rest(14);
        // The schedule from the released time on is asked for anew. A message without a time only
        // lifts the block, since rerequestFrom ignores an empty text.
        rerequestFrom(time);
        if (!time.empty()) ZUVCSLog("Unblock %s", time.c_str());
        setBlockTimecode(nullptr);
        ZUVProjectEvent::sendPlayoutTimeBlockedEvent(false);
    } else if (text.starts_with("skippedTime")) {
        rerequestFrom(rest(12));
    } else if (text.starts_with("retRequestOutputFlags ")) {
        setOutputFlags(rest(22));
    } else if (text.starts_with("retRequestEvents ")) {
        ZUVProjectEvent::sendChannelEventsEvent(rest(17));
    } else if (text.starts_with("visibleTracks ")) {
        setTracksVisible(rest(14), true);
    } else if (text.starts_with("hideTracks ")) {
        setTracksVisible(rest(11), false);
    } else if (text.starts_with("retRequestFailoverStatus ")) {
        ZUVProjectEvent::sendChannelFailoverStatusEvent(rest(25));
    } else if (!format().empty()) {
        // What matches no text prefix is taken for an XML document. Before the format is known,
        // such messages are dropped without being parsed.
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
    // A new format starts the client's times afresh, the lookahead for sync points included.
    syncPointLookahead_ = ZUVProjectTimecode::timecodeWithHours(12);
    playoutTime_ = ZUVProjectTimecode::now();
    // A second object and not the same pointer: both clocks are changed in place, so a shared one
    // would move the schedule whenever playout moves.
    scheduleTime_ = std::make_shared<ZUVProjectTimecode>(*playoutTime_);
    // Comes after the clocks are set, because the window it asks for begins at the schedule time.
    requestWarnings();
    ZUVProjectEvent::sendChannelFormatEvent(this->format());
    ZUVProjectEvent::sendScheduleTimeChangedEvent(scheduleTime_, true);
}

void ZUVProjectClient::handleDocument(const zuv::XMLNode &document) {
    // The name of the root element picks the handler; a document with an unknown name is ignored.
    const std::string &name = document.name();
    if (name == "engineLost") {
        // Without the live flag tick stops advancing the playout time. The next usable heartbeat
        // sets the flag again and reports whether schedule and playout are in step.
        setFlag(ZUVProjectClientFlagLive | ZUVProjectClientFlagPastEditing, false);
        ZUVProjectEvent::sendScheduleTimeIsSyncedEvent(false);
        ZUVProjectEvent::sendChannelDiagnosticsEvent(nullptr);
    } else if (name == "retRequestWarnings") {
        zuv::XMLNodePtr warning = document.firstElementForName("warning");
        // A reply without a warning is passed on as an empty text, so listeners hear of it as
        // well.
        ZUVProjectEvent::sendScheduleWarningEvent(warning ? warning->stringValue() : std::string());
    } else if (name == "retRequestNode") {
        nodesArrived(document);
    } else if (name == "retRequestInsert") {
        insertArrived(document);
    } else if (name == "retRequestUpdate") {
        updateArrived(document);
    } else if (name == "retRequestAttribute") {
        attributeArrived(document);
    } else if (name == "retRequestRemoveAttribute") {
        attributeRemoved(document);
    } else if (name == "retRequestDelete") {
        deleteArrived(document);
    } else if (name == "retRequestRealTimeContainer") {
        realTimeContainerArrived(document);
    } else if (name == "retRequestSplitPlaylist" || name == "retRequestSplitNode") {
        splitArrived(document, name == "retRequestSplitPlaylist");
    } else if (name == "retRequestReplacePlaceholder") {
        placeholderReplaced(document);
    } else if (name == "retRequestMergePlaylist") {
        mergeArrived(document);
    } else if (name == "playingNode") {
        nodePlaying(document);
    } else if (name == "retRequestTracks") {
        tracksArrived(document);
    } else if (name == "frameEvents") {
        // Each report of the frame is a message of its own, in order.
        for (const zuv::XMLNodePtr &child : document.children())
            if (child->isElement()) handleMessage(child->XMLString());
    }
}

void ZUVProjectClient::tracksArrived(const zuv::XMLNode &document) {
    // The counts are built anew from this reply, so a second track list does not add to the first.
    videoTracks_ = graphicTracks_ = eventTracks_ = audioTracks_ = 0;
    std::vector<ZUVProjectNodePlayingContext::Ptr> contexts;
    std::vector<std::string> identifiers;
    std::vector<zuv::XMLNodePtr> tracks = document.elementsForName("track");
    // The contexts are stored in the reverse of the document's order.
    for (auto track = tracks.rbegin(); track != tracks.rend(); ++track) {
        auto context = ZUVProjectNodePlayingContext::nodePlayingContextWithXML(**track, this);
        if (!context) continue;
        const std::string &identifier = context->trackIdentifier();
        // The first letter of the identifier gives the kind: v0, v1 and g0 count as two video
        // tracks and one graphic track. An empty identifier falls to the default case and is not
        // counted, but still gets its context.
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
    // The context for containers has to be the last one: updatePlayingContextAtTime takes it from
    // the back of the list and treats all those before it as tracks.
    contexts.push_back(ZUVProjectNodePlayingContext::nodePlayingContextForContainersWithProject(this));
    playingContext_ = std::move(contexts);
    setTrackIdentifiers(std::move(identifiers));
    ZUVProjectEvent::sendChannelConnectedEvent(netClient_ ? netClient_->name() : std::string());
    // The list is never empty here, as the containers' context was just added, so front() is valid
    // even when the channel has no tracks.
    ZUVProjectNodePlayingContext::Ptr selected = playingContext_.front();
    for (const auto &context : playingContext_) {
        // The first video track in stored order is selected, which is the last one in the
        // document: v0, v1, g0 is stored as g0, v1, v0 and selects v1.
        if (context->trackIdentifier().starts_with('v')) {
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
    // The first usable heartbeat makes the client live. This comes before the test for frozen
    // playout, so a frozen client still becomes live but keeps its time.
    if (!hasFlag(ZUVProjectClientFlagLive)) {
        setFlag(ZUVProjectClientFlagLive, true);
        ZUVProjectEvent::sendScheduleTimeIsSyncedEvent(hasFlag(ZUVProjectClientFlagFollowPlayout));
    }
    if (hasFlag(ZUVProjectClientFlagFrozenPlayout)) return;
    // The values are copied into the existing object, so the received timecode is not shared with
    // the message.
    playoutTime_->takeValues(*timecode);
    playoutTimeChanged();
    // The extended information of a heartbeat is read as a number and reported under the name
    // "buffer".
    ZUVProjectEvent::sendChannelDiagnosticsEvent(
        ZUVProjectEventArray{std::string("buffer"), zuv::doubleValue(*extendedInformation)});
}

// ---- text messages -------------------------------------------------------------------------------------

void ZUVProjectClient::blockTimeArrived(const std::string &text) {
    ZUVProjectTimecode::Ptr time = ZUVProjectTimecode::timecodeWithString(text);
    if (!time) return;
    // The contexts should show the last frame before the block. With a block at 10:00:00:00 and 25
    // frames a second that is 09:59:59:24; if the schedule time is earlier still, that is used.
    time->subtractFrames(1);
    updatePlayingContextAtTime(startsBefore(*scheduleTime_, *time) ? *scheduleTime_ : *time);
    // Puts back the frame taken off above, since this same object is stored as the block's time.
    time->addFrames(1);
    setBlockTimecode(time);
    ZUVProjectEvent::sendPlayoutTimeBlockedEvent(true);
}

// Asks the channel again for what the mirror holds from a given time on. An unreadable time, or a
// day that the mirror doesn't have, asks for nothing, because there is nothing here to renew.
void ZUVProjectClient::rerequestFrom(const std::string &text) {
    if (text.empty()) return;
    ZUVProjectTimecode::Ptr time = ZUVProjectTimecode::timecodeWithString(text);
    if (!time) return;
    ZUVProjectNode::Ptr day = dayNodeForDate(*time);
    if (!day) return;
    ZUVProjectNode::Ptr node = day;
    if (ZUVProjectNode::Ptr at = day->childNodeAtTime(*time, true)) {
        // A hit below the day's own children is replaced by its parent, so that the walk begins
        // with the node around it. Without a hit it begins at the day itself.
        if (at->parent() != day.get() && at->parent()) node = at->parent()->shared_from_this();
        else node = at;
    }
    // Each node from there on that has a start gives one request; the replies come back through
    // nodesArrived.
    for (; node; node = node->absoluteNextNode())
        if (ZUVProjectTimecode::Ptr start = node->startTime()) requestScheduleForDay(*start);
}

// ---- replies that change the mirror -------------------------------------------------------------------------

void ZUVProjectClient::nodesArrived(const zuv::XMLNode &document) {
    // Begins a bracket that the matching call with false closes at the end. A path added in
    // between has to skip with continue and not return, or listeners would wait for the end of the
    // insert.
    ZUVProjectEvent::sendMultiNodeInsertingEvent(true);
    NodeList days;
    for (const zuv::XMLNodePtr &element : document.elementsForName("node")) {
        ZUVProjectNode::Ptr node = ZUVProjectNode::nodeFromXML(*element);
        if (!node) continue;
        // The old copy leaves before the new one is inserted, so the tree never holds two nodes
        // with one id.
        if (ZUVProjectNode::Ptr old = findNodeWithId(node->uid())) old->remove();
        if (node->type() != ZUVProjectNodeTypeDay || !node->startTime()) continue;
        // Inserting before the first day after this start keeps the days in order of time, on
        // which the search for a sync point depends.
        insertChildNode(node, childNodeAfterTime(*node->startTime(), false));
        days.push_back(node);
    }
    // A second pass, once all days of the reply are in the tree: the sync point search goes from
    // day to day and would otherwise miss those still to come.
    for (const auto &day : days) {
        // With a live container the contexts follow its schedule and not the clock, so a new day
        // does not change them.
        if (!realTimeContainer()) {
            ZUVProjectTimecode::Ptr block = blockTimecode();
            if (block) {
                // The frame is taken off a copy, because the block's stored time must stay as it
                // is.
                ZUVProjectTimecode before(*block);
                before.subtractFrames(1);
                updatePlayingContextAtTime(startsBefore(*scheduleTime_, before) ? *scheduleTime_ : before);
            } else {
                updatePlayingContext();
            }
        }
        updateSyncPointNode(nullptr);
        for (const auto &child : day->childNodes()) updatedNode(child);
        // Completes an insert whose day was not in the mirror yet: insertArrived remembered the
        // playlist's id and asked for the day, and now that the day is here the playlist can be
        // selected. The id is cleared so that it happens once.
        if (!pendingSelect_.empty())
            if (ZUVProjectNode::Ptr pending = day->findNodeWithId(pendingSelect_)) {
                selectAndScheduleNodes({pending});
                pendingSelect_.clear();
            }
    }
    ZUVProjectEvent::sendMultiNodeInsertingEvent(false);
}

void ZUVProjectClient::insertArrived(const zuv::XMLNode &document) {
    ZUVProjectEvent::sendMultiNodeInsertingEvent(true);
    const std::string *from = document.attribute("from");
    // Every client on the channel may see this reply, but only the user who asked for the insert
    // should have focus and selection moved.
    const bool own = from && *from == loginName();
    const std::string *setStartText = document.attribute("setStart");
    const bool setStart = setStartText && zuv::boolValue(*setStartText);
    NodeList selected;
    // The ids and nodes of the last lookup are kept through the loop, so a run of nodes for one
    // place searches the tree only once.
    std::string parentId, beforeId;
    ZUVProjectNode::Ptr parent, before;
    for (const zuv::XMLNodePtr &element : document.elementsForName("node")) {
        auto text = [&element](const char *name) {
            const std::string *value = element->attribute(name);
            return value ? *value : std::string();
        };
        if (text("parentId") != parentId || !parent) {
            parentId = text("parentId");
            parent = findNodeWithId(parentId);
            // The node to insert before belongs to the former parent and would be wrong under a
            // new one.
            beforeId.clear();
            before = nullptr;
        }
        const bool exists = zuv::boolValue(text("exists"));
        if (!parent) {
            // A node said to exist already can't be placed without its parent. Only a new playlist
            // with a start is followed up, by asking for its day.
            if (exists) continue;
            ZUVProjectNode::Ptr node = ZUVProjectNode::nodeFromXML(*element);
            if (!node || node->type() != ZUVProjectNodeTypeContainer || !node->startTime()) continue;
            // Stored before the day is asked for; nodesArrived selects the playlist under this id
            // when the day comes.
            pendingSelect_ = node->uid();
            dayNodeForDate(*node->startTime(), true);
            continue;
        }
        if (text("nextId") != beforeId) {
            beforeId = text("nextId");
            before = beforeId.empty() ? nullptr : parent->findNodeWithId(beforeId);
        }
        ZUVProjectNode::Ptr node;
        if (exists) {
            // A move uses the mirror's own object, so pointers held by the selection and the
            // contexts stay valid.
            node = findNodeWithId(text("id"));
            if (!node) continue;
            parent->insertChildNode(node, before, setStart);
        } else {
            node = ZUVProjectNode::nodeFromXML(*element);
            if (!node) continue;
            // A node with this id may already lie in the parent, and is then replaced. Inserting
            // it again would give the parent two children with the same id.
            if (ZUVProjectNode::Ptr old = parent->childNodeWithId(node->uid())) parent->replaceChildNode(old, node);
            else parent->insertChildNode(node, before, setStart);
        }
        // Everything below concerns focus and selection, which another user's insert must leave
        // alone.
        if (!own) continue;
        if (node->type() == ZUVProjectNodeTypeContainer) {
            setFocusNode(node);
            selected.push_back(node);
        } else if (node->type() == ZUVProjectNodeTypePlay) {
            selected.push_back(node);
            if (node->classType() == ZUVProjectNodeClassRTNode) updateRealtimePlayingContext();
        }
    }
    ZUVProjectEvent::sendMultiNodeInsertingEvent(false);
    // Runs after the bracket is closed, so the selection is announced for a finished tree. If
    // playlists are among the nodes, the schedule time moves to the earliest of them.
    if (own && !selected.empty()) selectAndScheduleNodes(selected);
    requestWarnings();
}

void ZUVProjectClient::updateArrived(const zuv::XMLNode &document) {
    const std::string *action = document.attribute("action");
    for (const zuv::XMLNodePtr &element : document.elementsForName("node")) {
        ZUVProjectNode::Ptr node = ZUVProjectNode::nodeFromXML(*element);
        if (!node) continue;
        ZUVProjectNode::Ptr old = findNodeWithId(node->uid());
        // An update is taken only for a node in the tree or for the live container, which has no
        // parent. The test also covers the use of old->parent() further down.
        if (!old || (!old->parent() && old != realTimeContainer())) continue;
        if (node->type() == ZUVProjectNodeTypeContainer)
            if (auto container = std::dynamic_pointer_cast<ZUVProjectContainer>(old))
                container->prepareStartTimeFromNode(node, action);
        if (old == realTimeContainer()) {
            // The live container hangs on the project without being one of its children.
            auto live = std::dynamic_pointer_cast<ZUVProjectRTContainer>(node);
            if (!live) continue;
            setRealTimeContainer(live);
            updateRealtimePlayingContext();
            updatedNode(node);
            continue;
        }
        // Held as a shared pointer before the exchange, because the old node's link to its parent
        // can't be relied on afterwards.
        ZUVProjectNode::Ptr parent = old->parent()->shared_from_this();
        parent->replaceChildNode(old, node);
        // A changed length affects the neighbours: a day checks its playlists for overlap, and a
        // playlist's parent adjusts the chained ones from this node on.
        if (auto day = std::dynamic_pointer_cast<ZUVProjectDay>(node)) day->validateOverlap();
        else if (node->type() == ZUVProjectNodeTypeContainer) parent->adjustChainedChildrenStartingWith(node);
        // A live schedule in a new order (any operator's reorder) has new next items on its tracks.
        if (const auto live = realTimeContainer(); live && node->isDescendentOf(live.get())) updateRealtimePlayingContext();
        // The tree now holds a new object under the old id. This call moves the contexts, the
        // focus and the selection over to it.
        updatedNode(node);
    }
    requestWarnings();
}

void ZUVProjectClient::attributeArrived(const zuv::XMLNode &document) {
    zuv::XMLNodePtr element = document.firstElementForName("attribute");
    if (!element) return;
    const std::string *keyText = element->attribute("key");
    ZUVProjectAttribute::Ptr attribute = ZUVProjectAttribute::attributeWithXML(*element);
    if (!keyText || !attribute) return;
    const std::string key = *keyText;
    const std::string *successText = document.attribute("success");
    // A reply without success still carries a value, the one the channel kept. It is applied like
    // any other, which brings the mirror back into step.
    const bool success = successText && zuv::boolValue(*successText);
    for (const zuv::XMLNodePtr &nodeElement : document.elementsForName("node")) {
        ZUVProjectNode::Ptr node = findNodeWithId(nodeElement->stringValue());
        if (!node) continue;
        if (ZUVProjectAttribute::Ptr old = node->attributeForKey(key)) {
            // An accepted duration goes through the node's setter and not through the attribute
            // alone; a refused one only restores the attribute's value.
            if (success && key == "zuvDuration") node->setDuration(attribute->timecodeValue());
            else node->requestSetAttributeWithAttribute(old, *attribute);
        } else {
            // Each node gets a copy of its own, since one reply may name several nodes.
            node->setAttribute(attribute->copy(), key);
            ZUVProjectEvent::sendAttributeChangedEvent(node->attributeForKey(key), node);
            // A start that newly appears on a node locks its in point, speed and deinterlacing.
            // attributeRemoved lifts these locks when the start goes again.
            if (key == "zuvStart") {
                updateRealtimePlayingContext();
                for (const char *locked : {"zuvInPoint", "zuvPlaybackSpeed", "zuvPlaybackDeinterlace"})
                    node->attributeKeySetReadOnly(locked, true);
            }
        }
        if (key == "zuvSyncPoint") {
            updateSyncPointNode(node);
        } else if (key == "zuvStopFrameStartTimes" || key == "zuvStopFrameEndTimes") {
            // The two lists mark the two ends of a stop frame: an entry in the start times means
            // it was reached, one in the end times that it was released.
            const bool reached = key == "zuvStopFrameStartTimes";
            if (realTimeContainer())
                if (auto scheduled = realTimeContainer()->scheduledNodeForNode(*node)) scheduled->setOnStopframe(reached);
            auto entries = attribute->arrayValue();
            // The newest entry is the last one, so its index is the size less one: three entries
            // give 2. A missing or empty list gives 0.
            uint32_t index = entries && !entries->empty() ? uint32_t(entries->size() - 1) : 0;
            if (reached) ZUVProjectEvent::sendStopFrameReachedEventForNode(node, index);
            else ZUVProjectEvent::sendStopFrameReleasedEventForNode(node, index);
            updateRealtimePlayingContext();
        } else if (key == "zuvPaused") {
            updateRealtimePlayingContext();
        }
    }
    // Changes to these keys can shift times in the schedule, so the warnings are asked for again.
    // Other keys leave the warnings as they are.
    static const char *const timingKeys[] = {"zuvInPoint",    "zuvOutPoint",       "zuvStart",
                                             "zuvDuration",   "zuvContainerLoop",  "zuvContainerType",
                                             "zuvContainerAutoDuration"};
    if (!success) ZUVCSLog("The channel kept its value of %s", key.c_str());
    else if (std::find(std::begin(timingKeys), std::end(timingKeys), key) != std::end(timingKeys)) requestWarnings();
}

void ZUVProjectClient::attributeRemoved(const zuv::XMLNode &document) {
    const std::string *uid = document.attribute("node");
    const std::string *keyText = document.attribute("key");
    ZUVProjectNode::Ptr node = uid ? findNodeWithId(*uid) : nullptr;
    // An unknown node or a reply without a key changes nothing; the mirror need not hold every day
    // of the channel.
    if (!node || !keyText) return;
    const std::string key = *keyText;
    node->removeAttributeForKey(key);
    ZUVProjectEvent::sendAttributeRemovedEvent(key, node);
    if (key == "zuvStart") {
        // With its start gone the node counts as not yet played, and the values fixed by playing
        // can be edited again.
        for (const char *unlocked : {"zuvInPoint", "zuvOutPoint", "zuvPlaybackSpeed", "zuvPlaybackDeinterlace"})
            node->attributeKeySetReadOnly(unlocked, false);
        updateRealtimePlayingContext();
    } else if (key == "zuvPaused") {
        updateRealtimePlayingContext();
    } else if (key == "zuvSyncPoint") {
        // The removed mark may have been the current sync point, so the next one is looked for.
        updateSyncPointNode(node);
    }
}

void ZUVProjectClient::deleteArrived(const zuv::XMLNode &document) {
    ZUVProjectEvent::sendMultiNodeDeleteingEvent(true);
    for (const zuv::XMLNodePtr &element : document.elementsForName("id")) {
        ZUVProjectNode::Ptr node = findNodeWithId(element->stringValue());
        if (!node) continue;
        if (thumbnails_) thumbnails_->deleteNode(node, false);
        std::shared_ptr<ZUVProjectRTContainer> live = realTimeContainer();
        ZUVProjectNode::Ptr contents = live ? live->contentsContainer() : nullptr;
        // Determined before the node is removed, because afterwards it has no parents left by
        // which to tell.
        const bool inLive = contents && node->isDescendentOf(contents.get());
        if (inLive) {
            // The live schedule is cleaned in two steps, with true while the node is still in the
            // tree and with false after it has left.
            live->cleanUpScheduleForNode(node, true);
            updateRealtimePlayingContext();
        }
        // Focus and selection let go before the node leaves the tree. If the node is among those
        // selected, the whole selection is emptied and not just this entry.
        if (focusNode_ == node) setFocusNode(nullptr);
        if (std::find(inspectedNodes_.begin(), inspectedNodes_.end(), node) != inspectedNodes_.end())
            setInspectedNodes({});
        // Has to be asked before the removal, and looks below the node too, since deleting a
        // playlist takes the sync points inside it along. The new search runs after the removal so
        // that it can't find the deleted one.
        const bool hadSyncPoint = checkSyncPoint(*node);
        node->remove();
        if (inLive) live->cleanUpScheduleForNode(node, false);
        if (node->classType() == ZUVProjectNodeClassRTNode) updateRealtimePlayingContext();
        if (hadSyncPoint) updateSyncPointNode(nullptr);
    }
    ZUVProjectEvent::sendMultiNodeDeleteingEvent(false);
    requestWarnings();
}

void ZUVProjectClient::realTimeContainerArrived(const zuv::XMLNode &document) {
    if (zuv::XMLNodePtr element = document.firstElementForName("node"))
        if (auto live = std::dynamic_pointer_cast<ZUVProjectRTContainer>(ZUVProjectNode::nodeFromXML(*element))) {
            setRealTimeContainer(live);
            ZUVProjectEvent::sendNodeInsertedEvent(live);
            // With false the differences are sent to the channel as requests and not written into
            // the mirror.
            updateRealtimeMetadata({live}, false);
        }
    // Runs for a reply without a usable container as well, so the contexts match whatever live
    // container is set, or are emptied when there is none.
    updateRealtimePlayingContext();
}

void ZUVProjectClient::splitArrived(const zuv::XMLNode &document, bool playlist) {
    const std::string *uid = document.attribute("splitId");
    ZUVProjectNode::Ptr split = uid ? findNodeWithId(*uid) : nullptr;
    if (!split || !split->parent()) return;
    NodeList parts;
    for (const zuv::XMLNodePtr &element : document.elementsForName("node"))
        if (ZUVProjectNode::Ptr part = ZUVProjectNode::nodeFromXML(*element)) parts.push_back(part);
    // A split has exactly two parts. With any other number the mirror keeps the original node.
    if (parts.size() != 2) return;
    ZUVProjectNode::Ptr parent = split->parent()->shared_from_this();
    // Read before the exchange: once the original is out of the tree it no longer leads to its
    // neighbour, and the second part goes in front of that one.
    ZUVProjectNode::Ptr next = split->nextNode();
    const bool wasOnlySelection = inspectedNodes_.size() == 1 && inspectedNodes_.front() == split;
    parent->replaceChildNode(split, parts[0]);
    ZUVProjectTimecode::Ptr secondStart = parts[1]->startTime();
    ZUVProjectTimecode::Ptr parentStart = parent->startTime();
    // A playlist cut across midnight may have its second part on another date, for example one
    // from 23:00 whose second part starts at 00:30. That part belongs to the other day and is
    // placed there by time; if the mirror doesn't hold that day, it is left out.
    if (playlist && secondStart && parentStart && !sameDate(*secondStart, *parentStart)) {
        if (ZUVProjectNode::Ptr day = dayNodeForDate(*secondStart))
            day->insertChildNode(parts[1], day->childNodeAfterTime(*secondStart, false));
    } else {
        parent->insertChildNode(parts[1], next);
    }
    // Whole playlists go through updatedNode, which also carries focus and selection over to the
    // first part, if it kept the id of the original.
    if (playlist) {
        updatedNode(parts[0]);
        updatedNode(parts[1]);
        return;
    }
    ZUVProjectEvent::sendNodeUpdatedEvent(parts[0]);
    ZUVProjectEvent::sendNodeInsertedEvent(parts[1]);
    // If the split node was the only one selected, the selection moves on to the second part. A
    // wider selection is left as it is.
    if (wasOnlySelection) setInspectedNodes({parts[1]});
}

void ZUVProjectClient::placeholderReplaced(const zuv::XMLNode &document) {
    const std::string *uid = document.attribute("id");
    ZUVProjectNode::Ptr placeholder = uid ? findNodeWithId(*uid) : nullptr;
    zuv::XMLNodePtr element = document.firstElementForName("node");
    ZUVProjectNode::Ptr replacement = element ? ZUVProjectNode::nodeFromXML(*element) : nullptr;
    if (!placeholder || !replacement || !placeholder->parent()) return;
    ZUVProjectAttribute::Ptr duration = placeholder->attributeForKey("zuvDuration");
    ZUVProjectAttribute::Ptr wanted = replacement->attributeForKey("zuvDuration");
    // The placeholder must first take the length of its replacement. If it doesn't, or either has
    // no duration, the method stops here and the placeholder stays in the tree.
    if (!duration || !wanted || !placeholder->requestSetAttributeWithAttribute(duration, *wanted)) return;
    placeholder->parent()->shared_from_this()->replaceChildNode(placeholder, replacement);
    updatedNode(replacement);
}

void ZUVProjectClient::mergeArrived(const zuv::XMLNode &document) {
    const std::string *uid = document.attribute("mergeId");
    auto target = std::dynamic_pointer_cast<ZUVProjectContainer>(uid ? findNodeWithId(*uid) : nullptr);
    if (!target) return;
    std::optional<std::string> before;
    if (const std::string *text = document.attribute("insertBefore")) before = *text;
    // No inspected track is passed as no value and not as an empty identifier.
    const std::optional<std::string> track = inspectedTrack_.empty() ? std::nullopt : std::optional(inspectedTrack_);
    NodeList inserted;
    for (const zuv::XMLNodePtr &element : document.elementsForName("node"))
        if (auto merged = std::dynamic_pointer_cast<ZUVProjectContainer>(ZUVProjectNode::nodeFromXML(*element));
            merged && merged->type() == ZUVProjectNodeTypeContainer)
            target->mergeContainer(*merged, before, &inserted, track);
    updatedNode(target);
    // Selects what mergeContainer put into the list, after the target's update has been announced.
    selectAndScheduleNodes(inserted);
}

void ZUVProjectClient::nodePlaying(const zuv::XMLNode &document) {
    // Frozen playout holds back the audio tracks and the time of a report. The sync point is
    // renewed all the same.
    const bool frozen = hasFlag(ZUVProjectClientFlagFrozenPlayout);
    if (zuv::XMLNodePtr tracks = document.firstElementForName("audioTracks"); tracks && !frozen)
        ZUVProjectEvent::sendAudioTracksPlayingEvent(uint32_t(zuv::intValue(tracks->stringValue())));
    const std::string *uid = document.attribute("id");
    if (ZUVProjectNode::Ptr node = uid ? findNodeWithId(*uid) : nullptr) {
        // A node has begun to play, so the sync point that was next may now lie behind.
        updateSyncPointNode(nullptr);
        if (editingPast()) {
            const std::string *track = document.attribute("trackID");
            ZUVProjectEvent::sendNodePlayingEvent(node, track ? *track : std::string());
        }
    }
    zuv::XMLNodePtr timecode = document.firstElementForName("timecode");
    if (timecode && hasFlag(ZUVProjectClientFlagLive) && !frozen) {
        // A report that gives only the time of day leaves the playout time on its date.
        const ZUVProjectTimecode::Ptr reported = ZUVProjectTimecode::timecodeWithString(timecode->stringValue());
        if (reported->hasValidDate()) playoutTime_->takeValues(*reported);
        else playoutTime_->takeTimecodeValues(*reported);
        // Also moves the schedule time along when the client follows playout, as after a
        // heartbeat.
        playoutTimeChanged();
    }
}

// ---- times, selection and playing contexts -----------------------------------------------------------------

ZUVProjectNode::Ptr ZUVProjectClient::dayNodeForDate(const ZUVProjectTimecode &date, bool requestIfDoesNotExist) {
    ZUVProjectNode::Ptr day = dayNodeForDate(date);
    // The request is only sent here; the result is still null. The day arrives later through
    // nodesArrived, so callers must cope without it for now.
    if (!day && requestIfDoesNotExist) requestScheduleForDay(date);
    return day;
}

// True only while the schedule time really lies behind a live playout that the client isn't
// following, and editing the past is switched on.
bool ZUVProjectClient::editingPast() const {
    return hasFlag(ZUVProjectClientFlagLive) && hasFlag(ZUVProjectClientFlagPastEditing) &&
           !hasFlag(ZUVProjectClientFlagFollowPlayout) && startsBefore(*scheduleTime_, *playoutTime_);
}

const ZUVProjectTimecode::Ptr &ZUVProjectClient::stateTime() const {
    // The later of the two clocks: with the schedule at 10:05 and playout at 10:00 it is 10:05.
    // The result refers to the member itself, so it goes on changing with that clock.
    return startsBefore(*scheduleTime_, *playoutTime_) ? playoutTime_ : scheduleTime_;
}

void ZUVProjectClient::setScheduleTime(const ZUVProjectTimecode &time, bool byUserAction) {
    // Compared before the schedule time is overwritten below, as the old date is gone after that.
    const bool dayChanged = !sameDate(*scheduleTime_, time);
    // The old day's pictures go; the day is looked up without asking the channel for it.
    if (dayChanged && thumbnails_)
        if (ZUVProjectNode::Ptr oldDay = dayNodeForDate(*scheduleTime_, false)) thumbnails_->deleteNode(oldDay, false);
    scheduleTime_->takeValues(time);
    scheduleTimeChanged(byUserAction, dayChanged);
}

void ZUVProjectClient::scheduleTimeChanged(bool byUserAction, bool dayChanged) {
    // Asks the channel for the new day if the mirror lacks it.
    if (dayChanged) dayNodeForDate(*scheduleTime_, true);
    // With a live container or a block, the contexts keep their nodes and are only told the new
    // time. Otherwise the nodes themselves are looked up again.
    if (realTimeContainer() || blockTimecode()) {
        for (const auto &context : playingContext_) context->updateAtCurrentTime(*scheduleTime_);
    } else {
        updatePlayingContext();
    }
    ZUVProjectEvent::sendScheduleTimeChangedEvent(scheduleTime_, dayChanged);
    // A move by the user while playout is live ends the following; without this the next heartbeat
    // would pull the schedule time straight back.
    if (byUserAction && hasFlag(ZUVProjectClientFlagFollowPlayout) && hasFlag(ZUVProjectClientFlagLive)) {
        setFlag(ZUVProjectClientFlagFollowPlayout, false);
        ZUVProjectEvent::sendScheduleTimeIsSyncedEvent(false);
    }
    // Still following here means that the clocks move together, so playout takes the schedule's
    // time. When the call came from playoutTimeChanged the two are already equal, and no second
    // event is sent.
    if (hasFlag(ZUVProjectClientFlagFollowPlayout) && playoutTime_->ticks() != scheduleTime_->ticks()) {
        playoutTime_->takeValues(*scheduleTime_);
        ZUVProjectEvent::sendPlayoutTimeChangedEvent(playoutTime_);
    }
}

void ZUVProjectClient::playoutTimeChanged() {
    // Following starts again on the exact frame where playout meets the schedule time. If the user
    // has moved ahead to 10:05:00:00, this happens when playout reaches that frame.
    if (!hasFlag(ZUVProjectClientFlagFollowPlayout) && playoutTime_->ticks() == scheduleTime_->ticks()) {
        setFlag(ZUVProjectClientFlagFollowPlayout, true);
        ZUVProjectEvent::sendScheduleTimeIsSyncedEvent(true);
    }
    // Passed as a temporary copy and not as a user action, so following stays on.
    if (hasFlag(ZUVProjectClientFlagFollowPlayout)) setScheduleTime(ZUVProjectTimecode(*playoutTime_), false);
    ZUVProjectEvent::sendPlayoutTimeChangedEvent(playoutTime_);
}

void ZUVProjectClient::tick() {
    if (!hasFlag(ZUVProjectClientFlagLive) || hasFlag(ZUVProjectClientFlagFrozenPlayout)) return;
    // Advances one frame per call, filling the time between heartbeats, which then set the exact
    // value.
    playoutTime_->addFrames(1);
    playoutTimeChanged();
    // True on one frame in ten seconds: 10:00:20:00 asks for the warnings, 10:00:20:01 does not.
    if (playoutTime_->frames() == 0 && playoutTime_->seconds() % 10 == 0) requestWarnings();
}

void ZUVProjectClient::setFocusNode(const ZUVProjectNode::Ptr &node) {
    // Setting the same node again sends no event, so callers need not check first. Null clears the
    // focus.
    if (focusNode_ == node) return;
    focusNode_ = node;
    ZUVProjectEvent::sendFocusNodeChangedEvent(node);
}

namespace {
ZUVProjectEventArray eventArray(const ZUVProjectClient::NodeList &nodes) {
    return ZUVProjectEventArray(nodes.begin(), nodes.end());
}
} // namespace

void ZUVProjectClient::setInspectedNodes(const NodeList &nodes) {
    // Finds the playlist to focus. Playlists only propose themselves, so the last one would win,
    // but the first node lying inside a playlist decides and ends the loop. For playlist A and a
    // play of playlist B, the focus goes to B.
    ZUVProjectNode::Ptr candidate;
    for (const auto &node : nodes) {
        if (node->type() == ZUVProjectNodeTypeContainer) {
            candidate = node;
            continue;
        }
        candidate = node->enclosingNodeOfType(ZUVProjectNodeTypeContainer);
        if (!candidate) continue;
        // The track is announced only when it differs from the inspected one, and before the
        // selection itself changes.
        if (std::string track = trackIdentifierOf(node); !track.empty() && track != inspectedTrack_)
            ZUVProjectEvent::sendTrackSelectedEvent(track, false);
        break;
    }
    if (candidate && candidate != focusNode_) setFocusNode(candidate);
    inspectedNodes_ = nodes;
    // A single selected node becomes the starting point for rangeSelectNode; a larger or empty
    // selection has none.
    lastInspectedNode_ = nodes.size() == 1 ? nodes.front() : nullptr;
    ZUVProjectEvent::sendInspectedNodesChangedEvent(eventArray(inspectedNodes_));
}

void ZUVProjectClient::addInspectedNode(const ZUVProjectNode::Ptr &node) {
    if (!node) return;
    if (inspectedNodes_.empty()) return setInspectedNodes({node});
    if (std::find(inspectedNodes_.begin(), inspectedNodes_.end(), node) != inspectedNodes_.end()) return;
    // Works on a copy, so that the stored selection changes in one step inside setInspectedNodes.
    NodeList nodes = inspectedNodes_;
    nodes.push_back(node);
    // Keeps the selection in order of start time whatever order the nodes were clicked in.
    std::stable_sort(nodes.begin(), nodes.end(), [](const ZUVProjectNode::Ptr &a, const ZUVProjectNode::Ptr &b) {
        ZUVProjectTimecode::Ptr x = a->startTime(), y = b->startTime();
        return x && y && startsBefore(*x, *y);
    });
    setInspectedNodes(nodes);
    // Must come after setInspectedNodes, which leaves no starting point for a selection of several
    // nodes.
    lastInspectedNode_ = node;
}

void ZUVProjectClient::removeInspectedNode(const ZUVProjectNode::Ptr &node) {
    auto found = std::find(inspectedNodes_.begin(), inspectedNodes_.end(), node);
    if (found == inspectedNodes_.end()) return;
    NodeList nodes = inspectedNodes_;
    // The iterator belongs to the stored list, so its offset is used to find the same entry in the
    // copy.
    nodes.erase(nodes.begin() + (found - inspectedNodes_.begin()));
    setInspectedNodes(nodes);
    // Even if one node remains selected, it doesn't become the starting point of a range.
    lastInspectedNode_ = nullptr;
}

// The focus node counts as inspected even when it isn't in the selection.
bool ZUVProjectClient::isInspectedNode(const ZUVProjectNode::Ptr &node) const {
    return node && (node == focusNode_ ||
                    std::find(inspectedNodes_.begin(), inspectedNodes_.end(), node) != inspectedNodes_.end());
}

void ZUVProjectClient::multiSelectNode(const ZUVProjectNode::Ptr &node) {
    if (!node) return;
    // Nodes are added or taken away only while the focus playlist is itself selected. In any other
    // state the click begins a new selection with this node.
    const bool focusSelected = focusNode_ && std::find(inspectedNodes_.begin(), inspectedNodes_.end(), focusNode_) !=
                                                 inspectedNodes_.end();
    if (!focusSelected) {
        setFocusNode(node);
        setInspectedNodes({node});
    } else if (isInspectedNode(node)) {
        removeInspectedNode(node);
    } else {
        addInspectedNode(node);
    }
}

void ZUVProjectClient::rangeSelectNode(const ZUVProjectNode::Ptr &node) {
    // A copy of the pointer, because each addInspectedNode below sets the member to the node just
    // added.
    ZUVProjectNode::Ptr anchor = lastInspectedNode_;
    if (!anchor || !node) return;
    ZUVProjectTimecode::Ptr from = anchor->startTime(), to = node->startTime();
    // With equal or missing start times the walk goes backward.
    const bool forward = from && to && startsBefore(*from, *to);
    for (ZUVProjectNode::Ptr step = anchor; step;) {
        step = forward ? step->absoluteNextNode() : step->absolutePreviousNode();
        if (!step) break;
        addInspectedNode(step);
        // Ends with the target included. If the tree runs out before the target is met, the nodes
        // passed on the way stay selected.
        if (step == node) break;
    }
}

void ZUVProjectClient::selectAndScheduleNodes(const NodeList &nodes) {
    ZUVProjectEvent::sendInspectNodesEvent(eventArray(nodes));
    ZUVProjectTimecode::Ptr earliest;
    for (const auto &node : nodes) {
        // Only playlists move the schedule time; a selection of plays alone leaves it where it is.
        if (node->type() != ZUVProjectNodeTypeContainer) continue;
        ZUVProjectTimecode::Ptr start = node->startTime();
        if (start && (!earliest || startsBefore(*start, *earliest))) earliest = start;
    }
    // Counts as a user action, so on a live channel it also ends the following of playout.
    if (earliest) setScheduleTime(ZUVProjectTimecode(*earliest), true);
}

ZUVProjectNode::Ptr ZUVProjectClient::updatedNodeForNode(const ZUVProjectNode::Ptr &node,
                                                         const ZUVProjectNode::Ptr &update) {
    if (!node || !update) return nullptr;
    // Finds the node's successor by id, in the updated node itself or anywhere below it. Null
    // means that the update did not touch this node.
    return update->uid() == node->uid() ? update : update->findNodeWithId(node->uid());
}

ZUVProjectClient::NodeList ZUVProjectClient::uniqueDaysForNodes(const NodeList &nodes) {
    NodeList days;
    for (const auto &node : nodes)
        if (ZUVProjectNode::Ptr day = node ? node->enclosingNodeOfType(ZUVProjectNodeTypeDay) : nullptr;
            day && std::find(days.begin(), days.end(), day) == days.end())
            days.push_back(day);
    return days;
}

// Collects the nodes that may be deleted and returns whether one of them is on air, so the caller
// can tell such a deletion from a plain one.
bool ZUVProjectClient::filterDeletableNodesFrom(const NodeList &nodes, NodeList &deletable) const {
    bool onAir = false;
    ZUVProjectTimecode::Ptr block = blockTimecode();
    for (const auto &node : nodes) {
        if (!node) continue;
        ZUVProjectAttribute::Ptr startAttribute = node->attributeForKey("zuvStart");
        ZUVProjectTimecode::Ptr start = startAttribute ? startAttribute->timecodeValue() : nullptr;
        // From the block's time on nothing is being played out, so these nodes may go whatever
        // their locks say.
        if (block && start && !startsBefore(*start, *block)) {
            deletable.push_back(node);
            continue;
        }
        ZUVProjectTimecode::Ptr end = node->endTime();
        // Finished nodes stay, as do those whose start is locked. An end equal to the playout time
        // counts as finished.
        if ((end && !startsBefore(*playoutTime_, *end)) || (startAttribute && node->isLockedForAttribute(*startAttribute)))
            continue;
        // The node has begun and not ended. With playout at 10:00, a play from 09:58 to 10:03 on
        // track v0 is left out, while the same play on g0 may be deleted and makes the result
        // true.
        if (start && !startsBefore(*playoutTime_, *start)) {
            const bool play = node->type() == ZUVProjectNodeTypePlay;
            if (play && trackIdentifierOf(node).starts_with('v')) continue;
            deletable.push_back(node);
            onAir = true;
        } else if (!node->isLockedForUpdates()) {
            deletable.push_back(node);
        }
    }
    return onAir;
}

void ZUVProjectClient::updatedNode(const ZUVProjectNode::Ptr &node) {
    if (!node) return;
    // The contexts come first, so that listeners of the event below already find them renewed.
    for (const auto &context : playingContext_) context->updatedNode(node);
    ZUVProjectEvent::sendNodeUpdatedEvent(node);
    // The focus, the last selected node and the selection may still point at objects that the
    // update replaced. Each is looked up by its id in the new subtree; without this they would
    // keep nodes that have left the tree.
    auto inSubtree = [&node](const ZUVProjectNode::Ptr &old) { return updatedNodeForNode(old, node); };
    if (ZUVProjectNode::Ptr focus = inSubtree(focusNode_)) setFocusNode(focus);
    if (ZUVProjectNode::Ptr last = inSubtree(lastInspectedNode_)) lastInspectedNode_ = last;
    NodeList selection = inspectedNodes_;
    bool replaced = false;
    for (auto &selected : selection)
        if (ZUVProjectNode::Ptr fresh = inSubtree(selected); fresh && fresh != selected) {
            selected = fresh;
            replaced = true;
        }
    if (replaced) setInspectedNodes(selection);
}

void ZUVProjectClient::updatePlayingContextAtTime(const ZUVProjectTimecode &time) {
    if (playingContext_.empty()) return;
    ZUVProjectNode::Ptr playing = containerNodeAtTime(time);
    ZUVProjectNode::Ptr parent =
        playing ? playing->enclosingNodeOfType(ZUVProjectNodeTypeDay) : dayNodeForDate(time);
    // The last context is the one for containers. It is updated first, because the node it finds
    // decides where the tracks are taken from.
    const ZUVProjectNodePlayingContext::Ptr &containers = playingContext_.back();
    containers->updateWithParentNode(parent, time);
    ZUVProjectNode::Ptr container = containers->node();
    // If nothing is playing at this time the next playlist is used, so the track contexts can
    // already show what is coming.
    if (!container) container = containers->nextNode();
    // The bound i + 1 leaves out the last context, which was handled above.
    for (size_t i = 0; i + 1 < playingContext_.size(); ++i) {
        const auto &context = playingContext_[i];
        ZUVProjectNode::Ptr track;
        if (container)
            for (const auto &child : container->childNodesOfType(ZUVProjectNodeTypeTrack))
                if (trackIdentifierOf(child) == context->trackIdentifier()) track = child;
        // A playlist without this track leaves its context unchanged; only when there is no
        // playlist at all is the context emptied.
        if (track) context->updateWithParentNode(track, time);
        else if (!container) context->setNode(nullptr, time);
    }
}

void ZUVProjectClient::updateRealtimePlayingContext() {
    std::shared_ptr<ZUVProjectRTContainer> live = realTimeContainer();
    ZUVProjectNode::Ptr schedule = live ? live->scheduleContainer() : nullptr;
    ZUVProjectNode::Ptr contents = live ? live->contentsContainer() : nullptr;
    for (const auto &context : playingContext_) {
        ZUVProjectNode::Ptr item;
        // The live schedule holds entries that refer to nodes of the contents by id. The first
        // entry for a track gives its item, and later ones for the same track are not looked at.
        if (schedule && contents)
            for (const auto &entry : schedule->childNodes())
                if (auto scheduled = std::dynamic_pointer_cast<ZUVProjectRTNode>(entry);
                    scheduled && scheduled->trackIdentifier() == context->trackIdentifier()) {
                    item = contents->findNodeWithId(scheduled->referenceNode());
                    break;
                }
        context->setNode(item);
        if (item) {
            context->setThumbnail(thumbnails_ ? thumbnails_->thumbnailForNode(item) : nullptr);
            // An item is found only when the live container exists, so the pointer needs no check
            // here.
            context->setStatus(live->statusForNode(*item));
            ZUVProjectAttribute::Ptr paused = item->attributeForKey("zuvPaused");
            context->setPausedTime(paused ? paused->timecodeValue() : nullptr);
            // The lowest bit says whether the context has an item from the live container; the
            // other flags are kept in both branches.
            context->setFlags(context->flags() | 1);
        } else {
            context->setThumbnail(nullptr);
            context->setStatus(0);
            context->setPausedTime(nullptr);
            context->setFlags(context->flags() & ~1u);
        }
    }
}

void ZUVProjectClient::setTracksVisible(const std::string &identifiers, bool visible) {
    size_t begin = 0;
    // Goes through a list separated by commas: "v0,g1" is handled as v0 and then g1. The
    // comparison includes the size, so the last piece is reached too; an empty piece goes through
    // the same lookup.
    while (begin <= identifiers.size()) {
        size_t end = identifiers.find(',', begin);
        if (end == std::string::npos) end = identifiers.size();
        std::string identifier = identifiers.substr(begin, end - begin);
        // A track that already has this visibility sends no event.
        if (auto context = playingContextForTrack(identifier); context && context->visible() != visible) {
            context->setVisible(visible);
            ZUVProjectEvent::sendTrackVisibilityChangedEvent(identifier);
        }
        begin = end + 1;
    }
}

// Searches the node and everything below it, and stops at the first mark.
bool ZUVProjectClient::checkSyncPoint(const ZUVProjectNode &node) {
    if (node.attributeForKey("zuvSyncPoint")) return true;
    for (const auto &child : node.childNodes())
        if (checkSyncPoint(*child)) return true;
    return false;
}

// Looks for the next marked play on track v0 after the schedule time and within the lookahead,
// through the days the mirror holds. A caller whose change touched one node's mark passes that
// node; the others pass null.
void ZUVProjectClient::updateSyncPointNode(const ZUVProjectNode::Ptr &changed) {
    ZUVProjectNode::Ptr found;
    ZUVProjectTimecode::Ptr limit = ZUVProjectTimecode::timecodeAdding(*syncPointLookahead_, *scheduleTime_);
    bool ended = false;
    for (ZUVProjectNode::Ptr day = dayNodeForDate(*scheduleTime_, true); day && !found && !ended;
         day = day->absoluteNextNode()) {
        // The walk from day to day may end at a node of another type, and then there are no more
        // days.
        if (day->type() != ZUVProjectNodeTypeDay) break;
        for (const auto &container : day->childNodesOfType(ZUVProjectNodeTypeContainer)) {
            auto playlist = std::dynamic_pointer_cast<ZUVProjectContainer>(container);
            auto track = playlist ? playlist->trackWithIdentifier("v0") : nullptr;
            if (!track) continue;
            for (const auto &play : track->childNodes()) {
                ZUVProjectTimecode::Ptr start = play->startTime();
                if (!start) continue;
                // Plays come in order of time, so the first one at or past the limit ends the
                // whole search. With the schedule at 10:00 and twelve hours of lookahead, a play
                // at 22:00 is already out of range.
                if (!startsBefore(*start, *limit)) {
                    ended = true;
                    break;
                }
                // Strictly later than the schedule time: a sync point that starts right now is no
                // longer the next one.
                if (startsBefore(*scheduleTime_, *start) && play->attributeForKey("zuvSyncPoint")) {
                    found = play;
                    break;
                }
            }
            if (found || ended) break;
        }
    }
    const ZUVProjectNode::Ptr current = syncPointNode();
    if (found) {
        // The same sync point is announced again only when it is the very node that changed, as
        // its attribute may have a new value.
        if (found == current && changed != found) return;
        setSyncPointNode(found);
        ZUVProjectEvent::sendSyncPointChangedEvent(found);
    } else if (current) {
        setSyncPointNode(nullptr);
        ZUVProjectEvent::sendSyncPointChangedEvent(nullptr);
    }
}

ZUVProjectNode::Ptr ZUVProjectClient::syncPointNode() const {
    std::lock_guard lock(syncPointMutex_);
    // Returns a copy made under the lock, which keeps the node alive for the caller even if it is
    // replaced right afterwards.
    return syncPointNode_;
}

void ZUVProjectClient::setSyncPointNode(ZUVProjectNode::Ptr node) {
    // Declared before the lock so that it is destroyed after it: if this was the last reference,
    // the old node is freed once the mutex is released.
    ZUVProjectNode::Ptr replaced;
    std::lock_guard lock(syncPointMutex_);
    replaced = std::exchange(syncPointNode_, std::move(node));
}

// ---- metadata of the live plays ------------------------------------------------------------------------

void ZUVProjectClient::updateRealtimeMetadata(const NodeList &nodes, bool locally) {
    for (const auto &node : nodes) {
        if (!node) continue;
        // A live container is entered and its children are checked in its place.
        if (node->classType() == ZUVProjectNodeClassRTContainer) {
            updateRealtimeMetadata(node->childNodes(), locally);
            continue;
        }
        auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(node);
        // Only plain plays with resource type 0 are compared with a file; other nodes are passed
        // over.
        if (!play || play->classType() != ZUVProjectNodeClassPlay || play->resourceType() != 0) continue;
        std::optional<std::string> file = play->resourceFile();
        std::unique_ptr<ZUVProjectAttributeReader> reader = file ? readerForFile(*file, nullptr) : nullptr;
        // Builds a play from the file as it is now, to compare with the one in the schedule. A
        // file that can't be read gives none, and the play keeps its values.
        ZUVProjectPlay::Ptr fresh = reader ? nodeWithReader(reader.get(), std::string("v")) : nullptr;
        if (!fresh) continue;
        // These values describe the file itself, so a difference is always corrected.
        for (const char *key : {"zuvCodec", "zuvCodecString", "zuvAspectRatio", "zuvFieldOrder", "zuvFrameRate",
                                "zuvDisplayWidth", "zuvDisplayHeight"})
            requestUpdateForChangedAttributeWithKey(key, play, *fresh, locally, true);
        // The conversions are settings that may have been chosen for this play, so they are only
        // filled in where missing.
        for (const char *key : {"zuv4to3in16to9Conversion", "zuv16to9in4to3Conversion", "zuv4to3in4to3Conversion",
                                "zuv16to9in16to9Conversion"})
            requestUpdateForChangedAttributeWithKey(key, play, *fresh, locally, false);
    }
}

void ZUVProjectClient::updateFile(const std::string &path, const ZUVMovieAttributes &attributes) {
    std::shared_ptr<ZUVProjectRTContainer> live = realTimeContainer();
    ZUVProjectNode::Ptr contents = live ? live->contentsContainer() : nullptr;
    // Only the plays of the live container follow changes of their files.
    if (!contents) return;
    const uint32_t length = attributes.durationFrames;
    const bool growing = (attributes.flags & ZUVMovieAttributesGrowing) != 0;
    // The plays of the live folders, at any depth.
    std::function<void(const ZUVProjectNode::Ptr &)> visit = [&](const ZUVProjectNode::Ptr &node) {
        auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(node);
        if (!play) {
            for (const auto &child : node->childNodes()) visit(child);
            return;
        }
        if (play->resourceFile() != path) return;
        // The out point is the last frame played, so a play from the first frame on has a duration
        // one above it: out 999, duration 1000. If the file then reports 1200 frames, a natural
        // duration of 1200 is asked for. A play that was trimmed to end earlier in another way
        // doesn't meet the condition.
        ZUVProjectAttribute::Ptr outPoint = play->attributeForKey(zuvNodeOutPointKey);
        ZUVProjectTimecode::Ptr out = outPoint ? outPoint->timecodeValue() : nullptr;
        ZUVProjectTimecode::Ptr duration = play->duration();
        ZUVProjectAttribute::Ptr natural = play->attributeForKey(zuvNodeNaturalDurationKey);
        // A play that runs to the end of the file follows the file's length.
        if (out && duration && natural && uint64_t(out->framesSinceMidnight()) + 1 == duration->framesSinceMidnight() &&
            length != out->framesSinceMidnight()) {
            // The change is made on a copy and sent to the channel. The mirror's own attribute
            // changes when the reply arrives.
            ZUVProjectAttribute::Ptr changed = natural->copy();
            changed->setTimecodeValue(ZUVProjectTimecode::timecodeWithFrames(length));
            requestChangedAttribute(*changed, zuvNodeNaturalDurationKey, {play}, false);
        }
        ZUVProjectAttribute::Ptr growingAttribute = play->attributeForKey(zuvNodeGrowingKey);
        // Only a play that already has the attribute is updated, and only when the state differs,
        // so repeated notices for a file send nothing new.
        if (growingAttribute && play->isGrowing() != growing) {
            ZUVProjectAttribute::Ptr changed = growingAttribute->copy();
            changed->setBoolValue(growing);
            requestChangedAttribute(*changed, zuvNodeGrowingKey, {play}, false);
        }
    };
    visit(contents);
}
