/*
 * Builds small Quartz Composer files in a temporary folder and checks what the readers and
 * ZUVProject::nodeWithReader make of them. CompositionBuilder gathers patches and published
 * inputs, file() wraps them in a root patch, and write() stores the result as a binary or an XML
 * property list. A test then opens the path through readerForFile or readerWithFile, asks the
 * reader about illegal patches, duration and stop frames, and turns it into a play node whose
 * attributes are compared. A graphic's data comes from its published inputs, from a stop-frame
 * patch, or from the information file beside the composition in a package.
 */
#include "model/tests/ModelTestSupport.h"

#include "platform/composition/ZUVCompositionFile.h"
#include "model/ZUVProject.h"
#include "model/ZUVProjectResource.h"
#include "model/ZUVProjectTrigger.h"
#include "platform/base/ZUVPropertyList.h"
#include "model/ZUVQTZReader.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace modeltest;
using zuv::Value;
using D = Value::Dictionary;

// Compositions in the file model's form, written by the tests.
struct CompositionBuilder {
    // The order in which ports are added is part of what is tested, because the order bits in the
    // attribute flags follow it.
    Value::Array nodes, ports;

    // Returns the builder itself so that calls can be chained. It adds just class, key and state;
    // anything else a node needs has to be set on nodes.back() afterwards, as stopframes() does.
    CompositionBuilder &patch(const char *className, const char *key, D state = {}) {
        nodes.push_back(Value(D{{"class", Value(className)}, {"key", Value(key)}, {"state", Value(std::move(state))}}));
        return *this;
    }
    // A splitter carries the type of its port in portClass, which lets an input published from it
    // be read as an image or an index. Without labels the indexLabels key is left out altogether,
    // not written as an empty array.
    CompositionBuilder &splitter(const char *key, const char *portClass, Value::Array indexLabels = {}) {
        D state{{"portClass", Value(portClass)}};
        if (!indexLabels.empty()) state["indexLabels"] = Value(std::move(indexLabels));
        return patch("QCSplitter", key, std::move(state));
    }
    // A published input of the root patch, published from the node.
    CompositionBuilder &input(const char *key, std::optional<Value> value, const char *label = nullptr,
                              const char *node = "Billboard", D extra = {}) {
        // The extra entries go in first, so a value or label given as an argument replaces an
        // entry of the same name in them.
        D state = std::move(extra);
        // With std::nullopt the port has no value key at all, which is how the image inputs are
        // written.
        if (value) state["value"] = *value;
        // The label is not stored as plain text: the file form holds the user information as an
        // archive, so it has to be packed the same way here.
        if (label) state["userInfo"] = Value(zuv::archiveCompositionUserInfo(D{{"name", Value(label)}}));
        ports.push_back(Value(D{{"key", Value(key)}, {"node", Value(node)}, {"port", Value("input")}, {"state", Value(std::move(state))}}));
        return *this;
    }
    // The list entries may be plain numbers or dictionaries, and the builder passes them on
    // unchanged. With enabled set to false the duration and list are still written, so a reader
    // has to look at the switch and not just at whether the data is there.
    CompositionBuilder &stopframes(double duration, Value::Array list, bool enabled = true) {
        D settings{{"compositionDuration", Value(duration)}, {"stopframes", Value(std::move(list))},
                   {"enableStopframesInZUVApps", Value(enabled)}};
        // The key is fixed, so a second call on the same builder would add another node under the
        // same key.
        patch("QCPlugInPatch", "QCPlugInPatch_1", D{{"plugInState", Value(std::move(settings))}});
        (*nodes.back().dictionary())["identifier"] = Value("ZUVStopframesPlugIn");
        return *this;
    }
    // Copies the collected arrays instead of moving them, so one builder can be written several
    // times, for example once as XML and once as binary.
    Value file() const {
        D state{{"nodes", Value(nodes)}, {"publishedInputPorts", Value(ports)}, {"connections", Value(D{})}};
        return Value(D{{"rootPatch", Value(D{{"class", Value("QCPatch")}, {"key", Value("root")}, {"state", Value(state)}})}});
    }
    // Returns void because ASSERT_TRUE needs that in a helper. A failed assertion leaves this
    // function but not the calling test, which carries on with its next line.
    void write(const std::string &path, bool binary) const {
        const auto bytes = binary ? zuv::writeBinaryPropertyList(file()) : zuv::writeXMLPropertyList(file());
        ASSERT_TRUE(bytes && zuv::test::writeFile(path, *bytes));
    }
};

// Colours are stored as a dictionary of four components; alpha is fixed at 1.0 because these tests
// vary the other three.
Value colour(double r, double g, double b) {
    return Value(D{{"red", Value(r)}, {"green", Value(g)}, {"blue", Value(b)}, {"alpha", Value(1.0)}});
}

class CompositionReaders : public ::testing::Test {
  protected:
    void SetUp() override {
        // The frame rate and the repositories are not members of the fixture, so they are set up
        // again before each test to keep one test from affecting the next.
        TC::fps25();
        ZUVProjectResource::resetRepositories();
    }
    zuv::test::TempFolder folder;
    // Member initialisers run while the fixture is being built, before SetUp, so this project is
    // created before the frame rate is set and the repositories are reset. Googletest builds a new
    // fixture for each test, so the project is not shared.
    ZUVProject::Ptr project = ZUVProject::create();
};

TEST_F(CompositionReaders, PublishedInputsBecomeTypedAttributesInBothFileForms) {
    // The inputs mix ordinary ones with some that must give no attribute, and their sequence
    // matters. Picture stands between Box and CI_Logo, yet Box is expected in group 0x1000 and
    // CI_Logo in 0x2000, which shows that a skipped input leaves no hole in the numbering.
    CompositionBuilder c;
    c.patch("QCBillboard", "Billboard")
        .splitter("PictureSplitter", "QCGLImagePort")
        .splitter("ChoiceSplitter", "QCIndexPort", {"Red", "-", "Blue"})
        .input("clear_enable", Value(true))
        .input("trigger", Value(false))
        .input("Title_enable", Value(true))
        .input("Title", Value("Hello"))
        .input("Box", Value(2.0), "Box Width", "Billboard", D{{"minimumValue", Value(-5.0)}, {"maximumValue", Value(10.0)}})
        .input("Picture", std::nullopt, nullptr, "PictureSplitter")
        .input("CI_Logo", Value("logo.png"))
        .input("Logo", Value("bug.png"))
        .input("Angle", Value(1.0), "Rotation", "Billboard", D{{"minimumValue", Value(-1.0)}, {"maximumValue", Value(1.0)}})
        .input("Spin", Value(0.5), "rotation", "Billboard", D{{"minimumValue", Value(-1.0)}, {"maximumValue", Value(1.0)}})
        .input("Tint", colour(1, 0, 0))
        .input("Choice", Value(int64_t(1)), "Colour choice", "ChoiceSplitter")
        .input("Mode", Value(int64_t(1)), nullptr, "Billboard",
               D{{"maximumValue", Value(int64_t(1))}, {"menuItems", Value(Value::Array{"Over", "Add"})}})
        .input("Visible", Value(true));

    // The same composition goes through both encodings, and the expected results differ just in
    // the file name, so the form on disk must not influence the attributes.
    for (const bool binary : {false, true}) {
        const std::string path = folder.file(binary ? "Binary Graphic.qtz" : "Graphic.qtz");
        c.write(path, binary);
        auto reader = project->readerForFile(path, nullptr);
        // Stops here if the project picked another kind of reader for the .qtz extension, since
        // the checks below would then fail for an unrelated reason.
        ASSERT_TRUE(dynamic_cast<ZUVQTZReader *>(reader.get())) << binary;
        // An empty result means there is nothing to warn about; the call returns an alert when
        // something is wrong.
        EXPECT_FALSE(reader->validateReaderWithAlert());
        EXPECT_FALSE(reader->chapters());
        auto play = ZUVProject::nodeWithReader(reader.get(), std::nullopt);
        ASSERT_TRUE(play) << binary;
        // The play is named after the file without its extension, and a space in the name is kept.
        EXPECT_EQ(play->name(), binary ? "Binary Graphic" : "Graphic");
        EXPECT_EQ(play->resourceType(), ZUVProjectResourceComposition);
        EXPECT_EQ(play->resourceFile(), path);
        EXPECT_EQ(play->duration()->description(), "00:00:30:00"); // no stop-frame patch
        EXPECT_FALSE(play->attributeForKey(zuvNodeStopFramesKey));
        EXPECT_EQ(play->attributeForKey(zuvNodeHasCustomInterfaceKey)->flags(), 0x9u);

        // Switches ending in _enable and the trigger input give no attribute of their own, even
        // though Title_enable has the same kind of value as Visible, which does. Picture is
        // dropped because its splitter has an image port.
        for (const char *ignored : {"clear_enable", "trigger", "Title_enable", "Picture"})
            EXPECT_FALSE(play->attributeForKey(ignored)) << ignored;
        struct Row {
            const char *key;
            ZUVProjectAttributeType type;
            uint32_t flags;
        };
        // The upper bits count the accepted inputs from zero in steps of 0x1000: Title is 0, Box
        // 0x1000, and Visible, the tenth, 0x9000. The low bits are 0x002 for all rows but CI_Logo,
        // which has 0x013, while Logo with the same kind of value keeps 0x002.
        const Row rows[] = {{"Title", ZUVProjectAttributeTypeString, 0x0002}, {"Box", ZUVProjectAttributeTypeDouble, 0x1002},
                            {"CI_Logo", ZUVProjectAttributeTypeString, 0x2013}, {"Logo", ZUVProjectAttributeTypeString, 0x3002},
                            {"Angle", ZUVProjectAttributeTypeDouble, 0x4002}, {"Spin", ZUVProjectAttributeTypeDouble, 0x5002},
                            {"Tint", ZUVProjectAttributeTypeColor, 0x6002}, {"Choice", ZUVProjectAttributeTypeIndex, 0x7002},
                            {"Mode", ZUVProjectAttributeTypeIndex, 0x8002}, {"Visible", ZUVProjectAttributeTypeBool, 0x9002}};
        for (const Row &row : rows) {
            const auto a = play->attributeForKey(row.key);
            ASSERT_TRUE(a) << row.key;
            EXPECT_EQ(a->type(), row.type) << row.key;
            EXPECT_EQ(a->flags(), row.flags) << row.key;
        }
        EXPECT_EQ(play->attributeForKey("Title")->stringValue(), "Hello");
        // Without a label in the user information the port's key serves as the name.
        EXPECT_EQ(play->attributeForKey("Title")->name(), "Title");
        const auto box = play->attributeForKey("Box");
        EXPECT_EQ(box->name(), "Box Width");
        // The file gives -5 as the minimum, but the attribute starts at 0, while the maximum of 10
        // is taken over as it is.
        EXPECT_EQ(box->doubleMinimumValue(), 0.0);
        EXPECT_EQ(box->doubleMaximumValue(), 10.0);
        EXPECT_EQ(box->doubleValue(), 2.0);
        // Angle and Spin have the same range of -1 to 1 in the file. Angle, labelled "Rotation",
        // is widened to 0 to 360; Spin, labelled "rotation", keeps its own range, so the capital
        // letter matters and so does the negative minimum that Box loses.
        EXPECT_EQ(play->attributeForKey("Angle")->doubleMinimumValue(), 0.0);
        EXPECT_EQ(play->attributeForKey("Angle")->doubleMaximumValue(), 360.0);
        EXPECT_EQ(play->attributeForKey("Spin")->doubleMinimumValue(), -1.0);
        EXPECT_EQ(play->attributeForKey("Spin")->doubleMaximumValue(), 1.0);
        EXPECT_EQ(play->attributeForKey("Tint")->colorValue()->red, 1.0f);
        const auto choice = play->attributeForKey("Choice");
        // The "-" entry among the splitter's labels is left out of the names, so three labels give
        // two names.
        EXPECT_EQ(choice->indexValueNames(), (std::vector<std::string>{"Red", "Blue"}));
        // Choice has no maximumValue in its state, and the full 32-bit value stands for the absent
        // limit. Mode below does state one, and gets 1.
        EXPECT_EQ(choice->indexMaximumValue(), 0xFFFFFFFFu);
        EXPECT_EQ(choice->indexValue(), 1u);
        // Here the names come from the port's own menuItems, not from a splitter.
        EXPECT_EQ(play->attributeForKey("Mode")->indexValueNames(), (std::vector<std::string>{"Over", "Add"}));
        EXPECT_EQ(play->attributeForKey("Mode")->indexMaximumValue(), 1u);
        EXPECT_TRUE(play->attributeForKey("Visible")->boolValue());
    }
}

TEST_F(CompositionReaders, OnlyInputsThatGiveAnAttributeTakeAnOrderGroup) {
    CompositionBuilder c;
    c.patch("QCBillboard", "Billboard").splitter("Image", "QCGLImagePort").input("Size", Value(1.0)).input("Picture", std::nullopt, nullptr, "Image").input("Text", Value("t"));
    c.write(folder.file("Three.qtz"), true);
    auto reader = ZUVQTZReader::readerWithFile(folder.file("Three.qtz"), project.get());
    auto play = ZUVProject::nodeWithReader(reader.get(), std::string("g1"));
    ASSERT_TRUE(play);
    // Masking leaves just the order bits. Size gets group 0 and Text group 1, although the image
    // input was published between them.
    EXPECT_EQ(play->attributeForKey("Size")->flags() & ZUVProjectAttributeFlagOrderMask, 0x0000u);
    EXPECT_EQ(play->attributeForKey("Text")->flags() & ZUVProjectAttributeFlagOrderMask, 0x1000u);
    EXPECT_FALSE(play->attributeForKey("Picture"));
    // The track identifier decides as well: the same reader that gives a play for g1 gives none
    // for v0.
    EXPECT_EQ(ZUVProject::nodeWithReader(reader.get(), std::string("v0")), nullptr);
}

TEST_F(CompositionReaders, StopFramesBecomeSortedTriggers) {
    CompositionBuilder c;
    // Three spellings of a stop frame in one list: a bare number, a dictionary with time, and one
    // with timepoint holding an integer. They are deliberately out of order, so 12, 3.5, 7 has to
    // come out as 3.5, 7, 12.
    c.stopframes(20.0, {Value(12.0), Value(D{{"time", Value(3.5)}}), Value(D{{"timepoint", Value(int64_t(7))}})});
    c.write(folder.file("Stops.qtz"), false);
    auto reader = ZUVQTZReader::readerWithFile(folder.file("Stops.qtz"), nullptr);
    auto play = ZUVProject::nodeWithReader(reader.get(), std::nullopt);
    ASSERT_TRUE(play);
    EXPECT_EQ(play->duration()->description(), "00:00:20:00");
    const auto natural = play->attributeForKey(zuvNodeNaturalDurationKey);
    ASSERT_TRUE(natural);
    // The natural duration records what the file itself says and is therefore read-only, as is the
    // list of stop frames below.
    EXPECT_EQ(natural->flags(), ZUVProjectAttributeFlagReadOnly);
    EXPECT_EQ(natural->timecodeValue()->description(), "00:00:20:00");
    const auto list = play->attributeForKey(zuvNodeStopFramesKey);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->flags(), ZUVProjectAttributeFlagReadOnly);
    EXPECT_EQ(*list->arrayValue(), (ZUVProjectArray{3.5, 7.0, 12.0}));
    // Each stop frame also becomes a trigger node under the play, so the array and the child nodes
    // have to agree in number.
    EXPECT_EQ(play->childNodesOfType(ZUVProjectNodeTypeTrigger).size(), 3u);

    // Switched off in the patch: a plain 30-second graphic.
    CompositionBuilder off;
    off.stopframes(20.0, {Value(1.0)}, false);
    off.write(folder.file("Off.qtz"), false);
    auto offReader = ZUVQTZReader::readerWithFile(folder.file("Off.qtz"), nullptr);
    // The compositionDuration of 20 seconds is ignored together with the list, so switching off
    // the patch brings back the default of 30 seconds.
    EXPECT_EQ(offReader->duration()->description(), "00:00:30:00");
    EXPECT_FALSE(offReader->stopframes());
}

TEST_F(CompositionReaders, IllegalPatchesRefuseTheFile) {
    // Hides a script patch two levels down: the root holds Macro, Macro holds a patch of the given
    // class, and that one holds the script. Finding it means descending through both, and the
    // argument decides whether the second step is taken.
    auto nested = [](const char *outer) {
        D script{{"class", Value("QCJavaScript")}, {"key", Value("JS")}, {"state", Value(D{})}};
        D iterator{{"class", Value(outer)}, {"key", Value("Iter")}, {"state", Value(D{{"nodes", Value(Value::Array{Value(script)})}})}};
        CompositionBuilder c;
        c.patch("QCPatch", "Macro", D{{"nodes", Value(Value::Array{Value(iterator)})}});
        return c;
    };
    nested("QCIterator").write(folder.file("Illegal.qtz"), true);
    auto reader = ZUVQTZReader::readerWithFile(folder.file("Illegal.qtz"), nullptr);
    // The raw class name is reported here; the readable form is looked up separately below.
    EXPECT_EQ(reader->illegalPatches(), std::vector<std::string>{"QCJavaScript"});
    const auto alert = reader->validateReaderWithAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->messageText, "Illegal Quartz Composer Patches");
    EXPECT_EQ(alert->defaultButton, "Ok");
    // Neither of the other buttons is set, so the alert can be acknowledged but offers no choice.
    EXPECT_FALSE(alert->alternateButton);
    EXPECT_FALSE(alert->otherButton);
    EXPECT_EQ(alert->informativeText, "A file was imported that contains illegal Quartz Composer Patches that might cause "
                                      "crashes. Please contact Quorvane for more information.");
    EXPECT_EQ(alert->preferencesKey, "invalidQTZPatches");
    EXPECT_EQ(alert->iconType, 0);
    EXPECT_EQ(reader->humanReadableIllegalPatches(), std::vector<std::string>{"JavaScript"}); // the registry's display name
    EXPECT_EQ(ZUVQTZReader::humanReadableNameForPatchName("QCExpression"), "Mathematical Expression");
    // An unknown class name gives an empty result, not the name handed back.
    EXPECT_FALSE(ZUVQTZReader::humanReadableNameForPatchName("QCNoSuchPatch"));
    // Refusal does not depend on an answer to the alert: node creation itself returns null for
    // such a file.
    EXPECT_EQ(ZUVProject::nodeWithReader(reader.get(), std::nullopt), nullptr);

    // Inside a patch of another class it is not searched for.
    nested("QCRenderInImage").write(folder.file("Legal.qtz"), false);
    auto legal = ZUVQTZReader::readerWithFile(folder.file("Legal.qtz"), nullptr);
    EXPECT_FALSE(legal->illegalPatches());
    EXPECT_FALSE(legal->validateReaderWithAlert());
    EXPECT_TRUE(ZUVProject::nodeWithReader(legal.get(), std::nullopt));
}

TEST_F(CompositionReaders, FilesThatCannotBeLoadedGiveNoPlay) {
    // The elements are never closed, so the property list cannot be parsed although the file
    // exists and can be read.
    ASSERT_TRUE(zuv::test::writeFile(folder.file("Broken.qtz"), "<plist><dict>"));
    auto reader = ZUVQTZReader::readerWithFile(folder.file("Broken.qtz"), nullptr);
    // An empty result here does not mean that the patches are acceptable, just that none were
    // found. The reader still answers with its defaults, and it is the null play at the end that
    // shows the file was not loaded.
    EXPECT_FALSE(reader->illegalPatches());
    EXPECT_EQ(reader->duration()->description(), "00:00:30:00");
    EXPECT_FALSE(reader->stopframes());
    EXPECT_FALSE(reader->readMenuItemsFromFileForInputPortNamed("Choice"));
    EXPECT_EQ(ZUVProject::nodeWithReader(reader.get(), std::nullopt), nullptr);
}

TEST_F(CompositionReaders, PackagesTakeNamesCategoriesDurationAndStopFramesFromTheirInformation) {
    const std::string package = folder.file("Lower Third.composition");
    CompositionBuilder c;
    // The keys have the form Component_number_key. The number picks an entry of the components
    // list counting from one, and the rest is looked up among that entry's attributes. The three
    // inputs cover a match, a number past the end of the list, and a known component without that
    // attribute.
    c.patch("QCTextImage", "Text")
        .input("Component_2_headline", Value("News"), "headline", "Text")
        .input("Component_9_headline", Value("x"), "Suggested", "Text")
        .input("Component_1_missing", Value("y"), "Other", "Text");
    c.write(package + "/Composition.qtz", true);
    // The composition itself has no stop-frame patch, so the 12 seconds and the stop at 2.0 can
    // come from nowhere but this dictionary.
    const D info{{"duration", Value(12.0)},
                 {"stopframes", Value(Value::Array{Value(D{{"time", Value(2.0)}})})},
                 {"components", Value(Value::Array{
                                    Value(D{{"title", Value("Main")}, {"attributes", Value(Value::Array{})}}),
                                    Value(D{{"title", Value("Lower Third")},
                                            {"attributes", Value(Value::Array{Value(D{{"key", Value("headline")}, {"label", Value("Headline")}})})}}),
                                })}};
    ASSERT_TRUE(zuv::writePropertyListFile(package + "/CompositionInfo.xml", Value(info)));

    auto reader = project->readerForFile(package, nullptr);
    auto *composition = dynamic_cast<ZUVCompositionReader *>(reader.get());
    ASSERT_TRUE(composition);
    // The reader reports the package folder as its path, not the Composition.qtz inside it, and
    // the play's resource file follows suit.
    EXPECT_EQ(composition->path(), package);
    auto play = ZUVProject::nodeWithReader(reader.get(), std::nullopt);
    ASSERT_TRUE(play);
    EXPECT_EQ(play->name(), "Lower Third");
    EXPECT_EQ(play->resourceFile(), package);
    EXPECT_EQ(play->duration()->description(), "00:00:12:00");
    EXPECT_EQ(play->timecodeForKey(zuvNodeNaturalDurationKey)->description(), "00:00:12:00");
    EXPECT_EQ(*play->attributeForKey(zuvNodeStopFramesKey)->arrayValue(), (ZUVProjectArray{2.0}));
    const auto headline = play->attributeForKey("Component_2_headline");
    // Component 2 is the second entry, "Lower Third". Its attribute "headline" has the label
    // "Headline", which replaces the lower-case label stored in the composition, and the entry's
    // title becomes the category.
    EXPECT_EQ(headline->name(), "Headline");
    EXPECT_EQ(headline->category(), "Lower Third");
    // There are two components, so number 9 matches nothing: the label from the composition stays
    // and no category is set.
    EXPECT_EQ(play->attributeForKey("Component_9_headline")->name(), "Suggested");
    EXPECT_FALSE(play->attributeForKey("Component_9_headline")->category());
    EXPECT_EQ(play->attributeForKey("Component_1_missing")->name(), "Other");

    // Without its information file: duration 0, no stop frames, the suggested labels.
    const std::string bare = folder.file("Bare.composition");
    c.write(bare + "/Composition.qtz", false);
    auto bareReader = ZUVCompositionReader::readerWithFile(bare, nullptr);
    EXPECT_FALSE(bareReader->compositionInfo());
    // A package without information has a length of zero ticks, unlike a plain .qtz file, which
    // falls back to 30 seconds. A play can still be made from it.
    EXPECT_EQ(bareReader->duration()->ticks(), 0u);
    EXPECT_FALSE(bareReader->stopframes());
    auto barePlay = ZUVProject::nodeWithReader(bareReader.get(), std::nullopt);
    ASSERT_TRUE(barePlay);
    EXPECT_EQ(barePlay->attributeForKey("Component_2_headline")->name(), "headline");
}

} // namespace
