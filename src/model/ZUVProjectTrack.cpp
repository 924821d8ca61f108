/*
 * Builds tracks from an identifier and keeps their clips in step with the playlist around them. On
 * a video track, inserting a clip opens time in the playlist and removing one closes it, after
 * which the playlist's duration settings are brought up to date. On a graphic track clips keep
 * free positions, so an insertion is first checked against the gap it has to fit. Both kinds can
 * merge copies of another track's clips. The shuffling_ flag suspends the playlist updates while a
 * video track reorders itself.
 */
#include "model/ZUVProjectTrack.h"

#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectEvent.h"
#include "platform/base/ZUVStringAdditions.h"

#include <algorithm>

namespace {

using TC = ZUVProjectTimecode;

bool before(const TC &a, const TC &b) { return a.ticks() < b.ticks(); }
// A missing gap counts as zero, so it is too short for any duration except zero. The test is
// strict: a gap of exactly d is long enough.
bool shorter(const TC::Ptr &gap, const TC &d) { return (gap ? gap->ticks() : 0) < d.ticks(); }

template <typename Track> std::shared_ptr<Track> makeTrack(std::string identifier) {
    auto track = std::make_shared<Track>();
    track->setStandardAttributesWithStart(nullptr, nullptr);
    track->setIdentifier(std::move(identifier));
    return track;
}

} // namespace

ZUVProjectVideoTrack::Ptr ZUVProjectVideoTrack::create(std::string identifier) {
    return makeTrack<ZUVProjectVideoTrack>(std::move(identifier));
}

ZUVProjectGraphicTrack::Ptr ZUVProjectGraphicTrack::create(std::string identifier) {
    return makeTrack<ZUVProjectGraphicTrack>(std::move(identifier));
}

// Looks at the first letter alone, so "g0" and "a12" both give a graphic track. The empty check
// has to come before identifier[0] is examined.
ZUVProjectTrack::Ptr ZUVProjectTrack::trackWithIdentifier(const std::string &identifier) {
    if (identifier.empty()) return nullptr;
    switch (identifier[0]) {
    case 'v': return ZUVProjectVideoTrack::create(identifier);
    case 'g': case 'e': case 'a': return ZUVProjectGraphicTrack::create(identifier);
    default: return nullptr;
    }
}

// The cast is unchecked and relies on copy being a track, as the objects from the makeEmptyCopy
// overrides are. The shuffling state is left out, so a copy starts with it off.
void ZUVProjectTrack::copyFieldsTo(ZUVProjectNode &copy) const {
    static_cast<ZUVProjectTrack &>(copy).identifier_ = identifier_;
}

void ZUVProjectTrack::encodeXMLAttributes(zuv::XMLNode &element) const { element.setAttribute("trackId", identifier_); }

// A missing trackId clears the identifier instead of keeping the previous one.
void ZUVProjectTrack::readXML(const zuv::XMLNode &element) {
    const std::string *identifier = element.attribute("trackId");
    identifier_ = identifier ? *identifier : std::string();
}

// ---- the playlist's times -------------------------------------------------------------------------

std::shared_ptr<ZUVProjectContainer> ZUVProjectTrack::playlist() const {
    // Null when no container encloses the track, so callers test the result before using it.
    return std::dynamic_pointer_cast<ZUVProjectContainer>(const_cast<ZUVProjectTrack *>(this)->enclosingNodeOfType(ZUVProjectNodeTypeContainer));
}

TC::Ptr ZUVProjectTrack::startTime() const { return parent() ? parent()->startTime() : nullptr; }
TC::Ptr ZUVProjectTrack::duration() const { return parent() ? parent()->duration() : nullptr; }
TC::Ptr ZUVProjectTrack::endTime() const { return parent() ? parent()->endTime() : nullptr; }

void ZUVProjectTrack::adjustStartTimeTo(const TC::Ptr &newStart, const TC::Ptr &oldStart, const TC &offset,
                                        bool isFuture) {
    for (const ZUVProjectNode::Ptr &clip : childNodes()) clip->adjustStartTimeTo(newStart, oldStart, offset, isFuture);
}

// Over a clip, the place behind it is tried first, then the place that ends at its start; none if
// neither gap holds d.
TC::Ptr ZUVProjectTrack::childInsertionTimecodeAtTime(const TC &t, const TC &d) const {
    if (const ZUVProjectNode::Ptr c = childNodeAtTime(t)) {
        if (!shorter(gapAfterChildNode(*c), d)) return c->endTime();
        if (shorter(gapBeforeChildNode(*c), d)) return nullptr;
        auto start = c->startTime()->copy();
        // Subtracting with days keeps the result right when the clip starts shortly after midnight
        // and d reaches into the previous day.
        start->subtractTimecodeIncludingDays(d);
        return start;
    }
    const ZUVProjectNode::Ptr n = childNodeAfterTime(t, false);
    if (!n) return t.copy();
    if (shorter(gapBeforeChildNode(*n), d)) return nullptr;
    const TC::Ptr start = n->startTime();
    // t is kept if the clip ends by the start of n, otherwise the clip is pulled back to end
    // there. With n at frame 1000 and d of 100 frames, t = 850 stays 850, while t = 950 would end
    // at 1050 and becomes 900. The gap check above ensures that the earlier place is free.
    if (!before(*start, *TC::timecodeAdding(d, t))) return t.copy();
    auto earlier = start->copy();
    earlier->subtractTimecodeIncludingDays(d);
    return earlier;
}

void ZUVProjectTrack::mergeTrack(const ZUVProjectTrack &, const TC &, const TC &, const ZUVProjectNode::Ptr &,
                                 std::vector<ZUVProjectNode::Ptr> *) {}

// ---- video track ---------------------------------------------------------------------------------------

ZUVProjectNode::Ptr ZUVProjectVideoTrack::insertChildNode(ZUVProjectNode::Ptr node, const ZUVProjectNode::Ptr &before,
                                                          bool setStartTime) {
    // The base insertion comes first, because the start read below is the one the node has once it
    // is in the track.
    if (!ZUVProjectNode::insertChildNode(node, before, setStartTime)) return nullptr;
    if (shuffling_) return node;
    if (const auto list = playlist()) {
        const TC::Ptr start = node->startTime(), length = node->duration();
        if (start && length) list->insertTime(*length, *start);
        // With auto duration on, the playlist follows the track. With it off, the attribute is
        // made editable again, which undoes the read-only state removeChild sets when the last
        // clip goes.
        if (list->isAutoDuration()) list->autoSetDurationFromTrack(std::static_pointer_cast<ZUVProjectTrack>(self()));
        else if (const auto autoDuration = list->attributeForKey(zuvNodeContainerAutoDurationKey))
            enableAttributeIfDisabled(autoDuration, *list);
        list->checkInfinteDuration();
    }
    return node;
}

void ZUVProjectVideoTrack::removeChild(const ZUVProjectNode::Ptr &child) {
    const auto list = playlist();
    // A plain removal without playlist updates is enough during a shuffle, while the node is being
    // released, for a child of another parent, or without a playlist.
    if (shuffling_ || (flags() & ZUVProjectNodeFlagReleasing) || !child || child->parent() != this || !list) {
        ZUVProjectNode::removeChild(child);
        return;
    }
    // Holds the clip alive past its removal, since its attributes are still consulted afterwards.
    const ZUVProjectNode::Ptr keep = child;
    const TC::Ptr start = child->startTime(), length = child->duration();
    // Time is deleted while the clip is still in the track, using the start and length read before
    // removal.
    if (start && length) list->deleteTime(*length, *start);
    ZUVProjectNode::removeChild(child);
    if (keep->attributeForKey(zuvNodeInfiniteLengthKey)) list->checkInfinteDuration();
    if (!list->isAutoDuration()) return;
    if (firstChildNode()) {
        list->autoSetDurationFromTrack(std::static_pointer_cast<ZUVProjectTrack>(self()));
    } else if (const auto autoDuration = list->attributeForKey(zuvNodeContainerAutoDurationKey)) {
        // An empty track has nothing to derive a duration from, so auto duration is switched off
        // and locked until a clip arrives.
        list->requestSetAttributeWithBOOL(autoDuration, false);
        list->attributeKeySetReadOnly(zuvNodeContainerAutoDurationKey, true);
    }
}

// The duration is ignored because a video clip needs no free gap: inserting it makes the room.
TC::Ptr ZUVProjectVideoTrack::childInsertionTimecodeAtTime(const TC &t, const TC &) const {
    if (const ZUVProjectNode::Ptr c = childNodeAtTime(t)) return c->startTime()->copy();
    if (const ZUVProjectNode::Ptr last = lastChildNode()) return last->endTime();
    const TC::Ptr start = startTime();
    return start ? start->copy() : nullptr;
}

void ZUVProjectVideoTrack::enableAttributeIfDisabled(const ZUVProjectAttribute::Ptr &attribute,
                                                     ZUVProjectNode &container) {
    // Returning early for an editable attribute also avoids sending a change event when nothing
    // changed.
    if (!attribute || !(attribute->flags() & ZUVProjectAttributeFlagReadOnly)) return;
    attribute->setFlags(attribute->flags() & ~ZUVProjectAttributeFlagReadOnly);
    ZUVProjectEvent::sendAttributeFlagsChangedEvent(attribute, container.self());
}

void ZUVProjectVideoTrack::mergeTrack(const ZUVProjectTrack &other, const TC &, const TC &,
                                      const ZUVProjectNode::Ptr &insertBefore, std::vector<ZUVProjectNode::Ptr> *inserted) {
    // Taken before copying, since afterwards the node before insertBefore may be one of the
    // copies. Merging X and Y before B in A, B gives A, X, Y, B with A as anchor, and the start
    // times are chained from A onwards.
    const ZUVProjectNode::Ptr anchor = insertBefore ? insertBefore->previousNode() : lastChildNode();
    for (const ZUVProjectNode::Ptr &clip : other.childNodes()) {
        ZUVProjectNode::Ptr copy = clip->copy();
        if (!ZUVProjectNode::insertChildNode(copy, insertBefore)) continue;
        // A copy that becomes the first clip has no predecessor to chain from, so it takes the
        // playlist's start.
        if (firstChildNode() == copy) {
            if (const TC::Ptr start = startTime()) copy->setStartTime(start->copy());
        }
        if (inserted) inserted->push_back(copy);
    }
    const auto list = playlist();
    if (firstChildNode() && list && !list->checkInfinteDuration()) {
        if (const auto autoDuration = list->attributeForKey(zuvNodeContainerAutoDurationKey))
            enableAttributeIfDisabled(autoDuration, *list);
    }
    if (const ZUVProjectNode::Ptr from = anchor ? anchor : firstChildNode()) adjustChainedChildrenStartingWith(from);
}

void ZUVProjectVideoTrack::shuffle() {
    if (isLocked()) return;
    std::vector<ZUVProjectNode::Ptr> plays = childNodesOfType(ZUVProjectNodeTypePlay);
    zuv::shuffle(plays);
    // From here until the flag is cleared, removeChild and insertChildNode leave the playlist's
    // times and duration alone. The plays vector keeps the removed clips alive meanwhile.
    shuffling_ = true;
    for (const ZUVProjectNode::Ptr &child : childNodes()) {
        const uint32_t flags = child->flags();
        // The silent flag applies to this one removal; the saved flags are put back right after
        // it.
        child->setFlags(flags | ZUVProjectNodeFlagSilentRemoval);
        removeChild(child);
        child->setFlags(flags);
    }
    for (const ZUVProjectNode::Ptr &play : plays) insertChildNode(play, nullptr, true);
    shuffling_ = false;
}

// ---- graphic track -------------------------------------------------------------------------------------

ZUVProjectNode::Ptr ZUVProjectGraphicTrack::insertChildNode(ZUVProjectNode::Ptr node,
                                                            const ZUVProjectNode::Ptr &before, bool setStartTime) {
    if (before && node) {
        const TC::Ptr gap = gapBeforeChildNode(*before), length = node->duration();
        // An unknown gap refuses the node whatever its length, whereas a node without a duration
        // passes if the gap is known.
        if (!gap || (length && shorter(gap, *length))) return nullptr;
    }
    return ZUVProjectNode::insertChildNode(std::move(node), before, setStartTime);
}

void ZUVProjectGraphicTrack::mergeTrack(const ZUVProjectTrack &other, const TC &fromStart, const TC &toStart,
                                        const ZUVProjectNode::Ptr &, std::vector<ZUVProjectNode::Ptr> *inserted) {
    for (const ZUVProjectNode::Ptr &clip : other.childNodes()) {
        ZUVProjectNode::Ptr copy = clip->copy();
        if (const TC::Ptr start = clip->startTime()) {
            // The same offset from the playlist start.
            const auto at = TC::timecodeAdding(*TC::timecodeSubtracting(fromStart, *start, true, true), toStart);
            copy->setStartTime(at);
        }
        ZUVProjectNode::insertChildNode(copy);
        if (inserted) inserted->push_back(copy);
    }
}
