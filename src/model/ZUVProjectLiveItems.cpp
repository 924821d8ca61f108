// Library items for the live folder: times cleared, the default track of the
// play's kind, the attributes live playback needs, and a movie cut into one
// play per chapter when its chapter names carry next actions.
#include "model/ZUVProjectAttributeReader.h"
#include "model/ZUVProjectNode.h"
#include "model/ZUVProjectPlay.h"
#include "platform/base/ZUVStringHelpers.h"

#include <cctype>
#include <cstdio>

namespace {

using A = ZUVProjectAttribute;
using TC = ZUVProjectTimecode;

// Lets chapter names be typed freely: " HLCN " is matched as "hlcn".
std::string trimmedLowerCase(std::string_view text) {
    return zuv::lowercased(zuv::trimmed(text, zuv::kCWhitespace));
}

struct ActionWord {
    const char *shortForm;
    const char *longForm;
};
// An entry's position is the action code that getEndAction reports and endPart later stores as the
// next action: "cn" is 2 and "hlcn" is 6. Reordering the entries changes the meaning of chapter
// names.
const ActionWord kActionWords[] = {
    {"n", "none"},   {"pn", "playnext"}, {"cn", "cuenext"},         {"hl", "holdlast"},
    {"rl", "reload"}, {"rc", "recue"},   {"hlcn", "holdlastcuenext"}, {"hlpn", "holdlastplaynext"},
};

void setAttributeOf(ZUVProjectNode &node, const char *key, A::Ptr attribute) { node.setAttribute(std::move(attribute), key); }

std::string partName(const std::string &base, size_t number) {
    // Large enough for any 64-bit number: 8 characters of text, up to 20 digits and the terminator
    // make 29.
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, " - Part %zu", number);
    return base + suffix;
}

// The part's end: name, next action and loop flag through the attribute requests.
void endPart(ZUVProjectNode &part, const std::string &name, uint32_t action, bool loop) {
    part.requestSetAttributeWithObject(part.attributeForKey(zuvNodeNameKey), name);
    // The loop flag goes first: switching looping on clears a hold action, so the
    // action of a looping part that holds at its end must come after it.
    part.requestSetAttributeWithBOOL(part.attributeForKey(zuvNodePlayLoopKey), loop);
    part.requestSetAttributeWithInteger(part.attributeForKey(zuvNodeNextActionKey), action);
}

} // namespace

// Reads an optional loop prefix and one action word: "loop, cuenext" gives action 2 with looping,
// "hl" gives 3 without. Only the first comma splits, so a second one makes the word unknown. On
// failure, which includes empty text, neither output is written; either output may be null.
bool ZUVProjectNode::getEndAction(uint32_t *action, bool *looped, std::string_view text) {
    bool loop = false;
    std::string_view word = text;
    if (const size_t comma = text.find(','); comma != std::string_view::npos) {
        const std::string prefix = trimmedLowerCase(text.substr(0, comma));
        if (prefix != "l" && prefix != "loop") return false;
        loop = true;
        word = text.substr(comma + 1);
    }
    const std::string lower = trimmedLowerCase(word);
    for (uint32_t code = 0; code < std::size(kActionWords); ++code) {
        if (lower != kActionWords[code].shortForm && lower != kActionWords[code].longForm) continue;
        if (action) *action = code;
        if (looped) *looped = loop;
        return true;
    }
    return false;
}

// Works in two stages. The node itself is first reset for live use; then, if toArray is given, the
// node is appended to it, followed by one copy per chapter when every chapter name parses as an
// action. The reader is consulted only for chapters and may be null.
void ZUVProjectNode::prepareForLiveFromReader(const ZUVProjectAttributeReader *reader, bool isChildOfContainer,
                                              uint32_t nextAction, std::vector<Ptr> *toArray) {
    auto *play = dynamic_cast<ZUVProjectPlay *>(this);
    if (play) {
        flags_ &= ~ZUVProjectNodeFlagChained;
        // A play with stop frames keeps its duration but has it marked read-only, in addition to
        // the flags already set.
        if (attributeForKey(zuvNodeStopFramesKey)) {
            if (const auto d = attributeForKey(zuvNodeDurationKey)) d->setFlags(d->flags() | ZUVProjectAttributeFlagReadOnly);
        }
    }
    if (type_ == ZUVProjectNodeTypeContainer) {
        if (const TC::Ptr start = startTime()) {
            // Zeroing a copy leaves the timecode object returned by startTime() unchanged.
            const TC::Ptr midnight = start->copy();
            midnight->zeroTime();
            setStartTime(midnight);
        }
        removeAttributeForKey(zuvNodeStartKey);
    } else if (!isChildOfContainer) {
        // A child of a container skips this whole branch and so keeps its start, its children and
        // its track. The loop below takes its own pointer to each child, which keeps the child
        // alive while it is being unlinked.
        removeAttributeForKey(zuvNodeStartKey);
        while (const Ptr child = firstChild_) removeChild(child);
        // A node that is not a play has no resource type and gets no prefix, so none of the
        // playback attributes below are set on it.
        const int32_t resourceType = play ? play->resourceType() : -1;
        const std::optional<std::string> prefix = play ? ZUVProjectPlay::trackPrefixForResourceType(resourceType) : std::nullopt;
        if (prefix) {
            const char kind = (*prefix)[0];
            // The prefix's first letter selects the kind, and the track is the prefix followed by
            // 0: a prefix "v" gives the track "v0".
            setAttributeOf(*this, zuvNodeTrackKey, A::stringAttribute(*prefix + "0", 0));
            uint32_t action = nextAction;
            // The caller's special value is replaced by a real action here, before the hold time
            // is chosen from it. Kinds other than 'v', audio included, take the graphic default.
            if (action == kDefaultNextActionOfKind) action = kind == 'v' ? defaultMovieNextAction() : defaultGraphicNextAction();
            setAttributeOf(*this, zuvNodeNextActionKey, A::indexAttribute(action, 0xFFFFFFFFu, std::nullopt, 0));
            if (kind == 'v' || kind == 'g' || kind == 'a') {
                setAttributeOf(*this, zuvNodeStartEventKey, A::stringAttribute("", 0));
                setAttributeOf(*this, zuvNodeEndEventKey, A::stringAttribute("", 0));
            }
            setAttributeOf(*this, zuvNodePlayLoopKey, A::boolAttribute(false, 0));
            if (kind == 'v') {
                // Stays null for actions that do not hold, and then the hold time attribute is
                // left as it was. The default is copied when stored, so nodes do not share one
                // timecode object.
                TC::Ptr hold;
                if (action == ZUVProjectNextActionHoldAndPlayNext || action == ZUVProjectNextActionHoldOrPlayNext)
                    hold = defaultHoldAndPlayTime();
                else if (action == ZUVProjectNextActionHoldAndCueNext)
                    hold = defaultHoldAndCueTime();
                if (hold) setAttributeOf(*this, zuvNodeHoldTimeKey, A::timecodeAttribute(hold->copy(), ZUVProjectAttributeFlagReadOnly));
                setAttributeOf(*this, zuvNodeTransparentFadeKey, A::boolAttribute(false, 0));
                setAttributeOf(*this, zuvNodeLiveVolumeKey, A::doubleAttribute(0, 0, 1.0, 0));
                setAttributeOf(*this, zuvNodePlaybackSpeedKey, A::indexAttribute(0, 0xFFFFFFFFu, std::nullopt, 0));
                setAttributeOf(*this, zuvNodePlaybackDeinterlaceKey, A::boolAttribute(true, 0));
            }
        }
    }

    if (!toArray) return;
    // The node always comes first in the array; if it is cut, this same object becomes part 1.
    toArray->push_back(self());
    const auto chapters = reader ? reader->chapters() : std::nullopt;
    if (!chapters || chapters->empty()) return;
    struct Cut {
        uint32_t action = 0;
        bool loop = false;
        TC::Ptr time;
    };
    // All chapters are parsed before anything is altered, so a bad one late in the list cannot
    // leave the node half cut.
    std::vector<Cut> cuts;
    for (const ZUVProjectChapter &chapter : *chapters) {
        Cut cut;
        if (!chapter.time || !getEndAction(&cut.action, &cut.loop, chapter.name)) return; // the node stays whole
        cut.time = chapter.time;
        cuts.push_back(std::move(cut));
    }

    // A chapter's name describes how the part before it ends. For a 40 second movie "Match" with
    // chapters "cn" at 10 s and "l,hl" at 25 s, part 1 ends at 10 and cues the next, part 2 runs
    // from 10 to 25, looping with hold last, and part 3 runs from 25 to 40 with no action. So n
    // chapters give n + 1 parts.
    const TC::Ptr natural = timecodeForKey(zuvNodeNaturalDurationKey);
    const std::string base = name().value_or("");
    Ptr previous = self();
    for (size_t k = 0; k < cuts.size(); ++k) {
        // Copies this node, not the previous part. From the second round on, this node is already
        // part 1, with its name, action, loop flag and out point shortened to the first chapter,
        // so those values must be replaced in each copy.
        Ptr part = copy();
        part->makeUniqueIDWithSuffix(nullptr, true);
        endPart(*previous, partName(base, k + 1), cuts[k].action, cuts[k].loop);
        previous->requestSetAttributeWithObject(previous->attributeForKey(zuvNodeOutPointKey), cuts[k].time->copy());
        // A provisional end: the next round moves it back to the next chapter's time, and only the
        // last part keeps the natural end.
        if (natural) part->requestSetAttributeWithObject(part->attributeForKey(zuvNodeOutPointKey), natural->copy());
        part->requestSetAttributeWithObject(part->attributeForKey(zuvNodeInPointKey), cuts[k].time->copy());
        toArray->push_back(part);
        previous = part;
    }
    // No chapter follows the last part, so its name, action and loop flag are set here; otherwise
    // it would keep those copied from this node.
    endPart(*previous, partName(base, cuts.size() + 1), ZUVProjectNextActionNone, false);
}
