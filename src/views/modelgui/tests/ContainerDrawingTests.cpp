/*
 * Paints one playlist block into a transparent 200 by 80 image and checks single pixels of it. The
 * environment creates the Qt application before the first test, and the fixture gives each test a
 * new playlist and image. The probe points follow from drawInView's insets: the block covers 1 to
 * 199 across and 1 to 79 down, and with the default row height of 18 the inner block begins at 20.
 */
#include "guikit/ZUVGUIResources.h"
#include "views/modelgui/ZUVProjectContainer_GUIAdditions.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <cstdlib>

namespace {

// Painting needs the offscreen platform only: no display.
class GuiEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // Has to come before the application is constructed, which is when Qt picks its platform;
        // the 1 replaces a value already set.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Static because QGuiApplication keeps referring to argc and argv for its whole life.
        static int argc = 1;
        static char name[] = "ZUVModelGUITests";
        static char *argv[] = {name, nullptr};
        app_ = new QGuiApplication(argc, argv);
    }
    void TearDown() override { delete app_; }

  private:
    QGuiApplication *app_ = nullptr;
};
// Registered before main runs; googletest takes ownership and deletes it.
const auto *const g_environment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

class ContainerDrawing : public ::testing::Test {
  protected:
    void SetUp() override {
        ZUVProjectTimecode::fps25();
        list = ZUVProjectContainer::create();
        list->setName("Morning");
        // A new QImage has uninitialised pixels, so the checks for alpha 0 depend on this.
        image.fill(Qt::transparent);
    }
    void draw(uint32_t flags) {
        QPainter painter(&image);
        ZUVContainerDrawingView view;
        view.painter = &painter;
        view.height = image.height();
        ZUVProjectContainer_GUIAdditions::drawInView(*list, view, QRectF(0, 0, 200, 80), flags);
    }
    QColor at(int x, int y) const { return image.pixelColor(x, y); }
    static QColor skin(const char *name) { return ZUVGUIResources::sharedResources().colorWithName(name); }

    ZUVProjectContainer::Ptr list;
    QImage image{200, 80, QImage::Format_ARGB32};
};

TEST_F(ContainerDrawing, OutlineAroundTheFill) {
    // Without the name, no text can cover a probed pixel.
    draw(ZUVContainerDrawFlipped | ZUVContainerDrawNoName);
    EXPECT_EQ(at(100, 8), skin("ContainerOutline"));  // the title row lies outside the inner block
    EXPECT_EQ(at(100, 50), skin("ContainerFill"));    // inside the inner block
    EXPECT_EQ(at(0, 40).alpha(), 0);                  // outside the inset block
}

TEST_F(ContainerDrawing, OutlineOnlyLeavesTheInnerBlockUnpainted) {
    draw(ZUVContainerDrawFlipped | ZUVContainerDrawNoName | ZUVContainerDrawOutlineOnly);
    EXPECT_EQ(at(100, 8), skin("ContainerOutline"));
    // This point lies in both the outer and the inner path, so the odd-even rule leaves it
    // unpainted.
    EXPECT_EQ(at(100, 50).alpha(), 0); // a ring
    EXPECT_EQ(at(1, 50), skin("ContainerOutline"));
}

TEST_F(ContainerDrawing, SelectedWithAClearColourUsesTheDefaultColour) {
    list->setAttribute(ZUVProjectAttribute::colorAttribute(zuv::Color::clear(), 0), zuvNodeColorKey);
    draw(ZUVContainerDrawSelected | ZUVContainerDrawNoName | ZUVContainerDrawOutlineOnly);
    const QColor base = ZUVProjectContainer_GUIAdditions::defaultContainerColor();
    const QColor dark = ZUVProjectContainer_GUIAdditions::shadowWithLevel(base, 0.3);
    // The dark stop is at 10/78 of the height, y = 11; row 15 is below it and still above the
    // inner block.
    const QColor near = at(100, 15); // past 10 points down the gradient: the darkened default colour
    EXPECT_NEAR(near.red(), dark.red(), 2);
    EXPECT_NEAR(near.green(), dark.green(), 2);
    EXPECT_NEAR(near.blue(), dark.blue(), 2);
    const QColor top = at(100, 1); // at its start: the lightened default colour
    const QColor light = ZUVProjectContainer_GUIAdditions::highlightWithLevel(base, 0.1);
    // Wider tolerance than above: the centre of row 1 is already half a point into the 10-point
    // blend.
    EXPECT_NEAR(top.blue(), light.blue(), 6);
    EXPECT_NEAR(top.red(), light.red(), 6);
    // A colour of its own is used instead.
    list->setAttribute(ZUVProjectAttribute::colorAttribute(zuv::Color::rgb(1, 0, 0, 1), 0), zuvNodeColorKey);
    image.fill(Qt::transparent);
    draw(ZUVContainerDrawSelected | ZUVContainerDrawNoName | ZUVContainerDrawOutlineOnly);
    // Red darkened by 0.3 is about 178 of 255.
    EXPECT_GT(at(100, 15).red(), 150);
    EXPECT_LT(at(100, 15).blue(), 20);
}

TEST_F(ContainerDrawing, NameAndIconsAreDrawnInTheTitleRow) {
    list->setAttribute(ZUVProjectAttribute::integerAttribute(3, 0), zuvNodeContainerLoopKey);
    list->setFlags(ZUVProjectNodeFlagLocked);
    draw(ZUVContainerDrawFlipped | ZUVContainerDrawLockIcon | ZUVContainerDrawTypeIcon | ZUVContainerDrawPassCount);
    // The text area ends at 191 (1 + 198 - 8) and icons start at row 5, so column 184, row 11 is
    // pixel (6, 6) of an icon 13 wide.
    const QImage lock = ZUVGUIResources::sharedResources().bitmapWithName("PlaylistLockedIcon");
    // The lock icon's centre sits near the right edge of the text area.
    EXPECT_EQ(at(1 + 198 - 8 - 6 - 1, 1 + 2 + 2 + 6), lock.pixelColor(6, 6));
    // Some pixels of the title row carry the playlist colour (the name).
    const QColor nameColour = ZUVProjectContainer_GUIAdditions::defaultContainerColor();
    // Counts exact matches only, since smoothed glyph edges mix with the background.
    int named = 0;
    for (int x = 10; x < 80; ++x)
        for (int y = 3; y < 16; ++y) named += at(x, y) == nameColour;
    EXPECT_GT(named, 5);
    EXPECT_EQ(ZUVProjectContainer_GUIAdditions::interestingAttributes().front(), "zuvColor");
}

} // namespace
