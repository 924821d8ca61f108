/*
 * Reads Final Cut Pro edit documents and builds playlists from them, checking both steps. Two
 * builders write XML text, one for each dialect. The first tests parse that text in memory and
 * look at tracks, clip items, files, times and URLs; the later ones write it to a temporary file
 * and import it into a project with fixed tracks. One difference runs through the tests: Final Cut
 * Pro 7 out points are read as the last frame of a clip, Final Cut Pro X ones as the frame after
 * it, and both must end as plays of the right length.
 */
#include "model/FCPXML.h"
#include "model/tests/ModelTestSupport.h"
#include "model/ZUVProject.h"
#include "model/ZUVProjectResource.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace modeltest;

// A Final Cut Pro 7 document: files a and b, tracks of clip items (name, file id, in, out, start, end).
struct Item {
    std::string name, file;
    int in, out, start, end;
};
// File a is defined inside the first clip item that uses it, file b only in a bin behind the
// sequence. A clip item of b therefore refers to an id that comes later in the document, and an id
// other than a or b stays undefined.
std::string xmeml(const std::vector<std::vector<Item>> &tracks, const std::string &fileBURL = "file://localhost/media/b%20clip.mov") {
    std::string text = "<xmeml version=\"5\"><sequence><name>Evening</name><media><video>";
    bool filesWritten = false;
    for (const auto &track : tracks) {
        text += "<track>";
        for (const Item &item : track) {
            text += "<clipitem><name>" + item.name + "</name>";
            // The flag keeps the definition of a to one per document; a second clip item of a gets
            // the short reference below.
            if (!filesWritten && item.file == "a") {
                text += "<file id=\"a\"><pathurl>file:///media/a.mov</pathurl></file>";
                filesWritten = true;
            } else {
                text += "<file id=\"" + item.file + "\"/>";
            }
            text += "<in>" + std::to_string(item.in) + "</in><out>" + std::to_string(item.out) + "</out><start>" +
                    std::to_string(item.start) + "</start><end>" + std::to_string(item.end) + "</end></clipitem>";
        }
        text += "</track>";
    }
    text += "</video></media></sequence>";
    text += "<bin><file id=\"b\"><pathurl>" + fileBURL + "</pathurl></file></bin></xmeml>";
    return text;
}

// The sequence starts at 3600s, so clip offsets count from there: 3605s lies five seconds into the
// edit. Format r1 holds the frame length and r2 is the one asset, so a ref to another id finds no
// file.
std::string fcpx(const std::string &clips, const std::string &frameDuration = "1/25s") {
    return "<fcpxml version=\"1.1\"><project name=\"Late\"><resources>"
           "<format id=\"r1\" frameDuration=\"" + frameDuration + "\"/>"
           "<asset id=\"r2\" src=\"file:///media/x.mov\"/></resources>"
           "<sequence format=\"r1\" start=\"3600s\"><spine>" + clips + "</spine></sequence></project></fcpxml>";
}

FCPXML::Ptr parse(const std::string &text, std::string *error = nullptr) {
    // The error pointer is handed on as it is; tests that don't look at the text leave it null.
    return FCPXML::FCPXMLWithContentsOfDocument(zuv::parseXML(text), error);
}

TEST(FCPXML, AFinalCutPro7ClipItemCarriesItsLastFrames) {
    // The document writes out 20 and end 110, both one past the last frame. They are read as 19
    // and 109, which makes the points inclusive: 19 - 10 + 1 = 10 frames, and 109 - 100 + 1 = 10
    // as well.
    const auto edit = parse(xmeml({{{"One", "a", 10, 20, 100, 110}}}));
    ASSERT_TRUE(std::dynamic_pointer_cast<FCP7XML>(edit));
    EXPECT_EQ(edit->name(), "Evening");
    // Both files are listed although the only clip uses a: b is picked up from the bin, and the
    // %20 in its URL becomes a space.
    ASSERT_EQ(edit->files().size(), 2u);
    EXPECT_EQ(edit->files()[0]->path(), "/media/a.mov");
    EXPECT_EQ(edit->files()[1]->path(), "/media/b clip.mov");
    ASSERT_EQ(edit->videoTracks().size(), 1u);
    const auto &items = edit->videoTracks()[0]->sequenceClipItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->name(), "One");
    EXPECT_EQ(items[0]->file()->identifier(), "a");
    EXPECT_EQ(items[0]->clipIn, 10);
    EXPECT_EQ(items[0]->clipOut, 19);
    EXPECT_EQ(items[0]->sequenceIn, 100);
    EXPECT_EQ(items[0]->sequenceOut, 109);
    // Code that takes over the out points has to ask this first, as it decides whether a length is
    // out - in or out - in + 1.
    EXPECT_FALSE(edit->outPointsAreExclusive());
}

TEST(FCPXML, TracksAreNumberedAndClipsOfUnknownFilesAreLeftOut) {
    // The id zz is defined nowhere, so Lost is dropped while its neighbours stay. Two uses b ahead
    // of its definition and must still be found, so files have to be gathered before clip items
    // are matched to them.
    const auto edit = parse(xmeml({{{"One", "a", 0, 5, 0, 5}, {"Lost", "zz", 0, 5, 5, 10}, {"Two", "b", 0, 5, 10, 15}},
                                   {{"Over", "a", 0, 5, 0, 5}}}));
    ASSERT_TRUE(edit);
    ASSERT_EQ(edit->videoTracks().size(), 2u);
    EXPECT_EQ(edit->videoTracks()[0]->trackIndex(), 0u);
    EXPECT_EQ(edit->videoTracks()[1]->trackIndex(), 1u);
    const auto &items = edit->videoTracks()[0]->sequenceClipItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->name(), "One");
    EXPECT_EQ(items[1]->name(), "Two");
}

TEST(FCPXML, AFinalCutProXClipIsCountedFromTheSequenceStart) {
    // Nowhere refers to r9, which no asset defines, so it is left out just like a Final Cut Pro 7
    // clip of an unknown file.
    const auto edit =
        parse(fcpx("<clip name=\"Shot\" start=\"10s\" duration=\"5s\" offset=\"3600s\"><video ref=\"r2\"/></clip>"
                   "<clip name=\"Nowhere\" start=\"0s\" duration=\"1s\" offset=\"3605s\"><video ref=\"r9\"/></clip>"));
    ASSERT_TRUE(std::dynamic_pointer_cast<FCPXXML>(edit));
    EXPECT_EQ(edit->name(), "Late");
    ASSERT_EQ(edit->videoTracks().size(), 1u);
    EXPECT_EQ(edit->videoTracks()[0]->trackIndex(), 0u);
    const auto &items = edit->videoTracks()[0]->sequenceClipItems();
    ASSERT_EQ(items.size(), 1u);
    // At 25 fps a start of 10s is frame 250, and 5s more gives 375. In the sequence, 3600s less
    // the start of 3600s is frame 0, and the clip ends 125 frames later. Both out values lie one
    // past the last frame.
    EXPECT_EQ(items[0]->clipIn, 250);
    EXPECT_EQ(items[0]->clipOut, 375);
    EXPECT_EQ(items[0]->sequenceIn, 0);
    EXPECT_EQ(items[0]->sequenceOut, 125);
    EXPECT_EQ(items[0]->file()->path(), "/media/x.mov");
    EXPECT_TRUE(edit->outPointsAreExclusive());
}

TEST(FCPXML, DocumentsTheReadersRefuse) {
    std::string error;
    EXPECT_EQ(parse("<other/>", &error), nullptr);
    // A root element of neither dialect gives null without a message, so a null result can't be
    // relied on to come with an error text.
    EXPECT_TRUE(error.empty());
    // Final Cut Pro X: no sequence (the one case with an error), no known format, no project.
    EXPECT_EQ(parse("<fcpxml><project name=\"p\"/></fcpxml>", &error), nullptr);
    EXPECT_EQ(error, "Unable to parse Final Cut X XML");
    // Cleared so that the next check shows whether that call wrote a text, not what the previous
    // one left behind.
    error.clear();
    EXPECT_EQ(parse("<fcpxml><project><resources/><sequence format=\"r1\"/></project></fcpxml>", &error), nullptr);
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(parse("<fcpxml/>", &error), nullptr);
    // A Final Cut Pro 7 document without a sequence has no tracks but is read.
    const auto empty = parse("<xmeml/>");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->videoTracks().empty());
}

TEST(FCPXML, TimeTextsAndFrameIndexes) {
    struct Case {
        const char *text;
        // Text that can't be read counts as zero seconds instead of raising an error: a number
        // without its closing s, a zero divisor, a second slash, or nothing.
        double seconds;
    } times[] = {{"3600s", 3600}, {"1001/30000s", 1001.0 / 30000}, {"5", 0}, {"1/0s", 0}, {"1/2/3s", 0}, {"", 0}};
    for (const Case &c : times) EXPECT_DOUBLE_EQ(FCPXXML::secondsForFCPXTime(c.text), c.seconds) << c.text;

    const double ntsc = 1001.0 / 30000;
    // One frame lasts 1001/30000 s, so 3003 units are exactly three frames. With 3002 units the
    // quotient is about 2.999 and the result is 2: the index is cut down, not rounded.
    EXPECT_EQ(FCPXXML::frameIndexForFCPXTime("3003/30000s", ntsc), 3);
    EXPECT_EQ(FCPXXML::frameIndexForFCPXTime("3002/30000s", ntsc), 2);
    // 360360360 / 1001 is exactly 360000. This far into a sequence a tiny floating-point error
    // below the whole number would lose a frame when the index is cut down.
    EXPECT_EQ(FCPXXML::frameIndexForFCPXTime("360360360/30000s", ntsc), 360000);
    EXPECT_EQ(FCPXXML::frameIndexForFCPXTime("7s", 1.0 / 25), 175);
    // An index too large for 32 bits is held at the largest one, and a frame length of zero gives
    // frame 0 instead of a division by zero.
    EXPECT_EQ(FCPXXML::frameIndexForFCPXTime("1e300s", 1.0 / 25), INT32_MAX);
    EXPECT_EQ(FCPXXML::frameIndexForFCPXTime("7s", 0), 0);
}

TEST(FCPXML, FileURLs) {
    struct Case {
        const char *url;
        // No path means that the URL is refused: another scheme, a host other than localhost, a
        // bare path without scheme, or an encoded zero byte, which would end the path early for C
        // file functions. The scheme may be in upper case, and %41 decodes to A.
        std::optional<std::string> path;
    } cases[] = {
        {"file://localhost/Volumes/Media/a%20b.mov", "/Volumes/Media/a b.mov"},
        {"file:///media/c.mov", "/media/c.mov"},
        {"FILE:///media/%41.mov", "/media/A.mov"},
        {"file:/media/d.mov", "/media/d.mov"},
        {"http://host/e.mov", std::nullopt},
        {"file://otherhost/e.mov", std::nullopt},
        {"/media/plain.mov", std::nullopt},
        {"file:///media/%00.mov", std::nullopt},
    };
    for (const Case &c : cases) EXPECT_EQ(FCPFile::pathForFileURL(c.url), c.path) << c.url;
    // The factories return null when a required part is missing: a file needs an identifier and a
    // usable file URL, a clip item needs a file. An empty clip name is no failure; it is stored as
    // no name.
    EXPECT_EQ(FCPFile::fileWithIdentifier("", "file:///a.mov"), nullptr);
    EXPECT_EQ(FCPFile::fileWithIdentifier("f", "http://a.mov"), nullptr);
    EXPECT_EQ(FCPSequenceClipItem::clipItemWithName("x", nullptr), nullptr);
    EXPECT_EQ(FCPSequenceClipItem::clipItemWithName("", FCPFile::fileWithIdentifier("f", "file:///a.mov"))->name(),
              std::nullopt);
}

// ---- building playlists ----------------------------------------------------------------------------------

class FCPImport : public ::testing::Test {
  protected:
    // Frame rate and resource repositories are set through static calls and are not part of the
    // project, so they are put in a known state before each test. The identifiers decide where
    // sequence tracks land: the first on v0, the second on g0, the third on g1.
    void SetUp() override {
        TC::fps25();
        ZUVProjectResource::resetRepositories();
        project->setTrackIdentifiers({"v0", "g0", "g1", "a0"});
    }
    ZUVProjectContainer::Ptr import(const std::string &text) {
        const std::string path = folder.file("edit.xml");
        EXPECT_TRUE(zuv::test::writeFile(path, text));
        return ZUVProjectContainer::containerWithFCPXML(path, zuv::Color{1, 0, 0, 1}, *project);
    }
    // Gives null if the list has no such track or the node is not a play. Tests that use the
    // result without checking it depend on the child count having been asserted before.
    ZUVProjectPlay::Ptr playAt(const ZUVProjectContainer::Ptr &list, const char *track, size_t index) {
        const auto t = list->trackWithIdentifier(track);
        return t ? std::dynamic_pointer_cast<ZUVProjectPlay>(t->childNode(index)) : nullptr;
    }
    zuv::test::TempFolder folder;
    ZUVProject::Ptr project = ZUVProject::create();
};

TEST_F(FCPImport, FinalCutPro7ClipsBecomeChainedPlaysOfTheirFrameCount) {
    // The clips on the first track lie at sequence frames 100, 110 and 160, yet the first play
    // must start with the list itself. On v0 the plays are chained, so only their order and
    // lengths (10, 50 and 25 frames) count there.
    const auto list = import(xmeml({{{"One", "a", 10, 20, 100, 110}, {"Two", "b", 0, 50, 110, 160}, {"Three", "a", 5, 30, 160, 185}},
                                    {{"Logo", "a", 0, 25, 100, 110}},
                                    {{"Bug", "b", 0, 25, 50, 75}}}));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->name(), "Evening");
    EXPECT_TRUE(list->isAutoDuration());
    EXPECT_FALSE(list->attributeForKey(zuvNodeContainerAutoDurationKey)->flags() & ZUVProjectAttributeFlagReadOnly);
    // The list comes back without a parent: the import reads the project's tracks but leaves
    // adding the list to the caller.
    EXPECT_EQ(list->parent(), nullptr);
    ASSERT_EQ(list->trackWithIdentifier("v0")->childNodeCount(), 3u);

    const auto one = playAt(list, "v0", 0);
    EXPECT_EQ(one->name(), "One");
    EXPECT_EQ(one->timecodeForKey(zuvNodeInPointKey)->framesSinceMidnight(), 10u);
    EXPECT_EQ(one->timecodeForKey(zuvNodeOutPointKey)->framesSinceMidnight(), 19u);
    EXPECT_EQ(one->duration()->framesSinceMidnight(), 10u);
    // The document states no length for the file, so the last frame used has to do: frame 19 is
    // the twentieth, which gives 20.
    EXPECT_EQ(one->timecodeForKey(zuvNodeNaturalDurationKey)->framesSinceMidnight(), 20u);
    EXPECT_TRUE(one->flags() & ZUVProjectNodeFlagChained);
    // A chained play gets its start from the play before it, so the attribute must not be open to
    // editing.
    EXPECT_TRUE(one->attributeForKey(zuvNodeStartKey)->flags() & ZUVProjectAttributeFlagReadOnly);
    EXPECT_EQ(one->resourceType(), ZUVProjectResourceMovie);
    EXPECT_EQ(one->resourceFile(), "/media/a.mov");
    EXPECT_EQ(one->attributeForKey(zuvNodeVolumeKey)->doubleValue(), 1.0);
    EXPECT_TRUE(one->attributeForKey(zuvNodeAudioFadeKey)->boolValue());

    // Each clip starts where the one before ends.
    for (size_t i = 1; i < 3; ++i)
        EXPECT_TRUE(playAt(list, "v0", i)->startTime()->isSameTimecode(*playAt(list, "v0", i - 1)->endTime())) << i;
    EXPECT_TRUE(playAt(list, "v0", 0)->startTime()->isSameTimecode(*list->startTime()));

    // Graphic tracks (the second sequence track and those after it) take the sequence points.
    for (const auto &[track, start, frames] : {std::tuple{"g0", 100u, 10u}, std::tuple{"g1", 50u, 25u}}) {
        // On g0 the length comes from sequence frames 100 to 109, ten frames, although the item's
        // in and out points span 25. On g1 frames 50 to 74 give 25. Starts are offsets from the
        // start of the list.
        const auto g = playAt(list, track, 0);
        ASSERT_TRUE(g) << track;
        EXPECT_EQ(g->resourceType(), ZUVProjectResourceGraphicMovieScripted) << track;
        EXPECT_EQ(g->duration()->framesSinceMidnight(), frames) << track;
        EXPECT_EQ(g->startTime()->framesSinceMidnight(), list->startTime()->framesSinceMidnight() + start) << track;
    }
}

TEST_F(FCPImport, AFinalCutProXClipKeepsItsLength) {
    const auto list = import(fcpx("<clip name=\"A\" start=\"10s\" duration=\"5s\" offset=\"3600s\"><video ref=\"r2\"/></clip>"
                                  "<clip name=\"B\" start=\"0s\" duration=\"5s\" offset=\"3605s\"><video ref=\"r2\"/></clip>"));
    ASSERT_TRUE(list);
    const auto a = playAt(list, "v0", 0), b = playAt(list, "v0", 1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->timecodeForKey(zuvNodeInPointKey)->framesSinceMidnight(), 250u);
    // The exclusive out point 375 has to become the last frame 374, so that 374 - 250 + 1 = 125.
    // Taken over unchanged it would make the play 126 frames long and move the next one a frame
    // late.
    EXPECT_EQ(a->timecodeForKey(zuvNodeOutPointKey)->framesSinceMidnight(), 374u);
    EXPECT_EQ(a->duration()->framesSinceMidnight(), 125u);
    // The second clip starts 125 frames in, as in the edit: no drift.
    EXPECT_EQ(b->startTime()->framesSinceMidnight() - a->startTime()->framesSinceMidnight(), 125u);
}

TEST_F(FCPImport, AnUnreadableDocumentGivesNoPlaylist) {
    // Three failures end in null: XML that isn't well formed, a foreign root element, and a file
    // that doesn't exist. The last calls the container directly because the helper would write the
    // file first.
    EXPECT_EQ(import("<xmeml><unclosed>"), nullptr);
    EXPECT_EQ(import("<other/>"), nullptr);
    EXPECT_EQ(ZUVProjectContainer::containerWithFCPXML(folder.file("missing.xml"), std::nullopt, *project), nullptr);
}

} // namespace
