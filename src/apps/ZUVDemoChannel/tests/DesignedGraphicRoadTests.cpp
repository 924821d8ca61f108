// A graphic designed in the composition designer, played on air end to end on
// loopback: an SD PAL document made in code (a red rectangle from 2 to 6 s with
// a stop frame at 4 s) saved as a package, a channel whose graphics track
// "g0" plays it, Dravik and Cendro as child processes, and the simulated
// card's frames read back by pixels: the rectangle appears at 2 s, the
// engine reports the stop and holds the picture, and once "playtrack"
// releases it the rectangle goes 2 s later.
#include "apps/ZUVDemoChannel/DemoRoad.h"
#include "apps/ZUVDemoChannel/tests/RoadTest.h"

#include "apps/Ivrent/model/CompositionDocument.h"
#include "apps/Ivrent/model/QuartzComponent.h"
#include "apps/Ivrent/model/StopFrame.h"
#include "server/ZUVAutomatorChannel.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

using namespace zuv::demo;
using namespace zuv::demo::test;
using TC = ZUVProjectTimecode;
using zuv::Value;
using D = Value::Dictionary;

namespace {

constexpr double kStartupSeconds = 120;
constexpr int kWidth = 720, kHeight = 576;
// The rectangle: rows 376 to 475 of the frame (composition y 100 to 199), columns 94 to 280 (composition x 100
// to 299, its square pixels drawn 720 / 768 as wide on the card).
constexpr int kInsideX = 150, kInsideY = 425, kOutsideX = 350, kOutsideY = 425;

// A composition of a red sprite filling its image.
Value redSprite() {
    const D sprite{{"class", Value("QCSprite")},
                   {"key", Value("Sprite_1")},
                   {"state", Value(D{{"ivarInputPortStates",
                                      Value(D{{"inputWidth", Value(D{{"value", Value(2.0)}})},
                                              {"inputHeight", Value(D{{"value", Value(2.0)}})},
                                              {"inputColor", Value(D{{"value", Value(D{{"red", Value(1.0)},
                                                                                        {"green", Value(0.0)},
                                                                                        {"blue", Value(0.0)},
                                                                                        {"alpha", Value(1.0)}})}})}})}})}};
    return Value(D{{"rootPatch", Value(D{{"class", Value("QCPatch")},
                                         {"state", Value(D{{"nodes", Value(Value::Array{Value(sprite)})}})}})}});
}

// Saves the designed package: a red 200 x 100 rectangle at (100, 100), 2 to 6 s, stopping at 4 s, in a 20 s
// graphic: a release the engine did not take would keep the rectangle until the graphic's end, some 15 s after
// the release, and a taken one 2 s after it.
std::string saveDesignedPackage(const zuv::test::TempFolder &folder, std::string *error) {
    Composition::setStandardComponentsFolder(std::string(ZUV_TEST_SOURCE_DIR) + "/../Ivrent/Resources/QTZ Standard Components");
    CompositionDocument document;
    document.emptyDocumentWithResolution(VideoResolution::videoResolutionForBroadcastMode("SD PAL"));
    Composition &composition = *document.composition();
    composition.setDuration(20);
    const std::string source = folder.file("Red.qtz");
    if (!zuv::writePropertyListFile(source, redSprite())) return {};
    std::vector<std::string> warnings;
    auto component = QuartzComponent::componentWithQuartzCompositionFile(source, composition, nullptr, &warnings);
    if (!component) return {};
    composition.addComponent(*component);
    component->setWidth(200);
    component->setHeight(100);
    component->setOriginX(100);
    component->setOriginY(100);
    component->setStartTime(2);
    component->setEndTime(6);
    auto stop = std::dynamic_pointer_cast<StopFrame>(document.managedObjectContext().insertNewObjectForEntityForName("StopFrame"));
    stop->setObject(&composition, "composition");
    stop->setTimepoint(4);
    const std::string package = folder.file("Red.composition");
    const bool saved = document.saveToURL(package, PersistentPackageDocument::SaveOperation::Save, error);
    component->cleanUp();
    return saved ? package : std::string();
}

// Whether the rectangle shows in each frame of the card, with the frame's index and arrival.
class RectangleSamples {
  public:
    struct Sample {
        double time;
        uint32_t index;
        bool shown;     // red inside the rectangle
        bool straying;  // red outside it
    };
    FrameCounter::Inspector inspector() {
        return [this](const zuv::devices::OutputFrameHeader &header, const std::vector<uint8_t> &pixels) {
            if (header.width != kWidth || header.height != kHeight) return;
            const Sample sample{wallClock(), header.index, pixelAt(header, pixels, kInsideX, kInsideY).red() &&
                                                               pixelAt(header, pixels, 97, 377).red() &&
                                                               pixelAt(header, pixels, 277, 474).red(),
                                pixelAt(header, pixels, kOutsideX, kOutsideY).red() || pixelAt(header, pixels, 150, 371).red() ||
                                    pixelAt(header, pixels, 150, 480).red() || pixelAt(header, pixels, 89, 425).red() ||
                                    pixelAt(header, pixels, 285, 425).red()};
            std::lock_guard lock(mutex_);
            samples_.push_back(sample);
        };
    }
    std::vector<Sample> all() const {
        std::lock_guard lock(mutex_);
        return samples_;
    }
    // The first frame after the time that passes the test.
    std::optional<Sample> first(double after, const std::function<bool(const Sample &)> &test) const {
        std::lock_guard lock(mutex_);
        for (const Sample &sample : samples_)
            if (sample.time > after && test(sample)) return sample;
        return std::nullopt;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Sample> samples_;
};

class DesignedGraphicRoadTest : public RoadTest {
  protected:
    void TearDown() override {
        client.reset();
        dravik.end();
        engine.end();
        counter.reset();
        RoadTest::TearDown();
        expectCleanOutputs(folder, {"dravik.out", "cendro.out"});
    }

    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    RectangleSamples samples; // outlives the counter that fills it
    std::unique_ptr<FrameCounter> counter;
    ChildProcess dravik, engine;
    std::unique_ptr<ChannelClient> client;
};

} // namespace

TEST_F(DesignedGraphicRoadTest, TheEnginePlaysTheDesignersExportHaltingAtItsStopFrame) {
    if (!kCardShowsPicturesInRealTime) GTEST_SKIP() << "every step is seen in the card's pictures";
    std::string error;
    const std::string package = saveDesignedPackage(folder, &error);
    ASSERT_FALSE(package.empty()) << error;

    // The engine on its simulated card.
    const uint16_t enginePort = freeLoopbackPort();
    const std::string pipe = roots.userRoot() + "/card-frames";
    ASSERT_TRUE(declareSimulatedCard(pipe, simulatedCardsFile(roots.userRoot()), &error)) << error;
    counter = std::make_unique<FrameCounter>(pipe, samples.inspector());
    ASSERT_TRUE(engine.start(binary("Cendro"),
                             {"-tcpPort", std::to_string(enginePort), "-tcpBindAddress", "127.0.0.1", "-startupDelay",
                              "0", "-preRollSeconds", "1"},
                             folder.file("cendro.out"), &error));

    // An SD PAL channel with a graphics track on the engine.
    ChannelSetup setup;
    setup.port = freeLoopbackPort();
    setup.masterPort = enginePort;
    setup.videoRepository = folder.file("Media");
    setup.templateFile = binary("Dravik.bundle/Contents/Resources/Channel.xml");
    const std::optional<std::string> bundle = createChannel(setup, &error);
    ASSERT_TRUE(bundle) << error;
    {
        const auto channel = ZUVAutomatorChannel::initWithPath(*bundle, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(channel);
        const ZUVAutomatorTrack::Ptr graphics = channel->addGraphicTrack();
        graphics->setMasterUID(channel->engines().front()->uid());
        ASSERT_TRUE(channel->saveConfig());
        channel->cleanUp();
    }
    ASSERT_TRUE(dravik.start(binary("Dravik"), {"-tcpBindAddress", "127.0.0.1"}, folder.file("dravik.out"), &error))
        << error;
    ASSERT_TRUE(runMainUntil([&] { return acceptsConnections(setup.port); }, kStartupSeconds));
    client = std::make_unique<ChannelClient>(setup.port, setup.userName);
    client->connect();
    ASSERT_TRUE(runMainUntil([&] { return client->ready() && client->live() && counter->frames() > 0; }, kStartupSeconds))
        << counter->frames() << " frames";

    // The package on "g0", a few seconds from now.
    TC start = *TC::now();
    start.addSeconds(5);
    const ZUVProjectContainer::Ptr playlist = client->insertPlaylist({package}, start, &error, "g0");
    ASSERT_TRUE(playlist) << error;
    const std::string graphic = ChannelClient::playIds(*playlist, "g0").at(0);
    auto stateTime = [&](const char *name) {
        for (const NodeState &state : client->states())
            if (state.state == name && state.id == graphic) return state.time;
        return 0.0;
    };
    ASSERT_TRUE(runMainUntil([&] { return stateTime("playingNode") > 0; }, kPlaySeconds));
    ASSERT_TRUE(runMainUntil([&] { return stateTime("stopFrameNode") > 0; }, kPlaySeconds)) << "the stop is reported";
    const double stopped = stateTime("stopFrameNode");

    // Held: the rectangle stays while nobody releases it (a second, well inside the graphic's scheduled 20 s).
    EngineConnection connection(enginePort);
    ASSERT_TRUE(runMainUntil([&] { return connection.ready; }, kPlaySeconds));
    runMainUntil([] { return false; }, std::max(1.0, stopped + 1 - wallClock()));
    const double held = wallClock();
    connection.client->writeString("playtrack g0");
    const double released = wallClock();
    ASSERT_TRUE(runMainUntil([&] { return samples.first(released, [](const auto &s) { return !s.shown; }).has_value(); },
                             kPlaySeconds))
        << "the rectangle goes after the release";

    const std::vector<RectangleSamples::Sample> all = samples.all();
    const auto firstShown = std::find_if(all.begin(), all.end(), [](const auto &s) { return s.shown; });
    ASSERT_NE(firstShown, all.end()) << "the rectangle never showed";
    EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](const auto &s) { return s.straying; }))
        << "red outside the rectangle";
    for (const auto &s : all) {
        if (s.time > stopped && s.time < held) {
            EXPECT_TRUE(s.shown) << "held at frame " << s.index;
        }
    }
    // The card's frames (25 a second): from the rectangle's first frame (2 s) to the stop's report (4 s) about
    // 50, the report travelling on the network; from the release to its end (6 s) 50, and the engine's
    // pipeline between the command and the card. The frames are placed by the time they reach this reader,
    // which lags behind the card on a loaded machine, and an engine that falls behind skips frames the card
    // never gets, so the bounds are wide; they still tell apart a stop at the wrong time (0 or 100 frames), a
    // release that jumps to the end (0) and a release not taken, which would hold the rectangle to the
    // graphic's end, some 15 s (375 frames) after the release.
    const auto atStop = std::find_if(all.begin(), all.end(), [&](const auto &s) { return s.time >= stopped; });
    const auto atRelease = std::find_if(all.begin(), all.end(), [&](const auto &s) { return s.time > released; });
    const auto gone = samples.first(released, [](const auto &s) { return !s.shown; });
    ASSERT_TRUE(atStop != all.end() && atRelease != all.end() && gone);
    const long beforeStop = long(atStop->index) - long(firstShown->index);
    const long afterRelease = long(gone->index) - long(atRelease->index);
    // An engine starved of processor time hands the card few of the frames, but the rectangle still shows
    // for its 2 s before the stop and takes its 2 s to go after the release: either count tells them apart.
    const double secondsShownBeforeStop = stopped - firstShown->time;
    EXPECT_TRUE(beforeStop >= 12 || secondsShownBeforeStop >= 1)
        << "the rectangle shows 2 s before the stop: " << beforeStop << " frames, " << secondsShownBeforeStop << " s";
    EXPECT_LE(beforeStop, 85);
    const double secondsToGo = gone->time - released;
    EXPECT_TRUE(afterRelease >= 12 || secondsToGo >= 1.5)
        << "the rectangle stays 2 s after the release: went after " << afterRelease << " frames, " << secondsToGo
        << " s";
    EXPECT_LE(afterRelease, 200) << "the release was not taken";
    RecordProperty("framesBeforeStop", std::to_string(beforeStop));
    RecordProperty("framesAfterRelease", std::to_string(afterRelease));
}
