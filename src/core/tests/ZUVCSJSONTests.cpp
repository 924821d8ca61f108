/*
 * Checks how property values become JSON text and how the dictionary wrapper stores entries. The
 * JSON helper runs the conversion twice on one value, first to count and then to write into a
 * buffer of the counted size, and compares the two passes. The dictionary tests write through the
 * setters and look at the stored values directly, including who holds a reference after a release.
 */
#include "core/cs/ZUVCSDictionary.h"
#include "core/cs/ZUVCSJSON.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zuv::Value;

// What the two passes returned: the error and text come from the writing pass, counted from the
// counting pass.
struct JSONText {
    ZUVErr err;
    std::string text;
    uint32_t counted;
};

// Both passes, as callers run them.
JSONText json(const Value &plist) {
    ZUVValueRef ref = zuv::createValueRef(plist);
    uint32_t counted = 0;
    ZUVErr err = zuvCSJSON_createFromPlist(ref, nullptr, &counted);
    // One byte more than counted, for the terminator. The '#' fill ensures that a zero found
    // behind the text was written by the call.
    std::vector<char> buffer(counted + 1, '#');
    char *cursor = buffer.data();
    uint32_t written = 0;
    ZUVErr writeErr = zuvCSJSON_createFromPlist(ref, &cursor, &written);
    ZUVValueRelease(ref);
    EXPECT_EQ(err, writeErr);
    // The count only has to be large enough here, since this helper also serves conversions that
    // fail part way; the Forms test demands equality.
    EXPECT_GE(counted, written);
    // The cursor must end on the terminator, not behind it, so that a caller can go on writing
    // from there.
    EXPECT_EQ(cursor, buffer.data() + written);
    EXPECT_EQ(buffer[written], '\0');
    return {writeErr, std::string(buffer.data(), written), counted};
}

TEST(JSON, Forms) {
    Value::Data bytes = {0x00, 0xFF, 0x10};
    // The integer lies beyond 2 to the power 53, where a detour through double would change its
    // last digit. 1e300 * 1e300 is infinity, which JSON cannot express, hence null. The date
    // counts seconds from the start of 2001: 3146 days and 30600 seconds give 13 August 2009,
    // 08:30. Data turns into base64, and dictionary keys come out sorted.
    struct Case {
        Value plist;
        const char *text;
    } cases[] = {
        {Value::Dictionary{{"a", 1}}, "{\"a\" : 1}"},
        {Value::Dictionary{}, "{}"},
        {Value::Array{}, "[]"},
        {Value::Array{"x", 0.5}, "[\"x\", 0.500000]"},
        {Value("say \"hi\"\\now"), "\"say \\\"hi\\\"\\\\now\""},
        {Value("tab\tline\nbell\x07"), "\"tab\\tline\\nbell\\u0007\""},
        {Value(""), "\"\""},
        {Value("caf\xC3\xA9"), "\"caf\xC3\xA9\""},
        {Value(int64_t(-9007199254740993)), "-9007199254740993"},
        {Value(-2.25), "-2.250000"},
        {Value(1e300 * 1e300), "null"},
        {Value::Array{true, false, Value()}, "[true, false, null]"},
        {Value(Value::Date{271845000}), "\"2009-08-13T08:30:00Z\""},
        {Value(bytes), "\"AP8Q\""},
        {Value::Dictionary{{"b", Value::Array{1, 2}}, {"a", Value::Dictionary{{"c", "d"}}}},
         "{\"a\" : {\"c\" : \"d\"}, \"b\" : [1, 2]}"},
    };
    for (const Case &c : cases) {
        JSONText out = json(c.plist);
        EXPECT_EQ(out.err, ZUVPLUGIN_NOERR) << c.text;
        EXPECT_EQ(out.text, c.text);
        EXPECT_EQ(out.counted, out.text.size()) << c.text;
    }
}

TEST(JSON, ErrorInsideANestedDictionaryIsPassedOn) {
    // "\xFF\xFE" is not valid UTF-8, so the inner value fails. "z" sorts after "outer", and its
    // absence from the text shows that the outer dictionary stopped as well.
    Value plist = Value::Dictionary{{"outer", Value::Dictionary{{"bad", std::string("\xFF\xFE")}}}, {"z", 1}};
    JSONText out = json(plist);
    EXPECT_EQ(out.err, ZUVPLUGIN_UNKNOWN_ERR);
    EXPECT_EQ(out.text, "{\"outer\" : {\"bad\" : }}"); // closed, not continued
    EXPECT_EQ(json(Value::Array{Value::Array{std::string("\xC0")}}).err, ZUVPLUGIN_UNKNOWN_ERR);
}

TEST(JSON, RequiredArguments) {
    uint32_t counter = 0;
    EXPECT_EQ(zuvCSJSON_createFromPlist(nullptr, nullptr, &counter), ZUVPLUGIN_PARAM_ERR);
    ZUVValueRef ref = zuv::createValueRef(Value(1));
    EXPECT_EQ(zuvCSJSON_createFromPlist(ref, nullptr, nullptr), ZUVPLUGIN_PARAM_ERR);
    // A null cursor argument means counting only, but a cursor that itself points to null is a
    // parameter error.
    char *nothing = nullptr;
    EXPECT_EQ(zuvCSJSON_createFromPlist(ref, &nothing, &counter), ZUVPLUGIN_PARAM_ERR);
    ZUVValueRelease(ref);
}

// Gives each test a fresh wrapper and frees it afterwards, so the tests must leave the wrapper in
// a state that can be freed.
class Dictionary : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(zuvCSDictionary_init(&wrapper), ZUVPLUGIN_NOERR); }
    void TearDown() override { EXPECT_EQ(zuvCSDictionary_free(&wrapper), ZUVPLUGIN_NOERR); }
    // Looks into the wrapper's dictionary without going through the functions under test. The
    // tests use the result directly, which is why the setters before it are checked with ASSERT.
    const Value *item(const char *key) { return zuv::valueOf(wrapper.m_dictionary)->find(key); }

    ZUVCSDictionary wrapper{};
};

TEST_F(Dictionary, SettersStoreTheirTypes) {
    ASSERT_EQ(zuvCSDictionary_setInteger(&wrapper, "width", 1920, 0), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSDictionary_setFloat(&wrapper, "gamma", 2.2f, 0), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSDictionary_setBool(&wrapper, "opengl", 5, 0), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSDictionary_setCString(&wrapper, "codec", "2vuy", 0), ZUVPLUGIN_NOERR);
    ZUVStringRef key = ZUVStringCreateWithUTF8("height", size_t(-1));
    // The last argument tells the setter what the key is: 0 for a C string, 1 for a ZUVStringRef.
    // The key is released right afterwards and the entry is still found.
    ASSERT_EQ(zuvCSDictionary_setInteger(&wrapper, key, 1080, 1), ZUVPLUGIN_NOERR);
    ZUVStringRelease(key);

    EXPECT_EQ(item("width")->toInteger(), 1920);
    EXPECT_EQ(item("height")->toInteger(), 1080);
    EXPECT_FLOAT_EQ(float(item("gamma")->toReal()), 2.2f);
    EXPECT_EQ(item("codec")->toString(), "2vuy");
    // a number 0 or 1, not a boolean
    EXPECT_FALSE(item("opengl")->isBool());
    // Any nonzero input is stored as 1, so the 5 does not survive.
    EXPECT_EQ(item("opengl")->toInteger(), 1);
}

TEST_F(Dictionary, CFValueIsCopiedAndKeysMustBeASCII) {
    ZUVValueRef value = zuv::createValueRef(Value::Array{1, 2});
    ASSERT_EQ(zuvCSDictionary_setCFValue(&wrapper, "list", value, 0), ZUVPLUGIN_NOERR);
    // The caller gives up its reference before the entry is read, so the dictionary must not
    // depend on it.
    ZUVValueRelease(value);
    EXPECT_EQ(item("list")->size(), 2u);
    // The literal is split because the compiler would otherwise take the "e" as a further digit of
    // the escape \x9F.
    EXPECT_EQ(zuvCSDictionary_setInteger(&wrapper, "gr\xC3\xB6\xC3\x9F" "e", 1, 0), ZUVPLUGIN_MEMALLOC_ERR);
    EXPECT_EQ(zuvCSDictionary_setCString(&wrapper, "name", "caf\xC3\xA9", 0), ZUVPLUGIN_MEMALLOC_ERR);
    EXPECT_EQ(zuvCSDictionary_setCFValue(&wrapper, "list", nullptr, 0), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSDictionary_setInteger(&wrapper, nullptr, 1, 0), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(zuvCSDictionary_setCString(&wrapper, "name", nullptr, 0), ZUVPLUGIN_PARAM_ERR);
    // The refused calls neither added an entry nor removed the existing "list".
    EXPECT_EQ(zuv::valueOf(wrapper.m_dictionary)->size(), 1u);
}

// The wrapper works on the caller's dictionary itself, not on a copy, and freeing the wrapper
// gives up only its own hold on it.
TEST(DictionaryWrapper, SharesTheDictionaryItWasGiven) {
    ZUVValueRef shared = zuv::createValueRef(Value::Dictionary{});
    ZUVCSDictionary wrapper{};
    ASSERT_EQ(zuvCSDictionary_initWithCFDictionary(shared, &wrapper), ZUVPLUGIN_NOERR);
    ASSERT_EQ(zuvCSDictionary_setInteger(&wrapper, "a", 1, 0), ZUVPLUGIN_NOERR);
    EXPECT_EQ(zuvCSDictionary_free(&wrapper), ZUVPLUGIN_NOERR);
    EXPECT_EQ(wrapper.m_dictionary, nullptr);
    // the caller's reference still holds the entry written through the wrapper
    uint32_t length = 0;
    ASSERT_EQ(zuvCSJSON_createFromPlist(shared, nullptr, &length), ZUVPLUGIN_NOERR);
    EXPECT_EQ(length, std::string("{\"a\" : 1}").size());
    ZUVValueRelease(shared);

    ZUVValueRef number = zuv::createValueRef(Value(3));
    EXPECT_EQ(zuvCSDictionary_initWithCFDictionary(number, &wrapper), ZUVPLUGIN_PARAM_ERR);
    ZUVValueRelease(number);
    // The failed initialisation with a number left the wrapper empty, so a setter has nothing to
    // write to and reports a parameter error.
    EXPECT_EQ(zuvCSDictionary_setInteger(&wrapper, "a", 1, 0), ZUVPLUGIN_PARAM_ERR); // holds none
    EXPECT_EQ(zuvCSDictionary_init(nullptr), ZUVPLUGIN_PARAM_ERR);
}

} // namespace
