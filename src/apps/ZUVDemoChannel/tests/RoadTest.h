// What the road's end-to-end tests share: the programs of the build, a day
// far enough from midnight for a playlist of today, the virtual sound
// devices, and the check that the programs' output holds no sanitizer's report.
#pragma once

#include "apps/ZUVDemoChannel/AirRecorder.h"
#include "apps/ZUVDemoChannel/DemoRoad.h"
#include "network/ZUVChannelSecret.h"
#include "core/cs/ZUVCoreServicesHost.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVFolders.h"
#include "platform/media/movie/testsupport/ZUVMovieMaker.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>
#include <string>

namespace zuv::demo::test {

using zuv::demo::ChildProcess;

// Clips of the road tests: two seconds; how long their playing may take.
constexpr int kClipFrames = 50;
constexpr double kPlaySeconds = 120;

// The test program's clients log through the plug-in host, set up before the
// first test as a program sets it up at start, once in one file of the test
// program (a second set-up would drop the first one's host):
// ::testing::AddGlobalTestEnvironment(new HostEnvironment("name")).
struct HostEnvironment : ::testing::Environment {
    explicit HostEnvironment(const char *name) : name_(name) {}
    void SetUp() override {
        zuvCS_initHost(name_, "", kZUVLogInfo, kZUVLogError, 0);
        zuv::demo::sendMediaLibraryMessagesToLog();
    }

  private:
    const char *name_;
};

// A program of the build ("Dravik", "Cendro", or a path below bin/).
inline std::string binary(const std::string &name) {
    const char *folder = std::getenv("ZUV_TEST_BINARY_DIR");
    return std::string(folder ? folder : ".") + "/bin/" + name;
}

// Every line of the engine's log files under the user root.
inline std::string engineLog() {
    std::string lines;
    std::error_code error;
    const std::string folder = zuv::folders::mapLibraryPath("~/Library/Logs") + "/Quorvane/cendro";
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".log") && name.find("latest") == std::string::npos)
            lines += zuv::readFileBytes(entry.path().string()).value_or("");
    }
    return lines;
}

// Under ThreadSanitizer the software renderer behind the engine cannot keep
// up with the card's frame rate on a busy machine, and the engine sends black
// in place of every late picture: checks of what the card shows run in the
// plain and address-sanitizer builds, the reports and logs in all three.
#if defined(__SANITIZE_THREAD__)
constexpr bool kCardShowsPicturesInRealTime = false;
#else
constexpr bool kCardShowsPicturesInRealTime = true;
#endif

// The engine encodes its stream in real time while it plays: built with a
// sanitizer, on a machine busy with other sanitized tests, its main loop
// falls seconds behind, the channel server loses its heartbeat and the engine
// restarts itself. The plain build runs the tests of the stream; the
// sanitized runs keep the recorder's own test (its reading thread) and the sheet's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SKIP_REAL_TIME_STREAMING_UNDER_SANITIZERS() \
    GTEST_SKIP() << "a sanitized engine cannot stream in real time on a shared machine; the plain run covers this"
#else
#define SKIP_REAL_TIME_STREAMING_UNDER_SANITIZERS() (void)0
#endif

// A pixel of the card's picture as red, green and blue.
struct RGB {
    int r = 0, g = 0, b = 0;
    bool red() const { return r > 150 && g < 90 && b < 90; }
    bool blue() const { return b > 150 && r < 90 && g < 90; }
    bool grey() const { return std::abs(r - g) < 40 && std::abs(g - b) < 40 && std::abs(r - b) < 40; }
};

// '2vuy' (Cb Y0 Cr Y1 for each pair of pixels, video range) or 32-bit ARGB.
inline RGB pixelAt(const zuv::devices::OutputFrameHeader &header, const std::vector<uint8_t> &pixels, int x, int y) {
    const size_t row = pixels.size() / size_t(header.height);
    if (header.codec != 0x32767579) {
        const uint8_t *argb = pixels.data() + size_t(y) * row + size_t(x) * 4;
        return {argb[1], argb[2], argb[3]};
    }
    const uint8_t *pair = pixels.data() + size_t(y) * row + size_t(x / 2) * 4;
    const double luma = 1.164 * (pair[x % 2 ? 3 : 1] - 16), cb = pair[0] - 128.0, cr = pair[2] - 128.0;
    auto clamp = [](double v) { return int(std::clamp(v, 0.0, 255.0)); };
    return {clamp(luma + 1.596 * cr), clamp(luma - 0.392 * cb - 0.813 * cr), clamp(luma + 2.017 * cb)};
}

// A control connection to an engine, as the channel's server makes one: it
// proves the channel's secret.
struct EngineConnection : ZUVNetworkClientDelegate {
    explicit EngineConnection(uint16_t port, const std::string &channel = zuv::demo::ChannelSetup().name)
        : client(ZUVNetworkClient::clientWithName("Test", "127.0.0.1", port, this)) {
        std::string error;
        EXPECT_TRUE(ZUVChannelSecret::proveChannel(*client, channel, &error)) << error;
        client->setHeartbeatDisconnectTimeout(0);
        client->connect();
    }
    ~EngineConnection() override {
        client->setClientDelegate(nullptr);
        client->cleanUp();
    }
    void networkClientIsReady(const ClientPtr &) override { ready = true; }
    ZUVNetworkClient::Ptr client;
    bool ready = false;
};

class RoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ZUVProjectTimecode::fps25();
        // Near midnight the playlist would belong to two days.
        if (ZUVProjectTimecode::now()->framesSinceMidnight() >
            ZUVProjectTimecode::framesPerDay() - scheduleAheadSeconds * ZUVProjectTimecode::framesPerSecond())
            GTEST_SKIP() << "too close to midnight for a playlist of today";
        setenv("ZUV_AUDIO_DEVICES", "virtual", 1);
    }
    void TearDown() override { unsetenv("ZUV_AUDIO_DEVICES"); }
    // How far ahead of now a test schedules its playlists at most.
    uint32_t scheduleAheadSeconds = 600;

    // The programs ran clean: their output files in the folder hold no sanitizer's report.
    static void expectCleanOutputs(const zuv::test::TempFolder &folder, std::initializer_list<const char *> outputs) {
        for (const char *output : outputs) EXPECT_EQ(sanitizerReport(folder.file(output)), "") << output;
    }
    // A sanitizer's report in a program's output file, from its first line; "" when there is none.
    static std::string sanitizerReport(const std::string &output) {
        const std::string text = zuv::test::readFile(output);
        for (const char *mark : {"WARNING: ThreadSanitizer", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
            if (const size_t at = text.find(mark); at != std::string::npos) return text.substr(at, 16000);
        return {};
    }
};

// A channel road: Dravik and Cendros as child processes under temporary
// roots, generated clips, and a playout client of the channel.
class ChannelRoadTest : public RoadTest {
  protected:
    static constexpr double kStartupSeconds = 120;

    void SetUp() override {
        RoadTest::SetUp();
        media = folder.file("Media");
    }
    void TearDown() override {
        client.reset();
        dravik.end();
        for (ChildProcess &engine : engines) engine.end();
        RoadTest::TearDown();
        // The programs ran clean: no sanitizer of theirs reported anything.
        for (const std::string &output : outputs) EXPECT_EQ(sanitizerReport(output), "") << output;
    }

    // A clip whose pictures carry their frame index (H.264 unless a codec and pixel format are given).
    std::string makeClip(const std::string &name, int frames, const std::string &videoCodec = {},
                         const std::string &pixelFormat = {}) {
        zuv::media::test::MovieSpec spec;
        if (!videoCodec.empty()) spec.videoCodec = videoCodec;
        spec.pixelFormat = pixelFormat;
        spec.frames = frames;
        spec.bFrames = 0;
        spec.audioChannels = 2;
        const std::string path = media + "/" + name + ".mov";
        std::filesystem::create_directories(media);
        std::string error;
        EXPECT_TRUE(zuv::media::test::makeMovie(path, spec, &error)) << error;
        return path;
    }
    // A Cendro on its own card (under its own user root when given one).
    void startEngine(ChildProcess &engine, uint16_t port, const std::string &userRoot, FrameCounter::Inspector inspect = {}) {
        const std::string pipe = userRoot + "/card-frames";
        std::string error;
        ASSERT_TRUE(declareSimulatedCard(pipe, simulatedCardsFile(userRoot), &error, simulatedDevices, cardRecording))
            << error;
        counters.push_back(std::make_unique<FrameCounter>(pipe, std::move(inspect)));
        std::vector<std::string> environment;
        if (userRoot != roots.userRoot()) environment.push_back("ZUV_USER_ROOT=" + userRoot);
        ASSERT_TRUE(engine.start(binary("Cendro"),
                                 {"-tcpPort", std::to_string(port), "-tcpBindAddress", "127.0.0.1", "-startupDelay", "0",
                                  "-preRollSeconds", "1", "-arlFolderPath", asRunFolder()},
                                 userRoot + "/cendro.out", &error, environment))
            << error;
        outputs.push_back(userRoot + "/cendro.out");
    }
    std::string asRunFolder() const { return folder.file("AsRun"); }
    void startChannel(const ChannelSetup &setup) {
        std::string error;
        const std::optional<std::string> made = createChannel(setup, &error);
        ASSERT_TRUE(made) << error;
        bundle = *made;
        ASSERT_TRUE(dravik.start(binary("Dravik"), {"-tcpBindAddress", "127.0.0.1"}, folder.file("dravik.out"), &error))
            << error;
        outputs.push_back(folder.file("dravik.out"));
        ASSERT_TRUE(runMainUntil([&] { return acceptsConnections(setup.port); }, kStartupSeconds));
        client = std::make_unique<ChannelClient>(setup.port, setup.userName);
        client->connect();
        ASSERT_TRUE(runMainUntil([&] { return client->ready(); }, kStartupSeconds));
    }
    ChannelSetup setup(uint16_t masterPort) const {
        ChannelSetup made;
        made.port = freeLoopbackPort();
        made.masterPort = masterPort;
        made.videoRepository = media;
        made.templateFile = binary("Dravik.bundle/Contents/Resources/Channel.xml");
        return made;
    }
    // Waits until the engines play to their cards and the channel has their time.
    void waitForAir() {
        ASSERT_TRUE(runMainUntil(
            [&] {
                return client->live() &&
                       std::all_of(counters.begin(), counters.end(), [](const auto &counter) { return counter->frames() > 0; });
            },
            kStartupSeconds));
    }
    ZUVProjectContainer::Ptr insert(const std::vector<std::string> &clips, double secondsAhead) {
        ZUVProjectTimecode start = *ZUVProjectTimecode::now();
        start.addSeconds(secondsAhead);
        return insertAt(clips, start);
    }
    ZUVProjectContainer::Ptr insertAt(const std::vector<std::string> &clips, const ZUVProjectTimecode &start) {
        std::string error;
        ZUVProjectContainer::Ptr playlist = client->insertPlaylist(clips, start, &error);
        EXPECT_TRUE(playlist) << error;
        return playlist;
    }
    // One engine on the air with the channel, and the clips inserted to start
    // in a few seconds: the playlist, or none after a failure.
    ZUVProjectContainer::Ptr airAndInsert(const std::vector<std::string> &clips, FrameCounter::Inspector inspect = {}) {
        const uint16_t enginePort = freeLoopbackPort();
        startEngine(engines[0], enginePort, roots.userRoot(), std::move(inspect));
        if (::testing::Test::HasFatalFailure()) return nullptr;
        startChannel(setup(enginePort));
        if (::testing::Test::HasFatalFailure()) return nullptr;
        waitForAir();
        if (::testing::Test::HasFatalFailure()) return nullptr;
        return insert(clips, 4);
    }
    // The reports of the ids, in arrival order, as "state id".
    std::vector<std::string> reportsOf(const std::vector<std::string> &ids, double after = 0) const {
        std::vector<std::string> found;
        for (const NodeState &state : client->states())
            if (state.time >= after && (state.state == "playingNode" || state.state == "finishedNode") &&
                std::find(ids.begin(), ids.end(), state.id) != ids.end())
                found.push_back(state.state + " " + state.id);
        return found;
    }
    bool reported(const std::string &state, const std::string &id, double after = 0) const {
        const std::vector<std::string> found = reportsOf({id}, after);
        return std::find(found.begin(), found.end(), state + " " + id) != found.end();
    }

    zuv::test::TempRoots roots;
    zuv::test::TempFolder folder;
    std::string media;
    std::vector<std::unique_ptr<FrameCounter>> counters;
    // The simulated routers and switchers declared beside the engines' cards ("Videohubs", "Switchers").
    zuv::Value::Dictionary simulatedDevices;
    // What the engines' cards record beside their frames.
    CardRecording cardRecording;
    ChildProcess dravik;
    ChildProcess engines[2];
    std::unique_ptr<ChannelClient> client;
    std::vector<std::string> outputs; // the programs' standard output and error
    std::string bundle;               // the channel's bundle
};

} // namespace zuv::demo::test
