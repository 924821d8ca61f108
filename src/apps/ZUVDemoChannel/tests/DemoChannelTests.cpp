// The demo channel's road end to end, with real processes on loopback: a
// channel bundle in Dravik's settings folder, Dravik and Cendro as child
// processes, a playout client that logs in through the project client and
// inserts a playlist of generated clips, and the simulated card's frames.
#include "DemoRoad.h"
#include "RoadTest.h"

#include "ZUVCSLog.h"
#include "ZUVCoreServicesHost.h"
#include "ZUVMovieMaker.h"
#include "ZUVProjectAttribute.h"
#include "ZUVProjectPlay.h"
#include "ZUVProjectTrack.h"
#include "ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

using namespace zuv::demo;
using namespace zuv::demo::test;
using TC = ZUVProjectTimecode;

namespace {

// The client logs through the plug-in host, set up before the first test as
// a program sets it up at start.
struct HostEnvironment : ::testing::Environment {
    void SetUp() override {
        static zuv::test::TempFolder plugIns;
        zuvCS_initHost("demo channel test", plugIns.path().c_str(), kZUVLogInfo, kZUVLogError, 0);
    }
};
::testing::Environment *const g_hostEnvironment = ::testing::AddGlobalTestEnvironment(new HostEnvironment);

constexpr int kClipFrames = 50; // two seconds
constexpr double kStartupSeconds = 120;
constexpr double kPlaySeconds = 120;

// The frame index each card frame's picture shows (-1 when it shows none).
class FrameIndices {
  public:
    FrameCounter::Inspector inspector() {
        return [this](const zuv::devices::OutputFrameHeader &header, const std::vector<uint8_t> &pixels) {
            if (header.height <= 0) return;
            const size_t row = pixels.size() / size_t(header.height);
            const bool yuv = header.codec == 0x32767579; // '2vuy'
            const int index = yuv ? zuv::media::test::frameIndexOf2vuy(pixels.data(), row, header.width, header.height)
                                  : zuv::media::test::frameIndexOfARGB(pixels.data(), row, header.width, header.height);
            std::lock_guard lock(mutex_);
            indices_.push_back(index);
        };
    }
    std::vector<int> indices() const {
        std::lock_guard lock(mutex_);
        return indices_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<int> indices_;
};

class DemoChannelTest : public RoadTest {
  protected:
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

    // A clip whose pictures carry their frame index.
    std::string makeClip(const std::string &name, int frames) {
        zuv::media::test::MovieSpec spec;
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
        ASSERT_TRUE(declareSimulatedCard(pipe, simulatedCardsFile(userRoot), &error)) << error;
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
        ASSERT_TRUE(createChannel(setup, &error)) << error;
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
        TC start = *TC::now();
        start.addSeconds(secondsAhead);
        std::string error;
        ZUVProjectContainer::Ptr playlist = client->insertPlaylist(clips, start, &error);
        EXPECT_TRUE(playlist) << error;
        return playlist;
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
    FrameIndices frames; // outlives the counters that fill it
    std::vector<std::unique_ptr<FrameCounter>> counters;
    ChildProcess dravik;
    ChildProcess engines[2];
    std::unique_ptr<ChannelClient> client;
    std::vector<std::string> outputs; // the programs' standard output and error
};

TEST_F(DemoChannelTest, TwoClipsAreReportedInOrderLoggedAndSentToTheCard) {
    const std::vector<std::string> clips = {makeClip("first", kClipFrames), makeClip("second", kClipFrames)};
    const uint16_t enginePort = freeLoopbackPort();
    startEngine(engines[0], enginePort, roots.userRoot(), frames.inspector());
    startChannel(setup(enginePort));
    waitForAir();

    const ZUVProjectContainer::Ptr playlist = insert(clips, 4);
    ASSERT_TRUE(playlist);
    const std::vector<std::string> ids = ChannelClient::playIds(*playlist);
    ASSERT_EQ(ids.size(), 2u);
    ASSERT_TRUE(runMainUntil([&] { return reported("finishedNode", ids[1]); }, kPlaySeconds))
        << "reports: " << client->states().size();

    // Each clip starts and then finishes, in schedule order, under the ids inserted.
    EXPECT_EQ(reportsOf(ids), (std::vector<std::string>{"playingNode " + ids[0], "finishedNode " + ids[0],
                                                       "playingNode " + ids[1], "finishedNode " + ids[1]}));

    // One as-run line per clip, naming its file.
    AsRunTail asRun(asRunFolder());
    ASSERT_TRUE(runMainUntil(
        [&] {
            asRun.newLines();
            return asRun.allLines().size() >= 2;
        },
        30));
    runMainUntil([] { return false; }, 1.0);
    asRun.newLines();
    ASSERT_EQ(asRun.allLines().size(), 2u);
    EXPECT_NE(asRun.allLines()[0].find("first.mov"), std::string::npos) << asRun.allLines()[0];
    EXPECT_NE(asRun.allLines()[1].find("second.mov"), std::string::npos) << asRun.allLines()[1];

    // The card showed the clips' frames for their scheduled time: nearly
    // every one of their frame indices went out, in order.
    const std::vector<int> shown = frames.indices();
    std::set<int> distinct;
    int previous = -1, backwards = 0;
    for (int index : shown) {
        if (index < 1 || index >= kClipFrames) continue; // black reads as frame 0
        distinct.insert(index);
        if (index < previous && previous - index < kClipFrames / 2) backwards++;
        previous = index;
    }
    EXPECT_GE(distinct.size(), size_t(kClipFrames * 9 / 10)) << shown.size() << " frames";
    EXPECT_EQ(backwards, 0);
    EXPECT_GE(counters[0]->frames(), uint64_t(2 * kClipFrames));
}

TEST_F(DemoChannelTest, AKilledMasterIsLostAndTheSlaveReportsTheRest) {
    std::vector<std::string> clips;
    for (const char *name : {"one", "two", "three"}) clips.push_back(makeClip(name, 3 * 25));
    const uint16_t masterPort = freeLoopbackPort(), slavePort = freeLoopbackPort();
    startEngine(engines[0], masterPort, roots.userRoot());
    const std::string slaveRoot = folder.file("slave-user");
    std::filesystem::create_directories(slaveRoot);
    startEngine(engines[1], slavePort, slaveRoot);
    ChannelSetup made = setup(masterPort);
    made.slavePort = slavePort;
    made.redundancyMode = 1;
    startChannel(made);
    waitForAir();

    const ZUVProjectContainer::Ptr playlist = insert(clips, 4);
    ASSERT_TRUE(playlist);
    const std::vector<std::string> ids = ChannelClient::playIds(*playlist);
    ASSERT_EQ(ids.size(), 3u);
    ASSERT_TRUE(runMainUntil([&] { return reported("playingNode", ids[0]); }, kPlaySeconds));

    const double killed = wallClock();
    ::kill(engines[0].pid(), SIGKILL);
    auto lost = [&] {
        for (const NodeState &state : client->states())
            if (state.state == "engineLost" && state.time >= killed) return true;
        return false;
    };
    ASSERT_TRUE(runMainUntil(lost, 30)) << "no engineLost after the master was killed";
    // The slave speaks for the track now: the later clips' reports come from it.
    EXPECT_TRUE(runMainUntil([&] { return reported("finishedNode", ids[2], killed); }, kPlaySeconds));
    EXPECT_TRUE(reported("playingNode", ids[2], killed));
    EXPECT_FALSE(engines[0].running());
    EXPECT_TRUE(engines[1].running());
}

} // namespace
