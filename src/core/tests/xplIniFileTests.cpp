/*
 * Writes small settings files into temporary folders, runs the INI functions on them by path and
 * compares values, returned lengths and the exact text on disk. IniFile holds the folder and file;
 * text() shows the raw result, while get() goes through the parser, so layout and meaning are
 * checked separately. Where a test writes several times, each expected text builds on the write
 * before it.
 */
#include "core/xpl/xplIniFile.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

struct IniFile {
    zuv::test::TempFolder folder;
    // Uses folder, so it has to be declared after it: members are initialised in the order of
    // declaration.
    std::string path = folder.file("settings.ini");

    explicit IniFile(const std::string &text) { EXPECT_TRUE(zuv::test::writeFile(path, text)); }
    std::string text() const { return zuv::test::readFile(path); }
    // The default fallback "-" makes a missing key distinguishable from an empty value.
    std::string get(const char *section, const char *key, const char *fallback = "-") const
    {
        char buffer[64];
        xplIniFile_getString(section, key, fallback, buffer, sizeof(buffer), path.c_str());
        return buffer;
    }
};

} // namespace

TEST(xplIniFile, ReadsValuesBySectionAndKey)
{
    IniFile ini("top = 1\n"
                "; comment = no\n"
                "[Main]\n"
                "Name = 5\n"
                "quoted =   \"a b\"   \n"
                "half = \"abc\n"
                "colon: c:\\x\n"
                "ratio = 2.5\n"
                "  # also = no\n"
                "[Mainly]\n"
                "Name = 6\n");
    // Section and key names are compared without regard to case.
    EXPECT_EQ(xplIniFile_getInt("main", "NAME", 0, ini.path.c_str()), 5);
    EXPECT_EQ(ini.get("Main", "quoted"), "a b");
    // Quotes are removed only as a pair; a single one stays part of the value.
    EXPECT_EQ(ini.get("Main", "half"), "\"abc");
    // A colon separates as well as an equals sign. Only the first one does, so the colon of the
    // path stays in the value.
    EXPECT_EQ(ini.get("Main", "colon"), "c:\\x");
    EXPECT_FLOAT_EQ(xplIniFile_getFloat("Main", "ratio", 0.0f, ini.path.c_str()), 2.5f);
    EXPECT_EQ(ini.get(nullptr, "top"), "1");
    EXPECT_EQ(ini.get("", "top"), "1");
    EXPECT_EQ(ini.get(nullptr, "Name"), "-"); // the unnamed section ends at the first header
    EXPECT_EQ(ini.get("Main", "Nam"), "-");   // names match over their whole length
    EXPECT_EQ(ini.get("Mai", "Name"), "-");
    EXPECT_EQ(ini.get("Main", "comment"), "-");
    EXPECT_EQ(ini.get("Main", "also"), "-");
    EXPECT_EQ(ini.get("Mainly", "name"), "6");
    EXPECT_EQ(xplIniFile_getInt("Main", "missing", 42, ini.path.c_str()), 42);
    // The key exists but its text is not a number, so the result is 0 and not the fallback.
    EXPECT_EQ(xplIniFile_getInt("Main", "half", 42, ini.path.c_str()), 0);

    char buffer[4];
    // The result is the number of characters copied. Four bytes hold three of them and the
    // terminator, so "a b" just fits.
    EXPECT_EQ(xplIniFile_getString("Main", "quoted", "", buffer, sizeof(buffer), ini.path.c_str()), 3);
    EXPECT_EQ(xplIniFile_getString("Main", "colon", "", buffer, sizeof(buffer), ini.path.c_str()), 3); // cut
    EXPECT_STREQ(buffer, "c:\\");
    EXPECT_EQ(xplIniFile_getString("Main", nullptr, "", buffer, sizeof(buffer), ini.path.c_str()), 0);
    // The file does not exist, so the fallback is copied, and it is cut like any other value.
    EXPECT_EQ(xplIniFile_getString("Main", "Name", "dflt", buffer, sizeof(buffer), ini.folder.file("no").c_str()),
              3);
    EXPECT_STREQ(buffer, "dfl");
}

TEST(xplIniFile, ListsSectionsAndKeys)
{
    IniFile ini("x=0\n[a]\nk1=1\n\n;c=3\nk2 = 2\nnoseparator\n[b]\n");
    char buffer[16] = "unchanged";
    // Sections count from 0 and the unnamed one is left out, so index 1 is b.
    EXPECT_EQ(xplIniFile_getSection(1, buffer, sizeof(buffer), ini.path.c_str()), 1);
    EXPECT_STREQ(buffer, "b");
    EXPECT_EQ(xplIniFile_getSection(2, buffer, sizeof(buffer), ini.path.c_str()), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(xplIniFile_getKey("A", 1, buffer, sizeof(buffer), ini.path.c_str()), 2);
    EXPECT_STREQ(buffer, "k2");
    // The comment and the line without a separator are not counted, so the section has only keys 0
    // and 1.
    EXPECT_EQ(xplIniFile_getKey("a", 2, buffer, sizeof(buffer), ini.path.c_str()), 0);
    EXPECT_EQ(xplIniFile_getKey(nullptr, 0, buffer, sizeof(buffer), ini.path.c_str()), 1);
    EXPECT_STREQ(buffer, "x");
    strcpy(buffer, "unchanged");
    // A negative index leaves the buffer alone, whereas an index past the end empties it.
    EXPECT_EQ(xplIniFile_getSection(-1, buffer, sizeof(buffer), ini.path.c_str()), 0);
    EXPECT_STREQ(buffer, "unchanged");
}

TEST(xplIniFile, ChangingAValueTidiesTheFile)
{
    IniFile ini("  first=1\n\n\n[s1]\n   a = 1\n\nb=2\n[s2]\n\n  c=3\n");
    ASSERT_EQ(xplIniFile_putString("s1", "b", "20", ini.path.c_str()), 1);
    // The rewrite removes indentation and old empty lines and puts one empty line before each
    // header. Blanks around the separator of an untouched key stay.
    EXPECT_EQ(ini.text(), "first=1\n\n[s1]\na = 1\nb=20\n\n[s2]\nc=3\n");
    ASSERT_EQ(xplIniFile_putInt("s2", "d", -7, ini.path.c_str()), 1); // appended at the end of its section
    EXPECT_EQ(ini.text(), "first=1\n\n[s1]\na = 1\nb=20\n\n[s2]\nc=3\n\nd=-7\n");
    EXPECT_EQ(xplIniFile_getInt("s2", "d", 0, ini.path.c_str()), -7);
    ASSERT_EQ(xplIniFile_putString("s1", "new", "x", ini.path.c_str()), 1); // before the next header
    EXPECT_EQ(ini.get("s1", "new"), "x");
    EXPECT_NE(ini.text().find("b=20\nnew=x\n\n[s2]\n"), std::string::npos) << ini.text();
}

TEST(xplIniFile, SettingAKeyOfAMissingSectionAppendsTheSection)
{
    // The last line has no line end; without adding one, the new header would be glued to k=1.
    IniFile ini("[a]\nk=1");
    ASSERT_EQ(xplIniFile_putString("b", "k", "2", ini.path.c_str()), 1);
    EXPECT_EQ(ini.text(), "[a]\nk=1\n[b]\nk=2\n");
    EXPECT_EQ(ini.get("b", "k"), "2");

    IniFile fresh("");
    std::filesystem::remove(fresh.path);
    ASSERT_EQ(xplIniFile_putString("Main", "Name", "5", fresh.path.c_str()), 1);
    EXPECT_EQ(fresh.text(), "[Main]\nName=5\n");
    // A null value asks for deletion. With no file there is nothing to delete, which counts as
    // success and must not create one.
    EXPECT_EQ(xplIniFile_putString("Main", "Name", nullptr, fresh.folder.file("none").c_str()), 1);
    EXPECT_FALSE(std::filesystem::exists(fresh.folder.file("none")));
}

TEST(xplIniFile, AKeyWithABlankBeforeItsSeparatorIsNotReplaced)
{
    IniFile ini("[a]\nkey = 1\n[b]\nx=1\n");
    ASSERT_EQ(xplIniFile_putString("a", "key", "2", ini.path.c_str()), 1);
    EXPECT_EQ(ini.text(), "[a]\nkey = 1\nkey=2\n\n[b]\nx=1\n");
    // Reading ignores the blank before the separator and takes the first match, so the older line
    // wins.
    EXPECT_EQ(ini.get("a", "key"), "1");
}

TEST(xplIniFile, DeletingKeysAndSections)
{
    IniFile ini("[a]\nk=1\nj=2\n[b]\nk=3\n[c]\nm=4\n");
    ASSERT_EQ(xplIniFile_putString("a", "k", nullptr, ini.path.c_str()), 1);
    // Only the k of section a is gone; the key of the same name in b stays.
    EXPECT_EQ(ini.text(), "[a]\nj=2\n\n[b]\nk=3\n\n[c]\nm=4\n");
    // With a null key the whole section goes, header included.
    ASSERT_EQ(xplIniFile_putString("b", nullptr, nullptr, ini.path.c_str()), 1);
    EXPECT_EQ(ini.text(), "[a]\nj=2\n[c]\nm=4\n");
    EXPECT_EQ(ini.get("b", "k"), "-");
}

TEST(xplIniFile, AFailedRewriteLeavesTheOldFile)
{
    zuv::test::TempFolder folder;
    // A folder stands where the file should be replaced: the new file cannot take its place.
    const std::string path = folder.file("settings.ini");
    std::filesystem::create_directory(path);
    EXPECT_EQ(xplIniFile_putString("a", "k", "1", path.c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    size_t entries = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder.path()))
        entries += entry.path() != path;
    EXPECT_EQ(entries, 0u); // no temporary file left behind

    IniFile ini("[a]\nk=1\n");
    // The mode has to survive the rewrite, so it is set to a definite value first.
    std::filesystem::permissions(ini.path, std::filesystem::perms(0640));
    ASSERT_EQ(xplIniFile_putString("a", "k", "2", ini.path.c_str()), 1);
    EXPECT_EQ(std::filesystem::status(ini.path).permissions(), std::filesystem::perms(0640));
    size_t files = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(ini.folder.path()))
        ++files;
    // After a successful write too, only settings.ini may remain in the folder.
    EXPECT_EQ(files, 1u);
}
