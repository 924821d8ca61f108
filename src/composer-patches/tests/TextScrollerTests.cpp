// The ticker patch: the line it builds, the tiles it draws and where the image shows them.
#include "composer-patches/TextScrollerPlugIn.h"
#include "platform/media/movie/ZUVMovieProbe.h"
#include "composer-patches/tests/ZUVPatchRig.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace zuv;
using zuv::test::A;
using zuv::test::D;
using zuv::test::GLRig;
using zuv::test::PatchRig;

namespace {

// The texts of the line's items ("<image>" for an image item).
std::vector<std::string> line(PatchRig &rig) {
    // Holds copies of the texts in line order, so a result stays valid for comparison after a
    // later render rebuilds the line.
    std::vector<std::string> texts;
    for (const auto &item : rig.plugIn<TextScrollerPlugIn>().theStrings())
        texts.push_back(item->string() ? item->string()->utf8String() : "<image>");
    return texts;
}

// The image of the frame at the time, top row first, 4 bytes a pixel (B, G, R, A).
std::vector<uint8_t> frame(PatchRig &rig, GLContext &gl, double time) {
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns one. After a failed render the image is still read, and
    // imagePixels yields an empty vector when there is no image or buffer.
    EXPECT_TRUE(rig.renderer->renderAtTime(time, Value()));
    return zuv::test::imagePixels(rig.renderer->imageForOutputKey("outputImage"), gl);
}

// An empty vector counts as blank too, since all_of is true for an empty range. Tests that expect
// a blank image therefore check the pixel count first.
bool blank(const std::vector<uint8_t> &pixels) {
    return std::all_of(pixels.begin(), pixels.end(), [](uint8_t b) { return b == 0; });
}

} // namespace

// Each row pairs inputs with the expected item texts. Repeat mode 1 adds a separator behind the
// last string, so that the next pass can join on. Separator-first puts one in front as well as one
// behind each string. A secondary string follows its main string by index, so "A" gets ": " and
// "x", while "B" has no partner and gets neither. With no strings at all, a single separator
// remains.
TEST(TextScroller, BuildsTheLineFromStringsSeparatorsAndSecondaryStrings) {
    struct Case {
        D inputs;
        std::vector<std::string> line;
    };
    const Value ab(A{Value("A"), Value("B")});
    const Case cases[] = {
        {{{"inputStrings", ab}}, {"A", " +++ ", "B"}},
        {{{"inputStrings", ab}, {"inputRepeatMode", Value(int64_t(1))}}, {"A", " +++ ", "B", " +++ "}},
        {{{"inputStrings", ab}, {"inputSeparatorFirst", Value(true)}}, {" +++ ", "A", " +++ ", "B", " +++ "}},
        {{{"inputStrings", ab}, {"inputSecondaryStrings", Value(A{Value("x")})}}, {"A", ": ", "x", " +++ ", "B"}},
        {{{"inputStrings", Value(A{})}, {"inputSeparatorFirst", Value(true)}}, {" +++ "}},
    };
    for (const Case &c : cases) {
        PatchRig rig("TextScrollerPlugIn", {}, c.inputs);
        // The line is built while rendering, not when the rig is made, so a frame has to come
        // before the items are read.
        ASSERT_TRUE(rig.renderer->renderAtTime(0, Value()));
        EXPECT_EQ(line(rig), c.line);
        double total = 0;
        for (const auto &item : rig.plugIn<TextScrollerPlugIn>().theStrings())
            total += item->width();
        // The total has to agree with the sum of the item widths, separators included. The
        // comparison allows for a few units of rounding in the last place.
        EXPECT_DOUBLE_EQ(rig.plugIn<TextScrollerPlugIn>().totalWidth(), total);
    }
}

TEST(TextScroller, SpeedZeroLeavesTheImageBlank) {
    GLRig gl;
    ASSERT_TRUE(gl.gl);
    // Declared before the rig, so it is released after the rig is destroyed and the context stays
    // locked for the whole life of the patch.
    GLContext::Lock lock(*gl.gl);
    PatchRig rig("TextScrollerPlugIn", {},
                 {{"inputStrings", Value(A{Value("Hello"), Value("World")})}, {"inputSpeed", Value(0.0)}}, gl.gl);
    for (double time : {0.0, 1.0, 5.0}) {
        const std::vector<uint8_t> pixels = frame(rig, *gl.gl, time);
        // 80 x 20 is the size without width and height inputs: 6400 bytes. The check must stop the
        // test here, as an empty result would pass for blank.
        ASSERT_EQ(pixels.size(), size_t(80) * 20 * 4);
        EXPECT_TRUE(blank(pixels)) << time;
    }
    // the first tile holds the text
    EXPECT_FALSE(blank(rig.plugIn<TextScrollerPlugIn>().tileBitmap(1)));
}

// Runs the same line with a limit of 2 loops and with 0. Only the limit of 2 ends the drawing;
// with 0 the text keeps coming in the later frames.
TEST(TextScroller, StopsDrawingAfterTheMaximumLoops) {
    GLRig gl;
    ASSERT_TRUE(gl.gl);
    GLContext::Lock lock(*gl.gl);
    for (int64_t loops : {int64_t(2), int64_t(0)}) {
        // one tile a frame: the image at time k shows the tile of [200 (k - 1), 200 k)
        PatchRig rig("TextScrollerPlugIn", {},
                     {{"inputStrings", Value(A{Value("A")})},
                      {"inputRepeatMode", Value(int64_t(1))},
                      {"inputMaximumLoops", Value(loops)},
                      {"inputWidth", Value(int64_t(200))},
                      {"inputHeight", Value(int64_t(60))},
                      {"inputSpeed", Value(200.0)}},
                     gl.gl);
        // The time 0 frame has to be rendered first: it builds the line, and before that there is
        // no width to read. It also sets the start for the frames at 1, 2 and so on.
        const double passWidth = [&] {
            frame(rig, *gl.gl, 0);
            return rig.plugIn<TextScrollerPlugIn>().totalWidth();
        }();
        // The two bounds put the end of the second pass between 200 and 400. A pass of 150, for
        // example, ends its second round at 300, so the tiles from 0 and from 200 hold text and
        // the one from 400 is empty.
        ASSERT_GT(passWidth, 100);
        ASSERT_LT(passWidth, 200); // two passes end inside the second tile
        EXPECT_FALSE(blank(frame(rig, *gl.gl, 1))) << loops;
        EXPECT_FALSE(blank(frame(rig, *gl.gl, 2))) << loops;
        // Time 3 shows the tile from 400 to 600, the first one wholly behind the second pass. One
        // condition covers both runs: blank for 2 loops, not blank for 0.
        for (double time : {3.0, 4.0, 5.0})
            EXPECT_EQ(blank(frame(rig, *gl.gl, time)), loops == 2) << loops << " " << time;
        // The finished output is expected to stay false in both runs, even when the loop limit has
        // ended the drawing.
        EXPECT_EQ(rig.renderer->valueForOutputKey("outputFinished").toBool(), false);
    }
}

TEST(TextScroller, ShowsAnItemWhereTheScrollPositionPutsIt) {
    zuv::test::TempFolder folder;
    // a 10 x 20 opaque green separator: the image item's edges are exact
    Image green{10, 20, {}};
    for (int i = 0; i < 10 * 20; ++i)
        green.bgra.insert(green.bgra.end(), {0, 255, 0, 255});
    const std::vector<uint8_t> tiff = encodeTIFF(green);
    ASSERT_FALSE(tiff.empty());
    // The stream is a temporary, so it is closed and its bytes are on disk at the end of this
    // statement, before a patch opens the file.
    std::ofstream(folder.file("sep.tiff"), std::ios::binary)
        .write(reinterpret_cast<const char *>(tiff.data()), std::streamsize(tiff.size()));

    GLRig gl;
    ASSERT_TRUE(gl.gl);
    GLContext::Lock lock(*gl.gl);
    // the line: separator (0 to 10), an empty string (width 0), separator (10 to 20)
    for (int64_t direction : {int64_t(0), int64_t(1)}) {
        PatchRig rig("TextScrollerPlugIn", {},
                     {{"inputStrings", Value(A{Value("")})},
                      {"inputSeparatorImage", Value(folder.file("sep.tiff"))},
                      {"inputSeparatorFirst", Value(true)},
                      {"inputWidth", Value(int64_t(100))},
                      {"inputScrollingDirection", Value(direction)},
                      {"inputSpeed", Value(10.0)}},
                     gl.gl);
        // Making the rig builds no line yet; the items appear with the first frame.
        ASSERT_EQ(line(rig).size(), 0u);
        frame(rig, *gl.gl, 0);
        ASSERT_EQ(line(rig), (std::vector<std::string>{"<image>", "", "<image>"}));
        for (double time : {3.0, 5.5}) {
            const std::vector<uint8_t> pixels = frame(rig, *gl.gl, time);
            ASSERT_EQ(pixels.size(), size_t(100) * 20 * 4);
            // Speed 10 gives positions 30 and 55. Both products are exact in floating point, so
            // the cast drops nothing.
            const int position = int(time * 10);
            // right to left: left edge at W + o - P; left to right: right edge at P - o
            const int first = direction == 0 ? 100 - position : position - 20;
            // The two separators touch, as the empty string between them has no width, and form
            // one bar of 20 columns. Right to left it covers 70 to 89 at position 30 and 45 to 64
            // at 55; left to right, 10 to 29 and 35 to 54. Checking every column also proves that
            // nothing green lies outside the bar.
            for (int x = 0; x < 100; ++x) {
                // Samples row 10, the middle of the 20 rows, with 100 pixels of 4 bytes to a row.
                const uint8_t *p = &pixels[(size_t(10) * 100 + size_t(x)) * 4];
                const bool isGreen = p[0] == 0 && p[1] == 255 && p[2] == 0 && p[3] == 255;
                EXPECT_EQ(isGreen, x >= first && x < first + 20)
                    << "direction " << direction << " time " << time << " x " << x;
            }
        }
    }
}

TEST(TextScroller, ALoopOfItemsWithoutWidthEndsWithABlankTile) {
    // the separator text is no RTF, so with its own formatting it is empty; the string is empty too
    PatchRig rig("TextScrollerPlugIn", {},
                 {{"inputStrings", Value(A{Value(""), Value("")})},
                  {"inputIgnoreSeparatorRTFStyle", Value(true)},
                  {"inputRepeatMode", Value(int64_t(1))},
                  {"inputSpeed", Value(80.0)}});
    // Items without width never advance the fill position, so a fill that only stopped at a full
    // tile would not return. That these renders come back is part of the test.
    for (double time : {0.0, 1.0, 2.0})
        ASSERT_TRUE(rig.renderer->renderAtTime(time, Value()));
    const auto &patch = rig.plugIn<TextScrollerPlugIn>();
    // Two strings and a separator behind each: items without width still belong to the line.
    EXPECT_EQ(patch.theStrings().size(), 4u);
    EXPECT_EQ(patch.totalWidth(), 0);
    EXPECT_TRUE(blank(patch.tileBitmap(0)));
    EXPECT_TRUE(blank(patch.tileBitmap(1)));
    EXPECT_FALSE(patch.finished());
}

// Mode 0 takes the new strings at the next frame. Mode 2 keeps the old line until the pass ends
// and then replaces it, while mode 3 then adds the new strings behind the old ones.
TEST(TextScroller, AppliesNewStringsAtTheEndOfThePassInFinishAndAppendModes) {
    struct Case {
        int64_t mode;
        std::vector<std::string> before, after;
    };
    const Case cases[] = {
        {2, {"A", " +++ "}, {"B", " +++ "}},
        {3, {"A", " +++ "}, {"A", " +++ ", "B", " +++ "}},
        {0, {"B", " +++ "}, {"B", " +++ "}},
    };
    for (const Case &c : cases) {
        PatchRig rig("TextScrollerPlugIn", {},
                     {{"inputStrings", Value(A{Value("A")})},
                      {"inputRepeatMode", Value(int64_t(1))},
                      {"inputResetMode", Value(c.mode)},
                      {"inputSpeed", Value(100.0)}});
        // Builds the line from "A" first, so that the change to "B" meets a line already
        // scrolling.
        ASSERT_TRUE(rig.renderer->renderAtTime(0, Value()));
        rig.set("inputStrings", Value(A{Value("B")}));
        ASSERT_TRUE(rig.renderer->renderAtTime(0.1, Value()));
        // At 0.1 seconds the line has moved only 10 pixels, so modes 2 and 3 must still show the
        // old strings.
        EXPECT_EQ(line(rig), c.before) << c.mode;
        // the next tile ends the pass
        ASSERT_TRUE(rig.renderer->renderAtTime(1, Value()));
        EXPECT_EQ(line(rig), c.after) << c.mode;
    }
}
