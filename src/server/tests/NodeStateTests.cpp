// The engines' node state reports on the stored schedule: the play state
// attributes and their replies to every client, the block time, skipped
// graphics, and the live folder's entries.
#include "server/tests/support/ChannelPeers.h"
#include "server/ZUVAutomatorChannel.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectRTNode.h"
#include "model/ZUVProjectTrack.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using servertest::RawClient;
using TC = ZUVProjectTimecode;

namespace {

// Each test gets a store with one day holding a ten-minute list. Its tracks "v0" and "g0" carry
// one item each, both starting at 10:00:00:00. Reports go straight into the store through
// report(), while a raw client on a loopback channel shows what every client is told.
class NodeStateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The frame rate comes first, because the timecodes below are built and counted with it.
        TC::fps25();
        std::filesystem::create_directories(folder.file("Schedule"));
        store = ZUVProjectServer::initWithPath(folder.file("Schedule"));
        const ZUVProjectNode::Ptr day = store->dayNodeForDate(TC::withString("5.3.2026 10:00:00:00"), true);
        auto list = ZUVProjectContainer::create();
        list->startTime()->takeValues(TC::withString("5.3.2026 10:00:00:00"));
        list->duration()->takeValues(TC::withString("00:10:00:00"));
        list->addTracksWithIdentifiers({"v0", "g0"});
        day->insertChildNode(list, nullptr, false);
        // The tracks have to exist by now, since they are looked up by the identifiers added
        // above.
        clip = addPlay(list->trackWithIdentifier("v0"), "00:05:00:00");
        graphic = addPlay(list->trackWithIdentifier("g0"), "00:01:00:00");
        ASSERT_TRUE(peers.started());
        client = std::make_unique<RawClient>(peers.port(), "borvel");
        // Writes reach the client once the server has taken its handshake.
        ASSERT_TRUE(zuv::test::runMainUntil([&] {
            // Written again on each turn until one arrives, so further copies may still be on
            // their way when a test begins. They do no harm, because report() passes over whatever
            // is not XML.
            peers.server->writeString("hello");
            return client->waitFor("hello", 0.05);
        }));
    }
    // Inserts an item that starts with the list and returns the node insertChildNode() hands back,
    // which is the one the tests compare and change.
    static ZUVProjectNode::Ptr addPlay(const ZUVProjectNode::Ptr &parent, const char *duration) {
        auto play = ZUVProjectPlay::create();
        play->startTime()->takeValues(TC::withString("5.3.2026 10:00:00:00"));
        play->duration()->takeValues(TC::withString(duration));
        return parent->insertChildNode(play, nullptr, false);
    }
    // A live folder whose contents hold one item, scheduled once on "v0".
    void makeLiveFolder() {
        auto live = ZUVProjectRTContainer::realTimeContainerWithContents();
        liveItem = ZUVProjectPlay::create();
        liveItem->duration()->takeValues(TC::withString("00:00:30:00"));
        // The item goes into the first child of the contents, while the schedule gets an entry
        // that merely refers to it. Item and entry have separate ids, and the tests depend on
        // telling them apart.
        live->contentsContainer()->childNode(0)->insertChildNode(liveItem);
        entry = ZUVProjectRTNode::realTimeNodeReferencing(*liveItem, "v0");
        live->scheduleContainer()->insertChildNode(entry);
        store->setRealTimeContainer(live);
        // Cleared last, after the setup's own changes, so that a dirty folder later on can be put
        // down to a report.
        live->setDirty(false);
    }
    // Hands the report to the store as the channel does; the root names of the
    // replies every client got.
    std::vector<std::string> report(const std::string &text) {
        // The request is kept in a member, so that a test can look at its saving and needsUpdate
        // after the call.
        last = ZUVAutomatorRequest::requestWithNetService(peers.server, nullptr, ZUVAutomatorChannel::scriptUser(), text);
        last->deferSaving = true;
        store->handleRequest(*last);
        if (last->answer) last->answer(true); // the channel's answering after its save
        client->messages.clear();
        // "end" is written after the replies on the same connection. Once it arrives, everything
        // sent before it has arrived too, so an empty result really means that no reply was sent.
        peers.server->writeString("end");
        EXPECT_TRUE(client->waitFor("end")) << ::testing::PrintToString(client->messages);
        replies.clear();
        std::vector<std::string> names;
        for (const std::string &message : client->messages)
            if (zuv::XMLNodePtr root = zuv::parseXML(message)) {
                // Plain texts such as "end" do not parse and are skipped. Names and parsed replies
                // are stored side by side, so index n of one matches index n of the other.
                names.push_back(root->name());
                replies.push_back(root);
            }
        return names;
    }
    // Builds a report about a node. The attributes follow the id directly, so they must begin with
    // a space, and nothing is escaped.
    static std::string message(const std::string &name, const ZUVProjectNode &node, const std::string &attributes = "",
                               const std::string &children = "") {
        return "<" + name + " id=\"" + node.uid() + "\"" + attributes + ">" + children + "</" + name + ">";
    }
    static std::string child(const char *name, const std::string &text) {
        return std::string("<") + name + ">" + text + "</" + name + ">";
    }
    // No value means that the attribute is missing. That has to be kept apart from 0, which is the
    // status after a pre-roll. The other values seen here are 2 for playing, 3 for paused and 4
    // for finished.
    static std::optional<int32_t> playStatus(const ZUVProjectNode &node) {
        const ZUVProjectAttribute::Ptr status = node.attributeForKey(zuvNodePlayStatusKey);
        return status ? std::optional(status->integerValue()) : std::nullopt;
    }

    zuv::test::TempFolder folder;
    // Declared before the client, so the client's connection is gone before the server is
    // destroyed.
    zuv::test::LoopbackChannelServer peers{"clients"};
    std::unique_ptr<RawClient> client;
    ZUVProjectServer::Ptr store;
    ZUVProjectNode::Ptr clip, graphic, liveItem;
    ZUVProjectRTNode::Ptr entry;
    ZUVAutomatorRequest::Ptr last;
    std::vector<zuv::XMLNodePtr> replies;
};

} // namespace

TEST_F(NodeStateTest, PlayingAtTheScheduledStartChangesOnlyThePlayStatus) {
    // The reported time equals the stored start, so a single reply with the play status goes out.
    // A changed start would add a second one, as in the next test.
    EXPECT_EQ(report(message("playingNode", *clip, " trackID=\"v0\"", child("timecode", "5.3.2026 10:00:00:00"))),
              std::vector<std::string>{"retRequestAttribute"});
    EXPECT_EQ(playStatus(*clip), 2);
    EXPECT_EQ(last->saving, ZUVAutomatorRequest::SaveAllDays);
    // The clip has a fixed length, so nothing blocks the schedule after it.
    EXPECT_FALSE(store->blockTimecode());
}

TEST_F(NodeStateTest, PlayingLateRecordsTheRealStartAndAnInfiniteItemBlocksAtItsEnd) {
    // Set on the node directly, before the report, so it adds no reply to those counted below.
    clip->setAttribute(ZUVProjectAttribute::boolAttribute(true, 0), zuvNodeInfiniteLengthKey);
    EXPECT_EQ(report(message("playingNode", *clip, "", child("timecode", "5.3.2026 10:00:02:00"))),
              (std::vector<std::string>{"retRequestAttribute", "retRequestAttribute"}));
    EXPECT_EQ(clip->startTime()->debugDescription(), TC::withString("5.3.2026 10:00:02:00").debugDescription());
    ASSERT_TRUE(store->blockTimecode());
    // The block time follows the real start, not the planned one: 10:00:02:00 plus the five
    // minutes of the clip gives 10:05:02:00.
    EXPECT_EQ(store->blockTimecode()->debugDescription(), TC::withString("5.3.2026 10:05:02:00").debugDescription());
    EXPECT_FALSE(last->needsUpdate) << "only a live folder's items are pushed again";
}

TEST_F(NodeStateTest, PauseResumeAndPreRoll) {
    report(message("pausedNode", *clip, "", child("timecode", "5.3.2026 10:01:00:00")));
    EXPECT_EQ(playStatus(*clip), 3);
    ASSERT_TRUE(clip->attributeForKey(zuvNodePausedKey));
    // Three replies: the paused mark is removed, the start moves to the time of the resume, and
    // the status returns to playing.
    EXPECT_EQ(report(message("resumeNode", *clip, "", child("start", "5.3.2026 10:01:10:00"))),
              (std::vector<std::string>{"retRequestRemoveAttribute", "retRequestAttribute", "retRequestAttribute"}));
    EXPECT_FALSE(clip->attributeForKey(zuvNodePausedKey));
    EXPECT_EQ(clip->startTime()->debugDescription(), TC::withString("5.3.2026 10:01:10:00").debugDescription());
    EXPECT_EQ(playStatus(*clip), 2);
    report(message("preRollNode", *graphic));
    // The graphic had no status before, so the 0 is a value written by the pre-roll.
    EXPECT_EQ(playStatus(*graphic), 0);
}

// A start without a date never replaces the dated start of the same time of day.
TEST_F(NodeStateTest, AnUndatedStartKeepsTheDatedStartOfTheSameTimeOfDay) {
    const TC dated = TC::withString("5.3.2026 10:00:00:00");
    // The time of day as a bare frame count: ten hours at 25 frames a second are 900000 frames.
    // Read as a start it carries no date.
    const std::string sameTime = std::to_string(dated.framesSinceMidnight());
    EXPECT_EQ(report(message("playingNode", *clip, " trackID=\"v0\"", child("timecode", sameTime))),
              std::vector<std::string>{"retRequestAttribute"});
    // The XML forms are compared so that a lost date would show, even though the time of day is
    // the same.
    EXPECT_EQ(clip->startTime()->XMLRepresentation(), dated.XMLRepresentation());
    EXPECT_EQ(report(message("playingNode", *clip, " trackID=\"v0\"", child("timecode", "10:00:00:00"))),
              std::vector<std::string>{"retRequestAttribute"});
    EXPECT_EQ(clip->startTime()->XMLRepresentation(), dated.XMLRepresentation());

    // The clip was never paused, yet the removal is still sent. No reply for the start follows,
    // because the time of day has not changed.
    EXPECT_EQ(report(message("resumeNode", *clip, "", child("start", "10:00:00:00"))),
              (std::vector<std::string>{"retRequestRemoveAttribute", "retRequestAttribute"}));
    EXPECT_EQ(clip->startTime()->XMLRepresentation(), dated.XMLRepresentation());
    EXPECT_EQ(playStatus(*clip), 2);

    // The dated form of a later start is stored as it came.
    const TC late = TC::withString("5.3.2026 10:00:02:00");
    EXPECT_EQ(report(message("playingNode", *clip, "", child("timecode", late.XMLRepresentation()))),
              (std::vector<std::string>{"retRequestAttribute", "retRequestAttribute"}));
    EXPECT_EQ(clip->startTime()->XMLRepresentation(), late.XMLRepresentation());
}

TEST_F(NodeStateTest, ASkippedGraphicIsDeletedButASkippedClipIsOnlyFinished) {
    // Skipping a clip on "v0" sets its status to finished and leaves the node in the store; the
    // single reply is for that status.
    EXPECT_EQ(report(message("finishedNode", *clip, " skipped=\"T\" trackID=\"v0\"")),
              std::vector<std::string>{"retRequestAttribute"});
    EXPECT_EQ(playStatus(*clip), 4);
    EXPECT_TRUE(store->findNodeWithId(clip->uid()));
    // The clients are told of the new status, but it does not cause a save.
    EXPECT_EQ(last->saving, ZUVAutomatorRequest::SaveNothing);

    const std::string id = graphic->uid();
    // The graphic goes through the same status change first and is then deleted, so the clients
    // get both replies in this order.
    EXPECT_EQ(report(message("finishedNode", *graphic, " skipped=\"T\" trackID=\"g0\"")),
              (std::vector<std::string>{"retRequestAttribute", "retRequestDelete"}));
    EXPECT_FALSE(store->findNodeWithId(id));
}

TEST_F(NodeStateTest, ReportsThatChangeNothingAreNeitherSentNorSaved) {
    const std::string unknown = "<playingNode id=\"nothing-here\"><timecode>5.3.2026 10:00:00:00</timecode></playingNode>";
    // An unknown id, a missing id, a reset of an item that never played, a cue, and a stop frame
    // on an item outside the live folder.
    for (const std::string &text : {unknown, message("resetNode", *clip), message("cuedNode", *clip),
                                    message("stopFrameNode", *clip, "", child("timecode", "5.3.2026 10:00:01:00")),
                                    std::string("<finishedNode/>")}) {
        EXPECT_TRUE(report(text).empty()) << text;
        EXPECT_EQ(last->saving, ZUVAutomatorRequest::SaveNothing) << text;
    }
    // Still no status at all, not even a 0.
    EXPECT_FALSE(playStatus(*clip));
}

TEST_F(NodeStateTest, TheEnginesReportsOfALiveFolderEntryGoToTheItemItReferences) {
    makeLiveFolder();
    liveItem->removeAttributeForKey(zuvNodeStartKey); // off air, a live item has no start
    const std::string started = "5.3.2026 10:00:02:00";
    const std::string paused = "5.3.2026 10:00:05:00";
    // What the item must look like after each report. The steps build on each other: the resume,
    // for example, has to take away the paused mark left by the step before.
    struct Step {
        std::string report;
        std::optional<int32_t> status;
        bool hasStart, hasPaused;
    };
    const Step steps[] = {
        {message("preRollNode", *entry, " trackID=\"v0\""), 0, false, false},
        {message("playingNode", *entry, " trackID=\"v0\"", child("timecode", started)), 2, true, false},
        {message("pausedNode", *entry, " trackID=\"v0\"", child("timecode", paused)), 3, true, true},
        {message("resumeNode", *entry, " trackID=\"v0\"", child("start", started)), 2, true, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.report);
        EXPECT_FALSE(report(step.report).empty());
        for (const zuv::XMLNodePtr &reply : replies)
            if (const std::string *id = reply->attribute("id")) EXPECT_EQ(*id, liveItem->uid());
        EXPECT_EQ(playStatus(*liveItem), step.status);
        EXPECT_EQ(liveItem->startTime() != nullptr, step.hasStart);
        EXPECT_EQ(liveItem->attributeForKey(zuvNodePausedKey) != nullptr, step.hasPaused);
        // The entry is a mere reference and must stay free of play state; otherwise the item and
        // its entry could disagree.
        EXPECT_FALSE(entry->attributeForKey(zuvNodePlayStatusKey));
        EXPECT_FALSE(entry->startTime());
    }
    ASSERT_TRUE(liveItem->startTime());
    EXPECT_EQ(liveItem->startTime()->debugDescription(), TC::withString(started).debugDescription());
    EXPECT_TRUE(store->realTimeContainer()->dirty());

    // Its finish takes the entry out of the schedule, and the clients are told.
    EXPECT_EQ(report(message("finishedNode", *entry, " replay=\"F\" trackID=\"v0\"")).front(), "retRequestDelete");
    ASSERT_EQ(replies.front()->elementsForName("id").size(), 1u);
    EXPECT_EQ(replies.front()->elementsForName("id")[0]->stringValue(), entry->uid());
    EXPECT_TRUE(store->realTimeContainer()->scheduleContainer()->childNodes().empty());
    // The item outlives its entry and is back in its state off air, without start or status.
    EXPECT_FALSE(liveItem->startTime());
    EXPECT_FALSE(playStatus(*liveItem));
}

TEST_F(NodeStateTest, StopFramesOfALiveFolderEntryGoToTheItem) {
    makeLiveFolder();
    report(message("stopFrameNode", *entry, "", child("timecode", "5.3.2026 10:00:01:00")));
    // The flag sits on the entry, while the times are collected on the item it refers to.
    EXPECT_TRUE(entry->onStopframe());
    report(message("stopFrameNode", *entry, "", child("timecode", "5.3.2026 10:00:03:00")));
    report(message("triggerNode", *entry, "", child("timecode", "5.3.2026 10:00:04:00")));
    EXPECT_FALSE(entry->onStopframe());
    const ZUVProjectAttribute::Ptr starts = liveItem->attributeForKey(zuvNodeStopFrameStartTimesKey);
    const ZUVProjectAttribute::Ptr ends = liveItem->attributeForKey(zuvNodeStopFrameEndTimesKey);
    ASSERT_TRUE(starts && ends);
    // The second stop frame came without a trigger in between, so the starts are 10:00:01:00 and
    // 10:00:03:00. The one trigger adds a single end, 10:00:04:00, so the two lists may differ in
    // length.
    EXPECT_EQ(starts->arrayValue()->size(), 2u);
    ASSERT_EQ(ends->arrayValue()->size(), 1u);
    EXPECT_EQ(std::get<TC::Ptr>(ends->arrayValue()->front())->debugDescription(),
              TC::withString("5.3.2026 10:00:04:00").debugDescription());
    EXPECT_TRUE(store->realTimeContainer()->dirty());
}

TEST_F(NodeStateTest, AFinishedLiveItemLeavesTheScheduleUnlessReplayed) {
    makeLiveFolder();
    // Given the playing status by hand, so that its removal by the finish can be seen.
    liveItem->setAttribute(ZUVProjectAttribute::integerAttribute(2, 9), zuvNodePlayStatusKey);
    // One removal for each of the five play state keys. They are sent even for keys the item does
    // not have: nothing here ever set a pause or stop frame times.
    const std::vector<std::string> cleared(5, "retRequestRemoveAttribute");

    // Replayed: the entry stays, the item is ready to play again.
    EXPECT_EQ(report(message("finishedNode", *liveItem, " replay=\"T\"")), cleared);
    EXPECT_EQ(store->realTimeContainer()->scheduleContainer()->childNodes().size(), 1u);
    EXPECT_FALSE(playStatus(*liveItem));
    std::vector<std::string> keys;
    for (const zuv::XMLNodePtr &reply : replies) keys.push_back(*reply->attribute("key"));
    // The order is part of the check, with the play status removed last.
    EXPECT_EQ(keys, (std::vector<std::string>{"zuvStart", "zuvPaused", "zuvStopFrameStartTimes", "zuvStopFrameEndTimes",
                                              "zuvPlayStatus"}));

    std::vector<std::string> deleted{"retRequestDelete"};
    deleted.insert(deleted.end(), cleared.begin(), cleared.end());
    // Without a replay the deletion comes first and the same five removals follow, although the
    // first report has already cleared the item.
    EXPECT_EQ(report(message("finishedNode", *liveItem, " replay=\"F\"")), deleted);
    ASSERT_EQ(replies.front()->elementsForName("id").size(), 1u);
    // The report named the item, yet what is deleted is the entry that refers to it.
    EXPECT_EQ(replies.front()->elementsForName("id")[0]->stringValue(), entry->uid());
    EXPECT_TRUE(store->realTimeContainer()->scheduleContainer()->childNodes().empty());
    // The live folder's items have to be pushed again after this, unlike the change to a stored
    // clip in the late start test.
    EXPECT_TRUE(last->needsUpdate);
    EXPECT_EQ(last->saving, ZUVAutomatorRequest::SaveAllDays);

    // A report naming no node changes nothing.
    EXPECT_TRUE(report("<finishedNode id=\"gone\"/>").empty());
    EXPECT_TRUE(report("<resetNode id=\"gone\"/>").empty());
}
