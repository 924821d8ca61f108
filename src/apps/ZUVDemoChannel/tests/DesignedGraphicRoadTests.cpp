// Graphics designed in the composition designer, played on air end to end on
// loopback: SD PAL documents made in code and saved as packages, a channel
// whose graphics track "g0" plays them, Dravik and Cendro as child
// processes, and the simulated card's frames read back by pixels. A red
// rectangle from 2 to 6 s with a stop frame at 4 s appears at 2 s, the engine
// reports the stop and holds the picture, and once "playtrack" releases it
// the rectangle goes 2 s later. The demo channel's lower third, of the designer's standard
// components, resized, moved, turned and restyled, over a clip, shows on the
// card as on the canvas and in the offline render of its export.
#include "apps/ZUVDemoChannel/DemoRoad.h"
#include "apps/ZUVDemoChannel/DesignedPackage.h"
#include "apps/ZUVDemoChannel/tests/GraphicRoad.h"
#include "apps/ZUVDemoChannel/tests/RoadTest.h"

#include "apps/ZUVDemoChannel/testsupport/LowerThirdPictures.h"
#include "apps/Ivrent/model/QuartzComponent.h"
#include "apps/Ivrent/model/StopFrame.h"
#include "server/ZUVAutomatorChannel.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/objectstore/ZUVManagedObjectContext.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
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

std::string standardComponents() {
    return std::string(ZUV_TEST_SOURCE_DIR) + "/../Ivrent/Resources/QTZ Standard Components";
}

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
    const std::string source = folder.file("Red.qtz");
    if (!zuv::writePropertyListFile(source, redSprite())) return {};
    const std::string package = folder.file("Red.composition");
    const auto fill = [&](Composition &composition) {
        std::vector<std::string> warnings;
        auto component = QuartzComponent::componentWithQuartzCompositionFile(source, composition, nullptr, &warnings);
        if (!component) return false;
        composition.addComponent(*component);
        component->setWidth(200);
        component->setHeight(100);
        component->setOriginX(100);
        component->setOriginY(100);
        component->setStartTime(2);
        component->setEndTime(6);
        auto stop = std::dynamic_pointer_cast<StopFrame>(
            composition.managedObjectContext()->insertNewObjectForEntityForName("StopFrame"));
        stop->setObject(&composition, "composition");
        stop->setTimepoint(4);
        return true;
    };
    return zuv::demo::saveDesignedPackage(package, standardComponents(), 20, fill, error) ? package : std::string();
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

// The card's first frame from a moment on that shows what a test asks for
// (a frame the engine could not make in time, black, does not).
class CardFrame {
  public:
    using Test = std::function<bool(const zuv::devices::OutputFrameHeader &, const std::vector<uint8_t> &)>;
    FrameCounter::Inspector inspector() {
        return [this](const zuv::devices::OutputFrameHeader &header, const std::vector<uint8_t> &pixels) {
            if (header.width != kWidth || header.height != kHeight) return;
            std::lock_guard lock(mutex_);
            if (kept_ || !test_ || wallClock() < from_ || !test_(header, pixels)) return;
            header_ = header;
            pixels_ = pixels;
            kept_ = true;
        };
    }
    void keepFirstFrom(double time, Test test) {
        std::lock_guard lock(mutex_);
        from_ = time;
        test_ = std::move(test);
        kept_ = false;
    }
    bool kept() const {
        std::lock_guard lock(mutex_);
        return kept_;
    }
    lowerthird::Picture picture() const {
        std::lock_guard lock(mutex_);
        lowerthird::Picture p{kWidth, kHeight, std::vector<lowerthird::Rgb>(size_t(kWidth) * kHeight)};
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const RGB c = pixelAt(header_, pixels_, x, y);
                p.pixels[size_t(y) * kWidth + size_t(x)] = {c.r, c.g, c.b};
            }
        return p;
    }

  private:
    mutable std::mutex mutex_;
    double from_ = 0;
    Test test_;
    bool kept_ = false;
    zuv::devices::OutputFrameHeader header_{};
    std::vector<uint8_t> pixels_;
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

    // Cendro on its simulated card, whose frames go to the inspector, and
    // Dravik with an SD PAL channel whose graphics track "g0" plays on it: the
    // client logged in once the channel is live and the card shows frames.
    void onAir(FrameCounter::Inspector inspector) {
        std::string error;
        enginePort = freeLoopbackPort();
        const std::string pipe = roots.userRoot() + "/card-frames";
        ASSERT_TRUE(declareSimulatedCard(pipe, simulatedCardsFile(roots.userRoot()), &error)) << error;
        counter = std::make_unique<FrameCounter>(pipe, std::move(inspector));
        ASSERT_TRUE(engine.start(binary("Cendro"),
                                 {"-tcpPort", std::to_string(enginePort), "-tcpBindAddress", "127.0.0.1",
                                  "-startupDelay", "0", "-preRollSeconds", "1"},
                                 folder.file("cendro.out"), &error));
        ChannelSetup setup;
        setup.port = freeLoopbackPort();
        setup.masterPort = enginePort;
        setup.videoRepository = folder.file("Media");
        setup.templateFile = binary("Dravik.bundle/Contents/Resources/Channel.xml");
        const std::optional<std::string> bundle = createChannel(setup, &error);
        ASSERT_TRUE(bundle) << error;
        {
            const auto channel =
                ZUVAutomatorChannel::initWithPath(*bundle, nullptr, nullptr, nullptr, nullptr);
            ASSERT_TRUE(channel);
            const ZUVAutomatorTrack::Ptr graphics = channel->addGraphicTrack();
            graphics->setMasterUID(channel->engines().front()->uid());
            ASSERT_TRUE(channel->saveConfig());
            channel->cleanUp();
        }
        ASSERT_TRUE(dravik.start(binary("Dravik"), {"-tcpBindAddress", "127.0.0.1"},
                                 folder.file("dravik.out"), &error))
            << error;
        ASSERT_TRUE(runMainUntil([&] { return acceptsConnections(setup.port); }, kStartupSeconds));
        client = std::make_unique<ChannelClient>(setup.port, setup.userName);
        client->connect();
        ASSERT_TRUE(runMainUntil([&] { return client->ready() && client->live() && counter->frames() > 0; },
                                 kStartupSeconds))
            << counter->frames() << " frames";
    }
    // When the client heard the state of the node, by the wall clock; 0 before.
    double stateTime(const char *name, const std::string &id) const {
        for (const NodeState &state : client->states())
            if (state.state == name && state.id == id) return state.time;
        return 0.0;
    }

    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    RectangleSamples samples; // these two outlive the counter that fills them
    CardFrame aired;
    std::unique_ptr<FrameCounter> counter;
    ChildProcess dravik, engine;
    uint16_t enginePort = 0;
    std::unique_ptr<ChannelClient> client;
};

} // namespace

TEST_F(DesignedGraphicRoadTest, TheEnginePlaysTheDesignersExportHaltingAtItsStopFrame) {
    if (!kCardShowsPicturesInRealTime) GTEST_SKIP() << "every step is seen in the card's pictures";
    std::string error;
    const std::string package = saveDesignedPackage(folder, &error);
    ASSERT_FALSE(package.empty()) << error;

    onAir(samples.inspector());
    if (HasFatalFailure()) return;

    // The package on "g0", a few seconds from now.
    TC start = *TC::now();
    start.addSeconds(5);
    const ZUVProjectContainer::Ptr playlist = client->insertPlaylist({package}, start, &error, "g0");
    ASSERT_TRUE(playlist) << error;
    const std::string graphic = ChannelClient::playIds(*playlist, "g0").at(0);
    auto stateTime = [&](const char *name) { return this->stateTime(name, graphic); };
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

TEST_F(DesignedGraphicRoadTest, TheLowerThirdShowsOnTheCardAsOnTheCanvasAndInTheOfflineRender) {
    using namespace lowerthird;
    if (!kCardShowsPicturesInRealTime) GTEST_SKIP() << "the card's pictures are compared";
    constexpr double kSecondsIn = 2.5; // past the bar's fade-in
    std::string error;

    // The demo's lower third, its picture on the canvas (zoom 1, over the clip's grey), and its package.
    const std::string movie = folder.file("Bars.mov");
    ASSERT_TRUE(makeMovie(movie, &error)) << error;
    const std::shared_ptr<zuv::GLContext> context = zuv::GLContext::create(&error);
    ASSERT_TRUE(context) << error;
    std::optional<Picture> canvas;
    const std::string package = folder.file("Lower Third.composition");
    ASSERT_TRUE(saveLowerThird(package, standardComponents(), movie, &error, [&](Composition &composition) {
        canvas = canvasPicture(composition, *context, kSecondsIn);
    })) << error;
    ASSERT_TRUE(canvas) << "the canvas drew nothing";

    // The exported composition through the offline renderer, at the card's size.
    const std::optional<Picture> offline =
        offlinePicture(package + "/Composition.qtz", kWidth, kHeight, kSecondsIn);
    ASSERT_TRUE(offline) << "the export did not render";

    // On air: the package on "g0" over a grey clip on "v0", both a few seconds from now.
    const std::string clip = makeGreyClip(folder.file("Media"), "Grey", 30, &error);
    ASSERT_FALSE(clip.empty()) << error;
    onAir(aired.inspector());
    if (HasFatalFailure()) return;
    TC start = *TC::now();
    start.addSeconds(5);
    const ZUVProjectContainer::Ptr playlist =
        client->insertPlaylist({clip}, start, &error, "v0", {}, {{"g0", {package}}});
    ASSERT_TRUE(playlist) << error;
    const std::string graphic = ChannelClient::playIds(*playlist, "g0").at(0);
    ASSERT_TRUE(runMainUntil([&] { return stateTime("playingNode", graphic) > 0; }, kPlaySeconds));
    // A frame that far into the graphic whose bar has come up (red within the card's video coding) and
    // whose movie shows.
    const auto middleOf = [](const Row &row) {
        return std::pair{int(row.frame.midX() * kWidth / 768), kHeight - 1 - int(row.frame.midY())};
    };
    const auto [barX, barY] = middleOf(rows().front());
    const auto [movieX, movieY] = middleOf(movieRow());
    aired.keepFirstFrom(
        stateTime("playingNode", graphic) + kSecondsIn,
        [=](const zuv::devices::OutputFrameHeader &header, const std::vector<uint8_t> &pixels) {
            const RGB bar = pixelAt(header, pixels, barX, barY);
            const RGB movie = pixelAt(header, pixels, movieX, movieY);
            return Rgb{bar.r, bar.g, bar.b}.distanceTo(kBarRed) <= 9 &&
                   shows(movieRow(), Rgb{movie.r, movie.g, movie.b});
        });
    ASSERT_TRUE(runMainUntil([&] { return aired.kept(); }, kPlaySeconds))
        << "the card never showed the bar and the movie";
    const Picture card = aired.picture();
    for (const Row &row : rows()) {
        SCOPED_TRACE(row.what);
        const std::optional<Box> onCanvas = boxOf(*canvas, row), exported = boxOf(*offline, row),
                                 onCard = boxOf(card, row);
        ASSERT_TRUE(onCanvas) << "not on the canvas";
        ASSERT_TRUE(exported) << "not in the offline render";
        ASSERT_TRUE(onCard) << "not on the card";
        // Within a pixel of the card's (720 / 768 composition pixels across).
        const double across = 768.0 / kWidth;
        for (const auto &[seen, where] : {std::pair{*exported, "offline"}, std::pair{*onCard, "card"}}) {
            EXPECT_NEAR(seen.left, onCanvas->left, across) << where;
            EXPECT_NEAR(seen.right, onCanvas->right, across) << where;
            EXPECT_NEAR(seen.bottom, onCanvas->bottom, 1) << where;
            EXPECT_NEAR(seen.top, onCanvas->top, 1) << where;
        }
        // The movie's picture is the frame each of them had opened by then.
        if (row.kind == Kind::Movie) continue;
        // Exact everywhere: the card's video coding keeps these colours.
        EXPECT_EQ(mostCommonColour(*canvas, row), row.colour);
        EXPECT_EQ(mostCommonColour(*offline, row), row.colour);
        EXPECT_EQ(mostCommonColour(card, row), row.colour);
    }
}
