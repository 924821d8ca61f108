// The RTF patches run in real compositions: styles, strings, the printer,
// text images, document files and RTF lines.
#include "platform/composition/tests/CompositionLogCapture.h"
#include "composer-patches/tests/ZUVPatchRig.h"
#include "platform/text/ZUVRTF.h"
#include "composer-patches/ZUVRTFImagePlugIns.h"
#include "composer-patches/ZUVRTFPlugIns.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/text/ZUVTextLayout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace zuv;
using namespace zuv::text;
using zuv::test::A;
using zuv::test::D;
using zuv::test::GLRig;
using zuv::test::PatchRig;

Value colour(double r, double g, double b, double a = 1) {
    return Value(D{{"red", Value(r)}, {"green", Value(g)}, {"blue", Value(b)}, {"alpha", Value(a)}});
}

// The optional is dereferenced unchecked, so this is only for text and attributes that are known
// to convert.
std::string rtfOf(const std::string &text, const TextAttributes &attributes = {}) {
    return *RTFAsPlainString(AttributedString::fromUTF8(text, attributes));
}

// Text that can't be read gives a marker and not an empty string, so a failed conversion can't
// pass for RTF that holds no text.
std::string textOf(const Value &rtf) {
    const std::optional<AttributedString> text = RTFString(rtf.toString());
    return text ? text->utf8String() : "<no RTF>";
}

// ---- style and strings --------------------------------------------------------------------

TEST(RTFStyle, DefaultsReadBackWithEveryAttribute) {
    PatchRig rig("RTF_StylePlugIn");
    const Value style = rig.at(0, "outputRTFStyle");
    ASSERT_TRUE(isValidRTF(style.toString()));
    const std::optional<TextAttributes> a = describedRTFAttributes(style.toString());
    ASSERT_TRUE(a);
    // One red serves the text and its underline, stroke and strikethrough colours, while the
    // shadow below has a black of its own.
    const Color red = Color::rgb(1, 0, 0, 1);
    EXPECT_EQ(a->font, (Font{"LucidaGrande", 40}));
    EXPECT_EQ(a->foregroundColor, red);
    EXPECT_EQ(a->underlineColor, red);
    EXPECT_EQ(a->strokeColor, red);
    EXPECT_EQ(a->strikethroughColor, red);
    EXPECT_EQ(a->shadow, (Shadow{1, 2, -2, Color::rgb(0, 0, 0, 1)}));
    EXPECT_EQ(a->underlineStyle, 0);
    EXPECT_EQ(a->strikethroughStyle, 0);
    EXPECT_EQ(a->kern, 0.0);
    EXPECT_EQ(a->strokeWidth, 0.0);
    EXPECT_EQ(a->obliqueness, 0.0);
    ASSERT_TRUE(a->paragraphStyle);
    EXPECT_EQ(a->paragraphStyle->maximumLineHeight, 0);
    EXPECT_EQ(a->paragraphStyle->minimumLineHeight, 0);
    EXPECT_EQ(a->paragraphStyle->lineSpacing, 0);
    // the ports' default style is the same formatting
    EXPECT_EQ(describedRTFAttributes(zuvDefaultRTFStyle())->font, a->font);
    // A style is RTF with some text of its own. Patches that take it as a style use its
    // formatting, and these words don't show up in their output.
    EXPECT_EQ(textOf(Value(zuvDefaultRTFStyle())), "Format String");
}

TEST(RTFStyle, LineCodesFontsColoursAndParagraphsComeFromThePorts) {
    // The style index gives the low byte and the pattern index the one above it: style 3 is 0x09
    // and pattern 2 is 0x200, together 0x209, while style 2 and pattern 4 give 0x402. The
    // words-only mask is added on top.
    EXPECT_EQ(RTF_StylePlugIn::lineCode(true, 3, 2), kUnderlineByWordMask + 0x209);
    EXPECT_EQ(RTF_StylePlugIn::lineCode(false, 2, 4), 0x402);
    EXPECT_EQ(RTF_StylePlugIn::lineCode(false, 7, 9), 0); // indexes off the menus add nothing

    PatchRig rig("RTF_StylePlugIn", {},
                 {{"inputUnderlineStyle", Value(int64_t(3))},
                  {"inputUnderlinePattern", Value(int64_t(2))},
                  {"inputUnderlineWordsOnly", Value(true)},
                  {"inputStrikethroughStyle", Value(int64_t(2))},
                  {"inputStrikethroughPattern", Value(int64_t(4))},
                  {"inputUseShadow", Value(false)},
                  {"inputFontName", Value("DejaVuSans")},
                  {"inputFontSize", Value(18.0)},
                  {"inputFontColor", colour(0, 0.5, 1, 0.5)},
                  {"inputLineSpacing", Value(3.0)},
                  {"inputSkew", Value(0.2)}});
    std::optional<TextAttributes> a = describedRTFAttributes(rig.at(0, "outputRTFStyle").toString());
    ASSERT_TRUE(a);
    // The same indexes as in the direct calls above, now sent through the ports and read back from
    // the RTF, so both ways have to give the same codes.
    EXPECT_EQ(a->underlineStyle, kUnderlineByWordMask + 0x209);
    EXPECT_EQ(a->strikethroughStyle, 0x402);
    EXPECT_FALSE(a->shadow);
    EXPECT_EQ(a->font, (Font{"DejaVuSans", 18}));
    EXPECT_EQ(a->foregroundColor, Color::rgb(0, 0.5f, 1, 0.5f));
    EXPECT_EQ(a->paragraphStyle->lineSpacing, 3);
    EXPECT_EQ(a->obliqueness, 0.2);

    // a style without a font names none: read back, its text has the reader's default font
    struct Case {
        Value name;
        Font font;
        // Whether the raw RTF carries a font table.
        bool named;
    } cases[] = {{Value("NoSuchFontAnywhere"), Font{"Helvetica", 12}, false},
                 {Value(""), Font{"Helvetica", 12}, false},
                 {Value(), Font{"LucidaGrande", 20}, true}};
    // Starts after the frame already rendered at 0 and goes up by one for each case, so the
    // composition's time never runs backwards.
    double time = 1;
    for (const Case &c : cases) {
        // The size port still holds 18, yet no case reads back with it. An unknown or empty name
        // leaves the font out altogether, and a null name brings a fallback font with its own size
        // of 20.
        rig.set("inputFontName", c.name);
        const std::string style = rig.at(time++, "outputRTFStyle").toString();
        a = describedRTFAttributes(style);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->font, c.font) << c.name.toString();
        // The raw RTF is searched because the font read back can't tell a style that names
        // Helvetica 12 from one that names no font.
        EXPECT_EQ(style.find("\\fonttbl\\f0") != std::string::npos, c.named) << style;
    }
}

TEST(RTFStrings, CheckMeasureCutAndConvert) {
    TextAttributes big;
    big.font = Font{"DejaVuSans", 30};
    const std::string hello = rtfOf("Hello", big);

    FormatStringToArgumentCount count;
    EXPECT_EQ(count.transformedValue(Value("%@%@")), Value(int64_t(2)));
    // Placeholders are counted as plain text, without treating "%%" as an escape: the second
    // percent sign and the @ after it form the one match.
    EXPECT_EQ(count.transformedValue(Value("100%%@")), Value(int64_t(1)));
    EXPECT_EQ(count.transformedValue(Value("")), Value(int64_t(0)));
    // Null stays null, so having no template is kept apart from a template without placeholders,
    // which counts 0.
    EXPECT_EQ(count.transformedValue(Value()), Value());
    EXPECT_FALSE(FormatStringToArgumentCount::allowsReverseTransformation());

    PatchRig checker("RTF_String_CheckerPlugIn", {}, {{"inputString", Value(hello)}});
    EXPECT_EQ(checker.at(0, "outputIsRTFString"), Value(true));
    // Begins like RTF but lacks the f of the "{\rtf" signature, so a brace and a backslash alone
    // aren't enough.
    checker.set("inputString", Value("{\\rt nothing"));
    EXPECT_EQ(checker.at(1, "outputIsRTFString"), Value(false));

    PatchRig length("RTF_String_LengthPlugIn", {}, {{"inputString", Value(hello)}});
    EXPECT_EQ(length.at(0, "outputLength"), Value(int64_t(5)));
    // Mode 0 measures the RTF source with its braces and control words, where the default mode
    // counted the five characters of "Hello".
    length.set("inputMode", Value(int64_t(0)));
    EXPECT_EQ(length.at(1, "outputLength"), Value(int64_t(hello.size())));
    length.set("inputMode", Value(int64_t(1)));
    // This is plain text and not RTF, so mode 1 finds nothing to count. It takes five bytes in
    // UTF-8, which keeps the 4 expected in mode 2 from being a byte count.
    length.set("inputString", Value("caf\xC3\xA9"));
    EXPECT_EQ(length.at(2, "outputLength"), Value(int64_t(0)));
    length.set("inputMode", Value(int64_t(2)));
    EXPECT_EQ(length.at(3, "outputLength"), Value(int64_t(4))); // UTF-16 units of plain text

    // For "Hello", a length that runs past the end is cut short: 10 from index 3 gives "lo". Index
    // 5 is the end and still valid, giving RTF that holds no text. Index 6 lies beyond it and
    // gives a plain empty string, which isn't RTF.
    struct Cut {
        int64_t index, length;
        const char *text; // none: an empty output
    } cuts[] = {{3, 10, "lo"}, {5, 1, ""}, {6, 1, nullptr}, {0, 2, "He"}};
    PatchRig subrange("RTF_String_SubrangePlugIn", {}, {{"inputRTFString", Value(hello)}});
    double time = 0;
    for (const Cut &c : cuts) {
        subrange.set("inputIndex", Value(c.index));
        subrange.set("inputLength", Value(c.length));
        const Value out = subrange.at(time++, "outputRTFString");
        if (!c.text) {
            // Compared as it is and not through textOf(), because the output here isn't RTF to be
            // read.
            EXPECT_EQ(out, Value("")) << c.index;
            continue;
        }
        EXPECT_EQ(textOf(out), c.text) << c.index;
        // The font is asked for only where a character is left to carry it.
        if (*c.text) {
            EXPECT_EQ(describedRTFAttributes(out.toString())->font, big.font);
        }
    }

    PatchRig plain("RTF_String_to_Plain_TextPlugIn", {}, {{"inputRTFString", Value(hello)}});
    EXPECT_EQ(plain.at(0, "outputString"), Value("Hello"));
    EXPECT_EQ(plain.renderer->valueForOutputKey("outputDidConvert"), Value(true));
    // Input that isn't RTF passes through unchanged, and only outputDidConvert tells this from a
    // conversion.
    for (const char *text : {"abc", ""}) {
        plain.set("inputRTFString", Value(text));
        EXPECT_EQ(plain.at(time++, "outputString"), Value(text));
        EXPECT_EQ(plain.renderer->valueForOutputKey("outputDidConvert"), Value(false));
    }

    PatchRig with("RTF_String_With_StringPlugIn");
    const Value styled = with.at(0, "outputRTFString");
    EXPECT_EQ(textOf(styled), "Hello World!");
    EXPECT_EQ(describedRTFAttributes(styled.toString())->foregroundColor, Color::rgb(1, 0, 0, 1));
    // A style that can't be read doesn't stop the patch: the text still comes out as RTF, but
    // without the red that the default style gave it.
    with.set("inputRTFStyle", Value("not RTF"));
    const Value bare = with.at(1, "outputRTFString");
    EXPECT_EQ(textOf(bare), "Hello World!");
    EXPECT_FALSE(describedRTFAttributes(bare.toString())->foregroundColor);
}

// ---- printer ------------------------------------------------------------------------------

TEST(RTFStringPrinter, FillsTheTemplateAndItsPortsFollowIt) {
    PatchRig rig("RTF_String_PrinterPlugIn", {{"formatString", Value("%@ %@")}},
                 {{"inputRTFStyle", Value(zuvDefaultRTFStyle())}});
    auto &printer = rig.plugIn<RTF_String_PrinterPlugIn>();
    // The count was never set. It follows from the two placeholders in the template that the rig
    // was loaded with.
    EXPECT_EQ(printer.argumentCount(), 2u);
    rig.set("argument_0", Value("%@"));
    rig.set("argument_1", Value("x"));
    // Arguments go in one after another, each at the first placeholder then in the text. The first
    // puts "%@" in place of "%@" and leaves "%@ %@"; the second then replaces that same spot with
    // "x", and the last placeholder remains.
    EXPECT_EQ(textOf(rig.at(0, "outputString")), "x %@");

    TextAttributes blue;
    blue.font = Font{"DejaVuSans-Bold", 10};
    blue.foregroundColor = Color::rgb(0, 0, 1, 1);
    printer.setFormatString("%@ and %@");
    rig.set("argument_0", Value(rtfOf("a", blue)));
    rig.set("argument_1", Value("b"));
    const std::optional<AttributedString> text = RTFString(rig.at(1, "outputString").toString());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->utf8String(), "a and b");
    // In "a and b" the first argument is the character at index 0 and the second the one at index
    // 6.
    EXPECT_EQ(text->attributesAt(0).foregroundColor, blue.foregroundColor); // the RTF argument keeps its own
    EXPECT_EQ(text->attributesAt(0).font, blue.font);
    EXPECT_EQ(text->attributesAt(6).foregroundColor, Color::rgb(1, 0, 0, 1)); // the plain one takes the style
    EXPECT_EQ(text->attributesAt(6).font, (Font{"LucidaGrande", 40}));

    QCPatch &node = *rig.node;
    // The setter adds and removes ports at once, so the node can be checked without rendering a
    // frame.
    printer.setFormatString("%@");
    EXPECT_TRUE(node.inputPort("argument_0"));
    EXPECT_FALSE(node.inputPort("argument_1"));
    printer.setFormatString("%@ %@ %@");
    ASSERT_TRUE(node.inputPort("argument_2"));
    // Port keys count from 0 and the names shown count from 1, so argument_2 is "Argument #3".
    EXPECT_EQ(node.inputPort("argument_2")->description.name, "Argument #3");
    // A negative count is raised to 0 and not refused, and the argument ports go with it.
    printer.setValueForKey(Value(int64_t(-4)), "argumentCount");
    EXPECT_EQ(printer.argumentCount(), 0u);
    EXPECT_FALSE(node.inputPort("argument_0"));
    printer.setFormatString("");
    rig.set("inputRTFStyle", Value("")); // an input change makes the processor run
    EXPECT_EQ(rig.at(2, "outputString"), Value(""));

    // stored: the template only; loading it makes the ports again
    printer.setFormatString("%@-%@");
    // The argument count isn't stored, as the template already determines it and a second copy
    // could disagree.
    EXPECT_EQ(printer.plugInState(), (D{{"formatString", Value("%@-%@")}}));
    PatchRig loaded("RTF_String_PrinterPlugIn", printer.plugInState());
    EXPECT_TRUE(loaded.node->inputPort("argument_1"));
    EXPECT_FALSE(loaded.node->inputPort("argument_2"));
    // a new printer starts from "%@ %@!"
    PatchRig fresh("RTF_String_PrinterPlugIn");
    EXPECT_EQ(fresh.plugIn<RTF_String_PrinterPlugIn>().formatString(), "%@ %@!");
    EXPECT_EQ(fresh.node->inputPort("argument_1")->description.name, "Argument #2");
}

// ---- text images --------------------------------------------------------------------------

QCImage::Ptr imageAt(PatchRig &rig, double time) {
    // EXPECT and not ASSERT, since ASSERT can't be used in a function that returns a value. After
    // a failed frame the caller still gets whatever image the output holds, which may be null.
    EXPECT_TRUE(rig.renderer->renderAtTime(time, Value()));
    return rig.renderer->imageForOutputKey("outputImage");
}

// The rows of an image that hold any visible pixel: first and last (-1 when none).
std::pair<int, int> inkRows(const QCImage::Ptr &image, GLContext &gl) {
    const QCImage::Buffer *buffer = image->lockBuffer(gl);
    std::pair<int, int> rows{-1, -1};
    // Nothing was locked in this case, so there is nothing to unlock, and the image counts as
    // having no ink.
    if (!buffer) return rows;
    for (int y = 0; y < buffer->height; ++y)
        for (int x = 0; x < buffer->width; ++x)
            if (buffer->bytes[size_t(y) * buffer->rowBytes + size_t(x) * 4 + 3] > 64) {
                // The first row is set once, while the last moves down with each row that has ink.
                // One visible pixel settles a row, so the rest of it is skipped. Alpha of 64 or
                // less, such as a faint edge or shadow, doesn't count.
                if (rows.first < 0) rows.first = y;
                rows.second = y;
                break;
            }
    image->unlock();
    return rows;
}

TEST(ImageWithRTFString, SizesTheImageToTheText) {
    // The margins are added before the fraction is dropped: 123.6 + 4 gives 127 and 47.2 + 2 gives
    // 49.
    EXPECT_EQ(Image_With_RTF_StringPlugIn::fittedSize(123.6, 47.2), (std::pair<int64_t, int64_t>{127, 49}));
    // Both results are the first argument times the last over the fourth: 3.5556 * 480 / 1920 =
    // 0.8889, and 2 * 270 / 1080 = 0.5.
    EXPECT_NEAR(Image_With_RTF_StringPlugIn::displaySize(3.5556, 1920, 1080, 1920, 480), 0.8889, 1e-4);
    EXPECT_NEAR(Image_With_RTF_StringPlugIn::displaySize(2, 1920, 1080, 1080, 270), 0.5, 1e-6);
    // Without a viewport the size is 0, and no division by zero takes place.
    EXPECT_EQ(Image_With_RTF_StringPlugIn::displaySize(2, 0, 0, 0, 270), 0);

    GLRig gl;
    ASSERT_TRUE(gl.gl);
    GLContext::Lock lock(*gl.gl);
    PatchRig rig("Image_With_RTF_StringPlugIn", {}, {}, gl.gl);
    // The same words and style that the patch starts with, measured here directly to give the
    // sizes its image is compared with.
    const AttributedString text =
        AttributedString::fromUTF8("Hello World!", *describedRTFAttributes(zuvDefaultRTFStyle()));
    const TextSize natural = naturalSize(text);
    ASSERT_GT(natural.width, 100);
    QCImage::Ptr image = imageAt(rig, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelsWide(), int32_t(natural.width + 4));
    EXPECT_EQ(image->pixelsHigh(), int32_t(natural.height + 2));
    // no viewport: no display size; the runtime's bounds are 2 units wide: the image's share of the viewport
    EXPECT_EQ(rig.renderer->valueForOutputKey("outputWidth"), Value(0.0));
    glViewport(0, 0, 1920, 1080);
    // The trailing blank changes an input between the frames, so the new viewport is taken up by a
    // fresh run. The string is put back after the checks.
    rig.set("inputString", Value("Hello World! "));
    image = imageAt(rig, 0.5);
    ASSERT_TRUE(image);
    // The bounds are 2 units over 1920 pixels, so a 480 pixel wide image would show 0.5 units
    // wide. The height goes the same way, over 1.125 units and 1080 pixels.
    EXPECT_NEAR(rig.renderer->valueForOutputKey("outputWidth").toReal(), 2.0 * image->pixelsWide() / 1920,
                1e-5);
    EXPECT_NEAR(rig.renderer->valueForOutputKey("outputHeight").toReal(), 1.125 * image->pixelsHigh() / 1080,
                1e-5);
    rig.set("inputString", Value("Hello World!"));

    rig.set("inputWidth", Value(int64_t(150)));
    image = imageAt(rig, 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelsWide(), 150);
    // With a width given, the text is laid out within it and the height follows from the lines.
    // The margin is then 5, not the 2 used when both sides are free.
    EXPECT_EQ(image->pixelsHigh(), int32_t(TextLayout(text, 150).usedSize().height + 5));
    EXPECT_GT(image->pixelsHigh(), int32_t(natural.height + 5)); // wrapped into more lines

    rig.set("inputWidth", Value(int64_t(0)));
    rig.set("inputHeight", Value(int64_t(80)));
    image = imageAt(rig, 2);
    ASSERT_TRUE(image);
    // The side left at 0 is still measured from the text, but with a margin of 5 where the image
    // with both sides free had 4.
    EXPECT_EQ(image->pixelsWide(), int32_t(natural.width + 5));
    EXPECT_EQ(image->pixelsHigh(), 80);

    // an empty text: its natural size (none) plus 4 by 2
    rig.set("inputString", Value(""));
    rig.set("inputHeight", Value(int64_t(0)));
    image = imageAt(rig, 3);
    ASSERT_TRUE(image);
    EXPECT_EQ(std::pair(image->pixelsWide(), image->pixelsHigh()), std::pair(4, 2));
    // The image exists but is fully transparent, which isn't the same as having no image, the case
    // checked next.
    EXPECT_EQ(inkRows(image, *gl.gl).first, -1);

    // larger than the largest texture side: no image
    rig.set("inputString", Value("x"));
    rig.set("inputWidth", Value(int64_t(1) << 20));
    rig.set("inputHeight", Value(int64_t(10)));
    EXPECT_FALSE(imageAt(rig, 4));
}

TEST(ImageWithRTFString, PlacesTheTextAndCountsLinesWordsAndCharacters) {
    GLRig gl;
    ASSERT_TRUE(gl.gl);
    GLContext::Lock lock(*gl.gl);
    PatchRig rig("Image_With_RTF_StringPlugIn", {{"showStatistics", Value(true)}},
                 {{"inputWidth", Value(int64_t(300))}, {"inputHeight", Value(int64_t(200))}}, gl.gl);
    auto statistic = [&](const char *key) { return rig.node->outputPort(key)->value().toInteger(); };
    int bottom = 0;
    // Each pair holds the port's value and the check to make. The bottom position is taken before
    // the centre because the centre's check needs the row found for the bottom.
    for (const auto &[alignment, check] : std::vector<std::pair<int64_t, int>>{{0, 0}, {2, 1}, {1, 2}}) {
        rig.set("inputVerticalAlignment", Value(alignment));
        QCImage::Ptr image = imageAt(rig, double(alignment));
        ASSERT_TRUE(image);
        const auto [first, last] = inkRows(image, *gl.gl);
        ASSERT_GE(first, 0);
        if (check == 0) {
            EXPECT_LT(first, 20); // top
        } else if (check == 1) {
            EXPECT_GT(last, 180); // bottom
            bottom = first;
        } else {
            // With the text at the top its ink starts near row 0, so the centre is about half of
            // the bottom's first row. If that were 150, the centre would have to start within 4
            // rows of 75.
            EXPECT_NEAR(first, bottom / 2.0, 4); // centre: half way
        }
    }
    // "Hello World!" has 12 characters with the blank and the exclamation mark counted.
    EXPECT_EQ(statistic("outputCharacterCount"), 12);
    EXPECT_EQ(statistic("outputWordCount"), 2);

    // three words, each as wide as the image: three lines when wrapping, one otherwise
    TextAttributes style = *describedRTFAttributes(zuvDefaultRTFStyle());
    const double word = naturalSize(AttributedString::fromUTF8("wwww", style)).width;
    rig.set("inputString", Value("wwww wwww wwww"));
    // Ten pixels more than one word leave room for that word but not for a second one beside it.
    rig.set("inputWidth", Value(int64_t(word + 10)));
    double time = 10;
    // Modes 1 and 2 wrap, 0 and 3 to 5 keep everything on one line, and for 6 the line count is 0.
    for (const auto &[mode, lines] :
         std::vector<std::pair<int64_t, int64_t>>{{0, 1}, {1, 3}, {2, 3}, {3, 1}, {4, 1}, {5, 1}, {6, 0}}) {
        rig.set("inputLineBreakMode", Value(mode));
        imageAt(rig, time++);
        EXPECT_EQ(statistic("outputLineCount"), lines) << mode;
    }
    // The last mode gave no lines, yet the words are all counted, so this number comes from the
    // text and not from its layout.
    EXPECT_EQ(statistic("outputWordCount"), 3);
    rig.set("inputString", Value(""));
    rig.set("inputLineBreakMode", Value(int64_t(2)));
    imageAt(rig, time++);
    // A text without characters counts no line at all, even in a mode that wraps.
    EXPECT_EQ(statistic("outputLineCount"), 0);

    // the statistics ports come and go with the setting, and come back with a loaded composition
    auto &patch = rig.plugIn<Image_With_RTF_StringPlugIn>();
    EXPECT_EQ(patch.plugInState(), (D{{"savedVersion", Value(0)}, {"showStatistics", Value(true)}}));
    patch.setShowStatistics(false);
    for (const char *key : {"outputCharacterCount", "outputWordCount", "outputLineCount"})
        EXPECT_FALSE(rig.node->outputPort(key)) << key;
    patch.setShowStatistics(true);
    // Ports made anew after the setting was off get their display name again, not only their key.
    EXPECT_EQ(rig.node->outputPort("outputLineCount")->description.name, "Line Count");
}

// ---- files --------------------------------------------------------------------------------

void writeFile(const std::string &path, const std::string &bytes) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before a patch reads it. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Frames, 40 ms of composition time apart, until the patch shows what is
// asked (its drawing may come at a later frame) or a generous minute passed.
QCImage::Ptr imageOnceShown(PatchRig &rig, double &time, const std::function<bool(const QCImage::Ptr &)> &shown) {
    // At least one frame is rendered, and time is advanced for the caller, so the next call goes
    // on from there. When the minute runs out the last image is returned all the same, so callers
    // have to test the result again.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
        QCImage::Ptr image = imageAt(rig, time);
        time += 0.04;
        if (shown(image) || std::chrono::steady_clock::now() > until) return image;
        // A short rest leaves the drawing thread time to get on; without it this loop would only
        // spin through frames.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::function<bool(const QCImage::Ptr &)> ofSize(int width, int height) {
    // The sizes are captured by value, as the function outlives this call. A null image doesn't
    // match and isn't dereferenced.
    return [=](const QCImage::Ptr &image) {
        return image && image->pixelsWide() == width && image->pixelsHigh() == height;
    };
}

bool noImage(const QCImage::Ptr &image) { return !image; }

TEST(RTFFileToImage, ReadsTheDocumentAndDrawsItAtTheSizeAsked) {
    zuv::test::TempFolder folder;
    writeFile(folder.file("a.html"), "<html><body><p><b>Bold</b> text</p></body></html>");
    writeFile(folder.file("b.txt"), "Plain\ntext");
    GLRig gl;
    ASSERT_TRUE(gl.gl);
    GLContext::Lock lock(*gl.gl);
    PatchRig rig("RTF_File_to_ImagePlugIn", {}, {{"inputPath", Value(folder.file("a.html"))}}, gl.gl);
    double time = 0;
    QCImage::Ptr image = imageOnceShown(rig, time, ofSize(400, 400));
    // The wait also ends when its time runs out, so the same condition is tested once more on what
    // it returned.
    ASSERT_TRUE(ofSize(400, 400)(image));
    EXPECT_GE(inkRows(image, *gl.gl).first, 0);
    rig.set("inputHeight", Value(int64_t(50)));
    EXPECT_TRUE(ofSize(400, 50)(imageOnceShown(rig, time, ofSize(400, 50))));
    // A width of 0 isn't replaced by the text's own width here, as in the string patch: it gives
    // no image.
    rig.set("inputWidth", Value(int64_t(0)));
    EXPECT_FALSE(imageOnceShown(rig, time, noImage));
    rig.set("inputWidth", Value(int64_t(100)));
    rig.set("inputPath", Value(folder.file("missing.rtf")));
    EXPECT_FALSE(imageOnceShown(rig, time, noImage));
    rig.set("inputPath", Value(folder.file("b.txt")));
    // A file that couldn't be read doesn't stop the patch for good: it takes up the next path,
    // with the width of 100 and the height of 50 set earlier.
    EXPECT_TRUE(ofSize(100, 50)(imageOnceShown(rig, time, ofSize(100, 50))));
}

// The writing end of a FIFO, opened once the patch's drawer has opened the
// reading end: until bytes come, the drawer's read waits, as long as a test likes.
class HeldFile {
  public:
    explicit HeldFile(const std::string &path) : path_(path) { EXPECT_EQ(mkfifo(path.c_str(), 0600), 0); }
    ~HeldFile() {
        // The writer closes the descriptor and resets it, so it has to be joined before the
        // descriptor is looked at. What is left to close is the case in which release() was never
        // called.
        if (writer_.joinable()) writer_.join();
        if (fd_ >= 0) close(fd_);
    }
    // Whether the drawer is reading (opens the writing end the first time it is).
    bool read() {
        // Opening a FIFO for writing without blocking fails at once while nobody has it open for
        // reading. The descriptor then stays -1 and the next call tries again; a blocking open
        // would stall the frames here.
        if (fd_ < 0) fd_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        return fd_ >= 0;
    }
    // Writes the bytes on a thread of its own and closes; the reader may stop early.
    void release(std::string bytes) {
        writer_ = std::thread([this, bytes = std::move(bytes)] {
            // Back to blocking writes: a full pipe then makes the writer wait for the reader. In
            // the other mode a full pipe would return an error and end the loop below early.
            fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
            for (size_t at = 0; at < bytes.size();) {
                const ssize_t wrote = write(fd_, bytes.data() + at, bytes.size() - at);
                // With SIGPIPE ignored, as the test arranges, writing after the reader has closed
                // returns an error. Under the default action the signal would end the whole
                // process.
                if (wrote <= 0) break; // the reader took what it wanted
                // A pipe may take only part of what is offered, so the next write goes on from
                // where this one stopped.
                at += size_t(wrote);
            }
            // Closing the only writing end gives the reader its end of file.
            close(fd_);
            // Changed on the writer's thread, so read() must not be called once release() has
            // been: it would race with this, or open the FIFO again.
            fd_ = -1;
        });
    }

  private:
    std::string path_;
    int fd_ = -1;
    std::thread writer_;
};

// One frame of the composition at 25 per second.
constexpr std::chrono::milliseconds kFramePeriod{40};
// A plain build keeps each frame within its period plus one more (a sanitized
// build on a busy machine adds its margin).

TEST(RTFFileToImage, ALongFileIsLaidOutWhileTheFramesGoOn) {
    zuv::test::TempFolder folder;
    writeFile(folder.file("short.txt"), "Before");
    std::string words;
    // The size is tested before each word is added, so the text reaches at least 32 MiB. A line
    // break follows every twelfth word, the first one after word11.
    for (int i = 0; words.size() < (size_t(32) << 20); ++i)
        words += "word" + std::to_string(i) + (i % 12 == 11 ? "\n" : " ");
    // Begins before the patch exists, so none of its messages are missed by the count at the end.
    zuv::test::LogCapture log;
    GLRig gl;
    ASSERT_TRUE(gl.gl);
    GLContext::Lock lock(*gl.gl);
    PatchRig rig("RTF_File_to_ImagePlugIn", {}, {{"inputPath", Value(folder.file("short.txt"))}}, gl.gl);
    double time = 0;
    const QCImage::Ptr before = imageOnceShown(rig, time, ofSize(400, 400));
    ASSERT_TRUE(ofSize(400, 400)(before));

    // Frames at 25 per second while the drawing of the long file cannot
    // finish: each render returns, and shows the picture before.
    struct sigaction ignore {}, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous); // the drawer stops reading after its first mebibyte
    // Declared after the rig and so destroyed before it: closing the FIFO lets a drawer that is
    // still waiting reach the end of the file before the patch goes.
    HeldFile file(folder.file("long.txt"));
    rig.set("inputPath", Value(folder.file("long.txt")));
    // Each frame is timed, from the one that hands the file over to the last.
    std::chrono::steady_clock::duration longestFrame{};
    int longestFrameIndex = -1, frames = 0;
    const auto timedFrame = [&] {
        // Only the rendering is timed. The pause that keeps the pace lies outside, so it can't
        // count towards the longest frame.
        const auto began = std::chrono::steady_clock::now();
        const QCImage::Ptr shown = imageAt(rig, time);
        const auto took = std::chrono::steady_clock::now() - began;
        if (took > longestFrame) {
            longestFrame = took;
            longestFrameIndex = frames;
        }
        ++frames;
        time += std::chrono::duration<double>(kFramePeriod).count();
        return shown;
    };
    // Frames at 25 per second while frameAndGoOn says so, for a generous minute at most.
    const auto atFramePace = [](const std::function<bool()> &frameAndGoOn) {
        const auto start = std::chrono::steady_clock::now(), until = start + std::chrono::minutes(1);
        for (int frame = 0; std::chrono::steady_clock::now() < until; ++frame) {
            // Each frame is due at a fixed distance from the start, the third after the first at
            // 120 ms. A late frame therefore doesn't push back the ones after it; they follow
            // without a pause until the pace is caught up.
            std::this_thread::sleep_until(start + frame * kFramePeriod);
            if (!frameAndGoOn()) return;
        }
    };
    constexpr int kFramesWhileHeld = 25;
    int framesWhileHeld = 0, framesShowingBefore = 0;
    atFramePace([&] {
        // Asked before the frame is rendered, so a frame counts only if the drawer had already
        // opened the file when it began.
        const bool held = file.read();
        const QCImage::Ptr shown = timedFrame();
        if (held) {
            ++framesWhileHeld;
            // The pointers are compared, so it has to be the very same image and not one drawn
            // again with the same content.
            if (shown == before) ++framesShowingBefore;
        }
        return framesWhileHeld < kFramesWhileHeld;
    });
    // Fewer than 25, one second of frames, means that the minute ran out first.
    EXPECT_EQ(framesWhileHeld, kFramesWhileHeld);
    EXPECT_EQ(framesShowingBefore, framesWhileHeld);

    // Given its 32 MiB, the drawer reads the first mebibyte and draws it at a
    // later frame, the frames going on meanwhile; the cut is logged once.
    file.release(words);
    QCImage::Ptr after;
    atFramePace([&] {
        after = timedFrame();
        // Goes on through frames without an image as well as those still showing the old one, and
        // stops at the first new picture.
        return !after || after == before;
    });
    ASSERT_TRUE(ofSize(400, 400)(after));
    const std::pair<int, int> ink = inkRows(after, *gl.gl);
    EXPECT_GE(ink.first, 0);
    EXPECT_LT(ink.first, 20);
    EXPECT_GT(ink.second, 380); // the text fills the image to its bottom
    // Once drawn, the picture is kept: the five frames that follow return the same object.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(timedFrame(), after);
    // Two periods are 80 ms, to which the margin for sanitized builds is added. The message names
    // the frame, which tells a slow hand-over at the start from a slow arrival of the picture.
    EXPECT_LE(longestFrame, 2 * kFramePeriod + zuv::test::kSanitizerMargin)
        << "frame " << longestFrameIndex << " of " << frames << " took "
        << std::chrono::duration<double, std::milli>(longestFrame).count() << " ms";
    // 1048576 bytes are the one mebibyte that is read. Many frames were rendered after the file
    // was set, so a count of 1 shows that the message doesn't come with each of them.
    EXPECT_EQ(log.count("the document holds more than 1048576 bytes"), 1u);
    // The signal's action belongs to the whole process, so the one found at the start is put back
    // for the tests that follow.
    sigaction(SIGPIPE, &previous, nullptr);
}

TEST(RTFFileToImage, APatchGoesWhileItsDrawingIsUnderWay) {
    zuv::test::TempFolder folder;
    std::string words;
    // Two mebibytes without a line break, twice what the drawer reads, so the drawing is likely
    // still busy when the patch goes.
    for (int i = 0; words.size() < (size_t(2) << 20); ++i) words += "word" + std::to_string(i) + " ";
    writeFile(folder.file("long.txt"), words);
    GLRig gl;
    ASSERT_TRUE(gl.gl);
    GLContext::Lock lock(*gl.gl);
    // Each patch submits its drawing at its first frame and goes at once, the
    // drawing on its thread at any step: reading, laying out or done.
    for (int i = 0; i < 20; ++i) {
        // The rig lives inside the loop, so each round ends by destroying the patch. Nothing is
        // checked about the picture: the test holds if every round ends without a crash or a hang.
        PatchRig rig("RTF_File_to_ImagePlugIn", {}, {{"inputPath", Value(folder.file("long.txt"))}}, gl.gl);
        imageAt(rig, 0);
        // Even rounds go with a single request under way, odd ones after a second frame has asked
        // for another width.
        if (i % 2 == 0) continue;
        rig.set("inputWidth", Value(int64_t(300))); // a second request replaces the first
        imageAt(rig, 0.04);
    }
}

TEST(RTFFileReader, SplitsTheFileIntoFormattedLines) {
    TextAttributes red, green;
    red.foregroundColor = Color::rgb(1, 0, 0, 1);
    green.foregroundColor = Color::rgb(0, 1, 0, 1);
    // Joins the parts into one text, each with its own attributes, and writes it as RTF, so a
    // colour can change in the middle of a line.
    auto file = [](std::initializer_list<std::pair<const char *, TextAttributes>> parts) {
        AttributedString text;
        for (const auto &[part, attributes] : parts)
            text.append(AttributedString::fromUTF8(part, attributes));
        return writeRTF(text);
    };
    auto texts = [](const std::optional<std::vector<std::string>> &lines) {
        std::vector<std::string> out;
        // No result is shown as an empty list here, which is why the case of unreadable input is
        // checked on the optional itself.
        for (const std::string &line : lines.value_or(std::vector<std::string>{}))
            out.push_back(textOf(Value(line)));
        return out;
    };
    using Lines = std::vector<std::string>;
    // Empty pieces are dropped: "A\n\nB" gives two lines and not three, a line break at the end
    // adds none, and neither does the double comma in "a,b,,c".
    EXPECT_EQ(texts(RTF_File_ReaderPlugIn::linesOfRTF(file({{"A\n\nB", red}}), "")), (Lines{"A", "B"}));
    EXPECT_EQ(texts(RTF_File_ReaderPlugIn::linesOfRTF(file({{"A\nB\n", red}}), "")), (Lines{"A", "B"}));
    EXPECT_EQ(texts(RTF_File_ReaderPlugIn::linesOfRTF(file({{"a,b,,c", red}}), ",")), (Lines{"a", "b", "c"}));
    EXPECT_FALSE(RTF_File_ReaderPlugIn::linesOfRTF("no RTF", ""));
    // "B" is found one character after the start of "AB", where it is green
    const auto lines = RTF_File_ReaderPlugIn::linesOfRTF(file({{"A", red}, {"B", green}, {"\nB", red}}), "");
    ASSERT_EQ(texts(lines), (Lines{"AB", "B"}));
    // In "AB\nB" the second line's own letter stands at index 3 and is red. The search that starts
    // at index 1 meets the green one first, and the line takes its formatting from there.
    EXPECT_EQ(describedRTFAttributes((*lines)[1])->foregroundColor, green.foregroundColor);

    zuv::test::TempFolder folder;
    writeFile(folder.file("lines.rtf"), file({{"one\ntwo", red}}));
    PatchRig rig("RTF_File_ReaderPlugIn", {}, {{"inputPath", Value(folder.file("lines.rtf"))}});
    const Value out = rig.at(0, "outputLines");
    ASSERT_TRUE(out.isArray());
    EXPECT_EQ(out.array()->size(), 2u);
    // read again at every frame
    writeFile(folder.file("lines.rtf"), file({{"one", red}}));
    // The path hasn't changed since the frame before, only the file's content, so the single line
    // shows that the patch doesn't rely on a new path to read again.
    EXPECT_EQ(rig.at(1, "outputLines").array()->size(), 1u);
    rig.set("inputPath", Value(""));
    EXPECT_EQ(rig.at(2, "outputLines"), Value());
}

} // namespace
