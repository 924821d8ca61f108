// The main window as a real window on a 1920 wide virtual display, joined to
// a recording channel on loopback: its screenshot shows the panes of the
// views in their placeholder colours, in the frames the layout pass gives.
#include "../../../model/tests/ModelTestSupport.h"
#include "LiveShowTestSupport.h"
#include "ManagerWindowController.h"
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

namespace {
// The display the test main starts is this wide.
const bool wideScreen = setenv("ZUV_TEST_SCREEN", "1920x1200x24", 1) == 0;
} // namespace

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

    QMainWindow *main = window->window();
    ASSERT_TRUE(wideScreen);
    // Both previews shown, the library and the inspector docked.
    if (window->liveDock()->status() == 1) window->toggleLive();
    main->move(0, 0);
    main->show();
    main->centralWidget()->setFixedSize(1920, 1000);
    main->adjustSize();
    ASSERT_TRUE(waitFor([&] { return main->windowHandle() && main->windowHandle()->isExposed(); }));
    ASSERT_TRUE(waitFor([&] { return window->lastLayout().centre.width == 1192; }));
    EXPECT_EQ(main->windowTitle(), "Untitled [Studio 1]");
    EXPECT_EQ(main->screen()->size().width(), 1920);

    // The screen's picture of the window, once every pane shows its colour there.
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
            if (paneColourAt(name) != colour.rgb()) return false;
        return true;
    });
    for (const auto &[name, colour] : ManagerWindowController::paneColours())
        EXPECT_EQ(QColor(paneColourAt(name)).name().toStdString(), colour.name().toStdString()) << name;
    ASSERT_TRUE(painted);
    // Each pane's colour fills the frame the pass gives, just inside its corners.
    const astrel::Layout &layout = window->lastLayout();
    const QPoint content = main->centralWidget()->mapTo(main, QPoint(0, 0));
    const auto frameIn = [&](const astrel::Frame &frame, double height, QPoint origin) {
        const astrel::Frame f = astrel::flipped(frame, height);
        return QRect(origin.x() + int(f.x), origin.y() + int(f.y), int(f.width), int(f.height));
    };
    const QRect title = frameIn(*layout.titleView, 1000, content);
    const std::pair<const char *, QRect> frames[] = {
        {"library", frameIn(*layout.library, 1000, content)},
        {"inspector", frameIn(*layout.inspector, 1000, content)},
        {"timeline", frameIn(*layout.timeline, 1000, content)},
        {"workbench", frameIn(layout.workbench, 1000, content)},
        {"preview", frameIn(*layout.previewPane, layout.titleView->height, title.topLeft())},
        {"live", frameIn(*layout.livePane, layout.titleView->height, title.topLeft())}};
    for (const auto &[name, frame] : frames) {
        const QRgb colour = window->pane(name)->palette().color(QPalette::Window).rgb();
        for (const QPoint corner : {frame.topLeft() + QPoint(1, 1), frame.bottomRight() - QPoint(1, 1)})
            EXPECT_EQ(picture.pixelColor(corner).rgb() | 0xFF000000u, colour) << name;
        // Just outside the frame's left edge lies something else (a gap or a neighbour).
        if (frame.left() > 0)
            EXPECT_NE(picture.pixelColor(frame.left() - 1, frame.center().y()).rgb() | 0xFF000000u, colour) << name;
    }
    const std::string reference = std::string(ZUV_TEST_SOURCE_DIR) + "/webtests/reference/mainwindow.png";
    std::string message;
    EXPECT_TRUE(zuv::guitest::comparePixels(picture, reference, &message)) << message;

    window->closeAndReconnect("test over");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
