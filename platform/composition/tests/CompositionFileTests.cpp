/*
 * These tests build composition dictionaries in memory with a few helpers, load them through
 * CompositionFile and check what it reports. Only the first test and the one on refused files go
 * through files on disk; the others pass dictionaries or archived bytes directly. The helpers
 * mirror the nesting of the file: composition() wraps patches and published inputs into a root
 * patch, patch() makes one node, and published() makes one input entry that refers to a node by
 * its key.
 */
#include "platform/composition/ZUVCompositionFile.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace zuv;
using D = Value::Dictionary;
using Type = CompositionPortType;

Value dataValue(const Value::Data &data) { return Value(data); }

// A published input of the root patch.
Value published(const char *key, const char *node, const char *port, std::optional<Value> value = std::nullopt,
                std::optional<std::string> label = std::nullopt, D extra = {}) {
    // The extra entries form the base of the state; a value or label given is then written over an
    // entry of the same name.
    D state = std::move(extra);
    if (value) state["value"] = *value;
    // The label is not stored as plain text: it is the "name" inside an archived user info, the
    // form the reader has to unpack.
    if (label) state["userInfo"] = dataValue(archiveCompositionUserInfo(D{{"name", Value(*label)}}));
    D entry{{"key", Value(key)}, {"node", Value(node)}, {"port", Value(port)}};
    // Without value, label or extras the entry has no "state" at all, which is how "Logo" and
    // "Unknown" below test an input that states nothing itself.
    if (!state.empty()) entry["state"] = Value(std::move(state));
    return Value(std::move(entry));
}

Value patch(const char *className, const char *key, D state = {}) {
    return Value(D{{"class", Value(className)}, {"key", Value(key)}, {"state", Value(std::move(state))}});
}

// The top level holds nothing but "rootPatch", so a test that needs another top-level entry adds
// it to the result.
Value composition(Value::Array nodes, Value::Array ports) {
    D state{{"nodes", Value(std::move(nodes))}, {"publishedInputPorts", Value(std::move(ports))}, {"connections", Value(D{})}};
    return Value(D{{"rootPatch", patch("QCPatch", "root", std::move(state))}});
}

Value colour(double r, double g, double b) {
    return Value(D{{"red", Value(r)}, {"green", Value(g)}, {"blue", Value(b)}, {"alpha", Value(1.0)}});
}

// Each input offers different evidence of its type: a splitter's "portClass" for "Choice" and
// "Logo", a value in the inner patch for "Title", a stated value for "Width", "Enabled" and
// "Tint", and a menu beside the integer 1 for "Mode". "Unknown" offers no value and no class, and
// is expected to come out as Other.
TEST(CompositionFile, PublishedInputsAreDescribedFromWhatTheFileStates) {
    Value file = composition(
        {patch("QCSplitter", "Splitter_1", D{{"portClass", Value("QCIndexPort")}}),
         patch("QCSplitter", "Splitter_2", D{{"portClass", Value("QCGLImagePort")}}),
         patch("QCTextImage", "Text_1", D{{"ivarInputPortStates", Value(D{{"inputString", Value(D{{"value", Value("Hello")}})}})}}),
         patch("QCBillboard", "Billboard_1")},
        {published("Choice", "Splitter_1", "input", Value(int64_t(2)), std::string("Pick one")),
         published("Logo", "Splitter_2", "input"),
         published("Title", "Text_1", "inputString"),
         published("Width", "Billboard_1", "inputWidth", Value(0.5), std::nullopt,
                   D{{"minimumValue", Value(0.0)}, {"maximumValue", Value(2.0)}}),
         published("Enabled", "Billboard_1", "_enable", Value(true)),
         published("Tint", "Billboard_1", "inputColor", colour(1, 0, 0)),
         published("Mode", "Billboard_1", "inputBlending", Value(int64_t(1)), std::nullopt,
                   D{{"menuItems", Value(Value::Array{"Over", "Add"})}}),
         published("Unknown", "Billboard_1", "inputImage")});

    // The same dictionary is written in both property-list forms, and the expectations are
    // identical, so the form must not influence the result.
    for (const bool binary : {false, true}) {
        test::TempFolder dir;
        const std::string path = dir.file("Graphic.qtz");
        const auto bytes = binary ? writeBinaryPropertyList(file) : writeXMLPropertyList(file);
        ASSERT_TRUE(bytes && test::writeFile(path, *bytes));
        auto c = CompositionFile::compositionWithFile(path);
        ASSERT_TRUE(c) << binary;
        // Vectors compare in order, so the keys must come back in the order the file publishes
        // them.
        EXPECT_EQ(c->inputKeys(), (std::vector<std::string>{"Choice", "Logo", "Title", "Width", "Enabled", "Tint", "Mode", "Unknown"}));
        const auto all = c->attributes();
        const std::pair<const char *, Type> types[] = {{"Choice", Type::Index}, {"Logo", Type::Image}, {"Title", Type::String},
                                                       {"Width", Type::Number}, {"Enabled", Type::Boolean}, {"Tint", Type::Color},
                                                       {"Mode", Type::Index}, {"Unknown", Type::Other}};
        for (const auto &[key, type] : types) EXPECT_EQ(all.at(key).type, type) << key;
        // "Choice" carries a label, which becomes its name; "Title" has none and falls back to its
        // key.
        EXPECT_EQ(all.at("Choice").name, "Pick one");
        EXPECT_EQ(all.at("Title").name, "Title");
        EXPECT_EQ(all.at("Width").minimum, 0.0);
        EXPECT_EQ(all.at("Width").maximum, 2.0);
        // An unstated limit must be absent, not zero: "Width" really states a minimum of 0.0, and
        // the two cases have to stay distinguishable.
        EXPECT_FALSE(all.at("Title").minimum);
        EXPECT_EQ(all.at("Mode").menuItems, (std::vector<std::string>{"Over", "Add"}));
        EXPECT_FALSE(all.at("Choice").menuItems);
        EXPECT_EQ(c->valueForInputKey("Title"), Value("Hello")); // from the inner patch's port state
        EXPECT_EQ(c->valueForInputKey("Choice"), Value(int64_t(2)));
        EXPECT_EQ(c->valueForInputKey("Tint"), colour(1, 0, 0));
        EXPECT_TRUE(c->valueForInputKey("Unknown").isNull());
        EXPECT_FALSE(c->attributesForInputKey("Missing"));
        EXPECT_TRUE(c->userInfo().empty());
    }
}

TEST(CompositionFile, InputParametersComeBeforeTheStatedValues) {
    Value file = composition({patch("QCLogic", "Logic_1")},
                             {published("Shown", "Logic_1", "inputValue1", Value(false)), published("Other", "Logic_1", "inputValue2")});
    // "Shown" is stated as false and set to true here, so reading true proves that the parameter
    // wins. "Other" has neither and stays null.
    file["inputParameters"] = Value(D{{"Shown", Value(true)}, {"Missing", Value(true)}});
    auto c = CompositionFile::compositionWithDictionary(file);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->valueForInputKey("Shown"), Value(true));
    EXPECT_TRUE(c->valueForInputKey("Other").isNull());
    EXPECT_TRUE(c->valueForInputKey("Missing").isNull()) << "a parameter without a published input";
}

TEST(CompositionFile, TheStopframePatchPublishesDurationAndList) {
    Value::Array stops{Value(D{{"time", Value(2.0)}, {"name", Value("a")}})};
    // The switch has three cases: absent, true and false. Absent must act like true, so only an
    // explicit false hides the settings.
    auto stopframes = [&](std::optional<bool> enabled) {
        D settings{{"compositionDuration", Value(12.5)}, {"stopframes", Value(stops)}};
        if (enabled) settings["enableStopframesInZUVApps"] = Value(*enabled);
        // The identifier added next sits beside "class" and "key", not inside the state.
        Value p = patch("QCPlugInPatch", "QCPlugInPatch_2", D{{"plugInState", Value(settings)}, {"timebase", Value("external")}});
        (*p.dictionary())["identifier"] = Value("ZUVStopframesPlugIn");
        return p;
    };
    // The plug-in patch placed first has no identifier, so the search has to go past it to the
    // second one.
    for (const std::optional<bool> enabled : {std::optional<bool>(), std::optional<bool>(true)}) {
        auto c = CompositionFile::compositionWithDictionary(
            composition({patch("QCPlugInPatch", "QCPlugInPatch_1"), stopframes(enabled)}, {}));
        const auto info = c->userInfo();
        EXPECT_EQ(info.at(kCompositionUserInfoDurationKey), Value(12.5));
        EXPECT_EQ(info.at(kCompositionUserInfoStopframesKey), Value(stops));
    }
    // When switched off, the duration disappears along with the list; the 12.5 seconds in the
    // settings must not show through.
    auto off = CompositionFile::compositionWithDictionary(composition({stopframes(false)}, {}));
    EXPECT_TRUE(off->userInfo().empty());

    // Inside a macro patch, without settings: 30 seconds and no stop frames.
    Value bare = patch("QCPlugInPatch", "QCPlugInPatch_1");
    (*bare.dictionary())["identifier"] = Value("ZUVStopframesPlugIn");
    // The patch lies one level down, in the macro's "nodes", so looking only at the root's direct
    // children would miss it.
    auto nested = CompositionFile::compositionWithDictionary(
        composition({patch("QCPatch", "Macro", D{{"nodes", Value(Value::Array{bare})}})}, {}));
    const auto info = nested->userInfo();
    EXPECT_EQ(info.at(kCompositionUserInfoDurationKey), Value(30.0));
    // The list is present but empty here, unlike the switched-off case, where the key itself is
    // missing.
    EXPECT_EQ(info.at(kCompositionUserInfoStopframesKey), Value(Value::Array{}));
}

// Three failures are told apart: text that does not parse, a valid property list whose top level
// is an array, and a path with no file. The error text is checked for the first only; the other
// calls leave the argument out.
TEST(CompositionFile, FilesThatAreNoCompositionsAreRefused) {
    test::TempFolder dir;
    ASSERT_TRUE(test::writeFile(dir.file("a.qtz"), "not a property list"));
    ASSERT_TRUE(test::writeFile(dir.file("b.qtz"), *writeXMLPropertyList(Value(Value::Array{}))));
    std::string error;
    EXPECT_FALSE(CompositionFile::compositionWithFile(dir.file("a.qtz"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(CompositionFile::compositionWithFile(dir.file("b.qtz")));
    EXPECT_FALSE(CompositionFile::compositionWithFile(dir.file("missing.qtz")));
    EXPECT_FALSE(CompositionFile::compositionWithDictionary(Value("x")));

    // A dictionary without a root patch has no inputs.
    auto empty = CompositionFile::compositionWithDictionary(Value(D{}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->inputKeys().empty());
    EXPECT_TRUE(empty->userInfo().empty());
}

TEST(CompositionFile, UserInfoArchivesRoundTrip) {
    D info{{"name", Value("Headline")}, {"position", Value(Value::Array{Value(10.0), Value(20.0)})}};
    const Value::Data archived = archiveCompositionUserInfo(info);
    // The result is optional, so this comparison also fails if nothing could be unarchived. The
    // nested array checks that values deeper than plain strings survive.
    EXPECT_EQ(unarchiveCompositionUserInfo(archived), info);
    EXPECT_FALSE(unarchiveCompositionUserInfo(Value::Data{1, 2, 3}));
    // This text is a valid property list, but its top level is a string, so refusing it must rest
    // on more than a failed parse.
    const auto text = writeXMLPropertyList(Value("no dictionary"));
    EXPECT_FALSE(unarchiveCompositionUserInfo(Value::Data(text->begin(), text->end())));
}

} // namespace
