// Editing a playlist as a whole: merging another playlist's clips in,
// splitting it in two at a clip, and building one from a Final Cut Pro edit.
#include "model/FCPXML.h"
#include "core/cs/ZUVCSLog.h"
#include "model/ZUVProject.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectTrack.h"

namespace {

using TC = ZUVProjectTimecode;
using A = ZUVProjectAttribute;

// Lets a check store its message and answer false in a single return; a caller that passes no
// errorMessage still gets the answer.
bool refuse(std::string *errorMessage, std::string message) {
    if (errorMessage) *errorMessage = std::move(message);
    return false;
}

// Compares strictly, so two equal times are not before each other; touching ends and exact fits
// pass the tests below.
bool before(const TC &a, const TC &b) { return a.ticks() < b.ticks(); }

// The track holding the clip, when it is a track of this playlist.
std::shared_ptr<ZUVProjectTrack> trackOf(const ZUVProjectContainer &list, const ZUVProjectNode::Ptr &clip) {
    // A clip without a parent, on something other than a track, or on a track of another playlist
    // gives none. The type is tested first because the static cast at the end relies on it.
    ZUVProjectNode *parent = clip ? clip->parent() : nullptr;
    if (!parent || parent->type() != ZUVProjectNodeTypeTrack || parent->parent() != &list) return nullptr;
    return std::static_pointer_cast<ZUVProjectTrack>(parent->self());
}

} // namespace

// ---- checks ---------------------------------------------------------------------------------------------------

bool ZUVProjectContainer::checkGraphicConflictAtNode(const ZUVProjectNode::Ptr &clip, const std::string &action,
                                                     std::string *errorMessage) const {
    // Without a clip, or without a start on it, there is no time to test and the check passes. A
    // merge behind the last clip comes through here that way.
    const TC::Ptr at = clip ? clip->startTime() : nullptr;
    if (!at) return true;
    for (const ZUVProjectNode::Ptr &child : childNodesOfType(ZUVProjectNodeTypeTrack)) {
        const auto &track = static_cast<const ZUVProjectTrack &>(*child);
        // Only identifiers beginning with "g" are examined; video and event tracks cannot cause
        // this refusal. The test for an empty identifier has to come before its first character is
        // read.
        if (track.identifier().empty() || track.identifier()[0] != 'g') continue;
        const ZUVProjectNode::Ptr graphic = track.childNodeAtTime(*at);
        const TC::Ptr start = graphic ? graphic->startTime() : nullptr;
        // A graphic that begins exactly at the cut is no conflict, because it lies wholly behind
        // it. With a cut at 10:00:00:00, a graphic running since 09:59:58:00 refuses, while one
        // starting at 10:00:00:00 passes.
        if (graphic && (!start || !start->isSameTimecode(*at)))
            return refuse(errorMessage, "Cannot " + action + " playlist because there is a graphic clip called \"" +
                                            graphic->name().value_or("") + "\" on air at the requested " + action +
                                            " time.");
    }
    return true;
}

bool ZUVProjectContainer::canMergeAtNode(const ZUVProjectNode::Ptr &clip, std::string *errorMessage) const {
    // The first failing test decides the message, so a locked playlist reports its lock even when
    // a graphic is in the way as well.
    if (flags() & ZUVProjectNodeFlagLocked)
        return refuse(errorMessage, "You cannot merge here because the playlist is locked.");
    if (!checkGraphicConflictAtNode(clip, "merge", errorMessage)) return false;
    // No clip is a valid request here and means a merge at the end.
    if (clip && clip->isLockedForUpdates())
        return refuse(errorMessage, "You cannot merge here because the clip has been pre-rolled for playout, or has "
                                    "already been played out.");
    return true;
}

bool ZUVProjectContainer::canSplitAtNode(const ZUVProjectNode::Ptr &clip, const TC *insertDuration,
                                         std::string *errorMessage) const {
    if (flags() & ZUVProjectNodeFlagLocked) return refuse(errorMessage, "You cannot split a locked playlist.");
    // A looped playlist runs the clip once in each pass, so there is no single moment at which to
    // cut it.
    if (passes() >= 2) return refuse(errorMessage, "You cannot split a looped playlist.");
    // The clip needs one before it on its track so that the first half does not lose all its clips
    // there. The track test also keeps out clips of other playlists, which splitAtNode could not
    // handle.
    if (!clip || !clip->previousNode() || !trackOf(*this, clip))
        return refuse(errorMessage, "You must split a playlist between two video clips, not at the beginning or end "
                                    "of a playlist.");
    if (clip->isLockedForUpdates())
        return refuse(errorMessage, "You cannot split here because the clip has been pre-rolled for playout, or has "
                                    "already been played out.");
    if (!checkGraphicConflictAtNode(clip, "split", errorMessage)) return false;
    // Without an insertDuration the space is not tested, and a missing gap means that no timed
    // playlist limits it. An exact fit passes: with a gap of 00:00:30:00, inserting 00:00:30:00 is
    // accepted and 00:00:31:00 is refused.
    if (insertDuration) {
        const TC::Ptr gap = nextAvailableGap();
        if (gap && before(*gap, *insertDuration))
            return refuse(errorMessage, "Cannot split playlist because there is only a gap of " + gap->description() +
                                            " available, and you inserted a total of " +
                                            insertDuration->description() + ".");
    }
    return true;
}

// ---- merge ------------------------------------------------------------------------------------------------------

void ZUVProjectContainer::mergeContainer(const ZUVProjectContainer &other, const std::optional<std::string> &insertBefore,
                                         std::vector<ZUVProjectNode::Ptr> *inserted,
                                         const std::optional<std::string> &insertedTrack) {
    // Both starts are needed to convert times of the other playlist into times of this one; if
    // either is missing, nothing is changed.
    const TC::Ptr from = other.startTime(), ownStart = startTime();
    if (!from || !ownStart) return;
    // The clip to insert before, on one of this playlist's tracks (an empty id names none).
    ZUVProjectNode::Ptr anchor;
    if (insertBefore && !insertBefore->empty()) {
        for (const ZUVProjectNode::Ptr &track : childNodesOfType(ZUVProjectNodeTypeTrack))
            if (!anchor) anchor = track->childNodeWithId(*insertBefore);
    }
    TC::Ptr to;
    // The insertion time is a copy, so it keeps its value while insertTime moves clips.
    if (anchor && anchor->startTime()) {
        to = anchor->startTime()->copy();
        // Room is made before the tracks are merged; done afterwards, it would push the newly
        // added copies later too. With the anchor at 10:05:00:00 and a length of 00:02:00:00, a
        // graphic at 10:06:00:00 moves to 10:08:00:00 and the copies go in from 10:05:00:00.
        if (const TC::Ptr length = other.duration()) insertTime(*length, *to);
    } else {
        // An anchor that was found but has no start is dropped, so that it is not used as a place
        // below either.
        anchor = nullptr;
        const auto video = trackWithIdentifier("v0");
        const ZUVProjectNode::Ptr last = video ? video->lastChildNode() : nullptr;
        // An empty or missing "v0", or a last clip without an end, makes the merge begin at this
        // playlist's own start.
        to = last && last->endTime() ? last->endTime() : ownStart->copy();
    }
    for (const ZUVProjectNode::Ptr &child : childNodesOfType(ZUVProjectNodeTypeTrack)) {
        auto track = std::static_pointer_cast<ZUVProjectTrack>(child);
        // Tracks are paired by identifier, and this playlist's tracks lead: what the other
        // playlist has on a track missing here is not copied.
        const auto source = other.trackWithIdentifier(track->identifier());
        if (!source) continue;
        const bool collect = insertedTrack && *insertedTrack == track->identifier();
        // A clip can only be a place on its own track; the other tracks get none and have just the
        // two times to go by.
        const ZUVProjectNode::Ptr place = anchor && anchor->parent() == track.get() ? anchor : nullptr;
        track->mergeTrack(*source, *from, *to, place, collect ? inserted : nullptr);
    }
    // Runs after the whole merge, because the derived duration depends on the last clip of the
    // finished track.
    if (isAutoDuration()) autoSetDuration();
}

// ---- split ------------------------------------------------------------------------------------------------------

ZUVProjectContainer::Ptr ZUVProjectContainer::splitAtNode(const ZUVProjectNode::Ptr &clip) {
    // Everything that can fail is tested before the first change, so an answer of none leaves this
    // playlist as it was.
    const auto track = trackOf(*this, clip);
    const TC::Ptr start = startTime(), end = endTime(), at = clip ? clip->startTime() : nullptr;
    if (!track || !start || !end || !at) return nullptr;
    // The copy is taken while all clips are still present, because the second half is cut out of
    // it.
    auto second = std::static_pointer_cast<ZUVProjectContainer>(copy());
    // The first timecode is taken from the second. Both lengths are worked out before clips are
    // removed, while the old end is still known: for 10:00:00:00 to 10:10:00:00 with the clip at
    // 10:04:00:00 they are four and six minutes.
    const TC::Ptr firstLength = TC::timecodeSubtracting(*start, *at, true);
    const TC::Ptr secondLength = TC::timecodeSubtracting(*at, *end, true);

    // The first half keeps what lies before the clip.
    setFlags(flags() | ZUVProjectNodeFlagReleasing);
    for (ZUVProjectNode::Ptr c = clip; c;) {
        // The follower is fetched before the removal, which takes c out of the chain of siblings.
        const ZUVProjectNode::Ptr next = c->nextNode();
        track->removeChild(c);
        c = next;
    }
    // The flag covers the removal loop only and has to be off again before the duration is set and
    // the playlist is used normally.
    setFlags(flags() & ~uint32_t(ZUVProjectNodeFlagReleasing));

    // The second half keeps the clip and what follows it.
    const auto secondTrack = second->trackWithIdentifier(track->identifier());
    // The clip is found in the copy by its original id, so this lookup has to stay ahead of the
    // call that gives the copy new ids.
    const ZUVProjectNode::Ptr secondClip = secondTrack ? secondTrack->childNodeWithId(clip->uid()) : nullptr;
    if (secondClip) {
        // Stops at the clip itself, so the clip and its followers remain.
        for (ZUVProjectNode::Ptr c = secondTrack->firstChildNode(); c && c != secondClip;) {
            const ZUVProjectNode::Ptr next = c->nextNode();
            secondTrack->removeChild(c);
            c = next;
        }
    }
    second->makeUniqueIDWithSuffix(nullptr, true);

    // The shortened duration has to be set first, because the next line takes this playlist's new
    // end as the start of the second half: 10:04:00:00 in a split four minutes after 10:00:00:00.
    setDuration(firstLength);
    second->setStartTime(endTime());
    // The clip opens the second half: it and the clips chained to it start there.
    if (secondClip && secondClip->startTime() && second->startTime()) {
        secondClip->setStartTime(second->startTime()->copy());
    }
    second->setDuration(secondLength);
    // The request below works on an attribute, not on a key, so a copy without a container type
    // first gets one.
    if (!second->attributeForKey(zuvNodeContainerTypeKey))
        second->setAttribute(A::indexAttribute(0, 0xFFFFFFFFu, std::nullopt, 0), zuvNodeContainerTypeKey);
    second->requestSetAttributeWithInteger(second->attributeForKey(zuvNodeContainerTypeKey), 1);
    second->setName(name().value_or("") + " (Split)");

    // A playlist that belongs to no day is still split; the second half is then returned without
    // being inserted.
    ZUVProjectNode *day = parent();
    if (!day) return second;
    ZUVProjectNode::Ptr target = day->self(), place = nextNode();
    const TC::Ptr secondStart = second->startTime();
    const TC::Ptr dayStart = day->startTime();
    // A split behind midnight puts the second half on another day. For a playlist from 23:50:00:00
    // cut after 15 minutes, it starts at 00:05:00:00 of the next day. If the project or that day
    // cannot be had, the current day stays the target.
    if (secondStart && dayStart && !dayStart->isSameDay(*secondStart)) {
        const ZUVProjectNode::Ptr project = day->parentNode();
        if (ZUVProjectNode::Ptr otherDay = project ? project->dayNodeForDate(*secondStart) : nullptr) {
            target = otherDay;
            place = nullptr;
            for (ZUVProjectNode::Ptr c = otherDay->firstChildNode(); c && !place; c = c->nextNode()) {
                const TC::Ptr s = c->startTime();
                // The place is the first playlist that starts at or after the second half; if
                // there is none, it stays empty and the second half goes last.
                if (s && !before(*s, *secondStart)) place = c;
            }
        }
    }
    // Inserted only when start, duration and type are final, because a ZUVProjectDay compares them
    // with the neighbours and trims or takes out a playlist that overlaps.
    target->insertChildNode(second, place);
    return second;
}

// ---- Final Cut Pro import -------------------------------------------------------------------------------------

namespace {

// A play of the item's frames [first, last]; none when the item holds no frame.
ZUVProjectPlay::Ptr playForFrames(const FCPSequenceClipItem &item, int64_t first, int64_t last) {
    // Both ends are inclusive, so last equal to first is a valid play of one frame. The signed
    // 64-bit values let an exclusive out point of 0 become -1 and be refused here instead of
    // wrapping round.
    if (first < 0 || last < first) {
        ZUVCSLog("Skipping clip \"%s\": frames %lld to %lld", item.name().value_or("").c_str(), (long long)first,
                 (long long)last);
        return nullptr;
    }
    auto play = ZUVProjectPlay::playNode();
    // Inclusive ends need the added one: frames 10 to 34 are 25 frames.
    play->setAttribute(A::timecodeAttribute(TC::timecodeWithFrames(uint32_t(last - first) + 1), ZUVProjectAttributeFlagReadOnly),
                       zuvNodeDurationKey);
    play->setName(item.name().value_or(ZUVProjectFileDisplayName(item.file()->path())));
    return play;
}

// Works on frames of the media file, not of the sequence. The play is chained and its start is
// read-only, since its time follows from the clip before it.
ZUVProjectPlay::Ptr videoPlay(const FCPSequenceClipItem &item, int64_t last) {
    ZUVProjectPlay::Ptr play = playForFrames(item, item.clipIn, last);
    if (!play) return nullptr;
    if (const auto start = play->attributeForKey(zuvNodeStartKey))
        start->setFlags(start->flags() | ZUVProjectAttributeFlagReadOnly);
    play->setFlags(play->flags() | ZUVProjectNodeFlagChained);
    play->setAttribute(A::timecodeAttribute(TC::timecodeWithFrames(uint32_t(item.clipIn)), 0), zuvNodeInPointKey);
    play->setAttribute(A::timecodeAttribute(TC::timecodeWithFrames(uint32_t(last)), 0), zuvNodeOutPointKey);
    // Frames count from zero, so a file that contains frame last has at least last + 1 of them. An
    // in point of 10 and a last frame of 34 give a duration of 25 and a natural duration of 35.
    play->setAttribute(A::timecodeAttribute(TC::timecodeWithFrames(uint32_t(last) + 1), ZUVProjectAttributeFlagReadOnly),
                       zuvNodeNaturalDurationKey);
    play->setAttribute(A::doubleAttribute(0.0, A::kDoubleMinimum, A::kDoubleMaximum, 0), zuvNodeFadeInKey);
    play->setAttribute(A::doubleAttribute(0.0, A::kDoubleMinimum, A::kDoubleMaximum, 0), zuvNodeFadeOutKey);
    play->setAttribute(A::boolAttribute(true, 0), zuvNodeAudioFadeKey);
    play->setAttribute(A::boolAttribute(false, 0), zuvNodeInvertFieldsKey);
    play->setAttribute(A::doubleAttribute(1.0, 0.0, 1.0, 0), zuvNodeVolumeKey);
    play->setResource(item.file()->path(), ZUVProjectResourceMovie);
    return play;
}

// Graphic tracks place their clips at the sequence points.
ZUVProjectPlay::Ptr graphicPlay(const FCPSequenceClipItem &item, int64_t last, const TC &listStart) {
    // The length comes from the sequence points, so the graphic lasts as long as it is shown in
    // the edit, whatever range of its file is used.
    ZUVProjectPlay::Ptr play = playForFrames(item, item.sequenceIn, last);
    if (!play) return nullptr;
    // Sequence points count from the start of the edit; a sequenceIn of 50 puts the graphic 50
    // frames after the playlist's start.
    const TC::Ptr start = TC::timecodeAdding(listStart, TC(TC::withFrames(uint32_t(item.sequenceIn))));
    play->startTime()->takeValues(*start);
    play->setResource(item.file()->path(), ZUVProjectResourceGraphicMovieScripted);
    return play;
}

} // namespace

ZUVProjectContainer::Ptr ZUVProjectContainer::containerWithFCPXML(const std::string &path,
                                                                  const std::optional<zuv::Color> &color,
                                                                  const ZUVProject &project) {
    std::string error;
    const FCPXML::Ptr edit = FCPXML::FCPXMLWithContentsOfFile(path, &error);
    if (!edit) {
        // The reader may answer none without an error text; the log then gets a general one.
        ZUVCSLog("error: %s", error.empty() ? "not a Final Cut Pro document" : error.c_str());
        return nullptr;
    }
    return containerWithFCPXML(*edit, color, project);
}

ZUVProjectContainer::Ptr ZUVProjectContainer::containerWithFCPXML(const FCPXML &edit,
                                                                  const std::optional<zuv::Color> &color,
                                                                  const ZUVProject &project) {
    Ptr list = project.containerAtTime(*TC::calendarDate(), TC(), color);
    // The start has to be set before the tracks are filled, because graphicPlay adds the sequence
    // points to it.
    list->setStartTime(TC::now());
    if (edit.name()) list->setName(*edit.name());
    // The read-only flag is taken off for good, so auto duration is on after the import but can
    // still be switched.
    if (const auto autoDuration = list->attributeForKey(zuvNodeContainerAutoDurationKey)) {
        autoDuration->setFlags(autoDuration->flags() & ~uint32_t(ZUVProjectAttributeFlagReadOnly));
        autoDuration->setBoolValue(true);
    }
    // Out points come in two kinds, and subtracting this turns both into the last frame shown: an
    // exclusive 35 and an inclusive 34 each give 34.
    const int64_t exclusive = edit.outPointsAreExclusive() ? 1 : 0;
    for (const FCPVideoTrack::Ptr &source : edit.videoTracks()) {
        const uint32_t index = source->trackIndex();
        const bool video = index == 0;
        // Source track 0 goes to "v0", 1 to "g0", 2 to "g1" and so on. A source track with no
        // counterpart in the new playlist is skipped with its clips.
        const auto track = list->trackWithIdentifier(video ? "v0" : "g" + std::to_string(index - 1));
        if (!track) continue;
        for (const FCPSequenceClipItem::Ptr &item : source->sequenceClipItems()) {
            const TC::Ptr listStart = list->startTime();
            ZUVProjectPlay::Ptr play = video ? videoPlay(*item, int64_t(item->clipOut) - exclusive)
                                             : graphicPlay(*item, int64_t(item->sequenceOut) - exclusive, *listStart);
            // Items are appended in source order. Only video asks the insertion to set the start;
            // a graphic keeps the one computed from its sequence point.
            if (play) track->insertChildNode(play, nullptr, video);
        }
    }
    return list;
}
