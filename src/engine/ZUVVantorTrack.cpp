/*
 * Plays one track of the playlist, whose XML is itself the working state: finished nodes are taken
 * out and moved start times are written back. On each frame updateAtFrame takes up a waiting
 * replacement, gathers the frame's commands in step_, ends the current node when its end is
 * reached and starts the next one when its start is reached. The look-ahead fields are derived
 * from the current node's siblings by updateNext, and jumps in time go through resyncAtTimecode,
 * which searches the playlist afresh. The delegate loads resources and hears of starts, finishes,
 * cues and pauses. monitor_ guards the playlist state and is recursive because these methods call
 * each other; propertyLock_ guards the single properties and is held only briefly.
 */
#include "engine/ZUVVantorTrack.h"

#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFileIO.h"
#include "preview/ZUVFrame.h"
#include "network/ZUVNetworkStream.h"
#include "model/ZUVProjectNode.h"
#include "model/ZUVProjectPlay.h"
#include "platform/base/ZUVStringValues.h"
#include "engine/ZUVVantorQuartzComposition.h"
#include "preview/ZUVVideoController.h"

#include <algorithm>

using zuv::XMLNode;
using zuv::XMLNodePtr;
using Timecode = ZUVVantorTrack::Timecode;

namespace {

constexpr const char *kStartKey = zuvNodeStartKey;
constexpr const char *kDurationKey = zuvNodeDurationKey;
constexpr const char *kNameKey = zuvNodeNameKey;
constexpr const char *kInPointKey = zuvNodeInPointKey;
constexpr const char *kHoldTimeKey = zuvNodeHoldTimeKey;
constexpr const char *kPlayLoopKey = zuvNodePlayLoopKey;
constexpr const char *kNextActionKey = zuvNodeNextActionKey;

bool isBefore(const ZUVProjectTimecode &a, const ZUVProjectTimecode &b) { return a.ticks() < b.ticks(); }
// A missing time equals nothing, so a node without a start is not started by the clock.
bool isSame(const Timecode &a, const ZUVProjectTimecode &b) { return a && a->ticks() == b.ticks(); }

// A copy of the time with the duration added (the time alone without one).
Timecode adding(const ZUVProjectTimecode &time, const Timecode &duration) {
    // Works on a copy because addTimecode changes its object in place and the given time may be
    // shared with fields or callers.
    Timecode result = time.copy();
    if (duration) result->addTimecode(*duration);
    return result;
}

// later - earlier as a duration; zero when later lies before earlier.
Timecode difference(const ZUVProjectTimecode &earlier, const ZUVProjectTimecode &later) {
    return ZUVProjectTimecode::timecodeSubtracting(earlier, later, true);
}

bool isNodeElement(const XMLNodePtr &node) { return node && node->isElement() && node->name() == "node"; }

// Splits at each single blank, so two blanks in a row give an empty word and an empty text gives
// one empty word. "skiptrack 3 v0" gives three words.
std::vector<std::string> words(const std::string &text) {
    std::vector<std::string> result;
    size_t position = 0;
    while (position <= text.size()) {
        const size_t blank = text.find(' ', position);
        const size_t end = blank == std::string::npos ? text.size() : blank;
        result.push_back(text.substr(position, end - position));
        if (blank == std::string::npos) break;
        position = blank + 1;
    }
    return result;
}

// The element sibling after the node, or null.
XMLNodePtr nextSiblingElement(const XMLNode *node) {
    // A node already taken out of its playlist has no parent and therefore no next sibling, so the
    // look-ahead has to be worked out before a node is removed.
    const XMLNode *parent = node ? node->parent() : nullptr;
    if (!parent) return nullptr;
    const auto &children = parent->children();
    bool found = false;
    for (const XMLNodePtr &child : children) {
        if (found && child->isElement()) return child;
        if (child.get() == node) found = true;
    }
    return nullptr;
}

// Frames of a duration, its whole days included.
uint64_t durationFrames(const ZUVProjectTimecode &duration) {
    return uint64_t(duration.framesSinceMidnight()) + uint64_t(duration.day()) * ZUVProjectTimecode::framesPerDay();
}

} // namespace

// ---- creation -------------------------------------------------------------------------------

ZUVVantorTrack::Ptr ZUVVantorTrack::engineTrackWithIdentifier(const std::string &identifier,
                                                              ZUVVantorTrackDelegate *delegate) {
    return std::make_shared<ZUVVantorTrack>(identifier, delegate);
}

// The four second hold time lasts only until the first updateNext, which takes the hold time of
// the current node, or null.
ZUVVantorTrack::ZUVVantorTrack(const std::string &identifier, ZUVVantorTrackDelegate *delegate)
    : identifier_(identifier), delegate_(delegate), currentHoldTime_(ZUVProjectTimecode::create()),
      holdTime_(ZUVProjectTimecode::timecodeWithSeconds(4.0)), defaultLoopTimecode_(ZUVProjectTimecode::create()),
      elapsed_(ZUVProjectTimecode::create()) {}

ZUVVantorTrack::~ZUVVantorTrack() = default;

// Holds the topmost ancestor next to the element, so that the whole tree around the element lives
// as long as the track walks its parents and siblings.
ZUVVantorTrack::HeldElement ZUVVantorTrack::retainTrack(const XMLNodePtr &element) {
    HeldElement held;
    if (!element) return held;
    held.element = element;
    XMLNode *top = element.get();
    while (top->parent()) top = top->parent();
    held.root = top->shared_from_this();
    return held;
}

// ---- node XML readers -------------------------------------------------------------------------

std::vector<XMLNodePtr> ZUVVantorTrack::attributeElements(const XMLNode *node, std::string_view key) {
    std::vector<XMLNodePtr> result;
    if (!node) return result;
    for (const XMLNodePtr &child : node->children()) {
        if (!child->isElement() || child->name() != "attribute") continue;
        const std::string *k = child->attribute("key");
        if (k && *k == key) result.push_back(child);
    }
    return result;
}

std::vector<XMLNodePtr> ZUVVantorTrack::nodesWithID(const XMLNode *track, const std::string &uid) {
    std::vector<XMLNodePtr> result;
    if (!track) return result;
    for (const XMLNodePtr &child : track->children()) {
        if (!isNodeElement(child)) continue;
        const std::string *id = child->attribute("id");
        if (id && *id == uid) result.push_back(child);
    }
    return result;
}

// The key must occur exactly once: a missing and a doubled attribute both read as no timecode. A
// null element is allowed and gives null, which callers use when nothing is playing.
Timecode ZUVVantorTrack::timecodeFromElement(const XMLNode *element, std::string_view key) {
    const std::vector<XMLNodePtr> matches = attributeElements(element, key);
    if (matches.size() != 1) return nullptr;
    return ZUVProjectTimecode::timecodeWithString(matches[0]->stringValue());
}

ZUVProjectAttribute::Ptr ZUVVantorTrack::attributeForKeyForElement(std::string_view key, const XMLNode *element) {
    const std::vector<XMLNodePtr> matches = attributeElements(element, key);
    if (matches.size() != 1) return nullptr;
    return ZUVProjectAttribute::attributeWithXML(*matches[0]);
}

// Unlike the single lookup, which refuses doubled keys, the last attribute with a key wins here.
ZUVAttributeDictionary ZUVVantorTrack::allAttributesForElement(const XMLNode *element) {
    ZUVAttributeDictionary result;
    if (!element) return result;
    for (const XMLNodePtr &child : element->children()) {
        if (!child->isElement() || child->name() != "attribute") continue;
        if (const std::string *key = child->attribute("key"))
            result[*key] = ZUVProjectAttribute::attributeWithXML(*child);
    }
    return result;
}

void ZUVVantorTrack::removeAttributeForKeyForElement(std::string_view key, XMLNode *element) {
    // The matches were collected into a list of their own, so removing them does not disturb a
    // walk over the element's children.
    for (const XMLNodePtr &match : attributeElements(element, key)) match->removeFromParent();
}

// Removes each start the node has before adding one, because the readers accept a start only when
// it occurs exactly once. A node left without a start waits for a command instead of the clock.
void ZUVVantorTrack::rewriteStart(XMLNode *node, const ZUVProjectTimecode &start) {
    if (!node) return;
    removeAttributeForKeyForElement(kStartKey, node);
    if (XMLNodePtr attribute = ZUVProjectAttribute::timecodeAttribute(start.copy(), 0)->encodeToXMLWithKey(kStartKey, 0))
        node->addChild(std::move(attribute));
}

uint32_t ZUVVantorTrack::nodeFlags(const XMLNode *node) {
    const std::string *flags = node ? node->attribute("flags") : nullptr;
    return flags ? uint32_t(zuv::intValue(*flags)) : 0;
}

bool ZUVVantorTrack::nodeTruth(const XMLNode *node, std::string_view name) {
    const std::string *text = node ? node->attribute(name) : nullptr;
    return text && zuv::boolValue(*text);
}

// A missing id is nullopt rather than an empty text, so a node without an id does not match any
// uid a caller looks for.
std::optional<std::string> ZUVVantorTrack::nodeUID(const XMLNode *node) {
    const std::string *id = node ? node->attribute("id") : nullptr;
    if (!id) return std::nullopt;
    return *id;
}

bool ZUVVantorTrack::attributeTruth(const XMLNode *node, std::string_view key) {
    const ZUVProjectAttribute::Ptr attribute = attributeForKeyForElement(key, node);
    return attribute && attribute->boolValue();
}

// Gives -1 when the node has no single next action, the same mark step_.action uses for a command
// that names none.
int32_t ZUVVantorTrack::nextActionOf(const XMLNode *node) {
    const ZUVProjectAttribute::Ptr attribute = attributeForKeyForElement(kNextActionKey, node);
    return attribute ? int32_t(attribute->indexValue()) : -1;
}

// Purely a trace: without a log path nothing is written, and a failed write is logged without
// affecting playout.
void ZUVVantorTrack::writeDebugXML(const std::string &prefix, const XMLNodePtr &element) {
    if (!element) return;
    const std::optional<std::string> path = ZUVNetworkStream::logFilenameWithPrefix(prefix, "xml");
    if (!path) return;
    std::string error;
    if (!zuv::replaceFileContents(*path, element->XMLString(), &error))
        ZUVCSLog("Could not write %s: %s", path->c_str(), error.c_str());
}

// ---- playlist updates -------------------------------------------------------------------------

void ZUVVantorTrack::setTrack(const XMLNodePtr &track, int32_t action, bool lockUpdate) {
    // A replacement is only parked here; updateAtFrame swaps it in at the next frame, so the
    // playlist does not change in the middle of a step. A null track leaves nothing pending and
    // drops a replacement that was still waiting.
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    switch (action) {
    case kUpdateReplaceAndUnblock: unblockTimecodeOnReplace_ = true; [[fallthrough]];
    case kUpdateReplace:
        // While this is set, updateAtFrame leaves the replacement parked. Appending does not touch
        // the lock.
        lockUpdate_.store(lockUpdate);
        replaceElement_ = retainTrack(track);
        break;
    case kUpdateAppend:
        // A pending replacement takes the nodes: appended to the playlist it
        // replaces, they would be lost when it is swapped in.
        if (replaceElement_) appendTrack(track, replaceElement_.element, false);
        else if (!trackElement_) replaceElement_ = retainTrack(track);
        else appendTrack(track, trackElement_.element, true);
        break;
    default: break;
    }
}

// Takes over only nodes beyond the overlap, found by the id of the playlist's last node. If the
// playlist ends with C and B, C, D, E arrive, C is found at index 1 and D and E are added. When
// that id is absent from the new nodes or occurs twice there, the overlap is not clear and all of
// them are added.
void ZUVVantorTrack::appendTrack(const XMLNodePtr &track, const XMLNodePtr &playlist, bool playing) {
    if (!track) return;
    writeDebugXML("Track Append Before", playlist);
    writeDebugXML("Nodes Append", track);
    std::vector<XMLNodePtr> nodes;
    for (const XMLNodePtr &child : track->children())
        if (isNodeElement(child)) nodes.push_back(child);
    // Nodes the playlist already ends with are not appended again.
    size_t first = 0;
    XMLNodePtr last;
    for (const XMLNodePtr &child : playlist->children())
        if (isNodeElement(child)) last = child;
    if (const std::optional<std::string> lastUID = nodeUID(last.get())) {
        size_t matches = 0, matchIndex = 0;
        for (size_t i = 0; i < nodes.size(); ++i) {
            const std::optional<std::string> uid = nodeUID(nodes[i].get());
            if (uid && *uid == *lastUID) {
                ++matches;
                matchIndex = i;
            }
        }
        if (matches == 1) first = matchIndex + 1;
    }
    for (size_t i = first; i < nodes.size(); ++i) {
        playlist->addChild(nodes[i]);
        // Only needed when the playlist had run out of nodes ahead. A playlist still waiting as a
        // replacement is not playing, so the look-ahead stays as it is.
        if (playing && i == first && !nextElement_) {
            nextElement_ = nodes[i];
            nextStart_ = timecodeFromElement(nodes[i].get(), kStartKey);
            preload();
        }
    }
    writeDebugXML("Track Append After", playlist);
}

// Exchanges the playlist under a playing item. The item goes on when its id occurs exactly once in
// the new playlist, with the new node standing in for the old one; otherwise it is finished.
// Afterwards the look-ahead is rebuilt from the new tree, or the playlist is searched when nothing
// plays.
void ZUVVantorTrack::swapInReplacement(ZUVFrame *frame, const ZUVProjectTimecode &now) {
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    if (unblockTimecodeOnReplace_) {
        setBlockTimecode(nullptr);
        unblockTimecodeOnReplace_ = false;
        ZUVCSLog("Track %s unblocked timecode at %s before replacing schedule", identifier_.c_str(),
                 frame->timecode()->description().c_str());
    }
    writeDebugXML("Replace Track", replaceElement_.element);
    if (currentElement_) writeDebugXML("Current Before", currentElement_);
    if (currentElement_) {
        const std::optional<std::string> uid = nodeUID(currentElement_.get());
        const std::vector<XMLNodePtr> matches =
            uid ? nodesWithID(replaceElement_.element.get(), *uid) : std::vector<XMLNodePtr>{};
        if (matches.size() == 1) {
            const Timecode oldStart = timecodeFromElement(currentElement_.get(), kStartKey);
            currentElement_ = matches[0];
            // While a composition waits for its trigger, endCheck pushes the end on frame by
            // frame; the duration in the new playlist must not undo that.
            if (!realtimeDuration_) {
                const Timecode newStart = timecodeFromElement(currentElement_.get(), kStartKey);
                // A changed duration counts only if the start is unchanged. Start 10:00:00 with
                // the duration raised from 30 to 40 seconds moves the end to 10:00:40.
                if (newStart && (!oldStart || oldStart->ticks() == newStart->ticks())) {
                    const Timecode end = adding(*newStart, timecodeFromElement(currentElement_.get(), kDurationKey));
                    // endCheck tests for the exact end frame, so an end already behind now would
                    // be missed. Cutting the duration to 5 seconds when 20 have played therefore
                    // keeps the old end.
                    if (!isBefore(*end, now)) currentEnd_ = end;
                }
            }
        } else {
            // Cleared before the finish, since a next start in the past would make
            // finishCurrentAtFrame resync on the playlist that is about to go.
            nextElement_ = nullptr;
            nextStart_ = nullptr;
            finishCurrentAtFrame(frame, 0);
            updateNext();
        }
    }
    writeDebugXML("Track Before", trackElement_.element);
    trackElement_ = std::move(replaceElement_);
    replaceElement_ = HeldElement{};
    {
        // A shift asked for earlier concerned the old playlist and must not move the starts of the
        // new one.
        std::lock_guard<std::mutex> lock(propertyLock_);
        reschedule_ = false;
    }
    writeDebugXML("Track After", trackElement_.element);
    if (currentElement_) {
        // updateNext resets cued_, but an item that was cued before the swap is still cued after
        // it.
        const bool wasCued = cued_;
        updateNext();
        cued_ = wasCued;
        preload();
    } else {
        // With a block time set, the new playlist is searched at that time instead of now.
        const Timecode block = blockTimecode();
        resyncAtTimecode(block ? *block : now, frame);
    }
}

// ---- look-ahead -------------------------------------------------------------------------------

void ZUVVantorTrack::updateNext() {
    // Rebuilds all that is derived from the current node: its resource, trigger times, names, next
    // node and hold time. Without a current node the sibling walk does not start and the
    // look-ahead ends up empty, so a caller that wants a next node without a current one sets it
    // afterwards or skips this call.
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    currentResource_ = currentElement_ ? currentElement_->firstElementForName("resource") : nullptr;
    secondaryEvents_.clear();
    if (currentElement_) {
        for (const XMLNodePtr &child : currentElement_->children()) {
            if (!isNodeElement(child)) continue;
            const std::string *kind = child->attribute("class");
            if (!kind || *kind != "6") continue;
            if (Timecode start = timecodeFromElement(child.get(), kStartKey)) {
                // The trigger times follow a shift of the playlist. This has to come before the
                // offset is cleared further down.
                adjustTimecode(*start);
                secondaryEvents_.push_back(start);
            }
        }
    }
    const std::vector<XMLNodePtr> names = attributeElements(currentElement_.get(), kNameKey);
    currentName_ = names.empty() ? std::nullopt : std::optional<std::string>(names[0]->stringValue());
    nextNames_.clear();
    nextElement_ = nullptr;
    nextStart_ = nullptr;
    cued_ = false;
    // The first sibling becomes the next node; the walk goes on only to gather up to three names,
    // and siblings without a name do not count towards them.
    for (XMLNodePtr sibling = nextSiblingElement(currentElement_.get()); sibling;
         sibling = nextSiblingElement(sibling.get())) {
        if (!nextElement_) {
            nextElement_ = sibling;
            nextStart_ = timecodeFromElement(sibling.get(), kStartKey);
        }
        const std::vector<XMLNodePtr> siblingNames = attributeElements(sibling.get(), kNameKey);
        if (!siblingNames.empty()) nextNames_.push_back(siblingNames[0]->stringValue());
        if (nextNames_.size() >= 3) break;
    }
    {
        // The offset has been used for the trigger times above, and a pause belongs to the item
        // that was current before.
        std::lock_guard<std::mutex> lock(propertyLock_);
        offsetTimecode_ = nullptr;
        pausedTimecode_ = nullptr;
    }
    // Without a hold time the field becomes null, which endCheck takes as a hold that is already
    // over.
    const ZUVProjectAttribute::Ptr hold = attributeForKeyForElement(kHoldTimeKey, currentElement_.get());
    holdTime_ = hold ? hold->timecodeValue() : nullptr;
}

// ---- resync and re-timing ---------------------------------------------------------------------

void ZUVVantorTrack::resyncAtTimecode(const ZUVProjectTimecode &time, ZUVFrame *frame) {
    // Walks the playlist from its beginning to find where the given time falls. A node without a
    // start, or one starting later, becomes the next node; a node covering the time is joined
    // part-way; a past node is passed over. The walk relies on nodes lying in order of their
    // start.
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    const ZUVProjectTimecode now = *frame->timecode();
    // Set when the walk meets only past nodes while a next node is already known and nothing
    // plays; updateNext at the end would wipe that node.
    bool keepNext = false;
    bool restart = true;
    while (restart) {
        restart = false;
        keepNext = false;
        if (!trackElement_) break;
        // The loop walks a copy of the child list, so a change to the playlist during a delegate
        // call cannot invalidate it.
        const std::vector<XMLNodePtr> children = trackElement_.element->children();
        for (const XMLNodePtr &node : children) {
            if (!isNodeElement(node)) continue;
            Timecode start = timecodeFromElement(node.get(), kStartKey);
            // A node without a start waits for a command, and nothing behind it is looked at. Its
            // flags can ask for that command at once, play taking precedence over cue.
            if (!start) {
                nextElement_ = node;
                nextStart_ = nullptr;
                preload();
                const uint32_t flags = nodeFlags(node.get());
                if (delegate_ && (flags & kNodeRequestsPlay)) delegate_->engineTrackRequestingCommand(*this, "playtrack");
                else if (delegate_ && (flags & kNodeRequestsCue))
                    delegate_->engineTrackRequestingCommand(*this, "cuedtrack");
                return;
            }
            if (isBefore(time, *start)) {
                nextElement_ = node;
                nextStart_ = start;
                preload();
                return;
            }
            const Timecode duration = timecodeFromElement(node.get(), kDurationKey);
            Timecode end = adding(*start, duration);
            const bool loops = attributeTruth(node.get(), kPlayLoopKey);
            const bool hasNextAction = attributeForKeyForElement(kNextActionKey, node.get()) != nullptr;
            const uint64_t passFrames = duration ? durationFrames(*duration) : 0;
            // Moves a looping node on by whole passes. With start 10:00:00, duration 10 seconds
            // and time 10:00:35 it is 35 seconds behind, so three passes are added: start
            // 10:00:30, end 10:00:40. A zero duration is left out, as it would divide by zero.
            if (loops && passFrames > 0 && !isBefore(time, *end)) {
                // Joined at the pass that holds the time.
                const Timecode behind = ZUVProjectTimecode::timecodeSubtracting(*start, time, true, true);
                const uint64_t passes = durationFrames(*behind) / passFrames;
                // The shift is added in pieces of at most 0x7FFFFFFF frames, so that a long one is
                // not cut off by the 32 bit count.
                for (uint64_t frames = passes * passFrames; frames > 0;) {
                    const uint32_t chunk = uint32_t(std::min<uint64_t>(frames, 0x7FFFFFFF));
                    start->addFrames(chunk);
                    frames -= chunk;
                }
                end = adding(*start, duration);
                // One pass more when the counted frames still end before or at the time.
                if (!isBefore(time, *end)) {
                    start->addTimecode(*duration);
                    end = adding(*start, duration);
                }
                // Written back because later steps read the start from the node, for instance to
                // work out the length played.
                rewriteStart(node.get(), *start);
            }
            if (isBefore(time, *end)) {
                // A looping node is joined even when it has a next action; any other node with a
                // next action is handled below.
                if (loops || !hasNextAction) {
                    currentElement_ = node;
                    currentEnd_ = end;
                    updateNext();
                    // Measured from the frame's own time, which can differ from the searched time
                    // when that is the block time. A 60 second node joined 20 seconds in has 20
                    // elapsed and 40 remaining; without a duration the remaining time is zero.
                    const Timecode elapsed = difference(*start, now);
                    const Timecode remaining =
                        duration ? difference(*elapsed, *duration) : ZUVProjectTimecode::create();
                    {
                        std::lock_guard<std::mutex> lock(propertyLock_);
                        elapsed_ = elapsed;
                        remaining_ = remaining;
                    }
                    const Timecode inPoint = timecodeFromElement(node.get(), kInPointKey);
                    absoluteElapsed_ = inPoint ? inPoint->secondsSinceMidnight() : 0.0;
                    // A resource preloaded for another node is of no use to the one being joined.
                    if (preloadedResourceUID_ != nodeUID(node.get())) setPreloadedResource(nullptr);
                    if (delegate_) delegate_->engineTrackStartedPlayingEventAtFrame(*this, frame);
                    preload();
                    return;
                }
            } else if (!hasNextAction) {
                if (!currentElement_ && nextElement_) keepNext = true;
                continue;
            }
            // A node with a next action is not joined part-way: it loses its start.
            removeAttributeForKeyForElement(kStartKey, node.get());
            if (delegate_) delegate_->engineTrackResetNodeStart(*this, nodeUID(node.get()).value_or(""), frame);
            // The walk begins again because the node now has no start: on the second pass it
            // becomes the next node and ends the walk. Each restart removes one start, so this
            // cannot go on forever.
            restart = true;
            break;
        }
    }
    // Reached when no node could be taken up; normally this empties the look-ahead.
    if (!keepNext) updateNext();
}

// Settles the track after the time has jumped, with before as the time ahead of the jump. The
// current item stays when now still lies inside it and its end had not been reached before the
// jump; otherwise it is finished and the playlist searched at now. A cued item has no running time
// to follow and is left alone.
void ZUVVantorTrack::followTimeStepAtFrame(ZUVFrame *frame, const ZUVProjectTimecode &before) {
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    if (infinite() || cued_) return;
    const ZUVProjectTimecode now = *frame->timecode();
    if (currentElement_) {
        const Timecode start = timecodeFromElement(currentElement_.get(), kStartKey);
        const bool ended = currentEnd_ && !isBefore(before, *currentEnd_);
        const bool inProgress = start && !isBefore(now, *start) && (!currentEnd_ || isBefore(now, *currentEnd_)) &&
                                (!nextStart_ || isBefore(now, *nextStart_));
        if (!ended && inProgress) return;
        // A finish that found the next item late has taken the playlist up already.
        if (finishCurrentAtFrame(frame, 0)) return;
    }
    resyncAtTimecode(now, frame);
}

// Brings the next node forward or back to this frame while keeping its gap. If the current item
// ends at 10:00:30, the next starts at 10:00:32 and the frame is 10:00:20, the new start is
// 10:00:22 and the nodes after it move 10 seconds earlier. Returns true only when a start in the
// XML was replaced.
bool ZUVVantorTrack::updateNextElementStartTimeAtFrame(ZUVFrame *frame) {
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    if (!nextElement_) return false;
    Timecode gap;
    if (nextStart_) {
        // Graphics and event tracks keep their distance to the block time;
        // without one, like the other tracks, to the playing item's end.
        Timecode reference = endsWhileBlocked() ? blockTimecode() : nullptr;
        if (!reference) reference = currentEnd_;
        if (reference) gap = difference(*reference, *nextStart_);
    }
    // Without a next start or a reference there is no gap, and the node starts on this very frame.
    const Timecode newStart = adding(*frame->videoTimecode(), gap);
    nextStart_ = newStart;
    bool rewritten = false;
    const std::vector<XMLNodePtr> starts = attributeElements(nextElement_.get(), kStartKey);
    if (starts.size() == 1) {
        const ZUVProjectTimecode oldStart = ZUVProjectTimecode::withString(starts[0]->stringValue());
        const bool later = isBefore(oldStart, *newStart);
        {
            std::lock_guard<std::mutex> lock(propertyLock_);
            // A difference that would be negative comes out as zero, so the size is taken from the
            // later time and the direction kept in a flag of its own.
            offsetTimecode_ = later ? difference(oldStart, *newStart) : difference(*newStart, oldStart);
            offsetTimecodePositive_ = later;
        }
        rewriteStart(nextElement_.get(), *newStart);
        rewritten = true;
    }
    rescheduleNextElementsFrom(nextSiblingElement(nextElement_.get()));
    return rewritten;
}

// Shifts the starts of up to three following nodes by the current offset, which must be set
// beforehand; without one the starts keep their values. Nodes lacking a single start are passed
// over and do not count.
void ZUVVantorTrack::rescheduleNextElementsFrom(const XMLNodePtr &node) {
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    int shifted = 0;
    for (XMLNodePtr sibling = node; sibling && shifted < 3; sibling = nextSiblingElement(sibling.get())) {
        if (!sibling->isElement()) continue;
        const std::vector<XMLNodePtr> starts = attributeElements(sibling.get(), kStartKey);
        if (starts.size() != 1) continue;
        ZUVProjectTimecode start = ZUVProjectTimecode::withString(starts[0]->stringValue());
        adjustTimecode(start);
        rewriteStart(sibling.get(), start);
        ++shifted;
    }
}

void ZUVVantorTrack::rescheduleFromTrack(const ZUVVantorTrack &other, ZUVFrame *) {
    if (infinite()) return;
    // The other track's values are read before this track's lock is taken, so the locks of two
    // tracks are not held together and tracks rescheduling from each other cannot deadlock. The
    // shift itself waits for the next updateAtFrame.
    const Timecode offset = other.offsetTimecode();
    const bool positive = other.offsetTimecodePositive();
    std::lock_guard<std::mutex> lock(propertyLock_);
    offsetTimecode_ = offset ? offset->copy() : nullptr;
    offsetTimecodePositive_ = positive;
    reschedule_ = true;
}

void ZUVVantorTrack::adjustTimecode(ZUVProjectTimecode &timecode) const {
    Timecode offset;
    bool positive;
    {
        std::lock_guard<std::mutex> lock(propertyLock_);
        offset = offsetTimecode_;
        positive = offsetTimecodePositive_;
    }
    if (!offset) return;
    if (positive) timecode.addTimecode(*offset);
    else timecode.subtractTimecode(*offset);
}

// ---- the per-frame step -----------------------------------------------------------------------

void ZUVVantorTrack::updateAtFrame(ZUVFrame *frame) {
    // The order of the steps matters. A replacement comes first, so that commands act on the new
    // playlist; commands only fill step_ or prepare times; and the end check precedes the start
    // check, so an item whose start equals the previous item's end starts on that same frame.
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    if (infinite()) {
        updateInfiniteAtFrame(frame);
        return;
    }
    const ZUVProjectTimecode now = *frame->videoTimecode();
    if (identifier_ == "v0") recordFrameAttributes(frame);

    bool lockedReplacementPending = false;
    if (lockUpdate_.load()) lockedReplacementPending = replaceElement_.element != nullptr;
    else if (replaceElement_) swapInReplacement(frame, now);

    // Commands count for a single frame, so nothing gathered earlier may be left here.
    step_ = Step{};
    bool rescheduleNow = false;
    {
        std::lock_guard<std::mutex> lock(propertyLock_);
        // Read and cleared under one lock, so that a request arriving meanwhile from another track
        // is not lost.
        rescheduleNow = std::exchange(reschedule_, false);
    }
    if (rescheduleNow) {
        step_.rescheduled = true;
        // This moves the starts in the XML, the next node's included. nextStart_ itself is renewed
        // when the rescheduled branch of pauseOrResume searches the playlist again.
        rescheduleNextElementsFrom(nextElement_);
    }
    const std::vector<std::string> events = frame->trackEvents().items();
    applyTrackCommands(frame, events, now);
    createDefaultController();

    // A forced end works by moving the end to now, because endCheck acts only on the exact end
    // frame. The pause is lifted too, since a paused item gets no end check.
    if (step_.forcedEnd) {
        step_.finishFlags |= kFinishCut;
        if (currentEnd_) {
            currentEnd_ = now.copy();
            setPausedTimecode(nullptr);
        }
    }
    {
        std::lock_guard<std::mutex> lock(propertyLock_);
        if (elapsed_) {
            // Advanced on a copy: the getters hand out the shared object, and a reader on another
            // thread must not see it change under its hands.
            elapsed_ = elapsed_->copy();
            elapsed_->addFrames(1);
        }
        // The remaining time stops at zero while an item is held beyond its end.
        if (remaining_ && remaining_->ticks() > 0) {
            remaining_ = remaining_->copy();
            remaining_->subtractFrames(1);
        }
    }
    // Changes to the playing item are held back while a locked replacement waits, and reported
    // once it has been swapped in or withdrawn.
    if (!lockedReplacementPending && !updatedKeys_.empty()) {
        // Taken out before the delegate is called, so that a key marked during the call waits for
        // the next frame instead of being lost.
        const std::vector<std::string> keys = std::exchange(updatedKeys_, {});
        if (delegate_) delegate_->engineTrackUpdatedPlayingEventAtFrame(*this, frame, keys);
    }
    if (currentElement_ && !composition() && delegate_) delegate_->engineTrackCheckLateLoadingResourceAtFrame(*this, frame);
    hold_ = false;
    // A paused item may pass its end time; resuming moves that end on by the length of the pause.
    if (!pausedTimecode() && currentEnd_) endCheck(frame, now);
    // A start command takes precedence: a pause, resume or reschedule in the same frame is then
    // not carried out.
    if (step_.startNext) startNextElementAtFrame(frame);
    else pauseOrResume(frame, now);
    // The block is lifted only now: the steps above still compare with it, while startCheck must
    // find it gone so that the released item can start on this frame.
    if (blockTimecode() && std::find(events.begin(), events.end(), "unblockTime") != events.end())
        setBlockTimecode(nullptr);
    startCheck(frame, now);
    // The offset is good for this step only. Left in place it would shift times again at the next
    // updateNext or reschedule.
    std::lock_guard<std::mutex> lock(propertyLock_);
    offsetTimecode_ = nullptr;
}

void ZUVVantorTrack::recordFrameAttributes(ZUVFrame *frame) {
    // Runs before the step advances the times, so the frame carries the values the previous step
    // left. Missing times count as zero.
    const Timecode elapsedTime = elapsed(), remainingTime = remaining();
    const double elapsedSeconds = elapsedTime ? elapsedTime->secondsSinceMidnight() : 0.0;
    const double remainingSeconds = remainingTime ? remainingTime->secondsSinceMidnight() : 0.0;
    zuv::Value &attributes = frame->renderAttributes();
    attributes["elapsedTime"] = elapsedSeconds;
    attributes["remainingTime"] = remainingSeconds;
    // Position within the source: with an in point of 5 seconds and 20 seconds elapsed this is 25.
    attributes["absoluteElapsedTime"] = absoluteElapsed_ + elapsedSeconds;
    double percentage = 0.0;
    // With 15 seconds elapsed and 45 remaining the duration is 60 and the percentage 25. When
    // nothing remains the percentage is 0 and no current duration is given.
    if (remainingSeconds > 0) {
        const double duration = elapsedSeconds + remainingSeconds;
        attributes["currentDuration"] = duration;
        percentage = elapsedSeconds < duration ? elapsedSeconds / duration * 100.0 : 100.0;
    }
    attributes["percentageElapsed"] = percentage;
    if (currentName_) attributes["currentName"] = *currentName_;
    if (const std::optional<std::string> path = currentPath()) attributes["currentPath"] = *path;
    zuv::Value::Array names;
    for (const std::string &name : nextNames_) names.emplace_back(name);
    attributes["nextNames"] = std::move(names);
}

void ZUVVantorTrack::applyTrackCommands(ZUVFrame *frame, const std::vector<std::string> &events,
                                        const ZUVProjectTimecode &now) {
    // Block and unblock commands concern the track whatever its name; the others must end with the
    // track's identifier, as in "playtrack v0". Most of them only mark step_, and the marks are
    // carried out after all events have been read.
    for (const std::string &event : events) {
        if (event.starts_with("unblockTime")) {
            applyUnblockTime(frame, now);
        } else if (event.starts_with("blockTime")) {
            // The time begins at position 10, after the nine letters of "blockTime" and a blank.
            setBlockTimecode(ZUVProjectTimecode::timecodeWithString(event.size() > 10 ? event.substr(10) : ""));
        } else if (!event.ends_with(identifier_)) {
            continue;
        } else if (event.starts_with("playtrack") || event.starts_with("starttrack")) {
            step_.startNext = true;
        } else if (event.starts_with("pausetrack")) {
            step_.pause = true;
        } else if (event.starts_with("resumetrack")) {
            step_.resume = true;
        } else if (event.starts_with("skiptrack") ||
                   (event.starts_with("endtrack") && canExecuteEndAction())) {
            step_.forcedEnd = true;
            const std::vector<std::string> parts = words(event);
            // Three words carry an action for this one end: "skiptrack 3 v0" sets 3, which
            // endCheck prefers to the node's own next action. "skiptrack v0" leaves the node's own
            // in force.
            if (parts.size() == 3) step_.action = int32_t(zuv::intValue(parts[1]));
        } else if (event.starts_with("nexttrack")) {
            applyNextTrack(frame, event);
        } else if (event.starts_with("cuedtrack") && !cued_) {
            if (currentElement_) {
                // Cueing over a playing item would leave it unfinished.
                ZUVCSLog("Track %s ignores \"%s\" while node %s plays", identifier_.c_str(), event.c_str(),
                         nodeUID(currentElement_.get()).value_or("").c_str());
                continue;
            }
            cueNextElementAtFrame(frame);
        }
    }
}

// Ends the current item and prepares the one that waited for the block. A next item due before the
// block time is not held by it, so the command then leaves the track alone.
void ZUVVantorTrack::applyUnblockTime(ZUVFrame *frame, const ZUVProjectTimecode &now) {
    const Timecode block = blockTimecode();
    if (nextStart_ && block && isBefore(*nextStart_, *block)) return;
    step_.forcedEnd = true;
    frame->addFlags(kFrameUnblockedTime);
    if (!nextStart_) return;
    // For a node marked rollUnder whose block time has passed, the playlist is searched at now, so
    // the following item is joined where its schedule stands instead of starting from its
    // beginning.
    if (block && !isBefore(now, *block) && nodeTruth(currentElement_.get(), "rollUnder")) {
        step_.rescheduled = true;
        return;
    }
    // A node with a fixed time keeps its start; others are moved to this frame.
    step_.startNext = !nodeTruth(nextElement_.get(), "fixedTime");
    if (step_.startNext) updateNextElementStartTimeAtFrame(frame);
}

// Ends the current item and chooses what follows. With no next node, or one without a start, only
// the end is forced. Otherwise the chosen node is brought to this frame, unless its time is fixed.
void ZUVVantorTrack::applyNextTrack(ZUVFrame *frame, const std::string &event) {
    const auto markSkipped = [frame] { frame->addFlags(kFrameSkippedTime); };
    if (!nextElement_) {
        step_.forcedEnd = true;
        markSkipped();
        return;
    }
    if (!nextStart_) {
        step_.forcedEnd = true;
        return;
    }
    // The current node's flag decides whether repeated copies of an item are passed over as a
    // group.
    const bool skipCopies = (nodeFlags(currentElement_.get()) & kNodeSkipRepeatedCopies) != 0;
    const XMLNodePtr candidate = skipCopies ? nextNonSkippableElement() : nextElement_;
    step_.forcedEnd = true;
    markSkipped();
    if (!candidate) {
        nextElement_ = nullptr;
        nextStart_ = nullptr;
        return;
    }
    if (nodeTruth(candidate.get(), "fixedTime")) {
        step_.startNext = false;
        // When copies were to be passed over and the node behind them has a fixed time, the
        // current item is kept on after all.
        if (skipCopies) {
            step_.forcedEnd = false;
            return;
        }
    } else {
        step_.startNext = true;
    }
    nextElement_ = candidate;
    // The delegate hears of a reschedule only when the event asks for it and a start in the XML
    // really moved.
    if (step_.startNext && updateNextElementStartTimeAtFrame(frame) && event.find("reschedule") != std::string::npos &&
        delegate_)
        delegate_->engineTrackRescheduledAtFrame(*this, frame);
}

// Tries at each step until a default controller exists. The delegate is called without
// propertyLock_, which is not recursive and which the track's property getters take.
void ZUVVantorTrack::createDefaultController() {
    const XMLNodePtr element = defaultElement();
    if (!element || defaultController() || !delegate_) return;
    const XMLNodePtr resource = element->firstElementForName("resource");
    // The default element stands in as the current one during the call, so a delegate that asks
    // the track for attributes gets those of the default element.
    const XMLNodePtr saved = std::exchange(currentElement_, element);
    auto controller = delegate_->engineTrackVideoControllerForFile(*this, resource ? resource->stringValue() : "", true);
    currentElement_ = saved;
    std::lock_guard<std::mutex> lock(propertyLock_);
    defaultController_ = std::move(controller);
}

// ---- end of an item ---------------------------------------------------------------------------

void ZUVVantorTrack::endCheck(ZUVFrame *frame, const ZUVProjectTimecode &now) {
    const std::shared_ptr<ZUVGraphicRenderProtocol> active = activeComposition();
    // A trigger fires only on its exact frame, and at most one per frame even when two share the
    // same time.
    for (const Timecode &trigger : secondaryEvents_) {
        if (trigger->ticks() != now.ticks()) continue;
        if (active) active->sendTrigger();
        if (delegate_) delegate_->engineTrackSentTriggerAtFrame(*this, frame);
        break;
    }
    // A composition stopped at a trigger either gets it from a start command or keeps the item
    // alive: the end moves one frame on at each step and so stays ahead. Items with scheduled
    // triggers are not prolonged, since their triggers come by time.
    if (active && (active->keysStatus() & ZUVGraphicRenderProtocol::kStatusWaitingForTrigger)) {
        if (step_.startNext) {
            // A start command releases the stop frame.
            active->sendTrigger();
            if (delegate_) delegate_->engineTrackSentTriggerAtFrame(*this, frame);
        } else if (secondaryEvents_.empty() && !step_.forcedEnd) {
            // The item lasts as long as the composition waits.
            currentEnd_ = currentEnd_->copy();
            currentEnd_->addFrames(1);
            realtimeDuration_ = true;
        }
    }
    const Timecode block = blockTimecode();
    // Only the exact frame counts as the end; a jump across it is dealt with by
    // followTimeStepAtFrame.
    if (currentEnd_->ticks() != now.ticks()) return;
    // On tracks that do not end while blocked, an item ending at or after the block time is not
    // finished here and so covers the wait.
    if (block && !endsWhileBlocked() && !isBefore(*currentEnd_, *block)) return;

    // A loop ends the pass and asks for a start, and finishCurrentAtFrame puts the same node up as
    // the next one. A forced end breaks the loop.
    if (attributeTruth(currentElement_.get(), kPlayLoopKey) && !step_.forcedEnd) {
        step_.startNext = true;
        step_.finishFlags |= kFinishLoop;
        finishCurrentAtFrame(frame, step_.finishFlags);
        return;
    }
    // An action given with the command goes before the node's own.
    int32_t action = step_.action != -1 ? step_.action : nextActionOf(currentElement_.get());
    // Counts this frame and tells whether the hold goes on. With a hold time of 3 frames the
    // counts 1 and 2 still hold and 3 does not, so the item ends two frames after its end time.
    const auto countHold = [this] {
        currentHoldTime_ = currentHoldTime_ ? currentHoldTime_->copy() : ZUVProjectTimecode::create();
        currentHoldTime_->addFrames(1);
        return holdTime_ && isBefore(*currentHoldTime_, *holdTime_);
    };
    switch (action) {
    case kActionHoldLast: hold_ = !step_.forcedEnd; break;
    case kActionReload: step_.finishFlags |= kFinishReload; break;
    case kActionRecue: step_.finishFlags |= kFinishRecue; break;
    case kActionHoldAndCueNext:
    case kActionHoldAndPlayNext: {
        const bool holding = countHold();
        // Once the hold is over or the end is forced, the action is reduced to plain cue or play,
        // which the second switch carries out.
        if (!step_.forcedEnd && holding) hold_ = true;
        else action = action == kActionHoldAndCueNext ? kActionCueNext : kActionPlayNext;
        break;
    }
    case kActionHoldOrPlayNext:
        // The hold serves only when nothing follows; with a next node the item ends at once.
        if (!nextElement_) {
            const bool holding = countHold();
            hold_ = !step_.forcedEnd && holding;
        }
        action = kActionPlayNext;
        break;
    default: break;
    }
    // The end moves to the next frame, so this check comes round again there and decides anew.
    if (hold_) {
        currentEnd_ = currentEnd_->copy();
        currentEnd_->addFrames(1);
        if (delegate_) delegate_->engineTrackHoldPlayingEventAtFrame(*this, frame);
        return;
    }
    currentHoldTime_ = ZUVProjectTimecode::create();
    finishCurrentAtFrame(frame, step_.finishFlags);
    // These steps come after the finish because both cueing and starting need the place of the
    // current item to be free.
    switch (action) {
    // Taking the start time away makes the next item wait for a command.
    case kActionNone: nextStart_ = nullptr; break;
    case kActionPlayNext: step_.startNext = true; break;
    case kActionCueNext:
    case kActionRecue: cueNextElementAtFrame(frame); break;
    default: break;
    }
}

// Reports the current item as finished and clears it. Returns true when the next item's start was
// already past and the playlist has been searched again; the caller must not resync a second time
// then. With nothing playing it does nothing and returns false.
bool ZUVVantorTrack::finishCurrentAtFrame(ZUVFrame *frame, uint32_t flags) {
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    if (!currentElement_) return false;
    const ZUVProjectTimecode now = *frame->timecode();
    uint32_t reportFlags = flags;
    if (nodeFlags(currentElement_.get()) & kNodeChecksResync) reportFlags |= kFinishChecksResync;
    // The low four bits must equal the cut flag exactly, so a cut combined with another flag in
    // that range leaves the duration alone.
    if ((flags & 0xF) == kFinishCut) {
        // The finished report carries the length played.
        const Timecode start = timecodeFromElement(currentElement_.get(), kStartKey);
        const std::vector<XMLNodePtr> durations = attributeElements(currentElement_.get(), kDurationKey);
        if (start && durations.size() == 1) {
            const Timecode played = difference(*start, now);
            {
                std::lock_guard<std::mutex> lock(propertyLock_);
                elapsed_ = played;
            }
            // An item started at 10:00:00 and cut at 10:00:12 gets a duration of 12 seconds,
            // whatever was planned.
            durations[0]->setStringValue(played->description());
        }
    }
    // Called while the item is still current, so the delegate can read its attributes, id and path
    // from the track.
    if (delegate_) delegate_->engineTrackFinishedPlayingEventAtFrame(*this, frame, reportFlags);
    setCurrentPath(std::nullopt);
    bool late = false;
    // For a loop, recue or reload the node stays in the playlist and becomes the next one, without
    // a start. In other cases it leaves the playlist, so the search no longer meets it.
    if (flags & (kFinishLoop | kFinishRecue | kFinishReload)) {
        nextElement_ = currentElement_;
        removeAttributeForKeyForElement(kStartKey, currentElement_.get());
    } else {
        currentElement_->removeFromParent();
        // startCheck looks for the exact start frame, so a next start that is already past would
        // not be hit any more.
        late = nextStart_ && isBefore(*nextStart_, now);
    }
    currentElement_ = nullptr;
    currentEnd_ = nullptr;
    {
        std::lock_guard<std::mutex> lock(propertyLock_);
        remaining_ = nullptr;
        elapsed_ = nullptr;
    }
    absoluteElapsed_ = 0;
    realtimeDuration_ = false;
    if (late) {
        ZUVCSLog("Dropping playlist item with ID %s because it is already in the past",
                 nodeUID(nextElement_.get()).value_or("").c_str());
        resyncAtTimecode(now, frame);
    }
    return late;
}

// ---- starting, cueing, pause and resume -------------------------------------------------------

void ZUVVantorTrack::startNextElementAtFrame(ZUVFrame *frame) {
    // Gives the waiting item this frame as its start; startCheck then finds it due in the same
    // step. A next item that already has a start keeps it and goes by the clock.
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    const ZUVProjectTimecode now = *frame->videoTimecode();
    if (const Timecode block = blockTimecode()) {
        // Under a block only an item due exactly at the block time is moved up to this frame.
        if (isSame(nextStart_, *block)) updateNextElementStartTimeAtFrame(frame);
        return;
    }
    if (!currentElement_ && nextElement_ && !nextStart_) {
        nextStart_ = now.copy();
        rewriteStart(nextElement_.get(), now);
    } else if (currentElement_ && cued_) {
        // For a cued item nextStart_ carries the start of the current node, not of the one behind
        // it; startCheck reads it that way while cued_ is set.
        nextStart_ = now.copy();
        rewriteStart(currentElement_.get(), now);
    }
}

// Makes the next item the current one without letting it run: startCheck sets its end when a start
// command comes.
void ZUVVantorTrack::cueNextElementAtFrame(ZUVFrame *frame) {
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    if (!nextElement_) return;
    currentElement_ = nextElement_;
    updateNext();
    if (delegate_) delegate_->engineTrackCueEventAtFrame(*this, frame);
    // Must follow updateNext, which resets this flag.
    cued_ = true;
}

void ZUVVantorTrack::pauseOrResume(ZUVFrame *frame, const ZUVProjectTimecode &now) {
    const Timecode paused = pausedTimecode();
    if (step_.pause) {
        // A second pause is ignored, so the time of the first one stays the base for the shift on
        // resuming.
        if (paused) return;
        if (delegate_) delegate_->engineTrackPausedEventAtFrame(*this, frame);
        setPausedTimecode(now.copy());
    } else if (step_.resume) {
        if (!paused) return;
        // Paused at 10:00:10 and resumed at 10:00:25 gives a shift of 15 seconds: an end at
        // 10:00:30 moves to 10:00:45. The item's start moves as well, so that start and end stay
        // the same distance apart.
        const Timecode shift = difference(*paused, now);
        if (currentEnd_) currentEnd_ = adding(*currentEnd_, shift);
        if (nextStart_) nextStart_ = adding(*nextStart_, shift);
        if (const Timecode start = timecodeFromElement(currentElement_.get(), kStartKey))
            rewriteStart(currentElement_.get(), *adding(*start, shift));
        if (delegate_) delegate_->engineTrackResumeEventAtFrame(*this, frame);
        setPausedTimecode(nullptr);
    } else if (step_.rescheduled) {
        // A finish that found the next item late has resynced already; a
        // second resync would report the joined item as started twice.
        if (!finishCurrentAtFrame(frame, 0)) resyncAtTimecode(now, frame);
    }
}

// Starts the item whose start is exactly this frame, unless that start lies at or after a block
// time. A cued item is already current and only gets its end; any other takes over from the
// current one.
void ZUVVantorTrack::startCheck(ZUVFrame *frame, const ZUVProjectTimecode &now) {
    if (!isSame(nextStart_, now)) return;
    const Timecode block = blockTimecode();
    if (block && !isBefore(*nextStart_, *block)) return;
    Timecode duration;
    if (currentElement_ && cued_) {
        duration = timecodeFromElement(currentElement_.get(), kDurationKey);
        currentEnd_ = adding(*nextStart_, duration);
        // For a cued item the end is one frame earlier than start plus duration.
        currentEnd_->subtractFrames(1);
        nextStart_ = nullptr;
        cued_ = false;
    } else {
        // A loop, recue or reload has already been finished in this step by endCheck.
        if (!(step_.finishFlags & (kFinishLoop | kFinishRecue | kFinishReload))) finishCurrentAtFrame(frame, 0);
        if (!nextElement_) return;
        currentElement_ = nextElement_;
        duration = timecodeFromElement(currentElement_.get(), kDurationKey);
        // The end has to be worked out before updateNext, which overwrites nextStart_ with the
        // start of the following node.
        currentEnd_ = adding(*nextStart_, duration);
        updateNext();
    }
    {
        std::lock_guard<std::mutex> lock(propertyLock_);
        elapsed_ = ZUVProjectTimecode::create();
        remaining_ = duration ? duration->copy() : ZUVProjectTimecode::create();
    }
    const Timecode inPoint = timecodeFromElement(currentElement_.get(), kInPointKey);
    absoluteElapsed_ = inPoint ? inPoint->secondsSinceMidnight() : 0.0;
    if (delegate_) delegate_->engineTrackStartedPlayingEventAtFrame(*this, frame);
    // Comes after the start report, so that the delegate can still find the resource preloaded for
    // the item now starting.
    preload();
}

// May be called after any change of the next node: the delegate is asked only when the id differs
// from the last one asked for. A node without an id is not preloaded.
void ZUVVantorTrack::preload() {
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    if (!nextElement_) {
        setPreloadedResource(nullptr);
        return;
    }
    const std::optional<std::string> uid = nodeUID(nextElement_.get());
    if (!uid || uid == preloadedResourceUID_) return;
    preloadedResourceUID_ = uid;
    if (delegate_) delegate_->engineTrackPreload(*this);
}

// ---- infinite tracks --------------------------------------------------------------------------

void ZUVVantorTrack::updateInfiniteAtFrame(ZUVFrame *frame) {
    // An infinite track has no playlist step, so it watches for the block commands here itself.
    for (const std::string &event : frame->trackEvents().items()) {
        if (event.starts_with("unblockTime"))
            setBlockTimecode(nullptr);
        else if (event.starts_with("blockTime"))
            setBlockTimecode(ZUVProjectTimecode::timecodeWithString(event.size() > 10 ? event.substr(10) : ""));
    }
    const ZUVProjectTimecode now = *frame->timecode();
    const Timecode block = blockTimecode();
    // A time counts as due from its frame onwards, so one that was passed over still takes effect.
    // Under a block, enabling and disabling go through only when timed before the block, and
    // triggers not at all.
    const auto due = [&](const Timecode &time, bool excludedWhileBlocked) {
        if (!time || isBefore(now, *time)) return false;
        return !block || (!excludedWhileBlocked && isBefore(*time, *block));
    };
    // The order is enable, trigger, disable, so a track with all three due ends up disabled. Each
    // time is cleared once used, or it would fire again on every frame.
    if (due(enableAtTimecode(), false)) {
        const std::shared_ptr<ZUVGraphicRenderProtocol> active = activeComposition();
        // A graphic with a trigger input starts from its beginning when it comes on, but is not
        // thrown back if it is already enabled.
        if (!enabled() && active && (active->keys() & ZUVGraphicRenderProtocol::kKeyTriggerInput)) active->setTime(0);
        setEnabled(true);
        setEnableAtTimecode(nullptr);
    }
    if (due(triggerAtTimecode(), true)) {
        if (const auto graphic = composition()) graphic->sendTrigger();
        setTriggerAtTimecode(nullptr);
    }
    if (due(disableAtTimecode(), false)) {
        setEnabled(false);
        setDisableAtTimecode(nullptr);
    }
    if (!updatedInfiniteAttributes_.empty()) {
        // The values are read before the list is cleared, because updatedAttributes builds them
        // from that list.
        const ZUVAttributeDictionary attributes = updatedAttributes();
        updatedInfiniteAttributes_.clear();
        setInputPortsFromAttributes(attributes);
    }
}

// A composition takes precedence; the script graphic gets the values only when there is none.
void ZUVVantorTrack::setInputPortsFromAttributes(const ZUVAttributeDictionary &attributes) {
    if (const auto graphic = composition()) graphic->setInputPortsFromAttributes(attributes);
    else if (const auto script = scriptGraphic()) script->setInputPortsFromAttributes(attributes);
}

// ---- commands and changed attributes ----------------------------------------------------------

bool ZUVVantorTrack::reactsToEvent(const std::string &event) const {
    // Tells whether a command would find the track in a state to act on it; the track name in the
    // event is not looked at. Infinite tracks answer no to all commands.
    if (infinite()) return false;
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    const bool playing = currentElement_ != nullptr;
    // Armed means that nothing plays and a node or a replacement waits without a start time.
    const bool armed = !playing && (nextElement_ || replaceElement_) && !nextStart_;
    const std::optional<std::string> locked = lockedUID();
    // An item locked by its id may be paused or ended by its action, but not skipped.
    const bool lockedPlaying = playing && locked && locked == nodeUID(currentElement_.get());
    if (event.starts_with("playtrack")) return waitingForTrigger() || cued_ || armed;
    if (event.starts_with("cuedtrack")) return armed;
    if (event.starts_with("pausetrack") || event.starts_with("resumetrack")) return playing;
    if (event.starts_with("nexttrack")) return (playing || nextElement_) && !lockedPlaying;
    if (event.starts_with("skiptrack")) return playing && !lockedPlaying;
    if (event.starts_with("starttrack")) return cued_ || (!playing && nextElement_);
    if (event.starts_with("endtrack")) return canExecuteEndAction();
    return event.starts_with("unblockTime");
}

// Only for an item that is running: a cued one has not started. Actions beyond
// kActionHoldOrPlayNext are refused.
bool ZUVVantorTrack::canExecuteEndAction() const {
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    if (!currentElement_ || cued_) return false;
    const ZUVProjectAttribute::Ptr action = attributeForKeyForElement(kNextActionKey, currentElement_.get());
    return action && action->indexValue() <= uint32_t(kActionHoldOrPlayNext);
}

bool ZUVVantorTrack::waitingForTrigger() const {
    const auto active = activeComposition();
    return active && (active->keysStatus() & ZUVGraphicRenderProtocol::kStatusWaitingForTrigger);
}

bool ZUVVantorTrack::updatedNodeWithID(const std::string &uid, const std::string &key) {
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    if (nodeUID(currentElement_.get()) != uid) return false;
    // A key is kept once, however often it changes before the next frame, where updateAtFrame
    // reports it.
    if (std::find(updatedKeys_.begin(), updatedKeys_.end(), key) == updatedKeys_.end()) updatedKeys_.push_back(key);
    return true;
}

void ZUVVantorTrack::updatedInfiniteAttribute(const XMLNodePtr &attribute) {
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    // Only an infinite track takes them up: kept elsewhere they would wait forever.
    if (attribute && infinite()) updatedInfiniteAttributes_.push_back(attribute);
}

bool ZUVVantorTrack::updatedPlayingElement() const {
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    return !updatedKeys_.empty() || !updatedInfiniteAttributes_.empty();
}

// For an infinite track the values come from the attributes received, a later one replacing an
// earlier one with the same key. For other tracks they are read from the current node, limited to
// the keys marked as updated.
ZUVAttributeDictionary ZUVVantorTrack::updatedAttributes() const {
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    ZUVAttributeDictionary result;
    if (infinite()) {
        for (const XMLNodePtr &element : updatedInfiniteAttributes_)
            if (const std::string *key = element->attribute("key"))
                result[*key] = ZUVProjectAttribute::attributeWithXML(*element);
        return result;
    }
    if (!currentElement_) return result;
    for (const XMLNodePtr &child : currentElement_->children()) {
        if (!child->isElement() || child->name() != "attribute") continue;
        const std::string *key = child->attribute("key");
        if (key && std::find(updatedKeys_.begin(), updatedKeys_.end(), *key) != updatedKeys_.end())
            result[*key] = ZUVProjectAttribute::attributeWithXML(*child);
    }
    return result;
}

// ---- the playing item -------------------------------------------------------------------------

bool ZUVVantorTrack::itemPlaying() const {
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    return currentElement_ != nullptr;
}

std::optional<std::string> ZUVVantorTrack::currentNodeUID() const {
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    return nodeUID(currentElement_.get());
}

ZUVProjectAttribute::Ptr ZUVVantorTrack::attributeForKey(std::string_view key) const {
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    return attributeForKeyForElement(key, currentElement_.get());
}

ZUVProjectAttribute::Ptr ZUVVantorTrack::attributeForKeyFromNextElement(std::string_view key) const {
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    return attributeForKeyForElement(key, nextElement_.get());
}

ZUVAttributeDictionary ZUVVantorTrack::allAttributes() const {
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    return allAttributesForElement(currentElement_.get());
}

std::optional<std::string> ZUVVantorTrack::resourceFile() const {
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    if (!currentResource_) return std::nullopt;
    return currentResource_->stringValue();
}

int32_t ZUVVantorTrack::resourceType() const {
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    const std::string *type = currentResource_ ? currentResource_->attribute("type") : nullptr;
    return type ? int32_t(zuv::intValue(*type)) : 0;
}

// The type may carry a flag bit on top of the kind; it is masked out here.
int32_t ZUVVantorTrack::resourceKind() const { return resourceType() & ~int32_t(ZUVProjectResourceNodeIdFlag); }

std::optional<std::string> ZUVVantorTrack::resourceUID() const {
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    // With the node id flag set, the resource's text is itself the id of a node; otherwise the
    // playing node's own id is used.
    if (resourceType() & ZUVProjectResourceNodeIdFlag) return resourceFile();
    return currentNodeUID();
}

XMLNodePtr ZUVVantorTrack::nextResource() const {
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    return nextElement_ ? nextElement_->firstElementForName("resource") : nullptr;
}

std::optional<std::string> ZUVVantorTrack::nextResourceFile() const {
    const XMLNodePtr resource = nextResource();
    if (!resource) return std::nullopt;
    return resource->stringValue();
}

int32_t ZUVVantorTrack::nextResourceType() const {
    const XMLNodePtr resource = nextResource();
    const std::string *type = resource ? resource->attribute("type") : nullptr;
    return type ? int32_t(zuv::intValue(*type)) : 0;
}

// Gives the end of the last node in the playlist, so it relies on the nodes being in order. An
// empty playlist, or a last node without start or duration, gives null.
Timecode ZUVVantorTrack::latestScheduledItem() const {
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    if (!trackElement_) return nullptr;
    XMLNodePtr last;
    for (const XMLNodePtr &child : trackElement_.element->children())
        if (isNodeElement(child)) last = child;
    const Timecode start = timecodeFromElement(last.get(), kStartKey);
    const Timecode duration = timecodeFromElement(last.get(), kDurationKey);
    if (!start || !duration) return nullptr;
    return adding(*start, duration);
}

std::optional<std::string> ZUVVantorTrack::infiniteGraphicFile() const {
    if (!infinite()) return std::nullopt;
    // The file the graphic was loaded from: a picture's composition is the engine's own.
    if (auto path = currentPath()) return path;
    if (const auto graphic = composition()) return graphic->file();
    if (const auto script = infiniteScriptGraphic()) return script->file();
    return std::nullopt;
}

std::shared_ptr<ZUVGraphicRenderProtocol> ZUVVantorTrack::activeComposition() const {
    std::lock_guard<std::mutex> lock(propertyLock_);
    // The composition goes before the script graphic when both are set.
    if (composition_) return composition_;
    return scriptGraphic_;
}

// Passes over copies marked both repeated and skippable: of two such copies followed by an
// ordinary node, the ordinary node is returned. A locked node, or a repeated copy that may not be
// skipped, ends the search with null.
XMLNodePtr ZUVVantorTrack::nextNonSkippableElement() const {
    std::lock_guard<std::recursive_mutex> monitor(monitor_);
    for (XMLNodePtr node = nextElement_; node; node = nextSiblingElement(node.get())) {
        const uint32_t flags = nodeFlags(node.get());
        if (flags & kNodeLocked) return nullptr;
        if (!(flags & kNodeRepeatedCopy)) return node;
        if (!(flags & kNodeSkipRepeatedCopies)) return nullptr;
    }
    return nullptr;
}

// ---- state ------------------------------------------------------------------------------------

#define ZUV_MONITOR_GETTER(type, name, expression)                                                            \
    type ZUVVantorTrack::name() const {                                                                       \
        std::lock_guard<std::recursive_mutex> monitor(monitor_);                                              \
        return expression;                                                                                    \
    }
// The monitor covers only the fetch. The caller gets a shared pointer to the live node or timecode
// and must treat it as read-only.
ZUV_MONITOR_GETTER(XMLNodePtr, trackElement, trackElement_.element)
ZUV_MONITOR_GETTER(XMLNodePtr, replaceElement, replaceElement_.element)
ZUV_MONITOR_GETTER(XMLNodePtr, currentElement, currentElement_)
ZUV_MONITOR_GETTER(XMLNodePtr, nextElement, nextElement_)
ZUV_MONITOR_GETTER(XMLNodePtr, currentResource, currentResource_)
ZUV_MONITOR_GETTER(Timecode, currentEnd, currentEnd_)
ZUV_MONITOR_GETTER(Timecode, nextStart, nextStart_)
ZUV_MONITOR_GETTER(std::vector<Timecode>, secondaryEvents, secondaryEvents_)
ZUV_MONITOR_GETTER(Timecode, currentHoldTime, currentHoldTime_)
ZUV_MONITOR_GETTER(Timecode, holdTime, holdTime_)
ZUV_MONITOR_GETTER(std::optional<std::string>, currentName, currentName_)
ZUV_MONITOR_GETTER(std::vector<std::string>, nextNames, nextNames_)
ZUV_MONITOR_GETTER(double, absoluteElapsed, absoluteElapsed_)
ZUV_MONITOR_GETTER(bool, cued, cued_)
ZUV_MONITOR_GETTER(bool, hold, hold_)
ZUV_MONITOR_GETTER(bool, realtimeDuration, realtimeDuration_)
ZUV_MONITOR_GETTER(bool, unblockTimecodeOnReplace, unblockTimecodeOnReplace_)
ZUV_MONITOR_GETTER(std::optional<std::string>, preloadedResourceUID, preloadedResourceUID_)
#undef ZUV_MONITOR_GETTER

bool ZUVVantorTrack::reschedule() const {
    // Uses propertyLock_ rather than the monitor, like rescheduleFromTrack, which sets this flag
    // on behalf of another track.
    std::lock_guard<std::mutex> lock(propertyLock_);
    return reschedule_;
}

// ---- properties -------------------------------------------------------------------------------

#define ZUV_PROPERTY(type, name, setter, field)                                                               \
    type ZUVVantorTrack::name() const {                                                                       \
        std::lock_guard<std::mutex> lock(propertyLock_);                                                      \
        return field;                                                                                         \
    }                                                                                                         \
    void ZUVVantorTrack::setter(type value) {                                                                 \
        std::lock_guard<std::mutex> lock(propertyLock_);                                                      \
        field = std::move(value);                                                                             \
    }
// A setter drops the old value while propertyLock_ is held. If that was the last reference, its
// destructor runs under the lock and must not come back to these properties, since the lock is not
// recursive.
ZUV_PROPERTY(std::shared_ptr<ZUVQuartzComposition>, composition, setComposition, composition_)
ZUV_PROPERTY(std::shared_ptr<ZUVGraphicRenderProtocol>, scriptGraphic, setScriptGraphic, scriptGraphic_)
ZUV_PROPERTY(std::shared_ptr<ZUVGraphicRenderProtocol>, infiniteScriptGraphic, setInfiniteScriptGraphic,
             infiniteScriptGraphic_)
ZUV_PROPERTY(std::shared_ptr<ZUVVideoController>, videoController, setVideoController, videoController_)
ZUV_PROPERTY(std::shared_ptr<ZUVVideoController>, preloadedResource, setPreloadedResource, preloadedResource_)
ZUV_PROPERTY(std::optional<std::string>, lockedUID, setLockedUID, lockedUID_)
ZUV_PROPERTY(XMLNodePtr, defaultElement, setDefaultElement, defaultElement_)
ZUV_PROPERTY(Timecode, blockTimecode, setBlockTimecode, blockTimecode_)
ZUV_PROPERTY(Timecode, pausedTimecode, setPausedTimecode, pausedTimecode_)
ZUV_PROPERTY(Timecode, disableAtTimecode, setDisableAtTimecode, disableAtTimecode_)
ZUV_PROPERTY(Timecode, enableAtTimecode, setEnableAtTimecode, enableAtTimecode_)
ZUV_PROPERTY(Timecode, triggerAtTimecode, setTriggerAtTimecode, triggerAtTimecode_)
ZUV_PROPERTY(Timecode, fadeOut, setFadeOut, fadeOut_)
ZUV_PROPERTY(std::optional<std::string>, currentPath, setCurrentPath, currentPath_)
ZUV_PROPERTY(ZUVProjectAttribute::Ptr, pulseInputPort, setPulseInputPort, pulseInputPort_)
#undef ZUV_PROPERTY

std::shared_ptr<ZUVVideoController> ZUVVantorTrack::defaultController() const {
    std::lock_guard<std::mutex> lock(propertyLock_);
    return defaultController_;
}

Timecode ZUVVantorTrack::elapsed() const {
    // Null after an item has finished, until the next one starts.
    std::lock_guard<std::mutex> lock(propertyLock_);
    return elapsed_;
}

Timecode ZUVVantorTrack::remaining() const {
    std::lock_guard<std::mutex> lock(propertyLock_);
    return remaining_;
}

Timecode ZUVVantorTrack::offsetTimecode() const {
    // Set only between a shift and the end of the step that uses it.
    std::lock_guard<std::mutex> lock(propertyLock_);
    return offsetTimecode_;
}

bool ZUVVantorTrack::offsetTimecodePositive() const {
    // Meaningful only together with an offset: true moves times later, false earlier.
    std::lock_guard<std::mutex> lock(propertyLock_);
    return offsetTimecodePositive_;
}
