// The audio device record and the audio objects' properties: the system's
// default devices, a card marked as the system default, an id that names no
// device, the stereo layout and the channel counts.
#include "platform/media/ZUVAudioDevice.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace zuv;

namespace {

// Sets the audio environment to "virtual" for each test and removes the setting afterwards. Cards
// are declared by writing a property list, which the device list then picks up.
class AudioDeviceRecord : public ::testing::Test {
  protected:
    void SetUp() override { setenv(kAudioDevicesEnvironment, "virtual", 1); }
    void TearDown() override { unsetenv(kAudioDevicesEnvironment); }
    // Writes the whole list with one card and one device, so a second call in the same test
    // replaces the earlier declaration and the card's device stays at index 1, behind the null
    // device.
    void declareCardDevice(const std::string &name, bool systemDefault, int inputs = 2) {
        Value::Dictionary device{{"Name", name},
                                 {"OutputChannels", 8},
                                 {"InputChannels", inputs},
                                 {"SampleRate", 44100.0},
                                 {"SystemDefault", systemDefault}};
        Value::Dictionary card{
            {"Name", "AJA"}, {"Manufacturer", "AjaV"}, {"AudioDevices", Value::Array{device}}};
        const std::string folder = folders::mapLibraryPath("~/Library/Application Support/Quorvane");
        folders::makeFolders(folder);
        // A failed ASSERT in a helper leaves only the helper; the test that called it goes on.
        ASSERT_TRUE(writePropertyListFile(folder + "/SimulatedCards.plist",
                                          Value::Dictionary{{"Cards", Value::Array{card}}}));
    }
    // Asks the system object for a default device. The function returns a value, which gtest's
    // ASSERT macros don't allow, so failures are recorded with EXPECT and the id, 0 unless
    // written, is returned all the same.
    static AudioDeviceID systemDevice(uint32_t selector) {
        // The size goes in as the room available and comes back as the bytes written, here the 4
        // of one id.
        uint32_t id = 0, size = sizeof id;
        EXPECT_EQ(audioObjectGetPropertyData(kAudioObjectSystemObject,
                                             {selector, kAudioObjectPropertyScopeGlobal, 0}, &size, &id),
                  kAudioHardwareNoError);
        EXPECT_EQ(size, 4u);
        return id;
    }
    test::TempRoots roots;
};

} // namespace

// Creation succeeds even for an unknown id: the caller gets a record that keeps the id and reports
// an empty name and zeros, not a null result.
TEST_F(AudioDeviceRecord, AnIdThatNamesNoDeviceGivesItsIdAndZeros) {
    const AudioDeviceID unknown = 0x7777;
    ASSERT_FALSE(AudioDevices::device(unknown));
    auto device = ZUVAudioDevice::initWithDeviceID(unknown);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->deviceID(), unknown);
    EXPECT_EQ(device->name(), "");
    EXPECT_EQ(device->safetyOffset(), 0u);
    EXPECT_EQ(device->bufferSizeFrames(), 0u);
    const ZUVAudioStreamDescription zero{};
    // Comparing the raw bytes covers every field of the format, including those no accessor
    // returns.
    EXPECT_EQ(std::memcmp(device->streamDescriptionRef(), &zero, sizeof zero), 0);
    EXPECT_EQ(device->channels(), 0u);
    EXPECT_EQ(device->inputChannels(), 0u);
}

TEST_F(AudioDeviceRecord, EveryRecordHasTheStereoLayoutIn52Bytes) {
    // One id names a device and the other doesn't; the layout must be the same for both, as it
    // doesn't depend on what the device reports.
    for (AudioDeviceID id : {AudioDevices::nullDeviceID(), AudioDeviceID(0x7777)}) {
        auto device = ZUVAudioDevice::initWithDeviceID(id);
        const ZUVAudioStereoChannelLayout *layout = device->channelLayoutRef();
        // Three 32-bit fields take 12 bytes and two channel descriptions of 20 bytes each take 40,
        // which makes 52.
        EXPECT_EQ(device->channelLayoutSize(), 52u);
        EXPECT_EQ(layout->channelLayoutTag, 0x650002u);
        EXPECT_EQ(layout->channelBitmap, 0u);
        ASSERT_EQ(layout->numberChannelDescriptions, 2u);
        EXPECT_EQ(layout->channelDescriptions[0].channelLabel, 1u);
        EXPECT_EQ(layout->channelDescriptions[1].channelLabel, 2u);
        EXPECT_EQ(layout->channelDescriptions[1].coordinates[2], 0.0f);
    }
}

TEST_F(AudioDeviceRecord, ACardDeviceIsReadThroughItsProperties) {
    declareCardDevice("AJA Kona 4 Audio", false, 0);
    auto list = AudioDevices::all();
    ASSERT_EQ(list.size(), 2u);
    auto device = ZUVAudioDevice::initWithDeviceID(list[1].id);
    EXPECT_EQ(device->name(), "AJA Kona 4 Audio");
    EXPECT_EQ(device->channels(), 8u);
    EXPECT_EQ(device->inputChannels(), 0u); // no input streams
    EXPECT_EQ(device->bufferSizeFrames(), kNullAudioDeviceBufferFrames);
    EXPECT_EQ(device->streamDescriptionRef()->sampleRate, 44100.0);
    EXPECT_EQ(device->streamDescriptionRef()->channelsPerFrame, 8u);
    // Eight channels of 4 bytes each, interleaved, give 32 bytes a frame.
    EXPECT_EQ(device->streamDescriptionRef()->bytesPerFrame, 32u);
    EXPECT_FALSE(device->builtInOutput());
    // The new size is kept in this record only. A second record made for the same device still
    // starts from the default size, as the check after next shows.
    device->setBufferSizeFrames(1024);
    EXPECT_EQ(device->bufferSizeFrames(), 1024u);
    EXPECT_EQ(ZUVAudioDevice::initWithDeviceID(list[1].id)->bufferSizeFrames(), kNullAudioDeviceBufferFrames);
    // the stream configuration is a buffer list; no scope but output or input has one
    EXPECT_EQ(device->channelsWithProperty(
                  {kAudioDevicePropertyStreamConfiguration, kAudioObjectPropertyScopeGlobal, 0}),
              0u);
    // A property that isn't a stream configuration counts as no channels, even though the device
    // has it.
    EXPECT_EQ(
        device->channelsWithProperty({kAudioDevicePropertyDeviceName, kAudioDevicePropertyScopeOutput, 0}),
        0u);
}

TEST_F(AudioDeviceRecord, TheNameIsCutToTheRoomGivenAtACharacterBoundary) {
    // The name takes 126 + 2 + 1 = 129 bytes. A 128-byte buffer leaves 127 beside the terminator,
    // which would split the two-byte é after its first byte, so the whole character is dropped.
    declareCardDevice(std::string(126, 'a') + "\xC3\xA9" + "b", false); // é across the 128th byte
    const AudioDeviceID id = AudioDevices::all()[1].id;
    char name[128];
    uint32_t size = sizeof name;
    ASSERT_EQ(audioObjectGetPropertyData(
                  id, {kAudioDevicePropertyDeviceName, kAudioObjectPropertyScopeWildcard, 0}, &size, name),
              kAudioHardwareNoError);
    // The size returned counts the terminator: 126 letters and one zero byte.
    EXPECT_EQ(size, 127u);
    EXPECT_EQ(std::string(name), std::string(126, 'a'));
    uint32_t format = 0;
    // A name may be shortened to fit, but a structure may not: too little room for it is an error.
    size = sizeof format; // too small for a stream format
    EXPECT_EQ(
        audioObjectGetPropertyData(
            id, {kAudioDevicePropertyStreamFormat, kAudioObjectPropertyScopeWildcard, 0}, &size, &format),
        kAudioHardwareBadPropertySizeError);
}

TEST_F(AudioDeviceRecord, TheDefaultsAreTheBuiltInDevicesUnlessACardIsTheSystemDefault) {
    EXPECT_EQ(systemDevice(kAudioHardwarePropertyDefaultOutputDevice), AudioDevices::nullDeviceID());
    EXPECT_EQ(systemDevice(kAudioHardwarePropertyDefaultSystemOutputDevice), AudioDevices::nullDeviceID());
    EXPECT_EQ(systemDevice(kAudioHardwarePropertyDefaultInputDevice), AudioDevices::nullDeviceID());
    // A device's property asked of the system object is refused as unknown, not answered for the
    // default device.
    uint32_t id = 0, size = sizeof id;
    EXPECT_EQ(audioObjectGetPropertyData(kAudioObjectSystemObject,
                                         {kAudioDevicePropertyDeviceName, kAudioObjectPropertyScopeGlobal, 0},
                                         &size, &id),
              kAudioHardwareUnknownPropertyError);

    declareCardDevice("AJA Io 4K", true);
    // The id is looked up after the card is declared, since the device is listed only from then
    // on.
    const AudioDeviceID card = AudioDevices::all()[1].id;
    for (uint32_t selector :
         {kAudioHardwarePropertyDefaultInputDevice, kAudioHardwarePropertyDefaultOutputDevice,
          kAudioHardwarePropertyDefaultSystemOutputDevice})
        EXPECT_EQ(systemDevice(selector), card);
    EXPECT_EQ(ZUVAudioDevice::initWithDeviceID(card)->name(), "AJA Io 4K");

    declareCardDevice("AJA Io 4K", true, 0); // outputs only: the input stays built in
    // Each default is chosen on its own: a card marked as the system default takes over only the
    // directions in which it has channels. Here the input falls back to the null device while the
    // output stays with the card.
    EXPECT_EQ(systemDevice(kAudioHardwarePropertyDefaultInputDevice), AudioDevices::nullDeviceID());
    EXPECT_EQ(systemDevice(kAudioHardwarePropertyDefaultOutputDevice), AudioDevices::all()[1].id);
}
