// VDCP end to end on loopback: a live channel with Dravik and Cendro as child
// processes, an operator client logged in through the project client, and
// the VDCP device on a pseudo-terminal whose other side the test drives as
// the automation controller: a play cue of a generated clip's name puts it
// into the live schedule, an immediate play puts it on air, and a position
// request answers the remaining time of v0 as the client's playing context
// has it.
#include "apps/ZUVDemoChannel/tests/OperatorRoadTest.h"

#include "preview/devices/tests/VDCPTestSupport.h"
#include "preview/devices/PlayoutKeyResponder.h"
#include "preview/devices/PlayoutVDCPDevice.h"
#include "core/tests/PlugInTestSupport.h"
#include "model/ZUVProjectRTContainer.h"
#include "model/ZUVProjectRTNode.h"

#include <gtest/gtest.h>

using namespace zuv::demo;
using namespace zuv::demo::test;
using namespace vdcptest;
using TC = ZUVProjectTimecode;

namespace {

class VDCPRoadTest : public OperatorRoadTest {
  protected:
    void releaseDevices() override { device.reset(); }

    zuv::test::EngineFixture plugIns;
    std::unique_ptr<PlayoutVDCPDevice> device;
};

} // namespace

TEST_F(VDCPRoadTest, APlayCueAndAnImmediatePlayPutAClipOnAirAndThePositionIsItsRemainingTime) {
    ASSERT_NO_FATAL_FAILURE(startLiveChannel({{"bars", "smptebars", 8}}));
    std::string error;
    const ZUVProjectNode::Ptr item = client->insertLiveItem(clips.front(), &error);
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
    ASSERT_TRUE(pressPlayUntilStarted(*item, "bars", [&] {
        EXPECT_EQ(controller.ask(frame(0x10, 0x01)), frame(0x10, kVDCPAck));
    })) << "the engine did not start the clip";
    // The client is told the entry plays; its item's start follows, and with it the time left on v0.
    ASSERT_TRUE(runMainUntil([&] { return reported("playingNode", entry); }, kStartupSeconds))
        << "the client was not told the clip's entry plays";
    const auto context = project.playingContextForTrack("v0");
    ASSERT_TRUE(context);
    ASSERT_TRUE(runMainUntil([&] { return context->remainingTime()->framesSinceMidnight() > 0; }, kStartupSeconds))
        << "the v0 playing context has no remaining time";
    // What the operator shell does on every timecode: the remaining time of v0 goes to the device.
    const TC remaining = *context->remainingTime();
    device->setRemainingTime(remaining);
    uint8_t bcd[4];
    vdcp_setTimeU32(bcd, remaining.frames(), remaining.seconds(), remaining.minutes(), remaining.hours());
    EXPECT_EQ(controller.ask(frame(0x30, 0x06, {0x01})), frame(0x30, 0x86, {0x01, bcd[0], bcd[1], bcd[2], bcd[3]}));
    EXPECT_TRUE(runMainUntil([&] { return reported("finishedNode", entry); }, kStartupSeconds))
        << "the engine did not report the clip's entry finished";
}
