/*
 * Runs the string helpers over tables of cases, where each row holds the input and the results
 * expected from one or two related helpers. A loop calls the helpers on every row, and the trace
 * or message names the row that failed. Rows with text outside ASCII show that the helpers work on
 * bytes: only ASCII letters change case, and other UTF-8 bytes stay as they are.
 */
#include "platform/base/ZUVStringHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zuv::kBlanks;
using zuv::kBlanksAndLineEnds;
using zuv::kSpaceAndControlBytes;

TEST(StringHelpersTrim, TakesTheSetOffBothEndsOnly) {
    struct Case {
        std::string text;
        std::string_view blanks;
        std::string both, start, end;
    };
    // The last row gives its length, 7, because it begins with a zero byte that would end a C
    // string at once. 0x7f is not in its set, so trimming the end takes the space and 0x01 and
    // stops there.
    const Case cases[] = {
        {"", kBlanksAndLineEnds, "", "", ""},
        {" \t\r\n", kBlanksAndLineEnds, "", "", ""},
        {"  a b \r\n", kBlanksAndLineEnds, "a b", "a b \r\n", "  a b"},
        {"a", kBlanksAndLineEnds, "a", "a", "a"},
        {"\r\na\r\n", kBlanks, "\r\na\r\n", "\r\na\r\n", "\r\na\r\n"},
        {"\t x\r", kBlanks, "x\r", "x\r", "\t x\r"},
        // Bytes outside ASCII are never blanks: a no-break space in UTF-8 stays.
        {"\xc2\xa0\xc3\xa9 ", kBlanksAndLineEnds, "\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9 ",
         "\xc2\xa0\xc3\xa9"},
        {std::string("\0\x1f x\x7f\x01 ", 7), kSpaceAndControlBytes, "x\x7f", "x\x7f\x01 ",
         std::string("\0\x1f x\x7f", 5)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_EQ(zuv::trimmed(c.text, c.blanks), c.both);
        EXPECT_EQ(zuv::trimmedStart(c.text, c.blanks), c.start);
        EXPECT_EQ(zuv::trimmedEnd(c.text, c.blanks), c.end);
    }
    // Without a set given, line ends are taken off as well.
    EXPECT_EQ(zuv::trimmed(" a\n"), "a");
}

TEST(StringHelpersCase, LowerCasesASCIILettersOnly) {
    // The characters @ [ ` { lie directly beside A, Z, a and z, so a letter range one too wide
    // would change them.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"MiXeD 09 @[`{", "mixed 09 @[`{"},
        {"\xc3\x89T\xc3\x89", "\xc3\x89t\xc3\x89"}, // "ÉTÉ": the UTF-8 bytes stay
    };
    for (const auto &[text, lower] : cases)
        EXPECT_EQ(zuv::lowercased(text), lower) << text;
}

TEST(StringHelpersCase, PrefixAndSuffixIgnoringCase) {
    struct Case {
        std::string_view text, affix;
        bool starts, ends;
    };
    // An empty affix matches any text, and an affix longer than the text matches none. "@" and "`"
    // differ by the same single bit as "A" and "a", so folding that bit without checking for a
    // letter would wrongly match them.
    const Case cases[] = {
        {"", "", true, true},
        {"abc", "", true, true},
        {"", "a", false, false},
        {"Dialogue: x", "DIALOGUE:", true, false},
        {"picture.PNG", ".png", false, true},
        {"ab", "abc", false, false},
        {"[Events]", "[events]", true, true},
        {"\xc3\x89t\xc3\xa9", "\xc3\xa9", false, true}, // only ASCII letters fold: "é" is not "É"
        {"\xc3\x89t\xc3\xa9", "\xc3\xa9t", false, false},
        {"@a", "`A", false, false}, // the bytes beside the letters do not fold
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + std::string(c.affix));
        EXPECT_EQ(zuv::startsWithIgnoringCase(c.text, c.affix), c.starts);
        EXPECT_EQ(zuv::endsWithIgnoringCase(c.text, c.affix), c.ends);
    }
}

TEST(StringHelpersReplace, ReplacesEveryOccurrenceOnce) {
    struct Case {
        std::string text, what, with, result;
    };
    // Matches do not overlap: in "abab" the "aba" at the start becomes X and the search goes on
    // behind it, which gives "Xb". An empty search text changes nothing.
    const Case cases[] = {
        {"", "a", "b", ""},
        {"aaa", "a", "b", "bbb"},
        {"a.b.c", ".", "", "abc"},
        {"xax", "a", "aa", "xaax"}, // a replacement is not searched again
        {"%p at %p", "%p", "12", "12 at 12"},
        {"abab", "aba", "X", "Xb"},
        {"same", "", "x", "same"},
        {"\xc3\xa9\xc3\xa9", "\xc3\xa9", "e", "ee"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text + " / " + c.what);
        EXPECT_EQ(zuv::replacingAll(c.text, c.what, c.with), c.result);
        std::string inPlace = c.text;
        zuv::replaceAll(inPlace, c.what, c.with);
        EXPECT_EQ(inPlace, c.result);
    }
}

TEST(StringHelpersSplit, PiecesBetweenSeparators) {
    using Pieces = std::vector<std::string>;
    struct Case {
        std::string text;
        Pieces all, notEmpty;
    };
    // The number of pieces is one more than the number of separators, so an empty text still gives
    // one piece and ",a,,b," with its four commas gives five. Skipping the empty ones leaves "a"
    // and "b".
    const Case cases[] = {
        {"", {""}, {}},
        {",", {"", ""}, {}},
        {"a", {"a"}, {"a"}},
        {"a,b", {"a", "b"}, {"a", "b"}},
        {",a,,b,", {"", "a", "", "b", ""}, {"a", "b"}},
        {"\xc3\xa9,\xe2\x82\xac", {"\xc3\xa9", "\xe2\x82\xac"}, {"\xc3\xa9", "\xe2\x82\xac"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_EQ(zuv::split(c.text, ','), c.all);
        EXPECT_EQ(zuv::splitSkippingEmpty(c.text, ','), c.notEmpty);
    }
}

TEST(StringHelpersExtension, LastComponentsExtensionLowerCased) {
    // Only the last dot of the last component counts, and it needs text on both sides: ".profile"
    // and "name." have no extension, and the dot in "folder.d/file" belongs to the folder. A path
    // that ends in a slash has none either.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"movie.MOV", "mov"},
        {"/a/b/clip.final.Mxf", "mxf"},
        {"folder.d/file", ""},
        {".profile", ""},
        {"name.", ""},
        {".", ""},
        {"..", ""},
        {"/a/b.c/", ""},
        {"caf\xc3\xa9.\xc3\x89X", "\xc3\x89x"},
    };
    for (const auto &[path, extension] : cases)
        EXPECT_EQ(zuv::lowercaseExtension(path), extension) << path;
}

} // namespace
