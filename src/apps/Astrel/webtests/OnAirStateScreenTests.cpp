// What the operator reads at a glance, as real windows on the virtual
// display, joined to a recording channel on loopback: the floating timecode
// display at its first size and grown, its digits whole and scaled to the
// panel on the skin's ground; and the "On Air" pane after the channel's
// engine was lost, dimmed under "Not Connected" with its meters at rest.
// Each screenshot against its reference.
#include "apps/Astrel/testsupport/BarColours.h"
#include "apps/Astrel/webtests/JoinedWindow.h"
#include "model/tests/ModelTestSupport.h"
#include "apps/Astrel/ManagerTimecodeDisplay.h"
#include "apps/Astrel/ManagerWindowController.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/web/testsupport/ZUVWebTestSupport.h"
#include "guikit2/ZUVGUIKit2.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

namespace {
// The display the test main starts is this wide.
const bool wideScreen = setenv("ZUV_TEST_SCREEN", "1920x1200x24", 1) == 0;

// The screen's picture of the window once two grabs are alike (nothing more on its way).
bool settledPicture(QWidget *window, QImage &picture, const QRect &crop = QRect()) {
    const QPointer<QWidget> alive(window);
    QImage previous;
    return zuv::webtest::waitFor([&] {
        if (!alive) return true;
        picture = window->screen()->grabWindow(window->winId()).toImage();
        if (!crop.isNull()) picture = picture.copy(crop);
        return !picture.isNull() && picture == std::exchange(previous, picture);
    }) && alive;
}

std::string referencePicture(const char *name) {
    return std::string(ZUV_TEST_SOURCE_DIR) + "/webtests/reference/" + name;
}
} // namespace

TEST(OnAirStateScreen, TheFloatingTimecodeShowsWholeDigitsAtItsFirstSizeAndGrownWithItsPanel) {
    zuv::test::TempRoots roots;
    modeltest::TC::fps25();
    devicestest::RecordingChannel channel;
    ASSERT_TRUE(channel.started());
    auto *window = new ManagerWindowController;
    ASSERT_NO_FATAL_FAILURE(astreltest::joinRecordingChannel(*window, channel));
    window->mainTimecode()->setHoursMinutesSecondsFrames(0, 12, 34, 9);
    window->setDockedTimecode(false);
    QWidget *panel = window->timecodePanel();
    panel->move(40, 40);
    ASSERT_TRUE(zuv::webtest::waitFor([&] { return panel->windowHandle() && panel->windowHandle()->isExposed(); }));
    const QColor ground = ZUVGUIKit2::windowBackgroundColor();
    const std::pair<QSize, const char *> sizes[] = {{ManagerTimecodeDisplay::defaultSize(), "timecode-floating.png"},
                                                    {QSize(760, 170), "timecode-floating-grown.png"}};
    for (const auto &[size, name] : sizes) {
        panel->resize(size);
        ASSERT_TRUE(zuv::webtest::waitFor([&] { return window->mainTimecode()->size() == size; }));
        QImage picture;
        ASSERT_TRUE(settledPicture(panel, picture)) << "the panel closed";
        ASSERT_EQ(picture.size(), size);
        EXPECT_EQ(picture.pixelColor(2, 2).rgb(), ground.rgb());
        // the digits' ink clear of every edge of the panel
        for (const int x : {1, size.width() - 2})
            for (int y = 0; y < size.height(); ++y) EXPECT_EQ(picture.pixelColor(x, y).rgb(), ground.rgb()) << x << "," << y;
        std::string message;
        EXPECT_TRUE(zuv::guitest::comparePixels(picture, referencePicture(name), &message)) << message;
    }
    window->closeAndReconnect("test over");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(OnAirStateScreen, TheOnAirPaneOfALostEngineIsDimmedUnderNotConnectedWithItsMetersAtRest) {
    using zuv::webtest::waitFor;
    zuv::test::TempRoots roots;
    modeltest::TC::fps25();
    devicestest::RecordingChannel channel;
    ASSERT_TRUE(channel.started());
    zuv::UserDefaults::standard().set("livePreviewDevice", "Proxy Preview from dravik");
    struct Forget {
        ~Forget() { zuv::UserDefaults::standard().remove("livePreviewDevice"); }
    } forget;
    auto *window = new ManagerWindowController;
    ASSERT_NO_FATAL_FAILURE(astreltest::joinRecordingChannel(*window, channel));
    const ZUVProjectClient::Ptr &project = window->projectClient();
    QMainWindow *main = window->window();
    ASSERT_TRUE(wideScreen);
    ASSERT_TRUE(astreltest::showWide(*window));

    // The engine's heartbeat, its colour bars and loud audio, then its loss.
    ZUVProjectTimecode ten = ZUVProjectTimecode::withString("10:00:00:00");
    ten.takeCalendarDataValues({2026, 12, 16, 0, 0, 0});
    channel.server->sendHeartbeatAtTimecode(ten, std::string("0.9"));
    ASSERT_TRUE(waitFor([&] { return (project->flags() & ZUVProjectClientFlagLive) != 0; }));
    channel.stream->writeBinaryData(astreltest::smpteProxyFrame(), "proxyframe", false);
    channel.stream->writeBinaryData(astreltest::audioRecord(0.5f, 1.0f), "audiodiagnostics", false);
    ProxyPreviewView *preview = window->proxyPreview();
    ASSERT_TRUE(waitFor([&] { return preview->hasFrame() && preview->meterBarRect(1).height() > 0; }));
    channel.stream->writeString("<engineLost/>");
    ASSERT_TRUE(waitFor([&] { return window->engineLost(); }));
    ASSERT_TRUE(preview->engineLost());

    QWidget *pane = window->pane("live");
    const QRect shown(pane->mapTo(main, QPoint(0, 0)), pane->size());
    QImage picture;
    ASSERT_TRUE(settledPicture(main, picture, shown)) << "the window closed";
    // The bars under the dimming: none of their colours is left bright.
    for (int bar = 0; bar < 7; ++bar) {
        const QColor c = picture.pixelColor(int(picture.width() * (bar + 0.5) / 7), picture.height() / 5);
        EXPECT_LT(std::max({c.red(), c.green(), c.blue()}), 60) << "bar " << bar << " " << c.name().toStdString();
    }
    EXPECT_EQ(preview->meterBarRect(0).height(), 0);
    EXPECT_EQ(preview->meterBarRect(1).height(), 0);
    std::string message;
    EXPECT_TRUE(zuv::guitest::comparePixels(picture, referencePicture("onair-engine-lost.png"), &message)) << message;

    window->closeAndReconnect("test over");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
