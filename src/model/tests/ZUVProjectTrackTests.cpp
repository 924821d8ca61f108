#include "model/tests/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using namespace modeltest;

class ProjectTrack : public ::testing::Test {
  protected:
    void SetUp() override { TC::fps25(); }
    static std::string start(const ZUVProjectNode::Ptr &n) { return n->startTime()->SMPTERepresentation(); }
};

TEST_F(ProjectTrack, IdentifiersSelectTheClass) {
    EXPECT_EQ(ZUVProjectTrack::trackWithIdentifier("x0"), nullptr);
    EXPECT_EQ(ZUVProjectTrack::trackWithIdentifier(""), nullptr);
    EXPECT_EQ(ZUVProjectTrack::trackWithIdentifier("v1")->classType(), ZUVProjectNodeClassVideoTrack);
    for (const char *id : {"a0", "e0", "g2"}) {
        auto track = ZUVProjectTrack::trackWithIdentifier(id);
        EXPECT_EQ(track->classType(), ZUVProjectNodeClassGraphicTrack);
        EXPECT_EQ(track->identifier(), id);
        EXPECT_EQ(track->type(), ZUVProjectNodeTypeTrack);
    }
}

TEST_F(ProjectTrack, VideoClipsChainAndPushGraphics) {
    auto p = playlist("1.1.2024 10:00:00:00", 3600, false);
    auto a = clip("a", 30), b = clip("b", 30);
    for (auto &c : {a, b}) c->setFlags(ZUVProjectNodeFlagChained);
    p.video->insertChildNode(a, nullptr, true);
    p.video->insertChildNode(b, nullptr, true);
    EXPECT_EQ(start(b), "1.1.2024 10:00:30:00");
    auto within = graphicAt(p.graphic, "within", "1.1.2024 10:00:40:00", 5);
    auto behind = graphicAt(p.events, "behind", "1.1.2024 10:01:10:00", 5);
    auto before = graphicAt(p.graphic, "before", "1.1.2024 10:00:10:00", 5);
    // Inserting a 10 s clip at the head moves the other clips and all graphics at or after its start.
    auto head = clip("head", 10);
    head->setFlags(ZUVProjectNodeFlagChained);
    p.video->insertChildNode(head, a, true);
    EXPECT_EQ(names(p.video), "head a b");
    EXPECT_EQ(start(a), "1.1.2024 10:00:10:00");
    EXPECT_EQ(start(b), "1.1.2024 10:00:40:00");
    EXPECT_EQ(start(before), "1.1.2024 10:00:20:00");
    EXPECT_EQ(start(within), "1.1.2024 10:00:50:00");
    // Removing the 30 s clip b removes the graphic starting within it and moves the later one 30 s earlier.
    p.video->removeChild(b);
    EXPECT_EQ(within->parent(), nullptr);
    EXPECT_EQ(start(behind), "1.1.2024 10:00:50:00");
    EXPECT_EQ(start(before), "1.1.2024 10:00:20:00");
    // Removing the head re-chains the rest to the playlist start.
    p.video->removeChild(head);
    EXPECT_EQ(start(a), "1.1.2024 10:00:00:00");
}

TEST_F(ProjectTrack, GraphicsGoInOnlyWhereTheyFit) {
    auto p = playlist("1.1.2024 10:00:00:00", 3600, false);
    graphicAt(p.graphic, "first", "1.1.2024 10:00:00:00", 10);
    auto second = graphicAt(p.graphic, "second", "1.1.2024 10:00:19:00", 5); // 9 s gap before it
    auto ten = clip("ten", 10, ZUVProjectResourceComposition);
    EXPECT_EQ(p.graphic->insertChildNode(ten, second, true), nullptr);
    EXPECT_EQ(ten->parent(), nullptr);
    second->setStartTime(at("1.1.2024 10:00:20:00")); // now a 10 s gap
    EXPECT_EQ(p.graphic->insertChildNode(ten, second, true), ten);
    EXPECT_EQ(names(p.graphic), "first ten second");
    EXPECT_EQ(start(ten), "1.1.2024 10:00:10:00");
}

TEST_F(ProjectTrack, FreePlacesOnAGraphicTrack) {
    auto p = playlist("1.1.2024 10:00:00:00", 3600, false);
    graphicAt(p.graphic, "left", "1.1.2024 10:00:00:00", 4);
    graphicAt(p.graphic, "mid", "1.1.2024 10:00:10:00", 10); // 6 s free before it
    auto right = graphicAt(p.graphic, "right", "1.1.2024 10:00:25:00", 10); // 5 s free after mid
    EXPECT_EQ(p.graphic->childInsertionTimecodeAtTime(*at("1.1.2024 10:00:12:00"), *seconds(5))->SMPTERepresentation(),
              "1.1.2024 10:00:20:00");
    right->setStartTime(at("1.1.2024 10:00:24:00")); // 4 s after, 6 s before
    EXPECT_EQ(p.graphic->childInsertionTimecodeAtTime(*at("1.1.2024 10:00:12:00"), *seconds(5))->SMPTERepresentation(),
              "1.1.2024 10:00:05:00");
    EXPECT_EQ(p.graphic->childInsertionTimecodeAtTime(*at("1.1.2024 10:00:12:00"), *seconds(7)), nullptr);
    EXPECT_EQ(p.graphic->childInsertionTimecodeAtTime(*at("1.1.2024 10:30:00:00"), *seconds(7))->SMPTERepresentation(),
              "1.1.2024 10:30:00:00");
    // The video track: the covering clip's start, else the end of the last clip, else the playlist start.
    EXPECT_EQ(p.video->childInsertionTimecodeAtTime(*at("1.1.2024 10:30:00:00"), *seconds(1))->SMPTERepresentation(),
              "1.1.2024 10:00:00:00");
    p.video->insertChildNode(clip("c", 20), nullptr, true);
    EXPECT_EQ(p.video->childInsertionTimecodeAtTime(*at("1.1.2024 10:00:05:00"), *seconds(1))->SMPTERepresentation(),
              "1.1.2024 10:00:00:00");
    EXPECT_EQ(p.video->childInsertionTimecodeAtTime(*at("1.1.2024 10:30:00:00"), *seconds(1))->SMPTERepresentation(),
              "1.1.2024 10:00:20:00");
}

TEST_F(ProjectTrack, AutoDurationFollowsTheVideoClips) {
    auto p = playlist("1.1.2024 10:00:00:00", 3600, true);
    auto only = clip("only", 30);
    p.video->insertChildNode(only, nullptr, true);
    EXPECT_EQ(p.list->duration()->description(), "00:00:30:00");
    p.video->removeChild(only);
    const auto autoDuration = p.list->attributeForKey(zuvNodeContainerAutoDurationKey);
    EXPECT_FALSE(autoDuration->boolValue());
    EXPECT_TRUE(autoDuration->flags() & ZUVProjectAttributeFlagReadOnly);
    p.video->insertChildNode(clip("again", 10), nullptr, true);
    EXPECT_FALSE(autoDuration->flags() & ZUVProjectAttributeFlagReadOnly);
}

TEST_F(ProjectTrack, ShuffleKeepsThePlaysTheDurationAndTheGraphics) {
    auto p = playlist("1.1.2024 10:00:00:00", 3600, true);
    std::set<ZUVProjectNode::Ptr> plays;
    for (int i = 0; i < 8; ++i) {
        auto c = clip(std::string(1, char('a' + i)), uint32_t(5 + i));
        c->setFlags(ZUVProjectNodeFlagChained);
        p.video->insertChildNode(c, nullptr, true);
        plays.insert(c);
    }
    auto g = graphicAt(p.graphic, "g", "1.1.2024 10:00:07:00", 2);
    const std::string duration = p.list->duration()->description();
    p.video->setFlags(ZUVProjectNodeFlagLocked);
    const std::string before = names(p.video);
    p.video->shuffle();
    EXPECT_EQ(names(p.video), before);
    p.video->setFlags(0);
    std::set<std::string> orders;
    for (int round = 0; round < 10; ++round) {
        p.video->shuffle();
        orders.insert(names(p.video));
        const auto children = p.video->childNodes();
        EXPECT_EQ(std::set<ZUVProjectNode::Ptr>(children.begin(), children.end()), plays);
        EXPECT_EQ(start(children.front()), "1.1.2024 10:00:00:00");
        for (size_t i = 1; i < children.size(); ++i)
            EXPECT_TRUE(children[i]->startTime()->isSameTimecode(*children[i - 1]->endTime()));
        EXPECT_EQ(p.list->duration()->description(), duration);
        EXPECT_EQ(start(g), "1.1.2024 10:00:07:00");
    }
    EXPECT_GT(orders.size(), 1u); // 10 rounds of 8! orders all alike would be a broken shuffle
}

TEST_F(ProjectTrack, MergingCopiesClips) {
    auto from = playlist("1.1.2024 08:00:00:00", 3600, false), to = playlist("1.1.2024 10:00:00:00", 3600, false);
    for (const char *n : {"x", "y"}) {
        auto c = clip(n, 10);
        c->setFlags(ZUVProjectNodeFlagChained);
        from.video->insertChildNode(c, nullptr, true);
    }
    graphicAt(from.graphic, "g", "1.1.2024 08:00:15:00", 2);
    auto existing = clip("z", 5);
    existing->setFlags(ZUVProjectNodeFlagChained);
    to.video->insertChildNode(existing, nullptr, true);
    std::vector<ZUVProjectNode::Ptr> inserted;
    to.video->mergeTrack(*from.video, *from.list->startTime(), *to.list->startTime(), existing, &inserted);
    EXPECT_EQ(names(to.video), "x y z");
    EXPECT_EQ(inserted.size(), 2u);
    EXPECT_EQ(start(to.video->lastChildNode()), "1.1.2024 10:00:20:00");
    to.graphic->mergeTrack(*from.graphic, *from.list->startTime(), *to.list->startTime(), nullptr, nullptr);
    EXPECT_EQ(start(to.graphic->firstChildNode()), "1.1.2024 10:00:15:00");
}

} // namespace
