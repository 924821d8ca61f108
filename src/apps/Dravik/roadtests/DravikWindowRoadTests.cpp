// Dravik with its channel window on a virtual display over a real channel:
// a Cendro on loopback plays SMPTE bars, the channel row reads "Playing" with
// the channel's time beside the green light, the summary's preview shows the
// bars from the engine's proxy pictures over a render graph with samples, and
// a quit signal saves the channel and ends the program with 0. The window in
// this process over the same road shows the gap after a clip as the engine
// sends it.
#include "apps/Cendro/tests/CendroProcess.h"
#include "apps/Dravik/AutomatorChannelWindowController.h"
#include "apps/Dravik/AutomatorChannelWindowStartUp.h"
#include "apps/Dravik/AutomatorChannelWindowSummary.h"
#include "apps/Dravik/roadtests/DravikWindowPictures.h"
#include "apps/ZUVDemoChannel/tests/RoadTest.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "server/ZUVAutomator.h"
#include "views/ProxyPreviewView.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <regex>

using namespace zuv::demo;
using namespace zuv::demo::test;
using dravikwindowtest::placesOf;

namespace {

::testing::Environment *const g_hostEnvironment =
    ::testing::AddGlobalTestEnvironment(new HostEnvironment("dravik window road test"));

// The pixels of the picture within the tolerance of the colour.
long pixelsNear(const QImage &picture, QRgb colour, int tolerance) {
    const QImage p = picture.convertToFormat(QImage::Format_RGB32);
    long count = 0;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            const QRgb c = p.pixel(x, y);
            count += std::abs(qRed(c) - qRed(colour)) <= tolerance && std::abs(qGreen(c) - qGreen(colour)) <= tolerance &&
                     std::abs(qBlue(c) - qBlue(colour)) <= tolerance;
        }
    return count;
}

class DravikWindowRoadTest : public ChannelRoadTest {
  protected:
    // A Cendro on loopback and the bundle of a channel it is the master of (none after a failure).
    std::optional<ChannelSetup> engineAndChannel() {
        const uint16_t enginePort = freeLoopbackPort();
        startEngine(engines[0], enginePort, roots.userRoot());
        if (HasFatalFailure()) return std::nullopt;
        const ChannelSetup channel = setup(enginePort);
        // The clips' folder is there before the channel starts, as an installation's would be.
        std::filesystem::create_directories(media);
        std::string error;
        const std::optional<std::string> made = createChannel(channel, &error);
        EXPECT_TRUE(made) << error;
        if (!made) return std::nullopt;
        bundle = *made;
        return channel;
    }
    // A client logged in to the channel once its engine is on the air, and SMPTE bars of the seconds
    // inserted to start in 4 seconds: their playlist, or none after a failure.
    ZUVProjectContainer::Ptr barsOnAir(const ChannelSetup &channel, int seconds) {
        client = std::make_unique<ChannelClient>(channel.port, channel.userName);
        client->connect();
        EXPECT_TRUE(zuv::guitest::runEventsUntil([&] { return client->ready(); }, kStartupSeconds));
        if (!client->ready()) return nullptr;
        waitForAir();
        if (HasFatalFailure()) return nullptr;
        std::string error;
        const std::optional<std::vector<std::string>> bars =
            makeClips(media, {{"bars", "smptebars", seconds, "", ""}}, 320, 180, &error);
        EXPECT_TRUE(bars) << error;
        return bars ? insert({bars->front()}, 4) : nullptr;
    }
};

} // namespace

TEST_F(DravikWindowRoadTest, APlayingChannelShowsItsTimeAndTheGreenLightAndIsSavedOnSIGTERM) {
    zuv::guitest::VirtualDisplay display;
    ASSERT_TRUE(display.valid()) << display.error();
    const std::optional<ChannelSetup> road = engineAndChannel();
    ASSERT_TRUE(road);
    const ChannelSetup &channel = *road;

    // Dravik alone sees the display, through Qt's X11 platform.
    const std::string shot = folder.file("dravik.png");
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    cendrotest::Process server({"-tcpBindAddress", "127.0.0.1", "-disableSystemChecker", "YES", "-screenshot",
                                shot, "-screenshotWhen", "Playing ", "-screenshotWithPreview", "YES"},
                               "Dravik");
    unsetenv("DISPLAY");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(runMainUntil([&] { return acceptsConnections(channel.port); }, kStartupSeconds));
    EXPECT_NE(server.log().find("The channel window is open"), std::string::npos); // window mode
    const ZUVProjectContainer::Ptr playlist = barsOnAir(channel, 20);
    ASSERT_TRUE(playlist);
    const std::vector<std::string> ids = ChannelClient::playIds(*playlist);
    ASSERT_TRUE(runMainUntil([&] { return reported("playingNode", ids.at(0)); }, kPlaySeconds));

    // The row's text with the channel's time, and the green light on the display.
    ASSERT_TRUE(runMainUntil(
        [&] { return server.log().find("The channel window's picture is in") != std::string::npos; },
        kStartupSeconds));
    std::smatch shown;
    const std::string log = server.log();
    ASSERT_TRUE(std::regex_search(log, shown, std::regex("showing \"(Playing [0-9]{2}:[0-9]{2}:[0-9]{2})\" and "
                                                         "\"Render frame: Average [0-9]+, Maximum [0-9]+\" of ([0-9]+) samples")))
        << log.substr(0, 4000);
    EXPECT_GT(std::stoul(shown[2].str()), 0u) << "the render graph holds the engine's samples";
    const QImage picture(QString::fromStdString(shot));
    ASSERT_FALSE(picture.isNull());
    const QImage green(
        QString::fromStdString(binary("Dravik.bundle/Contents/Resources/StatusAvailable.png")));
    ASSERT_FALSE(green.isNull());
    EXPECT_EQ(placesOf(green, picture, 8).size(), 2u) << "the green light in the channel's row and in the summary";
    const QImage red(
        QString::fromStdString(binary("Dravik.bundle/Contents/Resources/StatusUnavailable.png")));
    EXPECT_TRUE(placesOf(red, picture, 8).empty());
    // The bars' yellow, cyan and magenta come only from the preview's picture.
    for (QRgb colour : {qRgb(191, 191, 0), qRgb(0, 191, 191), qRgb(191, 0, 191)})
        EXPECT_GT(pixelsNear(picture, colour, 40), 300) << std::hex << colour;
    std::filesystem::copy_file(shot, binary("../DravikWindowRoad.png"),
                               std::filesystem::copy_options::overwrite_existing);

    // A quit signal saves the channel and ends the program with 0.
    client.reset();
    const std::string config = bundle + "/config.xml";
    std::filesystem::remove(config);
    server.terminate();
    EXPECT_EQ(server.waitForExit(std::chrono::seconds(60)), 0);
    EXPECT_NE(zuv::test::readFile(config).find("<tcpport>" + std::to_string(channel.port) + "</tcpport>"),
              std::string::npos);
    EXPECT_NE(server.log().find("dravik ended"), std::string::npos);
}

// The window's summary in this process over a channel a real Cendro plays: a clip's bars reach the preview,
// and in the gap after it the preview shows the engine's black pictures as they come, its clock going on.
TEST_F(DravikWindowRoadTest, ThePreviewShowsTheGapAfterAClipWithItsClockGoingOn) {
    const std::optional<ChannelSetup> road = engineAndChannel();
    ASSERT_TRUE(road);
    const ChannelSetup &channel = *road;
    // The window's own events (its clock among them) go through Qt's loop, which runs the main run loop too.
    using zuv::guitest::runEventsUntil;
    ZUVAutomator automator(zuv::folders::mapLibraryPath(ZUVAutomator::kSettingsFolder));
    {
        AutomatorChannelWindowController window(automator);
        window.show();
        window.startUp().checkUpdates();
        const ProxyPreviewView &preview = *window.summaryTab().summary().preview;
        const ZUVProjectContainer::Ptr playlist = barsOnAir(channel, 2);
        ASSERT_TRUE(playlist);
        const std::string id = ChannelClient::playIds(*playlist).at(0);
        ASSERT_TRUE(runEventsUntil([&] { return reported("playingNode", id) && preview.showsPicture(); }, kPlaySeconds))
            << "the bars never reached the preview";
        ASSERT_TRUE(runEventsUntil([&] { return reported("finishedNode", id); }, kPlaySeconds));
        // The gap: black from the engine, picture after picture, under a clock that goes on.
        ASSERT_TRUE(runEventsUntil([&] { return !preview.showsPicture(); }, 10)) << "the preview stays on the clip";
        const qint64 picture = preview.picture().cacheKey();
        const QString time = preview.timecodeText();
        EXPECT_TRUE(runEventsUntil([&] { return preview.picture().cacheKey() != picture; }, 10)) << "no new picture";
        EXPECT_TRUE(runEventsUntil([&] { return preview.timecodeText() != time; }, 10)) << "the clock stands at "
                                                                                         << time.toStdString();
        EXPECT_TRUE(std::regex_match(preview.timecodeText().toStdString(), std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}")))
            << preview.timecodeText().toStdString();
        EXPECT_FALSE(preview.showsPicture());
    }
    automator.cleanUp();
}
