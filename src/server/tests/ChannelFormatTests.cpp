// The channel's format: a new frame rate puts the stored days away and remakes the look-ahead.
#include "server/ZUVAutomator.h"
#include "core/cs/ZUVCoreServices.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using TC = ZUVProjectTimecode;

// The portable layer the timecode rate lives in, as the server program sets it up at start.
class PortableLayer : public ::testing::Environment {
    void SetUp() override { zuvCS_initXPL(); }
};
const auto *const g_portableLayer = ::testing::AddGlobalTestEnvironment(new PortableLayer);

TEST(ChannelFormat, ANewFrameRateStartsTheScheduleAfresh) {
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    TC::fps25();
    const std::string bundle = folder.file("Format.zuvchannel");
    ASSERT_TRUE(zuv::test::writeFile(bundle + "/config.xml",
                                     "<channel><format>HD 1080i25</format><scheduleLookahead>00:10:00:00</scheduleLookahead>"
                                     "<defaultGapPlaylist>/media/gap.xml</defaultGapPlaylist></channel>"));
    fs::create_directories(bundle + "/Schedule");
    fs::create_directories(folder.file("Backup/Schedule"));
    auto channel = ZUVAutomatorChannel::initWithPath(bundle, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(channel);
    const ZUVProjectServer::Ptr &project = channel->project();
    ASSERT_TRUE(project);
    project->setBackupPath(folder.file("Backup/Schedule"));
    project->dayNodeForDate(TC::withString("1.1.2015 00:00:00:00"), true);
    project->saveDirty(false);

    // Formats of the same rate only change the name.
    for (const char *format : {"HD 1080p25", "HD 1080i50"}) {
        channel->setFormat(format);
        EXPECT_TRUE(fs::exists(bundle + "/Schedule/1-1-2015.xml"));
        EXPECT_EQ(project->childNodeCount(), 1u);
        EXPECT_EQ(channel->scheduleLookAhead(), "00:10:00:00");
    }
    EXPECT_EQ(channel->format(), "HD 1080i25");

    channel->setFormat("HD 1080i29.97");
    EXPECT_EQ(channel->format(), "HD 1080i29.97");
    EXPECT_TRUE(TC::dropFrameTimecode());
    EXPECT_EQ(channel->scheduleLookAhead(), "00:10:00:02");
    EXPECT_FALSE(channel->defaultGapPlaylistPath());
    EXPECT_EQ(project->childNodeCount(), 0u);
    EXPECT_FALSE(fs::exists(bundle + "/Schedule/1-1-2015.xml"));
    EXPECT_TRUE(fs::exists(bundle + "/Schedule/Deleted_1/1-1-2015.xml"));
    EXPECT_TRUE(fs::exists(folder.file("Backup/Schedule/Deleted_1/1-1-2015.xml")));
    EXPECT_FALSE(project->dayNodeForDate(TC::withString("1.1.2015 00:00:00:00"), false));

    channel->setFormat("HD 1080i25");
    EXPECT_FALSE(TC::dropFrameTimecode());
    EXPECT_EQ(channel->scheduleLookAhead(), "00:10:00:00");
    EXPECT_EQ(TC::framesPerSecond(), 25u);
}

} // namespace

namespace {

// A channel read from its bundle runs its schedule at its own format's rate
// from the start, before any stored day is read.
TEST(ChannelFormat, AChannelReadFromItsBundleTakesItsFormat) {
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    TC::fps25();
    const std::string bundle = folder.file("Read.zuvchannel");
    ASSERT_TRUE(zuv::test::writeFile(bundle + "/config.xml", "<channel><format>HD 1080i29.97</format></channel>"));
    fs::create_directories(bundle + "/Schedule");
    auto channel = ZUVAutomatorChannel::initWithPath(bundle, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->format(), "HD 1080i29.97");
    ASSERT_TRUE(channel->project());
    EXPECT_EQ(channel->project()->format(), "HD 1080i29.97");
    EXPECT_TRUE(TC::dropFrameTimecode());
    EXPECT_EQ(TC::framesPerSecond(), 30u);
    channel->cleanUp();
    TC::fps25();
}

} // namespace
