// The operator timeline on a live show mirrored from the loopback channel:
// where the schedule's entries land on their lanes (as a table of lanes and
// rectangles), the stop frames and next-action icons read back by pixels,
// and reordering queued entries by dragging.
#include "model/tests/ModelTestSupport.h"
#include "preview/devices/tests/LiveShowTestSupport.h"
#include "apps/Astrel/ManagerTimeline.h"
#include "views/ProjectTimelineActionImage.h"
#include "model/ZUVProjectRTNode.h"
#include "platform/base/ZUVXMLDocument.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

using namespace modeltest;
using namespace devicestest;

namespace {

// The view is 481 + 720 wide; at zoom 1200 one second is 5 pixels and the
// schedule time (the playout time here) sits at x 362.
constexpr double kFocusX = 362, kPixelsPerSecond = 5;
constexpr int kWidth = 1201;

TC::Ptr today(const char *time) {
    TC::Ptr t = at(time);
    t->takeCalendarDataValues({2026, 12, 16, 0, 0, 0});
    return t;
}

class ManagerTimelineTest : public LiveShowTest {
  protected:
    ManagerTimelineTest() : LiveShowTest({"v0", "v1", "g0"}) {
        project->scheduleTime()->takeValues(*today("10:00:00:00"));
        project->playoutTime()->takeValues(*today("10:00:00:00"));
        view.setProject(project);
        view.resize(kWidth, 200);
        view.awakeFromNib();
        view.recalculateHeight();
        view.setZoom(1200);
    }

    // A live item of the length in seconds; a start time when given.
    ZUVProjectPlay::Ptr item(const std::string &name, uint32_t length, const char *start = nullptr,
                             uint32_t action = 0) {
        auto play = clip(name, length);
        play->removeAttributeForKey(zuvNodeStartKey);
        if (start) play->setAttribute(A::timecodeAttribute(today(start), 0), zuvNodeStartKey);
        play->setAttribute(A::indexAttribute(action, 8, std::nullopt, 0), zuvNodeNextActionKey);
        folder->insertChildNode(play);
        return play;
    }
    ZUVProjectRTNode::Ptr queue(const ZUVProjectNode::Ptr &play, const char *track) {
        auto entry = ZUVProjectRTNode::realTimeNodeReferencing(*play, track);
        live->scheduleContainer()->insertChildNode(entry);
        return entry;
    }

    QImage paint() {
        QImage image(view.size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        view.render(&image);
        if (const char *dump = getenv("DUMP")) image.save(dump);
        return image;
    }

    // Each drawn entry by its item's name: left x and width.
    std::map<std::string, std::pair<double, double>> entries() {
        std::map<std::string, std::pair<double, double>> out;
        for (const auto &area : view.mouseAreas())
            out[area->node()->name().value_or("?")] = {area->rect().x, area->rect().width};
        return out;
    }
    // The lane (its row's bottom y) each entry was drawn on.
    std::string laneOf(const std::string &name) {
        for (const auto &area : view.mouseAreas())
            if (area->node()->name() == name)
                for (const char *track : {"v0", "v1", "g0"}) {
                    const std::string id = track;
                    if (view.rectForTrack(&id, 0, 10, view.timelineTracksBounds()).y == area->rect().y) return id;
                }
        return "";
    }

    static double x(double secondsFromNow) { return kFocusX + secondsFromNow * kPixelsPerSecond; }

    ManagerTimeline view;
};

TEST_F(ManagerTimelineTest, EntriesLandOnTheirLanesFromThePlayoutTimeOrAfterFixedOnes) {
    auto fixed = item("fixed", 30, "09:59:50:00");
    auto after = item("after", 20);
    auto alone = item("alone", 20);
    auto second = item("second", 10);
    auto paused = item("paused", 20, "09:59:55:00");
    queue(fixed, "v0");
    queue(after, "v0");
    queue(alone, "v1");
    queue(second, "v1");
    queue(paused, "g0");
    project->playingContextForTrack("g0")->setPausedTime(today("09:59:58:00"));
    paint();

    const std::map<std::string, std::pair<double, double>> want{
        {"fixed", {x(-10), 30 * 5 + 1}},  // at its own start
        {"after", {x(20), 20 * 5 + 1}},   // at the end of the fixed entry, later than the playout time
        {"alone", {x(0), 20 * 5 + 1}},    // nothing before it on v1: at the playout time
        {"second", {x(20), 10 * 5 + 1}},  // after v1's first entry, not pushed by v0's
        {"paused", {x(-3), 20 * 5 + 1}},  // the paused point (3 s after its start) stays at the cursor
    };
    EXPECT_EQ(entries(), want);
    const std::map<std::string, std::string> lanes{{"fixed", "v0"}, {"after", "v0"}, {"alone", "v1"},
                                                   {"second", "v1"}, {"paused", "g0"}};
    for (const auto &[name, lane] : lanes) EXPECT_EQ(laneOf(name), lane) << name;
}

TEST_F(ManagerTimelineTest, AHoldingItemWhoseEndIsPastReachesUpToThePlayoutTime) {
    struct Case {
        uint32_t action;
        double width;
    } cases[] = {{3, 5 * 5 + 1}, {6, 5 * 5 + 1}, {7, 5 * 5 + 1}, {8, 5 * 5 + 1}, {0, 3 * 5 + 1}, {1, 3 * 5 + 1}};
    for (const Case &c : cases) {
        auto held = item("held", 3, "09:59:55:00", c.action); // ended 2 s ago
        auto entry = queue(held, "v0");
        paint();
        EXPECT_EQ(entries()["held"], std::make_pair(x(-5), c.width)) << "next action " << c.action;
        entry->remove();
        held->remove();
    }
}

TEST_F(ManagerTimelineTest, AReachedStopFrameWithoutReleaseLengthensTheItemAndWaits) {
    auto waiting = item("waiting", 20, "09:59:50:00");
    waiting->setAttribute(A::arrayAttribute(ZUVProjectArray{5.0, 15.0}, 0), zuvNodeStopFramesKey);
    waiting->setAttribute(A::arrayAttribute(ZUVProjectArray{today("09:59:55:00")}, 0),
                          zuvNodeStopFrameStartTimesKey);
    auto queued = item("queued", 10);
    queue(waiting, "v0");
    queue(queued, "v0");

    const TC::Ptr start = today("09:59:50:00");
    ManagerTimeline::StopFrames frames = view.getStopFrames(waiting, *start);
    ASSERT_EQ(frames.times.size(), 2u);
    EXPECT_EQ(frames.trigger, 0);
    EXPECT_EQ(frames.times[0]->ticks(), project->playoutTime()->ticks()); // the marker waits at the playout time
    EXPECT_EQ(frames.deltas[0]->framesSinceMidnight(), 5u * 25);
    EXPECT_EQ(frames.times[1]->ticks(), today("10:00:10:00")->ticks()); // 15 s after the start, plus the wait

    const QImage image = paint();
    // 20 s and the 5 s waited so far; the queued entry follows the lengthened one.
    EXPECT_EQ(entries()["waiting"], std::make_pair(x(-10), 25 * 5 + 1.0));
    EXPECT_EQ(entries()["queued"].first, x(15));
    EXPECT_EQ(view.ctiType(), ProjectTimelineCTITriggerTime);
    // The waiting marker in the skin's "GapUnderText" colour hangs from the lane's top at the playout time
    // (looked at just right of the playout time, where the past is not shaded).
    const std::string v0 = "v0";
    const ProjectTimelineRect lane = view.rectForTrack(&v0, 0, kWidth, view.timelineTracksBounds());
    const int markerRow = int(view.height() - lane.top()) + 3;
    const QColor waitingColour = view.resources().colorWithName("GapUnderText");
    EXPECT_EQ(QColor(image.pixel(int(kFocusX) + 2, markerRow)).rgb(), waitingColour.rgb());

    // Released: no longer waiting, and the item keeps the time it waited.
    waiting->setAttribute(A::arrayAttribute(ZUVProjectArray{today("09:59:57:00")}, 0), zuvNodeStopFrameEndTimesKey);
    frames = view.getStopFrames(waiting, *start);
    EXPECT_EQ(frames.trigger, -1);
    EXPECT_EQ(frames.delta->framesSinceMidnight(), 2u * 25);
    // A stop frame still ahead whose time would lie in the past stands at the playout time.
    frames = view.getStopFrames(waiting, *today("09:59:30:00"));
    EXPECT_EQ(frames.times[1]->ticks(), project->playoutTime()->ticks());
}

TEST_F(ManagerTimelineTest, HoldOrPlayNextShowsPlayNextOnlyWhenALaterEntryIsOnTheTrack) {
    auto first = item("first", 20, nullptr, 8);
    auto other = item("other", 20, nullptr, 8);
    auto last = item("last", 20, nullptr, 8);
    queue(first, "v0");
    queue(other, "v1");
    queue(last, "v0");
    const QImage image = paint();
    const auto &images = ProjectTimelineActionImage::timelineActionImages();
    const QImage play = images[1]->endImage(), hold = images[3]->endImage();
    ASSERT_FALSE(play.isNull());
    ASSERT_FALSE(hold.isNull());

    // Where an icon's opaque pixels would land when drawn at the entry's end; true when they all show.
    auto shows = [&](const std::string &name, const std::string &track, const QImage &icon, double offset) {
        const auto [left, width] = entries()[name];
        const ProjectTimelineRect lane = view.rectForTrack(&track, 0, kWidth, view.timelineTracksBounds());
        const int x0 = int(left + width + offset - icon.width());
        const int y0 = int(view.height() - (lane.y + 3) - icon.height());
        int opaque = 0, matching = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                if (qAlpha(icon.pixel(x, y)) == 255) {
                    ++opaque;
                    matching += (image.pixel(x0 + x, y0 + y) & 0xFFFFFF) == (icon.pixel(x, y) & 0xFFFFFF);
                }
        return opaque > 0 && matching == opaque;
    };
    EXPECT_TRUE(shows("first", "v0", play, 11));
    EXPECT_FALSE(shows("first", "v0", hold, -2));
    EXPECT_TRUE(shows("last", "v0", hold, -2));
    EXPECT_TRUE(shows("other", "v1", hold, -2)); // alone on its track
}

TEST_F(ManagerTimelineTest, ActionIconsTakeTheirSmallFormsAndPlaceTheEndImageByItsRightEdge) {
    EXPECT_EQ(ProjectTimelineActionImage::smallImageName("TimelineActionHold.png"), "TimelineActionHoldSmall.png");
    const auto &images = ProjectTimelineActionImage::timelineActionImages();
    ASSERT_EQ(images.size(), 8u);
    EXPECT_TRUE(images[0]->endImage().isNull());
    EXPECT_EQ(images[3]->endOffset(), -2 - images[3]->endImage().width());
    EXPECT_EQ(images[5]->startOffset(), -22);
    // Without looped pictures: the replay pictures, 4 from the start and -4 from the end.
    EXPECT_FALSE(images[3]->loopedStartImage().isNull());
    EXPECT_EQ(images[3]->loopedStartOffset(), 4);
    EXPECT_EQ(images[3]->loopedEndOffset(), -4 - images[3]->loopedEndImage().width());
    EXPECT_EQ(images[1]->loopedEndOffset(), 11 - images[1]->loopedEndImage().width());
}

class ManagerTimelineDragTest : public ManagerTimelineTest {
  protected:
    ManagerTimelineDragTest() {
        one = item("one", 20), two = item("two", 20), three = item("three", 20, "10:01:00:00");
        queue(one, "v0"), queue(two, "v0"), queue(three, "v0");
        queue(item("elsewhere", 20), "v1");
        paint();
    }
    // Starts dragging the item as a drag begun on the timeline does.
    void drag(const ZUVProjectNode::Ptr &play) {
        project->setInspectedNodes({play});
        view.setDraggingTrack("v0");
        view.setDraggingTracksAllowed({"v0"});
        view.prepareForInternalDraggingOfType(ProjectTimelineHorizontalView::DragVideoPlays, false);
    }
    std::string order() {
        std::string text;
        for (const auto &node : live->scheduleContainer()->childNodes())
            text += (text.empty() ? "" : " ") +
                    folder->findNodeWithId(static_cast<ZUVProjectRTNode &>(*node).referenceNode())->name().value_or("?");
        return text;
    }
    ZUVProjectPlay::Ptr one, two, three;
};

TEST_F(ManagerTimelineDragTest, OnlyQueuedEntriesCanBeDragged) {
    EXPECT_TRUE(view.canDragNode(one, ProjectTimelineHorizontalView::DragVideoPlays));
    EXPECT_FALSE(view.canDragNode(three, ProjectTimelineHorizontalView::DragVideoPlays));
}

TEST_F(ManagerTimelineDragTest, TheInsertionPointIsTheQueuedEntryUnderThePointer) {
    drag(two);
    struct Case {
        const char *what;
        double seconds;          // pointer position after the schedule time
        std::string insertBefore; // "" appends
        double dropSeconds;
    } cases[] = {
        {"into the first entry", 5, "one", 0},
        {"into the dragged entry itself", 25, "", 80},
        {"into the fixed entry", 65, "", 80},
        {"past everything", 200, "", 80},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(view.updateDraggingNodeFromPosition({x(c.seconds), 150}), Qt::MoveAction) << c.what;
        const auto *before = dynamic_cast<ZUVProjectRTNode *>(view.insertBefore().get());
        EXPECT_EQ(before ? folder->findNodeWithId(before->referenceNode())->name().value_or("?") : "", c.insertBefore)
            << c.what;
        ASSERT_TRUE(view.draggingTimecode()) << c.what;
        TC::Ptr expected = today("10:00:00:00");
        expected->addFrames(uint32_t(c.dropSeconds * 25));
        EXPECT_EQ(view.draggingTimecode()->ticks(), expected->ticks()) << c.what;
    }
    // The insertion marker stands at the end of the last entry.
    const QImage image = paint();
    const QColor marker = view.resources().colorWithName("DropHighlight");
    const std::string v0 = "v0";
    const ProjectTimelineRect lane = view.rectForTrack(&v0, 0, kWidth, view.timelineTracksBounds());
    int found = 0;
    for (int y = int(view.height() - lane.top()); y < int(view.height() - lane.y); ++y)
        found += QColor(image.pixel(int(x(80)), y)).rgb() == marker.rgb();
    EXPECT_GT(found, int(lane.height / 2));
}

TEST_F(ManagerTimelineDragTest, ADropMovesTheEntriesAndSendsTheScheduleOnce) {
    receivedSinceLastCall();
    drag(two);
    view.updateDraggingNodeFromPosition({x(5), 150});
    EXPECT_TRUE(view.performDragOperation(nullptr));
    EXPECT_EQ(order(), "two one three elsewhere");
    EXPECT_FALSE(view.insertBefore());
    EXPECT_EQ(view.draggingType(), ProjectTimelineHorizontalView::DragNone);

    const std::vector<std::string> sent = receivedSinceLastCall();
    ASSERT_EQ(sent.size(), 1u);
    zuv::XMLNodePtr doc = zuv::parseXML(sent[0]);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->name(), "requestUpdate");
    ASSERT_EQ(doc->children().size(), 1u);
    const std::string *id = doc->children()[0]->attribute("id");
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, live->scheduleContainer()->uid());

    // Appending: past all entries of the track.
    drag(one);
    view.updateDraggingNodeFromPosition({x(300), 150});
    EXPECT_TRUE(view.performDragOperation(nullptr));
    EXPECT_EQ(order(), "two three elsewhere one");
    // Without a drag in progress a drop does nothing.
    EXPECT_FALSE(view.performDragOperation(nullptr));
    EXPECT_EQ(receivedSinceLastCall().size(), 1u);
}

TEST_F(ManagerTimelineDragTest, TheSideColumnFollowsTheChannelsReorderAndShowsItsOwnDropsNextAtOnce) {
    project->updateRealtimePlayingContext();
    const ZUVProjectNodePlayingContext::Ptr v0 = project->playingContextForTrack("v0");
    ASSERT_TRUE(v0);
    const auto shown = [&] { return view.titles()->stringForContext(*v0, 2).value_or("(drawn)"); };
    EXPECT_EQ(shown(), "one");

    // Another operator drags "two" before "one": the channel sends the schedule in its new order.
    const ZUVProjectNode::Ptr schedule = live->scheduleContainer();
    const ZUVProjectNode::Ptr entryOne = live->scheduledNodeForNode(*one), entryTwo = live->scheduledNodeForNode(*two);
    schedule->insertChildNode(entryTwo, entryOne, false);
    const std::string theirs = schedule->encodeToXML()->XMLString();
    schedule->insertChildNode(entryOne, entryTwo, false); // this window's mirror, not yet told
    ASSERT_EQ(order(), "one two three elsewhere");
    channel.stream->writeString("<retRequestUpdate>" + theirs + "</retRequestUpdate>");
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return order() == "two one three elsewhere"; }));
    EXPECT_EQ(shown(), "two");

    // This operator drags "one" back before "two": the column names it before the channel answers.
    drag(one);
    view.updateDraggingNodeFromPosition({x(5), 150});
    ASSERT_TRUE(view.performDragOperation(nullptr));
    EXPECT_EQ(order(), "one two three elsewhere");
    EXPECT_EQ(shown(), "one");
}

} // namespace
