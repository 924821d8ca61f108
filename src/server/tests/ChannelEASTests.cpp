// Emergency alerts on a channel: the "eas" element, the template, alerts
// turned into nodes on the two EAS tracks, finished nodes and the clean-up.
#include "preview/ZUVAudioMapping.h"
#include "server/ZUVAutomatorChannel.h"
#include "model/ZUVProjectPlay.h"
#include "server/ZUVProjectQuery.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using TC = ZUVProjectTimecode;

// Stands in for the audio reader of the schedule model: a ".wav" file
// becomes an audio play whose length in seconds is the file's size in bytes.
class SizedAudioReader : public ZUVProjectAttributeReader {
  public:
    explicit SizedAudioReader(std::string path) : path_(std::move(path)) {}
    // Fills the node from the path alone: the string argument is ignored and the answer is true
    // whatever the node held before.
    bool setAttributesForNode(ZUVProjectPlay &node, const std::string &) override {
        node.setName(ZUVProjectFileDisplayName(path_));
        node.setDuration(duration());
        node.setResource(path_, ZUVProjectResourceAudio);
        return true;
    }
    std::vector<std::string> trackPrefixes() const override { return {"a"}; }
    // A file of 7 bytes gives a play of 7 seconds. file_size throws when the file does not exist,
    // so a reader must only be asked for its duration while the file is on disk.
    TC::Ptr duration() const override {
        return TC::timecodeWithSeconds(double(std::filesystem::file_size(path_)));
    }
    std::optional<std::vector<ZUVProjectChapter>> chapters() const override { return std::nullopt; }
    std::optional<ZUVProjectReaderAlert> validateReaderWithAlert() override { return std::nullopt; }

  private:
    std::string path_;
};

// Packs one name and value pair into bytes that parseData can take. The arguments are turned round
// on the way, because addData wants the payload before the name.
std::string item(const std::string &name, const std::string &payload) {
    std::string bytes;
    ZUVEASAlert::addData(payload, name, bytes);
    return bytes;
}

// Gives each test its own channel bundle and alert folder, both inside one temporary folder. Tests
// build alerts with alert(), hand them to the channel and look at the nodes on the two EAS tracks.
// Times are checked as offsets from the single reading in now.
class ChannelEASTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(data());
        // Port 0 lets the system choose free ports, so the listeners cannot collide with a port
        // already in use. Audio goes to a1 rather than a0, which leaves a0 as the track that must
        // stay empty.
        channel = open("<eas><messagePort>0</messagePort><dataPort>0</dataPort><dataPath>" + data() +
                       "</dataPath><audioTrack>a1</audioTrack><fxTrack>g0</fxTrack><masterVolume>0.5</masterVolume></eas>");
        ASSERT_TRUE(channel);
        channel->setFormat("HD 1080i50");
        channel->eas().setEASReaderFactory(
            [this](const std::string &path) -> std::unique_ptr<ZUVProjectAttributeReader> {
                // The check for existence keeps a path without a file away from SizedAudioReader,
                // whose duration would throw.
                if (path.size() > 4 && path.ends_with(".wav") && std::filesystem::exists(path))
                    return std::make_unique<SizedAudioReader>(path);
                return channel->project()->readerForFile(path, nullptr);
            });
        // Read once and shared by the channel's current time, the start times in alert() and
        // secondsAfterNow(), so that all offsets count from the same moment.
        now = ZUVAbsoluteTimeGetCurrent();
        channel->setCurrentTime(TC::withDate(now).copy());
    }
    void TearDown() override {
        // TearDown also runs when the assertion on the channel in SetUp has failed, and then there
        // is nothing to clean up.
        if (channel) channel->cleanUp();
    }
    std::string data() const { return folder.file("alerts"); }
    std::string configFile() const { return folder.file("EAS.zuvchannel/config.xml"); }
    // Writes the configuration before opening the bundle that holds it. The check is an EXPECT
    // because the ASSERT macros cannot be used in a function that returns a value.
    ZUVAutomatorChannel::Ptr open(const std::string &eas) {
        EXPECT_TRUE(zuv::test::writeFile(configFile(), "<channel><track><identifier>g0</identifier><name>G</name></track>"
                                                       "<track><identifier>v0</identifier><name>V</name></track>"
                                                       "<track><identifier>a0</identifier><name>A</name></track>"
                                                       "<track><identifier>a1</identifier><name>B</name></track>" +
                                                           eas + "</channel>"));
        return ZUVAutomatorChannel::initWithPath(folder.file("EAS.zuvchannel"), nullptr, nullptr, nullptr, nullptr);
    }
    // An alert whose files are in the data folder: each named part gets that many bytes (seconds).
    ZUVEASAlert::Ptr alert(const std::string &id, double startOffset, double duration,
                           const std::vector<std::pair<std::string, size_t>> &parts, bool withText = true) {
        ZUVEASAlert::Ptr made = ZUVEASAlert::alertWithDataPath(data());
        std::string message = "#BEGIN\n";
        // An empty identifier leaves the line out altogether, so the alert has no EAS.ID rather
        // than a blank one.
        if (!id.empty()) message += "EAS.ID=" + id + "\n";
        char line[128];
        // The message counts its start in seconds since 1970, hence the constant added to the
        // absolute time. With an offset of -20 and a duration of 60 the alert began 20 seconds ago
        // and ends 40 seconds from now.
        std::snprintf(line, sizeof line, "EAS.START_TIME=%f\nEAS.DURATION=%f\n",
                      now + ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970 + startOffset, duration);
        message += line;
        if (withText) message += "EAS.TRANSLATION=Take shelter\n";
        for (const auto &[key, seconds] : parts) {
            // Identifier and key together make the name unique in the shared folder:
            // "E-EAS.AUDIO.FILE.wav" and "F-EAS.AUDIO.FILE.wav" can be removed independently.
            const std::string file = id + "-" + key + ".wav";
            message += key + "=" + file + "\n";
            EXPECT_TRUE(made->parseData(item("name", file) + item("data", std::string(seconds, 'x'))));
        }
        EXPECT_TRUE(made->parseMessage(message + "#END\n"));
        // The files have to be on disk before the alert is scheduled, because the readers take the
        // durations from them.
        EXPECT_TRUE(made->saveData());
        return made;
    }
    // Returns the track's live list, not a copy, so each call shows the state after the latest
    // scheduling or clean-up. It needs the EAS tracks to exist and cannot be used after stopEAS().
    std::vector<ZUVProjectNode::Ptr> &audioNodes() {
        return channel->eas().easAudioTrack()->scheduledNodes();
    }
    std::vector<ZUVProjectNode::Ptr> &graphicNodes() { return channel->eas().easFXTrack()->scheduledNodes(); }
    double secondsAfterNow(const ZUVProjectNode &node) const {
        return node.startTime()->differenceInSecondsTo(TC::withDate(now));
    }

    // Members are destroyed in reverse order, so the channel goes first, while its folder still
    // exists.
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    ZUVAutomatorChannel::Ptr channel;
    ZUVAbsoluteTime now = 0;
};

} // namespace

TEST_F(ChannelEASTest, TheEASElementMakesTheServerTracksAndTemplate) {
    ASSERT_TRUE(channel->eas().easServer());
    EXPECT_TRUE(channel->eas().easServer()->isRunning());
    EXPECT_EQ(channel->eas().easServer()->delegate(), channel.get());
    EXPECT_EQ(channel->eas().easAudioTrack()->identifier(), "a1");
    EXPECT_EQ(channel->eas().easFXTrack()->identifier(), "g0");
    EXPECT_EQ(channel->eas().easTemplateName(), "EAS.qtz");
    EXPECT_DOUBLE_EQ(channel->eas().easMasterVolume(), 0.5);
    // the template came from the resources; its inputs are the message keys with "_"
    ASSERT_TRUE(std::filesystem::exists(data() + "/EAS.qtz"));
    auto reader = channel->project()->readerForFile(data() + "/EAS.qtz", nullptr);
    auto graphic = ZUVProject::nodeWithReader(reader.get(), "g");
    ASSERT_TRUE(graphic);
    for (const char *input : {"EAS_TRANSLATION", "EAS_ID", "EAS_AUDIO_FILE_PRE_ALERT", "EAS_DURATION"})
        EXPECT_TRUE(graphic->attributeForKey(input)) << input;

    // The saved element also holds settings that SetUp did not give, with their defaults: both
    // flags as F and the template name EAS.qtz. The search is for one unbroken string, so the
    // order of the children counts too.
    ASSERT_TRUE(channel->save());
    const std::string saved = zuv::test::readFile(configFile());
    EXPECT_NE(saved.find("<eas><messagePort>0</messagePort><dataPort>0</dataPort><dataPath>" + data() +
                         "</dataPath><verboseLogging>F</verboseLogging><saveAlerts>F</saveAlerts><audioTrack>a1</audioTrack>"
                         "<fxTrack>g0</fxTrack><templateName>EAS.qtz</templateName><masterVolume>0.500000</masterVolume></eas>"),
              std::string::npos)
        << saved;

    // Stopping drops the server, the track and the template name, and the next save then writes no
    // eas element.
    channel->eas().stopEAS();
    EXPECT_FALSE(channel->eas().easServer());
    EXPECT_FALSE(channel->eas().easAudioTrack());
    EXPECT_FALSE(channel->eas().easTemplateName());
    ASSERT_TRUE(channel->save());
    EXPECT_EQ(zuv::test::readFile(configFile()).find("<eas>"), std::string::npos);
}

// The parts last 2, 3, 4, 5 and 6 seconds, so the nodes start at 10, 12, 15, 19 and 24 and the
// last one ends at 30.
TEST_F(ChannelEASTest, AnAlertWithoutTheWholeAudioPlaysItsPartsBackToBack) {
    const auto made = alert("A", 10, 60,
                            {{"EAS.AUDIO.FILE.PRE_ALERT", 2}, {"EAS.AUDIO.FILE.HEADER", 3}, {"EAS.AUDIO.FILE.ATTN", 4},
                             {"EAS.AUDIO.FILE.EOM", 5}, {"EAS.AUDIO.FILE.POST_ALERT", 6}});
    channel->eas().scheduleEASAlert(made);
    ASSERT_EQ(audioNodes().size(), 5u);
    double expected = 10;
    for (const ZUVProjectNode::Ptr &node : audioNodes()) {
        EXPECT_NEAR(secondsAfterNow(*node), expected, 0.05) << node->name().value_or("");
        // A duration is itself a timecode, so its seconds since midnight are the length in
        // seconds.
        expected += node->duration()->secondsSinceMidnight();
        EXPECT_EQ(node->attributeForKey(zuvNodeEASIDKey)->stringValue(), "A");
        EXPECT_EQ(node->attributeForKey(zuvNodeEASIDKey)->flags(), 9u);
        // This is the masterVolume from the eas element in SetUp, passed on to each audio node.
        EXPECT_DOUBLE_EQ(node->attributeForKey(zuvNodeLiveVolumeKey)->doubleValue(), 0.5);
        const auto mapping = node->attributeForKey(zuvNodeAudioMappingKey);
        ASSERT_TRUE(mapping && mapping->arrayValue());
        EXPECT_EQ(*mapping->arrayValue(), ZUVAudioMapping::monoToStereoMapping()->values());
    }
    EXPECT_NEAR(expected, 10 + 2 + 3 + 4 + 5 + 6, 0.05);

    ASSERT_EQ(graphicNodes().size(), 1u);
    const ZUVProjectNode::Ptr graphic = graphicNodes()[0];
    EXPECT_NEAR(secondsAfterNow(*graphic), 10, 0.05);
    // The graphic stays for the alert's full 60 seconds, although the audio is over after 20.
    EXPECT_NEAR(graphic->duration()->secondsSinceMidnight(), 60, 0.05);
    EXPECT_EQ(graphic->attributeForKey("EAS_TRANSLATION")->stringValue(), "Take shelter");
    EXPECT_EQ(graphic->attributeForKey("EAS_ID")->stringValue(), "A");
    EXPECT_EQ(graphic->attributeForKey(zuvNodeEASIDKey)->stringValue(), "A");

    // the push hands both lists to the schedule query as the tracks' direct nodes
    ZUVProjectQuery query(channel->project(), TC::withDate(now), TC::withDate(now + 120), nullptr, 0);
    // The nodes must be added before performQuery() builds the playlist. The window of 120 seconds
    // covers both the audio, up to 30, and the graphic, up to 70.
    channel->eas().addEASNodesToQuery(query);
    const zuv::XMLNodePtr &playlist = query.performQuery();
    EXPECT_EQ(playlist->nodesForXPath("track[@id='a1']/node").size(), 5u) << playlist->XMLString();
    EXPECT_EQ(playlist->nodesForXPath("track[@id='g0']/node").size(), 1u);
    EXPECT_EQ(playlist->nodesForXPath("track[@id='a0']/node").size(), 0u);
}

// The whole file lasts 7 seconds and the two parts 5 together, so the length shows which was used.
TEST_F(ChannelEASTest, TheWholeAudioWinsOverTheParts) {
    channel->eas().scheduleEASAlert(
        alert("B", 10, 30, {{"EAS.AUDIO.FILE", 7}, {"EAS.AUDIO.FILE.HEADER", 3}, {"EAS.AUDIO.FILE.EOM", 2}},
              false));
    ASSERT_EQ(audioNodes().size(), 1u);
    EXPECT_NEAR(audioNodes()[0]->duration()->secondsSinceMidnight(), 7, 0.05);
    EXPECT_TRUE(graphicNodes().empty()) << "no translation, no graphic";
}

// This alert would run from -20 to 40, so it is not over yet. Its start moves to 5 and the 60
// seconds are kept, which puts the end at 65 instead of 40.
TEST_F(ChannelEASTest, AnAlertUnderWayStartsFiveSecondsFromNowAndKeepsItsLength) {
    channel->eas().scheduleEASAlert(alert("C", -20, 60, {{"EAS.AUDIO.FILE", 4}}));
    ASSERT_EQ(audioNodes().size(), 1u);
    EXPECT_NEAR(secondsAfterNow(*audioNodes()[0]), 5, 0.05);
    ASSERT_EQ(graphicNodes().size(), 1u);
    EXPECT_NEAR(secondsAfterNow(*graphicNodes()[0]), 5, 0.05);
    EXPECT_NEAR(graphicNodes()[0]->duration()->secondsSinceMidnight(), 60, 0.05);
}

// The alert ended 70 seconds ago. It gets no nodes, but it is still listed and its file kept,
// because scheduling alone does not remove it.
TEST_F(ChannelEASTest, APastAlertSchedulesNothingAndLeavesWithTheNextCleanUp) {
    const auto past = alert("D", -100, 30, {{"EAS.AUDIO.FILE", 3}});
    channel->eas().scheduleEASAlert(past);
    EXPECT_TRUE(audioNodes().empty());
    EXPECT_TRUE(graphicNodes().empty());
    EXPECT_EQ(channel->eas().easAlerts().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(data() + "/D-EAS.AUDIO.FILE.wav"));
    // The clean-up runs for any finished identifier, even one that belongs to no node, and drops
    // alerts that have no nodes left.
    channel->eas().scheduleEASNodeFinished("not-an-eas-node");
    EXPECT_TRUE(channel->eas().easAlerts().empty());
    EXPECT_FALSE(std::filesystem::exists(data() + "/D-EAS.AUDIO.FILE.wav"));
}

TEST_F(ChannelEASTest, FinishedNodesRemoveOnlyTheirOwnAlertsFiles) {
    channel->eas().scheduleEASAlert(alert("E", 10, 30, {{"EAS.AUDIO.FILE", 3}}));
    channel->eas().scheduleEASAlert(alert("F", 10, 30, {{"EAS.AUDIO.FILE", 3}}, false));
    ASSERT_EQ(audioNodes().size(), 2u);
    ASSERT_EQ(graphicNodes().size(), 1u);
    // The identifiers are copied now because the lists shrink as nodes finish. The audio nodes
    // stand in the order in which E and F were scheduled.
    const std::string eAudio = audioNodes()[0]->uid(), fAudio = audioNodes()[1]->uid(), eGraphic = graphicNodes()[0]->uid();

    channel->eas().scheduleEASNodeFinished(eAudio);
    EXPECT_EQ(channel->eas().easAlerts().size(), 2u) << "E still has its graphic";
    // F had no text and so only this one node; with it gone, the alert and its file leave while
    // E's stay.
    channel->eas().scheduleEASNodeFinished(fAudio);
    ASSERT_EQ(channel->eas().easAlerts().size(), 1u);
    EXPECT_EQ(channel->eas().easAlerts()[0]->messageValue("EAS.ID"), "E");
    EXPECT_FALSE(std::filesystem::exists(data() + "/F-EAS.AUDIO.FILE.wav"));
    EXPECT_TRUE(std::filesystem::exists(data() + "/E-EAS.AUDIO.FILE.wav"));
    channel->eas().scheduleEASNodeFinished(eGraphic);
    EXPECT_TRUE(channel->eas().easAlerts().empty());
    EXPECT_FALSE(std::filesystem::exists(data() + "/E-EAS.AUDIO.FILE.wav"));
    EXPECT_TRUE(std::filesystem::exists(data() + "/EAS.qtz")) << "the template stays";

    // an alert without an identifier never matches its nodes
    channel->eas().scheduleEASAlert(alert("", 10, 30, {{"EAS.AUDIO.FILE", 3}}));
    // One node, not three: those of E and F left the track when they were reported finished.
    ASSERT_EQ(audioNodes().size(), 1u);
    channel->eas().scheduleEASNodeFinished("unknown");
    EXPECT_TRUE(channel->eas().easAlerts().empty());
    // The alert is gone, but its node stays on the track, since nothing ties the two together.
    EXPECT_EQ(audioNodes().size(), 1u);
}

TEST_F(ChannelEASTest, MissingFilesAreSkippedAndTheAudioStillPlays) {
    // Without the template there is no graphic, even though this alert has a translation.
    std::filesystem::remove(data() + "/EAS.qtz");
    auto made = alert("G", 10, 30, {{"EAS.AUDIO.FILE.HEADER", 3}, {"EAS.AUDIO.FILE.EOM", 2}});
    made->setMessageValue("EAS.AUDIO.FILE.ATTN", "nothing.txt"); // no reader for it: skipped without a gap
    channel->eas().scheduleEASAlert(made);
    ASSERT_EQ(audioNodes().size(), 2u);
    // The header runs from 10 to 13 and the next playable part follows at once.
    EXPECT_NEAR(secondsAfterNow(*audioNodes()[1]), 13, 0.05);
    EXPECT_TRUE(graphicNodes().empty());
}

TEST_F(ChannelEASTest, AnAlertFromTheListenersReachesTheTracks) {
    ASSERT_TRUE(channel->start());
    const ZUVEASServer::Ptr &server = channel->eas().easServer();
    // The configured ports are 0, so the real ones are known only after the listeners have bound
    // them.
    ASSERT_TRUE(zuv::test::waitUntil([&] { return server->boundDataPort() != 0 && server->boundMessagePort() != 0; }));
    ZUVEASAlert::Ptr made = alert("H", 10, 30, {{"EAS.AUDIO.FILE", 3}});
    // alert() has already written this file into the folder the channel uses. Removing it means
    // that its return can only come from the data sent below.
    std::filesystem::remove(data() + "/H-EAS.AUDIO.FILE.wav");
    EXPECT_EQ(sendData(made->dataWithIndex(0), "127.0.0.1", server->boundDataPort()), 0);
    EXPECT_EQ(sendData(made->messageData(), "127.0.0.1", server->boundMessagePort()), 0);
    // There is no wait here, so the file must already be stored when the two sends have returned.
    EXPECT_TRUE(std::filesystem::exists(data() + "/H-EAS.AUDIO.FILE.wav"));
    size_t audio = 0, graphic = 0;
    ASSERT_TRUE(zuv::test::waitUntil([&] {
        // The counts are taken on the schedule thread because the running channel may change the
        // lists meanwhile. They are compared right after the call, so it has to wait for the work
        // to finish.
        channel->performOnScheduleThread(
            ZUVAutomatorChannel::WorkItem::SendStatus,
            [&] {
                audio = audioNodes().size();
                graphic = graphicNodes().size();
            },
            true);
        return audio == 1 && graphic == 1;
    }));
}
