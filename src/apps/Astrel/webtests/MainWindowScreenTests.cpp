// The main window as a real window on a 1920 wide virtual display, joined to
// a recording channel on loopback: its screenshot shows the panes of the
// views in the skin's colours, in the frames the layout pass gives, the
// "live" pane under the proxy preview's half-transparent black, with the
// colour bars and audio levels the channel relays there, and the timeline
// pane the live schedule: a queued entry on v0 from the playout time on, the
// shaded past before it; the library pane lists the video repository's clips,
// the selected one in the skin's selection colour.
#include "apps/Astrel/testsupport/BarColours.h"
#include "apps/Astrel/webtests/JoinedWindow.h"
#include "model/tests/ModelTestSupport.h"
#include "beam/testsupport/ClipMaker.h"
#include "preview/devices/tests/LiveShowTestSupport.h"
#include "apps/Astrel/ManagerWBInterfaceController.h"
#include "apps/Astrel/ManagerWindowController.h"
#include "model/ZUVMovieMetadataServer.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectRTNode.h"
#include "model/ZUVProjectResource.h"
#include "network/tests/support/NetworkTestSupport.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/web/testsupport/ZUVWebTestSupport.h"
#include "guikit2/ZUVGUIKit2.h"
#include "guikit/ZUVScrollView.h"

#include <utility>
#include <QPointer>
#include <QItemSelectionModel>
#include <QCoreApplication>
#include <QMainWindow>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {
// The display the test main starts is this wide.
const bool wideScreen = setenv("ZUV_TEST_SCREEN", "1920x1200x24", 1) == 0;
} // namespace

TEST(MainWindowScreen, TheJoinedWindowShowsItsPanesInTheSkinsColours) {
    using zuv::webtest::waitFor;
    zuv::test::TempRoots roots;
    modeltest::TC::fps25();
    devicestest::RecordingChannel channel;
    ASSERT_TRUE(channel.started());
    zuv::UserDefaults::standard().set("livePreviewDevice", "Proxy Preview from dravik");
    // Two clips in the channel's video repository.
    zuv::test::TempFolder media;
    std::vector<std::string> clips;
    for (const char *name : {"Closer.mov", "Opener.mov"}) {
        zuv::beam::test::ClipSpec spec;
        spec.frames = 5;
        spec.audioStreams = 0;
        std::string error;
        clips.push_back(media.file(name));
        ASSERT_TRUE(zuv::beam::test::makeClip(clips.back(), spec, &error)) << error;
    }
    ZUVProjectResource::resetRepositories();
    ZUVProjectResource::addVideoRepository(media.path());
    auto *window = new ManagerWindowController;
    // The channel's repository alone in the video tab (the program's "Control"
    // folder left out): its clips are the tab's rows.
    window->library()->setApplicationControlFolder("");
    ASSERT_NO_FATAL_FAILURE(astreltest::joinRecordingChannel(*window, channel));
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
    ASSERT_TRUE(wideScreen);
    // Both previews shown, the library and the inspector docked.
    ASSERT_TRUE(astreltest::showWide(*window));
    ASSERT_TRUE(waitFor([&] { return window->lastLayout().centre.width == 1192; }));
    // The clips' records as the metadata child reads them; the second row selected.
    LibraryController *library = window->library();
    ASSERT_EQ(library->rowCount(), 2);
    for (const std::string &path : clips)
        zuv::FileSystemRootItem::updateItem(path, ZUVMovieMetadataServer::metadataForMovie(path, nullptr, nullptr));
    LibraryOutlineView *outline = window->libraryView();
    outline->selectionModel()->select(library->index(1, 0),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_EQ(outline->selectedPaths(), std::vector<std::string>{clips[1]});
    EXPECT_EQ(main->windowTitle(), "Untitled [Studio 1]");
    EXPECT_EQ(main->screen()->size().width(), 1920);

    // The screen's picture of the window, once every pane not covered by a view
    // shows the skin's window background there.
    QImage picture;
    auto paneColourAt = [&](const std::string &name) {
        QWidget *pane = window->pane(name);
        const QPoint centre = pane->mapTo(main, pane->rect().center());
        return picture.pixelColor(centre).rgb() | 0xFF000000u;
    };
    // the proxy preview darkens its pane by half
    auto shownColour = [](const std::string &name, const QColor &colour) {
        if (name != "live") return colour;
        return QColor(colour.red() * 127 / 255, colour.green() * 127 / 255, colour.blue() * 127 / 255);
    };
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
               std::abs(a.blue() - b.blue()) <= 2;
    };
    const auto rowAt = [&](int row, double fx) {
        const QRect r = outline->visualRect(library->index(row, 0));
        const QPoint point(int(outline->viewport()->width() * fx), r.center().y());
        return QColor(picture.pixelColor(outline->viewport()->mapTo(main, point)));
    };
    const auto rowSelected = [&](int row) {
        const QColor ground = rowAt(row, 0.97);
        return near(ground, zuvRowSelectedColor()) || near(ground, zuvRowSelectedColorInactive());
    };
    // The timeline, workbench, library and preview panes are covered by their
    // views; the status bar draws the skin's bar.
    const auto coveredByItsView = [](const std::string &name) {
        return name == "timeline" || name == "workbench" || name == "library" || name == "preview" ||
               name == "statusBar";
    };
    const QColor skinBackground = ZUVGUIKit2::windowBackgroundColor();
    // The window goes if the channel drops the connection: every wait ends then.
    const QPointer<QMainWindow> alive(main);
    QImage previous;
    const bool painted = waitFor([&] {
        if (!alive) return true;
        picture = main->screen()->grabWindow(main->winId()).toImage();
        if (picture.isNull()) return false;
        // Two grabs alike: no drawing (the library's records, the selection) is still on its way.
        if (picture != std::exchange(previous, picture)) return false;
        for (const std::string &name : ManagerWindowController::paneNames())
            if (!coveredByItsView(name) && !near(QColor(paneColourAt(name)), shownColour(name, skinBackground)))
                return false;
        return rowSelected(1); // the library has drawn its selection
    });
    ASSERT_TRUE(alive) << "the window closed";
    for (const std::string &name : ManagerWindowController::paneNames())
        if (!coveredByItsView(name))
            EXPECT_TRUE(near(QColor(paneColourAt(name)), shownColour(name, skinBackground)))
                << name << " " << QColor(paneColourAt(name)).name().toStdString();
    EXPECT_NE(qobject_cast<ZUVStatusBar *>(window->pane("statusBar")), nullptr);
    ASSERT_TRUE(painted);
    // Each pane lies in the frame the pass gives, its colour just inside the corners.
    const astrel::Layout &layout = window->lastLayout();
    const QPoint content = main->centralWidget()->mapTo(main, QPoint(0, 0));
    const auto frameIn = [&](const astrel::Frame &frame, double height, QPoint origin) {
        const astrel::Frame f = astrel::flipped(frame, height);
        return QRect(origin.x() + int(f.x), origin.y() + int(f.y), int(f.width), int(f.height));
    };
    const QRect title = frameIn(*layout.titleView, 1000, content);
    // The docked workbench panel fills its pane.
    EXPECT_EQ(window->workbench()->parentView()->geometry(), window->pane("workbench")->rect());
    const std::pair<const char *, QRect> frames[] = {
        {"inspector", frameIn(*layout.inspector, 1000, content)},
        {"live", frameIn(*layout.livePane, layout.titleView->height, title.topLeft())}};
    for (const auto &[name, frame] : frames) {
        QWidget *pane = window->pane(name);
        EXPECT_EQ(QRect(pane->mapTo(main, QPoint(0, 0)), pane->size()), frame) << name;
        for (const QPoint corner : {frame.topLeft() + QPoint(1, 1), frame.bottomRight() - QPoint(1, 1)})
            // The inspector's title bar covers the top of its pane.
            if (std::string(name) != "inspector" || corner != frame.topLeft() + QPoint(1, 1))
                EXPECT_TRUE(near(picture.pixelColor(corner), shownColour(name, skinBackground)))
                    << name << " " << picture.pixelColor(corner).name().toStdString();
    }

    // The library's rows: the selected one in the skin's selection colour at its
    // right end (no text there), the other not; both names drawn.
    const QColor selected = rowAt(1, 0.97), other = rowAt(0, 0.97);
    EXPECT_TRUE(rowSelected(1)) << selected.name().toStdString();
    EXPECT_FALSE(near(other, selected)) << other.name().toStdString();
    for (int row : {0, 1}) {
        const QRect name = outline->visualRect(library->index(row, 0));
        const QColor ground = rowAt(row, 0.97);
        bool drawn = false;
        for (int x = name.left(); x < name.right() && !drawn; ++x)
            drawn = !near(QColor(picture.pixelColor(outline->viewport()->mapTo(main, QPoint(x, name.center().y())))),
                          ground);
        EXPECT_TRUE(drawn) << "row " << row;
    }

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

    // A proxy picture of colour bars and an audio record, relayed by the channel.
    channel.stream->writeBinaryData(astreltest::smpteProxyFrame(), "proxyframe", false);
    channel.stream->writeBinaryData(astreltest::audioRecord(0.5f, 1.0f), "audiodiagnostics", false);
    ProxyPreviewView *preview = window->proxyPreview();
    QWidget *livePane = window->pane("live");
    auto liveAt = [&](double fx, double fy) {
        const QPoint point = livePane->mapTo(main, QPoint(int(livePane->width() * fx), int(livePane->height() * fy)));
        return QColor(picture.pixelColor(point));
    };
    const bool relayed = waitFor([&] {
        if (!alive) return true;
        if (!preview->hasFrame() || preview->meterBarRect(1).height() == 0) return false;
        picture = main->screen()->grabWindow(main->winId()).toImage();
        if (picture != std::exchange(previous, picture)) return false;
        return near(liveAt(1.5 / 7, 0.3), QColor(191, 191, 0)) && near(liveAt(6.5 / 7, 0.3), QColor(0, 0, 191));
    });
    ASSERT_TRUE(alive) << "the window closed";
    EXPECT_TRUE(relayed) << liveAt(1.5 / 7, 0.3).name().toStdString();
    const std::string barsReference = std::string(ZUV_TEST_SOURCE_DIR) + "/webtests/reference/mainwindow-proxy.png";
    EXPECT_TRUE(zuv::guitest::comparePixels(picture, barsReference, &message)) << message;

    zuv::UserDefaults::standard().remove("livePreviewDevice");
    ZUVProjectResource::resetRepositories();
    window->closeAndReconnect("test over");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
