// The channel's playing-status check, placeholder replacement, look-ahead
// length and default gap playlist, on a started channel with real movie files.
#include "server/tests/support/ChannelPeers.h"
#include "beam/testsupport/ClipMaker.h"
#include "server/ZUVAutomatorChannel.h"
#include "model/ZUVProject.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectTrack.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using servertest::TestEngine;
using TC = ZUVProjectTimecode;

namespace {

// Runs a channel's placeholder and playing-status checks by hand, at a pinned clock of 10:00 on 5
// March 2030, instead of waiting for its timers. A fixture test writes a config.xml, opens and
// starts the channel from it, inserts playlists on the channel thread, triggers a check and then
// looks the plays up again by id, since a replacement keeps the placeholder's id. Work handed to
// the channel thread is waited for, so results come back in captured locals. The look-ahead test
// stands apart: it gets its time from a test engine and counts the windows sent there.
constexpr const char *kNow = "5.3.2030 10:00:00:00";

// Nothing is opened in SetUp, because a test may first have to put movies or sidecar files in
// place or choose other tracks; the tests call open() themselves.
class ChannelPlaceholderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The rate comes first: lengths in the helpers are worked out from TC::framesPerSecond(),
        // which is shared by the whole process and may have been left at another value by an
        // earlier test.
        TC::fps25();
        media = folder.file("Media");
        std::filesystem::create_directories(media);
    }
    void TearDown() override {
        // The channel is null when open() was not reached or gave up before creating it.
        if (channel) channel->cleanUp();
    }

    // A started channel with the tracks and a video repository at media.
    void open(const std::string &tracks = "<track><identifier>v0</identifier><name>Video</name></track>",
              const std::string &more = "") {
        // The ASSERT macros return from open() only, not from the test that called it, so after a
        // failure here the test goes on with whatever channel there is.
        const std::string bundle = folder.file("P.zuvchannel");
        ASSERT_TRUE(zuv::test::writeFile(bundle + "/config.xml",
                                         "<channel><format>HD 1080i25</format><tcpport>0</tcpport>" + tracks +
                                             "<repositories><videoRepository>" + media +
                                             "</videoRepository></repositories>" + more + "</channel>"));
        std::filesystem::create_directories(bundle + "/Schedule");
        channel = ZUVAutomatorChannel::initWithPath(bundle, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(channel);
        channel->setFormat("HD 1080i25");
        ASSERT_TRUE(channel->start());
        // The clock is set after start() and passed as a copy on the heap, since the call takes a
        // pointer and a null one means that the channel has no time.
        channel->setCurrentTime(TC::withString(kNow).copy());
    }
    void onChannelThread(const std::function<void()> &work) {
        // The final true makes the call wait until the work has run. That is what allows the
        // lambdas in the tests to capture locals by reference. An ASSERT inside such a lambda
        // leaves only the lambda.
        channel->performOnScheduleThread(ZUVAutomatorChannel::WorkItem::ScheduleRequest, work, true);
    }
    // A two-second 25 fps movie.
    static void makeMovie(const std::string &path) {
        // Length and frame rate are left to the defaults of ClipSpec; just the picture size, the
        // missing sound and the container are chosen here.
        zuv::beam::test::ClipSpec spec;
        spec.width = 64;
        spec.height = 36;
        spec.audioStreams = 0;
        spec.container = "mov";
        std::string error;
        ASSERT_TRUE(zuv::beam::test::makeClip(path, spec, &error)) << error;
    }
    // A playlist of today at the time with one play per entry (name, minutes, resource type) on v0.
    struct Clip {
        // Used twice, as the play's name and as its stored resource, so for a placeholder this is
        // the file to look for: a bare name for the repositories, or an absolute path.
        std::string name;
        uint32_t minutes;
        // Entries that leave the type out, such as {"clip.mov", 1}, become placeholders.
        int32_t resourceType = ZUVProjectResourcePlaceholder;
    };
    // Lays the clips end to end and gives the playlist their total length. Three clips of 2
    // minutes from 09:57 make 6 * 60 * 25 = 9000 frames, with starts at 09:57, 09:59 and 10:01.
    // The returned nodes are the ones inserted; tests use their ids to find what the schedule
    // holds later.
    std::vector<ZUVProjectNode::Ptr> insertPlaylist(const char *start, const std::vector<Clip> &clips) {
        std::vector<ZUVProjectNode::Ptr> plays;
        onChannelThread([&] {
            auto list = ZUVProjectContainer::create();
            list->startTime()->takeValues(TC::withString(start));
            uint32_t total = 0;
            for (const Clip &clip : clips) total += clip.minutes;
            list->duration()->takeValues(TC::withFrames(total * 60 * TC::framesPerSecond()));
            // The track has to exist before trackWithIdentifier("v0") is used in the loop below.
            list->addTracksWithIdentifiers({"v0"});
            TC at = TC::withString(start);
            for (const Clip &clip : clips) {
                auto play = ZUVProjectPlay::create();
                play->setName(clip.name);
                play->setStoredResource(clip.name, clip.resourceType);
                play->startTime()->takeValues(at);
                play->duration()->takeValues(TC::withFrames(clip.minutes * 60 * TC::framesPerSecond()));
                // A null sibling appends, which keeps time order here because the start only moves
                // forward.
                list->trackWithIdentifier("v0")->insertChildNode(play, nullptr, false);
                plays.push_back(play);
                at.addSeconds(clip.minutes * 60);
            }
            // in time order among the day's playlists
            const ZUVProjectNode::Ptr day = channel->project()->dayNodeForDate(TC::withString(start), true);
            // Stays null when no playlist of the day starts later, and the new one is then
            // appended. With 14:00:01 already there, a playlist at 13:59 goes in front of it.
            ZUVProjectNode::Ptr before;
            for (const ZUVProjectNode::Ptr &other : day->childNodes())
                if (!before && other->startTime()->ticks() > list->startTime()->ticks()) before = other;
            ASSERT_TRUE(day->insertChildNode(list, before, false));
        });
        return plays;
    }
    // One tick of the placeholder timer, followed through: the check on the
    // channel thread, the replacements it handed to the main thread and their
    // requests back on the channel thread.
    void tick() {
        channel->placeholders().scheduleCheckPlaceholders();
        // Empty work that is waited for serves as a barrier: once it returns, the check queued
        // before it has run. Without it the main loop below could be served before there was
        // anything to hand over.
        onChannelThread([] {});
        zuv::test::runMainFor(0.1);
        // A second barrier, for the requests that the main thread has just sent back; the caller
        // can then read the result at once.
        onChannelThread([] {});
    }
    // Looks the play up afresh, as the node held by the test may no longer be the stored one. The
    // result is -1 when the id is gone or belongs to something other than a play.
    int32_t resourceTypeOf(const ZUVProjectNode::Ptr &node) {
        int32_t type = -1;
        onChannelThread([&] {
            const auto play = std::dynamic_pointer_cast<ZUVProjectPlay>(channel->project()->findNodeWithId(node->uid()));
            type = play ? play->resourceType() : -1;
        });
        return type;
    }

    // The folders are declared before the channel and so are destroyed after it; the channel's
    // files outlive the channel.
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    std::string media;
    ZUVAutomatorChannel::Ptr channel;
};

TEST_F(ChannelPlaceholderTest, PlaceholdersAreReplacedOnlyWhenTheirFileIsFound) {
    makeMovie(media + "/clip.mov");
    // This folder lies outside the repository, so only the path itself can lead to the file.
    const std::string absolute = folder.file("elsewhere/abs.mov");
    std::filesystem::create_directories(folder.file("elsewhere"));
    makeMovie(absolute);
    open();
    // The entries start at 10:30, 10:31, 10:32 and 10:33, well inside the span that is looked at,
    // so the outcome depends on the files alone.
    const std::vector<ZUVProjectNode::Ptr> plays =
        insertPlaylist("5.3.2030 10:30:00:00", {{"clip.mov", 1}, {"missing.mov", 1}, {absolute, 1}, {"later.mov", 1}});
    tick();
    EXPECT_EQ(resourceTypeOf(plays[0]), ZUVProjectResourceMovie) << "found in the video repository";
    EXPECT_EQ(resourceTypeOf(plays[1]), ZUVProjectResourcePlaceholder) << "in no repository";
    EXPECT_EQ(resourceTypeOf(plays[2]), ZUVProjectResourceMovie) << "an absolute path, whatever the repositories";
    EXPECT_EQ(resourceTypeOf(plays[3]), ZUVProjectResourcePlaceholder);
    bool named = false;
    onChannelThread([&] {
        const ZUVProjectNode::Ptr replaced = channel->project()->findNodeWithId(plays[0]->uid());
        named = replaced && replaced->startTime()->ticks() == TC::withString("5.3.2030 10:30:00:00").ticks();
    });
    EXPECT_TRUE(named) << "the replacement keeps the placeholder's id and start";

    // The file arrives: the next tick takes it; the missing one stays as it was.
    makeMovie(media + "/later.mov");
    tick();
    EXPECT_EQ(resourceTypeOf(plays[3]), ZUVProjectResourceMovie);
    EXPECT_EQ(resourceTypeOf(plays[1]), ZUVProjectResourcePlaceholder);
}

// Four hours from 10:00 end at 14:00. The near playlist starts one minute before that and the far
// one a single second after it, and both name the same existing file.
TEST_F(ChannelPlaceholderTest, OnlyTheNextFourHoursAreLookedAt) {
    makeMovie(media + "/clip.mov");
    open();
    const auto far = insertPlaylist("5.3.2030 14:00:01:00", {{"clip.mov", 1}});
    const auto near = insertPlaylist("5.3.2030 13:59:00:00", {{"clip.mov", 1}});
    tick();
    EXPECT_EQ(resourceTypeOf(near[0]), ZUVProjectResourceMovie);
    EXPECT_EQ(resourceTypeOf(far[0]), ZUVProjectResourcePlaceholder);
    // Without a channel time nothing is looked at.
    const auto next = insertPlaylist("5.3.2030 10:10:00:00", {{"clip.mov", 1}});
    // The play at 10:10 is near and its file exists, so the missing time is the one thing that can
    // hold its replacement back.
    channel->setCurrentTime(nullptr);
    tick();
    EXPECT_EQ(resourceTypeOf(next[0]), ZUVProjectResourcePlaceholder);
}

TEST_F(ChannelPlaceholderTest, AGrowingFileIsLeftForALaterTick) {
    const std::string movie = media + "/rec.mov";
    makeMovie(movie);
    const std::string sidecar = ZUVProject::sidecarPathForFile(movie);
    // Writes the sidecar anew with the growing mark set or cleared. The movie itself is not
    // touched, so any change in the outcome comes from the mark.
    auto writeGrowing = [&](bool growing) {
        ASSERT_TRUE(zuv::test::writeFile(sidecar, "<metadata mdTimestamp=\"0\">" +
                                                      ZUVProjectAttribute::boolAttribute(growing, 1)
                                                          ->encodeToXMLWithKey(zuvNodeGrowingKey, 0)
                                                          ->XMLString() +
                                                      "</metadata>"));
    };
    // The mark is in place before the channel opens, so no check can see the movie without it.
    writeGrowing(true);
    open();
    const auto plays = insertPlaylist("5.3.2030 10:05:00:00", {{"rec.mov", 1}});
    tick();
    // A second tick shows that a file still growing is passed over again, not taken after one
    // refusal.
    tick();
    EXPECT_EQ(resourceTypeOf(plays[0]), ZUVProjectResourcePlaceholder);
    writeGrowing(false);
    tick();
    EXPECT_EQ(resourceTypeOf(plays[0]), ZUVProjectResourceMovie);
}

TEST_F(ChannelPlaceholderTest, EndedPlaysAreMarkedFinishedAndTheClipOnAirBecomesCurrent) {
    open();
    // 09:57 to 10:03: three two-minute clips; the current time is 10:00.
    const auto plays = insertPlaylist("5.3.2030 09:57:00:00", {{"one", 2, ZUVProjectResourceMovie},
                                                               {"two", 2, ZUVProjectResourceMovie},
                                                               {"three", 2, ZUVProjectResourceMovie}});
    // Both of these ended before 09:03. One gets no status and the other is already finished, the
    // two cases that the check has to leave as they are.
    const auto early = insertPlaylist("5.3.2030 09:00:00:00", {{"unmarked", 1, ZUVProjectResourceMovie},
                                                               {"done", 1, ZUVProjectResourceMovie}});
    onChannelThread([&] {
        // Status 2 stands for playing and 4 for finished. The last entry gets the attribute here
        // and is then set to 4.
        for (const auto &play : {plays[0], plays[1], early[1]})
            play->setAttribute(ZUVProjectAttribute::integerAttribute(2, 0), zuvNodePlayStatusKey);
        early[1]->attributeForKey(zuvNodePlayStatusKey)->setIntegerValue(4);
    });
    onChannelThread([&] { channel->placeholders().scheduleVerifyPlayingStatus(); });
    // A result of -1 means that the node or its status attribute is missing.
    auto status = [&](const ZUVProjectNode::Ptr &node) {
        int32_t value = -1;
        onChannelThread([&] {
            const ZUVProjectNode::Ptr stored = channel->project()->findNodeWithId(node->uid());
            const ZUVProjectAttribute::Ptr attribute = stored ? stored->attributeForKey(zuvNodePlayStatusKey) : nullptr;
            value = attribute ? attribute->integerValue() : -1;
        });
        return value;
    };
    EXPECT_EQ(status(plays[0]), 4) << "ended while playing";
    EXPECT_EQ(status(plays[1]), 2) << "still on air";
    EXPECT_EQ(status(plays[2]), -1);
    EXPECT_EQ(status(early[0]), -1) << "ended plays without a status are not touched";
    EXPECT_EQ(status(early[1]), 4);
    EXPECT_EQ(channel->status().currentClip(), "two");

    channel->setCurrentTime(TC::withString("5.3.2030 10:30:00:00").copy());
    // At 10:30 the playlist that ended at 10:03 is over, so "two" goes from 2 to 4 and the current
    // clip is cleared instead of keeping its old name.
    onChannelThread([&] { channel->placeholders().scheduleVerifyPlayingStatus(); });
    EXPECT_EQ(channel->status().currentClip(), std::nullopt) << "a gap";
    EXPECT_EQ(status(plays[1]), 4);
}

TEST_F(ChannelPlaceholderTest, AChannelWithoutVideoTrackNeverSetsTheCurrentClip) {
    open("<track><identifier>g0</identifier><name>FX</name></track>");
    // A value planted beforehand tells "left alone" from "cleared"; with a video track, a gap
    // would have reset it.
    channel->status().setCurrentClip("kept");
    onChannelThread([&] { channel->placeholders().scheduleVerifyPlayingStatus(); });
    EXPECT_EQ(channel->status().currentClip(), "kept");
    ZUVAutomatorTrack::Ptr track;
    EXPECT_EQ(channel->placeholders().videoNodeAtTime(TC::withString(kNow), &track), nullptr);
    EXPECT_EQ(track, nullptr);
}

TEST_F(ChannelPlaceholderTest, TheVideoPlayIsTakenFromTheLastVideoTrack) {
    // The order matters: v0 is the last video track although g0 comes after it, and v1 comes
    // before it.
    open("<track><identifier>v1</identifier><name>Back</name></track><track><identifier>v0</identifier><name>Main</name></track>"
         "<track><identifier>g0</identifier><name>FX</name></track>");
    const auto plays = insertPlaylist("5.3.2030 09:59:00:00", {{"main", 2, ZUVProjectResourceMovie}});
    ZUVAutomatorTrack::Ptr track;
    ZUVProjectNode::Ptr found;
    onChannelThread([&] { found = channel->placeholders().videoNodeAtTime(TC::withString(kNow), &track); });
    ASSERT_TRUE(track);
    EXPECT_EQ(track->identifier(), "v0");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->uid(), plays[0]->uid());
    // The playlist ran from 09:59 to 10:01, so at 11:00 there is no play to return.
    onChannelThread([&] {
        found = channel->placeholders().videoNodeAtTime(TC::withString("5.3.2030 11:00:00:00"), &track);
    });
    EXPECT_EQ(found, nullptr);
}

TEST_F(ChannelPlaceholderTest, TheDefaultGapPlaylistIsPreparedAndABadFileKeepsThePrevious) {
    open();
    auto gap = ZUVProjectContainer::create();
    // 250 frames are 10 seconds at 25 frames per second.
    gap->duration()->takeValues(TC::withFrames(250));
    gap->addTracksWithIdentifiers({"v0"});
    auto filler = ZUVProjectPlay::create();
    filler->setName("filler");
    filler->duration()->takeValues(TC::withFrames(250));
    // Set on purpose in the file, so that the test can see loading turn it off again.
    filler->setAttribute(ZUVProjectAttribute::boolAttribute(true, 0), zuvNodeInfiniteLengthKey);
    gap->trackWithIdentifier("v0")->insertChildNode(filler, nullptr, false);
    const std::string file = folder.file("gap.xml");
    ASSERT_TRUE(zuv::test::writeFile(file, gap->encodeToXML()->XMLString()));

    channel->placeholders().setDefaultGapPlaylistPath(file);
    const auto loaded = channel->placeholders().defaultGapPlaylist();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(channel->defaultGapPlaylistPath(), file);
    const ZUVProjectNode::Ptr play = loaded->trackWithIdentifier("v0")->firstChildNode();
    ASSERT_TRUE(play);
    // Comparing with the whole mask requires both bits; a plain test for non-zero would pass with
    // one of them.
    EXPECT_EQ(play->flags() & 0x140u, 0x140u);
    EXPECT_FALSE(play->attributeForKey(zuvNodeInfiniteLengthKey)->boolValue());

    // The window's holes are filled from it.
    std::unique_ptr<ZUVProjectQuery> query;
    // No playlist was inserted, so the minute from 10:00 to 10:01 is one hole and the filler can
    // only come from the gap playlist.
    onChannelThread([&] {
        query = channel->performScheduleQuery(TC::withString(kNow), TC::withString("5.3.2030 10:01:00:00"));
    });
    ASSERT_TRUE(query && query->results());
    EXPECT_NE(query->results()->XMLString().find("filler"), std::string::npos);

    ASSERT_TRUE(zuv::test::writeFile(folder.file("bad.xml"), "<node><unclosed>"));
    ASSERT_TRUE(zuv::test::writeFile(folder.file("play.xml"), filler->encodeToXML()->XMLString()));
    // These are XML that does not parse, a play where a playlist is needed, and a file that does
    // not exist. The comparison is by pointer, so the earlier playlist must stay the very same
    // object.
    for (const char *bad : {"bad.xml", "play.xml", "missing.xml"}) {
        channel->placeholders().setDefaultGapPlaylistPath(folder.file(bad));
        EXPECT_EQ(channel->placeholders().defaultGapPlaylist(), loaded) << bad;
        EXPECT_EQ(channel->defaultGapPlaylistPath(), file) << bad;
    }
    channel->placeholders().setDefaultGapPlaylistPath(std::nullopt);
    EXPECT_EQ(channel->placeholders().defaultGapPlaylist(), nullptr);
    EXPECT_EQ(channel->defaultGapPlaylistPath(), std::nullopt);
}

// Here the clock is not pinned. The channel has no time until it has started and heard from the
// engine, which is what separates the two halves of the test.
TEST(ChannelLookAheadTest, ANewLengthRestartsTheWindowOnlyOnceItMoves) {
    TC::fps25();
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    TestEngine engine;
    const std::string bundle = folder.file("L.zuvchannel");
    ASSERT_TRUE(zuv::test::writeFile(
        bundle + "/config.xml",
        "<channel><format>HD 1080i25</format><tcpport>0</tcpport>"
        "<track><identifier>v0</identifier><name>Video</name><master>E1</master></track>"
        "<clients><client><uid>E1</uid><name>Engine</name><clientType>0</clientType><hostName>127.0.0.1</hostName>"
        "<port>" + std::to_string(engine.port()) + "</port></client></clients></channel>"));
    auto channel = ZUVAutomatorChannel::initWithPath(bundle, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(channel);
    channel->setFormat("HD 1080i25");

    // Before the first window: stored, nothing sent.
    channel->setScheduleLookAhead(TC::withHours(0, 3, 0, 0));
    EXPECT_EQ(channel->scheduleLookAhead(), "00:03:00:00");
    EXPECT_FALSE(channel->latestScheduledTime());

    // Counts at the moment of the call, so a later, larger number means that another window has
    // gone out.
    auto replaces = [&] {
        size_t found = 0;
        for (const std::string &document : engine.documents)
            if (document.find("action=\"replace\"") != std::string::npos) found++;
        return found;
    };
    ASSERT_TRUE(channel->start());
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return replaces() > 0; }, 20));
    // Lets windows that still follow from the start arrive, so that the base count is not taken
    // too early and mistaken for the effect of the new length.
    zuv::test::runMainFor(0.5);
    const size_t before = replaces();
    channel->setScheduleLookAhead(TC::withHours(0, 5, 0, 0));
    EXPECT_EQ(channel->scheduleLookAhead(), "00:05:00:00");
    EXPECT_TRUE(zuv::test::runMainUntil([&] { return replaces() > before; }));
    EXPECT_EQ(channel->lookAheadLength().description(), "00:05:00:00");
    channel->cleanUp();
}

} // namespace
