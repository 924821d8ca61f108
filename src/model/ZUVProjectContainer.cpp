#include "ZUVProjectContainer.h"

#include "ZUVProjectEvent.h"
#include "ZUVProjectTrack.h"

namespace {

using TC = ZUVProjectTimecode;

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

uint32_t ZUVProjectContainer::passes() const {
    const auto loop = attributeForKey(zuvNodeContainerLoopKey);
    return loop && loop->integerValue() > 0 ? uint32_t(loop->integerValue()) : 1;
}

TC::Ptr ZUVProjectContainer::absoluteDuration() const {
    const TC::Ptr d = duration();
    return d ? TC::timecodeMultiplying(*d, passes()) : nullptr;
}

bool ZUVProjectContainer::setDuration(const TC::Ptr &value) {
    if (!ZUVProjectNode::setDuration(value)) return false;
    for (const ZUVProjectNode::Ptr &track : childNodesOfType(ZUVProjectNodeTypeTrack)) track->setDuration(value);
    return true;
}

void ZUVProjectContainer::autoSetDurationFromTrack(const std::shared_ptr<ZUVProjectTrack> &track) {
    const TC::Ptr start = startTime();
    const auto durationAttribute = attributeForKey(zuvNodeDurationKey);
    if (!track || !start || !durationAttribute) return;
    TC::Ptr d = TC::create();
    if (const ZUVProjectNode::Ptr last = track->lastChildNode()) {
        if (const TC::Ptr end = last->endTime()) d = TC::timecodeSubtracting(*start, *end, true);
    }
    const ZUVProjectNode::Ptr next = absoluteNextNode();
    if (next && !(next->flags() & ZUVProjectNodeFlagChained)) {
        if (const TC::Ptr nextStart = next->startTime()) {
            const TC::Ptr room = TC::timecodeSubtracting(*start, *nextStart, true);
            if (before(*room, *d)) d = room;
        }
    }
    requestSetAttributeWithObject(durationAttribute, d);
}

void ZUVProjectContainer::autoSetDuration() {
    if (auto track = trackWithIdentifier("v0")) autoSetDurationFromTrack(track);
}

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

void ZUVProjectContainer::deleteTime(const TC &amount, const TC &t) {
    const TC::Ptr end = TC::timecodeAdding(amount, t);
    forEachShiftedTrack(*this, [&](ZUVProjectTrack &track) {
        for (const ZUVProjectNode::Ptr &clip : track.childNodes()) {
            const TC::Ptr start = clip->startTime();
            if (!start || before(*start, t)) continue;
            if (before(*start, *end)) {
                track.removeChild(clip);
            } else {
                auto earlier = start->copy();
                earlier->subtractTimecodeIncludingDays(amount);
                clip->setStartTime(earlier);
            }
        }
    });
}
