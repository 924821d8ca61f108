/*
 * Checks the RTF reader and writer against each other and against fixed input. A text with known
 * attributes goes through writeRTF and readRTF and must come back equal; a fixture file in the
 * text system's own form is read, then rewritten and read again under the same expectations. Small
 * literal documents cover character forms, size limits and broken input. The last two tests follow
 * bold and italic from control words to face names and on to the layout, so they need the DejaVu
 * fonts.
 */
#include "platform/text/ZUVRTF.h"

#include "platform/base/ZUVFileIO.h"
#include "platform/text/ZUVTextFonts.h"
#include "platform/text/ZUVTextLayout.h"
#include "ZUVTestPaths.h"

#include <gtest/gtest.h>

namespace {

using namespace zuv::text;
using zuv::Color;

// Every attribute the rich text carries, with values that RTF keeps exactly.
TextAttributes everyAttribute() {
    // The round trip compares whole attribute sets, so a new attribute is covered only once it
    // gets a value here.
    TextAttributes a;
    // A substitute draws this font where it is not installed, but the name itself must survive the
    // round trip and not be replaced by the substitute's.
    a.font = Font{"LucidaGrande", 40};
    a.foregroundColor = Color::rgb(1, 0, 0, 1);
    a.underlineColor = Color::rgb(0, 0.5f, 0, 1);
    a.strokeColor = Color::rgb(0, 0, 1, 0.25f);
    a.strikethroughColor = Color::rgb(0.75f, 0.75f, 0.75f, 1);
    a.shadow = Shadow{1, 2, -2, Color::rgb(0, 0, 0, 1)};
    // Style, pattern and the by-word flag are added up into one number, so the writer has to take
    // them apart and the reader has to put them together again.
    a.underlineStyle = kUnderlineByWordMask + kUnderlineStyleDouble + kUnderlinePatternDash;
    a.strikethroughStyle = kUnderlineStyleThick + kUnderlinePatternDashDotDot;
    a.kern = 1.5;
    a.strokeWidth = -3;
    a.obliqueness = 0.25;
    a.paragraphStyle = ParagraphStyle{TextAlignment::Center, LineBreakMode::WordWrap, 10, 50, 4};
    return a;
}

TEST(RTF, WrittenTextReadsBackAttributeForAttribute) {
    // The zeros and the default paragraph style are stated outright because the last check
    // compares this whole set with what the reader produces.
    TextAttributes plain;
    plain.font = Font{"DejaVuSans", 12};
    plain.paragraphStyle = ParagraphStyle{};
    plain.kern = 0;
    plain.strokeWidth = 0;
    plain.underlineStyle = 0;
    // Braces and the backslash are RTF syntax and have to be escaped by the writer. The line break
    // belongs to the first run and must not end up in the second.
    AttributedString text = AttributedString::fromUTF8("Format {String}\\\n", everyAttribute());
    text.append(AttributedString::fromUTF8("caf\xC3\xA9 \xE2\x82\xAC\t\xF0\x9F\x98\x80", plain));
    const std::string rtf = writeRTF(text);
    // The cast matters where char is signed: a byte from 0x80 up would be negative there and would
    // pass the comparison.
    for (char c : rtf)
        ASSERT_LT(uint8_t(c), 0x80) << "the writer writes 7-bit text";
    std::string error;
    const std::optional<AttributedString> read = readRTF(rtf, &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->utf8String(), text.utf8String());
    // Exactly two runs: the reader may neither split a run at an escaped character nor merge the
    // two.
    ASSERT_EQ(read->runs().size(), 2u);
    EXPECT_EQ(read->attributesAt(0), everyAttribute());
    EXPECT_EQ(read->attributesAt(text.length() - 1), plain);
}

TEST(RTF, TheTextSystemsOwnFormKeepsFontColoursShadowAndUnderlineThroughAReadAndAWrite) {
    const auto bytes =
        zuv::readFileBytes(std::string(ZUV_TEST_SOURCE_DIR) + "/tests/fixtures/cocoa-style.rtf");
    ASSERT_TRUE(bytes);
    // The first pass checks the reader on the fixture, the second the same text after writing and
    // reading it again, so whatever the writer loses fails with rewritten = 1.
    for (const bool rewritten : {false, true}) {
        std::optional<AttributedString> text = readRTF(*bytes);
        ASSERT_TRUE(text);
        if (rewritten) text = readRTF(writeRTF(*text));
        ASSERT_TRUE(text);
        EXPECT_EQ(text->utf8String(), "Format String\nCaf\xC3\xA9 \xE2\x82\xAC done") << rewritten;
        const TextAttributes first = text->attributesAt(0);
        // The inner parentheses keep the commas of the braces from being taken as separate macro
        // arguments.
        EXPECT_EQ(first.font, (Font{"LucidaGrande", 40}));
        EXPECT_EQ(first.foregroundColor, Color::rgb(1, 0, 0, 1));
        EXPECT_EQ(first.underlineStyle, kUnderlineStyleSingle);
        EXPECT_EQ(first.underlineColor, Color::rgb(0, 0, 1, 0.5f));
        EXPECT_EQ(first.shadow, (Shadow{1, 2, -2, Color::rgb(0, 0, 0, 1)}));
        EXPECT_EQ(first.paragraphStyle->alignment, TextAlignment::Natural);
        // "Format String" and its break fill indexes 0 to 13, so 15 is the "a" of the second line,
        // inside the next run.
        const TextAttributes second = text->attributesAt(15);
        EXPECT_EQ(second.font, (Font{"Helvetica", 12}));
        // A run that states no colour or shadow must leave them unset, although the run before it
        // had both.
        EXPECT_FALSE(second.foregroundColor);
        EXPECT_FALSE(second.shadow);
        EXPECT_EQ(second.underlineStyle, kUnderlineStyleNone);
        EXPECT_EQ(second.paragraphStyle->alignment, TextAlignment::Center);
        const TextAttributes last = text->attributesAt(text->length() - 1);
        EXPECT_EQ(last.strikethroughStyle, kUnderlineStyleSingle);
        EXPECT_EQ(last.strikethroughColor, Color::rgb(1, 0, 0, 1));
    }
}

TEST(RTF, ReadsTheCharactersOfEveryForm) {
    struct Case {
        // Some expected strings are split in two because a \x escape takes in all hex digits that
        // follow: "\xA9b" would be read as one number.
        const char *rtf, *text;
    } cases[] = {
        {R"({\rtf1\ansi a\'e9b})", "a\xC3\xA9"
                                   "b"},
        {R"({\rtf1\mac a\'8eb})", "a\xC3\xA9"
                                  "b"},
        {R"({\rtf1\ansi\ansicpg1251 \'c0})", "\xD0\x90"},
        {R"({\rtf1\uc1\u8364?x\u-3998?})", "\xE2\x82\xAC"
                                           "x\xEF\x81\xA2"},
        {R"({\rtf1\uc2 \u8364\'80\'80y})", "\xE2\x82\xAC"
                                           "y"},
        {R"({\rtf1 a\line b\tab c\par d\~e\emdash})", "a\xE2\x80\xA8"
                                                      "b\tc\nd\xC2\xA0"
                                                      "e\xE2\x80\x94"},
        {R"({\rtf1 {\*\unknown skipped}{\info {\title t}}{\field{\*\fldinst HYPERLINK}{\fldrslt link}} x})",
         "link x"},
        {R"({\rtf1 a\bin3 {}}b})", "ab"},
        {R"({\rtf1 \{\}\\})", "{}\\"},
        {R"({\rtf1 open group never closed)", "open group never closed"},
    };
    for (const Case &c : cases) {
        const std::optional<AttributedString> text = readRTF(c.rtf);
        ASSERT_TRUE(text) << c.rtf;
        EXPECT_EQ(text->utf8String(), c.text) << c.rtf;
    }
}

TEST(RTF, RefusesWhatIsNoRTFAndStaysInsideItsLimits) {
    std::string error;
    // Refused are an empty text, plain text, a header cut short and one without its opening brace.
    for (const char *bad : {"", "plain text", "{\\rt", "\\rtf1 x"})
        EXPECT_FALSE(readRTF(bad, &error)) << bad;
    // The group of the header is the first level, so depth - 1 more braces are opened and depth
    // are closed: nested(3) gives {\rtf1 {{x}}}.
    const auto nested = [](int depth) {
        return "{\\rtf1 " + std::string(size_t(depth - 1), '{') + "x" + std::string(size_t(depth), '}');
    };
    // The limit itself is still accepted and one more is refused, so changing the comparison in
    // the reader shows up here. The control word length is tested the same way.
    EXPECT_TRUE(readRTF(nested(kMaxRTFGroupDepth)));
    EXPECT_FALSE(readRTF(nested(kMaxRTFGroupDepth + 1), &error));
    EXPECT_EQ(error, "groups nested too deep");
    EXPECT_TRUE(readRTF("{\\rtf1 \\" + std::string(kMaxRTFControlWordLength, 'a') + " x}"));
    EXPECT_FALSE(readRTF("{\\rtf1 \\" + std::string(kMaxRTFControlWordLength + 1, 'a') + " x}"));
    // Eleven digits exceed a 32-bit integer: the document is refused instead of the number being
    // cut or wrapped.
    EXPECT_FALSE(readRTF("{\\rtf1 \\fs12345678901 x}"));
    // \bin past the end and a lone hex digit end the text, nothing more
    EXPECT_EQ(readRTF("{\\rtf1 a\\bin999999 b}")->utf8String(), "a");
    EXPECT_EQ(readRTF("{\\rtf1 a\\'4")->utf8String(), "a");
    // indexes outside the tables change nothing
    const std::optional<AttributedString> text =
        readRTF(R"({\rtf1{\fonttbl\f0 Alpha;}{\colortbl;\red255\green0\blue0;}\f7\cf9\ulc-1 x\f0\cf1 y})");
    ASSERT_TRUE(text);
    // Font 7 is not in the table, so "x" keeps font 0. Colour 9 and underline colour -1 are left
    // unset in the same way.
    EXPECT_EQ(text->attributesAt(0).font->postScriptName, "Alpha");
    EXPECT_FALSE(text->attributesAt(0).foregroundColor);
    EXPECT_FALSE(text->attributesAt(0).underlineColor);
    // The colour table opens with an empty entry, index 0, which makes red index 1. The spaces
    // after the control words only end them, so the text is "xy" and index 1 is the "y".
    EXPECT_EQ(text->attributesAt(1).foregroundColor, Color::rgb(1, 0, 0, 1));
}

TEST(RTF, BoldAndItalicChooseTheFamilysFace) {
    const std::optional<AttributedString> text =
        readRTF(R"({\rtf1{\fonttbl\f0\fswiss DejaVuSans;\f1 NoSuchFontAnywhere;}\f0 a\b b\i c\f1 d})");
    // The text is "abcd", since the space after a control word belongs to that word. Each index
    // below is therefore one letter, and the traits add up from letter to letter.
    ASSERT_TRUE(text);
    EXPECT_EQ(text->attributesAt(0).font->postScriptName, "DejaVuSans");
    EXPECT_EQ(text->attributesAt(1).font->postScriptName, "DejaVuSans-Bold");
    // Bold is still on when \i comes, so both traits apply, and the name is the family's own
    // "BoldOblique" and not a made-up "BoldItalic".
    EXPECT_EQ(text->attributesAt(2).font->postScriptName, "DejaVuSans-BoldOblique");
    // a font no face has states the traits in its name, for its substitute
    EXPECT_EQ(text->attributesAt(3).font->postScriptName, "NoSuchFontAnywhere-BoldItalic");
}

TEST(RTF, ABoldTitleInTheSystemFontIsDrawnWithABoldFace) {
    // the default RTF style's font, which only a substitute draws here
    const std::string title = R"({\rtf1{\fonttbl\f0\fnil LucidaGrande;}\f0\fs80 )";
    // The title string leaves its group open, and each use adds the rest and the closing brace.
    // \fs counts half points, so 80 is a 40 point font.
    const std::optional<AttributedString> plain = readRTF(title + "Reporter}");
    const std::optional<AttributedString> bold = readRTF(title + R"(\b Reporter})");
    ASSERT_TRUE(plain && bold);
    EXPECT_EQ(bold->attributesAt(0).font->postScriptName, "LucidaGrande-Bold");
    const std::optional<FontFace> face = faceForName(bold->attributesAt(0).font->postScriptName);
    ASSERT_TRUE(face);
    // ownName is false for a face that only stands in for the name asked for. Were the font itself
    // installed, this check would fail.
    EXPECT_FALSE(face->ownName);
    EXPECT_GE(face->weight, 200);
    // The bold substitute must come from the family that stands in for the regular font, or a
    // title would change its typeface together with its weight.
    EXPECT_EQ(face->family, faceForName("LucidaGrande")->family);
    // bold strokes are wider: the same word takes more room
    EXPECT_GT(naturalSize(*bold).width, naturalSize(*plain).width * 1.05);

    const std::optional<AttributedString> italic = readRTF(title + R"(\i Reporter})");
    ASSERT_TRUE(italic);
    EXPECT_EQ(italic->attributesAt(0).font->postScriptName, "LucidaGrande-Italic");
    // The substitute has to be slanted as well: a name ending in "-Italic" alone would not show in
    // the drawing.
    EXPECT_NE(faceForName("LucidaGrande-Italic")->slant, 0);
}

} // namespace
