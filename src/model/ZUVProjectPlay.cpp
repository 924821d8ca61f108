/*
 * Models one clip of a track: what it plays, which clips are its neighbours, and how its times
 * stay consistent. Edits arrive through the requestSet methods, which check or correct the value,
 * pass it to ZUVProjectNode and then update what depends on it. In and out points are inclusive,
 * so a length is out minus in plus one frame. setDuration may refuse a length, stretches movies by
 * their playback speed and shifts time in the enclosing playlist before the new length is stored.
 * Changes of start or duration made through the setters end in layoutTriggers, which places the
 * stop-frame triggers again.
 */
#include "model/ZUVProjectPlay.h"

#include "platform/base/ZUVFileMetadata.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectEvent.h"
#include "model/ZUVProjectResource.h"
#include "model/ZUVProjectTrack.h"
#include "platform/base/ZUVStringValues.h"

namespace {

using TC = ZUVProjectTimecode;

// Strictly earlier: equal times give false, so !before(a, b) means that a is at or after b.
bool before(const TC &a, const TC &b) { return a.ticks() < b.ticks(); }

TC::Ptr plusFrames(const TC &t, uint32_t frames) {
    // Works on a copy, because addFrames changes its object and the timecode passed in may belong
    // to an attribute.
    auto r = t.copy();
    r->addFrames(frames);
    return r;
}

TC::Ptr minusFrames(const TC &t, uint32_t frames) {
    auto r = t.copy();
    r->subtractFrames(frames);
    return r;
}

// Duration fractions a/b of the speed index: a movie's frames become frames * b / a.
struct Speed {
    uint32_t a, b;
};
// Indexed by the value of the playback speed attribute, so the order matters. Index 1 turns 300
// frames into 300 * 4 / 3 = 400, and index 3 turns 100 into 200.
constexpr Speed kSpeeds[6] = {{1, 1}, {3, 4}, {2, 3}, {1, 2}, {1, 3}, {1, 4}};

// A duration's whole length in frames (days included).
uint32_t framesOf(const TC &d) { return d.day() * TC::framesPerDay() + d.framesSinceMidnight(); }

} // namespace

// ---- creation ------------------------------------------------------------------------------------

void ZUVProjectPlay::initialisePlay() {
    auto today = TC::calendarDate();
    setStandardAttributesWithStart(today, TC::create());
}

ZUVProjectPlay::Ptr ZUVProjectPlay::create() {
    // The bare constructor is enough when loading, since readBaseXML replaces the attributes. A
    // new clip also needs initialisePlay for its standard ones.
    auto play = std::make_shared<ZUVProjectPlay>();
    play->initialisePlay();
    return play;
}

ZUVProjectPlay::Ptr ZUVProjectPlay::gapOfDuration(const TC &duration) {
    auto gap = create();
    // Writes into the timecode that create() has set up. This bypasses setDuration, so no playlist
    // time is moved and no limit is checked.
    gap->duration()->takeValues(duration);
    gap->setName("Gap");
    gap->setAttribute(ZUVProjectAttribute::colorAttribute(zuv::Color::clear(), 0), zuvNodeColorKey);
    gap->setStoredResource(std::nullopt, ZUVProjectResourceGap);
    return gap;
}

const std::vector<std::string> &ZUVProjectPlay::nextActionNames() {
    // A name's position is its index value, so the list must keep the order of the
    // ZUVProjectNextAction constants. Inserting a name in the middle would change the meaning of
    // stored indices.
    static const std::vector<std::string> names{"None",     "Play Next", "Cue Next",          "Hold last",        "Reload",
                                                "Recue",    "Hold and Cue Next", "Hold and Play Next", "Hold or Play Next"};
    return names;
}

const std::vector<std::string> &ZUVProjectPlay::emvarTypeNames() {
    static const std::vector<std::string> names{"Start Recording", "Stop Recording", "Timed Recording"};
    return names;
}

void ZUVProjectPlay::copyFieldsTo(ZUVProjectNode &copy) const {
    // The cast is unchecked, so copy must already be a ZUVProjectPlay. The resource is held in
    // fields and not in attributes; a further field of this kind needs its own line here.
    auto &play = static_cast<ZUVProjectPlay &>(copy);
    play.resourceType_ = resourceType_;
    play.resourceFile_ = resourceFile_;
}

// ---- resource -------------------------------------------------------------------------------------

void ZUVProjectPlay::setResource(const std::string &path, ZUVProjectResourceType type) {
    // A path replaces any node id, so the flag is cleared, and this comes first because the path
    // is made relative according to the new type. resourceFile() reverses the conversion.
    resourceType_ = type & ~ZUVProjectResourceNodeIdFlag;
    resourceFile_ = ZUVProjectResource::relativeGraphicFile(path, resourceType_);
}

// The id shares resourceFile_ with paths, and the flag bit tells the two apart. The other bits of
// the type stay as they were.
void ZUVProjectPlay::setResourceAsUID(const std::string &id) {
    resourceFile_ = id;
    resourceType_ |= ZUVProjectResourceNodeIdFlag;
}

std::optional<std::string> ZUVProjectPlay::resourceFile() const {
    if (!resourceFile_) return std::nullopt;
    return ZUVProjectResource::absoluteGraphicFile(*resourceFile_, resourceType_);
}

std::optional<std::string> ZUVProjectPlay::trackPrefixForResourceType(ZUVProjectResourceType type) {
    switch (type) {
    // The "v" group has to match isResourceVideoTrack and the "e" group isResourceEventTrack. A
    // new type must be added to both places.
    case 0: case 2: case 5: case 9: return "v";
    case 1: case 3: case 4: case 7: case 8: return "g";
    case 6: case 11: case 12: return "e";
    case 10: return "a";
    default: return std::nullopt;
    }
}

bool ZUVProjectPlay::isResourceVideoTrack() const {
    const int32_t t = resourceType();
    return t == 0 || t == 2 || t == 5 || t == 9;
}

bool ZUVProjectPlay::isResourceEventTrack() const {
    const int32_t t = resourceType();
    return t == 6 || t == 11 || t == 12;
}

void ZUVProjectPlay::encodeXMLChildren(zuv::XMLNode &element, uint32_t) const {
    if (!resourceFile_) return;
    auto resource = zuv::XMLNode::element("resource", *resourceFile_);
    // The raw type is saved, including the node id flag, so that readXML can restore whether the
    // text is an id or a relative path.
    resource->setAttribute("type", std::to_string(resourceType_));
    element.addChild(resource);
}

void ZUVProjectPlay::readXML(const zuv::XMLNode &element) {
    const zuv::XMLNodePtr resource = element.firstElementForName("resource");
    // Without a resource element both fields keep the values they had. An element without a type
    // is read as type 0.
    if (!resource) return;
    resourceFile_ = resource->stringValue();
    const std::string *type = resource->attribute("type");
    resourceType_ = type ? zuv::intValue(*type) : 0;
}

void ZUVProjectPlay::setColor() {
    std::optional<zuv::Color> color;
    // A clip without a file, or whose file yields no tag colour, gets the clear colour, so the
    // attribute is set in every case.
    if (const std::optional<std::string> file = resourceFile()) color = zuv::ZUVFileMetadata::firstTagColorForItem(*file);
    setAttribute(ZUVProjectAttribute::colorAttribute(color.value_or(zuv::Color::clear()), 0), zuvNodeColorKey);
}

// ---- neighbours ------------------------------------------------------------------------------------

ZUVProjectNode::Ptr ZUVProjectPlay::playlist() const {
    // The cast gives callers a playlist they can change, which setDuration needs. The result can
    // be null for a clip outside a playlist, so callers test it.
    return const_cast<ZUVProjectPlay *>(this)->enclosingNodeOfType(ZUVProjectNodeTypeContainer);
}

// At a track's end: the first (or last) clip of the track at the same place in the next (previous) playlist.
ZUVProjectNode::Ptr ZUVProjectPlay::clipAtSameTrack(bool next) const {
    ZUVProjectNode *track = parent();
    if (!track || track->type() != ZUVProjectNodeTypeTrack || !track->parent()) return nullptr;
    ZUVProjectNode *list = track->parent();
    const ZUVProjectNode::Ptr other = next ? list->absoluteNextNode() : list->absolutePreviousNode();
    if (!other) return nullptr;
    // Tracks are matched by position: after the last clip of the third track comes the first clip
    // of the third child in the next playlist. If that playlist has no such child the result is
    // null; the search does not go on to further playlists.
    const ZUVProjectNode::Ptr otherTrack = other->childNode(list->indexOfChildNode(*track));
    if (!otherTrack) return nullptr;
    return next ? otherTrack->firstChildNode() : otherTrack->lastChildNode();
}

ZUVProjectNode::Ptr ZUVProjectPlay::absoluteNextNode() const {
    // A neighbour in the same track comes first; only a clip at the track's end looks into the
    // next playlist.
    if (ZUVProjectNode::Ptr n = nextNode()) return n;
    return clipAtSameTrack(true);
}

ZUVProjectNode::Ptr ZUVProjectPlay::absolutePreviousNode() const {
    if (ZUVProjectNode::Ptr p = previousNode()) return p;
    return clipAtSameTrack(false);
}

// ---- timing ----------------------------------------------------------------------------------------

void ZUVProjectPlay::setStartTime(const TC::Ptr &start) {
    // The start has to be stored first, since layoutTriggers counts the trigger times from
    // startTime().
    ZUVProjectNode::setStartTime(start);
    layoutTriggers();
    if (attributeForKey(zuvNodeSyncPointKey)) ZUVProjectEvent::sendSyncPointReferenceTimecodeChangedEvent(self());
}

void ZUVProjectPlay::adjustStartTimeTo(const TC::Ptr &newStart, const TC::Ptr &oldStart, const TC &offset,
                                       bool isFuture) {
    ZUVProjectNode::adjustStartTimeTo(newStart, oldStart, offset, isFuture);
    if (attributeForKey(zuvNodeSyncPointKey)) ZUVProjectEvent::sendSyncPointReferenceTimecodeChangedEvent(self());
}

bool ZUVProjectPlay::setDuration(const TC::Ptr &requested) {
    if (!requested) return false;
    TC::Ptr v = requested;
    const TC::Ptr current = duration();
    const TC::Ptr natural = timecodeForKey(zuvNodeNaturalDurationKey);
    switch (resourceType()) {
    case ZUVProjectResourceMovie: {
        const auto speed = attributeForKey(zuvNodePlaybackSpeedKey);
        const uint32_t index = speed ? speed->indexValue() : 0;
        if (index > 0 && index < 6) {
            // Multiplying before dividing keeps the rounding loss below one frame: 100 frames at
            // index 1 give 400 / 3 = 133, while dividing first would give 132. The requested
            // length is therefore the one at normal speed; passing in an already stretched
            // duration would stretch it again.
            const uint32_t scaled = framesOf(*v) * kSpeeds[index].b / kSpeeds[index].a; // unsigned 32-bit
            v = TC::timecodeWithFrames(scaled);
        }
        // Movies also shift the playlist, now by their stretched length.
        [[fallthrough]];
    }
    case ZUVProjectResourceLiveInput:
    case ZUVProjectResourcePlaceholder:
        if (current) {
            auto list = std::dynamic_pointer_cast<ZUVProjectContainer>(playlist());
            const TC::Ptr start = startTime();
            // Growing from 100 to 150 frames inserts 50 frames into the playlist, at the clip's
            // start or, with the unblock mark, at its end. This must happen before the new
            // duration is stored, while duration() and endTime() still describe the old length.
            if (list && start && before(*current, *v)) {
                const TC::Ptr at = (flags() & ZUVProjectNodeFlagUnblockMark) ? endTime() : start;
                list->insertTime(*TC::timecodeSubtracting(*current, *v, true), *at);
            } else if (list && start && before(*v, *current)) {
                // Shrinking takes the difference out at the clip's start, whatever the unblock
                // mark says.
                list->deleteTime(*TC::timecodeSubtracting(*v, *current, true), *start);
            }
        }
        break;
    case ZUVProjectResourceComposition:
    case ZUVProjectResourceImage:
    case ZUVProjectResourceScriptGraphic:
        // These graphics may be held longer than their natural duration but not cut shorter. An
        // equal length passes, and without a natural duration there is no lower limit.
        if (natural && before(*v, *natural)) return false;
        break;
    case ZUVProjectResourceEventScript: return false;
    case ZUVProjectResourceWorkflow:
    case ZUVProjectResourceIngestEvent: {
        const auto d = attributeForKey(zuvNodeDurationKey);
        if (d && (d->flags() & ZUVProjectAttributeFlagReadOnly)) return false;
        break;
    }
    default: break;
    }
    if (!ZUVProjectNode::setDuration(v)) return false;
    // Needs the stored length, because the extra time shared among the triggers is worked out from
    // duration().
    layoutTriggers();
    // In a playlist with automatic duration, a clip of a video type makes the playlist take its
    // length anew from this clip's track.
    if (isResourceVideoTrack()) {
        auto list = std::dynamic_pointer_cast<ZUVProjectContainer>(playlist());
        auto track = std::dynamic_pointer_cast<ZUVProjectTrack>(parentNode());
        if (list && track && list->isAutoDuration()) list->autoSetDurationFromTrack(track);
    }
    return true;
}

bool ZUVProjectPlay::isLockedForAttribute(const ZUVProjectAttribute &attribute) const {
    // The play status can be set even on a locked clip; the other attributes follow the node's own
    // lock.
    if (keyForAttribute(&attribute) == zuvNodePlayStatusKey) return false;
    return ZUVProjectNode::isLockedForAttribute(attribute);
}

bool ZUVProjectPlay::requestSetAttributeWithObject(const ZUVProjectAttribute::Ptr &attribute, Object value) {
    if (!attribute || isLockedForAttribute(*attribute)) return false;
    const std::string key = keyForAttribute(attribute.get());
    // Points into value, so a correction written through it below is what ZUVProjectNode receives.
    TC::Ptr *time = std::get_if<TC::Ptr>(&value);
    const bool isTime = time && *time;
    bool corrected = false;
    const TC::Ptr in = timecodeForKey(zuvNodeInPointKey), out = timecodeForKey(zuvNodeOutPointKey);
    const TC::Ptr natural = timecodeForKey(zuvNodeNaturalDurationKey);

    if (isTime && key == zuvNodeStartKey) {
        const ZUVProjectNode::Ptr previous = absolutePreviousNode(), next = absoluteNextNode();
        const TC::Ptr previousEnd = previous ? previous->endTime() : nullptr;
        // The clip must fit between its neighbours, though it may touch them. With the previous
        // end at 10:00, the next start at 10:20 and a length of five minutes, starts from 10:00 to
        // 10:15 are accepted. A missing neighbour sets no limit.
        if (previousEnd && before(**time, *previousEnd)) return false;
        const TC::Ptr length = duration();
        const TC::Ptr nextStart = next ? next->startTime() : nullptr;
        if (nextStart && length && before(*nextStart, *TC::timecodeAdding(*length, **time))) return false;
    } else if (isTime && key == zuvNodeInPointKey) {
        // The in point must lie at least one frame before the out point: with out at frame 100, a
        // request for 100 or 120 becomes 99.
        if (out && !before(**time, *out)) {
            *time = minusFrames(*out, 1);
            corrected = true;
        }
        if (out) {
            auto length = TC::timecodeSubtracting(**time, *out, true);
            // Both end points are played, so in 20 and out 99 make 80 frames, not 79.
            length->addFrames(1);
            setDuration(length);
        }
    } else if (isTime && key == zuvNodeOutPointKey) {
        // Frames count from zero, so a natural duration of 250 frames has its last frame at 249,
        // and later requests are moved there.
        if (natural && !before(**time, *natural)) {
            *time = minusFrames(*natural, 1);
            corrected = true;
        }
        if (in && !before(*in, **time)) {
            *time = plusFrames(*in, 1);
            corrected = true;
        }
        if (in) {
            auto length = TC::timecodeSubtracting(*in, **time, true);
            length->addFrames(1);
            setDuration(length);
        }
    } else if (isTime && key == zuvNodeDurationKey) {
        const int32_t type = resourceType();
        if ((type == ZUVProjectResourceGraphicMovie || type == ZUVProjectResourceGraphicMovieScripted) && natural &&
            before(*natural, **time))
            return false;
    }

    // Copies keep the old values even if the call below overwrites the stored timecodes in place.
    // The comparison after it depends on them.
    const TC::Ptr oldNatural = natural ? natural->copy() : nullptr;
    const TC::Ptr oldDuration = duration() ? duration()->copy() : nullptr;
    const bool applied = ZUVProjectNode::requestSetAttributeWithObject(attribute, std::move(value));

    if (applied && key == zuvNodeNaturalDurationKey) {
        const TC::Ptr newNatural = timecodeForKey(zuvNodeNaturalDurationKey);
        const auto outAttribute = attributeForKey(zuvNodeOutPointKey);
        const TC::Ptr outPoint = outAttribute ? outAttribute->timecodeValue() : nullptr;
        // A clip that was used in full follows its new natural duration: 250 of 250 frames growing
        // to 300 moves the out point to 299. A trimmed clip with out at 120 keeps it, unless the
        // new length no longer reaches that far. The nested request has the out point as its key,
        // so it also updates the duration and does not come back here.
        const bool usedInFull = oldDuration && oldNatural && oldDuration->isSameTimecode(*oldNatural);
        if (outPoint && newNatural && (usedInFull || !before(*outPoint, *newNatural)))
            requestSetAttributeWithObject(outAttribute, minusFrames(*newNatural, 1));
    }
    // False can also mean that the value was stored after being moved to a limit, so a caller
    // should read the attribute again before assuming nothing changed.
    return applied && !corrected;
}

bool ZUVProjectPlay::requestSetAttributeWithInteger(const ZUVProjectAttribute::Ptr &attribute, uint32_t value) {
    const bool applied = ZUVProjectNode::requestSetAttributeWithInteger(attribute, value);
    if (applied && keyForAttribute(attribute.get()) == zuvNodePlaybackSpeedKey) {
        const TC::Ptr in = timecodeForKey(zuvNodeInPointKey), out = timecodeForKey(zuvNodeOutPointKey);
        if (const auto d = attributeForKey(zuvNodeDurationKey); d && in && out) {
            // Computed from the in and out points, because the current duration may already
            // contain the factor of the previous speed. The new speed is stored by then, so
            // setDuration would find it.
            auto length = TC::timecodeSubtracting(*in, *out, true);
            length->addFrames(1);
            requestSetAttributeWithObject(d, length);
        }
    }
    return applied;
}

bool ZUVProjectPlay::requestSetAttributeWithBOOL(const ZUVProjectAttribute::Ptr &attribute, bool value) {
    const bool applied = ZUVProjectNode::requestSetAttributeWithBOOL(attribute, value);
    if (!applied) return false;
    const std::string key = keyForAttribute(attribute.get());
    if (key == zuvNodeInfiniteLengthKey) {
        if (auto list = std::dynamic_pointer_cast<ZUVProjectContainer>(playlist())) list->checkInfinteDuration();
    } else if (key == zuvNodePlayLoopKey && value) {
        const auto next = attributeForKey(zuvNodeNextActionKey);
        // Switching looping on resets a next action from Hold Last to Hold or Play Next to None;
        // actions outside that range stay. Switching it off changes nothing here.
        if (next && next->indexValue() >= ZUVProjectNextActionHoldLast &&
            next->indexValue() <= ZUVProjectNextActionHoldOrPlayNext) {
            requestSetAttributeWithInteger(next, ZUVProjectNextActionNone);
            ZUVProjectEvent::sendAttributeFlagsChangedEvent(next, self());
        }
    }
    return true;
}

// ---- stop-frame triggers ---------------------------------------------------------------------------------

void ZUVProjectPlay::layoutTriggers() {
    const auto stopFramesAttribute = attributeForKey(zuvNodeStopFramesKey);
    const auto stopFrames = stopFramesAttribute ? stopFramesAttribute->arrayValue() : std::nullopt;
    if (!stopFrames || stopFrames->empty()) return;
    const std::vector<ZUVProjectNode::Ptr> triggers = childNodesOfType(ZUVProjectNodeTypeTrigger);
    const size_t n = stopFrames->size();
    // Triggers and stop frames are paired by position, so unless their counts agree all triggers
    // stay where they are.
    if (triggers.size() != n) return;
    const TC::Ptr start = startTime(), length = duration(), natural = timecodeForKey(zuvNodeNaturalDurationKey);
    if (!start || !length) return;
    const uint32_t total = framesOf(*length), naturalFrames = natural ? framesOf(*natural) : 0;
    // The test keeps the unsigned subtraction from wrapping when the clip is shorter than its
    // natural duration; there is then no extra time to share out.
    const uint32_t extra = total > naturalFrames ? total - naturalFrames : 0;
    const uint32_t step = extra / uint32_t(n);
    for (size_t i = 0; i < n; ++i) {
        const double *seconds = std::get_if<double>(&(*stopFrames)[i]);
        // The last trigger takes the division's remainder. With 400 frames in total, 300 natural
        // and three stop frames, extra is 100 and step is 33, so the offsets are 33, 66 and 100.
        const uint32_t offset = i + 1 == n ? extra : uint32_t(i + 1) * step;
        // The stop frame counts in seconds from the clip's start. An item that is not a number
        // counts as 0 seconds.
        auto at = TC::timecodeAdding(TC::withSeconds(seconds ? *seconds : 0.0), *start);
        at->addFrames(offset);
        const ZUVProjectNode::Ptr &trigger = triggers[i];
        // An existing timecode keeps its object and only gets new values; the attribute is created
        // when there is none.
        if (const TC::Ptr triggerStart = trigger->startTime()) triggerStart->takeValues(*at);
        else trigger->setAttribute(ZUVProjectAttribute::timecodeAttribute(at, 0), zuvNodeStartKey);
        // Exactly step frames (not through seconds, which loses a frame at 29.97 and 59.94).
        const auto hold = TC::timecodeWithFrames(step);
        if (const auto holdAttribute = trigger->attributeForKey(zuvNodeStopFrameTimeKey); holdAttribute && holdAttribute->timecodeValue())
            holdAttribute->timecodeValue()->takeValues(*hold);
        else
            trigger->setAttribute(ZUVProjectAttribute::timecodeAttribute(hold, ZUVProjectAttributeFlagReadOnly),
                                  zuvNodeStopFrameTimeKey);
    }
}
