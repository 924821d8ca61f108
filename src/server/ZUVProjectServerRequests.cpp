// The stored schedule's side of the schedule requests: the dispatch table
// (rights, delivery, saving), the edit requests, and the restructuring,
// warnings and live-folder requests. Runs on the channel thread only.
#include "server/ZUVAutomatorRequest.h"
#include "core/cs/ZUVCSLog.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectDay.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectRTNode.h"
#include "server/ZUVProjectServer.h"
#include "model/ZUVProjectTrack.h"
#include "platform/base/ZUVStringValues.h"

namespace {

using TC = ZUVProjectTimecode;
using Node = ZUVProjectNode::Ptr;

// A node carrying this bit is passed over by requestDelete, so its id is missing from the reply.
constexpr uint32_t kFlagNoDelete = 0x400;
// Two bits, 0x08 and 0x10. The test in insertIntoParent passes when either is set, and clearing
// with the complement drops both.
constexpr uint32_t kFlagLiveFolderEntry = 0x18;
// Given to encodeToXMLWithFlags when insert and paste answer with a placed node; updates, merges
// and splits encode without it.
constexpr uint32_t kWithParentAndNext = 1;

// Read by the answer built in handleRequest: AllClients goes out through the net service,
// Requester to the asking stream. The requester warnings ignore this choice.
enum class Delivery { Requester, AllClients };
// Translated in handleRequest to the request's own saving value. With None an answer is sent as it
// stands; the other two make an edit's answer depend on whether the save succeeded.
enum class Saving { None, ChangedDays, AllDays };

// What one request answers and saves.
struct Outcome {
    // Written in this order. Handlers often push a reply first and add its children afterwards,
    // which works because the vector holds a pointer to the same element and the text is made when
    // the answer runs.
    std::vector<zuv::XMLNodePtr> replies;
    // A handler that answers the asker alone has to switch this itself, as requestNode,
    // requestWarnings and requestRealTimeContainer do, and requestPaste when it is given no nodes.
    Delivery delivery = Delivery::AllClients;
    // Told to the requester alone, after the replies: the nodes it asked for that were not taken.
    std::vector<zuv::XMLNodePtr> requesterWarnings;
    // A handler that returns before setting this leaves nothing to be saved.
    Saving saving = Saving::None;
};

// A missing attribute counts as false, so callers need no check of their own.
bool attributeIsTrue(const zuv::XMLNode &element, const char *name) {
    const std::string *value = element.attribute(name);
    return value && zuv::boolValue(*value);
}

// Keeps a missing attribute apart from an empty one: the first gives nullopt, the second an
// optional holding "". Callers use the difference to tell "no id given" from an id that matches
// nothing.
std::optional<std::string> attributeText(const zuv::XMLNode &element, const char *name) {
    const std::string *value = element.attribute(name);
    return value ? std::optional(*value) : std::nullopt;
}

// A node named News with uid 12 reads as "News" (12) in a warning; without a name, or with an
// empty one, it reads as 12.
std::string nodeName(const ZUVProjectNode &node) {
    const std::optional<std::string> name = node.name();
    return name && !name->empty() ? "\"" + *name + "\" (" + node.uid() + ")" : node.uid();
}

// What the requester is told of a node the parent would not take before the
// node given (or at its end): a day takes no node that starts while the one
// before it still plays.
zuv::XMLNodePtr refusedInsertWarning(const ZUVProjectNode &parent, const ZUVProjectNode &node, const Node &before) {
    std::string warning = "Not inserted: " + nodeName(node);
    // The neighbour is the node ahead of the intended place: the one preceding "before", or the
    // parent's last child when the node was to go at the end.
    Node previous = before ? before->previousNode() : parent.lastChildNode();
    // At the very start of a day the last node of the day before counts as the neighbour, since it
    // can play on past midnight.
    if (!previous && parent.type() == ZUVProjectNodeTypeDay)
        if (const Node day = parent.absolutePreviousNode()) previous = day->lastChildNode();
    const TC::Ptr start = node.startTime();
    const TC::Ptr previousEnd = previous ? previous->endTime() : nullptr;
    // The overlap text needs both times. With the neighbour ending at tick 1000, a start at 900 is
    // reported as too early; a start at exactly 1000 does not overlap, so the general refusal text
    // is used instead.
    if (parent.type() == ZUVProjectNodeTypeDay && start && previousEnd && start->ticks() < previousEnd->ticks())
        warning += " starts at " + start->description() + ", before " + nodeName(*previous) + " ends at " +
                   previousEnd->description();
    else
        warning += ": " + nodeName(parent) + " does not take it there";
    return ZUVAutomatorRequest::warningReply(warning);
}

// The plays at and below the node, for the engines to preload or drop.
void collectPlays(const Node &node, std::vector<Node> &list) {
    // Children and lookups may be null; they add nothing.
    if (!node) return;
    // Containers are entered to any depth and plays appended in child order. The list is added to
    // and not cleared, so several calls for one request accumulate.
    if (node->type() == ZUVProjectNodeTypeContainer)
        for (const Node &child : node->childNodes()) collectPlays(child, list);
    else if (node->type() == ZUVProjectNodeTypePlay)
        list.push_back(node);
}

// Serves one request: handleRequest builds it, run() picks the method by the root element's name,
// and that method changes the store and fills the Outcome. Nothing is written to a client here.
// What the engines must reload, drop or refresh is noted on the request as the edits are made, so
// a new handler has to do both.
class RequestHandler {
  public:
    // The document is dereferenced here, so the caller must have checked that there is one;
    // handleRequest does. live_ is null when the store has no real-time container yet.
    RequestHandler(ZUVProjectServer &store, ZUVAutomatorRequest &request)
        : store_(store), request_(request), root_(*request.document()),
          live_(store.realTimeContainer()) {}

    // False for a request this handler does not know, or the user may not make.
    bool run(Outcome &outcome);

  private:
    using Handler = void (RequestHandler::*)(Outcome &);
    struct Entry {
        // Compared with the name of the request's root element, so it has to match the protocol's
        // spelling exactly.
        const char *name;
        // True for requests that change the schedule; run() then asks for the user's rights before
        // calling the handler.
        bool needsRights;
        Handler handler;
    };
    static const Entry kTable[];

    void requestNode(Outcome &outcome);
    void requestInsert(Outcome &outcome);
    void insertAtTimes(Outcome &outcome);
    void insertIntoParent(Outcome &outcome);
    void requestPaste(Outcome &outcome);
    void requestUpdate(Outcome &outcome);
    void requestAttribute(Outcome &outcome);
    void requestRemoveAttribute(Outcome &outcome);
    void requestDelete(Outcome &outcome);
    void requestSplitNode(Outcome &outcome);
    void requestSplitPlaylist(Outcome &outcome);
    void requestMergePlaylist(Outcome &outcome);
    void requestReplacePlaceholder(Outcome &outcome);
    void requestWarnings(Outcome &outcome);
    void requestRealTimeContainer(Outcome &outcome);

    // A node of the store, or a day offered to a client, made now that it is used.
    Node find(const std::optional<std::string> &id) const {
        if (!id) return nullptr;
        // The store is searched first, so a day is made only for an id it does not hold. Update,
        // delete and attribute requests call the store's own search instead, and so make no day
        // through an id.
        if (Node node = store_.findNodeWithId(*id)) return node;
        return store_.madeOfferedDay(*id);
    }
    // The reply carries the request's own attributes back, such as parentId or splitAt, under the
    // reply's name. The child elements are left for the handler to add.
    zuv::XMLNodePtr copiedRoot(const char *name) const { return root_.elementWithSameAttributesUsingName(name); }
    // False when there is no live folder or no node. Callers that may be holding the contents
    // container itself compare with it separately.
    bool inLiveContents(const Node &node) const {
        const Node contents = live_ ? live_->contentsContainer() : nullptr;
        return contents && node && node->isDescendentOf(contents.get());
    }
    void loadNodeResources(const Node &node) { collectPlays(node, request_.loadResources()); }
    void removeNodeResources(const Node &node) { collectPlays(node, request_.removeResources()); }
    void updateEnclosingContainer(const Node &node);
    std::optional<std::string> warningBetween(TC from, const TC &to) const;

    ZUVProjectServer &store_;
    ZUVAutomatorRequest &request_;
    const zuv::XMLNode &root_;
    // Read once at construction. requestRealTimeContainer is the one place that changes it,
    // together with the store's, so the handlers must check for null before using it.
    std::shared_ptr<ZUVProjectRTContainer> live_;
};

// A request missing from this table is refused by run(), so a new one needs an entry here as well
// as its method.
const RequestHandler::Entry RequestHandler::kTable[] = {
    {"requestNode", false, &RequestHandler::requestNode},
    {"requestInsert", true, &RequestHandler::requestInsert},
    {"requestPaste", true, &RequestHandler::requestPaste},
    {"requestUpdate", true, &RequestHandler::requestUpdate},
    {"requestAttribute", true, &RequestHandler::requestAttribute},
    {"requestRemoveAttribute", true, &RequestHandler::requestRemoveAttribute},
    {"requestDelete", true, &RequestHandler::requestDelete},
    {"requestWarnings", false, &RequestHandler::requestWarnings},
    {"requestRealTimeContainer", false, &RequestHandler::requestRealTimeContainer},
    {"requestSplitNode", true, &RequestHandler::requestSplitNode},
    {"requestSplitPlaylist", true, &RequestHandler::requestSplitPlaylist},
    {"requestMergePlaylist", true, &RequestHandler::requestMergePlaylist},
    {"requestReplacePlaceholder", true, &RequestHandler::requestReplacePlaceholder},
};

bool RequestHandler::run(Outcome &outcome) {
    for (const Entry &entry : kTable) {
        if (root_.name() != entry.name) continue;
        // Rights must be exactly 1 for an edit. A refusal looks the same to the caller as an
        // unknown request: handleRequest returns and no answer is set up.
        if (entry.needsRights && request_.user()->rights() != 1) return false;
        (this->*entry.handler)(outcome);
        return true;
    }
    return false;
}

// ---- the edit requests --------------------------------------------------------------------------------------

void RequestHandler::requestNode(Outcome &outcome) {
    outcome.delivery = Delivery::Requester;
    const std::optional<std::string> date = attributeText(root_, "date");
    // Without a date there is no reply, and the answer then has nothing to write.
    if (!date) return;
    // Asking makes no day: a date without one is answered with an empty day.
    store_.setDisableDelegate(true);
    const Node day = store_.dayForClient(TC::withString(*date));
    // Switched back before the null check below, so that no return leaves the delegate disabled.
    store_.setDisableDelegate(false);
    if (!day) return;
    zuv::XMLNodePtr reply = zuv::XMLNode::element("retRequestNode");
    reply->addChild(day->encodeToXML());
    outcome.replies.push_back(reply);
}

void RequestHandler::requestInsert(Outcome &outcome) {
    outcome.saving = Saving::ChangedDays;
    // Either attribute means that the client names the place; with neither, the start time of each
    // node decides the day and the position.
    if (root_.attribute("parentId") || root_.attribute("beforeId"))
        insertIntoParent(outcome);
    else
        insertAtTimes(outcome);
}

void RequestHandler::insertAtTimes(Outcome &outcome) {
    for (const zuv::XMLNodePtr &element : root_.elementsForName("node")) {
        const Node node = ZUVProjectNode::nodeFromXML(*element);
        const TC::Ptr start = node ? node->startTime() : nullptr;
        // The start time is what finds the day, so an element that does not decode or has no start
        // is skipped and the rest still go in.
        if (!start) continue;
        const Node day = store_.dayNodeForDate(*start, true);
        if (!day) continue;
        // Must run before the insert, because it yields the node to insert in front of. It can add
        // replies of its own, and these then reach the clients ahead of the reply for the inserted
        // node.
        const Node before = store_.ensureGapForNode(node, day, outcome.replies);
        const Node inserted = day->insertChildNode(node, before, false);
        if (!inserted) {
            // A refused node does not stop the request: the requester is told why, and the
            // following nodes are still tried.
            outcome.requesterWarnings.push_back(refusedInsertWarning(*day, *node, before));
            continue;
        }
        // Works from the inserted node onwards, so it has to follow the insert; encoding comes
        // later still, so the reply shows the node after the adjustment.
        day->adjustChainedChildrenStartingWith(inserted);
        day->setDirty();
        zuv::XMLNodePtr reply = zuv::XMLNode::element("retRequestInsert");
        reply->setAttribute("setStart", "F");
        reply->addChild(inserted->encodeToXMLWithFlags(kWithParentAndNext));
        outcome.replies.push_back(reply);
        request_.updateNode(*inserted);
    }
}

void RequestHandler::updateEnclosingContainer(const Node &node) {
    // The walk begins with the node itself, so a container reports itself and a clip reports the
    // nearest container around it. Without a container on the way up nothing is noted.
    for (Node up = node; up; up = up->parentNode())
        if (up->type() == ZUVProjectNodeTypeContainer) {
            request_.updateNode(*up);
            return;
        }
}

void RequestHandler::insertIntoParent(Outcome &outcome) {
    const Node parent = find(attributeText(root_, "parentId"));
    if (!parent) return;
    const std::optional<std::string> beforeId = attributeText(root_, "beforeId");
    // Searched below the parent alone. An id from elsewhere gives null, the same as no beforeId,
    // and the node is then offered for the end.
    const Node before = beforeId ? parent->findNodeWithId(*beforeId) : nullptr;
    const bool setStart = attributeIsTrue(root_, "setStart");
    zuv::XMLNodePtr reply = copiedRoot("retRequestInsert");
    // Pushed ahead of the loop, so the clients get this reply even if no node is taken; it then
    // has no children.
    outcome.replies.push_back(reply);
    const Node schedule = live_ ? live_->scheduleContainer() : nullptr;
    for (const zuv::XMLNodePtr &element : root_.elementsForName("node")) {
        // "exists" separates moving a stored node, which is looked up by id, from adding one
        // decoded out of the request.
        const bool exists = attributeIsTrue(*element, "exists");
        Node node;
        Node target;
        if (exists) {
            node = find(attributeText(*element, "id"));
        } else {
            node = ZUVProjectNode::nodeFromXML(*element);
            // If the parent already has a child with this uid, the new node takes that child's
            // place instead of being added beside it.
            if (node) target = parent->childNodeWithId(node->uid());
        }
        if (!node) continue;
        // insertChildNode's result is assigned to node and is null on a refusal, so the warning
        // below needs this second handle.
        const Node offered = node;
        // With a target the node is replaced and keeps its pointer; otherwise it is inserted and
        // node becomes what the parent returned. Either failure leads to the warning.
        if (target ? !parent->replaceChildNode(target, node) : !(node = parent->insertChildNode(node, before, setStart))) {
            outcome.requesterWarnings.push_back(refusedInsertWarning(*parent, *offered, before));
            continue;
        }
        if (schedule && parent == schedule) {
            request_.needsUpdate = true;
            const auto entry = std::dynamic_pointer_cast<ZUVProjectRTNode>(node);
            const Node contents = live_->contentsContainer();
            const Node referenced = entry && contents ? contents->findNodeWithId(entry->referenceNode()) : nullptr;
            // The flag bits stay only if the entry's referenced node is found in the contents and
            // its status is 2. Otherwise both are cleared, so flags of 0x19 become 0x01.
            if ((node->flags() & kFlagLiveFolderEntry) && !(referenced && live_->statusForNode(*referenced) == 2))
                node->setFlags(node->flags() & ~kFlagLiveFolderEntry);
        } else if (inLiveContents(parent) || (live_ && parent == live_->contentsContainer())) {
            // New plays in the live folder's contents are listed for loading; a container brings
            // all the plays collectPlays finds in it.
            loadNodeResources(node);
        } else {
            if (parent->type() == ZUVProjectNodeTypeTrack) store_.prepareForPlay(node);
            updateEnclosingContainer(node);
        }
        node->setDirty();
        // Encoded after the flags are corrected and the node is prepared, so the clients get the
        // state that is kept.
        zuv::XMLNodePtr written = node->encodeToXMLWithFlags(kWithParentAndNext);
        written->setAttribute("exists", exists ? "T" : "F");
        reply->addChild(written);
    }
}

void RequestHandler::requestPaste(Outcome &outcome) {
    // Not const: after a pasted playlist is placed, the focus moves on to it.
    Node focus = find(attributeText(root_, "focusId"));
    if (!focus) return;
    const std::optional<std::string> trackId = attributeText(root_, "trackId");
    const auto container = std::dynamic_pointer_cast<ZUVProjectContainer>(focus);
    // A track can be named only when the focus is a container; otherwise trackId has no effect.
    const Node track = trackId && container ? Node(container->trackWithIdentifier(*trackId)) : nullptr;
    const std::optional<std::string> beforeId = attributeText(root_, "beforeId");
    const Node before = beforeId ? focus->findNodeWithId(*beforeId) : nullptr;
    zuv::XMLNodePtr reply = copiedRoot("retRequestInsert");
    outcome.replies.push_back(reply);
    const std::vector<zuv::XMLNodePtr> elements = root_.elementsForName("node");
    // An empty paste changes nothing: the echo goes to the asker alone and saving stays None.
    if (elements.empty()) {
        outcome.delivery = Delivery::Requester;
        return;
    }
    outcome.saving = Saving::ChangedDays;
    for (const zuv::XMLNodePtr &element : elements) {
        const Node node = ZUVProjectNode::nodeFromXML(*element);
        if (node) {
            // Fresh ids are given before the insert, so a copy does not share an id with the node
            // it was copied from, which the store's search by id relies on.
            node->makeUniqueIDWithSuffix(nullptr, true);
            node->stripPastedAttributesIncludingDescendents(true);
            if (node->type() == ZUVProjectNodeTypePlay && track) {
                const auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(node);
                const std::optional<std::string> prefix = play ? play->resourceTrackPrefix() : std::nullopt;
                // rfind from position 0 is a "starts with" test: a prefix of "v" fits the track
                // "v0" but not "a0". A play whose prefix does not fit is left out of the reply.
                if (prefix && trackId->rfind(*prefix, 0) == 0)
                    if (const Node inserted = track->insertChildNode(node, before, true))
                        reply->addChild(inserted->encodeToXMLWithFlags(kWithParentAndNext));
            } else if (node->type() == ZUVProjectNodeTypePlay) {
                if (const Node inserted = focus->insertChildNode(node, before, false)) {
                    reply->addChild(inserted->encodeToXMLWithFlags(kWithParentAndNext));
                    // A clip pasted straight into the live folder's contents must be loaded as
                    // well, including when the focus is the contents container itself.
                    if (inLiveContents(focus) || (live_ && focus == live_->contentsContainer()))
                        request_.loadResources().push_back(inserted);
                }
            } else if (node->type() == ZUVProjectNodeTypeContainer && container) {
                const TC::Ptr gap = container->nextAvailableGap();
                const TC::Ptr end = focus->endTime();
                // A playlist is pasted behind the focused one. This goes ahead when the focus has
                // an end and its next gap is either absent or not zero frames long.
                if ((!gap || gap->framesSinceMidnight() != 0) && end) {
                    // The start is set first because it decides the day and the place. With the
                    // focus ending at 10:00:00, the pasted playlist starts at 10:00:00 and may
                    // fall into the next day.
                    node->setStartTime(end);
                    const Node day = store_.dayNodeForDate(*end, true);
                    const Node inserted = day ? day->insertChildNode(node, focus->nextNode(), false) : nullptr;
                    if (inserted) {
                        reply->addChild(inserted->encodeToXMLWithFlags(kWithParentAndNext));
                        request_.updateNode(*inserted);
                        // The next pasted playlist follows this one. If this one runs from 10:00
                        // to 10:30, the next is given 10:30 as its start.
                        focus = inserted;
                    }
                }
            }
        }
        focus->setDirty();
        request_.updateNode(*focus);
    }
}

void RequestHandler::requestUpdate(Outcome &outcome) {
    outcome.saving = Saving::ChangedDays;
    zuv::XMLNodePtr reply = copiedRoot("retRequestUpdate");
    outcome.replies.push_back(reply);
    const bool strip = attributeIsTrue(root_, "stripPasteAttributes");
    const std::optional<std::string> action = attributeText(root_, "action");
    for (const zuv::XMLNodePtr &element : root_.elementsForName("node")) {
        const Node node = ZUVProjectNode::nodeFromXML(*element);
        if (!node) continue;
        if (strip) node->stripPastedAttributesIncludingDescendents(true);
        if (node->type() == ZUVProjectNodeTypeDay) {
            const TC::Ptr start = node->startTime();
            if (!start) continue;
            // The date selects which stored day is replaced, so a day without a valid one is
            // logged and skipped.
            if (!start->hasValidDate()) {
                ZUVCSLog("Update of a day without a valid date (%s) refused", start->debugDescription().c_str());
                continue;
            }
            const Node old = store_.dayNodeForDate(*start);
            node->makeUniqueIDWithSuffix(nullptr, true);
            Node placed;
            if (old) {
                // The line above gave the whole day new ids. The day itself takes its old id back,
                // so that clients and the store still find it under the id they know.
                node->setUid(old->uid());
                placed = store_.replaceChildNode(old, node);
            } else {
                placed = store_.insertChildNode(node, store_.childNodeAfterTime(*start, false), false);
            }
            if (!placed) continue;
            // The new content can collide with its neighbours. The node returned was trimmed and
            // may belong to another day, so its own parent is marked for saving too.
            if (const auto day = std::dynamic_pointer_cast<ZUVProjectDay>(placed))
                if (const Node trimmed = day->validateOverlap()) {
                    request_.updateNode(*trimmed);
                    if (const Node parent = trimmed->parentNode()) parent->setDirty();
                }
            // The whole day was exchanged, so each of its children is noted as updated, not just
            // the ones that differ.
            for (const Node &child : placed->childNodes()) request_.updateNode(*child);
            placed->setDirty();
            reply->addChild(placed->encodeToXML());
            continue;
        }
        const Node old = store_.findNodeWithId(node->uid());
        const Node parent = old ? old->parentNode() : nullptr;
        if (old && parent) {
            if (node->type() == ZUVProjectNodeTypeContainer) {
                // Called on the old container while it is still in place, because the new node's
                // start is prepared from it and from the action asked for.
                if (const auto container = std::dynamic_pointer_cast<ZUVProjectContainer>(old))
                    container->prepareStartTimeFromNode(node, action ? &*action : nullptr);
                if (parent->replaceChildNode(old, node)) {
                    node->setDirty();
                    request_.updateNode(*node);
                }
            } else {
                // Takes the replies that making the gap produces; they are dropped here, since the
                // update has its own reply.
                std::vector<zuv::XMLNodePtr> ignored;
                store_.ensureGapForNode(node, parent, ignored);
                // Making the gap can rearrange the tree, so the node is looked up again, and its
                // parent read afresh, before it is replaced.
                if (const Node stillThere = store_.findNodeWithId(node->uid()); stillThere && stillThere->parentNode())
                    if (stillThere->parentNode()->replaceChildNode(stillThere, node)) {
                        // The new node has a parent only once the replacement has succeeded; the
                        // nodes chained after it are then adjusted to its new times.
                        node->parentNode()->adjustChainedChildrenStartingWith(node);
                        node->setDirty();
                        request_.updateNode(*node);
                    }
            }
        }
        reply->addChild(element->copy());
    }
}

void RequestHandler::requestAttribute(Outcome &outcome) {
    const zuv::XMLNodePtr attributeElement = root_.firstElementForName("attribute");
    if (!attributeElement) return;
    const std::string key = attributeText(*attributeElement, "key").value_or("");
    const bool continuous = attributeIsTrue(root_, "continuous");
    zuv::XMLNodePtr reply = copiedRoot("retRequestAttribute");
    outcome.replies.push_back(reply);
    bool ok = true;
    Node first;
    const Node schedule = live_ ? live_->scheduleContainer() : nullptr;
    const Node contents = live_ ? live_->contentsContainer() : nullptr;
    for (const zuv::XMLNodePtr &element : root_.elementsForName("node")) {
        Node node = store_.findNodeWithId(element->stringValue());
        if (!node) continue;
        // An entry of the live schedule stands for a node in the contents. The attribute is set on
        // that node, so the reply names its uid and not the entry's. An entry that refers to
        // nothing is skipped.
        if (schedule && node->parentNode() == schedule) {
            const auto entry = std::dynamic_pointer_cast<ZUVProjectRTNode>(node);
            node = entry && contents ? contents->findNodeWithId(entry->referenceNode()) : nullptr;
            if (!node) continue;
        }
        // Decoded anew for each node, so that nodes do not share one attribute object.
        const ZUVProjectAttribute::Ptr value = ZUVProjectAttribute::attributeWithXML(*attributeElement);
        if (!value) continue;
        // An attribute that is already there is changed by asking the node, which may refuse; a
        // new one is simply set.
        if (const ZUVProjectAttribute::Ptr existing = node->attributeForKey(key)) {
            ok = node->requestSetAttributeWithAttribute(existing, *value);
        } else {
            node->setAttribute(value, key);
            ok = true;
        }
        if (!first) first = node;
        reply->addChild(zuv::XMLNode::element("node", node->uid()));
        // A continuous change, as while a control is dragged, is made in memory and answered, but
        // the node is not marked dirty, noted as updated or saved.
        if (continuous) continue;
        node->setDirty();
        // Names the node that the attribute update is addressed to. For a node in the live
        // contents this becomes the first schedule entry referring to it, or stays the node itself
        // if there is none.
        Node target = node;
        if (inLiveContents(node)) {
            request_.needsUpdate = true;
            // A changed in-point means the clip has to be loaded again from the new position.
            if (key == "zuvInPoint") loadNodeResources(node);
            if (schedule)
                for (const Node &child : schedule->childNodes()) {
                    const auto entry = std::dynamic_pointer_cast<ZUVProjectRTNode>(child);
                    if (entry && entry->referenceNode() == node->uid()) {
                        target = child;
                        break;
                    }
                }
        } else {
            request_.updateNode(*node);
        }
        zuv::XMLNodePtr update = zuv::XMLNode::element("node");
        update->setAttribute("id", target->uid());
        update->addChild(value->encodeToXMLWithKey(key, 0));
        request_.updateNodeAttributes().push_back(update);
        outcome.saving = Saving::ChangedDays;
    }
    reply->setAttribute("success", ok ? "T" : "F");
    // The value sent back is read from the first changed node as it is now stored, so clients see
    // what the node kept, which can differ from what was asked.
    if (first)
        if (const ZUVProjectAttribute::Ptr stored = first->attributeForKey(key))
            reply->addChild(stored->encodeToXMLWithKey(key, 0));
}

void RequestHandler::requestRemoveAttribute(Outcome &outcome) {
    const Node node = find(attributeText(root_, "node"));
    if (!node) return;
    // A missing key is treated as an empty one, and the request is still answered and saved.
    node->removeAttributeForKey(attributeText(root_, "key").value_or(""));
    node->setDirty();
    outcome.saving = Saving::ChangedDays;
    outcome.replies.push_back(copiedRoot("retRequestRemoveAttribute"));
}

void RequestHandler::requestDelete(Outcome &outcome) {
    outcome.saving = Saving::ChangedDays;
    zuv::XMLNodePtr reply = zuv::XMLNode::element("retRequestDelete");
    outcome.replies.push_back(reply);
    const TC::Ptr block = store_.blockTimecode();
    for (const zuv::XMLNodePtr &element : root_.elementsForName("id")) {
        const Node node = store_.findNodeWithId(element->stringValue());
        if (!node || (node->flags() & kFlagNoDelete)) continue;
        const auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(node);
        const bool holdsBlock = node->type() == ZUVProjectNodeTypeContainer ||
                                (node->type() == ZUVProjectNodeTypePlay && play &&
                                 play->resourceType() == ZUVProjectResourceLiveInput);
        const TC::Ptr start = node->startTime(), end = node->endTime();
        // True when the node starts before the block time and ends at or after it. With the block
        // at tick 1000, a playlist from 900 to 1000 clears it, while one from 1000 to 1200 does
        // not.
        if (block && holdsBlock && start && end && start->ticks() < block->ticks() && end->ticks() >= block->ticks())
            request_.clearBlockTimecode = true;
        // Noted while the node still has its parent and its place in the schedule.
        request_.updateNode(*node);
        if (inLiveContents(node)) {
            // The plays are collected before the node goes. The schedule is then cleaned on both
            // sides of the removal, with true ahead of it and false after it, so the order of
            // these calls matters.
            removeNodeResources(node);
            live_->cleanUpScheduleForNode(node, true);
            node->setDirty();
            node->remove();
            live_->cleanUpScheduleForNode(node, false);
        } else {
            // Marked before the removal, while the node is still attached to the day that must be
            // saved.
            node->setDirty();
            node->remove();
        }
        reply->addChild(element->copy());
    }
}

// ---- restructuring, placeholders, warnings and the live folder ---------------------------------------------

void RequestHandler::requestMergePlaylist(Outcome &outcome) {
    const auto target = std::dynamic_pointer_cast<ZUVProjectContainer>(find(attributeText(root_, "mergeId")));
    if (!target) return;
    zuv::XMLNodePtr reply = copiedRoot("retRequestMergePlaylist");
    outcome.replies.push_back(reply);
    const std::optional<std::string> beforeId = attributeText(root_, "insertBefore");
    for (const zuv::XMLNodePtr &element : root_.elementsForName("node")) {
        // The playlist to merge is decoded from the request and not looked up in the store, so a
        // stored original is not removed here.
        const auto other = std::dynamic_pointer_cast<ZUVProjectContainer>(ZUVProjectNode::nodeFromXML(*element));
        if (!other) continue;
        // Looked up again on each turn, because the merge before it has changed the target.
        const Node before = beforeId ? target->findNodeWithId(*beforeId) : nullptr;
        // With a place named, the target must agree to it; a node that cannot go there is skipped
        // and the others are still tried.
        if (beforeId && !target->canMergeAtNode(before, nullptr)) continue;
        target->mergeContainer(*other, beforeId, nullptr, std::nullopt);
        reply->addChild(other->encodeToXML());
        request_.updateNode(*target);
        // The merged playlist is stored at once, as every other edit is.
        target->setDirty();
        outcome.saving = Saving::ChangedDays;
    }
}

void RequestHandler::requestSplitPlaylist(Outcome &outcome) {
    const auto playlist = std::dynamic_pointer_cast<ZUVProjectContainer>(find(attributeText(root_, "splitId")));
    const std::optional<std::string> at = attributeText(root_, "splitAt");
    const Node clip = playlist && at ? playlist->findNodeWithId(*at) : nullptr;
    // Returns before the reply is made, so a split that is not possible sends nothing and saves
    // nothing.
    if (!playlist || !playlist->canSplitAtNode(clip, nullptr, nullptr)) return;
    zuv::XMLNodePtr reply = copiedRoot("retRequestSplitPlaylist");
    outcome.replies.push_back(reply);
    // The playlist keeps its identity as one half and the call returns the other, which may be
    // null; the reply then holds the first alone.
    const Node second = playlist->splitAtNode(clip);
    reply->addChild(playlist->encodeToXML());
    request_.updateNode(*playlist);
    // Both halves are stored at once, as every other edit is.
    playlist->setDirty();
    if (second) {
        reply->addChild(second->encodeToXML());
        request_.updateNode(*second);
        second->setDirty();
    }
    outcome.saving = Saving::ChangedDays;
}

void RequestHandler::requestSplitNode(Outcome &outcome) {
    const Node clip = find(attributeText(root_, "splitId"));
    const Node parent = clip ? clip->parentNode() : nullptr;
    if (!parent) return;
    const Node second = parent->splitNode(clip, TC::withString(attributeText(root_, "splitAt").value_or("")));
    if (!second) return;
    // In the live contents the new part must be loaded; in the schedule both parts are noted as
    // updated, as the first one has changed too.
    if (inLiveContents(second)) {
        loadNodeResources(second);
    } else {
        request_.updateNode(*clip);
        request_.updateNode(*second);
    }
    // Both parts are stored at once, as every other edit is.
    clip->setDirty();
    second->setDirty();
    outcome.saving = Saving::ChangedDays;
    // Made after the split, so the clip is encoded as the split left it.
    zuv::XMLNodePtr reply = copiedRoot("retRequestSplitNode");
    reply->addChild(clip->encodeToXML());
    reply->addChild(second->encodeToXML());
    outcome.replies.push_back(reply);
}

void RequestHandler::requestReplacePlaceholder(Outcome &outcome) {
    const Node placeholder = find(attributeText(root_, "id"));
    if (!placeholder) {
        ZUVCSLog("Could not find requested placeholder");
        return;
    }
    const zuv::XMLNodePtr element = root_.firstElementForName("node");
    const Node replacement = element ? ZUVProjectNode::nodeFromXML(*element) : nullptr;
    if (!replacement) {
        ZUVCSLog("Could not decode replacement placeholder");
        return;
    }
    // Looked up while the placeholder is still in the tree; it serves the two log lines.
    const Node day = placeholder->enclosingNodeOfType(ZUVProjectNodeTypeDay);
    auto describe = [](const Node &node) { return node ? node->uid() : std::string("(null)"); };
    auto startOf = [](const Node &node) {
        const TC::Ptr start = node ? node->startTime() : nullptr;
        return start ? start->debugDescription() : std::string("(null)");
    };
    ZUVCSLog("Replace placeholder %s at %s in %s at %s", placeholder->uid().c_str(), startOf(placeholder).c_str(),
             describe(day).c_str(), startOf(day).c_str());
    const ZUVProjectAttribute::Ptr offered = replacement->attributeForKey(zuvNodeDurationKey);
    const ZUVProjectAttribute::Ptr current = placeholder->attributeForKey(zuvNodeDurationKey);
    // The new duration is tried on the placeholder first, so the placeholder's own rules decide
    // whether it fits. If either duration is missing or this one is refused, the placeholder stays
    // and no reply is sent.
    if (!offered || !current || !placeholder->requestSetAttributeWithAttribute(current, *offered)) {
        const TC::Ptr duration = replacement->duration();
        ZUVCSLog("Placeholder rejected duration %s", duration ? duration->description().c_str() : "(null)");
        return;
    }
    // The replacement takes over the id and start, so whatever refers to the placeholder by id
    // finds the new node in the same place.
    replacement->setUid(placeholder->uid());
    replacement->setStartTime(placeholder->startTime());
    // These settings belong to the place and not to the clip, so they are carried over; copies are
    // taken so that the two nodes share no attribute.
    for (const auto &[key, attribute] : placeholder->attributes())
        if (key.starts_with("zuvInfiniteTrack")) replacement->setAttribute(attribute->copy(), key);
    const Node parent = placeholder->parentNode();
    if (!parent || !parent->replaceChildNode(placeholder, replacement)) return;
    request_.updateNode(*replacement);
    ZUVCSLog("Replaced placeholder %s at %s in %s at %s", replacement->uid().c_str(), startOf(replacement).c_str(),
             describe(day).c_str(), startOf(day).c_str());
    if (inLiveContents(replacement)) request_.loadResources().push_back(replacement);
    replacement->setDirty();
    zuv::XMLNodePtr reply = copiedRoot("retRequestReplacePlaceholder");
    reply->addChild(replacement->encodeToXML());
    outcome.replies.push_back(reply);
    outcome.saving = Saving::AllDays;
}

// Follows the playlists from one end to the next start and returns the first problem found, or
// nullopt. "from" is taken by value because it serves as the moving position.
std::optional<std::string> RequestHandler::warningBetween(TC from, const TC &to) const {
    // An empty or reversed range has nothing to warn of.
    if (from.ticks() >= to.ticks()) return std::nullopt;
    Node container = store_.containerNodeAtTime(from);
    for (;;) {
        if (!container) return "No playlist at " + from.description();
        const auto playlist = std::dynamic_pointer_cast<ZUVProjectContainer>(container);
        if (!playlist) return "No playlist at " + from.description();
        if (const auto video = playlist->trackWithIdentifier("v0"))
            for (const Node &child : video->childNodes()) {
                const auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(child);
                const TC::Ptr end = child->endTime();
                // A placeholder that ended by "from" is already past and is not reported. With
                // "from" at tick 500, one ending at 500 is passed over and one ending at 501 is
                // named.
                if (play && play->resourceType() == ZUVProjectResourcePlaceholder && end && from.ticks() < end->ticks())
                    return "Placeholder clip at " + child->startTime()->description();
            }
        const TC::Ptr end = container->endTime();
        if (!end) return std::nullopt;
        bool under = false;
        // A gap means that the playlist's length does not match its content: "under" tells a hole
        // from a playlist that is too long. No gap lets the walk go on.
        if (const TC::Ptr gap = playlist->gapIsUnder(&under)) {
            if (under) return "Gap at " + TC::timecodeSubtracting(*gap, *end, false)->description();
            return "Playlist over at " + end->description();
        }
        Node next = container->absoluteNextNode();
        const TC::Ptr nextStart = next ? next->startTime() : nullptr;
        // The next playlist must begin on the very tick where this one ends. If this one ends at
        // 500 and the next starts at 501, next becomes null and the following turn reports no
        // playlist at 500.
        if (!nextStart || nextStart->ticks() != end->ticks()) next = nullptr;
        from = *end;
        // Checked before moving on, so a missing playlist at or after "to" is not reported.
        if (from.ticks() >= to.ticks()) return std::nullopt;
        container = next;
    }
}

void RequestHandler::requestWarnings(Outcome &outcome) {
    outcome.delivery = Delivery::Requester;
    const TC from = TC::withString(attributeText(root_, "from").value_or(""));
    const TC to = TC::withString(attributeText(root_, "to").value_or(""));
    // An unsaved schedule is the first thing the operator is to know of.
    std::optional<std::string> warning = store_.unsavedWarning();
    if (!warning) warning = warningBetween(from, to);
    // An empty retRequestWarnings tells the client that there is nothing to report; a warning
    // takes its place and is not sent beside it.
    outcome.replies.push_back(warning ? ZUVAutomatorRequest::warningReply(*warning)
                                      : zuv::XMLNode::element("retRequestWarnings"));
}

void RequestHandler::requestRealTimeContainer(Outcome &outcome) {
    outcome.delivery = Delivery::Requester;
    // A container the store already has is kept, and the one the client offers is ignored. The
    // client's copy is adopted just when the store has none.
    if (!live_) {
        std::shared_ptr<ZUVProjectRTContainer> adopted;
        if (const zuv::XMLNodePtr element = root_.firstElementForName("node"))
            adopted = std::dynamic_pointer_cast<ZUVProjectRTContainer>(ZUVProjectNode::nodeFromXML(*element));
        // An offered container must have both its schedule and its contents; otherwise a new one
        // is made.
        if (adopted && adopted->scheduleContainer() && adopted->contentsContainer()) {
            const Node contents = adopted->contentsContainer();
            for (const Node &entry : adopted->scheduleContainer()->childNodes()) {
                const auto scheduled = std::dynamic_pointer_cast<ZUVProjectRTNode>(entry);
                // Entries that are of the wrong type or refer to nothing in the contents are taken
                // out before the container is adopted.
                if (!scheduled || !contents->findNodeWithId(scheduled->referenceNode())) entry->remove();
            }
            loadNodeResources(contents);
            request_.needsUpdate = true;
        } else {
            adopted = ZUVProjectRTContainer::realTimeContainerWithContents();
        }
        // The store and the handler's own pointer are set together, since the lines below read
        // live_.
        store_.setRealTimeContainer(adopted);
        live_ = adopted;
        live_->setDirty(true);
        outcome.saving = Saving::AllDays;
    }
    zuv::XMLNodePtr reply = zuv::XMLNode::element("retRequestRealTimeContainer");
    reply->addChild(live_->encodeToXML());
    outcome.replies.push_back(reply);
    request_.requestRealtime = true;
}

} // namespace

// Runs a request in three steps: the change in memory, the save, then the answer. Node-state
// requests are tried first and everything else goes to a RequestHandler. The answer is kept as a
// function on the request, to be called with the result of the save.
void ZUVProjectServer::handleRequest(ZUVAutomatorRequest &request) {
    // The handlers use the user and the document without checking, so nothing may get past here
    // without both.
    if (!request.user() || !request.document()) return;
    Outcome outcome;
    int32_t nodeStateSaving = ZUVAutomatorRequest::SaveNothing;
    bool edit = false;
    if (handleNodeState(request, outcome.replies, nodeStateSaving)) {
        // Of the node-state results, SaveAllDays alone leads to a save here. "edit" stays false,
        // so these answers do not depend on the save.
        outcome.saving = nodeStateSaving == ZUVAutomatorRequest::SaveAllDays ? Saving::AllDays : Saving::None;
    } else {
        RequestHandler handler(*this, request);
        // For an unknown or forbidden request the function ends with request.saving and
        // request.answer as they were, so the caller must not count on an answer being set.
        if (!handler.run(outcome)) return;
        edit = true;
    }
    request.saving = outcome.saving == Saving::AllDays       ? ZUVAutomatorRequest::SaveAllDays
                     : outcome.saving == Saving::ChangedDays ? ZUVAutomatorRequest::SaveChangedDays
                                                             : ZUVAutomatorRequest::SaveNothing;
    // An edit is answered once it is stored, so that its answer can say
    // whether it is: an operator must not take an edit that lives only in
    // memory (a full disk) for a safe one. An attribute change says so in its
    // own answer; the other answers have no failed form, so the warning of
    // the unsaved schedule follows them.
    const bool mustBeStored = edit && request.saving != ZUVAutomatorRequest::SaveNothing;
    const bool attributeChange = request.document()->name() == "requestAttribute";
    // The replies are moved in, so outcome must not be read for them afterwards. The closure holds
    // a plain pointer to the store, which has to outlive it, and is mutable because a failed save
    // alters the replies.
    request.answer = [this, replies = std::move(outcome.replies), delivery = outcome.delivery,
                      warnings = std::move(outcome.requesterWarnings), clients = request.netService(),
                      requester = request.stream(), mustBeStored, attributeChange](bool stored) mutable {
        if (mustBeStored && !stored) {
            // The front reply is the retRequestAttribute element that requestAttribute pushed; its
            // earlier success value is overwritten.
            if (attributeChange && !replies.empty()) replies.front()->setAttribute("success", "F");
            // Added to the replies and not to the requester's warnings, so it follows the delivery
            // of the edit and all clients learn of the unsaved schedule.
            if (const std::optional<std::string> warning = unsavedWarning())
                replies.push_back(ZUVAutomatorRequest::warningReply(*warning));
        }
        for (const zuv::XMLNodePtr &reply : replies) {
            const std::string text = zuv::XMLDocumentString(*reply);
            if (delivery == Delivery::AllClients) {
                if (clients) clients->writeString(text);
            } else if (requester) {
                requester->writeString(text);
            }
        }
        // These come last and go to the asker alone, even when the replies went to all clients.
        if (requester)
            for (const zuv::XMLNodePtr &warning : warnings) requester->writeString(zuv::XMLDocumentString(*warning));
    };
    // The change is already in memory, but the saving and the call of request.answer are left to
    // whoever set this; until then no client hears of the edit.
    if (request.deferSaving) return;
    // Nothing to save counts as stored. Otherwise saveDirty gets true for the changed days alone
    // and false for all days, and its result decides what the answer says.
    const bool stored = request.saving == ZUVAutomatorRequest::SaveNothing ||
                        saveDirty(request.saving == ZUVAutomatorRequest::SaveChangedDays);
    request.answer(stored);
}
