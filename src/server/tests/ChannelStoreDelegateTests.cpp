// The channel and its stored schedule: days announced to the clients, the
// channel thread asking about infinite tracks while the track list changes,
// and track changes reaching the store.
#include "network/tests/support/NetworkTestSupport.h"
#include "server/ZUVAutomator.h"
#include "network/ZUVNetworkClient.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectDay.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectRTNode.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>

namespace {

using TC = ZUVProjectTimecode;

// Checks how a channel and its schedule store keep in step across threads. Tests write a bundle,
// open a channel on it and, once it is started, reach the store through jobs on the channel
// thread, while the track list is changed from the test's own thread. Effects are read back as
// documents a logged-in client receives, as answers given on the channel thread, or as the store's
// own track list and live entries.
class ChannelStoreDelegateTest : public ::testing::Test {
  protected:
    // The text goes into the config as it stands, so a caller can add other elements, as the first
    // test does with a user. A failed open comes back as a null pointer for the caller to check.
    ZUVAutomatorChannel::Ptr open(const std::string &tracks) {
        TC::fps25();
        std::filesystem::create_directories(bundle + "/Schedule");
        EXPECT_TRUE(zuv::test::writeFile(bundle + "/config.xml", "<channel><format>HD 1080i25</format>" + tracks + "</channel>"));
        return ZUVAutomatorChannel::initWithPath(bundle, &automator, nullptr, nullptr, nullptr);
    }
    // Without a second argument the infiniteGraphic element is left out altogether, which makes a
    // track without an infinite graphic.
    static std::string track(const char *identifier, const char *infinite = nullptr) {
        return std::string("<track><identifier>") + identifier + "</identifier>" +
               (infinite ? std::string("<infiniteGraphic>") + infinite + "</infiniteGraphic>" : std::string()) + "</track>";
    }

    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    // Built from folder, so it must stay declared after it: members are initialised in the order
    // of declaration.
    std::string bundle = folder.file("C.zuvchannel");
    ZUVAutomator automator;
};

struct RecordingClient : ZUVNetworkClientDelegate {
    void networkClientIsReady(const ClientPtr &) override { ready = true; }
    // The schedule documents only (the channel's own notices, such as a format warning, are words).
    void networkClientReceivedString(const ClientPtr &, const std::string &text) override {
        if (text.starts_with("<?xml")) received.push_back(text);
    }
    bool ready = false;
    std::vector<std::string> received;
};

} // namespace

// Covers three ways to ask for a day: 2.3. is read from its file, 3.3. has no file and is made,
// and 4.3. is made with the delegate disabled. The first two are announced in that order, the
// third is not.
TEST_F(ChannelStoreDelegateTest, DaysTheStoreReadsOrMakesGoToEveryClient) {
    auto channel = open(track("v0") + "<user><uid>U1</uid><name>anna</name><rights>1</rights></user>");
    ASSERT_TRUE(channel);
    const auto stored = TC::timecodeWithString("2.3.2026 00:00:00:00");
    const auto made = TC::timecodeWithString("3.3.2026 00:00:00:00");
    auto day = ZUVProjectDay::dayForDate(*stored);
    // The file is written before the channel starts, so the day can later be read from it. Finding
    // this day's uid in the announcement proves it was read and not made anew.
    ASSERT_TRUE(zuv::test::writeFile(*channel->project()->schedulePathForDate(*stored),
                                     zuv::XMLDocumentString(*day->encodeToXML())));
    ASSERT_TRUE(channel->start());
    ZUVNetworkStream::setAppID("borvel");
    RecordingClient recorder;
    auto client = ZUVNetworkClient::clientWithName("channel", "127.0.0.1", channel->netService()->port(), &recorder);
    client->connect();
    // Both ends must be up: the client reports ready, and the service lists its stream, which the
    // login check below looks at.
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return recorder.ready && !channel->netService()->streams().empty(); }));
    // Only logged-in sessions hear the channel.
    client->writeString("user anna");
    ASSERT_TRUE(zuv::test::runMainUntil([&] {
        const auto streams = channel->netService()->streams();
        return !streams.empty() && channel->sessions().isStreamAuthorized(*streams.front());
    }));

    std::string madeUid;
    // The job is waited for, so madeUid is set when the call returns. With false the day is only
    // looked up; with true it is made when missing.
    channel->performOnScheduleThread(ZUVAutomatorChannel::WorkItem::ScheduleRequest, [&] {
        channel->project()->dayNodeForDate(*stored, false);
        madeUid = channel->project()->dayNodeForDate(*made, true)->uid();
        channel->project()->setDisableDelegate(true); // as around a client's own day request
        channel->project()->dayNodeForDate(*TC::timecodeWithString("4.3.2026 00:00:00:00"), true);
        channel->project()->setDisableDelegate(false);
    }, true);
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return recorder.received.size() >= 2; }));
    // The wait above ends at two documents. Running on a little gives a wrongly announced third,
    // the day of 4.3., time to show up before the exact count.
    zuv::test::runMainFor(0.1);
    ASSERT_EQ(recorder.received.size(), 2u) << ::testing::PrintToString(recorder.received);
    std::vector<std::string> uids;
    for (const std::string &text : recorder.received) {
        zuv::XMLNodePtr reply = zuv::parseXML(text);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->name(), "retRequestNode");
        ASSERT_EQ(reply->elementsForName("node").size(), 1u);
        uids.push_back(*reply->elementsForName("node")[0]->attribute("id"));
    }
    EXPECT_EQ(uids, (std::vector<std::string>{day->uid(), madeUid}));
    // The recorder is detached first, so closing the connection makes no more calls to it.
    client->setClientDelegate(nullptr);
    client->disconnect();
    channel->cleanUp();
}

// Sets reading against writing: the channel thread keeps asking about infinite graphics while this
// thread adds, moves and removes tracks and switches the graphic of g1.
TEST_F(ChannelStoreDelegateTest, TheChannelThreadAsksAboutInfiniteTracksWhileTheTrackListChanges) {
    auto channel = open(track("g0", "/logo.qtz") + track("g1") + track("v0"));
    ASSERT_TRUE(channel->start());
    std::atomic<bool> stop{false};
    std::atomic<int> asked{0};
    std::atomic<bool> wrong{false};
    // The job queues itself again until stop is set. It is queued by reference, so ask and the
    // flags it uses must live as long as it can still run.
    std::function<void()> ask = [&] {
        // g0 keeps its infinite graphic and v0 never has one, whatever else changes.
        if (!channel->isTrackInfinite("g0") || channel->isTrackInfinite("v0")) wrong = true;
        // The answer changes from round to round and is not checked; the call is here to read g1
        // while it is being changed.
        channel->isTrackInfinite("g1");
        asked++;
        if (!stop) channel->performOnScheduleThread(ZUVAutomatorChannel::WorkItem::ScheduleSendRequest, ask); // queued, never inline
    };
    channel->performOnScheduleThread(ZUVAutomatorChannel::WorkItem::ScheduleRequest, ask);
    // A round undoes its own changes: g1 gains and loses its graphic, and the added audio track is
    // moved and removed. The list is therefore the same at the start of the next one.
    for (int round = 0; round < 50; round++) {
        channel->trackHasInfiniteGraphic(channel->trackWithIdentifier("g1"), std::string("/clock.qtz"));
        const ZUVAutomatorTrack::Ptr added = channel->addAudioTrack();
        channel->moveTrackUp(added);
        channel->trackHasInfiniteGraphic(channel->trackWithIdentifier("g1"), std::nullopt);
        // The index is looked up after the move, since moving the track can change its place.
        channel->removeTracksAtIndexes({size_t(std::find(channel->tracks().begin(), channel->tracks().end(), added) -
                                               channel->tracks().begin())});
    }
    // The fifty rounds could end before the channel thread asked even once, and the test would
    // then prove nothing.
    EXPECT_TRUE(zuv::test::waitUntil([&] { return asked > 0; }));
    stop = true;
    channel->performOnScheduleThread(ZUVAutomatorChannel::WorkItem::ScheduleRequest, [] {}, true);
    EXPECT_FALSE(wrong);
    EXPECT_TRUE(channel->isTrackInfinite("g0"));
    EXPECT_FALSE(channel->isTrackInfinite("g1"));
    channel->cleanUp();
}

TEST_F(ChannelStoreDelegateTest, TheStoreFollowsTheTrackListAndMovesRemovedTracksOfTheLiveSchedule) {
    auto channel = open(track("g0") + track("v0") + track("a0"));
    const ZUVProjectServer::Ptr &store = channel->project();
    auto live = ZUVProjectRTContainer::realTimeContainerWithContents();
    auto item = ZUVProjectContainer::create();
    live->contentsContainer()->childNode(0)->insertChildNode(item);
    // The entry for g1 is made before the channel has such a track; addGraphicTrack() below
    // creates it, because g0 is taken.
    for (const char *identifier : {"g1", "v0"})
        live->scheduleContainer()->insertChildNode(ZUVProjectRTNode::realTimeNodeReferencing(*item, identifier));
    store->setRealTimeContainer(live);
    store->setAutoHideColourForTrack(zuv::Color::rgb(1, 0, 0, 1), "g0");
    ASSERT_TRUE(channel->start()); // the store is the channel thread's from now on

    // Reads the list on the channel thread, which owns the store now. As the job is waited for, it
    // also runs behind track changes queued earlier.
    auto trackList = [&] {
        std::vector<std::string> identifiers;
        channel->performOnScheduleThread(ZUVAutomatorChannel::WorkItem::ScheduleRequest,
                                         [&] { identifiers = store->trackIdentifiers(); }, true);
        return identifiers;
    };
    EXPECT_EQ(trackList(), (std::vector<std::string>{"g0", "v0", "a0"}));
    // The new g1 goes to the front, giving g1 g0 v0 a0. Moving a0 down does nothing as it is last,
    // and moving it up puts it before v0: g1 g0 a0 v0.
    channel->addGraphicTrack();
    channel->moveTrackDown(channel->trackWithIdentifier("a0")); // the last: stays
    channel->moveTrackUp(channel->trackWithIdentifier("a0"));
    EXPECT_EQ(trackList(), (std::vector<std::string>{"g1", "g0", "a0", "v0"}));
    // Taking the infinite graphic away also drops the colour the store held for g0, which is
    // checked at the end.
    channel->trackHasInfiniteGraphic(channel->trackWithIdentifier("g0"), std::nullopt);
    channel->removeTracksAtIndexes({0});
    EXPECT_EQ(trackList(), (std::vector<std::string>{"g0", "a0", "v0"}));
    std::vector<std::string> entries;
    // Starts as true, so the check below fails if the job never sets it.
    bool colourKept = true;
    channel->performOnScheduleThread(ZUVAutomatorChannel::WorkItem::ScheduleRequest, [&] {
        // The cast needs no check here, since the entries put into this container were made as
        // ZUVProjectRTNode.
        for (const auto &entry : live->scheduleContainer()->childNodes())
            entries.push_back(std::static_pointer_cast<ZUVProjectRTNode>(entry)->trackIdentifier());
        colourKept = store->autoHideColourForTrack("g0").has_value();
    }, true);
    EXPECT_EQ(entries, (std::vector<std::string>{"g0", "v0"})); // the removed track's entry moved to g0
    EXPECT_FALSE(colourKept);
    channel->cleanUp();
}
