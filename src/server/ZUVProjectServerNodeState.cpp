// The engines' reports of what they do with a node ("playingNode",
// "finishedNode"...), recorded in the stored schedule as the node's play
// state. No rights are checked: the reports come from the engines. Runs on
// the channel thread only.
#include "server/ZUVAutomatorRequest.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectRTNode.h"
#include "server/ZUVProjectServer.h"
#include "model/ZUVProjectTrack.h"
#include "platform/base/ZUVStringValues.h"

namespace {

using TC = ZUVProjectTimecode;
using Node = ZUVProjectNode::Ptr;

enum PlayStatus : int32_t { PreRolled = 0, Playing = 2, Paused = 3, Finished = 4 };

// What a finished or reset live-folder item loses, so that it is ready to play again.
constexpr const char *kPlayStateKeys[] = {zuvNodeStartKey, zuvNodePausedKey, zuvNodeStopFrameStartTimesKey,
                                          zuvNodeStopFrameEndTimesKey, zuvNodePlayStatusKey};

bool attributeIsTrue(const zuv::XMLNode &element, const char *name) {
    const std::string *value = element.attribute(name);
    return value && zuv::boolValue(*value);
}

TC::Ptr childTimecode(const zuv::XMLNode &root, const char *name) {
    const std::optional<std::string> text = root.textFromSingleChildElementWithName(name);
    return text ? TC::timecodeWithString(*text) : nullptr;
}

ZUVProjectAttribute::Ptr timecodeAttribute(const TC::Ptr &time) { return ZUVProjectAttribute::timecodeAttribute(time, 0); }

// A reported start without a date that names the time of day of the node's
// dated start: the stored start stays, date and all.
bool isUndatedFormOf(const TC &reported, const TC::Ptr &stored) {
    return stored && reported.isDuration() && !stored->isDuration() &&
           reported.framesSinceMidnight() == stored->framesSinceMidnight();
}

class NodeStateHandler {
  public:
    NodeStateHandler(ZUVProjectServer &store, ZUVAutomatorRequest &request, std::vector<zuv::XMLNodePtr> &replies)
        : store_(store), request_(request), root_(*request.document()), replies_(replies),
          live_(store.realTimeContainer()) {}

    // False when the root names no node state.
    bool run(ZUVAutomatorRequest::Saving &saving) {
        const std::string &name = root_.name();
        const std::string *id = root_.attribute("id");
        saving = ZUVAutomatorRequest::SaveAllDays;
        if (name == "finishedNode" || name == "resetNode") {
            if (id) live_ ? finishedInLiveFolder(*id, name == "resetNode") : finished(*id, name == "resetNode", saving);
            return true;
        }
        using Handler = void (NodeStateHandler::*)(const Node &);
        static const std::pair<const char *, Handler> kTable[] = {
            {"playingNode", &NodeStateHandler::playing},   {"pausedNode", &NodeStateHandler::paused},
            {"resumeNode", &NodeStateHandler::resumed},    {"preRollNode", &NodeStateHandler::preRolled},
            {"stopFrameNode", &NodeStateHandler::stopFrame}, {"triggerNode", &NodeStateHandler::stopFrame},
        };
        for (const auto &[entry, handler] : kTable) {
            if (name != entry) continue;
            Node node = id ? store_.findNodeWithId(*id) : nullptr;
            // A live schedule entry's play state belongs to the item it references, as
            // its finish does: the item carries its start while it is on air. Stop
            // frames are kept on the entry itself.
            if (handler != &NodeStateHandler::stopFrame) node = referencedItem(node);
            if (node) (this->*handler)(node);
            return true;
        }
        return false;
    }

  private:
    // The item a live schedule entry references (none when it is gone), or the node itself.
    Node referencedItem(const Node &node) const {
        const auto entry = std::dynamic_pointer_cast<ZUVProjectRTNode>(node);
        return entry ? store_.findNodeWithId(entry->referenceNode()) : node;
    }

    void markLiveFolderDirty() {
        if (live_) live_->setDirty(true);
    }

    void playing(const Node &node) {
        replies_.push_back(store_.setNodePlayingStatus(node, Playing));
        const TC::Ptr started = childTimecode(root_, "timecode");
        const TC::Ptr scheduled = node->startTime();
        if (started && (!scheduled || scheduled->ticks() != started->ticks()) && !isUndatedFormOf(*started, scheduled)) {
            replies_.push_back(store_.updateAttribute(timecodeAttribute(started), zuvNodeStartKey, node));
            if (live_) {
                markLiveFolderDirty();
                request_.needsUpdate = true;
            }
        }
        // An item that runs until it is stopped holds the schedule at its end.
        const ZUVProjectAttribute::Ptr infinite = node->attributeForKey(zuvNodeInfiniteLengthKey);
        if (infinite && infinite->boolValue()) store_.setBlockTimecode(node->endTime());
    }

    void paused(const Node &node) {
        const TC::Ptr at = childTimecode(root_, "timecode");
        if (!at) return;
        replies_.push_back(store_.updateAttribute(timecodeAttribute(at), zuvNodePausedKey, node));
        replies_.push_back(store_.setNodePlayingStatus(node, Paused));
        markLiveFolderDirty();
    }

    void resumed(const Node &node) {
        const TC::Ptr start = childTimecode(root_, "start");
        if (!start) return;
        replies_.push_back(store_.removeAttributeForKeyForNode(zuvNodePausedKey, node));
        if (!isUndatedFormOf(*start, node->startTime()))
            replies_.push_back(store_.updateAttribute(timecodeAttribute(start), zuvNodeStartKey, node));
        replies_.push_back(store_.setNodePlayingStatus(node, Playing));
        markLiveFolderDirty();
    }

    void preRolled(const Node &node) { replies_.push_back(store_.setNodePlayingStatus(node, PreRolled)); }

    // "stopFrameNode" and "triggerNode": only live-folder entries; the times go to the item they reference.
    void stopFrame(const Node &node) {
        const auto entry = std::dynamic_pointer_cast<ZUVProjectRTNode>(node);
        const TC::Ptr at = childTimecode(root_, "timecode");
        if (!entry || !at) return;
        const bool reached = root_.name() == "stopFrameNode";
        entry->setOnStopframe(reached);
        const Node item = store_.findNodeWithId(entry->referenceNode());
        if (!item) return;
        const char *key = reached ? zuvNodeStopFrameStartTimesKey : zuvNodeStopFrameEndTimesKey;
        const ZUVProjectAttribute::Ptr current = item->attributeForKey(key);
        ZUVProjectArray times = current ? current->arrayValue().value_or(ZUVProjectArray{}) : ZUVProjectArray{};
        times.emplace_back(at);
        replies_.push_back(store_.updateAttribute(ZUVProjectAttribute::arrayAttribute(std::move(times), 0), key, item));
        markLiveFolderDirty();
    }

    // Without a live folder: the node is finished; a skipped graphic leaves the
    // schedule. A reset changes nothing. Nothing is saved.
    void finished(const std::string &id, bool reset, ZUVAutomatorRequest::Saving &saving) {
        saving = ZUVAutomatorRequest::SaveNothing;
        const Node node = reset ? nullptr : store_.findNodeWithId(id);
        if (!node) return;
        replies_.push_back(store_.setNodePlayingStatus(node, Finished));
        const auto track = std::dynamic_pointer_cast<ZUVProjectTrack>(node->enclosingNodeOfType(ZUVProjectNodeTypeTrack));
        if (attributeIsTrue(root_, "skipped") && track && track->identifier().starts_with('g'))
            replies_.push_back(store_.removeNode(node));
    }

    // With a live folder the finished item leaves the live schedule (unless it
    // is replayed) and is made ready to play again. The engines report the
    // entry they played, the clients are told every entry of its item. A
    // report naming no node is dropped: it would list entries it does not remove.
    void finishedInLiveFolder(const std::string &id, bool reset) {
        const Node target = referencedItem(store_.findNodeWithId(id));
        if (!target) return;
        if (!reset && !attributeIsTrue(root_, "replay")) {
            zuv::XMLNodePtr deleted = zuv::XMLNode::element("retRequestDelete");
            if (const Node schedule = live_->scheduleContainer())
                for (const Node &child : schedule->childNodes()) {
                    const auto scheduled = std::dynamic_pointer_cast<ZUVProjectRTNode>(child);
                    if (scheduled && scheduled->referenceNode() == target->uid())
                        deleted->addChild(zuv::XMLNode::element("id", scheduled->uid()));
                }
            replies_.push_back(deleted);
            live_->cleanUpScheduleForNode(target, true);
            request_.needsUpdate = true;
        }
        for (const char *key : kPlayStateKeys) replies_.push_back(store_.removeAttributeForKeyForNode(key, target));
        markLiveFolderDirty();
    }

    ZUVProjectServer &store_;
    ZUVAutomatorRequest &request_;
    const zuv::XMLNode &root_;
    std::vector<zuv::XMLNodePtr> &replies_;
    std::shared_ptr<ZUVProjectRTContainer> live_;
};

} // namespace

bool ZUVProjectServer::handleNodeState(ZUVAutomatorRequest &request, std::vector<zuv::XMLNodePtr> &replies,
                                       int32_t &saving) {
    NodeStateHandler handler(*this, request, replies);
    ZUVAutomatorRequest::Saving wanted = ZUVAutomatorRequest::SaveNothing;
    if (!handler.run(wanted)) return false;
    // A report that changed nothing is neither sent nor saved.
    saving = replies.empty() ? ZUVAutomatorRequest::SaveNothing : wanted;
    return true;
}
