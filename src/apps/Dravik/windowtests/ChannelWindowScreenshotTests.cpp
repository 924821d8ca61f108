// The channel window of a real Dravik on a virtual display, compared by
// pixels with its reference screenshots: one channel without engines (the red
// light and "No engines") with its tracks, locked and without the expert
// tabs, its port's cell blanked; the settings search and the window after it;
// the users table; an engine's sheet on a 1280 × 800 screen.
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
#include <string>
#include <vector>

namespace {

// The channel row's "port" cell (below the toolbar), whose number differs from run to run.
const QRect kPortCell(500, 77, 70, 22);

// A channel bundle on a free port with more elements in its configuration.
bool writeChannel(const zuv::test::TempRoots &roots, const std::string &more) {
    return zuv::test::writeFile(roots.systemRoot() + "/Application Support/Quorvane/Dravik/Studio.zuvchannel/config.xml",
                                "<channel><format>HD 1080i25</format><tcpport>" +
                                    std::to_string(servertest::freeLoopbackPort()) + "</tcpport>" + more + "</channel>");
}

// The picture a Dravik on the display writes with the arguments (null when it wrote none).
QImage screenshotOfDravik(const zuv::guitest::VirtualDisplay &display, const zuv::test::TempFolder &folder,
                          const std::vector<std::string> &arguments) {
    const std::string shot = folder.file("shot.png");
    std::vector<std::string> all = {"-screenshot", shot, "-tcpBindAddress", "127.0.0.1", "-disableSystemChecker", "YES"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(zuv::guitest::runProgramOnDisplay(DRAVIK_PATH, all, display), 0);
    return QImage(QString::fromStdString(shot));
}

// The picture matches the reference screenshot of the name.
void expectReference(const QImage &picture, const std::string &name) {
    std::string message;
    EXPECT_TRUE(zuv::guitest::comparePixels(
        picture, std::string(ZUV_TEST_SOURCE_DIR) + "/windowtests/reference/" + name + ".png", &message))
        << message;
}

} // namespace

TEST(ChannelWindowOnADisplay, MatchesItsReferenceScreenshot) {
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    // A free port (so that no "Channel error" alert covers the window); its cell is blanked before comparing.
    ASSERT_TRUE(writeChannel(roots, "<track><identifier>v0</identifier><name>Video</name></track>"
                                    "<track><identifier>g0</identifier><name>Logo</name></track>"
                                    "<track><identifier>a0</identifier><name>Audio</name></track>"));
    zuv::guitest::VirtualDisplay display;
    ASSERT_TRUE(display.valid()) << display.error();
    QImage picture = screenshotOfDravik(display, folder, {});
    ASSERT_FALSE(picture.isNull());
    QPainter(&picture).fillRect(kPortCell, Qt::black);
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
// rounded hole around the users table; Escape takes the dimming
// away. The two pictures are compared pixel by pixel: outside the hole a
// pixel is the cleared one dimmed, inside it the same.
TEST(ChannelWindowOnADisplay, TheSearchDimsAllButARoundedHoleAroundTheSetting) {
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    ASSERT_TRUE(writeChannel(roots, "<track><identifier>v0</identifier><name>Video</name></track>"
                                    "<user><name>Operator</name><rights>1</rights><uid>U1</uid></user>"));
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
    // Dismissed by Escape, the window is as it was before the search: its own picture.
    {
        QImage dismissed = plain;
        QPainter(&dismissed).fillRect(kPortCell, Qt::black);
        expectReference(dismissed, "searchdismissed");
    }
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
    QPainter(&dimmed).fillRect(kPortCell, Qt::black);
    expectReference(dimmed, "searchoverlay");
}

namespace {

// The picture of a Dravik over one channel of the configuration, showing one of its views, on a virtual
// display of the size ("" the default one).
QImage screenshotShowing(const std::string &channel, const std::string &view, const char *screen = "") {
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    EXPECT_TRUE(writeChannel(roots, channel));
    if (*screen) setenv("ZUV_TEST_SCREEN", screen, 1);
    zuv::guitest::VirtualDisplay display;
    unsetenv("ZUV_TEST_SCREEN");
    EXPECT_TRUE(display.valid()) << display.error();
    return display.valid() ? screenshotOfDravik(display, folder, {"-screenshotShowing", view}) : QImage();
}

} // namespace

// The users of a channel, one with a password and one without: each row shows its password button, the one
// without a password with the caution image.
TEST(ChannelWindowOnADisplay, TheUsersTableShowsEveryUsersPasswordButton) {
    QImage picture = screenshotShowing("<track><identifier>v0</identifier><name>Video</name></track>"
                                       "<user><name>Operator</name><rights>1</rights><uid>U1</uid>"
                                       "<password>0123456789abcdef0123456789abcdef01234567</password></user>"
                                       "<user><name>Guest</name><rights>0</rights><uid>U2</uid></user>",
                                       "users");
    ASSERT_FALSE(picture.isNull());
    QPainter(&picture).fillRect(kPortCell, Qt::black);
    expectReference(picture, "userstable");
}

// The configuration sheet of an engine over the window on a 1280 × 800 screen: all of it shows, within the
// screen, without scrolling.
TEST(ChannelWindowOnADisplay, TheEngineSheetFitsA1280By800Screen) {
    // The engine at a port nobody listens on (a privileged one), so that the sheet's fields stay the same.
    const QImage picture = screenshotShowing(
        "<clients><client><uid>E</uid><name>Engine</name><clientType>0</clientType>"
        "<hostName>127.0.0.1</hostName><port>1</port></client></clients>"
        "<track><identifier>v0</identifier><name>Video</name><master>E</master></track>",
        "engineSheet", "1280x800x24");
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(1280, 800)) << "the whole screen";
    // (The channel's port lies under the sheet.)
    expectReference(picture, "enginesheet");
}
