// Audio input through a test device: delivery, time stamps, stop, listeners.
#include "platform/media/ZUVAudioInput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace zuv;

namespace {
// Gives each sample a value that tells its channel and frame: channel 1, frame 5 is 100005.
// Swapped channels, lost frames or a changed order therefore show up in a comparison. The values
// stay distinct below 100000 frames and are small enough for a float to hold exactly.
std::vector<std::vector<float>> ramp(uint32_t channels, uint32_t frames) {
    std::vector<std::vector<float>> out(channels, std::vector<float>(frames));
    for (uint32_t c = 0; c < channels; ++c)
        for (uint32_t i = 0; i < frames; ++i) out[c][i] = float(c * 100000 + i);
    return out;
}
} // namespace

// Plays 250 frames through a device with buffers of 100, so the callback must run three times,
// with 100, 100 and 50 frames.
TEST(AudioInput, TestDeviceIsListedAndDeliversEveryChannelInOrder) {
    auto device = AudioTestDevice::create("Test In", 2, 48000, 100);
    auto listed = AudioInput::devices();
    auto found = std::find_if(listed.begin(), listed.end(), [&](auto &d) { return d.id == device->id(); });
    ASSERT_NE(found, listed.end());
    EXPECT_EQ(found->name, "Test In");
    EXPECT_EQ(found->inputChannels, 2u);

    std::string error;
    auto unit = AudioInputUnit::open(device->id(), &error);
    ASSERT_TRUE(unit) << error;
    EXPECT_EQ(unit->deviceFormat().sampleRate, 48000.0);
    EXPECT_EQ(unit->deviceFormat().channelsPerFrame, 2u);
    EXPECT_EQ(unit->bufferFrameSize(), 100u);

    std::vector<std::vector<float>> received(2);
    std::vector<AudioTimeStamp> stamps;
    unit->setInputCallback([&](const AudioTimeStamp &stamp, const float *const *channels, uint32_t count,
                               uint32_t frames) {
        // Nothing locks these vectors, so the test reads them only after the unit has been
        // stopped.
        stamps.push_back(stamp);
        for (uint32_t c = 0; c < count; ++c) received[c].insert(received[c].end(), channels[c], channels[c] + frames);
    });
    ASSERT_TRUE(unit->start(&error)) << error;
    device->play(ramp(2, 250), false);
    ASSERT_TRUE(device->waitUntilPlayed(30));
    unit->stop();
    ASSERT_EQ(stamps.size(), 3u);
    EXPECT_EQ(stamps[1].sampleTime, 100.0);
    // host time follows the samples: 100 frames at 48 kHz
    EXPECT_NEAR(double(stamps[2].hostTime - stamps[1].hostTime), 100 / 48000.0 * 1e9, 2);
    auto expected = ramp(2, 250);
    for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(received[c].size(), 250u); // the last buffer holds the 50 frames left
        EXPECT_EQ(received[c], expected[c]);
    }
}

// 1600 frames at 8000 Hz last 0.2 s and make four buffers of 400.
TEST(AudioInput, RealTimePlayTakesTheDurationOfTheSamples) {
    auto device = AudioTestDevice::create("Paced", 1, 8000, 400);
    auto unit = AudioInputUnit::open(device->id());
    ASSERT_TRUE(unit);
    std::atomic<int> calls{0};
    unit->setInputCallback([&](const AudioTimeStamp &, const float *const *, uint32_t, uint32_t) { ++calls; });
    ASSERT_TRUE(unit->start());
    auto begin = std::chrono::steady_clock::now();
    device->play(ramp(1, 1600), true); // 0.2 s
    ASSERT_TRUE(device->waitUntilPlayed(30));
    // Only a lower bound is checked, 10 ms under the nominal time, so a slow machine can't fail
    // the test.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(190));
    EXPECT_EQ(calls.load(), 4);
}

// Follows one unit through running and stopped, with one buffer of 64 frames played in each state;
// only the first may be counted.
TEST(AudioInput, StoppedUnitGetsNothingAndUnknownDevicesDoNotOpen) {
    auto device = AudioTestDevice::create("Stop", 1, 48000, 64);
    auto unit = AudioInputUnit::open(device->id());
    std::atomic<int> calls{0};
    unit->setInputCallback([&](const AudioTimeStamp &, const float *const *, uint32_t, uint32_t) { ++calls; });
    ASSERT_TRUE(unit->start());
    EXPECT_TRUE(device->waitForRunningUnits(1, 30));
    device->play(ramp(1, 64), false);
    ASSERT_TRUE(device->waitUntilPlayed(30));
    unit->stop();
    // With a timeout of zero there is no waiting: the unit must already be gone from the device
    // when stop returns.
    EXPECT_TRUE(device->waitForRunningUnits(0, 0));
    EXPECT_EQ(calls.load(), 1);
    device->play(ramp(1, 64), false);
    EXPECT_FALSE(device->waitUntilPlayed(0.2)); // held until a unit runs
    EXPECT_EQ(calls.load(), 1);

    std::string error;
    EXPECT_FALSE(AudioInputUnit::open(0x7FFFFFFF, &error));
    EXPECT_FALSE(error.empty());
}

// A delivery the device had begun when the unit stopped must not reach the
// stopped unit's callback: its owner frees what the callback uses once stop returns.
TEST(AudioInput, NoCallbackRunsOnceItsUnitHasStopped) {
    auto device = AudioTestDevice::create("Busy", 1, 48000, 16);
    int late = 0;
    // The overlap of stop and delivery is a matter of timing and a single round may miss it, so it
    // is tried 2000 times.
    for (int round = 0; round < 2000; ++round) {
        auto unit = AudioInputUnit::open(device->id());
        ASSERT_TRUE(unit);
        // The callback holds its own share of the flag and the late counter, so these two outlive
        // the round if a delivery does come late.
        auto stopped = std::make_shared<std::atomic<bool>>(false);
        auto lateCalls = std::make_shared<std::atomic<int>>(0);
        std::atomic<int> calls{0};
        unit->setInputCallback([stopped, lateCalls, &calls](const AudioTimeStamp &, const float *const *, uint32_t,
                                                            uint32_t) {
            if (stopped->load()) ++*lateCalls;
            ++calls;
        });
        // The samples are queued before the unit starts and are held until then. They make 64
        // buffers, and stop is called after about two, so it lands in the middle of the
        // deliveries.
        device->play(ramp(1, 16 * 64), false); // buffers as fast as the device can deliver them
        ASSERT_TRUE(unit->start());
        while (calls.load() < 2) std::this_thread::yield();
        unit->stop();
        // Set only after stop has returned, so a callback that finds it true has by definition run
        // too late.
        stopped->store(true);
        std::this_thread::sleep_for(std::chrono::microseconds(200)); // time for a late delivery
        late += lateCalls->load();
    }
    EXPECT_EQ(late, 0);
}

TEST(AudioInput, ListenersHearRateAndConfigurationChangesOnAnotherThread) {
    auto device = AudioTestDevice::create("Listen", 2, 48000);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<AudioDeviceProperty> heard;
    std::thread::id listenerThread;
    // The listener refers to this test's local variables, so it must be removed before they go out
    // of scope.
    uint64_t token = AudioInput::addPropertyListener(device->id(), [&](AudioDeviceID id, AudioDeviceProperty p) {
        EXPECT_EQ(id, device->id());
        std::lock_guard lock(mutex);
        heard.push_back(p);
        listenerThread = std::this_thread::get_id();
        changed.notify_all();
    });
    device->setSampleRate(96000);
    device->setChannelCount(1);
    {
        // The lock is confined to this block: the listener needs the same mutex, and the changes
        // below must not find it held.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return heard.size() == 2; }));
        // The two changes are reported in the order in which they were made.
        EXPECT_EQ(heard[0], AudioDeviceProperty::NominalSampleRate);
        EXPECT_EQ(heard[1], AudioDeviceProperty::StreamConfiguration);
        EXPECT_NE(listenerThread, std::this_thread::get_id());
    }
    EXPECT_EQ(AudioInput::device(device->id())->nominalSampleRate, 96000.0);
    EXPECT_EQ(AudioInput::device(device->id())->inputChannels, 1u);
    AudioInput::removePropertyListener(token);
    // This change comes after the removal and must add nothing to what was heard.
    device->setSampleRate(44100);
    AudioInput::removePropertyListener(0); // waits for the notification thread
    std::lock_guard lock(mutex);
    EXPECT_EQ(heard.size(), 2u);
}
