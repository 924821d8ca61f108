// The simulated capture device on movies made here with FFmpeg: its channels
// and discovery, the folder scan, the frame provider's loop, audio, time code
// and captions, and streaming through the timer with stops and restarts.
#include "inputkit/tests/InputKitTestSupport.h"
#include "inputkit/VRQDeviceDiscovery.h"
#include "inputkit/tests/VirtualDeviceTestSupport.h"
#include "core/cs/ZUVCSClosedCaptions.h"
#include "platform/base/ZUVUserDefaults.h"
#include "inputkit/ZUVVirtualDevice.h"
#include "inputkit/ZUVVirtualDeviceFileManager.h"
#include "inputkit/ZUVVirtualDeviceFrameProvider.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

using inputkittest::LogCapture;
using inputkittest::movieFor;
using inputkittest::writeMovie;

// Tests the simulated capture device from the inside out: the folder scan that picks fitting
// movies, the provider that turns them into an endless run of frames, and the device that hands
// those frames to a delegate on a timer. The movies are made once for the whole suite and shared,
// so tests add files under names of their own and leave the PAL folder as it is. User defaults and
// the time code rate are process-wide, and keys set by a test are removed again. Deliveries arrive
// on another thread, so the receiver guards its counts with a mutex.
VRQVideoMode mode(const char *name) { return *VRQVideoMode::modeWithName(name); }

// The movies of every test here, in folders of their own.
class VirtualDevice : public ::testing::Test {
  protected:
    // Runs once before the first test, since encoding movies for every test would be slow. The
    // folder must exist before pal() is called, because that path is built from it.
    static void SetUpTestSuite() {
        zuv::test::becomeLogHost();
        zuvCSTimecode_setFrameRate(ZUVCSFrameRate25);
        folder_ = new zuv::test::TempFolder;
        std::filesystem::create_directories(pal());
        // Two PAL movies of 4 and 3 frames, a text file and a movie of another size.
        auto first = movieFor(720, 576, false, 4);
        // Only the first movie has a time code track.
        first.timecode = "10:00:00:00";
        writeMovie(pal() + "/a.mov", first);
        auto second = movieFor(720, 576, false, 3);
        writeMovie(pal() + "/b.mov", second);
        std::ofstream(pal() + "/notes.txt") << "not a movie";
        writeMovie(pal() + "/wrong-size.mov", movieFor(64, 48, false, 2));
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    static std::string path(const std::string &name) { return folder_->file(name); }
    static std::string pal() { return path("pal"); }
    static zuv::test::TempFolder *folder_;

  public:
    // Public because playPal is a free function and cannot reach the protected pal().
    static std::string palFolder() { return pal(); }

  protected:

    // Returns what the callback received. Since nullopt can mean either a callback without a list
    // or no callback, the called flag tells the two apart. The callback captures locals by
    // reference, so it has to run before the scan returns.
    static std::optional<std::vector<std::string>> scan(const std::string &folder, const char *modeName,
                                                        bool *called = nullptr) {
        std::optional<std::vector<std::string>> found;
        bool wasCalled = false;
        ZUVVirtualDeviceFileManager().scanMovieDirectory(folder, mode(modeName), [&](const auto &movies) {
            wasCalled = true;
            found = movies;
        });
        if (called) *called = wasCalled;
        return found;
    }
};
zuv::test::TempFolder *VirtualDevice::folder_ = nullptr;

TEST_F(VirtualDevice, ChannelsModesAndAudioDepths) {
    // A count of zero still gives one channel, under a plain name.
    ZUVVirtualDevice none(0);
    const auto one = none.channels();
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]->name(), "Virtual Device");
    EXPECT_EQ(one[0]->type(), 3);
    ZUVVirtualDevice three(3);
    const auto channels = three.channels();
    ASSERT_EQ(channels.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // Serial number and iterator both count from zero, so the third channel is ZUV00002.
        EXPECT_EQ(channels[size_t(i)]->serialNumber(), "ZUV0000" + std::to_string(i));
        EXPECT_EQ(channels[size_t(i)]->iterator(), i);
    }
    EXPECT_TRUE(three.setChannel(channels[2]));
    EXPECT_EQ(three.channel(), channels[2]);
    EXPECT_EQ(three.type(), 3);

    EXPECT_EQ(three.supportedVideoModes().size(), 8u);
    EXPECT_TRUE(three.setVideoModeWithName("1080i29.97 10 Bit"));
    // The rate is given in hundredths of a frame per second: 29.97 becomes 2997.
    EXPECT_EQ(three.framerate(), 2997u);
    EXPECT_EQ(three.scanMode(), VRQScanModeInterlaced);
    EXPECT_FALSE(three.setVideoModeWithName("1080p25 8 Bit")); // in the common table, not offered here
    EXPECT_FALSE(three.setVideoModeWithName("1080i29.97 8 bit"));
    // Both refused names, one not offered and one with a small b, leave the earlier mode in force.
    EXPECT_EQ(three.videoMode().name, "1080i29.97 10 Bit");

    EXPECT_EQ(three.availableAudioBitrates(), std::vector<uint64_t>{16});
    // There are no audio properties until a bit depth has been chosen.
    EXPECT_FALSE(three.audioProperties());
    three.setAudioBitrate(16);
    ASSERT_TRUE(three.audioProperties());
    EXPECT_EQ(three.audioProperties()->nativeChannelCount(), 16u);
    EXPECT_EQ(three.numberOfCurrentlyAllocatedFrames(), 0u);
    EXPECT_EQ(three.vtrMode(), 0u);
}

// The key VRQVirtualDevicesActive counts by its presence: even the value false switches the
// devices on. Both keys are cleared first, so that the zero at the start does not depend on
// earlier tests.
TEST_F(VirtualDevice, DiscoveryListsTheChannelsWhenTheKeyIsPresentWhateverItsValue) {
    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    defaults.remove("VRQVirtualDevicesActive");
    defaults.remove("VRQVirtualDeviceCount");
    auto virtualChannels = [] {
        size_t count = 0;
        // The comparison adds 1 for a virtual channel and 0 for another, so real hardware on the
        // machine does not disturb the count.
        for (const auto &channel : VRQDeviceDiscovery::availableChannels()) count += channel->type() == 3;
        return count;
    };
    EXPECT_EQ(virtualChannels(), 0u);
    defaults.set("VRQVirtualDevicesActive", zuv::Value(false));
    EXPECT_EQ(virtualChannels(), 1u); // no count: one channel
    defaults.set("VRQVirtualDeviceCount", zuv::Value(int64_t(3)));
    EXPECT_EQ(virtualChannels(), 3u);
    // Taking the last channel relies on the virtual ones standing at the end of the list.
    auto device = VRQDeviceDiscovery::deviceForChannel(VRQDeviceDiscovery::availableChannels().back());
    ASSERT_TRUE(device);
    EXPECT_EQ(device->type(), 3);
    defaults.remove("VRQVirtualDevicesActive");
    defaults.remove("VRQVirtualDeviceCount");
}

TEST_F(VirtualDevice, TheScanKeepsLowerCaseMovMoviesOfTheModesRateAndSize) {
    bool called = false;
    // The text file and the 64 by 48 movie drop out, and the two that fit come back as full paths
    // in name order.
    EXPECT_EQ(scan(pal(), "625i25 8 Bit", &called),
              (std::vector<std::string>{pal() + "/a.mov", pal() + "/b.mov"}));
    EXPECT_EQ(scan(pal(), "525i29.97 8 Bit"), std::vector<std::string>{}); // wrong rate and size
    // An empty path does call back, but without a list, while a folder that does not exist gives
    // no callback at all.
    EXPECT_EQ(scan("", "625i25 8 Bit", &called), std::nullopt);
    EXPECT_TRUE(called);
    scan(path("missing"), "625i25 8 Bit", &called);
    EXPECT_FALSE(called);

    const std::string upper = path("upper");
    std::filesystem::create_directories(upper);
    std::filesystem::copy_file(pal() + "/a.mov", upper + "/a.MOV");
    // An existing folder without a fitting movie gives an empty list, which is not the same as
    // nullopt. The file is a copy of an accepted movie, so its capital extension alone rules it
    // out.
    EXPECT_EQ(scan(upper, "625i25 8 Bit", &called), std::vector<std::string>{});
    EXPECT_TRUE(called);

    const std::string hd = path("hd");
    std::filesystem::create_directories(hd);
    // Zero audio channels: a movie without sound is still accepted.
    writeMovie(hd + "/ntsc.mov", movieFor(1920, 1080, true, 2, 0));
    auto twoTracks = movieFor(1920, 1080, true, 2, 0);
    // Same size and rate as its neighbour, so the second video track is the one reason for leaving
    // it out.
    twoTracks.videoTracks = 2;
    writeMovie(hd + "/two.mov", twoTracks);
    EXPECT_EQ(scan(hd, "1080i29.97 8 Bit"), std::vector<std::string>{hd + "/ntsc.mov"});
    // The size fits here and only the rate differs, which shows that the rate is checked by
    // itself.
    EXPECT_EQ(scan(hd, "1080i25 8 Bit"), std::vector<std::string>{});
}

// The frame index drawn in a '2vuy' picture.
int indexOf(const VRQFrame &frame) {
    const VRQFrame::Data video = frame.videoData();
    // A frame without picture data gives -2, which cannot be mistaken for a picture index of zero
    // or more.
    return video ? zuv::media::test::frameIndexOf2vuy(video->data(), frame.bytesPerRow(), int(frame.width()),
                                                      int(frame.height()))
                 : -2;
}

TEST_F(VirtualDevice, TheProviderPlaysTheMoviesInALoopWithSixteenChannelsOfAudio) {
    ZUVVirtualDeviceFrameProvider provider({pal() + "/a.mov", pal() + "/b.mov"}, mode("625i25 8 Bit"), 16);
    // The interval is in nanoseconds: one second / 25 = 40000000.
    EXPECT_EQ(provider.interval(), 40000000u);
    std::vector<std::pair<int64_t, int>> played; // movie, picture index
    // Ten frames go past the 4 + 3 = 7 pictures of both movies, so the last three must come from
    // the first movie again.
    for (int i = 0; i < 10; ++i) {
        VRQFrame::Ptr frame = provider.nextFrame();
        ASSERT_TRUE(frame) << i;
        // The movie index is read after nextFrame, so it names the movie this frame came from.
        played.emplace_back(provider.currentMovieIndex(), indexOf(*frame));
        EXPECT_EQ(frame->width(), 720u);
        EXPECT_EQ(frame->pixelFormat(), uint32_t(ZUVPixelFormat_2vuy));
        // Time stamps count frames delivered and do not restart with a movie: the eighth frame
        // shows picture 0 again but is stamped 7000.
        EXPECT_EQ(frame->timestamp(), int64_t(i) * 1000);
        EXPECT_EQ(frame->duration(), 1000);
        EXPECT_EQ(frame->hardwareReferenceClockDuration(), 40000000);
        ASSERT_TRUE(frame->audioData());
        // 48000 samples a second / 25 frames = 1920, times 16 channels of 2 bytes.
        ASSERT_EQ(frame->audioData()->size(), 1920u * 16 * 2) << i;
        // The movies' two channels sound; the other fourteen are silent.
        const auto *samples = reinterpret_cast<const int16_t *>(frame->audioData()->data());
        bool sounding = false, silent = true;
        for (size_t k = 0; k < 1920; ++k) {
            // A tone passes through zero, so one sample that is not zero and equal on both
            // channels is enough, whereas silence must hold for every sample of the other
            // channels.
            sounding |= samples[k * 16] != 0 && samples[k * 16] == samples[k * 16 + 1];
            for (size_t c = 2; c < 16; ++c) silent &= samples[k * 16 + c] == 0;
        }
        EXPECT_TRUE(sounding) << i;
        EXPECT_TRUE(silent) << i;
        EXPECT_EQ(frame->flags() & 0x1u, 0u);
    }
    const std::vector<std::pair<int64_t, int>> expected = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0},
                                                           {1, 1}, {1, 2}, {0, 0}, {0, 1}, {0, 2}};
    EXPECT_EQ(played, expected);
}

TEST_F(VirtualDevice, AtTwentyNineNineSevenTheAudioFollowsTheFiveFrameCycle) {
    const std::string ntsc = path("ntsc.mov");
    writeMovie(ntsc, movieFor(720, 486, true, 6));
    ZUVVirtualDeviceFrameProvider provider({ntsc}, mode("525i29.97 8 Bit"), 16);
    // 1001/30000 s is 33366666.67 ns, cut down to whole nanoseconds.
    EXPECT_EQ(provider.interval(), 33366666u);
    std::vector<size_t> sampleFrames;
    for (int i = 0; i < 5; ++i) {
        VRQFrame::Ptr frame = provider.nextFrame();
        ASSERT_TRUE(frame && frame->audioData());
        // 32 bytes make one sample frame: 16 channels of 2 bytes.
        sampleFrames.push_back(frame->audioData()->size() / 32);
    }
    // Five frames last exactly 8008 samples at 48000 Hz, and 3 * 1602 + 2 * 1601 = 8008, so sound
    // and picture do not drift apart over the cycle.
    EXPECT_EQ(sampleFrames, (std::vector<size_t>{1602, 1602, 1602, 1601, 1601}));
}

TEST_F(VirtualDevice, FramesCarryTheMoviesTimeCode) {
    ZUVVirtualDeviceFrameProvider provider({pal() + "/a.mov"}, mode("625i25 8 Bit"), 16);
    for (uint32_t i = 0; i < 4; ++i) {
        VRQFrame::Ptr frame = provider.nextFrame();
        ASSERT_TRUE(frame);
        EXPECT_TRUE(frame->validRP188LTCTimecode());
        // The low 32 bits hold the time as a frame count: ten hours at 25 frames are 900000, and
        // each picture adds one.
        EXPECT_EQ(uint32_t(frame->RP188LTCTimecode() & 0xFFFFFFFFu), 10u * 3600 * 25 + i);
    }
}

// Mixes two kinds of caption sample in one movie and expects one kind out: each frame must carry a
// packet with its own sequence number and a valid checksum, whichever form the sample had.
TEST_F(VirtualDevice, Cea608OfAMovieWithPacketCaptionsArrivesPackedWithRisingSequenceNumbers) {
    // The first caption sample is a packet; the later ones are 608 pairs.
    uint8_t first[263] = {};
    // The size goes in as the room behind the first 8 bytes, 263 - 8 = 255, and afterwards marks
    // the end of the packet that is copied into the atom.
    uint32_t size = sizeof first - 8;
    const uint8_t pair[2] = {0x94, 0x2C};
    ASSERT_EQ(zuvCSClosedCaptions_pack608CaptionsIntoSMPTE334CDP708PacketFormat(pair, 2, first + 8, &size, 7, 1),
              ZUVPLUGIN_NOERR);
    std::vector<std::vector<uint8_t>> samples;
    samples.push_back(inputkittest::atom("ccdp", std::vector<uint8_t>(first + 8, first + 8 + size)));
    for (int i = 1; i < 5; ++i) samples.push_back(inputkittest::atom("cdat", {uint8_t(0x80 | i), uint8_t(0x80 | i)}));
    auto spec = movieFor(720, 576, false, 5);
    spec.captionSamples708 = samples;
    const std::string captioned = path("captions708.mov");
    writeMovie(captioned, spec);

    ZUVVirtualDeviceFrameProvider provider({captioned}, mode("625i25 8 Bit"), 16);
    for (uint16_t i = 0; i < 5; ++i) {
        VRQFrame::Ptr frame = provider.nextFrame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->flags(), uint32_t(kVRQFrameFlagCEA708)) << i;
        const VRQFrame::Data data = frame->closedCaptionData();
        ASSERT_TRUE(data && data->size() > 16) << i;
        // The data begins as an atom: 4 bytes of size, 4 of type, then the packet, which is why
        // the checks below start at byte 8.
        EXPECT_EQ(std::string(data->begin() + 4, data->begin() + 8), "ccdp");
        const uint8_t *packet = data->data() + 8;
        EXPECT_EQ(packet[0], 0x96);
        // The sequence number is stored high byte first and starts at 0 for the first frame.
        EXPECT_EQ(uint16_t(packet[5] << 8 | packet[6]), i) << "sequence";
        uint8_t sum = 0;
        // The last byte of the packet is chosen so that all its bytes add up to 0 modulo 256.
        for (size_t k = 8; k < data->size(); ++k) sum = uint8_t(sum + (*data)[k]);
        EXPECT_EQ(sum, 0) << "checksum " << i;
        uint8_t pairs[4] = {};
        ASSERT_EQ(zuvCSClosedCaptions_extract608CaptionsFromSMPTE334CDP708Packet(data->data(), uint32_t(data->size()),
                                                                                 1, pairs, sizeof pairs),
                  ZUVPLUGIN_NOERR);
        // The later pairs were written without regard to parity: 0x81 has two bits set, an even
        // number. The packet carries them with odd parity, so the expected byte is put through the
        // same correction.
        const uint8_t expected = i == 0 ? 0x94 : zuvCSClosedCaptions_oddParityByte(uint8_t(0x80 | i));
        EXPECT_EQ(pairs[0], expected) << i;
    }
}

// One file is no movie at all and the other has only sound, so both ways of having no picture are
// tried. The provider must give up after going through the list instead of looping for ever.
TEST_F(VirtualDevice, WhenNoMovieGivesAPictureTheProviderAnswersNullAndLogsOnce) {
    const std::string broken = path("broken.mov");
    std::ofstream(broken) << "no movie here";
    auto silentMovie = movieFor(720, 576, false, 2);
    silentMovie.videoCodec.clear(); // sound only
    const std::string sound = path("sound.mov");
    writeMovie(sound, silentMovie);
    ZUVVirtualDeviceFrameProvider provider({broken, sound}, mode("625i25 8 Bit"), 16);
    // The capture starts after the provider is built, so the line it finds was logged by
    // nextFrame.
    LogCapture log;
    EXPECT_FALSE(provider.nextFrame());
    EXPECT_FALSE(provider.nextFrame());
    const std::string text = log.text();
    const std::string line = "none of the 2 movies gives a picture";
    ASSERT_NE(text.find(line), std::string::npos) << text;
    // The first and the last place of the line are the same, so two failing calls logged it once.
    EXPECT_EQ(text.find(line), text.rfind(line));
    ZUVVirtualDeviceFrameProvider empty({}, mode("625i25 8 Bit"), 16);
    EXPECT_FALSE(empty.nextFrame());
}

// Counts what the device delivers and keeps the time stamps of the frames.
class Receiver : public VRQDeviceDelegate {
  public:
    // Runs on the device's thread while the test waits on its own, hence the lock around the
    // counts. A null frame counts as a call too, but leaves no time stamp.
    void device(VRQDevice &, const VRQFrame::Ptr &frame) override {
        std::lock_guard<std::mutex> lock(mutex);
        ++calls;
        if (frame)
            timestamps.push_back(frame->timestamp());
        else
            ++nullFrames;
        arrived.notify_all();
    }
    bool waitForCalls(int count) {
        std::unique_lock<std::mutex> lock(mutex);
        // The condition asks for at least the count, so frames that came before the wait are not
        // missed. The 20 seconds only bound a failing test.
        return arrived.wait_for(lock, std::chrono::seconds(20), [&] { return calls >= count; });
    }
    int callCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

    std::mutex mutex;
    std::condition_variable arrived;
    int calls = 0, nullFrames = 0;
    std::vector<int64_t> timestamps;
};

// The PAL movies in the PAL mode, frames to the receiver.
void playPal(ZUVVirtualDevice &device, Receiver &receiver) {
    device.setDelegate(&receiver);
    // A failed ASSERT here returns from this helper alone; the calling test carries on.
    ASSERT_TRUE(device.setVideoModeWithName("625i25 8 Bit"));
    device.setMovieDirectoryPath(VirtualDevice::palFolder());
}

TEST_F(VirtualDevice, StreamingDeliversOneFramePerIntervalUntilStoppedAndStartsAnew) {
    ZUVVirtualDevice device(1);
    Receiver receiver;
    device.setDelegate(&receiver);
    ASSERT_TRUE(device.setVideoModeWithName("625i25 8 Bit"));
    device.setAudioBitrate(16);
    // Starting fails without a folder and with one that does not exist, and neither failure may
    // prevent the later start.
    EXPECT_FALSE(device.startStreaming()); // no folder
    device.setMovieDirectoryPath(path("missing"));
    EXPECT_FALSE(device.startStreaming());
    device.setMovieDirectoryPath(pal());
    for (int run = 0; run < 2; ++run) {
        {
            // The second run needs fresh counts, and the lock is released before streaming starts,
            // or the first delivery would have to wait for it.
            std::lock_guard<std::mutex> lock(receiver.mutex);
            receiver.calls = 0;
            receiver.timestamps.clear();
        }
        ASSERT_TRUE(device.startStreaming());
        ASSERT_TRUE(receiver.waitForCalls(8));
        EXPECT_TRUE(device.stopStreaming());
        const int atStop = receiver.callCount();
        // 150 ms is more than three frame intervals of 40 ms, long enough for a timer still
        // running to show itself.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_EQ(receiver.callCount(), atStop) << "a frame after the stop";
        // One timer: every frame follows the one before it.
        std::lock_guard<std::mutex> lock(receiver.mutex);
        // Stamps of 0, 1000, 2000 without a gap also show that the second start begins at the
        // first frame again. A second timer would break the row.
        for (size_t i = 0; i < receiver.timestamps.size(); ++i)
            EXPECT_EQ(receiver.timestamps[i], int64_t(i) * 1000) << "run " << run;
    }
}

TEST_F(VirtualDevice, WithoutSignalTheDelegateGetsNullWhileTheMoviesGoOn) {
    ZUVVirtualDevice device(1);
    Receiver receiver;
    playPal(device, receiver);
    device.simulateNoSignal(true);
    ASSERT_TRUE(device.startStreaming());
    ASSERT_TRUE(receiver.waitForCalls(3));
    // The switch takes effect while streaming. One more null may slip in before it, so the checks
    // below use at least and not exactly.
    device.simulateNoSignal(false);
    ASSERT_TRUE(receiver.waitForCalls(5));
    device.stopStreaming();
    std::lock_guard<std::mutex> lock(receiver.mutex);
    EXPECT_GE(receiver.nullFrames, 3);
    ASSERT_FALSE(receiver.timestamps.empty());
    // The frames sent as null were taken from the movies all the same.
    EXPECT_GE(receiver.timestamps.front(), int64_t(receiver.nullFrames) * 1000);
}

TEST_F(VirtualDevice, TheMovieFolderComesFromTheDefaultsWhenTheDeviceIsMade) {
    zuv::UserDefaults::standard().set("VRQVirtualDeviceMovieDirectory", zuv::Value(pal()));
    ZUVVirtualDevice device(1);
    // The key is removed right after the device is made, so the path checked next can only be what
    // the constructor read.
    zuv::UserDefaults::standard().remove("VRQVirtualDeviceMovieDirectory");
    EXPECT_EQ(device.movieDirectoryPath(), pal());
    Receiver receiver;
    device.setDelegate(&receiver);
    device.setVideoModeWithName("625i25 8 Bit");
    ASSERT_TRUE(device.startStreaming());
    EXPECT_TRUE(receiver.waitForCalls(1));
    device.stopStreaming();
}

TEST_F(VirtualDevice, StartAndStopOverAndOverLeaveNoFiringBehind) {
    ZUVVirtualDevice device(1);
    Receiver receiver;
    playPal(device, receiver);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(device.startStreaming());
        // Even rounds stop at once and odd ones after 5 ms, well inside the 40 ms interval, so the
        // stop meets the timer at different moments of its start.
        if (i % 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        device.stopStreaming();
    }
    const int atStop = receiver.callCount();
    // 100 ms covers two intervals, so a timer left by one of the twenty rounds would raise the
    // count.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(receiver.callCount(), atStop);
}

} // namespace
