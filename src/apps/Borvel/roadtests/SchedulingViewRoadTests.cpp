// The calendar edited with mouse and drop events against a real channel:
// Dravik as a child process on loopback, the calendar on a logged-in playout
// client, and a second client whose mirror shows what the channel stored.
// Everything happens tomorrow, ahead of any playout time.
#include "apps/Borvel/roadtests/BorvelRoadTesting.h"
#include "apps/Borvel/testsupport/BorvelTesting.h"
#include "shell/CommonWindowController.h"
#include "apps/ZUVDemoChannel/tests/RoadTest.h"
#include "apps/Borvel/SchedulingView.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectTrack.h"

#include <QDropEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <filesystem>

namespace {

using namespace zuv::demo;
using namespace zuv::demo::test;
using TC = ZUVProjectTimecode;

using borvelroad::runUntil;

// The calendar 300 by 600 at zoom 2 (50 points an hour), tomorrow 10:00 at y 100.
class SchedulingViewRoad : public borvelroad::TomorrowRoad {
  protected:
    static void SetUpTestSuite() { HostEnvironment("borvel calendar road test").SetUp(); }

    void SetUp() override {
        TomorrowRoad::SetUp();
        // The base SetUp can skip or fail without leaving this one, so the calendar is built only
        // after a good start; otherwise view stays null, and TearDown, which gtest still runs, has
        // nothing to destroy here.
        if (IsSkipped() || HasFatalFailure()) return;
        view = std::make_unique<SchedulingView>();
        view->setProject(this->client->project());
        view->setCommonWindowController(&windows);
        view->resize(300, 600);
        view->awakeFromNib();
        view->show();
    }
    void TearDown() override {
        // The calendar holds the client's project and a pointer to windows, so it goes before the
        // base fixture takes its own things down.
        view.reset();
        TomorrowRoad::TearDown();
    }

    QPoint pointAt(const char *time) const {
        // x 150 is the middle of the view. Rounding can land up to half a pixel before the time,
        // and the added pixel puts the point past it: 10:52 is 100 + 43.3, rounded to 143, so y is
        // 144.
        return QPoint(150, int(std::lround(view->timecodeToScreenPosition(*at(time), true, true))) + 1);
    }
    // An empty playlist scheduled tomorrow, once the calendar's client holds it.
    void schedule(const char *start, double seconds) {
        // Void because gtest's ASSERT macros return from the function they stand in; a failure
        // here ends this helper, not the calling test.
        auto list = project().containerAtTime(*at(start), *TC::timecodeWithSeconds(seconds), std::nullopt);
        list->addTracksWithIdentifiers({"v0"});
        const ZUVProjectNode::Ptr day = project().dayNodeForDate(tomorrow, false);
        ASSERT_TRUE(project().requestInsertNodes({list}, day, day->childNodeAfterTime(*at(start), false), false, true));
        const std::string uid = list->uid();
        // Both clients must hold the playlist: the calendar checks a press against its own
        // project, while stored() counts what the mirror has.
        ASSERT_TRUE(runUntil([&] { return project().findNodeWithId(uid) && mirror->project()->findNodeWithId(uid); }));
    }
    // Tomorrow's playlists as the channel stored them: "start duration" each.
    std::vector<std::string> stored() {
        std::vector<std::string> lines;
        // The day is looked up afresh on each call, and a day the mirror does not hold gives an
        // empty list.
        const ZUVProjectNode::Ptr day = mirror->project()->dayNodeForDate(tomorrow, false);
        if (!day) return lines;
        for (const auto &list : day->childNodes())
            lines.push_back(list->startTime()->description() + " " + list->duration()->description());
        return lines;
    }
    // Waits up to 20 seconds for an exact line, such as "11:00:00:00 00:15:00:00" for a quarter
    // hour from 11:00.
    bool storedHas(const std::string &line) {
        return runUntil([&] {
            const auto lines = stored();
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        }, 20);
    }
    void move(const QPoint &to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // A move has no button of its own, hence NoButton; the left button is given as held down,
        // which makes the move part of a drag. sendEvent returns after the view has handled it, so
        // a test can check the drag state at once.
        QMouseEvent event(QEvent::MouseMove, QPointF(to), view->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                          modifiers);
        QApplication::sendEvent(view.get(), &event);
    }
    void drawOut(const char *from, std::initializer_list<const char *> through) {
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, pointAt(from));
        for (const char *time : through) move(pointAt(time));
        // The release falls on the last time moved through, or on the press point when the list is
        // empty.
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, through.size() ? pointAt(*(through.end() - 1)) : pointAt(from));
    }

    std::unique_ptr<SchedulingView> view;
};

} // namespace

TEST_F(SchedulingViewRoad, APressSnappedIntoAPlaylistTakesTheNextQuarterAndAShortDrawOutGivesAQuarterHour) {
    schedule("10:00:00:00", 50 * 60);
    // 10:52 lies after the playlist and snaps to 10:45, inside it: the press takes 11:00.
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, pointAt("10:52:00:00"));
    // The press alone sets the dragging time; the dragging node is checked only after a move.
    ASSERT_TRUE(view->draggingTime());
    EXPECT_EQ(view->draggingTime()->description(), "11:00:00:00");
    // Five minutes down: less than half the snap interval, still a quarter hour.
    move(pointAt("11:05:00:00"));
    ASSERT_TRUE(view->draggingNode());
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, pointAt("11:05:00:00"));
    EXPECT_TRUE(storedHas("11:00:00:00 00:15:00:00")) << ::testing::PrintToString(stored());
    EXPECT_FALSE(view->draggingNode());
}

TEST_F(SchedulingViewRoad, APressBetweenTwoPlaylistsWithNoQuarterFreeCreatesNothing) {
    // This one ends at 10:50 and the next runs from 10:55 to 11:30, so the five free minutes
    // between them contain no quarter mark.
    schedule("10:00:00:00", 50 * 60);
    schedule("10:55:00:00", 35 * 60);
    // 10:52 lies between them and snaps to 10:45 in the first; 11:00 is in the second.
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, pointAt("10:52:00:00"));
    EXPECT_FALSE(view->draggingTime());
    move(pointAt("10:50:00:00"));
    move(pointAt("11:20:00:00"));
    EXPECT_FALSE(view->draggingNode());
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, pointAt("11:20:00:00"));
    // A later draw-out on the same connection arrives after anything the first could have sent.
    drawOut("14:00:00:00", {"14:30:00:00"});
    ASSERT_TRUE(storedHas("14:00:00:00 00:30:00:00")) << ::testing::PrintToString(stored());
    // Two scheduled playlists and the one from 14:00 make three; a fourth would have come from the
    // refused press. The count means this only once the 14:00 playlist has arrived.
    EXPECT_EQ(stored().size(), 3u) << ::testing::PrintToString(stored());
}

TEST_F(SchedulingViewRoad, DrawingOutAcrossTheNextPlaylistCutsTheNewOneAtItsStart) {
    schedule("12:00:00:00", 3600);
    // The first move stays in free space, the second goes 40 minutes into the playlist at 12:00.
    // The result is one hour, 11:00 to 12:00, instead of the 1:40 drawn.
    drawOut("11:00:00:00", {"11:30:00:00", "12:40:00:00"});
    EXPECT_TRUE(storedHas("11:00:00:00 01:00:00:00")) << ::testing::PrintToString(stored());
    EXPECT_EQ(stored().size(), 2u);
}

TEST_F(SchedulingViewRoad, OneMovieDroppedOnEmptySpaceMakesAnAutomaticPlaylistNamedAfterIt) {
    const std::string movie = makeClip("Harbour", 50);
    // The three drag events below point to this data without owning it, so it has to outlive them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(movie))});
    // Two minutes past the hour, to show that a drop snaps too: the dragging time becomes 15:00.
    const QPointF point = pointAt("15:02:00:00");
    QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDragMoveEvent over(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &over);
    ASSERT_TRUE(over.isAccepted());
    ASSERT_TRUE(view->draggingTime());
    EXPECT_EQ(view->draggingTime()->description(), "15:00:00:00");
    QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());

    ZUVProjectNode::Ptr list;
    // Waits for the clip on v0 and not just for the playlist, so the casts and childNode(0) below
    // have something to find. list keeps the node from the last successful poll.
    ASSERT_TRUE(runUntil([&] {
        const ZUVProjectNode::Ptr day = mirror->project()->dayNodeForDate(tomorrow, false);
        list = day ? day->childNodeAtTime(*at("15:00:00:00")) : nullptr;
        auto container = std::dynamic_pointer_cast<ZUVProjectContainer>(list);
        auto track = container ? container->trackWithIdentifier("v0") : nullptr;
        return track && track->childNodeCount() == 1;
    }));
    EXPECT_EQ(list->name().value_or(""), "Harbour");
    ASSERT_TRUE(list->attributeForKey(zuvNodeContainerAutoDurationKey));
    EXPECT_TRUE(list->attributeForKey(zuvNodeContainerAutoDurationKey)->boolValue());
    auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(
        std::dynamic_pointer_cast<ZUVProjectContainer>(list)->trackWithIdentifier("v0")->childNode(0));
    ASSERT_TRUE(play);
    EXPECT_EQ(std::filesystem::path(play->resourceFile().value_or("")).filename(), "Harbour.mov");
    // The drop ends the drag, so the time marked while hovering is cleared.
    EXPECT_FALSE(view->draggingTime());
}
