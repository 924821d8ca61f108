// The audio device list: the null device, the simulated cards' devices, the
// environment setting, and the null device recording silence in real time.
#include "platform/media/ZUVAudioDevices.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

using namespace zuv;

namespace {

// Each test runs with the "virtual" setting, under which the list holds the null device and
// whatever cards are declared. The setting is removed afterwards so that it doesn't reach other
// tests.
class AudioDeviceList : public ::testing::Test {
  protected:
    void SetUp() override { setenv(kAudioDevicesEnvironment, "virtual", 1); }
    void TearDown() override { unsetenv(kAudioDevicesEnvironment); }
    // Declares one card with two audio devices. The second has no name, to show that such an entry
    // is left out without spoiling the one before it.
    void declareCard() {
        Value::Dictionary card{{"Name", "AJA"},
                               {"Manufacturer", "AjaV"},
                               {"AudioDevices", Value::Array{Value::Dictionary{{"Name", "AJA Kona"},
                                                                               {"OutputChannels", 16},
                                                                               {"InputChannels", 8}},
                                                             Value::Dictionary{{"OutputChannels", 2}}}}};
        const std::string folder = folders::mapLibraryPath("~/Library/Application Support/Quorvane");
        folders::makeFolders(folder);
        ASSERT_TRUE(writePropertyListFile(folder + "/SimulatedCards.plist", Value::Dictionary{{"Cards", Value::Array{card}}}));
    }
    test::TempRoots roots;
};

} // namespace

TEST_F(AudioDeviceList, NullDeviceIsTheBuiltInOutputWithoutALSA) {
    auto devices = AudioDevices::all();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].id, AudioDevices::nullDeviceID());
    EXPECT_EQ(devices[0].name, kNullAudioDeviceName);
    EXPECT_EQ(devices[0].uid, kNullAudioDeviceUID);
    EXPECT_EQ(devices[0].outputChannels, 2u);
    EXPECT_EQ(devices[0].inputChannels, 2u);
    EXPECT_EQ(devices[0].nominalSampleRate, 48000.0);
    EXPECT_TRUE(devices[0].builtInOutput);
}

// The null device stays first and the card's device follows it. Ids are taken from this list and
// must resolve to the same device when looked up singly.
TEST_F(AudioDeviceList, CardsAddTheirDevicesAndTheSettingEmptiesTheList) {
    declareCard();
    auto devices = AudioDevices::all();
    ASSERT_EQ(devices.size(), 2u); // the nameless card device is skipped
    EXPECT_EQ(devices[1].name, "AJA Kona");
    EXPECT_EQ(devices[1].outputChannels, 16u);
    EXPECT_EQ(devices[1].inputChannels, 8u);
    EXPECT_FALSE(devices[1].builtInOutput);
    EXPECT_EQ(AudioDevices::device(devices[1].id)->uid, devices[1].uid);
    // both record, so both are audio inputs
    size_t inputs = 0;
    // Only the two known ids are counted, because the input list can hold other devices too, such
    // as test devices.
    for (const auto &d : AudioInput::devices())
        if (d.id == devices[0].id || d.id == devices[1].id) ++inputs;
    EXPECT_EQ(inputs, 2u);

    // The setting is read again at the next call, so changing it within the test takes effect at
    // once. Under "none" even the null device goes, and an id that was good a moment ago no longer
    // resolves.
    setenv(kAudioDevicesEnvironment, "none", 1);
    EXPECT_TRUE(AudioDevices::all().empty());
    EXPECT_FALSE(AudioDevices::device(devices[0].id));
}

TEST_F(AudioDeviceList, NullDeviceRecordsSilenceOnTheMonotonicClock) {
    std::string error;
    auto unit = AudioInputUnit::open(AudioDevices::nullDeviceID(), &error);
    ASSERT_TRUE(unit) << error;
    EXPECT_EQ(unit->deviceFormat().channelsPerFrame, 2u);
    // The callback runs while this thread polls, so the stamps and the flag are touched under the
    // mutex.
    std::mutex mutex;
    std::vector<AudioTimeStamp> stamps;
    bool silent = true;
    unit->setInputCallback([&](const AudioTimeStamp &stamp, const float *const *channels, uint32_t count, uint32_t frames) {
        std::lock_guard lock(mutex);
        stamps.push_back(stamp);
        // The flag can only go from true to false, so one sample other than zero in any buffer is
        // remembered.
        for (uint32_t c = 0; c < count; ++c)
            for (uint32_t i = 0; i < frames; ++i) silent = silent && channels[c][i] == 0.0f;
    });
    ASSERT_TRUE(unit->start(&error)) << error;
    ASSERT_TRUE(test::waitUntil([&] {
        std::lock_guard lock(mutex);
        return stamps.size() >= 3;
    }));
    // Stop comes before the lock is taken: a delivery under way may be waiting for the mutex, and
    // stopping while holding it could leave the two waiting for each other.
    unit->stop();
    std::lock_guard lock(mutex);
    EXPECT_TRUE(silent);
    // Sample time starts at 0 with the first buffer, so the second is stamped with exactly one
    // buffer's frames.
    EXPECT_EQ(stamps[1].sampleTime, double(kNullAudioDeviceBufferFrames));
    // each buffer is stamped one buffer's duration after the one before, and
    // was not delivered before its samples had passed on the clock
    EXPECT_NEAR(double(stamps[2].hostTime - stamps[1].hostTime), kNullAudioDeviceBufferFrames / 48000.0 * 1e9, 2);
    EXPECT_GE(audioHostTime(), stamps[2].hostTime + uint64_t(kNullAudioDeviceBufferFrames / 48000.0 * 1e9));
}
