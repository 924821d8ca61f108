// The animation import's data: the port tree and movie table read from a
// project's configuration document, movie list and ".ZUVEdgeConfig.plist",
// and what the import writes back into "config.xml", the loader script, the
// sprite script and the target folder.
#include "apps/Astrel/ImportEdgeProject.h"

#include "model/ZUVProjectAttribute.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/base/ZUVColor.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVXMLDocument.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using zuv::Value;
using zuv::test::TempFolder;
using namespace importedge;

namespace {

// Input order matters here: "Speed" sits between the two "Lines" inputs, so grouping can't rely on
// neighbours. The hidden attribute comes in its three states: absent, "0" on speed and "1" on
// line2.
const char *const kConfig = R"(<?xml version="1.0"?>
<config><inputs>
  <input type="string" name="Title" key="title">Tom &amp; Jerry</input>
  <input type="button" name="Play" key="play">b</input>
  <input type="bool" name="Loop" key="loop" category="Edge Options">1</input>
  <input type="string" name="Line 1" key="line1" category="Lines">one</input>
  <input type="double" name="Speed" key="speed" hidden="0">1.5</input>
  <input type="string" name="Line 2" key="line2" category="Lines" hidden="1">two</input>
</inputs></config>)";

// A parse failure is reported with the parser's message but does not stop the test, as EXPECT_TRUE
// is not fatal. Callers dereference the result at once, so pass well-formed XML only.
zuv::XMLNodePtr parse(const char *text) {
    std::string error;
    zuv::XMLNodePtr root = zuv::parseXML(text, &error);
    EXPECT_TRUE(root) << error;
    return root;
}

std::string text(const Value &entry, const char *key) {
    const Value *value = entry.find(key);
    return value ? valueText(*value) : "<none>";
}

// Looks at the given level only: a group counts once under its own name, and its children need a
// second call on their array.
std::vector<std::string> names(const std::vector<Value> &items) {
    std::vector<std::string> out;
    for (const Value &item : items) out.push_back(text(item, "objectName"));
    return out;
}

// The key goes through XPathStringLiteral so that quotes in it cannot break the expression. The
// result is null when nothing matches, and the first match when a key occurs twice.
zuv::XMLNodePtr inputOfKey(const zuv::XMLNode &root, const std::string &key) {
    const auto found = root.nodesForXPath("//input[@key=" + zuv::XPathStringLiteral(key) + "]");
    return found.empty() ? nullptr : found.front();
}

TEST(ImportEdgeReading, TheTreeLeavesOutButtonsAndEdgeOptionsAndGroupsByCategoryInOrderOfAppearance) {
    const zuv::XMLNodePtr root = parse(kConfig);
    const std::vector<Value> tree = inputPortsFromXML(*root, nullptr);
    EXPECT_EQ(names(tree), (std::vector<std::string>{"Title", "Lines", "Speed"}));
    EXPECT_EQ(text(tree[0], "inputPortValue"), "Tom & Jerry");
    EXPECT_EQ(tree[1].find("key"), nullptr) << "a group has no key";
    EXPECT_EQ(names(*tree[1].find("children")->array()), (std::vector<std::string>{"Line 1", "Line 2"}));
    EXPECT_TRUE(tree[1].find("children")->array()->at(1).find("inputPortHidden")->toBool());
    // An attribute hidden="0" must read as shown, so the value decides and not the presence of the
    // attribute.
    EXPECT_FALSE(tree[2].find("inputPortHidden")->toBool());
    // Left out of the tree, but still in the document the import writes.
    applyInputPorts(*root, tree, false, false);
    ASSERT_TRUE(inputOfKey(*root, "play"));
    EXPECT_EQ(inputOfKey(*root, "play")->stringValue(), "b");
    ASSERT_TRUE(inputOfKey(*root, "loop"));
    EXPECT_EQ(inputOfKey(*root, "loop")->stringValue(), "1");
}

// Values are decoded twice, once by the XML parser and once while the tree is built. "&amp;amp;"
// becomes "&amp;" and then "&", "&amp;lt;b" becomes "&lt;b" and then "<b", while the last "&amp;"
// is a bare "&" after the first pass and has to survive the second.
TEST(ImportEdgeReading, EscapedEntitiesInAValueShowAsTheirCharacters) {
    const zuv::XMLNodePtr root =
        parse("<inputs><input type=\"string\" name=\"A\" key=\"a\">&amp;amp; &amp;lt;b&amp;gt; &amp;</input></inputs>");
    const std::vector<Value> tree = inputPortsFromXML(*root, nullptr);
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(text(tree[0], "inputPortValue"), "& <b> &");
}

TEST(ImportEdgeReading, AStoredConfigurationGivesValuesAndHiddenFlagsAndKeepsUserAddedPorts) {
    Value config;
    Value title = createEmptyInputPortEntry();
    // Stored entries are matched to the document's inputs by key. This one has its title set
    // nowhere, yet the tree still shows the document's name for it.
    title["key"] = "title";
    title["inputPortValue"] = "stored title";
    title["inputPortHidden"] = true;
    Value group;
    group["objectName"] = "Lines";
    Value line = createEmptyInputPortEntry();
    line["key"] = "line2";
    line["inputPortValue"] = "stored two";
    line["inputPortHidden"] = false;
    group["children"].append(line);
    config["inputports"].append(title);
    config["inputports"].append(group);
    // No input of the document has the key "extra". Such a port would be lost if the tree were
    // built from the document alone, so it is carried over and placed after the document's own
    // entries.
    config["inputports"].append(manualInputPortEntry("extra", "color"));
    const std::vector<Value> tree = inputPortsFromXML(*parse(kConfig), &config);
    EXPECT_EQ(names(tree), (std::vector<std::string>{"Title", "Lines", "Speed", "extra"}));
    EXPECT_EQ(text(tree[0], "inputPortValue"), "stored title");
    EXPECT_TRUE(tree[0].find("inputPortHidden")->toBool());
    // The stored false overrules hidden="1" in the document, so a stored flag counts in both
    // directions and not just when it hides something.
    const Value &two = tree[1].find("children")->array()->at(1);
    EXPECT_EQ(text(two, "inputPortValue"), "stored two");
    EXPECT_FALSE(two.find("inputPortHidden")->toBool());
    // The stored port was never given a value, so this is the starting value manualInputPortEntry
    // sets for a colour.
    EXPECT_EQ(text(tree[3], "inputPortValue"), "#FFFFFF");
}

// One-letter forms and either case are accepted, and a digit other than 1 also counts as true.
// Leading blanks are not skipped, so " 1" is false, as is the empty text.
TEST(ImportEdgeReading, BooleanTextReadsDigitsYesAndTrue) {
    for (const char *yes : {"1", "9", "YES", "y", "true", "T"}) EXPECT_TRUE(booleanText(yes)) << yes;
    for (const char *no : {"", "0", "NO", "false", " 1"}) EXPECT_FALSE(booleanText(no)) << no;
}

TEST(ImportEdgeReading, AMovieListIsReadInPairsAndAnOddLastFieldIsIgnored) {
    TempFolder project;
    fs::create_directories(project.file("media/clips"));
    zuv::test::writeFile(project.file("media/clips/intro.mov"), "x");
    std::vector<std::string> validated;
    // Records each path it is asked about, so the test can check which files were validated as
    // well as the outcome.
    const auto validate = [&](const std::string &path) {
        validated.push_back(path);
        return true;
    };
    // Five fields make two pairs of name and path, and "dangling" has no partner. The list says
    // "assets/intro.mov" but the file lies in "media/clips", so a movie is found by its file name
    // anywhere below the project, not by the listed folder.
    const std::vector<Value> movies =
        movieTable("introMovie,assets/intro.mov,outroMovie,outro.mov,dangling", project.path(), nullptr, validate);
    ASSERT_EQ(movies.size(), 2u);
    // The table keeps the path relative to the project, while the validator below is handed the
    // absolute one.
    EXPECT_EQ(text(movies[0], "linkedMoviePath"), "media/clips/intro.mov");
    EXPECT_EQ(text(movies[0], "movieLinked"), "1");
    EXPECT_EQ(text(movies[0], "bCanBeSprite"), "1");
    EXPECT_EQ(text(movies[1], "objectName"), "outroMovie");
    // A movie whose file is not found stays in the table as unlinked, so the user can still link
    // it.
    EXPECT_EQ(text(movies[1], "movieLinked"), "0");
    // A single call: the missing outro.mov never reaches the validator.
    EXPECT_EQ(validated, std::vector<std::string>{project.path() + "/media/clips/intro.mov"});
    EXPECT_TRUE(movieTable("onlyOne", project.path(), nullptr, validate).empty());
}

TEST(ImportEdgeReading, AStoredMovieLinkToAnExistingFileWinsAndKeepsItsConversion) {
    TempFolder project, elsewhere;
    zuv::test::writeFile(elsewhere.file("logo.mov"), "x");
    Value config;
    Value stored;
    stored["objectName"] = "logo";
    // An absolute path outside the project. The project folder itself is empty, so the link can
    // only come from the stored configuration.
    stored["linkedMoviePath"] = elsewhere.file("logo.mov");
    stored["convertToSprite"] = true;
    config["movies"].append(stored);
    const std::vector<Value> movies =
        movieTable("logo,logo.mov", project.path(), &config, [](const std::string &) { return false; });
    ASSERT_EQ(movies.size(), 1u);
    EXPECT_EQ(text(movies[0], "linkedMoviePath"), elsewhere.file("logo.mov"));
    // The validator refuses the file, which clears bCanBeSprite but not the stored
    // convertToSprite. Code that converts movies therefore has to look at both flags.
    EXPECT_EQ(text(movies[0], "convertToSprite"), "1");
    EXPECT_EQ(text(movies[0], "bCanBeSprite"), "0");
}

TEST(ImportEdgeReading, TheAnimationIsTheFirstListedFileOfEitherExtension) {
    TempFolder project;
    zuv::test::writeFile(project.file("first.an"), "");
    zuv::test::writeFile(project.file("second.edge"), "");
    zuv::test::writeFile(project.file("other.js"), "");
    // The order of a directory listing is unspecified, so the expected name can't be fixed as
    // "first" or "second". The test walks the folder itself and takes the first entry that is not
    // the script, relying on two walks of an unchanged folder giving the same order.
    std::string listedFirst;
    for (const auto &entry : fs::directory_iterator(project.path()))
        if (entry.path().extension() != ".js") {
            listedFirst = entry.path().stem().string();
            break;
        }
    EXPECT_EQ(animationName(project.path()), std::optional<std::string>(listedFirst));
    TempFolder empty;
    EXPECT_EQ(animationName(empty.path()), std::nullopt);
}

TEST(ImportEdgeReading, TheStoredConfigurationMustBeADictionary) {
    // Both a well-formed list with the wrong root and text that is no property list give an empty
    // result, so callers need just one check.
    EXPECT_FALSE(parseEdgeConfig("<plist><array/></plist>"));
    EXPECT_FALSE(parseEdgeConfig("not a list"));
    // A round trip through the XML text, since parseEdgeConfig takes text and not a Value.
    const std::optional<Value> config = parseEdgeConfig(*zuv::writeXMLPropertyList(
        edgeConfig({}, {Value("/a")}, "ui.zuvInterface", {}, "About")));
    ASSERT_TRUE(config);
    // Readers must expect find() to return null for a list that was empty when saved.
    EXPECT_EQ(config->find("movies"), nullptr) << "empty lists are not written";
    EXPECT_EQ(text(*config, "interface"), "ui.zuvInterface");
    EXPECT_EQ(text(*config, "description"), "About");
}

TEST(ImportEdgeReading, ATemplatesSettingsBecomePortsByTypeAndThoseWithoutValueAreSkipped) {
    // Without a category the setter is not called at all, which leaves the attribute uncategorised
    // and its port at the top level.
    auto named = [](ZUVProjectAttribute::Ptr attribute, const char *name, const char *category = nullptr) {
        attribute->setName(name);
        if (category) attribute->setCategory(category);
        return attribute;
    };
    // "Title" and "Tint" share a category but are separated by "Count", so the group has to
    // collect members across the list. "Unknown" and "Empty" carry no value.
    const std::vector<PortAttribute> settings{
        {"t", named(ZUVProjectAttribute::stringAttribute("Hello", 0), "Title", "Texts")},
        {"n", named(ZUVProjectAttribute::integerAttribute(7, 0), "Count")},
        {"c", named(ZUVProjectAttribute::colorAttribute(zuv::Color::rgb(1, 0, 0, 1), 0), "Tint", "Texts")},
        {"x", named(ZUVProjectAttribute::attributeOfType(11, 0), "Unknown")},
        {"e", named(ZUVProjectAttribute::stringAttribute(std::nullopt, 0), "Empty")},
        {"b", named(ZUVProjectAttribute::boolAttribute(true, 0), "On")},
    };
    const std::vector<Value> tree = inputPortsFromAttributes(settings);
    EXPECT_EQ(names(tree), (std::vector<std::string>{"Texts", "Count", "On"}));
    const Value::Array &texts = *tree[0].find("children")->array();
    ASSERT_EQ(texts.size(), 2u);
    // The key is the attribute's name, not the "t" it is listed under.
    EXPECT_EQ(text(texts[0], "key"), "Title");
    EXPECT_EQ(text(texts[0], "inputPortValue"), "Hello");
    EXPECT_EQ(text(texts[1], "type"), "color");
    EXPECT_EQ(text(texts[1], "inputPortValue"), zuv::hexRepresentation(zuv::Color::rgb(1, 0, 0, 1)));
    // Compared as a Value rather than as text, because numbers and booleans must keep their type;
    // only the colour above is turned into text.
    EXPECT_EQ(*tree[1].find("inputPortValue"), Value(7));
    EXPECT_EQ(text(tree[1], "type"), "int");
    EXPECT_EQ(*tree[2].find("inputPortValue"), Value(true));
}

// ---- writing ---------------------------------------------------------------------------------

TEST(ImportEdgeWriting, HiddenFlagsGoIntoExistingAttributesAndAreAddedOnlyWhenHidden) {
    // The four ports cover each pairing of attribute present or absent with hidden or shown. The
    // document is changed in place, so the results are read from the same root.
    const zuv::XMLNodePtr root = parse(kConfig);
    std::vector<Value> tree = inputPortsFromXML(*root, nullptr);
    tree[0]["inputPortHidden"] = false; // "title": no attribute, shown
    tree[2]["inputPortHidden"] = true;  // "speed": attribute "0"
    (*tree[1]["children"].array())[0]["inputPortHidden"] = true;  // "line1": no attribute, hidden
    (*tree[1]["children"].array())[1]["inputPortHidden"] = false; // "line2": attribute "1"
    tree[0]["inputPortValue"] = "New <title>";
    applyInputPorts(*root, tree, false, false);
    // A shown port without the attribute gains none, which keeps the document free of needless
    // hidden="0" entries.
    EXPECT_EQ(inputOfKey(*root, "title")->attribute("hidden"), nullptr);
    EXPECT_EQ(inputOfKey(*root, "title")->stringValue(), "New <title>");
    EXPECT_EQ(*inputOfKey(*root, "speed")->attribute("hidden"), "1");
    EXPECT_EQ(*inputOfKey(*root, "line1")->attribute("hidden"), "1");
    EXPECT_EQ(*inputOfKey(*root, "line2")->attribute("hidden"), "0");
    // The tree holds plain text, and escaping happens once, when the document is written. Escaping
    // the value earlier would double it here.
    EXPECT_NE(zuv::XMLDocumentString(*root).find("New &lt;title&gt;"), std::string::npos);
}

TEST(ImportEdgeWriting, TheConfigurationIsWrittenIndentedAndReadsBackTheSame) {
    const zuv::XMLNodePtr root = parse(
        "<config fps=\"25\"><inputs><input type=\"string\" key=\"a\">x &amp; y</input><input key=\"b\"/></inputs></config>");
    const std::string text = prettyXMLDocument(*root);
    // Everything up to the first line break, the XML declaration, is cut off before comparing. An
    // element holding text stays on one line, because indentation inside it would become part of
    // its value.
    EXPECT_EQ(text.substr(text.find('\n') + 1), "<config fps=\"25\">\n"
                                                "  <inputs>\n"
                                                "    <input type=\"string\" key=\"a\">x &amp; y</input>\n"
                                                "    <input key=\"b\"/>\n"
                                                "  </inputs>\n"
                                                "</config>\n");
    const zuv::XMLNodePtr again = parse(text.c_str());
    // Equal output after reading back shows that the indentation neither returns as text nodes nor
    // alters a value.
    EXPECT_EQ(zuv::XMLDocumentString(*again), zuv::XMLDocumentString(*root));
}

TEST(ImportEdgeWriting, TheOpenInterfaceButtonIsAddedUnlessAUserPortHasItsKey) {
    // The first two flags are passed straight to applyInputPorts, and either alone is enough to
    // call for the button. The third puts a user port with the button's key into the tree first.
    struct Case {
        bool alsoController, interfaceSet, manualDummy;
        int buttons; // inputs with the key CI_dummy afterwards
    };
    for (const Case c : {Case{true, false, false, 1}, Case{false, true, false, 1}, Case{false, false, false, 0},
                         Case{true, false, true, 1}, Case{false, true, true, 1}}) {
        const zuv::XMLNodePtr root = parse(kConfig);
        std::vector<Value> tree = inputPortsFromXML(*root, nullptr);
        tree.push_back(manualInputPortEntry("extra", "int"));
        if (c.manualDummy) tree.push_back(manualInputPortEntry(kInterfaceButtonKey, "button"));
        // The result reports that a user port already holds the key, not that a button was added:
        // case one adds a button and returns false, case four adds none and returns true.
        EXPECT_EQ(applyInputPorts(*root, tree, c.alsoController, c.interfaceSet), c.manualDummy);
        const auto dummies = root->nodesForXPath("//input[@key='CI_dummy']");
        ASSERT_EQ(int(dummies.size()), c.buttons) << c.alsoController << c.interfaceSet << c.manualDummy;
        // With a user port in the way the single input is the user's own, so the button's name is
        // not expected on it.
        if (c.buttons && !c.manualDummy) {
            EXPECT_EQ(*dummies[0]->attribute("name"), "Open Interface");
            EXPECT_EQ(*dummies[0]->attribute("type"), "button");
        }
        const zuv::XMLNodePtr extra = inputOfKey(*root, "extra");
        ASSERT_TRUE(extra);
        EXPECT_EQ(extra->stringValue(), "0");
        // An input created for a user port gets the hidden attribute from the start, unlike the
        // document's own inputs, and the attributes must come in this order.
        std::vector<std::string> attributeNames;
        for (const auto &[name, value] : extra->attributes()) attributeNames.push_back(name);
        EXPECT_EQ(attributeNames, (std::vector<std::string>{"type", "name", "key", "hidden"}));
    }
}

TEST(ImportEdgeWriting, NamesAreInsertedIntoTheLoaderAsEscapedStringContents) {
    // One placeholder stands in double quotes and the other in single quotes, so the inserted text
    // has to be valid inside both kinds of literal. The loader's substring(1) drops the leading
    // slash when it runs.
    const std::string loader = std::string("load(\"") + kIncludePlaceholder + "\".substring(1));\nload('" +
                               kActionsPlaceholder + "'.substring(1));\n";
    EXPECT_EQ(compositionScript(loader, "Show", "anim"),
              "load(\"/Show/anim_edge.js\".substring(1));\nload('/Show/anim_edgeActions.js'.substring(1));\n");
    // Each quote, backslash and line break gets a backslash: b\'x with a newline becomes b\\\'x\n.
    // The names thus stay inside their literals instead of ending them.
    const std::string hostile = compositionScript(loader, "a\");evil(\"", "b\\'x\n");
    EXPECT_EQ(hostile, "load(\"/a\\\");evil(\\\"/b\\\\\\'x\\n_edge.js\".substring(1));\n"
                       "load('/a\\\");evil(\\\"/b\\\\\\'x\\n_edgeActions.js'.substring(1));\n");
    EXPECT_EQ(javaScriptStringContents("\x01\xE2\x80\xA8"), "\\u0001\\u2028");
}

TEST(ImportEdgeWriting, TheSpriteTableIsParsedAsJSONAndOtherTextIsRefused) {
    // The table is escaped a second time to fit into a string literal: a\"b in the JSON becomes
    // a\\\"b in the script. JSON.parse then sees the original text.
    EXPECT_EQ(spriteScript("{\"logo\":{\"objectName\":\"logo\",\"spriteName\":\"a\\\"b.mov\"}}"),
              std::optional<std::string>("__spriteObjects = JSON.parse(\"{\\\"logo\\\":{\\\"objectName\\\":"
                                         "\\\"logo\\\",\\\"spriteName\\\":\\\"a\\\\\\\"b.mov\\\"}}\");"));
    EXPECT_EQ(spriteScript("alert(1)"), std::nullopt);
    // Valid JSON at the start is not enough; the whole text has to be one JSON value, or the rest
    // would end up in the script.
    EXPECT_EQ(spriteScript("{\"a\":1}; alert(1)"), std::nullopt);
}

TEST(ImportEdgeWriting, AnExistingGraphicIsReplacedAndAFailedMoveLeavesItInPlace) {
    TempFolder folder;
    const std::string target = folder.file("Show.jscomposition");
    fs::create_directories(target);
    zuv::test::writeFile(target + "/config.xml", "old");
    fs::create_directories(folder.file("work"));
    zuv::test::writeFile(folder.file("work/config.xml"), "new");

    // The source does not exist, so the move must fail. The old config.xml checked below shows
    // that the target is not given up before the new folder has taken its place.
    MoveResult failed = moveIntoPlace(folder.file("missing"), target);
    EXPECT_FALSE(failed.moved);
    EXPECT_FALSE(failed.moveError.empty());
    EXPECT_EQ(zuv::test::readFile(target + "/config.xml"), "old");

    const MoveResult moved = moveIntoPlace(folder.file("work"), target);
    EXPECT_TRUE(moved.moved) << moved.moveError;
    EXPECT_EQ(zuv::test::readFile(target + "/config.xml"), "new");
    // The working folder is moved and not copied, so it must be gone afterwards.
    EXPECT_FALSE(fs::exists(folder.file("work")));
    // Only Show.jscomposition may remain. Counting entries catches a set-aside copy under whatever
    // name it was given.
    size_t entries = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(folder.path())) ++entries;
    EXPECT_EQ(entries, 1u) << "the old graphic is gone, nothing set aside stays";
}

} // namespace
