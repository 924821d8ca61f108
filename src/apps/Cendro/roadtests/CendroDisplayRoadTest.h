// What the tests of Cendro's windows on a virtual display share: Cendro
// started on the display with the screen output, and the SMPTE bars that
// FFmpeg's "smptebars" source draws looked for in a picture of the output.
#pragma once

#include "apps/ZUVDemoChannel/tests/RoadTest.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"

#include <QImage>

#include <cstdlib>
#include <set>
#include <string>

namespace zuv::demo::test {

// The bars' seven upper colours (75 %) found along a line through the upper
// part of the picture, above the preview's overlays.
inline std::set<std::string> barColoursIn(const QImage &picture) {
    const struct {
        const char *name;
        QRgb colour;
    } bars[] = {{"grey", qRgb(191, 191, 191)},  {"yellow", qRgb(191, 191, 0)}, {"cyan", qRgb(0, 191, 191)},
                {"green", qRgb(0, 191, 0)},     {"magenta", qRgb(191, 0, 191)}, {"red", qRgb(191, 0, 0)},
                {"blue", qRgb(0, 0, 191)}};
    std::set<std::string> found;
    const int y = picture.height() / 3;
    for (int x = 0; x < picture.width(); ++x) {
        const QRgb pixel = picture.pixel(x, y);
        for (const auto &bar : bars)
            if (std::abs(qRed(pixel) - qRed(bar.colour)) <= 24 && std::abs(qGreen(pixel) - qGreen(bar.colour)) <= 24 &&
                std::abs(qBlue(pixel) - qBlue(bar.colour)) <= 24)
                found.insert(bar.name);
    }
    return found;
}

// A channel road with Cendro's windows on a virtual display of its own.
class CendroDisplayRoadTest : public ChannelRoadTest {
  protected:
    void TearDown() override {
        // The engine ends before its display does: an X server that goes
        // first makes Qt end the program from under its engine.
        engines[0].end();
        ChannelRoadTest::TearDown();
        display.reset();
    }
    // The display, and Cendro on it listening on the port with the further settings.
    void startCendroOnDisplay(uint16_t port, const std::vector<std::string> &settings = {}) {
        zuv::guitest::prepareGUIEnvironment(folder.path());
        display = std::make_unique<zuv::guitest::VirtualDisplay>();
        ASSERT_TRUE(display->valid()) << display->error();
        std::vector<std::string> arguments{"-tcpPort",        std::to_string(port), "-tcpBindAddress", "127.0.0.1",
                                           "-startupDelay",   "0",                  "-preRollSeconds", "1",
                                           "-arlFolderPath", asRunFolder()};
        arguments.insert(arguments.end(), settings.begin(), settings.end());
        std::string error;
        ASSERT_TRUE(engines[0].start(binary("Cendro"), arguments, folder.file("cendro.out"), &error,
                                     {"DISPLAY=" + display->name(), "QT_QPA_PLATFORM=xcb"}))
            << error;
        outputs.push_back(folder.file("cendro.out"));
    }
    // The channel on the engine's port, with the screen as its output, until it is live.
    void startChannelOnScreen(uint16_t enginePort) {
        ChannelSetup channel = setup(enginePort);
        channel.videoDevice = 0; // the screen
        startChannel(channel);
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_TRUE(runMainUntil([&] { return client->live(); }, kStartupSeconds));
    }

    std::unique_ptr<zuv::guitest::VirtualDisplay> display;
};

} // namespace zuv::demo::test
