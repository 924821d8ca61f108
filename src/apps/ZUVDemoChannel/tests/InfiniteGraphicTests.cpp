// An infinite graphic on air, end to end on loopback: a channel whose
// graphics track carries a picture with alpha, Dravik and Cendro as child
// processes, a clip of colour bars under it, and the simulated card's frames
// read back at the picture's place. The graphic's picture is changed through
// the client, survives a restart of the channel server without being loaded
// again, and goes when the engine is told to drop it.
#include "apps/ZUVDemoChannel/DemoRoad.h"
#include "apps/ZUVDemoChannel/tests/RoadTest.h"

#include "server/ZUVAutomatorChannel.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVFolders.h"
#include "platform/media/ZUVImageFile.h"
#include "model/ZUVProjectAttribute.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>

using namespace zuv::demo;
using namespace zuv::demo::test;
using TC = ZUVProjectTimecode;

namespace {

constexpr double kStartupSeconds = 120;
// A sanitized engine on two busy cores makes a few frames a second.
constexpr double kChangeSeconds = 120;
constexpr int kWidth = 720, kHeight = 576;
// The opaque square of the pictures; transparent everywhere else.
constexpr int kSquareFrom = 24, kSquareTo = 120;
// Where the frames are read: inside the square, and below it on the same bar of the clip.
constexpr int kInsideX = 56, kInsideY = 56, kBelowX = 56, kBelowY = 300;

// A frame-sized PNG, transparent but for the square in the colour (red, green, blue).
std::string writeSquarePicture(const std::string &path, uint8_t red, uint8_t green, uint8_t blue) {
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4, 0);
    for (int y = kSquareFrom; y < kSquareTo; ++y)
        for (int x = kSquareFrom; x < kSquareTo; ++x) {
            uint8_t *pixel = &pixels[(size_t(y) * kWidth + size_t(x)) * 4];
            pixel[0] = red;
            pixel[1] = green;
            pixel[2] = blue;
            pixel[3] = 255;
        }
    const std::optional<std::string> png =
        zuv::media::encodeImageRGBA(ZUVImageFile_PNG, pixels.data(), kWidth, kHeight, size_t(kWidth) * 4);
    EXPECT_TRUE(png && zuv::test::writeFile(path, *png));
    return path;
}

// The card's frames at the two places, with the time each frame arrived.
class FrameSamples {
  public:
    struct Sample {
        double time;
        RGB inside, below;
    };
    FrameCounter::Inspector inspector() {
        return [this](const zuv::devices::OutputFrameHeader &header, const std::vector<uint8_t> &pixels) {
            {
                std::lock_guard lock(mutex_);
                lastHeader_ = header;
            }
            if (header.width != kWidth || header.height != kHeight) return;
            const Sample sample{wallClock(), pixelAt(header, pixels, kInsideX, kInsideY),
                                pixelAt(header, pixels, kBelowX, kBelowY)};
            std::lock_guard lock(mutex_);
            samples_.push_back(sample);
        };
    }
    // The frames that arrived after the time.
    std::vector<Sample> since(double time) const {
        std::lock_guard lock(mutex_);
        std::vector<Sample> found;
        for (const Sample &sample : samples_)
            if (sample.time > time) found.push_back(sample);
        return found;
    }
    // Waits until the last frames that came after the time all pass the test.
    bool waitForSteady(double time, const std::function<bool(const Sample &)> &test, size_t frames = 10) const {
        return runMainUntil(
            [&] {
                const std::vector<Sample> found = since(time);
                if (found.size() < frames) return false;
                return std::all_of(found.end() - std::ptrdiff_t(frames), found.end(), test);
            },
            kChangeSeconds);
    }

    // For failure messages: the frames read, the last one's form and pixels.
    std::string describe() const {
        std::lock_guard lock(mutex_);
        std::string text = std::to_string(samples_.size()) + " frames of " + std::to_string(lastHeader_.width) + "x" +
                           std::to_string(lastHeader_.height) + " codec " + std::to_string(lastHeader_.codec);
        if (!samples_.empty()) {
            const Sample &last = samples_.back();
            for (const RGB &pixel : {last.inside, last.below})
                text += ", rgb " + std::to_string(pixel.r) + " " + std::to_string(pixel.g) + " " + std::to_string(pixel.b);
        }
        return text;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Sample> samples_;
    zuv::devices::OutputFrameHeader lastHeader_{};
};

class InfiniteGraphicTest : public RoadTest {
  protected:
    void TearDown() override {
        client.reset();
        dravik.end();
        engine.end();
        counter.reset();
        RoadTest::TearDown();
        expectCleanOutputs(folder, {"dravik.out", "cendro.out"});
    }
    void startDravik() {
        std::string error;
        ASSERT_TRUE(dravik.start(binary("Dravik"), {"-tcpBindAddress", "127.0.0.1"}, folder.file("dravik.out"), &error))
            << error;
    }

    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    FrameSamples samples; // outlives the counter that fills it
    std::unique_ptr<FrameCounter> counter;
    ChildProcess dravik, engine;
    std::unique_ptr<ChannelClient> client;
};

} // namespace

TEST_F(InfiniteGraphicTest, APictureStaysOverTheClipsTakesItsChangesAndGoes) {
    if (!kCardShowsPicturesInRealTime) GTEST_SKIP() << "every step is seen in the card's pictures";
    std::string error;
    const std::string media = folder.file("Media");
    // A quarter of the frame's size, drawn over the whole frame: light work for the engine.
    const auto clips = makeClips(media, {{"bars", "smptebars", 20}}, kWidth / 4, kHeight / 4, &error);
    ASSERT_TRUE(clips) << error;
    const std::string red = writeSquarePicture(folder.file("Red.png"), 255, 0, 0);
    const std::string blue = writeSquarePicture(folder.file("Blue.png"), 0, 0, 255);

    // The engine on its simulated card.
    const uint16_t enginePort = freeLoopbackPort();
    const std::string pipe = roots.userRoot() + "/card-frames";
    ASSERT_TRUE(declareSimulatedCard(pipe, simulatedCardsFile(roots.userRoot()), &error)) << error;
    counter = std::make_unique<FrameCounter>(pipe, samples.inspector());
    ASSERT_TRUE(engine.start(binary("Cendro"),
                             {"-tcpPort", std::to_string(enginePort), "-tcpBindAddress", "127.0.0.1", "-startupDelay",
                              "0", "-preRollSeconds", "1"},
                             folder.file("cendro.out"), &error));

    // The channel: its video track and, over it, a graphics track with the red picture for good.
    ChannelSetup setup;
    setup.port = freeLoopbackPort();
    setup.masterPort = enginePort;
    setup.videoRepository = media;
    setup.templateFile = binary("Dravik.bundle/Contents/Resources/Channel.xml");
    const std::optional<std::string> bundle = createChannel(setup, &error);
    ASSERT_TRUE(bundle) << error;
    {
        const auto channel = ZUVAutomatorChannel::initWithPath(*bundle, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(channel);
        const ZUVAutomatorTrack::Ptr graphics = channel->addGraphicTrack();
        graphics->setMasterUID(channel->engines().front()->uid());
        channel->trackHasInfiniteGraphic(graphics, red);
        ASSERT_TRUE(channel->saveConfig());
        channel->cleanUp();
        // The engine is connected more often than a reconnect rule allows in a
        // minute: the road's channels keep their engines from restarting.
        const std::string config = zuv::readFileBytes(*bundle + "/config.xml").value_or("");
        EXPECT_NE(config.find("<restartEngineReconnects>0</restartEngineReconnects>"), std::string::npos) << config;
    }
    startDravik();
    ASSERT_TRUE(runMainUntil([&] { return acceptsConnections(setup.port); }, kStartupSeconds));
    client = std::make_unique<ChannelClient>(setup.port, setup.userName);
    client->connect();
    ASSERT_TRUE(runMainUntil([&] { return client->ready() && client->live() && counter->frames() > 0; }, kStartupSeconds));

    // The clip plays under the picture: red inside the square, the clip's grey bar below it.
    TC start = *TC::now();
    start.addSeconds(4);
    const ZUVProjectContainer::Ptr playlist = client->insertPlaylist(*clips, start, &error);
    ASSERT_TRUE(playlist) << error;
    const std::string clip = ChannelClient::playIds(*playlist).at(0);
    auto playing = [&] {
        for (const NodeState &state : client->states())
            if (state.state == "playingNode" && state.id == clip) return state.time;
        return 0.0;
    };
    ASSERT_TRUE(runMainUntil([&] { return playing() > 0; }, kStartupSeconds));
    EXPECT_TRUE(samples.waitForSteady(playing(), [](const FrameSamples::Sample &sample) {
        return sample.inside.red() && sample.below.grey() && sample.below.g > 100;
    })) << "the picture over the clip: " << samples.describe();

    // A changed input of the graphic reaches it through the channel.
    const double changed = wallClock();
    client->project()->requestChangedAttributeInfiniteGraphicOnTrack(*ZUVProjectAttribute::stringAttribute(blue, 0),
                                                                     "Image_Location", "g0");
    EXPECT_TRUE(samples.waitForSteady(changed, [](const FrameSamples::Sample &sample) { return sample.inside.blue(); }))
        << "the changed picture: " << samples.describe();

    // A channel server that starts again configures the engine again: the
    // graphic it names is there already and stays as it is.
    const std::string loaded = "Ignore infinite graphic " + red + " on track g0 as it has already been loaded.";
    auto linesOf = [](const std::string &text) {
        const std::string log = engineLog();
        size_t times = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++times;
        return times;
    };
    const size_t before = linesOf(loaded);
    dravik.end();
    const double restarted = wallClock();
    startDravik();
    EXPECT_TRUE(runMainUntil([&] { return linesOf(loaded) > before; }, kStartupSeconds));
    EXPECT_EQ(linesOf("Loading infinite graphic " + red), 1u);
    // More frames than the engine's buffer holds (a sanitized engine on a busy machine makes them slowly).
    EXPECT_TRUE(runMainUntil([&] { return samples.since(restarted).size() > 25u; }, kStartupSeconds));
    const std::vector<FrameSamples::Sample> afterRestart = samples.since(restarted);
    EXPECT_GT(afterRestart.size(), 25u);
    EXPECT_TRUE(std::all_of(afterRestart.begin(), afterRestart.end(),
                            [](const FrameSamples::Sample &sample) { return sample.inside.blue(); }))
        << "the graphic was not loaded again: " << samples.describe();

    // Told to drop it, the engine's next frames show what lies under the picture.
    EngineConnection connection(enginePort);
    ASSERT_TRUE(runMainUntil([&] { return connection.ready; }, kChangeSeconds));
    const double removed = wallClock();
    connection.client->writeString("infiniteTrack g0");
    EXPECT_TRUE(samples.waitForSteady(removed, [](const FrameSamples::Sample &sample) {
        return sample.inside.grey() && !sample.inside.red() && !sample.inside.blue();
    })) << "no picture after its removal: " << samples.describe();
}
