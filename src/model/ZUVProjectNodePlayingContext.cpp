/*
 * Follows the node that is playing or due on a track and turns clock times into elapsed and
 * remaining durations. updateWithParentNode picks a child for the given time and hands it to
 * setNode, which decides whether it has started and computes both durations afresh.
 * updateAtCurrentTime then moves those durations along without choosing another node, so the owner
 * has to call one of the other two when the schedule moves on. The started bit in flags_ is what
 * node() and the next-node lookup rely on.
 */
#include "model/ZUVProjectNodePlayingContext.h"

#include "model/ZUVProject.h"
#include "model/ZUVProjectColourHelper.h"
#include "model/ZUVProjectEvent.h"
#include "platform/base/ZUVStringValues.h"

#include <cctype>
#include <cstdio>

namespace {

using TC = ZUVProjectTimecode;

bool before(const TC &a, const TC &b) { return a.ticks() < b.ticks(); }

// target := a - b in frames, as a duration (b's frames are taken from a, borrowing days from its date).
void setDifference(TC &target, const TC &a, const TC &b) {
    // The target is overwritten first, so it must not be the same object as b; otherwise the
    // result would be zero.
    target.takeValues(a);
    target.subtractTimecode(b);
    target.zeroDate();
}

} // namespace

ZUVProjectNodePlayingContext::ZUVProjectNodePlayingContext()
    : elapsedTime_(TC::create()), remainingTime_(TC::create()) {}

// Having a graphic name at all, even an empty one, makes the context infinite. infinite_ is
// declared before infiniteGraphic_, so the test runs before the name is moved out.
ZUVProjectNodePlayingContext::ZUVProjectNodePlayingContext(const std::string &trackIdentifier, std::string name,
                                                           std::optional<std::string> infiniteGraphic, bool visible,
                                                           std::optional<zuv::Color> autoHideColour,
                                                           ZUVProject *project)
    : project_(project), infinite_(infiniteGraphic.has_value()), visible_(visible), name_(std::move(name)),
      infiniteGraphic_(std::move(infiniteGraphic)), elapsedTime_(TC::create()), remainingTime_(TC::create()),
      autoHideColour_(std::move(autoHideColour)) {
    setTrackIdentifier(trackIdentifier);
}

ZUVProjectNodePlayingContext::~ZUVProjectNodePlayingContext() {
}

ZUVProjectNodePlayingContext::Ptr ZUVProjectNodePlayingContext::nodePlayingContextWithXML(const zuv::XMLNode &element,
                                                                                        ZUVProject *project) {
    // Missing children fall back to empty strings, not visible and no colour; a missing
    // infiniteGraphic stays absent, which leaves the context not infinite.
    const auto identifier = element.textFromSingleChildElementWithName("identifier");
    const auto name = element.textFromSingleChildElementWithName("name");
    const auto visible = element.textFromSingleChildElementWithName("visible");
    const auto colour = element.textFromSingleChildElementWithName("autoHideColour");
    return std::make_shared<ZUVProjectNodePlayingContext>(
        identifier.value_or(""), name.value_or(""), element.textFromSingleChildElementWithName("infiniteGraphic"),
        visible && zuv::boolValue(*visible),
        colour ? ZUVProjectColourHelper::projectColourWithHexRepresentation(*colour) : std::nullopt, project);
}

ZUVProjectNodePlayingContext::Ptr ZUVProjectNodePlayingContext::nodePlayingContextForContainersWithProject(
    ZUVProject *project) {
    return std::make_shared<ZUVProjectNodePlayingContext>("c", "Playlist", std::nullopt, true, std::nullopt, project);
}

void ZUVProjectNodePlayingContext::setTrackIdentifier(const std::string &identifier) {
    trackIdentifier_ = identifier;
    const char kind = identifier.empty() ? '\0' : identifier[0];
    switch (kind) {
    case 'v': readableIdentifier_ = "V"; break;
    case 'g': readableIdentifier_ = std::to_string(zuv::intValue(std::string_view(identifier).substr(1)) + 1); break;
    case 'e': readableIdentifier_ = "EV"; break;
    case 'a': readableIdentifier_ = "A"; break;
    case 'c': readableIdentifier_ = "PL"; break;
    default:
        readableIdentifier_ = identifier;
        // The cast matters because toupper is undefined for negative char values.
        for (char &c : readableIdentifier_) c = char(std::toupper(static_cast<unsigned char>(c)));
        break;
    }
}


// ---- playing ----------------------------------------------------------------------------------------

void ZUVProjectNodePlayingContext::setOver(bool over) {
    // The flag changes before the event goes out, so a handler asking isOver() gets the new state.
    isOver_ = over;
    ZUVProjectEvent::sendNodeIsOverEvent(node_, over);
}

void ZUVProjectNodePlayingContext::setNode(const ZUVProjectNode::Ptr &n, const TC &now) {
    bool changed = false;
    // The overrun is ended while node_ still holds the old node, so the event names the node that
    // ran over.
    if (isOver_) setOver(false);
    if (n != node_) {
        if (node_) ZUVProjectEvent::sendNodeFinishedEvent(node_, trackIdentifier_);
        node_ = n;
        changed = true;
        if (!node_) {
            elapsedTime_->takeValues(TC());
            remainingTime_->takeValues(TC());
        }
    }
    const TC::Ptr start = node_ ? node_->startTime() : nullptr;
    if (!node_) {
        flags_ = 0;
    } else if (!start) {
        // A node without a start (a live item off air) has not started and has no times.
        if (flags_ & kStarted) changed = true;
        flags_ &= ~kStarted;
        elapsedTime_->takeValues(TC());
        remainingTime_->takeValues(TC());
    } else if (before(now, *start)) {
        if (flags_ & kStarted) changed = true;
        flags_ &= ~kStarted;
        // While waiting, elapsed counts from the end of the previous node and remaining counts
        // down to the start. With a previous end of 10:00:00, a start of 10:00:30 and now at
        // 10:00:10, they become 10 and 20 seconds.
        const ZUVProjectNode::Ptr previous = node_->absolutePreviousNode();
        const TC::Ptr previousEnd = previous ? previous->endTime() : nullptr;
        if (previousEnd && !before(now, *previousEnd)) setDifference(*elapsedTime_, now, *previousEnd);
        else elapsedTime_->takeValues(TC());
        setDifference(*remainingTime_, *start, now);
    } else {
        if (!(flags_ & kStarted)) changed = true;
        flags_ |= kStarted;
        setDifference(*elapsedTime_, now, *start);
        const TC::Ptr length = node_->absoluteDuration();
        // Past its end the remaining time stays zero until the clock reports the overrun.
        if (length && !before(*length, *elapsedTime_)) setDifference(*remainingTime_, *length, *elapsedTime_);
        else remainingTime_->takeValues(TC());
    }
    // Without a change of node or started state, an event is still due when the following node
    // differs from the one last handed out. Only nextNode() updates lastNextNode_, so the
    // difference lasts until someone calls it.
    if (!changed && lastNextNode_ == internalNextNode()) return;
    ZUVProjectEvent::sendNodePlayingEvent(node(), trackIdentifier_);
}

void ZUVProjectNodePlayingContext::updateWithParentNode(const ZUVProjectNode::Ptr &parent, const TC &now) {
    // Cleared on each call, so internalNextNode never uses the loop limits of an earlier parent.
    loopUntil_.reset();
    loopNext_.reset();
    if (!parent) {
        setNode(nullptr, now);
        return;
    }
    TC t = now;
    const TC::Ptr parentStart = parent->startTime();
    if (!isPseudoTrack() && parentStart && !before(now, *parentStart)) {
        const ZUVProjectNode::Ptr list = parent->parentNode();
        const auto loop = list ? list->attributeForKey(zuvNodeContainerLoopKey) : nullptr;
        const TC::Ptr listStart = list ? list->startTime() : nullptr;
        const TC::Ptr listDuration = list ? list->duration() : nullptr;
        if (loop && loop->type() == ZUVProjectAttributeTypeInteger && loop->integerValue() > 1 && listStart &&
            listDuration) {
            // loopUntil_ is where the list as a whole ends, loopNext_ where its first pass ends.
            loopUntil_ = list->endTime();
            loopNext_ = TC::timecodeAdding(*listDuration, *listStart);
            // Map the time into the first pass.
            const TC::Ptr sinceStart = TC::timecodeSubtracting(*listStart, now, true);
            const uint64_t pass = uint64_t(listDuration->day()) * TC::framesPerDay() + listDuration->framesSinceMidnight();
            const uint64_t elapsed = uint64_t(sinceStart->day()) * TC::framesPerDay() + sinceStart->framesSinceMidnight();
            // A list of 10 minutes that began at 12:00:00 has done two whole passes at 12:25:00,
            // so t becomes 12:05:00. A pass of zero frames gives no steps instead of a division by
            // zero.
            for (uint64_t whole = pass ? elapsed / pass : 0; whole > 0; --whole) t.subtractTimecodeIncludingDays(*listDuration);
        }
    }
    // A child covering t wins; in a gap the next child to start is taken, so that setNode can
    // count down to it.
    ZUVProjectNode::Ptr next = parent->childNodeAtTime(t);
    if (!next) next = parent->childNodeAfterTime(t, false);
    if (!next && isPseudoTrack()) {
        if (const ZUVProjectNode::Ptr following = parent->absoluteNextNode()) next = following->firstChildNode();
    }
    setNode(next, t);
}

void ZUVProjectNodePlayingContext::updateAtCurrentTime(const TC &now) {
    const TC::Ptr start = node_ ? node_->startTime() : nullptr;
    if (!start) {
        elapsedTime_->takeValues(TC());
        remainingTime_->takeValues(TC());
        return;
    }
    // Before the start the durations step once per call. When the wait is used up the context
    // turns over and remaining counts upwards from the next call; kStarted is left alone, as
    // setNode decides that.
    if (!(flags_ & kStarted)) {
        elapsedTime_->tick();
        if (isOver_) {
            remainingTime_->tick();
        } else if (remainingTime_->ticks() == 0 || !remainingTime_->tickDown()) {
            setOver(true);
        }
        return;
    }
    // A paused time replaces the clock, which freezes both durations.
    setDifference(*elapsedTime_, pausedTime_ ? *pausedTime_ : now, *start);
    const TC::Ptr length = node_->absoluteDuration();
    const TC d = length ? *length : TC();
    // Reaching the exact length is not over yet: with 100 frames, elapsed 100 leaves 0 remaining,
    // and 101 is over by 1. A node without a length counts as zero long.
    const bool over = before(d, *elapsedTime_);
    if (over != isOver_) setOver(over);
    if (over) setDifference(*remainingTime_, *elapsedTime_, d);
    else setDifference(*remainingTime_, d, *elapsedTime_);
}

void ZUVProjectNodePlayingContext::updatedNode(const ZUVProjectNode::Ptr &n) {
    if (!node_ || !n || n->uid() != node_->uid()) return;
    node_ = n;
    ZUVProjectEvent::sendNodePlayingEvent(node_, trackIdentifier_);
}

ZUVProjectNode::Ptr ZUVProjectNodePlayingContext::node() const { return (flags_ & kStarted) ? node_ : nullptr; }

ZUVProjectNode::Ptr ZUVProjectNodePlayingContext::nextNode() {
    lastNextNode_ = internalNextNode();
    return lastNextNode_;
}

ZUVProjectNode::Ptr ZUVProjectNodePlayingContext::internalNextNode() const {
    if (!node_) return nullptr;
    // A node still waiting for its start is itself the next one.
    if (!(flags_ & kStarted)) return node_;
    const TC::Ptr end = node_->endTime();
    if (!node_->nextNode() && loopUntil_ && end && before(*end, *loopUntil_)) {
        // On the last node of a track in a looping list, the first child follows only if this node
        // runs right up to the end of the pass; otherwise a gap comes first and there is no next
        // node.
        if (loopNext_ && end->isSameTimecode(*loopNext_)) {
            const ZUVProjectNode::Ptr track = node_->enclosingNodeOfType(ZUVProjectNodeTypeTrack);
            return track ? track->firstChildNode() : nullptr;
        }
        return nullptr;
    }
    const ZUVProjectNode::Ptr next = node_->absoluteNextNode();
    const TC::Ptr nextStart = next ? next->startTime() : nullptr;
    // A following node counts only when it starts exactly at this end; any gap between them gives
    // null.
    return nextStart && end && nextStart->isSameTimecode(*end) ? next : nullptr;
}

bool ZUVProjectNodePlayingContext::isVideoOrPlaylistTrack() const {
    return !trackIdentifier_.empty() && (trackIdentifier_[0] == 'v' || isPseudoTrack());
}

std::string ZUVProjectNodePlayingContext::nodeName() const {
    const ZUVProjectNode::Ptr current = node();
    if (current) return current->name().value_or("");
    return isVideoOrPlaylistTrack() ? "Gap" : "";
}

// Not const, because nextNode() records its answer for the comparison in setNode.
std::string ZUVProjectNodePlayingContext::nextNodeName() {
    const ZUVProjectNode::Ptr next = nextNode();
    if (next) return next->name().value_or("");
    return isVideoOrPlaylistTrack() ? "Gap" : "";
}

std::string ZUVProjectNodePlayingContext::remainingTimeText() const {
    return remainingTime_->descriptionWithPrefix(isOver_ ? "+ " : "- ");
}
