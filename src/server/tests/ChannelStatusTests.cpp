// What an engine reports, through a channel: forwarded to the logged-in
// clients, handed to the status relay (the clip on air, the gap, workflow
// events, the script, the stored schedule), the channel's time and the
// failover status line.
#include "ChannelPeers.h"
#include "ZUVAutomatorChannel.h"
#include "ZUVProjectContainer.h"
#include "ZUVProjectTrack.h"
#include "ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using servertest::RawClient;
using servertest::TestEngine;
using TC = ZUVProjectTimecode;

namespace {

class ChannelStatusTest : public ::testing::Test {
  protected:
    void SetUp() override { TC::fps25(); }

    // Tracks g0 and v0 (the last), both played by the engine E1.
    ZUVAutomatorChannel::Ptr open(uint16_t enginePort, bool start = true) {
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
        channel->setWorkflowEventObserver([this](const std::string &name, const zuv::Value &arguments) {
            std::lock_guard lock(mutex);
            events.emplace_back(name, arguments);
        });
        channel->setEngineStatusHandler([this](const std::string &message, const ZUVProjectNode::Ptr &) {
            std::lock_guard lock(mutex);
            scripted.push_back(message);
        });
        channel->setSendEngineStatusToScript(true);
        if (start) EXPECT_TRUE(channel->start());
        return channel;
    }
    // A clip of 5.3.2026 on the stored schedule's track "v0", from 10:00 for a minute.
    static ZUVProjectNode::Ptr storeClip(ZUVAutomatorChannel &channel) {
        ZUVProjectNode::Ptr clip;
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
        client->messages.clear();
        return client;
    }
    static void onChannelThread(ZUVAutomatorChannel &channel, const std::function<void()> &work) {
        channel.performOnScheduleThread(ZUVAutomatorChannel::WorkItem::ScheduleRequest, work, true);
    }
    // The "nodeEvent" texts of the "onNodeEvent" events so far, once the relay has run.
    std::vector<std::string> nodeEvents(ZUVAutomatorChannel &channel) {
        onChannelThread(channel, [] {});
        std::lock_guard lock(mutex);
        std::vector<std::string> texts;
        for (const auto &[name, arguments] : events)
            if (name == "onNodeEvent") texts.push_back(arguments.find("nodeEvent")->toString());
        return texts;
    }
    size_t countEvents(const std::string &name) {
        std::lock_guard lock(mutex);
        return size_t(std::count_if(events.begin(), events.end(), [&](const auto &event) { return event.first == name; }));
    }
    static std::string playing(const std::string &id, const std::string &track, const std::string &name = "Opening") {
        return "<playingNode id=\"" + id + "\" trackID=\"" + track + "\"><name>" + name +
               "</name><timecode>5.3.2026 10:00:00:00</timecode></playingNode>";
    }

    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    std::mutex mutex;
    std::vector<std::pair<std::string, zuv::Value>> events;
    std::vector<std::string> scripted;
};

bool hasRoot(const std::vector<std::string> &messages, const std::string &root) {
    return std::any_of(messages.begin(), messages.end(), [&](const std::string &message) {
        const zuv::XMLNodePtr parsed = zuv::parseXML(message);
        return parsed && parsed->name() == root;
    });
}

} // namespace

TEST_F(ChannelStatusTest, ReportsReachLoggedInClientsAndTheStoredSchedule) {
    TestEngine engine;
    auto channel = open(engine.port());
    const ZUVAutomatorEngine::Ptr record = channel->engines().at(0);
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return record->status() == ZUVAutomatorEngine::Playing; }, 20));
    const ZUVProjectNode::Ptr clip = storeClip(*channel);
    auto client = login(*channel);
    RawClient stranger(channel->netService()->port(), "borvel"); // never logs in

    const std::string report = playing(clip->uid(), "v0");
    engine.sendString(report);
    ASSERT_TRUE(client->waitFor(report));
    ASSERT_TRUE(zuv::test::runMainUntil([&] {
        client->poll();
        return hasRoot(client->messages, "retRequestAttribute");
    }));
    onChannelThread(*channel, [&] {
        const ZUVProjectAttribute::Ptr status = clip->attributeForKey(zuvNodePlayStatusKey);
        EXPECT_TRUE(status && status->integerValue() == 2);
    });
    EXPECT_EQ(channel->currentClip(), "Opening");
    EXPECT_EQ(nodeEvents(*channel), std::vector<std::string>{report});

    engine.sendString("<finishedNode id=\"" + clip->uid() +
                      "\" trackID=\"v0\" skipped=\"F\"><timecode>5.3.2026 10:01:00:00</timecode></finishedNode>");
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return channel->gapStart() != nullptr; }));
    EXPECT_EQ(channel->gapStart()->debugDescription(), TC::withString("5.3.2026 10:01:00:00").debugDescription());
    EXPECT_FALSE(channel->currentClip());

    // Acknowledgements stay with the channel; the session that never logged in hears nothing.
    EXPECT_GT(engine.count("play"), 0u);
    client->quietAfter(0.3);
    EXPECT_EQ(std::count(client->messages.begin(), client->messages.end(), "ackPlaylist"), 0);
    EXPECT_TRUE(stranger.quietAfter(0.3).empty());
    EXPECT_TRUE(stranger.messages.empty()) << ::testing::PrintToString(stranger.messages);
    channel->cleanUp();
}

TEST_F(ChannelStatusTest, FrameEventsHandOnKnownReportsInOrderAndAcknowledgementsNothing) {
    TestEngine engine;
    auto channel = open(engine.port());
    const ZUVAutomatorEngine::Ptr record = channel->engines().at(0);
    const std::string cued = "<cuedNode id=\"A\" trackID=\"v0\"/>";
    const std::string pre = "<preRollNode id=\"A\" trackID=\"v0\"/>";
    channel->handleEngineString(*record, "<frameEvents>" + cued + "<fooNode id=\"A\" trackID=\"v0\"/>" + pre + "</frameEvents>");
    EXPECT_EQ(nodeEvents(*channel), (std::vector<std::string>{cued, pre}));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(scripted, std::vector<std::string>{cued}) << "pre-roll reports are not for the script";
    }
    channel->handleEngineString(*record, "ackPlaylist");
    channel->handleEngineString(*record, "<frameEvents><playingNode"); // not XML: nothing handed on
    EXPECT_EQ(nodeEvents(*channel).size(), 2u);
    channel->cleanUp();
}

TEST_F(ChannelStatusTest, TheRelayFollowsTheMessagesTrack) {
    TestEngine engine;
    auto channel = open(engine.port());
    const ZUVAutomatorEngine::Ptr record = channel->engines().at(0);
    const ZUVProjectNode::Ptr clip = storeClip(*channel);
    channel->setGapStart(TC::timecodeWithString("5.3.2026 09:00:00:00"));

    // A graphic track's report: an event and a request, but neither the clip nor the gap change.
    channel->sendStatusWithString(playing(clip->uid(), "g0", "Logo"), record, true);
    ASSERT_EQ(nodeEvents(*channel).size(), 1u);
    EXPECT_FALSE(channel->currentClip());
    EXPECT_TRUE(channel->gapStart());
    onChannelThread(*channel, [&] { EXPECT_TRUE(clip->attributeForKey(zuvNodePlayStatusKey)); });

    // A track the channel does not have: the stored schedule still hears of it, nobody else.
    onChannelThread(*channel, [&] { clip->removeAttributeForKey(zuvNodePlayStatusKey); });
    channel->sendStatusWithString(playing(clip->uid(), "x9"), record, true);
    EXPECT_EQ(nodeEvents(*channel).size(), 1u);
    onChannelThread(*channel, [&] { EXPECT_TRUE(clip->attributeForKey(zuvNodePlayStatusKey)); });
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(scripted.size(), 1u);
    }

    // An engine adding to a node's id still names the node; the script is told only while asked.
    channel->setSendEngineStatusToScript(false);
    channel->sendStatusWithString(playing(clip->uid() + "abcd", "v0"), record, true);
    channel->sendStatusWithString(playing("no-such-node", "v0"), record, true);
    nodeEvents(*channel);
    std::lock_guard lock(mutex);
    ASSERT_EQ(events.size(), 3u);
    const zuv::Value *found = events[1].second.find("nodeXML");
    ASSERT_TRUE(found);
    EXPECT_NE(found->toString().find(clip->uid()), std::string::npos);
    EXPECT_FALSE(events[2].second.find("nodeXML"));
    EXPECT_EQ(scripted.size(), 1u);
    channel->cleanUp();
}

TEST_F(ChannelStatusTest, AGapOfElevenFramesIsToldOnce) {
    auto channel = open(5509, false);
    const ZUVAutomatorEngine::Ptr record = channel->engines().at(0);
    const TC start = TC::withString("5.3.2026 10:00:00:00");
    channel->setGapStart(start.copy());
    auto heartbeatAfter = [&](uint32_t frames) {
        TC time = start;
        time.addFrames(frames);
        channel->automatorEngineHeartbeatAtTimecode(*record, time.copy(), std::nullopt);
    };
    heartbeatAfter(10);
    EXPECT_EQ(countEvents("onGap"), 0u);
    EXPECT_TRUE(channel->gapStart());
    EXPECT_EQ(channel->currentTime()->debugDescription(), TC::withString("5.3.2026 10:00:00:10").debugDescription());
    heartbeatAfter(11);
    ASSERT_EQ(countEvents("onGap"), 1u);
    EXPECT_EQ(events.back().second.find("timecode")->toString(), start.debugDescription());
    EXPECT_FALSE(channel->gapStart());
    heartbeatAfter(30);
    EXPECT_EQ(countEvents("onGap"), 1u);
}

TEST_F(ChannelStatusTest, TheFailoverStatusIsAnsweredOnceAWorkflowSetIt) {
    TestEngine engine;
    auto channel = open(engine.port());
    auto client = login(*channel);
    client->send("requestFailoverStatus");
    EXPECT_TRUE(client->quietAfter(0.3).empty());
    channel->setFailoverStatus("slave on air");
    EXPECT_EQ(client->ask("requestFailoverStatus"), "retRequestFailoverStatus slave on air");
    EXPECT_EQ(channel->defaultClientType(), 1);
    channel->cleanUp();
}
