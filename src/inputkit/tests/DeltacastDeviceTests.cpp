// The Deltacast capture device on the simulated VideoMaster board.
#include "inputkit/VRQDeviceDiscovery.h"
#include "inputkit/tests/InputKitTestSupport.h"
#include "inputkit/VRQFrame.h"
#include "inputkit/tests/VirtualDeviceTestSupport.h"
#include "core/cs/ZUVCSClosedCaptions.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "core/cs/ZUVCSTimecode.h"
#include "inputkit/ZUVDeltacastVideoDevice.h"
#include "core/testsupport/ZUVHostLogCapture.h"
#include "inputkit/drivers/ZUVSimulatedVideoMaster.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace vm = zuv::videomaster;
using inputkittest::FrameCollector;
using namespace std::chrono_literals;

namespace {

// Runs each test against three simulated boards: a 3G board with two receive channels, an SD board
// with none and an HD board with one. The board in the middle has no channels, so a test can tell
// a board's number from its place in the channel list.
class DeltacastDevice : public ::testing::Test {
  protected:
    void SetUp() override
    {
        zuv::test::becomeLogHost();
        board_ = std::make_shared<vm::ZUVSimulatedVideoMaster>(
            std::vector<vm::SimulatedBoardSpec>{{vm::kBoardType3G, 2}, {vm::kBoardTypeSD, 0}, {vm::kBoardTypeHD, 1}});
        // The driver is process-wide, so the one it replaces is kept and put back in TearDown.
        previous_ = vm::setVideoMasterDriver(board_);
    }
    void TearDown() override { vm::setVideoMasterDriver(previous_); }

    // A device on receive channel 0 of board 0 in `mode`, capturing into `sink`.
    std::unique_ptr<ZUVDeltacastVideoDevice> capturing(const std::string &mode, FrameCollector &sink, uint64_t depth = 16)
    {
        // Channel, mode, audio depth and delegate are all set before the start, as frames come
        // from the device's own thread once it runs. The collector must stay alive until that
        // thread has stopped.
        auto device = std::make_unique<ZUVDeltacastVideoDevice>();
        EXPECT_TRUE(device->setChannel(device->channels().at(0)));
        EXPECT_TRUE(device->setVideoModeWithName(mode));
        device->setAudioBitrate(depth);
        device->setDelegate(&sink);
        EXPECT_TRUE(device->startStreaming());
        return device;
    }

    std::shared_ptr<vm::ZUVSimulatedVideoMaster> board_;
    std::shared_ptr<vm::Driver> previous_;
};

} // namespace

TEST_F(DeltacastDevice, ListsEachReceiveChannelOfEachBoard)
{
    ZUVDeltacastVideoDevice device;
    auto channels = device.channels();
    // 2 + 0 + 1 receive channels. Both channels of board 0 have the same name, because the number
    // in it is the board's, so the iterator is needed to tell them apart.
    ASSERT_EQ(channels.size(), 3u);
    EXPECT_EQ(channels[0]->name(), "Deltacast 3G 0");
    EXPECT_EQ(channels[1]->name(), "Deltacast 3G 0");
    EXPECT_EQ(channels[0]->iterator(), 0);
    EXPECT_EQ(channels[1]->iterator(), 1);
    EXPECT_FALSE(channels[1]->serialNumber());
    EXPECT_EQ(channels[1]->type(), VRQDeviceTypeDeltacast);
    // The SD board has no receive channels; the HD board is board 2.
    EXPECT_EQ(channels[2]->name(), "Deltacast HD 2");
    EXPECT_EQ(channels[2]->boardIterator(), 2);
    // Listing may open boards to ask about them, but it must leave none open, or a later selection
    // could find the board taken.
    EXPECT_EQ(board_->openHandles(), 0u);
}

TEST_F(DeltacastDevice, NoBoardOrNoAPIInformationGivesNoChannels)
{
    // Three separate ways to end up with nothing: a driver without boards, a driver whose
    // information call fails, and no driver at all. None of them may throw or return a partial
    // list.
    vm::setVideoMasterDriver(std::make_shared<vm::ZUVSimulatedVideoMaster>());
    EXPECT_TRUE(ZUVDeltacastVideoDevice().channels().empty());
    vm::setVideoMasterDriver(board_);
    board_->setApiInfoFails(true);
    EXPECT_TRUE(ZUVDeltacastVideoDevice().channels().empty());
    vm::setVideoMasterDriver(nullptr);
    EXPECT_TRUE(ZUVDeltacastVideoDevice().channels().empty());
}

TEST_F(DeltacastDevice, AnAbsentChannelIsAcceptedAndCapturesReceiveChannel0)
{
    {
        // The inner scope destroys this device before the next one chooses a mode. A device that
        // has chosen a mode holds the board, and a second one would be refused.
        ZUVDeltacastVideoDevice device;
        EXPECT_TRUE(device.setChannel(VRQChannel::create("Deltacast 3G 0", std::nullopt, 1, 2)));
        EXPECT_TRUE(device.setVideoModeWithName("625i25 8 Bit"));
    }
    ZUVDeltacastVideoDevice device;
    // The board has no receive channel 5. The device accepts the channel all the same and opens
    // receive channel 0, as the recorded stream types show: 1 for the first device, then 0.
    EXPECT_TRUE(device.setChannel(VRQChannel::create("Deltacast 3G 7", std::nullopt, 5, 2)));
    EXPECT_TRUE(device.setVideoModeWithName("625i25 8 Bit"));
    EXPECT_EQ(board_->openedStreamTypes(), (std::vector<uint32_t>{GetRxStreamType(1), GetRxStreamType(0)}));
    // Only receive channel 0 is unplugged: the device reports no signal.
    board_->setSignal(0, vm::SimulatedSignal{vm::kChannelStatusNoSignal});
    FrameCollector sink;
    device.setDelegate(&sink);
    ASSERT_TRUE(device.startStreaming());
    auto frames = sink.waitFor(2);
    device.stopStreaming();
    ASSERT_GE(frames.size(), 2u);
    // The null frame proves that channel 0 is really the one being read, since it alone has lost
    // its signal.
    EXPECT_EQ(frames[0], nullptr);
}

TEST_F(DeltacastDevice, SetsTheBoardAndStreamUpForTheMode)
{
    ZUVDeltacastVideoDevice device;
    device.setChannel(device.channels().at(0));
    // A name without its bit depth matches no mode. The refusal must come before anything is
    // opened, so the handle count stays 0.
    EXPECT_FALSE(device.setVideoModeWithName("1080i29.97"));
    EXPECT_EQ(board_->openHandles(), 0u);
    ASSERT_TRUE(device.setVideoModeWithName("1080p59.94 A 10 Bit"));
    auto board = board_->boardProperties();
    // These values come from the mode's table entry: divisor 1 selects the clock system, and
    // standard 9 with packing 2 goes to the stream.
    EXPECT_EQ(board[vm::kBoardPropertyClockSystem], 1u);
    EXPECT_EQ(board[vm::kBoardPropertyInterface], vm::kInterface3GA4251);
    EXPECT_EQ(board[vm::kBoardPropertyClearedAtSetup], 0u);
    auto stream = board_->streamProperties();
    EXPECT_EQ(stream[vm::kStreamPropertyVideoStandard], 9u);
    EXPECT_EQ(stream[vm::kStreamPropertyBufferPacking], 2u);
    EXPECT_EQ(stream[vm::kStreamPropertyTransferScheme], 1u);
    EXPECT_EQ(stream[vm::kStreamPropertyFieldMerge], 1u);
    auto lines = board_->captureLines();
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->entries[0].lineNumber, 0u);
    EXPECT_EQ(lines->entries[0].captureFromY, 1u);
    EXPECT_EQ(lines->entries[2].captureFromY, 0u);

    // Selecting again closes what the first selection opened.
    ASSERT_TRUE(device.setVideoModeWithName("525i29.97 8 Bit"));
    // One selection holds two handles. Had the first selection been left open, there would be
    // four.
    EXPECT_EQ(board_->openHandles(), 2u);
    lines = board_->captureLines();
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->entries[0].lineNumber, 21u);
    EXPECT_EQ(lines->entries[1].lineNumber, 284u);
}

TEST_F(DeltacastDevice, ModesWithClockDivisor0NeverCarryCaptions)
{
    // The signal does carry caption bytes, so a frame without captions shows that the device did
    // not ask for them, not that there were none.
    board_->setSignal(0, vm::SimulatedSignal{0, std::nullopt, std::nullopt, {0x94, 0x2C, 0xFC}});
    for (const auto &entry : supportedDeltacastModes()) {
        if (entry.clockDivisor != 0 || entry.mode.height == 2160)
            continue;
        SCOPED_TRACE(entry.mode.name);
        FrameCollector sink;
        auto device = capturing(entry.mode.name, sink);
        EXPECT_FALSE(board_->captureLines());
        auto frames = sink.waitFor(1);
        // Ends the capture before the checks and before the next round selects a mode on the same
        // board. The frames stay valid because the vector shares ownership of them.
        device.reset();
        ASSERT_FALSE(frames.empty());
        ASSERT_TRUE(frames[0]);
        EXPECT_FALSE(frames[0]->closedCaptionData());
        EXPECT_EQ(frames[0]->flags(), 0x1u);
    }
}

TEST_F(DeltacastDevice, A525LineFrameReports487Rows)
{
    board_->setSignal(0, vm::SimulatedSignal{0, std::nullopt, std::nullopt, {0x94 | 0x80, 0x2C, 0x20}});
    FrameCollector sink;
    auto device = capturing("525i29.97 8 Bit", sink);
    auto frames = sink.waitFor(2);
    device->stopStreaming();
    ASSERT_TRUE(frames.at(0));
    // Standard 7 in packing 0 is what this mode is set up with, so this is the size of the slot
    // the board fills.
    const uint32_t size = vm::ZUVSimulatedVideoMaster::pictureBytes(7, 0);
    EXPECT_EQ(frames[0]->height(), 487u);
    EXPECT_EQ(frames[0]->width(), 720u);
    ASSERT_TRUE(frames[0]->videoData());
    EXPECT_EQ(frames[0]->videoData()->size(), size);
    // The row size is taken from the whole buffer and the reported height of 487, so the two
    // values must be changed together.
    EXPECT_EQ(frames[0]->bytesPerRow(), size / 487);
    // The caption pair without its parity bits.
    EXPECT_EQ(frames[0]->flags(), 0x5u);
    ASSERT_TRUE(frames[0]->closedCaptionData());
    // Clearing bit 7 turns 0x94 into 0x14. The third signal byte, 0x20, does not reach the frame.
    EXPECT_EQ(*frames[0]->closedCaptionData(), (std::vector<uint8_t>{0x14, 0x2C}));
    // A slot left locked would be lost to the board, so stopping must leave none behind.
    EXPECT_EQ(board_->lockedSlots(), 0u);
}

TEST_F(DeltacastDevice, HDCaptionsCountTheFramesSinceTheDeviceWasMade)
{
    // Two cc_data triplets; the board reports more bytes than its record holds.
    vm::SimulatedSignal signal{0, std::nullopt, vm::Timecode{0, 0xFFFFFFFFu, 10, 20, 30, 15},
                               {0xFC, 0x94, 0x2C, 0xFD, 0x80, 0x80}};
    board_->setSignal(0, signal);
    // The hours and frames read back below are split at this process-wide rate.
    zuvCSTimecode_setFrameRate(ZUVCSFrameRate30);
    FrameCollector sink;
    auto device = capturing("1080i29.97 8 Bit", sink);
    auto frames = sink.waitFor(3);
    device->stopStreaming();
    ASSERT_GE(frames.size(), 3u);
    for (size_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const VRQFrame::Ptr &frame = frames[n - 1];
        ASSERT_TRUE(frame);
        // Counting starts at 1, so the first frame is stamped 100 and not 0.
        EXPECT_EQ(frame->timestamp(), int64_t(n * 100));
        EXPECT_EQ(frame->duration(), 100);
        EXPECT_EQ(frame->flags(), 0x9u);
        ASSERT_TRUE(frame->closedCaptionData());
        const auto &atom = *frame->closedCaptionData();
        ASSERT_EQ(atom.size(), 6u + 30u);
        // Behind the atom header, the CDP header ends with the sequence number.
        EXPECT_EQ(atom[8], 0x96);
        // The sequence number is stored with its high byte first, and it follows the same frame
        // count as the timestamp: frame 3 gives the bytes 0 and 3.
        EXPECT_EQ(atom[8 + 5] << 8 | atom[8 + 6], int(n % 65535));
        // Time code of the slot, hardware time at 1e8 / 2997 per frame.
        EXPECT_TRUE(frame->validRP188LTCTimecode());
        ZUVCSTimecodeValue tc = frame->RP188LTCTimecode();
        uint32_t hours = 0, frames = 0;
        zuvCSTimecode_getHours(&tc, &hours);
        zuvCSTimecode_getFrames(&tc, &frames);
        EXPECT_EQ(hours, 10u);
        EXPECT_EQ(frames, 15u);
        // 100000000 / 2997 is 33366.7, and the fraction is dropped.
        EXPECT_EQ(frame->hardwareReferenceClockDuration(), 33366);
        EXPECT_EQ(frame->hardwareReferenceClockTimestamp(), int64_t(n) * 1000000);
    }

    // A device made later counts from 1 again; a count past the record is cut to its room.
    signal.captions.assign(93, 0xFA);
    signal.captionCount = 200;
    board_->setSignal(0, signal);
    FrameCollector more;
    // The new device is made and started before the assignment destroys the old one. That works
    // because the old one was stopped above and no longer holds the board.
    device = capturing("1080i29.97 8 Bit", more);
    frames = more.waitFor(1);
    // `more` is declared after `device` and is therefore destroyed before it, so the capture has
    // to be over by the end of the test.
    device->stopStreaming();
    ASSERT_TRUE(frames.at(0));
    EXPECT_EQ(frames[0]->timestamp(), 100);
    // 92 bytes is no whole number of triplets: the packer refuses it.
    EXPECT_FALSE(frames[0]->closedCaptionData());
    // A refused packet costs the frame its captions and the caption bit, but the picture is still
    // delivered.
    EXPECT_EQ(frames[0]->flags(), 0x1u);
}

TEST_F(DeltacastDevice, InterleavesSixteenChannelsOfAudio)
{
    for (uint64_t depth : {16u, 24u}) {
        SCOPED_TRACE(depth);
        FrameCollector sink;
        auto device = capturing("625i25 8 Bit", sink, depth);
        auto frames = sink.waitFor(1);
        device->stopStreaming();
        ASSERT_TRUE(frames.at(0));
        ASSERT_TRUE(frames[0]->audioData());
        const auto &audio = *frames[0]->audioData();
        // Samples are packed without padding, so 24 bits take three bytes: 1920 * 16 * 3 = 92160
        // for the frame.
        const size_t block = depth == 16 ? 2 : 3;
        ASSERT_EQ(audio.size(), 1920 * 16 * block);
        // Sample s of channel n holds n × 1000 + s.
        for (size_t s : {size_t(0), size_t(1919)})
            for (size_t n : {size_t(0), size_t(5), size_t(15)}) {
                // Rebuilds the sample from its low byte upwards. The largest value checked is 15 *
                // 1000 + 1919 = 16919, which fits in 16 bits, so both depths must give the same
                // number. The corners of the range catch swapped channels as well as a wrong
                // stride.
                uint32_t value = 0;
                for (size_t b = 0; b < block; ++b)
                    value |= uint32_t(audio[(s * 16 + n) * block + b]) << (8 * b);
                EXPECT_EQ(value, n * 1000 + s);
            }
    }
    // A count past the buffers is cut to their room.
    board_->setSignal(0, vm::SimulatedSignal{0, std::nullopt, std::nullopt, {}, std::nullopt, 1u << 30});
    FrameCollector sink;
    auto device = capturing("625i25 8 Bit", sink);
    auto frames = sink.waitFor(1);
    device->stopStreaming();
    ASSERT_TRUE(frames.at(0) && frames[0]->audioData());
    EXPECT_EQ(frames[0]->audioData()->size(), 1920u * 16 * 2);
}

TEST_F(DeltacastDevice, NoSignalAndAWrongStandardGiveNilFramesEvery50ms)
{
    for (const vm::SimulatedSignal &signal :
         {vm::SimulatedSignal{vm::kChannelStatusNoSignal}, vm::SimulatedSignal{0, 2u}}) {
        board_->setSignal(0, signal);
        FrameCollector sink;
        auto device = capturing("1080i29.97 8 Bit", sink);
        auto frames = sink.waitFor(4);
        device->stopStreaming();
        ASSERT_GE(frames.size(), 4u);
        // Read after the stop, so there is a time for each frame collected above.
        auto times = sink.times();
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i], nullptr);
            if (i > 0)
                EXPECT_GE(times[i] - times[i - 1], 45ms);
        }
    }
    // Unrecognised and corrupted signals give nothing at all.
    board_->setSignal(0, vm::SimulatedSignal{vm::kChannelStatusCorrupted});
    FrameCollector sink;
    auto device = capturing("1080i29.97 8 Bit", sink);
    // Long enough for two 50 ms intervals, so null frames would have shown up by now if this state
    // produced them.
    std::this_thread::sleep_for(120ms);
    device->stopStreaming();
    EXPECT_TRUE(sink.waitFor(0).empty());
}

TEST_F(DeltacastDevice, ASecondDeviceCannotSelectAModeWhileTheFirstCaptures)
{
    FrameCollector sink;
    auto first = capturing("1080i25 8 Bit", sink);
    ZUVDeltacastVideoDevice second;
    second.setChannel(second.channels().at(1));
    // The second device uses the other receive channel and is refused all the same: the board as a
    // whole belongs to one device at a time. With no mode selected, starting fails too.
    EXPECT_FALSE(second.setVideoModeWithName("1080i25 8 Bit"));
    EXPECT_FALSE(second.startStreaming());
    EXPECT_FALSE(sink.waitFor(3).empty());
    // A device cannot change its own mode while it captures either. It has to be stopped first,
    // which also closes its handles.
    EXPECT_FALSE(first->setVideoModeWithName("625i25 8 Bit"));
    first->stopStreaming();
    EXPECT_EQ(board_->openHandles(), 0u);
    EXPECT_TRUE(second.setVideoModeWithName("1080i25 8 Bit"));
    // The first device, stopped, has given the board up.
    EXPECT_FALSE(first->setVideoModeWithName("625i25 8 Bit"));
}

TEST_F(DeltacastDevice, StartAndStopRaceNoFrameOrThread)
{
    // Many short runs, each stopped while the thread may be anywhere in its loop.
    board_->setSlotInterval(0us);
    for (int run = 0; run < 200; ++run) {
        FrameCollector sink;
        auto device = capturing(run % 2 ? "1080i29.97 8 Bit" : "525i29.97 8 Bit", sink);
        // One run in three lets a frame through first. The others stop at once, possibly before
        // the thread has done anything.
        if (run % 3 == 0)
            sink.waitFor(1);
        // Changes the signal during a capture. The setting lasts into later runs: run 0 turns the
        // signal off and run 5 brings it back, so runs without a signal are covered too. Null
        // frames count for waitFor as well.
        if (run % 5 == 0)
            board_->setSignal(0, vm::SimulatedSignal{run % 10 == 0 ? vm::kChannelStatusNoSignal : 0u});
        // When stopStreaming returns, the thread must have ended, and both handles and slots must
        // have been given back. Otherwise the next run could not select its mode.
        EXPECT_TRUE(device->stopStreaming());
        EXPECT_FALSE(device->frameLoopRunning());
        EXPECT_EQ(board_->openHandles(), 0u);
        EXPECT_EQ(board_->lockedSlots(), 0u);
    }
}

TEST_F(DeltacastDevice, DiscoveryListsTheDeltacastChannels)
{
    size_t deltacast = 0;
    for (const auto &channel : VRQDeviceDiscovery::availableChannels())
        deltacast += channel->type() == VRQDeviceTypeDeltacast;
    EXPECT_EQ(deltacast, 3u);
    // This channel is made by hand with no board number among its arguments. Board 2 can be found
    // from the number at the end of the name.
    auto device = VRQDeviceDiscovery::deviceForChannel(VRQChannel::create("Deltacast HD 2", std::nullopt, 0, 2));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->type(), VRQDeviceTypeDeltacast);
    EXPECT_EQ(device->supportedVideoModes().size(), 42u);
    // The cast is valid only because the type checked above is Deltacast.
    EXPECT_EQ(static_cast<ZUVDeltacastVideoDevice &>(*device).boardIterator(), 2u);
}

TEST(DeltacastErrors, DescriptionsEndAt37)
{
    EXPECT_STREQ(GetErrorDescription(0), "No error");
    // 37 is the last code with a text of its own. Its wording is left open, and only the fallback
    // is ruled out.
    EXPECT_STRNE(GetErrorDescription(37), "Unknown code error");
    EXPECT_STREQ(GetErrorDescription(38), "Unknown code error");
    EXPECT_STREQ(GetErrorDescription(0xFFFFFFFFu), "Unknown code error");
}

namespace {

// A Deltacast board of the simulated-cards file whose first input plays a movie.
class DeclaredDeltacastBoard : public ::testing::Test {
  protected:
    void SetUp() override
    {
        zuv::test::becomeLogHost();
        zuvCSTimecode_setFrameRate(ZUVCSFrameRate30);
        // Removes whatever driver is installed. The tests put in their own once the cards file has
        // been written.
        previous_ = vm::setVideoMasterDriver(nullptr);
    }
    void TearDown() override { vm::setVideoMasterDriver(previous_); }

    // Writes one movie and a cards file describing a board with two inputs: the first plays the
    // movie, the second is unplugged. It has to run before makeSimulatedCardsVideoMaster(), which
    // builds the board from that description. A second call writes the movie and the cards again
    // under the same names.
    void declare(const zuv::media::test::MovieSpec &spec)
    {
        using zuv::Value;
        std::filesystem::create_directories(folder_.file("movies"));
        inputkittest::writeMovie(folder_.file("movies") + "/a.mov", spec);
        Value capture = Value::Dictionary{
            {"Inputs", Value::Array{Value::Dictionary{{"Movies", folder_.file("movies")}},
                                    Value::Dictionary{{"Movies", ""}, {"Plugged", false}}}}};
        Value cards = Value::Array{Value::Dictionary{{"Name", "Deltacast"}, {"Manufacturer", "DELT"}, {"Capture", capture}}};
        inputkittest::writeSimulatedCards(cards);
    }

    zuv::test::TempRoots roots_;
    zuv::test::TempFolder folder_;
    std::shared_ptr<vm::Driver> previous_;
};

} // namespace

TEST_F(DeclaredDeltacastBoard, PlaysTheMoviesWithAudioTimeCodeAndCaptions)
{
    struct Case {
        const char *mode;
        int width, height;
        uint32_t captionFlag;
    };
    for (const Case &c : {Case{"525i29.97 8 Bit", 720, 486, 0x4}, Case{"1080i29.97 8 Bit", 1920, 1080, 0x8}}) {
        SCOPED_TRACE(c.mode);
        auto spec = inputkittest::movieFor(c.width, c.height, true, 4, 2);
        spec.timecode = "10:00:00:00";
        spec.captions = true;
        declare(spec);
        auto board = vm::makeSimulatedCardsVideoMaster();
        ASSERT_TRUE(board);
        vm::setVideoMasterDriver(board);

        ZUVDeltacastVideoDevice device;
        auto channels = device.channels();
        ASSERT_EQ(channels.size(), 2u);
        EXPECT_EQ(channels[0]->name(), "Deltacast 3G 0");
        device.setChannel(channels[0]);
        ASSERT_TRUE(device.setVideoModeWithName(c.mode));
        device.setAudioBitrate(16);
        FrameCollector sink;
        device.setDelegate(&sink);
        ASSERT_TRUE(device.startStreaming());
        auto frames = sink.waitFor(2);
        device.stopStreaming();
        ASSERT_GE(frames.size(), 2u);
        const VRQFrame::Ptr &first = frames[0];
        ASSERT_TRUE(first);
        EXPECT_EQ(first->width(), uint32_t(c.width));
        ASSERT_TRUE(first->audioData());
        // The number of samples in a frame is not fixed here, so the test sets a lower limit and
        // asks for whole blocks: 16 channels of two bytes are 32 bytes.
        EXPECT_GE(first->audioData()->size(), 1601u * 16 * 2);
        EXPECT_EQ(first->audioData()->size() % 32, 0u);
        EXPECT_TRUE(first->validRP188LTCTimecode());
        ZUVCSTimecodeValue tc = first->RP188LTCTimecode();
        uint32_t hours = 0;
        zuvCSTimecode_getHours(&tc, &hours);
        EXPECT_EQ(hours, 10u);
        EXPECT_EQ(first->flags(), 0x1u | c.captionFlag);
        ASSERT_TRUE(first->closedCaptionData());
        if (c.captionFlag == 0x4) {
            // The movie's pairs 0x80 | i without their parity bits.
            EXPECT_EQ(*first->closedCaptionData(), (std::vector<uint8_t>{0x00, 0x00}));
            ASSERT_TRUE(frames[1] && frames[1]->closedCaptionData());
            EXPECT_EQ(*frames[1]->closedCaptionData(), (std::vector<uint8_t>{0x01, 0x01}));
        } else {
            uint8_t pairs[4] = {};
            const auto &atom = *first->closedCaptionData();
            ASSERT_EQ(zuvCSClosedCaptions_extract608CaptionsFromSMPTE334CDP708Packet(atom.data(), uint32_t(atom.size()),
                                                                                      1, pairs, sizeof pairs),
                      0u);
            // The packet keeps the parity bits, so the first pair is 0x80 0x80 here, whereas the
            // SD case gives 0x00 0x00 for it.
            EXPECT_EQ(pairs[0], 0x80);
            EXPECT_EQ(pairs[1], 0x80);
        }
    }
}

TEST_F(DeclaredDeltacastBoard, AnUnpluggedInputReportsNoSignal)
{
    declare(inputkittest::movieFor(720, 576, false, 2, 2));
    vm::setVideoMasterDriver(vm::makeSimulatedCardsVideoMaster());
    ZUVDeltacastVideoDevice device;
    device.setChannel(device.channels().at(1));
    // Choosing a mode and starting both succeed without a signal. The unplugged input shows only
    // in the null frames that follow.
    ASSERT_TRUE(device.setVideoModeWithName("625i25 8 Bit"));
    FrameCollector sink;
    device.setDelegate(&sink);
    ASSERT_TRUE(device.startStreaming());
    auto frames = sink.waitFor(2);
    device.stopStreaming();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[0], nullptr);
    EXPECT_EQ(frames[1], nullptr);
}
