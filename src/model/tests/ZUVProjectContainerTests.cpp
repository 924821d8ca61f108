/*
 * Checks the rules that keep playlists in a project's days from overlapping when they are
 * inserted, moved, lengthened, looped, chained or refreshed. The fixture builds a project with
 * three tracks and two consecutive days; list() makes a playlist and day() gives the day to insert
 * it into. Changes mostly go through the requestSet methods, which answer false when a rule
 * refuses them, while some tests write to attributes or use the base class insertion directly to
 * set up a state those rules would not allow. The outcome is read back from start and end times,
 * durations and flags.
 */
#include "model/tests/ModelTestSupport.h"

#include "model/ZUVProject.h"
#include "model/ZUVProjectDay.h"

#include <gtest/gtest.h>

namespace {

using namespace modeltest;

class ProjectContainer : public ::testing::Test {
  protected:
    void SetUp() override {
        TC::fps25();
        project = ZUVProject::create();
        // Set before any playlist is made, because containerAtTime builds the tracks of a playlist
        // from these identifiers.
        project->setTrackIdentifiers({"v0", "g0", "e0"});
        // Dates are day.month.year, so these are two neighbouring days in March, and a playlist
        // can run over midnight from day(0) into day(1).
        for (const char *date : {"1.3.2030 00:00:00:00", "2.3.2030 00:00:00:00"})
            project->insertChildNode(ZUVProjectDay::dayForDate(*at(date)));
    }
    // The playlist is not yet in any day. Rules about neighbours take effect once the test inserts
    // it, and a test that skips this works on a playlist without a parent.
    ZUVProjectContainer::Ptr list(const char *start, uint32_t lengthSeconds) {
        return project->containerAtTime(*at(start), *seconds(lengthSeconds), std::nullopt);
    }
    // The cast is unchecked: it relies on the project's direct children being days, and on an
    // index of 0 or 1, as SetUp adds two.
    ZUVProjectDay::Ptr day(int index) { return std::static_pointer_cast<ZUVProjectDay>(project->childNode(size_t(index))); }
    static ZUVProjectAttribute::Ptr key(const ZUVProjectNode::Ptr &n, const char *k) { return n->attributeForKey(k); }
    static std::string start(const ZUVProjectNode::Ptr &n) { return n->startTime()->SMPTERepresentation(); }

    ZUVProject::Ptr project;
};

TEST_F(ProjectContainer, TheFactoryGivesTracksAndAttributes) {
    auto l = list("1.3.2030 10:00:00:00", 600);
    // One question mark for each of the three tracks, which have no name of their own.
    EXPECT_EQ(names(l), "? ? ?");
    EXPECT_EQ(l->trackWithIdentifier("g0")->classType(), ZUVProjectNodeClassGraphicTrack);
    EXPECT_EQ(l->name(), "New Playlist");
    EXPECT_EQ(key(l, zuvNodeContainerLoopKey)->integerValue(), 1);
    EXPECT_TRUE(key(l, zuvNodeContainerAutoDurationKey)->flags() & ZUVProjectAttributeFlagReadOnly);
    // Absent with the default output flags; the last test of this fixture sets other flags and
    // then finds it.
    EXPECT_EQ(key(l, zuvNodeAllowResyncKey), nullptr);
    EXPECT_EQ(start(l), "1.3.2030 10:00:00:00");
}

TEST_F(ProjectContainer, PassCountsStayWithinADayAndTheGap) {
    auto l = list("1.3.2030 10:00:00:00", 3600);
    day(0)->insertChildNode(l, nullptr, false);
    const auto loop = key(l, zuvNodeContainerLoopKey);
    // Zero passes are refused, so 1 is the smallest count.
    EXPECT_FALSE(l->requestSetAttributeWithInteger(loop, 0));
    EXPECT_FALSE(l->requestSetAttributeWithInteger(loop, 25)); // 24 one-hour passes fit in a day
    EXPECT_TRUE(l->requestSetAttributeWithInteger(loop, 3));
    // The end covers all passes: 10:00 plus three times one hour.
    EXPECT_EQ(l->endTime()->SMPTERepresentation(), "1.3.2030 13:00:00:00");
    auto next = list("1.3.2030 14:00:00:00", 600);
    day(0)->insertChildNode(next, nullptr, false);
    EXPECT_FALSE(l->requestSetAttributeWithInteger(loop, 5)); // would run into the next playlist
    // Four passes end at exactly 14:00, where the next playlist begins. Touching is allowed; a
    // fifth pass would reach 15:00.
    EXPECT_TRUE(l->requestSetAttributeWithInteger(loop, 4));
    // Lowering it so that the playlist would have ended in the past is refused.
    auto past = list("1.3.2000 10:00:00:00", 60);
    past->requestSetAttributeWithInteger(key(past, zuvNodeContainerLoopKey), 3);
    // Two passes of one minute would have ended at 10:02 on a day long gone, so the count may not
    // go down to that.
    EXPECT_FALSE(past->requestSetAttributeWithInteger(key(past, zuvNodeContainerLoopKey), 2));
}

TEST_F(ProjectContainer, LengtheningStopsAtTheGap) {
    auto first = list("1.3.2030 10:00:00:00", 600), second = list("1.3.2030 10:20:00:00", 600);
    day(0)->insertChildNode(first, nullptr, false);
    day(0)->insertChildNode(second, nullptr, false);
    const auto duration = key(first, zuvNodeDurationKey);
    // A request that is too long succeeds in part: 25 minutes are cut to 20, which ends at 10:20
    // where the second playlist starts.
    EXPECT_TRUE(first->requestSetAttributeWithObject(duration, seconds(1500))); // 15 min more than the 10 min gap
    EXPECT_EQ(first->duration()->description(), "00:20:00:00");
    // With the gap used up, 21 minutes cannot add anything, so the answer is now false and the
    // length stays the same.
    EXPECT_FALSE(first->requestSetAttributeWithObject(duration, seconds(1260)));
    EXPECT_EQ(first->duration()->description(), "00:20:00:00");
    EXPECT_TRUE(first->requestSetAttributeWithObject(duration, seconds(300)));
    // Nothing after: any length.
    EXPECT_TRUE(second->requestSetAttributeWithObject(key(second, zuvNodeDurationKey), seconds(7200)));
    EXPECT_EQ(second->duration()->description(), "02:00:00:00");
}

TEST_F(ProjectContainer, DayInsertionRefusesOverlapsAndCutsOverruns) {
    auto first = list("1.3.2030 10:00:00:00", 3600), third = list("1.3.2030 12:00:00:00", 600);
    day(0)->insertChildNode(first, nullptr, false);
    day(0)->insertChildNode(third, nullptr, false);
    auto inside = list("1.3.2030 10:30:00:00", 600);
    // It starts at 10:30 while the first playlist runs until 11:00. Such a start is refused
    // outright, and the playlist is left without a parent.
    EXPECT_EQ(day(0)->insertChildNode(inside, third, false), nullptr);
    EXPECT_EQ(inside->parent(), nullptr);
    auto overrun = list("1.3.2030 11:30:00:00", 3600);
    // Two passes of an hour from 11:30 would end at 13:30, across the playlist at 12:00.
    overrun->setAttribute(A::integerAttribute(2, 0), zuvNodeContainerLoopKey);
    EXPECT_EQ(day(0)->insertChildNode(overrun, third, false), overrun);
    // The start is free, so the playlist is accepted but cut to the 30 minutes before noon and
    // reduced to a single pass.
    EXPECT_EQ(overrun->duration()->description(), "00:30:00:00");
    EXPECT_EQ(key(overrun, zuvNodeContainerLoopKey)->integerValue(), 1);
    EXPECT_EQ(names(day(0)), "New Playlist New Playlist New Playlist");
}

TEST_F(ProjectContainer, StartsMoveEarlierIntoSinglePassPlaylistsOnly) {
    auto first = list("1.3.2030 10:00:00:00", 3600), second = list("1.3.2030 11:00:00:00", 600);
    day(0)->insertChildNode(first, nullptr, false);
    day(0)->insertChildNode(second, nullptr, false);
    const auto secondStart = key(second, zuvNodeStartKey);
    EXPECT_TRUE(second->requestSetAttributeWithObject(secondStart, at("1.3.2030 10:50:00:00")));
    // Moving the second playlist ten minutes earlier takes those ten minutes from the end of the
    // first.
    EXPECT_EQ(first->endTime()->SMPTERepresentation(), "1.3.2030 10:50:00:00");
    // 09:00 lies before the first playlist even starts, so shortening it could not make room.
    EXPECT_FALSE(second->requestSetAttributeWithObject(secondStart, at("1.3.2030 09:00:00:00")));
    first->requestSetAttributeWithInteger(key(first, zuvNodeContainerLoopKey), 1);
    // Written straight to the attribute, because a request for two passes of 50 minutes would run
    // into the playlist at 10:50 and be refused.
    key(first, zuvNodeContainerLoopKey)->setIntegerValue(2); // looping: no shortening
    EXPECT_FALSE(second->requestSetAttributeWithObject(secondStart, at("1.3.2030 10:40:00:00")));
}

TEST_F(ProjectContainer, ChainingAndLocking) {
    auto first = list("1.3.2030 10:00:00:00", 600), second = list("1.3.2030 11:00:00:00", 600);
    day(0)->insertChildNode(first, nullptr, false);
    day(0)->insertChildNode(second, nullptr, false);
    // Type 1 ties the start to the end of the playlist before, so it jumps from 11:00 to 10:10 and
    // can no longer be edited.
    EXPECT_TRUE(second->requestSetAttributeWithInteger(key(second, zuvNodeContainerTypeKey), 1));
    EXPECT_EQ(start(second), "1.3.2030 10:10:00:00");
    EXPECT_TRUE(key(second, zuvNodeStartKey)->flags() & ZUVProjectAttributeFlagReadOnly);
    // No gap is left between the two, yet lengthening succeeds: a chained follower is pushed along
    // instead of acting as the limit that a timed one would be.
    EXPECT_TRUE(first->requestSetAttributeWithObject(key(first, zuvNodeDurationKey), seconds(1200)));
    EXPECT_EQ(start(second), "1.3.2030 10:20:00:00"); // follows across the day's chain repair
    EXPECT_TRUE(second->requestSetAttributeWithInteger(key(second, zuvNodeContainerTypeKey), 0));
    EXPECT_EQ(start(second), "1.3.2030 10:20:00:00"); // timed again, same start
    // Locked: everything refused but unlocking.
    EXPECT_TRUE(second->requestSetAttributeWithBOOL(key(second, zuvNodeContainerLockedKey), true));
    EXPECT_TRUE(second->isLocked());
    EXPECT_FALSE(second->requestSetAttributeWithObject(key(second, zuvNodeNameKey), std::string("x")));
    EXPECT_TRUE(second->requestSetAttributeWithBOOL(key(second, zuvNodeContainerLockedKey), false));
    EXPECT_FALSE(second->isLocked());
}

TEST_F(ProjectContainer, AutoDurationAndInfiniteClips) {
    auto l = list("1.3.2030 10:00:00:00", 600);
    day(0)->insertChildNode(l, nullptr, false);
    auto video = l->trackWithIdentifier("v0");
    video->insertChildNode(clip("a", 30), nullptr, true);
    // The factory marks this attribute read-only, so the flag is cleared before the request is
    // tried.
    key(l, zuvNodeContainerAutoDurationKey)->setFlags(0);
    EXPECT_TRUE(l->requestSetAttributeWithBOOL(key(l, zuvNodeContainerAutoDurationKey), true));
    // The length now comes from the 30-second clip, replacing the 600 seconds given at creation,
    // and direct changes to it are refused.
    EXPECT_EQ(l->duration()->description(), "00:00:30:00");
    EXPECT_TRUE(key(l, zuvNodeDurationKey)->flags() & ZUVProjectAttributeFlagReadOnly);
    EXPECT_FALSE(l->requestSetAttributeWithAttribute(key(l, zuvNodeDurationKey), *A::timecodeAttribute(seconds(5), 0)));
    bool under = false;
    // Playlist and clips are equally long, so there is no gap to report in either direction.
    EXPECT_EQ(l->gapIsUnder(&under), nullptr);
    auto infinite = clip("live", 10, ZUVProjectResourceLiveInput);
    // Set before insertion, so that the playlist already sees an endless clip when it takes it in.
    infinite->setAttribute(A::boolAttribute(true, 0), zuvNodeInfiniteLengthKey);
    video->insertChildNode(infinite, nullptr, true);
    EXPECT_TRUE(l->checkInfinteDuration());
    // Passes have no meaning when one of them does not end, so the count is locked.
    EXPECT_TRUE(key(l, zuvNodeContainerLoopKey)->flags() & ZUVProjectAttributeFlagReadOnly);
}

TEST_F(ProjectContainer, MovingPastMidnightChangesTheDay) {
    auto l = list("1.3.2030 23:00:00:00", 600);
    day(0)->insertChildNode(l, nullptr, false);
    l->setStartTime(at("2.3.2030 01:00:00:00"));
    // Setting the start is enough to move the playlist under the other day; no separate removal or
    // insertion is needed.
    EXPECT_EQ(l->parent(), day(1).get());
    EXPECT_EQ(day(0)->childNodeCount(), 0u);
    // The playlist of the day before running past midnight is the one playing.
    auto late = list("1.3.2030 23:30:00:00", 5400), early = list("2.3.2030 01:30:00:00", 600);
    day(0)->insertChildNode(late, nullptr, false);
    day(1)->insertChildNode(early, nullptr, false);
    EXPECT_EQ(project->containerNodeAtTime(*at("2.3.2030 00:10:00:00")), late);
    EXPECT_EQ(project->containerNodeAtTime(*at("2.3.2030 01:35:00:00")), early);
    // The next node is looked for across the day boundary: it is the moved playlist at 01:00, not
    // the one at 01:30.
    EXPECT_EQ(late->absoluteNextNode(), day(1)->firstChildNode());
    EXPECT_EQ(day(1)->validateOverlap(), nullptr);
}

TEST_F(ProjectContainer, ValidateOverlapTrimsThePreviousDay) {
    auto late = list("1.3.2030 23:30:00:00", 3600), early = list("2.3.2030 00:10:00:00", 600);
    day(0)->insertChildNode(late, nullptr, false);
    // The ordinary day insertion would apply its own checks, so the base class version is called
    // to leave the overlap in place.
    day(1)->ZUVProjectNode::insertChildNode(early); // loaded without the insertion rules
    // Asked of the later day, it returns the playlist of the day before that it had to cut: 23:30
    // to 00:10 leaves 40 minutes.
    EXPECT_EQ(day(1)->validateOverlap(), late);
    EXPECT_EQ(late->duration()->description(), "00:40:00:00");
}

TEST_F(ProjectContainer, RefreshFromTheServerReconcilesTheCopy) {
    auto first = list("1.3.2030 10:00:00:00", 600), second = list("1.3.2030 10:20:00:00", 600);
    day(0)->insertChildNode(first, nullptr, false);
    day(0)->insertChildNode(second, nullptr, false);
    auto incoming = first->copy();
    // Changes the copy's own timecodes, so the two nodes now differ in length and start.
    incoming->duration()->takeValues(*seconds(900));
    incoming->startTime()->takeValues(*at("1.3.2030 09:00:00:00"));
    const std::string refresh = "refresh";
    first->prepareStartTimeFromNode(incoming, &refresh);
    // The two values go in opposite directions: the playlist takes the copy's length of 15
    // minutes, while the copy's start of 09:00 is set back to the playlist's 10:00.
    EXPECT_EQ(first->duration()->description(), "00:15:00:00");
    EXPECT_EQ(incoming->duration()->description(), "00:15:00:00");
    EXPECT_EQ(start(incoming), "1.3.2030 10:00:00:00");
    // A copy that runs longer than the gap pushes the next playlist back.
    auto longer = first->copy();
    longer->duration()->takeValues(*seconds(1500));
    first->prepareStartTimeFromNode(longer, nullptr);
    // 10:00 plus 25 minutes is 10:25, past the second start of 10:20. Here the neighbour gives
    // way, whereas a duration request would have been cut to fit.
    EXPECT_EQ(start(second), "1.3.2030 10:25:00:00");
}

TEST_F(ProjectContainer, GapUnderOrOverTheClips) {
    // Has to come before list(), since the resync attribute is put in when the playlist is
    // created.
    project->setOutputFlags("0000000100");
    auto l = list("1.3.2030 10:00:00:00", 60);
    EXPECT_TRUE(key(l, zuvNodeAllowResyncKey)->boolValue());
    bool under = false;
    // The length of the gap has no sign; the direction is given through the bool. An empty
    // playlist of one minute is a full minute under.
    EXPECT_EQ(l->gapIsUnder(&under)->description(), "00:01:00:00");
    EXPECT_TRUE(under);
    l->trackWithIdentifier("v0")->insertChildNode(clip("a", 90), nullptr, true);
    // A 90-second clip in a 60-second playlist runs over by 30 seconds, so the flag turns false.
    EXPECT_EQ(l->gapIsUnder(&under)->description(), "00:00:30:00");
    EXPECT_FALSE(under);
}

} // namespace
