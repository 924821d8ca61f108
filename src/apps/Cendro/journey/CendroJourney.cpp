// Cendro's journey: a real Dravik configures a real Cendro on a virtual
// display, the channel plays SMPTE bars, and Cendro's windows are worked only
// with the display's own keyboard and mouse, as a person at the engine works
// them: the preview and the diagnostics opened from the Output menu by its
// Alt key and the arrow keys, the preferences from the File menu, opening
// locked until the lock is clicked, every window closed from the keyboard and
// the program quit from its File menu.
#include "apps/Cendro/roadtests/CendroDisplayRoadTest.h"
#include "platform/gui/testsupport/ZUVXInputDriver.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <unistd.h>

using namespace zuv::demo;
using namespace zuv::demo::test;
using zuv::guitest::XInputDriver;

namespace {

::testing::Environment *const g_hostEnvironment =
    ::testing::AddGlobalTestEnvironment(new HostEnvironment("cendro journey"));

// Pixels of the picture that are pure white (an enabled text field's ground).
long whitePixels(const QImage &picture) {
    long count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if ((picture.pixel(x, y) & 0xffffff) == 0xffffff) ++count;
    return count;
}

// The lock of the preferences window: the one button that spans the window's
// width, found in its picture by the frame's top and bottom lines (a run of
// one dark colour from the left margin to the right one); its middle, or a
// null point.
QPoint lockButtonIn(const QImage &picture) {
    const int width = picture.width();
    std::vector<int> lines;
    for (int y = 0; y < picture.height(); ++y) {
        int run = 0, longest = 0;
        for (int x = 1; x < width; ++x) {
            const QRgb pixel = picture.pixel(x, y);
            const bool frame = qGray(pixel) < 200 && pixel == picture.pixel(x - 1, y);
            run = frame ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        if (longest > width * 8 / 10) lines.push_back(y);
    }
    // the lowest pair of lines with room for a line of text between them
    for (size_t i = lines.size(); i-- > 1;)
        for (size_t j = i; j-- > 0;)
            if (lines[i] - lines[j] >= 16 && lines[i] - lines[j] <= 60) return QPoint(width / 2, (lines[i] + lines[j]) / 2);
    return QPoint();
}

// Keeps a window's picture in the build folder's screenshots, for looking at.
void keep(const QImage &picture, const std::string &name) {
    std::error_code ignored;
    const std::string folder = binary("../screenshots");
    std::filesystem::create_directories(folder, ignored);
    picture.save(QString::fromStdString(folder + "/CendroJourney-" + name + ".png"), "PNG");
}

class CendroJourney : public CendroDisplayRoadTest {};

} // namespace

TEST_F(CendroJourney, ThePreviewDiagnosticsAndPreferencesOpenFromTheMenusByKeyboard) {
    std::string error;
    const std::optional<std::vector<std::string>> clips =
        makeClips(media, {{"bars", "smptebars", 30}}, 720, 576, &error);
    ASSERT_TRUE(clips) << error;
    const uint16_t enginePort = freeLoopbackPort();
    startCendroOnDisplay(enginePort);
    if (HasFatalFailure()) return;
    XInputDriver x(display->name());
    ASSERT_TRUE(x.valid()) << x.error();
    zuv::guitest::XScreenshotsOnFailure screenshots(x);
    const XInputDriver::Window main = x.waitForWindowTitled("cendro", kStartupSeconds);
    ASSERT_NE(main.id, 0u) << "Cendro's main window did not appear";

    startChannelOnScreen(enginePort);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(insert({clips->front(), clips->front(), clips->front()}, 3));
    ASSERT_TRUE(runMainUntil(
        [&] {
            for (const NodeState &state : client->states())
                if (state.state == "playingNode") return true;
            return false;
        },
        kPlaySeconds))
        << engineLog().substr(0, 6000);

    // Output ▸ Preview: Alt+O opens the menu on its first item, Down moves to the second.
    ASSERT_TRUE(x.focus(main.id));
    keep(x.picture(main.id), "main");
    x.pressKey(Qt::Key_O, Qt::AltModifier);
    const XInputDriver::Window outputMenu = x.waitForPopup();
    ASSERT_NE(outputMenu.id, 0u) << "Alt+O does not open the Output menu";
    keep(x.picture(outputMenu.id), "output-menu");
    x.pressKey(Qt::Key_Down);
    x.pressKey(Qt::Key_Return);
    EXPECT_TRUE(x.waitUntilNoPopup());
    const XInputDriver::Window preview = x.waitForWindowTitled("Preview");
    ASSERT_NE(preview.id, 0u) << "Output ▸ Preview opened no window \"Preview\"";
    QImage previewPicture;
    std::set<std::string> colours;
    runMainUntil(
        [&] {
            previewPicture = x.picture(preview.id);
            colours = barColoursIn(previewPicture);
            return colours.size() >= 6;
        },
        20);
    keep(previewPicture, "preview");
    EXPECT_GE(previewPicture.width(), 500);
    EXPECT_GE(colours.size(), 6u) << "the preview does not show the playing bars";

    // Output ▸ Diagnostics, the menu's first item.
    ASSERT_TRUE(x.focus(main.id));
    x.pressKey(Qt::Key_O, Qt::AltModifier);
    ASSERT_NE(x.waitForPopup().id, 0u) << "Alt+O does not open the Output menu";
    x.pressKey(Qt::Key_Return);
    EXPECT_TRUE(x.waitUntilNoPopup());
    const XInputDriver::Window diagnostics = x.waitForWindowTitled("Diagnostics");
    ASSERT_NE(diagnostics.id, 0u) << "Output ▸ Diagnostics opened no window \"Diagnostics\"";
    // The panel follows the output: its timecodes and timing views change from second to second.
    runMainUntil([] { return false; }, 2);
    const QImage diagnosticsPicture = x.picture(diagnostics.id);
    keep(diagnosticsPicture, "diagnostics");
    QImage later;
    runMainUntil(
        [&] {
            later = x.picture(diagnostics.id);
            return later != diagnosticsPicture;
        },
        5);
    EXPECT_FALSE(diagnosticsPicture.isNull());
    EXPECT_NE(later, diagnosticsPicture) << "the diagnostics do not follow the output";

    // Both closed with Close Window's key, each in its own window.
    for (const XInputDriver::Window &window : {preview, diagnostics}) {
        ASSERT_TRUE(x.focus(window.id)) << window.title.toStdString();
        x.pressKey(Qt::Key_W, Qt::ControlModifier);
        EXPECT_TRUE(x.waitUntilGone(window.id)) << "Ctrl+W does not close " << window.title.toStdString();
    }

    // File ▸ Preferences…: the window opens locked, the lock opens it for the administrator.
    ASSERT_TRUE(x.focus(main.id));
    x.pressKey(Qt::Key_F, Qt::AltModifier);
    ASSERT_NE(x.waitForPopup().id, 0u) << "Alt+F does not open the File menu";
    x.pressKey(Qt::Key_Return);
    const XInputDriver::Window preferences = x.waitForWindowTitled("cendro preferences");
    ASSERT_NE(preferences.id, 0u) << "File ▸ Preferences… opened no window \"cendro preferences\"";
    runMainUntil([] { return false; }, 1);
    const QImage locked = x.picture(preferences.id);
    keep(locked, "preferences-locked");
    const QPoint lock = lockButtonIn(locked);
    ASSERT_FALSE(lock.isNull()) << "no lock button in the preferences window's picture";
    const bool administrator = geteuid() == 0;
    if (administrator) {
        x.click(preferences.id, lock);
        QImage unlocked;
        runMainUntil(
            [&] {
                unlocked = x.picture(preferences.id);
                return whitePixels(unlocked) > whitePixels(locked) + 500;
            },
            5);
        keep(unlocked, "preferences-unlocked");
        // the fields' white ground shows once they take input
        EXPECT_GT(whitePixels(unlocked), whitePixels(locked) + 500) << "the lock does not open the preferences";
    }
    ASSERT_TRUE(x.focus(preferences.id));
    x.pressKey(Qt::Key_Escape);
    EXPECT_TRUE(x.waitUntilGone(preferences.id)) << "Escape does not close the preferences";

    // File ▸ Quit cendro, the third item, asks first; Return answers its default, OK.
    ASSERT_TRUE(x.focus(main.id));
    x.pressKey(Qt::Key_F, Qt::AltModifier);
    ASSERT_NE(x.waitForPopup().id, 0u) << "Alt+F does not open the File menu";
    x.pressKey(Qt::Key_Down);
    x.pressKey(Qt::Key_Down);
    x.pressKey(Qt::Key_Return);
    const XInputDriver::Window question = x.waitForWindowTitled("cendro", 10, {main.id});
    ASSERT_NE(question.id, 0u) << "File ▸ Quit cendro asked nothing";
    keep(x.picture(question.id), "quit-question");
    ASSERT_TRUE(x.focus(question.id));
    x.pressKey(Qt::Key_Return);
    EXPECT_TRUE(runMainUntil([&] { return !engines[0].running(); }, 30))
        << "Cendro did not quit; its log ends:\n"
        << [] {
               const std::string log = engineLog();
               return log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
           }()
        << zuv::test::readFile(folder.file("cendro.out")).substr(0, 4000);

    if (!administrator)
        GTEST_SKIP() << "the lock was not clicked: only the administrator opens it without a question, and "
                        "polkit would ask this user for a password";
}
