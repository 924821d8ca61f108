// The drawing additions and the colour hex form.
#include "platform/gui/ZUVDrawingAdditions.h"
#include "platform/gui/ZUVGUIEvents.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <fstream>

using namespace zuv;
using namespace zuv::gui;

TEST(ColorHexForm, WritesAndReadsBothCases) {
    // Components are cut off, not rounded: 0.5 * 255 = 127.5 is written as 7f. Reading that back
    // therefore gives 127/255, not 0.5.
    EXPECT_EQ(hexRepresentation(Color::rgb(1.0f, 0.5f, 0.0f, 1.0f)), "#ff7f00ff");
    for (const char *text : {"#ff7f00ff", "#FF7F00FF"}) {
        auto c = colorWithHexRepresentation(text);
        ASSERT_TRUE(c) << text;
        EXPECT_EQ(*c, Color::rgb(1.0f, 127.0f / 255.0f, 0.0f, 1.0f)) << text;
    }
    // A character that is no hex digit counts as 0, so the text is still accepted and red comes
    // out as 0.
    EXPECT_EQ(colorWithHexRepresentation("#zz7f00ff")->red, 0.0f);
}

TEST(ColorHexForm, ClearColourAndGreys) {
    // The clear colour has a short form of its own, while opaque black is written in full and is
    // not clear.
    EXPECT_EQ(hexRepresentation(Color::clear()), "#00");
    EXPECT_TRUE(isClear(*colorWithHexRepresentation("#00")));
    EXPECT_FALSE(isClear(Color::white(0, 1)));
    EXPECT_EQ(hexRepresentation(Color::white(0, 1)), "#000000ff");
    EXPECT_EQ(hexRepresentation(Color::white(0.5f, 1)), "#7f7f7fff");
    // Out-of-range components are held to 0...1.
    EXPECT_EQ(hexRepresentation(Color::rgb(2.0f, -1.0f, 0.0f, 1.0f)), "#ff0000ff");
}

TEST(ColorHexForm, ShortTextGivesNoColour) {
    // Seven digits are one too few with or without the #, and "#0" falls short of the clear form
    // "#00".
    for (const char *text : {"", "#", "#0", "#ff7f00f", "ff7f00f"}) EXPECT_FALSE(colorWithHexRepresentation(text)) << text;
    EXPECT_EQ(charToHex(u'a'), 10u);
    EXPECT_EQ(charToHex(u'F'), 15u);
    EXPECT_EQ(charToHex(u'g'), 0u);
    EXPECT_EQ(stringHexByte("#7f", 1), 0x7fu);
    // The first digit is the high half and a missing second one counts as 0, so a lone 7 reads as
    // 0x70.
    EXPECT_EQ(stringHexByte("#7", 1), 0x70u);
}

TEST(DrawingAdditions, VerifiedRoundedRect) {
    // Each radius is held to half its side: a width of 20 allows 10, so 8 stays, and a height of
    // 10 allows 5, so 8 becomes 5.
    EXPECT_EQ(verifiedRadii(QRectF(0, 0, 20, 10), 8, 8), QSizeF(8, 5));
    // A width of 1 drops both radii to 0, although the height alone would allow 5. A negative
    // width gives no answer at all, which is distinct from zero radii.
    EXPECT_EQ(verifiedRadii(QRectF(0, 0, 1, 10), 8, 8), QSizeF(0, 0));
    EXPECT_FALSE(verifiedRadii(QRectF(0, 0, -1, 10), 8, 8));
    EXPECT_FALSE(bezierPathWithVerifiedRoundedRect(QRectF(0, 0, -1, 10), 8, 8));
    auto plain = bezierPathWithVerifiedRoundedRect(QRectF(0, 0, 1, 10), 8, 8);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->elementCount(), 5); // a rectangle: move and four lines
    auto rounded = bezierPathWithVerifiedRoundedRect(QRectF(0, 0, 20, 10), 8, 8);
    ASSERT_TRUE(rounded);
    // Curved corners add path elements beyond the five of a rectangle, while the bounds stay those
    // of the given rectangle.
    EXPECT_GT(rounded->elementCount(), 5);
    EXPECT_EQ(rounded->boundingRect(), QRectF(0, 0, 20, 10));
}

TEST(DrawingAdditions, VerticalCentring) {
    const FontMetricsValues metrics{10, -3, 5};
    // The height is 10 - -3 = 13. The top at 5 agrees with (20 - 10) / 2, so the part below the
    // baseline is left out of the centring; centring all 13 would give 3.5.
    EXPECT_EQ(verticallyCenteredRect(QRectF(0, 0, 100, 20), metrics, 0), QRectF(0, 5, 100, 13));
    // Style 1: the x-height band's top at floor(y + (h - x) / 2) = 7, moved up by floor(13 - (5 - -3)) = 5.
    EXPECT_EQ(verticallyCenteredRect(QRectF(0, 0, 100, 20), metrics, 1), QRectF(0, 2, 100, 13));
    // A style that is not known returns the rectangle unchanged.
    EXPECT_EQ(verticallyCenteredRect(QRectF(0, 0, 100, 20), metrics, 7), QRectF(0, 0, 100, 20));
}

TEST(DrawingAdditions, TilingFromAFractionalStart) {
    const auto tiles = repeatTiles(QSizeF(10, 4), QRectF(0.5, 0, 25, 8), QRectF(0, 0, 100, 100));
    // The start 0.5 is floored to 0 but the end stays at 25.5, so the tiles begin at 0, 10 and 20
    // and the last is cut to 5.5. Its source is cut to the same width, while the height of 4 is
    // stretched to 8, not repeated.
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_EQ(tiles[0].destination, QRectF(0, 0, 10, 8));
    EXPECT_EQ(tiles[1].destination.x(), 10);
    EXPECT_EQ(tiles[2].destination, QRectF(20, 0, 5.5, 8));
    EXPECT_EQ(tiles[2].source, QRectF(0, 0, 5.5, 4));
    // Tiles left of the clip are skipped, those at or past its right edge end the tiling.
    const auto clipped = repeatTiles(QSizeF(10, 4), QRectF(0, 0, 50, 8), QRectF(15, 0, 10, 8));
    // The clip spans 15 to 25, so only the tiles starting at 10 and 20 meet it. The first keeps
    // its own start of 10 and is not trimmed to 15.
    ASSERT_EQ(clipped.size(), 2u);
    EXPECT_EQ(clipped[0].destination.x(), 10);
    EXPECT_EQ(clipped[1].destination.x(), 20);
    EXPECT_TRUE(repeatTiles(QSizeF(10, 4), QRectF(5, 0, -1, 8), QRectF(0, 0, 100, 100)).empty());
}

TEST(DrawingAdditions, ThreePartTiling) {
    // Image 10 wide: left cap 3, slice 3...7 (4 wide), right cap 3.
    const auto tiles = repeatTiles(QSizeF(10, 4), QRectF(0, 0, 16, 4), QRectF(0, 0, 100, 100), 3, 4);
    // Both caps come first, then the slices. The caps take 3 each of the 16, and the 10 left
    // between them hold slices of 4, 4 and 2, which makes five tiles.
    ASSERT_EQ(tiles.size(), 5u);
    EXPECT_EQ(tiles[0].destination, QRectF(0, 0, 3, 4));
    EXPECT_EQ(tiles[1].destination, QRectF(13, 0, 3, 4));
    // The right cap's source starts where the slice ends, at 3 + 4 = 7.
    EXPECT_EQ(tiles[1].source, QRectF(7, 0, 3, 4));
    EXPECT_EQ(tiles[2].destination, QRectF(3, 0, 4, 4));
    EXPECT_EQ(tiles[2].source, QRectF(3, 0, 4, 4));
    EXPECT_EQ(tiles[4].destination, QRectF(11, 0, 2, 4));
}

TEST(DrawingAdditions, TilesDrawnIntoAnImage) {
    QImage tile(10, 4, QImage::Format_ARGB32);
    tile.fill(Qt::red);
    // A blue first column marks where each tile begins, so the repeats can be found at 0, 10 and
    // 20.
    for (int y = 0; y < 4; ++y) tile.setPixel(0, y, qRgb(0, 0, 255));
    QImage canvas(40, 4, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    repeatInRect(painter, tile, QRectF(0, 0, 25, 4), QRectF(0, 0, 40, 4));
    painter.end();
    for (int x : {0, 10, 20}) EXPECT_EQ(canvas.pixel(x, 1), qRgb(0, 0, 255)) << x;
    // Column 24 is the last inside the 25 wide rectangle and belongs to the cut third tile; column
    // 26 lies outside and keeps the white background.
    EXPECT_EQ(canvas.pixel(24, 1), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(26, 1), qRgb(255, 255, 255));
}

TEST(DrawingAdditions, ImagesFromFiles) {
    test::TempFolder folder;
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::green);
    const std::string path = folder.path() + "/green.png";
    ASSERT_TRUE(image.save(QString::fromStdString(path)));
    EXPECT_EQ(CreateCGImageFromFile(path).size(), QSize(3, 2));
    EXPECT_TRUE(CreateCGImageFromFile("").isNull());
    EXPECT_TRUE(CreateCGImageFromFile(folder.path() + "/missing.png").isNull());
    // The temporary stream closes at the end of this statement, so the text is on disk before it
    // is read. The .png name does not help: content that is no image gives a null image, as a
    // missing file does.
    std::ofstream(folder.path() + "/text.png") << "no picture";
    EXPECT_TRUE(CreateCGImageFromFile(folder.path() + "/text.png").isNull());
    EXPECT_TRUE(CreateCGImageFromBundleFile("NoSuchImage.png").isNull());
}

TEST(Events, FlippingAndKeys) {
    // The new y is 100 - 5 - 10 = 85, as the rectangle's far edge becomes its origin. A point has
    // no height to take off, so 30 becomes 70.
    EXPECT_EQ(flipped(QRectF(10, 5, 20, 10), 100), QRectF(10, 85, 20, 10));
    EXPECT_EQ(flipped(flipped(QRectF(10, 5, 20, 10), 100), 100), QRectF(10, 5, 20, 10));
    EXPECT_EQ(flipped(QPointF(3, 30), 100), QPointF(3, 70));
    // Qt's Control maps to Command and its Meta to Control, so the names cross over.
    EXPECT_EQ(modifierFlags(Qt::ControlModifier | Qt::ShiftModifier), CommandKeyMask | ShiftKeyMask);
    EXPECT_EQ(modifierFlags(Qt::MetaModifier | Qt::AltModifier), ControlKeyMask | AlternateKeyMask);
    const struct {
        int key;
        bool keypad;
        uint16_t code;
    } keys[] = {{Qt::Key_A, false, 0x00}, {Qt::Key_Space, false, 0x31}, {Qt::Key_Return, false, 0x24},
                {Qt::Key_Escape, false, 0x35}, {Qt::Key_Left, false, 0x7B}, {Qt::Key_1, false, 0x12},
                {Qt::Key_1, true, 0x53}, {Qt::Key_Enter, true, 0x4C}, {Qt::Key_F1, false, 0x7A}};
    // Key_1 appears twice because the keypad flag selects another code, 0x53 and not 0x12. As 0x00
    // is the valid code of A, an unknown key is reported as 0xFFFF, not 0.
    for (const auto &k : keys) EXPECT_EQ(virtualKeyCode(k.key, k.keypad), k.code) << k.key;
    // This overload takes the keypad flag from the event's own modifiers.
    QKeyEvent event(QEvent::KeyPress, Qt::Key_8, Qt::KeypadModifier);
    EXPECT_EQ(virtualKeyCode(event), 0x5B);
    EXPECT_EQ(virtualKeyCode(Qt::Key_unknown), 0xFFFF);
}

TEST(RectText, WritesThePlatformFormAndReadsOnlyThatForm) {
    EXPECT_EQ(zuv::gui::stringFromRect(QRectF(20, -30.5, 300, 150)), "{{20, -30.5}, {300, 150}}");
    EXPECT_EQ(zuv::gui::rectFromString("{{20, -30.5}, {300, 150}}"), QRectF(20, -30.5, 300, 150));
    // Reading is looser than writing: extra spaces, exponents and a missing leading zero are
    // accepted.
    EXPECT_EQ(zuv::gui::rectFromString(" {{ 1e2 ,2},{3, .5}} "), QRectF(100, 2, 3, 0.5));
    // Refused are missing numbers, missing braces, trailing text or braces, nan, and 1e999, which
    // overflows a double.
    for (const char *bad : {"", "{{1, 2}, {3}}", "1 2 3 4", "{{1, 2}, {3, 4}} x", "{{nan, 2}, {3, 4}}",
                            "{{1e999, 2}, {3, 4}}", "{{1, 2}, {3, 4}}}"})
        EXPECT_FALSE(zuv::gui::rectFromString(bad).has_value()) << bad;
}
