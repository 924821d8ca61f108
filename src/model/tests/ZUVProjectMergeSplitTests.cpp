/*
 * Builds a 25 fps project with two days and checks how a playlist is cut in two at a clip and how
 * one playlist is merged into another. The fixture lays clips back to back on "v0" and graphics at
 * absolute times on other tracks, so the expected times can be worked out from the clip lengths
 * alone. The split tests read both halves afterwards, the refusal test asks the checking methods
 * for their answer and message, and the merge tests compare shifted times with those before. Times
 * are compared as text that includes the date.
 */
#include "model/tests/ModelTestSupport.h"

#include "model/ZUVProject.h"
#include "model/ZUVProjectDay.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace modeltest;

class MergeSplit : public ::testing::Test {
  protected:
    // The frame rate is set before the first timecode is made, and the track identifiers before
    // the first playlist, because playlist() looks up "v0" straight after creating its container.
    // The days go in by ascending date, so day(0) is 1.3.2030 and day(1) is 2.3.2030.
    void SetUp() override {
        TC::fps25();
        project = ZUVProject::create();
        project->setTrackIdentifiers({"v0", "g0", "e0"});
        for (const char *date : {"1.3.2030 00:00:00:00", "2.3.2030 00:00:00:00"})
            project->insertChildNode(ZUVProjectDay::dayForDate(*at(date)));
    }
    // A playlist in the first day with clips of the lengths (seconds) on "v0".
    ZUVProjectContainer::Ptr playlist(const char *start, std::vector<uint32_t> clips, const char *name = "Show") {
        // The container is created with the sum of its clips as its length: {600, 600, 600} gives
        // 1800 seconds, or 00:30:00:00.
        uint32_t total = 0;
        for (uint32_t c : clips) total += c;
        auto list = project->containerAtTime(*at(start), *seconds(total), std::nullopt);
        list->setName(name);
        day(0)->insertChildNode(list, nullptr, false);
        int n = 0;
        for (uint32_t c : clips) {
            // Counting starts at 1, so the clips of "Show" are called Show1, Show2 and so on,
            // while video() takes an index from 0: video(list, 1) is Show2.
            auto play = clip(std::string(name) + std::to_string(++n), c);
            play->setFlags(play->flags() | ZUVProjectNodeFlagChained); // as the readers make them
            // No start time is set on the clip here. A null sibling appends it, and the tests rely
            // on it then starting where the clip before it ends.
            list->trackWithIdentifier("v0")->insertChildNode(play, nullptr, true);
        }
        return list;
    }
    ZUVProjectNode::Ptr video(const ZUVProjectContainer::Ptr &list, size_t i) {
        return list->trackWithIdentifier("v0")->childNode(i);
    }
    ZUVProjectPlay::Ptr graphic(const ZUVProjectContainer::Ptr &list, const char *track, const char *name,
                                const char *start, uint32_t length) {
        return graphicAt(list->trackWithIdentifier(track), name, start, length);
    }
    // The cast is unchecked, so the direct children of the project must be days, as SetUp makes
    // them.
    ZUVProjectDay::Ptr day(int index) { return std::static_pointer_cast<ZUVProjectDay>(project->childNode(size_t(index))); }
    static std::string start(const ZUVProjectNode::Ptr &n) { return n->startTime()->SMPTERepresentation(); }
    static std::string length(const ZUVProjectNode::Ptr &n) { return n->duration()->description(); }
    // Gathers the id of the node itself and, by recursion, those of its tracks and their clips.
    static void collectIds(const ZUVProjectNode::Ptr &n, std::set<std::string> &ids) {
        ids.insert(n->uid());
        for (const auto &c : n->childNodes()) collectIds(c, ids);
    }

    ZUVProject::Ptr project;
};

// The clips start at 10:00, 10:10 and 10:20. A cut at the second one leaves 600 seconds in the
// first half and 1200 in the new one. "Early" at 10:05 lies before the cut and stays, "Late" at
// 10:15 lies behind it and moves.
TEST_F(MergeSplit, SplittingAThirtyMinutePlaylistTenMinutesIn) {
    auto list = playlist("1.3.2030 10:00:00:00", {600, 600, 600});
    graphic(list, "g0", "Early", "1.3.2030 10:05:00:00", 60);
    graphic(list, "g0", "Late", "1.3.2030 10:15:00:00", 60);
    std::set<std::string> before;
    // Has to run before the split, since afterwards the list no longer holds the nodes of its
    // second half.
    collectIds(list, before);
    const auto at = video(list, 1);
    ASSERT_EQ(start(at), "1.3.2030 10:10:00:00");
    // Both pointers are optional: the first brings in the length of material to be inserted, the
    // second receives the reason for a refusal.
    ASSERT_TRUE(list->canSplitAtNode(at, nullptr, nullptr));

    const auto second = list->splitAtNode(at);
    ASSERT_TRUE(second);
    EXPECT_EQ(length(list), "00:10:00:00");
    EXPECT_EQ(names(list->trackWithIdentifier("v0")), "Show1");
    EXPECT_EQ(names(list->trackWithIdentifier("g0")), "Early");
    EXPECT_FALSE(list->flags() & ZUVProjectNodeFlagReleasing);

    EXPECT_EQ(second->name(), "Show (Split)");
    EXPECT_EQ(start(second), "1.3.2030 10:10:00:00");
    EXPECT_EQ(length(second), "00:20:00:00");
    EXPECT_TRUE(second->flags() & ZUVProjectNodeFlagChained);
    EXPECT_EQ(second->attributeForKey(zuvNodeContainerTypeKey)->indexValue(), 1u);
    EXPECT_EQ(names(second->trackWithIdentifier("v0")), "Show2 Show3");
    EXPECT_EQ(start(video(second, 0)), "1.3.2030 10:10:00:00");
    EXPECT_EQ(start(video(second, 1)), "1.3.2030 10:20:00:00");
    EXPECT_EQ(names(second->trackWithIdentifier("g0")), "Late");
    // The graphic changes playlists but keeps its absolute time on air.
    EXPECT_EQ(start(second->trackWithIdentifier("g0")->childNode(0)), "1.3.2030 10:15:00:00");
    // Right after the first half, with ids of its own throughout.
    EXPECT_EQ(list->nextNode(), second);
    std::set<std::string> after;
    collectIds(second, after);
    // The ids gathered before the split include those of Show2, Show3 and "Late", so this also
    // proves that clips in the second half do not keep their former ids.
    for (const std::string &id : after) EXPECT_EQ(before.count(id), 0u) << id;
}

// 900 seconds from 23:50:00 end at 00:05:00 on the following day, so the second half starts on
// 2.3.2030 and has to hang below day(1).
TEST_F(MergeSplit, ASplitPastMidnightGoesToTheNextDay) {
    auto list = playlist("1.3.2030 23:50:00:00", {900, 300});
    // A playlist already waiting at 06:00 shows that the new half is placed by its start time, in
    // front of it, and not merely appended to the day.
    auto tomorrow = project->containerAtTime(*at("2.3.2030 06:00:00:00"), *seconds(60), std::nullopt);
    day(1)->insertChildNode(tomorrow, nullptr, false);
    const auto second = list->splitAtNode(video(list, 1));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->parentNode(), day(1));
    EXPECT_EQ(second->nextNode(), tomorrow);
    EXPECT_EQ(start(second), "2.3.2030 00:05:00:00");
    EXPECT_EQ(start(video(second, 0)), "2.3.2030 00:05:00:00");
}

// Each obstacle is set up on the same playlist and taken away again before the next one, so that a
// refusal can be put down to one cause. The lock comes last and stays.
TEST_F(MergeSplit, RefusedSplitsAndMerges) {
    auto list = playlist("1.3.2030 10:00:00:00", {600, 600, 600});
    const auto first = video(list, 0), middle = video(list, 1);
    // The list ends at 10:30:00 and this one starts at 10:31:00, which leaves the gap of 60
    // seconds that the length checks below run into.
    auto next = project->containerAtTime(*at("1.3.2030 10:31:00:00"), *seconds(60), std::nullopt);
    day(0)->insertChildNode(next, nullptr, false);
    std::string message;

    EXPECT_FALSE(list->canSplitAtNode(first, nullptr, &message));
    EXPECT_EQ(message, "You must split a playlist between two video clips, not at the beginning or end of a playlist.");
    EXPECT_FALSE(list->canSplitAtNode(nullptr, nullptr, &message));

    // The named variables own the timecodes while raw pointers to them are passed. 120 seconds
    // exceed the gap, 60 seconds fill it exactly and are still accepted.
    const TC::Ptr tooMuch = seconds(120), fits = seconds(60);
    EXPECT_FALSE(list->canSplitAtNode(middle, tooMuch.get(), &message));
    EXPECT_EQ(message, "Cannot split playlist because there is only a gap of 00:01:00:00 available, and you inserted a "
                       "total of 00:02:00:00.");
    EXPECT_TRUE(list->canSplitAtNode(middle, fits.get(), &message));

    // On air from 10:09:00 to 10:11:00, thus across the start of the middle clip at 10:10:00. It
    // blocks splitting and merging alike.
    const auto straddling = graphic(list, "g0", "Ticker", "1.3.2030 10:09:00:00", 120);
    EXPECT_FALSE(list->canSplitAtNode(middle, nullptr, &message));
    EXPECT_EQ(message, "Cannot split playlist because there is a graphic clip called \"Ticker\" on air at the requested "
                       "split time.");
    EXPECT_FALSE(list->canMergeAtNode(middle, &message));
    EXPECT_EQ(message, "Cannot merge playlist because there is a graphic clip called \"Ticker\" on air at the requested "
                       "merge time.");
    // Removed so that the next check depends on "Sharp" alone.
    list->trackWithIdentifier("g0")->removeChild(straddling);
    // A graphic starting exactly at the clip is no conflict.
    graphic(list, "g0", "Sharp", "1.3.2030 10:10:00:00", 120);
    EXPECT_TRUE(list->canMergeAtNode(middle, &message));

    middle->setAttribute(A::integerAttribute(2, 0), zuvNodePlayStatusKey);
    EXPECT_FALSE(list->canSplitAtNode(middle, nullptr, &message));
    EXPECT_EQ(message, "You cannot split here because the clip has been pre-rolled for playout, or has already been "
                       "played out.");
    EXPECT_FALSE(list->canMergeAtNode(middle, &message));
    EXPECT_EQ(message, "You cannot merge here because the clip has been pre-rolled for playout, or has already been "
                       "played out.");
    // With the status still set, the looped playlist below could be refused for the wrong reason.
    middle->removeAttributeForKey(zuvNodePlayStatusKey);

    list->attributeForKey(zuvNodeContainerLoopKey)->setIntegerValue(2);
    EXPECT_FALSE(list->canSplitAtNode(middle, nullptr, &message));
    EXPECT_EQ(message, "You cannot split a looped playlist.");
    list->attributeForKey(zuvNodeContainerLoopKey)->setIntegerValue(1);

    list->setFlags(list->flags() | ZUVProjectNodeFlagLocked);
    EXPECT_FALSE(list->canSplitAtNode(middle, nullptr, &message));
    EXPECT_EQ(message, "You cannot split a locked playlist.");
    EXPECT_FALSE(list->canMergeAtNode(middle, &message));
    EXPECT_EQ(message, "You cannot merge here because the playlist is locked.");
    // Asking whether a split or merge is possible has left the clips as they were.
    EXPECT_EQ(names(list->trackWithIdentifier("v0")), "Show1 Show2 Show3");
}

// The merged clip lasts 300 seconds and goes in at 10:10:00, so whatever started there or later
// moves back by five minutes: "After" from 10:12 to 10:17, "Cue" from 10:15 to 10:20. "Before" at
// 10:02 stays put.
TEST_F(MergeSplit, MergingAtAClipMakesRoomAndKeepsGraphicOffsets) {
    auto list = playlist("1.3.2030 10:00:00:00", {600, 600});
    graphic(list, "g0", "After", "1.3.2030 10:12:00:00", 30);
    graphic(list, "e0", "Cue", "1.3.2030 10:15:00:00", 1);
    graphic(list, "g0", "Before", "1.3.2030 10:02:00:00", 30);
    auto other = playlist("1.3.2030 20:00:00:00", {300}, "Extra");
    graphic(other, "g0", "Extra logo", "1.3.2030 20:01:00:00", 30);

    std::vector<ZUVProjectNode::Ptr> inserted;
    // The id names the clip in front of which the material is inserted. The track identifier
    // limits which of the new nodes are handed back.
    list->mergeContainer(*other, video(list, 1)->uid(), &inserted, std::string("v0"));
    EXPECT_EQ(names(list->trackWithIdentifier("v0")), "Show1 Extra1 Show2");
    ASSERT_EQ(inserted.size(), 1u);
    // The reported node is the one now in the target list, not its counterpart in the source,
    // which still holds its own.
    EXPECT_EQ(inserted[0], video(list, 1));
    EXPECT_EQ(start(video(list, 1)), "1.3.2030 10:10:00:00");
    EXPECT_EQ(start(video(list, 2)), "1.3.2030 10:15:00:00");
    const auto g = list->trackWithIdentifier("g0");
    // Looks graphics up by name, so the test does not depend on their order in the track. A name
    // that is not found gives a null pointer.
    const auto find = [](const ZUVProjectNode::Ptr &track, const char *name) {
        for (const auto &c : track->childNodes())
            if (c->name() == name) return c;
        return ZUVProjectNode::Ptr();
    };
    EXPECT_EQ(start(find(g, "After")), "1.3.2030 10:17:00:00");
    EXPECT_EQ(start(find(g, "Before")), "1.3.2030 10:02:00:00");
    // It sat 60 seconds after the start of its own playlist, and so it lands 60 seconds after the
    // insertion point.
    EXPECT_EQ(start(find(g, "Extra logo")), "1.3.2030 10:11:00:00");
    EXPECT_EQ(start(find(list->trackWithIdentifier("e0"), "Cue")), "1.3.2030 10:20:00:00");
    // The source playlist is left as it was.
    EXPECT_EQ(names(other->trackWithIdentifier("v0")), "Extra1");
}

TEST_F(MergeSplit, MergingWithoutAClipAppendsBehindTheLastClip) {
    auto list = playlist("1.3.2030 10:00:00:00", {600});
    // With automatic duration on, the list grows with its content: 600 + 300 + 300 seconds make
    // the 00:20:00:00 checked at the end.
    list->attributeForKey(zuvNodeContainerAutoDurationKey)->setBoolValue(true);
    auto other = playlist("1.3.2030 20:00:00:00", {300, 300}, "Extra");
    graphic(other, "g0", "Extra logo", "1.3.2030 20:01:00:00", 30);
    std::vector<ZUVProjectNode::Ptr> inserted;
    list->mergeContainer(*other, std::string(), &inserted, std::string("g0")); // an empty id, as a reply may carry
    EXPECT_EQ(names(list->trackWithIdentifier("v0")), "Show1 Extra1 Extra2");
    EXPECT_EQ(start(video(list, 2)), "1.3.2030 10:15:00:00");
    ASSERT_EQ(inserted.size(), 1u); // only the track asked for is collected
    EXPECT_EQ(inserted[0]->name(), "Extra logo");
    // The material is appended at 10:10:00, where Show1 ends, and the logo keeps its offset of one
    // minute.
    EXPECT_EQ(start(inserted[0]), "1.3.2030 10:11:00:00");
    EXPECT_EQ(length(list), "00:20:00:00");
}

} // namespace
