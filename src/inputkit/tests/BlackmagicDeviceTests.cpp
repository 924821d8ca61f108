// The Blackmagic capture device on the simulated DeckLink card.
#include "inputkit/VRQDeviceDiscovery.h"
#include "inputkit/VRQFrame.h"
#include "inputkit/ZUVAJAModes.h"
#include "core/cs/ZUVCSClosedCaptions.h"
#include "inputkit/ZUVLine21Captioner.h"
#include "inputkit/ZUVBlackmagicVideoDevice.h"
#include "core/testsupport/ZUVHostLogCapture.h"
#include "platform/base/ZUVUserDefaults.h"
#include "inputkit/drivers/ZUVSimulatedDeckLink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace dl = zuv::decklink;

namespace {

// Keeps frames in the order they arrive, null pointers included, because a null frame is how the
// device reports a lost source. The tests read the vector straight after deliver() with no wait
// and no lock, so they rely on delivery having finished by the time that call returns.
class Collect : public VRQDeviceDelegate {
  public:
    void device(VRQDevice &, const VRQFrame::Ptr &frame) override { frames.push_back(frame); }
    std::vector<VRQFrame::Ptr> frames;
};

// Puts two simulated cards behind the process-wide DeckLink driver for the length of one test. The
// cards differ on purpose: the first has neither serial number nor serial port, the second has
// both, and the deck tests use the second.
class BlackmagicDevice : public ::testing::Test {
  protected:
    void SetUp() override
    {
        zuv::test::becomeLogHost();
        // User defaults are shared by the whole process, so a value left by another test would
        // change how many invalid frames are tolerated here.
        zuv::UserDefaults::standard().remove("maxInvalidFrames");
        driver_ = std::make_shared<dl::SimulatedDeckLinkDriver>();
        driver_->devices.push_back(std::make_shared<dl::SimulatedDeckLinkDevice>(
            dl::SimulatedDeckLinkDeviceSpec{"DeckLink Duo", "", 8, false, ""}));
        driver_->devices.push_back(std::make_shared<dl::SimulatedDeckLinkDevice>(
            dl::SimulatedDeckLinkDeviceSpec{"DeckLink 8K Pro", "A1B2", 16, true, "/dev/ttyBMD0"}));
        // Each card takes PAL in 8 bit and NTSC in 10 bit and nothing else. A mode name can
        // therefore be known to the program and still be refused by the card.
        for (auto &device : driver_->devices)
            device->input->supportedModes = {{dl::code4("pal "), dl::kPixelFormat8BitYUV},
                                             {dl::code4("ntsc"), dl::kPixelFormat10BitYUV}};
        // The setter hands back the driver it replaces, which must be kept so that TearDown can
        // reinstall it.
        previous_ = dl::setDeckLinkDriver(driver_);
    }
    void TearDown() override
    {
        dl::setDeckLinkDriver(previous_);
        zuv::UserDefaults::standard().remove("maxInvalidFrames");
    }

    // A device bound to the first card in PAL 8-bit, streaming into `sink`.
    std::unique_ptr<ZUVBlackmagicVideoDevice> streamingDevice(Collect &sink)
    {
        // The order matters: a channel is bound first, then a mode is chosen from what that card
        // supports, and the delegate is in place before streaming starts so that no early frame is
        // missed. The device is given the address of `sink`, so callers declare the sink first and
        // it outlives the device. EXPECT is used because the ASSERT macros cannot return from a
        // function that has a return value.
        auto device = std::make_unique<ZUVBlackmagicVideoDevice>();
        auto channels = device->channels();
        EXPECT_TRUE(device->setChannel(channels.at(0)));
        EXPECT_TRUE(device->setVideoModeWithName("625i25 8 Bit"));
        device->setDelegate(&sink);
        EXPECT_TRUE(device->startStreaming());
        return device;
    }

    static dl::SimulatedFrame picture(uint32_t flags = 0)
    {
        // A 720 pixel row at two bytes a pixel takes 1440 bytes, so 576 rows make 829440 bytes.
        // Tests that change the width afterwards leave this buffer as it is.
        dl::SimulatedFrame frame;
        frame.width = 720;
        frame.height = 576;
        frame.rowBytes = 1440;
        frame.flags = flags;
        frame.video.assign(1440 * 576, 0x80);
        return frame;
    }
    static dl::SimulatedAudio sound(long sampleFrames = 1920)
    {
        // Two bytes a sample and eight channels: the default 1920 sample frames give 1920 * 2 * 8
        // = 30720 bytes.
        return dl::SimulatedAudio{sampleFrames, std::vector<uint8_t>(size_t(sampleFrames) * 2 * 8, 1)};
    }

    std::shared_ptr<dl::SimulatedDeckLinkDriver> driver_;
    std::shared_ptr<dl::Driver> previous_;
};

} // namespace

TEST_F(BlackmagicDevice, ListsEachCardWithItsSerialOrADash)
{
    ZUVBlackmagicVideoDevice device;
    // The iterator is the card's position in the driver's list, and setChannel later looks the
    // card up by it. An empty serial number is shown as "-" and not as an absent value.
    auto channels = device.channels();
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels[0]->name(), "DeckLink Duo");
    EXPECT_EQ(channels[0]->serialNumber(), std::optional<std::string>("-"));
    EXPECT_EQ(channels[0]->iterator(), 0);
    EXPECT_EQ(channels[1]->serialNumber(), std::optional<std::string>("A1B2"));
    EXPECT_EQ(channels[1]->iterator(), 1);
    EXPECT_EQ(channels[1]->type(), VRQDeviceTypeBlackmagic);
}

TEST_F(BlackmagicDevice, WithoutDeckLinkSoftwareThereAreNoChannels)
{
    // A null driver stands for a machine without the DeckLink software. Binding has to fail even
    // for a name and position that the fixture's own driver would accept.
    dl::setDeckLinkDriver(nullptr);
    ZUVBlackmagicVideoDevice device;
    EXPECT_TRUE(device.channels().empty());
    EXPECT_FALSE(device.setChannel(VRQChannel::create("DeckLink Duo", "-", 0, VRQDeviceTypeBlackmagic)));
}

TEST_F(BlackmagicDevice, BindsOnlyAMatchingNameAtThatPosition)
{
    ZUVBlackmagicVideoDevice device;
    // "DeckLink Duo" does exist, but at position 0. Position 1 holds the other card, so the name
    // check fails, and -1 lies outside the list altogether.
    EXPECT_FALSE(device.setChannel(VRQChannel::create("DeckLink Duo", "-", 1, VRQDeviceTypeBlackmagic)));
    EXPECT_FALSE(device.setChannel(VRQChannel::create("DeckLink Duo", "-", -1, VRQDeviceTypeBlackmagic)));
    EXPECT_TRUE(device.setChannel(VRQChannel::create("DeckLink 8K Pro", "A1B2", 1, VRQDeviceTypeBlackmagic)));
    EXPECT_EQ(device.audioDeviceChannelCount(), 16u);
    // The list does not follow the card's own order: PAL was registered first, yet the 525 line
    // mode comes first.
    EXPECT_EQ(device.supportedVideoModes(), (std::vector<std::string>{"525i29.97 10 Bit", "625i25 8 Bit"}));
    // This name is in the Blackmagic mode table, but the card offers PAL in 8 bit only. The next
    // name is in no table, and both are refused in the same way.
    EXPECT_FALSE(device.setVideoModeWithName("625i25 10 Bit"));
    EXPECT_FALSE(device.setVideoModeWithName("no such mode"));
}

TEST_F(BlackmagicDevice, WithoutMaxInvalidFramesTheFirstFrameWithoutSourceIsNil)
{
    Collect sink;
    auto device = streamingDevice(sink);
    auto invalid = picture(dl::kFrameHasNoInputSource);
    auto audio = sound();
    // Audio is supplied as well, so the missing source is the one reason for the null frame. With
    // no limit set, the first invalid frame already counts as loss of signal.
    driver_->devices[0]->input->deliver(&invalid, &audio);
    ASSERT_EQ(sink.frames.size(), 1u);
    EXPECT_EQ(sink.frames[0], nullptr);
}

TEST_F(BlackmagicDevice, WithFiveInvalidFramesAllowedTheFifthIsNil)
{
    // Set before the device is made, so the limit is in place whenever the device reads it.
    zuv::UserDefaults::standard().set("maxInvalidFrames", int64_t(5));
    Collect sink;
    auto device = streamingDevice(sink);
    auto invalid = picture(dl::kFrameHasNoInputSource);
    auto audio = sound();
    for (int i = 0; i < 5; ++i)
        driver_->devices[0]->input->deliver(&invalid, &audio);
    ASSERT_EQ(sink.frames.size(), 5u);
    // The null frame comes when the count reaches the limit, not when it passes it: with a limit
    // of 5, invalid frames 1 to 4 are still delivered as pictures and number 5 is null.
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(sink.frames[size_t(i)], nullptr) << i;
    EXPECT_EQ(sink.frames[4], nullptr);
}

TEST_F(BlackmagicDevice, VideoOnlyIsHeldUntilTheAudioCompletesIt)
{
    Collect sink;
    auto device = streamingDevice(sink);
    auto video = picture();
    auto audio = sound();
    driver_->devices[0]->input->deliver(&video, nullptr);
    // A picture without sound must not reach the delegate. The device keeps it, and the audio that
    // arrives in a later call completes the same frame.
    EXPECT_TRUE(sink.frames.empty());
    driver_->devices[0]->input->deliver(nullptr, &audio);
    ASSERT_EQ(sink.frames.size(), 1u);
    ASSERT_NE(sink.frames[0], nullptr);
    EXPECT_EQ(sink.frames[0]->videoData()->size(), 1440u * 576u);
    EXPECT_EQ(sink.frames[0]->audioData()->size(), 1920u * 2u * 8u);
    EXPECT_EQ(sink.frames[0]->flags() & 0x1, 0x1u);
    // Both halves were used: the next whole frame stands on its own.
    driver_->devices[0]->input->deliver(&video, &audio);
    ASSERT_EQ(sink.frames.size(), 2u);
    // The two half deliveries count as one frame on the timeline. If each had advanced the clock,
    // a gap would show between the first frame's end and the second frame's start.
    EXPECT_EQ(sink.frames[1]->timestamp(), sink.frames[0]->timestamp() + sink.frames[0]->duration());
}

TEST_F(BlackmagicDevice, AudioIsReadOnlyWithinThePacket)
{
    Collect sink;
    auto device = streamingDevice(sink);
    device->setAudioBitrate(24); // 4 bytes a sample: more than the packet holds
    auto video = picture();
    auto audio = sound();
    driver_->devices[0]->input->deliver(&video, &audio);
    ASSERT_EQ(sink.frames.size(), 1u);
    // At 24 bits the device would want 1920 * 8 * 4 = 61440 bytes, but the packet holds 30720. The
    // frame must carry just those 30720, since reading on would run past the packet's buffer.
    EXPECT_EQ(sink.frames[0]->audioData()->size(), audio.bytes.size());
}

namespace {

// Records what the device reports about its deck. The counter and the error code are atomic
// because the device's poll thread can report while a test is reading them.
class DeckEvents : public ZUVVTRControlProtocolDelegate {
  public:
    void VTRControlDidChangeDeckState(ZUVVTRControlProtocol &, bool playing) override { states.push_back(playing); }
    void VTRControlDidChangeMachineStatus(ZUVVTRControlProtocol &, uint32_t) override { ++statusMessages; }
    void VTRControlDidEncounterHardwareError(ZUVVTRControlProtocol &, int32_t error) override { errors = error; }
    std::vector<bool> states;
    std::atomic<int> statusMessages{0};
    std::atomic<int32_t> errors{0};
};

} // namespace

TEST_F(BlackmagicDevice, CuesTheDeckWithBCDTimecodeAndChecksum)
{
    // Time code fields are split at this process-wide rate, so it has to be set before the time
    // code is built and cued.
    zuvCSTimecode_setFrameRate(ZUVCSFrameRate25);
    auto deck = driver_->devices[1]->deck;
    ZUVBlackmagicVideoDevice device;
    ASSERT_TRUE(device.setChannel(device.channels().at(1)));
    ASSERT_TRUE(device.openVTRControlWithPath("/dev/ttyBMD0"));
    EXPECT_TRUE(device.connected());
    EXPECT_TRUE(device.controllable());

    ZUVCSTimecodeValue tc = 0;
    ASSERT_EQ(zuvCSTimecode_initWithTimecodeFields(&tc, 10, 20, 30, 15), 0);
    ASSERT_TRUE(device.gotoTimecode(tc));
    device.setIsDropframe(true);
    ASSERT_TRUE(device.gotoTimecode(tc));

    std::vector<std::vector<uint8_t>> cues;
    // The deck logs other commands too, such as those of the status poll. A cue is seven bytes
    // long: two command bytes, four time code bytes and a checksum.
    for (const auto &command : deck->commands())
        if (command.size() == 7)
            cues.push_back(command);
    ASSERT_EQ(cues.size(), 2u);
    // The time goes out in BCD with the smallest unit first: frames 15, seconds 30, minutes 20,
    // hours 10. The last byte is the sum of the six before it: 0x24 + 0x31 + 0x15 + 0x30 + 0x20 +
    // 0x10 = 0xCA.
    EXPECT_EQ(cues[0], (std::vector<uint8_t>{0x24, 0x31, 0x15, 0x30, 0x20, 0x10, 0xCA}));
    // Drop frame sets bit 0x40 in the frames byte, so 0x15 becomes 0x55. The sum is then 0x10A, of
    // which the low byte 0x0A is kept.
    EXPECT_EQ(cues[1], (std::vector<uint8_t>{0x24, 0x31, 0x55, 0x30, 0x20, 0x10, 0x0A}));
    // The deck reports the cued time code back.
    EXPECT_EQ(device.timecode(), tc);
}

TEST_F(BlackmagicDevice, CueingFollowsTheDeckState)
{
    auto deck = driver_->devices[1]->deck;
    ZUVBlackmagicVideoDevice device;
    ASSERT_TRUE(device.setChannel(device.channels().at(1)));
    EXPECT_FALSE(device.cueing()); // no deck control yet
    ASSERT_TRUE(device.openVTRControlWithPath(""));
    // The state is set on the simulated deck itself, without a transport command, so cueing() must
    // follow what the deck says and not what the device last asked for. Of the three states tried,
    // jogging forward is the one that counts as cueing.
    deck->setState(dl::kDeckStateStopped);
    EXPECT_FALSE(device.cueing());
    deck->setState(dl::kDeckStateJogForward);
    EXPECT_TRUE(device.cueing());
    deck->setState(dl::kDeckStatePlaying);
    EXPECT_FALSE(device.cueing());
}

TEST_F(BlackmagicDevice, TransportReportsStateAndErrors)
{
    auto deck = driver_->devices[1]->deck;
    DeckEvents events;
    ZUVBlackmagicVideoDevice device;
    device.setVTRDelegate(&events);
    ASSERT_TRUE(device.setChannel(device.channels().at(1)));
    EXPECT_FALSE(device.play()); // not open
    ASSERT_TRUE(device.openVTRControlWithPath(""));
    EXPECT_TRUE(device.play());
    EXPECT_TRUE(device.playing());
    EXPECT_TRUE(device.stop());
    EXPECT_FALSE(device.playing());
    // One event for each change: play gives true, stop gives false. The play refused before the
    // deck was open leaves no event.
    EXPECT_EQ(events.states, (std::vector<bool>{true, false}));
    EXPECT_FALSE(device.pause());
    // While the deck times out, both a transport command and a cue must come back as false.
    deck->setTimingOut(true);
    EXPECT_FALSE(device.play());
    ZUVCSTimecodeValue tc = 0;
    EXPECT_FALSE(device.gotoTimecode(tc));
    deck->setTimingOut(false);
    EXPECT_TRUE(device.closeVTRControl());
    EXPECT_FALSE(deck->isOpen());
}

TEST_F(BlackmagicDevice, ListsTheSerialPortsOfCardsThatHaveOne)
{
    // A static call that needs no bound device. The first card has no port and adds no entry, not
    // even an empty one.
    EXPECT_EQ(ZUVBlackmagicVideoDevice::availableSerialPorts(), (std::vector<std::string>{"/dev/ttyBMD0"}));
}

TEST_F(BlackmagicDevice, ReleasingTheDeviceEndsItsStatusPoll)
{
    auto deck = driver_->devices[1]->deck;
    // Repeated to give a poll thread that outlives its device many chances to show itself.
    // `events` is declared before the device in each round because the poll thread may call it
    // until reset() returns.
    for (int round = 0; round < 20; ++round) {
        DeckEvents events;
        auto device = std::make_unique<ZUVBlackmagicVideoDevice>();
        device->setVTRDelegate(&events);
        ASSERT_TRUE(device->setChannel(device->channels().at(1)));
        ASSERT_TRUE(device->openVTRControlWithPath(""));
        device.reset(); // joins the poll thread: `events` may go next
    }
    // Polls stop with their devices: no status sense follows.
    const size_t senses = deck->statusSenses();
    // At least one poll must have run, or the equality below would hold without proving anything.
    EXPECT_GE(senses, 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(deck->statusSenses(), senses);
}

TEST_F(BlackmagicDevice, AHardwareErrorInTheStatusIsReportedAtOnce)
{
    auto deck = driver_->devices[1]->deck;
    deck->setHardwareError(true);
    DeckEvents events;
    ZUVBlackmagicVideoDevice device;
    device.setVTRDelegate(&events);
    ASSERT_TRUE(device.setChannel(device.channels().at(1)));
    ASSERT_TRUE(device.openVTRControlWithPath(""));
    // The report comes from the poll thread, so the test waits up to 200 * 5 ms = 1 s and stops as
    // soon as the error arrives.
    for (int i = 0; i < 200 && events.errors == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(events.errors, -2);
    // Waited for separately, because the error callback and the stored status need not become
    // visible at the same moment.
    for (int i = 0; i < 200 && !(device.machineStatus() & ZUVVTRMachineStatusHardwareError); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(device.machineStatus() & ZUVVTRMachineStatusHardwareError);
    EXPECT_FALSE(device.controllable());
}

TEST_F(BlackmagicDevice, ReadsLine21FromTheSecondAncillaryRowOfAnNTSCFrame)
{
    for (uint32_t format : {dl::kPixelFormat8BitYUV, dl::kPixelFormat10BitYUV}) {
        SCOPED_TRACE(format);
        Collect sink;
        auto device = streamingDevice(sink);
        // The caption waveform of the pair 0x94 0x2C ('2vuy' luma in bytes 1, 3, ...).
        std::vector<uint8_t> line(1440, 0);
        encodeLine21(line.data(), line.size(), 0x94, 0x2C);
        // The device itself is set to PAL. NTSC is stated only here, in the display mode of the
        // ancillary data.
        dl::SimulatedAncillary ancillary{format, dl::code4("ntsc"), 1440, {}};
        if (format == dl::kPixelFormat8BitYUV) {
            ancillary.rows[2] = line;
        } else {
            // Each byte as a 10-bit sample, three to a word.
            ancillary.rowBytes = 1920;
            std::vector<uint8_t> row(1920, 0);
            // 480 words of three samples hold the 1440 bytes of the line, and at four bytes a word
            // the row takes 1920 bytes. Shifting left by 2 turns an 8-bit value into its 10-bit
            // equal, for example 0x94 into 0x250, and 10 * i moves it to its place in the word.
            for (size_t w = 0; w < 480; ++w) {
                uint32_t word = 0;
                for (int i = 0; i < 3; ++i)
                    word |= uint32_t(line[3 * w + size_t(i)]) << 2 << (10 * i);
                std::memcpy(row.data() + 4 * w, &word, 4);
            }
            ancillary.rows[2] = row;
        }
        auto frame = picture();
        frame.ancillary = ancillary;
        auto audio = sound();
        driver_->devices[0]->input->deliver(&frame, &audio);
        ASSERT_EQ(sink.frames.size(), 1u);
        ASSERT_TRUE(sink.frames[0]);
        EXPECT_EQ(sink.frames[0]->flags(), 0x5u);
        ASSERT_TRUE(sink.frames[0]->closedCaptionData());
        EXPECT_EQ(*sink.frames[0]->closedCaptionData(), (std::vector<uint8_t>{0x94, 0x2C}));
    }
}

TEST_F(BlackmagicDevice, ReadsAnSMPTE334PacketFromVANCLine9OfAnHDFrame)
{
    Collect sink;
    auto device = streamingDevice(sink);
    uint8_t cdp[96];
    // Passed in as the room in `cdp` and read back as the packet's real length, so it must hold
    // the capacity before the call.
    uint32_t size = sizeof cdp;
    const uint8_t pairs[2] = {0x94, 0x2C};
    ASSERT_EQ(zuvCSClosedCaptions_pack608CaptionsIntoSMPTE334CDP708Packet(pairs, 2, cdp, &size, 7), 0u);
    const std::vector<uint8_t> packet(cdp, cdp + size);
    // The frame carries it behind a 'ccdp' atom header.
    std::vector<uint8_t> atom{0, 0, 0, uint8_t(size + 8), 'c', 'c', 'd', 'p'};
    // The atom's size field counts its own eight header bytes as well as the packet. One byte is
    // enough for it, as the packet is at most 96 bytes long.
    atom.insert(atom.end(), packet.begin(), packet.end());
    // A 'v210' row packs six pixels into 16 bytes, so 1920 pixels take 320 * 16 = 5120 bytes.
    std::vector<uint8_t> row(5120, 0); // 1920 pixels of 'v210'
    ASSERT_TRUE(dl::writeCaptionPacketToV210Row(row, packet.data(), packet.size()));
    auto frame = picture();
    frame.width = 1920;
    frame.ancillary = dl::SimulatedAncillary{dl::kPixelFormat10BitYUV, dl::code4("Hi50"), 5120, {{9, row}}};
    auto audio = sound();
    driver_->devices[0]->input->deliver(&frame, &audio);
    // A row shorter than its row bytes is not read.
    frame.ancillary->rows[9].resize(100);
    driver_->devices[0]->input->deliver(&frame, &audio);
    ASSERT_EQ(sink.frames.size(), 2u);
    ASSERT_TRUE(sink.frames[0] && sink.frames[0]->closedCaptionData());
    EXPECT_EQ(sink.frames[0]->flags(), 0x9u);
    EXPECT_EQ(*sink.frames[0]->closedCaptionData(), atom);
    // The short row costs the frame its captions but not its picture: it is still delivered,
    // without the caption bit.
    EXPECT_EQ(sink.frames[1]->flags(), 0x1u);
    EXPECT_FALSE(sink.frames[1]->closedCaptionData());
}

TEST_F(BlackmagicDevice, FrameSizesAreTheAJASizesUpTo1080Lines)
{
    const auto &modes = supportedBlackmagicModes();
    for (const auto &entry : modes) {
        SCOPED_TRACE(entry.mode.name);
        // Modes of 2160 lines give 0, so a caller must not take the result as a buffer size
        // without checking it.
        if (entry.mode.height == 2160)
            EXPECT_EQ(ZUVBlackmagicVideoDevice::frameSizeForVideoMode(entry.mode), 0u);
        else
            EXPECT_EQ(ZUVBlackmagicVideoDevice::frameSizeForVideoMode(entry.mode), ajaFrameSizeForVideoMode(entry.mode));
    }
    EXPECT_EQ(ZUVBlackmagicVideoDevice::frameSizeForVideoMode(modes.at(2).mode), 720u * 2 * 576);
}

TEST_F(BlackmagicDevice, DiscoveryListsTheBlackmagicCards)
{
    auto channels = VRQDeviceDiscovery::availableChannels();
    std::vector<VRQChannel::Ptr> blackmagic;
    // Discovery gathers the channels of other kinds of device too, so the count is taken over
    // Blackmagic channels alone.
    for (const auto &channel : channels)
        if (channel->type() == VRQDeviceTypeBlackmagic)
            blackmagic.push_back(channel);
    ASSERT_EQ(blackmagic.size(), 2u);
    EXPECT_EQ(blackmagic[1]->name(), "DeckLink 8K Pro");
    auto device = VRQDeviceDiscovery::deviceForChannel(blackmagic[1]);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->type(), VRQDeviceTypeBlackmagic);
}
