// What an engine reports, through a channel: forwarded to the logged-in
// clients, handed to the status relay (the clip on air, the gap, workflow
// events, the script, the stored schedule), the channel's time and the
// failover status line.
#include "server/tests/support/ChannelPeers.h"
#include "server/ZUVAutomatorChannel.h"
#include "network/ZUVNetworkClient.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectTrack.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using servertest::RawClient;
using servertest::TestEngine;
using TC = ZUVProjectTimecode;

namespace {

// Drives a channel with a test engine and raw clients and checks what one engine report turns
// into: text for logged-in sessions, calls to two observers, a changed play status in the stored
// schedule, the clip on air and the gap. The observers installed by open() append to shared lists
// under a mutex, and the tests read those lists after a round trip through the channel thread,
// which lets queued relay work finish first. Some tests send reports over the socket; others hand
// them straight to the channel or its status relay to leave the network out. The stored schedule
// is touched on the channel thread once the channel runs.
class ChannelStatusTest : public ::testing::Test {
  protected:
    // Timecodes in these tests are read from strings and counted in frames, so the rate is set
    // before any is built. It matches the 1080i25 format in the config.
    void SetUp() override { TC::fps25(); }

    // Tracks g0 and v0 (the last), both played by the engine E1.
    ZUVAutomatorChannel::Ptr open(uint16_t enginePort, bool start = true) {
        // Port 0 lets the system pick a free port, so tests ask netService()->port() for the real
        // one. Both tracks name E1 as master, which is the uid of the one configured client, the
        // engine at enginePort.
        const std::string config =
            "<channel><format>HD 1080i25</format><tcpport>0</tcpport>"
            "<track><identifier>g0</identifier><name>FX</name><master>E1</master></track>"
            "<track><identifier>v0</identifier><name>Video</name><master>E1</master></track>"
            "<users><user><name>anna</name><rights>1</rights></user></users>"
            "<clients><client><uid>E1</uid><name>Engine</name><clientType>0</clientType><hostName>127.0.0.1</hostName>"
            "<port>" + std::to_string(enginePort) + "</port></client></clients></channel>";
        const std::string bundle = folder.file("Test.zuvchannel");
        EXPECT_TRUE(zuv::test::writeFile(bundle + "/config.xml", config));
        std::filesystem::create_directories(bundle + "/Schedule");
        auto channel = ZUVAutomatorChannel::initWithPath(bundle, nullptr, nullptr, nullptr, nullptr);
        EXPECT_TRUE(channel);
        // Both observers go in before start(), so events raised while starting are recorded too.
        // They capture the fixture and take its mutex, because the relay can call them on the
        // channel thread while a test reads the lists.
        channel->status().setWorkflowEventObserver(
            [this](const std::string &name, const zuv::Value::Dictionary &arguments) {
                std::lock_guard lock(mutex);
                events.emplace_back(name, arguments);
            });
        channel->status().setEngineStatusHandler(
            [this](const std::string &message, const ZUVProjectNode::Ptr &) {
                std::lock_guard lock(mutex);
                scripted.push_back(message);
            });
        // The script handler is called only while this switch is on;
        // TheRelayFollowsTheMessagesTrack turns it off again and expects no further calls.
        channel->status().setSendEngineStatusToScript(true);
        if (start) {
            EXPECT_TRUE(channel->start());
        }
        return channel;
    }
    // A clip of 5.3.2026 on the stored schedule's track "v0", from 10:00 for a minute.
    static ZUVProjectNode::Ptr storeClip(ZUVAutomatorChannel &channel) {
        ZUVProjectNode::Ptr clip;
        // The day, the playlist and the clip are built in one job on the channel thread, where the
        // store is used. The job is waited for, so clip is filled when this returns. Passing true
        // makes the day if the store has none.
        onChannelThread(channel, [&] {
            const TC start = TC::withString("5.3.2026 10:00:00:00");
            const ZUVProjectNode::Ptr day = channel.project()->dayNodeForDate(start, true);
            auto list = servertest::playlistWithClip(start, TC::withString("00:01:00:00"));
            day->insertChildNode(list, nullptr, false);
            clip = list->trackWithIdentifier("v0")->firstChildNode();
        });
        return clip;
    }
    std::unique_ptr<RawClient> login(const ZUVAutomatorChannel &channel) {
        auto client = std::make_unique<RawClient>(channel.netService()->port(), "borvel");
        client->send("user anna");
        EXPECT_TRUE(client->waitFor("channelConnected"));
        // What came in during login is dropped, so later counts and searches see only messages
        // that followed it.
        client->messages.clear();
        return client;
    }
    // Waits until the playing-status check of the first channel time after "Playing" has gone to
    // the channel thread (the channel time clears its request).
    static bool playingStatusCheckQueued(const ZUVAutomatorChannel &channel) {
        return zuv::test::runMainUntil([&] { return channel.currentTime() && !channel.shouldVerifySchedule(); });
    }
    // Runs work on the channel thread and returns when it is done, because of the final true.
    // Callers can therefore capture locals by reference. An empty job serves as a barrier for work
    // queued before it.
    static void onChannelThread(ZUVAutomatorChannel &channel, const std::function<void()> &work) {
        channel.performOnScheduleThread(ZUVAutomatorChannel::WorkItem::ScheduleRequest, work, true);
    }
    // The "nodeEvent" texts of the "onNodeEvent" events so far, once the relay has run.
    std::vector<std::string> nodeEvents(ZUVAutomatorChannel &channel) {
        // The empty job lets relay work already queued finish before the events are copied. It has
        // to come before the lock: an observer on the channel thread needs the same mutex, so
        // waiting while holding it would deadlock.
        onChannelThread(channel, [] {});
        std::lock_guard lock(mutex);
        std::vector<std::string> texts;
        for (const auto &[name, arguments] : events)
            if (name == "onNodeEvent") texts.push_back(arguments.at("nodeEvent").toString());
        return texts;
    }
    // Takes the mutex itself, and std::mutex is not recursive, so a caller must not hold it.
    // Unlike nodeEvents(), it does not wait for the channel thread and counts what has arrived so
    // far.
    size_t countEvents(const std::string &name) {
        std::lock_guard lock(mutex);
        return size_t(std::count_if(events.begin(), events.end(), [&](const auto &event) { return event.first == name; }));
    }
    // Tests compare this text literally with what clients, events and the script receive, so a
    // change of spelling or attribute order here changes the expected results too. The time is the
    // start of the clip made by storeClip().
    static std::string playing(const std::string &id, const std::string &track, const std::string &name = "Opening") {
        return "<playingNode id=\"" + id + "\" trackID=\"" + track + "\"><name>" + name +
               "</name><timecode>5.3.2026 10:00:00:00</timecode></playingNode>";
    }

    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    // Guards the two lists below, which the observers fill.
    std::mutex mutex;
    std::vector<std::pair<std::string, zuv::Value::Dictionary>> events;
    std::vector<std::string> scripted;
};

// A client that takes binary blocks.
struct BlockClient : ZUVNetworkClientDelegate {
    // Connects at once, so the app ID must be set before one is made. Connecting is left to the
    // constructor body, when the members declared after client exist, since the callbacks write to
    // them.
    explicit BlockClient(uint16_t port) : client(ZUVNetworkClient::clientWithName("watcher", "127.0.0.1", port, this)) {
        client->connect();
    }
    ~BlockClient() override {
        // The delegate is taken away first, so that disconnecting cannot call back into an object
        // being destroyed.
        client->setClientDelegate(nullptr);
        client->disconnect();
    }
    bool wantsBinaryData() const override { return true; }
    void networkClientIsReady(const ClientPtr &) override { ready = true; }
    void networkClientReceivedString(const ClientPtr &, const std::string &text) override { strings.push_back(text); }
    void networkClientReceivedBinaryData(const ClientPtr &, const std::vector<uint8_t> &data,
                                         const std::string &contentType) override {
        blocks.emplace_back(contentType, data);
    }
    bool heard(const std::string &text) const { return std::find(strings.begin(), strings.end(), text) != strings.end(); }
    ZUVNetworkClient::Ptr client;
    bool ready = false;
    std::vector<std::string> strings;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> blocks;
};

// Looks for a document by its root element. Plain word messages such as "channelConnected" do not
// parse, give a null node and are passed over.
bool hasRoot(const std::vector<std::string> &messages, const std::string &root) {
    return std::any_of(messages.begin(), messages.end(), [&](const std::string &message) {
        const zuv::XMLNodePtr parsed = zuv::parseXML(message);
        return parsed && parsed->name() == root;
    });
}

} // namespace

// Follows one clip through a whole report cycle over real connections: the playing report sets the
// clip on air and its stored status, then the finished report clears the clip and opens the gap.
TEST_F(ChannelStatusTest, ReportsReachLoggedInClientsAndTheStoredSchedule) {
    TestEngine engine;
    auto channel = open(engine.port());
    const ZUVAutomatorEngine::Ptr record = channel->engines().at(0);
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return record->status() == ZUVAutomatorEngine::Playing; }, 20));
    // The first playing-status check sets the current clip from the schedule at its time: it runs
    // before the clip is stored, not after the report.
    ASSERT_TRUE(playingStatusCheckQueued(*channel));
    const ZUVProjectNode::Ptr clip = storeClip(*channel);
    auto client = login(*channel);
    RawClient stranger(channel->netService()->port(), "borvel"); // never logs in

    const std::string report = playing(clip->uid(), "v0");
    engine.sendString(report);
    ASSERT_TRUE(client->waitFor(report));
    // The stored clip's changed status reaches the client as a document of its own, apart from the
    // forwarded report, so the wait keeps polling until one with this root has come.
    ASSERT_TRUE(zuv::test::runMainUntil([&] {
        client->poll();
        return hasRoot(client->messages, "retRequestAttribute");
    }));
    // The status is written and read on the channel thread, so the check runs there as well.
    onChannelThread(*channel, [&] {
        const ZUVProjectAttribute::Ptr status = clip->attributeForKey(zuvNodePlayStatusKey);
        EXPECT_TRUE(status && status->integerValue() == 2);
    });
    EXPECT_EQ(channel->status().currentClip(), "Opening");
    EXPECT_EQ(nodeEvents(*channel), std::vector<std::string>{report});
    EXPECT_GT(countEvents("onMasterEngineChanged"), 0u);

    engine.sendString("<finishedNode id=\"" + clip->uid() +
                      "\" trackID=\"v0\" skipped=\"F\"><timecode>5.3.2026 10:01:00:00</timecode></finishedNode>");
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return channel->status().gapStart() != nullptr; }));
    // The gap starts at the time named in the report, 10:01:00:00, which is the clip's 10:00 start
    // plus its minute, not at the time the report arrived. Descriptions are compared because
    // gapStart() is a pointer.
    EXPECT_EQ(channel->status().gapStart()->debugDescription(),
              TC::withString("5.3.2026 10:01:00:00").debugDescription());
    EXPECT_FALSE(channel->status().currentClip());

    // Acknowledgements stay with the channel; the session that never logged in hears nothing.
    EXPECT_GT(engine.count("play"), 0u);
    // That something did not arrive can only be checked after giving it time to arrive, hence the
    // quiet wait before counting.
    client->quietAfter(0.3);
    EXPECT_EQ(std::count(client->messages.begin(), client->messages.end(), "ackPlaylist"), 0);
    EXPECT_TRUE(stranger.quietAfter(0.3).empty());
    EXPECT_TRUE(stranger.messages.empty()) << ::testing::PrintToString(stranger.messages);
    channel->cleanUp();
}

// Reports are handed straight to the channel. The wrapper is opened and its children go on one by
// one: the unknown fooNode is dropped, yet the pre-roll report behind it still gets through, so
// the result is cued, then pre.
TEST_F(ChannelStatusTest, FrameEventsHandOnKnownReportsInOrderAndAcknowledgementsNothing) {
    TestEngine engine;
    auto channel = open(engine.port());
    const ZUVAutomatorEngine::Ptr record = channel->engines().at(0);
    const std::string cued = "<cuedNode id=\"A\" trackID=\"v0\"/>";
    const std::string pre = "<preRollNode id=\"A\" trackID=\"v0\"/>";
    channel->handleEngineString(*record, "<frameEvents>" + cued + "<fooNode id=\"A\" trackID=\"v0\"/>" + pre + "</frameEvents>");
    EXPECT_EQ(nodeEvents(*channel), (std::vector<std::string>{cued, pre}));
    {
        // The lock gets its own scope because nodeEvents() below takes the same mutex.
        std::lock_guard lock(mutex);
        EXPECT_EQ(scripted, std::vector<std::string>{cued}) << "pre-roll reports are not for the script";
    }
    channel->handleEngineString(*record, "ackPlaylist");
    channel->handleEngineString(*record, "<frameEvents><playingNode"); // not XML: nothing handed on
    EXPECT_EQ(nodeEvents(*channel).size(), 2u);
    channel->cleanUp();
}

// Reports on g0, x9 and v0 go straight to the relay. The first two carry the same clip id, so what
// differs between their results comes from the trackID alone.
TEST_F(ChannelStatusTest, TheRelayFollowsTheMessagesTrack) {
    TestEngine engine;
    auto channel = open(engine.port());
    const ZUVAutomatorEngine::Ptr record = channel->engines().at(0);
    const ZUVProjectNode::Ptr clip = storeClip(*channel);
    // Gives the gap a value to lose, so that the check after the g0 report proves the report left
    // it alone.
    channel->status().setGapStart(TC::timecodeWithString("5.3.2026 09:00:00:00"));

    // A graphic track's report: an event and a request, but neither the clip nor the gap change.
    channel->status().sendStatusWithString(playing(clip->uid(), "g0", "Logo"), record, true);
    // Besides counting, this call waits for the relay, so the checks that follow see the finished
    // result of the report.
    ASSERT_EQ(nodeEvents(*channel).size(), 1u);
    EXPECT_FALSE(channel->status().currentClip());
    EXPECT_TRUE(channel->status().gapStart());
    onChannelThread(*channel, [&] { EXPECT_TRUE(clip->attributeForKey(zuvNodePlayStatusKey)); });

    // A track the channel does not have: the stored schedule still hears of it, nobody else.
    onChannelThread(*channel, [&] { clip->removeAttributeForKey(zuvNodePlayStatusKey); });
    // The status was removed just before, so finding it again below proves that this report set
    // it, although x9 adds neither an event nor a script call.
    channel->status().sendStatusWithString(playing(clip->uid(), "x9"), record, true);
    EXPECT_EQ(nodeEvents(*channel).size(), 1u);
    onChannelThread(*channel, [&] { EXPECT_TRUE(clip->attributeForKey(zuvNodePlayStatusKey)); });
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(scripted.size(), 1u);
    }

    // An engine adding to a node's id still names the node; the script is told only while asked.
    channel->status().setSendEngineStatusToScript(false);
    channel->status().sendStatusWithString(playing(clip->uid() + "abcd", "v0"), record, true);
    channel->status().sendStatusWithString(playing("no-such-node", "v0"), record, true);
    // Called for its wait alone; the result is not used. It has to come before the lock, which it
    // takes itself.
    nodeEvents(*channel);
    std::lock_guard lock(mutex);
    // The three are the g0 report, the report with the lengthened id and the one with the unknown
    // id; x9 left none. The lengthened id still finds the clip and brings its XML along, while the
    // unknown id gives an event without nodeXML.
    ASSERT_EQ(events.size(), 3u);
    ASSERT_TRUE(events[1].second.count("nodeXML"));
    EXPECT_NE(events[1].second.at("nodeXML").toString().find(clip->uid()), std::string::npos);
    EXPECT_FALSE(events[2].second.count("nodeXML"));
    EXPECT_EQ(scripted.size(), 1u);
    channel->cleanUp();
}

// The channel is not started, so the test supplies the heartbeats itself. At 10 frames the gap
// stays open and nothing is told; at 11 the event is raised and the gap cleared, so at 30 there is
// no gap left to tell.
TEST_F(ChannelStatusTest, AGapOfElevenFramesIsToldOnce) {
    auto channel = open(5509, false);
    const ZUVAutomatorEngine::Ptr record = channel->engines().at(0);
    const TC start = TC::withString("5.3.2026 10:00:00:00");
    channel->status().setGapStart(start.copy());
    auto heartbeatAfter = [&](uint32_t frames) {
        // Each call begins from a fresh copy of start, so 10, 11 and 30 are distances from the
        // start of the gap and not steps from the previous heartbeat.
        TC time = start;
        time.addFrames(frames);
        channel->automatorEngineHeartbeatAtTimecode(*record, time.copy(), std::nullopt);
    };
    heartbeatAfter(10);
    EXPECT_EQ(countEvents("onGap"), 0u);
    EXPECT_TRUE(channel->status().gapStart());
    EXPECT_EQ(channel->currentTime()->debugDescription(), TC::withString("5.3.2026 10:00:00:10").debugDescription());
    heartbeatAfter(11);
    ASSERT_EQ(countEvents("onGap"), 1u);
    // The event names the start of the gap, 10:00:00:00, and not the heartbeat eleven frames later
    // that raised it.
    EXPECT_EQ(events.back().second.at("timecode").toString(), start.debugDescription());
    EXPECT_FALSE(channel->status().gapStart());
    heartbeatAfter(30);
    EXPECT_EQ(countEvents("onGap"), 1u);
}

// Until a status has been set the request gets no reply at all, not even an empty one. Afterwards
// the reply is the command's "ret" form followed by the text.
TEST_F(ChannelStatusTest, TheFailoverStatusIsAnsweredOnceAWorkflowSetIt) {
    TestEngine engine;
    auto channel = open(engine.port());
    auto client = login(*channel);
    client->send("requestFailoverStatus");
    EXPECT_TRUE(client->quietAfter(0.3).empty());
    channel->status().setFailoverStatus("slave on air");
    EXPECT_EQ(client->ask("requestFailoverStatus"), "retRequestFailoverStatus slave on air");
    EXPECT_EQ(channel->defaultClientType(), 1);
    channel->cleanUp();
}

TEST_F(ChannelStatusTest, AnEngineEndingTheBlockHasTheScheduleSentAgain) {
    TestEngine engine;
    auto channel = open(engine.port());
    const ZUVAutomatorEngine::Ptr record = channel->engines().at(0);
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return record->status() == ZUVAutomatorEngine::Playing; }, 20));
    storeClip(*channel);
    // Sets a block that the malformed messages below could wrongly clear, and that the valid one
    // must clear.
    onChannelThread(*channel, [&] { channel->project()->setBlockTimecode(TC::timecodeWithString("5.3.2026 10:00:30:00")); });
    auto client = login(*channel);
    // Counts the documents the engine received whose root has action="unblocked". Texts that are
    // not XML or lack the attribute are passed over.
    auto unblockedWindows = [&] {
        return std::count_if(engine.documents.begin(), engine.documents.end(), [](const std::string &text) {
            const zuv::XMLNodePtr root = zuv::parseXML(text);
            return root && root->attribute("action") && *root->attribute("action") == "unblocked";
        });
    };

    // Too short to carry a time: nothing happens.
    channel->handleEngineString(*record, "unblockedTime");
    channel->handleEngineString(*record, "skippedTime ");
    onChannelThread(*channel, [&] { EXPECT_TRUE(channel->project()->blockTimecode()); });

    const std::string unblocked = "unblockedTime " + TC::withString("5.3.2026 10:00:40:00").debugDescription();
    engine.sendString(unblocked);
    ASSERT_TRUE(client->waitFor(unblocked));
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return unblockedWindows() == 1; }));
    onChannelThread(*channel, [&] { EXPECT_FALSE(channel->project()->blockTimecode()); });
    // The prefix would also match the short message sent earlier, so a count of one shows both
    // that it was not forwarded and that the valid one was forwarded once.
    EXPECT_EQ(std::count_if(client->messages.begin(), client->messages.end(),
                            [](const std::string &text) { return text.starts_with("unblockedTime"); }),
              1);
    channel->cleanUp();
}

TEST_F(ChannelStatusTest, AnEngineThatPlaysIsGivenTheLiveFolderResourcesOfItsTracks) {
    TestEngine engine;
    auto channel = open(engine.port(), false);
    auto live = ZUVProjectRTContainer::realTimeContainerWithContents();
    auto item = ZUVProjectPlay::create(); // a movie: a video track's resource
    live->contentsContainer()->childNode(0)->insertChildNode(item);
    // The live container is set before start(), while the store is not yet in use on the channel
    // thread.
    channel->project()->setRealTimeContainer(live);
    ASSERT_TRUE(channel->start());
    // Matches on the root and on the item's uid, so a loadResources document about something else
    // does not end the wait.
    auto isResources = [&](const std::string &text) {
        const zuv::XMLNodePtr root = zuv::parseXML(text);
        return root && root->name() == "loadResources" && text.find(item->uid()) != std::string::npos;
    };
    ASSERT_TRUE(zuv::test::runMainUntil(
        [&] { return std::any_of(engine.documents.begin(), engine.documents.end(), isResources); }, 20));
    // The playing-status check waits for the next channel time, which clears the request.
    EXPECT_TRUE(playingStatusCheckQueued(*channel));
    channel->cleanUp();
}

TEST_F(ChannelStatusTest, DiagnosticsBlocksReachOnlyLoggedInClientsThatAskedForThem) {
    TestEngine engine;
    auto channel = open(engine.port());
    ASSERT_TRUE(zuv::test::runMainUntil(
        [&] { return channel->engines().at(0)->status() == ZUVAutomatorEngine::Playing; }, 20));
    // Must come before the two clients, which connect as they are constructed.
    ZUVNetworkStream::setAppID("borvel");
    BlockClient watcher(channel->netService()->port()), stranger(channel->netService()->port());
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return watcher.ready && stranger.ready; }));
    watcher.client->writeString("user anna");
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return watcher.heard("channelConnected"); }));
    channel->enableDiagnosticsWithQuality(50, 2); // the engine sends its blocks from now on
    // The engine gets the two arguments in reverse: quality 50 and 2 arrive as "2,50".
    ASSERT_TRUE(engine.waitFor("enablediagnostics 2,50"));

    // Block and marker leave on the same connection, block first, so once the watcher hears the
    // marker the channel has already met the block. Each call uses its own byte value, to tell the
    // blocks apart later.
    auto sendBlockThenMarker = [&](uint8_t value, const std::string &marker) {
        engine.server->writeBinaryData({value, value, value}, "proxyframe", false);
        engine.sendString(marker);
        return zuv::test::runMainUntil([&] { return watcher.heard(marker); });
    };
    ASSERT_TRUE(sendBlockThenMarker(1, playing("first", "v0")));
    EXPECT_TRUE(watcher.blocks.empty()) << "the session did not ask for diagnostics";

    watcher.client->writeString("enableDiagnostics");
    // Waits until the channel has taken in the request; a block sent sooner could still be
    // dropped.
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return channel->borvelClient()->sendDiagnostics(); }));
    ASSERT_TRUE(sendBlockThenMarker(2, playing("second", "v0")));
    // Hearing the marker is not taken as proof that the block is here too, so its arrival is
    // awaited separately. The first block must hold 2s: the one with 1s was dropped, not kept
    // until the session asked.
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return !watcher.blocks.empty(); }));
    EXPECT_EQ(watcher.blocks.front(), std::make_pair(std::string("proxyframe"), std::vector<uint8_t>{2, 2, 2}));
    zuv::test::runMainFor(0.3);
    EXPECT_TRUE(stranger.blocks.empty());
    EXPECT_TRUE(stranger.strings.empty()) << ::testing::PrintToString(stranger.strings);
    channel->cleanUp();
}
