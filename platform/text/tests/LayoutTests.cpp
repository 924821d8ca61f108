/*
 * Measures laid-out text and looks at the pixels it draws, so the expectations are sizes, line
 * counts and ink positions instead of stored pictures. The helper sans() supplies the attributes,
 * naturalSize() gives reference measures for one word or one line, and TextLayout is then checked
 * against them. Drawing tests fill a zeroed RGBA buffer through drawRGBA and scan it with
 * inkColumns() or at(). The last test covers the font lookup that the layouts depend on. DejaVu
 * Sans has to be installed, since the tolerances and the face names are those of that family.
 */
#include "platform/text/ZUVTextFonts.h"
#include "platform/text/ZUVTextLayout.h"

#include <gtest/gtest.h>

namespace {

using namespace zuv::text;
using zuv::Color;

// The paragraph style is filled in even for the default mode, so a test can go on to write through
// a.paragraphStyle-> without creating one first.
TextAttributes sans(double size, LineBreakMode mode = LineBreakMode::WordWrap) {
    TextAttributes a;
    a.font = Font{"DejaVuSans", size};
    ParagraphStyle paragraph;
    paragraph.lineBreakMode = mode;
    a.paragraphStyle = paragraph;
    return a;
}

TEST(TextLayout, MeasuresNaturalAndUsedSizes) {
    // An empty text has no size at all, not the height of one empty line.
    EXPECT_EQ(naturalSize(AttributedString()).width, 0);
    EXPECT_EQ(naturalSize(AttributedString()).height, 0);
    const TextSize one = naturalSize(AttributedString::fromUTF8("Hello", sans(40)));
    const TextSize two = naturalSize(AttributedString::fromUTF8("Hello\nHello", sans(40)));
    EXPECT_GT(one.width, 80);
    // The tolerance accepts 41 to 53 for a 40 point font: a line is somewhat higher than its point
    // size.
    EXPECT_NEAR(one.height, 47, 6);
    // The width is that of the widest line, so a second equal line must leave it exactly the same,
    // while the height doubles.
    EXPECT_EQ(two.width, one.width);
    EXPECT_NEAR(two.height, 2 * one.height, 1);
    EXPECT_NEAR(naturalSize(AttributedString::fromUTF8("Hello", sans(80))).width, 2 * one.width, 2);
    // kerning widens the text by its shift between characters
    TextAttributes kerned = sans(40);
    kerned.kern = 10;
    // Five letters have four gaps, so a kern of 10 adds 4 * 10 = 40. A shift counted after the
    // last letter as well would give 50 and fail.
    EXPECT_NEAR(naturalSize(AttributedString::fromUTF8("Hello", kerned)).width, one.width + 40, 2);
}

TEST(TextLayout, BreaksLinesByTheFirstParagraphsMode) {
    // One word's width is the unit for the box below: word + 10 holds one "wwww" but not a fifth
    // w, so both wrapping modes must break the three words into three lines.
    const double word = naturalSize(AttributedString::fromUTF8("wwww", sans(30))).width;
    struct Case {
        LineBreakMode mode;
        int lines;
    } cases[] = {{LineBreakMode::WordWrap, 3},     {LineBreakMode::CharWrap, 3},
                 {LineBreakMode::Clip, 1},         {LineBreakMode::TruncateHead, 1},
                 {LineBreakMode::TruncateTail, 1}, {LineBreakMode::TruncateMiddle, 1}};
    // Clipping and the three truncating modes keep the paragraph on one line, and the used width
    // must still stay within the box, however wide the unbroken text would be.
    for (const Case &c : cases) {
        const TextLayout layout(AttributedString::fromUTF8("wwww wwww wwww", sans(30, c.mode)), word + 10);
        EXPECT_EQ(layout.lineFragmentCount(), c.lines) << int(c.mode);
        EXPECT_LE(layout.usedSize().width, word + 10) << int(c.mode);
    }
    // A line break at the very end does not count as a further line: "a\nb\n" has two.
    EXPECT_EQ(
        TextLayout(AttributedString::fromUTF8("a\nb\n", sans(30)), kUnlimitedExtent).lineFragmentCount(), 2);
    // Without characters there is no line fragment, whatever the width.
    EXPECT_EQ(TextLayout(AttributedString(), 100).lineFragmentCount(), 0);
    // Three lines at 30 points need more than 90, so the visible height is cut to the 50 that the
    // layout was given.
    const TextLayout cut(AttributedString::fromUTF8("a\nb\nc", sans(30)), 100, 50);
    EXPECT_EQ(cut.visibleHeight(), 50);
}

// The columns of an RGBA bitmap's rows from y0 to y1 that hold ink: first and last.
std::pair<int, int> inkColumns(const std::vector<uint8_t> &rgba, int width, int y0, int y1) {
    // Starts from an impossible pair, so rows without ink return {width, -1} and neither the left
    // nor the right edge check can pass by accident.
    std::pair<int, int> columns{width, -1};
    // Row y1 itself is left out, so neighbouring bands do not share a row. The buffer must have at
    // least y1 rows, as nothing is checked here. Only alpha above 64 counts, which leaves out the
    // faint edge pixels of smoothed glyphs.
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < width; ++x)
            if (rgba[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3] > 64) {
                columns.first = std::min(columns.first, x);
                columns.second = std::max(columns.second, x);
            }
    return columns;
}

TEST(TextLayout, LaysEachParagraphOutWithItsOwnStyle) {
    // a blank line is a line of its own, as high as its line break's font
    const TextSize one = naturalSize(AttributedString::fromUTF8("A", sans(40)));
    const TextLayout blank(AttributedString::fromUTF8("A\n\nB", sans(40)), kUnlimitedExtent);
    // The lines are "A", the empty one between the two breaks, and "B".
    EXPECT_EQ(blank.lineFragmentCount(), 3);
    EXPECT_NEAR(blank.usedSize().height, 3 * one.height, 1);

    // left, then right, then centred without wrapping; line spacing after each paragraph
    for (const LineBreakMode mode : {LineBreakMode::WordWrap, LineBreakMode::Clip}) {
        AttributedString text;
        const TextAlignment alignments[] = {TextAlignment::Left, TextAlignment::Right, TextAlignment::Center};
        // Each pass appends a paragraph with its own alignment. The break is part of the appended
        // piece, so it carries the same style as the letters before it.
        for (const TextAlignment alignment : alignments) {
            TextAttributes a = sans(20, mode);
            a.paragraphStyle->alignment = alignment;
            a.paragraphStyle->lineSpacing = 10;
            text.append(AttributedString::fromUTF8("III\n", a));
        }
        const int width = 300, height = 150;
        const TextLayout layout(text, width, height);
        const double line = naturalSize(AttributedString::fromUTF8("I", sans(20))).height;
        // Four line heights for three paragraphs: the final break leaves an empty line that adds
        // to the height. The three spacings of 10 make up the 30.
        EXPECT_NEAR(layout.usedSize().height, 4 * line + 30, 1) << int(mode);
        std::vector<uint8_t> rgba(size_t(width) * height * 4, 0);
        layout.drawRGBA(rgba.data(), width, height, 0);
        // One band is a line and its spacing. Cutting off the fraction moves the third band up by
        // less than two rows, which still lie in the spacing of 10 above its text.
        const int step = int(line + 10);
        EXPECT_LT(inkColumns(rgba, width, 0, step).first, 10) << int(mode);
        EXPECT_GT(inkColumns(rgba, width, step, 2 * step).second, width - 10) << int(mode);
        const auto centre = inkColumns(rgba, width, 2 * step, 3 * step);
        // The midpoint of the first and last inked column is compared with 150, the middle of the
        // box, so the glyphs' own width does not matter.
        EXPECT_NEAR((centre.first + centre.second) / 2.0, width / 2.0, 4) << int(mode);
    }
}

TEST(TextLayout, CountsWords) {
    // Digits make a word too: Hello, world, 42 and times.
    EXPECT_EQ(wordCount(u"Hello, world! 42 times"), 4u);
    EXPECT_EQ(wordCount(u""), 0u);
    // Punctuation and spaces alone count as nothing, even when spaces part them into groups.
    EXPECT_EQ(wordCount(u"  ,, -- "), 0u);
    // The apostrophe inside "don't" does not split it.
    EXPECT_EQ(wordCount(u"don't stop"), 2u);
}

// The pixel at x, y of an RGBA bitmap.
struct Pixel {
    uint8_t r, g, b, a;
};
// Rows follow each other without padding, four bytes to a pixel: x 2, y 1 at width 60 is pixel 62,
// byte 248. The caller keeps x and y inside the bitmap.
Pixel at(const std::vector<uint8_t> &rgba, int width, int x, int y) {
    const uint8_t *p = rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(TextLayout, DrawsColourShadowAndPlacement) {
    TextAttributes a = sans(40);
    a.foregroundColor = Color::rgb(1, 0, 0, 1);
    // The offset 6, -6 must show up to the right and below: a negative y points down on the
    // bitmap.
    a.shadow = Shadow{0, 6, -6, Color::rgb(0, 0, 0, 1)};
    const AttributedString text = AttributedString::fromUTF8("I", a);
    const int width = 60, height = 80;
    std::vector<uint8_t> rgba(size_t(width) * height * 4, 0);
    // The last argument moves the text down by 20 rows, which the topInk checks below confirm.
    TextLayout(text, width, height).drawRGBA(rgba.data(), width, height, 20);
    // topInk starts at the bitmap's height, a value that fails the upper limit of 40 if nothing is
    // drawn.
    int red = 0, shadow = 0, topInk = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Pixel p = at(rgba, width, x, y);
            // Both counters want nearly opaque pixels, and their ranges of red do not overlap, so
            // a pixel is counted as glyph or as shadow, not as both. Blended edge pixels may count
            // as neither.
            if (p.a > 200 && p.r > 200 && p.g < 40) ++red;
            if (p.a > 200 && p.r < 40) ++shadow;
            if (p.a > 0) topInk = std::min(topInk, y);
            ASSERT_LE(p.r, p.a); // premultiplied
        }
    EXPECT_GT(red, 50);
    EXPECT_GT(shadow, 20); // right of and below the glyph, beside its own
    EXPECT_GE(topInk, 20);
    EXPECT_LT(topInk, 40);
    // a run without a shadow casts none
    TextAttributes bare = a;
    bare.shadow.reset();
    AttributedString mixed = text;
    mixed.append(AttributedString::fromUTF8("\nI", bare));
    std::vector<uint8_t> two(size_t(width) * 160 * 4, 0);
    TextLayout(mixed, width, 160).drawRGBA(two.data(), width, 160, 0);
    int upper = 0, lower = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < width; ++x) {
            const Pixel p = at(two, width, x, y);
            // A first line at 40 points is about 47 rows high and its shadow falls 6 rows lower,
            // so row 54 parts the shadowed line from the bare one.
            if (p.a > 200 && p.r < 40) ++(y < 54 ? upper : lower);
        }
    EXPECT_GT(upper, 20);
    EXPECT_EQ(lower, 0);
    // outside the bitmap nothing is drawn, and an empty text draws nothing
    std::vector<uint8_t> none(size_t(width) * height * 4, 0);
    // Both draws go into one buffer, which must stay all zero. The second starts at row 500 of a
    // bitmap with 80 rows, so the drawing has to clip it.
    TextLayout(AttributedString(), width, height).drawRGBA(none.data(), width, height, 0);
    TextLayout(text, width, height).drawRGBA(none.data(), width, height, 500);
    EXPECT_EQ(none, std::vector<uint8_t>(none.size(), 0));
}

TEST(TextLayout, TheVisibleStartOfALongTextDrawsAsTheWholeText) {
    std::string words;
    // Builds at least 200000 bytes. Numbers that divide by 37, 0 among them, end a paragraph and
    // the others are followed by a space, so the visible part has both wrapped lines and paragraph
    // breaks.
    for (int i = 0; words.size() < 200000; ++i) words += "word" + std::to_string(i) + (i % 37 == 0 ? "\n" : " ");
    const AttributedString text = AttributedString::fromUTF8(words, sans(14));
    const int32_t width = 300, height = 200;
    std::vector<uint8_t> whole(size_t(width) * height * 4, 0), start(whole.size(), 0);
    TextLayout(text, width, height).drawRGBA(whole.data(), width, height, 0);
    // The layout of the start alone must give the same bytes as that of the whole text in the same
    // box, while holding less than a twentieth of its lines.
    const std::unique_ptr<TextLayout> visible = layoutOfVisibleStart(text, width, height);
    visible->drawRGBA(start.data(), width, height, 0);
    EXPECT_EQ(start, whole);
    // Two blank bitmaps would be equal as well, so this makes sure something was drawn.
    EXPECT_NE(start, std::vector<uint8_t>(start.size(), 0));
    // only a start was laid out: far fewer lines than the whole text has
    EXPECT_LT(visible->lineFragmentCount() * 20, TextLayout(text, width, height).lineFragmentCount());
    // a short text is laid out whole
    const AttributedString hello = AttributedString::fromUTF8("Hello", sans(14));
    EXPECT_EQ(layoutOfVisibleStart(hello, width, height)->usedSize().width, TextLayout(hello, width, height).usedSize().width);
}

TEST(TextFonts, FindFacesByTheirNames) {
    // findPostScriptName takes the exact PostScript name, while postScriptNameWithTraits and
    // resolveFont below also accept the family name with its space.
    EXPECT_EQ(findPostScriptName("DejaVuSans"), FontSearch::Found);
    EXPECT_EQ(findPostScriptName("NoSuchFontAnywhere"), FontSearch::NotFound);
    EXPECT_TRUE(fontExists("DejaVuSans-Bold"));
    EXPECT_TRUE(fontExists("LucidaGrande")); // the platform's system font, laid out with a substitute
    EXPECT_FALSE(fontExists("NoSuchFontAnywhere"));
    EXPECT_FALSE(fontExists(""));
    // The two flags ask for bold and italic. With neither set, the family's regular face comes
    // back, whose name has no suffix.
    EXPECT_EQ(postScriptNameWithTraits("DejaVu Sans", true, false), "DejaVuSans-Bold");
    EXPECT_EQ(postScriptNameWithTraits("DejaVu Sans", false, false), "DejaVuSans");
    std::string name;
    // The second argument receives the PostScript name of the face that was found for the family.
    EXPECT_TRUE(resolveFont("DejaVu Sans", &name));
    EXPECT_EQ(name, "DejaVuSans");
}

} // namespace
