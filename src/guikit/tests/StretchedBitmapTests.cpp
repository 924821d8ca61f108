// Stretched bitmaps: the nine pieces, where they land, layers, blends and opacity.
#include "guikit/tests/SkinFixture.h"
#include "guikit/ZUVStretchedBitmap.h"

#include <gtest/gtest.h>

namespace {

// Margins left 4, right 4, top 3, bottom 3 on a 20 × 12 image whose nine parts
// each have their own colour (row by row from the top).
const QColor partColors[9] = {Qt::red,  Qt::green,  Qt::blue,   Qt::cyan,  Qt::magenta,
                              Qt::yellow, Qt::gray, Qt::white, Qt::darkRed};

// Paints the nine parts so that a pixel's colour tells which part it came from.
QImage gridImage() {
    QImage image(20, 12, QImage::Format_ARGB32);
    // These are the edges of the parts, not their sizes: columns 4, 12 and 4 wide, rows 3, 6 and 3
    // high. Pixel (10, 1) falls in column 1 of row 0 and gets colour 0 * 3 + 1, green.
    const int xs[] = {0, 4, 16, 20}, ys[] = {0, 3, 9, 12};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            for (int y = ys[row]; y < ys[row + 1]; ++y)
                for (int x = xs[col]; x < xs[col + 1]; ++x) image.setPixelColor(x, y, partColors[row * 3 + col]);
    return image;
}

// "Grid" has a space and a unit around one margin, "RedPNG" has no Layer, and "Escaping" joins a
// path as layer name with margins that are too large, not a number and negative.
const char *gridSkin = R"(<StretchedBitmaps>
  <StretchedBitmap name="Grid"><Margin name="left">4</Margin><Margin name="right"> 4pt</Margin>
    <Margin name="top">3</Margin><Margin name="bottom">3</Margin><Margin name="middle">9</Margin></StretchedBitmap>
  <StretchedBitmap name="Two"><Layer name="RedPNG"/><Layer name="BlueLeftPNG"/></StretchedBitmap>
  <StretchedBitmap name="RedPNG"/>
  <StretchedBitmap name="Escaping"><Layer name="../Resources/RedPNG"/><Margin name="left">1e30</Margin>
    <Margin name="right">nan</Margin><Margin name="top">-4</Margin></StretchedBitmap>
  <StretchedBitmap name="Glow"><Layer name="GreyPNG" blend="screen"/><Layer name="GreyPNG" blend="multiply"/></StretchedBitmap>
</StretchedBitmaps>)";

// Holds the skin and the bundle for the whole test, because the lookup is handed plain pointers to
// both.
struct Bitmaps : ::testing::Test {
    SkinFixture fixture;
    zuv::XMLNodePtr skin = SkinFixture::skin(gridSkin);
    std::shared_ptr<zuv::Bundle> bundle;
    void SetUp() override {
        fixture.addPNG("Grid", gridImage());
        fixture.addPNG("RedPNG", solid(10, 10, Qt::red));
        // Only the left half is opaque, so a layer beneath it stays visible on the right.
        QImage blueLeft = solid(10, 10, Qt::transparent);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 5; ++x) blueLeft.setPixelColor(x, y, Qt::blue);
        fixture.addPNG("BlueLeftPNG", blueLeft);
        // An 8-bit grey image, not RGBA: the blend rewrite converts it first.
        fixture.addPNG("GreyPNG", solid(4, 4, QColor(128, 128, 128), QImage::Format_Grayscale8));
        // Opened last, when all the PNGs are in place.
        bundle = fixture.bundle();
    }
    std::shared_ptr<ZUVStretchedBitmap> bitmap(const std::string &name) {
        return ZUVStretchedBitmap::stretchedBitmapWithName(name, skin.get(), bundle.get());
    }
    // Starts from a transparent image, so the alpha of a pixel shows how much was drawn there.
    static QImage drawn(const ZUVStretchedBitmap &b, QRectF rect, QSize size, double fraction = 1) {
        QImage out(size, QImage::Format_ARGB32);
        out.fill(Qt::transparent);
        QPainter p(&out);
        b.drawInContext(p, rect, fraction);
        return out;
    }
};

} // namespace

TEST_F(Bitmaps, MarginsCutTheImageIntoNinePieces) {
    auto grid = bitmap("Grid");
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->margins().left, 4);
    EXPECT_EQ(grid->margins().right, 4);
    EXPECT_EQ(grid->margins().top, 3);
    EXPECT_EQ(grid->margins().bottom, 3);
    // Listed row by row from the top. The middle column gets 20 − 4 − 4 = 12 and the middle row 12
    // − 3 − 3 = 6.
    const QSizeF sizes[9] = {{4, 3}, {12, 3}, {4, 3}, {4, 6}, {12, 6}, {4, 6}, {4, 3}, {12, 3}, {4, 3}};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(grid->sourceRects()[i].size(), sizes[i]) << "piece " << i;
    // Drawn at its own size, every part lands where it came from.
    const QImage out = drawn(*grid, QRectF(0, 0, 20, 12), QSize(20, 12));
    const QImage source = gridImage();
    // One point from each of the nine parts, so two swapped pieces would show.
    for (QPoint p : {QPoint(0, 0), QPoint(10, 1), QPoint(19, 2), QPoint(2, 5), QPoint(10, 8), QPoint(18, 6),
                     QPoint(0, 11), QPoint(10, 10), QPoint(19, 11)})
        EXPECT_EQ(out.pixel(p), source.pixel(p)) << p.x() << "," << p.y();
    EXPECT_FALSE(bitmap("NoSuchBitmap"));
}

TEST_F(Bitmaps, NarrowAndLowRectsClampAndOverlap) {
    auto grid = bitmap("Grid");
    std::array<QRectF, 9> rects;
    // The rect is narrower than both margins. The left piece keeps its 4, the middle is clamped
    // from −2 to 0, and the right gets 6 − 4 = 2. It starts at 16 − 4 = 12, over the end of the
    // left piece, which runs from 10 to 14.
    grid->setRects(rects, QRectF(10, 0, 6, 12), 15);
    EXPECT_EQ(rects[0].width(), 4);
    EXPECT_EQ(rects[1].width(), 0);
    EXPECT_EQ(rects[2].width(), 2);
    EXPECT_EQ(rects[2].x(), 12);
    grid->setRects(rects, QRectF(0, 0, 20, 5), 15);
    // Heights are not clamped as widths are: 5 − 3 − 3 gives −1, and drawing has to skip such a
    // row.
    EXPECT_EQ(rects[3].height(), -1);
    // Drawn 5 high: the bottom row (drawn last) covers the top row's last line; no middle row.
    const QImage out = drawn(*grid, QRectF(0, 0, 20, 5), QSize(20, 5));
    EXPECT_EQ(out.pixelColor(0, 0), partColors[0]);
    EXPECT_EQ(out.pixelColor(0, 2), partColors[6]);
    EXPECT_EQ(out.pixelColor(10, 2), partColors[7]);
    // The last argument is a set of bits, one for each margin. 15 has all four, and clearing the
    // lowest drops the left one, so the middle starts at the rect's own edge.
    grid->setRects(rects, QRectF(0, 0, 20, 12), 14); // no left margin
    EXPECT_EQ(rects[0].width(), 0);
    EXPECT_EQ(rects[1].x(), 0);
}

TEST_F(Bitmaps, LayersDrawInOrderAndAnElementWithoutLayersIsItsOwnPNG) {
    auto single = bitmap("RedPNG");
    ASSERT_EQ(single->layers().size(), 1u);
    EXPECT_EQ(single->size(), QSizeF(10, 10));
    EXPECT_EQ(drawn(*single, QRectF(0, 0, 10, 10), QSize(10, 10)).pixelColor(7, 3), QColor(Qt::red));
    auto two = bitmap("Two");
    ASSERT_EQ(two->layers().size(), 2u);
    // Layers are painted in the order of the skin, so blue covers red on the left, and its
    // transparent half lets red through on the right.
    const QImage out = drawn(*two, QRectF(0, 0, 10, 10), QSize(10, 10));
    EXPECT_EQ(out.pixelColor(2, 3), QColor(Qt::blue));
    EXPECT_EQ(out.pixelColor(7, 3), QColor(Qt::red));
}

TEST_F(Bitmaps, OpacityHalvesEveryPiecesAlpha) {
    auto grid = bitmap("Grid");
    // Drawn larger than the source, so that pieces stretch. Half of 255 is about 128; a pixel
    // covered by two pieces would come out near 191 and a gap at 0.
    const QImage out = drawn(*grid, QRectF(0, 0, 30, 20), QSize(30, 20), 0.5);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) EXPECT_NEAR(qAlpha(out.pixel(x, y)), 128, 1) << x << "," << y;
}

TEST_F(Bitmaps, BlendsTurnGreyIntoWhiteOrBlackOverlays) {
    auto glow = bitmap("Glow");
    ASSERT_EQ(glow->layers().size(), 2u);
    const QImage screen = glow->layers()[0].bitmapImage(), multiply = glow->layers()[1].bitmapImage();
    // The mode can still be read after the image has been rewritten for it.
    EXPECT_EQ(glow->layers()[0].blendMode(), ZUVStretchedBitmapCell::Screen);
    // Alpha 255 × grey 128 / 256 = 127 (screen); × (255 − 128) / 256 = 126 (multiply).
    EXPECT_EQ(screen.pixelColor(1, 1), QColor(255, 255, 255, 127));
    EXPECT_EQ(multiply.pixelColor(1, 1), QColor(0, 0, 0, 126));
}

TEST_F(Bitmaps, SkinNamesStayInsideTheBundleAndMarginsInRange) {
    auto escaping = bitmap("Escaping");
    ASSERT_TRUE(escaping);
    // The path leads back to a PNG that does exist, so the image is empty because of the name and
    // not because of a missing file.
    EXPECT_TRUE(escaping->layers()[0].bitmapImage().isNull());
    // 1e30 is cut to the upper limit of 1e5, and the −4 given for the top is raised to 0.
    EXPECT_EQ(escaping->margins().left, 1e5);
    EXPECT_EQ(escaping->margins().right, 0); // not a number: not given
    EXPECT_EQ(escaping->margins().top, 0);
    // Margins far larger than the rect and a layer without an image must not disturb drawing: the
    // result equals that for an empty rect.
    EXPECT_EQ(drawn(*escaping, QRectF(0, 0, 10, 10), QSize(10, 10)), drawn(*escaping, QRectF(), QSize(10, 10)));
}
