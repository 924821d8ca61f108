// The "On Air" pane of Astrel's main window as a real window on a virtual
// display, on the road's live channel: Cendro plays a clip of SMPTE bars with
// a tone, its proxy pictures come at the size set in the channel, and Dravik
// relays them and the audio records to the pane. The screen's picture of the
// window shows the bars' colours inside the pane, and the meters there stand
// empty before the clip and rise with its tone.
#include "apps/Astrel/roadtests/AstrelRoad.h"
#include "apps/Astrel/testsupport/BarColours.h"

#include <array>
#include <cstdlib>
#include <gtest/gtest.h>

using astrelroad::AstrelRoad;
using astrelroad::runUntil;

namespace {

// How tall the meter's bar of the channel stands on the screen, in pixels:
// the rows, from the bottom of the bar's place up, where the bar's column
// differs from the meter box's empty column beside it.
int meterReading(const QImage &picture, const ProxyPreviewView *preview, QMainWindow *main, unsigned channel) {
    const QRect box = channel == 0 ? preview->leftMeterBoxRect() : preview->rightMeterBoxRect();
    const QPoint origin = preview->mapTo(main, QPoint(0, 0));
    const int barX = origin.x() + box.left() + 4, emptyX = origin.x() + box.left() + 8;
    int rows = 0;
    for (int y = origin.y() + box.bottom() + 1 - 8 - 1; y > origin.y() + box.top(); --y) {
        const QColor bar = picture.pixelColor(barX, y), empty = picture.pixelColor(emptyX, y);
        const int difference = std::abs(bar.red() - empty.red()) + std::abs(bar.green() - empty.green()) +
                               std::abs(bar.blue() - empty.blue());
        if (difference < 40) break;
        ++rows;
    }
    return rows;
}

} // namespace

TEST_F(AstrelRoad, TheOnAirPaneOnTheScreenShowsTheEnginesBarsAndItsMetersRiseWithTheTone) {
    proxySize = std::make_pair(320, 180);
    joinLiveChannelOf({{"bars", "smptebars", 60}}, true);
    ASSERT_FALSE(HasFatalFailure());
    ManagerWindowController *window = ManagerWindowController::sharedManagerWindowController();
    ProxyPreviewView *preview = window->proxyPreview();
    ASSERT_TRUE(window->wantsProxyPreview());

    // The window on the display, both previews shown.
    QMainWindow *main = showOnScreen(window);
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ASSERT_FALSE(preview->isHidden());

    // Before the clip the engine plays silence: the pane's meters stand empty on the screen.
    ASSERT_TRUE(runUntil([&] { return preview->hasFrame() && preview->metersShown(); }, kStartupSeconds / 4))
        << "no proxy picture before the clip";
    QImage picture;
    std::array<int, 2> silent{};
    ASSERT_TRUE(runUntil(
        [&] {
            picture = grabScreen(main);
            silent = {meterReading(picture, preview, main, 0), meterReading(picture, preview, main, 1)};
            return !picture.isNull() && silent[0] == 0 && silent[1] == 0;
        },
        kStartupSeconds / 4))
        << "meters before the clip: " << silent[0] << ", " << silent[1];
    keepScreenshot(picture, "astrel-onair-silent.png");

    const std::vector<ZUVProjectNode::Ptr> items = queueClips(window, {clips.front()});
    ASSERT_EQ(items.size(), 1u);
    ASSERT_TRUE(playUntilPlaying(window, *items[0], entryOf(window, items[0]),
                                 [&] { window->keysResponder()->playTrack("v0"); }));

    // The engine's pictures at the channel's proxy size; on the screen, inside
    // the pane's rectangle, the seven bars of the top row in their order.
    EXPECT_TRUE(runUntil([&] { return preview->picture().size() == QSize(320, 180); }, kStartupSeconds / 4))
        << preview->picture().width() << " x " << preview->picture().height();
    const QRect pane(preview->mapTo(main, QPoint(0, 0)), preview->size());
    ASSERT_TRUE(QRect(QPoint(0, 0), main->size()).contains(pane));
    const std::vector<std::string> &expected = astreltest::smpteTopRow();
    // The bars and the risen meters are each looked for in the screen's
    // pictures while the clip plays; a busy machine may show them in
    // different pictures.
    std::vector<std::string> shown;
    std::array<int, 2> tone{}, highest{};
    QImage barsPicture;
    const auto seen = [&] { return !barsPicture.isNull() && highest[0] > 10 && highest[1] > 10; };
    runUntil(
        [&] {
            picture = grabScreen(main);
            if (picture.isNull()) return false;
            if (barsPicture.isNull()) {
                shown = astreltest::smpteBarsAcross(picture, pane);
                if (shown == expected) barsPicture = picture;
            }
            tone = {meterReading(picture, preview, main, 0), meterReading(picture, preview, main, 1)};
            if (std::min(tone[0], tone[1]) > std::min(highest[0], highest[1])) highest = tone;
            return seen();
        },
        kStartupSeconds / 4);
    keepScreenshot(barsPicture.isNull() ? picture : barsPicture, "astrel-onair-bars.png");
    ASSERT_TRUE(seen()) << "bars " << (barsPicture.isNull() ? "never shown" : "shown") << ", last seen across the pane: "
                        << testing::PrintToString(shown) << "; highest meters " << highest[0] << ", " << highest[1]
                        << " (the model's bars " << preview->meterBarRect(0).height() << ", "
                        << preview->meterBarRect(1).height() << " of " << preview->audioLevelsHeight() << ")";
    // The meters moved with the tone: each stands higher than before the clip.
    tone = highest;
    EXPECT_GT(tone[0], silent[0]);
    EXPECT_GT(tone[1], silent[1]);
}
