// The subtitle readers, the styled subtitle text and the two subtitler patches.
#include "composer-patches/tests/ZUVPatchRig.h"
#include "composer-patches/ZUVStyledSubtitleText.h"
#include "platform/text/ZUVTextEncoding.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "composer-patches/ZUVVideoSubtitlerPlugIns.h"
#include "composer-patches/videoSubTitleReaders.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace zuv;
using zuv::test::GLRig;
using zuv::test::imagePixels;
using zuv::test::PatchRig;
namespace subs = zuv::subtitles;

namespace {

// A parsed table that lives as long as the test. The callbacks are registered and the table
// initialised before parsing, and the destructor frees it, so pointers taken from the table must
// not outlive this object.
struct SSA {
    videoSubTitleArray table;
    explicit SSA(const std::string &text) {
        zuvSubtitleRegisterCoreCallbacks();
        videoSubTitle_initArray(&table);
        videoSubTitle_parseSAA(text.c_str(), &table);
    }
    ~SSA() { videoSubTitle_freeArray(&table); }
};

// The same life cycle for the Plus table, which has its own init, parse and free functions; the
// two kinds must not be mixed.
struct ASS {
    videoSubTitlePlusArray table;
    explicit ASS(const std::string &text) {
        zuvSubtitleRegisterCoreCallbacks();
        videoSubTitlePlus_initArray(&table);
        videoSubTitlePlus_parseSAA(text.c_str(), &table);
    }
    ~ASS() { videoSubTitlePlus_freeArray(&table); }
};

// Binary mode keeps bytes such as 0xE9 and line ends as given. The temporary stream closes at the
// end of the statement, so the file is complete before a patch opens it.
void writeFile(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

TEST(SubtitleFiles, ReadDialogueLinesWithTheirTimesStylesAndTexts) {
    // The script mixes cases and line ends on purpose: "style:" and "DIALOGUE:" must be recognised
    // like their usual spellings, while the "Comment:" line must not become an entry.
    SSA ssa("[V4 Styles]\nFormat: Name, Fontname, ...\n"
            "Style: Default,Arial,28.5,16777215,0,0,0,1,0,1,2,0,2,10,20,30,0,0\r\n"
            "style: Second,Times,20,255,0,0,0,0,0,1,2,0,2,0,0,0,0,0\n"
            "[Events]\nComment: 0,0:00:00.00,0:00:09.00,Default,,0,0,0,,not read\n"
            "Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,Hello, world\n"
            "DIALOGUE: Marked=0,0:00:04.00,0:00:05.00,second,,5,6,7,,Two\r\n");
    const videoSubTitleArray &t = ssa.table;
    ASSERT_EQ(t.m_count, 2u);
    ASSERT_EQ(t.m_style_count, 2u);
    EXPECT_EQ(t.m_current, subs::kNone);
    EXPECT_STREQ(t.m_style_array[0].m_name, "Default");
    EXPECT_STREQ(t.m_style_array[0].m_font_name, "Arial");
    EXPECT_DOUBLE_EQ(t.m_style_array[0].m_font_size, 28.5);
    EXPECT_EQ(t.m_style_array[0].m_primary_color, 16777215);
    EXPECT_EQ(t.m_style_array[0].m_margin_l, 10);
    EXPECT_EQ(t.m_style_array[0].m_encoding, 0);
    const videoSubTitleEntry &hello = t.m_array[0];
    EXPECT_EQ(hello.m_start_ms, 1000u);
    EXPECT_EQ(hello.m_end_ms, 3000u);
    // The text is everything after the ninth comma, so a comma inside it does not cut it.
    EXPECT_STREQ(hello.m_text, "Hello, world");
    // Entries refer to their style by address in the table's own array, so the pointer itself is
    // compared, not the style's contents.
    EXPECT_EQ(hello.m_style, &t.m_style_array[0]);
    // The entry holds the margins of its own line; the 10 of its style is not copied into it.
    EXPECT_EQ(hello.m_margin_l, 0);
    const videoSubTitleEntry &two = t.m_array[1];
    EXPECT_EQ(two.m_style, &t.m_style_array[1]); // names compare without case
    EXPECT_EQ(two.m_margin_v, 7);
    EXPECT_STREQ(two.m_text, "Two\r"); // a CR before the LF stays
}

TEST(SubtitleFiles, ReadTimesColoursAndNumbersSafely) {
    // The last field counts whole hundredths, whatever its length: ".5" is 5 of them, giving 1050,
    // and ".500" is 500, giving 6000. Separators need not be colons. 597 hours still fit in 32
    // unsigned bits, though not in signed ones; 1194 hours would be 4298400000 and stop at the
    // maximum, and negative times give 0.
    const std::pair<const char *, uint32_t> times[] = {
        {"0:00:01.5", 1050},           {"0:00:01.500", 6000},    {"0-00-01-50", 1500},
        {"1:02:03.04", 3723040},       {"0:00", 0},              {"", 0},
        {"597:00:00.00", 2149200000u}, {"1194:00:00.00", 0xFFFFFFFFu}, {"99999999999999999999:0:0.0", 0xFFFFFFFFu},
        {"-1:00:00.00", 0}};
    for (const auto &[text, ms] : times)
        EXPECT_EQ(subs::readTime(text), ms) << text;
    // Hex digits fill the value from the top: "&H00FF" supplies only the two high bytes and reads
    // as 0x00FF0000, not as 0xFF. Without the "&H" the number is decimal.
    const std::pair<const char *, uint32_t> colours[] = {
        {"&H00FFFFFF", 0x00FFFFFF}, {"&H80000000", 0x80000000}, {"255", 255},
        {"&h000000FF", 0xFF},       {"&H00FF", 0x00FF0000},     {"&H", 0}};
    for (const auto &[text, packed] : colours)
        EXPECT_EQ(subs::readColor(text), packed) << text;
    // Leading blanks are skipped and reading ends at the first character that is no digit. Too
    // large a number stops at the largest int, and text without digits gives 0.
    EXPECT_EQ(subs::readInteger(" -12x"), -12);
    EXPECT_EQ(subs::readInteger("99999999999"), 2147483647);
    EXPECT_EQ(subs::readInteger("abc"), 0);
    // Whole milliseconds, rounded down: 1000 / 60 gives 16. Above 1000 frames a second the result
    // is 0, the same as for a rate of 0, so callers dividing by it must handle 0.
    EXPECT_EQ(subs::millisecondsPerFrame(60), 16u);
    EXPECT_EQ(subs::millisecondsPerFrame(0), 0u);
    EXPECT_EQ(subs::millisecondsPerFrame(1001), 0u);
}

TEST(SubtitleFiles, CutLongLinesAndReadLongFieldsWhole) {
    const std::string long1500(1499, 'x');
    const std::string text = long1500 + "\nnext";
    // nextLine() moves this pointer on past what it returned, so successive calls walk through the
    // text, which has to stay alive meanwhile.
    const char *p = text.c_str();
    EXPECT_EQ(subs::nextLine(p).size(), 1024u);
    // The remainder of a long line comes back as a line of its own, and the line feed counts: 1499
    // + 1 - 1024 = 476.
    EXPECT_EQ(subs::nextLine(p).size(), 476u);
    EXPECT_EQ(subs::nextLine(p), "next");
    EXPECT_TRUE(subs::nextLine(p).empty());

    // a text beyond 256 bytes is read whole; one beyond the line's 1024 bytes is cut with its line
    const std::string words(900, 'w');
    SSA ssa("Style: A,F,20\nDialogue: 0,0:00:00.00,0:00:01.00,A,,0,0,0,," + words + "\n" +
            "Dialogue: 0,0:00:00.00,0:00:01.00,A,,0,0,0,," + words + words + "\n");
    ASSERT_EQ(ssa.table.m_count, 2u);
    EXPECT_EQ(std::string(ssa.table.m_array[0].m_text), words);
    const size_t head = std::string("Dialogue: 0,0:00:00.00,0:00:01.00,A,,0,0,0,,").size();
    // The fields before the text take 44 bytes, leaving 980 of the 1800 letters. The cut-off rest
    // is read as a separate line that starts with no known keyword, so the count above stays at 2.
    EXPECT_EQ(std::strlen(ssa.table.m_array[1].m_text), 1024 - head);
    // a short style line: the missing fields read empty
    EXPECT_EQ(ssa.table.m_style_array[0].m_margin_v, 0);
}

// Values are taken from fixed positions that assume one blank after the colon. "Style:Default"
// therefore loses its D, and "PlayResX:1920" loses its 1 and reads 920, while the spellings with a
// blank come out whole.
TEST(SubtitleFiles, NameStylesFromTheEighthByteAndFindThemByPrefix) {
    ASS ass("PlayResX:1920\nPlayResY: 1080\nStyle:Default,F,20\nStyle: Other,G,30\n"
            "Dialogue: 0,0:00:00.00,0:00:01.00,EFA,,0,0,0,,a\n"
            "Dialogue: 0,0:00:00.00,0:00:01.00,oth,,0,0,0,,b\n"
            "Dialogue: 0,0:00:00.00,0:00:01.00,,,0,0,0,,c\n");
    const videoSubTitlePlusArray &t = ass.table;
    EXPECT_EQ(t.m_play_res_x, 920u);
    EXPECT_EQ(t.m_play_res_y, 1080u);
    ASSERT_EQ(t.m_count, 3u);
    EXPECT_STREQ(t.m_style_array[0].m_name, "efault");
    // "EFA" matches "efault" as a prefix and without regard to case.
    EXPECT_EQ(t.m_array[0].m_style, &t.m_style_array[0]);
    EXPECT_EQ(t.m_array[1].m_style, &t.m_style_array[1]);
    EXPECT_EQ(t.m_array[2].m_style, &t.m_style_array[0]); // an empty name finds the first
    // The lookup itself reports a miss as null; putting the default style in its place is left to
    // the parser. The cast is needed because the function takes a table that is not const.
    EXPECT_EQ(videoSubTitlePlus_findStyle(const_cast<videoSubTitlePlusArray *>(&t), "Nope"), nullptr);
}

// File order decides, not the best match: "Alpha" finds "Alpha2" at index 1 although a style of
// exactly that name follows at index 2.
TEST(SubtitleFiles, FindTheFirstStyleInFileOrderOfThoseReadBefore) {
    const char *const dialogue = "Dialogue: 0,0:00:00.00,0:00:01.00,";
    std::string text = "Style: Zeta,F,20\nStyle: Alpha2,F,20\nStyle: Alpha,F,20\nStyle: alpha1,F,20\n";
    // "Be" appears twice: the first time no such style has been read, so it gets the default; the
    // second time it follows "Beta" and gets index 4.
    const struct {
        const char *name;
        int style; // its index, -1 for the default style
    } cases[] = {{"alpha", 1}, {"ALPHA1", 3}, {"Alpha", 1}, {"z", 0}, {"Alpha3", -1}, {"Be", -1}, {"Be", 4}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (i == 6) text += "Style: Beta,F,20\n"; // read after the line before it
        text += std::string(dialogue) + cases[i].name + ",,0,0,0,,x\n";
    }
    ASS ass(text);
    const videoSubTitlePlusArray &t = ass.table;
    ASSERT_EQ(t.m_count, std::size(cases));
    // The expected addresses come from the finished table, so entries read before "Beta" was added
    // must still point into the final style array.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const videoSubTitlePlusStyle *expected =
            cases[i].style < 0 ? t.m_default_style : &t.m_style_array[cases[i].style];
        EXPECT_EQ(t.m_array[i].m_style, expected) << i << ": " << cases[i].name;
    }
}

// The first line names a style that is only defined after it. Styles are resolved as each line is
// read, so it keeps the fallback even though "Default" exists by the end.
TEST(SubtitleFiles, GiveUnknownStylesTheDefaultStyle) {
    // a line before any style, and one naming a style that does not exist
    SSA ssa("Dialogue: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,first\n"
            "Style: Default,Arial,28,255,0,0,0,0,0,1,2,0,2,10,20,30,0,0\n"
            "Dialogue: 0,0:00:01.00,0:00:02.00,Missing,,0,0,0,,second\n");
    const videoSubTitleArray &t = ssa.table;
    ASSERT_EQ(t.m_count, 2u);
    // The fallback is not counted among the styles of the file.
    EXPECT_EQ(t.m_style_count, 1u);
    const videoSubTitleStyle *fallback = t.m_array[0].m_style;
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(t.m_array[1].m_style, fallback); // one default per table
    EXPECT_STREQ(fallback->m_font_name, subs::kDefaultStyleFont);
    EXPECT_DOUBLE_EQ(fallback->m_font_size, 20);
    EXPECT_EQ(fallback->m_primary_color, 0x00FFFFFF);
    EXPECT_EQ(fallback->m_margin_l + fallback->m_margin_r + fallback->m_margin_v, 0);
}

// A dialogue without any comma ends the whole parse: the entry before it is kept, and the
// well-formed line after it is not read.
TEST(SubtitleFiles, StopAtADialogueWithoutCommaAndLeaveFilesWithoutDialogueEmpty) {
    SSA stopped("Style: A,F,20\nDialogue: 0,0:00:00.00,0:00:01.00,A,,0,0,0,,one\nDialogue: no comma\n"
                "Dialogue: 0,0:00:02.00,0:00:03.00,A,,0,0,0,,never\n");
    EXPECT_EQ(stopped.table.m_count, 1u);
    for (const char *text : {"", "Style: A,F,20\n[Events]\n"}) {
        SSA empty(text);
        EXPECT_EQ(empty.table.m_count, 0u);
        // Without a dialogue line the table ends up without its styles too, although one was
        // given.
        EXPECT_EQ(empty.table.m_style_count, 0u);
        EXPECT_EQ(videoSubTitle_findEntryByTime(&empty.table, 0, true), -1);
        // The second free comes from the destructor of SSA at the end of each round.
        videoSubTitle_freeArray(&empty.table); // freeing twice is harmless
    }
    zuv::test::TempFolder folder;
    videoSubTitleArray table;
    videoSubTitle_initArray(&table);
    // A failed read returns a nonzero code and leaves the initialised table empty, so it can still
    // be queried.
    EXPECT_EQ(videoSubTitle_readFromFile(folder.file("missing.ssa").c_str(), &table, 60), 12);
    EXPECT_EQ(table.m_count, 0u);
}

// The first two entries overlap from 1500 to 2000 ms, which is what makes the starting point of
// the search visible.
TEST(SubtitleFiles, LookUpEntriesByTimeAndFrame) {
    SSA ssa("Style: A,F,20\n"
            "Dialogue: 0,0:00:01.00,0:00:02.00,A,,0,0,0,,one\n"
            "Dialogue: 0,0:00:01.50,0:00:04.00,A,,0,0,0,,overlapping\n"
            "Dialogue: 0,0:00:05.00,0:00:06.00,A,,0,0,0,,three\n");
    videoSubTitleArray &t = ssa.table;
    EXPECT_EQ(videoSubTitle_findEntryByTime(&t, 1000, true), 0);
    // Both ends belong to an entry: 2000 is still the first one, and from 2001 on only the
    // overlapping second entry holds the time.
    EXPECT_EQ(videoSubTitle_findEntryByTime(&t, 2000, true), 0);
    EXPECT_EQ(videoSubTitle_findEntryByTime(&t, 2001, true), 1);
    EXPECT_EQ(videoSubTitle_findEntryByTime(&t, 6000, true), 2);
    EXPECT_EQ(videoSubTitle_findEntryByTime(&t, 6001, true), -1);
    EXPECT_EQ(videoSubTitle_findEntryByTime(&t, 4500, true), -1);
    // from the hint on while the time lies at or after its start
    t.m_current = 1;
    // 1600 lies in both entries. With the flag set the search starts at m_current and finds 1;
    // without it the search starts at the front and finds 0. A time of 1200 lies before the hinted
    // entry's start, so the front is searched again.
    EXPECT_EQ(videoSubTitle_findEntryByTime(&t, 1600, true), 1);
    EXPECT_EQ(videoSubTitle_findEntryByTime(&t, 1600, false), 0);
    EXPECT_EQ(videoSubTitle_findEntryByTime(&t, 1200, true), 0);

    // frames at 60 per second (16 ms); a frame rate of 0 gives frame 0 everywhere
    videoSubTitle_calcFrames(&t, 60);
    // 1000 / 16 = 62.5 is rounded down to 62, and 2000 / 16 gives exactly 125.
    EXPECT_EQ(t.m_array[0].m_start_frame, 62u);
    EXPECT_EQ(t.m_array[0].m_end_frame, 125u);
    // Clears the hint set by hand above, so that the frame lookups begin as on a fresh table.
    t.m_current = subs::kNone;
    t.m_next = 0;
    EXPECT_FALSE(videoSubTitle_processFrame(&t, 10));
    EXPECT_TRUE(videoSubTitle_processFrame(&t, 62));
    EXPECT_EQ(t.m_current, 0u);
    EXPECT_EQ(t.m_next, 1u);
    // The end frame is inclusive, like the end time.
    EXPECT_TRUE(videoSubTitle_processFrame(&t, 125));
    EXPECT_TRUE(videoSubTitle_processFrame(&t, 126)); // the next entry holds it
    EXPECT_EQ(t.m_current, 1u);
    videoSubTitle_calcFrames(&t, 0);
    EXPECT_EQ(t.m_array[2].m_end_frame, 0u);
}

// ---- styled text ----------------------------------------------------------------------------

TEST(StyledSubtitleText, SplitsTagsIntoRuns) {
    // One info serves several calls: each decode starts its run count afresh, as the counts below
    // show.
    StyledTextInfo info;
    EXPECT_EQ(decodeStyledString(u"{\\b1}Hello{\\b0} world", info), u"Hello world");
    ASSERT_EQ(info.count, 1);
    EXPECT_EQ(info.runs[0].kind, kStyledTextBold);
    EXPECT_EQ(info.runs[0].start, 0);
    // Runs count characters of the decoded text, without tags, and the end is exclusive: "Hello"
    // is 0 to 5.
    EXPECT_EQ(info.runs[0].end, 5);

    EXPECT_EQ(decodeStyledString(u"{\\c&H0000FF&}Red", info), u"Red");
    ASSERT_EQ(info.count, 1);
    EXPECT_EQ(info.runs[0].kind, kStyledTextColour);
    EXPECT_EQ(info.runs[0].colour, 0x0000FF);
    EXPECT_EQ(info.runs[0].start, 0);
    // An end of 0 marks a run that was never closed, not an empty one.
    EXPECT_EQ(info.runs[0].end, 0);

    // Braces without a backslash are ordinary text and stay. An unknown tag is removed but opens
    // no run.
    EXPECT_EQ(decodeStyledString(u"{x} a {\\q9}b", info), u"{x} a b");
    EXPECT_EQ(info.count, 0);

    // a second italic-on opens a second run; the off tag closes only it
    EXPECT_EQ(decodeStyledString(u"{\\i1}A{\\i1}B{\\i0}C{\\i0}", info), u"ABC");
    ASSERT_EQ(info.count, 2);
    // The first run stays open even after the second off tag, which has nothing left to close.
    EXPECT_EQ(info.runs[0].end, 0);
    EXPECT_EQ(info.runs[1].start, 1);
    EXPECT_EQ(info.runs[1].end, 2);
    // one effective tag per brace pair
    EXPECT_EQ(decodeStyledString(u"{\\b1\\i1}x", info), u"x");
    ASSERT_EQ(info.count, 1);
    EXPECT_EQ(info.runs[0].kind, kStyledTextBold);
}

// Decoding stops at a tag that does not finish and keeps the text before it. A lone brace is no
// tag yet and stays as text.
TEST(StyledSubtitleText, StopsAtBrokenTagsAndKeepsAHundredRuns) {
    StyledTextInfo info;
    const std::pair<std::u16string, std::u16string> broken[] = {
        {u"ab{\\b1 no end", u"ab"}, {u"ab{\\", u"ab"}, {u"ab{\\b", u"ab"}, {u"ab{\\c&H00", u"ab"},
        {u"ab{\\c&H0000FF&}", u"ab"}, {u"{", u"{"}, {u"", u""}};
    for (const auto &[text, decoded] : broken)
        EXPECT_EQ(decodeStyledString(text, info), decoded) << std::string(text.begin(), text.end());
    std::u16string many;
    for (int i = 0; i < 150; ++i)
        many += u"{\\u1}x";
    many += u"{\\u0}";
    // Only the runs are limited; the text beyond the hundredth tag is still decoded in full.
    EXPECT_EQ(decodeStyledString(many, info).size(), 150u);
    EXPECT_EQ(info.count, kStyledTextMaximumRuns);
    EXPECT_EQ(info.runs[99].start, 99);
    EXPECT_EQ(info.runs[99].end, 0); // the off tag found no open run that was kept
}

// ---- the patches ----------------------------------------------------------------------------

TEST(VideoSubtitler, OutputsTheLineAndItsStyleAtTheMovieTime) {
    zuv::test::TempFolder folder;
    writeFile(folder.file("a.ssa"), "Style: Default,DejaVu Sans,28.7,255,0,0,0,0,0,1,2,0,2,10,20,30,0,0\n"
                                    "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,One\\nTwo\\N\n"
                                    "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,Caf\xe9\n");
    PatchRig rig("ZUVVideoSubtitlerPlugIn", {},
                 {{"inputSubtitleFile", Value(folder.file("a.ssa"))}, {"inputMovieTime", Value(1.5)}});
    // A backslash with a small n becomes a line break, while the one with a capital N passes
    // through unchanged. The first argument is the patch time, which is separate from the movie
    // time that selects the line.
    EXPECT_EQ(rig.at(0, "outputSubtitle"), Value("One\nTwo\\N"));
    EXPECT_EQ(rig.renderer->valueForOutputKey("outputFontName"), Value("DejaVu Sans"));
    // The size output is a whole number, so 28.7 is cut to 28, not rounded to 29.
    EXPECT_EQ(rig.renderer->valueForOutputKey("outputFontSize"), Value(int64_t(28)));
    const Value colour = rig.renderer->valueForOutputKey("outputFontColor");
    ASSERT_TRUE(colour.dictionary());
    // Red sits in the lowest byte of the packed colour, so 255 is pure red.
    EXPECT_EQ(colour.dictionary()->at("red"), Value(1.0));
    EXPECT_EQ(colour.dictionary()->at("blue"), Value(0.0));

    // the second entry of the same style leaves the font outputs alone
    auto &patch = rig.plugIn<ZUVVideoSubtitlerPlugIn>();
    // Planted so that any later write to the font output would show: the marker survives only if
    // the patch skips the unchanged style.
    patch.setValueForOutputKey(Value("marker"), "outputFontName");
    const auto encodings = zuv::text::availableStringEncodings();
    // The index is looked up by name because the order and number of converters depend on the ICU
    // library in use.
    const auto latin1 = std::find_if(encodings.begin(), encodings.end(),
                                     [](const auto &e) { return e.converter == "ISO-8859-1"; });
    ASSERT_NE(latin1, encodings.end());
    EXPECT_EQ(ZUVVideoSubtitlerPlugIn::stringEncodingForIndex(latin1 - encodings.begin()), "ISO-8859-1");
    rig.set("inputStringEncoding", Value(int64_t(latin1 - encodings.begin())));
    rig.set("inputMovieTime", Value(3.0));
    // The single byte 0xE9 is an accented e in ISO-8859-1 and arrives as the two UTF-8 bytes C3
    // A9. A movie time of 3.0 is exactly the start of the entry, which counts as inside.
    EXPECT_EQ(rig.at(1, "outputSubtitle"), Value("Caf\xc3\xa9"));
    EXPECT_EQ(rig.renderer->valueForOutputKey("outputFontName"), Value("marker"));
    // a gap empties the string; a time before 0 finds nothing
    rig.set("inputMovieTime", Value(2.5));
    EXPECT_EQ(rig.at(2, "outputSubtitle"), Value(""));
    rig.set("inputMovieTime", Value(1.0));
    // The movie time has moved backwards here, so an earlier line must be found again.
    EXPECT_EQ(rig.at(3, "outputSubtitle"), Value("One\nTwo\\N"));
    rig.set("inputMovieTime", Value(-0.001));
    EXPECT_EQ(rig.at(4, "outputSubtitle"), Value(""));
    // the menu lists ICU's converters
    const auto attributes = ZUVVideoSubtitlerPlugIn::plugInClass().attributesForPropertyPortWithKey("inputStringEncoding");
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->at(QCPortAttributeMenuItemsKey).array()->size(), encodings.size());
}

namespace {

// A script of 640 x 480 with margins of 10 and bold off. The scaling test relies on the size and
// the margin, and the bold test needs a regular weight for its tags to stand out.
const char *const kScript = "[Script Info]\nPlayResX: 640\nPlayResY: 480\n"
                            "Style: Default,DejaVu Sans,40,&H00FFFFFF,&H0,&H0,&H0,0,0,0,0,100,100,0,0,1,0,0,2,"
                            "10,10,10,0\n";

} // namespace

TEST(VideoSubtitlerPlus, ScalesFromTheScriptToTheOutputResolution) {
    zuv::test::TempFolder folder;
    writeFile(folder.file("a.ass"),
              std::string(kScript) + "Dialogue: 0,0:00:00.00,0:00:02.00,Default,,0,0,0,,Hello\n");
    GLRig gl;
    ASSERT_TRUE(gl.gl);
    // Held for the whole test, since both rendering and reading the pixels back use the context.
    GLContext::Lock lock(*gl.gl);
    PatchRig rig("ZUVVideoSubtitlerPlusPlugIn", {},
                 {{"inputSubtitleFile", Value(folder.file("a.ass"))},
                  {"inputResolutionX", Value(int64_t(1920))},
                  {"inputResolutionY", Value(int64_t(1080))},
                  {"inputMovieTime", Value(1.0)}},
                 gl.gl);
    ASSERT_TRUE(rig.renderer->renderAtTime(0, Value()));
    const auto &patch = rig.plugIn<ZUVVideoSubtitlerPlusPlugIn>();
    // 1920 / 640 = 3 across and 1080 / 480 = 2.25 down; the uniform scale is the smaller of the
    // two.
    EXPECT_FLOAT_EQ(patch.scaleH(), 3);
    EXPECT_FLOAT_EQ(patch.scaleV(), 2.25);
    EXPECT_FLOAT_EQ(patch.uniScale(), 2.25);
    QCImage::Ptr image = rig.renderer->imageForOutputKey("outputImage");
    ASSERT_TRUE(image);
    EXPECT_EQ(std::pair(image->pixelsWide(), image->pixelsHigh()), std::pair(1920, 1080));
    // the text sits 10 x 2.25 pixels above the bottom edge
    const std::vector<uint8_t> pixels = imagePixels(image, *gl.gl);
    // Rows run from the top, so the last row with a clearly opaque pixel is the lowest one of the
    // text.
    int lowest = -1;
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x)
            if (pixels[(size_t(y) * 1920 + size_t(x)) * 4 + 3] > 128) lowest = y;
    // The margin of 22.5 pixels sets the lower limit. The further 30 leave room between the
    // letters and the bottom of their line, as "Hello" has no descenders.
    EXPECT_GT(lowest, 1080 - 23 - 30);
    EXPECT_LT(lowest, 1080 - 22);

    // a file without PlayResY draws nothing
    writeFile(folder.file("b.ass"), "PlayResX: 640\nStyle: Default,DejaVu Sans,40\n"
                                    "Dialogue: 0,0:00:00.00,0:00:02.00,Default,,0,0,0,,Hello\n");
    rig.set("inputSubtitleFile", Value(folder.file("b.ass")));
    rig.set("inputMovieTime", Value(1.5));
    ASSERT_TRUE(rig.renderer->renderAtTime(1, Value()));
    // The line was found, so the missing image comes from the missing script height and not from a
    // failed lookup.
    EXPECT_TRUE(rig.plugIn<ZUVVideoSubtitlerPlusPlugIn>().string());
    EXPECT_FALSE(rig.renderer->imageForOutputKey("outputImage"));
}

// Four lines differ only in how far bold reaches: left open, closed at the end, closed one letter
// early, and not used. Comparing whole images avoids any assumption about the font's glyphs.
TEST(VideoSubtitlerPlus, AnOpenBoldRunReachesTheEndOfTheText) {
    zuv::test::TempFolder folder;
    writeFile(folder.file("a.ass"), std::string(kScript) +
                                        "Dialogue: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,{\\b1}Hello\n"
                                        "Dialogue: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,{\\b1}Hello{\\b0}\n"
                                        "Dialogue: 0,0:00:04.00,0:00:05.00,Default,,0,0,0,,{\\b1}Hell{\\b0}o\n"
                                        "Dialogue: 0,0:00:06.00,0:00:07.00,Default,,0,0,0,,Hello\n");
    GLRig gl;
    ASSERT_TRUE(gl.gl);
    GLContext::Lock lock(*gl.gl);
    PatchRig rig("ZUVVideoSubtitlerPlusPlugIn", {}, {{"inputSubtitleFile", Value(folder.file("a.ass"))}},
                 gl.gl);
    std::vector<std::vector<uint8_t>> images;
    // Each time lies in the middle of one dialogue line, so every round draws a different entry.
    for (double time : {0.5, 2.5, 4.5, 6.5}) {
        rig.set("inputMovieTime", Value(time));
        ASSERT_TRUE(rig.renderer->renderAtTime(time, Value()));
        images.push_back(imagePixels(rig.renderer->imageForOutputKey("outputImage"), *gl.gl));
        // Without this check two empty images would compare equal and the test would pass without
        // any drawing.
        ASSERT_EQ(images.back().size(), size_t(640) * 480 * 4);
    }
    EXPECT_EQ(images[0], images[1]); // unclosed: bold up to and with the last character
    EXPECT_NE(images[0], images[2]); // the last character in the style's weight differs
    // Shows that bold changes the pixels at all; otherwise the equality of the first two images
    // would prove little.
    EXPECT_NE(images[2], images[3]);
}
