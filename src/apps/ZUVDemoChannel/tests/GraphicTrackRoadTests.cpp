// A designed graphic over a clip that is already on air, end to end on
// loopback (Dravik and Cendro as child processes, the simulated card's frames
// read back by pixels), on a channel with the tracks a new channel gets:
// placed at a time inside the running playlist on that playlist's own
// graphics track, it shows over the clip for its own length while the clip
// plays on; offered as a playlist of its own at that time, the day refuses it
// and the requester is told why.
#include "apps/ZUVDemoChannel/DemoRoad.h"
#include "apps/ZUVDemoChannel/tests/GraphicRoad.h"
#include "apps/ZUVDemoChannel/tests/RoadTest.h"

#include <gtest/gtest.h>


using namespace zuv::demo;
using namespace zuv::demo::test;
using TC = ZUVProjectTimecode;

namespace {

constexpr int kGraphicSeconds = 4;

class GraphicTrackRoadTest : public ChannelRoadTest {
  protected:
    // When the client heard the state of the node, by the wall clock; 0 before.
    double stateTime(const char *name, const std::string &id) const {
        for (const NodeState &state : client->states())
            if (state.state == name && state.id == id) return state.time;
        return 0.0;
    }
    RedPictureSamples samples; // outlives the counter that fills it
};

TEST_F(GraphicTrackRoadTest, AGraphicAtATimeInsideARunningPlaylistAirsOverItsClipOnThePlaylistsGraphicsTrack) {
    if (!kCardShowsPicturesInRealTime) GTEST_SKIP() << "the card's pictures are compared";
    std::string error;
    const std::string package = saveRedPicturePackage(folder.path(), "Red Picture", kGraphicSeconds, &error);
    ASSERT_FALSE(package.empty()) << error;
    const std::string clip = makeGreyClip(media, "Grey", 12, &error);
    ASSERT_FALSE(clip.empty()) << error;

    // The tracks of a new channel (graphics layers over the video track, the engine draws them in that
    // order), all on one engine.
    const uint16_t enginePort = freeLoopbackPort();
    startEngine(engines[0], enginePort, roots.userRoot(), samples.inspector());
    if (HasFatalFailure()) return;
    ChannelSetup made = setup(enginePort);
    made.templateTracks = true;
    startChannel(made);
    if (HasFatalFailure()) return;
    waitForAir();
    if (HasFatalFailure()) return;

    // Two clips on "v0" of a playlist that has a graphics track "g0" as well.
    TC start = *TC::now();
    start.addSeconds(4);
    const ZUVProjectContainer::Ptr clips = client->insertPlaylist({clip, clip}, start, &error, "v0", {}, {{"g0", {}}});
    ASSERT_TRUE(clips) << error;
    const std::vector<std::string> clipIds = ChannelClient::playIds(*clips);
    ASSERT_EQ(clipIds.size(), 2u);
    ASSERT_TRUE(runMainUntil([&] { return stateTime("playingNode", clipIds[0]) > 0; }, kPlaySeconds));

    // Once the first plays, the graphic as a playlist of its own a few seconds into it: the day takes no
    // playlist that starts while another plays, and says so.
    TC graphicStart = *TC::now();
    graphicStart.addSeconds(5);
    EXPECT_FALSE(client->insertPlaylist({package}, graphicStart, &error, "g0"));
    EXPECT_NE(error.find("the channel refused it: Not inserted: "), std::string::npos) << error;
    EXPECT_NE(error.find(" starts at " + graphicStart.description() + ", before "), std::string::npos) << error;
    EXPECT_NE(error.find(clips->uid()), std::string::npos) << "the playlist it overlaps is named: " << error;

    // At that time on the running playlist's own graphics track, it airs.
    const ZUVProjectNode::Ptr placed = client->insertOnTrack(package, *clips, "g0", graphicStart, &error);
    ASSERT_TRUE(placed) << error;
    const std::string graphic = placed->uid();
    ASSERT_TRUE(runMainUntil([&] { return stateTime("finishedNode", graphic) > 0; }, kPlaySeconds))
        << "the graphic aired: " << (stateTime("playingNode", graphic) > 0);
    ASSERT_TRUE(runMainUntil([&] { return stateTime("playingNode", clipIds[1]) > 0; }, kPlaySeconds));

    // The clip played on under the graphic: it started before it and ended after it.
    EXPECT_LT(stateTime("playingNode", clipIds[0]), stateTime("playingNode", graphic));
    EXPECT_GT(stateTime("finishedNode", clipIds[0]), stateTime("finishedNode", graphic));
    // On the card the picture over the grey clip for the graphic's length, and red nowhere else.
    const std::optional<long> span = samples.expectAiredOverTheClip(kGraphicSeconds);
    ASSERT_TRUE(span);
    RecordProperty("graphicFrames", std::to_string(*span));
}

} // namespace
