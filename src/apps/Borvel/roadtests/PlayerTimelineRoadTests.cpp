// The player timeline edited with the mouse against a channel on the air:
// Dravik and Cendro as child processes on loopback, the timeline on the
// logged-in playout client, and a second client whose mirror shows what the
// channel stored.
#include "apps/Borvel/roadtests/BorvelRoadTesting.h"
#include "apps/Borvel/testsupport/BorvelTesting.h"
#include "apps/Borvel/PlayerTimeline.h"
#include "apps/ZUVDemoChannel/tests/RoadTest.h"
#include "server/ZUVAutomatorChannel.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectTrack.h"

#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QUrl>

#include <filesystem>

namespace {

using namespace zuv::demo;
using namespace zuv::demo::test;
using TC = ZUVProjectTimecode;

using borvelroad::runUntil;

class PlayerTimelineRoad : public ChannelRoadTest {
  protected:
    static void SetUpTestSuite() { HostEnvironment("borvel timeline road test").SetUp(); }

    void TearDown() override {
        view.reset();
        mirror.reset();
        ChannelRoadTest::TearDown();
    }

    // One engine on the air, the mirror logged in, the timeline at 10 points a second.
    void startRoad() {
        const uint16_t enginePort = freeLoopbackPort();
        startEngine(engines[0], enginePort, roots.userRoot());
        if (HasFatalFailure()) return;
        // The channel with a graphics track besides its video track.
        const ChannelSetup made = setup(enginePort);
        std::string error;
        const std::optional<std::string> path = createChannel(made, &error);
        ASSERT_TRUE(path) << error;
        bundle = *path;
        {
            const auto channel = ZUVAutomatorChannel::initWithPath(bundle, nullptr, nullptr, nullptr, nullptr);
            ASSERT_TRUE(channel);
            channel->addGraphicTrack()->setMasterUID(channel->engines().front()->uid());
            ASSERT_TRUE(channel->saveConfig());
            channel->cleanUp();
        }
        ASSERT_TRUE(dravik.start(binary("Dravik"), {"-tcpBindAddress", "127.0.0.1"}, folder.file("dravik.out"), &error))
            << error;
        outputs.push_back(folder.file("dravik.out"));
        ASSERT_TRUE(runUntil([&] { return acceptsConnections(made.port); }, kStartupSeconds));
        client = std::make_unique<ChannelClient>(made.port, made.userName);
        client->connect();
        ASSERT_TRUE(runUntil([&] { return client->ready(); }, kStartupSeconds));
        waitForAir();
        if (HasFatalFailure()) return;
        mirror = std::make_unique<ChannelClient>(made.port, made.userName);
        mirror->connect();
        ASSERT_TRUE(runUntil([&] { return mirror->ready(); }));
        view = std::make_unique<PlayerTimeline>();
        view->setProject(client->project());
        view->resize(1510, 200);
        view->awakeFromNib();
        view->recalculateHeight();
        view->setZoom(2160);
        view->show();
    }
    // A still picture in the media folder.
    std::string still(const std::string &name) {
        std::filesystem::create_directories(media);
        const std::string path = media + "/" + name + ".png";
        QImage image(96, 72, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return path;
    }
    ZUVProjectClient &project() { return *client->project(); }
    void setFollowing(bool on) {
        const uint32_t flags = project().flags();
        project().setFlags(on ? flags | ZUVProjectClientFlagFollowPlayout : flags & ~uint32_t(ZUVProjectClientFlagFollowPlayout));
    }
    // The play's area after a drawing pass, in Qt's coordinates.
    QRectF areaOf(const std::string &uid) {
        QImage image(view->size(), QImage::Format_RGB32);
        view->render(&image);
        for (const auto &area : view->mouseAreas())
            if (area->node() && area->node()->uid() == uid) return view->toQt(area->rect());
        return {};
    }
    // Presses at the point, drags by dx in steps and answers the drag type seen; released unless asked not to.
    int dragFrom(const QPointF &from, double dx, bool release = true) {
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, from.toPoint());
        int type = 0;
        for (int step = 1; step <= 5; ++step) {
            const QPointF at = from + QPointF(dx * step / 5, 0);
            QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view.get(), &move);
            type = std::max(type, view->draggingType());
        }
        if (release) QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, (from + QPointF(dx, 0)).toPoint());
        return type;
    }

    std::unique_ptr<ChannelClient> mirror;
    std::unique_ptr<PlayerTimeline> view;
};

} // namespace

TEST_F(PlayerTimelineRoad, APlayThatStartedCanOnlyHaveItsEndTrimmedAndOnlyWhenTheViewDoesNotFollowThePlayout) {
    startRoad();
    ASSERT_FALSE(HasFatalFailure());
    // A still on the graphics track: a play whose edges can be trimmed.
    TC start = *TC::now();
    start.addSeconds(3);
    std::string error;
    ZUVProjectContainer::Ptr sent = client->insertPlaylist({still("Card")}, start, &error, "g0");
    ASSERT_TRUE(sent) << error;
    const std::vector<std::string> ids = ChannelClient::playIds(*sent, "g0");
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_TRUE(runUntil([&] { return mirror->project()->findNodeWithId(ids[0]) != nullptr; }));
    // The still has started: the playout time lies a second past its start.
    ASSERT_TRUE(runUntil([&] {
        const auto play = project().findNodeWithId(ids[0]);
        TC due = *play->startTime();
        due.addSeconds(1);
        return project().playoutTime()->compareToTimecode(due) <= 0;
    }));
    const TC::Ptr storedDuration = mirror->project()->findNodeWithId(ids[0])->duration();
    ASSERT_TRUE(storedDuration);
    const uint32_t before = storedDuration->framesSinceMidnight();

    // Following the running playout: neither end can be taken.
    setFollowing(true);
    ASSERT_FALSE(view->editingAllowed());
    QRectF play = areaOf(ids[0]);
    ASSERT_FALSE(play.isEmpty());
    EXPECT_EQ(dragFrom(QPointF(play.right() - 2, play.center().y()), 30), PlayerTimeline::DragNone);

    // Not following: the start and the body of a started play stay put, its end can be trimmed.
    setFollowing(false);
    ASSERT_TRUE(view->editingAllowed());
    play = areaOf(ids[0]);
    ASSERT_FALSE(play.isEmpty());
    EXPECT_EQ(dragFrom(QPointF(play.left() + 2, play.center().y()), 30), PlayerTimeline::DragNone);
    EXPECT_EQ(dragFrom(QPointF(play.center().x(), play.center().y()), 30), PlayerTimeline::DragNone);
    play = areaOf(ids[0]);
    // Four seconds shorter (the play cannot outlast its playlist).
    EXPECT_EQ(dragFrom(QPointF(play.right() - 2, play.center().y()), -40, false), PlayerTimeline::DragTrimEnd);
    // The local copy follows the pointer; only the release sends it.
    const uint32_t trimmed = project().findNodeWithId(ids[0])->duration()->framesSinceMidnight();
    EXPECT_LT(trimmed + 3 * 25, before);
    EXPECT_EQ(mirror->project()->findNodeWithId(ids[0])->duration()->framesSinceMidnight(), before);
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(int(play.right() - 42), int(play.center().y())));
    EXPECT_EQ(view->draggingType(), PlayerTimeline::DragNone);
    EXPECT_TRUE(runUntil([&] {
        const auto stored = mirror->project()->findNodeWithId(ids[0]);
        return stored && stored->duration()->framesSinceMidnight() == trimmed;
    })) << before << " -> " << trimmed;
}

TEST_F(PlayerTimelineRoad, StillsDroppedOnTheGraphicsTrackOfAnEmptyStretchMakeAPlaylistOfTheirLengthHoldingThem) {
    startRoad();
    ASSERT_FALSE(HasFatalFailure());
    setFollowing(false);
    // Twenty seconds ahead of the playout time, on the graphics row.
    project().setScheduleTime(*project().playoutTime(), false);
    TC at = *project().scheduleTime();
    at.addSeconds(20);
    ASSERT_FALSE(project().containerNodeAtTime(at));
    // The day is loaded, as the window's calendar has it.
    ASSERT_TRUE(runUntil([&] { return project().dayNodeForDate(at, true) != nullptr; }));
    const std::string g0 = "g0";
    const ProjectTimelineRect row = view->rectForTrack(&g0, 0, 10, view->timelineTracksBounds());
    const QPointF point =
        view->toQt(ProjectTimelinePoint{view->timecodeToScreenPosition(at, false, false), row.y + row.height / 2});
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(still("Opener"))),
                  QUrl::fromLocalFile(QString::fromStdString(still("Closer")))});
    QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    EXPECT_EQ(view->draggingType(), PlayerTimeline::DragExternal);
    QDragMoveEvent over(point.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &over);
    ASSERT_TRUE(over.isAccepted());
    EXPECT_EQ(view->draggingTrack(), "g0");
    ASSERT_TRUE(view->draggingTimecode());
    const TC dropAt = *view->draggingTimecode();
    const TC total = *view->draggingDuration();
    ASSERT_GT(total.framesSinceMidnight(), 0u);
    QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(view->draggingType(), PlayerTimeline::DragNone);

    // The channel stores a playlist at the drop time as long as the two stills, holding them one after the other.
    ZUVProjectContainer::Ptr stored;
    ASSERT_TRUE(runUntil([&] {
        stored = std::dynamic_pointer_cast<ZUVProjectContainer>(mirror->project()->containerNodeAtTime(dropAt));
        const auto track = stored ? stored->trackWithIdentifier("g0") : nullptr;
        return track && track->childNodeCount() == 2;
    }));
    EXPECT_TRUE(stored->startTime()->isSameTimecode(dropAt)) << stored->startTime()->description();
    EXPECT_TRUE(stored->duration()->isSameTimecode(total)) << stored->duration()->description();
    const auto track = stored->trackWithIdentifier("g0");
    EXPECT_EQ(track->childNode(0)->name().value_or(""), "Opener");
    EXPECT_EQ(track->childNode(1)->name().value_or(""), "Closer");
    EXPECT_TRUE(track->childNode(0)->startTime()->isSameTimecode(dropAt));
    EXPECT_TRUE(track->childNode(1)->startTime()->isSameTimecode(*track->childNode(0)->endTime()));
}
