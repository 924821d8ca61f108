// The clock of an audio device: its sample time in real time.
#include "platform/media/ZUVAudioDevices.h"
#include "platform/media/ZUVMediaClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <time.h>

// Reads the device clock between two readings of CLOCK_MONOTONIC; the device's time, turned into
// seconds, must fall between them.
TEST(AudioDeviceClock, CountsTheDevicesSamplesInRealTime) {
    setenv(zuv::kAudioDevicesEnvironment, "virtual", 1);
    EXPECT_EQ(ZUVAudioDeviceClockCreate(0x7fffffff), nullptr);
    ZUVClockRef clock = ZUVAudioDeviceClockCreate(zuv::AudioDevices::nullDeviceID());
    ASSERT_NE(clock, nullptr);
    EXPECT_TRUE(ZUVClockRunsInRealTime(clock));
    timespec before{}, after{};
    clock_gettime(CLOCK_MONOTONIC, &before);
    const ZUVMediaTime now = ZUVClockGetTime(clock);
    clock_gettime(CLOCK_MONOTONIC, &after);
    EXPECT_EQ(now.timescale, 48000);
    const double seconds = double(now.value) / 48000;
    // The clock counts whole samples, so its value may lie up to one sample (1/48000 s) before the
    // true time. Rounding down can't push it past the later reading, so the upper bound needs no
    // slack.
    EXPECT_GE(seconds, double(before.tv_sec) + before.tv_nsec / 1e9 - 1.0 / 48000);
    EXPECT_LE(seconds, double(after.tv_sec) + after.tv_nsec / 1e9);
    ZUVClockRelease(clock);
    unsetenv(zuv::kAudioDevicesEnvironment);
}
