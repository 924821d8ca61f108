/*
 * Tests how a play or container is turned into a live item: it loses its start time and gains a
 * track, a next action and the attributes its kind needs. Chapter names can also carry next
 * actions, in which case one movie is cut into several live parts. The text parser for those
 * actions is tested on its own first, since the cutting depends on it. The default next actions
 * are static settings, so the fixture sets them before each test and clears them after it.
 */
#include "model/tests/ModelTestSupport.h"

#include "model/ZUVProjectAttributeReader.h"

#include <gtest/gtest.h>

namespace {

using namespace modeltest;

// A reader with chapter marks, as a movie reader gives them.
struct ChapterReader : ZUVProjectAttributeReader {
    // Tests change the marks between calls; chapters() returns a copy of what is here at that
    // moment.
    std::vector<ZUVProjectChapter> marks;
    bool setAttributesForNode(ZUVProjectPlay &, const std::string &) override { return true; }
    std::vector<std::string> trackPrefixes() const override { return {"v"}; }
    TC::Ptr duration() const override { return TC::create(); }
    std::optional<std::vector<ZUVProjectChapter>> chapters() const override { return marks; }
    std::optional<ZUVProjectReaderAlert> validateReaderWithAlert() override { return std::nullopt; }
};

class LiveItems : public ::testing::Test {
  protected:
    void SetUp() override {
        TC::fps25();
        // The two times are the default hold times. The tests below find 5 seconds on a movie that
        // holds and then cues the next item, and 7 seconds on one that uses hold or play next.
        ZUVProjectNode::setDefaultNextActionForMovies(ZUVProjectNextActionPlayNext, at("00:00:05:00"), at("00:00:07:00"));
        ZUVProjectNode::setDefaultNextActionForGraphics(ZUVProjectNextActionCueNext);
    }
    void TearDown() override {
        // These defaults belong to the class and not to a node, so they would leak into other
        // tests if they were not reset.
        ZUVProjectNode::setDefaultNextActionForMovies(0, nullptr, nullptr);
        ZUVProjectNode::setDefaultNextActionForGraphics(0);
    }
    // The helpers below assume that the attribute exists; a node that was never prepared would
    // crash here instead of failing a check.
    static uint32_t nextAction(const ZUVProjectNode::Ptr &n) { return n->attributeForKey(zuvNodeNextActionKey)->indexValue(); }
    static bool loops(const ZUVProjectNode::Ptr &n) { return n->attributeForKey(zuvNodePlayLoopKey)->boolValue(); }
    static std::string timecode(const ZUVProjectNode::Ptr &n, const char *key) { return n->timecodeForKey(key)->description(); }
};

TEST_F(LiveItems, NextActionTextsAreParsed) {
    struct Row {
        const char *text;
        bool valid;
        uint32_t action;
        bool loop;
    };
    // An action can be written short or in full, in either case, and with spaces around it. "loop"
    // or "l" before a comma adds looping. Another word before the comma, an empty text or a
    // missing action after the comma is refused. "hold or play next" is refused too, although such
    // an action exists as a constant.
    const Row rows[] = {
        {"n", true, 0, false},          {"None", true, 0, false},        {"pn", true, 1, false},
        {"PlayNext", true, 1, false},   {"cn", true, 2, false},          {"cuenext", true, 2, false},
        {"hl", true, 3, false},         {"holdlast", true, 3, false},    {"rl", true, 4, false},
        {"reload", true, 4, false},     {"rc", true, 5, false},          {"recue", true, 5, false},
        {"hlcn", true, 6, false},       {"holdlastcuenext", true, 6, false}, {"hlpn", true, 7, false},
        {"HoldLastPlayNext", true, 7, false}, {"loop, hl", true, 3, true}, {" LOOP , PlayNext ", true, 1, true},
        {"l,pn", true, 1, true},        {"once, pn", false, 0, false},   {"Chapter 1", false, 0, false},
        {"hold or play next", false, 0, false}, {"", false, 0, false},   {"loop,", false, 0, false},
    };
    for (const Row &row : rows) {
        uint32_t action = 99;
        // Starts as true, so that a row without the loop prefix proves that the parser writes
        // false.
        bool loop = true;
        EXPECT_EQ(ZUVProjectNode::getEndAction(&action, &loop, row.text), row.valid) << row.text;
        if (!row.valid) {
            // A refused text must leave the caller's action as it was, here still 99.
            EXPECT_EQ(action, 99u) << row.text;
            continue;
        }
        EXPECT_EQ(action, row.action) << row.text;
        EXPECT_EQ(loop, row.loop) << row.text;
    }
}

TEST_F(LiveItems, PlaysGetTheirKindsTrackAndLiveAttributes) {
    auto movie = clip("Movie", 10);
    movie->setFlags(ZUVProjectNodeFlagChained);
    movie->startTime()->takeValues(*at("10:00:00:00"));
    std::vector<ZUVProjectNode::Ptr> list;
    // With no reader there are no chapters to cut at, so the list receives just the movie itself.
    movie->prepareForLiveFromReader(nullptr, false, ZUVProjectNextActionHoldAndCueNext, &list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], movie);
    // A live item has no fixed time, so both the start set above and the chained flag must be
    // gone.
    EXPECT_FALSE(movie->startTime());
    EXPECT_EQ(movie->flags() & ZUVProjectNodeFlagChained, 0u);
    EXPECT_EQ(movie->attributeForKey(zuvNodeTrackKey)->stringValue(), "v0");
    EXPECT_EQ(nextAction(movie), ZUVProjectNextActionHoldAndCueNext);
    const auto hold = movie->attributeForKey(zuvNodeHoldTimeKey);
    ASSERT_TRUE(hold);
    EXPECT_EQ(hold->flags(), ZUVProjectAttributeFlagReadOnly);
    EXPECT_EQ(hold->timecodeValue()->description(), "00:00:05:00");
    EXPECT_TRUE(movie->attributeForKey(zuvNodeStartEventKey));
    EXPECT_FALSE(movie->attributeForKey(zuvNodeTransparentFadeKey)->boolValue());
    EXPECT_EQ(movie->attributeForKey(zuvNodeLiveVolumeKey)->doubleMaximumValue(), 1.0);
    EXPECT_EQ(movie->attributeForKey(zuvNodePlaybackSpeedKey)->indexValue(), 0u);
    EXPECT_TRUE(movie->attributeForKey(zuvNodePlaybackDeinterlaceKey)->boolValue());

    auto cued = clip("Cued", 10);
    // The list is optional: a caller that does not need the resulting parts passes null.
    cued->prepareForLiveFromReader(nullptr, false, ZUVProjectNextActionCueNext, nullptr);
    // A hold time is added only for an action that holds for a time, and cueing the next item is
    // not one.
    EXPECT_FALSE(cued->attributeForKey(zuvNodeHoldTimeKey));
    auto held = clip("Held", 10);
    held->prepareForLiveFromReader(nullptr, false, ZUVProjectNextActionHoldOrPlayNext, nullptr);
    EXPECT_EQ(held->timecodeForKey(zuvNodeHoldTimeKey)->description(), "00:00:07:00");

    auto audio = clip("Tone", 10, ZUVProjectResourceAudio);
    audio->prepareForLiveFromReader(nullptr, false, ZUVProjectNextActionNone, nullptr);
    EXPECT_EQ(audio->attributeForKey(zuvNodeTrackKey)->stringValue(), "a0");
    EXPECT_TRUE(audio->attributeForKey(zuvNodeEndEventKey));
    EXPECT_TRUE(audio->attributeForKey(zuvNodePlayLoopKey));
    // The audio item got event and loop attributes above, but not the fade, live volume, speed and
    // deinterlace attributes of the movie. Nor does it have a hold time, as its next action is
    // none.
    for (const char *key : {zuvNodeHoldTimeKey, zuvNodeTransparentFadeKey, zuvNodeLiveVolumeKey, zuvNodePlaybackSpeedKey,
                            zuvNodePlaybackDeinterlaceKey})
        EXPECT_FALSE(audio->attributeForKey(key)) << key;

    auto graphic = clip("Logo", 10, ZUVProjectResourceComposition);
    graphic->setAttribute(A::arrayAttribute(ZUVProjectArray{2.0}, 0), zuvNodeStopFramesKey);
    // The trigger is there to be removed: preparing the graphic must drop its children and make
    // its duration read-only.
    graphic->insertChildNode(ZUVProjectNode::create(ZUVProjectNodeTypeTrigger));
    graphic->prepareForLiveFromReader(nullptr, false, ZUVProjectNode::kDefaultNextActionOfKind, nullptr);
    EXPECT_EQ(graphic->attributeForKey(zuvNodeTrackKey)->stringValue(), "g0");
    // The special default value is resolved by kind. A graphic takes the action set for graphics
    // in SetUp, and the movie at the end of this test takes the one set for movies.
    EXPECT_EQ(nextAction(graphic), ZUVProjectNextActionCueNext);
    EXPECT_EQ(graphic->childNodeCount(), 0u);
    EXPECT_NE(graphic->attributeForKey(zuvNodeDurationKey)->flags() & ZUVProjectAttributeFlagReadOnly, 0u);

    auto script = clip("Script", 1, ZUVProjectResourceEventScript);
    script->prepareForLiveFromReader(nullptr, false, ZUVProjectNode::kDefaultNextActionOfKind, nullptr);
    EXPECT_EQ(script->attributeForKey(zuvNodeTrackKey)->stringValue(), "e0");
    EXPECT_FALSE(script->attributeForKey(zuvNodeStartEventKey));

    auto movieDefault = clip("Default", 10);
    movieDefault->prepareForLiveFromReader(nullptr, false, ZUVProjectNode::kDefaultNextActionOfKind, nullptr);
    EXPECT_EQ(nextAction(movieDefault), ZUVProjectNextActionPlayNext);
}

TEST_F(LiveItems, AContainerMovesToMidnightAndKeepsItsContents) {
    auto p = playlist("2.3.2030 10:00:00:00", 60, false);
    auto inside = clip("Inside", 10);
    // Placed 5 seconds after the start of its container. When the container moves from 10:00:00:00
    // to midnight, the contents must move by the same 10 hours, so this start becomes 00:00:05:00
    // on the same date.
    inside->startTime()->takeValues(*at("2.3.2030 10:00:05:00"));
    p.video->insertChildNode(inside);
    std::vector<ZUVProjectNode::Ptr> list;
    p.list->prepareForLiveFromReader(nullptr, false, ZUVProjectNextActionNone, &list);
    EXPECT_FALSE(p.list->startTime());
    // Only the container is listed. The clip inside stays its child and is not offered as an item
    // of its own.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(inside->startTime()->debugDescription(), "2.3.2030 00:00:05:00");
    EXPECT_EQ(p.video->childNodeCount(), 1u);
    EXPECT_FALSE(inside->attributeForKey(zuvNodeTrackKey));

    // Children of a prepared container keep their times and get no live attributes.
    inside->prepareForLiveFromReader(nullptr, true, ZUVProjectNextActionNone, nullptr);
    EXPECT_TRUE(inside->startTime());
    EXPECT_FALSE(inside->attributeForKey(zuvNodeTrackKey));
}

TEST_F(LiveItems, ChapterNamesCutAMovieIntoParts) {
    auto movie = clip("Show", 40);
    ChapterReader reader;
    // Two marks give three parts: 0 to 10, 10 to 25 and 25 seconds to the end. The name of a mark
    // governs the part that ends at it, so "loop, hl" applies to part 1 and "pn" to part 2.
    reader.marks = {{"loop, hl", at("00:00:10:00")}, {"pn", at("00:00:25:00")}};
    std::vector<ZUVProjectNode::Ptr> parts;
    movie->prepareForLiveFromReader(&reader, false, ZUVProjectNextActionPlayNext, &parts);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], movie);
    EXPECT_EQ(parts[0]->name(), "Show - Part 1");
    EXPECT_EQ(parts[1]->name(), "Show - Part 2");
    EXPECT_EQ(parts[2]->name(), "Show - Part 3");
    EXPECT_TRUE(loops(parts[0]));
    EXPECT_EQ(nextAction(parts[0]), ZUVProjectNextActionHoldLast);
    EXPECT_FALSE(loops(parts[1]));
    EXPECT_EQ(nextAction(parts[1]), ZUVProjectNextActionPlayNext);
    EXPECT_FALSE(loops(parts[2]));
    // No mark ends the last part, so it gets no next action. The play next passed to the call is
    // not used for it.
    EXPECT_EQ(nextAction(parts[2]), ZUVProjectNextActionNone);
    // Each part ends where the next begins.
    EXPECT_EQ(timecode(parts[0], zuvNodeInPointKey), "00:00:00:00");
    EXPECT_EQ(timecode(parts[0], zuvNodeOutPointKey), "00:00:10:00");
    EXPECT_EQ(timecode(parts[1], zuvNodeInPointKey), "00:00:10:00");
    EXPECT_EQ(timecode(parts[1], zuvNodeOutPointKey), "00:00:25:00");
    EXPECT_EQ(timecode(parts[2], zuvNodeInPointKey), "00:00:25:00");
    // The movie has 40 x 25 = 1000 frames, counted from 0. The out point is therefore frame 999,
    // which reads 39 seconds and 24 frames, the same as for an uncut movie.
    EXPECT_EQ(timecode(parts[2], zuvNodeOutPointKey), "00:00:39:24");
    // The first part is the original movie and the others are new nodes. Each needs its own uid,
    // because schedule entries and events refer to items by uid.
    EXPECT_NE(parts[1]->uid(), parts[0]->uid());
    EXPECT_NE(parts[2]->uid(), parts[1]->uid());

    // One chapter that names no next action leaves the movie whole.
    auto whole = clip("Whole", 40);
    // The first mark would be a valid cut, but it is ignored as well: either the marks all name an
    // action or none is used.
    reader.marks = {{"pn", at("00:00:10:00")}, {"Credits", at("00:00:30:00")}};
    std::vector<ZUVProjectNode::Ptr> one;
    whole->prepareForLiveFromReader(&reader, false, ZUVProjectNextActionNone, &one);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(whole->name(), "Whole");
    EXPECT_EQ(timecode(whole, zuvNodeOutPointKey), "00:00:39:24");
}

} // namespace
