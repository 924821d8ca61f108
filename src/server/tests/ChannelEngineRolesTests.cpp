// Which engine speaks for a channel: the primary engine, the shared status,
// the diagnostics that follow the primary engine, engines that are made ready,
// and the older layout's engine records that become engines when a track names them.
#include "server/tests/support/ChannelPeers.h"
#include "server/ZUVAutomator.h"
#include "server/ZUVAutomatorChannel.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(channel->primaryEngine(), recordC);
    EXPECT_FALSE(channel->allEnginesHaveSameStatus(ZUVAutomatorEngine::Playing));
    EXPECT_TRUE(channel->isMasterOrSlaveOperatingAsMasterEngineOnTrack(*recordB, channel->trackWithIdentifier("v0")));
    EXPECT_FALSE(channel->isMasterOrSlaveOperatingAsMasterEngineOnTrack(*recordB, channel->trackWithIdentifier("g0")));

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
    EXPECT_EQ(second->primaryEngine(), second->engineWithUID("B"));
    second->cleanUp();
}

TEST_F(ChannelEngineRolesTest, SharedStatusTestsTheSlaveOnlyBehindAMasterWithThatStatus) {
    // Nothing connects: every engine is at status 0, which never differs.
    auto channel = open(track("v0", "A", "B") + track("g0", "C") + "<clients>" + engine("A", 1) + engine("B", 1) +
                            engine("C", 1) + "</clients>",
                        nullptr, false);
    EXPECT_TRUE(channel->allEnginesHaveSameStatus(ZUVAutomatorEngine::Playing));
    EXPECT_EQ(channel->primaryEngine(), channel->engineWithUID("C"));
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
