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

#include <algorithm>
#include <mutex>

using namespace zuv::demo;
using namespace zuv::demo::test;
using TC = ZUVProjectTimecode;

namespace {

constexpr int kWidth = 720, kHeight = 576;
constexpr int kGraphicSeconds = 4;
// The picture: composition x 100 to 299 and y 100 to 199 (from the bottom), on the card columns 94 to 280
// (square pixels drawn 720 / 768 as wide) and rows 376 to 475. A point inside it, its corners, and points
// around it.
constexpr int kInside[][2] = {{150, 425}, {97, 377}, {277, 474}};
constexpr int kAround[][2] = {{350, 425}, {150, 371}, {150, 480}, {89, 425}, {285, 425}};

// Per frame of the card: whether the picture shows, whether red strays outside it, and whether the grey clip
// shows beside it.
class CardSamples {
  public:
    struct Sample {
        double time;
        uint32_t index;
        bool shown, straying, clip;
    };
    FrameCounter::Inspector inspector() {
        return [this](const zuv::devices::OutputFrameHeader &header, const std::vector<uint8_t> &pixels) {
            if (header.width != kWidth || header.height != kHeight) return;
            const auto at = [&](const int(&point)[2]) { return pixelAt(header, pixels, point[0], point[1]); };
            Sample sample{wallClock(), header.index, true, false, false};
            for (const auto &point : kInside) sample.shown = sample.shown && at(point).red();
            for (const auto &point : kAround) sample.straying = sample.straying || at(point).red();
            const RGB beside = at(kAround[0]);
            sample.clip = lowerthird::Rgb{beside.r, beside.g, beside.b}.distanceTo(lowerthird::kClipGrey) <= 24;
            std::lock_guard lock(mutex_);
            samples_.push_back(sample);
        };
    }
    std::vector<Sample> all() const {
        std::lock_guard lock(mutex_);
        return samples_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Sample> samples_;
};

class GraphicTrackRoadTest : public ChannelRoadTest {
  protected:
    // When the client heard the state of the node, by the wall clock; 0 before.
    double stateTime(const char *name, const std::string &id) const {
        for (const NodeState &state : client->states())
            if (state.state == name && state.id == id) return state.time;
        return 0.0;
    }
    CardSamples samples; // outlives the counter that fills it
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
    const std::vector<CardSamples::Sample> all = samples.all();
    const auto firstShown = std::find_if(all.begin(), all.end(), [](const auto &s) { return s.shown; });
    ASSERT_NE(firstShown, all.end()) << "the picture never showed";
    const auto lastShown = std::find_if(all.rbegin(), all.rend(), [](const auto &s) { return s.shown; });
    EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](const auto &s) { return s.straying; }))
        << "red outside the picture";
    size_t shown = 0, overClip = 0;
    for (auto s = firstShown; s != lastShown.base(); ++s) {
        shown += s->shown;
        overClip += s->shown && s->clip;
    }
    EXPECT_EQ(overClip, shown) << "the clip shows beside the picture while it is up";
    // The card's frames (25 a second) as they reach this reader: an engine that falls behind on a loaded
    // machine skips frames the card never gets, so the lower bound also takes the time it was up. Either
    // tells a graphic cut short (a few frames) from one of its own length; the upper bound one that stays
    // for a default length (30 s).
    const long span = long(lastShown->index) - long(firstShown->index) + 1;
    const double seconds = lastShown->time - firstShown->time;
    EXPECT_TRUE(span >= kGraphicSeconds * 25 * 3 / 4 || seconds >= kGraphicSeconds * 0.75)
        << span << " frames, " << seconds << " s";
    EXPECT_LE(span, kGraphicSeconds * 25 * 5 / 4) << "the graphic stayed past its length";
    RecordProperty("graphicFrames", std::to_string(span));
}

} // namespace
