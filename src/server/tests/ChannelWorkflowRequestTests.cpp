// The workflow port's requests: schedule, channel, channel status, repositories, execute.
#include "server/ZUVAutomatorChannel.h"
#include "model/ZUVProjectContainer.h"
#include "model/ZUVProjectPlay.h"
#include "model/ZUVProjectTrack.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using TC = ZUVProjectTimecode;
using D = zuv::Value::Dictionary;

class WorkflowRequestTest : public ::testing::Test {
  protected:
    void SetUp() override {
        TC::fps25();
        std::filesystem::create_directories(folder.file("R.zuvchannel/Schedule"));
        ASSERT_TRUE(zuv::test::writeFile(
            folder.file("R.zuvchannel/config.xml"),
            "<channel><format>HD 1080i50</format><track><identifier>v0</identifier><name>V</name></track>"
            "<user><uid>U1</uid><name>op</name><rights>1</rights><password>0123abcd</password></user>"
            "<streamingOutput><user>s</user><password>secret</password></streamingOutput>"
            "<repositories><videoRepository>/media/clips</videoRepository></repositories></channel>"));
        channel = ZUVAutomatorChannel::initWithPath(folder.file("R.zuvchannel"), nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(channel);
    }
    void TearDown() override {
        if (channel) channel->cleanUp();
    }
    zuv::Value ask(D request) { return channel->scheduleWorkflowRequest(zuv::Value(std::move(request))); }
    static std::string text(const zuv::Value &answer, const char *key) {
        const zuv::Value *value = answer.find(key);
        return value && value->isString() ? value->toString() : "<none>";
    }
    // A playlist at the time with clips of the given lengths (minutes) on v0.
    ZUVProjectNode::Ptr playlist(const char *start, const std::vector<std::pair<const char *, uint32_t>> &clips) {
        auto day = channel->project()->dayNodeForDate(TC::withString(start), true);
        auto list = ZUVProjectContainer::create();
        list->setUid(std::string("L-") + start);
        list->startTime()->takeValues(TC::withString(start));
        uint32_t total = 0;
        for (const auto &clip : clips) total += clip.second;
        list->duration()->takeValues(TC::withFrames(total * 60 * TC::framesPerSecond()));
        list->addTracksWithIdentifiers({"v0"});
        auto track = list->trackWithIdentifier("v0");
        TC at = TC::withString(start);
        for (const auto &[name, minutes] : clips) {
            auto play = ZUVProjectPlay::create();
            play->setName(name);
            play->startTime()->takeValues(at);
            play->duration()->takeValues(TC::withFrames(minutes * 60 * TC::framesPerSecond()));
            track->insertChildNode(play, nullptr, false);
            at.addSeconds(minutes * 60);
        }
        day->insertChildNode(list, nullptr, false);
        return list;
    }

    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    ZUVAutomatorChannel::Ptr channel;
};

} // namespace

TEST_F(WorkflowRequestTest, UnknownAndIncompleteRequestsAnswerTheError) {
    for (const D &request : {D{}, D{{"request", zuv::Value("schedule")}}, D{{"request", zuv::Value("dance")}},
                             D{{"request", zuv::Value("schedule")}, {"start", zuv::Value(1.0)}},
                             D{{"request", zuv::Value("schedule")}, {"node", zuv::Value("missing")}},
                             D{{"request", zuv::Value("execute")}}, D{{"request", zuv::Value(int64_t(3))}}}) {
        const zuv::Value answer = ask(request);
        EXPECT_EQ(answer, zuv::Value(D{{"error", zuv::Value("unknown request")}}));
    }
}

TEST_F(WorkflowRequestTest, ScheduleByDayNodeAndWindow) {
    auto list = playlist("5.3.2030 10:00:00:00", {{"Opener", 2}, {"News", 3}});
    const zuv::Value none = ask(D{{"request", zuv::Value("schedule")}, {"day", zuv::Value("6.3.2030")}});
    ASSERT_TRUE(none.find("playlists"));
    EXPECT_EQ(none.find("playlists")->size(), 0u);

    const zuv::Value day = ask(D{{"request", zuv::Value("schedule")}, {"day", zuv::Value("5.3.2030")}});
    ASSERT_TRUE(day.find("playlists") && day.find("playlists")->isArray());
    ASSERT_EQ(day.find("playlists")->size(), 1u);
    const zuv::XMLNodePtr element = zuv::parseXML((*day.find("playlists")->array())[0].toString());
    ASSERT_TRUE(element);
    EXPECT_EQ(*element->attribute("id"), list->uid());

    const zuv::Value node = ask(D{{"request", zuv::Value("schedule")}, {"node", zuv::Value(list->uid())}});
    EXPECT_NE(text(node, "node").find(list->uid()), std::string::npos);

    const double start = TC::withString("5.3.2030 10:00:00:00").toDate() + ZUV_ABSOLUTE_TIME_INTERVAL_SINCE_1970;
    const zuv::Value window =
        ask(D{{"request", zuv::Value("schedule")}, {"start", zuv::Value(start)}, {"duration", zuv::Value(600.0)}});
    const zuv::XMLNodePtr document = zuv::parseXML(text(window, "schedule"));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->name(), "playlist");
    EXPECT_EQ(*document->attribute("action"), "replace");
    EXPECT_EQ(document->nodesForXPath("track[@id='v0']/node").size(), 2u) << document->XMLString();
}

TEST_F(WorkflowRequestTest, ChannelStatusNamesTheClipsAtTheChannelsTime) {
    const D status{{"request", zuv::Value("channelStatus")}};
    zuv::Value answer = ask(status);
    EXPECT_EQ(text(answer, "timecode"), "88:88:88:88");
    EXPECT_EQ(text(answer, "currentClip"), "Gap");
    EXPECT_EQ(text(answer, "nextClip"), "Gap");
    EXPECT_EQ(answer.find("mode")->toInteger(), 0);

    playlist("5.3.2030 10:00:00:00", {{"Opener", 2}, {"News", 3}});
    channel->setCurrentTime(TC::withString("5.3.2030 10:01:00:00").copy());
    answer = ask(status);
    EXPECT_EQ(text(answer, "currentClip"), "Opener");
    EXPECT_EQ(text(answer, "nextClip"), "News");
    EXPECT_EQ(text(answer, "timecode"), "10:01:00:00");

    channel->setCurrentTime(TC::withString("5.3.2030 09:00:00:00").copy());
    answer = ask(status);
    EXPECT_EQ(text(answer, "currentClip"), "Gap");
    EXPECT_EQ(text(answer, "nextClip"), "Opener") << "the first clip of the next playlist of the day";
}

TEST_F(WorkflowRequestTest, TheConfigurationGoesOutWithoutSecrets) {
    const zuv::Value answer = ask(D{{"request", zuv::Value("channel")}});
    const std::string config = text(answer, "channel");
    EXPECT_NE(config.find("<uid>U1</uid>"), std::string::npos) << config;
    EXPECT_EQ(config.find("0123abcd"), std::string::npos);
    EXPECT_EQ(config.find("secret"), std::string::npos);
    EXPECT_NE(config.find("<password>***</password>"), std::string::npos);
    ASSERT_TRUE(channel->save());
    EXPECT_NE(zuv::test::readFile(folder.file("R.zuvchannel/config.xml")).find("0123abcd"), std::string::npos)
        << "the stored configuration keeps them";

    const zuv::Value folders = ask(D{{"request", zuv::Value("repositories")}});
    EXPECT_NE(text(folders, "repositories").find("/media/clips"), std::string::npos) << text(folders, "repositories");
    EXPECT_EQ(ask(D{{"request", zuv::Value("execute")}, {"command", zuv::Value("playtrack v0")}}),
              zuv::Value(D{{"status", zuv::Value("ok")}}));
}
