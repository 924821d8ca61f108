#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVBundle.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVStringsFile.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace zuv;

TEST(Folders, LibraryPathsMapUnderTheRoots) {
    test::TempRoots roots;
    const std::string home = folders::homeFolder();
    struct Case {
        std::string in, out;
    } cases[] = {
        {"~/Library/Logs/Quorvane/x.log", roots.userRoot() + "/Logs/Quorvane/x.log"},
        {home + "/Library/Preferences", roots.userRoot() + "/Preferences"},
        {"/Library/Application Support/Quorvane/Plugins/", roots.systemRoot() + "/Application Support/Quorvane/Plugins/"},
        {"/Library", roots.systemRoot()},
        {"/tmp/Library/x", "/tmp/Library/x"},
        {"/LibraryX/y", "/LibraryX/y"},
    };
    for (const auto &c : cases) EXPECT_EQ(folders::mapLibraryPath(c.in), c.out) << c.in;
}

TEST(Folders, TildePathsExpandToTheHomeFolderAndLibraryUnderTheRoot) {
    test::TempRoots roots;
    const std::string home = folders::homeFolder();
    struct Case {
        std::string in, out;
    } cases[] = {
        {"~/Documents/Poster Frames", home + "/Documents/Poster Frames"},
        {"~", home},
        {"~/Library/Logs", roots.userRoot() + "/Logs"},
        {"~user/x", "~user/x"},
        {"/tmp/~/x", "/tmp/~/x"},
    };
    for (const auto &c : cases) EXPECT_EQ(folders::expandTildeInPath(c.in), c.out) << c.in;
}

TEST(StringsFile, ParsesQuotedPairsCommentsAndEscapes) {
    auto t = parseStringsText("/* header */\n\"A\" = \"one\";\n// line\n\"B\"=\"t\\\"w\\no\";\nC = \"\\U00e9\";\n");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->at("A"), "one");
    EXPECT_EQ(t->at("B"), "t\"w\no");
    EXPECT_EQ(t->at("C"), "\xC3\xA9");
}

TEST(StringsFile, ReadsUtf16WithByteOrderMark) {
    std::string utf8 = "\"K\" = \"V\";";
    std::string le = "\xFF\xFE";
    for (char c : utf8) le += c, le += '\0';
    auto t = parseStringsText(le);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->at("K"), "V");
}

TEST(StringsFile, RejectsMalformedText) {
    for (const char *bad : {"\"A\" = \"one\"", "\"A\" = ;", "\"A = \"b\";", "/* open"})
        EXPECT_FALSE(parseStringsText(bad)) << bad;
}

TEST(Bundle, LocalizedStringFallsBackToDefaultAndPrefersLanguageFolder) {
    test::TempFolder dir;
    std::string root = dir.file("Test.bundle");
    ASSERT_TRUE(test::writeFile(root + "/Contents/Resources/en.lproj/Table.strings", "\"k\" = \"english\";"));
    ASSERT_TRUE(test::writeFile(root + "/Contents/Resources/Table.strings", "\"k\" = \"plain\"; \"p\" = \"only\";"));
    setenv("LANGUAGE", "", 1);
    setenv("LANG", "C", 1);
    auto b = Bundle::open(root);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->resourcePath(), root + "/Contents/Resources");
    EXPECT_EQ(b->localizedString("k", "d", "Table"), "english");
    EXPECT_EQ(b->localizedString("missing", "d", "Table"), "d");
    EXPECT_EQ(b->localizedString("k", "d", "NoSuchTable"), "d");
    EXPECT_FALSE(Bundle::open(dir.file("absent")));
}

#include "platform/base/ZUVString.h"

TEST(PlatformString, ValidatesUtf8AndCountsReferences) {
    struct Case {
        const char *bytes;
        size_t len;
        bool valid;
    } cases[] = {
        {"abc", 3, true}, {"\xC3\xA9", 2, true}, {"\xE2\x82\xAC", 3, true}, {"\xF0\x9F\x8E\xAC", 4, true},
        {"\xC3", 1, false}, {"\xE2\x82", 2, false}, {"\xC0\x80", 2, false}, {"\xED\xA0\x80", 3, false},
        {"\xFF", 1, false},
    };
    for (const auto &c : cases) EXPECT_EQ(ZUVStringIsValidUTF8(c.bytes, c.len) != 0, c.valid) << c.len;
    EXPECT_EQ(ZUVStringCreateWithUTF8("\xC3", 1), nullptr);
    ZUVStringRef s = ZUVStringCreateWithUTF8("Quorvane", size_t(-1));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ZUVStringRetain(s), s);
    ZUVStringRelease(s);
    EXPECT_STREQ(ZUVStringGetUTF8(s), "Quorvane");
    EXPECT_EQ(ZUVStringGetByteLength(s), 8u);
    ZUVStringRelease(s);
}

TEST(FileIO, AFolderOrAMissingFileReadsAsNothing) {
    zuv::test::TempFolder folder;
    EXPECT_FALSE(zuv::readFileBytes(folder.path()));
    EXPECT_FALSE(zuv::readFileBytes(folder.file("missing")));
    ASSERT_TRUE(zuv::replaceFileContents(folder.file("f"), "abc"));
    EXPECT_EQ(zuv::readFileBytes(folder.file("f")), "abc");
}
