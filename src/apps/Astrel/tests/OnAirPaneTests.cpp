// What the operator reads off the main window at a glance: the floating
// timecode display, laid out at a readable size on the dark skin with its
// digits scaled to the panel; and the "On Air" pane of a channel whose engine
// is lost (heartbeats gone, the status bar OFFLINE): dimmed under "Not
// Connected", its meters at rest and its countdown held until the engine is back.
#include "model/tests/ModelTestSupport.h"
#include "network/tests/support/LoopbackChannelClient.h"
#include "apps/Astrel/testsupport/AstrelTesting.h"
#include "apps/Astrel/testsupport/BarColours.h"
#include "preview/devices/tests/LiveShowTestSupport.h"
#include "apps/Astrel/ManagerLiveView.h"
#include "apps/Astrel/ManagerTimecodeDisplay.h"
#include "apps/Astrel/ManagerWindowController.h"
#include "apps/Astrel/testsupport/JoinedChannel.h"
#include "network/tests/support/NetworkTestSupport.h"
#include "guikit2/ZUVGUIKit2.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QCoreApplication>
#include <QImage>
#include <QLayout>
#include <gtest/gtest.h>


using namespace modeltest;

namespace {

class OnAirPane : public astreltest::WindowOnRecordingChannel {
  protected:
    ~OnAirPane() override { zuv::UserDefaults::standard().remove("livePreviewDevice"); }

    // Joined to the channel, which answers the format and the track v0.
    void join() { WindowOnRecordingChannel::join({"v0"}); }
    bool engineLive() const { return (project()->flags() & ZUVProjectClientFlagLive) != 0; }
};

// The pixels of the picture that differ from its ground colour, as a rectangle.
QRect inkBounds(const QImage &picture, QColor ground) {
    QRect ink;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                    std::abs(c.blue() - ground.blue()) > 24)
                ink |= QRect(x, y, 1, 1);
        }
    return ink;
}

double meanGray(const QImage &picture, const QRect &area) {
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) sum += qGray(picture.pixel(x, y));
    return sum / (double(area.width()) * area.height());
}

} // namespace

TEST_F(OnAirPane, TheFloatingTimecodeOpensReadableOnTheDarkSkinAndItsDigitsFitThePanelAtEverySize) {
    window->mainTimecode()->setHoursMinutesSecondsFrames(12, 34, 56, 7);
    window->setDockedTimecode(false);
    QWidget *panel = window->timecodePanel();
    ASSERT_TRUE(panel->isVisible());
    panel->layout()->activate();
    auto *display = dynamic_cast<ManagerTimecodeDisplay *>(window->mainTimecode());
    ASSERT_TRUE(display);
    // At first the small digits at their own size, frames included, within the margin.
    EXPECT_EQ(panel->size(), ManagerTimecodeDisplay::defaultSize());
    EXPECT_TRUE(display->showFrames());
    EXPECT_NEAR(display->digitScale(), 1.0, 0.01);
    EXPECT_EQ(display->def(), &zuv::gui::TimecodeDigits::smallTimecode());
    EXPECT_GE(panel->height(), 64);

    const QColor ground = ZUVGUIKit2::windowBackgroundColor();
    ASSERT_LT(qGray(ground.rgb()), 80) << "the skin's ground is dark";
    struct Case {
        QSize size;
        const zuv::gui::TimecodeDef *digits;
    };
    const Case cases[] = {
        {ManagerTimecodeDisplay::defaultSize(), &zuv::gui::TimecodeDigits::smallTimecode()},
        {QSize(900, 200), &zuv::gui::TimecodeDigits::largeTimecode()}, // taller than the small set
        {QSize(1400, 150), &zuv::gui::TimecodeDigits::largeTimecode()}, // wide: the height limits
        {QSize(400, 400), &zuv::gui::TimecodeDigits::largeTimecode()},  // tall: the width limits
        {QSize(170, 50), &zuv::gui::TimecodeDigits::smallTimecode()},  // the smallest panel
    };
    for (const Case &c : cases) {
        panel->resize(c.size);
        panel->layout()->activate();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(display->size(), c.size) << "the display fills its panel";
        EXPECT_EQ(display->def(), c.digits) << c.size.width() << "x" << c.size.height();
        const QImage picture = panel->grab().toImage();
        ASSERT_EQ(picture.size(), c.size);
        EXPECT_EQ(picture.pixelColor(1, 1).rgb(), ground.rgb()) << "the panel's ground is the skin's";
        // The digits, all of them inside the panel and clear of its edges,
        // spread over most of its width or height (whichever limits them).
        const QRect ink = inkBounds(picture, ground);
        ASSERT_FALSE(ink.isEmpty()) << c.size.width() << "x" << c.size.height();
        EXPECT_TRUE(QRect(QPoint(0, 0), c.size).adjusted(2, 2, -2, -2).contains(ink))
            << c.size.width() << "x" << c.size.height() << ": digits at " << ink.x() << "," << ink.y() << " "
            << ink.width() << "x" << ink.height();
        EXPECT_TRUE(display->digitsRect().adjusted(-1, -1, 1, 1).contains(QRectF(ink)));
        const double fill = std::max(double(ink.width()) / c.size.width(), double(ink.height()) / c.size.height());
        EXPECT_GT(fill, 0.55) << c.size.width() << "x" << c.size.height();
        // the eleven glyphs, HH:MM:SS:FF, side by side
        const double glyphs = display->naturalSize().width() / display->def()->digitWidth;
        EXPECT_GT(double(ink.width()) / ink.height(), glyphs * 0.5) << "all glyphs drawn";
    }
    panel->resize(10, 10);
    EXPECT_GE(panel->width(), ManagerWindowController::kTimecodePanelMinimumWidth);
    EXPECT_GE(panel->height(), ManagerWindowController::kTimecodePanelMinimumHeight);
}

TEST_F(OnAirPane, ALostEngineDimsThePaneUnderNotConnectedRestsItsMetersAndHoldsItsCountdownUntilItIsBack) {
    using zuv::test::runMainUntil;
    zuv::UserDefaults::standard().set("livePreviewDevice", "Proxy Preview from dravik");
    window->updatedPreferencesDidShowPreview(false);
    ASSERT_NO_FATAL_FAILURE(join());
    ProxyPreviewView *preview = window->proxyPreview();
    ManagerLiveView *liveView = window->liveView();
    ASSERT_TRUE(preview->wantsProxyPreview());
    // The "On Air" pane shown, as the layout pass sizes it in a window 1920 wide.
    if (window->liveDock()->status() == 1) window->toggleLive();
    window->window()->centralWidget()->setFixedSize(1920, 1000);
    window->resizeComponents();
    ASSERT_EQ(window->pane("live")->size(), QSize(566, 318));
    const auto drawn = [&] { return preview->grab().toImage(); };
    window->mainTimecode()->setMode(2); // the time of day, which runs on with the engine's clock

    // Before its first heartbeat nothing is known of the engine: nothing is lost.
    EXPECT_FALSE(engineLive());
    EXPECT_FALSE(window->engineLost());
    const auto heartbeat = [&] {
        channel.server->sendHeartbeatAtTimecode(*ZUVProjectTimecode::now(), std::string("0.9"));
        return runMainUntil([&] { return engineLive(); });
    };
    // The text the pane shows after two ticks of the window's clock, and before them.
    const auto twoTicks = [&] {
        QCoreApplication::sendPostedEvents();
        const std::string before = preview->timecodeText().toStdString();
        for (int tick = 0; tick < 2; ++tick) window->timecodeTick();
        QCoreApplication::sendPostedEvents();
        return std::make_pair(before, preview->timecodeText().toStdString());
    };
    // The engine's colour bars and a loud audio record, then a system record, which the pane always keeps: once it is there, so are the others.
    uint8_t relays = 0;
    const auto relay = [&] {
        std::vector<uint8_t> system(ProxyPreviewView::kSystemDiagnosticsSize, 0);
        system[8] = ++relays;
        channel.stream->writeBinaryData(astreltest::smpteProxyFrame(), "proxyframe", false);
        channel.stream->writeBinaryData(astreltest::audioRecord(0.5f, 1.0f), "audiodiagnostics", false);
        channel.stream->writeBinaryData(system, "sysdiagnostics", false);
        return runMainUntil([&] { return preview->systemDiagnostics()[8] == relays; });
    };
    const QRect away(40, 20, 40, 40); // a part of the picture clear of the meters and the text

    ASSERT_TRUE(heartbeat());
    ASSERT_TRUE(relay());
    ASSERT_TRUE(preview->hasFrame());
    EXPECT_GT(preview->meterBarRect(1).height(), 0);
    EXPECT_FALSE(window->engineLost());
    EXPECT_FALSE(preview->engineLost());
    const auto [liveBefore, liveAfter] = twoTicks();
    EXPECT_NE(liveBefore, liveAfter) << "the countdown runs with the engine";
    const double lit = meanGray(drawn(), away);
    EXPECT_GT(lit, 100);

    // The channel says the engine is lost: the status bar reads OFFLINE.
    channel.stream->writeString("<engineLost/>");
    ASSERT_TRUE(runMainUntil([&] { return !engineLive(); }));
    EXPECT_EQ(window->controlController()->connectedLabel()->label().value_or(QString()).toStdString(), "OFFLINE");
    EXPECT_TRUE(window->engineLost());
    EXPECT_TRUE(preview->engineLost());
    EXPECT_TRUE(liveView->engineLost());
    for (unsigned channelIndex = 0; channelIndex < ProxyPreviewView::kAudioChannels; ++channelIndex)
        EXPECT_EQ(preview->meterBarRect(channelIndex).height(), 0) << "meter " << channelIndex;
    const QImage dimmed = drawn();
    EXPECT_LT(meanGray(dimmed, away), lit * 0.3) << "the picture is dimmed";
    // "Not Connected" across the middle, in white
    bool lettered = false;
    for (int x = 0; x < dimmed.width() && !lettered; ++x)
        for (int y = dimmed.height() / 2 - 6; y <= dimmed.height() / 2 + 6 && !lettered; ++y)
            lettered = qGray(dimmed.pixel(x, y)) > 200;
    EXPECT_TRUE(lettered);
    // The countdown holds over two ticks, also when the operator moves the schedule's time.
    const auto [lostBefore, lostAfter] = twoTicks();
    EXPECT_EQ(lostBefore, lostAfter);
    ZUVProjectTimecode later = *project()->scheduleTime();
    later.addFrames(250);
    project()->setScheduleTime(later, true);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(preview->timecodeText().toStdString(), lostBefore);
    // Pictures and audio still on their way change nothing.
    ASSERT_TRUE(relay());
    EXPECT_EQ(preview->meterBarRect(1).height(), 0);
    EXPECT_LT(meanGray(drawn(), away), lit * 0.3);

    // Back: lit, the countdown running again from the engine's time.
    ASSERT_TRUE(heartbeat());
    EXPECT_FALSE(window->engineLost());
    EXPECT_FALSE(preview->engineLost());
    EXPECT_FALSE(liveView->engineLost());
    const auto [backBefore, backAfter] = twoTicks();
    EXPECT_NE(backBefore, backAfter);
    ASSERT_TRUE(relay());
    EXPECT_GT(preview->meterBarRect(1).height(), 0);
    EXPECT_GT(meanGray(drawn(), away), 100);
}
