// The control-surface device on the simulated surface: presses and wheel
// turns come back on the kit's thread as manager keys, jog steps and shuttle
// speeds; the transport drives a real key responder's preview.
#include "preview/devices/tests/DevicesTestSupport.h"
#include "preview/devices/Euphonix/ExProcessorCommand.h"
#include "preview/devices/Euphonix/ExProcessorEditController.h"
#include "preview/devices/Euphonix/ExProcessorTransport.h"
#include "preview/devices/Euphonix/ExTop.h"
#include "network/tests/support/NetworkTestSupport.h"
#include "preview/devices/PlayoutEuMCTransportDevice.h"
#include "platform/devices/ZUVEuCon.h"
#include "model/ZUVProjectTimecode.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace devicestest;

namespace {

// Puts a simulated surface in the kit's place for each test. Tests call start() to create the
// device, act on the surface through press() and turn(), and then read the recorder. Tests that
// need a different order, such as two devices at once, create the extra device themselves.
class SurfaceTest : public ::testing::Test {
  protected:
    SurfaceTest() { EuConManager::SetSurface(surface); }
    ~SurfaceTest() override {
        // The device is released explicitly because the recorder is declared after it and would
        // otherwise be destroyed first, leaving the device with a dangling delegate. It also has
        // to go while the surface is still set.
        device.reset();
        EuConManager::SetSurface(nullptr);
    }

    void start() {
        device = std::make_unique<PlayoutEuMCTransportDevice>();
        device->setDelegate(&keys);
        ASSERT_NE(device->deviceHandler(), nullptr);
    }
    void press(const char *processor, uint32_t id, uint32_t element = 0) {
        // A full press is value 1 followed by value 0. The reports come on the kit's thread, so
        // the helper waits for delivery and the tests can compare right after it.
        ASSERT_TRUE(surface->Press(processor, id, element, 1));
        ASSERT_TRUE(surface->Press(processor, id, element, 0));
        ASSERT_TRUE(surface->WaitUntilDelivered());
    }
    void turn(const char *processor, int32_t ticks, int32_t perRevolution) {
        // The turn is a fraction of a revolution: 32 ticks at 64 per revolution is half a turn.
        ASSERT_TRUE(surface->Turn(processor, 0, ticks, perRevolution));
        ASSERT_TRUE(surface->WaitUntilDelivered());
    }

    std::shared_ptr<EuConSimulatedSurface> surface = std::make_shared<EuConSimulatedSurface>();
    std::unique_ptr<PlayoutEuMCTransportDevice> device;
    RecordingKeys keys;
};

TEST(SurfaceKit, WithoutTheSurfaceSoftwareTheDeviceKeepsNoHandler) {
    EuConManager::SetSurface(nullptr);
    // The kit's own start fails here with an error code; the device meets the same condition in
    // its constructor and is left without a handler, but stays usable.
    EXPECT_EQ(EuConManager::Initialize(2, 25), kEuErrNoClientLibrary);
    PlayoutEuMCTransportDevice device;
    EXPECT_EQ(device.deviceHandler(), nullptr);
    // The frame rate is set before the string is turned into a timecode, which counts in frames.
    ZUVProjectTimecode::fps25();
    device.setPrimaryTimecode(*ZUVProjectTimecode::timecodeWithString("10:00:00:00")); // ignored
    EXPECT_FALSE(EuConManager::IsInitialized());
}

TEST_F(SurfaceTest, PublishesOneNodeWithFourProcessors) {
    start();
    EXPECT_EQ(EuConManager::InitializeArguments(), (std::pair<int32_t, uint32_t>{2, 25}));
    EXPECT_EQ(surface->NodeName(), "Astrel");
    EXPECT_EQ(surface->Processors(),
              (std::vector<std::string>{"Astrel", "LeftEditControl", "RightEditControl", "Transport"}));
    struct Expected {
        EuProcessor *processor;
        const char *name;
        std::map<uint32_t, int64_t> attributes;
    };
    ExTop &top = *device->deviceHandler();
    const Expected expected[] = {
        {top.Command(), "Astrel", {{17, 3}, {48, 1}, {56, 1}}},
        {top.LeftEditController(), "Left Edit Control", {{17, 1}, {27, 5}, {48, 1}, {56, 1}, {55, 0}}},
        {top.RightEditController(), "Right Edit Control", {{17, 1}, {27, 5}, {48, 1}, {56, 1}, {55, 1}}},
        {top.Transport(), "Transport", {{17, 5}, {48, 1}, {56, 1}}},
    };
    for (const Expected &e : expected) {
        EXPECT_EQ(e.processor->Name(), e.name);
        // Only the attributes listed are compared; a processor may have others. The two edit
        // controllers differ in attribute 55 alone, 0 for the left and 1 for the right.
        for (auto [number, value] : e.attributes) EXPECT_EQ(e.processor->GetAttribute(number), value) << e.name;
    }
    const std::pair<uint32_t, const char *> displays[] = {
        {9, "00:00:00:00"}, {10, "000:00:000"}, {11, "00:00:01:00"}, {12, "00:00:02:00"}};
    for (auto [id, text] : displays) EXPECT_EQ(surface->Text("Transport", id), text);
    // The left wheel starts on jog, the right one on shuttle: their switches are lit.
    EXPECT_EQ(surface->LED("LeftEditControl", 1), 1);
    EXPECT_EQ(surface->LED("RightEditControl", 2), 1);
    EXPECT_EQ(surface->LED("RightEditControl", 1), 0);
}

TEST_F(SurfaceTest, SoftKeysSendTheirManagerKeys) {
    start();
    press("Astrel", 0, 0);  // "Controls": "Load"
    press("Astrel", 0, 16); // "Next Graphic 4"
    press("Astrel", 1, 2);  // "Preview": "Set In"
    press("Astrel", 2, 1);  // "Selection": "List Down"
    press("Astrel", 2, 2);  // no such key
    press("Astrel", 3, 0);  // no such container
    // Each valid press gives a down and an up of one key. The press helper asserts that the
    // surface accepts the last two as well, so it is the device that drops an element or container
    // it doesn't have.
    EXPECT_EQ(keys.taken(), (std::vector<std::string>{"down 0", "up 0", "down 24", "up 24", "down 7", "up 7",
                                                      "down 14", "up 14"}));
}

TEST_F(SurfaceTest, TheLeftWheelJogsFiftyFramesARevolution) {
    start();
    // Half a revolution at 50 frames each is 25 frames.
    turn("LeftEditControl", 32, 64);
    EXPECT_EQ(keys.taken(), (std::vector<std::string>{"jog 25"}));
    // 1/64 of a turn is about 0.78 of a frame, too little to report, so it is kept in the wheel's
    // position.
    turn("LeftEditControl", 1, 64);
    EXPECT_TRUE(keys.taken().empty());
    turn("LeftEditControl", 1, 64);
    EXPECT_EQ(keys.taken(), (std::vector<std::string>{"jog 1"}));
    // After the second tick the position is 2/64 = 0.03125 of a turn. One frame, 0.02, was
    // reported and taken off, leaving 0.01125 for the next turn.
    EXPECT_NEAR(device->deviceHandler()->LeftEditController()->Position(), 2.0 / 64 - 1.0 / 50, 1e-9);
    turn("LeftEditControl", -32, 64);
    // The leftover counts against the backward turn: -0.5 + 0.01125 is -0.48875 of a turn, or
    // about -24.4 frames, and only the whole -24 are sent.
    EXPECT_EQ(keys.taken(), (std::vector<std::string>{"jog -24"}));
}

TEST_F(SurfaceTest, TheRightWheelShuttles) {
    start();
    // The speed follows the summed position, not the single turn: 0.1 gives 1, 0.2 gives 3, and
    // back at 0.1 it is 1 again. The last tick makes 0.11, still speed 1, and an unchanged speed
    // is not reported.
    turn("RightEditControl", 10, 100);
    turn("RightEditControl", 10, 100);
    turn("RightEditControl", -10, 100);
    turn("RightEditControl", 1, 100); // still speed 1
    EXPECT_EQ(keys.taken(), (std::vector<std::string>{"shuttle 1", "shuttle 3", "shuttle 1"}));

    testing::internal::CaptureStdout();
    // Pressing the switch of the active function turns that function off. This also stops the
    // shuttle, darkens the switch and sets the position back to 0, so the zoom turn below starts
    // from zero.
    ASSERT_TRUE(surface->Press("RightEditControl", 2, 0, 1)); // shuttle off
    ASSERT_TRUE(surface->WaitUntilDelivered());
    std::fflush(stdout);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Right Wheel function: 0"), std::string::npos);
    EXPECT_EQ(keys.taken(), (std::vector<std::string>{"shuttle 0"}));
    EXPECT_EQ(surface->LED("RightEditControl", 2), 0);
    EXPECT_EQ(device->deviceHandler()->RightEditController()->Position(), 0);

    // Zoom: the wheel gives speeds as with no function, the zoom switch lit.
    ASSERT_TRUE(surface->Press("RightEditControl", 3, 0, 1));
    // The helper's wait also covers the zoom press above, which came before the turn. From
    // position 0, 20 of 100 ticks give 0.2 and so speed 3, as before.
    turn("RightEditControl", 20, 100);
    EXPECT_EQ(surface->LED("RightEditControl", 3), 1);
    EXPECT_EQ(keys.taken(), (std::vector<std::string>{"shuttle 3"}));
}

TEST_F(SurfaceTest, TheTransportDrivesThePreview) {
    struct NoShow : PlayoutKeyResponderDelegate {
        ZUVProjectClient *project() override { return nullptr; }
        ZUVNetworkClient *netClient() override { return nullptr; }
    } show;
    RecordingPreview preview;
    PlayoutKeyResponder responder(&show, 0);
    responder.setPreview(&preview);
    start();
    // Replaces the recorder that start() set as the delegate; from here on the presses go to the
    // responder.
    device->setDelegate(&responder);
    // The preview begins as playing, so that Pause has something to stop and gives the first
    // "speed 0".
    preview.speed = 1;
    testing::internal::CaptureStdout();
    for (uint32_t id : {5u, 1u, 0u, 13u, 2u, 6u, 7u, 8u}) press("Transport", id); // Pause Play Stop RTZ, then traces
    std::fflush(stdout);
    const std::string traces = testing::internal::GetCapturedStdout();
    // The presses are delivered by now, but the preview's calls need the main loop. Once four have
    // come it runs a little longer, so that a call caused by one of the trace buttons would break
    // the comparison.
    ASSERT_TRUE(zuv::test::runMainUntil([&] { return preview.calls.size() >= 4; }));
    zuv::test::runMainFor(0.05);
    EXPECT_EQ(preview.calls, (std::vector<std::string>{"speed 0", "speed 1", "speed 0", "gotoIn"}));
    for (const char *line : {"Record pressed 1", "Record pressed 0", "Cycle pressed 1", "Prev pressed 1",
                             "Next pressed 0"})
        EXPECT_NE(traces.find(line), std::string::npos) << line;
    device.reset(); // before the responder
}

TEST_F(SurfaceTest, ThePrimaryTimeDisplayShowsTheTimecode) {
    start();
    ZUVProjectTimecode::fps25();
    device->setPrimaryTimecode(*ZUVProjectTimecode::timecodeWithString("10:00:00:00"));
    EXPECT_EQ(surface->Text("Transport", 9), "10:00:00:00");
    // Goes straight to the transport processor, past the device, and changes display 12 from the
    // text it had at the start.
    device->deviceHandler()->Transport()->AppSetRightLocator("00:00:05:00");
    EXPECT_EQ(surface->Text("Transport", 12), "00:00:05:00");
}

// The kit runs while any device uses it.
TEST_F(SurfaceTest, TheKitRunsUntilTheLastDeviceIsReleased) {
    auto first = std::make_unique<PlayoutEuMCTransportDevice>();
    start();
    // The first device goes while the second is in use; the press below shows that the surface
    // still reports to the remaining one.
    first.reset();
    EXPECT_TRUE(EuConManager::IsInitialized());
    press("Astrel", 0, 1); // "On Air"
    EXPECT_EQ(keys.taken(), (std::vector<std::string>{"down 1", "up 1"}));
    device.reset();
    EXPECT_FALSE(EuConManager::IsInitialized());
}

// The surface keeps reporting while the device is released: no report
// reaches a freed processor or device.
TEST_F(SurfaceTest, ReleaseWhileTheSurfaceReports) {
    for (int round = 0; round < 30; ++round) {
        start();
        std::atomic<bool> stop{false};
        std::thread operatorHands([&] {
            for (int i = 0; !stop; ++i) {
                surface->Press("Astrel", 0, uint32_t(i % 17), i & 1);
                surface->Turn("LeftEditControl", 0, 3, 64);
                surface->Press("Transport", 0, 0, i & 1);
            }
        });
        // Waits for at least one report, so the release really happens while reports are coming
        // in.
        zuv::test::waitUntil([&] { return !keys.taken().empty(); });
        // The release comes before the stop flag, with the other thread still pressing and
        // turning. That thread ignores the return values, since its calls go on after the
        // processors are gone.
        device.reset();
        stop = true;
        operatorHands.join();
        EXPECT_FALSE(EuConManager::IsInitialized());
        // The release must also have withdrawn the processors from the surface, so that the next
        // round can publish them anew on the same one.
        EXPECT_TRUE(surface->Processors().empty());
    }
}

} // namespace
