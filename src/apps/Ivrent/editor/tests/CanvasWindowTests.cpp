// The canvas in a real window on a virtual display: a PAL document at half
// size with two components, a guide and the safe areas, by pixels.
#include "apps/Ivrent/editor/tests/IvrentEditorTestPaths.h"
#include "platform/gui/testsupport/ZUVGUITestSupport.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The bounding box of the pixels of exactly one colour.
QRect boxOf(const QImage &image, QRgb colour) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

TEST(CanvasWindow, OnAVirtualDisplayTheCanvasShowsComponentsGuideAndSafeAreas) {
    zuv::guitest::VirtualDisplay display;
    ASSERT_TRUE(display.valid()) << display.error();
    zuv::test::TempFolder folder;
    const std::string shot = folder.file("canvas.png");
    ASSERT_EQ(zuv::guitest::runGalleryPage(IVRENT_CANVAS_GALLERY, "Canvas", shot, display), 0);
    const QImage picture = QImage(QString::fromStdString(shot)).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(picture.isNull());

    // The components at half size: yellow 100 x 50, green 75 x 75, their
    // corners 150 apart across and their bottom edges 100 apart.
    const QRect yellow = boxOf(picture, qRgb(255, 255, 0)), green = boxOf(picture, qRgb(0, 255, 0));
    EXPECT_EQ(yellow.size(), QSize(100, 50));
    EXPECT_EQ(green.size(), QSize(75, 75));
    EXPECT_EQ(green.left() - yellow.left(), 150);
    EXPECT_EQ(yellow.bottom() - green.bottom(), 100);
    // The guide at 250: a blue line 75 units above the yellow one's bottom edge (at 100), across the canvas
    // (the line lies in the pixel row above its coordinate).
    const int guideRow = yellow.bottom() - 75;
    int blue = 0;
    for (int x = 0; x < picture.width(); ++x) blue += (picture.pixel(x, guideRow) & 0xFFFFFF) == 0x00C0FFu;
    EXPECT_GT(blue, 500) << "row " << guideRow;
    // The inner safe area in red: 90 % of 384 wide, 95 % of 288 high, around the components.
    const QRect red = boxOf(picture, qRgb(255, 0, 0));
    EXPECT_NEAR(red.width(), 346, 1.5);
    EXPECT_NEAR(red.height(), 274, 1.5);
    EXPECT_TRUE(red.contains(yellow) && red.contains(green));

    std::string message;
    const std::string reference = std::string(ZUV_TEST_SOURCE_DIR) + "/tests/reference/Canvas.png";
    EXPECT_TRUE(zuv::guitest::comparePixels(picture, reference, &message)) << message;
    if (std::getenv("ZUV_UPDATE_SCREENSHOTS")) return;
    long replaced = 0;
    const QImage changed = zuv::guitest::withColorReplaced(picture, qRgb(0, 255, 0), qRgb(255, 0, 255), &replaced);
    ASSERT_GT(replaced, 0);
    EXPECT_FALSE(zuv::guitest::comparePixels(changed, reference, &message));
}
