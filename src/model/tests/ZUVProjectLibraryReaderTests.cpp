/*
 * Writes small library files to a temporary folder, lets the project choose a reader for each, and
 * checks the play that the reader builds. The cases cover still images, property list
 * descriptions, script packages, single scripts and workflow files, together with broken or absent
 * input. The fixture keeps the last reader, so a test can look at both the reader and its play.
 * Frame rate, resource repositories, user defaults and the daemon client are shared by the whole
 * process, so tests set them up or put them back themselves.
 */
#include "model/tests/ModelTestSupport.h"

#include "model/ZUVImageReader.h"
#include "model/ZUVJavaScriptReader.h"
#include "model/ZUVProject.h"
#include "model/ZUVProjectResource.h"
#include "platform/base/ZUVPropertyList.h"
#include "model/ZUVPropertyListReader.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"
#include "model/ZUVWorkflowReader.h"

#include <gtest/gtest.h>

namespace {

using namespace modeltest;
using zuv::Value;
using D = Value::Dictionary;

class LibraryReaders : public ::testing::Test {
  protected:
    // The frame rate has to be fixed before any timecode is made, because the expected texts and
    // frame counts assume 25 frames a second. The repositories are static and would otherwise
    // carry resources over from an earlier test.
    void SetUp() override {
        TC::fps25();
        ZUVProjectResource::resetRepositories();
    }
    // The shared client is static too. Without this the fake daemon of the workflow test would
    // still answer in later tests.
    void TearDown() override { ZUVNKOmdalDaemonSpawner::setSharedClient(nullptr); }
    // Replaces the fixture's reader and then asks it for a play. Null can mean that no reader
    // takes the file or that the reader made no play; a test tells the two apart by looking at
    // reader afterwards.
    ZUVProjectPlay::Ptr read(const std::string &path, std::optional<std::string> track = std::nullopt) {
        reader = project->readerForFile(path, nullptr);
        return reader ? ZUVProject::nodeWithReader(reader.get(), track) : nullptr;
    }
    void writeList(const std::string &name, const D &content) {
        // A failed ASSERT in a helper leaves only the helper, so the calling test would carry on
        // and fail later when it reads the file.
        ASSERT_TRUE(zuv::writePropertyListFile(folder.file(name), Value(content)));
    }

    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    ZUVProject::Ptr project = ZUVProject::create();
    // Declared after project and so destroyed before it. The order matters because a workflow
    // reader hands out the project as a plain pointer.
    std::unique_ptr<ZUVProjectAttributeReader> reader;
};

TEST_F(LibraryReaders, StillImagesBecomeScalableGraphics) {
    // The content is not an image, so the reader must be chosen by the file extension, and the
    // upper case "JPG" must count as well.
    ASSERT_TRUE(zuv::test::writeFile(folder.file("Still.JPG"), "not decoded here"));
    auto play = read(folder.file("Still.JPG"));
    ASSERT_TRUE(dynamic_cast<ZUVImageReader *>(reader.get()));
    ASSERT_TRUE(play);
    EXPECT_EQ(play->name(), "Still");
    EXPECT_EQ(play->resourceType(), ZUVProjectResourceImage);
    EXPECT_EQ(play->duration()->description(), "00:00:30:00");
    const auto scale = play->attributeForKey("Scale");
    ASSERT_TRUE(scale);
    EXPECT_TRUE(scale->boolValue());
    EXPECT_EQ(scale->flags(), 0xAu);
    EXPECT_EQ(scale->name(), "Scale To Fit");
    // The same reader that made a play when no track was named makes none for track "v0".
    EXPECT_EQ(ZUVProject::nodeWithReader(reader.get(), std::string("v0")), nullptr);

    zuv::UserDefaults::standard().registerDefaults({{"defaultImageDuration", Value(12.0)}});
    EXPECT_EQ(ZUVImageReader::readerWithFile(folder.file("Still.JPG"))->duration()->description(), "00:00:12:00");
    // Registered defaults outlive the test, so the 30 seconds expected further up are put back.
    // The check before this is an EXPECT, which does not leave the test when it fails, so this
    // line still runs.
    zuv::UserDefaults::standard().registerDefaults({{"defaultImageDuration", Value(30.0)}});
}

TEST_F(LibraryReaders, NodeDescriptionsMakeGapsLiveInputsPlaceholdersAndEventScripts) {
    writeList("Break.plist", {{"name", Value("Break")}, {"type", Value("Gap")}, {"duration", Value(5.0)}, {"chained", Value(true)}});
    auto gap = read(folder.file("Break.plist"));
    ASSERT_TRUE(dynamic_cast<ZUVPropertyListReader *>(reader.get()));
    ASSERT_TRUE(gap);
    EXPECT_EQ(reader->trackPrefixes(), std::vector<std::string>{"v"});
    EXPECT_EQ(gap->name(), "Break");
    EXPECT_EQ(gap->resourceType(), ZUVProjectResourceGap);
    EXPECT_EQ(gap->duration()->description(), "00:00:05:00");
    // "chained" in the description sets the node flag and also makes the start time read-only. The
    // live input below has no such key and comes out without the flag.
    EXPECT_NE(gap->flags() & ZUVProjectNodeFlagChained, 0u);
    EXPECT_NE(gap->attributeForKey(zuvNodeStartKey)->flags() & ZUVProjectAttributeFlagReadOnly, 0u);

    writeList("Camera.plist", {{"name", Value("Camera 1")}, {"type", Value("LiveInput")}, {"duration", Value(60.0)},
                               {"textColor", Value("#ff000080")}});
    auto live = read(folder.file("Camera.plist"));
    ASSERT_TRUE(live);
    EXPECT_EQ(live->resourceType(), ZUVProjectResourceLiveInput);
    EXPECT_EQ(live->attributeForKey(zuvNodeFadeInKey)->doubleMinimumValue(), A::kDoubleMinimum);
    EXPECT_FALSE(live->attributeForKey(zuvNodeInfiniteLengthKey)->boolValue());
    EXPECT_EQ(live->flags() & ZUVProjectNodeFlagChained, 0u);
    const auto text = live->attributeForKey(zuvNodeTextColorKey);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->flags(), ZUVProjectAttributeFlagReadOnly);
    // The colour text is read as red, green, blue and alpha, two hex digits each. The last pair,
    // 80, is 128 of 255, or about 0.502.
    EXPECT_NEAR(text->colorValue()->alpha, 128.0 / 255.0, 1e-6);

    // Binary description of an event script: one read-only frame whatever its duration.
    const auto binary = zuv::writeBinaryPropertyList(Value(D{{"name", Value("Cue")}, {"type", Value("EventJS")},
                                                             {"duration", Value(9.0)}, {"script", Value("gpi(1);")}}));
    ASSERT_TRUE(binary && zuv::test::writeFile(folder.file("Cue.plist"), *binary));
    auto event = read(folder.file("Cue.plist"));
    ASSERT_TRUE(event);
    EXPECT_EQ(reader->trackPrefixes(), std::vector<std::string>{"e"});
    EXPECT_EQ(event->resourceType(), ZUVProjectResourceEventScript);
    EXPECT_EQ(event->attributeForKey(zuvNodeEventScriptKey)->stringValue(), "gpi(1);");
    // The 9 seconds in the description would be 225 frames at this rate, but the event still lasts
    // 1.
    EXPECT_EQ(event->duration()->framesSinceMidnight(), 1u);
    EXPECT_EQ(event->attributeForKey(zuvNodeDurationKey)->flags(), ZUVProjectAttributeFlagReadOnly);

    // A type the reader does not know still gives a play with the right name when a track is asked
    // for, but one that has no resource file.
    writeList("Odd.plist", {{"name", Value("Odd")}, {"type", Value("Teleprompter")}});
    auto odd = read(folder.file("Odd.plist"), std::string("e0"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->name(), "Odd");
    EXPECT_FALSE(odd->resourceFile());

    // The list is cut off in the middle. The same track is asked for as with the unknown type
    // above, so the null result comes from the unreadable file and not from the track.
    ASSERT_TRUE(zuv::test::writeFile(folder.file("Bad.plist"), "<plist><array>"));
    EXPECT_EQ(read(folder.file("Bad.plist"), std::string("e0")), nullptr);
}

TEST_F(LibraryReaders, ScriptPackagesDeclareInputsAndStopFrames) {
    const std::string package = folder.file("Ticker.jscomposition");
    // Nothing else here creates the package folder, so writeFile is relied on to make it along
    // with the script.
    ASSERT_TRUE(zuv::test::writeFile(package + "/composition.js", "function draw() {}"));
    // The inputs each try a different rule. "chart" is an unknown type and the last input has no
    // key, and both must be passed over without harming their neighbours. The stop frames are out
    // of order on purpose, 50 before 25.
    ASSERT_TRUE(zuv::test::writeFile(package + "/config.xml", R"(<config>
  <defaultDuration>00:00:20:00</defaultDuration>
  <inputs>
    <input type="chart" name="Chart" key="chart">x</input>
    <input type="int" name="Lines" key="lines" max="10">3</input>
    <input type="int" name="Speed" key="speed">4</input>
    <input type="string" name="Logo" key="CILogo" hidden="YES" category="Look">logo.png</input>
    <input type="index" name="Style" key="style"><selected>1</selected><names><name>Plain</name><name>Bold</name></names></input>
    <input type="double" name="Size" key="size">1.5</input>
    <input type="color" name="Tint" key="tint" readonly="T">#ff000080</input>
    <input type="button" name="Go" key="go"/>
    <input type="touchpad" name="Pad" key="pad" x="0.25" y="0.75"/>
    <input type="bool" name="No key">T</input>
  </inputs>
  <stopframes><stopframe><time>50</time></stopframe><stopframe><time>25</time></stopframe></stopframes>
</config>)"));
    // Whatever the reader prints about this configuration is swallowed. A capture must be ended
    // before the next one starts, since only one can be active for stderr at a time.
    testing::internal::CaptureStderr();
    auto play = read(package);
    testing::internal::GetCapturedStderr();
    auto *script = dynamic_cast<ZUVJavaScriptReader *>(reader.get());
    ASSERT_TRUE(script && script->isGraphic());
    ASSERT_TRUE(play);
    EXPECT_EQ(play->name(), "Ticker");
    EXPECT_EQ(play->resourceType(), ZUVProjectResourceScriptGraphic);
    EXPECT_EQ(play->duration()->description(), "00:00:20:00");
    EXPECT_EQ(play->attributeForKey(zuvNodeDurationKey)->flags(), 0u);

    EXPECT_FALSE(play->attributeForKey("chart"));
    const auto lines = play->attributeForKey("lines");
    // A maximum turns an "int" input into an index with that limit. "speed" below has no maximum
    // and stays an integer.
    EXPECT_EQ(lines->type(), ZUVProjectAttributeTypeIndex);
    EXPECT_EQ(lines->indexMaximumValue(), 10u);
    EXPECT_EQ(lines->indexValue(), 3u);
    EXPECT_FALSE(lines->indexValueNames());
    EXPECT_EQ(lines->flags(), 0x0042u); // the skipped input took no group
    EXPECT_EQ(play->attributeForKey("speed")->type(), ZUVProjectAttributeTypeInteger);
    EXPECT_EQ(play->attributeForKey("speed")->flags(), 0x1042u);
    const auto logo = play->attributeForKey("CILogo");
    EXPECT_EQ(logo->flags(), 0x205Bu);
    EXPECT_EQ(logo->name(), "Logo");
    EXPECT_EQ(logo->category(), "Look");
    const auto style = play->attributeForKey("style");
    EXPECT_EQ(style->indexValueNames(), (std::vector<std::string>{"Plain", "Bold"}));
    EXPECT_EQ(style->indexValue(), 1u);
    // The maximum equals the number of names, 2, while the selected 1 is taken over unchanged.
    EXPECT_EQ(style->indexMaximumValue(), 2u);
    // An input without a maximum is left open up to the largest value the attribute type allows.
    EXPECT_EQ(play->attributeForKey("size")->doubleMaximumValue(), A::kDoubleMaximum);
    EXPECT_EQ(play->attributeForKey("tint")->flags(), 0x5043u);
    EXPECT_EQ(play->attributeForKey("go")->type(), ZUVProjectAttributeTypeButton);
    // Each coordinate is rounded to a step of about 0.000015, so an exact comparison could fail
    // while the tolerance of 0.0001 leaves ample room.
    EXPECT_NEAR(play->attributeForKey("pad")->touchpadXValue(), 0.25, 1e-4); // 16 bits a coordinate

    // The file counts stop frames in frames and the attribute holds them in seconds: 50 / 25 = 2.0
    // and 25 / 25 = 1.0. The file's order is kept, not sorted. Each stop frame also gives one
    // trigger child, as the next check shows.
    EXPECT_EQ(*play->attributeForKey(zuvNodeStopFramesKey)->arrayValue(), (ZUVProjectArray{2.0, 1.0}));
    EXPECT_EQ(play->childNodesOfType(ZUVProjectNodeTypeTrigger).size(), 2u);
    EXPECT_EQ(play->timecodeForKey(zuvNodeNaturalDurationKey)->description(), "00:00:20:00");
    EXPECT_EQ(play->attributeForKey(zuvNodeHasCustomInterfaceKey)->flags(), 0x9u);
}

TEST_F(LibraryReaders, EventScriptsAndBrokenPackages) {
    // A single script file becomes an event on an "e" track, unlike the package above, which
    // becomes a graphic.
    ASSERT_TRUE(zuv::test::writeFile(folder.file("Cue.js"), "gpi(2);"));
    auto event = read(folder.file("Cue.js"));
    ASSERT_TRUE(event);
    EXPECT_EQ(reader->trackPrefixes(), std::vector<std::string>{"e"});
    EXPECT_EQ(event->resourceType(), ZUVProjectResourceEventScript);
    EXPECT_EQ(event->attributeForKey(zuvNodeEventScriptKey)->stringValue(), "gpi(2);");
    EXPECT_EQ(event->duration()->framesSinceMidnight(), 1u);
    EXPECT_EQ(event->attributeForKey(zuvNodeDurationKey)->flags(), ZUVProjectAttributeFlagReadOnly);

    // A configuration that cannot be parsed: no inputs, stop frames or interface attribute.
    const std::string package = folder.file("Broken.jscomposition");
    ASSERT_TRUE(zuv::test::writeFile(package + "/composition.js", "x"));
    ASSERT_TRUE(zuv::test::writeFile(package + "/config.xml", "<config><inputs>"));
    testing::internal::CaptureStderr();
    auto graphic = read(package);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(graphic);
    EXPECT_FALSE(static_cast<ZUVJavaScriptReader &>(*reader).config());
    // With no configuration to give a default duration, the graphic falls back to 30 seconds. The
    // script alone is enough to make the play.
    EXPECT_EQ(graphic->duration()->description(), "00:00:30:00");
    EXPECT_FALSE(graphic->attributeForKey(zuvNodeHasCustomInterfaceKey));
    EXPECT_FALSE(graphic->attributeForKey(zuvNodeStopFramesKey));

    // No script at all: the reader exists but makes no play.
    testing::internal::CaptureStderr();
    EXPECT_EQ(read(folder.file("Missing.jscomposition")), nullptr);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(reader);
    EXPECT_FALSE(static_cast<ZUVJavaScriptReader &>(*reader).script());
}

TEST_F(LibraryReaders, WorkflowPortsBecomeAttributes) {
    auto client = std::make_shared<FakeClient>();
    client->workflow->ports = {std::make_shared<FakePort>(0, 0, "eventStart"), std::make_shared<FakePort>(0, 12, "eventEnd"),
                               std::make_shared<FakePort>(0, 1, "Count", Value(7))};
    // The client has to be in place before the file is read, because the play's port attributes
    // are built from the workflow it returns.
    ZUVNKOmdalDaemonSpawner::setSharedClient(client);
    const std::string path = folder.file("Ingest.wkp");
    auto play = read(path);
    auto *workflow = dynamic_cast<ZUVWorkflowReader *>(reader.get());
    ASSERT_TRUE(workflow);
    EXPECT_EQ(workflow->extendedAttributes(), project.get());
    ASSERT_TRUE(play);
    // One entry means that the daemon was asked to load the project exactly once while the play
    // was built.
    EXPECT_EQ(client->loaded, std::vector<std::string>{path});
    EXPECT_EQ(workflow->client(), client);
    EXPECT_EQ(play->name(), "Ingest");
    EXPECT_EQ(play->resourceType(), ZUVProjectResourceWorkflow);
    EXPECT_EQ(play->duration()->description(), "00:00:30:00");
    EXPECT_EQ(play->attributeForKey(zuvNodeDurationKey)->flags(), 0u);
    size_t inputs = 0;
    for (const auto &[key, attribute] : play->attributes()) inputs += (attribute->flags() & ZUVProjectAttributeFlagWorkflowInput) != 0;
    // The event ports give no input attribute, so only "Count" is left of the three.
    EXPECT_EQ(inputs, 1u);
    // The number in the key matches the port's place in the list, counted from 0. The two event
    // ports use up 0 and 1 although they make no inputs, so reordering the ports would change this
    // key.
    const auto count = play->attributeForKey("wkp2");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->integerValue(), 7);
    EXPECT_EQ(count->flags(), 0x82u);
    EXPECT_EQ(count->name(), "Count");

    // A project the daemon cannot load, and no daemon at all: a one-frame read-only duration.
    client->loads = false;
    // The same fake client now refuses to load, and a new reader is made for the path, so nothing
    // from the first play is reused.
    auto unloaded = read(path);
    ASSERT_TRUE(unloaded);
    EXPECT_EQ(unloaded->duration()->framesSinceMidnight(), 1u);
    EXPECT_EQ(unloaded->attributeForKey(zuvNodeDurationKey)->flags(), ZUVProjectAttributeFlagReadOnly);
    EXPECT_FALSE(unloaded->attributeForKey("wkp2"));
    ZUVNKOmdalDaemonSpawner::setSharedClient(nullptr);
    auto alone = read(path);
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->name(), "Ingest");
    EXPECT_EQ(alone->duration()->framesSinceMidnight(), 1u);
}

} // namespace
