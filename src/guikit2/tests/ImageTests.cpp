// Nine-part and three-part images and the image additions, checked on pixels.
#include "platform/gui/ZUVDrawingAdditions.h"
#include "guikit2/ZUVGK2ImageAdditions.h"
#include "guikit2/ZUVGK2NinePartImage.h"
#include "guikit2/ZUVGK2ThreePartImage.h"
#include "platform/gui/ZUVGUIBundles.h"
#include "guikit2/ZUVGUIKit2.h"

#include <gtest/gtest.h>

using namespace zuv;

namespace {

// Checks by pixel value how images are cut into parts, drawn, inverted, centred and looked up by
// name. The helpers build flat or patched sources and transparent canvases, so an undrawn pixel
// shows as alpha 0 and a drawn one names the part it came from by its red value. The rectangle
// table checks the cutting arithmetic alone, and the later tests check the same arithmetic through
// real drawing. Each painter lives in its own block, so it has ended before the pixels are read.
// The last test puts an image under a kit name and takes it away again.
QImage filled(int w, int h, QColor color) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// A 12 × 12 image whose nine 4 × 4 parts each have their own colour (part i: red 20 i + 10).
QImage ninePatches() {
    QImage image(12, 12, QImage::Format_ARGB32_Premultiplied);
    // Integer division picks the part: pixel (5, 9) has y / 4 = 2 and x / 4 = 1, so it is part 3 ·
    // 2 + 1 = 7 with red 150. Many expected values below are this formula worked out for one part.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) image.setPixel(x, y, qRgb(20 * (3 * (y / 4) + x / 4) + 10, 0, 0));
    return image;
}

QImage canvas(int w, int h) { return filled(w, h, Qt::transparent); }

} // namespace

// One row of the table: the arguments for ninePartRects and the grid expected back. Widths and
// columnX are indexed by column, heights and rowY by row, so twelve numbers describe all nine
// rectangles.
struct RectsCase {
    const char *name;
    // The order is left, right, top, bottom, as the flipped case shows: {2, 3, 4, 5} gives outer
    // columns 2 and 3 wide and outer rows 4 and 5 high.
    gui::NinePartMargins margins;
    QRectF rect;
    // Chooses which margins count: 15 keeps all four, 5 keeps left and top and treats the others
    // as 0.
    unsigned mask;
    bool flipped;
    std::array<double, 3> widths, heights, columnX, rowY;
};

// GoogleTest finds this overload by argument lookup and prints the case's name in failures instead
// of its raw bytes. It has to stay in the same namespace as RectsCase.
void PrintTo(const RectsCase &c, std::ostream *os) { *os << c.name; }

class NinePartRects : public ::testing::TestWithParam<RectsCase> {};

TEST_P(NinePartRects, CutsByTheMargins) {
    const RectsCase &c = GetParam();
    const auto rects = gui::ninePartRects(c.rect, c.margins, c.mask, c.flipped);
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) {
            // The nine rectangles lie row by row, the top row first even when flipped, so row 2 of
            // column 1 is entry 7.
            const QRectF &r = rects[size_t(3 * j + k)];
            // Exact comparison of doubles works here because every margin and rectangle in the
            // table is a whole number.
            EXPECT_EQ(r.width(), c.widths[size_t(k)]) << "column " << k;
            EXPECT_EQ(r.height(), c.heights[size_t(j)]) << "row " << j;
            EXPECT_EQ(r.x(), c.columnX[size_t(k)]) << "column " << k;
            EXPECT_EQ(r.y(), c.rowY[size_t(j)]) << "row " << j;
        }
}

// The last argument names each case after its name field. GoogleTest wants those names unique and
// made of letters, digits and underscores, so a new case must keep to that. In mask5 the right
// column is empty but still stands at the far edge, 10 + 30 = 40, and the middle takes 30 - 4 =
// 26.
INSTANTIATE_TEST_SUITE_P(
    Cases, NinePartRects,
    ::testing::Values(
        // Narrower than its margins: the left column keeps 4, the right one gets the 2 left over.
        RectsCase{"narrow", {4, 4, 4, 4}, QRectF(0, 0, 6, 20), 15, false, {4, 0, 2}, {4, 12, 4}, {0, 4, 2}, {0, 4, 16}},
        // Left and top only: the right column and the low row have no size.
        RectsCase{"mask5", {4, 4, 4, 4}, QRectF(10, 10, 30, 20), 5, false, {4, 26, 0}, {4, 16, 0}, {10, 14, 40}, {10, 14, 30}},
        RectsCase{"tab", {18, 0, 0, 0}, QRectF(0, 0, 100, 24), 15, false, {18, 82, 0}, {0, 24, 0}, {0, 18, 100}, {0, 0, 24}},
        // Bottom-up: the top row stands at y + h - top.
        RectsCase{"flipped", {2, 3, 4, 5}, QRectF(0, 0, 20, 30), 15, true, {2, 15, 3}, {4, 21, 5}, {0, 2, 17}, {26, 5, 0}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(NinePartImage, CutsNinePiecesAndStretchesTheMiddle) {
    const ZUVGK2NinePartImage image(ninePatches(), 4, 4, 4, 4);
    // Fatal, because the checks below read the pieces' pixels.
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSizeF(12, 12));
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(image.pieces()[i].size(), QSize(4, 4)) << i;
        EXPECT_EQ(qRed(image.pieces()[i].pixel(1, 1)), int(20 * i + 10)) << i;
    }
    QImage target = canvas(30, 20);
    {
        QPainter p(&target);
        image.draw(p, QRectF(0, 0, 30, 20), QPainter::CompositionMode_SourceOver, 1, false);
    }
    // Corners at their size, edges and centre stretched.
    EXPECT_EQ(qRed(target.pixel(0, 0)), 10);
    // The last pixel of the top left corner, which shows that the corner is still 4 × 4 and was
    // not scaled.
    EXPECT_EQ(qRed(target.pixel(3, 3)), 10);
    // Top edge, part 1. In a 30 × 20 target the middle column runs from x = 4 to 25 and the middle
    // row from y = 4 to 15.
    EXPECT_EQ(qRed(target.pixel(15, 2)), 30);
    EXPECT_EQ(qRed(target.pixel(29, 0)), 50);
    EXPECT_EQ(qRed(target.pixel(15, 10)), 90);
    EXPECT_EQ(qRed(target.pixel(0, 19)), 130);
    EXPECT_EQ(qRed(target.pixel(29, 19)), 170);
    // Drawn 6 wide: widths 4, 0, 2. The right column keeps its edge at
    // x + w - right (2) and is 2 wide, over the left column's right half.
    QImage narrow = canvas(6, 12);
    {
        QPainter p(&narrow);
        image.draw(p, QRectF(0, 0, 6, 12), QPainter::CompositionMode_SourceOver, 1, false);
    }
    EXPECT_EQ(qRed(narrow.pixel(1, 0)), 10);
    // Both pieces cover x = 2 and 3. The right one (part 2, red 50) wins because it is drawn
    // later, so the drawing order matters as soon as the target is narrower than both margins.
    EXPECT_EQ(qRed(narrow.pixel(2, 0)), 50);
    EXPECT_EQ(qRed(narrow.pixel(3, 0)), 50);
    // The left column ends at 4 and the right one at 2 + 2 = 4, so the last two pixels of the
    // canvas stay empty.
    EXPECT_EQ(qAlpha(narrow.pixel(4, 0)), 0);
}

TEST(NinePartImage, TiledDrawingRepeatsThePieces) {
    // The middle piece of 4 pixels holds two colours; tiled, they repeat every 4 pixels.
    QImage source = ninePatches();
    // Whitens the first column of the centre piece only; the rows 4 to 7 leave the edge pieces as
    // they were.
    for (int y = 4; y < 8; ++y) source.setPixel(4, y, qRgb(255, 255, 255));
    const ZUVGK2NinePartImage image(source, 4, 4, 4, 4);
    QImage target = canvas(24, 16);
    {
        QPainter p(&target);
        image.draw(p, QRectF(0, 0, 24, 16), QPainter::CompositionMode_SourceOver, 1, true);
    }
    // The middle is 24 - 8 = 16 wide, exactly four tiles starting at x = 4, so white returns at 4,
    // 8, 12 and 16. A stretched piece would give one white band 4 pixels wide instead.
    for (int x : {4, 8, 12, 16}) EXPECT_EQ(target.pixel(x, 6), qRgb(255, 255, 255)) << x;
    // 19 is the last pixel of the middle column, just before the right edge begins at 20.
    for (int x : {5, 9, 13, 19}) EXPECT_EQ(qRed(target.pixel(x, 6)), 90) << x;
    EXPECT_EQ(qRed(target.pixel(23, 15)), 170);
}

// A null source leaves the image null, and both the stretched and the tiled way of drawing must
// then leave the canvas untouched.
TEST(NinePartImage, NullSourceDrawsNothing) {
    const ZUVGK2NinePartImage image(QImage(), 4, 4, 4, 4);
    EXPECT_TRUE(image.isNull());
    QImage target = canvas(10, 10);
    {
        QPainter p(&target);
        image.draw(p, QRectF(0, 0, 10, 10), QPainter::CompositionMode_SourceOver, 1, false);
        image.draw(p, QRectF(0, 0, 10, 10), QPainter::CompositionMode_SourceOver, 1, true);
    }
    EXPECT_EQ(target, canvas(10, 10));
}

TEST(ThreePartImage, CutsCapsAlongTheHeight) {
    QImage source = filled(6, 10, QColor(0, 0, 200));
    for (int x = 0; x < 6; ++x) {
        for (int y = 0; y < 3; ++y) source.setPixel(x, y, qRgb(200, 0, 0));
        for (int y = 8; y < 10; ++y) source.setPixel(x, y, qRgb(0, 200, 0));
    }
    // Caps of 3 and 2 out of a height of 10 leave 5 for the middle. The final true cuts along the
    // height, which matches the source's red rows 0 to 2, blue rows 3 to 7 and green rows 8 and 9.
    const ZUVGK2ThreePartImage image(source, 3, 2, true);
    EXPECT_EQ(image.top().size(), QSize(6, 3));
    EXPECT_EQ(image.mid().size(), QSize(6, 5));
    EXPECT_EQ(image.low().size(), QSize(6, 2));
    EXPECT_EQ(image.top().pixel(0, 0), qRgb(200, 0, 0));
    EXPECT_EQ(image.low().pixel(0, 1), qRgb(0, 200, 0));
    QImage target = canvas(12, 40);
    {
        QPainter p(&target);
        image.draw(p, QRectF(0, 0, 12, 40), QPainter::CompositionMode_SourceOver, 1);
    }
    // Column 11 lies beyond the source's width of 6, so it is only coloured if the pieces are
    // stretched across, while the cap keeps its 3 rows.
    EXPECT_EQ(target.pixel(11, 2), qRgb(200, 0, 0));
    EXPECT_EQ(target.pixel(11, 20), qRgb(0, 0, 200));
    EXPECT_EQ(target.pixel(11, 38), qRgb(0, 200, 0));
    // The row just above the low cap, which begins at 40 - 2 = 38.
    EXPECT_EQ(target.pixel(0, 37), qRgb(0, 0, 200));
    // Cut across: no pieces.
    EXPECT_TRUE(ZUVGK2ThreePartImage(source, 3, 2, false).isNull());
}

TEST(ImageAdditions, SubImagesAndEmptyRects) {
    const QImage source = ninePatches();
    EXPECT_TRUE(gk2::subImageWithRect(source, QRectF(0, 0, 0, 10)).isNull());
    EXPECT_TRUE(gk2::subImageWithRect(source, QRectF(0, 0, 10, 0)).isNull());
    // A negative width counts as empty and is not turned into the rectangle to its left.
    EXPECT_TRUE(gk2::subImageWithRect(source, QRectF(4, 4, -4, 4)).isNull());
    EXPECT_TRUE(gk2::imageWithFraction(QImage(), 0.5).isNull());
    const QImage part = gk2::subImageWithRect(source, QRectF(4, 8, 4.9, 4.2));
    EXPECT_EQ(part.size(), QSize(4, 4)); // truncated to whole pixels
    // The cut starts at (4, 8), which is part 7: 20 · 7 + 10 = 150.
    EXPECT_EQ(qRed(part.pixel(0, 0)), 150);
}

TEST(ImageAdditions, DisabledCheckBoxIsTheNormalOneAtSixTenths) {
    // Comes before the icon globals are read, since the test needs them filled.
    ZUVGUIKit2::enterGUIKit2();
    const QImage normal = zuvGK2Image_checkboxCheckedRegularIcon.convertToFormat(QImage::Format_ARGB32);
    const QImage disabled = zuvGK2Image_checkboxCheckedRegularDisabledIcon.convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(normal.isNull());
    ASSERT_EQ(disabled.size(), normal.size());
    int opaque = 0;
    for (int y = 0; y < normal.height(); ++y)
        for (int x = 0; x < normal.width(); ++x) {
            const QRgb n = normal.pixel(x, y), d = disabled.pixel(x, y);
            // The tolerance leaves room for rounding: full alpha 255 becomes 153, and 152 to 154
            // pass.
            EXPECT_NEAR(qAlpha(d), qAlpha(n) * 0.6, 1.5) << x << "," << y;
            // Colour is compared only where the normal icon is opaque, because a colour stored
            // multiplied by a low alpha loses precision.
            if (qAlpha(n) == 255) {
                ++opaque;
                EXPECT_NEAR(qRed(d), qRed(n), 2) << x << "," << y;
            }
        }
    // Keeps the loop from passing without ever having compared a colour.
    EXPECT_GT(opaque, 20);
}

TEST(ImageAdditions, InvertedKeepsAlpha) {
    QImage source(2, 1, QImage::Format_ARGB32);
    source.setPixel(0, 0, qRgba(255, 100, 0, 255));
    source.setPixel(1, 0, qRgba(0, 0, 0, 0));
    const QImage inverted = gk2::invertedImage(source).convertToFormat(QImage::Format_ARGB32);
    // Each channel becomes 255 less its value, so green 100 turns into 155, and alpha is left
    // alone. For the transparent pixel only alpha is checked, as its colour has no meaning.
    EXPECT_EQ(inverted.pixel(0, 0), qRgba(0, 155, 255, 255));
    EXPECT_EQ(qAlpha(inverted.pixel(1, 0)), 0);
}

TEST(ImageAdditions, CentredOffsetRoundsHalfAwayFromZero) {
    QImage target = canvas(10, 10);
    {
        QPainter p(&target);
        // The offset is (10 - 5) / 2 = 2.5 and rounds to 3, so the square covers pixels 3 to 7 and
        // leaves 2 and 8 empty.
        gk2::drawCenteredInRect(p, filled(5, 5, Qt::red), QRectF(0, 0, 10, 10), QPainter::CompositionMode_SourceOver, 1);
    }
    EXPECT_EQ(qAlpha(target.pixel(2, 2)), 0);
    EXPECT_EQ(target.pixel(3, 3), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(7, 7), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(target.pixel(8, 8)), 0);
}

TEST(ImageAdditions, ProgramImagesWinOverTheKits) {
    const QImage kit = gk2::namedGK2Image("RoundGradientButton.png");
    ASSERT_FALSE(kit.isNull());
    EXPECT_EQ(kit.size(), QSize(20, 22));
    EXPECT_TRUE(gk2::namedGK2Image("NoSuchImage.png").isNull());
    gui::setImageName("RoundGradientButton.png", filled(3, 3, Qt::green));
    EXPECT_EQ(gk2::namedGK2Image("RoundGradientButton.png").size(), QSize(3, 3));
    // Setting a null image brings the kit's own image back, so the replacement does not reach
    // later tests. The check above is non-fatal, so this line runs even when that check fails.
    gui::setImageName("RoundGradientButton.png", QImage());
    EXPECT_EQ(gk2::namedGK2Image("RoundGradientButton.png").size(), QSize(20, 22));
}
