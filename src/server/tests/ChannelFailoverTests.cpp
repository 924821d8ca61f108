// Failover between a master and a slave engine of track "v0", each a test
// engine process on loopback: a killed master in redundancy mode 1, a stopped
// and continued master in redundancy mode 2, and in redundancy mode 1 a
// stopped master whose late reports repeat what its slave aired meanwhile.
#include "server/tests/support/ChannelPeers.h"
#include "server/ZUVAutomatorChannel.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>

using servertest::RawClient;
using servertest::TestEngineProcess;
using TC = ZUVProjectTimecode;

namespace {

class ChannelFailoverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TC::fps25();
        ASSERT_GT(master.pid(), 0);
        ASSERT_GT(slave.pid(), 0);
        ASSERT_NE(master.port(), 0);
        ASSERT_NE(slave.port(), 0);
    }
    void TearDown() override {
        if (channel) channel->cleanUp();
        master.signal(SIGCONT);
        ZUVNetworkClient::setDefaultHeartbeatDisconnectTimeout(-disconnectTimeout);
    }
    static std::string engineClient(const char *uid, const char *name, uint16_t port) {
        return std::string("<client><uid>") + uid + "</uid><name>" + name +
               "</name><clientType>0</clientType><hostName>127.0.0.1</hostName><port>" + std::to_string(port) +
               "</port></client>";
    }
    void open(int32_t redundancyMode) {
        const std::string config =
            "<channel><format>HD 1080i25</format><tcpport>0</tcpport><redundancyMode>" + std::to_string(redundancyMode) +
            "</redundancyMode><track><identifier>v0</identifier><name>Video</name><master>E1</master><slave>E2</slave></track>"
            "<users><user><name>anna</name><rights>1</rights></user></users><clients>" +
            engineClient("E1", "Engine A", master.port()) + engineClient("E2", "Engine B", slave.port()) +
            "</clients></channel>";
        const std::string bundle = folder.file("Failover.zuvchannel");
        ASSERT_TRUE(zuv::test::writeFile(bundle + "/config.xml", config));
        std::filesystem::create_directories(bundle + "/Schedule");
        channel = ZUVAutomatorChannel::initWithPath(bundle, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(channel);
        ASSERT_TRUE(channel->start());
        masterRecord = channel->engineWithUID("E1");
        slaveRecord = channel->engineWithUID("E2");
        ASSERT_TRUE(masterRecord && slaveRecord);
        client = std::make_unique<RawClient>(channel->netService()->port(), "borvel");
        client->send("user anna");
        ASSERT_TRUE(client->waitFor("channelConnected"));
    }
    static bool waitForStatus(const ZUVAutomatorEngine &engine, int32_t status) {
        return zuv::test::runMainUntil([&] { return engine.status() == status; }, 30);
    }
    bool isTrackSpeaker(const ZUVAutomatorEngine &engine) const {
        return channel->engineRoles().isMasterOrSlaveOperatingAsMasterEngineOnTrack(
            engine, channel->trackWithIdentifier("v0"));
    }
    static bool isReplaceWindow(const std::string &text) {
        const zuv::XMLNodePtr root = zuv::parseXML(text);
        return root && root->name() == "playlist" && root->attribute("action") && *root->attribute("action") == "replace";
    }
    static std::string playing(const char *id) {
        return std::string("<playingNode id=\"") + id + "\" trackID=\"v0\"><name>" + id + "</name></playingNode>";
    }
    static std::string heartbeat(const TC &time) { return "heartbeat " + time.XMLRepresentation(); }
    // Watches for a while that neither the channel's time becomes the time
    // nor the client hears the text.
    bool staysUnheard(const TC &time, const std::string &text) {
        bool heard = false;
        zuv::test::runMainUntil(
            [&] {
                client->poll();
                const TC::Ptr now = channel->currentTime();
                heard = heard || (now && now->ticks() == time.ticks()) ||
                        std::count(client->messages.begin(), client->messages.end(), text) > 0;
                return heard;
            },
            1.5);
        return !heard;
    }

    const double disconnectTimeout = ZUVNetworkClient::defaultHeartbeatDisconnectTimeout();
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    TestEngineProcess master, slave;
    ZUVAutomatorChannel::Ptr channel;
    ZUVAutomatorEngine::Ptr masterRecord, slaveRecord;
    std::unique_ptr<RawClient> client;
};

} // namespace

TEST_F(ChannelFailoverTest, AKilledMasterHandsTheChannelToTheRunningSlave) {
    open(1);
    ASSERT_TRUE(waitForStatus(*masterRecord, ZUVAutomatorEngine::Playing));
    ASSERT_TRUE(waitForStatus(*slaveRecord, ZUVAutomatorEngine::Playing));
    EXPECT_FALSE(isTrackSpeaker(*slaveRecord));
    // While the master plays, the slave neither gives the time nor is heard.
    const TC early = TC::withString("1.1.2030 11:00:00:00");
    slave.send(heartbeat(early));
    slave.send(playing("early"));
    EXPECT_TRUE(staysUnheard(early, playing("early")));

    master.signal(SIGKILL);
    ASSERT_TRUE(client->waitFor(zuv::XMLDocumentString(*zuv::XMLNode::element("engineLost", "Engine A")), 20))
        << ::testing::PrintToString(client->messages);
    EXPECT_TRUE(isTrackSpeaker(*slaveRecord));
    EXPECT_EQ(channel->mode(), 0);

    // The slave's own heartbeats (the clock's time, twice a second) replace the time at once: on a
    // loaded machine a look may come only after that, so the time is sent again until a look finds it.
    const TC later = TC::withString("1.1.2030 12:00:00:00");
    auto sent = std::chrono::steady_clock::now();
    slave.send(heartbeat(later));
    EXPECT_TRUE(zuv::test::runMainUntil([&] {
        const TC::Ptr now = channel->currentTime();
        if (now && now->ticks() == later.ticks()) return true;
        if (std::chrono::steady_clock::now() - sent > std::chrono::milliseconds(100)) {
            sent = std::chrono::steady_clock::now();
            slave.send(heartbeat(later));
        }
        return false;
    }));
    slave.send(playing("next"));
    EXPECT_TRUE(client->waitFor(playing("next")));
}

TEST_F(ChannelFailoverTest, AStoppedMasterStartsTheSlaveUntilItIsBack) {
    open(2);
    ASSERT_TRUE(waitForStatus(*masterRecord, ZUVAutomatorEngine::Playing));
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return channel->currentTime() != nullptr; }));
    EXPECT_FALSE(slaveRecord->networkClient()) << "in redundancy mode 2 the slave waits";
    EXPECT_EQ(slave.countOf([](const std::string &) { return true; }), 0u);

    // The channel's heartbeat ticks bring the master's balance to 1, then it falls silent.
    const std::string tick = heartbeat(*TC::now());
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return masterRecord->heartbeatCount() > 0; }));
    while (masterRecord->heartbeatCount() > 1) channel->sendHeartbeat(tick);
    master.signal(SIGSTOP);
    zuv::test::runMainFor(0.2); // heartbeats already on their way still count
    const int32_t balance = masterRecord->heartbeatCount();
    int silentTicks = 0;
    while (!slaveRecord->networkClient() && silentTicks < 20) {
        channel->sendHeartbeat(tick);
        silentTicks++;
        if (!slaveRecord->networkClient()) {
            EXPECT_GT(masterRecord->heartbeatCount(), -4);
        }
    }
    ASSERT_TRUE(slaveRecord->networkClient());
    EXPECT_EQ(silentTicks, balance + 4) << "a silent master is lost when its balance reaches -4";
    if (balance == 1) {
        EXPECT_EQ(silentTicks, 5);
    }

    ASSERT_TRUE(waitForStatus(*slaveRecord, ZUVAutomatorEngine::Playing));
    EXPECT_TRUE(slave.waitFor(isReplaceWindow));
    // Once the silent master no longer counts as playing, the slave speaks for the track.
    ASSERT_TRUE(
        zuv::test::runMainUntil([&] { return masterRecord->status() != ZUVAutomatorEngine::Playing; }, 20));
    EXPECT_TRUE(isTrackSpeaker(*slaveRecord));
    slave.send(playing("onSlave"));
    EXPECT_TRUE(client->waitFor(playing("onSlave")));

    // The silent master's connection ends; continued, it connects again and plays.
    ASSERT_TRUE(waitForStatus(*masterRecord, ZUVAutomatorEngine::Disconnected));
    master.signal(SIGCONT);
    ASSERT_TRUE(waitForStatus(*masterRecord, ZUVAutomatorEngine::Playing));
    const auto isChannelLine = [](const std::string &text) { return text.starts_with("channel "); };
    ASSERT_TRUE(master.waitFor([&](const std::string &) {
        const auto last = std::find_if(master.received.rbegin(), master.received.rend(), isChannelLine);
        return last != master.received.rend() && std::any_of(master.received.rbegin(), last, isReplaceWindow);
    })) << "the master's new connection gets the window";
    EXPECT_FALSE(isTrackSpeaker(*slaveRecord));
    slave.send(playing("ignored"));
    EXPECT_TRUE(staysUnheard(TC(), playing("ignored")));
}

TEST_F(ChannelFailoverTest, AStoppedMastersLateReportsAreNotHeardAgain) {
    struct Case {
        const char *name;
        double disconnectSeconds; // of a silent engine's connection
        int32_t stoppedStatus;    // the master's while it is stopped
        bool reportsWhileStopped; // its late reports: made while stopped, or once it plays again
    };
    const Case cases[] = {
        {"the connection stays", 600, ZUVAutomatorEngine::HeartbeatLost, true},
        {"the connection ends", -disconnectTimeout, ZUVAutomatorEngine::Disconnected, false},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        if (channel) channel->cleanUp();
        ZUVNetworkClient::setDefaultHeartbeatDisconnectTimeout(test.disconnectSeconds);
        open(1);
        ASSERT_TRUE(waitForStatus(*masterRecord, ZUVAutomatorEngine::Playing));
        ASSERT_TRUE(waitForStatus(*slaveRecord, ZUVAutomatorEngine::Playing));
        const std::string aOn = servertest::frameEvents({"playingNode A"});
        master.send(aOn);
        ASSERT_TRUE(client->waitFor(aOn));

        master.signal(SIGSTOP);
        ASSERT_TRUE(waitForStatus(*masterRecord, test.stoppedStatus));
        const std::string aOffBOn = servertest::frameEvents({"finishedNode A", "playingNode B"});
        slave.send(aOffBOn);
        ASSERT_TRUE(client->waitFor(aOffBOn));
        // What the stopped master reports of that cut goes out once it continues
        // (a line it reads only then), or comes when it caught up with the air.
        if (test.reportsWhileStopped) master.send(aOffBOn);
        master.signal(SIGCONT);
        ASSERT_TRUE(waitForStatus(*masterRecord, ZUVAutomatorEngine::Playing));
        if (!test.reportsWhileStopped) master.send(aOffBOn);
        const std::string bOff = servertest::frameEvents({"finishedNode B"});
        master.send(bOff);
        // The master plays again: its own next report is heard, after all it sent before.
        ASSERT_TRUE(client->waitFor(bOff));
        client->poll();
        EXPECT_EQ(servertest::reportsIn(client->messages),
                  (std::vector<std::string>{"playingNode A", "finishedNode A", "playingNode B", "finishedNode B"}));
    }
}
