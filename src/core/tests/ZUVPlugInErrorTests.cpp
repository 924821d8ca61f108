/*
 * Checks the engine's result codes in stages: the raw table, the lookup by code, and the text a
 * caller receives in its own buffer. The table tests need no engine, while the text tests share
 * the one that anyEngine() builds on first use. Texts depend on the bundle named by
 * ZUV_MAIN_BUNDLE, so each text test sets that variable before its first lookup, and the
 * translating test does so in a child process of its own.
 */
#include "core/plugin/ZUVPlugInEngine.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

namespace {
// The text functions report their failures to an engine: a real one, kept quiet.
ZUVPlugInEngine *anyEngine() {
    // Value-initialised, so ZUVPlugInEngine_init starts from zeroed fields.
    static ZUVPlugInEngine engine = [] {
        ZUVPlugInEngine e{};
        return e;
    }();
    // Initialised after the engine above and only on the first call, so later calls hand out the
    // same engine without setting it up again.
    static bool ready = [] {
        ZUVPlugInEngine_init(&engine, "/", nullptr, 7);
        ZUVPlugInEngine_beSilent(&engine, 1, nullptr);
        return true;
    }();
    (void)ready;
    return &engine;
}
} // namespace

TEST(ResultCodes, TableHas155UniqueRowsWithTheFixedNumbers) {
    size_t rows = 0;
    std::set<ZUVErr> codes;
    // Code 0 is a real result, so the end of the table is told by a null name. The set drops
    // repeated codes: rows and set size agree only if no code occurs twice.
    for (const ZUVPlugInValueKeyEntry *r = g_ZUVPlugInErrorTable; r->m_name; ++r, ++rows) codes.insert(r->m_code);
    EXPECT_EQ(rows, 155u);
    EXPECT_EQ(codes.size(), 155u);
    struct Case {
        ZUVErr code;
        const char *name;
    } cases[] = {
        {0, "ZUVPLUGIN_NOERR"},
        {0x80000000u, "ZUVPLUGIN_FAILED_ERR"},
        {0x80000003u, "ZUVPLUGIN_PARAM_ERR"},
        {0x0000000Bu, "ZUVPLUGIN_NO_PLUGINS_ERR"},
        {0x8000002Bu, "ZUVPLUGIN_BAD_CALLBACK_ERR"},
        {0x80000037u, "ZUVPLUGIN_LINKLIST_CORRUPT_ERR"},
        {0x800007D4u, "ZUVPLUGIN_BUFFER_TOO_SMALL_ERR"},
        {0x800007E5u, "ZUVPLUGIN_MUTEX_LOCKED_ERR"},
        {0x800007EDu, "ZUVPLUGIN_FILE_NOT_FOUND_ERR"},
        {0x00000FA5u, "ZUVPLUGIN_NO_DATA"},
        {0x80000FB2u, "ZUVPLUGIN_INVALID_DATA_ERR"},
        {0x80000FB3u, "ZUVPLUGIN_ALREADY_RUNNING_ERR"},
        {0x80000FAFu, "ZUVPLUGIN_NOT_CONNETED_ERR"},
        {0x8000100Bu, "ZUVPLUGIN_INVALID_MULTICAST_ADDR_ERR"},
        {0x8000107Du, "ZUVPLUGIN_DEBUGGER_ERROR"},
        {0x00001388u, "ZUVPLUGIN_ITERATOR_DONE"},
        {0x0000138Au, "ZUVPLUGIN_HOST_DID_NOT_DECIDE_ERR"},
    };
    for (const auto &c : cases) {
        const char *name = ZUVPlugInEngine_getErrorName(c.code);
        ASSERT_NE(name, nullptr) << std::hex << c.code;
        EXPECT_STREQ(name, c.name);
    }
}

TEST(ResultCodes, StatusesAreNotFailures) {
    // Both statuses are non-zero (0x1388 and 0x138A), so comparing a result with ZUVPLUGIN_NOERR
    // is not the same as asking ZUV_FAILED. The failures in these tests have the top bit set, as
    // in 0x80000003.
    EXPECT_FALSE(ZUV_FAILED(ZUVPLUGIN_ITERATOR_DONE));
    EXPECT_FALSE(ZUV_FAILED(ZUVPLUGIN_HOST_DID_NOT_DECIDE_ERR));
    EXPECT_FALSE(ZUV_FAILED(ZUVPLUGIN_NOERR));
    EXPECT_TRUE(ZUV_FAILED(ZUVPLUGIN_FAILED_ERR));
    EXPECT_TRUE(ZUV_FAILED(ZUVPLUGIN_PARAM_ERR));
}

TEST(ResultCodes, FindValueKeyEntryChecksItsArguments) {
    // Starts out non-null so that the null check below proves the failing call cleared it.
    const ZUVPlugInValueKeyEntry *row = g_ZUVPlugInErrorTable;
    EXPECT_EQ(ZUVPlugInEnginePrv_findValueKeyEntry(nullptr, 0, &row), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(row, nullptr);
    EXPECT_EQ(ZUVPlugInEnginePrv_findValueKeyEntry(g_ZUVPlugInErrorTable, 0, nullptr), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(ZUVPlugInEnginePrv_findValueKeyEntry(g_ZUVPlugInErrorTable, 0x8000002Fu, &row),
              ZUVPLUGIN_VALUE_KEY_NOT_FOUND_ERR);
}

TEST(ErrorTexts, NamesAreTheTextWithoutATranslationTable) {
    zuv::test::TempFolder bundle;
    setenv("ZUV_MAIN_BUNDLE", bundle.path().c_str(), 1);
    char buf[128];
    EXPECT_EQ(ZUVPlugInEngine_getErrorCString(anyEngine(), 0x80000003u, buf, sizeof buf), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(buf, "ZUVPLUGIN_PARAM_ERR");
    EXPECT_EQ(ZUVPlugInEngine_getErrorCString(anyEngine(), 0, buf, sizeof buf), ZUVPLUGIN_NOERR);
    EXPECT_STREQ(buf, "ZUVPLUGIN_NOERR");
    // The name has 19 characters and needs 20 bytes with its terminator: 10 is too small, and 20
    // fits exactly.
    EXPECT_EQ(ZUVPlugInEngine_getErrorCString(anyEngine(), 0x80000003u, buf, 10), ZUVPLUGIN_BUFFER_TOO_SMALL_ERR);
    EXPECT_EQ(ZUVPlugInEngine_getErrorCString(anyEngine(), 0x80000003u, buf, 20), ZUVPLUGIN_NOERR);
    // Codes with no row give an error and no text, even 0x800007EC, which is right beside the
    // listed 0x800007ED.
    for (ZUVErr unlisted : {0x8000002Fu, 0x800007ECu, 0x12345678u}) {
        ZUVStringRef text = nullptr;
        EXPECT_EQ(ZUVPlugInEngine_getErrorString(anyEngine(), unlisted, &text), ZUVPLUGIN_VALUE_KEY_NOT_FOUND_ERR);
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(ZUVPlugInEngine_getErrorCString(anyEngine(), unlisted, buf, sizeof buf),
                  ZUVPLUGIN_VALUE_KEY_NOT_FOUND_ERR);
    }
    EXPECT_EQ(ZUVPlugInEngine_getErrorCString(nullptr, 0, buf, sizeof buf), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(ZUVPlugInEngine_getErrorCString(anyEngine(), 0, buf, 0), ZUVPLUGIN_PARAM_ERR);
}

TEST(ErrorTexts, TheHostProgramsStringsTableTranslates) {
    // The main bundle is chosen once per process, so this runs in a child
    // started afresh (a forked one would inherit the bundle an earlier test chose).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The parent sees only the exit status, so the child folds both checks into 0 or 1. The escape
    // \U00fc must arrive as UTF-8: 0xFC splits into 0xC3 (top two bits) and 0xBC (low six bits).
    EXPECT_EXIT(
        {
            zuv::test::TempFolder bundle;
            zuv::test::writeFile(bundle.file("Contents/Resources/en.lproj/ZUVPlugInError.strings"),
                                 "\"ZUVPLUGIN_PARAM_ERR\" = \"Falscher Parameter \\U00fc\";");
            setenv("ZUV_MAIN_BUNDLE", bundle.path().c_str(), 1);
            setenv("LANGUAGE", "", 1);
            setenv("LANG", "C", 1);
            char buf[128];
            ZUVErr err = ZUVPlugInEngine_getErrorCString(anyEngine(), ZUVPLUGIN_PARAM_ERR, buf, sizeof buf);
            std::exit(err == 0 && std::string(buf) == "Falscher Parameter \xC3\xBC" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
