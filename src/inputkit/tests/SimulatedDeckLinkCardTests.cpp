// The DeckLink cards of the simulated-cards file, fed by movies made here
// with FFmpeg, captured through the Blackmagic device.
#include "inputkit/tests/InputKitTestSupport.h"
#include "inputkit/VRQFrame.h"
#include "inputkit/tests/VirtualDeviceTestSupport.h"
#include "inputkit/ZUVBlackmagicVideoDevice.h"
#include "core/cs/ZUVCSTimecode.h"
#include "platform/base/ZUVFolders.h"
#include "core/testsupport/ZUVHostLogCapture.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVUserDefaults.h"
#include "inputkit/drivers/ZUVSimulatedDeckLink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace dl = zuv::decklink;
using inputkittest::movieFor;
using inputkittest::writeMovie;
using inputkittest::FrameCollector;
using namespace std::chrono_literals;

namespace {

// Runs the Blackmagic capture device against a simulated DeckLink card whose input plays a folder
// of movies. SetUp makes one short movie with time code and captions, and declare writes the card
// file that points to its folder. A test must declare the card before it makes the driver, and
// install the driver before it asks the device for channels. Frames then reach a collecting
// delegate, where picture, sound, time code and captions are checked. The installed driver is
// global, so the fixture puts the former one back.
class SimulatedDeckLinkCard : public ::testing::Test {
  protected:
    void SetUp() override
    {
        zuv::test::becomeLogHost();
        // User defaults outlive a single test, so a value left here by another one could change
        // how the device treats invalid frames.
        zuv::UserDefaults::standard().remove("maxInvalidFrames");
        zuvCSTimecode_setFrameRate(ZUVCSFrameRate30);
        std::filesystem::create_directories(ntsc());
        // Four frames at 30000/1001 with two sound channels, fewer than the 8 the card declares.
        auto spec = movieFor(720, 486, true, 4, 2);
        spec.timecode = "10:00:00:00";
        spec.captions = true;
        writeMovie(ntsc() + "/a.mov", spec);
        // The setter returns the driver it replaces; keeping it lets TearDown restore it even if
        // the test installs its own.
        previous_ = dl::setDeckLinkDriver(nullptr);
    }
    void TearDown() override { dl::setDeckLinkDriver(previous_); }

    // Writes two cards, of which only the second has a Capture dictionary. The plugged argument
    // decides whether its input carries a signal.
    void declare(bool plugged)
    {
        using zuv::Value;
        Value capture = Value::Dictionary{
            {"SerialNumber", "BM000042"},
            {"AudioChannels", 8},
            {"Inputs", Value::Array{Value::Dictionary{{"Movies", ntsc()}, {"Plugged", plugged}}}}};
        Value cards = Value::Array{Value::Dictionary{{"Name", "Output only"}, {"Manufacturer", "BMAG"}},
                                   Value::Dictionary{{"Name", "DeckLink Studio 4K"},
                                                     {"Manufacturer", "BMAG"},
                                                     {"Capture", capture}}};
        inputkittest::writeSimulatedCards(cards);
    }
    std::string ntsc() { return folder_.file("ntsc"); }

    zuv::test::TempRoots roots_;
    zuv::test::TempFolder folder_;
    std::shared_ptr<dl::Driver> previous_;
};

} // namespace

TEST_F(SimulatedDeckLinkCard, WithoutADeclaredCardThereIsNone)
{
    // This test never calls declare, so there is no capture card to build from and the factory
    // answers null, not an empty driver.
    EXPECT_EQ(dl::makeSimulatedCardsDeckLinkDriver(), nullptr);
}

TEST_F(SimulatedDeckLinkCard, CapturesTheMoviesWithTimeCodeAndCaptions)
{
    declare(true);
    auto driver = dl::makeSimulatedCardsDeckLinkDriver();
    ASSERT_TRUE(driver);
    // The card without Capture is left out, so one device remains of the two written.
    ASSERT_EQ(driver->devices.size(), 1u);
    dl::setDeckLinkDriver(driver);
    EXPECT_EQ(ZUVBlackmagicVideoDevice::availableSerialPorts(),
              std::vector<std::string>{"Simulated DeckLink RS-422 0"});

    ZUVBlackmagicVideoDevice device;
    auto channels = device.channels();
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_EQ(channels[0]->name(), "DeckLink Studio 4K");
    EXPECT_EQ(channels[0]->serialNumber(), std::optional<std::string>("BM000042"));
    ASSERT_TRUE(device.setChannel(channels[0]));
    EXPECT_EQ(device.supportedVideoModes().size(), 52u);
    // The mode has to match the movie, 720 by 486 at 29.97, and is set before streaming starts.
    ASSERT_TRUE(device.setVideoModeWithName("525i29.97 8 Bit"));
    FrameCollector sink;
    device.setDelegate(&sink);
    ASSERT_TRUE(device.startStreaming());
    auto frames = sink.waitFor(2);
    // The sink is declared after the device and so destroyed before it; stopping here ends the
    // deliveries while the sink still exists.
    ASSERT_TRUE(device.stopStreaming());
    ASSERT_GE(frames.size(), 2u);
    const VRQFrame::Ptr &first = frames[0];
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width(), 720u);
    EXPECT_EQ(first->height(), 486u);
    ASSERT_TRUE(first->videoData());
    EXPECT_EQ(first->videoData()->size(), size_t(first->bytesPerRow()) * 486);
    ASSERT_TRUE(first->audioData());
    // A sample frame is 8 channels of 2 bytes, following the card's channel count and not the
    // movie's two.
    EXPECT_EQ(first->audioData()->size() % (8 * 2), 0u);
    // At 48000 Hz a frame of 1001/30000 s lasts 1601.6 samples, so a single frame holds 1601 or
    // 1602.
    EXPECT_GE(first->audioData()->size(), 1601u * 8 * 2);
    EXPECT_TRUE(first->validRP188LTCTimecode());
    ZUVCSTimecodeValue tc = first->RP188LTCTimecode();
    uint32_t hours = 0;
    zuvCSTimecode_getHours(&tc, &hours);
    EXPECT_EQ(hours, 10u);
    // The movie's first caption pair, read back from line 21 of the ancillary rows.
    EXPECT_EQ(first->flags(), 0x5u);
    ASSERT_TRUE(first->closedCaptionData());
    EXPECT_EQ(*first->closedCaptionData(), (std::vector<uint8_t>{0x80, 0x80}));
    // Time runs in units of 1/30000 s here, and the second frame begins one frame length, 1001,
    // after zero.
    EXPECT_EQ(frames[1]->timestamp(), 1001);
}

// Without a plug the stream still starts and the delegate is still called, but with null in place
// of a frame. The collector counts those calls, otherwise the wait for two would not be met.
TEST_F(SimulatedDeckLinkCard, AnUnpluggedInputGivesNilFrames)
{
    declare(false);
    dl::setDeckLinkDriver(dl::makeSimulatedCardsDeckLinkDriver());
    ZUVBlackmagicVideoDevice device;
    auto channels = device.channels();
    ASSERT_EQ(channels.size(), 1u);
    ASSERT_TRUE(device.setChannel(channels[0]));
    ASSERT_TRUE(device.setVideoModeWithName("525i29.97 8 Bit"));
    FrameCollector sink;
    device.setDelegate(&sink);
    ASSERT_TRUE(device.startStreaming());
    auto frames = sink.waitFor(2);
    // Stopping comes before the checks, because a failed ASSERT leaves the test at once and would
    // skip it.
    device.stopStreaming();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[0], nullptr);
    EXPECT_EQ(frames[1], nullptr);
}
