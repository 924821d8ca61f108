// The refresh sheet as a real window on a virtual display, against its reference screenshot.
#include "BorvelWindowTestPaths.h"
#include "ZUVGUITestSupport.h"
#include "ZUVTestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

TEST(BorvelWindows, TheRefreshSheetOnAVirtualDisplayMatchesItsReference) {
    zuv::test::TempFolder folder;
    zuv::guitest::VirtualDisplay display;
    ASSERT_TRUE(display.valid()) << display.error();
    const std::string shot = folder.file("refresh-sheet.png");
    ASSERT_EQ(zuv::guitest::runProgramOnDisplay(BORVEL_SHEET_SHOT_PATH, {"-screenshot", shot}, display), 0);
    QImage picture(QString::fromStdString(shot));
    ASSERT_FALSE(picture.isNull());
    std::string message;
    EXPECT_TRUE(zuv::guitest::comparePixels(
        picture, std::string(ZUV_TEST_SOURCE_DIR) + "/windowtests/reference/refresh-sheet.png", &message))
        << message;
}
