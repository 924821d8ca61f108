// Dravik's journey: a real Dravik with its channel window on a virtual
// display and a real Cendro on loopback, the window worked only with the
// display's own keyboard and mouse, as an administrator at the server works
// it: the window unlocked by its lock, a channel made in the new-channel sheet
// for the engine, the channel seen playing by its green lights, a repository
// folder added from its tab and saved, an event device added, both deleted
// with the Delete key after the window's question, and the program quit from
// its keyboard shortcut. The stored channel keeps the sheet's tracks and
// port and holds neither the folder nor the device.
//
// The window lays its controls out at its own size (1220 × 680, wider tabs in
// expert mode): the points clicked are where it shows them.
#include "apps/Dravik/roadtests/DravikWindowPictures.h"
#include "apps/ZUVDemoChannel/tests/RoadTest.h"
#include "server/ZUVAutomator.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/gui/testsupport/ZUVXInputDriver.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <regex>
#include <unistd.h>

using namespace zuv::demo;
using namespace zuv::demo::test;
using zuv::guitest::XInputDriver;

namespace {

::testing::Environment *const g_hostEnvironment =
    ::testing::AddGlobalTestEnvironment(new HostEnvironment("dravik journey"));

// Where the window shows what is clicked (window coordinates).
const QPoint kNewSegment(28, 37), kLockSegment(258, 37), kExpertSegment(305, 37);
const QPoint kRepositoriesTab(690, 67), kEventsTab(862, 67);
const QPoint kAddRepositoryPopup(657, 665), kSecondRepositoryRow(700, 137);
const QPoint kAddEventButton(896, 475), kFirstEventRow(700, 152);

// Keeps a window's picture in the build folder's screenshots, for looking at.
void keep(const QImage &picture, const std::string &name) {
    std::error_code ignored;
    const std::string folder = binary("../screenshots");
    std::filesystem::create_directories(folder, ignored);
    picture.save(QString::fromStdString(folder + "/DravikJourney-" + name + ".png"), "PNG");
}

// The middle of an alert's alternate button: the button left of its blue default one, as wide.
QPoint alternateButtonOf(const QImage &alert) {
    int left = alert.width(), right = -1, top = alert.height(), bottom = -1;
    for (int y = 0; y < alert.height(); ++y)
        for (int x = 0; x < alert.width(); ++x) {
            const QRgb pixel = alert.pixel(x, y);
            if (qBlue(pixel) > 110 && qBlue(pixel) > qRed(pixel) + 60) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    if (right < left) return {};
    const int width = right - left + 1;
    return {left - width / 2 - 14, (top + bottom) / 2};
}

class DravikJourney : public ChannelRoadTest {
  protected:
    void TearDown() override {
        // The programs end before their display does.
        dravik.end();
        ChannelRoadTest::TearDown();
        display.reset();
    }
    // The window titled "Dravik" over the channel window (a sheet or an alert).
    XInputDriver::Window waitForSheet(XInputDriver &x, const XInputDriver::Window &main, double seconds = 10) {
        return x.waitForWindowTitled("Dravik", seconds, {main.id});
    }
    // Answers the alert over the window with its alternate button (the action of a destructive question).
    void confirm(XInputDriver &x, const XInputDriver::Window &main, const std::string &name) {
        const XInputDriver::Window alert = waitForSheet(x, main);
        ASSERT_NE(alert.id, 0u) << "no question before " << name;
        // A sheet of the window: over it, centred across it.
        EXPECT_TRUE(main.frame.contains(alert.frame)) << "the question before " << name << " lies off the window";
        EXPECT_LE(std::abs(alert.frame.center().x() - main.frame.center().x()), 2) << name;
        runMainUntil([] { return false; }, 0.5); // drawn
        const QImage picture = x.picture(alert.id);
        keep(picture, name);
        const QPoint button = alternateButtonOf(picture);
        ASSERT_FALSE(button.isNull()) << "no default button in the question before " << name;
        x.click(alert.id, button);
        ASSERT_TRUE(x.waitUntilGone(alert.id)) << "the question before " << name << " stays";
    }
    std::string storedChannel() const { return zuv::test::readFile(bundle + "/config.xml"); }
    bool storedChannelHolds(const std::string &text, bool holds) {
        return runMainUntil([&] { return (storedChannel().find(text) != std::string::npos) == holds; }, 20);
    }

    std::unique_ptr<zuv::guitest::VirtualDisplay> display;
};

} // namespace

TEST_F(DravikJourney, AChannelMadeInTheSheetPlaysAndItsFolderAndEventDeviceAreDeletedFromTheStoredChannel) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only the administrator opens the window's lock without a question; polkit would ask this "
                        "user for a password";
    const uint16_t enginePort = freeLoopbackPort();
    startEngine(engines[0], enginePort, roots.userRoot());
    ASSERT_FALSE(HasFatalFailure());
    zuv::guitest::prepareGUIEnvironment(folder.path());
    display = std::make_unique<zuv::guitest::VirtualDisplay>();
    ASSERT_TRUE(display->valid()) << display->error();
    std::string error;
    ASSERT_TRUE(dravik.start(binary("Dravik"), {"-tcpBindAddress", "127.0.0.1", "-disableSystemChecker", "YES"},
                             folder.file("dravik.out"), &error,
                             {"DISPLAY=" + display->name(), "QT_QPA_PLATFORM=xcb"}))
        << error;
    outputs.push_back(folder.file("dravik.out"));
    XInputDriver x(display->name());
    ASSERT_TRUE(x.valid()) << x.error();
    zuv::guitest::XScreenshotsOnFailure screenshots(x);
    const XInputDriver::Window main = x.waitForWindow(
        [](const XInputDriver::Window &w) { return w.title == "Dravik" && w.frame.width() >= 1000; }, kStartupSeconds);
    ASSERT_NE(main.id, 0u) << "the channel window did not appear; Dravik " << (dravik.running() ? "runs" : "ended")
                           << ", its output:\n"
                           << zuv::test::readFile(folder.file("dravik.out"));

    // Without channels the new-channel sheet opens by itself; Escape puts it away while the window is locked.
    const XInputDriver::Window first = waitForSheet(x, main, 30);
    ASSERT_NE(first.id, 0u) << "a server without channels opened no new-channel sheet";
    ASSERT_TRUE(x.focus(first.id));
    x.pressKey(Qt::Key_Escape);
    ASSERT_TRUE(x.waitUntilGone(first.id));

    // The lock opens the window for the administrator; "New" then opens the sheet.
    ASSERT_TRUE(x.focus(main.id));
    x.click(main.id, kLockSegment);
    XInputDriver::Window sheet;
    ASSERT_TRUE(runMainUntil(
        [&] {
            x.click(main.id, kNewSegment); // does nothing until the window is unlocked
            sheet = waitForSheet(x, main, 1);
            return sheet.id != 0;
        },
        30))
        << "the lock did not open the window, or New opened no sheet";
    runMainUntil([] { return false; }, 0.5);
    keep(x.picture(main.id), "unlocked");

    // The sheet by keyboard: the name, the format, local mode off, the engine's address and port, its second output (the card).
    ASSERT_TRUE(x.focus(sheet.id));
    x.pressKey(Qt::Key_Tab);
    x.pressKey(Qt::Key_Tab);
    x.type("studio");
    x.pressKey(Qt::Key_Tab);
    x.pressKey(Qt::Key_Home); // the first format, SD PAL: a mode of the engine's card
    x.pressKey(Qt::Key_Tab); // local mode
    x.pressKey(Qt::Key_Space);
    x.pressKey(Qt::Key_Tab);
    x.pressKey(Qt::Key_A, Qt::ControlModifier);
    x.type("127.0.0.1");
    x.pressKey(Qt::Key_Tab);
    x.pressKey(Qt::Key_A, Qt::ControlModifier);
    x.type(std::to_string(enginePort));
    x.pressKey(Qt::Key_Tab);
    x.pressKey(Qt::Key_Right);
    keep(x.picture(sheet.id), "new-channel-sheet");
    x.pressKey(Qt::Key_Return);
    ASSERT_TRUE(x.waitUntilGone(sheet.id)) << "OK did not end the new-channel sheet";

    // The channel is stored with its port and the template's tracks, each on the engine.
    bundle = zuv::folders::mapLibraryPath(ZUVAutomator::kSettingsFolder) + "/studio.zuvchannel";
    std::smatch port;
    std::string made;
    ASSERT_TRUE(runMainUntil(
        [&] {
            made = storedChannel();
            return std::regex_search(made, port, std::regex("<tcpport>[1-9][0-9]*</tcpport>"));
        },
        20))
        << "the new channel's port is not stored:\n" << made;
    const std::string storedPort = port.str();
    for (const char *track : {"v0", "g0", "g1", "g2", "g3", "e0", "a0"})
        EXPECT_NE(made.find(std::string("<identifier>") + track + "</identifier>"), std::string::npos) << track;
    EXPECT_NE(made.find("<name>127.0.0.1:" + std::to_string(enginePort) + "</name>"), std::string::npos);

    // It plays: the green light in its row and in the summary, on the window's left (the right shows the
    // engines' lights in the tracks' rows).
    const QImage green(QString::fromStdString(binary("Dravik.bundle/Contents/Resources/StatusAvailable.png")));
    ASSERT_FALSE(green.isNull());
    QImage playing;
    EXPECT_TRUE(runMainUntil(
        [&] {
            playing = x.picture(main.id);
            std::vector<QPoint> lights = dravikwindowtest::placesOf(green, playing, 8);
            std::erase_if(lights, [&](const QPoint &at) { return at.x() > playing.width() / 3; });
            return lights.size() == 2;
        },
        kStartupSeconds))
        << "the channel does not show as playing; the engine's log ends:\n"
        << engineLog().substr(engineLog().size() > 4000 ? engineLog().size() - 4000 : 0);
    keep(playing, "playing");

    // A second video folder from the repositories tab's add pop-up, chosen in the folder panel and confirmed.
    const std::string extra = folder.file("Extra");
    std::filesystem::create_directories(extra);
    x.click(main.id, kRepositoriesTab);
    x.click(main.id, kAddRepositoryPopup);
    ASSERT_NE(x.waitForPopup().id, 0u) << "the add pop-up did not open";
    x.pressKey(Qt::Key_Down);
    x.pressKey(Qt::Key_Return);
    const XInputDriver::Window chooser = x.waitForWindowTitled("Choose Folder");
    ASSERT_NE(chooser.id, 0u) << "choosing a video repository opened no folder panel";
    ASSERT_TRUE(x.focus(chooser.id));
    x.type(extra);
    x.pressKey(Qt::Key_Return);
    ASSERT_TRUE(x.waitUntilGone(chooser.id));
    confirm(x, main, "change-repository");
    ASSERT_FALSE(HasFatalFailure());
    keep(x.picture(main.id), "repository-added");
    // File ▸ Save stores it.
    ASSERT_TRUE(x.focus(main.id));
    x.pressKey(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(storedChannelHolds(extra, true)) << "Save did not store the added folder";

    // Its row selected and Delete: after the question the folder is gone from the stored channel.
    x.click(main.id, kSecondRepositoryRow);
    x.pressKey(Qt::Key_Delete);
    confirm(x, main, "remove-repository");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(storedChannelHolds(extra, false)) << "the deleted folder is still stored";

    // An event device from the expert tab of events: added and stored, then deleted the same way.
    x.click(main.id, kExpertSegment);
    const XInputDriver::Window expert = waitForSheet(x, main);
    ASSERT_NE(expert.id, 0u) << "the expert switch asked nothing";
    ASSERT_TRUE(x.focus(expert.id));
    x.pressKey(Qt::Key_Return); // its default, Yes
    ASSERT_TRUE(x.waitUntilGone(expert.id));
    x.click(main.id, kEventsTab);
    x.click(main.id, kAddEventButton);
    ASSERT_TRUE(storedChannelHolds("<deviceSetting", true)) << "Add stored no event device";
    keep(x.picture(main.id), "event-added");
    x.click(main.id, kFirstEventRow);
    x.pressKey(Qt::Key_Delete);
    confirm(x, main, "remove-event");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(storedChannelHolds("<deviceSetting", false)) << "the deleted event device is still stored";

    // Quit Dravik by its shortcut: the channel saved on the way out still holds neither, and keeps its port.
    ASSERT_TRUE(x.focus(main.id));
    x.pressKey(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(runMainUntil([&] { return !dravik.running(); }, 60)) << "Ctrl+Q did not quit Dravik";
    const std::string stored = storedChannel();
    EXPECT_EQ(stored.find(extra), std::string::npos);
    EXPECT_EQ(stored.find("<deviceSetting"), std::string::npos);
    EXPECT_NE(stored.find(storedPort), std::string::npos);
}
