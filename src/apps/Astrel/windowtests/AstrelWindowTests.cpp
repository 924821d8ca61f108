/*
 * Runs the Astrel program on a virtual display and judges the screenshot it leaves behind. The
 * picture's commonest colour must be the skin's background, and the whole must match a stored
 * reference. The same picture with that colour replaced must then fail, which proves that the
 * comparison notices colours.
 */
#include "apps/Astrel/windowtests/AstrelWindowTestPaths.h"
#include "guikit/ZUVGUIResources.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

TEST(AstrelWindow, TheConnectPanelOpensOnAVirtualDisplayOnTheSkinsBackground) {
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    zuv::guitest::VirtualDisplay display;
    ASSERT_TRUE(display.valid()) << display.error();
    const std::string shot = folder.file("connectpanel.png");
    ASSERT_EQ(zuv::guitest::runProgramOnDisplay(
                  ASTREL_PATH, {"-connectPanelLastUser", "operator", "-screenshot", shot}, display),
              0);
    QImage picture(QString::fromStdString(shot));
    ASSERT_FALSE(picture.isNull());

    // Most of the panel is the skin's window background.
    std::map<QRgb, long> counts;
    // Setting the alpha bits makes pixels that differ only in alpha count as one colour.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y) | 0xFF000000u];
    // The null check above guarantees at least one pixel, so the map is not empty and the iterator
    // can be read.
    const auto commonest = std::max_element(counts.begin(), counts.end(),
                                            [](const auto &a, const auto &b) { return a.second < b.second; });
    EXPECT_EQ(QColor(commonest->first), ZUVGUIResources::sharedResources().colors().background1().toRgb());
    // For a 600 x 300 picture the background must cover more than 60000 pixels.
    EXPECT_GT(commonest->second, long(picture.width()) * picture.height() / 3);

    const std::string reference =
        std::string(ZUV_TEST_SOURCE_DIR) + "/windowtests/reference/connectpanel.png";
    std::string message;
    EXPECT_TRUE(zuv::guitest::comparePixels(picture, reference, &message)) << message;
    if (std::getenv("ZUV_UPDATE_SCREENSHOTS")) return; // the reference was just rewritten
    // A changed skin colour would not pass.
    long replaced = 0;
    const QImage changed =
        zuv::guitest::withColorReplaced(picture, commonest->first, qRgb(255, 0, 255), &replaced);
    // With nothing replaced the changed picture would equal the first one, and the check below
    // would say nothing about colours.
    EXPECT_GT(replaced, 0);
    EXPECT_FALSE(zuv::guitest::comparePixels(changed, reference, &message));
}
