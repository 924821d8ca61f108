/*
 * Keeps a tree of nodes in which each parent owns its first child and each child owns its next
 * sibling, while the links back and up are raw pointers. Insertions go through link and removals
 * through unlink and clearLinks, so the forward and backward links change together. A normal
 * removal also repairs the schedule and sends a deleted event; a silent one only cuts the links.
 * Lookups walk these links and hand out shared pointers, so a result stays alive after it leaves
 * the tree. Attributes sit in a map by key, and a few process-wide defaults are kept beside the
 * tree.
 */
#include "model/ZUVProjectNode.h"

#include "core/cs/ZUVCSString.h"
#include "model/ZUVProjectEvent.h"

#include <cstdio>

namespace {

// Class-wide defaults of the operator application's preferences.
uint32_t gDefaultMovieNextAction = 0;
uint32_t gDefaultGraphicNextAction = 0;
// Null until setDefaultNextActionForMovies is called.
ZUVProjectTimecode::Ptr gDefaultHoldAndCueTime;
ZUVProjectTimecode::Ptr gDefaultHoldAndPlayTime;

// Turns a raw link into an owning pointer. It gives null for a null link and for a node whose
// destructor is already running. The cast is needed because weak_from_this on a const node yields
// a pointer to const.
ZUVProjectNode::Ptr strong(const ZUVProjectNode *node) {
    return node ? const_cast<ZUVProjectNode *>(node)->weak_from_this().lock() : nullptr;
}

} // namespace

// Leaves the id empty; create adds one, and copy puts the original's id in its place.
ZUVProjectNode::ZUVProjectNode(int32_t type) : type_(type) {}

ZUVProjectNode::Ptr ZUVProjectNode::create(int32_t type) {
    auto node = std::make_shared<ZUVProjectNode>(type);
    node->uid_ = generateUUID();
    return node;
}

// The flag makes removeChild take its silent path, so no repair or event runs on a half-destroyed
// parent. Each pass unlinks the first child, which moves firstChild_ on until it is null.
ZUVProjectNode::~ZUVProjectNode() {
    // Children leave one by one (so that no chain of siblings is destroyed recursively).
    flags_ |= ZUVProjectNodeFlagReleasing;
    while (firstChild_) {
        Ptr child = firstChild_;
        removeChild(child);
    }
}

// ---- set-up and identity ---------------------------------------------------------------------

std::string ZUVProjectNode::generateUUID() {
    ZUVStringRef text = nullptr;
    // On failure the result is empty, which the rest of the class reads as having no id.
    if (zuvCSString_createUIDCFString(&text) != ZUVPLUGIN_NOERR || !text) return {};
    std::string id = zuv::toStdString(text);
    // The text is copied into id first, because the reference is given up here.
    ZUVStringRelease(text);
    return id;
}

// Drops every earlier attribute, not just the two times. Flags, children and links stay as they
// are.
void ZUVProjectNode::setStandardAttributesWithStart(ZUVProjectTimecode::Ptr start, ZUVProjectTimecode::Ptr duration) {
    uid_ = generateUUID();
    attributes_.clear();
    if (start) setAttribute(ZUVProjectAttribute::timecodeAttribute(std::move(start), 0), zuvNodeStartKey);
    if (duration) setAttribute(ZUVProjectAttribute::timecodeAttribute(std::move(duration), 0), zuvNodeDurationKey);
}

void ZUVProjectNode::makeUniqueIDWithSuffix(const std::string *suffix, bool includingChildren) {
    // A node without an id stays without one, yet its children are still handled. With the suffix
    // "-b", the id "A1" becomes "A1-b".
    if (!uid_.empty()) uid_ = suffix ? uid_ + *suffix : generateUUID();
    if (!includingChildren) return;
    for (ZUVProjectNode *c = firstChild_.get(); c; c = c->next_.get()) c->makeUniqueIDWithSuffix(suffix, true);
}

// ---- attributes --------------------------------------------------------------------------------

ZUVProjectAttribute::Ptr ZUVProjectNode::attributeForKey(std::string_view key) const {
    // The map's transparent comparison lets a string_view be looked up without building a
    // std::string.
    const auto it = attributes_.find(key);
    return it == attributes_.end() ? nullptr : it->second;
}

void ZUVProjectNode::setAttribute(ZUVProjectAttribute::Ptr attribute, std::string_view key) {
    // A null attribute is ignored and does not erase the stored one; removeAttributeForKey does
    // that. This also keeps null out of the map, which copy and debugDescription rely on when they
    // dereference each value.
    if (!attribute) return;
    attributes_.insert_or_assign(std::string(key), std::move(attribute));
}

void ZUVProjectNode::removeAttributeForKey(std::string_view key) {
    const auto it = attributes_.find(key);
    if (it != attributes_.end()) attributes_.erase(it);
}

std::string ZUVProjectNode::keyForAttribute(const ZUVProjectAttribute *attribute) const {
    if (!attribute) return {};
    // Compares addresses, not contents, so an equal copy of a stored attribute is not found. This
    // scans the whole map.
    for (const auto &[key, value] : attributes_)
        if (value.get() == attribute) return key;
    return {};
}

std::optional<std::string> ZUVProjectNode::name() const {
    const auto attribute = attributeForKey(zuvNodeNameKey);
    return attribute ? attribute->stringValue() : std::nullopt;
}

void ZUVProjectNode::setName(std::string name) {
    // An existing attribute is changed in place, so whoever holds that object sees the new name.
    // Only a node without a name gets a new attribute.
    if (const auto attribute = attributeForKey(zuvNodeNameKey)) attribute->setStringValue(std::move(name));
    else setAttribute(ZUVProjectAttribute::stringAttribute(std::move(name), 0), zuvNodeNameKey);
}

ZUVProjectTimecode::Ptr ZUVProjectNode::timecodeForKey(std::string_view key) const {
    const auto attribute = attributeForKey(key);
    return attribute ? attribute->timecodeValue() : nullptr;
}

// ---- links ---------------------------------------------------------------------------------------

void ZUVProjectNode::link(Ptr node, ZUVProjectNode *before) {
    ZUVProjectNode *previous = before ? before->previous_ : lastChild_;
    ZUVProjectNode *raw = node.get();
    raw->parent_ = this;
    raw->previous_ = previous;
    if (before) {
        // Must be copied before the last step overwrites it: that link owns the sibling, and
        // losing it would free the sibling and all those behind it.
        raw->next_ = previous ? previous->next_ : firstChild_; // the owning link to the sibling
        before->previous_ = raw;
    } else {
        raw->next_.reset();
        lastChild_ = raw;
    }
    // Done last, as it moves node away; from here on the chain owns it.
    if (previous) previous->next_ = std::move(node);
    else firstChild_ = std::move(node);
}

// Takes the child out of the chain; its own links stay until clearLinks.
void ZUVProjectNode::unlink(ZUVProjectNode &child) {
    ZUVProjectNode *previous = child.previous_;
    if (child.next_) child.next_->previous_ = previous;
    else lastChild_ = previous;
    // This drops the chain's ownership of the child, so the caller must hold a reference across
    // the call.
    if (previous) previous->next_ = child.next_;
    else firstChild_ = child.next_;
}

void ZUVProjectNode::clearLinks() {
    parent_ = nullptr;
    previous_ = nullptr;
    next_.reset();
}

void ZUVProjectNode::appendChildDirectly(Ptr child) {
    if (!child || child->parent_) return;
    link(std::move(child), nullptr);
}

// ---- children and structure ------------------------------------------------------------------------

ZUVProjectNode::Ptr ZUVProjectNode::insertChildNode(Ptr node) {
    // isDescendentOf counts the node itself, so this also refuses to insert a node into itself.
    if (!node || isLocked() || node->parent_ || isDescendentOf(node.get())) return nullptr;
    link(node, nullptr);
    return node;
}

ZUVProjectNode::Ptr ZUVProjectNode::insertChildNode(Ptr node, const Ptr &before) {
    if (!node || isLocked() || isDescendentOf(node.get())) return nullptr;
    // Placing a node before itself keeps it where it is in the order.
    ZUVProjectNode *sibling = before.get() == node.get() ? node->next_.get() : before.get();
    // Tested before the node leaves its old parent, so a refused call changes nothing.
    if (sibling && sibling->parent_ != this) return nullptr;
    if (node->parent_) node->remove(); // node holds it across the move
    link(node, sibling);
    return node;
}

// Swaps the links directly, with neither schedule repair nor a deleted event. The old node ends up
// without parent or siblings and can be inserted again.
ZUVProjectNode::Ptr ZUVProjectNode::replaceChildNode(const Ptr &oldNode, Ptr newNode) {
    if (!oldNode || !newNode || oldNode->parent_ != this || newNode->parent_ || isDescendentOf(newNode.get()))
        return nullptr;
    ZUVProjectNode *raw = newNode.get();
    raw->parent_ = this;
    raw->previous_ = oldNode->previous_;
    // Shares ownership of the following siblings before the old node's links are cleared.
    raw->next_ = oldNode->next_;
    if (raw->next_) raw->next_->previous_ = raw;
    else lastChild_ = raw;
    if (raw->previous_) raw->previous_->next_ = std::move(newNode);
    else firstChild_ = std::move(newNode);
    oldNode->clearLinks();
    return strong(raw);
}

void ZUVProjectNode::removeChild(const Ptr &child) {
    if (!child || child->parent_ != this) return;
    // The reference passed in may be the very link that unlink rewrites, such as firstChild_, so a
    // copy of its own is needed.
    const Ptr keep = child; // alive until the call returns
    unlink(*keep);
    if ((flags_ & ZUVProjectNodeFlagReleasing) || (keep->flags_ & ZUVProjectNodeFlagSilentRemoval)) {
        keep->clearLinks();
        return;
    }
    keep->removeFromSchedule(); // still sees its old next sibling
    // Cleared before the event goes out, so receivers get a node that is already detached.
    keep->clearLinks();
    ZUVProjectEvent::sendNodeDeletedEvent(keep);
}

void ZUVProjectNode::remove() {
    // Does nothing for a node without a parent.
    if (parent_) parent_->removeChild(strong(this));
}

ZUVProjectNode::Ptr ZUVProjectNode::childNode(size_t index) const {
    ZUVProjectNode *c = firstChild_.get();
    // An index past the end runs off the chain and gives null.
    for (; c && index > 0; --index) c = c->next_.get();
    return strong(c);
}

size_t ZUVProjectNode::childNodeCount() const {
    size_t count = 0;
    for (const ZUVProjectNode *c = firstChild_.get(); c; c = c->next_.get()) ++count;
    return count;
}

size_t ZUVProjectNode::indexOfChildNode(const ZUVProjectNode &node) const {
    size_t index = 0;
    // Counts the node's own previous links, so the first child gives 0 and the third gives 2.
    for (const ZUVProjectNode *p = node.previous_; p; p = p->previous_) ++index;
    return index;
}

// Returns a snapshot that owns its nodes, so children can be removed while going through it.
// Walking the live chain would stop there, because removal clears next_.
std::vector<ZUVProjectNode::Ptr> ZUVProjectNode::childNodes() const {
    std::vector<Ptr> children;
    for (Ptr c = firstChild_; c; c = c->next_) children.push_back(c);
    return children;
}

std::vector<ZUVProjectNode::Ptr> ZUVProjectNode::childNodesOfType(int32_t type) const {
    std::vector<Ptr> children;
    for (Ptr c = firstChild_; c; c = c->next_)
        if (c->type_ == type) children.push_back(c);
    return children;
}

// The search starts at this node, so a node of the wanted type returns itself.
ZUVProjectNode::Ptr ZUVProjectNode::enclosingNodeOfType(int32_t type) {
    for (ZUVProjectNode *p = this; p; p = p->parent_)
        if (p->type_ == type) return strong(p);
    return nullptr;
}

// A node counts as its own descendant; the insertion tests depend on this to prevent cycles.
bool ZUVProjectNode::isDescendentOf(const ZUVProjectNode *node) const {
    if (!node) return false;
    for (const ZUVProjectNode *p = this; p; p = p->parent_)
        if (p == node) return true;
    return false;
}

ZUVProjectNode::Ptr ZUVProjectNode::childNodeWithId(std::string_view id) const {
    // Nodes without an id hold an empty string, so an empty search would otherwise match one of
    // them.
    if (id.empty()) return nullptr;
    for (Ptr c = firstChild_; c; c = c->next_)
        if (c->uid_ == id) return c;
    return nullptr;
}

// Searches depth first, this node before its children, and returns the first match.
// childNodeWithId looks at direct children only.
ZUVProjectNode::Ptr ZUVProjectNode::findNodeWithId(std::string_view id) {
    if (id.empty()) return nullptr;
    if (uid_ == id) return strong(this);
    for (ZUVProjectNode *c = firstChild_.get(); c; c = c->next_.get())
        if (Ptr found = c->findNodeWithId(id)) return found;
    return nullptr;
}

ZUVProjectNode::Ptr ZUVProjectNode::self() const { return strong(this); }

ZUVProjectNode::Ptr ZUVProjectNode::lastChildNode() const { return strong(lastChild_); }
ZUVProjectNode::Ptr ZUVProjectNode::previousNode() const { return strong(previous_); }
ZUVProjectNode::Ptr ZUVProjectNode::parentNode() const { return strong(parent_); }

// ---- whole-node operations ----------------------------------------------------------------------------

ZUVProjectNode::Ptr ZUVProjectNode::makeEmptyCopy() const { return std::make_shared<ZUVProjectNode>(type_); }

// Copies the subtree, attributes included, but not the links to parent and siblings. Ids are kept,
// so a copy that lives beside its original needs makeUniqueIDWithSuffix.
ZUVProjectNode::Ptr ZUVProjectNode::copy() const {
    Ptr n = makeEmptyCopy();
    n->type_ = type_;
    n->uid_ = uid_;
    n->attributes_.clear();
    for (const auto &[key, attribute] : attributes_) n->attributes_.emplace(key, attribute->copy());
    copyFieldsTo(*n);
    // Unlocked while the children go in, then locked like the original.
    n->flags_ = flags_ & ~ZUVProjectNodeFlagLocked;
    // The last argument asks that the children are not moved to follow one another. A null sibling
    // appends, which keeps their order.
    for (const ZUVProjectNode *c = firstChild_.get(); c; c = c->next_.get()) n->insertChildNode(c->copy(), nullptr, false);
    n->flags_ = flags_;
    return n;
}

// An enclosing day takes precedence. Without one, the nearest container must be of the RTContainer
// class, or nothing is marked.
void ZUVProjectNode::setDirty() {
    if (Ptr day = enclosingNodeOfType(ZUVProjectNodeTypeDay)) {
        day->markDirty();
        return;
    }
    Ptr container = enclosingNodeOfType(ZUVProjectNodeTypeContainer);
    if (!container || container->classType() != ZUVProjectNodeClassRTContainer) return;
    while (container->parent_) {
        // Starts from the parent, because the container would otherwise find itself. Levels of
        // other types are passed over: for a play in a track in container B inside container A, A
        // gets marked.
        Ptr outer = container->parent_->enclosingNodeOfType(ZUVProjectNodeTypeContainer);
        if (!outer) break;
        container = outer;
    }
    container->markDirty();
}

std::string ZUVProjectNode::description() const {
    // A name attribute wins over the type, and its own description is used.
    if (const auto name = attributeForKey(zuvNodeNameKey)) return name->description();
    switch (type_) {
    case ZUVProjectNodeTypeDay: return "Day";
    case ZUVProjectNodeTypeContainer: return "Container";
    case ZUVProjectNodeTypeTrack: return "Track";
    case ZUVProjectNodeTypePlay: return "Play";
    case ZUVProjectNodeTypeTrigger: return "Trigger";
    default: return "?";
    }
}

std::string ZUVProjectNode::debugDescription() const {
    char self[64];
    std::snprintf(self, sizeof self, "<ZUVProjectNode: %p>", static_cast<const void *>(this));
    std::string text = std::string(self) + "\nAttributes:\n";
    if (attributes_.empty()) {
        text += "<no attributes>";
    } else {
        text += "{\n";
        for (const auto &[key, attribute] : attributes_) text += "    " + key + " = " + attribute->description() + ";\n";
        text += "}";
    }
    if (const auto start = timecodeForKey(zuvNodeStartKey)) text += "\nStart: " + start->debugDescription();
    // The end is worked out from start and duration, not read from a stored attribute, and is left
    // out when there is none.
    if (const auto end = endTime()) text += "\nEnd: " + end->debugDescription();
    return text + "\nID: " + uid_;
}

// ---- class-wide ----------------------------------------------------------------------------------------

const std::vector<std::string> &ZUVProjectNode::contentTracks() {
    static const std::vector<std::string> tracks{"v", "g", "e", "a"};
    return tracks;
}

// Tests the first letter only: "v1" and "graphics" pass, while "x1" and an empty id do not.
bool ZUVProjectNode::contentTrack(std::string_view trackId) {
    for (const std::string &prefix : contentTracks())
        if (trackId.starts_with(prefix)) return true;
    return false;
}

bool ZUVProjectNode::trackWithAudio(std::string_view trackId) {
    // The emptiness test guards the access to the first character.
    return !trackId.empty() && (trackId[0] == 'v' || trackId[0] == 'a');
}

// Replaces all three values together, so passing null for a hold time clears the earlier one.
void ZUVProjectNode::setDefaultNextActionForMovies(uint32_t nextAction, ZUVProjectTimecode::Ptr holdAndCueTime,
                                                   ZUVProjectTimecode::Ptr holdAndPlayTime) {
    gDefaultMovieNextAction = nextAction;
    gDefaultHoldAndCueTime = std::move(holdAndCueTime);
    gDefaultHoldAndPlayTime = std::move(holdAndPlayTime);
}

void ZUVProjectNode::setDefaultNextActionForGraphics(uint32_t nextAction) { gDefaultGraphicNextAction = nextAction; }
uint32_t ZUVProjectNode::defaultMovieNextAction() { return gDefaultMovieNextAction; }
uint32_t ZUVProjectNode::defaultGraphicNextAction() { return gDefaultGraphicNextAction; }
// Hands out the stored object itself, not a copy, so a change made through it affects every later
// user of the default.
ZUVProjectTimecode::Ptr ZUVProjectNode::defaultHoldAndCueTime() { return gDefaultHoldAndCueTime; }
ZUVProjectTimecode::Ptr ZUVProjectNode::defaultHoldAndPlayTime() { return gDefaultHoldAndPlayTime; }
