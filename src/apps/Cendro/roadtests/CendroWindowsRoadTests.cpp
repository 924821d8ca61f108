// Cendro's windows on a virtual display: a real Dravik configures the engine
// with the screen output, the engine plays SMPTE bars, and Cendro writes the
// pictures of its preview and diagnostics windows as the display shows them.
#include "apps/Cendro/roadtests/CendroDisplayRoadTest.h"
#include "platform/base/ZUVXMLDocument.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

using namespace zuv::demo;
using namespace zuv::demo::test;

namespace {

::testing::Environment *const g_hostEnvironment =
    ::testing::AddGlobalTestEnvironment(new HostEnvironment("cendro windows road test"));

class CendroWindowsRoadTest : public CendroDisplayRoadTest {};

} // namespace

TEST_F(CendroWindowsRoadTest, OnADisplayThePreviewShowsTheBarsAndTheDiagnosticsTheRenderTimes) {
    std::string error;
    const std::optional<std::vector<std::string>> clips =
        makeClips(media, {{"bars", "smptebars", 20}}, 720, 576, &error);
    ASSERT_TRUE(clips) << error;

    const std::string screenshots = folder.file("screenshots");
    std::filesystem::create_directories(screenshots);
    const uint16_t enginePort = freeLoopbackPort();
    startCendroOnDisplay(enginePort, {"-screenshotFolder", screenshots, "-previewShowTimecode", "YES"});
    if (HasFatalFailure()) return;
    startChannelOnScreen(enginePort);
    if (HasFatalFailure()) return;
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
    // Measured render times: their sum, in whole milliseconds, grows past 0 (a frame of bars can take less
    // than a millisecond to render, so the average may round down to 0).
    EXPECT_GT(total, 0) << total << " ms over " << samples << " frames";
    EXPECT_EQ(document->firstElementForName("diagnostics")->firstElementForName("videoOutput")->stringValue(), "Screen");
    // kept in the build folder for looking at
    std::error_code ignored;
    const std::string kept = binary("../screenshots");
    std::filesystem::create_directories(kept, ignored);
    for (const char *name : {"preview.png", "diagnostics.png"})
        std::filesystem::copy_file(screenshots + "/" + name, kept + "/cendro-" + name,
                                   std::filesystem::copy_options::overwrite_existing, ignored);
}
