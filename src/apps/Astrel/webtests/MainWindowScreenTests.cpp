// The main window as a real window on the virtual display, joined to a
// recording channel on loopback: its screenshot shows the panes of the views
// in their placeholder colours, and the timeline pane the live schedule: a
// queued entry on v0 from the playout time on, the shaded past before it.
#include "../../../model/tests/ModelTestSupport.h"
#include "LiveShowTestSupport.h"
#include "ManagerWindowController.h"
#include "ZUVProjectRTContainer.h"
#include "ZUVProjectRTNode.h"
#include "NetworkTestSupport.h"
#include "ZUVGUITestSupport.h"
#include "ZUVTestSupport.h"
#include "ZUVWebTestSupport.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdlib>

TEST(MainWindowScreen, TheJoinedWindowShowsItsPanesInTheirPlaceholderColours) {
    using zuv::webtest::waitFor;
    zuv::test::TempRoots roots;
    modeltest::TC::fps25();
    devicestest::RecordingChannel channel;
    ASSERT_TRUE(channel.started());
    auto *window = new ManagerWindowController;
    auto net = ZUVNetworkClient::clientWithName("Studio 1", "127.0.0.1", channel.port(), nullptr);
    window->setNetClient(net);
    net->connect();
    ASSERT_TRUE(waitFor([&] { return channel.stream && channel.received.size() >= 6; }));
    channel.stream->writeString("retRequestFormat HD 1080i25");
    channel.stream->writeString("<retRequestTracks><track><identifier>v0</identifier><name>v0</name>"
                                "<visible>1</visible></track></retRequestTracks>");
    ASSERT_TRUE(waitFor([&] { return window->connectedChannel().has_value(); }));
    const ZUVProjectClient::Ptr &project = window->projectClient();
    // A fixed time of day, so that the overview scroller's knob stands in the same place in every run.
    ZUVProjectTimecode now = ZUVProjectTimecode::withString("10:00:00:00");
    now.takeCalendarDataValues({2026, 12, 16, 0, 0, 0});
    project->playoutTime()->takeValues(now);
    project->setScheduleTime(now, false);
    auto live = ZUVProjectRTContainer::realTimeContainerWithContents();
    project->setRealTimeContainer(live);
    auto play = modeltest::clip("Opener", 3600);
    play->removeAttributeForKey(zuvNodeStartKey);
    live->contentsContainer()->firstChildNode()->insertChildNode(play);
    live->scheduleContainer()->insertChildNode(ZUVProjectRTNode::realTimeNodeReferencing(*play, "v0"));

    QMainWindow *main = window->window();
    main->move(0, 0);
    main->resize(1024, 700);
    main->show();
    ASSERT_TRUE(waitFor([&] { return main->windowHandle() && main->windowHandle()->isExposed(); }));
    EXPECT_EQ(main->windowTitle(), "Untitled [Studio 1]");

    // The screen's picture of the window, once every pane shows its colour there
    // (the timeline pane is covered by the timeline).
    QImage picture;
    auto paneColourAt = [&](const std::string &name) {
        QWidget *pane = window->pane(name);
        const QPoint centre = pane->mapTo(main, pane->rect().center());
        return picture.pixelColor(centre).rgb() | 0xFF000000u;
    };
    const bool painted = waitFor([&] {
        picture = main->screen()->grabWindow(main->winId()).toImage();
        if (picture.isNull()) return false;
        for (const auto &[name, colour] : ManagerWindowController::paneColours())
            if (name != "timeline" && paneColourAt(name) != colour.rgb()) return false;
        return true;
    });
    for (const auto &[name, colour] : ManagerWindowController::paneColours())
        if (name != "timeline")
            EXPECT_EQ(QColor(paneColourAt(name)).name().toStdString(), colour.name().toStdString()) << name;
    ASSERT_TRUE(painted);

    // The v0 lane: the entry's bitmap from the playout time on, the track ground shaded before it.
    ManagerTimeline *timeline = window->timeline();
    const std::string v0 = "v0";
    const QRectF lane = timeline->toQt(timeline->rectForTrack(&v0, 0, 10, timeline->timelineTracksBounds()));
    const double playoutX = timeline->timecodeToScreenPosition(*project->playoutTime(), true, false);
    auto at = [&](double x) {
        return picture.pixelColor(timeline->mapTo(main, QPointF(x, lane.center().y()).toPoint()));
    };
    const QColor ground = timeline->resources().colorWithName("Background5");
    const QColor past = at(playoutX - 10), entry = at(playoutX + 20);
    // The shading: white 0.157 at alpha 0.65 over the track ground.
    auto shaded = [](int channel) { return 0.35 * channel + 0.65 * 0.157 * 255; };
    EXPECT_NEAR(past.red(), shaded(ground.red()), 3) << "the past is shaded";
    EXPECT_NEAR(past.green(), shaded(ground.green()), 3) << "the past is shaded";
    EXPECT_NE(entry.rgb(), ground.rgb()) << "the entry is drawn from the playout time on";
    EXPECT_NE(entry.rgb(), past.rgb());
    const std::string reference = std::string(ZUV_TEST_SOURCE_DIR) + "/webtests/reference/mainwindow.png";
    std::string message;
    EXPECT_TRUE(zuv::guitest::comparePixels(picture, reference, &message)) << message;

    window->closeAndReconnect("test over");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
