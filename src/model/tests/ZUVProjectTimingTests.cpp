/*
 * Checks how start times, durations and clip edges react when nodes under one parent are changed,
 * moved, split or removed. Chained clips take their start from the end of the clip before them, so
 * a change to one clip runs on through its followers until a clip with a fixed time. Most tests
 * begin with the same four-clip layout and state their expectations as dated start times. Locks
 * and flags are tested along with this, since they decide whether a requested change is made at
 * all.
 */
#include "model/tests/ModelTestSupport.h"

#include "model/ZUVProjectEvent.h"

#include <gtest/gtest.h>

namespace {

using namespace modeltest;

class NodeTiming : public ::testing::Test {
  protected:
    void SetUp() override { TC::fps25(); }

    // Plays on a plain parent: A at 10:00 for 10 s, B and C chained, D timed at 11:00.
    void chain() {
        // The layout is A 10:00:00-10:00:10, B to 10:00:15, C to 10:00:20, then a gap until D at
        // 11:00:00. B and C are given no start; they get it through the chained flag on insertion.
        parent = ZUVProjectNode::create(ZUVProjectNodeTypeTrack);
        a = clip("A", 10, ZUVProjectResourceGap);
        a->startTime()->takeValues(*at("1.1.2024 10:00:00:00"));
        parent->insertChildNode(a, nullptr, false);
        // The loop goes through pointers to the members because it fills them in. B must be
        // inserted before C, as each chained clip starts where the one before it ends.
        for (auto *p : {&b, &c}) {
            *p = clip(p == &b ? "B" : "C", 5, ZUVProjectResourceGap);
            (*p)->setFlags(ZUVProjectNodeFlagChained);
            parent->insertChildNode(*p, nullptr, true);
        }
        d = clip("D", 5, ZUVProjectResourceGap);
        // D has no chained flag, so its time is fixed and changes further up do not push it.
        d->startTime()->takeValues(*at("1.1.2024 11:00:00:00"));
        parent->insertChildNode(d, nullptr, false);
    }
    static std::string start(const ZUVProjectNode::Ptr &n) { return n->startTime()->SMPTERepresentation(); }

    ZUVProjectNode::Ptr parent;
    ZUVProjectPlay::Ptr a, b, c, d;
};

TEST_F(NodeTiming, ChainedChildrenFollowDurationChangesAndRemovals) {
    chain();
    EXPECT_EQ(start(b), "1.1.2024 10:00:10:00");
    EXPECT_EQ(start(c), "1.1.2024 10:00:15:00");
    // Ten more seconds on A move B and C by ten seconds each; D stays at 11:00.
    EXPECT_TRUE(a->setDuration(seconds(20)));
    EXPECT_EQ(start(b), "1.1.2024 10:00:20:00");
    EXPECT_EQ(start(c), "1.1.2024 10:00:25:00");
    EXPECT_EQ(start(d), "1.1.2024 11:00:00:00");
    // The flag marks a chain repair in progress. Left set on the parent, it would claim that the
    // repair had never ended.
    EXPECT_EQ(parent->flags() & ZUVProjectNodeFlagRepairingChain, 0u);
    b->remove();
    EXPECT_EQ(start(c), "1.1.2024 10:00:20:00");
    a->remove(); // first: the follower takes its start
    EXPECT_EQ(start(c), "1.1.2024 10:00:00:00");
}

TEST_F(NodeTiming, LookupsByTime) {
    chain();
    // A clip covers its start but not its end, so 10:00:10:00 belongs to B and one frame earlier
    // to A. No instant falls into two touching clips.
    EXPECT_EQ(parent->childNodeAtTime(*at("1.1.2024 10:00:10:00")), b); // a's end is b's start
    EXPECT_EQ(parent->childNodeAtTime(*at("1.1.2024 10:00:09:24")), a);
    EXPECT_EQ(parent->childNodeAtTime(*at("1.1.2024 10:30:00:00")), nullptr);
    EXPECT_EQ(parent->childNodeBeforeTime(*at("1.1.2024 10:30:00:00"), false), c);
    EXPECT_EQ(parent->childNodeAfterTime(*at("1.1.2024 10:30:00:00"), false), d);
    // Clips that touch have no gap, and null says so rather than a zero length. The gap before D
    // is 11:00:00 less C's end at 10:00:20, or 59:40.
    EXPECT_EQ(parent->gapBeforeChildNode(*b), nullptr);
    EXPECT_EQ(parent->gapBeforeChildNode(*d)->description(), "00:59:40:00");
    EXPECT_EQ(parent->gapAfterChildNode(*c)->description(), "00:59:40:00");
    // Insertion times: inside a clip without room before it, none; in the gap, t.
    EXPECT_EQ(parent->childInsertionTimecodeAtTime(*at("1.1.2024 10:00:12:00"), *seconds(1)), nullptr);
    EXPECT_EQ(parent->childInsertionTimecodeAtTime(*at("1.1.2024 10:30:00:00"), *seconds(60))->SMPTERepresentation(),
              "1.1.2024 10:30:00:00");
    // Sixty seconds from 10:59:30 would run into D, so the time is pulled back to 10:59:00, where
    // the new clip ends exactly at D's start.
    EXPECT_EQ(parent->childInsertionTimecodeAtTime(*at("1.1.2024 10:59:30:00"), *seconds(60))->SMPTERepresentation(),
              "1.1.2024 10:59:00:00");
    // A parent without children has nothing to collide with and returns the time as asked.
    EXPECT_EQ(ZUVProjectNode::create()->childInsertionTimecodeAtTime(*at("5:00:00:00"), *seconds(1))->description(),
              "05:00:00:00");
}

TEST_F(NodeTiming, MovingASubtreeAcrossMidnightBothWays) {
    auto list = ZUVProjectContainer::create();
    list->startTime()->takeValues(*at("1.1.2024 23:59:50:00"));
    auto track = ZUVProjectGraphicTrack::create("g0");
    list->insertChildNode(track);
    auto g = clip("G", 5, ZUVProjectResourceComposition);
    g->startTime()->takeValues(*at("1.1.2024 23:59:55:00"));
    track->insertChildNode(g);
    // The clip lies 5 s after the list's start and must keep that distance, even though it sits
    // two levels down and both cross into another day. The move back also crosses the year.
    list->setStartTime(at("2.1.2024 00:00:10:00"));
    EXPECT_EQ(start(g), "2.1.2024 00:00:15:00");
    list->setStartTime(at("31.12.2023 23:00:00:00"));
    EXPECT_EQ(start(g), "31.12.2023 23:00:05:00");
    EXPECT_EQ(start(list), "31.12.2023 23:00:00:00");
}

TEST_F(NodeTiming, RequestsAnswerOnlyForChangesTheyMade) {
    chain();
    const auto duration = a->attributeForKey(zuvNodeDurationKey);
    // A duration of zero is refused, and false tells the caller that nothing was changed.
    EXPECT_FALSE(a->requestSetAttributeWithObject(duration, TC::create()));
    EXPECT_EQ(a->duration()->description(), "00:00:10:00");
    EXPECT_FALSE(a->requestSetAttributeWithObject(a->attributeForKey(zuvNodeNameKey), TC::create())); // wrong kind
    EXPECT_TRUE(a->requestSetAttributeWithObject(a->attributeForKey(zuvNodeNameKey), std::string("Renamed")));
    EXPECT_EQ(a->name(), "Renamed");
    a->setFlags(ZUVProjectNodeFlagLocked);
    EXPECT_FALSE(a->requestSetAttributeWithObject(a->attributeForKey(zuvNodeNameKey), std::string("Again")));
    // The first mask lists the bits to keep, so this clears the lock and leaves other flags
    // standing.
    a->maskFlags(~uint32_t(ZUVProjectNodeFlagLocked), 0);
    const auto flag = A::boolAttribute(false, 0);
    a->setAttribute(flag, "flag");
    EXPECT_TRUE(a->requestSetAttributeWithAttribute(flag, *A::boolAttribute(true, 0)));
    EXPECT_TRUE(flag->boolValue());
    EXPECT_FALSE(a->requestSetAttributeWithInteger(flag, 1));
    a->attributeKeySetReadOnly("flag", true);
    EXPECT_EQ(a->attributesWithFlagMask(ZUVProjectAttributeFlagReadOnly, ZUVProjectAttributeFlagReadOnly).size(), 1u);
    // This play status locks the clip for updates by itself; the locked flag was cleared above.
    a->setAttribute(A::integerAttribute(4, 0), zuvNodePlayStatusKey);
    EXPECT_TRUE(a->isLockedForUpdates());
}

TEST_F(NodeTiming, MovingChildEdgesStaysBetweenNeighbours) {
    chain();
    // Not keeping the duration: a start at or after the end changes nothing ...
    parent->setChildNodeStartTime(d, *at("1.1.2024 11:00:05:00"), false);
    EXPECT_EQ(start(d), "1.1.2024 11:00:00:00");
    // ... and one before the previous clip's end is held at that end.
    parent->setChildNodeStartTime(d, *at("1.1.2024 10:00:00:00"), false);
    // C ends at 10:00:20, so D can't start earlier. Its 5 s of media are 125 frames, numbered 0 to
    // 124, which is why the out point stops at 124.
    EXPECT_EQ(start(d), "1.1.2024 10:00:20:00");
    // Lengthening it to reach its old end stops at the media's last frame.
    EXPECT_EQ(d->timecodeForKey(zuvNodeOutPointKey)->framesSinceMidnight(), 124u);
    // Pulling A's end in to 10:00:05 without keeping the duration trims the clip to 5 s.
    parent->setChildNodeEndTime(a, *at("1.1.2024 10:00:05:00"), false);
    EXPECT_EQ(a->duration()->description(), "00:00:05:00");
}

TEST_F(NodeTiming, SplittingAClip) {
    chain();
    // The position is counted in the clip's media. A's 250 frames run from 0 to 249, and each half
    // must get at least one frame: 0 would leave the first empty, and 300 lies outside.
    EXPECT_EQ(parent->splitNode(a, *TC::create()), nullptr); // at the in point
    EXPECT_EQ(parent->splitNode(a, *TC::timecodeWithFrames(300)), nullptr); // after the out point
    // The out point is inclusive: the first half keeps frames 0 to 9, and the second starts at 10
    // with 240 frames, placed ten frames later on the timeline.
    auto second = parent->splitNode(a, *TC::timecodeWithFrames(10));
    ASSERT_TRUE(second);
    EXPECT_EQ(a->duration()->framesSinceMidnight(), 10u);
    EXPECT_EQ(a->timecodeForKey(zuvNodeOutPointKey)->framesSinceMidnight(), 9u);
    EXPECT_EQ(second->timecodeForKey(zuvNodeInPointKey)->framesSinceMidnight(), 10u);
    EXPECT_EQ(second->duration()->framesSinceMidnight(), 240u);
    EXPECT_EQ(start(second), "1.1.2024 10:00:00:10");
    EXPECT_NE(second->uid(), a->uid());
    EXPECT_EQ(second->name(), "A - Split at 00:00:00:10");
    EXPECT_EQ(a->nextNode(), second);
    // Splitting a split clip replaces the suffix of its name instead of adding a second one.
    // Position 20 is again a media frame, not an offset from the in point of 10.
    auto third = parent->splitNode(second, *TC::timecodeWithFrames(20));
    EXPECT_EQ(third->name(), "A - Split at 00:00:00:20");
    // A lock on the parent is enough to refuse the split, since it would add a child.
    parent->setFlags(ZUVProjectNodeFlagLocked);
    EXPECT_EQ(parent->splitNode(third, *TC::timecodeWithFrames(30)), nullptr);
}

TEST_F(NodeTiming, PastedAttributesAreStrippedAndFlagsMasked) {
    chain();
    for (auto &p : {a, b}) p->setAttribute(A::integerAttribute(2, 0), zuvNodePlayStatusKey);
    // Stripping puts the scheduled 3 s back as the duration before removing the key, so A shrinks
    // from the 10 s it was created with.
    a->setAttribute(A::timecodeAttribute(seconds(3), 0), zuvNodeScheduledDurationKey);
    parent->stripPastedAttributesIncludingDescendents(true);
    EXPECT_FALSE(a->attributeForKey(zuvNodePlayStatusKey));
    EXPECT_FALSE(b->attributeForKey(zuvNodePlayStatusKey));
    EXPECT_FALSE(a->attributeForKey(zuvNodeScheduledDurationKey));
    EXPECT_EQ(a->duration()->description(), "00:00:03:00");
    parent->setFlags(ZUVProjectNodeFlagLocked);
    a->setFlags(ZUVProjectNodeFlagLocked | ZUVProjectNodeFlagChained);
    // The mask clears one bit, the locked flag, on the parent and on its children; A's chained
    // flag remains.
    parent->maskFlags(0xFFFFFBFF, 0);
    EXPECT_EQ(parent->flags(), 0u);
    EXPECT_EQ(a->flags(), uint32_t(ZUVProjectNodeFlagChained));
}

} // namespace
