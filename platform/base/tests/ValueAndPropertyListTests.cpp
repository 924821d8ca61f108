#include "ZUVPropertyList.h"
#include "ZUVTestSupport.h"
#include "ZUVValue.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zuv;

TEST(Value, TypesConversionsAndFallbacks) {
    EXPECT_TRUE(Value().isNull());
    EXPECT_EQ(Value(true).type(), Value::Type::Bool);
    EXPECT_EQ(Value(7).type(), Value::Type::Integer);
    EXPECT_EQ(Value(uint32_t(0xFFFFFFFF)).toInteger(), 0xFFFFFFFFll);
    EXPECT_EQ(Value(2.5).type(), Value::Type::Real);
    EXPECT_EQ(Value("x").type(), Value::Type::String);
    EXPECT_EQ(Value(Value::Date{1.0}).type(), Value::Type::Date);
    // numbers convert between each other; strings never become numbers
    EXPECT_EQ(Value(2.9).toInteger(), 2);
    EXPECT_DOUBLE_EQ(Value(3).toReal(), 3.0);
    EXPECT_EQ(Value("12").toInteger(-1), -1);
    EXPECT_EQ(Value(std::nan("")).toInteger(-1), -1);
    EXPECT_EQ(Value(1e300).toInteger(-1), -1);
    EXPECT_EQ(Value(5).toString(), "");
    EXPECT_EQ(Value(5).toString("fb"), "fb");
    EXPECT_FALSE(Value("true").toBool());
}

TEST(Value, DictionariesAndArraysAreDeepValues) {
    Value v;
    v["b"] = 2;
    v["a"]["inner"] = "x";
    v["list"].append(1);
    v["list"].append("two");
    Value copy = v;
    copy["a"]["inner"] = "changed";
    EXPECT_EQ(v.find("a")->find("inner")->toString(), "x");
    EXPECT_NE(v, copy);
    EXPECT_EQ(v.size(), 3u);
    EXPECT_EQ(v.find("list")->size(), 2u);
    EXPECT_EQ(v.find("missing"), nullptr);
    EXPECT_EQ(Value(3).find("a"), nullptr);
    // keys come out sorted
    std::string keys;
    for (const auto &[k, item] : *v.dictionary()) keys += k;
    EXPECT_EQ(keys, "ablist");
}

TEST(Base64, RoundTripsAndRejectsGarbage) {
    struct Case {
        std::string bytes, text;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\x00\x10", 3), "/wAQ"}};
    for (const auto &c : cases) {
        EXPECT_EQ(base64Encode(reinterpret_cast<const uint8_t *>(c.bytes.data()), c.bytes.size()), c.text);
        Value::Data out;
        ASSERT_TRUE(base64Decode(c.text, out)) << c.text;
        EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes);
    }
    Value::Data out;
    EXPECT_TRUE(base64Decode("Zm9v\n YmFy", out));
    for (const char *bad : {"Zm9", "Zm=v", "Z!9v", "Zg==="}) EXPECT_FALSE(base64Decode(bad, out)) << bad;
}

TEST(ISO8601, FormatsAndParsesUtc) {
    Value::Date d;
    ASSERT_TRUE(parseISO8601("2009-08-13T08:30:00Z", d));
    EXPECT_DOUBLE_EQ(d.seconds, 271845000.0); // 1250152200 since 1970
    EXPECT_EQ(formatISO8601(d), "2009-08-13T08:30:00Z");
    ASSERT_TRUE(parseISO8601("2009-08-13T10:30:00+02:00", d));
    EXPECT_DOUBLE_EQ(d.seconds, 271845000.0); // 1250152200 since 1970
    ASSERT_TRUE(parseISO8601("2001-01-01T00:00:00.5Z", d));
    EXPECT_DOUBLE_EQ(d.seconds, 0.5);
    EXPECT_EQ(formatISO8601(Value::Date{-1}), "2000-12-31T23:59:59Z");
    for (const char *bad : {"2009-13-13T08:30:00Z", "2009-08-13 08:30:00Z", "2009-08-13T08:30:00", "x"})
        EXPECT_FALSE(parseISO8601(bad, d)) << bad;
}

TEST(PropertyList, ReadsEveryElementKind) {
    const char *text = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<!-- a comment -->
	<key>CFBundleSignature</key>
	<string>ZUVP</string>
	<key>escaped</key>
	<string>a &amp; b &lt;c&gt;</string>
	<key>count</key>
	<integer>-42</integer>
	<key>ratio</key>
	<real>0.25</real>
	<key>big</key>
	<real>+infinity</real>
	<key>yes</key>
	<true/>
	<key>no</key>
	<false/>
	<key>blob</key>
	<data>
	Zm9v
	YmFy
	</data>
	<key>when</key>
	<date>2009-08-13T08:30:00Z</date>
	<key>list</key>
	<array>
		<string>one</string>
		<dict/>
		<array/>
	</array>
</dict>
</plist>
)";
    std::string error;
    auto v = parseXMLPropertyList(text, &error);
    ASSERT_TRUE(v) << error;
    EXPECT_EQ(v->find("CFBundleSignature")->toString(), "ZUVP");
    EXPECT_EQ(v->find("escaped")->toString(), "a & b <c>");
    EXPECT_EQ(v->find("count")->toInteger(), -42);
    EXPECT_DOUBLE_EQ(v->find("ratio")->toReal(), 0.25);
    EXPECT_TRUE(std::isinf(v->find("big")->toReal()));
    EXPECT_TRUE(v->find("yes")->toBool());
    EXPECT_TRUE(v->find("no")->isBool());
    EXPECT_FALSE(v->find("no")->toBool());
    EXPECT_EQ(std::string(v->find("blob")->data()->begin(), v->find("blob")->data()->end()), "foobar");
    EXPECT_DOUBLE_EQ(v->find("when")->date()->seconds, 271845000.0);
    const Value *list = v->find("list");
    ASSERT_TRUE(list && list->isArray());
    ASSERT_EQ(list->size(), 3u);
    EXPECT_TRUE((*list->array())[1].isDictionary());
    EXPECT_TRUE((*list->array())[2].isArray());
}

TEST(PropertyList, RefusesMalformedInputWithAMessage) {
    struct Case {
        const char *text, *message;
    } cases[] = {
        {"<plist><dict><key>a</key></dict></plist>", "without value"},
        {"<plist><dict><string>x</string></dict></plist>", "without <key>"},
        {"<plist><integer>12x</integer></plist>", "bad integer"},
        {"<plist><integer>99999999999999999999</integer></plist>", "bad integer"},
        {"<plist><real>abc</real></plist>", "bad real"},
        {"<plist><data>Z!</data></plist>", "bad base64"},
        {"<plist><date>yesterday</date></plist>", "bad date"},
        {"<plist><blob/></plist>", "unknown element"},
        {"<plist><dict>text</dict></plist>", "unexpected text"},
        {"<plist><true/><false/></plist>", "more than one"},
        {"<plist></plist>", "empty"},
        {"<plist><dict>", "not well-formed"},
        {"", "not well-formed"},
    };
    for (const auto &c : cases) {
        std::string error;
        EXPECT_FALSE(parseXMLPropertyList(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(PropertyList, RefusesExcessiveNestingAndExternalEntities) {
    std::string deep = "<plist>";
    for (int i = 0; i < 600; ++i) deep += "<array>";
    for (int i = 0; i < 600; ++i) deep += "</array>";
    deep += "</plist>";
    std::string error;
    EXPECT_FALSE(parseXMLPropertyList(deep, &error));
    // an external entity is neither loaded nor substituted
    test::TempFolder dir;
    ASSERT_TRUE(test::writeFile(dir.file("secret"), "SECRET"));
    std::string xxe = "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x SYSTEM \"file://" + dir.file("secret") +
                      "\">]><plist><string>&x;</string></plist>";
    auto v = parseXMLPropertyList(xxe, &error);
    if (v) {
        EXPECT_EQ(v->toString().find("SECRET"), std::string::npos);
    }
}

TEST(PropertyList, WritesAndReadsBackTheSameValue) {
    Value v;
    v["name"] = "a <b> & c";
    v["n"] = int64_t(-9007199254740993);
    v["r"] = 0.1;
    v["t"] = true;
    v["d"] = Value(Value::Data{0, 1, 2, 255});
    v["date"] = Value(Value::Date{271845000});
    v["empty"] = Value(Value::Dictionary{});
    v["list"].append(Value(Value::Array{}));
    v["list"].append(3.5);
    auto text = writeXMLPropertyList(v);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("<key>name</key>\n\t<string>a &lt;b&gt; &amp; c</string>"), std::string::npos) << *text;
    auto back = parseXMLPropertyList(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, v);

    test::TempFolder dir;
    ASSERT_TRUE(writePropertyListFile(dir.file("x.plist"), v));
    auto fromFile = readPropertyListFile(dir.file("x.plist"));
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(*fromFile, v);

    Value withNull;
    withNull["x"] = Value();
    std::string error;
    EXPECT_FALSE(writeXMLPropertyList(withNull, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(readPropertyListFile(dir.file("missing.plist"), &error));
}
