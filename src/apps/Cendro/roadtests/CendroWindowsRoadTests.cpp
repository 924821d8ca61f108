// Cendro's windows on a virtual display: a real Dravik configures the engine
// with the screen output, the engine plays SMPTE bars, and Cendro writes the
// pictures of its preview and diagnostics windows as the display shows them.
#include "RoadTest.h"
#include "ZUVGUITestSupport.h"
#include "ZUVXMLDocument.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <set>

using namespace zuv::demo;
using namespace zuv::demo::test;

namespace {

::testing::Environment *const g_hostEnvironment =
    ::testing::AddGlobalTestEnvironment(new HostEnvironment("cendro windows road test"));

// The SMPTE bars' seven upper colours (75 %), as FFmpeg draws them, found in the picture.
std::set<std::string> barColoursIn(const QImage &picture) {
    const struct {
        const char *name;
        QRgb colour;
    } bars[] = {{"grey", qRgb(191, 191, 191)},  {"yellow", qRgb(191, 191, 0)}, {"cyan", qRgb(0, 191, 191)},
                {"green", qRgb(0, 191, 0)},     {"magenta", qRgb(191, 0, 191)}, {"red", qRgb(191, 0, 0)},
                {"blue", qRgb(0, 0, 191)}};
    std::set<std::string> found;
    const int y = picture.height() / 3; // the upper part of the bars, above the overlays
    for (int x = 0; x < picture.width(); ++x) {
        const QRgb pixel = picture.pixel(x, y);
        for (const auto &bar : bars)
            if (std::abs(qRed(pixel) - qRed(bar.colour)) <= 24 && std::abs(qGreen(pixel) - qGreen(bar.colour)) <= 24 &&
                std::abs(qBlue(pixel) - qBlue(bar.colour)) <= 24)
                found.insert(bar.name);
    }
    return found;
}

class CendroWindowsRoadTest : public ChannelRoadTest {};

} // namespace

TEST_F(CendroWindowsRoadTest, OnADisplayThePreviewShowsTheBarsAndTheDiagnosticsTheRenderTimes) {
    zuv::guitest::prepareGUIEnvironment(folder.path());
    zuv::guitest::VirtualDisplay display;
    ASSERT_TRUE(display.valid()) << display.error();
    // The engine ends before its display does, however the test ends: an X
    // server that goes first makes Qt end the program from under its engine.
    struct EndEngineFirst {
        ChildProcess &engine;
        ~EndEngineFirst() { engine.end(); }
    } endEngineFirst{engines[0]};
    std::string error;
    const std::optional<std::vector<std::string>> clips =
        makeClips(media, {{"bars", "smptebars", 20}}, 720, 576, &error);
    ASSERT_TRUE(clips) << error;

    const std::string screenshots = folder.file("screenshots");
    std::filesystem::create_directories(screenshots);
    const uint16_t enginePort = freeLoopbackPort();
    ASSERT_TRUE(engines[0].start(binary("Cendro"),
                                 {"-tcpPort", std::to_string(enginePort), "-tcpBindAddress", "127.0.0.1", "-startupDelay",
                                  "0", "-preRollSeconds", "1", "-arlFolderPath", asRunFolder(), "-screenshotFolder",
                                  screenshots, "-previewShowTimecode", "YES"},
                                 folder.file("cendro.out"), &error,
                                 {"DISPLAY=" + display.name(), "QT_QPA_PLATFORM=xcb"}))
        << error;
    outputs.push_back(folder.file("cendro.out"));
    ChannelSetup channel = setup(enginePort);
    channel.videoDevice = 0; // the screen
    startChannel(channel);
    ASSERT_TRUE(runMainUntil([&] { return client->live(); }, kStartupSeconds));
    ASSERT_TRUE(insert(*clips, 3));

    const std::string diagnostics = screenshots + "/diagnostics.xml";
    ASSERT_TRUE(runMainUntil([&] { return std::filesystem::exists(diagnostics); }, kPlaySeconds))
        << engineLog().substr(0, 6000);
    const QImage preview(QString::fromStdString(screenshots + "/preview.png"));
    ASSERT_FALSE(preview.isNull());
    EXPECT_GE(preview.width(), 500);
    const std::set<std::string> colours = barColoursIn(preview);
    EXPECT_GE(colours.size(), 6u) << colours.size();

    auto document = zuv::parseXML(zuv::readFileBytes(diagnostics).value_or(""));
    ASSERT_TRUE(document);
    auto render = document->firstElementForName("diagnostics")->firstElementForName("render");
    ASSERT_TRUE(render);
    const long total = std::stol(render->firstElementForName("totalTime")->stringValue());
    const long samples = std::stol(render->firstElementForName("totalSamples")->stringValue());
    EXPECT_GT(samples, 0);
    EXPECT_GT(total / std::max(samples, 1L), 0) << total << " ms over " << samples << " frames";
    EXPECT_EQ(document->firstElementForName("diagnostics")->firstElementForName("videoOutput")->stringValue(), "Screen");
    // kept in the build folder for looking at
    std::error_code ignored;
    const std::string kept = binary("../screenshots");
    std::filesystem::create_directories(kept, ignored);
    for (const char *name : {"preview.png", "diagnostics.png"})
        std::filesystem::copy_file(screenshots + "/" + name, kept + "/cendro-" + name,
                                   std::filesystem::copy_options::overwrite_existing, ignored);
}
