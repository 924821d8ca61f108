// The channel's tracks, users and modes.
#include "server/ZUVAutomator.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Exercises the calls that edit a channel's tracks, users and modes. Most tests open a channel
// from a small generated config, edit it on the test's own thread and compare the resulting track
// order as one string. The last one starts a channel subclass instead, to see which work is set
// off and on which thread.
class ChannelTracksTest : public ::testing::Test {
  protected:
    ZUVAutomatorChannel::Ptr open(const std::vector<std::string> &identifiers) {
        std::string config = "<channel>";
        for (const std::string &identifier : identifiers)
            config += "<track><identifier>" + identifier + "</identifier><name>" + identifier + "</name></track>";
        // One test can open several channels in the same folder, so the counter gives each its own
        // bundle.
        const std::string bundle = folder.file("C" + std::to_string(opened++) + ".zuvchannel");
        EXPECT_TRUE(zuv::test::writeFile(bundle + "/config.xml", config + "</channel>"));
        auto channel = ZUVAutomatorChannel::initWithPath(bundle, nullptr, nullptr, nullptr, nullptr);
        EXPECT_TRUE(channel);
        return channel;
    }
    static std::string order(const ZUVAutomatorChannel &channel) {
        std::string text;
        for (const auto &track : channel.tracks()) text += (text.empty() ? "" : " ") + track->identifier();
        return text;
    }
    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    int opened = 0;
};

} // namespace

// Identifiers count from 0 and names from 1, so a1 is "Audio 2". A new track goes in front of the
// first of its kind, whatever its number: with v0 a0 present, adding audio gives a1 before a0.
TEST_F(ChannelTracksTest, NewTracksTakeTheFirstFreeNumberBeforeTheirKind) {
    auto channel = open({"v0", "a0"});
    auto graphic = channel->addGraphicTrack();
    EXPECT_EQ(graphic->identifier(), "g0");
    EXPECT_EQ(graphic->name(), "FX Layer 1");
    EXPECT_EQ(order(*channel), "g0 v0 a0");
    auto audio = channel->addAudioTrack();
    EXPECT_EQ(audio->name(), "Audio 2");
    EXPECT_EQ(order(*channel), "g0 v0 a1 a0");
    EXPECT_EQ(channel->addGraphicTrack()->identifier(), "g1");
    EXPECT_EQ(order(*channel), "g1 g0 v0 a1 a0");
    EXPECT_EQ(channel->countOfTracksIfType("g"), 2u);

    auto videos = open({"v0", "v1"});
    auto third = videos->addVideoTrack();
    EXPECT_EQ(third->name(), "Video 3");
    EXPECT_EQ(order(*videos), "v2 v0 v1");
    // The order is v2 v0 v1, so index 1 removes v0; index 7 is past the end and is ignored. The
    // next video track fills the hole as v0 instead of becoming v3, and still goes to the front.
    videos->removeTracksAtIndexes({1, 7});
    auto again = videos->addVideoTrack();
    EXPECT_EQ(again->identifier(), "v0");
    EXPECT_EQ(again->name(), "Video 1");
    EXPECT_EQ(order(*videos), "v0 v2 v1");

    // With no track of its kind yet, audio goes to the front: v0, then a0 v0. The second video is
    // then placed before the first video, not before the audio, giving a0 v1 v0.
    auto empty = open({});
    empty->addVideoTrack();
    empty->addAudioTrack();
    empty->addVideoTrack();
    EXPECT_EQ(order(*empty), "a0 v1 v0");
}

// A second event track is refused with a null result and the order stays as it was, even if the
// existing one stands behind the video. With no video track to stand before, it goes to the end.
TEST_F(ChannelTracksTest, OneEventTrackBeforeTheFirstVideoTrack) {
    auto channel = open({"g0", "v0", "a0"});
    ASSERT_TRUE(channel->addEventTrack());
    EXPECT_EQ(order(*channel), "g0 e0 v0 a0");
    EXPECT_EQ(channel->trackWithIdentifier("e0")->name(), "Event");
    EXPECT_FALSE(channel->addEventTrack());
    auto late = open({"v0", "e0"});
    EXPECT_FALSE(late->addEventTrack());
    EXPECT_EQ(order(*late), "v0 e0");
    auto audioOnly = open({"a0"});
    audioOnly->addEventTrack();
    EXPECT_EQ(order(*audioOnly), "a0 e0");
}

TEST_F(ChannelTracksTest, MovingShowingAndInfiniteGraphics) {
    auto channel = open({"g0", "v0", "a0"});
    // The first track cannot go up nor the last down; both calls leave the order as it is.
    channel->moveTrackUp(channel->tracks()[0]);
    channel->moveTrackDown(channel->tracks()[2]);
    EXPECT_EQ(order(*channel), "g0 v0 a0");
    channel->moveTrackDown(channel->tracks()[0]);
    EXPECT_EQ(order(*channel), "v0 g0 a0");
    // This track object does not belong to the channel, so the move is ignored.
    channel->moveTrackUp(ZUVAutomatorTrack::initWithIdentifier("x0", "x"));
    EXPECT_EQ(order(*channel), "v0 g0 a0");

    // The index is where the list begins: "hideTracks " is 11 characters long and "visibleTracks "
    // 14, spaces included. The unknown zz is skipped and a0 behind it is still hidden.
    channel->setTracksFromIndexVisible("hideTracks v0,zz,a0", 11, false);
    EXPECT_FALSE(channel->trackWithIdentifier("v0")->visible());
    EXPECT_TRUE(channel->trackWithIdentifier("g0")->visible());
    EXPECT_FALSE(channel->trackWithIdentifier("a0")->visible());
    channel->setTracksFromIndexVisible("visibleTracks a0", 14, true);
    EXPECT_TRUE(channel->trackWithIdentifier("a0")->visible());

    auto graphic = channel->trackWithIdentifier("g0");
    // A colour is set first to show that giving the track a graphic keeps it, while taking the
    // graphic away clears both.
    graphic->setAutoHideColour(zuv::Color{});
    channel->trackHasInfiniteGraphic(graphic, std::string("/logo.png"));
    EXPECT_TRUE(channel->isTrackInfinite("g0"));
    EXPECT_TRUE(graphic->autoHideColour());
    channel->trackHasInfiniteGraphic(graphic, std::nullopt);
    EXPECT_FALSE(channel->isTrackInfinite("g0"));
    EXPECT_FALSE(graphic->autoHideColour());
    EXPECT_FALSE(channel->isTrackInfinite("none"));
}

TEST_F(ChannelTracksTest, TrackElementsReadAndWriteTheirForm) {
    // The elements stand in the order the encoder writes them, since the round trip is compared as
    // text.
    auto hidden = zuv::parseXML("<track><identifier>g1</identifier><name>FX Layer 2</name><visible>F</visible>"
                                "<infiniteGraphic>/a.png</infiniteGraphic><master>M</master><slave>S</slave>"
                                "<autoHideColour>#ff000080</autoHideColour></track>");
    auto track = ZUVAutomatorTrack::initWithXML(*hidden);
    EXPECT_FALSE(track->visible());
    EXPECT_EQ(track->masterUID(), "M");
    EXPECT_EQ(track->encodeToXML()->XMLString(), hidden->XMLString());
    auto plain = ZUVAutomatorTrack::initWithXML(*zuv::parseXML("<track><identifier>v0</identifier><visible>x</visible>"
                                                               "<visible>F</visible></track>"));
    EXPECT_TRUE(plain->visible()); // two "visible" children count as none
    // A missing name is written as an empty element and the visibility is always spelled out,
    // while the absent graphic, master, slave and colour are left out.
    EXPECT_EQ(plain->encodeToXML()->XMLString(), "<track><identifier>v0</identifier><name/><visible>T</visible></track>");
}

// Changing to mode 1 keeps a track's slave, changing to 0 clears it. Users are looked up by their
// own uid, and a removed one gives null.
TEST_F(ChannelTracksTest, RedundancyModeZeroDropsTheSlavesAndUsersAreFoundByUID) {
    auto channel = open({"v0"});
    channel->tracks()[0]->setSlaveUID(std::string("S"));
    channel->setRedundancyMode(1);
    EXPECT_EQ(channel->tracks()[0]->slaveUID(), "S");
    channel->setRedundancyMode(0);
    EXPECT_FALSE(channel->tracks()[0]->slaveUID());

    auto anna = ZUVAutomatorUser::initWithName("anna");
    auto bob = ZUVAutomatorUser::initWithName("bob");
    channel->addUser(anna);
    channel->addUser(bob);
    EXPECT_EQ(channel->userWithUID(bob->uid()), bob);
    channel->removeUser(anna);
    EXPECT_FALSE(channel->userWithUID(anna->uid()));
    // Once anna is gone, bob is at index 0; index 3 is past the end and is ignored.
    channel->removeUsersAtIndexes({0, 3});
    EXPECT_TRUE(channel->users().empty());
}

TEST_F(ChannelTracksTest, OnAirResendsTheScheduleAndPlaylistsLoadOnTheChannelThread) {
    struct Resending : ZUVAutomatorChannel {
        Resending(std::string path, ZUVAutomator *automator) : ZUVAutomatorChannel(std::move(path), automator) {}
        // The overrides record the calls instead of doing the work. The results are atomic because
        // they can be written on the channel thread while the test waits for them.
        void scheduleResend() override { resent++; }
        void scheduleLoadPlaylist(const std::string &path) override {
            loadedOnScheduleThread = isOnScheduleThread() && path == "/p.xml";
        }
        std::atomic<int> resent{0};
        std::atomic<bool> loadedOnScheduleThread{false};
    };
    ZUVAutomator automator;
    // Made directly, because initWithPath() would build the base class without these overrides.
    auto channel = std::shared_ptr<Resending>(new Resending(folder.file("R.zuvchannel"), &automator));
    channel->start();
    // Three calls, one resend: mode 1 causes none, the change to 3 causes one, and setting 3 again
    // changes nothing.
    channel->setMode(1);
    channel->setMode(3);
    channel->setMode(3);
    EXPECT_TRUE(zuv::test::waitUntil([&] { return channel->resent == 1; }));
    EXPECT_EQ(channel->mode(), 3);
    EXPECT_EQ(channel->loadPlaylist("/p.xml"), 0);
    // The return value 0 does not mean the playlist is loaded: the load runs later on the channel
    // thread, so its flag is waited for.
    EXPECT_TRUE(zuv::test::waitUntil([&] { return channel->loadedOnScheduleThread.load(); }));
    channel->cleanUp();
}
