// The calendar and the player timeline as a real window on a virtual display,
// against their reference screenshot.
#include "apps/Borvel/viewswindowtests/BorvelViewsWindowTestPaths.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

TEST(BorvelViewsWindows, TheCalendarAndThePlayerTimelineOnAVirtualDisplayMatchTheirReference) {
    zuv::test::TempFolder folder;
    zuv::guitest::VirtualDisplay display;
    ASSERT_TRUE(display.valid()) << display.error();
    const std::string shot = folder.file("views.png");
    // An exit code of 0 is required before the file is looked at, since the program writes the
    // picture itself and then quits.
    ASSERT_EQ(zuv::guitest::runProgramOnDisplay(BORVEL_VIEWS_SHOT_PATH, {"-screenshot", shot}, display), 0);
    QImage picture(QString::fromStdString(shot));
    ASSERT_FALSE(picture.isNull());
    // Saved before the comparison, so a picture that does not match is kept as well. The variable
    // holds the file name to write.
    if (const char *keep = getenv("ZUV_KEEP_SCREENSHOT")) picture.save(keep);
    std::string message;
    // On a mismatch the comparison's own message is printed with the failure.
    EXPECT_TRUE(zuv::guitest::comparePixels(
        picture, std::string(ZUV_TEST_SOURCE_DIR) + "/viewswindowtests/reference/views.png", &message))
        << message;
}
