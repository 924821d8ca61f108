// The GPI-in devices over the real plug-ins of the two boxes: the USB box's
// plug-in over a fake USB box, the Ethernet box's plug-in over TCP to a fake
// box on loopback. The plug-ins report from their own threads.
#include "preview/devices/tests/DevicesTestSupport.h"
#include "core/testsupport/FakeTcpPeer.h"
#include "core/plugin/interfaces/GpioNetPlugIn.h"
#include "preview/devices/PlayoutGpiInDevice.h"
#include "core/tests/PlugInTestSupport.h"
#include "core/plugin/interfaces/UsbGpioPlugIn.h"
#include "platform/devices/testsupport/ZUVFakeUSB.h"
#include "core/testsupport/ZUVHostLogCapture.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/base/ZUVValue.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace devicestest;
using namespace zuv::test;
using zuv::Value;
using zuv::devices::test::FakeBoxSetup;
using zuv::devices::test::FakeUSBBox;
using zuv::devices::test::FakeUSBHost;

namespace {

// An 8-bit box's packet: eight samples of the same inputs.
std::vector<uint8_t> steadyPacket(uint8_t inputs) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 8; ++i) bytes.insert(bytes.end(), {inputs, 0x40, 0x50});
    return bytes;
}

// The Ethernet box's report of its 24 inputs (active low).
std::vector<uint8_t> eBoxReport(uint32_t bits) {
    return {0xFF, 0x00, 0x00, 0x04, uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16)};
}

class GpiTest : public ::testing::Test {
  protected:
    GpiTest() { becomeLogHost(); }

    // "gpiInKeymap" with input 3 on "Play Video 1", and the box settings.
    void storeKeymap(Value::Dictionary settings = {}) {
        settings["2"] = Value(int64_t(3));
        defaults.set("gpiInKeymap", Value(std::move(settings)));
    }
    std::vector<std::string> waitForReports(size_t count) {
        std::vector<std::string> all;
        waitUntil([&] {
            for (auto &r : keys.taken()) all.push_back(r);
            return all.size() >= count;
        });
        return all;
    }

    HostLogCapture log;
    TempFolder folder;
    zuv::UserDefaults defaults{"devices", folder.file("devices.plist")};
    EngineFixture engine;
    RecordingKeys keys;
};

// ---- the USB box --------------------------------------------------------------------------------------------

class UsbGpioTest : public GpiTest {
  protected:
    UsbGpioTest() { zuv::devices::setUSBHost(host); }
    ~UsbGpioTest() override {
        device.reset();
        zuv::devices::setUSBHost(nullptr);
    }

    // Attaches a box, loads the bundle and opens the device, which answers the box's first packet.
    void open() {
        box = FakeUSBBox::create(FakeBoxSetup::eightBit(u"GPIO0000A001"));
        host->attach(box);
        ASSERT_EQ(engine.loadBuilt({"UsbGpioPlugIn"}), ZUVPLUGIN_NOERR);
        device = std::make_unique<PlayoutUsbGpioDevice>(&engine.engine);
        device->setDelegate(&keys);
        auto opening = std::async(std::launch::async, [&] {
            device->setMapping(PlayoutGpiInDevice::defaultLiveMapping(), "gpiInKeymap", defaults);
        });
        ASSERT_TRUE(box->waitForPendingReads(20));
        ASSERT_TRUE(box->sendInterruptPacket(steadyPacket(0)));
        opening.get();
        ASSERT_TRUE(box->waitUntilHandled());
    }
    void send(uint8_t inputs) {
        ASSERT_TRUE(box->sendInterruptPacket(steadyPacket(inputs)));
        ASSERT_TRUE(box->waitUntilHandled());
    }

    std::shared_ptr<FakeUSBHost> host = std::make_shared<FakeUSBHost>();
    std::shared_ptr<FakeUSBBox> box;
    std::unique_ptr<PlayoutUsbGpioDevice> device;
};

TEST_F(UsbGpioTest, ClosingTheMappedInputPressesItsKey) {
    storeKeymap({{"device", Value(int64_t(0))}});
    open();
    EXPECT_TRUE(log.contains("UsbGpio Up"));
    send(0x01); // input 0: the default table's, which the stored map replaces
    send(0x09); // input 3 closes
    send(0x08);
    send(0x00); // input 3 opens
    EXPECT_EQ(waitForReports(2), (std::vector<std::string>{"down 2", "up 2"}));
    EXPECT_EQ(device->gpiGateMask(), 0u);
}

TEST_F(UsbGpioTest, WithoutTheBundleTheBoxIsNotOpened) {
    ASSERT_EQ(engine.loadBuilt({"GpioNetPlugIn"}), ZUVPLUGIN_NOERR); // the other box's only
    PlayoutUsbGpioDevice orphan(&engine.engine);
    orphan.setMapping(PlayoutGpiInDevice::defaultLiveMapping(), "gpiInKeymap", defaults);
    EXPECT_EQ(orphan.plugin(), nullptr);
    EXPECT_TRUE(log.contains("UsbGpio Failed"));
    EXPECT_FALSE(log.contains("UsbGpio Up"));
}

// ---- the Ethernet box ---------------------------------------------------------------------------------------

class EBoxTest : public GpiTest {
  protected:
    void open() {
        ASSERT_GT(box.port(), 0);
        storeKeymap({{"device", Value(int64_t(1))},
                     {"deviceIP", Value("127.0.0.1")},
                     {"devicePort", Value(int64_t(box.port()))}});
        if (!engineLoaded) {
            ASSERT_EQ(engine.loadBuilt({"GpioNetPlugIn"}), ZUVPLUGIN_NOERR);
        }
        engineLoaded = true;
        device = std::make_unique<PlayoutEBoxDevice>(&engine.engine);
        device->setDelegate(&keys);
        device->setMapping(PlayoutGpiInDevice::defaultLiveMapping(), "gpiInKeymap", defaults);
        ASSERT_TRUE(box.accept());
        ASSERT_TRUE(box.send(eBoxReport(0xFFFFFF))); // at rest: the plug-in's starting point
    }

    FakeTcpPeer box;
    bool engineLoaded = false;
    std::unique_ptr<PlayoutEBoxDevice> device;
};

TEST_F(EBoxTest, AnActiveLowInputPressesItsKey) {
    open();
    EXPECT_TRUE(log.contains("eBox Up"));
    ASSERT_TRUE(box.send(eBoxReport(0xFFFFF7))); // input 3 goes to 0: closed
    ASSERT_TRUE(box.send(eBoxReport(0xFFFFFF)));
    ASSERT_TRUE(box.send(eBoxReport(0xFFFFFE))); // input 0: unmapped
    EXPECT_EQ(waitForReports(2), (std::vector<std::string>{"down 2", "up 2"}));
    EXPECT_TRUE(waitUntil([&] { return device->gpiGateMask() == 0xFF000001u; }));
}

TEST_F(EBoxTest, TwoInputsInOneReportComeInAscendingOrder) {
    defaults.set("gpiInKeymap", Value());
    open();
    // Inputs 5 and 2 on keys 1 and 0 (the table's lowest key wins for a code).
    PlayoutKeyMap table = PlayoutDevice::unmappedTable();
    table[kManagerKeyLoad] = 5;
    table[kManagerKeyOnAir] = 2;
    device->setMapping(table);
    ASSERT_TRUE(box.send(eBoxReport(0xFFFFFF & ~0x24u)));
    ASSERT_TRUE(box.send(eBoxReport(0xFFFFFF)));
    EXPECT_EQ(waitForReports(4), (std::vector<std::string>{"down 1", "down 0", "up 1", "up 0"}));
}

TEST_F(EBoxTest, WithoutAnAddressTheBoxIsNotOpened) {
    ASSERT_EQ(engine.loadBuilt({"GpioNetPlugIn"}), ZUVPLUGIN_NOERR);
    storeKeymap({{"device", Value(int64_t(1))}});
    PlayoutEBoxDevice orphan(&engine.engine);
    orphan.setMapping(PlayoutGpiInDevice::defaultLiveMapping(), "gpiInKeymap", defaults);
    EXPECT_TRUE(log.contains("eBox Failed"));
}

// Reports keep coming while the device is released: none reaches a freed device.
TEST_F(EBoxTest, ReleaseWhileTheBoxReports) {
    for (int round = 0; round < 20; ++round) {
        open();
        std::atomic<bool> stop{false};
        std::thread sender([&] {
            for (uint32_t i = 0; !stop; ++i) box.send(eBoxReport(i & 1 ? 0xFFFFF7 : 0xFFFFFF));
        });
        waitUntil([&] { return !keys.taken().empty(); });
        device.reset();
        stop = true;
        sender.join();
    }
}

// The plug-ins' callbacks race the device's release: a report finds the open
// device or none.
TEST(GpiSlot, CallbacksDuringReleaseFindTheDeviceOrNone) {
    // A box that takes the slot as an open box does, without a plug-in.
    struct OpenedBox : PlayoutEBoxDevice {
        bool openBox(const std::optional<Value> &) override {
            becomeCurrent();
            return true;
        }
    };
    RecordingKeys keys;
    TempFolder folder;
    zuv::UserDefaults defaults{"devices", folder.file("devices.plist")};
    for (int round = 0; round < 200; ++round) {
        auto device = std::make_unique<OpenedBox>();
        device->setDelegate(&keys);
        device->setMapping(PlayoutGpiInDevice::defaultLiveMapping(), "gpiInKeymap", defaults);
        std::thread callbacks([] {
            for (uint32_t i = 0; i < 50; ++i) {
                GpioNetCallbackRecord record{nullptr, i & 1 ? 0xFFFFFEu : 0xFFFFFFu};
                PlayoutEBoxCallback(&record);
            }
        });
        device.reset();
        callbacks.join();
    }
    GpioNetCallbackRecord record{nullptr, 0xFFFFFE};
    PlayoutEBoxCallback(&record); // nothing open: dropped
    keys.taken();
}

} // namespace
