// Audio output units: the null device asks for one buffer per buffer
// duration in the client format, stamped with consecutive sample times; the
// playback thread's priority is raised when the unit is asked to; a card's
// device records what it plays.
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/media/ZUVAudioDevices.h"
#include "platform/media/ZUVAudioOutputUnit.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVThreadPriority.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace zuv;

namespace {

// Selects the "virtual" audio devices for each test and removes the setting afterwards.
class AudioOutputUnitTest : public ::testing::Test {
  protected:
    void SetUp() override { setenv(kAudioDevicesEnvironment, "virtual", 1); }
    void TearDown() override { unsetenv(kAudioDevicesEnvironment); }
    test::TempRoots roots;
};

// Describes 16-bit samples with a separate buffer for each channel. Bytes per frame therefore stay
// 2 whatever the channel count, since a frame within one buffer holds a single sample.
ZUVAudioStreamDescription int16Format(uint32_t channels) {
    ZUVAudioStreamDescription d{};
    d.sampleRate = 48000;
    d.formatID = ZUVAudioFormat_LinearPCM;
    d.formatFlags = ZUVAudioFormatFlag_IsSignedInteger | ZUVAudioFormatFlag_IsPacked | ZUVAudioFormatFlag_IsNonInterleaved;
    d.bytesPerFrame = d.bytesPerPacket = 2;
    d.framesPerPacket = 1;
    d.channelsPerFrame = channels;
    d.bitsPerChannel = 16;
    return d;
}

} // namespace

// Follows the unit through its states: no start before a render callback is set, no current time
// before it runs, then evenly stamped requests until it is stopped.
TEST_F(AudioOutputUnitTest, TheNullDeviceAsksForBuffersInRealTimeInTheClientFormat) {
    std::string error;
    EXPECT_FALSE(AudioOutputUnit::open(0x7fffffff, &error));
    EXPECT_FALSE(error.empty());
    auto unit = AudioOutputUnit::open(AudioDevices::nullDeviceID(), &error);
    ASSERT_TRUE(unit) << error;
    EXPECT_EQ(unit->deviceFormat().channelsPerFrame, 2u);
    ZUVAudioStreamDescription interleaved = int16Format(1);
    // With one channel both layouts hold the same bytes, yet the format is refused: the flag
    // itself is required.
    interleaved.formatFlags &= ~ZUVAudioFormatFlag_IsNonInterleaved;
    EXPECT_FALSE(unit->setStreamFormat(interleaved));
    ASSERT_TRUE(unit->setStreamFormat(int16Format(1)));
    EXPECT_FALSE(unit->start(&error)); // no callback yet
    EXPECT_FALSE(unit->currentTime(nullptr, nullptr));

    std::mutex mutex;
    std::vector<AudioTimeStamp> stamps;
    std::vector<uint32_t> sizes;
    unit->setRenderCallback([&](const AudioTimeStamp &stamp, uint32_t frames, ZUVAudioBufferList *data) {
        std::lock_guard lock(mutex);
        stamps.push_back(stamp);
        // Stores the bytes per frame of the only buffer, or 0 if the buffer count is wrong, so
        // that the later comparison with 2 checks both.
        sizes.push_back(data->numberBuffers == 1 ? data->buffers[0].dataByteSize / frames : 0);
    });
    // Taken before the start, so that host times can be measured against a moment no later than
    // the first sample.
    const uint64_t started = audioHostTime();
    ASSERT_TRUE(unit->start(&error)) << error;
    ASSERT_TRUE(test::waitUntil([&] {
        std::lock_guard lock(mutex);
        return stamps.size() >= 4;
    }));
    AudioTimeStamp now;
    double rate = 0;
    // The position is asked for while the unit runs and after at least four callbacks; the last
    // check of this test depends on that order.
    ASSERT_TRUE(unit->currentTime(&now, &rate));
    EXPECT_EQ(rate, 1.0);
    // The unit is stopped before the mutex is taken, because a callback still under way may need
    // it to finish.
    unit->stop();
    EXPECT_FALSE(unit->isRunning());
    std::lock_guard lock(mutex);
    for (size_t i = 0; i < stamps.size(); ++i) {
        // Consecutive multiples of the buffer size, from 0, mean that no request was skipped or
        // repeated.
        EXPECT_EQ(stamps[i].sampleTime, double(i * kNullAudioDeviceBufferFrames));
        EXPECT_EQ(sizes[i], 2u); // one 16-bit buffer
    }
    // the third buffer was asked for once the device had played two
    EXPECT_GE(stamps[3].hostTime - started, uint64_t(3 * kNullAudioDeviceBufferFrames / 48000.0 * 1e9) - 1000000);
    EXPECT_GE(now.sampleTime, stamps[3].sampleTime - 1);
}

// An engine's audio output raises its playback thread as its stage threads
// are raised (whatever this process may have); other units leave it as it is.
TEST_F(AudioOutputUnitTest, ThePlaybackThreadRunsRaisedOnlyWhenAskedTo) {
    namespace tp = threadpriority;
    // The expected results are obtained from this process rather than written down, so the test
    // also holds where raising a thread isn't permitted.
    const tp::Outcome allowed = tp::raisedThread();
    const tp::Outcome plain = tp::currentThread();
    for (const bool raise : {true, false}) {
        SCOPED_TRACE(raise ? "raised" : "not raised");
        auto unit = AudioOutputUnit::open(AudioDevices::nullDeviceID());
        ASSERT_TRUE(unit);
        ASSERT_TRUE(unit->setStreamFormat(int16Format(1)));
        std::mutex mutex;
        std::optional<tp::Outcome> seen;
        unit->setRenderCallback([&](const AudioTimeStamp &, uint32_t, ZUVAudioBufferList *) {
            std::lock_guard lock(mutex);
            // The priority is read inside the callback, since that is where the playback thread
            // itself runs; the first reading is enough.
            if (!seen) seen = tp::currentThread();
        });
        // Chosen before the start, so that the playback thread has it from its first callback.
        unit->setRaisesThreadPriority(raise);
        ASSERT_TRUE(unit->start());
        ASSERT_TRUE(test::waitUntil([&] {
            std::lock_guard lock(mutex);
            return seen.has_value();
        }));
        unit->stop();
        const tp::Outcome &expected = raise ? allowed : plain;
        EXPECT_EQ(seen->kind, expected.kind);
        EXPECT_EQ(seen->value, expected.value);
    }
}

// A card's audio device asks for the buffers its declaration gives and
// records all it plays: sample n of the recording is what the callback
// filled at sample time n, its channels interleaved, from the unit's start.
TEST_F(AudioOutputUnitTest, ACardDeviceRecordsWhatItPlaysInBuffersOfItsSize) {
    test::TempFolder folder;
    const std::string recordingPath = folder.file("card-sound");
    const std::string cards = folders::mapLibraryPath("~/Library/Application Support/Quorvane");
    folders::makeFolders(cards);
    const Value audio = Value::Dictionary{
        {"Name", "AJA Audio"}, {"OutputChannels", 2}, {"BufferFrames", 256}, {"Destination", recordingPath}};
    ASSERT_TRUE(writePropertyListFile(
        cards + "/SimulatedCards.plist",
        Value::Dictionary{{"Cards", Value::Array{Value::Dictionary{
                                        {"Name", "AJA"}, {"AudioDevices", Value::Array{audio}}}}}}));
    std::optional<AudioDeviceID> card;
    // The id comes from the device list, so the device is found by the name given in the
    // declaration.
    for (const AudioDeviceInfo &device : AudioDevices::all())
        if (device.name == "AJA Audio") card = device.id;
    ASSERT_TRUE(card);
    auto unit = AudioOutputUnit::open(*card);
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->bufferFrameSize(), 256u);
    ASSERT_TRUE(unit->setStreamFormat(int16Format(2)));
    std::atomic<int> callbacks{0};
    std::atomic<uint32_t> asked{0};
    unit->setRenderCallback([&](const AudioTimeStamp &stamp, uint32_t frames, ZUVAudioBufferList *data) {
        asked = frames;
        for (uint32_t i = 0; i < frames; ++i) {
            // Each sample follows from its sample time: at stamp 256, i = 3 gives 259 on the first
            // channel and -259 on the second. A gap, a shift or swapped channels would then show
            // in the recording. Past 32767 the value wraps, and the check below wraps in the same
            // way.
            const auto n = int16_t(int64_t(stamp.sampleTime) + i);
            static_cast<int16_t *>(data->buffers[0].data)[i] = n;
            static_cast<int16_t *>(data->buffers[1].data)[i] = int16_t(-n);
        }
        // Counted once the buffers are filled, so the count stands for finished requests.
        ++callbacks;
    });
    const uint64_t started = audioHostTime();
    ASSERT_TRUE(unit->start());
    ASSERT_TRUE(test::waitUntil([&] { return callbacks >= 8; }));
    unit->stop();
    EXPECT_EQ(asked.load(), 256u);

    AudioRecording recording;
    ASSERT_TRUE(readAudioRecording(recordingPath, recording));
    EXPECT_EQ(recording.header.channels, 2u);
    EXPECT_EQ(recording.header.sampleRate, 48000u);
    EXPECT_EQ(recording.header.bitsPerChannel, 16u);
    EXPECT_GE(recording.header.firstSampleHostTime, started);
    // The first sample must be stamped within one second of the start, as host time counts
    // nanoseconds.
    EXPECT_LT(recording.header.firstSampleHostTime - started, 1000000000u);
    // Every buffer the callback filled must be in the recording, including the last before the
    // stop: 8 callbacks make 2048 frames.
    ASSERT_EQ(recording.frames(), size_t(callbacks.load()) * 256);
    for (size_t n = 0; n < recording.frames(); ++n) {
        // Frame n takes places 2n and 2n + 1. Samples are read back as fractions of 32768, so 256
        // becomes 0.0078125, which a float holds exactly; that permits testing for equality.
        ASSERT_EQ(recording.samples[2 * n], float(int16_t(n)) / 32768.0f) << n;
        ASSERT_EQ(recording.samples[2 * n + 1], float(int16_t(-int16_t(n))) / 32768.0f) << n;
    }
    // A path without a recording is reported as a failure, not as an empty recording.
    EXPECT_FALSE(readAudioRecording(folder.file("missing"), recording));
}
