#include "inputkit/tests/InputKitTestSupport.h"
#include "inputkit/VRQDeviceDiscovery.h"
#include "inputkit/ZUVInputKit.h"
#include "platform/base/ZUVPropertyList.h"
#include "platform/base/ZUVUserDefaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

using inputkittest::FakeDevice;
using inputkittest::LogCapture;

constexpr VRQDeviceType kAllTypes[] = {VRQDeviceTypeAJA, VRQDeviceTypeBlackmagic, VRQDeviceTypeDeltacast,
                                       VRQDeviceTypeVirtual};

// Every test starts without registered families and without the simulated
// device's defaults; the families registered before come back after it.
class Discovery : public testing::Test {
  protected:
    void SetUp() override {
        for (VRQDeviceType type : kAllTypes) before_.push_back(VRQDeviceDiscovery::registerFamily(type, {}));
        clearDefaults();
    }
    void TearDown() override {
        for (VRQDeviceType type : kAllTypes) VRQDeviceDiscovery::registerFamily(type, before_[size_t(type)]);
        clearDefaults();
    }

    static void clearDefaults() {
        zuv::UserDefaults::standard().remove("VRQVirtualDevicesActive");
        zuv::UserDefaults::standard().remove("VRQVirtualDeviceCount");
    }

    // A family whose devices offer channels named "<prefix> <i>"; the
    // channel counts it was asked for are kept in requestedCounts.
    void registerFamily(VRQDeviceType type, const std::string &prefix, int channels, bool acceptsChannels = true) {
        VRQDeviceDiscovery::registerFamily(
            type, {[=, this](uint64_t numberOfChannels) -> VRQDevice::Ptr {
                       requestedCounts.push_back(numberOfChannels);
                       std::vector<VRQChannel::Ptr> list;
                       for (int i = 0; i < channels; ++i)
                           list.push_back(VRQChannel::create(prefix + " " + std::to_string(i),
                                                             prefix + "-serial", i, type));
                       return std::make_shared<FakeDevice>(type, list, acceptsChannels);
                   },
                   nullptr});
    }

    std::vector<uint64_t> requestedCounts;

  private:
    std::vector<VRQDeviceDiscovery::Family> before_;
};

std::vector<std::string> namesOf(const std::vector<VRQChannel::Ptr> &channels) {
    std::vector<std::string> names;
    for (const VRQChannel::Ptr &channel : channels) names.push_back(channel->name());
    return names;
}

TEST_F(Discovery, WithoutCardsAndWithoutTheSimulatedDeviceTheListIsEmpty) {
    LogCapture log;
    EXPECT_TRUE(VRQDeviceDiscovery::availableChannels().empty());
    registerFamily(VRQDeviceTypeVirtual, "Virtual Device", 1);
    EXPECT_TRUE(VRQDeviceDiscovery::availableChannels().empty()); // the key is absent
    EXPECT_TRUE(requestedCounts.empty());
    EXPECT_EQ(log.text().find("VideoInputDeviceCapabilities"), std::string::npos);
}

TEST_F(Discovery, ListsTheFamiliesInOrderAndLogsTheLastDevicesCapabilities) {
    registerFamily(VRQDeviceTypeVirtual, "Virtual", 1);
    registerFamily(VRQDeviceTypeDeltacast, "Deltacast", 1);
    registerFamily(VRQDeviceTypeAJA, "AJA", 2);
    registerFamily(VRQDeviceTypeBlackmagic, "Blackmagic", 0);
    {
        LogCapture log;
        EXPECT_EQ(namesOf(VRQDeviceDiscovery::availableChannels()),
                  (std::vector<std::string>{"AJA 0", "AJA 1", "Deltacast 0"}));
        EXPECT_TRUE(log.contains("<VideoInputDeviceType>2</VideoInputDeviceType>")) << log.text();
    }
    // Any value of VRQVirtualDevicesActive, even NO, enables the simulated channels.
    zuv::UserDefaults::standard().set("VRQVirtualDevicesActive", false);
    zuv::UserDefaults::standard().set("VRQVirtualDeviceCount", 3);
    requestedCounts.clear();
    LogCapture log;
    EXPECT_EQ(namesOf(VRQDeviceDiscovery::availableChannels()),
              (std::vector<std::string>{"AJA 0", "AJA 1", "Deltacast 0", "Virtual 0"}));
    EXPECT_EQ(requestedCounts, (std::vector<uint64_t>{0, 0, 0, 3}));
    EXPECT_TRUE(log.contains("<VideoInputDeviceType>3</VideoInputDeviceType>")) << log.text();
    EXPECT_FALSE(log.contains("<VideoInputDeviceType>2</VideoInputDeviceType>"));
}

TEST_F(Discovery, TheSimulatedDeviceGetsTheCountOfTheDefaultsOrZero) {
    registerFamily(VRQDeviceTypeVirtual, "Virtual", 1);
    zuv::UserDefaults::standard().set("VRQVirtualDevicesActive", "anything");
    EXPECT_EQ(VRQDeviceDiscovery::availableChannels().size(), 1u);
    zuv::UserDefaults::standard().set("VRQVirtualDeviceCount", -4);
    VRQDeviceDiscovery::availableChannels();
    EXPECT_EQ(requestedCounts, (std::vector<uint64_t>{0, 0}));
}

TEST_F(Discovery, DeviceForChannelBindsANewDeviceOfTheChannelsType) {
    registerFamily(VRQDeviceTypeBlackmagic, "Blackmagic", 1);
    registerFamily(VRQDeviceTypeDeltacast, "Deltacast", 1, false);
    auto channel = VRQChannel::create("Blackmagic 0", "Blackmagic-serial", 0, VRQDeviceTypeBlackmagic);
    VRQDevice::Ptr device = VRQDeviceDiscovery::deviceForChannel(channel);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->type(), VRQDeviceTypeBlackmagic);
    EXPECT_EQ(std::static_pointer_cast<FakeDevice>(device)->bound, channel);
    EXPECT_NE(VRQDeviceDiscovery::deviceForChannel(channel), device); // a new device each time

    struct Case {
        const char *what;
        VRQChannel::Ptr channel;
    } refused[] = {
        {"the device refuses it", VRQChannel::create("Deltacast 0", std::nullopt, 0, VRQDeviceTypeDeltacast)},
        {"type 7", VRQChannel::create("Seven", "7", 0, 7)},
        {"negative type", VRQChannel::create("Minus", "-1", 0, -1)},
        {"no class registered", VRQChannel::create("AJA 0", "AJA-serial", 0, VRQDeviceTypeAJA)},
        {"no channel", nullptr},
    };
    for (const Case &c : refused) EXPECT_FALSE(VRQDeviceDiscovery::deviceForChannel(c.channel)) << c.what;
}

TEST_F(Discovery, CleanUpReleasesTheAJACardsOnly) {
    std::vector<int> released;
    for (VRQDeviceType type : kAllTypes)
        VRQDeviceDiscovery::registerFamily(type, {nullptr, [&released, type] { released.push_back(type); }});
    VRQDeviceDiscovery::cleanUpDevices();
    EXPECT_EQ(released, (std::vector<int>{VRQDeviceTypeAJA}));
    EXPECT_TRUE(VRQDeviceDiscovery::registerFamily(VRQDeviceTypeAJA, {}).releaseCardsIntoStandardMode);
    VRQDeviceDiscovery::cleanUpDevices(); // without the class: nothing to do
    EXPECT_EQ(released.size(), 1u);
}

TEST_F(Discovery, CapabilitiesNameTheEntriesOfTheirTwoLists) {
    FakeDevice device(VRQDeviceTypeAJA, {VRQChannel::create("a", "s", 0, 0), VRQChannel::create("b", "s", 1, 0)});
    EXPECT_EQ(VRQDeviceDiscovery::deviceCapabilitiesForDevice(device)->XMLString(),
              "<VideoInputDeviceCapabilities>"
              "<VideoInputDeviceAvailableChannelCount>2</VideoInputDeviceAvailableChannelCount>"
              "<VideoInputDeviceSupportedAudioBitrates>"
              "<VideoInputDeviceSupportedBitrate>16</VideoInputDeviceSupportedBitrate>"
              "<VideoInputDeviceSupportedBitrate>24</VideoInputDeviceSupportedBitrate>"
              "</VideoInputDeviceSupportedAudioBitrates>"
              "<VideoInputDeviceSupportedVideoFormats>"
              "<VideoInputDeviceInputVideoFormat>1080i25 8 Bit</VideoInputDeviceInputVideoFormat>"
              "<VideoInputDeviceInputVideoFormat>1080p60 8 A Bit</VideoInputDeviceInputVideoFormat>"
              "</VideoInputDeviceSupportedVideoFormats>"
              "<VideoInputDeviceType>0</VideoInputDeviceType>"
              "</VideoInputDeviceCapabilities>");
}

TEST_F(Discovery, TheHostsSuiteIsAddedOnlyForANonEmptyIdentifier) {
    zuv::test::TempRoots roots;
    const std::string folder = zuv::UserDefaults::preferencesFolder();
    std::filesystem::create_directories(folder);
    // What an empty identifier would name, and the host's own suite.
    ASSERT_TRUE(zuv::writePropertyListFile(folder + "/.plist", zuv::Value::Dictionary{{"VRQVirtualDevicesActive", 1}}));
    ASSERT_TRUE(zuv::writePropertyListFile(folder + "/com.quorvane.cendro.plist",
                                           zuv::Value::Dictionary{{"VRQVirtualDevicesActive", true},
                                                                  {"VRQVirtualDeviceCount", 2}}));
    registerFamily(VRQDeviceTypeVirtual, "Virtual", 2);
    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    const std::vector<std::string> suitesBefore = defaults.suiteNames();

    ZUVInputKit::initializeInputKitWithBundleIdentifier("");
    EXPECT_EQ(defaults.suiteNames(), suitesBefore);
    EXPECT_FALSE(defaults.object("VRQVirtualDevicesActive"));
    EXPECT_TRUE(VRQDeviceDiscovery::availableChannels().empty());

    ZUVInputKit::initializeInputKitWithBundleIdentifier("com.quorvane.cendro");
    EXPECT_EQ(VRQDeviceDiscovery::availableChannels().size(), 2u);
    EXPECT_EQ(requestedCounts, (std::vector<uint64_t>{2}));
    defaults.removeSuiteNamed("com.quorvane.cendro");
}

TEST(InputKit, VersionConstants) {
    EXPECT_STREQ(reinterpret_cast<const char *>(ZUVInputKitVersionString),
                 "@(#)PROGRAM:ZUVInputKit  PROJECT:ZUVInputKit-1\n");
    EXPECT_EQ(ZUVInputKitVersionNumber, 1.0);
}

// Counts the frames it receives.
struct CountingDelegate : VRQDeviceDelegate {
    void device(VRQDevice &, const VRQFrame::Ptr &frame) override { (frame ? frames : nils)++; }
    std::atomic<int> frames{0}, nils{0};
};

// The capture thread reads the delegate while the host changes it.
TEST(VRQDevice, TheDelegateMayChangeWhileTheCaptureThreadSendsFrames) {
    FakeDevice device(VRQDeviceTypeVirtual, {});
    CountingDelegate first, second;
    EXPECT_EQ(device.delegate(), nullptr);
    device.deliver(VRQFrame::create()); // no delegate: nothing happens
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread capture([&] {
        const VRQFrame::Ptr frame = VRQFrame::create();
        for (int i = 0; !stop; ++i, ++sent) device.deliver(i % 2 ? frame : nullptr);
        for (int i = 0; i < 10; ++i, ++sent) device.deliver(frame); // after the last change
    });
    for (int i = 0; i < 2000; ++i) {
        device.setDelegate(i % 3 == 0 ? nullptr : i % 3 == 1 ? &first : &second);
        if (i % 100 == 0) std::this_thread::yield();
    }
    device.setDelegate(&second);
    stop = true;
    capture.join();
    const int received = first.frames + first.nils + second.frames + second.nils;
    EXPECT_GE(second.frames, 10);
    EXPECT_LE(received, sent.load());
}

TEST(VRQDevice, CommonStateAndDefaults) {
    FakeDevice device(VRQDeviceTypeAJA, {});
    EXPECT_EQ(device.videoInput(), "");
    device.setVideoInput("HDMI");
    device.setAudioInput("AES");
    EXPECT_EQ(device.videoInput(), "HDMI");
    EXPECT_EQ(device.audioInput(), "AES");
    EXPECT_EQ(device.vtrMode(), 0u);
    EXPECT_EQ(device.framerate(), 0u); // no mode yet
    ASSERT_TRUE(device.setVideoModeWithName("1080p60 8 A Bit"));
    EXPECT_EQ(device.framerate(), 6000u);
    EXPECT_EQ(device.scanMode(), VRQScanModeProgressive);
    EXPECT_FALSE(device.audioProperties());
    device.setAudioBitrate(24);
    ASSERT_TRUE(device.audioProperties());
    EXPECT_EQ(device.audioProperties()->audioStreamBasicDescription().bytesPerFrame, 64u);
}

} // namespace
