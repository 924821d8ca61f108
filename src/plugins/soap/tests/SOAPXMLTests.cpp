// The XML layer: guarded parsing of answers, serialisation of an element,
// node helpers, schema loading and validation with the messages routed to the
// plug-in.
#include "plugins/soap/tests/SOAPTestSupport.h"

#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVUserDefaults.h"

#include <libxml/xmlmemory.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>

namespace zuv::test {
namespace {

using XMLLayer = SOAPTest;

// Runs the XML functions through the fixture's client instance and checks the returned codes along
// with what the out-parameters hold afterwards. Parsing is tried at its limits of nesting depth,
// text size and node count, the last also with a counter swapped into libxml2's allocator. The
// other tests use documents owned by the fixture and cover serialisation, lookups by name and
// XPath. A tree parsed straight into a test's own pointer has to be freed by that test.
std::string nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<e>";
    for (int i = 0; i < depth; ++i) text += "</e>";
    return text;
}

TEST_F(XMLLayer, AnswersAreRefusedBeforeAnythingIsRead) {
    TempFolder folder;
    const std::string secret = folder.path() + "/secret.txt";
    std::ofstream(secret) << "the secret";
    // In order: an external entity, nested internal entities, an external DTD, nesting one level
    // past the 64 accepted below, an unclosed element, and 16777216 spaces before a 4-byte
    // document, 16777220 bytes in all.
    const std::string refused[] = {
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret + "\">]><r>&x;</r>",
        "<!DOCTYPE r [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><r>&b;</r>",
        "<!DOCTYPE r SYSTEM \"file://" + secret + "\"><r/>",
        nested(65),
        "<r>",
        std::string(16u << 20, ' ') + "<r/>",
    };
    for (const std::string &text : refused) {
        // Cut to 80 characters so that a failure does not print the 16 MiB case.
        SCOPED_TRACE(text.substr(0, 80));
        // The start value is not null and is not dereferenced here; it shows that a refusal itself
        // sets the pointer to null.
        xmlDocPtr doc = reinterpret_cast<xmlDocPtr>(1);
        EXPECT_EQ(xml_parse_memory(client, text.c_str(), uint32_t(text.size()), &doc), ZUVPLUGIN_GENERIC_ERR);
        EXPECT_EQ(doc, nullptr);
    }
    xmlDocPtr doc = nullptr;
    const std::string deepest = nested(64);
    EXPECT_EQ(xml_parse_memory(client, deepest.c_str(), uint32_t(deepest.size()), &doc), ZUVPLUGIN_NOERR);
    xmlFreeDoc(doc);
    EXPECT_EQ(xml_parse_memory(client, "<r/>", 0, &doc), ZUVPLUGIN_PARAM_ERR);
    // The length may run past the document into zero bytes, as operations pass it.
    char padded[32] = "<r>text</r>";
    doc = nullptr;
    ASSERT_EQ(xml_parse_memory(client, padded, sizeof padded, &doc), ZUVPLUGIN_NOERR);
    xmlChar *content = xmlNodeGetContent(xmlDocGetRootElement(doc));
    EXPECT_STREQ(reinterpret_cast<const char *>(content), "text");
    xmlFree(content);
    xmlFreeDoc(doc);
}

// The bytes libxml2 holds at most while the counter is installed (its own
// allocator functions, counting through malloc_usable_size).
class LibxmlMemoryPeak {
  public:
    // The current functions are fetched before they are replaced, so that the destructor can put
    // them back. The counters are static because libxml2 takes plain function pointers without an
    // object; two counters alive at once would therefore share and reset the same totals.
    LibxmlMemoryPeak() {
        xmlMemGet(&free_, &malloc_, &realloc_, &strdup_);
        current() = peak() = 0;
        xmlMemSetup(countedFree, countedMalloc, countedRealloc, countedStrdup);
    }
    ~LibxmlMemoryPeak() { xmlMemSetup(free_, malloc_, realloc_, strdup_); }
    static int64_t bytes() { return peak(); }

  private:
    static int64_t &current() {
        static int64_t value = 0;
        return value;
    }
    static int64_t &peak() {
        static int64_t value = 0;
        return value;
    }
    // Adds the usable size, which may exceed the size asked for; frees subtract the same measure,
    // so a block's two entries cancel out. A failed allocation adds nothing.
    static void *counted(void *block) {
        if (block) current() += int64_t(malloc_usable_size(block));
        peak() = std::max(peak(), current());
        return block;
    }
    static void countedFree(void *block) {
        if (block) current() -= int64_t(malloc_usable_size(block));
        std::free(block);
    }
    static void *countedMalloc(size_t size) { return counted(std::malloc(size)); }
    static void *countedRealloc(void *block, size_t size) {
        // The old size has to be read before realloc, which may release the block. Going from 100
        // usable bytes to 160 takes off 100 and adds 160, a net 60.
        if (block) current() -= int64_t(malloc_usable_size(block));
        return counted(std::realloc(block, size));
    }
    static char *countedStrdup(const char *text) { return static_cast<char *>(counted(strdup(text))); }

    xmlFreeFunc free_;
    xmlMallocFunc malloc_;
    xmlReallocFunc realloc_;
    xmlStrdupFunc strdup_;
};

// An answer under the size limit made of empty sibling elements stops at the
// node cap (a setting) long before its tree would take hundreds of MiB; an
// answer at the cap is read, one past it is not, whatever kind its nodes are.
TEST_F(XMLLayer, AWideAnswerIsRefusedAtTheNodeCapWithLittleMemory) {
    // Ends up with 3932160 empty elements in 15728647 bytes, below the 16 MiB size refused in the
    // test above, so the refusal comes from the number of nodes.
    std::string wide = "<r>";
    while (wide.size() < (15u << 20)) wide += "<b/>";
    wide += "</r>";
    {
        // The inner block ends the counter's life, so the parses further down run on the restored
        // functions.
        LibxmlMemoryPeak peak;
        xmlDocPtr doc = reinterpret_cast<xmlDocPtr>(1);
        EXPECT_EQ(xml_parse_memory(client, wide.c_str(), uint32_t(wide.size()), &doc), ZUVPLUGIN_GENERIC_ERR);
        EXPECT_EQ(doc, nullptr);
        EXPECT_LT(LibxmlMemoryPeak::bytes(), int64_t(96) << 20) << "bytes held while reading";
        EXPECT_GT(LibxmlMemoryPeak::bytes(), int64_t(wide.size())) << "the counter saw the reader's copy of the text";
        RecordProperty("libxml2PeakBytes", std::to_string(LibxmlMemoryPeak::bytes()));
    }
    zuv::UserDefaults::standard().set("soapAnswerNodeLimit", zuv::Value(int64_t(6)));
    // The root counts too: r and five children make six. In the last case the characters, the
    // entity reference and the CDATA section form a single run, so r, that run and four elements
    // again make six.
    const std::pair<std::string, bool> cases[] = {
        {"<r><a/><b/><c/><d/><e/></r>", true},           // six elements
        {"<r><a/><b/><c/><d/><e/><f/></r>", false},      // seven
        {"<r>one<a/>two<!--c--><?p x?></r>", true},      // six nodes of four kinds
        {"<r>one<a/>two<!--c--><?p x?>three</r>", false},
        {"<r>a&amp;b<![CDATA[c]]>d<a/><b/><c/><d/></r>", true}, // one text run
    };
    for (const auto &[text, read] : cases) {
        SCOPED_TRACE(text);
        xmlDocPtr doc = nullptr;
        EXPECT_EQ(xml_parse_memory(client, text.c_str(), uint32_t(text.size()), &doc),
                  read ? ZUVPLUGIN_NOERR : ZUVPLUGIN_GENERIC_ERR);
        EXPECT_EQ(doc != nullptr, read);
        xmlFreeDoc(doc);
    }
    // The setting lives in the shared defaults and would reach later tests. The loop above uses
    // EXPECT, since a failed ASSERT would return before this line.
    zuv::UserDefaults::standard().remove("soapAnswerNodeLimit");
}

TEST_F(XMLLayer, AnElementSerialisesWithItsOwnPrefixDeclaration) {
    xmlNodePtr top = root("<ns7:op xmlns:ns7=\"urn:svc\" xmlns:ns1=\"urn:mos\"><ns1:item a=\"1\"><ns1:v>x &amp; "
                          "y</ns1:v></ns1:item></ns7:op>");
    char *text = nullptr;
    // The first child is ns1:item, whose prefix is declared on its parent; the serialised text has
    // to carry that declaration itself to be readable alone.
    ASSERT_EQ(xml_create_string_from_nodetree(client, xmlFirstElementChild(top), &text), ZUVPLUGIN_NOERR);
    ASSERT_NE(text, nullptr);
    const std::string serialised = text;
    EXPECT_EQ(serialised.rfind("<ns1:item", 0), 0u) << serialised; // no declaration
    EXPECT_NE(serialised.find("xmlns:ns1=\"urn:mos\""), std::string::npos) << serialised;
    // The text is released through the engine for the client it was created for, not with free or
    // xmlFree.
    EXPECT_EQ(ZUVPlugInEngine_memFree(client, text), ZUVPLUGIN_NOERR);
    // The text parses on its own and keeps its namespace.
    xmlNodePtr again = root(serialised);
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->ns, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char *>(again->ns->href), "urn:mos");

    // Item's first child is ns1:v, and the first child of that is a text node, which is refused
    // with a logged message. The already freed pointer in text is also replaced by null.
    EXPECT_EQ(xml_create_string_from_nodetree(client, xmlFirstElementChild(top)->children->children, &text),
              ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(text, nullptr);
    EXPECT_TRUE(wasLogged(3, "Can't serialize xmlNode which is not of type XML_ELEMENT_NODE."));
}

TEST_F(XMLLayer, NodeHelpers) {
    xmlNodePtr top = root("<r xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><a xsi:nil=\"TRUE\"/>"
                          "<b xsi:nil=\"1\"/><c nil=\"true\"/><Count> -17x</Count><word>sixsix</word><e/></r>");
    struct Nil {
        const char *name;
        uint32_t nil;
    };
    // Only an xsi:nil that spells true, in whatever case, counts: "1" does not, nor does a nil
    // attribute outside the xsi namespace.
    for (const Nil &n : {Nil{"a", 1}, Nil{"b", 0}, Nil{"c", 0}, Nil{"word", 0}}) {
        xmlNodePtr node = nullptr;
        ASSERT_EQ(xml_node_get_first_child_node_by_name(client, top, n.name, &node), ZUVPLUGIN_NOERR);
        ASSERT_NE(node, nullptr) << n.name;
        // Starts at 9 so that a flag left unwritten would fail the comparison with 0 or 1.
        uint32_t flag = 9;
        EXPECT_EQ(xml_node_is_nil(client, node, &flag), ZUVPLUGIN_NOERR);
        EXPECT_EQ(flag, n.nil) << n.name;
    }
    int32_t count = 0;
    // The name matches Count regardless of case, and the number is read past the leading space up
    // to the x, giving -17.
    EXPECT_EQ(xml_get_long_value_of_child_with_name(client, top, "COUNT", &count), ZUVPLUGIN_NOERR);
    EXPECT_EQ(count, -17);
    EXPECT_EQ(xml_get_long_value_of_child_with_name(client, top, "missing", &count), ZUVPLUGIN_XML_SEMANTICS_ERR);
    xmlNodePtr word = nullptr, empty = nullptr;
    // The beginning of a name is enough for a match, so "wo" finds word. This makes sibling order
    // matter: "c" must stand before Count in the document.
    xml_node_get_first_child_node_by_name(client, top, "wo", &word);
    char buffer[4];
    // Four bytes hold three characters and the terminator, so "sixsix" is cut to "six" and
    // reported as truncated.
    EXPECT_EQ(xml_node_get_string_value(client, word, buffer, sizeof buffer), ZUVPLUGIN_STRVAR_TRUNC);
    EXPECT_STREQ(buffer, "six");
    xml_node_get_first_child_node_by_name(client, top, "e", &empty);
    // An element without content is an error, not an empty string.
    EXPECT_EQ(xml_node_get_string_value(client, empty, buffer, sizeof buffer), ZUVPLUGIN_XML_SEMANTICS_ERR);
    xmlAttrPtr attribute = nullptr;
    xmlNodePtr c = nullptr;
    xml_node_get_first_child_node_by_name(client, top, "c", &c);
    // Attribute names follow the same loose matching: "NI" finds nil.
    EXPECT_EQ(xml_node_get_attribute_node_by_name(client, c, "NI", &attribute), ZUVPLUGIN_NOERR);
    ASSERT_NE(attribute, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char *>(attribute->name), "nil");
}

TEST_F(XMLLayer, RecordsFreeTwiceAndXPathQueriesRun) {
    ZUVPlugInXPathData &d = parse("<r xmlns=\"urn:x\"><a>1</a><a>2</a></r>");
    // XPath 1.0 takes an unprefixed name to mean no namespace, so elements in a default namespace
    // need a registered prefix to be found.
    EXPECT_EQ(xml_xpath_register_namespace(client, &d, "x", "urn:x"), ZUVPLUGIN_NOERR);
    d.m_expression = "count(//x:a)";
    ASSERT_EQ(xml_xpath_evaluate(client, &d), ZUVPLUGIN_NOERR);
    EXPECT_EQ(d.m_result->floatval, 2.0);
    EXPECT_EQ(xml_xpath_free_object(client, &d), ZUVPLUGIN_NOERR);
    EXPECT_EQ(xml_xpath_free_object(client, &d), ZUVPLUGIN_PARAM_ERR);
    EXPECT_EQ(xml_xpath_unregister_all_namespaces(client, &d), ZUVPLUGIN_NOERR);
    d.m_expression = "//x:a";
    // With x no longer registered the expression cannot be resolved, and the result stays null.
    EXPECT_EQ(xml_xpath_evaluate(client, &d), ZUVPLUGIN_GENERIC_ERR);
    EXPECT_EQ(d.m_result, nullptr);
    EXPECT_EQ(ZUVPlugInXPathData_free(client, &d), ZUVPLUGIN_NOERR);
    EXPECT_EQ(d.m_doc, nullptr);
    EXPECT_EQ(d.m_context, nullptr);
    // Freeing an emptied record succeeds, which TearDown relies on when it frees this one again.
    EXPECT_EQ(ZUVPlugInXPathData_free(client, &d), ZUVPLUGIN_NOERR);
}

} // namespace
} // namespace zuv::test
