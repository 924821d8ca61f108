/*
 * Drives a playing context by hand and checks what it reports about the node on air, the one after
 * it, and the elapsed and remaining time. Some tests hand it a node with setNode() and then
 * advance it with updateAtCurrentTime(); others give updateWithParentNode() a track or day and let
 * the context find the node for the time. A recorder registered for the project events counts what
 * is sent, which shows that a change of state is reported once and not with each update. The
 * remaining tests cover track identifiers, reading from XML and thumbnails.
 */
#include "model/tests/ModelTestSupport.h"

#include "model/ZUVProject.h"
#include "model/ZUVProjectEvent.h"
#include "model/ZUVProjectColourHelper.h"
#include "model/ZUVProjectDay.h"
#include "model/ZUVProjectNodePlayingContext.h"
#include "model/ZUVThumbnailCache.h"

#include <gtest/gtest.h>

namespace {

using namespace modeltest;
using Context = ZUVProjectNodePlayingContext;

struct Recorder : ZUVProjectEventObserver {
    std::vector<std::pair<ZUVProjectEventType, uint32_t>> events;
    void zuvProjectEventOccured(const ZUVProjectEvent &e) override { events.emplace_back(e.type(), e.integerValue()); }
    // The comparison yields 0 or 1, which is added to the sum.
    size_t count(ZUVProjectEventType type) const {
        size_t n = 0;
        for (const auto &e : events) n += e.first == type;
        return n;
    }
};

// A playlist of 60 seconds from 10:00:00 with two adjoining clips: "First" runs to 10:00:20,
// "Second" to 10:00:40, and the last 20 seconds are empty.
class PlayingContext : public ::testing::Test {
  protected:
    void SetUp() override {
        TC::fps25();
        recorder = std::make_shared<Recorder>();
        // The recorder listens to all categories and is registered before the nodes are put
        // together, so the tests count events by type instead of relying on the total.
        ZUVProjectEvent::registerForEvents(recorder, ZUVProjectEventCategoryAll);
        p = playlist("10:00:00:00", 60, false);
        first = clip("First", 20);
        first->startTime()->takeValues(*at("10:00:00:00"));
        second = clip("Second", 20);
        second->startTime()->takeValues(*at("10:00:20:00"));
        p.video->insertChildNode(first);
        p.video->insertChildNode(second);
        context = std::make_shared<Context>("v0", "Video", std::nullopt, true, std::nullopt, nullptr);
    }
    // Observers are registered through static calls and not with the fixture, so they have to be
    // cleared here to keep this recorder out of the next test.
    void TearDown() override { ZUVProjectEvent::deregisterAll(); }

    std::shared_ptr<Recorder> recorder;
    Playlist p;
    ZUVProjectPlay::Ptr first, second;
    Context::Ptr context;
};

TEST_F(PlayingContext, BeforeItsStartTheNodeIsComingAndTheWaitCountsDown) {
    context->setNode(first, *at("09:59:50:00"));
    EXPECT_EQ(context->node(), nullptr);
    // While the node is still to come, the remaining time is the wait until its start: 09:59:50 to
    // 10:00:00.
    EXPECT_EQ(context->remainingTime()->description(), "00:00:10:00");
    EXPECT_EQ(context->remainingTimeText(), "- 00:00:10:00");
    EXPECT_EQ(context->nextNode(), first); // it is next itself
    EXPECT_EQ(context->nodeName(), "Gap");
    EXPECT_EQ(recorder->count(ZUVProjectEventNodePlaying), 1u);

    // The same node at the same time with an unchanged next node: no event.
    context->setNode(first, *at("09:59:50:00"));
    // Still one event, although setNode() has been called twice.
    EXPECT_EQ(recorder->count(ZUVProjectEventNodePlaying), 1u);

    // The wait runs out: over once.
    for (int i = 0; i < 250; ++i) context->updateAtCurrentTime(*at("09:59:50:00"));
    // Ten seconds are 250 frames at 25 fps. The loop passes the same time throughout, so during a
    // wait it is the calls that count, one frame each.
    EXPECT_TRUE(context->isOver());
    EXPECT_EQ(context->elapsedTime()->description(), "00:00:10:00");
    context->updateAtCurrentTime(*at("09:59:50:00"));
    // The 251st call goes one frame beyond the end. The sign changes to plus, but the event is not
    // sent again.
    EXPECT_EQ(context->remainingTimeText(), "+ 00:00:00:01");
    EXPECT_EQ(recorder->count(ZUVProjectEventNodeIsOver), 1u);
}

// The clip lasts 20 seconds and is entered 5 seconds after its start, which leaves 15.
TEST_F(PlayingContext, AStartedNodeCountsDownAndReportsItsOverrunOnce) {
    context->setNode(first, *at("10:00:05:00"));
    EXPECT_EQ(context->node(), first);
    EXPECT_EQ(context->flags() & Context::kStarted, Context::kStarted);
    EXPECT_EQ(context->elapsedTime()->description(), "00:00:05:00");
    EXPECT_EQ(context->remainingTime()->description(), "00:00:15:00");
    EXPECT_EQ(context->nextNode(), second); // back to back
    EXPECT_EQ(context->nodeName(), "First");
    EXPECT_EQ(context->nextNodeName(), "Second");

    context->updateAtCurrentTime(*at("10:00:30:00"));
    // At 10:00:30 the clip has run for 30 of its 20 seconds. The remaining time holds the size of
    // the overrun, 10 seconds, and isOver() tells which side of the end it is on.
    EXPECT_EQ(context->remainingTime()->description(), "00:00:10:00");
    EXPECT_TRUE(context->isOver());
    EXPECT_EQ(context->remainingTimeText().substr(0, 2), "+ ");
    context->updateAtCurrentTime(*at("10:00:31:00"));
    ASSERT_EQ(recorder->count(ZUVProjectEventNodeIsOver), 1u);

    // Paused playout holds the elapsed time.
    context->setPausedTime(at("10:00:10:00"));
    // Elapsed time is now taken up to the paused time: 10 seconds after the start, even though the
    // clock says 10:00:40. That is less than the length of 20 seconds, so the overrun is
    // withdrawn.
    context->updateAtCurrentTime(*at("10:00:40:00"));
    EXPECT_FALSE(context->isOver());
    EXPECT_EQ(context->elapsedTime()->description(), "00:00:10:00");
    EXPECT_EQ(recorder->count(ZUVProjectEventNodeIsNotOver), 1u); // back to not over

    // A node replaced: the old one finished; a fresh copy of the new one replaces it.
    context->setNode(second, *at("10:00:25:00"));
    EXPECT_EQ(recorder->count(ZUVProjectEventNodeFinished), 1u);
    // A copy carries the uid of its source, so it can take the place of the node being played.
    // "First" has another uid, and the context ignores it.
    auto fresh = second->copy();
    context->updatedNode(fresh);
    EXPECT_EQ(context->node(), fresh);
    context->updatedNode(first);
    EXPECT_EQ(context->node(), fresh);
    // A null node empties the context: flags, remaining time and next node are reset.
    context->setNode(nullptr, *at("10:00:26:00"));
    EXPECT_EQ(context->flags(), 0u);
    EXPECT_EQ(context->remainingTime()->ticks(), 0u);
    EXPECT_EQ(context->nextNode(), nullptr);
}

TEST_F(PlayingContext, ALoopingPlaylistWrapsToTheTrackStart) {
    // Two passes of 40 seconds: the last clip of the first pass ends at the pass end.
    p.list->duration()->takeValues(*seconds(40));
    // Two passes of 40 seconds make 80, so the loop lasts from 10:00:00 until 10:01:20, and the
    // next pass begins at 10:00:40.
    p.list->attributeForKey(zuvNodeContainerLoopKey)->setIntegerValue(2);
    context->updateWithParentNode(p.video, *at("10:00:25:00"));
    EXPECT_EQ(context->node(), second);
    EXPECT_EQ(context->loopNext()->description(), "10:00:40:00");
    EXPECT_EQ(context->loopUntil()->description(), "10:01:20:00");
    // Nothing follows "Second" in the track, so the next node is the first one of the coming pass.
    EXPECT_EQ(context->nextNode(), first);

    // In the second pass the time maps into the first.
    context->updateWithParentNode(p.video, *at("10:00:45:00"));
    // 45 seconds after the start less one pass of 40 gives 5 seconds, which lies in "First".
    EXPECT_EQ(context->node(), first);
    EXPECT_EQ(context->elapsedTime()->description(), "00:00:05:00");

    // Between clips the following one is coming.
    second->startTime()->takeValues(*at("10:00:30:00"));
    // "Second" now starts at 10:00:30, which opens a gap from 10:00:20. At 10:00:25 no node is on
    // air, and the elapsed time of 5 seconds is counted from the start of the gap.
    context->updateWithParentNode(p.video, *at("10:00:25:00"));
    EXPECT_EQ(context->node(), nullptr);
    EXPECT_EQ(context->nextNode(), second);
    EXPECT_EQ(context->elapsedTime()->description(), "00:00:05:00");
}

TEST_F(PlayingContext, IdentifiersAndDescriptionsAreRead) {
    // Graphic tracks are shown by their number counted from 1, so "g0" reads "1". The video and
    // audio rows drop the number, and the unknown prefix in "x1" is merely put in upper case.
    const std::pair<const char *, const char *> rows[] = {{"v0", "V"}, {"g0", "1"}, {"g3", "4"}, {"e0", "EV"},
                                                          {"a1", "A"}, {"c", "PL"}, {"x1", "X1"}};
    for (const auto &[identifier, readable] : rows) {
        context->setTrackIdentifier(identifier);
        EXPECT_EQ(context->readableIdentifier(), readable) << identifier;
    }
    context->setTrackIdentifier("g1");
    // Without a node, a graphic track has an empty name, whereas the video track of the earlier
    // test answers "Gap".
    EXPECT_EQ(context->nodeName(), "");

    auto xml = zuv::parseXML("<track><identifier>g2</identifier><name>Logo</name><infiniteGraphic>Bug</infiniteGraphic>"
                             "<visible>T</visible><autoHideColour>#ff000080</autoHideColour></track>");
    ASSERT_TRUE(xml);
    auto project = ZUVProject::create();
    auto read = Context::nodePlayingContextWithXML(*xml, project.get());
    EXPECT_EQ(read->trackIdentifier(), "g2");
    EXPECT_EQ(read->readableIdentifier(), "3");
    EXPECT_EQ(read->name(), "Logo");
    EXPECT_EQ(read->infiniteGraphic(), "Bug");
    // No element says this directly: it goes with the name of an infinite graphic being present,
    // and the plain track below, which has none, is not infinite.
    EXPECT_TRUE(read->infinite());
    EXPECT_TRUE(read->visible());
    ASSERT_TRUE(read->autoHideInfiniteGraphicColour());
    EXPECT_EQ(ZUVProjectColourHelper::hexRepresentation(*read->autoHideInfiniteGraphicColour()), "#ff000080");
    EXPECT_EQ(read->project(), project.get());

    // Elements that are left out leave their values off or unset, and a null project is accepted.
    auto plain = Context::nodePlayingContextWithXML(*zuv::parseXML("<track><identifier>v1</identifier></track>"), nullptr);
    EXPECT_FALSE(plain->infinite());
    EXPECT_FALSE(plain->visible());
    EXPECT_FALSE(plain->autoHideInfiniteGraphicColour());

    auto lists = Context::nodePlayingContextForContainersWithProject(project.get());
    EXPECT_EQ(lists->trackIdentifier(), "c");
    EXPECT_EQ(lists->name(), "Playlist");
    EXPECT_EQ(lists->nodeName(), "Gap");
}

// Here the parent is a day and its playlists are treated like clips: "a" lasts from 10:00:00 to
// 10:00:10, and "b" follows directly.
TEST_F(PlayingContext, ThePseudoTrackFollowsThePlaylistsAcrossDays) {
    auto day = ZUVProjectDay::dayForDate(*at("1.3.2030 00:00:00:00"));
    auto a = ZUVProjectContainer::create(), b = ZUVProjectContainer::create();
    a->startTime()->takeValues(*at("1.3.2030 10:00:00:00"));
    a->duration()->takeValues(*seconds(10));
    b->startTime()->takeValues(*at("1.3.2030 10:00:10:00"));
    b->duration()->takeValues(*seconds(10));
    day->insertChildNode(a);
    day->insertChildNode(b);
    auto lists = Context::nodePlayingContextForContainersWithProject(nullptr);
    lists->updateWithParentNode(day, *at("1.3.2030 10:00:05:00"));
    EXPECT_EQ(lists->node(), a);
    EXPECT_EQ(lists->nextNode(), b);
    EXPECT_EQ(lists->remainingTime()->description(), "00:00:05:00");
}

TEST_F(PlayingContext, ThumbnailsAreHeldWhileSet) {
    auto picture = std::make_shared<ZUVThumbnail>();
    picture->width = 16;
    std::weak_ptr<ZUVThumbnail> watch = picture;
    // Moving hands over the sole reference. If the test kept one of its own, the weak pointer
    // could not expire once the context lets go.
    context->setThumbnail(std::move(picture));
    ASSERT_TRUE(context->thumbnail());
    EXPECT_EQ(context->thumbnail()->width, 16);
    EXPECT_FALSE(watch.expired());
    context->setThumbnail(nullptr);
    EXPECT_EQ(context->thumbnail(), nullptr);
    EXPECT_TRUE(watch.expired());
}

} // namespace
