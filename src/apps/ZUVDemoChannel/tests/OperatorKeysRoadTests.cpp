// The operator's keys end to end on loopback: a live channel with Dravik and
// Cendro as child processes, an operator client logged in through the project
// client, and the key responder loading a generated clip with Load and
// "Play Video 1" and playing it with "Play Video 1", until the engine has
// played it.
#include "DemoRoad.h"
#include "RoadTest.h"

#include "PlayoutKeyResponder.h"
#include "PlayoutKeyboardDevice.h"
#include "ZUVProjectRTContainer.h"
#include "ZUVProjectRTNode.h"

#include <gtest/gtest.h>

using namespace zuv::demo;
using namespace zuv::demo::test;
using TC = ZUVProjectTimecode;

namespace {

constexpr double kStartupSeconds = 120;

struct ShowAccess : PlayoutKeyResponderDelegate {
    explicit ShowAccess(ZUVProjectClient &client) : client(client) {}
    ZUVProjectClient *project() override { return &client; }
    ZUVNetworkClient *netClient() override { return client.netClient().get(); }
    ZUVProjectClient &client;
};

class OperatorKeysRoadTest : public RoadTest {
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
    std::unique_ptr<FrameCounter> counter;
    ChildProcess dravik, engine;
    std::unique_ptr<ChannelClient> client;
};

} // namespace

TEST_F(OperatorKeysRoadTest, LoadAndPlayVideo1PutAClipOnAir) {
    std::string error;
    const std::string media = folder.file("Media");
    const auto clips = makeClips(media, {{"bars", "smptebars", 5}}, 180, 144, &error);
    ASSERT_TRUE(clips) << error;

    const uint16_t enginePort = freeLoopbackPort();
    const std::string pipe = roots.userRoot() + "/card-frames";
    ASSERT_TRUE(declareSimulatedCard(pipe, simulatedCardsFile(roots.userRoot()), &error)) << error;
    counter = std::make_unique<FrameCounter>(pipe);
    ASSERT_TRUE(engine.start(binary("Cendro"),
                             {"-tcpPort", std::to_string(enginePort), "-tcpBindAddress", "127.0.0.1", "-startupDelay",
                              "0", "-preRollSeconds", "1"},
                             folder.file("cendro.out"), &error));

    // A live channel, which serves operator clients.
    ChannelSetup setup;
    setup.port = freeLoopbackPort();
    setup.masterPort = enginePort;
    setup.videoRepository = media;
    setup.channelType = 1;
    setup.operatorClient = true;
    setup.templateFile = binary("Dravik.bundle/Contents/Resources/Channel.xml");
    ASSERT_TRUE(createChannel(setup, &error)) << error;
    ASSERT_TRUE(dravik.start(binary("Dravik"), {"-tcpBindAddress", "127.0.0.1"}, folder.file("dravik.out"), &error))
        << error;
    ASSERT_TRUE(runMainUntil([&] { return acceptsConnections(setup.port); }, kStartupSeconds));
    client = std::make_unique<ChannelClient>(setup.port, setup.userName, "astrel");
    client->connect();
    ASSERT_TRUE(runMainUntil([&] { return client->ready() && client->live() && counter->frames() > 0; }, kStartupSeconds))
        << "ready " << client->ready() << ", live " << client->live() << ", frames " << counter->frames();

    // The clip in the live folder, selected.
    const ZUVProjectNode::Ptr item = client->insertLiveItem(clips->front(), &error);
    ASSERT_TRUE(item) << error;
    ZUVProjectClient &project = *client->project();
    project.setInspectedNodes({item});

    ShowAccess show(project);
    PlayoutKeyResponder responder(&show, 0);
    PlayoutKeyboardDevice keyboard;
    keyboard.setMapping(PlayoutKeyboardDevice::defaultLiveMapping());
    keyboard.setDelegate(&responder);

    // Control (Load) held with F1 (Play Video 1): the clip is loaded onto v0, not played.
    keyboard.flagsChanged(kPlayoutModifierControl);
    keyboard.keyDown(kPlayoutKeyCodeF1);
    keyboard.keyUp(kPlayoutKeyCodeF1);
    keyboard.flagsChanged(0);
    auto live = [&] { return project.realTimeContainer(); };
    ASSERT_TRUE(runMainUntil([&] { return live() && live()->statusForNode(*item) == ZUVLiveNodeStatusNext; }, 30))
        << "the clip was not loaded";
    ASSERT_EQ(live()->scheduleContainer()->childNodeCount(), 1u);
    EXPECT_EQ(live()->scheduledNodeForNode(*item)->trackIdentifier(), "v0");

    const std::string entry = live()->scheduledNodeForNode(*item)->uid();
    // F1 alone plays what is next on v0: the engine starts the clip and reports its entry done.
    // The client's "next" comes from the schedule alone, and the engine takes a play only once
    // its track holds the loaded entry: on a slow machine the first press can come before that
    // and is dropped, so the operator presses again while the clip is still next.
    auto started = [&] { return engineLog().find("Starting bars at ") != std::string::npos; };
    bool onAir = false;
    for (int press = 0; press < 6 && !onAir; ++press) {
        if (press > 0 && live()->statusForNode(*item) != ZUVLiveNodeStatusNext) {
            onAir = runMainUntil(started, kStartupSeconds);
            break;
        }
        keyboard.keyDown(kPlayoutKeyCodeF1);
        keyboard.keyUp(kPlayoutKeyCodeF1);
        onAir = runMainUntil(started, kStartupSeconds / 6);
    }
    EXPECT_TRUE(onAir) << "the engine did not start the clip";
    auto reported = [&](const char *name) {
        for (const NodeState &state : client->states())
            if (state.state == name && state.id == entry) return true;
        return false;
    };
    EXPECT_TRUE(runMainUntil([&] { return reported("finishedNode"); }, kStartupSeconds))
        << "the engine did not report the clip's entry finished";
}
