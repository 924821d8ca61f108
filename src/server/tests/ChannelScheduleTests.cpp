// Requests through a channel: the stored schedule answers them, saves, and
// pushes the look-ahead window to a test engine on loopback.
#include "server/tests/support/ChannelPeers.h"
#include "server/tests/support/LoopbackSockets.h"
#include "server/ZUVAutomatorChannel.h"
#include "platform/base/ZUVFileIO.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectDay.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectTrack.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

using servertest::RawClient;
using servertest::TestEngine;
using TC = ZUVProjectTimecode;

namespace {

class ChannelScheduleTest : public ::testing::Test {
  protected:
    // The day has 2160000 frames at this rate, and from 2070000 on, which is 23:00, the test is
    // skipped: a playlist placed up to 50 minutes ahead could otherwise run into tomorrow.
    void SetUp() override {
        TC::fps25();
        // The playlists are placed on today's date around now.
        if (TC::now()->framesSinceMidnight() > TC::framesPerDay() - 3600 * TC::framesPerSecond())
            GTEST_SKIP() << "too close to midnight for playlists of today around now";
    }

    // With start set to false the channel is only loaded, for tests that need no peers or have
    // something to set up before the start. A second call in the same test writes the same config
    // over the old one and leaves the bundle's other files where they are. It checks with EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    ZUVAutomatorChannel::Ptr open(uint16_t enginePort, bool start = true) {
        const std::string config =
            "<channel><format>HD 1080i25</format><tcpport>0</tcpport>"
            "<track><identifier>v0</identifier><name>Video</name><master>E1</master></track>"
            "<users><user><uid>U-anna</uid><name>anna</name><rights>1</rights></user><user><name>viewer</name><rights>0</rights></user></users>"
            "<clients><client><uid>E1</uid><name>Engine</name><clientType>0</clientType><hostName>127.0.0.1</hostName>"
            "<port>" + std::to_string(enginePort) + "</port></client></clients></channel>";
        bundle = folder.file("Test.zuvchannel");
        EXPECT_TRUE(zuv::test::writeFile(bundle + "/config.xml", config));
        std::filesystem::create_directories(bundle + "/Schedule");
        auto channel = ZUVAutomatorChannel::initWithPath(bundle, nullptr, nullptr, nullptr, nullptr);
        EXPECT_TRUE(channel);
        channel->setFormat("HD 1080i25");
        if (start) {
            EXPECT_TRUE(channel->start());
            // Today is there before any client comes: the inserts make no new day,
            // which every client would hear of as "retRequestNode".
            onChannelThread(*channel, [&] { channel->project()->dayNodeForDate(*TC::now(), true); });
        }
        return channel;
    }
    // A logged-in client.
    std::unique_ptr<RawClient> login(const ZUVAutomatorChannel &channel, const std::string &user = "anna") {
        auto client = std::make_unique<RawClient>(channel.netService()->port(), "borvel");
        client->send("user " + user);
        EXPECT_TRUE(client->waitFor("channelConnected"));
        // The greeting is dropped so that a test's waitForCount(1) means the first answer to its
        // own request.
        client->messages.clear();
        return client;
    }
    // A playlist of today starting minutes from now (in whole minutes), with a video track.
    static ZUVProjectContainer::Ptr playlist(int32_t minutesFromNow, uint32_t minutes) {
        // Counts from the start of the current minute. At 14:07:30 the day is 847 whole minutes
        // old, so 2 minutes from now gives minute 849, or 14:09:00:00, which is really 90 seconds
        // away.
        TC start = *TC::now();
        start.setFramesSinceMidnight(0);
        const uint32_t nowMinutes = TC::now()->framesSinceMidnight() / (60 * TC::framesPerSecond());
        // A negative offset wraps when it is made unsigned, and the addition wraps it back: 847
        // with -150 gives 697, or 11:37. This holds as long as the result is not before midnight.
        start.addFrames((nowMinutes + uint32_t(minutesFromNow)) * 60 * TC::framesPerSecond());
        return servertest::playlistWithClip(start, TC::withFrames(minutes * 60 * TC::framesPerSecond()));
    }
    static std::string insert(const ZUVProjectNode &node) { return servertest::insertRequest(node); }
    // Plain text messages such as "unblockedTime" do not parse as XML and are passed over.
    static size_t countReplies(const std::vector<std::string> &messages, const std::string &root) {
        size_t found = 0;
        for (const std::string &message : messages)
            if (zuv::XMLNodePtr parsed = zuv::parseXML(message); parsed && parsed->name() == root) found++;
        return found;
    }
    static size_t countPlaylists(const TestEngine &engine, const std::string &action) {
        size_t found = 0;
        for (const std::string &document : engine.documents)
            if (zuv::XMLNodePtr parsed = zuv::parseXML(document);
                parsed && parsed->name() == "playlist" && parsed->attribute("action") && *parsed->attribute("action") == action)
                found++;
        return found;
    }
    // Waits (serving the main loop) until the file holds the text.
    static bool waitForFileToHold(const std::string &file, const std::string &text) {
        // A file that is not there yet counts as not holding the text, so the wait goes on.
        return zuv::test::runMainUntil([&] {
            const std::optional<std::string> stored = zuv::readFileBytes(file);
            return stored && stored->find(text) != std::string::npos;
        });
    }
    // The name is day, month and year without leading zeros: 1 June 2030 is stored in
    // 1-6-2030.xml.
    std::string dayFile(const TC &date) const { return bundle + "/Schedule/" + ZUVProjectServer::nameForDate(date) + ".xml"; }
    // Runs on the channel thread and waits.
    static void onChannelThread(ZUVAutomatorChannel &channel, const std::function<void()> &work) {
        // Waits for the work to finish, so it may capture locals by reference. The channel is a
        // parameter because it lives in the test, not in the fixture.
        channel.performOnScheduleThread(ZUVAutomatorChannel::WorkItem::ScheduleRequest, work, true);
    }

    // Engines, clients and channels are locals of the test bodies and are gone before these
    // folders are removed.
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    std::string bundle;
};

} // namespace

TEST_F(ChannelScheduleTest, WindowStartsOneFrameBeforeTheBlock) {
    // The channel is not started, so nothing tries to reach the port.
    auto channel = open(5509, false);
    const TC from = TC::withString("09:00:00:00");
    EXPECT_EQ(channel->windowStart(from).description(), "09:00:00:00");
    // The frame before 10:05:00:00 is 10:04:59:24 at 25 frames per second. A time before the
    // block, one after it and the block itself all give this same start.
    channel->project()->setBlockTimecode(TC::timecodeWithString("10:05:00:00"));
    for (const char *given : {"09:00:00:00", "11:00:00:00", "10:05:00:00"})
        EXPECT_EQ(channel->windowStart(TC::withString(given)).description(), "10:04:59:24") << given;
}

TEST_F(ChannelScheduleTest, InsertsInsideTheWindowArePushedOthersAreNot) {
    TestEngine engine;
    auto channel = open(engine.port());
    // The first heartbeat sets the channel's time and sends the first window.
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return countPlaylists(engine, "replace") > 0; }, 20));
    zuv::test::runMainFor(1.0);
    // The base count is taken after a second of quiet, so that the windows of the start are not
    // counted as the effect of an insert.
    const size_t windows = countPlaylists(engine, "replace");
    auto client = login(*channel);
    auto other = login(*channel);

    auto inside = playlist(2, 3);
    client->send(insert(*inside));
    ASSERT_TRUE(client->waitForCount(1));
    EXPECT_EQ(countReplies(client->messages, "retRequestInsert"), 1u);
    ASSERT_TRUE(other->waitForCount(1)) << "every client hears of an insert";
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return countPlaylists(engine, "replace") > windows; }));
    const std::string clipId = inside->trackWithIdentifier("v0")->firstChildNode()->uid();
    // The newest document must hold the clip itself; a higher count alone could come from a window
    // without it.
    EXPECT_NE(engine.documents.back().find(clipId), std::string::npos);
    // An edit is stored before it is answered.
    EXPECT_TRUE(std::filesystem::exists(dayFile(*inside->startTime())));

    // Well after the window, or (late in the day) well before it.
    const bool late = TC::now()->framesSinceMidnight() > 3 * 3600 * TC::framesPerSecond();
    // Either choice stays within today. At 01:00 the playlist goes to 03:00, and at 14:07 it goes
    // to 11:37; the earlier time is used only after 03:00, so it cannot fall before midnight.
    auto outside = playlist(late ? -150 : 120, 3);
    client->send(insert(*outside));
    ASSERT_TRUE(client->waitForCount(2));
    zuv::test::runMainFor(1.0);
    // Exactly one more than at the start: the first insert caused one window, and a second of
    // waiting brought none for the other.
    EXPECT_EQ(countPlaylists(engine, "replace"), windows + 1);
}

TEST_F(ChannelScheduleTest, RequestsWithoutRightsGetNoAnswer) {
    TestEngine engine;
    auto channel = open(engine.port());
    auto viewer = login(*channel, "viewer");
    auto list = playlist(5, 3);
    viewer->send(insert(*list));
    viewer->send("<requestDelete><id>" + list->uid() + "</id></requestDelete>");
    viewer->send("<requestAttribute><attribute key=\"zuvName\" type=\"string\">x</attribute><node>" + list->uid() +
                 "</node></requestAttribute>");
    // A refusal is silent, so the test can only wait. One second covers the insert, the deletion
    // and the attribute change together.
    EXPECT_TRUE(viewer->quietAfter(1.0).empty());
    // open() made today's day in memory, but without an accepted edit it has not been written.
    EXPECT_FALSE(std::filesystem::exists(dayFile(*list->startTime())));
    // A request that needs no rights is answered.
    EXPECT_EQ(countReplies({viewer->ask("<requestWarnings from=\"10:00:00:00\" to=\"10:00:00:00\"/>").value_or("")},
                           "retRequestWarnings"),
              1u);
}

TEST_F(ChannelScheduleTest, WarningsBetweenEqualTimesAreEmptyAndGoToTheRequesterOnly) {
    TestEngine engine;
    auto channel = open(engine.port());
    auto client = login(*channel);
    auto other = login(*channel);
    const std::optional<std::string> reply = client->ask("<requestWarnings from=\"10:00:00:00\" to=\"10:00:00:00\"/>");
    ASSERT_TRUE(reply);
    zuv::XMLNodePtr root = zuv::parseXML(*reply);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name(), "retRequestWarnings");
    EXPECT_TRUE(root->children().empty());
    EXPECT_TRUE(other->quietAfter(0.5).empty());
    // Without a playlist at the time: the first problem is named.
    const std::optional<std::string> warning = client->ask("<requestWarnings from=\"03:00:00:00\" to=\"04:00:00:00\"/>");
    ASSERT_TRUE(warning);
    // The test inserts no playlist, so the hole is reported right at the start of the range.
    EXPECT_NE(warning->find("<warning>No playlist at 03:00:00:00</warning>"), std::string::npos) << *warning;
}

// A playlist asked into its day that would start while the one before it
// still plays is not taken: every client hears the insert's empty answer, the
// requester alone is told which playlist and why, and nothing of it is stored.
TEST_F(ChannelScheduleTest, ARefusedInsertIsToldToTheRequesterWithTheNodeAndWhy) {
    TestEngine engine;
    auto channel = open(engine.port());
    auto client = login(*channel);
    auto other = login(*channel);
    // First runs from minute 10 to 15 and Late would start at minute 12, three minutes too early.
    // If the clock's minute turns over between the two calls, Late starts at 13 and still overlaps
    // by two.
    auto first = playlist(10, 5);
    first->setName("First");
    client->send(insert(*first));
    ASSERT_TRUE(client->waitForCount(1));
    ASSERT_TRUE(other->waitForCount(1));
    std::string dayId;
    // The request names the day as its parent, and the day's id is known only to the stored
    // schedule.
    onChannelThread(*channel, [&] { dayId = channel->project()->dayNodeForDate(*first->startTime(), false)->uid(); });
    client->messages.clear();
    other->messages.clear();

    auto late = playlist(12, 5);
    late->setName("Late");
    client->send("<requestInsert parentId=\"" + dayId + "\" setStart=\"F\">" + late->encodeToXML()->XMLString() +
                 "</requestInsert>");
    // The order is part of the check: the answer that every client gets comes first, then the
    // warning for the requester.
    ASSERT_TRUE(client->waitForCount(2));
    const zuv::XMLNodePtr answer = zuv::parseXML(client->messages[0]);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->name(), "retRequestInsert");
    // An answer without a node says that nothing was inserted.
    EXPECT_TRUE(answer->elementsForName("node").empty()) << client->messages[0];
    const zuv::XMLNodePtr told = zuv::parseXML(client->messages[1]);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->name(), "retRequestWarnings");
    const zuv::XMLNodePtr warning = told->firstElementForName("warning");
    ASSERT_TRUE(warning) << client->messages[1];
    EXPECT_EQ(warning->stringValue(), "Not inserted: \"Late\" (" + late->uid() + ") starts at " +
                                          late->startTime()->description() + ", before \"First\" (" + first->uid() +
                                          ") ends at " + first->endTime()->description());
    // Listening on for half a second shows that the other client gets the empty answer and no
    // warning after it.
    const std::vector<std::string> heard = other->quietAfter(0.5);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(zuv::parseXML(heard[0])->name(), "retRequestInsert");
    EXPECT_EQ(zuv::readFileBytes(dayFile(*first->startTime())).value_or("").find(late->uid()), std::string::npos);
}

TEST_F(ChannelScheduleTest, DeleteLeavesLockedNodesAndContinuousAttributesChangeNothing) {
    TestEngine engine;
    auto channel = open(engine.port());
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return countPlaylists(engine, "replace") > 0; }, 20));
    auto client = login(*channel);
    auto other = login(*channel);
    auto locked = playlist(2, 3);
    // The flag goes into the request with the playlist, so it is stored as locked from the
    // beginning.
    locked->setFlags(0x400);
    auto free = playlist(6, 3);
    client->send(insert(*locked));
    client->send(insert(*free));
    ASSERT_TRUE(client->waitForCount(2));
    ASSERT_TRUE(other->waitForCount(2));

    client->messages.clear();
    other->messages.clear();
    // One request names both playlists. The answer lists just the id that was removed, so a client
    // can tell that the other stayed.
    client->send("<requestDelete><id>" + locked->uid() + "</id><id>" + free->uid() + "</id></requestDelete>");
    ASSERT_TRUE(other->waitForCount(1));
    zuv::XMLNodePtr reply = zuv::parseXML(other->messages[0]);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->name(), "retRequestDelete");
    ASSERT_EQ(reply->elementsForName("id").size(), 1u);
    EXPECT_EQ(reply->elementsForName("id")[0]->stringValue(), free->uid());
    bool lockedThere = false;
    onChannelThread(*channel, [&] { lockedThere = channel->project()->findNodeWithId(locked->uid()) != nullptr; });
    EXPECT_TRUE(lockedThere);

    // A value still being dragged: every client hears it, nothing is stored or pushed.
    const std::string file = dayFile(*locked->startTime());
    // The deletion has to be in the file before its contents are taken for comparison; a late save
    // would otherwise look like the work of the attribute change.
    ASSERT_TRUE(zuv::test::runMainUntil([&] {
        const std::optional<std::string> stored = zuv::readFileBytes(file);
        return stored && stored->find(free->uid()) == std::string::npos;
    })) << "the deletion is saved";
    zuv::test::runMainFor(0.5);
    // All documents are counted here, not only the "replace" ones, so that a push of any kind
    // would be noticed.
    const size_t windows = engine.documents.size();
    const std::optional<std::string> before = zuv::readFileBytes(file);
    other->messages.clear();
    client->send("<requestAttribute continuous=\"T\">" +
                 ZUVProjectAttribute::stringAttribute("Dragged", 0)->encodeToXMLWithKey("zuvName", 0)->XMLString() +
                 "<node>" + locked->uid() + "</node></requestAttribute>");
    ASSERT_TRUE(other->waitForCount(1));
    reply = zuv::parseXML(other->messages[0]);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->name(), "retRequestAttribute");
    EXPECT_EQ(*reply->attribute("success"), "T");
    zuv::test::runMainFor(0.5);
    EXPECT_EQ(engine.documents.size(), windows);
    // The bytes must be equal, so even a rewrite with the new name alone would show.
    EXPECT_EQ(zuv::readFileBytes(file), before);
}

TEST_F(ChannelScheduleTest, LiftingTheSameBlockIsAnnouncedOnce) {
    TestEngine engine;
    auto channel = open(engine.port());
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return countPlaylists(engine, "replace") > 0; }, 20));
    auto client = login(*channel);
    auto other = login(*channel);
    auto live = playlist(2, 10);
    client->send(insert(*live));
    ASSERT_TRUE(other->waitForCount(1));
    // One minute into the playlist: if it starts at 14:09, the block is at 14:10, and deleting the
    // playlist takes away the clip on which the block rests.
    TC block = *live->startTime();
    block.addFrames(60 * TC::framesPerSecond());
    onChannelThread(*channel, [&] { channel->project()->setBlockTimecode(block.copy()); });

    client->send("<requestDelete><id>" + live->uid() + "</id></requestDelete>");
    ASSERT_TRUE(other->waitFor("unblockedTime"));
    ASSERT_TRUE(client->waitFor("unblockedTime"));
    ASSERT_TRUE(engine.waitFor("unblockedTime"));
    // The waits above are content with one announcement. The extra half second gives a second one
    // time to arrive, and poll() then collects it for the exact count.
    zuv::test::runMainFor(0.5);
    other->poll();
    EXPECT_EQ(std::count(other->messages.begin(), other->messages.end(), "unblockedTime"), 1);
    EXPECT_EQ(engine.count("unblockedTime"), 1u);
    bool cleared = false;
    // A null timecode means that no block is set.
    onChannelThread(*channel, [&] { cleared = channel->project()->blockTimecode() == nullptr; });
    EXPECT_TRUE(cleared);
}

TEST_F(ChannelScheduleTest, ASplitClipIsOnDiskAtOnce) {
    TestEngine engine;
    auto channel = open(engine.port());
    auto client = login(*channel);
    auto list = playlist(30, 1);
    const ZUVProjectNode::Ptr clip = list->trackWithIdentifier("v0")->firstChildNode();
    // The clip uses the first 1500 frames of its media, one minute, so the split asked for at 20
    // seconds falls inside it.
    clip->setAttribute(ZUVProjectAttribute::timecodeAttribute(TC::timecodeWithFrames(0), 0), zuvNodeInPointKey);
    clip->setAttribute(ZUVProjectAttribute::timecodeAttribute(TC::timecodeWithFrames(60 * 25), 0), zuvNodeOutPointKey);
    client->send(insert(*list));
    ASSERT_TRUE(client->waitForCount(1));
    const std::string file = dayFile(*list->startTime());
    // The file exists before the split, so only its contents can show that the split was stored.
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return std::filesystem::exists(file); }));

    client->messages.clear();
    client->send("<requestSplitNode splitId=\"" + clip->uid() + "\" splitAt=\"00:00:20:00\"/>");
    ASSERT_TRUE(client->waitForCount(1));
    zuv::XMLNodePtr reply = zuv::parseXML(client->messages[0]);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->name(), "retRequestSplitNode") << client->messages[0];
    ASSERT_EQ(reply->children().size(), 2u);
    // The second child is the new part. Its id cannot have been in the file before, which makes it
    // a reliable sign of the later save.
    const std::string secondId = *reply->children()[1]->attribute("id");
    // An edit is stored before it is answered.
    EXPECT_NE(zuv::readFileBytes(file).value_or("").find(secondId), std::string::npos)
        << "the second part is saved without a further request";
}

TEST_F(ChannelScheduleTest, RequestsBeforeTheFirstHeartbeatReachTheFirstWindow) {
    auto channel = open(5509); // nothing listens there: the channel has no time
    auto client = login(*channel);
    auto list = playlist(3, 3);
    client->send(insert(*list));
    ASSERT_TRUE(client->waitForCount(1));
    EXPECT_EQ(countReplies(client->messages, "retRequestInsert"), 1u);
    EXPECT_TRUE(zuv::test::runMainUntil([&] { return std::filesystem::exists(dayFile(*list->startTime())); }));
    // The insert was answered and stored although the channel has no time, so neither of them
    // depends on an engine.
    EXPECT_FALSE(channel->currentTime());

    // The engine comes up: its first heartbeat sends a window holding the playlist.
    channel->handleTimecode(TC::now(), std::nullopt, false);
    std::unique_ptr<ZUVProjectQuery> query;
    // The query asks for the 20 minutes after the time just set. The playlist starts at most 3
    // minutes after the current minute and so falls within it.
    onChannelThread(*channel, [&] {
        query = channel->scheduleQueryFrom(*channel->currentTime(),
                                           *TC::timecodeAdding(TC::withHours(0, 20, 0, 0), *channel->currentTime()), "replace");
    });
    ASSERT_TRUE(query && query->results());
    EXPECT_NE(query->results()->XMLString().find(list->trackWithIdentifier("v0")->firstChildNode()->uid()), std::string::npos);
    EXPECT_TRUE(channel->latestScheduledTime()) << "the first window went out";
}

TEST_F(ChannelScheduleTest, ASplitPlaylistIsOnDiskAtOnce) {
    TestEngine engine;
    auto channel = open(engine.port());
    auto client = login(*channel);
    auto list = playlist(30, 2);
    const auto video = list->trackWithIdentifier("v0");
    const ZUVProjectNode::Ptr first = video->firstChildNode();
    const TC minute = TC::withFrames(60 * TC::framesPerSecond());
    // The clip first filled both minutes; it is cut to one to make room for the second clip, which
    // starts at the playlist's start plus one minute.
    first->duration()->takeValues(minute);
    auto second = ZUVProjectPlay::create();
    second->startTime()->takeValues(*TC::timecodeAdding(minute, *list->startTime()));
    second->duration()->takeValues(minute);
    video->insertChildNode(second, nullptr, false);
    client->send(insert(*list));
    ASSERT_TRUE(client->waitForCount(1));

    // Not before the first clip: nothing happens.
    client->messages.clear();
    client->send("<requestSplitPlaylist splitId=\"" + list->uid() + "\" splitAt=\"" + first->uid() + "\"/>");
    EXPECT_TRUE(client->quietAfter(0.5).empty());

    client->send("<requestSplitPlaylist splitId=\"" + list->uid() + "\" splitAt=\"" + second->uid() + "\"/>");
    ASSERT_TRUE(client->waitForCount(1));
    zuv::XMLNodePtr reply = zuv::parseXML(client->messages[0]);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->name(), "retRequestSplitPlaylist") << client->messages[0];
    ASSERT_EQ(reply->children().size(), 2u);
    const std::string newId = *reply->children()[1]->attribute("id");
    EXPECT_NE(newId, list->uid());
    const std::string file = dayFile(*list->startTime());
    EXPECT_TRUE(waitForFileToHold(file, newId)) << "the new playlist is saved without a further request";
    // For a playlist from 14:37 to 14:39, the kept half ends at 14:38, exactly where the new one
    // begins, and each holds one clip.
    bool split = false;
    onChannelThread(*channel, [&] {
        const auto kept = std::dynamic_pointer_cast<ZUVProjectContainer>(channel->project()->findNodeWithId(list->uid()));
        const auto made = std::dynamic_pointer_cast<ZUVProjectContainer>(channel->project()->findNodeWithId(newId));
        split = kept && made && kept->trackWithIdentifier("v0")->childNodeCount() == 1 &&
                made->trackWithIdentifier("v0")->childNodeCount() == 1 && kept->endTime()->ticks() == made->startTime()->ticks() &&
                made->name().value_or("").ends_with(" (Split)");
    });
    EXPECT_TRUE(split);
}

TEST_F(ChannelScheduleTest, MergingAPlaylistAddsItsClipsAfterTheLastVideoClip) {
    TestEngine engine;
    auto channel = open(engine.port());
    auto client = login(*channel);
    auto target = playlist(40, 3);
    const TC minute = TC::withFrames(60 * TC::framesPerSecond());
    // The playlist stays 3 minutes long while its clip shrinks to one, which leaves room for the
    // merged clip behind it.
    target->trackWithIdentifier("v0")->firstChildNode()->duration()->takeValues(minute);
    client->send(insert(*target));
    ASSERT_TRUE(client->waitForCount(1));

    auto other = playlist(50, 1);
    client->messages.clear();
    // A bare clip is sent along with the playlist. It is to be ignored, so the reply has one child
    // and the track ends with 2 clips, not 3.
    client->send("<requestMergePlaylist mergeId=\"" + target->uid() + "\">" + other->encodeToXML()->XMLString() +
                 other->trackWithIdentifier("v0")->firstChildNode()->encodeToXML()->XMLString() + "</requestMergePlaylist>");
    ASSERT_TRUE(client->waitForCount(1));
    zuv::XMLNodePtr reply = zuv::parseXML(client->messages[0]);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->name(), "retRequestMergePlaylist");
    EXPECT_EQ(reply->children().size(), 1u) << "only playlists are merged";
    size_t clips = 0;
    onChannelThread(*channel, [&] {
        const auto kept = std::dynamic_pointer_cast<ZUVProjectContainer>(channel->project()->findNodeWithId(target->uid()));
        clips = kept ? kept->trackWithIdentifier("v0")->childNodeCount() : 0;
    });
    EXPECT_EQ(clips, 2u);
    // The merged playlist is on disk without a further request.
    const std::string file = dayFile(*target->startTime());
    // The file is parsed back into nodes, which also shows that what was written can be read again
    // as a day with the full playlist.
    EXPECT_TRUE(zuv::test::runMainUntil([&] {
        const std::optional<std::string> stored = zuv::readFileBytes(file);
        const zuv::XMLNodePtr root = stored ? zuv::parseXML(*stored) : nullptr;
        const ZUVProjectNode::Ptr day = root ? ZUVProjectNode::nodeFromXML(*root) : nullptr;
        const auto kept = day ? std::dynamic_pointer_cast<ZUVProjectContainer>(day->findNodeWithId(target->uid())) : nullptr;
        return kept && kept->trackWithIdentifier("v0")->childNodeCount() == 2;
    }));
}

TEST_F(ChannelScheduleTest, AReplayPlaysBackAClientsStringAndAnImportedPlaylist) {
    // No engine: the history holds only what the client and the import brought.
    const auto noEngine = uint16_t(servertest::freeLoopbackPort());
    auto channel = open(noEngine);
    channel->enableHistory();
    ASSERT_TRUE(channel->isRecordingHistory());
    const std::string history = *channel->historyPath();
    auto client = login(*channel);
    auto inserted = playlist(2, 3);
    // The text is kept because the history has to hold the client's request character for
    // character.
    const std::string request = insert(*inserted);
    client->send(request);
    ASSERT_TRUE(client->waitForCount(1));

    auto day = ZUVProjectDay::dayForDate(TC::withString("5.3.2030 00:00:00:00"));
    auto imported = ZUVProjectContainer::create();
    imported->startTime()->takeValues(TC::withString("5.3.2030 10:00:00:00"));
    imported->duration()->takeValues(TC::withString("00:10:00:00"));
    day->insertChildNode(imported, nullptr, false);
    const std::string file = folder.file("import.xml");
    ASSERT_TRUE(zuv::test::writeFile(file, day->encodeToXML()->XMLString()));
    channel->loadPlaylist(file);
    // Takes the channel as a parameter, because the test asks first the recorded channel and then
    // the replaying one.
    auto holds = [](ZUVAutomatorChannel &on, const std::string &uid) {
        bool found = false;
        onChannelThread(on, [&] { found = on.project()->findNodeWithId(uid) != nullptr; });
        return found;
    };
    // An import places its day's playlists under new ids: the playlist is found by its day.
    auto holdsImport = [](ZUVAutomatorChannel &on) {
        // Counts instead of stopping at the first match, so an import that was placed twice fails
        // as well.
        size_t playlists = 0;
        onChannelThread(on, [&] {
            if (const auto placed = on.project()->dayNodeForDate(TC::withString("5.3.2030 00:00:00:00")))
                for (const auto &child : placed->childNodes())
                    if (child->startTime() && child->startTime()->ticks() == TC::withString("5.3.2030 10:00:00:00").ticks())
                        ++playlists;
        });
        return playlists == 1;
    };
    // loadPlaylist() may return before the playlist is placed, so the main loop is served until it
    // is there.
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return holdsImport(*channel); }));
    ASSERT_TRUE(holds(*channel, inserted->uid()));
    client.reset();
    channel->cleanUp(); // writes the items

    const std::optional<zuv::Value> items = zuv::readPropertyListFile(history + "/0.plist");
    ASSERT_TRUE(items && items->isArray());
    std::vector<std::string> recorded;
    // Joins type and tag into one word pair per item and so checks the order too. A client's item
    // is tagged with the uid from the config, U-anna, not with the login name.
    for (const zuv::Value &item : *items->array())
        recorded.push_back(item.find("type")->toString("") + " " + item.find("tag")->toString(""));
    EXPECT_EQ(recorded, (std::vector<std::string>{"user U-anna", "playlist import"}));
    EXPECT_EQ((*items->array())[0].find("item")->toString(""), request);

    // The channel as it was when the recording began, and the items fed back in.
    channel = open(noEngine, false);
    // The index is the number after the last underscore of the history path; a path ending in _3
    // gives 3. Replay is switched on before start(), which is why the channel was opened without
    // starting.
    channel->enableHistoryReplayWithIndex(std::stoi(history.substr(history.rfind('_') + 1)));
    ASSERT_TRUE(channel->start());
    // Both must be absent before the replay, or finding them afterwards would prove nothing.
    EXPECT_FALSE(holds(*channel, inserted->uid()));
    EXPECT_FALSE(holdsImport(*channel));
    // Two items were recorded, the insert and the import, and both are played back.
    EXPECT_EQ(channel->replayHistoryItems(10), 2u);
    EXPECT_TRUE(holds(*channel, inserted->uid())) << "the client's insert was played back";
    EXPECT_TRUE(holdsImport(*channel)) << "the imported playlist was played back";
    channel->cleanUp();
}

// A full disk: an edit that cannot be stored is answered as failed (the
// attribute change in its own answer, the others with a warning after
// theirs), the clients' warnings say so until a save succeeds, and nothing
// is lost: the heartbeat writes the kept changes once there is room.
TEST_F(ChannelScheduleTest, AnEditThatCannotBeStoredIsAnsweredAsFailedAndSavedWhenThereIsRoom) {
    TestEngine engine;
    auto channel = open(engine.port());
    auto client = login(*channel);
    auto stored = playlist(30, 1);
    client->send(insert(*stored));
    ASSERT_TRUE(client->waitForCount(1));
    const std::string file = dayFile(*stored->startTime());
    ASSERT_TRUE(std::filesystem::exists(file));
    // This renames the playlist called stored, not the one called kept, even when the new name is
    // "Kept".
    const auto rename = [&](const std::string &name) {
        return "<requestAttribute>" +
               ZUVProjectAttribute::stringAttribute(name, 0)->encodeToXMLWithKey("zuvName", 0)->XMLString() + "<node>" +
               stored->uid() + "</node></requestAttribute>";
    };
    // The range is empty, so the schedule itself gives no warnings and whatever comes back is
    // about saving.
    const auto warnings = [&] { return client->ask("<requestWarnings from=\"03:00:00:00\" to=\"03:00:00:00\"/>").value_or(""); };
    // The path in the message is matched loosely, as the folder differs from run to run.
    const std::regex notSaved("<warning>Schedule not saved: cannot write [^<]*: File too large</warning>");

    zuv::test::FullDisk disk(256);
    // If the limit were not in force, the saves would succeed and the checks below would fail for
    // the wrong reason.
    ASSERT_TRUE(disk.active());
    auto kept = playlist(40, 1);
    client->messages.clear();
    client->send(insert(*kept));
    // An insert's answer has no field for failure, so it looks normal and the warning that follows
    // carries the news.
    ASSERT_TRUE(client->waitForCount(2));
    EXPECT_EQ(zuv::parseXML(client->messages[0])->name(), "retRequestInsert") << client->messages[0];
    EXPECT_TRUE(std::regex_search(client->messages[1], notSaved)) << client->messages[1];
    client->messages.clear();
    client->send(rename("Kept"));
    // An attribute change can say success="F" in its own answer, and the warning still follows.
    ASSERT_TRUE(client->waitForCount(2));
    EXPECT_NE(client->messages[0].find("success=\"F\""), std::string::npos) << client->messages[0];
    EXPECT_TRUE(std::regex_search(client->messages[1], notSaved)) << client->messages[1];
    EXPECT_TRUE(std::regex_search(warnings(), notSaved)) << "the channel's status says so until a save succeeds";
    // The file from before the failure is still there; the new playlist lives only in memory for
    // now.
    EXPECT_EQ(zuv::readFileBytes(file).value_or("").find(kept->uid()), std::string::npos);

    // Room again: the heartbeat's retry writes both edits without a further request.
    disk.release();
    // The heartbeat is sent by hand, because it is what triggers the retry and the test need not
    // wait for the next one.
    channel->sendHeartbeat(ZUVNetworkServer::timecodeStringForTimecode(*TC::now(), std::nullopt));
    EXPECT_TRUE(waitForFileToHold(file, kept->uid()));
    // The brackets tie the match to a whole element text, here the new name of the first playlist.
    EXPECT_TRUE(waitForFileToHold(file, ">Kept<"));
    EXPECT_FALSE(std::regex_search(warnings(), notSaved));
    client->messages.clear();
    client->send(rename("Stored"));
    ASSERT_TRUE(client->waitForCount(1));
    EXPECT_NE(client->messages[0].find("success=\"T\""), std::string::npos) << client->messages[0];
    EXPECT_TRUE(client->quietAfter(0.5).empty()) << "a stored edit brings no warning";
}

// A channel runs for weeks: once its time passes midnight, the days before
// yesterday leave memory and are freed (nothing else holds their nodes); an
// edit not yet saved reaches the day's file first, and a lookup by time reads
// the day again from there. Yesterday stays for reports of what ran past midnight.
TEST_F(ChannelScheduleTest, DaysBeforeYesterdayLeaveMemoryWhenTheClockPassesMidnight) {
    auto channel = open(5509); // nothing listens there: the test gives the channel its time
    auto client = login(*channel);
    const TC first = TC::withString("1.6.2030 10:00:00:00");
    // The playlist has its own date in 2030, so the midnight of this test does not depend on the
    // real clock.
    auto list = servertest::playlistWithClip(first, TC::withFrames(60 * TC::framesPerSecond()));
    client->send(insert(*list));
    ASSERT_TRUE(client->waitForCount(1));
    const std::string clipId = list->trackWithIdentifier("v0")->firstChildNode()->uid();
    // Gives a time 5 seconds after midnight: 1 yields 2 June 00:00:05 and 2 yields 3 June
    // 00:00:05.
    auto dayAfterFirst = [&](uint32_t days) {
        TC time = TC::withString("1.6.2030 00:00:05:00");
        time.addDays(days);
        return time;
    };
    // Weak pointers observe the nodes without keeping them alive. A shared pointer held here would
    // keep the day from being freed, and the checks below could not pass.
    std::weak_ptr<ZUVProjectNode> day, clip;
    onChannelThread(*channel, [&] {
        day = channel->project()->dayNodeForDate(first);
        channel->project()->dayNodeForDate(dayAfterFirst(1), true);
        const ZUVProjectNode::Ptr node = channel->project()->findNodeWithId(clipId);
        clip = node;
        // If the clip is missing, the weak pointer stays empty and the assertion after this block
        // stops the test.
        if (!node) return;
        node->setName("Renamed before midnight");
        // The name was changed directly on the node, not through a request, so marking it dirty is
        // what makes the later save include it. Nothing is written yet.
        node->setDirty();
    });
    ASSERT_FALSE(clip.expired());
    // Reads the names of the loaded days in their stored order, without looking up any day, since
    // a lookup by time would load it again.
    auto daysInMemory = [&] {
        std::vector<std::string> days;
        onChannelThread(*channel, [&] {
            for (const ZUVProjectNode::Ptr &node : channel->project()->childNodes())
                days.push_back(ZUVProjectServer::nameForDate(*node->startTime()));
        });
        return days;
    };

    // The first day becomes yesterday: it stays, with today's day of the test run gone.
    channel->handleTimecode(dayAfterFirst(1).copy(), std::nullopt, false);
    // The clock stands on 2 June, so 1 June is yesterday and is kept.
    EXPECT_EQ(daysInMemory(), (std::vector<std::string>{"1-6-2030", "2-6-2030"}));
    EXPECT_FALSE(day.expired());

    // A day later it leaves memory, and its nodes are freed.
    channel->handleTimecode(dayAfterFirst(2).copy(), std::nullopt, false);
    // On 3 June, 2 June is yesterday. The list also shows that the clock alone does not create a
    // day for 3 June.
    EXPECT_EQ(daysInMemory(), (std::vector<std::string>{"2-6-2030"}));
    EXPECT_TRUE(day.expired());
    // The clip is checked as well as its day: a reference left to a single node would keep that
    // node in memory.
    EXPECT_TRUE(clip.expired());

    // Nothing is lost: the file holds the unsaved edit, and a lookup by time reads the day again.
    EXPECT_NE(zuv::readFileBytes(dayFile(first)).value_or("").find("Renamed before midnight"), std::string::npos);
    std::optional<std::string> name;
    // The lookup by time comes first because it brings the day back from its file; the search by
    // id then finds the clip in it.
    onChannelThread(*channel, [&] {
        const ZUVProjectNode::Ptr again = channel->project()->dayNodeForDate(first);
        const ZUVProjectNode::Ptr node = again ? channel->project()->findNodeWithId(clipId) : nullptr;
        if (node) name = node->name();
    });
    EXPECT_EQ(name, "Renamed before midnight");
}
