// Which engine speaks for a channel: the primary engine, the shared status,
// the diagnostics that follow the primary engine, engines that are made ready,
// the older layout's engine records that become engines when a track names
// them, and whose node reports the clients hear around a failover.
#include "server/tests/support/ChannelPeers.h"
#include "server/ZUVAutomator.h"
#include "server/ZUVAutomatorChannel.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <mutex>

using servertest::RawClient;
using servertest::TestEngine;

namespace {

class ChannelEngineRolesTest : public ::testing::Test {
  protected:
    ZUVAutomatorChannel::Ptr open(const std::string &settings, std::vector<ZUVAutomatorLegacyClient::Ptr> *legacy = nullptr,
                                  bool start = true) {
        const std::string bundle = folder.file("Roles" + std::to_string(opened++) + ".zuvchannel");
        EXPECT_TRUE(zuv::test::writeFile(bundle + "/config.xml",
                                         "<channel><format>HD 1080i25</format><tcpport>0</tcpport>" + settings + "</channel>"));
        auto channel = ZUVAutomatorChannel::initWithPath(bundle, nullptr, legacy, nullptr, nullptr);
        EXPECT_TRUE(channel);
        if (channel && start) {
            EXPECT_TRUE(channel->start());
        }
        return channel;
    }
    static std::string track(const char *identifier, const char *master, const char *slave = nullptr) {
        return std::string("<track><identifier>") + identifier + "</identifier><master>" + master + "</master>" +
               (slave ? std::string("<slave>") + slave + "</slave>" : std::string()) + "</track>";
    }
    static std::string engine(const char *uid, uint16_t port) {
        return std::string("<client><uid>") + uid + "</uid><name>" + uid +
               "</name><clientType>0</clientType><hostName>127.0.0.1</hostName><port>" + std::to_string(port) + "</port></client>";
    }
    static bool waitForStatus(const ZUVAutomatorEngine::Ptr &engine, int32_t status) {
        return zuv::test::runMainUntil([&] { return engine->status() == status; }, 20);
    }

    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    int opened = 0;
};

} // namespace

TEST_F(ChannelEngineRolesTest, PrimaryEngineSharedStatusAndDiagnostics) {
    TestEngine a, b, c;
    a.configurationRefusal = "nackConfig No video device found";
    const std::string engines = "<clients>" + engine("A", a.port()) + engine("B", b.port()) + engine("C", c.port()) + "</clients>";
    // g0 last: its master C plays and gives the channel its output.
    auto channel = open("<redundancyMode>1</redundancyMode>" + track("v0", "A", "B") + track("g0", "C", "B") + engines);
    const auto recordA = channel->engineWithUID("A"), recordB = channel->engineWithUID("B"), recordC = channel->engineWithUID("C");
    ASSERT_TRUE(waitForStatus(recordA, ZUVAutomatorEngine::ConfigurationError));
    ASSERT_TRUE(waitForStatus(recordB, ZUVAutomatorEngine::Playing));
    ASSERT_TRUE(waitForStatus(recordC, ZUVAutomatorEngine::Playing));
    EXPECT_EQ(channel->engineRoles().primaryEngine(), recordC);
    EXPECT_FALSE(channel->engineRoles().allEnginesHaveSameStatus(ZUVAutomatorEngine::Playing));
    EXPECT_TRUE(channel->engineRoles().isMasterOrSlaveOperatingAsMasterEngineOnTrack(
        *recordB, channel->trackWithIdentifier("v0")));
    EXPECT_FALSE(channel->engineRoles().isMasterOrSlaveOperatingAsMasterEngineOnTrack(
        *recordB, channel->trackWithIdentifier("g0")));

    // Only the primary engine is asked for diagnostics.
    ASSERT_TRUE(b.waitFor("enablediagnostics 0,0") && c.waitFor("enablediagnostics 0,0"));
    channel->enableDiagnosticsWithQuality(50, 2);
    ASSERT_TRUE(c.waitFor("enablediagnostics 2,50"));
    channel->disableDiagnostics();
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return c.count("enablediagnostics 0,0") == 2; }));
    EXPECT_EQ(b.count("enablediagnostics 2,50"), 0u);

    channel->setEngineProxyWidthHeight(640, 360);
    for (const auto &record : channel->engines()) EXPECT_EQ(record->formatOptions().substr(record->formatOptions().size() - 8), ",640,360");
    channel->cleanUp();

    // With v0 last, its playing slave stands in for the master that does not play.
    auto second = open("<redundancyMode>1</redundancyMode>" + track("g0", "C") + track("v0", "A", "B") + engines);
    ASSERT_TRUE(waitForStatus(second->engineWithUID("B"), ZUVAutomatorEngine::Playing));
    ASSERT_TRUE(waitForStatus(second->engineWithUID("A"), ZUVAutomatorEngine::ConfigurationError));
    EXPECT_EQ(second->engineRoles().primaryEngine(), second->engineWithUID("B"));
    second->cleanUp();
}

TEST_F(ChannelEngineRolesTest, SharedStatusTestsTheSlaveOnlyBehindAMasterWithThatStatus) {
    // Nothing connects: every engine is at status 0, which never differs.
    auto channel = open(track("v0", "A", "B") + track("g0", "C") + "<clients>" + engine("A", 1) + engine("B", 1) +
                            engine("C", 1) + "</clients>",
                        nullptr, false);
    EXPECT_TRUE(channel->engineRoles().allEnginesHaveSameStatus(ZUVAutomatorEngine::Playing));
    EXPECT_EQ(channel->engineRoles().primaryEngine(), channel->engineWithUID("C"));
    EXPECT_FALSE(channel->engineWithUID(std::nullopt));

    // A master is made ready in every mode, its slave only in redundancy mode 1.
    channel->engineReady(*channel->engineWithUID("B"));
    EXPECT_FALSE(channel->engineWithUID("B")->networkClient());
    channel->engineReady(*channel->engineWithUID("A"));
    EXPECT_TRUE(channel->engineWithUID("A")->networkClient());
    channel->setRedundancyMode(1);
    channel->engineReady(*channel->engineWithUID("B"));
    EXPECT_TRUE(channel->engineWithUID("B")->networkClient());
    channel->cleanUp();
}

TEST_F(ChannelEngineRolesTest, NodeReportsAreHeardOnceFromTheEngineThatCarriesTheTrack) {
    // A silent master stops playing (status 5) but keeps its connection here, so that it can still report.
    const double disconnect = ZUVNetworkClient::defaultHeartbeatDisconnectTimeout();
    ZUVNetworkClient::setDefaultHeartbeatDisconnectTimeout(600);
    TestEngine master, slave;
    auto channel = open("<redundancyMode>1</redundancyMode>" + track("v0", "M", "S") +
                        "<users><user><name>anna</name><rights>1</rights></user></users><clients>" + engine("M", master.port()) +
                        engine("S", slave.port()) + "</clients>");
    ZUVNetworkClient::setDefaultHeartbeatDisconnectTimeout(-disconnect);
    // The reports the status relay takes as the track's, as "playingNode A".
    std::mutex relayedMutex;
    std::vector<std::string> relayed;
    channel->status().setWorkflowEventObserver([&](const std::string &name,
                                                   const zuv::Value::Dictionary &arguments) {
        const zuv::XMLNodePtr report = name == "onNodeEvent" ? zuv::parseXML(arguments.at("nodeEvent").toString()) : nullptr;
        std::lock_guard lock(relayedMutex);
        if (report) relayed.push_back(report->name() + " " + *report->attribute("id"));
    });
    const auto recordM = channel->engineWithUID("M"), recordS = channel->engineWithUID("S");
    ASSERT_TRUE(waitForStatus(recordM, ZUVAutomatorEngine::Playing));
    ASSERT_TRUE(waitForStatus(recordS, ZUVAutomatorEngine::Playing));
    RawClient client(channel->netService()->port(), "borvel");
    client.send("user anna");
    ASSERT_TRUE(client.waitFor("channelConnected"));

    struct Step {
        const char *sender;
        bool masterPlays;
        std::vector<std::string> reports, heard;
    };
    const Step steps[] = {
        {"M", true, {"playingNode A", "pausedNode D", "resumeNode D"}, {"playingNode A", "pausedNode D", "resumeNode D"}},
        {"S", true, {"playingNode A"}, {}}, // a slave behind a playing master
        // The slave carries the track: what the master aired last is not heard
        // twice; a node the master took on may come back to an earlier state.
        {"S", false, {"playingNode A", "finishedNode A", "playingNode B", "pausedNode D"},
         {"finishedNode A", "playingNode B", "pausedNode D"}},
        {"M", false, {"finishedNode A", "resetNode A"}, {}}, // the master that stopped playing
        // Back on air, the master catches up with what its slave aired: only the new is heard.
        {"M", true, {"finishedNode A", "preRollNode B", "playingNode B", "playingNode D", "cuedNode C"}, {"cuedNode C"}},
        {"S", true, {"finishedNode B"}, {}},
        // Up to date on B, but not on D, which the slave left paused.
        {"M", true, {"finishedNode B", "playingNode C", "cuedNode D", "resumeNode D"},
         {"finishedNode B", "playingNode C", "resumeNode D"}},
        {"M", true, {"playingNode C", "finishedNode D"}, {"playingNode C", "finishedNode D"}}, // an engine that repeats itself
    };
    size_t seen = 0;
    int number = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(::testing::Message() << "step " << number << " from " << step.sender);
        master.heartbeats = step.masterPlays ? TestEngine::Heartbeats::Always : TestEngine::Heartbeats::Never;
        ASSERT_TRUE(waitForStatus(recordM, step.masterPlays ? ZUVAutomatorEngine::Playing : ZUVAutomatorEngine::HeartbeatLost));
        channel->handleEngineString(*channel->engineWithUID(step.sender), servertest::frameEvents(step.reports));
        // The master is always heard outside its node reports: what the clients got before this mark is the step's.
        const std::string mark = "mark " + std::to_string(number++);
        channel->handleEngineString(*recordM, mark);
        ASSERT_TRUE(client.waitFor(mark));
        const auto from = client.messages.begin() + std::ptrdiff_t(seen);
        const auto marked = std::find(from, client.messages.end(), mark);
        EXPECT_EQ(servertest::reportsIn(std::vector<std::string>(from, marked)), step.heard);
        seen = size_t(marked - client.messages.begin()) + 1;
        channel->performOnScheduleThread(ZUVAutomatorChannel::WorkItem::ScheduleRequest, [] {}, true);
        std::lock_guard lock(relayedMutex);
        EXPECT_EQ(relayed, step.heard) << "the relay takes what the clients hear";
        relayed.clear();
    }
    channel->status().setWorkflowEventObserver(nullptr);
    channel->cleanUp();
}

TEST_F(ChannelEngineRolesTest, OlderEngineRecordsBecomeEnginesWhenATrackNamesThem) {
    std::vector<ZUVAutomatorLegacyClient::Ptr> legacy;
    auto channel = open("<engine><uid>E-1</uid><domain>local.</domain><type>_e._tcp</type><name>Found</name>"
                        "<hostName>somewhere</hostName><port>7000</port>"
                        "<videoRepository><folder>/media/clips</folder></videoRepository>"
                        "<graphicRepository><folder>/media/gfx</folder></graphicRepository></engine>"
                        "<engine><uid>E-2</uid><name>Fixed</name><hostName>10.0.0.2</hostName><port>7001</port></engine>"
                        "<engine><uid>E-3</uid><name>Unused</name></engine>"
                        "<track><identifier>v0</identifier><master>local._e._tcpFound</master><slave>(null)(null)Fixed</slave></track>",
                        &legacy, false);
    ASSERT_EQ(channel->engines().size(), 2u) << "only the engines a track names";
    const auto found = channel->engineWithUID("E-1"), fixed = channel->engineWithUID("E-2");
    ASSERT_TRUE(found && fixed);
    EXPECT_EQ(found->name(), "Found");
    EXPECT_EQ(found->hostName(), "");
    EXPECT_EQ(found->port(), uint32_t(ZUVAutomator::kEngineDefaultPort));
    EXPECT_EQ(fixed->hostName(), "10.0.0.2");
    EXPECT_EQ(fixed->port(), 7001u);
    EXPECT_EQ(found->delegate(), channel.get());
    std::vector<std::pair<int32_t, std::string>> repositories;
    for (const auto &repository : channel->repositories()) repositories.emplace_back(repository->type(), repository->path());
    EXPECT_NE(std::find(repositories.begin(), repositories.end(), std::pair<int32_t, std::string>(0, "/media/clips")),
              repositories.end());
    EXPECT_NE(std::find(repositories.begin(), repositories.end(), std::pair<int32_t, std::string>(2, "/media/gfx")),
              repositories.end());
    // Once read, the older records are no longer looked at.
    EXPECT_FALSE(channel->engineWithUID("E-3"));
}
