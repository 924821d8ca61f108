// Engine records and the road of an engine from connect to play, against a
// test engine on loopback; the configuration list; client records.
#include "server/tests/support/ChannelPeers.h"
#include "server/ZUVAutomatorChannel.h"
#include "platform/base/ZUVStringHelpers.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

using servertest::RawClient;
using servertest::TestEngine;

namespace {

// Drives a channel through its public calls and compares what a test engine or raw client receives
// on loopback with exact lines, counts and states. Tests write a configuration bundle, open it as
// a channel and, where the network matters, start it and run the main loop until a status or line
// appears. The remaining tests read records, roles and format lists from channels that are not
// started or from parsed XML alone. Commands come out in an order that matters, so several tests
// wait for a late line before they judge earlier ones. The tracks below cover three cases: a
// visible one with an engine, a hidden one with an infinite graphic, and one without an engine.
constexpr const char *kTracks = "<track><identifier>v0</identifier><name>Video</name><master>E1</master></track>"
                                "<track><identifier>g0</identifier><name>FX</name><visible>F</visible>"
                                "<infiniteGraphic>/gfx/logo.qtz</infiniteGraphic><master>E1</master></track>"
                                "<track><identifier>a0</identifier><name>Audio</name></track>";

// Keeps the temporary bundles of one test and the helpers that build channels and engine records.
// The helpers use EXPECT, so a failure is recorded but the test goes on, and a caller may be
// handed a null channel.
class ChannelEngineTest : public ::testing::Test {
  protected:
    // Builds the bundle, loads it and starts the channel unless start is false. Port 0 leaves the
    // choice of a free port to the system, so a test that connects must ask netService() for the
    // real one.
    ZUVAutomatorChannel::Ptr open(const std::string &settings, const std::string &clients, bool start = true,
                                  const std::string &format = "HD 1080i25", const std::string &tracks = kTracks) {
        const std::string config = "<channel><format>" + format + "</format><tcpport>0</tcpport>" + settings + tracks +
                                   "<clients>" + clients + "</clients>"
                                   "<repositories><videoRepository>/media/video</videoRepository></repositories></channel>";
        // The counter gives every call its own bundle. The first is "Test0", the name engines are
        // then told in "channel Test0", so tests which look for that line must open their channel
        // first.
        const std::string bundle = folder.file("Test" + std::to_string(opened++) + ".zuvchannel");
        EXPECT_TRUE(zuv::test::writeFile(bundle + "/config.xml", config));
        auto channel = ZUVAutomatorChannel::initWithPath(bundle, nullptr, nullptr, nullptr, nullptr);
        EXPECT_TRUE(channel);
        if (channel && start) {
            EXPECT_TRUE(channel->start());
        }
        return channel;
    }
    static std::string engineClient(uint16_t port, const std::string &extra = "") {
        return "<client><uid>E1</uid><name>Engine</name><clientType>0</clientType><hostName>127.0.0.1</hostName><port>" +
               std::to_string(port) + "</port>" + extra + "</client>";
    }
    // Runs the main loop while waiting, because the status changes through events handled there. A
    // plain sleep would never see the change; after 20 seconds the answer is false.
    static bool waitForStatus(const ZUVAutomatorEngine &engine, int32_t status) {
        return zuv::test::runMainUntil([&] { return engine.status() == status; }, 20);
    }
    // Parses a record without a uid or host unless the children give them, which lets tests look
    // at the defaults for absent elements.
    static ZUVAutomatorEngine::Ptr engineFromXML(const std::string &children) {
        zuv::XMLNodePtr element = zuv::parseXML("<client><clientType>0</clientType>" + children + "</client>");
        return ZUVAutomatorEngine::initWithXML(*element, 0);
    }

    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    // Number of bundles opened so far in this test; it starts at 0 for each test, since the
    // fixture is built anew.
    int opened = 0;
};

} // namespace

// Checks the complete sequence of lines an engine gets on a new connection, then what the record
// learned from the engine's answers and what of that is stored.
TEST_F(ChannelEngineTest, FromConnectToPlay) {
    TestEngine engine;
    auto channel = open("<resyncEngines>T</resyncEngines><maximumEngineResync>4</maximumEngineResync>"
                        "<masterTimecodeOffset>3</masterTimecodeOffset>",
                        engineClient(engine.port()));
    const ZUVAutomatorEngine::Ptr record = channel->engines().at(0);
    ASSERT_TRUE(waitForStatus(*record, ZUVAutomatorEngine::Playing));
    // The status can turn to Playing before the engine has read the last line of the sequence, so
    // the test also waits for that line, which follows "play".
    ASSERT_TRUE(engine.waitForPrefix("enablediagnostics"));
    // The format list and the decode strategies are asked from the channel, so this test fixes
    // their place in the sequence but not their content. Track a0 has no master and is missing
    // from "tracks g0F,v0T", where the letter is the visible flag and g0 comes before v0 although
    // the configuration lists v0 first.
    const std::vector<std::string> expected = {
        "channel Test0",
        channel->formatList(*record),
        "resetRepositories",
        "videoRepository /media/video",
        "format HD 1080i25",
        "channelConnected",
        "timeOffset 3",
        "resync T,4",
        "asRunLog <asRunLog/>",
        "decodeStrategies " + channel->decodeStrategies().encodeDecodeStrategiesToXML()->XMLString(),
        "tracks g0F,v0T",
        "infiniteTrack g0 /gfx/logo.qtz",
        "play",
        "enablediagnostics 0,0"};
    // Must stop the test when lines are missing, because the next statement copies expected.size()
    // elements from the start of the list. Lines received after those are left out of the
    // comparison.
    ASSERT_GE(engine.received.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(engine.received.begin(), engine.received.begin() + std::ptrdiff_t(expected.size())),
              expected);
    EXPECT_EQ(channel->formatList(*record).rfind("retRequestFormat HD 1080i25,2,0,", 0), 0u);
    EXPECT_TRUE(record->hasProperties());
    EXPECT_EQ(record->videoDeviceName(), "Test Output");
    // The cast comes before the shift: 8 << 30 is 8589934592, which does not fit a 32-bit integer.
    EXPECT_EQ(record->physicalMemory(), uint64_t(8) << 30);
    EXPECT_EQ(record->processorCount(), 8u);
    EXPECT_EQ(channel->mode(), 3);
    // The record is kept in the configuration, without the reset date.
    record->resetDiagnostics();
    // Makes sure there is a reset date at all; otherwise its absence from the stored configuration
    // below would prove nothing.
    ASSERT_TRUE(record->lastResetDate());
    zuv::XMLNodePtr stored = record->encodeToXML()->firstElementForName("configuration");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->textFromSingleChildElementWithName("videoOutput"), "Test Output");
    EXPECT_EQ(stored->textFromSingleChildElementWithName("physicalMemory"), std::to_string(uint64_t(8) << 30));
    EXPECT_FALSE(stored->firstElementForName("lastResetDate"));
}

// Covers both sides of the silence rule: a slow engine that has not yet played stays connected and
// is configured once, while one that has played is dropped when its heartbeats stop and is
// configured afresh on its next connection.
TEST_F(ChannelEngineTest, AnEngineIsJudgedBySilenceOnlyOnceItAnsweredItsConfiguration) {
    // A fresh engine: no heartbeat before it plays, and its output takes a while to build.
    TestEngine engine;
    engine.heartbeats = TestEngine::Heartbeats::OncePlaying;
    engine.configurationDelay = 10;
    auto channel = open("<users><user><name>anna</name><rights>1</rights></user></users>", engineClient(engine.port()),
                        true, "HD 1080i25", "<track><identifier>v0</identifier><name>Video</name><master>E1</master></track>");
    const ZUVAutomatorEngine::Ptr record = channel->engines().at(0);
    RawClient client(channel->netService()->port(), "borvel");
    client.send("user anna");
    ASSERT_TRUE(client.waitFor("channelConnected"));
    // The text is built as the channel would send it, so that it can be compared with whole client
    // messages.
    const std::string lost = zuv::XMLDocumentString(*zuv::XMLNode::element("engineLost", "Engine"));
    // Counts format lists, one per configuration attempt. A second one before the engine plays
    // would mean that it had been dropped and configured again.
    const auto formats = [&] {
        return std::count_if(engine.received.begin(), engine.received.end(),
                             [](const std::string &text) { return text.starts_with("retRequestFormat "); });
    };

    // Nor does the channel's heartbeat check count it lost meanwhile.
    ASSERT_TRUE(waitForStatus(*record, ZUVAutomatorEngine::ChannelAccepted));
    // Six ticks are more than the four below zero at which a silent engine counts as lost. A
    // balance lowered by each tick would stand at -6 here, but it must still be 0 because the
    // engine does not play yet.
    for (int tick = 0; tick < 6; ++tick) channel->sendHeartbeat("heartbeat 0");
    EXPECT_EQ(record->heartbeatCount(), 0);
    ASSERT_TRUE(waitForStatus(*record, ZUVAutomatorEngine::Playing));
    // Collects what has already arrived for the client; without it an "engineLost" message could
    // be waiting unread and the count would be 0 for the wrong reason.
    client.poll();
    EXPECT_EQ(std::count(client.messages.begin(), client.messages.end(), lost), 0);
    EXPECT_EQ(formats(), 1);
    EXPECT_EQ(engine.count("channel Test0"), 1u);

    // Once it played, an engine that falls silent is dropped after 3 seconds as ever.
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return record->heartbeatCount() > 0; }));
    engine.heartbeats = TestEngine::Heartbeats::Never;
    const auto silentSince = std::chrono::steady_clock::now();
    ASSERT_TRUE(client.waitFor(lost, 10));
    const double silence = std::chrono::duration<double>(std::chrono::steady_clock::now() - silentSince).count();
    // The lower bound is under 3 seconds because the last heartbeat may have come some time before
    // silentSince was taken. The wait of 10 seconds is longer than the upper bound, so a late drop
    // shows as a measured time.
    EXPECT_GE(silence, 2.5);
    EXPECT_LE(silence, 5.0);

    // Its next connection is configured once.
    engine.configurationDelay = 0;
    engine.heartbeats = TestEngine::Heartbeats::OncePlaying;
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return engine.count("channel Test0") == 2; }));
    ASSERT_TRUE(waitForStatus(*record, ZUVAutomatorEngine::Playing));
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return record->heartbeatCount() > 0; }));
    // Leaves time for a surplus configuration to show itself before the counts are taken.
    zuv::test::runMainFor(0.5);
    EXPECT_EQ(formats(), 2);
    EXPECT_EQ(engine.count("channel Test0"), 2u);
    EXPECT_EQ(engine.count("play"), 2u);
}

// Calls the record with repeated and changed values and expects a line only for a change.
// Disabling equals 0,0, so the first two calls write nothing; 50,2 is written once, and so is the
// return to 0,0.
TEST_F(ChannelEngineTest, DiagnosticsAreWrittenOnlyWhenTheyChange) {
    TestEngine engine;
    auto channel = open("", engineClient(engine.port()));
    const ZUVAutomatorEngine::Ptr record = channel->engines().at(0);
    ASSERT_TRUE(waitForStatus(*record, ZUVAutomatorEngine::Playing));
    // The line from the start of play has to be in first, since it is the first of the three
    // expected and the value the next calls are compared with.
    ASSERT_TRUE(engine.waitFor("enablediagnostics 0,0"));
    record->enableDiagnosticsWithQuality(0, 0);
    record->disableDiagnostics();
    record->enableDiagnosticsWithQuality(50, 2);
    record->enableDiagnosticsWithQuality(50, 2);
    record->disableDiagnostics();
    record->disableDiagnostics();
    // Serves as an end mark: lines on one connection arrive in order, so once "end" is there, any
    // diagnostics line written before it is there too.
    record->sendString("end");
    ASSERT_TRUE(engine.waitFor("end"));
    std::vector<std::string> diagnostics;
    for (const std::string &line : engine.received)
        if (line.starts_with("enablediagnostics")) diagnostics.push_back(line);
    // The line carries the two values in reverse order of the arguments: a quality of 50 with 2
    // becomes "2,50".
    EXPECT_EQ(diagnostics, (std::vector<std::string>{"enablediagnostics 0,0", "enablediagnostics 2,50", "enablediagnostics 0,0"}));
}

// An engine that answers with "nackConfig" must not play. The record keeps the text after that
// word as its error and gets no properties.
TEST_F(ChannelEngineTest, RefusedConfigurationKeepsTheReason) {
    TestEngine engine;
    engine.configurationRefusal = "nackConfig No video device found";
    auto channel = open("", engineClient(engine.port()));
    const ZUVAutomatorEngine::Ptr record = channel->engines().at(0);
    ASSERT_TRUE(waitForStatus(*record, ZUVAutomatorEngine::ConfigurationError));
    EXPECT_EQ(record->configurationError(), "No video device found");
    EXPECT_FALSE(record->hasProperties());
    // The refusal stands until the connection is made again.
    ASSERT_TRUE(engine.waitForPrefix("tracks "));
    zuv::test::runMainFor(0.5);
    EXPECT_EQ(record->status(), ZUVAutomatorEngine::ConfigurationError);
    EXPECT_EQ(engine.count("play"), 0u);
}

// Checks how the heartbeat balance recovers from below zero, then that a restart command leads to
// a second, fully configured connection with the first one closed.
TEST_F(ChannelEngineTest, HeartbeatBalanceAndRestart) {
    TestEngine engine;
    auto channel = open("", engineClient(engine.port()));
    const ZUVAutomatorEngine::Ptr record = channel->engines().at(0);
    ASSERT_TRUE(waitForStatus(*record, ZUVAutomatorEngine::Playing));
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return record->heartbeatCount() > 0; }));
    while (record->heartbeatCount() > -2) record->checkHeartbeat();
    // The balance was pushed down to -2 by hand, so only a heartbeat from the engine can raise it.
    // Simple counting would give -1, but the result must be 1, so old debt is not carried over.
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return record->heartbeatCount() > -2; }));
    EXPECT_EQ(record->heartbeatCount(), 1) << "a heartbeat after a negative balance counts from 1";

    record->quitWithRestart(true);
    EXPECT_TRUE(engine.waitFor("restart " + std::to_string(engine.port())));
    // The second "channel Test0" proves a new connection. Waiting for Playing alone could succeed
    // at once on the status left from the old one.
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return engine.count("channel Test0") == 2; }, 20));
    EXPECT_TRUE(waitForStatus(*record, ZUVAutomatorEngine::Playing));
    // The old connection is closed once the command had time to leave.
    EXPECT_TRUE(zuv::test::runMainUntil([&] { return engine.server->streams().size() == 1; }));
}

// Checks single fields of the comma-separated list for several formats, along with the settings
// that go into it whatever the format.
TEST_F(ChannelEngineTest, ConfigurationListFollowsTheFormat) {
    struct Case {
        const char *format;
        // Index after the split at commas, where 0 is the format name itself.
        size_t position;
        const char *value;
    } cases[] = {{"SD PAL Widescreen", 7, "T"}, {"SD PAL", 7, "F"},    {"HD 720p50", 2, "2"},  {"HD 1080i25", 2, "0"},
                 {"SD NTSC", 2, "1"},           {"Nonsense", 1, "8"}, {"HD 1080i25", 15, "F"}, {"HD 1080i25", 16, "0"}};
    // Made with default settings and belonging to none of the channels, so the end of the list is
    // the same for every case.
    auto engine = ZUVAutomatorEngine::initWithHostName("127.0.0.1", 5509, "E", 0);
    for (const Case &test : cases) {
        auto channel = open("<liveInputIndex>3</liveInputIndex><restartEngineReconnects>7</restartEngineReconnects>", "",
                            false, test.format);
        const std::string list = channel->formatList(*engine);
        ASSERT_EQ(list.rfind("retRequestFormat ", 0), 0u);
        // 17 is the length of "retRequestFormat " with its space, so field 0 begins at the format
        // name.
        const std::vector<std::string> fields = zuv::split(list.substr(17), ',');
        // Has to stop the test on a short list, as the checks below read up to field 17 by index.
        ASSERT_EQ(fields.size(), 27u) << list;
        EXPECT_EQ(fields[0], test.format);
        EXPECT_EQ(fields[test.position], test.value) << test.format << " position " << test.position;
        EXPECT_EQ(fields[11], "3");
        EXPECT_EQ(fields[17], "7");
        // These last eight fields come from the engine: video device, video buffer, audio
        // channels, the two audio delays, audio buffer, and proxy width and height. The 19 fields
        // before them are the channel's.
        EXPECT_TRUE(list.ends_with(",0,2.000000,2,0,0,1,360,202")) << list;
    }
    EXPECT_EQ(ZUVAutomatorClient::init()->formatOptions(), "");
}

// Checks defaults, which element wins when several give the same value, and that a record survives
// being written and read back.
TEST_F(ChannelEngineTest, EngineSettingsFromXML) {
    auto fresh = engineFromXML("");
    EXPECT_EQ(fresh->audioMaximumChannels(), 2);
    EXPECT_EQ(fresh->audioMovieDelay(), 0);
    EXPECT_EQ(fresh->audioLiveInputDelay(), 0);
    EXPECT_EQ(fresh->audioBuffer(), 1);
    EXPECT_EQ(fresh->videoDevice(), 0);
    EXPECT_FLOAT_EQ(fresh->videoBuffer(), 2.0f);
    EXPECT_EQ(fresh->proxyWidth(), 360);
    EXPECT_EQ(fresh->proxyHeight(), 202);
    EXPECT_FALSE(fresh->streamingOutput());
    EXPECT_EQ(fresh->streaming().videoBitRate, 1500);
    EXPECT_EQ(fresh->streaming().destination, "rtmp://127.0.0.1/live/zuv");
    // Both elements are left out as long as there is nothing for them to hold, although
    // streaming() already answers with defaults.
    EXPECT_FALSE(fresh->encodeToXML()->firstElementForName("configuration"));
    EXPECT_FALSE(fresh->encodeToXML()->firstElementForName("streamingOutput"));

    // videoBufferSeconds goes before videoBuffer when both are present, here 0.5 over 3.
    EXPECT_FLOAT_EQ(engineFromXML("<videoBufferSeconds>0.5</videoBufferSeconds><videoBuffer>3</videoBuffer>")->videoBuffer(), 0.5f);
    EXPECT_FLOAT_EQ(engineFromXML("<videoBuffer>3</videoBuffer>")->videoBuffer(), 3.0f);
    // Two elements of the same name count as none: neither 1 nor 4 is taken and the default 2
    // stays.
    EXPECT_FLOAT_EQ(engineFromXML("<videoBufferSeconds>1</videoBufferSeconds><videoBufferSeconds>4</videoBufferSeconds>")->videoBuffer(),
                    2.0f);

    // The presence of the element switches streaming on, and what it does not name keeps its
    // default; a missing user stays unset.
    auto streaming = engineFromXML("<videoDevice>2</videoDevice><streamingOutput><videoBitRate>800</videoBitRate>"
                                   "<password>s3cret</password></streamingOutput>");
    EXPECT_TRUE(streaming->streamingOutput());
    EXPECT_EQ(streaming->streaming().videoBitRate, 800);
    EXPECT_EQ(streaming->streaming().videoProfileLevel, 7);
    EXPECT_EQ(streaming->streaming().container, 0);
    EXPECT_FALSE(streaming->streaming().fixedKeyFrames);
    EXPECT_FALSE(streaming->streaming().user);
    // The options begin with a comma because they are appended to the channel's own fields. Only
    // the first value, the video device, differs from the defaults.
    EXPECT_EQ(streaming->formatOptions(), ",2,2.000000,2,0,0,1,360,202");
    // Written and read back the same.
    auto again = ZUVAutomatorEngine::initWithXML(*streaming->encodeToXML(), 0);
    EXPECT_EQ(again->encodeToXML()->XMLString(), streaming->encodeToXML()->XMLString());
    // The XML gave no uid, so the record has one of its own, which must be written out or the copy
    // would get another.
    EXPECT_EQ(again->uid(), streaming->uid());
}

// Checks how a plain client record reads its repositories and switches, then which connecting
// peers it accepts as its own.
TEST_F(ChannelEngineTest, ClientRecordsAndTheirPeers) {
    zuv::XMLNodePtr element = zuv::parseXML(
        "<client><uid>K</uid><name>Desk</name><clientType>2</clientType><hostName>localhost</hostName><port>0</port>"
        "<sendHeartbeats>F</sendHeartbeats><overrideRepositories>T</overrideRepositories>"
        "<videoRepository><folder>/old</folder></videoRepository>"
        "<repositories><graphicRepository>/g</graphicRepository><videoRepository>/v</videoRepository></repositories></client>");
    auto client = ZUVAutomatorClient::initWithXML(*element, 2);
    EXPECT_EQ(client->uid(), "K");
    EXPECT_FALSE(client->sendHeartbeats());
    ASSERT_EQ(client->repositories().size(), 3u);
    // The folder given directly in the client comes first. Those under "repositories" follow with
    // video before graphic, although the XML has them the other way round.
    EXPECT_EQ(client->repositories()[0]->path(), "/old");
    EXPECT_EQ(client->repositories()[1]->path(), "/v");
    EXPECT_EQ(client->repositories()[2]->path(), "/g");
    EXPECT_EQ(client->description(), "Desk:0");
    auto copy = ZUVAutomatorClient::initWithXML(*client->encodeToXML(), 2);
    EXPECT_EQ(copy->encodeToXML()->XMLString(), client->encodeToXML()->XMLString());

    struct Case {
        const char *hostName;
        std::optional<std::string> address;
        bool matches;
    } cases[] = {{"localhost", "127.0.0.1", true},  {"localhost", "127.0.0.2", true}, {"localhost", "::ffff:127.0.0.1", true},
                 {"localhost", "192.0.2.7", false},  {"localhost", std::nullopt, true}, {"192.0.2.7", "192.0.2.7", true},
                 {"192.0.2.7", "127.0.0.1", false},  {"", "127.0.0.1", false},          {"127.0.0.1", "127.0.0.2", false}};
    for (const Case &test : cases) {
        client->setHostName(test.hostName);
        EXPECT_EQ(client->matchesIPv4(test.address, std::nullopt), test.matches)
            << test.hostName << " / " << test.address.value_or("none");
    }
    client->setHostName("desk.example");
    // The address does not look like the host name, so the match comes from the peer's name in the
    // second argument.
    EXPECT_TRUE(client->matchesIPv4("192.0.2.7", "desk.example"));
}

// Asks for the roles of two engines on a channel that is not started, so neither plays and the
// answers rest on the tracks and the redundancy mode alone.
TEST_F(ChannelEngineTest, RolesFollowTheTracks) {
    auto channel = open("<redundancyMode>1</redundancyMode>",
                        engineClient(5509) +
                            "<client><uid>E2</uid><name>Slave</name><clientType>0</clientType><hostName>127.0.0.1</hostName>"
                            "<port>5510</port></client>",
                        false);
    ASSERT_EQ(channel->engines().size(), 2u);
    const auto master = channel->engines()[0], slave = channel->engines()[1];
    // Only v0 gets the slave; g0 keeps just its master, which is what separates the answers for
    // the prefixes "v" and "g" below.
    channel->trackWithIdentifier("v0")->setSlaveUID("E2");
    EXPECT_TRUE(channel->engineRoles().isMasterEngine(*master));
    EXPECT_FALSE(channel->engineRoles().isMasterEngine(*slave));
    EXPECT_TRUE(channel->engineRoles().isSlaveEngine(*slave));
    EXPECT_TRUE(channel->engineRoles().isSlaveOperatingAsMaster(*slave)) << "the master does not play";
    EXPECT_EQ(channel->engineRoles().tracksForAutomatorEngine(*master),
              (std::vector<std::string>{"g0", "v0"}));
    // No prefix means every track. In redundancy mode 1 the slave is included, while in mode 2,
    // set further down, only the master remains.
    EXPECT_EQ(channel->engineRoles().allChannelEnginesForTrackPrefix(std::nullopt),
              (std::vector<ZUVAutomatorEngine::Ptr>{master, slave}));
    EXPECT_EQ(channel->engineRoles().allChannelEnginesForTrackPrefix("g"),
              (std::vector<ZUVAutomatorEngine::Ptr>{master}));
    // The prefix fits a0, but that track has no master or slave.
    EXPECT_TRUE(channel->engineRoles().allChannelEnginesForTrackPrefix("a").empty());
    EXPECT_TRUE(channel->engineRoles().isEngineAssignedToTrack(*slave, "v"));
    EXPECT_FALSE(channel->engineRoles().isEngineAssignedToTrack(*slave, "g"));
    channel->setRedundancyMode(2);
    EXPECT_EQ(channel->engineRoles().allChannelEnginesForTrackPrefix(std::nullopt),
              (std::vector<ZUVAutomatorEngine::Ptr>{master}));
    // Removing an engine takes it off its tracks; the configuration keeps the records.
    channel->removeClient(slave);
    // The track would otherwise go on naming a uid that no client has any more.
    EXPECT_FALSE(channel->trackWithIdentifier("v0")->slaveUID());
    zuv::XMLNodePtr clients = channel->updateConfig()->firstElementForName("clients");
    ASSERT_TRUE(clients);
    EXPECT_EQ(clients->elementsForName("client").size(), 1u);
}

// Follows a changed folder from the channel to the engine, which learns of it through a restart
// and a new configuration and not by a line on the running connection.
TEST_F(ChannelEngineTest, ARepositoryChangeRestartsTheEnginesWhichTakeTheNewFolders) {
    TestEngine engine;
    auto channel = open("", engineClient(engine.port()));
    const ZUVAutomatorEngine::Ptr record = channel->engines().at(0);
    ASSERT_TRUE(waitForStatus(*record, ZUVAutomatorEngine::Playing));
    ASSERT_EQ(channel->repositories().size(), 1u);
    channel->repositories()[0]->setPath("/media/moved");
    // Setting the path alone is followed by this call, which tells the channel to act on it; the
    // restart is expected after it.
    channel->updatedRepositoryFolder();
    EXPECT_TRUE(engine.waitFor("restart " + std::to_string(engine.port())));
    // Connected again, the engine hears of the folder as it is now.
    EXPECT_TRUE(engine.waitFor("videoRepository /media/moved"));
    EXPECT_TRUE(waitForStatus(*record, ZUVAutomatorEngine::Playing));
    EXPECT_EQ(engine.count("channel Test0"), 2u);
}

// Covers the same call before the engine is configured, while the channel is on air, with the
// graphic removed, and for a track without an engine.
TEST_F(ChannelEngineTest, AnInfiniteGraphicSetOnAirReachesTheTracksEngineAtOnce) {
    TestEngine engine;
    auto channel = open("", engineClient(engine.port()));
    // Off air the change waits for the engine's configuration.
    channel->trackHasInfiniteGraphic(channel->trackWithIdentifier("g0"), std::string("/gfx/early.png"));
    const ZUVAutomatorEngine::Ptr record = channel->engines().at(0);
    ASSERT_TRUE(waitForStatus(*record, ZUVAutomatorEngine::Playing));
    // The channel's mode is waited for separately from the engine's status, since the changes
    // below are meant for a channel already on air.
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return channel->mode() == 3; }));
    // The early change replaced the path from the configuration and went out once, with the
    // configuration, not a second time at play.
    EXPECT_EQ(engine.count("infiniteTrack g0 /gfx/early.png"), 1u);
    channel->trackHasInfiniteGraphic(channel->trackWithIdentifier("g0"), std::string("/gfx/logo.png"));
    EXPECT_TRUE(engine.waitFor("infiniteTrack g0 /gfx/logo.png"));
    channel->trackHasInfiniteGraphic(channel->trackWithIdentifier("g0"), std::nullopt);
    // Removing the graphic sends the track's identifier with no path after it.
    EXPECT_TRUE(engine.waitFor("infiniteTrack g0"));
    // A track without an engine tells nobody.
    channel->trackHasInfiniteGraphic(channel->trackWithIdentifier("a0"), std::string("/gfx/none.png"));
    record->sendString("end");
    // "end" goes to the one engine after the change to a0, so a line for a0 would have arrived
    // before it.
    ASSERT_TRUE(engine.waitFor("end"));
    EXPECT_EQ(engine.count("infiniteTrack a0 /gfx/none.png"), 0u);
}
