/*
 * Checks the helpers for C texts and platform strings: copying, encodings, splitting, unique
 * identifiers, and path and resource lookup. The helpers return an error code and hand their
 * result out through a pointer, so the tests pass the member of a small holder, which releases
 * whatever arrived when the scope ends. Expected texts are UTF-8, while the raw input is often
 * built with an explicit length because it contains zero bytes. Two tests change environment
 * variables and rely on EnvGuard to put them back.
 */
#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCSString.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A platform string released at the end of the scope.
struct StringHolder {
    // Passed by address as the output of a create call. It stays null when nothing was created,
    // and the destructor then releases null. A holder must not be copied, or the same string would
    // be released twice.
    ZUVStringRef ref = nullptr;
    ~StringHolder() { ZUVStringRelease(ref); }
    std::string text() const { return zuv::toStdString(ref); }
};

// A C text of the portable allocator released at the end of the scope.
struct TextHolder {
    char *text = nullptr;
    ~TextHolder() { zuvCSString_freeCString(text); }
};

// Restores an environment variable when the scope ends.
class EnvGuard {
  public:
    // Keeps the name as a pointer, so it has to outlive the guard, as the literals used here do.
    // The old value is copied, because setenv may invalidate what getenv returned.
    EnvGuard(const char *name, const std::string &value) : name_(name) {
        if (const char *old = std::getenv(name)) had_ = true, old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~EnvGuard() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

  private:
    const char *name_;
    // Tells a variable that was not set from one set to an empty text: the first is removed again,
    // the second is written back.
    bool had_ = false;
    std::string old_;
};

} // namespace

TEST(ZUVCSString, CopyNeedsRoomForTheTerminator) {
    char buffer[8] = "xxxxxxx";
    // "abcde" needs 6 bytes with its terminator. With room for 5 the copy is refused before
    // anything is written, so the old content survives and is not cut off.
    EXPECT_EQ(zuvCSString_copy(buffer, "abcde", 5), ZUVPLUGIN_BUFFER_TOO_SMALL_ERR);
    EXPECT_STREQ(buffer, "xxxxxxx");
    EXPECT_EQ(zuvCSString_copy(buffer, "abcde", 6), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(buffer, "abcde");
#ifdef NDEBUG
    EXPECT_EQ(zuvCSString_copy(nullptr, "a", 6), ZUVPLUGIN_PARAM_ERR);
#else
    // In builds without NDEBUG a null destination ends in an assertion that mentions dest, and in
    // the others it comes back as PARAM_ERR.
    EXPECT_DEATH(zuvCSString_copy(nullptr, "a", 6), "dest");
#endif

    TextHolder copy;
    ASSERT_EQ(zuvCSString_createCopy(&copy.text, "clip.mov"), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(copy.text, "clip.mov");
}

TEST(ZUVCSString, OSTypeToStringWritesMostSignificantFirst) {
    char buffer[5];
    // 'a' sits in the top byte, giving 0x61626364. The text must read "abcd" whatever the byte
    // order of the machine, which a plain copy of the integer would not ensure.
    const uint32_t code = uint32_t('a') << 24 | uint32_t('b') << 16 | uint32_t('c') << 8 | uint32_t('d');
    EXPECT_EQ(zuvCSString_OSTypeToString(code, buffer, 5), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(buffer, "abcd");
    // Four characters and the terminator need 5 bytes.
    EXPECT_EQ(zuvCSString_OSTypeToString(code, buffer, 4), ZUVPLUGIN_BUFFER_TOO_SMALL_ERR);
}

TEST(ZUVCSString, EncodingTables) {
    // Both tables are indexed by the value of the encoding. A new encoding needs an entry in each,
    // in the order of the enum, or the loop up to ZUVStringEncodingMax reads past their ends.
    const ZUVPlatformStringEncoding platform[] = {
        kZUVPlatformStringEncodingASCII,   kZUVPlatformStringEncodingUTF8,    kZUVPlatformStringEncodingUTF8,
        kZUVPlatformStringEncodingUTF16BE, kZUVPlatformStringEncodingUTF16LE, kZUVPlatformStringEncodingUTF32BE,
        kZUVPlatformStringEncodingUTF32LE, kZUVPlatformStringEncodingISOLatin1};
    // Terminator lengths in bytes, the width of one code unit: 2 for UTF-16, 4 for UTF-32 and 1
    // for the rest.
    const uint32_t terminator[] = {1, 1, 1, 2, 2, 4, 4, 1};
    for (ZUVStringEncoding e = 0; e < ZUVStringEncodingMax; ++e) {
        ZUVPlatformStringEncoding p = 0;
        uint32_t t = 0;
        EXPECT_EQ(zuvCSString_convertEncoding(e, &p), ZUVPLUGIN_NOERR);
        EXPECT_EQ(p, platform[e]) << e;
        EXPECT_EQ(zuvCSString_getNullTerminatorLength(e, &t), ZUVPLUGIN_NOERR);
        EXPECT_EQ(t, terminator[e]) << e;
    }
    ZUVPlatformStringEncoding p;
    EXPECT_EQ(zuvCSString_convertEncoding(ZUVStringEncodingMax, &p), ZUVPLUGIN_PARAM_ERR);
}

TEST(ZUVCSString, DetectEncodingByByteOrderMark) {
    // The UTF-32LE mark FF FE 00 00 begins with the UTF-16LE mark FF FE, so the longer one has to
    // be tried first. Otherwise the first row would be taken for UTF-16 text. Half of the UTF-8
    // mark counts as no mark.
    struct Case {
        std::vector<uint8_t> bytes;
        ZUVErr result;
        ZUVStringEncoding encoding;
        uint32_t mark;
    } cases[] = {
        {{0xFF, 0xFE, 0x00, 0x00, 0x41, 0x00, 0x00, 0x00}, ZUVPLUGIN_NOERR, ZUVStringEncodingUTF32LE, 4},
        {{0x00, 0x00, 0xFE, 0xFF, 0x00, 0x00, 0x00, 0x41}, ZUVPLUGIN_NOERR, ZUVStringEncodingUTF32BE, 4},
        {{0xFF, 0xFE, 0x41, 0x00}, ZUVPLUGIN_NOERR, ZUVStringEncodingUTF16LE, 2},
        {{0xFE, 0xFF, 0x00, 0x41}, ZUVPLUGIN_NOERR, ZUVStringEncodingUTF16BE, 2},
        {{0xEF, 0xBB, 0xBF, 0x41}, ZUVPLUGIN_NOERR, ZUVStringEncodingUTF8, 3},
        {{0xFF, 0xFE, 0x00}, ZUVPLUGIN_NOERR, ZUVStringEncodingUTF16LE, 2}, // too short for UTF-32
        {{0xEF, 0xBB}, ZUVPLUGIN_UNKNOWN_ERR, 0, 0},
        {{0x41, 0x42}, ZUVPLUGIN_UNKNOWN_ERR, 0, 0},
    };
    for (const auto &c : cases) {
        ZUVStringEncoding encoding = 99;
        uint32_t mark = 99;
        EXPECT_EQ(zuvCSString_detectEncoding(c.bytes.data(), uint32_t(c.bytes.size()), &encoding, &mark), c.result);
        // The outputs are compared only on success, so nothing is promised about them after a
        // failure.
        if (c.result == ZUVPLUGIN_NOERR) {
            EXPECT_EQ(encoding, c.encoding);
            EXPECT_EQ(mark, c.mark);
        }
    }
}

TEST(ZUVCSString, CreateStringFromEachEncoding) {
    struct Case {
        // Rows with zero bytes give their length explicitly, as a plain literal would end at the
        // first zero.
        std::string bytes;
        // -1 means up to the terminator, which is as wide as a code unit. In the first row the
        // single zeros inside "A" and "B" do not end the text, the zero pair does, and "C" is left
        // out. A positive length counts bytes: 4 cuts "playout" to "play".
        int32_t length;
        ZUVStringEncoding encoding;
        std::string expected;
    } cases[] = {
        {std::string("\0A\0B\0\0\0C", 8), -1, ZUVStringEncodingUTF16BE, "AB"},
        {std::string("A\0B\0\0\0", 6), -1, ZUVStringEncodingUTF16LE, "AB"},
        {std::string("\0\0\0A\0\0\0\0", 8), -1, ZUVStringEncodingUTF32BE, "A"},
        {std::string("\xE9\0\0\0\0\0\0\0", 8), -1, ZUVStringEncodingUTF32LE, "\xC3\xA9"},
        {"caf\xE9", -1, ZUVStringEncodingISOLatin1, "caf\xC3\xA9"},
        {"playout", 4, ZUVStringEncodingASCII, "play"},
        {"caf\xC3\xA9", -1, ZUVStringEncodingUTF8, "caf\xC3\xA9"},
        // The file-system form comes back precomposed.
        {"cafe\xCC\x81", -1, ZUVStringEncodingFileSystem, "caf\xC3\xA9"},
    };
    for (const auto &c : cases) {
        StringHolder s;
        ASSERT_EQ(zuvCSString_createCFStringWithEncoding(c.bytes.data(), c.length, &s.ref, c.encoding),
                  ZUVPLUGIN_NOERR)
            << c.expected;
        EXPECT_EQ(s.text(), c.expected);
    }
    // One holder serves both calls, since neither may set it. 0xE9 is not ASCII, and 0xC3 starts a
    // UTF-8 sequence that never continues. Unreadable input is reported as MEMALLOC_ERR here, so
    // that code does not always mean a lack of memory.
    StringHolder bad;
    EXPECT_EQ(zuvCSString_createCFStringWithEncoding("caf\xE9", -1, &bad.ref, ZUVStringEncodingASCII),
              ZUVPLUGIN_MEMALLOC_ERR);
    EXPECT_EQ(zuvCSString_createCFStringWithEncoding("\xC3", -1, &bad.ref, ZUVStringEncodingUTF8),
              ZUVPLUGIN_MEMALLOC_ERR);
    EXPECT_EQ(bad.ref, nullptr);
}

TEST(ZUVCSString, CStringFromStringCountsTheTerminator) {
    StringHolder s;
    s.ref = zuv::createString("AB");
    TextHolder utf16;
    uint32_t used = 0;
    ASSERT_EQ(zuvCSString_createCStringFromCFStringWithEncoding(s.ref, &utf16.text, ZUVStringEncodingUTF16BE, &used),
              ZUVPLUGIN_NOERR);
    // Two characters and a terminator of two bytes each make 6. In UTF-32 the same three units
    // take 12.
    EXPECT_EQ(used, 6u);
    EXPECT_EQ(std::string(utf16.text, 6), std::string("\0A\0B\0\0", 6));
    EXPECT_EQ(zuvCSString_getBytesUsed(s.ref, ZUVStringEncodingUTF32LE, &used), ZUVPLUGIN_NOERR);
    EXPECT_EQ(used, 12u);

    // Conversion stops at the first character the encoding cannot hold.
    StringHolder mixed;
    mixed.ref = zuv::createString("a\xC3\xA9z");
    TextHolder ascii;
    ASSERT_EQ(zuvCSString_createCStringFromCFStringWithEncoding(mixed.ref, &ascii.text, ZUVStringEncodingASCII, &used),
              ZUVPLUGIN_NOERR);
    EXPECT_STREQ(ascii.text, "a");
    // The "a" and its terminator. The call succeeds although the rest was dropped, so a caller
    // that needs the whole text cannot rely on the result code.
    EXPECT_EQ(used, 2u);

    StringHolder accent;
    accent.ref = zuv::createString("\xC3\xA9");
    TextHolder none;
    // When the very first character does not fit, nothing is left to return, and this is an error
    // instead of an empty text.
    EXPECT_EQ(zuvCSString_createCStringFromCFStringWithEncoding(accent.ref, &none.text, ZUVStringEncodingASCII, &used),
              ZUVPLUGIN_INVALID_CHARS_ERR);
    EXPECT_EQ(zuvCSString_getBytesUsed(accent.ref, ZUVStringEncodingASCII, &used), ZUVPLUGIN_UNKNOWN_ERR);

    StringHolder empty;
    empty.ref = zuv::createString("");
    // An empty string fails in the same way as one that cannot be converted, while getBytesUsed
    // answers the two cases with different codes.
    EXPECT_EQ(zuvCSString_createCStringFromCFStringWithEncoding(empty.ref, &none.text, ZUVStringEncodingUTF8, &used),
              ZUVPLUGIN_INVALID_CHARS_ERR);
    EXPECT_EQ(none.text, nullptr);
    EXPECT_EQ(zuvCSString_getBytesUsed(empty.ref, ZUVStringEncodingUTF8, &used), ZUVPLUGIN_PARAM_ERR);

    TextHolder fs;
    ASSERT_EQ(zuvCSString_createCStringFromCFStringWithEncoding(accent.ref, &fs.text, ZUVStringEncodingFileSystem,
                                                                &used),
              ZUVPLUGIN_NOERR);
    EXPECT_STREQ(fs.text, "\xC3\xA9");
    // The precomposed character takes two bytes in UTF-8, and the terminator one.
    EXPECT_EQ(used, 3u);
}

TEST(ZUVCSString, ConvertCStringBetweenEncodings) {
    TextHolder out;
    uint32_t used = 0;
    ASSERT_EQ(zuvCSString_convertCString("caf\xE9", -1, ZUVStringEncodingISOLatin1, &out.text, ZUVStringEncodingUTF16LE,
                                         &used),
              ZUVPLUGIN_NOERR);
    // Four characters and the terminator, two bytes each. The Latin-1 byte 0xE9 becomes the unit
    // E9 00, low byte first.
    EXPECT_EQ(used, 10u);
    EXPECT_EQ(std::string(out.text, 10), std::string("c\0a\0f\0\xE9\0\0\0", 10));
    TextHolder bad;
    // The valid encodings are 0 to 7, as in the tables above, so 8 is the first one refused.
    EXPECT_EQ(zuvCSString_convertCString("x", -1, 8, &bad.text, ZUVStringEncodingUTF8, &used), ZUVPLUGIN_PARAM_ERR);
}

TEST(ZUVCSString, SeparateKeepsEmptyPieces) {
    StringHolder s;
    s.ref = zuv::createString("a,b,,c,");
    ZUVStringArrayRef array = nullptr;
    ASSERT_EQ(zuvCSString_separateCFString(s.ref, ",", &array), ZUVPLUGIN_NOERR);
    std::vector<std::string> pieces;
    // The pieces are copied into std::string before the array that holds them is released.
    for (size_t i = 0; i < ZUVStringArrayGetCount(array); ++i)
        pieces.push_back(zuv::toStdString(ZUVStringArrayGetStringAtIndex(array, i)));
    ZUVStringArrayRelease(array);
    // Five pieces for four commas: the neighbouring commas enclose an empty one, and the last
    // comma is followed by another. Joining the pieces with commas gives the input back.
    EXPECT_EQ(pieces, (std::vector<std::string>{"a", "b", "", "c", ""}));
    // A separator that is not ASCII is refused.
    EXPECT_EQ(zuvCSString_separateCFString(s.ref, "\xC3\xA9", &array), ZUVPLUGIN_MEMALLOC_ERR);
}

TEST(ZUVCSString, UIDTexts) {
    StringHolder a, b;
    ASSERT_EQ(zuvCSString_createUIDCFString(&a.ref), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSString_createUIDCFString(&b.ref), ZUVPLUGIN_NOERR);
    EXPECT_NE(a.text(), b.text());
    const std::string text = a.text();
    // 32 hexadecimal digits and 4 hyphens, in groups of 8, 4, 4, 4 and 12. That puts the hyphens
    // at 8, 13, 18 and 23.
    ASSERT_EQ(text.size(), 36u);
    for (size_t i = 0; i < text.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) EXPECT_EQ(text[i], '-');
        else EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(text[i]))) << text;
    }
    char buffer[37];
    // The text needs 37 bytes with its terminator.
    EXPECT_EQ(zuvCSString_createUIDCString(buffer, 36), ZUVPLUGIN_BUFFER_TOO_SMALL_ERR);
    ASSERT_EQ(zuvCSString_createUIDCString(buffer, 37), ZUVPLUGIN_NOERR);
    EXPECT_EQ(std::string(buffer).size(), 36u);
}

TEST(ZUVCSString, LastPathComponent) {
    struct Case {
        // Trailing slashes are ignored, so "a//b//" gives "b". A path of slashes alone gives "/",
        // and an empty path gives an empty text and no error.
        const char *path, *last;
    } cases[] = {{"/Volumes/Media/clip.mov", "clip.mov"}, {"/Volumes/Media/", "Media"}, {"/", "/"},
                 {"clip.mov", "clip.mov"}, {"a//b//", "b"}, {"", ""}};
    for (const auto &c : cases) {
        StringHolder path, last;
        path.ref = zuv::createString(c.path);
        ASSERT_EQ(zuvCSString_getCFStringLastPathComponent(path.ref, &last.ref), ZUVPLUGIN_NOERR);
        EXPECT_EQ(last.text(), c.last) << c.path;
    }
}

TEST(ZUVCSString, ExpandTildeUsesTheHomeFolder) {
    zuv::test::TempFolder home;
    // Declared after the folder and so destroyed before it: HOME is put back while the temporary
    // folder still exists.
    EnvGuard guard("HOME", home.path());
    struct Case {
        // The tilde is replaced by the home folder as plain text, and only at the very start.
        // "~bob" therefore becomes the home path with "bob" attached, without a slash and without
        // looking up a user.
        std::string in, out;
    } cases[] = {{"~/Movies", home.path() + "/Movies"}, {"~", home.path()}, {"~bob", home.path() + "bob"},
                 {"/tmp/~x", "/tmp/~x"}, {"", ""}};
    for (const auto &c : cases) {
        TextHolder out;
        ASSERT_EQ(zuvCSString_createStringByExpandingTilde(c.in.c_str(), &out.text), ZUVPLUGIN_NOERR);
        EXPECT_EQ(std::string(out.text), c.out) << c.in;
    }
}

TEST(ZUVCSString, BundleResourcePath) {
    zuv::test::TempFolder dir;
    const std::string bundle = dir.file("Program.bundle");
    ASSERT_TRUE(zuv::test::writeFile(bundle + "/Contents/Resources/slate.png", "png"));
    EnvGuard guard("ZUV_MAIN_BUNDLE", bundle);
    // The main bundle is fixed once per process; this test runs in a process of its own under CTest.
    if (zuv::Bundle::main()->path() != bundle) GTEST_SKIP() << "main bundle was fixed before this test";
    StringHolder name, type, jpg, path, missing;
    name.ref = zuv::createString("slate");
    type.ref = zuv::createString("png");
    ASSERT_EQ(zuvCSString_createBundleResourcePath(name.ref, type.ref, &path.ref), ZUVPLUGIN_NOERR);
    EXPECT_EQ(path.text(), bundle + "/Contents/Resources/slate.png");
    jpg.ref = zuv::createString("jpg");
    // A name that exists with another type is not enough: slate.png is there, slate.jpg is not,
    // and the output stays null.
    EXPECT_EQ(zuvCSString_createBundleResourcePath(name.ref, jpg.ref, &missing.ref),
              ZUVPLUGIN_RESOURCE_NOT_FOUND_ERR);
    EXPECT_EQ(missing.ref, nullptr);
}
