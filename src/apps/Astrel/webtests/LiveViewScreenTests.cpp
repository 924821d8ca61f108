// The live view in the main window's "On Air" pane, on a virtual display:
// with a simulated capture device chosen in the preferences, the screen shows
// the device's bars in the view's picture, where the proxy preview stood.
#include "apps/Astrel/testsupport/BarColours.h"
#include "apps/Astrel/webtests/JoinedWindow.h"
#include "preview/devices/tests/LiveShowTestSupport.h"
#include "apps/Astrel/ManagerLiveView.h"
#include "apps/Astrel/ManagerWindowController.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/web/testsupport/ZUVWebTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {
// The display the test main starts is this wide.
const bool wideScreen = setenv("ZUV_TEST_SCREEN", "1920x1200x24", 1) == 0;
} // namespace

TEST(LiveViewScreen, TheCaptureDeviceOfThePreferencesShowsInTheOnAirPane) {
    using zuv::webtest::waitFor;
    zuv::test::TempRoots roots;
    ASSERT_TRUE(astreltest::declareSimulatedBars(320, 180));
    struct Forget {
        ~Forget() {
            for (const char *key : {"livePreviewDevice", "livePreviewDeviceID"}) zuv::UserDefaults::standard().remove(key);
        }
    } forget;
    zuv::UserDefaults::standard().set("livePreviewDevice", "Bars");
    zuv::UserDefaults::standard().set("livePreviewDeviceID", "bars-1");
    devicestest::RecordingChannel channel;
    ASSERT_TRUE(channel.started());
    auto *window = new ManagerWindowController;
    ASSERT_NO_FATAL_FAILURE(astreltest::joinRecordingChannel(*window, channel));

    QMainWindow *main = window->window();
    ASSERT_TRUE(wideScreen);
    ASSERT_TRUE(astreltest::showWide(*window));
    ManagerLiveView *live = window->liveView();
    ASSERT_TRUE(live->isVisible()) << "the device does not run";
    ASSERT_FALSE(live->isHidden());
    ASSERT_TRUE(window->proxyPreview()->isHidden());

    // The screen inside the view's picture (4:3 in the middle unless the
    // channel is 16:9): the seven bars of the top row in their order.
    const QRect pane(live->mapTo(main, live->pictureRect().topLeft()), live->pictureRect().size());
    ASSERT_GT(pane.width(), 100);
    ASSERT_TRUE(QRect(live->mapTo(main, QPoint(0, 0)), live->size()).contains(pane));
    const std::vector<std::string> &expected = astreltest::smpteTopRow();
    std::vector<std::string> shown;
    QImage picture;
    const QPointer<QMainWindow> alive(main);
    const bool onScreen = waitFor([&] {
        if (!alive) return true;
        picture = main->screen()->grabWindow(main->winId()).toImage();
        if (picture.isNull()) return false;
        shown = astreltest::smpteBarsAcross(picture, pane);
        return shown == expected;
    });
    ASSERT_TRUE(alive) << "the window closed";
    const char *binary = std::getenv("ZUV_TEST_BINARY_DIR");
    const QString folder = QString::fromUtf8(binary ? binary : ".") + "/screenshots";
    QDir().mkpath(folder);
    picture.save(folder + "/astrel-liveview-capture.png");
    EXPECT_TRUE(onScreen);
    EXPECT_EQ(shown, expected);

    window->closeAndReconnect("test over");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
