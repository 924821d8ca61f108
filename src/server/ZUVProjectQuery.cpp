/*
 * Turns a time window of the stored schedule into one XML document with an element per track.
 * performQuery first gathers the playlists into containers_, then walks them for each track, and
 * the farthest point a track reached ends up in queryLatest_. Tracks given direct nodes, and
 * projects with a live container, bypass the gathered playlists. Gathering appends to containers_,
 * so a query object serves one run, with its delegate, direct nodes and include-next choice set
 * beforehand.
 */
#include "server/ZUVProjectQuery.h"

#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectRTNode.h"
#include "model/ZUVProjectTrack.h"

using TC = ZUVProjectTimecode;

namespace {

constexpr uint32_t kLoopCopyClipFlag = 0x40;
constexpr uint32_t kResyncFlag = 0x200;
constexpr uint32_t kLiveEntryFlags = 0x18;

bool before(const TC &a, const TC &b) { return a.ticks() < b.ticks(); }

bool boolForKey(const ZUVProjectNode &node, std::string_view key) {
    const ZUVProjectAttribute::Ptr attribute = node.attributeForKey(key);
    return attribute && attribute->boolValue();
}

} // namespace

ZUVProjectQuery::ZUVProjectQuery(ZUVProjectServer::Ptr project, const TC &from, const TC &to,
                                 ZUVProjectNode::Ptr defaultGap, uint32_t timeModel)
    : project_(std::move(project)), queryFrom_(from), queryTo_(to), queryLatest_(to), defaultGap_(std::move(defaultGap)),
      timeModel_(timeModel) {}

void ZUVProjectQuery::setDirectNodes(std::vector<ZUVProjectNode::Ptr> nodes, const std::string &track) {
    directTrackNodes_[track] = std::move(nodes);
}

// ---- collecting the playlists ---------------------------------------------------------------------

std::optional<TC> ZUVProjectQuery::endBeforeGap(const ZUVProjectNode::Ptr &first, const ZUVProjectNode::Ptr &day) {
    // Looks backwards for the end of what played before the hole: the playlist before the first
    // one in the window, then the day's last one starting before the window, then earlier days.
    // fillGap lays its copies from this point, so they fall at the same times wherever in the hole
    // a window begins.
    if (first)
        if (const ZUVProjectNode::Ptr previous = first->absolutePreviousNode())
            if (const TC::Ptr end = previous->endTime()) return *end;
    if (day)
        for (ZUVProjectNode::Ptr list = day->lastChildNode(); list; list = list->previousNode()) {
            const TC::Ptr start = list->startTime();
            if (start && before(*start, queryFrom_)) {
                if (const TC::Ptr end = list->endTime()) return *end;
                break;
            }
        }
    TC date = queryFrom_;
    for (;;) {
        date.subtractDays(1);
        const ZUVProjectNode::Ptr earlier = project_->dayNodeForDate(date, false);
        // A day that cannot be had ends the search, while an empty day is stepped over; without an
        // earlier end the tiling starts at midnight of the window's first day.
        if (!earlier) break;
        if (const ZUVProjectNode::Ptr last = earlier->lastChildNode()) {
            if (const TC::Ptr end = last->endTime()) return *end;
            break;
        }
    }
    TC start = queryFrom_;
    start.zeroTime();
    return start;
}

void ZUVProjectQuery::collectContainers() {
    queryLatest_ = queryTo_;
    ZUVProjectNode::Ptr list = project_->containerNodeAtTime(queryFrom_);
    std::optional<TC> previousEnd;
    if (!list) {
        const ZUVProjectNode::Ptr day = project_->dayNodeForDate(queryFrom_, false);
        if (day) {
            list = day->childNodeAfterTime(queryFrom_, true);
            const TC::Ptr start = list ? list->startTime() : nullptr;
            if (!start || !before(*start, queryTo_)) list = nullptr;
        }
        if (defaultGap_) previousEnd = endBeforeGap(list, day);
    }
    if (!list) {
        if (previousEnd) fillGap(queryFrom_, queryTo_, *previousEnd, false);
        return;
    }
    size_t added = 0;
    for (; list; list = list->absoluteNextNode()) {
        const TC::Ptr start = list->startTime();
        if (!start) break;
        const bool inside = before(*start, queryTo_);
        // One playlist starting at or past the window's end is taken as well, because queryTrack
        // may move its limit beyond queryTo_ and then needs clips from it.
        if (inside || added) addContainer(list, previousEnd);
        ++added;
        if (!inside) break;
    }
    if (previousEnd) fillGap(*previousEnd, queryTo_, *previousEnd, false);
}

void ZUVProjectQuery::addContainer(const ZUVProjectNode::Ptr &container, std::optional<TC> &previousEnd) {
    const TC::Ptr start = container->startTime();
    if (previousEnd && start && before(*previousEnd, *start)) fillGap(*previousEnd, *start, *previousEnd, true);
    containers_.push_back(container);
    const ZUVProjectAttribute::Ptr loop = container->attributeForKey(zuvNodeContainerLoopKey);
    const int32_t passes = loop ? loop->integerValue() : 1;
    const TC::Ptr duration = container->duration();
    if (passes > 1 && start && duration) {
        TC next = *start;
        // The container itself is the first pass and the copies count down: a ten-minute playlist
        // at 10:00 with three passes gets a copy at 10:10 with suffix 3 and one at 10:20 with
        // suffix 2. The suffix depends on nothing but the pass, so repeated queries hand over the
        // same one.
        for (int32_t k = passes; k >= 2; --k) {
            next.addTimecode(*duration);
            const ZUVProjectNode::Ptr copy = container->copy();
            const std::string suffix = std::to_string(k);
            copy->makeUniqueIDWithSuffix(&suffix, true);
            copy->setStartTime(next.copy());
            if (const auto list = std::dynamic_pointer_cast<ZUVProjectContainer>(copy))
                if (const auto video = list->trackWithIdentifier("v0"))
                    for (ZUVProjectNode::Ptr clip = video->firstChildNode(); clip; clip = clip->nextNode())
                        clip->setFlags(clip->flags() | kLoopCopyClipFlag);
            containers_.push_back(copy);
        }
    }
    // The end the playlist occupies, loop passes included, so no gap copy
    // lies over the loop copies.
    if (const TC::Ptr end = container->endTime()) previousEnd = *end;
    else if (!previousEnd) previousEnd = TC();
}

// Lays copies end to end from start, which may lie well before from, and keeps those that do not
// end before from. With a one-hour gap, start 10:00 and a window of 12:30 to 13:30, the tiles at
// 10:00 and 11:00 are passed over and those at 12:00 and 13:00 are kept. With clip set, a copy
// running past to is shortened to end there.
void ZUVProjectQuery::fillGap(TC from, const TC &to, TC start, bool clip) {
    if (!defaultGap_) return;
    const TC::Ptr gapDuration = defaultGap_->duration();
    if (!gapDuration || gapDuration->framesSinceMidnight() == 0) return; // nothing to tile with
    if (before(from, queryFrom_)) from = queryFrom_;
    for (;;) {
        // The gap playlist is itself moved to each place to work out its end, so it is left
        // standing at the last place tried.
        defaultGap_->setStartTime(start.copy());
        const TC::Ptr gapStart = defaultGap_->startTime();
        const TC::Ptr gapEnd = defaultGap_->endTime();
        if (!gapStart || !gapEnd || !before(*gapStart, to)) break;
        if (!before(*gapEnd, from)) {
            const ZUVProjectNode::Ptr copy = defaultGap_->copy();
            const std::string suffix = gapStart->XMLRepresentation();
            copy->makeUniqueIDWithSuffix(&suffix, true);
            if (clip && before(to, *gapEnd)) copy->duration()->takeValues(*TC::timecodeSubtracting(*gapStart, to, true));
            containers_.push_back(copy);
        }
        start = *gapEnd;
    }
}

// ---- the tracks ------------------------------------------------------------------------------------------

std::optional<TC> ZUVProjectQuery::queryEndTimecodeForTrack(const std::string &track,
                                                            const ZUVProjectNode &container) const {
    if (delegate_ && delegate_->isTrackInfinite(track)) return std::nullopt;
    const TC::Ptr end = container.endTime();
    if (!end || before(queryTo_, *end)) return std::nullopt;
    return *end;
}

// Writes the track's live entries whose referenced content is found, without regard to the window.
// Several entries may refer to the same content, so each copy takes the uid of its entry, and a
// play keeps the content's id as its resource.
void ZUVProjectQuery::queryLiveTrack(const std::string &track, zuv::XMLNode &element) {
    const std::shared_ptr<ZUVProjectRTContainer> &live = project_->realTimeContainer();
    const ZUVProjectNode::Ptr schedule = live->scheduleContainer();
    const ZUVProjectNode::Ptr contents = live->contentsContainer();
    if (!schedule || !contents) return;
    for (ZUVProjectNode::Ptr node = schedule->firstChildNode(); node; node = node->nextNode()) {
        const auto entry = std::dynamic_pointer_cast<ZUVProjectRTNode>(node);
        if (!entry || entry->trackIdentifier() != track) continue;
        const ZUVProjectNode::Ptr referenced = contents->findNodeWithId(entry->referenceNode());
        if (!referenced) continue;
        const ZUVProjectNode::Ptr copy = referenced->copy();
        copy->setUid(entry->uid());
        if (const auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(copy)) play->setResourceAsUID(entry->referenceNode());
        copy->setFlags(copy->flags() | (entry->flags() & kLiveEntryFlags));
        element.addChild(copy->encodeToXML());
    }
}

void ZUVProjectQuery::queryTrack(const std::string &track, zuv::XMLNode &element) {
    if (const auto direct = directTrackNodes_.find(track); direct != directTrackNodes_.end()) {
        for (const ZUVProjectNode::Ptr &node : direct->second) element.addChild(node->encodeToXML());
        return;
    }
    if (project_->realTimeContainer()) return queryLiveTrack(track, element);

    // latest, limit and includeNext carry over from one playlist to the next on this track, so a
    // clip that widens the limit in one lets in clips of the following one.
    TC latest = queryTo_;
    // Clips from here on are past the window. It follows latest, except that
    // the one clip taken past the window's end stops the track at its end
    // (latest, one frame beyond, would take the clip that follows it as well).
    TC limit = queryTo_;
    bool includeNext = includeNext_;
    const bool video = !track.empty() && track[0] == 'v';
    const bool fixed = video && timeModel_ == 1;
    for (const ZUVProjectNode::Ptr &container : containers_) {
        const auto list = std::dynamic_pointer_cast<ZUVProjectContainer>(container);
        const ZUVProjectNode::Ptr lane = list ? std::static_pointer_cast<ZUVProjectNode>(list->trackWithIdentifier(track)) : nullptr;
        if (!lane) continue;
        const bool allowResync = video && boolForKey(*container, zuvNodeAllowResyncKey);
        const ZUVProjectAttribute::Ptr typeAttribute = container->attributeForKey(zuvNodeContainerTypeKey);
        const bool timed = (typeAttribute ? typeAttribute->indexValue() : 0) == 0;
        ZUVProjectNode::Ptr node = lane->childNodeAtTime(queryFrom_);
        if (!node) node = lane->childNodeAfterTime(queryFrom_, false);
        std::optional<TC> end = queryEndTimecodeForTrack(track, *container);
        for (; node; node = node->nextNode()) {
            const TC::Ptr start = node->startTime();
            const TC::Ptr nodeEnd = node->endTime();
            if (!start || !nodeEnd || !before(*start, limit)) break;
            ZUVProjectNode::Ptr written = node;
            if (end && before(*end, *nodeEnd)) {
                // Clips starting at or past the playlist's end are not written. One that crosses
                // it is cut on a copy: for a clip from 10:50 to 11:10 in a playlist ending at
                // 11:00 the cut is ten minutes, which becomes the duration or, when there is an
                // out point, is added to the in point to give the new out point.
                if (!before(*start, *end)) break;
                written = node->copy();
                const TC::Ptr cut = TC::timecodeSubtracting(*start, *end, true);
                const ZUVProjectAttribute::Ptr out = written->attributeForKey(zuvNodeOutPointKey);
                if (out) {
                    const TC::Ptr in = written->timecodeForKey(zuvNodeInPointKey);
                    written->requestSetAttributeWithObject(out, TC::timecodeAdding(in ? *in : TC(), *cut));
                } else {
                    written->duration()->takeValues(*cut);
                }
            }
            const bool infinite = boolForKey(*node, zuvNodeInfiniteLengthKey);
            if (infinite) {
                TC reach = *nodeEnd;
                // An endless clip widens the search to a minute past its end: ending at 11:59:30
                // with queryTo_ at 12:00, it lets in clips starting before 12:00:30.
                reach.addMinutes(1);
                if (before(latest, reach)) latest = limit = reach;
            } else if (includeNext && !before(*nodeEnd, latest)) {
                // For a window ending at 12:00 and a clip ending at 12:03, limit becomes 12:03 and
                // latest one frame more. This happens once per track, so a later clip ending
                // further on no longer widens the window this way.
                latest = limit = *nodeEnd;
                latest.tick();
                includeNext = false;
                if (!end) end = queryEndTimecodeForTrack(track, *container);
            }
            // Just the last clip of a track is flagged, and on a copy; written still equals node
            // when no cut has made one.
            if (allowResync && !node->nextNode()) {
                if (written == node) written = node->copy();
                written->setFlags(written->flags() | kResyncFlag);
            }
            zuv::XMLNodePtr xml = written->encodeToXML();
            const auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(node);
            if (timed && fixed && node == lane->firstChildNode())
                xml->setAttribute("fixedTime", "T");
            else if (fixed && play && play->resourceType() == ZUVProjectResourceLiveInput && infinite)
                xml->setAttribute("rollUnder", "T");
            element.addChild(xml);
        }
    }
    // Across tracks the farthest reach wins; direct and live tracks return earlier and leave
    // queryLatest_ alone.
    if (before(queryLatest_, latest)) queryLatest_ = latest;
}

const zuv::XMLNodePtr &ZUVProjectQuery::performQuery() {
    // With a live container nothing is gathered, so containers_ stays empty and the node lookups
    // below find nothing.
    if (!project_->realTimeContainer()) collectContainers();
    results_ = zuv::XMLNode::element("playlist");
    for (const std::string &track : project_->trackIdentifiers()) {
        zuv::XMLNodePtr element = zuv::XMLNode::element("track");
        element->setAttribute("id", track);
        queryTrack(track, *element);
        results_->addChild(element);
    }
    return results_;
}

// ---- reading the collected playlists -----------------------------------------------------------------------

std::vector<ZUVProjectNode::Ptr> ZUVProjectQuery::nodesOnTrack(const std::string &track) const {
    // Returns whole tracks, neither limited to the window nor cut. Apart from gap and loop copies
    // these are the schedule's own nodes, so a change made through this list would change the
    // schedule.
    std::vector<ZUVProjectNode::Ptr> nodes;
    for (const ZUVProjectNode::Ptr &container : containers_)
        if (const auto list = std::dynamic_pointer_cast<ZUVProjectContainer>(container))
            if (const auto lane = list->trackWithIdentifier(track))
                for (ZUVProjectNode::Ptr node = lane->firstChildNode(); node; node = node->nextNode()) nodes.push_back(node);
    return nodes;
}

ZUVProjectNode::Ptr ZUVProjectQuery::firstNodeOnTrack(const std::string &track) const {
    // Looks at the first playlist alone: if that lacks the track the answer is null, even when a
    // later one has it. lastNodeOnTrack does the same with the last.
    if (containers_.empty()) return nullptr;
    const auto list = std::dynamic_pointer_cast<ZUVProjectContainer>(containers_.front());
    const auto lane = list ? list->trackWithIdentifier(track) : nullptr;
    return lane ? lane->firstChildNode() : nullptr;
}

ZUVProjectNode::Ptr ZUVProjectQuery::lastNodeOnTrack(const std::string &track) const {
    if (containers_.empty()) return nullptr;
    const auto list = std::dynamic_pointer_cast<ZUVProjectContainer>(containers_.back());
    const auto lane = list ? list->trackWithIdentifier(track) : nullptr;
    return lane ? lane->lastChildNode() : nullptr;
}
