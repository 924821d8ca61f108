// Borvel's sheets as real windows on a virtual display, against their reference screenshots.
#include "apps/Borvel/windowtests/BorvelWindowTestPaths.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

// Runs the sheet program once for each table row, all on the same virtual display, and compares
// each picture with its reference. A program that fails or leaves no readable picture ends the
// whole test, while a mere mismatch is reported and the next sheet is still tried.
TEST(BorvelWindows, TheSheetsOnAVirtualDisplayMatchTheirReferences) {
    const struct {
        const char *sheet, *reference;
    } sheets[] = {
        {"refresh", "refresh-sheet.png"},
        {"import", "import-sheet.png"},
        {"importScript", "import-script-sheet.png"},
    };
    zuv::test::TempFolder folder;
    zuv::guitest::VirtualDisplay display;
    ASSERT_TRUE(display.valid()) << display.error();
    for (const auto &each : sheets) {
        // The shot takes the reference's file name, which is different in each row, so no sheet
        // overwrites another's picture in the shared folder.
        const std::string shot = folder.file(each.reference);
        ASSERT_EQ(zuv::guitest::runProgramOnDisplay(BORVEL_SHEET_SHOT_PATH,
                                                    {"-sheet", each.sheet, "-screenshot", shot}, display),
                  0)
            << each.sheet;
        QImage picture(QString::fromStdString(shot));
        // QImage is null when the file is missing or cannot be decoded, so this stops before an
        // empty picture is compared.
        ASSERT_FALSE(picture.isNull()) << each.sheet;
        std::string message;
        EXPECT_TRUE(zuv::guitest::comparePixels(
            picture, std::string(ZUV_TEST_SOURCE_DIR) + "/windowtests/reference/" + each.reference, &message))
            << each.sheet << ": " << message;
    }
}

// The player window over a local schedule: the strip, the previews, the
// timeline, the calendar with the day's playlists, the docks and the workbench pane.
TEST(BorvelWindows, ThePlayerWindowOnAVirtualDisplayMatchesItsReference) {
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    zuv::guitest::VirtualDisplay display;
    ASSERT_TRUE(display.valid()) << display.error();
    const std::string shot = folder.file("player.png");
    ASSERT_EQ(zuv::guitest::runProgramOnDisplay(BORVEL_PLAYER_SHOT_PATH, {"-screenshot", shot}, display), 0);
    QImage picture(QString::fromStdString(shot));
    ASSERT_FALSE(picture.isNull());
    // Copies the picture out before it is compared, so that it can be inspected or taken as a new
    // reference even when the check below fails.
    if (const char *keep = getenv("ZUV_KEEP_SCREENSHOT")) picture.save(keep);
    std::string message;
    EXPECT_TRUE(zuv::guitest::comparePixels(
        picture, std::string(ZUV_TEST_SOURCE_DIR) + "/windowtests/reference/player-window.png", &message))
        << message;
}
