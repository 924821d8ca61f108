// The AJA capture device on simulated AJA cards whose inputs play movies made
// here with FFmpeg: channels, mode set-up and routing, streaming of pictures,
// audio, time code and captions, signal loss and recovery, and the capture
// thread's start, stop and end.
#include "inputkit/tests/InputKitTestSupport.h"
#include "inputkit/VRQDeviceDiscovery.h"
#include "inputkit/tests/VirtualDeviceTestSupport.h"
#include "inputkit/ZUVAJAVideoDevice.h"
#include "core/cs/ZUVCSClosedCaptions.h"
#include "core/cs/ZUVCSTimecode.h"
#include "core/cs/ZUVCoreServices.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVPropertyList.h"
#include "inputkit/drivers/ZUVSimulatedAJACard.h"
#include "platform/base/ZUVUserDefaults.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace zuv;
using namespace zuv::aja;
using inputkittest::LogCapture;

namespace {

constexpr const char *kSerial = "KONA0001";
constexpr const char *kBidirectionalSerial = "CORV0002";

// What the device delivers: frames, and the times of the null ones.
class Receiver : public VRQDeviceDelegate {
  public:
    // Frames arrive while the test's own thread waits or reads, so both lists change under the
    // mutex. A null frame is kept as its time of arrival, which lets a test count the null frames
    // and measure the gaps between them.
    void device(VRQDevice &, const VRQFrame::Ptr &frame) override {
        std::lock_guard lock(mutex);
        if (frame)
            frames.push_back(frame);
        else
            nulls.push_back(std::chrono::steady_clock::now());
        arrived.notify_all();
    }
    // Returns the predicate's last value, so a timeout gives false rather than an error. The count
    // covers the frames held now, including those from before the call: a test that wants new
    // frames calls takeFrames first.
    bool waitForFrames(size_t count) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(60), [&] { return frames.size() >= count; });
    }
    // Unlike the frames, the null times are never cleared, so count is the total over the
    // receiver's life.
    bool waitForNulls(size_t count) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(30), [&] { return nulls.size() >= count; });
    }
    // Swaps an empty list in under the lock, which also sets back the count that waitForFrames
    // looks at. A frame delivered meanwhile lands in one list or the other and is neither lost nor
    // seen twice.
    std::vector<VRQFrame::Ptr> takeFrames() {
        std::lock_guard lock(mutex);
        return std::exchange(frames, {});
    }
    size_t nullCount() {
        std::lock_guard lock(mutex);
        return nulls.size();
    }

    // Public because one test locks it itself to read several entries of nulls together.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<VRQFrame::Ptr> frames;
    std::vector<std::chrono::steady_clock::time_point> nulls;
};

class AJADevice : public ::testing::Test {
  protected:
    // Runs once for the whole suite, so the two movies are written a single time and every test
    // plays the same files. folder_ has to be made first, because hd() and sd() build their paths
    // from it.
    static void SetUpTestSuite() {
        zuv::test::becomeLogHost();
        zuvCSTimecode_setFrameRate(ZUVCSFrameRate30); // the movies' time code counts 30 frames
        folder_ = new zuv::test::TempFolder;
        std::filesystem::create_directories(hd());
        std::filesystem::create_directories(sd());
        // Pictures carry their index; caption pair i and time code 10:00:01:i belong to frame i (a
        // time code whose seconds and frames are all zero reads as none).
        auto hdMovie = inputkittest::movieFor(1920, 1080, true, 8, 2);
        hdMovie.timecode = "10:00:01:00";
        hdMovie.captions = true;
        inputkittest::writeMovie(hd() + "/a.mov", hdMovie);
        auto sdMovie = inputkittest::movieFor(720, 486, true, 8, 2);
        sdMovie.timecode = "10:00:01:00";
        sdMovie.captions = true;
        inputkittest::writeMovie(sd() + "/a.mov", sdMovie);
    }
    static void TearDownTestSuite() {
        // The folder is owned through a plain pointer, as the static member outlives every fixture
        // object; nothing else deletes it.
        delete folder_;
        folder_ = nullptr;
    }
    static std::string hd() { return folder_->file("hd"); }
    static std::string sd() { return folder_->file("sd"); }

    // Every test starts with newly declared cards. The 0 stands for a card without a reference
    // signal, so mode set-up takes the input itself as reference.
    void SetUp() override { declareCards(0); }
    void TearDown() override { resetSimulatedAJACards(); }

    // A four-input card (SDI 1: HD movies, SDI 2: SD movies) and a bidirectional one.
    void declareCards(int referenceFormat) {
        // The position in the array is the port: index 1 is SDI 2, the one input with SD movies,
        // which is why the SD tests below all use port 1.
        auto inputs = Value::Array{Value::Dictionary{{"Movies", hd()}}, Value::Dictionary{{"Movies", sd()}},
                                   Value::Dictionary{{"Movies", hd()}}, Value::Dictionary{{"Movies", hd()}}};
        Value kona = Value::Dictionary{{"Name", "Kona 4"},
                                       {"Capture", Value::Dictionary{{"SerialNumber", kSerial},
                                                                     {"DeviceID", 0x10518400},
                                                                     {"AudioChannels", 16},
                                                                     {"ReferenceFormat", referenceFormat},
                                                                     {"Inputs", inputs}}}};
        Value corvid = Value::Dictionary{{"Name", "Corvid 44"},
                                         {"Capture", Value::Dictionary{{"SerialNumber", kBidirectionalSerial},
                                                                       {"VideoInputs", 4},
                                                                       {"BidirectionalSDI", true}}}};
        const std::string folder = folders::mapLibraryPath("~/Library/Application Support/Quorvane");
        folders::makeFolders(folder);
        // ASSERT_TRUE leaves just this function. When SetUp is the caller, GoogleTest then skips
        // the test body; a test that calls this itself runs on with the failure recorded.
        ASSERT_TRUE(writePropertyListFile(folder + "/SimulatedCards.plist",
                                          Value::Dictionary{{"Cards", Value::Array{kona, corvid}}}));
        resetSimulatedAJACards();
    }

    // Port numbers start again at 0 on each card, so a port is known by serial number and iterator
    // together. Gives null when no channel has both.
    static VRQChannel::Ptr channelOf(ZUVAJAVideoDevice &device, const std::string &serial, int32_t iterator) {
        for (const auto &channel : device.channels())
            if (*channel->serialNumber() == serial && channel->iterator() == iterator) return channel;
        return nullptr;
    }

    // A device bound to port `port` of the four-input card, its input carrying `format`, set to the mode.
    std::unique_ptr<ZUVAJAVideoDevice> deviceFor(int32_t port, const std::string &mode, uint32_t format) {
        auto device = std::make_unique<ZUVAJAVideoDevice>();
        auto channel = channelOf(*device, kSerial, port);
        // ASSERT macros need a function that returns void, so the failure is recorded here and the
        // null result lets the caller's own ASSERT_TRUE end the test.
        EXPECT_TRUE(channel);
        if (!channel || !device->setChannel(channel)) return nullptr;
        card()->setInputFormat(uint32_t(port), format);
        EXPECT_TRUE(device->setVideoModeWithName(mode)) << mode;
        return device;
    }

    // Looked up anew on each call, so no test holds on to a card from before a reset.
    static std::shared_ptr<ZUVSimulatedAJACard> card() { return simulatedAJACard(kSerial); }

    static zuv::test::TempFolder *folder_;
    // Lives as long as one test's fixture object, whereas folder_ is shared by the suite.
    test::TempRoots roots_;
};
zuv::test::TempFolder *AJADevice::folder_ = nullptr;

// Turns the library's getters, which write through a pointer, into a plain value. The error code
// is not looked at; value starts at 0, so a getter that fails without writing yields 0.
uint32_t field(ZUVCSTimecodeValue tc, ZUVErr (*get)(const ZUVCSTimecodeValue *, uint32_t *)) {
    uint32_t value = 0;
    get(&tc, &value);
    return value;
}

// The 608 pair a movie frame carries.
std::vector<uint8_t> pairOfFrame(int index) {
    const uint8_t byte = zuvCSClosedCaptions_oddParityByte(uint8_t(0x80 | index));
    return {byte, byte};
}

} // namespace

TEST_F(AJADevice, PortsOfOneCardAreNumberedFromZeroAndPassthroughHalvesBidirectionalCards) {
    ZUVAJAVideoDevice device;
    std::vector<std::string> names;
    for (const auto &channel : device.channels()) names.push_back(channel->name());
    // The bidirectional card comes first here although it is declared second in the property list.
    // The comparison covers the order as well as the names.
    const std::vector<std::string> expected = {"AJA - CORV0002 - 0", "AJA - CORV0002 - 1", "AJA - CORV0002 - 2",
                                               "AJA - CORV0002 - 3", "AJA - KONA0001 - 0", "AJA - KONA0001 - 1",
                                               "AJA - KONA0001 - 2", "AJA - KONA0001 - 3"};
    EXPECT_EQ(names, expected);

    UserDefaults::standard().set("enableAJAVideoInputPassthrough", Value(true));
    LogCapture log;
    // A second device is made after the default is set, so its channel list is built with
    // passthrough on; the first device's list was read before.
    ZUVAJAVideoDevice passing;
    size_t bidirectional = 0, other = 0;
    for (const auto &channel : passing.channels())
        ++(*channel->serialNumber() == kBidirectionalSerial ? bidirectional : other);
    // Removed as soon as the channels are counted, so the setting does not stay in the standard
    // defaults for longer than it is needed.
    UserDefaults::standard().remove("enableAJAVideoInputPassthrough");
    // Passthrough leaves the bidirectional card 2 of its 4 ports as inputs, while the other card
    // keeps all 4.
    EXPECT_EQ(bidirectional, 2u);
    EXPECT_EQ(other, 4u);
    EXPECT_TRUE(log.contains("AJA Cards will passthrough video input where available."));
}

TEST_F(AJADevice, BindingOpensTheCardOfTheSerialNumberForOEMTasks) {
    ZUVAJAVideoDevice device;
    EXPECT_FALSE(device.setVideoModeWithName("1080i29.97 8 Bit")) << "no card bound";
    LogCapture log;
    // A channel can be made for a serial number that no card has; the failure shows up when the
    // device tries to open it.
    EXPECT_FALSE(device.setChannel(VRQChannel::create("AJA", "NOSUCH00", 0, VRQDeviceTypeAJA)));
    EXPECT_TRUE(log.contains("Open Failed"));
    ASSERT_TRUE(device.setChannel(channelOf(device, kSerial, 1)));
    EXPECT_TRUE(card()->isOpen());
    EXPECT_EQ(card()->everyFrameServices(), uint32_t(EveryFrameOEMTasks));
    EXPECT_TRUE(card()->multiFormat());
    EXPECT_TRUE(log.contains("AJA Max Audio Channels: 16"));
    EXPECT_EQ(device.supportedVideoModes().size(), 68u);
    EXPECT_FALSE(device.setVideoModeWithName("2K 1080p24 8 Bit"));
    EXPECT_EQ(device.type(), 0);
    // The count is already 1 here, before anything has been streamed.
    EXPECT_EQ(device.numberOfCurrentlyAllocatedFrames(), 1u);
    EXPECT_FALSE(device.audioProperties()) << "no depth before setAudioBitrate";
    // A depth of 20 bits has no audio properties, even when asked for directly.
    EXPECT_FALSE(device.audioPropertiesForBitRate(20));
    device.setAudioBitrate(24);
    ASSERT_TRUE(device.audioProperties());
    // 24-bit samples take 4 bytes, not 3, because the card holds them in 32-bit words.
    EXPECT_EQ(device.audioProperties()->bytes(), 4u);
    EXPECT_EQ(device.audioProperties()->nativeChannelCount(), 16u);

    // Discovery's clean-up returns the cards to standard services.
    VRQDeviceDiscovery::cleanUpDevices();
    EXPECT_EQ(card()->everyFrameServices(), uint32_t(EveryFrameStandard));
}

TEST_F(AJADevice, ModeSetUpConfiguresTheChannelAndRoutesItsInput) {
    LogCapture log;
    auto device = deviceFor(1, "1080i29.97 10 Bit", VideoFormat1080i5994);
    ASSERT_TRUE(device);
    // Port, channel and audio system count from 0, while SDI connectors, frame buffers and
    // reference inputs count from 1. Port 1 is therefore channel(1) here but FrameBuffer 2,
    // XptSDIIn2 and ReferenceInput2 below.
    const auto state = card()->channel(1);
    EXPECT_EQ(state.mode, ModeCapture);
    EXPECT_EQ(state.frameBufferFormat, uint32_t(FrameBufferFormat10BitYCbCr));
    EXPECT_EQ(state.videoFormat, uint32_t(VideoFormat1080i5994));
    EXPECT_TRUE(state.enabled);
    EXPECT_EQ(state.vancMode, VANCTall);
    EXPECT_FALSE(state.vancShift) << "only 8-bit VANC is shifted";
    EXPECT_EQ(state.inputFrame, 7u);
    const auto routing = card()->routing();
    // The list is searched instead of compared whole, as it holds several connections and their
    // order does not matter.
    EXPECT_NE(std::find(routing.begin(), routing.end(), RouteConnection{{RouteDestination::FrameBuffer, 2}, XptSDIIn2}),
              routing.end());
    EXPECT_NE(std::find(routing.begin(), routing.end(), RouteConnection{{RouteDestination::SDIOut, 2}, XptSDIIn2}),
              routing.end())
        << "loop-through on a card without bidirectional SDI";
    const auto audio = card()->audioSystem(1);
    EXPECT_EQ(audio.embeddedSDI, 2u);
    EXPECT_EQ(audio.channels, 16u);
    EXPECT_EQ(audio.bufferSize, AudioBufferBig);
    EXPECT_EQ(audio.clock, EmbeddedAudioClockVideoInput);
    EXPECT_TRUE(audio.loopBack);
    const auto circulation = card()->autoCirculate(CrosspointInput2);
    // Setting the mode prepares the circulation without starting it; startStreaming has not been
    // called in this test.
    EXPECT_EQ(circulation.state, AutoCirculateInitializing);
    // Port 1 circulates through seven frame buffers, 7 to 13. Port 0's range ends at 6, so the two
    // ports do not write into each other's buffers.
    EXPECT_EQ(circulation.startFrame, 7);
    EXPECT_EQ(circulation.endFrame, 13);
    EXPECT_EQ(card()->reference(), uint32_t(ReferenceInput2)) << "no reference signal: the input's";
    EXPECT_EQ(device->videoMode().name, "1080i29.97 10 Bit");
    // A static member: one pointer for the whole class, not one per device, and read with load().
    EXPECT_EQ(ZUVAJAVideoDevice::m_current_video_mode.load()->videoFormat, uint32_t(VideoFormat1080i5994));
    // The write size includes the VANC rows: a 10-bit row of 1920 pixels takes 5120 bytes, and
    // 5120 * 1112 = 5693440, where 1112 is 1080 picture rows plus 32 above them. The logged
    // channel counts from 0, the audio channel from 1.
    for (const char *line : {"There was no video input selected. Defaulting to SDI.", "Routing SDI",
                             "Routing SDI Audio Channel 2", "Will set video format to 2 on channel 1",
                             "Video Write size is 5693440", "Did start AJA card successfully"})
        EXPECT_TRUE(log.contains(line)) << line;
}

TEST_F(AJADevice, AReferenceSignalMakesSDI1TheReferenceWhenItCarriesOne) {
    declareCards(VideoFormat1080i5994);
    // Has to follow declareCards, whose reset would drop the format again. The device below uses
    // port 2, so a reference of input 1 cannot come from its own port.
    card()->setInputFormat(0, VideoFormat1080i5994);
    auto device = deviceFor(2, "1080i29.97 8 Bit", VideoFormat1080i5994);
    ASSERT_TRUE(device);
    EXPECT_EQ(card()->reference(), uint32_t(ReferenceInput1));
    EXPECT_TRUE(card()->channel(2).vancShift) << "8-bit VANC is shifted";
    // Without a signal at SDI 1 the reference becomes the input's own.
    declareCards(VideoFormat1080i5994);
    auto other = deviceFor(3, "1080i29.97 8 Bit", VideoFormat1080i5994);
    ASSERT_TRUE(other);
    EXPECT_EQ(card()->reference(), uint32_t(ReferenceInput4));
}

// A B mode occupies two neighbouring ports, and setting it on the first must set up the second
// too. For port 2 that means SDI 4 into frame buffer 4, with channel 3, counted from 0, enabled
// and capturing.
TEST_F(AJADevice, TheSecondLinkOfABModeGoesToTheNextFrameBuffer) {
    struct Case {
        int32_t port;
        RouteConnection second;
    };
    const Case cases[] = {{0, {{RouteDestination::FrameBuffer, 2}, XptSDIIn2}},
                          {2, {{RouteDestination::FrameBuffer, 4}, XptSDIIn4}}};
    for (const Case &c : cases) {
        auto device = deviceFor(c.port, "1080p50 B 8 Bit", VideoFormat1080p50B);
        ASSERT_TRUE(device);
        const auto routing = card()->routing();
        EXPECT_NE(std::find(routing.begin(), routing.end(), c.second), routing.end()) << c.port;
        EXPECT_TRUE(card()->channel(uint32_t(c.port) + 1).enabled) << c.port;
        EXPECT_EQ(card()->channel(uint32_t(c.port) + 1).mode, ModeCapture) << c.port;
    }
}

TEST_F(AJADevice, RP188SourceGoesIntoTheTopByteOfItsRegister) {
    auto device = std::make_unique<ZUVAJAVideoDevice>();
    ASSERT_TRUE(device->setChannel(channelOf(*device, kSerial, 0)));
    // Fills the lower three bytes with a pattern, so the checks below show that setRP188Source
    // changes the top byte and keeps the other 24 bits. Source 3 puts 0xFE there and source 7 puts
    // 0x00. No mode is needed, just a bound channel.
    card()->writeRegister(kRegisterRP188Source, 0x00ABCDEF, 0xFFFFFFFFu, 0);
    device->setRP188Source(3);
    EXPECT_EQ(card()->readRegister(kRegisterRP188Source), 0xFEABCDEFu);
    device->setRP188Source(7);
    EXPECT_EQ(card()->readRegister(kRegisterRP188Source), 0x00ABCDEFu);
}

// HD frames in both depths: the picture below the VANC rows, 24-bit audio
// as the card's words, the movie's time code as RP 188, the captions found
// on the card's caption line as a packet.
TEST_F(AJADevice, HDFramesCarryPictureAudioTimeCodeAndCaptionPackets) {
    struct Case {
        const char *mode;
        uint32_t bytesPerRow;
        uint32_t pixelFormat;
    };
    const Case cases[] = {{"1080i29.97 8 Bit", 3840, kVRQPixelFormat2vuy},
                          {"1080i29.97 10 Bit", 5120, kVRQPixelFormatV210}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        // Set before streaming, so the line is there from the first frame. Both depths must find
        // the packet on the same line.
        card()->setCaptionLine(11);
        LogCapture log;
        auto device = deviceFor(0, c.mode, VideoFormat1080i5994);
        ASSERT_TRUE(device);
        device->setAudioBitrate(24);
        Receiver receiver;
        device->setDelegate(&receiver);
        ASSERT_TRUE(device->startStreaming());
        ASSERT_TRUE(receiver.waitForFrames(5));
        device->stopStreaming();
        const auto frames = receiver.takeFrames();
        // Starting from 0 makes 1001 the first expected time stamp, then 2002, 3003 and so on. A
        // dropped or repeated frame would break the chain.
        int64_t lastTimestamp = 0;
        for (const auto &frame : frames) {
            EXPECT_EQ(frame->width(), 1920u);
            EXPECT_EQ(frame->height(), 1080u);
            EXPECT_EQ(frame->bytesPerRow(), c.bytesPerRow);
            EXPECT_EQ(frame->pixelFormat(), c.pixelFormat);
            ASSERT_TRUE(frame->videoData());
            // The size is that of the picture alone: 3840 * 1080 or 5120 * 1080 bytes, without the
            // VANC rows that the card writes above it.
            ASSERT_EQ(frame->videoData()->size(), size_t(c.bytesPerRow) * 1080);
            EXPECT_EQ(frame->timestamp(), lastTimestamp + 1001);
            EXPECT_EQ(frame->duration(), 1001);
            // This is 10^9 / 29.97 in whole numbers, cut off to 33366700.
            EXPECT_EQ(frame->hardwareReferenceClockDuration(), 100000000000 / 2997);
            lastTimestamp = frame->timestamp();
            EXPECT_EQ(frame->referenceFlags(), 5u) << "the reference is the input";

            ASSERT_TRUE(frame->validRP188LTCTimecode());
            const ZUVCSTimecodeValue tc = frame->RP188LTCTimecode();
            EXPECT_EQ(field(tc, zuvCSTimecode_getHours), 10u);
            EXPECT_EQ(field(tc, zuvCSTimecode_getSeconds), 1u);
            // The movie's time code starts at 10:00:01:00, so its frames field is the index of the
            // movie frame. Picture and captions are checked against this number below.
            const int index = int(field(tc, zuvCSTimecode_getFrames));
            // The registers hold the time code of the frame captured before.
            if (frame != frames.front()) {
                EXPECT_TRUE(frame->validLTCTimecode());
            }
            // The index can be read from 2vuy pictures; in the 10-bit case the captions alone tie
            // the frame to its time code.
            if (c.pixelFormat == kVRQPixelFormat2vuy) {
                EXPECT_EQ(zuv::media::test::frameIndexOf2vuy(frame->videoData()->data(), 3840, 1920, 1080), index);
            }

            EXPECT_EQ(frame->flags(), uint32_t(kVRQFrameFlagHardwareFrame | kVRQFrameFlagCEA708));
            EXPECT_EQ(frame->closedCaptionLineNumber(), 11);
            const VRQFrame::Data captions = frame->closedCaptionData();
            // Four bytes of length come before the "ccdp" tag and the packet's data after it, so a
            // packet with any content is longer than 8 bytes.
            ASSERT_TRUE(captions && captions->size() > 8);
            EXPECT_EQ(std::string(captions->begin() + 4, captions->begin() + 8), "ccdp");
            uint8_t pairs[4] = {};
            ASSERT_EQ(zuvCSClosedCaptions_extract608CaptionsFromSMPTE334CDP708Packet(
                          captions->data(), uint32_t(captions->size()), 1, pairs, sizeof pairs),
                      ZUVPLUGIN_NOERR);
            EXPECT_EQ(std::vector<uint8_t>(pairs, pairs + 2), pairOfFrame(index));

            const VRQFrame::Data audio = frame->audioData();
            ASSERT_TRUE(audio);
            // A sample frame is 16 channels of 4 bytes, 64 bytes in all. At 48 kHz a frame of
            // 1001/30000 s lasts 1601.6 samples, so pictures carry 1601 or 1602 of them.
            const size_t sampleFrames = audio->size() / (16 * 4);
            EXPECT_EQ(audio->size() % (16 * 4), 0u);
            EXPECT_TRUE(sampleFrames == 1601 || sampleFrames == 1602) << sampleFrames;
            // Silence would pass the test of the low byte as well, so at least one word has to
            // differ from zero.
            bool sound = false;
            for (size_t i = 0; i < audio->size(); i += 4) {
                uint32_t word;
                std::memcpy(&word, audio->data() + i, 4);
                EXPECT_EQ(word & 0xFF, 0u) << "24 bits held high";
                sound = sound || word != 0;
            }
            EXPECT_TRUE(sound);
        }
        EXPECT_TRUE(log.contains("Found Closed Captions on line 11"));
        EXPECT_GE(device->allocatedFrameCount(), frames.size());
    }
}

TEST_F(AJADevice, SDFramesCarryLine21PairsInBothDepths) {
    for (const char *mode : {"525i29.97 8 Bit", "525i29.97 10 Bit"}) {
        SCOPED_TRACE(mode);
        auto device = deviceFor(1, mode, VideoFormat525i5994);
        ASSERT_TRUE(device);
        Receiver receiver;
        device->setDelegate(&receiver);
        ASSERT_TRUE(device->startStreaming());
        ASSERT_TRUE(receiver.waitForFrames(4));
        device->stopStreaming();
        for (const auto &frame : receiver.takeFrames()) {
            EXPECT_EQ(frame->height(), 486u);
            ASSERT_TRUE(frame->videoData());
            // The row size is taken from the frame itself, which lets one check serve both depths.
            EXPECT_EQ(frame->videoData()->size(), size_t(frame->bytesPerRow()) * 486);
            EXPECT_EQ(frame->flags(), uint32_t(kVRQFrameFlagHardwareFrame | kVRQFrameFlagCEA608));
            ASSERT_TRUE(frame->validRP188LTCTimecode());
            const int index = int(field(frame->RP188LTCTimecode(), zuvCSTimecode_getFrames));
            const VRQFrame::Data captions = frame->closedCaptionData();
            ASSERT_TRUE(captions);
            // SD captions arrive as the bare two bytes, without the length and "ccdp" tag of the
            // HD packets.
            EXPECT_EQ(*captions, pairOfFrame(index));
        }
    }
}

TEST_F(AJADevice, SixteenBitAudioIsTheCardsWordsPacked) {
    auto device = deviceFor(1, "525i29.97 8 Bit", VideoFormat525i5994);
    ASSERT_TRUE(device);
    Receiver receiver;
    device->setDelegate(&receiver);
    // Each start plays the movies from their first frame.
    auto firstFrame = [&](uint64_t bitrate) {
        device->setAudioBitrate(bitrate);
        receiver.takeFrames();
        EXPECT_TRUE(device->startStreaming());
        EXPECT_TRUE(receiver.waitForFrames(1));
        device->stopStreaming();
        return receiver.takeFrames().front();
    };
    // The two runs happen in this order, one after the other, and both yield the movie's first
    // frame, so their samples can be compared one by one.
    const VRQFrame::Ptr card = firstFrame(24), packed = firstFrame(16);
    ASSERT_TRUE(card->audioData() && packed->audioData());
    const auto &words = *card->audioData();
    const auto &samples = *packed->audioData();
    ASSERT_EQ(samples.size() * 2, words.size());
    ASSERT_GT(samples.size(), 0u);
    bool sound = false;
    for (size_t i = 0; i < samples.size() / 2; ++i) {
        int32_t word;
        int16_t sample;
        std::memcpy(&word, words.data() + 4 * i, 4);
        std::memcpy(&sample, samples.data() + 2 * i, 2);
        // The lower bits are cut off, not rounded: the 24-bit sample 0x123456 is the word
        // 0x12345600 and becomes 0x1234. The word is read as signed, so negative samples keep
        // their sign.
        ASSERT_EQ(sample, int16_t(word >> 16)) << i;
        sound = sound || sample != 0;
    }
    EXPECT_TRUE(sound);
}

TEST_F(AJADevice, AnUnpluggedInputGivesNullFramesUntilItComesBack) {
    auto device = deviceFor(1, "525i29.97 8 Bit", VideoFormat525i5994);
    ASSERT_TRUE(device);
    Receiver receiver;
    device->setDelegate(&receiver);
    ASSERT_TRUE(device->startStreaming());
    ASSERT_TRUE(receiver.waitForFrames(2));
    LogCapture log;
    card()->setInputPlugged(1, false);
    ASSERT_TRUE(receiver.waitForNulls(20));
    {
        // Null frames are still arriving and may move the vector's storage, so the entries are
        // read under the lock. The block ends before takeFrames, which locks the same mutex and
        // would otherwise wait for itself.
        std::lock_guard lock(receiver.mutex);
        // From entry 4 to entry 19 there are 15 gaps, and the first few after the loss are left
        // out. At 16 ms each the span is 240 ms; the division drops fractions, so 15 is the lower
        // bound.
        const auto span = receiver.nulls[19] - receiver.nulls[4];
        const auto each = std::chrono::duration_cast<std::chrono::milliseconds>(span).count() / 15;
        EXPECT_GE(each, 15) << "about every 16 ms";
        EXPECT_LE(each, 100);
    }
    // Empties the list so that the wait below cannot be met by frames from before the loss.
    receiver.takeFrames();
    card()->setInputPlugged(1, true);
    ASSERT_TRUE(receiver.waitForFrames(3));
    device->stopStreaming();
    const std::string text = log.text();
    const std::string lost = "Lost Video Signal!";
    ASSERT_NE(text.find(lost), std::string::npos) << text;
    // The first and the last match are at the same place, so the message occurs once although at
    // least 20 null frames were delivered.
    EXPECT_EQ(text.find(lost), text.rfind(lost)) << "logged once";
    EXPECT_TRUE(log.contains("Video Signal back... restarting streaming. Will stop!"));
    EXPECT_TRUE(log.contains("Streaming back online!"));
}

TEST_F(AJADevice, AnotherFormatAtTheInputCountsAsNoSignal) {
    auto device = deviceFor(1, "525i29.97 8 Bit", VideoFormat525i5994);
    ASSERT_TRUE(device);
    Receiver receiver;
    device->setDelegate(&receiver);
    // deviceFor has put the matching 525-line format on the input, so the change has to come after
    // it. The input then carries a signal, just not the one the mode needs.
    card()->setInputFormat(1, VideoFormat625i50);
    ASSERT_TRUE(device->startStreaming());
    ASSERT_TRUE(receiver.waitForNulls(5));
    device->stopStreaming();
    EXPECT_TRUE(receiver.takeFrames().empty());
}

// Start, stop and the device's end, many times over: no frame reaches a
// delegate after the device has gone, and the thread ends with it.
TEST_F(AJADevice, StartStopAndReleaseWhileCapturing) {
    auto device = deviceFor(1, "525i29.97 8 Bit", VideoFormat525i5994);
    ASSERT_TRUE(device);
    Receiver receiver;
    device->setDelegate(&receiver);
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(device->startStreaming());
        // Every third round waits for a new frame before stopping; the others stop at once,
        // perhaps before the capture thread has delivered anything.
        if (i % 3 == 0) {
            receiver.takeFrames();
            ASSERT_TRUE(receiver.waitForFrames(1));
        }
        device->stopStreaming();
    }
    // The delays of 0, 20, 40 and 60 ms move the release to different points of the capture, and
    // rounds 1 and 3 release with the input unplugged. The outer device stays bound to the same
    // port meanwhile.
    for (int i = 0; i < 4; ++i) {
        auto streaming = deviceFor(1, "525i29.97 8 Bit", VideoFormat525i5994);
        ASSERT_TRUE(streaming);
        Receiver own;
        streaming->setDelegate(&own);
        ASSERT_TRUE(streaming->startStreaming());
        if (i % 2) card()->setInputPlugged(1, false); // released while the signal is lost
        std::this_thread::sleep_for(std::chrono::milliseconds(20 * i));
        // Ends the device while its receiver still exists, so a late delivery would be counted
        // below.
        streaming.reset();
        card()->setInputPlugged(1, true);
        // Taking the frames empties the list, so the later size of 0 means that none was added.
        // The 50 ms pause is about three times the gap between null frames, long enough for a
        // running thread to show itself.
        const size_t nulls = own.nullCount(), frames = own.takeFrames().size();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(own.nullCount(), nulls) << "nothing after the end";
        EXPECT_EQ(own.takeFrames().size(), 0u) << "nothing after the end (" << frames << " before)";
    }
}

TEST_F(AJADevice, DiscoveryListsTheCardsPortsAndMakesTheirDevices) {
    VRQChannel::Ptr port;
    for (const auto &channel : VRQDeviceDiscovery::availableChannels())
        if (channel->name() == "AJA - KONA0001 - 2") port = channel;
    ASSERT_TRUE(port);
    const VRQDevice::Ptr device = VRQDeviceDiscovery::deviceForChannel(port);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->type(), VRQDeviceTypeAJA);
    // Nothing in this test binds the channel itself, so an open card shows that deviceForChannel
    // has done it.
    EXPECT_TRUE(card()->isOpen());
}

// A caption line that goes away is logged, searched for again, and the
// failing search is logged once until captions come back.
TEST_F(AJADevice, CaptionsThatGoAwayAreSearchedForAgain) {
    card()->setCaptionLine(14);
    auto device = deviceFor(0, "1080i29.97 8 Bit", VideoFormat1080i5994);
    ASSERT_TRUE(device);
    Receiver receiver;
    device->setDelegate(&receiver);
    LogCapture log;
    ASSERT_TRUE(device->startStreaming());
    ASSERT_TRUE(receiver.waitForFrames(2));
    card()->setCaptionLine(40); // below the VANC rows: no captions
    // A frame captured with the old line may still arrive after the change, so the list is emptied
    // and three more frames are awaited before the line moves again.
    receiver.takeFrames();
    ASSERT_TRUE(receiver.waitForFrames(3));
    card()->setCaptionLine(9);
    receiver.takeFrames();
    ASSERT_TRUE(receiver.waitForFrames(3));
    device->stopStreaming();
    const auto last = receiver.takeFrames().back();
    EXPECT_EQ(last->closedCaptionLineNumber(), 9);
    EXPECT_TRUE(last->flags() & kVRQFrameFlagCEA708);
    const std::string text = log.text();
    EXPECT_NE(text.find("Found Closed Captions on line 14"), std::string::npos) << text;
    EXPECT_NE(text.find("Closed Captions went away on line 14"), std::string::npos) << text;
    const std::string failed = "Couldn't extract SMPTE 334 from SMPTE 291M.";
    ASSERT_NE(text.find(failed), std::string::npos) << text;
    // Several frames pass without captions, but the failed search is reported for the first of
    // them alone.
    EXPECT_EQ(text.find(failed), text.rfind(failed)) << "logged once";
    EXPECT_NE(text.find("Found Closed Captions on line 9"), std::string::npos) << text;
}

// Card data is read only where the buffer holds it.
TEST(AJACaptionLines, LinesOutsideTheBufferAreNotRead) {
    zuvCS_initXPL(); // the checksum reader's tables
    // Four rows of 3840 bytes, all zero. Lines count from 1, so 5 is the first one past the end
    // and 0 is refused as well.
    std::vector<uint8_t> buffer(3840 * 4, 0);
    std::vector<uint8_t> atom;
    EXPECT_FALSE(ajaCaptionPacketFromLine(buffer.data(), buffer.size(), 3840, 1920, false, 0, 5, atom));
    EXPECT_FALSE(ajaCaptionPacketFromLine(buffer.data(), buffer.size(), 3840, 1920, true, 0, 5, atom));
    EXPECT_FALSE(ajaCaptionPacketFromLine(buffer.data(), buffer.size(), 3840, 1920, false, 0, 0, atom));
    EXPECT_FALSE(ajaCaptionPacketFromLine(buffer.data(), buffer.size(), 64, 1920, true, 0, 1, atom))
        << "a row shorter than the width's words";
    uint8_t pair[2];
    // Only 100 bytes remain from this offset, fewer than the row needs.
    EXPECT_FALSE(ajaLine21Pair(buffer.data(), buffer.size(), buffer.size() - 100, 1440, false, pair));
    EXPECT_FALSE(ajaLine21Pair(buffer.data(), buffer.size(), 0, 1440, false, pair)) << "a black row";
    // An 8-bit packet at the start of line 2: data flag, DID, SDID, count, two bytes, checksum.
    const uint8_t words[] = {0x00, 0xFF, 0xFF, 0x61, 0x01, 0x02, 0x96, 0x69, uint8_t(0x61 + 0x01 + 0x02 + 0x96 + 0x69)};
    for (size_t i = 0; i < sizeof words; ++i) buffer[3840 + 1 + 2 * i] = words[i];
    ASSERT_TRUE(ajaCaptionPacketFromLine(buffer.data(), buffer.size(), 3840, 1920, false, 0, 2, atom));
    // The length counts itself and the tag: 4 + 4 + 2 data bytes = 10. The DID, the count and the
    // checksum are not passed on.
    EXPECT_EQ(atom, (std::vector<uint8_t>{0, 0, 0, 10, 'c', 'c', 'd', 'p', 0x96, 0x69}));
}
