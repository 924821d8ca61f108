/*
 * Keeps a day's playlists from overlapping, also across midnight, where the last playlist of one
 * day meets the first of the next. An insertion is made first and judged afterwards, because the
 * neighbours can only be asked for once the playlist is linked in; it is then undone or trimmed if
 * needed. Chain repair passes each playlist's end on as the start of its chained follower.
 */
#include "model/ZUVProjectDay.h"

#include "model/ZUVProjectContainer.h"

namespace {
using TC = ZUVProjectTimecode;
bool before(const TC &a, const TC &b) { return a.ticks() < b.ticks(); }
} // namespace

ZUVProjectDay::Ptr ZUVProjectDay::dayForDate(const TC &date) {
    auto day = std::make_shared<ZUVProjectDay>();
    auto start = date.copy();
    // Works on a copy, so the caller's timecode keeps its time of day.
    start->zeroTime();
    day->setStandardAttributesWithStart(start, nullptr);
    return day;
}

ZUVProjectNode::Ptr ZUVProjectDay::neighbourDay(bool next) const {
    if (ZUVProjectNode::Ptr sibling = next ? nextNode() : previousNode()) return sibling;
    const ZUVProjectNode::Ptr project = parentNode();
    const TC::Ptr start = startTime();
    if (!project || !start) return nullptr;
    // The date is stepped on a local copy; the day's own start must not move.
    TC date = *start;
    if (next) date.addDays(1);
    else date.subtractDays(1);
    return project->dayNodeForDate(date);
}

ZUVProjectNode::Ptr ZUVProjectDay::absoluteNextNode() const { return neighbourDay(true); }
ZUVProjectNode::Ptr ZUVProjectDay::absolutePreviousNode() const { return neighbourDay(false); }

ZUVProjectNode::Ptr ZUVProjectDay::insertChildNode(ZUVProjectNode::Ptr q, const ZUVProjectNode::Ptr &beforeNode,
                                                   bool setStartTime) {
    if (!ZUVProjectNode::insertChildNode(q, beforeNode, setStartTime)) return nullptr;
    const TC::Ptr start = q->startTime();
    if (!start) return q;
    const ZUVProjectNode::Ptr previous = q->absolutePreviousNode();
    // Starting exactly at the previous end is allowed.
    if (const TC::Ptr previousEnd = previous ? previous->endTime() : nullptr; previousEnd && before(*start, *previousEnd)) {
        removeChild(q);
        return nullptr;
    }
    const ZUVProjectNode::Ptr next = q->absoluteNextNode();
    const TC::Ptr nextStart = next ? next->startTime() : nullptr, end = q->endTime();
    if (nextStart && end && before(*nextStart, *end)) {
        // Extra passes go first, and the length is cut only if one pass is still too long. Ten
        // minutes from 10:00:00:00 before a playlist at 10:15:00:00 stay whole; before one at
        // 10:08:00:00 they become eight.
        if (const auto loop = q->attributeForKey(zuvNodeContainerLoopKey)) q->requestSetAttributeWithInteger(loop, 1);
        const TC::Ptr gap = TC::timecodeSubtracting(*start, *nextStart, true);
        if (const TC::Ptr length = q->duration(); length && before(*gap, *length)) q->setDuration(gap);
    }
    return q;
}

void ZUVProjectDay::adjustChainedChildrenStartingWith(const ZUVProjectNode::Ptr &child) {
    // A start request made by the loop may lead back here; the flag ends that inner call, as the
    // running loop already covers the followers.
    if (!child || (flags() & ZUVProjectNodeFlagRepairingChain)) return;
    setFlags(flags() | ZUVProjectNodeFlagRepairingChain);
    ZUVProjectNode::Ptr c = child;
    while (true) {
        ZUVProjectNode::Ptr n = c->nextNode();
        const bool acrossDays = !n;
        if (acrossDays) n = c->absoluteNextNode();
        if (!n || !(n->flags() & ZUVProjectNodeFlagChained)) break;
        const TC::Ptr end = c->endTime();
        if (const auto start = n->attributeForKey(zuvNodeStartKey); start && end) n->requestSetAttributeWithObject(start, end);
        // Stops after one playlist of another day, because the flag and the sibling walk belong to
        // this day only.
        if (acrossDays) break;
        c = n;
    }
    setFlags(flags() & ~uint32_t(ZUVProjectNodeFlagRepairingChain));
}

TC::Ptr ZUVProjectDay::childInsertionTimecodeAtTime(const TC &t, const TC &) const {
    return childNodeAtTime(t) ? nullptr : t.copy();
}

ZUVProjectNode::Ptr ZUVProjectDay::validateOverlap() {
    const ZUVProjectNode::Ptr first = firstChildNode();
    if (!first) return nullptr;
    const ZUVProjectNode::Ptr previous = first->absolutePreviousNode();
    const TC::Ptr firstStart = first->startTime();
    const TC::Ptr previousStart = previous ? previous->startTime() : nullptr, previousEnd = previous ? previous->endTime() : nullptr;
    if (!firstStart || !previousStart || !previousEnd || !before(*firstStart, *previousEnd)) return nullptr;
    // A playlist from 23:50:00:00 that runs into a first one at 00:05:00:00 is cut to 15 minutes.
    previous->setDuration(TC::timecodeSubtracting(*previousStart, *firstStart, true));
    return previous;
}
