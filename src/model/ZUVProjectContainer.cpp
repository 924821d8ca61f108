/*
 * Keeps a container's start, duration, loop count and chaining in step with its tracks and with
 * the containers around it. Edits come in through the request methods, which check the lock and
 * the free room, adjust neighbours and then hand the value to ZUVProjectNode; false means the
 * request was refused. Neighbours are looked up across day boundaries, and the gap and auto
 * duration calculations rest on that lookup. The chained flag decides whether a following
 * container limits growth or is skipped when room is measured. With auto duration on, the length
 * comes from the last clip of track "v0".
 */
#include "model/ZUVProjectContainer.h"

#include "model/ZUVProjectEvent.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectTrack.h"

namespace {

using TC = ZUVProjectTimecode;

// The comparison is strict, so a clip that starts exactly at the time given to insertTime or
// deleteTime is affected too.
bool before(const TC &a, const TC &b) { return a.ticks() < b.ticks(); }

// The graphic and event tracks, whose clips sit at free times.
template <typename Visit> void forEachShiftedTrack(const ZUVProjectNode &list, Visit visit) {
    for (const ZUVProjectNode::Ptr &child : list.childNodesOfType(ZUVProjectNodeTypeTrack)) {
        auto track = std::static_pointer_cast<ZUVProjectTrack>(child);
        const std::string &id = track->identifier();
        if (!id.empty() && (id[0] == 'g' || id[0] == 'e')) visit(*track);
    }
}

} // namespace

ZUVProjectContainer::Ptr ZUVProjectContainer::create() {
    auto list = std::make_shared<ZUVProjectContainer>();
    list->setStandardAttributesWithStart(TC::calendarDate(), TC::create());
    return list;
}

std::shared_ptr<ZUVProjectTrack> ZUVProjectContainer::trackWithIdentifier(std::string_view identifier) const {
    for (const ZUVProjectNode::Ptr &child : childNodesOfType(ZUVProjectNodeTypeTrack)) {
        auto track = std::static_pointer_cast<ZUVProjectTrack>(child);
        if (track->identifier() == identifier) return track;
    }
    return nullptr;
}

bool ZUVProjectContainer::isAutoDuration() const {
    const auto attribute = attributeForKey(zuvNodeContainerAutoDurationKey);
    return attribute && attribute->boolValue();
}

// A missing, zero or negative loop value counts as one pass, so multiplying by the result never
// wipes out the duration.
uint32_t ZUVProjectContainer::passes() const {
    const auto loop = attributeForKey(zuvNodeContainerLoopKey);
    return loop && loop->integerValue() > 0 ? uint32_t(loop->integerValue()) : 1;
}

// The duration attribute holds one pass; a length of ten minutes with a loop of 3 gives thirty
// minutes here.
TC::Ptr ZUVProjectContainer::absoluteDuration() const {
    const TC::Ptr d = duration();
    return d ? TC::timecodeMultiplying(*d, passes()) : nullptr;
}

// The tracks mirror the container's length. They are touched only once the base class has accepted
// the value, and a track that refuses it does not change the result.
bool ZUVProjectContainer::setDuration(const TC::Ptr &value) {
    if (!ZUVProjectNode::setDuration(value)) return false;
    for (const ZUVProjectNode::Ptr &track : childNodesOfType(ZUVProjectNodeTypeTrack)) track->setDuration(value);
    return true;
}

// Derives the length from the end of the track's last clip, capped by the room before the next
// container. With a start of 10:00, a last clip ending at 10:50 and an unchained neighbour at
// 10:40, the result is forty minutes, not fifty.
void ZUVProjectContainer::autoSetDurationFromTrack(const std::shared_ptr<ZUVProjectTrack> &track) {
    const TC::Ptr start = startTime();
    const auto durationAttribute = attributeForKey(zuvNodeDurationKey);
    if (!track || !start || !durationAttribute) return;
    TC::Ptr d = TC::create();
    if (const ZUVProjectNode::Ptr last = track->lastChildNode()) {
        // timecodeSubtracting takes its first argument away from its second, so this is end minus
        // start. The other calls in this class rely on the same order.
        if (const TC::Ptr end = last->endTime()) d = TC::timecodeSubtracting(*start, *end, true);
    }
    const ZUVProjectNode::Ptr next = absoluteNextNode();
    // A chained neighbour takes its start from the end of the container before it, so it sets no
    // limit here.
    if (next && !(next->flags() & ZUVProjectNodeFlagChained)) {
        if (const TC::Ptr nextStart = next->startTime()) {
            const TC::Ptr room = TC::timecodeSubtracting(*start, *nextStart, true);
            if (before(*room, *d)) d = room;
        }
    }
    // Sent as a request, not stored directly, so that the lock, the gap check and the loop limit
    // also apply to a derived length.
    requestSetAttributeWithObject(durationAttribute, d);
}

// The other tracks have no say in the length; without a "v0" track the duration stays as it is.
void ZUVProjectContainer::autoSetDuration() {
    if (auto track = trackWithIdentifier("v0")) autoSetDurationFromTrack(track);
}

// Looks for a clip of infinite length on "v0". While there is one, auto duration is requested on
// with a single pass, and both attributes are read-only. Once it is gone they lose the read-only
// mark, but their earlier values are not restored. Without an auto duration attribute the clips
// are not examined.
bool ZUVProjectContainer::checkInfinteDuration() {
    const auto autoDuration = attributeForKey(zuvNodeContainerAutoDurationKey);
    if (!autoDuration) return false;
    bool infinite = false;
    if (auto video = trackWithIdentifier("v0")) {
        for (const ZUVProjectNode::Ptr &clip : video->childNodes()) {
            const auto attribute = clip->attributeForKey(zuvNodeInfiniteLengthKey);
            if (attribute && attribute->boolValue()) infinite = true;
        }
    }
    const auto loop = attributeForKey(zuvNodeContainerLoopKey);
    if (infinite) {
        requestSetAttributeWithBOOL(autoDuration, true);
        if (loop) requestSetAttributeWithInteger(loop, 1);
    }
    attributeKeySetReadOnly(zuvNodeContainerAutoDurationKey, infinite);
    attributeKeySetReadOnly(zuvNodeContainerLoopKey, infinite);
    return infinite;
}

// Opens up time at t by moving later the clips that start at or after it. With an amount of 10 s
// at 60 s, a clip at 60 goes to 70, while one that starts at 59 stays whole and in place, even if
// it runs past t.
void ZUVProjectContainer::insertTime(const TC &amount, const TC &t) {
    forEachShiftedTrack(*this, [&](ZUVProjectTrack &track) {
        for (const ZUVProjectNode::Ptr &clip : track.childNodes()) {
            const TC::Ptr start = clip->startTime();
            if (!start || before(*start, t)) continue;
            // Through setStartTime, so that a clip's triggers move with it.
            clip->setStartTime(TC::timecodeAdding(amount, *start));
        }
    });
}

// Cuts the span from t up to, but not including, t plus amount. With an amount of 10 s at 60 s, a
// clip at 65 is removed, one at 70 moves to 60, and one at 59 stays even if it reaches into the
// span.
void ZUVProjectContainer::deleteTime(const TC &amount, const TC &t) {
    const TC::Ptr end = TC::timecodeAdding(amount, t);
    forEachShiftedTrack(*this, [&](ZUVProjectTrack &track) {
        for (const ZUVProjectNode::Ptr &clip : track.childNodes()) {
            const TC::Ptr start = clip->startTime();
            if (!start || before(*start, t)) continue;
            if (before(*start, *end)) {
                track.removeChild(clip);
            } else {
                // The subtraction changes its object in place, so it works on a copy and the clip
                // receives the new start through setStartTime.
                auto earlier = start->copy();
                earlier->subtractTimecodeIncludingDays(amount);
                clip->setStartTime(earlier);
            }
        }
    });
}

// ---- structure -------------------------------------------------------------------------------------

void ZUVProjectContainer::addTracksWithIdentifiers(const std::vector<std::string> &identifiers) {
    // The order of the list sets the order of new tracks, as each goes directly behind the track
    // listed before it. For "v0", "g0", "e0" with "g0" absent, the new track lands between the
    // other two. Existing tracks are left where they are.
    for (size_t i = 0; i < identifiers.size(); ++i) {
        if (trackWithIdentifier(identifiers[i])) continue;
        auto track = ZUVProjectTrack::trackWithIdentifier(identifiers[i]);
        if (!track) continue;
        const auto previous = i > 0 ? trackWithIdentifier(identifiers[i - 1]) : nullptr;
        insertChildNode(track, previous ? previous->nextNode() : nullptr);
    }
    // Event scripts found on graphic tracks are moved to "e0"; if that track does not exist, they
    // stay where they are.
    const auto events = trackWithIdentifier("e0");
    if (!events) return;
    for (const ZUVProjectNode::Ptr &child : childNodesOfType(ZUVProjectNodeTypeTrack)) {
        auto track = std::static_pointer_cast<ZUVProjectTrack>(child);
        if (track->identifier().empty() || track->identifier()[0] != 'g') continue;
        for (const ZUVProjectNode::Ptr &clip : track->childNodes()) {
            auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(clip);
            if (!play || play->resourceType() != ZUVProjectResourceEventScript) continue;
            // The local pointer keeps the play alive between its removal from one track and its
            // insertion into the other.
            track->removeChild(play);
            events->insertChildNode(play);
        }
    }
}

void ZUVProjectContainer::setLocked(bool locked) {
    maskFlags(~uint32_t(ZUVProjectNodeFlagLocked), locked ? ZUVProjectNodeFlagLocked : 0);
}

// ---- neighbours and gaps ------------------------------------------------------------------------------

namespace {
// Days are walked through their own neighbours; a cap keeps a malformed project from looping.
constexpr int kMaxDaysWalked = 3660;
} // namespace

// Falls back to the following days when the container is the last of its own, passing over days
// without children. The result is null at the end of the schedule or when the parent is not a day.
ZUVProjectNode::Ptr ZUVProjectContainer::absoluteNextNode() const {
    if (ZUVProjectNode::Ptr next = nextNode()) return next;
    ZUVProjectNode *day = parent();
    if (!day || day->type() != ZUVProjectNodeTypeDay) return nullptr;
    ZUVProjectNode::Ptr d = day->absoluteNextNode();
    for (int i = 0; d && i < kMaxDaysWalked; ++i, d = d->absoluteNextNode())
        if (ZUVProjectNode::Ptr first = d->firstChildNode()) return first;
    return nullptr;
}

// The mirror of absoluteNextNode: it walks back through the days and takes the last child of the
// nearest one that has any.
ZUVProjectNode::Ptr ZUVProjectContainer::absolutePreviousNode() const {
    if (ZUVProjectNode::Ptr previous = previousNode()) return previous;
    ZUVProjectNode *day = parent();
    if (!day || day->type() != ZUVProjectNodeTypeDay) return nullptr;
    ZUVProjectNode::Ptr d = day->absolutePreviousNode();
    for (int i = 0; d && i < kMaxDaysWalked; ++i, d = d->absolutePreviousNode())
        if (ZUVProjectNode::Ptr last = d->lastChildNode()) return last;
    return nullptr;
}

// Null also when the neighbour exists but is not a container.
std::shared_ptr<ZUVProjectContainer> ZUVProjectContainer::previousPlaylist() const {
    return std::dynamic_pointer_cast<ZUVProjectContainer>(absolutePreviousNode());
}

std::shared_ptr<ZUVProjectContainer> ZUVProjectContainer::nextPlaylist() const {
    return std::dynamic_pointer_cast<ZUVProjectContainer>(absoluteNextNode());
}

// Measures the free room behind this container. Chained followers move along with it, so the gap
// that counts lies before the first unchained one. If this ends at 10:00, a chained list runs
// until 10:30 and an unchained one starts at 10:45, the gap is fifteen minutes. Null means that no
// limit could be determined.
TC::Ptr ZUVProjectContainer::nextAvailableGap() const {
    ZUVProjectNode::Ptr n = absoluteNextNode();
    for (int i = 0; n && (n->flags() & ZUVProjectNodeFlagChained) && i < 100000; ++i) n = n->absoluteNextNode();
    if (!n) return nullptr;
    const ZUVProjectNode::Ptr previous = n->absolutePreviousNode();
    const TC::Ptr start = n->startTime(), end = previous ? previous->endTime() : nullptr;
    if (!start || !end) return nullptr;
    return TC::timecodeSubtracting(*end, *start, true);
}

// An unknown gap counts as unlimited, and an amount that fills the gap exactly is still allowed.
bool ZUVProjectContainer::canMoveEndTimeBy(const TC &amount) const {
    const TC::Ptr gap = nextAvailableGap();
    return !gap || !before(*gap, amount);
}

// Compares the end of a single pass with the end of the last "v0" clip. For a start of 10:00 and a
// length of sixty minutes, clips ending at 10:50 give ten minutes with under set to true, and
// clips ending at 11:05 give five minutes with false. On an exact match or a missing time the
// result is null and under is not written.
TC::Ptr ZUVProjectContainer::gapIsUnder(bool *under) const {
    const TC::Ptr start = startTime(), length = duration();
    if (!start || !length) return nullptr;
    const TC::Ptr nominalEnd = TC::timecodeAdding(*length, *start);
    const auto video = trackWithIdentifier("v0");
    const ZUVProjectNode::Ptr last = video ? video->lastChildNode() : nullptr;
    const TC::Ptr clipsEnd = last ? last->endTime() : nullptr;
    auto result = [under](TC::Ptr value, bool isUnder) {
        if (under) *under = isUnder;
        value->zeroDate();
        return value;
    };
    // Without a clip to measure, the whole length counts as unfilled.
    if (!clipsEnd) return result(length->copy(), true);
    if (before(*nominalEnd, *clipsEnd)) return result(TC::timecodeSubtracting(*nominalEnd, *clipsEnd, true), false);
    if (before(*clipsEnd, *nominalEnd)) return result(TC::timecodeSubtracting(*clipsEnd, *nominalEnd, true), true);
    return nullptr;
}

// ---- timing -------------------------------------------------------------------------------------------

void ZUVProjectContainer::setStartTime(const TC::Ptr &start) {
    if (!start) return;
    // Read before the start changes; it becomes the insertion point below if it already belongs to
    // the target day.
    const ZUVProjectNode::Ptr oldNext = absoluteNextNode();
    ZUVProjectNode::setStartTime(start);
    ZUVProjectNode *day = parent();
    const TC::Ptr now = startTime();
    // A start on another date means the container belongs under another day node, as when it moves
    // from 23:50 to 00:10 of the next day. If no node is found for that date, it stays under its
    // present one.
    if (day && now && day->type() == ZUVProjectNodeTypeDay && day->startTime() && !day->startTime()->isSameDay(*now)) {
        const ZUVProjectNode::Ptr project = day->parentNode();
        const ZUVProjectNode::Ptr target = project ? project->dayNodeForDate(*now) : nullptr;
        if (target && target.get() != day) {
            // Holds a reference to this container while it changes parents.
            const ZUVProjectNode::Ptr me = self();
            // The flag marks the removal as part of a move. It is cleared again before the
            // inserted event goes out, so later removals are not affected by it.
            setFlags(flags() | ZUVProjectNodeFlagSilentRemoval);
            // The qualified name calls the base class version directly and bypasses any override
            // in the day's class.
            target->ZUVProjectNode::insertChildNode(me, oldNext && oldNext->parent() == target.get() ? oldNext : nullptr);
            setFlags(flags() & ~uint32_t(ZUVProjectNodeFlagSilentRemoval));
            ZUVProjectEvent::sendNodeInsertedEvent(me);
        }
    }
    if (isAutoDuration()) {
        const ZUVProjectNode::Ptr next = absoluteNextNode();
        const TC::Ptr end = endTime(), nextStart = next ? next->startTime() : nullptr;
        // The length is derived again only when nothing follows or there is still space before the
        // next start; a container that touches or overlaps its neighbour keeps its length.
        if (!next || (nextStart && end && before(*end, *nextStart))) autoSetDuration();
    }
}

// Settles the neighbours within the same day and does not detach this container itself. A chained
// follower gets type 0, which clears its chained flag and makes its start editable, and a
// preceding container with auto duration derives its length again.
void ZUVProjectContainer::removeFromSchedule() {
    const ZUVProjectNode::Ptr next = nextNode(), previous = previousNode();
    if (next && (next->flags() & ZUVProjectNodeFlagChained)) {
        if (const auto type = next->attributeForKey(zuvNodeContainerTypeKey)) next->requestSetAttributeWithInteger(type, 0);
    }
    if (auto list = std::dynamic_pointer_cast<ZUVProjectContainer>(previous); list && list->isAutoDuration())
        list->autoSetDuration();
}

// ---- requests ------------------------------------------------------------------------------------------

bool ZUVProjectContainer::isLockedForAttribute(const ZUVProjectAttribute &attribute) const {
    // The lock attribute is exempt from the lock, since otherwise a locked container could not be
    // unlocked.
    if (keyForAttribute(&attribute) == zuvNodeContainerLockedKey) return false;
    return ZUVProjectNode::isLockedForAttribute(attribute);
}

bool ZUVProjectContainer::requestSetAttributeWithObject(const ZUVProjectAttribute::Ptr &attribute, Object value) {
    if (!attribute || isLockedForAttribute(*attribute)) return false;
    const std::string key = keyForAttribute(attribute.get());
    // This points into value, so value may be moved from only when time is no longer needed.
    TC::Ptr *time = std::get_if<TC::Ptr>(&value);
    if (!time || !*time) return ZUVProjectNode::requestSetAttributeWithObject(attribute, std::move(value));

    if (key == zuvNodeStartKey) {
        const TC::Ptr current = startTime();
        std::shared_ptr<ZUVProjectContainer> rederive;
        // Starting later pushes the end back by the same amount, so the shift must fit into the
        // gap behind.
        if (current && before(*current, **time)) {
            if (!canMoveEndTimeBy(*TC::timecodeSubtracting(*current, **time, true))) return false;
            // Remembered now but derived only after the new start is stored, because the room of
            // the preceding container is measured up to that start.
            if (auto previous = previousPlaylist(); previous && previous->isAutoDuration()) rederive = previous;
        } else if (auto previous = previousPlaylist()) {
            const TC::Ptr previousEnd = previous->endTime(), previousStart = previous->startTime();
            if (previousEnd && previousStart && before(**time, *previousEnd)) {
                // The preceding container must keep some length, so the new start has to lie after
                // its start. One that loops is not shortened, as its duration applies to each
                // pass.
                if (!before(*previousStart, **time) || previous->passes() > 1) return false;
                // Here shorter is the overlap. If the preceding container runs from 9:00 to 10:00
                // and the new start is 9:45, the overlap is fifteen minutes and the remaining
                // length forty-five.
                auto shorter = TC::timecodeSubtracting(**time, *previousEnd, true);
                auto length = TC::timecodeSubtracting(*shorter, *previous->duration(), true);
                // The preceding container is shortened first; if it refuses, for instance because
                // it is locked, this start is left unchanged.
                if (!previous->requestSetAttributeWithObject(previous->attributeForKey(zuvNodeDurationKey), length))
                    return false;
            }
        }
        const bool applied = ZUVProjectNode::requestSetAttributeWithObject(attribute, std::move(value));
        if (rederive) rederive->autoSetDuration();
        return applied;
    }
    if (key == zuvNodeDurationKey) {
        TC::Ptr v = *time;
        const TC::Ptr current = duration();
        if (current && before(*current, *v)) {
            const TC::Ptr gap = nextAvailableGap();
            // Growth beyond the gap is trimmed, not refused: from sixty minutes with a gap of ten,
            // a request for ninety gives seventy. A gap of zero refuses the request.
            if (gap && before(*gap, *TC::timecodeSubtracting(*current, *v, true))) {
                if (gap->ticks() == 0) return false;
                v = TC::timecodeAdding(*gap, *current);
            }
        }
        if (const auto loop = attributeForKey(zuvNodeContainerLoopKey)) {
            const uint32_t maximum = v->maximumMultiplePerDay();
            // Lowers the loop count when the new length no longer fits that often into a day. It
            // is written directly because the loop request would still check against the old
            // duration.
            if (maximum < passes()) loop->setIntegerValue(int32_t(maximum));
        }
        return ZUVProjectNode::requestSetAttributeWithObject(attribute, v);
    }
    return ZUVProjectNode::requestSetAttributeWithObject(attribute, std::move(value));
}

bool ZUVProjectContainer::requestSetAttributeWithInteger(const ZUVProjectAttribute::Ptr &attribute, uint32_t value) {
    if (!attribute || isLockedForAttribute(*attribute)) return false;
    const std::string key = keyForAttribute(attribute.get());
    if (key == zuvNodeContainerTypeKey) {
        const auto previous = previousPlaylist();
        bool rederive = false;
        if (value != 0) {
            // Set before the preceding container derives its length, so that this container's
            // start no longer caps it and the clips alone decide.
            setFlags(flags() | ZUVProjectNodeFlagChained);
            attributeKeySetReadOnly(zuvNodeStartKey, true);
            if (previous && previous->isAutoDuration() && !previous->isLocked()) {
                rederive = true;
            } else if (previous) {
                // A preceding container that is locked or has a fixed length does not adapt, so
                // this one moves its start to that end instead.
                if (const TC::Ptr end = previous->endTime()) {
                    if (const auto start = attributeForKey(zuvNodeStartKey)) requestSetAttributeWithObject(start, end);
                }
            }
        } else {
            setFlags(flags() & ~uint32_t(ZUVProjectNodeFlagChained));
            attributeKeySetReadOnly(zuvNodeStartKey, false);
        }
        const bool applied = ZUVProjectNode::requestSetAttributeWithInteger(attribute, value);
        if (rederive) previous->autoSetDuration();
        return applied;
    }
    if (key == zuvNodeContainerLoopKey) {
        const TC::Ptr length = duration(), start = startTime();
        if (!length || value < 1 || value > length->maximumMultiplePerDay()) return false;
        const uint32_t current = passes();
        // Only the added passes need room: going from two to four passes of ten minutes takes a
        // gap of twenty.
        if (value > current && !canMoveEndTimeBy(*TC::timecodeMultiplying(*length, value - current))) return false;
        // Passes cannot be cut back to an end that has already gone by. For a start of 10:00 and
        // passes of twenty minutes, going down to one at 10:30 is refused, as the end would be
        // 10:20.
        if (value < current && start) {
            const TC::Ptr end = TC::timecodeAdding(*TC::timecodeMultiplying(*length, value), *start);
            if (before(*end, *TC::now())) return false;
        }
        if (!ZUVProjectNode::requestSetAttributeWithInteger(attribute, value)) return false;
        // Runs after the loop count is stored, since the chained followers depend on the new end.
        if (ZUVProjectNode *p = parent()) p->adjustChainedChildrenStartingWith(self());
        return true;
    }
    return ZUVProjectNode::requestSetAttributeWithInteger(attribute, value);
}

bool ZUVProjectContainer::requestSetAttributeWithBOOL(const ZUVProjectAttribute::Ptr &attribute, bool value) {
    if (!attribute) return false;
    const std::string key = keyForAttribute(attribute.get());
    // The node flag mirrors the lock attribute, so both have to change together.
    if (key == zuvNodeContainerLockedKey) setLocked(value);
    const bool applied = ZUVProjectNode::requestSetAttributeWithBOOL(attribute, value);
    if (applied && key == zuvNodeContainerAutoDurationKey) {
        // A derived length is not to be edited by hand. Switching auto duration off makes the
        // field editable again and keeps the last length.
        attributeKeySetReadOnly(zuvNodeDurationKey, value);
        if (value) autoSetDuration();
    }
    return applied;
}

bool ZUVProjectContainer::requestSetAttributeWithAttribute(const ZUVProjectAttribute::Ptr &attribute,
                                                           const ZUVProjectAttribute &source) {
    // With auto duration on, the length belongs to the clips and cannot be copied in from another
    // attribute.
    if (attribute && keyForAttribute(attribute.get()) == zuvNodeDurationKey && isAutoDuration()) return false;
    return ZUVProjectNode::requestSetAttributeWithAttribute(attribute, source);
}

// Fits an incoming node to this container's place in the schedule and makes room behind it if the
// node runs longer.
void ZUVProjectContainer::prepareStartTimeFromNode(const ZUVProjectNode::Ptr &incoming, const std::string *action) {
    if (!incoming) return;
    const TC::Ptr ownDuration = duration(), incomingDuration = incoming->duration();
    if (action && *action == "refresh" && ownDuration && incomingDuration && !ownDuration->isSameTimecode(*incomingDuration)) {
        requestSetAttributeWithObject(attributeForKey(zuvNodeDurationKey), incomingDuration->copy());
        // The request may have trimmed the length, so the incoming node takes back what was really
        // granted: ninety minutes asked for, seventy granted, seventy on both sides.
        incomingDuration->takeValues(*duration());
    }
    // Must come before the incoming end is read below, because that end follows from the start.
    if (const TC::Ptr start = startTime(); start && incoming->startTime()) incoming->startTime()->takeValues(*start);
    const auto next = nextPlaylist();
    const TC::Ptr incomingEnd = incoming->endTime(), ownEnd = endTime();
    if (!next || !incomingEnd || !ownEnd || !before(*ownEnd, *incomingEnd)) return;
    // The next container moves only if the longer node would run into it. With this one at 10:00
    // to 11:00, an incoming length of eighty minutes and a neighbour at 11:10, the neighbour goes
    // to 11:20.
    if (const TC::Ptr nextStart = next->startTime(); nextStart && before(*nextStart, *incomingEnd))
        next->setStartTime(incomingEnd);
}
