// The jog/shuttle controller through the simulated HID backend: reports
// written as the controller sends them arrive on the device's report thread.
#include "preview/devices/tests/DevicesTestSupport.h"
#include "preview/devices/PlayoutShuttlePro2Device.h"
#include "platform/devices/ZUVHIDDevice.h"

#include <gtest/gtest.h>

#include <thread>

using namespace devicestest;
using namespace zuv::hid;

namespace {

// A report: shuttle position, jog counter, button bits.
std::vector<uint8_t> report(int8_t shuttle, uint8_t jog, uint32_t buttons = 0) {
    return {uint8_t(shuttle), jog, uint8_t(buttons >> 16), uint8_t(buttons >> 8), uint8_t(buttons)};
}

class ShuttleTest : public ::testing::Test {
  protected:
    ShuttleTest() {
        HIDSetBackend(backend);
        controller = backend->addDevice(0x0B33, 0x0030);
    }
    ~ShuttleTest() override { HIDSetBackend(nullptr); }

    std::unique_ptr<PlayoutShuttlePro2Device> start() {
        auto device = std::make_unique<PlayoutShuttlePro2Device>();
        device->setDelegate(&keys);
        return device;
    }
    void send(std::vector<uint8_t> bytes) {
        controller->writeReport(std::move(bytes));
        ASSERT_TRUE(controller->waitUntilHandled());
    }

    std::shared_ptr<HIDSimulatedBackend> backend = std::make_shared<HIDSimulatedBackend>();
    std::shared_ptr<HIDSimulatedBackend::Device> controller;
    RecordingKeys keys;
};

TEST_F(ShuttleTest, TheFirstReportIsOnlyTheStartingPoint) {
    auto device = start();
    ASSERT_TRUE(device->hasDevice());
    send(report(5, 100)); // the ring is turned already: no speed yet
    EXPECT_TRUE(keys.taken().empty());
    send(report(5, 120));
    EXPECT_EQ(keys.taken(), (std::vector<std::string>{"jog 20"}));
}

TEST_F(ShuttleTest, TheJogCounterWrapsBetween255And0) {
    struct Case {
        uint8_t from, to;
        int32_t step;
    };
    for (const Case &c : {Case{250, 3, 9}, Case{4, 251, -9}, Case{100, 120, 20}, Case{120, 100, -20}}) {
        auto device = start();
        send(report(0, c.from));
        send(report(0, c.to));
        EXPECT_EQ(keys.taken(), (std::vector<std::string>{"jog " + std::to_string(c.step)}))
            << int(c.from) << " -> " << int(c.to);
    }
}

TEST_F(ShuttleTest, TheShuttleRingGivesSpeedsAndItsRest) {
    auto device = start();
    send(report(0, 7));
    send(report(3, 7));
    send(report(3, 7)); // no change
    send(report(0, 7));
    send(report(-7, 7));
    EXPECT_EQ(keys.taken(), (std::vector<std::string>{"shuttle 3", "shuttle 0", "shuttle -7"}));
}

TEST_F(ShuttleTest, ButtonsAreManagerKeysThroughTheMap) {
    auto device = start();
    send(report(0, 0));
    send(report(0, 0, 0x20)); // button 9: Load
    send(report(0, 0, 0));
    send(report(0, 0, 0x1000 | 0x100)); // buttons 4 and 0 in one report: ascending order
    send(report(0, 0, 0x10000));        // bits 16 to 23 are no buttons
    EXPECT_EQ(keys.taken(), (std::vector<std::string>{"down 0", "up 0", "down 9", "down 2", "up 9", "up 2"}));
    EXPECT_EQ(device->keyState(), 0x10000u);
}

TEST_F(ShuttleTest, ReportsOfAnotherSizeChangeNothing) {
    auto device = start();
    send(report(0, 10));
    send({0, 20, 0, 0});          // 4 bytes
    send({0, 30, 0, 0, 0x20, 0}); // 6 bytes
    EXPECT_TRUE(keys.taken().empty());
    send(report(0, 11));
    EXPECT_EQ(keys.taken(), (std::vector<std::string>{"jog 1"}));
}

TEST_F(ShuttleTest, OnlyTheControllerIsOpened) {
    HIDSetBackend(std::make_shared<HIDSimulatedBackend>());
    std::static_pointer_cast<HIDSimulatedBackend>(HIDCurrentBackend())->addDevice(0x0B33, 0x0031);
    EXPECT_FALSE(start()->hasDevice());
}

// Without a controller (and with no hidraw node here) the hidapi path finds none.
TEST(ShuttleHIDAPI, WithoutAControllerTheDeviceStaysIdle) {
    HIDSetBackend(nullptr);
    for (const HIDDeviceInfo &info : HIDAPIBackend()->devices())
        if (info.vendorID == 0x0B33 && info.productID == 0x0030) GTEST_SKIP() << "a controller is attached";
    PlayoutShuttlePro2Device device;
    EXPECT_FALSE(device.hasDevice());
}

// Reports keep coming while the device is released: none reaches a freed device.
TEST_F(ShuttleTest, ReleaseWhileReportsArrive) {
    for (int round = 0; round < 30; ++round) {
        auto device = start();
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            for (uint8_t i = 0; !stop; ++i) controller->writeReport(report(int8_t(i % 5), i, i & 1 ? 0x20 : 0));
        });
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        device.reset();
        stop = true;
        writer.join();
        EXPECT_FALSE(controller->isOpen());
    }
    keys.taken();
}

} // namespace
