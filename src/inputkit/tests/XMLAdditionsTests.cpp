/*
 * Checks how dictionaries and arrays become XML text and how XML elements turn back into values.
 * The writing tests compare the exact string, so element order and escaping count as part of the
 * result. The reading tests parse a short text first and compare the values built from its tree.
 * Numbers and booleans come back as strings, because XML text carries no type.
 */
#include "inputkit/tests/InputKitTestSupport.h"
#include "inputkit/ZUVAdditions.h"

#include <gtest/gtest.h>

namespace {

using inputkittest::LogCapture;
using zuv::Value;

// A text that does not parse marks the test as failed but still returns the null root, so a caller
// that dereferences the result needs its own check first.
zuv::XMLNodePtr parsed(const std::string &text) {
    std::string error;
    zuv::XMLNodePtr root = zuv::parseXML(text, &error);
    EXPECT_TRUE(root) << error;
    return root;
}

TEST(ZUVAdditions, DictionaryToXMLInKeyOrder) {
    // The keys stand here out of order on purpose: the expected text has them sorted, inside the
    // nested dictionary too, and shows true written as 1.
    const Value::Dictionary dictionary = {
        {"text", "a & b"},
        {"count", 3},
        {"ratio", 0.5},
        {"flag", true},
        {"nested", Value::Dictionary{{"z", "last"}, {"a", "first"}}},
        {"list", Value::Array{"x", 2}},
    };
    // Arrays are written only with a namer.
    EXPECT_EQ(ZUVAdditions::XMLWithRootTag(dictionary, "root")->XMLString(),
              "<root><count>3</count><flag>1</flag><nested><a>first</a><z>last</z></nested>"
              "<ratio>0.5</ratio><text>a &amp; b</text></root>");
    // Addresses are collected instead of copies, which works because the dictionary outlives the
    // call.
    std::vector<const Value::Array *> asked;
    auto xml = ZUVAdditions::XMLWithRootTag(dictionary, "root", [&](const Value::Array &array) {
        asked.push_back(&array);
        return std::string("item");
    });
    EXPECT_EQ(xml->XMLString(), "<root><count>3</count><flag>1</flag><list><item>x</item><item>2</item></list>"
                                "<nested><a>first</a><z>last</z></nested><ratio>0.5</ratio>"
                                "<text>a &amp; b</text></root>");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], dictionary.at("list").array()); // the array itself, not a copy
}

TEST(ZUVAdditions, ValuesThatCannotBeEncodedAreLeftOutAndLogged) {
    LogCapture log;
    // Values without an XML form occur both directly under a key and inside an array: the first
    // kind loses its whole element, the second only its item, so the list keeps "x".
    const Value::Dictionary dictionary = {
        {"before", "kept"},
        {"when", Value::Date{100}},
        {"bytes", Value::Data{1, 2}},
        {"list", Value::Array{"x", Value::Date{0}}},
    };
    auto xml = ZUVAdditions::XMLWithRootTag(dictionary, "root", [](const Value::Array &) { return "e"; });
    EXPECT_EQ(xml->XMLString(), "<root><before>kept</before><list><e>x</e></list></root>");
    EXPECT_TRUE(log.contains("Can't encode type date")) << log.text();
    EXPECT_TRUE(log.contains("Can't encode type data")) << log.text();
}

TEST(ZUVAdditions, ElementForKey) {
    const Value::Dictionary dictionary = {{"name", "Cendro"}, {"port", 5509}};
    EXPECT_EQ(ZUVAdditions::elementForKey(dictionary, "name", "server")->XMLString(), "<server>Cendro</server>");
    EXPECT_EQ(ZUVAdditions::elementForKey(dictionary, "port", "tcpPort")->XMLString(), "<tcpPort>5509</tcpPort>");
    // A key that is not there gives an empty element under the requested name, not a null pointer.
    EXPECT_EQ(ZUVAdditions::elementForKey(dictionary, "missing", "none")->XMLString(), "<none/>");
}

TEST(ZUVAdditions, DictionaryFromAnElementNestsChildrenWithSeveralNodes) {
    struct Case {
        const char *xml;
        Value::Dictionary expected;
    } cases[] = {
        {"<a><b>1</b><c><d>2</d><e>3</e></c></a>", {{"b", "1"}, {"c", Value::Dictionary{{"d", "2"}, {"e", "3"}}}}},
        {"<a><b>1</b><c><d>2</d></c></a>", {{"b", "1"}, {"c", "2"}}}, // one child: its text
        {"<a><b/><c>x<d>2</d></c></a>", {{"b", ""}, {"c", Value::Dictionary{{"d", "2"}}}}},
        {"<a><b>1</b><b>2</b></a>", {{"b", "2"}}}, // the later child wins
        {"<a>text only</a>", {}},
        {"<a><b><c><d>deep</d><e/></c><f>1</f></b></a>",
         {{"b", Value::Dictionary{{"c", Value::Dictionary{{"d", "deep"}, {"e", ""}}}, {"f", "1"}}}}},
    };
    // Child nodes are counted with text included: in the third case c holds "x" and d, two nodes,
    // so it becomes a dictionary and its loose text is dropped.
    for (const Case &c : cases) {
        zuv::XMLNodePtr root = parsed(c.xml);
        // Stops before the dereference below if the text did not parse.
        ASSERT_TRUE(root);
        EXPECT_EQ(Value(ZUVAdditions::dictionaryWithXMLElement(*root)), Value(c.expected)) << c.xml;
    }
}

TEST(ZUVAdditions, ArraysToXMLAndBack) {
    const Value::Array array = {"one", 2, "<three>"};
    EXPECT_EQ(ZUVAdditions::encodeToXMLWithRootName(array, "list")->XMLString(),
              "<list><entry>one</entry><entry>2</entry><entry>&lt;three&gt;</entry></list>");
    zuv::XMLNodePtr xml = ZUVAdditions::encodeToXMLWithRootName(array, "list", "value");
    EXPECT_EQ(xml->XMLString(), "<list><value>one</value><value>2</value><value>&lt;three&gt;</value></list>");
    // The number 2 returns as the string "2", and the escaped brackets are restored.
    EXPECT_EQ(ZUVAdditions::arrayWithXMLElement(*parsed(xml->XMLString())), (Value::Array{"one", "2", "<three>"}));
    // A bare text node is an item too, b gives its text joined with that of its descendants, and
    // the empty d gives an empty string.
    EXPECT_EQ(ZUVAdditions::arrayWithXMLElement(*parsed("<a>x<b>y<c>z</c></b><d/></a>")),
              (Value::Array{"x", "yz", ""}));
    EXPECT_TRUE(ZUVAdditions::arrayWithXMLElement(*parsed("<a/>")).empty());
}

} // namespace
