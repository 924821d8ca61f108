/*
 * Checks the model that creates and edits composition files. The tests change compositions and
 * patches through their objects, then look at the dictionaries behind them, or write the file and
 * parse it again. Patches are reached by reference from the composition or the parent that holds
 * them, so comparing addresses shows whether the parent and composition links are right. Other
 * tests start from a handwritten dictionary, to fix how existing keys, numbers and strings are
 * continued or rewritten.
 */
#include "platform/composition/ZUVCompositionFile.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/composition/ZUVQuartzCompositionModel.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace zuv;
using D = Value::Dictionary;
using A = Value::Array;

// Writes the composition to text and parses it again. A function that returns a value cannot use
// the ASSERT macros, so a failure is recorded and an empty value returned.
Value readBack(const QuartzComposition &composition, bool removePixelFormat = false) {
    const std::optional<std::string> text = composition.fileDataByRemovingPixelFormatSetting(removePixelFormat);
    EXPECT_TRUE(text);
    std::optional<Value> value = parsePropertyList(text.value_or(""));
    EXPECT_TRUE(value);
    return value.value_or(Value());
}

// The keys in the order of the child list, so a comparison checks the order as well.
std::vector<std::string> childKeys(const QuartzPatch &patch) {
    std::vector<std::string> keys;
    for (const auto &child : patch.nodes()) keys.push_back(child->key());
    return keys;
}

TEST(QuartzComposition, NewCompositionWritesOnlyItsRootPatchAndParameters) {
    test::TempFolder folder;
    QuartzComposition composition;
    composition.setInputParameter(Value(2.5), "Opacity");
    ASSERT_TRUE(composition.writeToFile(folder.file("new.qtz"), true));
    const std::optional<Value> file = readPropertyListFile(folder.file("new.qtz"));
    ASSERT_TRUE(file);
    // The whole file is compared, so an extra key fails the test as much as a missing one does.
    const Value expected(D{
        {"inputParameters", Value(D{{"Opacity", Value(2.5)}})},
        {"rootPatch", Value(D{{"class", Value("QCPatch")},
                              {"state", Value(D{{"connections", Value(D{})},
                                                {"publishedInputPorts", Value(A{})},
                                                {"nodes", Value(A{})}})}})},
    });
    EXPECT_EQ(*file, expected);
    // A root without "rootPatch" is read as the same empty patch.
    QuartzComposition reread(Value(D{{"inputParameters", Value(D{})}}));
    EXPECT_EQ(reread.rootPatch().patchClass(), "QCPatch");
    EXPECT_TRUE(reread.rootPatch().isRootPatch());
    // The default root patch exists only as an object; reading does not add it to the stored
    // dictionary.
    EXPECT_EQ(reread.data().find("rootPatch"), nullptr);
}

TEST(QuartzComposition, NewPatchesTakeTheFirstFreeKeyOfTheirClass) {
    QuartzComposition composition;
    QuartzPatch &root = composition.rootPatch();
    for (int i = 0; i < 3; ++i) root.addPatchWithClass("QCClear");
    EXPECT_EQ(childKeys(root), (std::vector<std::string>{"QCClear_1", "QCClear_2", "QCClear_3"}));

    // Read back without QCClear_2: the next one is QCClear_2 again.
    Value file = readBack(composition);
    // array() points into the file value itself, so the erase below changes what is read next.
    A &nodes = *file["rootPatch"]["state"]["nodes"].array();
    // Removes the second entry, leaving QCClear_1 and QCClear_3.
    nodes.erase(nodes.begin() + 1);
    QuartzComposition reread(file);
    // The gap is filled: counting the children would give 3, and going on from the highest would
    // give 4.
    EXPECT_EQ(reread.rootPatch().addPatchWithClass("QCClear").key(), "QCClear_2");
    // The children of a composition that was read must point to its own root and to itself.
    EXPECT_EQ(reread.rootPatch().nodes()[0]->parentPatch(), &reread.rootPatch());
    EXPECT_EQ(reread.rootPatch().nodes()[0]->composition(), &reread);
}

// Both plug-ins are stored under the class QCPlugInPatch, with the name they were asked for as
// "identifier". Their keys are therefore numbered together: _1 and _2, although the names differ.
TEST(QuartzComposition, SuitePlugInsAreStoredAsPlugInPatches) {
    QuartzPatch parent;
    // Holds bare values; each is wrapped as {"value": ...} when it is stored.
    const D portState{{"inputDuration", Value(30.0)}};
    QuartzPatch &time = parent.addPatchWithClass("ZUVPatchTimePlugIn", Value(D{{"ivarInputPortStates", Value(D{{"x", Value(1)}})}}), &portState);
    QuartzPatch &stops = parent.addPatchWithClass("ZUVStopframesPlugIn");
    EXPECT_EQ(time.key(), "QCPlugInPatch_1");
    EXPECT_EQ(stops.key(), "QCPlugInPatch_2");
    EXPECT_EQ(time.patchClass(), "QCPlugInPatch");
    EXPECT_EQ(*time.data().find("identifier"), Value("ZUVPatchTimePlugIn"));
    EXPECT_EQ(*stops.data().find("identifier"), Value("ZUVStopframesPlugIn"));
    // The given port states replace those of the state argument.
    EXPECT_EQ(*time.state().find("ivarInputPortStates"), Value(D{{"inputDuration", Value(D{{"value", Value(30.0)}})}}));
    // Without any port states the entry is still there, as an empty dictionary.
    EXPECT_EQ(*stops.state().find("ivarInputPortStates"), Value(D{}));
}

TEST(QuartzComposition, ConnectionsAreNumberedAfterTheHighest) {
    QuartzPatch patch;
    patch.addConnectionFromComponent("A_1", "outputValue", "B_1", "inputValue");
    EXPECT_NE(patch.state().find("connections")->find("connection_1"), nullptr);

    // Unlike patch keys, connection numbers do not fill gaps: with 1 and 7 present the next is 7 +
    // 1 = 8, and 2 to 6 stay unused.
    QuartzPatch numbered(Value(D{{"class", Value("QCPatch")},
                                 {"state", Value(D{{"connections", Value(D{{"connection_1", Value(D{})},
                                                                           {"connection_7", Value(D{})}})}})}}));
    numbered.addConnectionFromComponent("A_1", "outputValue", "B_1", "inputValue");
    const Value *added = numbered.state().find("connections")->find("connection_8");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(*added, Value(D{{"destinationNode", Value("B_1")}, {"destinationPort", Value("inputValue")},
                              {"sourceNode", Value("A_1")}, {"sourcePort", Value("outputValue")}}));
}

TEST(QuartzComposition, SettingAPublishedInputMovesItToTheEnd) {
    QuartzComposition composition;
    QuartzPatch &root = composition.rootPatch();
    QuartzPatch &text = root.addPatchWithClass("QCTextImage");
    text.publishPort("inputString", "Text", std::string("Headline"));
    // Published without a label, which is why its entry has no "state" further down.
    text.publishPort("inputSize", "Size", std::nullopt);
    text.publishOutputPort("outputImage", "Image");

    // Starts from the order Text, Size. Setting Text leaves Size, Text, so the index of an entry
    // must not be kept across a set.
    root.setPortValue(Value("Hello"), "Text");
    const A &entries = *root.state().find("publishedInputPorts")->array();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(*entries[0].find("key"), Value("Size"));
    EXPECT_EQ(entries[0].find("state"), nullptr);
    EXPECT_EQ(*entries[1].find("key"), Value("Text"));
    EXPECT_EQ(root.portValueForKey("Text"), Value("Hello"));
    // The label has to survive the move. It is stored as archived data under state / userInfo, so
    // it is unarchived before the comparison.
    const Value *label = entries[1].find("state")->find("userInfo");
    ASSERT_TRUE(label && label->data());
    EXPECT_EQ(unarchiveCompositionUserInfo(*label->data())->at("name"), Value("Headline"));
    // The entry of a published output refers to the child by its key.
    EXPECT_EQ(*root.state().find("publishedOutputPorts")->array()->at(0).find("node"), Value(text.key()));

    // Not published: the port states take it when they exist.
    text.setPortValue(Value(12.0), "inputSize");
    EXPECT_EQ(*text.state().find("ivarInputPortStates")->find("inputSize"), Value(D{{"value", Value(12.0)}}));
    // Neither published nor backed by existing port states: the call returns false, and the checks
    // below show that no such dictionary is created.
    EXPECT_FALSE(root.setPortValue(Value(1), "inputX", "customInputPortStates"));
    root.setPortValue(Value(1), "inputX");
    EXPECT_EQ(root.state().find("ivarInputPortStates"), nullptr);
    EXPECT_EQ(root.state().find("customInputPortStates"), nullptr);
}

TEST(QuartzComposition, ChildrenAreFoundByNameOrKey) {
    QuartzPatch parent;
    QuartzPatch &named = parent.addPatchWithClass("QCClear");
    QuartzPatch &plain = parent.addPatchWithClass("QCClear");
    named.setName("Background");
    named.setPosition({10, -4});
    EXPECT_EQ(parent.patchWithName("Background"), &named);
    EXPECT_EQ(parent.patchWithName("QCClear_2"), &plain);
    // Once a patch has a name, its key no longer finds it. The key works only for the unnamed one.
    EXPECT_EQ(parent.patchWithName("QCClear_1"), nullptr);
    EXPECT_EQ(named.position(), (QuartzPoint{10, -4}));
    EXPECT_EQ(named.name(), "Background");
    EXPECT_EQ(plain.position(), (QuartzPoint{}));
}

// The first dictionary holds the key itself, so it loses it and its inside is left alone: the "X"
// further in stays. The second does not hold it, so the search goes on through "deep" and the
// array to the next dictionary.
TEST(QuartzComposition, PixelFormatRemovalStopsAtTheDictionaryHoldingIt) {
    Value collection(A{Value(D{{"pixelFormat", Value("ARGB")}, {"inner", Value(D{{"pixelFormat", Value("X")}})}}),
                       Value(D{{"deep", Value(A{Value(D{{"pixelFormat", Value(1)}})})}})});
    QuartzComposition::removePixelFormatSettingFromCollection(collection);
    const Value expected(A{Value(D{{"inner", Value(D{{"pixelFormat", Value("X")}})}}),
                           Value(D{{"deep", Value(A{Value(D{})})}})});
    EXPECT_EQ(collection, expected);
}

TEST(QuartzComposition, ViewerSizeRewritesTheEditorWindow) {
    QuartzComposition composition(Value(D{{"editorViewerWindow", Value("10 20 640 480")}}));
    // The first two numbers of the string are kept, the width is taken as given, and the height is
    // stored 46 larger: 576 becomes 622.
    composition.setViewerSize({720, 576});
    EXPECT_EQ(*composition.data().find("editorViewerWindow"), Value("10 20 720.000000 622.000000"));
    // Reads the stored string as it is, so the height that comes back is 622 and not the 576 that
    // was set.
    EXPECT_EQ(composition.viewerSize(), (QuartzSize{720, 622}));
    QuartzComposition fresh;
    // With no window string to rewrite, the call changes nothing and the size stays at its
    // default.
    fresh.setViewerSize({720, 576});
    EXPECT_EQ(fresh.data().find("editorViewerWindow"), nullptr);
    EXPECT_EQ(fresh.viewerSize(), (QuartzSize{}));
}

TEST(QuartzComposition, MergingAPatchPublishesItsInputsOneLevelUp) {
    QuartzComposition component;
    // Set on the component under the key that the text patch publishes below; this is where the
    // macro's "News" comes from.
    component.setInputParameter(Value("News"), "Title");
    QuartzPatch &text = component.rootPatch().addPatchWithClass("QCTextImage");
    text.publishPort("inputString", "Title", std::string("Headline"));
    component.rootPatch().setTimebase("external");
    component.rootPatch().addConnectionFromComponent("A", "a", "B", "b");

    QuartzComposition exported;
    QuartzPatch &macro = exported.rootPatch().addPatchWithClass("QCPatch");
    // Brings the component's children, connections, timebase and published inputs into the macro.
    macro.addNodesOfPatch(component.rootPatch());
    EXPECT_EQ(childKeys(macro), std::vector<std::string>{"QCTextImage_1"});
    EXPECT_EQ(macro.nodes()[0]->parentPatch(), &macro);
    EXPECT_EQ(macro.portValueForKey("Title"), Value("News"));
    EXPECT_EQ(macro.timebase(), "external");
    EXPECT_NE(macro.state().find("connections")->find("connection_1"), nullptr);
    // The root above the macro gets an entry of its own for "Title". It names the macro, not the
    // text patch, and carries the label along.
    const Value *up = exported.rootPatch().infoForPublishedInputPortWithName("Title");
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(*up->find("node"), Value(macro.key()));
    EXPECT_EQ(unarchiveCompositionUserInfo(*up->find("state")->find("userInfo")->data())->at("name"), Value("Headline"));

    // A copy holds the whole subtree and no parent.
    std::unique_ptr<QuartzPatch> copy = macro.copy();
    EXPECT_EQ(copy->parentPatch(), nullptr);
    // Compares the file form, since the copy consists of different objects.
    EXPECT_EQ(copy->patchDataForFileData(), macro.patchDataForFileData());
}

TEST(QuartzComposition, ColoursTakeTheirFileForm) {
    // The alpha of 0.3 is not kept: 1.0 is written. The components pass through float, which
    // alters 0.1 slightly but holds 0.5 and 1.0 exactly.
    const Value value = QuartzComposition::quartzValueForColor({0.1, 0.5, 1.0, 0.3});
    EXPECT_EQ(value, Value(D{{"alpha", Value(1.0)}, {"blue", Value(1.0)}, {"green", Value(0.5)},
                             {"red", Value(double(0.1f))}}));
}

TEST(QuartzComposition, UnreadableFilesGiveNoComposition) {
    test::TempFolder folder;
    // A missing file gives null rather than an empty composition, so callers can tell the two
    // apart.
    EXPECT_EQ(QuartzComposition::compositionWithFile(folder.file("missing.qtz")), nullptr);
}

} // namespace
