// The channel window of a real Dravik on a virtual display, compared by
// pixels with its reference screenshot: one channel without engines (the red
// light and "No engines") with its tracks, locked and without the expert
// tabs, its port's cell blanked.
#include "DravikWindowTestPaths.h"
#include "LoopbackSockets.h"
#include "ZUVGUITestSupport.h"
#include "ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdlib>

TEST(ChannelWindowOnADisplay, MatchesItsReferenceScreenshot) {
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    // A free port (so that no "Channel error" alert covers the window); its cell is blanked before comparing.
    ASSERT_TRUE(zuv::test::writeFile(
        roots.systemRoot() + "/Application Support/Quorvane/Dravik/Studio.zuvchannel/config.xml",
        "<channel><format>HD 1080i25</format><tcpport>" + std::to_string(servertest::freeLoopbackPort()) +
            "</tcpport>"
            "<track><identifier>v0</identifier><name>Video</name></track>"
            "<track><identifier>g0</identifier><name>Logo</name></track>"
            "<track><identifier>a0</identifier><name>Audio</name></track></channel>"));
    zuv::guitest::VirtualDisplay display;
    ASSERT_TRUE(display.valid()) << display.error();
    const std::string shot = folder.file("channelwindow.png");
    ASSERT_EQ(zuv::guitest::runProgramOnDisplay(
                  DRAVIK_PATH,
                  {"-screenshot", shot, "-tcpBindAddress", "127.0.0.1", "-disableSystemChecker", "YES"},
                  display),
              0);
    QImage picture(QString::fromStdString(shot));
    ASSERT_FALSE(picture.isNull());
    // The channel row's "port" cell (below the toolbar), whose number differs from run to run.
    QPainter(&picture).fillRect(QRect(500, 77, 70, 22), Qt::black);
    const std::string reference =
        std::string(ZUV_TEST_SOURCE_DIR) + "/windowtests/reference/channelwindow.png";
    std::string message;
    EXPECT_TRUE(zuv::guitest::comparePixels(picture, reference, &message)) << message;
    // The red light drawn green is another picture (not while the reference is being rewritten).
    if (std::getenv("ZUV_UPDATE_SCREENSHOTS")) return;
    long changed = 0;
    const QImage green =
        zuv::guitest::withColorReplaced(picture, qRgb(230, 40, 40), qRgb(40, 200, 64), &changed);
    EXPECT_GT(changed, 20);
    EXPECT_FALSE(zuv::guitest::comparePixels(green, reference, &message));
}
