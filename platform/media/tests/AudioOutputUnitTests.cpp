// Audio output units: the null device asks for one buffer per buffer
// duration in the client format, stamped with consecutive sample times; the
// playback thread's priority is raised when the unit is asked to.
#include "platform/media/ZUVAudioDevices.h"
#include "platform/media/ZUVAudioOutputUnit.h"
#include "platform/testsupport/ZUVTestSupport.h"
#include "platform/base/ZUVThreadPriority.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace zuv;

namespace {

class AudioOutputUnitTest : public ::testing::Test {
  protected:
    void SetUp() override { setenv(kAudioDevicesEnvironment, "virtual", 1); }
    void TearDown() override { unsetenv(kAudioDevicesEnvironment); }
    test::TempRoots roots;
};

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

TEST_F(AudioOutputUnitTest, TheNullDeviceAsksForBuffersInRealTimeInTheClientFormat) {
    std::string error;
    EXPECT_FALSE(AudioOutputUnit::open(0x7fffffff, &error));
    EXPECT_FALSE(error.empty());
    auto unit = AudioOutputUnit::open(AudioDevices::nullDeviceID(), &error);
    ASSERT_TRUE(unit) << error;
    EXPECT_EQ(unit->deviceFormat().channelsPerFrame, 2u);
    ZUVAudioStreamDescription interleaved = int16Format(1);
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
        sizes.push_back(data->numberBuffers == 1 ? data->buffers[0].dataByteSize / frames : 0);
    });
    const uint64_t started = audioHostTime();
    ASSERT_TRUE(unit->start(&error)) << error;
    ASSERT_TRUE(test::waitUntil([&] {
        std::lock_guard lock(mutex);
        return stamps.size() >= 4;
    }));
    AudioTimeStamp now;
    double rate = 0;
    ASSERT_TRUE(unit->currentTime(&now, &rate));
    EXPECT_EQ(rate, 1.0);
    unit->stop();
    EXPECT_FALSE(unit->isRunning());
    std::lock_guard lock(mutex);
    for (size_t i = 0; i < stamps.size(); ++i) {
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
            if (!seen) seen = tp::currentThread();
        });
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
