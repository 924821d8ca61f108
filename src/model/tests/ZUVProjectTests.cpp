/*
 * Exercises the project object and the files around it: output flags, format and frame rate, the
 * live container, plays built from readers, and metadata kept in an XML file beside a movie.
 * Metadata travels from that sidecar into an in-memory document, through controls that read or set
 * single values, and back to disk by an explicit write. Several tests check refusals as closely as
 * successes, since a sidecar path may also hold a saved node that must survive. Setting a format
 * changes the class-wide frame rate, so the fixture puts it back to 25 before each test.
 */
#include "model/tests/ModelTestSupport.h"

#include "platform/base/ZUVFileIO.h"
#include "model/ZUVProject.h"
#include "model/ZUVProjectDay.h"
#include "model/ZUVProjectRTContainer.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace modeltest;

class Project : public ::testing::Test {
  protected:
    void SetUp() override { TC::fps25(); }
    // ASSERT_TRUE needs a function returning void and leaves just this helper on failure; the
    // calling test records the failure but carries on.
    static void write(const std::string &path, const std::string &text) { ASSERT_TRUE(zuv::replaceFileContents(path, text)); }
};

// Each flag is one digit at a fixed position. In "1210000110" the second digit gives interlace
// mode 2. In "0103210" the fourth, fifth and sixth digits, 3, 2 and 1, give the three aspect
// settings. A new string replaces the old one entirely: the second has seven digits, and
// synchronizeTimecode, true before, is false again.
TEST_F(Project, OutputFlagsAreReadByDigit) {
    auto p = ZUVProject::create();
    EXPECT_EQ(p->uid(), "");
    EXPECT_EQ(p->classType(), ZUVProjectNodeClassNode);
    EXPECT_FALSE(p->videoOnlyMode());
    EXPECT_EQ(p->interlaceMode(), 0u);
    EXPECT_FALSE(p->is4to3ConversionActive());
    EXPECT_FALSE(p->enableScriptGraphic());
    p->setOutputFlags("1210000110");
    EXPECT_FALSE(p->videoOnlyMode());
    EXPECT_EQ(p->interlaceMode(), 2u);
    EXPECT_TRUE(p->is16to9Mode());
    EXPECT_FALSE(p->is4to3ConversionActive());
    EXPECT_FALSE(p->is16to9ConversionActive());
    EXPECT_TRUE(p->synchronizeTimecode());
    EXPECT_TRUE(p->enableScriptGraphic());
    p->setOutputFlags("0103210");
    EXPECT_TRUE(p->videoOnlyMode());
    EXPECT_EQ(p->aspect4to3in16to9(), 3u);
    EXPECT_EQ(p->aspect4to3in4to3(), 2u);
    EXPECT_EQ(p->aspect16to9in4to3(), 1u);
    EXPECT_FALSE(p->synchronizeTimecode());
    EXPECT_TRUE(ZUVProject::isDVCodec(0x64767070)); // 'dvpp'
    EXPECT_FALSE(ZUVProject::isDVCodec(0x61766331)); // 'avc1'
    EXPECT_EQ(ZUVProject::movieTypes().size(), 11u);
}

TEST_F(Project, TheFormatSelectsTheRate) {
    auto p = ZUVProject::create();
    // The rate is found from the format text and pushed into the class-wide timecode state, so one
    // project's format alters the meaning of timecodes everywhere. Code 3 is the drop-frame rate
    // of 29.97.
    p->setFormat("HD 1080i29.97");
    EXPECT_EQ(p->frameRate(), 3u);
    EXPECT_TRUE(TC::dropFrameTimecode());
    p->setFormat("HD 1080i50");
    // The text is stored even when it selects no rate, so format and frameRate can describe
    // different things after this call.
    EXPECT_EQ(p->format(), "HD 1080i50");
    EXPECT_EQ(p->frameRate(), 3u); // unknown: unchanged
    p->setFormat("UHD p50");
    EXPECT_EQ(TC::framesPerSecond(), 50u);
}

TEST_F(Project, LiveFolderIsFoundFirstAndIsNoChild) {
    auto p = ZUVProject::create();
    auto day = ZUVProjectDay::dayForDate(*at("1.3.2030 00:00:00:00"));
    p->insertChildNode(day);
    auto list = ZUVProjectContainer::create();
    day->insertChildNode(list);
    // Three containers are nested, live holding contents and contents holding folder;
    // realTimePlaylistContainer has to walk down to the innermost one.
    auto live = ZUVProjectRTContainer::create(), contents = ZUVProjectRTContainer::create(), folder = ZUVProjectRTContainer::create();
    live->insertChildNode(contents);
    contents->insertChildNode(folder);
    // The copy keeps the uid, so the same id now exists under the day and under the live
    // container. The lookup below must return the live one, which shows the search order.
    auto twin = list->copy(); // same id
    folder->insertChildNode(twin);
    p->setRealTimeContainer(live);
    EXPECT_TRUE(p->isLivePlayout());
    // The live container knows the project as its parent but is not counted among its children:
    // the count of 1 is the day alone.
    EXPECT_EQ(live->parent(), p.get());
    EXPECT_EQ(p->childNodeCount(), 1u);
    EXPECT_EQ(p->findNodeWithId(list->uid()), twin);
    EXPECT_EQ(p->realTimePlaylistContainer(), folder);
    // The time of day is ignored in the search: 17:00 on 1 March finds the day node made for
    // 00:00.
    EXPECT_EQ(p->dayNodeForDate(*at("1.3.2030 17:00:00:00")), day);
    EXPECT_EQ(p->dayNodeForDate(*at("2.3.2030 17:00:00:00")), nullptr);
    // The test still holds live, so it outlives the project. Its parent pointer must be cleared at
    // that moment, or it would point to a destroyed object.
    p.reset();
    EXPECT_EQ(live->parent(), nullptr);
}

// A reader of a fixed kind.
struct FixedReader : ZUVProjectAttributeReader {
    std::vector<std::string> prefixes;
    // Answer of setAttributesForNode; false stands for a reader that could not fill the node.
    bool fills = true;
    bool setAttributesForNode(ZUVProjectPlay &node, const std::string &prefix) override {
        // The prefix is written into the name, so a test can read back exactly what nodeWithReader
        // passed in.
        node.setName("read for " + prefix);
        return fills;
    }
    std::vector<std::string> trackPrefixes() const override { return prefixes; }
    TC::Ptr duration() const override { return TC::create(); }
    std::optional<std::vector<ZUVProjectChapter>> chapters() const override { return std::nullopt; }
    std::optional<ZUVProjectReaderAlert> validateReaderWithAlert() override { return std::nullopt; }
};

// With no track given, the reader's prefix "e" is passed on; with "e1", the full track name is
// passed and not the shortened prefix. A reader that answers false, a prefix that doesn't match
// and a null reader each end in a null play, not a half-filled one.
TEST_F(Project, NodesFromReaders) {
    FixedReader events;
    events.prefixes = {"e"};
    EXPECT_EQ(ZUVProject::nodeWithReader(&events, std::string("g0")), nullptr);
    EXPECT_EQ(ZUVProject::nodeWithReader(&events, std::nullopt)->name(), "read for e");
    EXPECT_EQ(ZUVProject::nodeWithReader(&events, std::string("e1"))->name(), "read for e1");
    events.fills = false;
    EXPECT_EQ(ZUVProject::nodeWithReader(&events, std::nullopt), nullptr);
    EXPECT_EQ(ZUVProject::nodeWithReader(nullptr, std::nullopt), nullptr);
}

TEST_F(Project, SidecarsAreReadWrittenAndNeverMistaken) {
    zuv::test::TempFolder folder;
    const std::string movie = folder.file("Clip.mov"), sidecar = folder.file("Clip.xml");
    // The flag says whether a path is wanted even though no such file exists yet: false gives
    // nothing, true gives the place where the sidecar would go.
    EXPECT_EQ(ZUVProject::metadataPathForFile(movie, false), std::nullopt);
    EXPECT_EQ(ZUVProject::metadataPathForFile(movie, true), sidecar);
    EXPECT_EQ(ZUVProject::readMetadataForFile(movie, false), nullptr);

    write(sidecar, "<metadata><broken>");
    // The parser may complain about the broken file; capturing keeps that out of the test output.
    // GoogleTest allows one stderr capture at a time, so each capture has to be ended before the
    // next begins.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ZUVProject::readMetadataForFile(movie, false), nullptr);
    testing::internal::GetCapturedStderr();
    // Asking for creation turns an unreadable sidecar into an empty document in memory. The broken
    // file stays on disk until writeMetadata is called.
    auto fresh = ZUVProject::readMetadataForFile(movie, true);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->XMLString(), "<metadata/>");
    fresh->addChild(ZUVProjectAttribute::timecodeAttribute(TC::timecodeWithFrames(25), 0)->encodeToXMLWithKey(zuvNodeInPointKey, 0));
    EXPECT_TRUE(ZUVProject::writeMetadata(*fresh, movie)); // replaces the broken file
    auto back = ZUVProject::readMetadataForFile(movie, false);
    ASSERT_TRUE(back);
    EXPECT_EQ(ZUVProject::metadataAttributeForKey(*back, zuvNodeInPointKey)->timecodeValue()->framesSinceMidnight(), 25u);
    // The key contains quotes and brackets. Pasted as it is into an XPath query it would end the
    // string early and still select the in point; null shows that it is compared as a plain key.
    EXPECT_EQ(ZUVProject::metadataAttributeForKey(*back, "zuvInPoint\"] | //*[@key=\""), nullptr);

    // A saved node file of the same name is no sidecar: not read, never replaced.
    auto play = clip("Clip", 10);
    const std::string saved = zuv::XMLDocumentString(*play->encodeToXML());
    write(sidecar, saved);
    // Even with creation requested the answer is null, because a fresh document could later be
    // written over the saved node.
    EXPECT_EQ(ZUVProject::readMetadataForFile(movie, true), nullptr);
    EXPECT_FALSE(ZUVProject::create()->metadataForFile(movie));
    EXPECT_FALSE(ZUVProject::writeMetadata(*fresh, movie));
    // The refused write must leave the file unchanged to the byte.
    EXPECT_EQ(*zuv::readFileBytes(sidecar), saved);
}

TEST_F(Project, MetadataSetsAndTheirValues) {
    zuv::test::TempFolder folder;
    const std::string set = folder.file("metadata.xml");
    // Five controls go in and three come out: the one with two labels and the one of class
    // "Slider" are dropped. Later indexes therefore count the survivors: Rating 0, Note 1, Live 2.
    write(set, "<metadataset>"
               "<control><label>Rating</label><path>/metadata/rating</path><columnWidth>80</columnWidth>"
               "<editable>YES</editable><type class=\"Selection\"><a>A</a><b>B</b><c>C</c></type></control>"
               "<control><label>One</label><label>Two</label><path>/x</path><type class=\"Text\"/></control>"
               "<control><label>Note</label><path>/metadata/note</path><type class=\"Text\"/></control>"
               "<control><label>Live</label><path>/metadata/live</path><type class=\"Checkbox\"/></control>"
               "<control><label>Odd</label><path>/metadata/odd</path><type class=\"Slider\"/></control>"
               "</metadataset>");
    testing::internal::CaptureStderr();
    auto controls = ZUVProjectMetadata::metdadataFromContentsOfFile(set);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(controls);
    ASSERT_EQ(controls->size(), 3u);
    const auto &rating = (*controls)[0];
    EXPECT_EQ(rating->type(), ZUVProjectMetadata::TypeSelection);
    EXPECT_EQ(rating->selection(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(rating->width(), 80);
    EXPECT_TRUE(rating->editable());
    EXPECT_EQ((*controls)[1]->label(), "Note");
    // Left-out elements fall back to defaults: no columnWidth gives 0, no editable gives false.
    EXPECT_EQ((*controls)[1]->width(), 0);
    EXPECT_FALSE((*controls)[1]->editable());

    const std::string movie = folder.file("Clip.mov");
    write(folder.file("Clip.xml"), "<metadata><rating>B</rating><note>hello</note><live>F</live></metadata>");
    auto document = ZUVProject::readMetadataForFile(movie, false);
    ASSERT_TRUE(document);
    EXPECT_EQ(rating->valueFromDocument(*document), "B");
    // Writing back: a check box that is on stores "T", a selection its choice.
    (*controls)[2]->setAttributeInDocument(*A::boolAttribute(true, 0), *document);
    // Index 2 counts from zero in A, B, C, so the text stored in the document is "C".
    rating->setAttributeInDocument(*A::indexAttribute(2, 3, rating->selection(), 0), *document);
    EXPECT_EQ((*controls)[2]->valueFromDocument(*document), "T");
    EXPECT_EQ(rating->valueFromDocument(*document), "C");

    auto p = ZUVProject::create();
    p->setMetadata(*controls);
    EXPECT_EQ(p->metadataForLabel("Note"), (*controls)[1]);
    // The sidecar is read again from disk here. The "C" set above lives in the in-memory document,
    // which was never written, so Rating is still "B".
    const auto values = p->metadataForFile(movie);
    ASSERT_TRUE(values);
    EXPECT_EQ(std::get<std::string>(values->at("Rating")), "B");
    EXPECT_EQ(std::get<std::string>(values->at("Note")), "hello");

    // Metadata attributes share the key space of node attributes; the prefix "zuvmd_" keeps them
    // apart, and labelForKey strips it again.
    EXPECT_EQ(ZUVProjectMetadata::keyForLabel("Rating"), "zuvmd_Rating");
    EXPECT_EQ(ZUVProjectMetadata::labelForKey("zuvmd_Rating"), "Rating");
    EXPECT_FALSE(ZUVProjectMetadata::isMetadataKey("zuvName"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ZUVProjectMetadata::metdadataFromContentsOfFile(folder.file("missing.xml")));
    testing::internal::GetCapturedStderr();
}

// A request lists the ids of the nodes first and the changed attribute last, so two nodes give
// three children, with b's uid at position 1 and the attribute at position 2. The final argument
// becomes the "continuous" attribute, written as "T".
TEST_F(Project, ChangedAttributeRequests) {
    auto a = clip("a", 1), b = clip("b", 1);
    auto request = ZUVProject::xmlForChangedAttribute(*A::boolAttribute(true, 0), zuvNodePlayLoopKey, {a, b}, true);
    EXPECT_EQ(request->name(), "requestAttribute");
    EXPECT_EQ(*request->attribute("continuous"), "T");
    ASSERT_EQ(request->children().size(), 3u);
    EXPECT_EQ(request->children()[1]->stringValue(), b->uid());
    EXPECT_EQ(request->children()[2]->XMLString(), "<attribute key=\"zuvPlayLoop\" type=\"3\">T</attribute>");
}

} // namespace
