/*
 * Follows a path from disk to a play in two steps: the extension or the saved XML yields a reader,
 * and ZUVProject::nodeWithReader then fills a play from that reader. The tests write small node
 * files into a temporary folder, read them back and compare what survives the trip. A file can
 * fail at either step: by its extension, or by content that holds no node. The frame rate and the
 * resource repositories are class-wide state, so the fixture sets the one and clears the other
 * before each test.
 */
#include "model/tests/ModelTestSupport.h"

#include "model/ZUVProject.h"
#include "model/ZUVProjectNodeReader.h"
#include "model/ZUVProjectResource.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace modeltest;
using Kind = ZUVProject::ReaderKind;

// Repositories are emptied before and after each test, so entries left by an earlier suite can't
// leak in and entries made here can't leak out.
class Readers : public ::testing::Test {
  protected:
    void SetUp() override {
        TC::fps25();
        ZUVProjectResource::resetRepositories();
    }
    void TearDown() override { ZUVProjectResource::resetRepositories(); }
    zuv::test::TempFolder folder;
};

// The extension is taken from the last path component: a trailing slash is skipped, and the dot in
// "/lib.d/README" belongs to a folder, so that path has no extension. The list of spellings is
// exact in places: "jpeg" gives None although "JPG" gives Image.
TEST_F(Readers, TheExtensionChoosesTheReader) {
    const std::pair<const char *, Kind> rows[] = {
        {"/lib/Logo.qtz", Kind::QTZ},
        {"/lib/Lower Third.composition", Kind::Composition},
        {"/lib/Lower Third.Composition", Kind::Composition},
        {"/lib/Ticker.jscomposition", Kind::JavaScriptGraphic},
        {"/lib/Ticker.jscomposition/", Kind::JavaScriptGraphic},
        {"/lib/Live.plist", Kind::PropertyList},
        {"/lib/Event.js", Kind::JavaScriptEvent},
        {"/lib/Still.PNG", Kind::Image},
        {"/lib/Still.JPG", Kind::Image},
        {"/lib/Still.png", Kind::Image},
        {"/lib/Still.jpeg", Kind::None},
        {"/lib/Still.tif", Kind::None},
        {"/lib/Still.gif", Kind::None},
        {"/lib/notes.txt", Kind::None},
        {"/lib/Flow.wkp", Kind::Workflow},
        {"/lib/Break.xml", Kind::Node},
        {"/lib/Break.XML", Kind::Node},
        {"/lib/Clip.MOV", Kind::Movie},
        {"/lib/Clip.mkv", Kind::Movie},
        {"/lib/Clip.mxf", Kind::Movie},
        {"/lib/Tone.WAV", Kind::Audio},
        {"/lib/Tone.m4a", Kind::Audio},
        {"/lib/no extension", Kind::None},
        {"/lib.d/README", Kind::None},
    };
    for (const auto &[path, kind] : rows) EXPECT_EQ(ZUVProject::readerKindForFile(path), kind) << path;

    EXPECT_EQ(ZUVProject::readerKindForFile("/lib/.xml"), Kind::None); // a hidden name, no extension
    // For display just the last extension is cut, so "v1.2.final.mov" keeps its inner dots and
    // becomes "v1.2.final". A name that starts with its one dot stays whole.
    EXPECT_EQ(ZUVProjectFileDisplayName("/lib/Break.xml"), "Break");
    EXPECT_EQ(ZUVProjectFileDisplayName("/lib/Ticker.jscomposition/"), "Ticker");
    EXPECT_EQ(ZUVProjectFileDisplayName("/lib/v1.2.final.mov"), "v1.2.final");
    EXPECT_EQ(ZUVProjectFileDisplayName("/lib/.hidden"), ".hidden");

    // The package test is stricter about case than the reader table above: ".Composition" selects
    // the Composition reader but does not count as a graphic package.
    EXPECT_TRUE(ZUVProject::isFileGraphicPackage("/lib/Lower Third.composition"));
    EXPECT_TRUE(ZUVProject::isFileGraphicPackage("/lib/Ticker.jscomposition"));
    EXPECT_FALSE(ZUVProject::isFileGraphicPackage("/lib/Lower Third.Composition"));
    EXPECT_FALSE(ZUVProject::isFileGraphicPackage("/lib/Logo.qtz"));
}

// A saved play: a resource, another name and a next action.
std::string savedPlay() {
    // "Old Name" must differ from the file name used later, or the test could not tell whether the
    // play's name came from the XML or from the path.
    auto play = clip("Old Name", 10, ZUVProjectResourceMovie);
    play->setResource("/media/Break Bumper.mov", ZUVProjectResourceMovie);
    play->setAttribute(A::indexAttribute(ZUVProjectNextActionCueNext, 0xFFFFFFFFu, std::nullopt, 0), zuvNodeNextActionKey);
    return zuv::XMLDocumentString(*play->encodeToXML());
}

TEST_F(Readers, ASavedNodeBecomesAnEventPlayNamedAfterItsFile) {
    const std::string path = folder.file("Break.xml");
    ASSERT_TRUE(zuv::test::writeFile(path, savedPlay()));
    auto project = ZUVProject::create();
    auto reader = project->readerForFile(path, nullptr);
    ASSERT_TRUE(reader);
    // The single prefix "e" limits the tracks this reader can serve; nodeWithReader below is
    // measured against it.
    EXPECT_EQ(reader->trackPrefixes(), std::vector<std::string>{"e"});
    EXPECT_EQ(reader->duration()->description(), "00:00:10:00");
    // An empty chapter list is not the same as no list: the optional must hold a value here, and
    // that value has no entries.
    ASSERT_TRUE(reader->chapters());
    EXPECT_TRUE(reader->chapters()->empty());
    EXPECT_FALSE(reader->validateReaderWithAlert());

    // "g0" does not start with the reader's prefix "e", so no play is made; "e0" does and gets
    // one.
    EXPECT_EQ(ZUVProject::nodeWithReader(reader.get(), std::string("g0")), nullptr);
    auto play = ZUVProject::nodeWithReader(reader.get(), std::string("e0"));
    ASSERT_TRUE(play);
    // The file name replaces the saved name: "Break" from Break.xml wins over "Old Name", while
    // the next action, resource and duration come from the XML.
    EXPECT_EQ(play->name(), "Break");
    EXPECT_EQ(play->attributeForKey(zuvNodeNextActionKey)->indexValue(), ZUVProjectNextActionCueNext);
    EXPECT_EQ(play->resourceFile(), "/media/Break Bumper.mov");
    EXPECT_EQ(play->resourceType(), ZUVProjectResourceMovie);
    EXPECT_EQ(play->duration()->description(), "00:00:10:00");
}

// A saved container is read into a play: container attributes such as the loop key are carried
// over, but the child inserted below is dropped and no resource is set.
TEST_F(Readers, AContainerGivesItsAttributesWithoutChildrenOrResource) {
    auto p = playlist("10:00:00:00", 30, false);
    p.list->setName("Evening");
    p.video->insertChildNode(clip("Inside", 5));
    const std::string path = folder.file("Evening Block.xml");
    ASSERT_TRUE(zuv::test::writeFile(path, zuv::XMLDocumentString(*p.list->encodeToXML())));
    auto reader = ZUVProjectNodeReader::readerWithFile(path);
    ASSERT_TRUE(reader);
    // Without a requested track the reader's own prefix is used, so no match has to be passed.
    auto play = ZUVProject::nodeWithReader(reader.get(), std::nullopt);
    ASSERT_TRUE(play);
    EXPECT_EQ(play->name(), "Evening Block");
    EXPECT_TRUE(play->attributeForKey(zuvNodeContainerLoopKey));
    EXPECT_EQ(play->childNodeCount(), 0u);
    EXPECT_FALSE(play->resourceFile());
}

TEST_F(Readers, FilesThatHoldNoNodeGiveNoReader) {
    // Four ways to hold no usable node: well-formed XML with another root, an element that is
    // never closed, a class number that is not known, and a document that declares an entity,
    // which is refused although its node has class 5 like a normal one.
    const std::pair<const char *, const char *> files[] = {
        {"Clip.xml", "<metadata mdTimestamp=\"1\"><field key=\"fps\">25.0</field></metadata>"},
        {"Broken.xml", "<node class=\"5\">"},
        {"Unknown.xml", "<node class=\"42\"/>"},
        {"Entity.xml", "<!DOCTYPE node [<!ENTITY x \"y\">]><node class=\"5\"><attribute key=\"zuvName\" type=\"0\">&x;</attribute></node>"},
    };
    for (const auto &[name, text] : files) {
        const std::string path = folder.file(name);
        ASSERT_TRUE(zuv::test::writeFile(path, text));
        EXPECT_EQ(ZUVProjectNodeReader::readerWithFile(path), nullptr) << name;
    }
    EXPECT_EQ(ZUVProjectNodeReader::readerWithFile(folder.file("Missing.xml")), nullptr);
    // Here the extension does select the node reader, and the content then refuses; "notes.txt"
    // already fails at the extension.
    EXPECT_EQ(ZUVProject::create()->readerForFile(folder.file("Clip.xml"), nullptr), nullptr);
    EXPECT_EQ(ZUVProject::create()->readerForFile(folder.file("notes.txt"), nullptr), nullptr);
}

} // namespace
