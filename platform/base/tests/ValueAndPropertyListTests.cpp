/*
 * Checks Value, the Base64 and ISO 8601 helpers, and the readers and writers of XML and binary
 * property lists. Most tests write a Value, read it back and compare the two as wholes, so
 * equality of Value carries much of the proof. Input that the writers would not produce, such as
 * cycles, bad counts or extreme nesting, is given as literal text or assembled byte by byte with
 * binaryList() and nestedArrays(). Refusals are seen as an empty result, often together with a
 * message in the error string.
 */
#include "platform/base/ZUVPropertyList.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using namespace zuv;

TEST(Value, TypesConversionsAndFallbacks) {
    EXPECT_TRUE(Value().isNull());
    EXPECT_EQ(Value(true).type(), Value::Type::Bool);
    EXPECT_EQ(Value(7).type(), Value::Type::Integer);
    // The largest 32-bit unsigned number has to stay 4294967295; passing through a signed 32-bit
    // integer would make it -1.
    EXPECT_EQ(Value(uint32_t(0xFFFFFFFF)).toInteger(), 0xFFFFFFFFll);
    EXPECT_EQ(Value(2.5).type(), Value::Type::Real);
    EXPECT_EQ(Value("x").type(), Value::Type::String);
    EXPECT_EQ(Value(Value::Date{1.0}).type(), Value::Type::Date);
    // numbers convert between each other; strings never become numbers
    EXPECT_EQ(Value(2.9).toInteger(), 2);
    EXPECT_DOUBLE_EQ(Value(3).toReal(), 3.0);
    EXPECT_EQ(Value("12").toInteger(-1), -1);
    // Neither NaN nor 1e300 has a 64-bit integer value, and C++ leaves such a cast undefined, so
    // the reader has to test the range first and return the fallback.
    EXPECT_EQ(Value(std::nan("")).toInteger(-1), -1);
    EXPECT_EQ(Value(1e300).toInteger(-1), -1);
    EXPECT_EQ(Value(5).toString(), "");
    EXPECT_EQ(Value(5).toString("fb"), "fb");
    EXPECT_FALSE(Value("true").toBool());
}

TEST(Value, DictionariesAndArraysAreDeepValues) {
    Value v;
    v["b"] = 2;
    // Indexing a null value turns it into a dictionary and append() turns it into an array, so
    // nested paths need no setup.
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
    // Looking up a key in something other than a dictionary gives null, the same answer as for a
    // missing key.
    EXPECT_EQ(Value(3).find("a"), nullptr);
    // keys come out sorted
    std::string keys;
    for (const auto &[k, item] : *v.dictionary()) keys += k;
    EXPECT_EQ(keys, "ablist");
}

// One, two and three bytes give two, one and no padding signs. The last row holds a zero byte, so
// its length is passed explicitly; otherwise the string would end after the first byte.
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
    // Line breaks and spaces between groups are skipped, which wrapped data elements in XML lists
    // rely on.
    EXPECT_TRUE(base64Decode("Zm9v\n YmFy", out));
    // In order: an incomplete group, padding before a digit, a character outside the alphabet, and
    // more padding than a group can hold.
    for (const char *bad : {"Zm9", "Zm=v", "Z!9v", "Zg==="}) EXPECT_FALSE(base64Decode(bad, out)) << bad;
}

// Dates count seconds from 2001-01-01 UTC, which is 978307200 seconds after 1970: 1250152200 -
// 978307200 = 271845000. An offset is subtracted, so 10:30+02:00 is the same moment as 08:30Z.
TEST(ISO8601, FormatsAndParsesUtc) {
    Value::Date d;
    ASSERT_TRUE(parseISO8601("2009-08-13T08:30:00Z", d));
    EXPECT_DOUBLE_EQ(d.seconds, 271845000.0); // 1250152200 since 1970
    EXPECT_EQ(formatISO8601(d), "2009-08-13T08:30:00Z");
    ASSERT_TRUE(parseISO8601("2009-08-13T10:30:00+02:00", d));
    EXPECT_DOUBLE_EQ(d.seconds, 271845000.0); // 1250152200 since 1970
    ASSERT_TRUE(parseISO8601("2001-01-01T00:00:00.5Z", d));
    EXPECT_DOUBLE_EQ(d.seconds, 0.5);
    // Times before the reference date are negative, and -1 has to borrow through minute, hour, day
    // and year.
    EXPECT_EQ(formatISO8601(Value::Date{-1}), "2000-12-31T23:59:59Z");
    // In order: month 13, a space in place of the T, no time zone, and no date at all. A missing
    // zone is refused rather than taken as UTC or local time.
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
    // toBool() also gives false for values that are not booleans, so the type is checked first to
    // show that the element itself was read.
    EXPECT_TRUE(v->find("no")->isBool());
    EXPECT_FALSE(v->find("no")->toBool());
    // The two indented lines of the data element decode as one run, "Zm9v" to "foo" and "YmFy" to
    // "bar".
    EXPECT_EQ(std::string(v->find("blob")->data()->begin(), v->find("blob")->data()->end()), "foobar");
    EXPECT_DOUBLE_EQ(v->find("when")->date()->seconds, 271845000.0);
    const Value *list = v->find("list");
    ASSERT_TRUE(list && list->isArray());
    // The empty dictionary and the empty array count as elements and keep their own types.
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
        // A fresh string for each row keeps an earlier row's message from satisfying the search
        // below.
        std::string error;
        EXPECT_FALSE(parseXMLPropertyList(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(PropertyList, RefusesExcessiveNestingAndExternalEntities) {
    std::string deep = "<plist>";
    // The tags balance, so the text is well-formed and its depth of 600 is the only ground for
    // refusing it.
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
    // Both outcomes pass: the reader may refuse the list, or return a string without the file's
    // content.
    if (v) {
        EXPECT_EQ(v->toString().find("SECRET"), std::string::npos);
    }
}

TEST(PropertyList, WritesAndReadsBackTheSameValue) {
    Value v;
    v["name"] = "a <b> & c";
    // This is -(2^53 + 1), which a double cannot hold; a path through floating point would bring
    // back a neighbouring number.
    v["n"] = int64_t(-9007199254740993);
    // 0.1 has no exact binary form, so enough digits must be written for the same double to be
    // read back.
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

    // Property lists have no element for null, so a null anywhere inside makes the whole write
    // fail, with a message.
    Value withNull;
    withNull["x"] = Value();
    std::string error;
    EXPECT_FALSE(writeXMLPropertyList(withNull, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(readPropertyListFile(dir.file("missing.plist"), &error));
}

namespace {

// A binary list built by hand: objects given as their bytes, references one byte wide.
std::string binaryList(const std::vector<std::string> &objects, uint64_t top = 0) {
    // The layout is an eight-byte header, the objects, a table of their offsets, and a trailer.
    // Offsets count from the start of the file, so the first object is at 8. A reference inside an
    // object is an index into the list given here, and top is the index of the root.
    std::string out = "bplist00";
    std::vector<uint64_t> offsets;
    for (const std::string &o : objects) {
        offsets.push_back(out.size());
        out += o;
    }
    const uint64_t table = out.size();
    for (uint64_t o : offsets) {
        for (int shift = 24; shift >= 0; shift -= 8) out += char((o >> shift) & 0xFF);
    }
    // The trailer is 32 bytes: six zeros, the width of a table entry (4), the width of a reference
    // (1), then object count, root index and table position as eight-byte big-endian numbers.
    std::string trailer(6, '\0');
    trailer += char(4);
    trailer += char(1);
    auto be64 = [&](uint64_t v) {
        for (int shift = 56; shift >= 0; shift -= 8) trailer += char((v >> shift) & 0xFF);
    };
    be64(objects.size());
    be64(top);
    be64(table);
    return out + trailer;
}

// n arrays, each holding the next one (four-byte references).
std::string nestedArrays(uint32_t n) {
    std::string out = "bplist00";
    std::vector<uint32_t> offsets;
    for (uint32_t i = 0; i < n; ++i) {
        offsets.push_back(uint32_t(out.size()));
        // The last array is empty and ends the chain. Every other one is a marker for one element
        // plus a four-byte reference, five bytes in all, so the offsets run 8, 13, 18 and on.
        if (i + 1 == n) {
            out += char(0xA0);
            continue;
        }
        out += char(0xA1);
        const uint32_t ref = i + 1;
        for (int shift = 24; shift >= 0; shift -= 8) out += char((ref >> shift) & 0xFF);
    }
    const uint64_t table = out.size();
    for (uint32_t o : offsets)
        for (int shift = 24; shift >= 0; shift -= 8) out += char((o >> shift) & 0xFF);
    std::string trailer(6, '\0');
    trailer += char(4);
    // References are four bytes wide here, since one byte could number only 256 objects. This must
    // match the loop that writes them.
    trailer += char(4);
    for (uint64_t v : {uint64_t(n), uint64_t(0), table})
        for (int shift = 56; shift >= 0; shift -= 8) trailer += char((v >> shift) & 0xFF);
    return out + trailer;
}

} // namespace

TEST(BinaryPropertyList, ReadsWhatItWritesAndFilesOfEitherForm) {
    Value v;
    v["name"] = "Lower Third";
    v["n"] = int64_t(-42);
    // 2^40 does not fit in 32 bits, so it shows that wide integers are written whole.
    v["big"] = int64_t(1) << 40;
    v["r"] = 2.5;
    v["t"] = true;
    v["d"] = Value(Value::Data{0, 1, 2, 255});
    v["date"] = Value(Value::Date{271845000});
    v["list"].append(Value(Value::Array{}));
    v["list"].append("x");
    auto bytes = writeBinaryPropertyList(v);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->substr(0, 8), "bplist00");
    // No format is passed: the reader tells binary from XML by the content, as the file reader
    // does below.
    auto back = parsePropertyList(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, v);

    test::TempFolder dir;
    ASSERT_TRUE(test::writeFile(dir.file("b.plist"), *bytes));
    auto fromFile = readPropertyListFile(dir.file("b.plist"));
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(*fromFile, v);
    EXPECT_FALSE(writeBinaryPropertyList(Value()));
}

TEST(BinaryPropertyList, TextThatIsNotUTF8IsNotWrittenAndOtherTextReadsBack) {
    // Bytes a lenient reader let through would otherwise be written as text no reader takes back.
    for (const std::string &bad : {std::string("\xa7\x82"), std::string("a\0b", 3), std::string("\xc3"), std::string("\xed\xa0\x80")}) {
        // The four texts are a stray continuation byte, a NUL inside the text, a two-byte sequence
        // cut short, and an encoded surrogate half. The next line tries each as a key, since keys
        // are written as text too.
        EXPECT_FALSE(writeBinaryPropertyList(Value(bad)));
        EXPECT_FALSE(writeBinaryPropertyList(Value(Value::Dictionary{{bad, Value(1)}})));
    }
    // An empty text, two-byte characters, and one character beyond U+FFFF, which takes a surrogate
    // pair in the UTF-16 that binary lists use.
    const Value good(Value::Array{Value(""), Value("\xc3\xa9t\xc3\xa9"), Value("\xf0\x9f\x8e\xac")});
    const auto bytes = writeBinaryPropertyList(good);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(parseBinaryPropertyList(*bytes), good);
}

// Both ends of the range are included: 2147483647 is written, 2147483648 is not. The fractions
// -1.5 and 2.25 are exact in binary, so they can be compared for equality.
TEST(BinaryPropertyList, DatesOutsideThirtyTwoBitSecondsAreNotWrittenAndTheOthersReadBack) {
    for (const double seconds : {-3e9, 1e10, double(INT32_MAX) + 1.0, std::nan("")})
        EXPECT_FALSE(writeBinaryPropertyList(Value(Value::Array{Value(Value::Date{seconds})}))) << seconds;
    const Value edges(Value::Array{Value(Value::Date{double(INT32_MIN)}), Value(Value::Date{double(INT32_MAX)}),
                                   Value(Value::Date{-1.5}), Value(Value::Date{2.25})});
    const auto bytes = writeBinaryPropertyList(edges);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(parseBinaryPropertyList(*bytes), edges);
}

// Using an object twice is not a cycle; a reader that refused every object it had already met
// would fail here.
TEST(BinaryPropertyList, SharedObjectsAreReadOnce) {
    // [ "a", "a" ] with one string object referenced twice.
    auto v = parseBinaryPropertyList(binaryList({std::string("\xA2\x01\x01", 3), std::string("\x51" "a", 2)}));
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, Value(Value::Array{"a", "a"}));
}

// A dictionary lists all its key references first, then the value references: 1 and 2 are keys, 3
// and 4 their values. The longer identifier is big-endian, 1 * 256 + 2 = 258. In XML form each
// becomes a dictionary with the single key CF$UID.
TEST(BinaryPropertyList, ArchiverIdentifiersReadInTheirXMLForm) {
    // { "$top": UID 1, "n": UID 258 }
    auto v = parseBinaryPropertyList(binaryList({std::string("\xD2\x01\x02\x03\x04", 5), std::string("\x54$top", 5),
                                                 std::string("\x51n", 2), std::string("\x80\x01", 2),
                                                 std::string("\x81\x01\x02", 3)}));
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, Value(Value::Dictionary{{"$top", Value(Value::Dictionary{{"CF$UID", Value(1)}})},
                                          {"n", Value(Value::Dictionary{{"CF$UID", Value(258)}})}}));
}

TEST(BinaryPropertyList, ArchiverIdentifiersAreWrittenBackAsIdentifiers) {
    const Value archive(Value::Dictionary{{"$top", Value(Value::Dictionary{{"CF$UID", Value(1)}})},
                                          {"n", Value(Value::Dictionary{{"CF$UID", Value(258)}})},
                                          {"plain", Value(Value::Dictionary{{"CF$UID", Value("text")}})}});
    const auto bytes = writeBinaryPropertyList(archive);
    ASSERT_TRUE(bytes);
    EXPECT_NE(bytes->find(std::string("\x81\x01\x02", 3)), std::string::npos); // identifier 258
    // Only the dictionary whose identifier is no integer keeps its key.
    EXPECT_EQ(bytes->find("CF$UID"), bytes->rfind("CF$UID"));
    // Starting from XML shows that the reader itself sets the format.
    zuv::PropertyListFormat format = zuv::PropertyListFormat::XML;
    const auto back = parsePropertyList(*bytes, format);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, archive);
    EXPECT_EQ(format, zuv::PropertyListFormat::Binary);
}

TEST(PropertyList, EachFormIsReadWithItsFormNotedAndWrittenBackInIt) {
    Value v;
    v["name"] = "Lower Third";
    v["list"].append(int64_t(7));
    for (const auto form : {zuv::PropertyListFormat::XML, zuv::PropertyListFormat::Binary}) {
        const auto bytes = zuv::writePropertyList(v, form);
        ASSERT_TRUE(bytes);
        // Starts as the opposite of the expected form, so a reader that left it untouched would
        // fail.
        zuv::PropertyListFormat noted = form == zuv::PropertyListFormat::XML ? zuv::PropertyListFormat::Binary
                                                                             : zuv::PropertyListFormat::XML;
        const auto back = parsePropertyList(*bytes, noted);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, v);
        EXPECT_EQ(noted, form);
        // The written bytes depend only on the value and the form, so writing what was read gives
        // the same file again.
        EXPECT_EQ(zuv::writePropertyList(*back, noted), bytes);
    }
}

TEST(BinaryPropertyList, RefusesMalformedAndHostileLists) {
    struct Case {
        std::string name, bytes;
    };
    // 40 levels of [x, x]: tiny on disk, 2^40 objects once expanded.
    std::vector<std::string> doubling;
    // Level i refers twice to object i + 1, and object 40 is the empty array that ends it. The 41
    // objects take 40 * 3 + 1 = 121 bytes, so only a limit on expansion, not on file size, can
    // stop this list.
    for (int i = 0; i < 40; ++i) doubling.push_back(std::string("\xA2", 1) + char(i + 1) + char(i + 1));
    doubling.push_back(std::string("\xA0", 1));
    // In both "past the end" rows the marker's low half is F, so the count follows as an integer,
    // here 127, with far less data behind it. The literal is split before "abc" because those
    // letters would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {"too short", "bplist00"},
        {"reference out of range", binaryList({std::string("\xA1\x05", 2)})},
        {"cycle", binaryList({std::string("\xA1\x01", 2), std::string("\xA1\x00", 2)})},
        {"self reference", binaryList({std::string("\xA1\x00", 2)})},
        {"count past the end", binaryList({std::string("\xAF\x10\x7F", 3)})},
        {"top out of range", binaryList({std::string("\x09", 1)}, 3)},
        {"NUL in a key", binaryList({std::string("\xD1\x01\x02", 3), std::string("\x52k\0", 3), std::string("\x09", 1)})},
        {"NUL in a text", binaryList({std::string("\x61\0\0", 3)})},
        {"text past the end", binaryList({std::string("\x5F\x10\x7F" "abc", 6)})},
        {"expands too far", binaryList(doubling)},
        {"nesting too deep", nestedArrays(100000)},
    };
    for (const Case &c : cases) {
        std::string error;
        EXPECT_FALSE(parseBinaryPropertyList(c.bytes, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    // The same builder at 500 levels is accepted, so the refusal at 100000 comes from the depth
    // and not from the layout.
    EXPECT_TRUE(parseBinaryPropertyList(nestedArrays(500)));
}
