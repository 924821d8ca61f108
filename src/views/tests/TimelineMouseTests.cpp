// The track view's mouse handling and height through QTest, on a project
// client that mirrors a stub channel server on loopback: selection by
// clicks with and without modifiers, the ruler drag that ends by asking for
// warnings, the height asked of the window, and the drop side's refusal of
// foreign drags.
#include "model/tests/ModelTestSupport.h"
#include "network/tests/support/LoopbackChannelClient.h"
#include "network/tests/support/NetworkTestSupport.h"
#include "views/tests/TimelineTestSupport.h"
#include "network/ZUVNetworkServer.h"
#include "model/ZUVProjectDay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

using namespace zuv::test;
using namespace modeltest;
using namespace timelinetest;

namespace {

TC::Ptr today(const char *time) {
    return TC::timecodeCombiningDate(*TC::calendarDate(), *at(time));
}

class StubChannelServer : public LoopbackChannelServer {
  public:
    StubChannelServer() : LoopbackChannelServer("channel") {}
    void networkServiceNetworkStreamIsReady(ZUVNetworkServer &, const ZUVNetworkStream::Ptr &s) override {
        stream = s;
    }
    void networkServiceNetworkStreamReceivedString(ZUVNetworkServer &, const ZUVNetworkStream::Ptr &,
                                                   const std::string &text) override {
        received.push_back(text);
    }
    ZUVNetworkStream::Ptr stream;
    std::vector<std::string> received;
};

// A timeline 800 wide at 10 pixels per second over a channel whose tracks are
// v0, g0, g1, e0 and a0, with today's playlist at 10:00 holding three clips of
// 10 seconds on v0 (movie, still image, movie); the schedule time 10:00:15 lies at the focus (275), so the
// clips span x 125-225, 225-325 and 325-425.
class TimelineMouseTest : public ::testing::Test {
  protected:
    TimelineMouseTest() {
        ZUVNetworkStream::setAppID("astrel");
        EXPECT_TRUE(channel.started());
        net = zuv::test::loopbackChannelClient(channel, "channel", project.get());
        project->setNetClient(net);
        net->connect();
        EXPECT_TRUE(runMainUntil([&] { return channel.received.size() == 5; }));
        registration = std::shared_ptr<ZUVProjectEventObserver>(std::shared_ptr<void>(), &view);
        ZUVProjectEvent::registerForEvents(registration, ZUVProjectEventCategoryAll);
    }
    ~TimelineMouseTest() override {
        ZUVProjectEvent::deregisterForEvents(&view);
        net->setClientDelegate(nullptr);
        net->disconnect();
        runMainFor(0.05);
    }

    void SetUp() override {
        channel.stream->writeString("retRequestFormat HD 1080i25");
        ASSERT_TRUE(runMainUntil([&] { return !project->format().empty(); }));
        view.setResources(&testSkin());
        view.setProject(project);
        view.setWindowController(&window);
        view.setHasScroller(true);
        view.resize(800, 176);
        view.awakeFromNib();
        view.setZoom(2160); // 10 pixels per second
        // The channel announces its tracks last to first.
        auto track = [](const char *id) {
            return std::string("<track><identifier>") + id + "</identifier><name>" + id +
                   "</name><visible>1</visible></track>";
        };
        channel.stream->writeString("<retRequestTracks>" + track("a0") + track("e0") + track("g1") +
                                    track("g0") + track("v0") + "</retRequestTracks>");
        ASSERT_TRUE(runMainUntil([&] { return project->playingContext().size() == 6; }));

        auto day = ZUVProjectDay::dayForDate(*today("00:00:00:00"));
        Playlist list = playlist("10:00:00:00", 600, true);
        list.list->startTime()->takeValues(*today("10:00:00:00"));
        day->insertChildNode(list.list);
        const char *starts[] = {"10:00:00:00", "10:00:10:00", "10:00:20:00"};
        for (int i = 0; i < 3; ++i) {
            // The middle one a still image, the others movies.
            auto play = clip("clip" + std::to_string(i), 10,
                             i == 1 ? ZUVProjectResourceImage : ZUVProjectResourceMovie);
            list.video->insertChildNode(play);
            play->startTime()->takeValues(*today(starts[i]));
            uids.push_back(play->uid());
        }
        channel.stream->writeString("<retRequestNode>" + day->encodeToXML()->XMLString() +
                                    "</retRequestNode>");
        ASSERT_TRUE(runMainUntil([&] { return project->findNodeWithId(uids[2]) != nullptr; }));
        for (const auto &uid : uids)
            clips.push_back(project->findNodeWithId(uid));
        project->setScheduleTime(*today("10:00:15:00"), false);
        view.show();
        view.picture(); // the drawing pass builds the hit-test areas
        ASSERT_EQ(view.mouseAreas().size(), 3u);
    }

    // The messages the client writes from now on until a marker it sends.
    std::vector<std::string> messagesUntilMarker(size_t seen) {
        net->writeString("marker");
        EXPECT_TRUE(runMainUntil(
            [&] { return channel.received.size() > seen && channel.received.back() == "marker"; }));
        if (channel.received.size() <= seen) return {};
        return std::vector<std::string>(channel.received.begin() + ptrdiff_t(seen),
                                        channel.received.end() - 1);
    }

    // Qt's point on the video row (rows 100-140 of the 176 high view) at x.
    static QPoint onVideoRow(int x) { return QPoint(x, 120); }
    static QPoint onRuler(int x) { return QPoint(x, 166); }

    void moveWithButton(const QPoint &to) {
        QMouseEvent move(QEvent::MouseMove, QPointF(to), view.mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
    }

    StubChannelServer channel;
    ZUVProjectClient::Ptr project = ZUVProjectClient::create();
    ZUVNetworkClient::Ptr net;
    RecordingWindowController window;
    TestTimeline view;
    std::shared_ptr<ZUVProjectEventObserver> registration;
    std::vector<std::string> uids;
    ZUVProjectClient::NodeList clips;
};

} // namespace

TEST_F(TimelineMouseTest, TheChannelsTracksSetTheHeightAskedOfTheWindow) {
    EXPECT_EQ(view.timelineTotalHeight(), 140);
    ASSERT_FALSE(window.heights.empty());
    EXPECT_EQ(window.heights.back(), 140 + 16 + 36);
    // Hiding g1 lowers the rows above it by 20.
    // Rows stack upwards from the bottom of the track area (y 36 of the view).
    const std::string e0 = "e0", g1 = "g1";
    EXPECT_EQ(view.rectForTrack(&e0, 0, 10, view.timelineTracksBounds()),
              (ProjectTimelineRect{0, 115, 11, 21}));
    EXPECT_EQ(view.rectForTrack(&g1, 0, 10, view.timelineTracksBounds()).y, 95);
    // Hiding g1 takes its row away; the area shrinks from below, so e0 stays put on screen.
    project->playingContextForTrack("g1")->setHidden(true);
    view.recalculateHeight();
    EXPECT_EQ(window.heights.back(), 120 + 16 + 36);
    EXPECT_TRUE(view.rectForTrack(&g1, 0, 10, view.timelineTracksBounds()).isZero());
    EXPECT_EQ(view.rectForTrack(&e0, 0, 10, view.timelineTracksBounds()).y, 115);
    view.setShowHiddenTracks(true);
    EXPECT_EQ(window.heights.back(), 140 + 16 + 36);
}

TEST_F(TimelineMouseTest, CommandClickOnTheOnlyInspectedNodeClearsTheSelection) {
    project->setInspectedNodes({clips[1]});
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, onVideoRow(275));
    EXPECT_TRUE(project->inspectedNodes().empty());
    // Command-click on another node adds it; again removes it.
    project->setInspectedNodes({clips[1]});
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, onVideoRow(375));
    EXPECT_EQ(project->inspectedNodes(), (ZUVProjectClient::NodeList{clips[1], clips[2]}));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier, onVideoRow(375));
    EXPECT_EQ(project->inspectedNodes(), (ZUVProjectClient::NodeList{clips[1]}));
}

TEST_F(TimelineMouseTest, ShiftClickExtendsTheSelectionAlongTheChain) {
    project->setInspectedNodes({clips[0]});
    QTest::mouseClick(&view, Qt::LeftButton, Qt::ShiftModifier, onVideoRow(375));
    EXPECT_EQ(project->inspectedNodes(), (ZUVProjectClient::NodeList{clips[0], clips[1], clips[2]}));
}

TEST_F(TimelineMouseTest, AClickIntoAMultipleSelectionKeepsItUntilReleasedWithoutADrag) {
    project->setInspectedNodes({clips[0], clips[1], clips[2]});
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, onVideoRow(275));
    EXPECT_EQ(project->inspectedNodes().size(), 3u);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, onVideoRow(275));
    EXPECT_EQ(project->inspectedNodes(), (ZUVProjectClient::NodeList{clips[1]}));
    // A click on a node outside the selection selects it alone at once.
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, onVideoRow(150));
    EXPECT_EQ(project->inspectedNodes(), (ZUVProjectClient::NodeList{clips[0]}));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, onVideoRow(150));
    // A double click reaches the hook and leaves the node selected alone.
    QTest::mouseDClick(&view, Qt::LeftButton, Qt::NoModifier, onVideoRow(150));
    EXPECT_EQ(view.doubleClicked, (ZUVProjectClient::NodeList{clips[0]}));
}

TEST_F(TimelineMouseTest, ARulerDragScrollsTheTimeAndEndsByAskingForWarnings) {
    const size_t seen = channel.received.size();
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, onRuler(400));
    EXPECT_EQ(view.draggingType(), ProjectTimelineHorizontalView::DragRuler);
    moveWithButton(onRuler(350)); // 50 pixels left: 5 seconds later
    EXPECT_EQ(project->scheduleTime()->ticks(), today("10:00:20:00")->ticks());
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, onRuler(350));
    EXPECT_EQ(view.draggingType(), 0);
    const std::vector<std::string> messages = messagesUntilMarker(seen);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(zuv::parseXML(messages.back())->name(), "requestWarnings");
}

TEST_F(TimelineMouseTest, ARulerClickOfATimelineThatCannotBeDraggedClearsTheSelection) {
    view.setDraggable(false);
    project->setInspectedNodes({clips[1]});
    const size_t seen = channel.received.size();
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, onRuler(400));
    EXPECT_TRUE(project->inspectedNodes().empty());
    EXPECT_EQ(view.draggingType(), 0);
    for (const std::string &message : messagesUntilMarker(seen))
        EXPECT_EQ(message.find("requestWarnings"), std::string::npos);
}

TEST_F(TimelineMouseTest, PointerFeedbackShowsTrimmingOnlyWhereEditingIsAllowed) {
    // Hit tests stretch areas towards the motion: the pointer arrives one pixel at a time.
    auto hover = [&](int x) {
        QTest::mouseMove(&view, onVideoRow(x - 1));
        QTest::mouseMove(&view, onVideoRow(x));
    };
    hover(227);
    EXPECT_EQ(view.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(view.tooltipNode(), clips[1]);
    view.editing = true;
    hover(228);
    EXPECT_EQ(view.cursor().shape(), Qt::SizeHorCursor);
    hover(250);
    EXPECT_EQ(view.cursor().shape(), Qt::PointingHandCursor);
    hover(600);
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(view.tooltipNode());
}

TEST_F(TimelineMouseTest, InternalDragsCollectTheSelectedPlaysOfTheClickedKind) {
    project->setInspectedNodes({clips[0], clips[1], clips[2]});
    view.prepareForInternalDraggingOfType(ProjectTimelineHorizontalView::DragVideoPlays, false);
    EXPECT_EQ(view.draggingNodes(), (ZUVProjectClient::NodeList{clips[0], clips[2]}));
    EXPECT_EQ(view.draggingDuration()->ticks(), seconds(20)->ticks());
    view.prepareForInternalDraggingOfType(ProjectTimelineHorizontalView::DragGraphicPlays, false);
    EXPECT_EQ(view.draggingNodes(), (ZUVProjectClient::NodeList{clips[1]}));
    view.prepareForInternalDraggingOfType(ProjectTimelineHorizontalView::DragEventPlays, false);
    EXPECT_TRUE(view.draggingNodes().empty());
    view.doneDragging();
    EXPECT_EQ(view.draggingType(), 0);
    std::unique_ptr<QMimeData> data(ProjectTimelineHorizontalView::internalDragData());
    EXPECT_EQ(data->data("ZUVProjectTimelinePasteboardType"), QByteArray("Hello World"));
}

TEST_F(TimelineMouseTest, DragsWithoutTheTimelineTypeAreRefused) {
    QMimeData foreign;
    foreign.setText("x");
    QDragEnterEvent refused(QPoint(300, 120), Qt::CopyAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &refused);
    EXPECT_FALSE(refused.isAccepted());
    std::unique_ptr<QMimeData> ours(ProjectTimelineHorizontalView::internalDragData());
    QDragEnterEvent accepted(QPoint(300, 120), Qt::CopyAction, ours.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &accepted);
    EXPECT_TRUE(accepted.isAccepted());
    EXPECT_EQ(accepted.dropAction(), Qt::CopyAction);
}

TEST_F(TimelineMouseTest, TheWheelZoomsThroughTheSliderAndScrollsSideways) {
    ZUVSlider slider;
    slider.setMinValue(0);
    slider.setMaxValue(4000);
    slider.setDoubleValue(2160);
    view.setSlider(&slider);
    // Three notches up: the slider moves by 3/300 and its action sets the zoom.
    QWheelEvent up(QPointF(300, 120), view.mapToGlobal(QPointF(300, 120)), QPoint(), QPoint(0, 360),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &up);
    EXPECT_DOUBLE_EQ(slider.absoluteValue(), 2160.01);
    EXPECT_DOUBLE_EQ(view.zoom(), 2160.01);
    // A zoom at 0 from the slider is ignored: the last positive one stays.
    slider.setDoubleValue(0);
    EXPECT_DOUBLE_EQ(view.zoom(), 2160.01);
    EXPECT_GT(view.pixelsPerSecond(), 0);
    // Sideways: the time follows the wheel like a drag.
    slider.setDoubleValue(2160);
    const uint64_t before = project->scheduleTime()->ticks();
    QWheelEvent left(QPointF(300, 120), view.mapToGlobal(QPointF(300, 120)), QPoint(), QPoint(-1200, 0),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &left);
    EXPECT_EQ(project->scheduleTime()->ticks(), before + 25); // ten lines at 10 pixels per second: one second
    view.setDraggable(false);
    QApplication::sendEvent(&view, &left);
    EXPECT_EQ(project->scheduleTime()->ticks(), before + 25);
}

TEST_F(TimelineMouseTest, SnappedPositionsTakeTheFirstAreaThatSnapsUnlessItsNodeIsIgnored) {
    EXPECT_EQ(view.screenXPositionToTimecode(228, true, nullptr)->ticks(), today("10:00:10:00")->ticks());
    EXPECT_EQ(view.screenXPositionToTimecode(320, true, nullptr)->ticks(), today("10:00:20:00")->ticks());
    EXPECT_EQ(view.screenXPositionToTimecode(228, true, clips[1])->ticks(), today("10:00:10:08")->ticks());
    EXPECT_EQ(view.screenXPositionToTimecode(228, false, nullptr)->ticks(), today("10:00:10:08")->ticks());
}

TEST_F(TimelineMouseTest, ADropIsPerformedOnlyOverAPlaylist) {
    std::unique_ptr<QMimeData> ours(ProjectTimelineHorizontalView::internalDragData());
    project->setInspectedNodes({clips[0]});
    view.prepareForInternalDraggingOfType(ProjectTimelineHorizontalView::DragVideoPlays, false);
    // No drop time under a playlist: ended quietly, nothing performed.
    view.setDraggingTimecode(today("12:00:00:00"));
    QDropEvent outside(QPointF(300, 120), Qt::CopyAction, ours.get(), Qt::LeftButton, Qt::NoModifier);
    view.drop(&outside);
    EXPECT_EQ(view.performed, 0);
    EXPECT_EQ(view.draggingType(), 0);
    EXPECT_TRUE(view.draggingNodes().empty());
    // Over the playlist the drop reaches the hook, whose default ends the drag.
    view.prepareForInternalDraggingOfType(ProjectTimelineHorizontalView::DragVideoPlays, false);
    view.setDraggingTimecode(today("10:00:05:00"));
    QDropEvent inside(QPointF(300, 120), Qt::CopyAction, ours.get(), Qt::LeftButton, Qt::NoModifier);
    view.drop(&inside);
    EXPECT_EQ(view.performed, 1);
    EXPECT_EQ(view.draggingType(), 0);
    EXPECT_FALSE(view.draggingTimecode());
}
