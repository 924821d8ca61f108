// The schedule query: playlists of a window, gap tiling, loop copies, per-track selection.
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectPlay.h"
#include "server/ZUVProjectQuery.h"
#include "model/ZUVProjectTrack.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using TC = ZUVProjectTimecode;

// Names one endless track by its identifier. The query receives only a pointer to it, so a test
// declares it before the query and it outlives the query.
struct InfiniteTracks : ZUVProjectQueryDelegate {
    bool isTrackInfinite(const std::string &identifier) override { return identifier == infinite; }
    std::string infinite;
};

// Each test gets a new folder and project, so nothing carries over. The day exists in memory
// before a test adds its playlists, and all times fall on 1.1.2015.
class ProjectQuery : public ::testing::Test {
  protected:
    void SetUp() override {
        // The frame rate comes first because minutes() has 25 frames a second built in; at another
        // rate its lengths would no longer match the parsed times.
        TC::fps25();
        project = ZUVProjectServer::initWithPath(folder.path());
        project->setTrackIdentifiers({"v0", "g0"});
        day = project->dayNodeForDate(TC::withString("1.1.2015 00:00:00:00"), true);
    }
    static TC at(const std::string &time) { return TC::withString("1.1.2015 " + time); }
    // The cast drops any part of a frame, and the count must not be negative. Ten minutes give 10
    // * 60 * 25 = 15000 frames.
    static TC::Ptr minutes(double count) { return TC::timecodeWithFrames(uint32_t(count * 60 * 25)); }
    // A playlist with tracks v0 and g0, not yet in a day.
    static ZUVProjectContainer::Ptr list(const std::string &start, double length) {
        auto container = ZUVProjectContainer::create();
        container->startTime()->takeValues(at(start));
        container->duration()->takeValues(*minutes(length));
        container->insertChildNode(ZUVProjectVideoTrack::create("v0"));
        container->insertChildNode(ZUVProjectGraphicTrack::create("g0"));
        return container;
    }
    // Puts the playlist into the day, where the query finds it. A gap playlist comes straight from
    // list() instead, since it must not be part of the schedule.
    ZUVProjectContainer::Ptr scheduled(const std::string &start, double length) {
        auto container = list(start, length);
        day->insertChildNode(container, nullptr, false);
        return container;
    }
    // The start is a time of the day, not an offset into the playlist. The track must be one that
    // list() made, because the lookup's result is used unchecked.
    static ZUVProjectPlay::Ptr clip(const ZUVProjectContainer::Ptr &container, const char *track,
                                    const std::string &start, double length) {
        auto play = ZUVProjectPlay::create();
        play->setResource("clip.mov", ZUVProjectResourceMovie);
        play->startTime()->takeValues(at(start));
        play->duration()->takeValues(*minutes(length));
        container->trackWithIdentifier(track)->insertChildNode(play, nullptr, false);
        return play;
    }
    // The nodes the results give the track.
    static std::vector<zuv::XMLNodePtr> written(const ZUVProjectQuery &query, const std::string &track) {
        // A track that is absent and a track without nodes both end as an empty vector, so a check
        // for emptiness does not tell them apart.
        for (const auto &element : query.results()->elementsForName("track"))
            if (*element->attribute("id") == track) return element->children();
        return {};
    }
    // Turns the written element back into a node, so that a test sees the length in the results
    // and not the one in the schedule.
    static TC::Ptr durationOf(const zuv::XMLNodePtr &element) {
        auto node = ZUVProjectNode::nodeFromXML(*element);
        return node ? node->duration() : nullptr;
    }
    zuv::test::TempFolder folder;
    ZUVProjectServer::Ptr project;
    ZUVProjectNode::Ptr day;
};

// The hole from 10:10 to 10:35 is 25 minutes, which a 10 minute gap playlist fills as 10 + 10 + 5.
// After b the copy runs from 10:45 to 10:55, past the window's end at 10:50.
TEST_F(ProjectQuery, AHoleIsTiledWithGapCopiesTheLastCut) {
    auto a = scheduled("10:00:00:00", 10), b = scheduled("10:35:00:00", 10);
    auto gap = list("00:00:00:00", 10);
    ZUVProjectQuery query(project, at("10:00:00:00"), at("10:50:00:00"), gap, 0);
    query.performQuery();
    const auto &containers = query.containers();
    ASSERT_EQ(containers.size(), 6u); // a, three gap copies, b, one copy after b
    EXPECT_EQ(containers[0], a);
    EXPECT_EQ(containers[4], b);
    // Seeded with the ids already in use, the gap playlist's own among them, so an insert fails if
    // a copy kept the id of its source.
    std::set<std::string> ids{a->uid(), b->uid(), gap->uid()};
    const char *starts[] = {"10:10:00:00", "10:20:00:00", "10:30:00:00"};
    const double lengths[] = {10, 10, 5};
    for (int i = 0; i < 3; ++i) {
        const auto &copy = containers[1 + i];
        EXPECT_EQ(copy->startTime()->ticks(), at(starts[i]).ticks());
        EXPECT_EQ(copy->duration()->ticks(), minutes(lengths[i])->ticks());
        EXPECT_TRUE(ids.insert(copy->uid()).second) << "each copy has its own id";
        EXPECT_TRUE(ids.insert(copy->childNode(0)->uid()).second) << "and so have its tracks";
    }
    EXPECT_EQ(containers[5]->startTime()->ticks(), at("10:45:00:00").ticks());
    EXPECT_EQ(containers[5]->duration()->ticks(), minutes(10)->ticks()) << "the tail is not cut";
}

TEST_F(ProjectQuery, WithoutAGapPlaylistTheTracksStartWithTheNextPlaylist) {
    auto a = scheduled("10:30:00:00", 10);
    clip(a, "v0", "10:30:00:00", 5);
    ZUVProjectQuery query(project, at("10:00:00:00"), at("11:00:00:00"), nullptr, 0);
    query.performQuery();
    ASSERT_EQ(query.containerCount(), 1u);
    // This compares pointers: a playlist that needs no copy is handed out as the schedule's own
    // node.
    EXPECT_EQ(query.firstNodeOnTrack("v0"), a->trackWithIdentifier("v0")->firstChildNode());
    EXPECT_EQ(written(query, "v0").size(), 1u);
    EXPECT_TRUE(written(query, "g0").empty());
}

// Loop values 0 and 1 both mean a single run. A value of 4 gives the playlist and three copies,
// which end at 12:20, inside the window. The cases share one day, so it is emptied before each.
TEST_F(ProjectQuery, LoopedPlaylistsAreUnrolled) {
    struct Case { int loop; size_t count; };
    for (const Case &k : {Case{0, 1}, Case{1, 1}, Case{4, 4}}) {
        SCOPED_TRACE(k.loop);
        while (auto child = day->firstChildNode()) day->removeChild(child);
        auto looped = scheduled("12:00:00:00", 5);
        looped->setAttribute(ZUVProjectAttribute::integerAttribute(k.loop, 0), zuvNodeContainerLoopKey);
        clip(looped, "v0", "12:00:00:00", 5);
        ZUVProjectQuery query(project, at("12:00:00:00"), at("12:30:00:00"), nullptr, 0);
        query.performQuery();
        ASSERT_EQ(query.containerCount(), k.count);
        for (size_t i = 1; i < k.count; ++i) {
            const auto &copy = query.containers()[i];
            // The suffix counts down while the start times go up: with a loop of 4 the copies at
            // 12:05, 12:10 and 12:15 end in 4, 3 and 2.
            EXPECT_EQ(copy->uid(), looped->uid() + std::to_string(k.loop + 1 - int(i)));
            TC start = at("12:00:00:00");
            start.addMinutes(uint32_t(5 * i));
            EXPECT_EQ(copy->startTime()->ticks(), start.ticks());
            const auto copied = std::static_pointer_cast<ZUVProjectContainer>(copy)->trackWithIdentifier("v0")->firstChildNode();
            // Flag 0x40 marks the clip inside a copy, and the clip's start has moved along with
            // its playlist.
            EXPECT_EQ(copied->flags() & 0x40, 0x40u);
            EXPECT_EQ(copied->startTime()->ticks(), copy->startTime()->ticks());
        }
        EXPECT_EQ(looped->trackWithIdentifier("v0")->firstChildNode()->flags() & 0x40, 0u) << "the schedule is not changed";
    }
}

// The window closes at 14:07, inside the second clip. That clip is written whole and ends the
// selection, so the one at 14:10 stays out.
TEST_F(ProjectQuery, TheClipPastTheWindowIsIncludedAndTheNextIsNot) {
    auto a = scheduled("14:00:00:00", 30);
    clip(a, "v0", "14:00:00:00", 5);
    auto second = clip(a, "v0", "14:05:00:00", 5);
    clip(a, "v0", "14:10:00:00", 5);
    ZUVProjectQuery query(project, at("14:00:00:00"), at("14:07:00:00"), nullptr, 0);
    query.performQuery();
    EXPECT_EQ(written(query, "v0").size(), 2u);
    // A copy by value, so that the tick does not move the schedule's own end time. The expected
    // reach is one tick past 14:10.
    TC expected = *second->endTime();
    expected.tick();
    EXPECT_EQ(query.latestTimecodeInQuery().ticks(), expected.ticks());
}

// Both clips run from 15:05 to 15:15 in a playlist that ends at 15:10. The video clip is written
// with 5 minutes, while the endless graphic track keeps its 10.
TEST_F(ProjectQuery, ClipsAreCutAtTheirPlaylistsEndUnlessTheTrackIsInfinite) {
    auto a = scheduled("15:00:00:00", 10);
    auto longClip = clip(a, "v0", "15:05:00:00", 10);
    clip(a, "g0", "15:05:00:00", 10);
    InfiniteTracks delegate;
    delegate.infinite = "g0";
    ZUVProjectQuery query(project, at("15:00:00:00"), at("16:00:00:00"), nullptr, 0);
    query.setDelegate(&delegate);
    query.performQuery();
    ASSERT_EQ(written(query, "v0").size(), 1u);
    EXPECT_EQ(durationOf(written(query, "v0")[0])->ticks(), minutes(5)->ticks());
    EXPECT_EQ(longClip->duration()->ticks(), minutes(10)->ticks()) << "the schedule is not changed";
    ASSERT_EQ(written(query, "g0").size(), 1u);
    EXPECT_EQ(durationOf(written(query, "g0")[0])->ticks(), minutes(10)->ticks());
}

TEST_F(ProjectQuery, TimingMarksOnVideoTracksUnderTimeModelOne) {
    auto a = scheduled("16:00:00:00", 10);
    clip(a, "v0", "16:00:00:00", 5);
    auto live = clip(a, "v0", "16:05:00:00", 5);
    live->setResource("live", ZUVProjectResourceLiveInput);
    live->setAttribute(ZUVProjectAttribute::boolAttribute(true, 0), zuvNodeInfiniteLengthKey);
    clip(a, "g0", "16:00:00:00", 5);
    a->setAttribute(ZUVProjectAttribute::boolAttribute(true, 0), zuvNodeAllowResyncKey);
    // Both rounds query the same schedule and differ only in the time model, so a mark found in
    // just one round comes from the model. Flag 0x200 on the live item is expected in both.
    for (uint32_t model : {0u, 1u}) {
        SCOPED_TRACE(model);
        ZUVProjectQuery query(project, at("16:00:00:00"), at("16:07:00:00"), nullptr, model);
        query.performQuery();
        const auto video = written(query, "v0");
        ASSERT_EQ(video.size(), 2u);
        EXPECT_EQ(video[0]->attribute("fixedTime") != nullptr, model == 1);
        EXPECT_EQ(video[1]->attribute("rollUnder") != nullptr, model == 1);
        EXPECT_EQ(ZUVProjectNode::nodeFromXML(*video[1])->flags() & 0x200, 0x200u);
        const auto graphic = written(query, "g0");
        ASSERT_EQ(graphic.size(), 1u);
        EXPECT_FALSE(graphic[0]->attribute("fixedTime"));
        // The live item of infinite length reaches a minute past its end.
        TC reach = *live->endTime();
        reach.addMinutes(1);
        EXPECT_EQ(query.latestTimecodeInQuery().ticks(), reach.ticks());
    }
}

// The alert is in no playlist and has no time set, yet it is written, and the clip scheduled on g0
// at 17:00 is left out.
TEST_F(ProjectQuery, DirectNodesAreTheTracksWholeSelection) {
    auto a = scheduled("17:00:00:00", 10);
    clip(a, "g0", "17:00:00:00", 5);
    auto alert = ZUVProjectPlay::create();
    ZUVProjectQuery query(project, at("17:00:00:00"), at("17:30:00:00"), nullptr, 0);
    query.setDirectNodes({alert}, "g0");
    query.performQuery();
    const auto graphic = written(query, "g0");
    ASSERT_EQ(graphic.size(), 1u);
    EXPECT_EQ(*graphic[0]->attribute("id"), alert->uid());
}

} // namespace
