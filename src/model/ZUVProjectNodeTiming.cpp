// Timing and editing of schedule nodes: start, duration and end, chained
// children, lookups by time, gaps, placement, the attribute requests of the
// editing path, and splitting.
#include "model/ZUVProjectNode.h"

#include "model/ZUVProjectEvent.h"

namespace {

using TC = ZUVProjectTimecode;

bool before(const TC &a, const TC &b) { return a.ticks() < b.ticks(); }

// b - a as a duration (zero when b is earlier).
TC::Ptr durationBetween(const TC &a, const TC &b) { return TC::timecodeSubtracting(a, b, true); }

// A dated time moved back by a duration.
TC::Ptr earlierBy(const TC &time, const TC &duration) {
    // Works on a copy, since the time passed in may be the live start of a node.
    auto t = time.copy();
    t->subtractTimecodeIncludingDays(duration);
    return t;
}

} // namespace

// ---- times -------------------------------------------------------------------------------------

TC::Ptr ZUVProjectNode::startTime() const { return timecodeForKey(zuvNodeStartKey); }
// Returns the node's own timecode object: splitNode changes the duration by writing through it.
// Callers that need a value of their own must copy it.
TC::Ptr ZUVProjectNode::duration() const { return timecodeForKey(zuvNodeDurationKey); }

// The end is the first moment after the node: a start of 10:00:00 and a length of 30 seconds give
// 10:00:30. It is computed anew on each call from absoluteDuration, not duration, and is null when
// start or length is missing.
TC::Ptr ZUVProjectNode::endTime() const {
    const auto start = startTime(), length = absoluteDuration();
    if (!start || !length) return nullptr;
    return TC::timecodeAdding(*length, *start);
}

void ZUVProjectNode::setStartTime(const TC::Ptr &t) {
    if (!t) return;
    const TC::Ptr start = startTime();
    if (firstChild_ && start) {
        // The offset carries no sign, so the direction travels beside it. Moving from 10:00:00 to
        // 09:50:00 gives an offset of 10 minutes with later false, and a child at 10:05:00 lands
        // on 09:55:00.
        const bool later = t->ticks() >= start->ticks();
        const TC::Ptr offset = later ? TC::timecodeSubtracting(*start, *t, true, true)
                                     : TC::timecodeSubtracting(*t, *start, true, true);
        // The children are shifted directly and not through setStartTime: all move by the same
        // offset, so their chains stay intact and need no repair.
        for (Ptr c = firstChild_; c; c = c->next_) c->adjustStartTimeTo(t, start, *offset, later);
    }
    // Written only after the offset has been taken, because start is the live object and its old
    // value is lost here.
    if (start) start->takeValues(*t);
    if (parent_) parent_->adjustChainedChildrenStartingWith(self());
}

bool ZUVProjectNode::setDuration(const TC::Ptr &value) {
    const auto attribute = attributeForKey(zuvNodeDurationKey);
    if (!value || !attribute || !attribute->timecodeValue()) return false;
    attribute->timecodeValue()->takeValues(*value);
    // Chained followers are moved before the event is sent, so listeners find the siblings already
    // in their new places.
    if (parent_) parent_->adjustChainedChildrenStartingWith(self());
    ZUVProjectEvent::sendAttributeChangedEvent(attribute, self());
    return true;
}

void ZUVProjectNode::adjustStartTimeTo(const TC::Ptr &newStart, const TC::Ptr &oldStart, const TC &offset,
                                       bool isFuture) {
    // A node without a start is skipped, but its descendants are still shifted. newStart and
    // oldStart are only handed down; the offset and direction do the work.
    if (const TC::Ptr start = startTime()) {
        if (isFuture) start->addTimecode(offset);
        else start->subtractTimecodeIncludingDays(offset);
    }
    for (Ptr c = firstChild_; c; c = c->next_) c->adjustStartTimeTo(newStart, oldStart, offset, isFuture);
}

void ZUVProjectNode::adjustChainedChildrenStartingWith(const Ptr &child) {
    // setStartTime on a follower calls back into this method on the same parent. The flag turns
    // that inner call into a no-op, so the loop below is the only one walking the chain.
    if (!child || (flags_ & ZUVProjectNodeFlagRepairingChain)) return;
    flags_ |= ZUVProjectNodeFlagRepairingChain;
    Ptr c = child;
    // Each follower is placed at the end of the one before it, until the first node that is not
    // chained. If a node now ends at 10:00:40, a chained follower of 20 seconds starts there and
    // the next chained one at 10:01:00. A node without an end leaves its follower where it was.
    for (Ptr n = c->next_; n && (n->flags_ & ZUVProjectNodeFlagChained); c = n, n = c->next_) {
        if (const TC::Ptr end = c->endTime()) n->setStartTime(end);
    }
    flags_ &= ~ZUVProjectNodeFlagRepairingChain;
}

void ZUVProjectNode::removeFromSchedule() {
    // Unlinks nothing: it only closes the hole this node would leave, and only when the next node
    // is chained. It therefore has to run while the sibling links are still in place.
    if (!next_ || !(next_->flags_ & ZUVProjectNodeFlagChained)) return;
    const TC::Ptr ownStart = startTime();
    // The follower moves up to the end of the previous node, or takes over this node's start when
    // there is none before it. Its own chained followers come along through setStartTime.
    const TC::Ptr start = previous_ ? previous_->endTime() : (ownStart ? ownStart->copy() : nullptr);
    if (start) next_->setStartTime(start);
}

// ---- finding children by time ----------------------------------------------------------------------

ZUVProjectNode::Ptr ZUVProjectNode::childNodeAtTime(const TC &t, bool includingPreviousSiblings) const {
    for (Ptr c = firstChild_; c; c = c->next_) {
        const TC::Ptr start = c->startTime(), end = c->endTime();
        // The start is included and the end is not, so at the exact border between two touching
        // children the later one is found.
        if (start && end && !before(t, *start) && before(t, *end)) return c;
    }
    if (!includingPreviousSiblings) return nullptr;
    const Ptr previous = absolutePreviousNode();
    // Passing true on makes the search continue back through earlier nodes until a child matches
    // or none is left.
    return previous ? previous->childNodeAtTime(t, true) : nullptr;
}

ZUVProjectNode::Ptr ZUVProjectNode::childNodeBeforeTime(const TC &t, bool includingPreviousSibling) const {
    // Runs backwards, so the last child in list order that ends before t is found. A child ending
    // exactly at t does not count.
    for (const ZUVProjectNode *c = lastChild_; c; c = c->previous_) {
        const TC::Ptr end = c->endTime();
        if (end && before(*end, t)) return c->self();
    }
    if (!includingPreviousSibling) return nullptr;
    const Ptr previous = absolutePreviousNode();
    // Passing false limits the search to one previous node, unlike childNodeAtTime.
    return previous ? previous->childNodeBeforeTime(t, false) : nullptr;
}

ZUVProjectNode::Ptr ZUVProjectNode::childNodeAfterTime(const TC &t, bool includingNextSibling) const {
    for (Ptr c = firstChild_; c; c = c->next_) {
        const TC::Ptr start = c->startTime();
        // A child starting exactly at t counts. The first match in list order is returned, so the
        // result is the nearest one only while the children are kept in time order.
        if (start && !before(*start, t)) return c;
    }
    if (!includingNextSibling) return nullptr;
    const Ptr next = absoluteNextNode();
    return next ? next->childNodeAfterTime(t, false) : nullptr;
}

// ---- gaps and placement ------------------------------------------------------------------------------

TC::Ptr ZUVProjectNode::gapBeforeChildNode(const ZUVProjectNode &c) const {
    if (!firstChild_) return nullptr;
    // The first child is measured from the start of this parent, the others from the end of their
    // previous sibling.
    const TC::Ptr base = c.previous_ ? c.previous_->endTime() : startTime();
    const TC::Ptr start = c.startTime();
    // Null means that the two touch or that a time is missing; callers treat both as no room.
    if (!base || !start || base->isSameTimecode(*start)) return nullptr;
    return durationBetween(*base, *start);
}

TC::Ptr ZUVProjectNode::gapAfterChildNode(const ZUVProjectNode &c) const {
    // With no children the whole duration is free, whichever node is passed in.
    if (!firstChild_) {
        const TC::Ptr d = duration();
        return d ? d->copy() : nullptr;
    }
    // The last child is measured against the end of this parent.
    const TC::Ptr base = c.next_ ? c.next_->startTime() : endTime();
    const TC::Ptr end = c.endTime();
    if (!base || !end || base->isSameTimecode(*end)) return nullptr;
    return durationBetween(*end, *base);
}

namespace {
// A missing gap counts as none at all.
bool shorter(const TC::Ptr &gap, const TC &d) { return (gap ? gap->ticks() : 0) < d.ticks(); }
} // namespace

TC::Ptr ZUVProjectNode::childInsertionTimecodeAtTime(const TC &t, const TC &d) const {
    // Inside an existing child, the only place considered is directly in front of it, ending where
    // it starts. For a child at 10:00:30 and d of 10 seconds that is 10:00:20, provided the gap
    // there holds at least 10 seconds.
    if (const Ptr c = childNodeAtTime(t)) {
        if (shorter(gapBeforeChildNode(*c), d)) return nullptr;
        return earlierBy(*c->startTime(), d);
    }
    const Ptr c = childNodeAfterTime(t, false);
    if (!c) return t.copy();
    if (shorter(gapBeforeChildNode(*c), d)) return nullptr;
    const TC::Ptr start = c->startTime();
    // t is kept when t plus d ends no later than the next child's start. Otherwise the item is
    // pulled back to end at that start: with the child at 10:00:30, t at 10:00:25 and d of 10
    // seconds, the result is 10:00:20. The gap check above ensures that this does not reach into
    // the previous child.
    if (!before(*start, *TC::timecodeAdding(d, t))) return t.copy();
    return earlierBy(*start, d);
}

void ZUVProjectNode::setChildNodeDuration(const Ptr &c, TC d) {
    if (!c) return;
    if (const auto out = c->attributeForKey(zuvNodeOutPointKey)) {
        if (const TC::Ptr in = c->timecodeForKey(zuvNodeInPointKey)) d.addTimecode(*in);
        // The out point names the last frame that is played, hence one frame less: an in point of
        // 100 and a duration of 50 frames give an out point of 149. The duration attribute is not
        // written on this path.
        d.subtractFrames(1);
        c->requestSetAttributeWithObject(out, d.copy());
        return;
    }
    c->setDuration(d.copy());
}

void ZUVProjectNode::setChildNodeStartTime(const Ptr &c, const TC &t, bool keepingDuration) {
    if (!c) return;
    // Taken before the start changes, because the end is computed from the start and would move
    // along with it.
    const TC::Ptr end = keepingDuration ? nullptr : c->endTime();
    const TC::Ptr bound = c->previous_ ? c->previous_->endTime() : startTime();
    if (end && !before(t, *end)) return;
    // A start earlier than the end of the previous sibling, or than this parent's start for the
    // first child, is raised to that bound.
    const TC::Ptr start = bound && before(t, *bound) ? bound->copy() : t.copy();
    if (const auto attribute = c->attributeForKey(zuvNodeStartKey)) c->requestSetAttributeWithObject(attribute, start);
    if (end) {
        // The start is read back instead of using the requested one, since the request can be
        // refused. A child from 10:00:00 to 10:00:30 whose start moves to 10:00:10 gets 20
        // seconds, so its end stays put.
        const TC::Ptr newStart = c->startTime();
        if (newStart) setChildNodeDuration(c, *durationBetween(*newStart, *end));
    }
}

void ZUVProjectNode::setChildNodeEndTime(const Ptr &c, const TC &t, bool keepingDuration) {
    if (!c) return;
    const TC::Ptr bound = c->next_ ? c->next_->startTime() : endTime();
    // The new end may not pass the next sibling's start or, for the last child, the end of this
    // parent.
    const TC::Ptr newEnd = bound && before(*bound, t) ? bound->copy() : t.copy();
    const TC::Ptr start = c->startTime();
    if (keepingDuration) {
        // With the duration kept, the child slides as a whole: its start becomes the new end minus
        // its length.
        if (const TC::Ptr d = c->duration()) c->setStartTime(earlierBy(*newEnd, *d));
        return;
    }
    // An end at or before the start is ignored, as it would leave no duration.
    if (!start || !before(*start, t)) return;
    setChildNodeDuration(c, *durationBetween(*start, *newEnd));
}

ZUVProjectNode::Ptr ZUVProjectNode::insertChildNode(Ptr node, const Ptr &before, bool setStartTime) {
    // The parameter named before is the sibling to insert in front of and hides the time
    // comparison helper of that name in this method. The two-argument overload does the linking;
    // if it fails, no times are touched.
    if (!insertChildNode(node, before)) return nullptr;
    if (setStartTime) {
        const TC::Ptr start = node->previous_ ? node->previous_->endTime() : startTime();
        if (start) node->setStartTime(start);
    }
    // Runs even when the start was left alone, because chained nodes behind the new one have to
    // follow its end.
    adjustChainedChildrenStartingWith(node);
    return node;
}

// ---- attribute requests --------------------------------------------------------------------------------

bool ZUVProjectNode::isLockedForAttribute(const ZUVProjectAttribute &) const { return isLocked(); }

bool ZUVProjectNode::setTimecodeAttribute(const ZUVProjectAttribute::Ptr &attribute, const TC::Ptr &value) {
    // The attribute is identified by its key, since start and duration need their own setters: a
    // direct write would leave children and chained siblings behind. A zero duration is refused.
    const std::string key = keyForAttribute(attribute.get());
    if (key == zuvNodeDurationKey) {
        if (!value || value->ticks() == 0 || !setDuration(value)) return false;
    } else if (key == zuvNodeStartKey) {
        if (!value) return false;
        setStartTime(value);
    } else {
        attribute->setTimecodeValue(value);
        if (key == zuvNodeSyncPointKey) ZUVProjectEvent::sendSyncPointReferenceTimecodeChangedEvent(self());
    }
    ZUVProjectEvent::sendAttributeChangedEvent(attribute, self());
    return true;
}

bool ZUVProjectNode::requestSetAttributeWithObject(const ZUVProjectAttribute::Ptr &attribute, Object value) {
    // The value must hold the type that matches the attribute. On a lock or a mismatch the result
    // is false, nothing changes and no event is sent.
    if (!attribute || isLockedForAttribute(*attribute)) return false;
    bool set = true;
    switch (attribute->type()) {
    case ZUVProjectAttributeTypeString:
        if (auto *s = std::get_if<std::string>(&value)) attribute->setStringValue(std::move(*s));
        else set = false;
        break;
    case ZUVProjectAttributeTypeDictionary:
        if (auto *d = std::get_if<zuv::Value>(&value)) attribute->setDictionaryValue(std::move(*d));
        else set = false;
        break;
    case ZUVProjectAttributeTypeArray:
        if (auto *a = std::get_if<ZUVProjectArray>(&value)) attribute->setArrayValue(std::move(*a));
        else set = false;
        break;
    case ZUVProjectAttributeTypeColor:
        if (auto *c = std::get_if<zuv::Color>(&value)) attribute->setColorValue(*c);
        else set = false;
        break;
    case ZUVProjectAttributeTypeTimecode:
        // Returns directly because setTimecodeAttribute sends the event itself.
        if (auto *t = std::get_if<TC::Ptr>(&value)) return setTimecodeAttribute(attribute, *t);
        return false;
    default: return false;
    }
    if (set) ZUVProjectEvent::sendAttributeChangedEvent(attribute, self());
    return set;
}

bool ZUVProjectNode::requestSetAttributeWithBOOL(const ZUVProjectAttribute::Ptr &attribute, bool value) {
    if (!attribute || isLockedForAttribute(*attribute) || attribute->type() != ZUVProjectAttributeTypeBool) return false;
    attribute->setBoolValue(value);
    ZUVProjectEvent::sendAttributeChangedEvent(attribute, self());
    return true;
}

bool ZUVProjectNode::requestSetAttributeWithDouble(const ZUVProjectAttribute::Ptr &attribute, double value) {
    if (!attribute || isLockedForAttribute(*attribute) || attribute->type() != ZUVProjectAttributeTypeDouble)
        return false;
    attribute->setDoubleValue(value);
    ZUVProjectEvent::sendAttributeChangedEvent(attribute, self());
    return true;
}

bool ZUVProjectNode::requestSetAttributeWithInteger(const ZUVProjectAttribute::Ptr &attribute, uint32_t value) {
    if (!attribute || isLockedForAttribute(*attribute)) return false;
    switch (attribute->type()) {
    // Signed values arrive as uint32_t and are turned back here: -5 travels as 4294967291 and is
    // stored as -5.
    case ZUVProjectAttributeTypeInteger: attribute->setIntegerValue(int32_t(value)); break;
    case ZUVProjectAttributeTypeIndex: attribute->setIndexValue(value); break;
    case ZUVProjectAttributeTypeButton: attribute->setButtonValue(int32_t(value)); break;
    case ZUVProjectAttributeTypeTouchpad: attribute->setTouchpadValue(value); break;
    default: return false;
    }
    ZUVProjectEvent::sendAttributeChangedEvent(attribute, self());
    return true;
}

bool ZUVProjectNode::requestSetAttributeWithAttribute(const ZUVProjectAttribute::Ptr &attribute,
                                                      const ZUVProjectAttribute &source) {
    if (!attribute || isLockedForAttribute(*attribute)) return false;
    // The type of the target, not that of the source, decides which value is read. A missing
    // string or array becomes an empty one and so clears the target, while a missing timecode or
    // colour is refused. Dictionaries are not copied this way.
    switch (attribute->type()) {
    case ZUVProjectAttributeTypeString:
        return requestSetAttributeWithObject(attribute, source.stringValue().value_or(""));
    case ZUVProjectAttributeTypeArray:
        return requestSetAttributeWithObject(attribute, source.arrayValue().value_or(ZUVProjectArray{}));
    case ZUVProjectAttributeTypeTimecode: {
        const TC::Ptr t = source.timecodeValue();
        return t && requestSetAttributeWithObject(attribute, t);
    }
    case ZUVProjectAttributeTypeColor: {
        const auto c = source.colorValue();
        return c && requestSetAttributeWithObject(attribute, *c);
    }
    case ZUVProjectAttributeTypeInteger: return requestSetAttributeWithInteger(attribute, uint32_t(source.integerValue()));
    case ZUVProjectAttributeTypeIndex: return requestSetAttributeWithInteger(attribute, source.indexValue());
    case ZUVProjectAttributeTypeButton: return requestSetAttributeWithInteger(attribute, uint32_t(source.buttonValue()));
    case ZUVProjectAttributeTypeTouchpad: return requestSetAttributeWithInteger(attribute, source.touchpadValue());
    case ZUVProjectAttributeTypeDouble: return requestSetAttributeWithDouble(attribute, source.doubleValue());
    case ZUVProjectAttributeTypeBool: return requestSetAttributeWithBOOL(attribute, source.boolValue());
    default: return false;
    }
}

void ZUVProjectNode::attributeKeySetReadOnly(std::string_view key, bool readOnly) {
    const auto attribute = attributeForKey(key);
    if (!attribute) return;
    const uint32_t flags = attribute->flags();
    // Only the read-only bit changes; the other flags are kept. The node's lock is not consulted
    // here.
    attribute->setFlags(readOnly ? flags | ZUVProjectAttributeFlagReadOnly : flags & ~ZUVProjectAttributeFlagReadOnly);
    ZUVProjectEvent::sendAttributeFlagsChangedEvent(attribute, self());
}

std::vector<ZUVProjectAttribute::Ptr> ZUVProjectNode::attributesWithFlagMask(uint32_t mask, uint32_t value) const {
    std::vector<ZUVProjectAttribute::Ptr> found;
    for (const auto &[key, attribute] : attributes_)
        if ((attribute->flags() & mask) == value) found.push_back(attribute);
    return found;
}

void ZUVProjectNode::maskFlags(uint32_t mask, uint32_t bits) {
    // mask holds the bits to keep, not those to clear: flags 0x7 with mask 0x5 and bits 0x8 become
    // 0xD. The same is applied to all descendants.
    flags_ = (flags_ & mask) | bits;
    for (ZUVProjectNode *c = firstChild_.get(); c; c = c->next_.get()) c->maskFlags(mask, bits);
}

bool ZUVProjectNode::isLockedForUpdates() const {
    const auto status = attributeForKey(zuvNodePlayStatusKey);
    // Status values 0 to 4 lock the node. The unsigned cast turns a negative status into a large
    // number, so it does not lock, and neither does a missing one.
    return status && status->type() == ZUVProjectAttributeTypeInteger && uint32_t(status->integerValue()) < 5;
}

bool ZUVProjectNode::isGrowing() const {
    const auto growing = attributeForKey(zuvNodeGrowingKey);
    return growing && growing->boolValue();
}

// ---- splitting and pasting ---------------------------------------------------------------------------------

ZUVProjectNode::Ptr ZUVProjectNode::splitNode(const Ptr &n, const TC &t) {
    // Only a direct child of this node can be split. t is a position between its in and out
    // points, not a time in the schedule.
    if (isLocked() || !n || n->parent_ != this) return nullptr;
    const TC::Ptr in = n->timecodeForKey(zuvNodeInPointKey), out = n->timecodeForKey(zuvNodeOutPointKey);
    if (!in || !out || !n->duration()) return nullptr;
    // A split point past the last frame would leave the second part after its own end.
    if (before(*out, t)) return nullptr;
    const TC::Ptr first = durationBetween(*in, t);
    // A split at or before the in point would leave the first part empty.
    if (first->framesSinceMidnight() == 0 && first->day() == 0) return nullptr;
    // Copied before the first part is shortened, so the copy still has the original out point,
    // which the second length is computed from.
    Ptr second = n->copy();
    second->makeUniqueIDWithSuffix(nullptr, false);

    n->duration()->takeValues(*first);
    // The first part ends one frame before t. With in 0, out 99 and t 40, it keeps 40 frames and
    // its out point becomes 39.
    TC lastOfFirst = t;
    lastOfFirst.subtractFrames(1);
    out->takeValues(lastOfFirst);

    TC secondLength = *durationBetween(t, *second->timecodeForKey(zuvNodeOutPointKey));
    // Both t and the out point are played, so one frame is added: 99 minus 40 plus 1 gives 60
    // frames, and the two parts again make up the full 100.
    secondLength.addFrames(1);
    second->duration()->takeValues(secondLength);
    second->timecodeForKey(zuvNodeInPointKey)->takeValues(t);
    second->removeAttributeForKey(zuvNodePlayStatusKey);
    // Has to follow the shortening above, since endTime now yields the point where the first part
    // stops.
    second->setStartTime(n->endTime());

    std::string name = second->name().value_or("");
    // An earlier split suffix is cut off first, so splitting a part again does not pile up
    // suffixes.
    if (const size_t cut = name.find(" - Split at "); cut != std::string::npos) name.resize(cut);
    second->setName(name + " - Split at " + t.description());
    insertChildNode(second, n->next_);
    return second;
}

// Places m over this node: what lies before m stays here, and what lies after it becomes a new
// copy behind m. For a node from 10:00 to 10:30 and m from 10:10 to 10:15, this node keeps 10
// minutes and the copy gets 15, starting at 10:15.
ZUVProjectNode::Ptr ZUVProjectNode::splitWithNode(const Ptr &m) {
    if (isLocked() || !m || !parent_) return nullptr;
    const TC::Ptr end = endTime(), mStart = m->startTime(), mEnd = m->endTime(), start = startTime();
    if (!end || !mStart || !mEnd || !start) return nullptr;
    ZUVProjectNode *parent = parent_;
    // Holds a reference so that this object outlives remove() below.
    const Ptr keep = self();
    if (!parent->insertChildNode(m, next_)) return nullptr;
    if (before(*mEnd, *end)) {
        Ptr rest = copy();
        rest->setDuration(durationBetween(*mEnd, *end));
        parent->insertChildNode(rest, m->next_, true);
    }
    const TC::Ptr remaining = durationBetween(*start, *mStart);
    // When m starts at or before this node's start nothing remains in front of it, so the node is
    // taken out instead of being given a zero duration.
    if (remaining->ticks() == 0) remove();
    else setDuration(remaining);
    return m;
}

void ZUVProjectNode::stripPastedAttributesIncludingDescendents(bool descendants) {
    removeAttributeForKey(zuvNodeSyncPointKey);
    removeAttributeForKey(zuvNodeActualDurationKey);
    removeAttributeForKey(zuvNodePlayStatusKey);
    if (const TC::Ptr scheduled = timecodeForKey(zuvNodeScheduledDurationKey)) {
        // The scheduled duration becomes the actual one again before its attribute is dropped; a
        // copy is handed over so that the value does not depend on the removed attribute.
        if (const auto d = attributeForKey(zuvNodeDurationKey)) requestSetAttributeWithObject(d, scheduled->copy());
        removeAttributeForKey(zuvNodeScheduledDurationKey);
    }
    if (!descendants) return;
    for (Ptr c = firstChild_; c; c = c->next_) c->stripPastedAttributesIncludingDescendents(true);
}
