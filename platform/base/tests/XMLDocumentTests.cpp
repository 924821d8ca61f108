#include "platform/base/ZUVXMLDocument.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using zuv::XMLNode;

TEST(XMLDocument, BuildsWritesAndReadsBack) {
    auto root = XMLNode::element("node");
    root->setAttribute("id", "A&B \"1\"");
    root->setAttribute("class", "5");
    root->setAttribute("class", "6"); // replaced in place
    auto attribute = XMLNode::element("attribute", "x < y\tand\r\nz");
    attribute->setAttribute("key", "zuvName");
    root->addChild(attribute);
    root->addChild(XMLNode::element("empty"));
    const std::string text = zuv::XMLDocumentString(*root);
    EXPECT_NE(text.find("<node id=\"A&amp;B &quot;1&quot;\" class=\"6\">"), std::string::npos) << text;

    std::string error;
    auto back = zuv::parseXML(text, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->XMLString(), root->XMLString());
    EXPECT_EQ(*back->attribute("id"), "A&B \"1\"");
    EXPECT_EQ(back->firstElementForName("attribute")->stringValue(), "x < y\tand\r\nz");
    EXPECT_EQ(back->textFromSingleChildElementWithName("attribute"), "x < y\tand\r\nz");
    EXPECT_EQ(back->textFromSingleChildElementWithName("missing", "default"), "default");
    EXPECT_EQ(attribute->parent(), root.get());
}

TEST(XMLDocument, MovingAChildTakesItOutOfItsParentAndNoNodeContainsItself) {
    auto a = XMLNode::element("a"), b = XMLNode::element("b"), c = XMLNode::element("c");
    a->addChild(c);
    b->addChild(c);
    EXPECT_TRUE(a->children().empty());
    EXPECT_EQ(c->parent(), b.get());
    c->addChild(b); // b is c's parent: refused
    EXPECT_TRUE(c->children().empty());
    b->addChild(b);
    EXPECT_EQ(b->children().size(), 1u);
    // Two children of one name: no single text.
    b->addChild(XMLNode::element("c"));
    EXPECT_FALSE(b->textFromSingleChildElementWithName("c"));
}

TEST(XMLDocument, LeavesOutCharactersXMLCannotHold) {
    auto e = XMLNode::element("s", std::string("a\x01") + "b\x1f" + "c");
    EXPECT_EQ(e->XMLString(), "<s>abc</s>");
}

TEST(XMLDocument, ErrorsComeBackAsText) {
    const char *bad[] = {"", "<a>", "<a></b>", "text", "<a x='1' x='2'/>"};
    for (const char *text : bad) {
        std::string error;
        EXPECT_FALSE(zuv::parseXML(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(XMLDocument, NothingIsPrintedForBadEncodings) {
    const std::string bad[] = {std::string("\xFF\xFF\xFF\xFF<a/>"), std::string("<?xml version='1.0' encoding='UTF-16'?><a/>"),
                               std::string("<a>\xC3\x28</a>"), std::string("<?xml version='1.0' encoding='nonsense'?><a/>")};
    for (const std::string &text : bad) {
        testing::internal::CaptureStderr();
        std::string error;
        EXPECT_FALSE(zuv::parseXML(text, &error));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(error.empty());
    }
}

TEST(XMLDocument, RefusesEntitiesDeepNestingAndOversizedInput) {
    const std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\">"
                               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                               "<l>&c;&c;&c;</l>";
    const std::string external = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY x SYSTEM \"http://127.0.0.1:9/x\">]><l>&x;</l>";
    const std::string undeclared = "<!DOCTYPE l SYSTEM \"l.dtd\"><l>&y;</l>";
    std::string deepText;
    for (int i = 0; i < 100000; ++i) deepText += "<n>";
    for (int i = 0; i < 100000; ++i) deepText += "</n>";
    const std::string &deep = deepText;
    for (const std::string *text : {&laughs, &external, &undeclared, &deep}) {
        std::string error;
        EXPECT_FALSE(zuv::parseXML(*text, &error));
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    EXPECT_FALSE(zuv::parseXML("<a>0123456789</a>", &error, {10, 8}));
    EXPECT_NE(error.find("larger"), std::string::npos);
    EXPECT_FALSE(zuv::parseXML("<a><b><c/></b></a>", &error, {100, 2}));
    EXPECT_TRUE(zuv::parseXML("<a><b><c/></b></a>", &error, {100, 3}));
    // The predefined entities and character references are plain text.
    auto ok = zuv::parseXML("<!DOCTYPE xmeml><a>&lt;&#65;&amp;<![CDATA[<b>]]></a>", &error);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(ok->stringValue(), "<A&<b>");
}

TEST(XMLDocument, XPathSelectsOurNodesAndValues) {
    auto root = zuv::parseXML("<metadata><field key=\"a\">1</field><group><field key=\"b\">2</field></group></metadata>");
    ASSERT_TRUE(root);
    auto group = root->firstElementForName("group");
    auto fields = root->nodesForXPath("//field");
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[1], group->children()[0]); // the node of our own tree
    auto relative = group->nodesForXPath("field/@key");
    ASSERT_EQ(relative.size(), 1u);
    EXPECT_EQ(relative[0]->stringValue(), "b");
    EXPECT_EQ(group->stringForXPath("/metadata/field[@key='a']"), "1");
    EXPECT_EQ(root->stringForXPath("count(//field)"), "2");
    std::string error;
    EXPECT_TRUE(root->nodesForXPath("//field[", &error).empty());
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(root->nodesForXPath("count(//field)", &error).empty());
}

} // namespace

TEST(XMLDocument, PrefixedNamesResolveThroughTheDeclarationsInScope) {
    const char *feed = "<rss xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns=\"urn:default\"><channel>"
                       "<item dc:lang=\"en\"><dc:creator>Ann</dc:creator></item>"
                       "<item xmlns:x=\"urn:x\"><x:creator>Bob</x:creator><dc:creator>Cid</dc:creator></item>"
                       "</channel></rss>";
    auto root = zuv::parseXML(feed);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->namespaceDeclarations(), (std::vector<zuv::XMLNode::NamespaceDeclaration>{
                                                 {"dc", "http://purl.org/dc/elements/1.1/"}}));
    // Declarations are not attributes, and what callers always got stays as it was.
    EXPECT_TRUE(root->attributes().empty());
    EXPECT_EQ(root->nodesForXPath("/rss/channel/item").size(), 2u);

    auto names = [](const std::vector<zuv::XMLNodePtr> &nodes) {
        std::vector<std::string> text;
        for (const auto &n : nodes) text.push_back(n->stringValue());
        return text;
    };
    using L = std::vector<std::string>;
    EXPECT_EQ(names(root->nodesForXPath("//dc:creator")), (L{"Ann", "Cid"}));
    EXPECT_EQ(names(root->nodesForXPath("//item/@dc:lang")), (L{"en"}));
    // A prefix declared below the top element, and one the tree does not declare.
    EXPECT_EQ(names(root->nodesForXPath("//x:creator")), (L{"Bob"}));
    std::string error;
    EXPECT_TRUE(root->nodesForXPath("//y:creator", &error).empty());
    EXPECT_FALSE(error.empty());
    // The prefix is matched by its URI: a query prefix bound to another URI finds nothing.
    auto other = zuv::parseXML("<r xmlns:dc=\"urn:other\"><dc:creator>Dee</dc:creator></r>");
    ASSERT_TRUE(other);
    auto outside = zuv::parseXML(feed);
    outside->firstElementForName("channel")->addChild(other);
    EXPECT_EQ(names(outside->nodesForXPath("//dc:creator")), (L{"Ann", "Cid"}));
    EXPECT_EQ(names(other->nodesForXPath("//dc:creator")), (L{"Dee"})); // in scope at the context first

    // Trees built in code declare prefixes the same way, and copies keep them.
    auto built = zuv::XMLNode::element("feed");
    built->declareNamespace("media", "urn:media");
    built->addChild(zuv::XMLNode::element("media:title", "T"));
    EXPECT_EQ(names(built->copy()->nodesForXPath("media:title")), (L{"T"}));
    EXPECT_EQ(built->XMLString(), "<feed><media:title>T</media:title></feed>");
}

TEST(XMLDocument, QueriesFromTheDocumentNodeAreRelativeToIt) {
    auto root = zuv::parseXML("<rss><channel><title>News</title></channel></rss>");
    ASSERT_TRUE(root);
    auto channel = root->firstElementForName("channel");
    struct Case {
        const char *path;
        size_t fromNode, fromDocument;
    };
    const Case cases[] = {
        {"rss/channel/title", 0, 1}, {"channel/title", 1, 0}, {"/rss/channel/title", 1, 1},
        {"rss", 0, 1},               {"//title", 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(root->nodesForXPath(c.path).size(), c.fromNode);
        // From any node of the tree: the same document.
        EXPECT_EQ(root->nodesForXPathFromDocument(c.path).size(), c.fromDocument);
        EXPECT_EQ(channel->nodesForXPathFromDocument(c.path).size(), c.fromDocument);
    }
    EXPECT_EQ(root->nodesForXPathFromDocument("rss/channel")[0], channel);
}

TEST(XMLDocument, SingleChildElementsAreReplacedAtTheEndOrRemoved) {
    auto root = zuv::parseXML("<channel a=\"1\" b=\"x\"><uid>1</uid><port>2</port><uid>3</uid><keep/></channel>");
    ASSERT_TRUE(root);
    root->replaceSingleChildElementWithName("uid", std::string("9"));
    EXPECT_EQ(root->XMLString(), "<channel a=\"1\" b=\"x\"><port>2</port><keep/><uid>9</uid></channel>");
    root->replaceSingleChildElementWithName("port", std::nullopt);
    root->removeChildElementsWithName("keep");
    EXPECT_EQ(root->XMLString(), "<channel a=\"1\" b=\"x\"><uid>9</uid></channel>");
    auto reply = root->elementWithSameAttributesUsingName("reply");
    EXPECT_EQ(reply->XMLString(), "<reply a=\"1\" b=\"x\"/>");
}

TEST(XMLDocument, AddingAnAttributeNeverReplacesOneOfTheSameName) {
    auto e = XMLNode::element("customView");
    e->setAttribute("id", "v1");
    e->setAttribute("customClass", "ZUVButton");
    EXPECT_FALSE(e->addAttribute("customClass", "ZUVGK2Button"));
    EXPECT_EQ(*e->attribute("customClass"), "ZUVButton");
    e->removeAttribute("customClass");
    EXPECT_TRUE(e->addAttribute("customClass", "ZUVGK2Button"));
    e->setName("button");
    EXPECT_EQ(e->XMLString(), "<button id=\"v1\" customClass=\"ZUVGK2Button\"/>");
    // Text nodes take neither a name nor attributes.
    auto t = XMLNode::text("x");
    t->setName("y");
    EXPECT_FALSE(t->addAttribute("a", "b"));
    EXPECT_EQ(t->XMLString(), "x");
}

TEST(XMLDocument, RenamedElementsAreFoundByTheirNewNameAndDetachedNodesNoMore) {
    auto root = zuv::parseXML("<document><objects><customView id=\"a\"><label/></customView></objects></document>");
    ASSERT_TRUE(root);
    auto view = root->nodesForXPathFromDocument("//customView");
    ASSERT_EQ(view.size(), 1u);
    view[0]->setName("button");
    EXPECT_TRUE(root->nodesForXPathFromDocument("//customView").empty());
    ASSERT_EQ(root->nodesForXPathFromDocument("/document/objects/button").size(), 1u);
    auto label = view[0]->nodesForXPath("label");
    ASSERT_EQ(label.size(), 1u);
    label[0]->removeFromParent();
    EXPECT_TRUE(root->nodesForXPathFromDocument("//label").empty());
    EXPECT_EQ(label[0]->parent(), nullptr);
}

TEST(XMLDocument, StringLiteralsMatchTheirTextWhateverQuotesItHolds) {
    const char *texts[] = {"plain", "it's", "say \"hi\"", "it's \"both\"", "''\"\"'", ""};
    for (const char *text : texts) {
        auto root = XMLNode::element("r");
        auto hit = XMLNode::element("reference");
        hit->setAttribute("ref", text);
        root->addChild(hit);
        auto miss = XMLNode::element("reference");
        miss->setAttribute("ref", std::string(text) + "x");
        root->addChild(miss);
        std::string error;
        const std::string path = "//reference[@ref=" + zuv::XPathStringLiteral(text) + "]";
        const auto found = root->nodesForXPath(path, &error);
        ASSERT_EQ(found.size(), 1u) << path << " " << error;
        EXPECT_EQ(found[0], hit) << path;
    }
}
