// The channel window of a real Dravik on a virtual display, compared by
// pixels with its reference screenshot: one channel without engines (the red
// light and "No engines") with its tracks, locked and without the expert
// tabs, its port's cell blanked.
#include "apps/Dravik/windowtests/DravikWindowTestPaths.h"
#include "server/tests/support/LoopbackSockets.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>

#include <algorithm>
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

// Typing "passwords" in a real Dravik window shows the suggestions; the mouse
// over the first one switches to the users tab and dims the window except a
// rounded hole around the users table; clearing the field takes the dimming
// away. The two pictures are compared pixel by pixel: outside the hole a
// pixel is the cleared one dimmed, inside it the same.
TEST(ChannelWindowOnADisplay, TheSearchDimsAllButARoundedHoleAroundTheSetting) {
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    ASSERT_TRUE(zuv::test::writeFile(
        roots.systemRoot() + "/Application Support/Quorvane/Dravik/Studio.zuvchannel/config.xml",
        "<channel><format>HD 1080i25</format><tcpport>" + std::to_string(servertest::freeLoopbackPort()) +
            "</tcpport><track><identifier>v0</identifier><name>Video</name></track>"
            "<user><name>Operator</name><rights>1</rights><uid>U1</uid></user></channel>"));
    zuv::guitest::VirtualDisplay display;
    ASSERT_TRUE(display.valid()) << display.error();
    const std::string shot = folder.file("search.png"), cleared = folder.file("cleared.png");
    ASSERT_EQ(zuv::guitest::runProgramOnDisplay(DRAVIK_PATH,
                                                {"-screenshot", shot, "-screenshotSearch", "passwords",
                                                 "-screenshotCleared", cleared, "-tcpBindAddress", "127.0.0.1",
                                                 "-disableSystemChecker", "YES"},
                                                display),
              0);
    QImage dimmed(QString::fromStdString(shot)), plain(QString::fromStdString(cleared));
    ASSERT_FALSE(dimmed.isNull());
    ASSERT_EQ(dimmed.size(), plain.size());
    // Kept beside the other screenshots of the build for looking at.
    const char *binary = std::getenv("ZUV_TEST_BINARY_DIR");
    const QString screenshots = QString(binary ? binary : ".") + "/screenshots";
    QDir().mkpath(screenshots);
    dimmed.save(screenshots + "/search-dimmed.png");
    plain.save(screenshots + "/search-cleared.png");
    dimmed = dimmed.convertToFormat(QImage::Format_RGB32);
    plain = plain.convertToFormat(QImage::Format_RGB32);
    // Each pixel bright enough to tell: the same in both, or dimmed (to 0.3 of itself with the dark
    // theme's 0.7, to half with the light one's 0.5).
    enum Kind { Dark, Same, Dimmed, Other };
    auto kindAt = [&](int x, int y) {
        const QRgb a = dimmed.pixel(x, y), b = plain.pixel(x, y);
        if (std::max({qRed(b), qGreen(b), qBlue(b)}) < 30) return Dark;
        auto near = [](int u, int v, int tolerance) { return std::abs(u - v) <= tolerance; };
        if (near(qRed(a), qRed(b), 3) && near(qGreen(a), qGreen(b), 3) && near(qBlue(a), qBlue(b), 3)) return Same;
        for (const double kept : {0.3, 0.5})
            if (near(qRed(a), int(qRed(b) * kept), 4) && near(qGreen(a), int(qGreen(b) * kept), 4) &&
                near(qBlue(a), int(qBlue(b) * kept), 4))
                return Dimmed;
        return Other;
    };
    // The content starts at the first row that is mostly dimmed (the menu bar and toolbar stay bright).
    int top = -1;
    for (int y = 0; y < dimmed.height() && top < 0; ++y) {
        int count = 0;
        for (int x = 0; x < dimmed.width(); ++x)
            count += kindAt(x, y) == Dimmed;
        if (count > dimmed.width() / 2) top = y;
    }
    ASSERT_GT(top, 20);
    QRect hole;
    long dimmedCount = 0, counted = 0;
    for (int y = top; y < dimmed.height(); ++y)
        for (int x = 0; x < dimmed.width(); ++x) {
            const Kind kind = kindAt(x, y);
            if (kind == Dark || kind == Other) continue; // text, and the suggestions panel over the content
            ++counted;
            if (kind == Dimmed) ++dimmedCount;
            if (kind == Same) hole |= QRect(x, y, 1, 1);
        }
    EXPECT_GT(dimmedCount, counted * 4 / 10) << "dimmed all around the table, which is half the window";
    SCOPED_TRACE("content from row " + std::to_string(top) + ", hole " + std::to_string(hole.x()) + "," +
                 std::to_string(hole.y()) + " " + std::to_string(hole.width()) + "x" + std::to_string(hole.height()));
    ASSERT_GT(hole.width(), 200);
    ASSERT_GT(hole.height(), 100);
    // Around the hole dimmed; its corners rounded off (those inside the window: the table reaches its edges).
    EXPECT_EQ(kindAt(hole.center().x(), hole.top() - 2), Dimmed);
    EXPECT_EQ(kindAt(hole.left() - 2, hole.center().y()), Dimmed);
    const QRect inner = dimmed.rect();
    int corners = 0;
    for (const QPoint corner : {hole.topLeft(), hole.topRight(), hole.bottomLeft(), hole.bottomRight()}) {
        if (corner.x() == inner.left() || corner.x() == inner.right() || corner.y() == inner.bottom()) continue;
        ++corners;
        EXPECT_NE(kindAt(corner.x(), corner.y()), Same) << corner.x() << "," << corner.y();
    }
    EXPECT_GE(corners, 1);
    // The channel row's port cell, as in the window's own screenshot.
    QPainter(&dimmed).fillRect(QRect(500, 77, 70, 22), Qt::black);
    std::string message;
    EXPECT_TRUE(zuv::guitest::comparePixels(
        dimmed, std::string(ZUV_TEST_SOURCE_DIR) + "/windowtests/reference/searchoverlay.png", &message))
        << message;
}
