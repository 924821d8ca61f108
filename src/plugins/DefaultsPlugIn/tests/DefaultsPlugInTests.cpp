// The DefaultsPlugIn bundle through the plug-in engine, reading the running
// program's defaults and another application's preferences file in a
// temporary user root.
#include "plugins/DefaultsPlugIn/DefaultsPlugIn.h"
#include "core/tests/PlugInTestSupport.h"
#include "core/plugin/ZUVPlugInEngineMemory.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/base/ZUVUserDefaults.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace zuv::test;
using zuv::UserDefaults;
using zuv::Value;

namespace {

// Exercises the plug-in from the host's side: each test fills a parameter block, sends it through
// call and checks both the status and what stands in the block afterwards. The fixture puts a
// known set of values into the running program's defaults, loads an instance, and removes the
// values again at the end. The read helper turns each kind of result into text so that one table
// can cover the value selectors. Result slots are preset to recognisable values, which shows
// whether the plug-in wrote them or left them alone.
const char *const kOtherApp = "com.quorvane.other";

// The values every test finds in the running program's defaults.
Value::Dictionary programValues() {
    // Covers the conversions that differ between selectors: a text that reads as a number, one
    // that reads as true, one that is neither, and kinds that have no JSON text. In the first
    // value \xA9 ends before the l, which is no hex digit.
    return {
        {"text", Value("h\xC3\xA9llo")},
        {"int", Value(42)},
        {"intText", Value("17")},
        {"real", Value(2.5)},
        {"flag", Value(true)},
        {"yes", Value("YES")},
        {"dict", Value(Value::Dictionary{{"a", Value(1)}, {"b", Value("x")}})},
        {"list", Value(Value::Array{Value(1), Value("two")})},
        {"data", Value(Value::Data{1, 2})},
    };
}

// Fixture for all tests here. It owns the stored values around each test, and its helpers wrap the
// selector blocks so that tests deal in keys, ids and statuses.
class Defaults : public BuiltPlugInTest {
  protected:
    void SetUp() override {
        for (const auto &[key, value] : programValues())
            UserDefaults::standard().set(key, value);
        loadInstance({"DefaultsPlugIn"}, "DefaultsPlugIn");
    }
    void TearDown() override {
        // The base class finishes first, so that leaks reported during its teardown are already
        // recorded when the last line looks for them. Every managed text a test receives must
        // therefore have been freed.
        BuiltPlugInTest::TearDown();
        for (const auto &[key, value] : programValues())
            UserDefaults::standard().remove(key);
        EXPECT_FALSE(wasReported(ZUVPLUGIN_MEMLEAK_ERR));
    }

    // Builds the same path as the plug-in does for this id; the two must agree or the other
    // application's values would not be found.
    std::string otherAppFile() const { return UserDefaults::preferencesFolder() + "/" + kOtherApp + ".plist"; }
    void writeOtherApp(const Value::Dictionary &values) {
        // A failing ASSERT leaves only this helper, not the test that called it, and it needs a
        // function returning void.
        ASSERT_TRUE(writeFile(otherAppFile(), *zuv::writeXMLPropertyList(Value(values))));
    }
    ZUVErr setApp(const char *id) {
        SelectorBlock<DefaultsAppIDParams> b;
        b.p.m_appID = id;
        return call(kDefaultsSetAppID, b);
    }

    // A read as text: texts as they are ("(null)" for none), numbers in decimal.
    ZUVErr read(uint32_t selector, const char *key, std::string &out) {
        switch (selector) {
        case kDefaultsGetString:
        case kDefaultsGetJSON: {
            SelectorBlock<DefaultsTextParams> b;
            // The bogus pointer proves that the plug-in itself writes null on failure; a slot
            // preset to null would hide a missing write.
            b.p = {key, reinterpret_cast<char *>(0x1)};
            const ZUVErr err = call(selector, b);
            char *text = copyOf(b.p.m_value);
            out = text ? text : "(null)";
            if (text) {
                // Freed on the same instance that allocated it, as the leak check in TearDown
                // requires.
                EXPECT_EQ(ZUVPlugInEngine_memFree(instance, text), ZUVPLUGIN_NOERR);
            }
            return err;
        }
        case kDefaultsGetDouble: {
            SelectorBlock<DefaultsDoubleParams> b;
            // After a failed read the -1 is still there, so "-1" in the table means the slot was
            // not written.
            b.p = {key, -1};
            const ZUVErr err = call(selector, b);
            char text[32];
            // %g drops needless decimals, so 42.0 becomes "42" and 2.5 stays "2.5".
            std::snprintf(text, sizeof text, "%g", copyOf(b.p.m_value));
            out = text;
            return err;
        }
        // Integers and truth values share one record, so one branch serves both selectors.
        default: {
            SelectorBlock<DefaultsIntParams> b;
            b.p = {key, -1};
            const ZUVErr err = call(selector, b);
            out = std::to_string(copyOf(b.p.m_value));
            return err;
        }
        }
    }
    std::string text(const char *key) {
        std::string out;
        EXPECT_EQ(read(kDefaultsGetString, key, out), ZUVPLUGIN_NOERR) << key;
        return out;
    }

    // As a member it exists before SetUp runs and lasts until after TearDown, so files are written
    // and read under the temporary root throughout.
    TempRoots roots; // the other applications' preferences files
};

TEST_F(Defaults, DescribesItselfWithItsBlockSizes) {
    ZUVPlugInEntry *plugIn = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, "DefaultsPlugIn", &plugIn), ZUVPLUGIN_NOERR);
    // The sizes are those of the packed records: a key and a pointer make 16, a key and an int32_t
    // make 12 where natural alignment would give 16.
    expectIdentity(&engine.engine, plugIn,
                   {"DefaultsPlugIn", "reads values from the application's stored preferences",
                    ZUV_FOURCC('P', 'L', 'U', 'G'), ZUV_FOURCC('U', 'S', 'R', 'D'), 4, uint32_t(sizeof(DefaultsLocals)),
                    "16C905FC-59AC-4610-9EE1-E96ADFD2827A"},
                   {{kDefaultsGetString, 16},
                    {kDefaultsGetInt, 12},
                    {kDefaultsGetDouble, 16},
                    {kDefaultsGetBoolean, 12},
                    {kDefaultsGetJSON, 16},
                    {kDefaultsGetAll, 8},
                    {kDefaultsSetAll, 8},
                    {kDefaultsSetAppID, 8}});
}

TEST_F(Defaults, ReadsEachKindOfValue) {
    struct Case {
        uint32_t selector;
        const char *key;
        ZUVErr status;
        const char *value;
    };
    // Failing rows name a result as well: text reads leave "(null)" and double reads the preset
    // "-1". Integer and truth value reads of a missing or unsuitable value succeed with "0".
    const Case cases[] = {
        {kDefaultsGetString, "text", ZUVPLUGIN_NOERR, "h\xC3\xA9llo"},
        {kDefaultsGetString, "int", ZUVPLUGIN_VARTYPE_ERR, "(null)"},
        {kDefaultsGetString, "missing", ZUVPLUGIN_NOT_FOUND_ERR, "(null)"},
        {kDefaultsGetInt, "int", ZUVPLUGIN_NOERR, "42"},
        {kDefaultsGetInt, "intText", ZUVPLUGIN_NOERR, "17"},
        {kDefaultsGetInt, "missing", ZUVPLUGIN_NOERR, "0"},
        {kDefaultsGetInt, "text", ZUVPLUGIN_NOERR, "0"},
        {kDefaultsGetDouble, "real", ZUVPLUGIN_NOERR, "2.5"},
        {kDefaultsGetDouble, "int", ZUVPLUGIN_NOERR, "42"},
        {kDefaultsGetDouble, "text", ZUVPLUGIN_VARTYPE_ERR, "-1"},
        {kDefaultsGetDouble, "missing", ZUVPLUGIN_NOT_FOUND_ERR, "-1"},
        {kDefaultsGetBoolean, "flag", ZUVPLUGIN_NOERR, "1"},
        {kDefaultsGetBoolean, "yes", ZUVPLUGIN_NOERR, "1"},
        {kDefaultsGetBoolean, "text", ZUVPLUGIN_NOERR, "0"},
        {kDefaultsGetBoolean, "missing", ZUVPLUGIN_NOERR, "0"},
        {kDefaultsGetJSON, "dict", ZUVPLUGIN_NOERR, "{\"a\" : 1, \"b\" : \"x\"}"},
        {kDefaultsGetJSON, "list", ZUVPLUGIN_NOERR, "[1, \"two\"]"},
        {kDefaultsGetJSON, "text", ZUVPLUGIN_NOERR, "\"h\xC3\xA9llo\""},
        {kDefaultsGetJSON, "real", ZUVPLUGIN_NOERR, "2.500000"},
        {kDefaultsGetJSON, "flag", ZUVPLUGIN_NOERR, ""},
        {kDefaultsGetJSON, "data", ZUVPLUGIN_NOERR, ""},
        {kDefaultsGetJSON, "missing", ZUVPLUGIN_NOT_FOUND_ERR, "(null)"},
        {kDefaultsGetString, nullptr, ZUVPLUGIN_PARAM_ERR, "(null)"},
    };
    for (const Case &c : cases) {
        std::string out;
        // Labels a failure with the two low bytes of the selector and the key. The last row has a
        // null key, which must not be turned into a string.
        const std::string where = std::string(1, char(c.selector >> 8)) + char(c.selector) + " " + (c.key ? c.key : "");
        EXPECT_EQ(read(c.selector, c.key, out), c.status) << where;
        EXPECT_EQ(out, c.value) << where;
    }
}

TEST_F(Defaults, AnotherApplicationIsReadFromItsFileOnEveryCall) {
    writeOtherApp({{"text", Value("other")}});
    // The other file exists already, yet the program's own value is read until an id is set.
    EXPECT_EQ(text("text"), "h\xC3\xA9llo");
    ASSERT_EQ(setApp(kOtherApp), ZUVPLUGIN_NOERR);
    EXPECT_EQ(text("text"), "other");
    // The file is rewritten without a new setApp, so a copy kept from the read before would show
    // up here as "other".
    writeOtherApp({{"text", Value("changed")}, {"n", Value(3)}});
    EXPECT_EQ(text("text"), "changed");
    std::string out;
    EXPECT_EQ(read(kDefaultsGetInt, "n", out), ZUVPLUGIN_NOERR);
    EXPECT_EQ(out, "3");
    // This key is stored only for the running program; 0 shows that there is no falling back to
    // it.
    EXPECT_EQ(read(kDefaultsGetInt, "int", out), ZUVPLUGIN_NOERR);
    EXPECT_EQ(out, "0") << "the program's values are not the other application's";
}

TEST_F(Defaults, AnApplicationIdNamesADomainNeverAPath) {
    ASSERT_EQ(setApp(kOtherApp), ZUVPLUGIN_NOERR);
    writeOtherApp({{"text", Value("other")}});
    // A real file is placed where "../outside" would lead, so an accepted id would show its text
    // instead of merely finding nothing.
    ASSERT_TRUE(writeFile(UserDefaults::preferencesFolder() + "/../outside.plist",
                          *zuv::writeXMLPropertyList(Value(Value::Dictionary{{"text", Value("outside")}}))));
    // The list type is spelled out because string literals and nullptr together give no common
    // type to deduce. Each refusal must also leave the earlier id in force, which the second check
    // reads back.
    for (const char *id : std::initializer_list<const char *>{"../outside", "a/b", ".hidden", "", "/etc/passwd", nullptr}) {
        EXPECT_EQ(setApp(id), ZUVPLUGIN_PARAM_ERR) << (id ? id : "(null)");
        EXPECT_EQ(text("text"), "other") << (id ? id : "(null)");
    }
}

TEST_F(Defaults, AllStoredValuesComeAsOneDictionary) {
    SelectorBlock<DefaultsDictionaryParams> all;
    ASSERT_EQ(call(kDefaultsGetAll, all), ZUVPLUGIN_NOERR);
    ZUVValueRef dictionary = copyOf(all.p.m_user_defaults);
    ASSERT_NE(dictionary, nullptr);
    const Value *value = zuv::valueOf(dictionary);
    ASSERT_TRUE(value && value->isDictionary());
    // Compares only the keys SetUp stored, so further values in the program's defaults do no harm.
    for (const auto &[key, expected] : programValues())
        EXPECT_EQ(value->dictionary()->at(key), expected) << key;

    // 'sall' only describes what it gets
    SelectorBlock<DefaultsDictionaryParams> set;
    set.p.m_user_defaults = zuv::createValueRef(Value(Value::Dictionary{{"text", Value("new")}}));
    EXPECT_EQ(call(kDefaultsSetAll, set), ZUVPLUGIN_NOERR);
    // The test made this dictionary and still owns it after the call, since the plug-in only reads
    // it.
    ZUVValueRelease(copyOf(set.p.m_user_defaults));
    EXPECT_EQ(text("text"), "h\xC3\xA9llo");
    ZUVValueRelease(dictionary);

    // an application without stored values answers no dictionary
    ASSERT_EQ(setApp("com.quorvane.nothing"), ZUVPLUGIN_NOERR);
    // Preset to a bogus pointer so that the null below must come from the plug-in.
    all.p.m_user_defaults = reinterpret_cast<ZUVValueRef>(0x1);
    ASSERT_EQ(call(kDefaultsGetAll, all), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(all.p.m_user_defaults), nullptr);
}

} // namespace
