// The Borvel program itself on a virtual display against a channel on the air:
// Dravik and Cendro on loopback with the channel on the local channel's port,
// Borvel started with "autoconnect" and its preferences naming the channel.
// The player window opens over today's playlist of SMPTE bars, the strip names
// the playing clip and the next one, the proxy preview shows the bars, a click
// on Next makes the channel play the next clip, and Dravik's end brings back
// the connect panel with the reason (against its reference picture). The
// window's own picture holds the clock and the day's times: it is checked by
// its regions, not against a reference.
#include "apps/Borvel/roadtests/BorvelRoadTesting.h"
#include "apps/Cendro/tests/CendroProcess.h"
#include "network/ChannelConnectBrowser.h"
#include "apps/ZUVDemoChannel/tests/RoadTest.h"
#include "network/ZUVConnectPanelChannel.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/gui/testsupport/ZUVXInputDriver.h"
#include "model/ZUVProjectAttribute.h"
#include "views/modelgui/ZUVProjectContainer_GUIAdditions.h"
#include "platform/base/ZUVUserDefaults.h"

#include <QColor>
#include <QImage>


#include <csignal>
#include <regex>

namespace {

using namespace zuv::demo;
using namespace zuv::demo::test;
using borvelroad::runUntil;

class BorvelProgramRoad : public ChannelRoadTest {
  protected:
    static void SetUpTestSuite() { HostEnvironment("borvel program road test").SetUp(); }
};

// A press and release of the first pointer button at the point of the
// window with the title, as the display's own input (XTEST), after the window
// was given the focus as a click would. False when there is no such window.
bool clickInWindow(const std::string &display, const std::string &title, int x, int y) {
    zuv::guitest::XInputDriver input(display);
    if (!input.valid()) return false;
    const zuv::guitest::XInputDriver::Window window = input.waitForWindowTitled(QString::fromStdString(title), 5);
    if (window.id == 0) return false;
    input.focus(window.id);
    input.click(window.id, QPoint(x, y));
    return true;
}

QRect rectOf(const std::string &text) {
    std::smatch part;
    if (!std::regex_match(text, part, std::regex("(-?[0-9]+),(-?[0-9]+) ([0-9]+)x([0-9]+)"))) return {};
    return QRect(std::stoi(part[1]), std::stoi(part[2]), std::stoi(part[3]), std::stoi(part[4]));
}

// The pixels of the region within the tolerance of the colour.
long pixelsNear(const QImage &picture, const QRect &region, QRgb colour, int tolerance) {
    long count = 0;
    const QRect inside = region.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb c = picture.pixel(x, y);
            count += std::abs(qRed(c) - qRed(colour)) <= tolerance && std::abs(qGreen(c) - qGreen(colour)) <= tolerance &&
                     std::abs(qBlue(c) - qBlue(colour)) <= tolerance;
        }
    return count;
}

// The pixels of the region of the colour's hue (within 12 degrees) and clearly coloured.
long pixelsOfHue(const QImage &picture, const QRect &region, const QColor &colour) {
    long count = 0;
    const QRect inside = region.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            const int apart = std::abs(c.hsvHue() - colour.hsvHue());
            count += c.hsvSaturation() > 60 && c.value() > 40 && std::min(apart, 360 - apart) <= 12;
        }
    return count;
}

} // namespace

TEST_F(BorvelProgramRoad, ThePlayerWindowShowsTheDayAndTheBarsNextSkipsAndALostChannelBringsBackThePanel) {
    zuv::guitest::VirtualDisplay display;
    ASSERT_TRUE(display.valid()) << display.error();
    const uint16_t port = ZUVConnectPanelChannel::kLocalChannelPort;
    ASSERT_FALSE(acceptsConnections(port)) << "another program listens on the local channel's port " << port;
    std::string error;
    // Long clips: the day's playlist fills a box of its own in the calendar.
    const std::optional<std::vector<std::string>> clips =
        makeClips(media, {{"First bars", "smptebars", 900}, {"Second bars", "smptebars", 900}}, 160, 90, &error);
    ASSERT_TRUE(clips) << error;

    const uint16_t enginePort = freeLoopbackPort();
    startEngine(engines[0], enginePort, roots.userRoot());
    ASSERT_FALSE(HasFatalFailure());
    ChannelSetup made = setup(enginePort);
    made.port = port;
    startChannel(made);
    ASSERT_FALSE(HasFatalFailure());
    waitForAir();
    ASSERT_FALSE(HasFatalFailure());
    const ZUVProjectContainer::Ptr playlist = insert(*clips, 4);
    ASSERT_TRUE(playlist);
    const std::vector<std::string> ids = ChannelClient::playIds(*playlist);
    ASSERT_EQ(ids.size(), 2u);

    // Borvel's preferences name the channel and its user.
    zuv::UserDefaults preferences("Borvel", zuv::UserDefaults::preferencesFolder() + "/Borvel.plist");
    preferences.set(ChannelConnectBrowser::kFixChannelsKey,
                    zuv::Value(zuv::Value::Array{
                        ZUVConnectPanelChannel::create(made.name, "127.0.0.1", port, true)->dictionaryRepresentation()}));
    preferences.set(ChannelConnectBrowser::kChannelNameKey, zuv::Value(made.name));
    preferences.set(ChannelConnectBrowser::kLastUserKey, zuv::Value(made.userName));
    ASSERT_TRUE(preferences.synchronize());

    const std::string shot = folder.file("borvel.png");
    ChildProcess borvel;
    ASSERT_TRUE(borvel.start(binary("Borvel"), {"autoconnect", "-disableSystemChecker", "YES", "-screenshot", shot},
                             folder.file("borvel.out"), &error,
                             {"DISPLAY=" + display.name(), "QT_QPA_PLATFORM=xcb"}))
        << error;
    outputs.push_back(folder.file("borvel.out"));
    const auto log = [&] { return cendrotest::logOf(borvel.pid(), "borvel"); };

    // The window's picture once the first clip plays and the bars arrive.
    ASSERT_TRUE(runUntil([&] { return reported("playingNode", ids[0]); }, kStartupSeconds));
    std::smatch shown;
    std::string lines;
    ASSERT_TRUE(runUntil(
        [&] {
            lines = log();
            return std::regex_search(
                lines, shown,
                std::regex("The player window's picture is in .*, the strip showing \"(.*)\" and next \"(.*)\"; the "
                           "calendar at ([-0-9,x ]+) from ([0-9.]+) to ([0-9.]+) seconds, the proxy preview at "
                           "([-0-9,x ]+), the Next button at ([-0-9,x ]+)"));
        },
        kStartupSeconds))
        << lines.substr(0, 4000) << zuv::test::readFile(folder.file("borvel.out")).substr(0, 4000);
    const auto nameOf = [&](const std::string &id) {
        const ZUVProjectNode::Ptr node = client->project()->findNodeWithId(id);
        return node ? node->name().value_or("") : std::string();
    };
    EXPECT_EQ(shown[1].str(), nameOf(ids[0]));
    EXPECT_EQ(shown[2].str(), nameOf(ids[1]));
    EXPECT_FALSE(reported("playingNode", ids[1]));

    const QImage picture = QImage(QString::fromStdString(shot)).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(picture.isNull());
    picture.save(QString::fromStdString(binary("../BorvelProgramRoad.png")));
    const QRect calendar = rectOf(shown[3].str()), preview = rectOf(shown[6].str()), next = rectOf(shown[7].str());
    ASSERT_FALSE(calendar.isEmpty());
    ASSERT_FALSE(preview.isEmpty());
    ASSERT_FALSE(next.isEmpty());

    // Today's playlist: a box of its colour from the row of its start down.
    const ZUVProjectNode::Ptr stored = client->project()->findNodeWithId(playlist->uid());
    ASSERT_TRUE(stored && stored->startTime());
    // The playlist was made without a colour of its own: it is drawn in the default one.
    const ZUVProjectAttribute::Ptr colourAttribute = stored->attributeForKey(zuvNodeColorKey);
    ASSERT_FALSE(colourAttribute && colourAttribute->colorValue());
    const QColor colour = ZUVProjectContainer_GUIAdditions::defaultContainerColor();
    const double first = std::stod(shown[4].str()), last = std::stod(shown[5].str());
    ASSERT_LT(first, last);
    // the calendar's ends are dates, so its hours may run past midnight
    const double start = stored->startTime()->toDate();
    ASSERT_GT(start, first);
    ASSERT_LT(start, last);
    const int top = calendar.top() + int(std::lround((start - first) / (last - first) * calendar.height()));
    const QRect boxRows(calendar.left(), top + 2, calendar.width(), 10), above(calendar.left(), top - 14, calendar.width(), 10);
    EXPECT_GT(pixelsOfHue(picture, boxRows, colour), calendar.width() * 4)
        << "no box of " << colour.name().toStdString() << " at row " << top;
    EXPECT_LT(pixelsOfHue(picture, above, colour), calendar.width() / 4) << "the box begins above its start";

    // The bars' yellow, cyan and magenta in the proxy preview.
    for (QRgb bar : {qRgb(191, 191, 0), qRgb(0, 191, 191), qRgb(191, 0, 191)})
        EXPECT_GT(pixelsNear(picture, preview, bar, 40), preview.width() * preview.height() / 40) << std::hex << bar;

    // A click on Next, a few seconds into the first clip: Borvel sends the
    // skip and the channel plays the second clip long before its time. A click
    // that never reached the button (no skip sent) is given again.
    runUntil([] { return false; }, 3);
    const double pressed = ZUVProjectTimecode::now()->secondsSinceMidnight();
    const auto sent = [&] { return log().find("Next: \"nexttrack reschedule v0\" sent") != std::string::npos; };
    int clicks = 0;
    for (; clicks < 3 && !sent(); ++clicks) {
        ASSERT_TRUE(clickInWindow(display.name(), "Borvel", next.center().x(), next.center().y()));
        runUntil(sent, 5);
    }
    ASSERT_TRUE(sent()) << log().substr(0, 4000);
    RecordProperty("clicksOnNext", clicks);
    ASSERT_TRUE(runUntil([&] { return reported("playingNode", ids[1]); }, 20));
    EXPECT_LT(ZUVProjectTimecode::now()->secondsSinceMidnight() - pressed, 40.0);

    // Dravik ends: the panel comes back with the reason, and Borvel runs on.
    ASSERT_EQ(::kill(dravik.pid(), SIGTERM), 0);
    ASSERT_TRUE(runUntil(
        [&] {
            return log().find("The connect panel is open again with the status \"Connection to dravik lost, please "
                              "re-try\"") != std::string::npos;
        },
        60))
        << log().substr(0, 4000);
    ASSERT_TRUE(runUntil([&] { return log().find("The connect panel's picture is in") != std::string::npos; }, 20));
    const QImage panel(QString::fromStdString(shot + ".panel.png"));
    ASSERT_FALSE(panel.isNull());
    panel.save(QString::fromStdString(binary("../BorvelProgramRoadPanel.png")));
    // The panel holds nothing of the day's times: it matches its reference.
    std::string message;
    EXPECT_TRUE(zuv::guitest::comparePixels(
        panel, std::string(ZUV_TEST_SOURCE_DIR) + "/roadtests/reference/connect-panel-lost.png", &message))
        << message;
    EXPECT_TRUE(borvel.running());
    client.reset();
    borvel.end();
}
