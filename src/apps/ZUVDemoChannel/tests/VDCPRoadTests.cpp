// VDCP end to end on loopback: a live channel with Dravik and Cendro as child
// processes, an operator client logged in through the project client, and
// the VDCP device on a pseudo-terminal whose other side the test drives as
// the automation controller: a play cue of a generated clip's name puts it
// into the live schedule, an immediate play puts it on air, and a position
// request answers the remaining time of v0 as the client's playing context
// has it.
#include "DemoRoad.h"
#include "RoadTest.h"

#include "../../../preview/devices/tests/VDCPTestSupport.h"
#include "PlayoutKeyResponder.h"
#include "PlayoutVDCPDevice.h"
#include "PlugInTestSupport.h"
#include "ZUVProjectRTContainer.h"
#include "ZUVProjectRTNode.h"

#include <gtest/gtest.h>

using namespace zuv::demo;
using namespace zuv::demo::test;
using namespace vdcptest;
using TC = ZUVProjectTimecode;

namespace {

constexpr double kStartupSeconds = 120;

struct ShowAccess : PlayoutKeyResponderDelegate {
    explicit ShowAccess(ZUVProjectClient &client) : client(client) {}
    ZUVProjectClient *project() override { return &client; }
    ZUVNetworkClient *netClient() override { return client.netClient().get(); }
    ZUVProjectClient &client;
};

class VDCPRoadTest : public RoadTest {
  protected:
    void TearDown() override {
        device.reset();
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
    zuv::test::EngineFixture plugIns;
    std::unique_ptr<PlayoutVDCPDevice> device;
};

} // namespace

TEST_F(VDCPRoadTest, APlayCueAndAnImmediatePlayPutAClipOnAirAndThePositionIsItsRemainingTime) {
    std::string error;
    const std::string media = folder.file("Media");
    const auto clips = makeClips(media, {{"bars", "smptebars", 8}}, 180, 144, &error);
    ASSERT_TRUE(clips) << error;

    const uint16_t enginePort = freeLoopbackPort();
    const std::string pipe = roots.userRoot() + "/card-frames";
    ASSERT_TRUE(declareSimulatedCard(pipe, simulatedCardsFile(roots.userRoot()), &error)) << error;
    counter = std::make_unique<FrameCounter>(pipe);
    ASSERT_TRUE(engine.start(binary("Cendro"),
                             {"-tcpPort", std::to_string(enginePort), "-tcpBindAddress", "127.0.0.1", "-startupDelay",
                              "0", "-preRollSeconds", "1"},
                             folder.file("cendro.out"), &error));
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

    const ZUVProjectNode::Ptr item = client->insertLiveItem(clips->front(), &error);
    ASSERT_TRUE(item) << error;
    const std::string name = item->name().value_or("");
    ASSERT_FALSE(name.empty());
    ZUVProjectClient &project = *client->project();
    ShowAccess show(project);
    PlayoutKeyResponder responder(&show, 0);
    ASSERT_EQ(plugIns.loadBuilt({"SerialPort", "HostWatchPlugIn"}), ZUVPLUGIN_NOERR);
    Controller controller(runMainUntil);
    device = std::make_unique<PlayoutVDCPDevice>(controller.path(), 9600, 8, 1, false, false, &responder, &show,
                                                 &plugIns.engine);

    // The controller finds the clip by its name and cues it: it goes into the live schedule, not on air.
    EXPECT_EQ(controller.ask(frame(0xB0, 0x11)), idReply(0xB0, 0x91, 0, varID(name)));
    EXPECT_EQ(controller.ask(frame(0xA0, 0x24, varID(name))), frame(0xA0, kVDCPAck));
    auto live = [&] { return project.realTimeContainer(); };
    ASSERT_TRUE(runMainUntil([&] { return live() && live()->statusForNode(*item) == ZUVLiveNodeStatusNext; }, 30))
        << "the clip was not cued";
    EXPECT_EQ(controller.ask(frame(0x30, 0x05, {0x01})), frame(0x30, 0x85, {0x01, 0x83, 0x00}));
    const std::string entry = live()->scheduledNodeForNode(*item)->uid();

    // Immediate play: the engine plays the clip.
    EXPECT_EQ(controller.ask(frame(0x10, 0x01)), frame(0x10, kVDCPAck));
    auto reported = [&](const char *state) {
        for (const NodeState &s : client->states())
            if (s.state == state && s.id == entry) return true;
        return false;
    };
    EXPECT_TRUE(runMainUntil([&] { return engineLog().find("Starting bars at ") != std::string::npos; }, kStartupSeconds))
        << "the engine did not start the clip";
    // What the operator shell does on every timecode: the remaining time of v0 goes to the device.
    const auto context = project.playingContextForTrack("v0");
    ASSERT_TRUE(context);
    const TC remaining = *context->remainingTime();
    device->setRemainingTime(remaining);
    uint8_t bcd[4];
    vdcp_setTimeU32(bcd, remaining.frames(), remaining.seconds(), remaining.minutes(), remaining.hours());
    EXPECT_EQ(controller.ask(frame(0x30, 0x06, {0x01})), frame(0x30, 0x86, {0x01, bcd[0], bcd[1], bcd[2], bcd[3]}));
    EXPECT_TRUE(runMainUntil([&] { return reported("finishedNode"); }, kStartupSeconds))
        << "the engine did not report the clip's entry finished";
}
