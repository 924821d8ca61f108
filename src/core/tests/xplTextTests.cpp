// Text helpers and text tables, in memory and backed by files.
#include "platform/testsupport/ZUVTestSupport.h"
#include "core/xpl/xplText.h"
#include "core/xpl/xplTextTable.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

using namespace std::string_literals;

TEST(xplText, CaseFoldedComparison) {
    EXPECT_LT(xplText_strnicmp("abc", "ABD", 3), 0);
    EXPECT_EQ(xplText_strnicmp("abc", "ABD", 2), 0);
    // The shorter text ends first, and its terminator sorts below any character, so a prefix is
    // less than the longer text.
    EXPECT_LT(xplText_strnicmp("ab", "abc", 5), 0);
    EXPECT_GT(xplText_strnicmp("abc", "ab", 5), 0);
    EXPECT_EQ(xplText_strnicmp("Main", "MAIN", 10), 0);
    // As a signed char this byte would be -23 and sort below the letter a; as unsigned it is 233
    // against 97.
    EXPECT_GT(xplText_strnicmp("\xE9", "a", 1), 0); // compared as unsigned bytes
}

TEST(xplText, LinesAndWords) {
    EXPECT_EQ(xplText_countLines(""), 0);
    EXPECT_EQ(xplText_countLines("one"), 1);
    // Each line feed opens another line, even with nothing after it, so two feeds make three
    // lines. Only the empty text has none.
    EXPECT_EQ(xplText_countLines("one\ntwo\n"), 3);
    EXPECT_EQ(xplText_countWords(""), 0);
    EXPECT_EQ(xplText_countWords("  clip one\tand\ntwo  "), 4);

    const char *text = "first\r\nsecond";
    char line[32];
    // The call passes no buffer size, so line must have room for the longest line and its
    // terminator.
    const char *next = xplText_getNextLine(text, line);
    EXPECT_STREQ(line, "first\r"); // the carriage return stays
    ASSERT_EQ(next, text + 7);
    next = xplText_getNextLine(next, line);
    EXPECT_STREQ(line, "second");
    // The last line still returns a non-null pointer, to the terminator. Null comes one call
    // later, together with an empty line, so a loop has to use the line whenever the result is not
    // null.
    ASSERT_EQ(next, text + std::strlen(text)); // no line feed: the end of the text
    EXPECT_EQ(xplText_getNextLine(next, line), nullptr);
    EXPECT_STREQ(line, "");

    // The third line holds only spaces and is skipped like the two empty ones.
    next = xplText_getNextNonEmptyLine("\n\n  \nkey=1\n", line);
    EXPECT_STREQ(line, "key=1");
    EXPECT_EQ(xplText_getNextNonEmptyLine(next, line), nullptr);
}

TEST(xplText, TrimmingAndCopying) {
    // The control byte 1 is skipped along with the space and the tab.
    EXPECT_STREQ(xplText_skipLeadingWhiteSpace(" \t\x01name"), "name");
    EXPECT_STREQ(xplText_skipLeadingWhiteSpace("   "), "");
    EXPECT_STREQ(xplText_skipChar("---x", '-'), "x");
    EXPECT_STREQ(xplText_skipChar("--", '-'), "");
    char value[] = "5 \r\n\t";
    EXPECT_STREQ(xplText_stripTrailingWhiteSpace(value), "5");
    char spaces[] = "  ";
    EXPECT_STREQ(xplText_stripTrailingWhiteSpace(spaces), "");
    char accented[] = "caf\xE9";
    EXPECT_STREQ(xplText_stripTrailingWhiteSpace(accented), "caf\xE9"); // bytes above 127 are text

    char buffer[6];
    // Filled with x first, so the next check can see that the copy pads the whole rest of the
    // buffer with zeros.
    std::memset(buffer, 'x', sizeof buffer);
    xplText_strncpy(buffer, "ab", sizeof buffer);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string("ab\0\0\0\0", 6));
    // Unlike the standard strncpy, a text that is too long is cut to leave room for the
    // terminator: 5 characters in 6 bytes.
    xplText_strncpy(buffer, "abcdefgh", sizeof buffer);
    EXPECT_STREQ(buffer, "abcde");
}

TEST(xplText, Numbers) {
    struct Case {
        int32_t value;
        const char *text;
    } cases[] = {{0, "0"}, {7, "7"}, {-42, "-42"}, {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"}};
    for (const auto &c : cases) {
        // The longest result, -2147483648, takes 11 characters and a terminator. That value also
        // has no positive counterpart in 32 bits, so a plain negation before the conversion would
        // overflow.
        char buffer[12];
        EXPECT_STREQ(xplText_intToString(c.value, buffer), c.text);
    }
    char word[] = "abcd";
    EXPECT_STREQ(xplText_reverse(word), "dcba");
}

TEST(xplText, SingleByteTextAndUTF8) {
    char out[16];
    // 0xE9 is split into its upper two bits and lower six: 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
    EXPECT_STREQ(xplText_encodeUTF8("caf\xE9", out), "caf\xC3\xA9");
    EXPECT_STREQ(xplText_decodeUTF8("\xC3\xA9", out), "\xE9");
    // These three bytes encode U+20AC, which does not fit in one byte; only the low byte 0xAC is
    // kept.
    EXPECT_STREQ(xplText_decodeUTF8("\xE2\x82\xAC", out), "\xAC");
    EXPECT_STREQ(xplText_decodeUTF8("", out), "");
    EXPECT_STREQ(xplText_decodeUTF8("ab\xE2\x82", out), "ab"); // cut short: decoding ends
    std::string all;
    // Starts at 1 because a zero byte would end the text.
    for (int b = 1; b < 256; ++b) all += char(b);
    // A single byte becomes at most two in UTF-8, hence twice the length plus the terminator. The
    // way back needs one byte for each character again.
    std::vector<char> utf8(all.size() * 2 + 1), back(all.size() + 1);
    xplText_encodeUTF8(all.c_str(), utf8.data());
    xplText_decodeUTF8(utf8.data(), back.data());
    EXPECT_EQ(std::string(back.data()), all);
}

TEST(xplText, BoyerMooreHorspoolSearch) {
    const std::string text = "abracadabra cut here";
    // Turns the returned pointer into an offset, with -1 for no match, so that failures print
    // readable numbers.
    auto find = [&](const std::string &pattern) {
        const char *at = xplText_strsearch(text.data(), intptr_t(text.size()), pattern.data(), intptr_t(pattern.size()));
        return at ? at - text.data() : -1;
    };
    // The pattern occurs at 0 and again at 7; the first match is the one returned.
    EXPECT_EQ(find("abra"), 0);
    EXPECT_EQ(find("cad"), 4);
    EXPECT_EQ(find("here"), intptr_t(text.size()) - 4); // at the very end
    EXPECT_EQ(find("e"), intptr_t(text.size()) - 3);
    EXPECT_EQ(find("abrx"), -1);
    EXPECT_EQ(find(text + "!"), -1); // longer than the text
    // An empty pattern matches nowhere, and a null text is answered with null instead of being
    // read.
    EXPECT_EQ(xplText_strsearch(text.data(), intptr_t(text.size()), "a", 0), nullptr);
    EXPECT_EQ(xplText_strsearch(nullptr, 4, "a", 1), nullptr);
    const char bytes[] = {'x', 0, 'y', 0, 'z'};
    // The zero at offset 1 is followed by y, so the match is at offset 3. Both lengths are passed
    // in, and a zero is a byte like any other.
    const char pattern[] = {0, 'z'};
    EXPECT_EQ(xplText_strsearch(bytes, 5, pattern, 2), bytes + 3); // no terminators needed
}

namespace {

uint32_t add(xplTextTable &t, const char *text) {
    // Lengths include the terminator, so "intro" is stored with a length of 6.
    return xplTextTable_appendEntry(&t, text, uint32_t(std::strlen(text) + 1));
}

// Builds the bytes of a table file: a header of five 32-bit fields (20 bytes), then all offsets,
// all lengths and the text. The slot count is taken from offsets, so lengths needs the same number
// of values for a well-formed file.
std::string tableFile(uint32_t magic, uint32_t version, const std::vector<int32_t> &offsets,
                      const std::vector<uint32_t> &lengths, int32_t last, const std::string &text) {
    std::string out;
    auto put = [&](uint32_t v) {
        // Writes the lowest byte first whatever the byte order of the host: 3 becomes 03 00 00 00.
        for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
    };
    put(magic);
    put(version);
    put(uint32_t(offsets.size()));
    put(uint32_t(last));
    put(uint32_t(text.size()));
    for (int32_t o : offsets) put(uint32_t(o));
    for (uint32_t l : lengths) put(l);
    return out + text;
}

} // namespace

TEST(xplTextTable, DuplicatesShareOneCopy) {
    xplTextTable t;
    ASSERT_EQ(xplTextTable_init(&t, 8), 1);
    EXPECT_EQ(add(t, "intro"), 0u);
    EXPECT_EQ(t.m_textsize, 6u);
    EXPECT_EQ(add(t, "outro"), 1u);
    EXPECT_EQ(add(t, "intro"), 2u);
    EXPECT_EQ(t.m_textsize, 12u); // the second "intro" shares the first
    EXPECT_EQ(t.m_offsets[2], t.m_offsets[0]);
    EXPECT_STREQ(xplTextTable_getEntry(&t, 2), "intro");
    EXPECT_EQ(xplTextTable_findEntry(&t, "outro", 6), 1u);
    EXPECT_EQ(xplTextTable_findEntry(&t, "missing", 8), XPL_TEXTTABLE_NO_ENTRY);
    // A stored entry that is only a prefix of the text searched for is no match.
    EXPECT_EQ(xplTextTable_findEntry(&t, "outro and more", 15), XPL_TEXTTABLE_NO_ENTRY);

    // A slot above the last index stays hidden until appending passes it.
    EXPECT_EQ(xplTextTable_setEntry(&t, 5, "late", 5), 5u);
    // The last index is still 2 here, so slot 5 is filled but cannot be read.
    EXPECT_EQ(xplTextTable_getEntry(&t, 5), nullptr);
    EXPECT_EQ(xplTextTable_setEntry(&t, 1, "other", 6), XPL_TEXTTABLE_NO_ENTRY); // in use
    EXPECT_EQ(xplTextTable_setEntry(&t, 8, "x", 2), XPL_TEXTTABLE_NO_ENTRY);     // beyond the slots
    EXPECT_EQ(xplTextTable_setEntry(&t, 3, "x", 0), XPL_TEXTTABLE_NO_ENTRY);
    // The refused calls above took no slot, so appending goes on at 3.
    EXPECT_EQ(add(t, "a"), 3u);
    EXPECT_EQ(add(t, "b"), 4u);
    EXPECT_EQ(xplTextTable_getEntry(&t, 5), nullptr); // still above the last index

    EXPECT_EQ(xplTextTable_getEntryCharCount(&t, 0), 5u);
    // Counts leave out the terminators and the hidden "late", while the shared "intro" counts once
    // for each entry that uses it.
    EXPECT_EQ(xplTextTable_getTotalCharCount(&t), 5u + 5 + 5 + 1 + 1);
    EXPECT_EQ(xplTextTable_getTotalWordCount(&t), 5u);

    // Compacting cuts the 8 slots to the 5 up to the last index, and the hidden slot 5 goes with
    // the rest.
    ASSERT_EQ(xplTextTable_compact(&t), 1);
    EXPECT_EQ(t.m_count, 5u);
    EXPECT_STREQ(xplTextTable_getEntry(&t, 4), "b");
    EXPECT_EQ(xplTextTable_getEntry(&t, 5), nullptr);
    xplTextTable_free(&t);
    EXPECT_EQ(t.m_count, 0u);
    EXPECT_EQ(t.m_textptr, nullptr);
}

TEST(xplTextTable, SavedTableLoadsBackUnchanged) {
    zuv::test::TempFolder folder;
    const std::string path = folder.file("titles.ttab");
    xplTextTable t;
    ASSERT_EQ(xplTextTable_init(&t, 4), 1);
    const char *entries[] = {"Evening News", "Weather", "Evening News", "Sport"};
    for (const char *e : entries) add(t, e);
    ASSERT_EQ(xplTextTable_saveToFile(&t, path.c_str()), 1);
    const std::string bytes = zuv::test::readFile(path);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(0, 4), "batt");
    // Header, then an offset and a length for each of the 4 slots, then the text. "Evening News"
    // is stored once, so the text is 13 + 8 + 6 = 27 bytes and the file has 79.
    EXPECT_EQ(bytes.size(), 20 + 8 * 4 + t.m_textsize);

    // With keep 0 the table has no lengths array after loading, yet entries must still be readable
    // and searchable.
    for (int keep : {1, 0}) {
        xplTextTable loaded;
        ASSERT_EQ(xplTextTable_loadFromFile(&loaded, path.c_str(), keep), 1);
        EXPECT_EQ(loaded.m_last, 3);
        for (uint32_t i = 0; i < 4; ++i) EXPECT_STREQ(xplTextTable_getEntry(&loaded, i), entries[i]) << i;
        EXPECT_EQ(loaded.m_lengths == nullptr, keep == 0);
        EXPECT_EQ(xplTextTable_findEntry(&loaded, "Sport", 6), 3u);
        xplTextTable_free(&loaded);
    }

    xplTextTable lazy;
    // Here entries are read from the file on demand into a single buffer, sized for "Evening News"
    // and its terminator. A returned pointer keeps its text only until the next entry is read, so
    // copy what must last.
    ASSERT_EQ(xplTextTable_loadFromFileVirtual(&lazy, path.c_str()), 1);
    EXPECT_EQ(lazy.m_textsize, 13u); // the longest entry
    const char *first = xplTextTable_getEntry(&lazy, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "Evening News");
    const char *second = xplTextTable_getEntry(&lazy, 1);
    EXPECT_EQ(second, first); // one buffer: the second read replaces the first
    EXPECT_STREQ(first, "Weather");
    EXPECT_EQ(xplTextTable_getTotalCharCount(&lazy), 12u + 7 + 12 + 5);
    // A table loaded this way can be neither saved nor compacted; both calls answer 0.
    EXPECT_EQ(xplTextTable_saveToFile(&lazy, folder.file("copy").c_str()), 0);
    EXPECT_EQ(xplTextTable_compact(&lazy), 0);
    xplTextTable_free(&lazy);
    xplTextTable_free(&t);
}

TEST(xplTextTable, DamagedFilesAreRefused) {
    zuv::test::TempFolder folder;
    // The s suffix keeps the zeros inside the text, giving 6 bytes; built from a plain literal the
    // string would end after "ab".
    const std::string good = "ab\0cd\0"s;
    struct Case {
        const char *what;
        std::string bytes;
        // Whether both loaders must accept the bytes. Offset plus length may not pass the 6 bytes
        // of text: 3 + 3 fits, 3 + 4 does not. A negative offset marks an empty slot and is
        // accepted. In "text cut short" the first 36 bytes are header and slots, so 40 leaves only
        // 4 bytes of text.
        bool loads;
    } cases[] = {
        {"good", tableFile(XPL_TEXTTABLE_MAGIC, 0x00010001, {0, 3, -1}, {3, 3, 0xFFFFFFFFu}, 1, good), true},
        {"old version", tableFile(XPL_TEXTTABLE_MAGIC, 0x00010000, {0}, {3}, 0, good), false},
        {"wrong magic", tableFile(0x74746163, 0x00010001, {0}, {3}, 0, good), false},
        {"offset past the text", tableFile(XPL_TEXTTABLE_MAGIC, 0x00010001, {0, 5}, {3, 3}, 1, good), false},
        {"length past the text", tableFile(XPL_TEXTTABLE_MAGIC, 0x00010001, {0, 3}, {3, 4}, 1, good), false},
        {"huge length", tableFile(XPL_TEXTTABLE_MAGIC, 0x00010001, {0}, {0xFFFFFFF0u}, 0, good), false},
        {"negative offset", tableFile(XPL_TEXTTABLE_MAGIC, 0x00010001, {-7}, {3}, 0, good), true /* empty slot */},
        {"text cut short", tableFile(XPL_TEXTTABLE_MAGIC, 0x00010001, {0, 3}, {3, 3}, 1, good).substr(0, 40), false},
        {"header only", tableFile(XPL_TEXTTABLE_MAGIC, 0x00010001, {}, {}, -1, "").substr(0, 12), false},
    };
    for (const auto &c : cases) {
        // The same name serves every case, so each write has to replace the former contents.
        const std::string path = folder.file("t.ttab");
        ASSERT_TRUE(zuv::test::writeFile(path, c.bytes));
        xplTextTable t, v;
        EXPECT_EQ(xplTextTable_loadFromFile(&t, path.c_str(), 1), c.loads ? 1 : 0) << c.what;
        EXPECT_EQ(xplTextTable_loadFromFileVirtual(&v, path.c_str()), c.loads ? 1 : 0) << c.what;
        if (c.loads) {
            // Goes over all slots, the empty ones included, so both ways of loading must agree on
            // what is missing as well as on the text.
            for (uint32_t i = 0; i < t.m_count; ++i) {
                const char *a = xplTextTable_getEntry(&t, i);
                // Copied into a string so that an empty slot can be compared and printed like a
                // text.
                std::string inMemory = a ? a : "(none)";
                const char *b = xplTextTable_getEntry(&v, i);
                EXPECT_EQ(inMemory, b ? b : "(none)") << c.what << " slot " << i;
            }
            xplTextTable_free(&t);
            xplTextTable_free(&v);
        } else {
            // A refused load must leave no array and no open file behind, since these tables are
            // not freed here.
            EXPECT_EQ(t.m_offsets, nullptr) << c.what;
            EXPECT_EQ(v.m_file, nullptr) << c.what;
        }
    }
    xplTextTable t;
    // A file that does not exist is answered with 0, like a damaged one.
    EXPECT_EQ(xplTextTable_loadFromFile(&t, folder.file("missing").c_str(), 1), 0);
}
