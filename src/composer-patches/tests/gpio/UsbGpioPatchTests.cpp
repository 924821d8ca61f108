// The GPI patch of the bundle on the driver's fake boxes. The fake host takes
// USB's place before anything loads the bundle (and with it the driver), so
// one host serves the whole program; boxes come and go per test.
#include "platform/base/RunLoop.h"
#include "usbgpio/tests/UsbGpioTestLibrary.h"
#include "composer-patches/tests/ZUVPatchRig.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace zuv;
using namespace zuv::test;
using devices::test::FakeUSBBox;
using devices::test::FakeUSBHost;
using usbgpio::test::BoxPacer;
using usbgpio::test::steadyPacket;

std::shared_ptr<FakeUSBHost> g_host;
usbgpio::test::UsbGpioLibrary g_driver;

class FakeUSBEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        g_host = std::make_shared<FakeUSBHost>();
        devices::setUSBHost(g_host);
        // Loads the bundle from the program's folder: the driver starts on the fake host.
        ASSERT_TRUE(QCPatchRegistry::shared().infoForClass("UsbGpioPlugIn"));
        std::string error;
        ASSERT_TRUE(g_driver.load(error)) << error;
    }
};
const auto *const g_environment = ::testing::AddGlobalTestEnvironment(new FakeUSBEnvironment);

// Runs the main loop (where the driver hears of boxes) until the count is reached.
bool waitForBoxes(uint16_t count) {
    for (int i = 0; i < 1000 && g_driver.GetDeviceCount() != count; ++i)
        RunLoop::main()->run(RunLoop::DefaultMode, 0.01, true);
    return g_driver.GetDeviceCount() == count;
}

// A box plugged in for the test (its serial number gives its identifier), its inputs held at a value.
struct PluggedBox {
    std::shared_ptr<FakeUSBBox> box;
    const uint16_t inputs;
    std::unique_ptr<BoxPacer> pacer;
    explicit PluggedBox(uint16_t inputs = 0, bool sixteenBit = false)
        : box(FakeUSBBox::create(
              sixteenBit ? devices::test::FakeBoxSetup::sixteenBit(usbgpio::test::serial("0000A1B2"))
                         : devices::test::FakeBoxSetup::eightBit(usbgpio::test::serial("0000A1B3")))),
          inputs(inputs) {
        g_host->attach(box);
        EXPECT_TRUE(waitForBoxes(1));
        pacer = std::make_unique<BoxPacer>(g_host, box, 1000, 8, [this, sixteenBit](uint16_t) {
            return steadyPacket({this->inputs}, sixteenBit);
        });
    }
    ~PluggedBox() {
        pacer.reset();
        g_host->detach(box);
        EXPECT_TRUE(waitForBoxes(0));
    }
};

struct Status {
    Value value, code, message;
    bool operator==(const Status &) const = default;
};

Status status(PatchRig &rig, double time) {
    return {rig.at(time, "outputCurrentValue"), rig.at(time, "outputStatusCode"),
            rig.at(time, "outputStatusMessage")};
}

void PrintTo(const Status &s, std::ostream *os) {
    *os << s.value.toInteger() << " " << s.code.toInteger() << " " << s.message.toString();
}

const Status ok(int64_t value) {
    return {Value(value), Value(int64_t(0)), Value("Device Status OK.")};
}

TEST(UsbGpioPatch, SwitchesSingleOutputsOfTheBoxAndKeepsTheOthers) {
    PluggedBox plugged;
    PatchRig rig("UsbGpioPlugIn", {},
                 D{{"inputOutput1OnOff", Value(true)}, {"inputOutput4OnOff", Value(true)}});
    EXPECT_EQ(status(rig, 0), ok(9));
    EXPECT_EQ(plugged.box->outputs(), 9);
    rig.set("inputOutput8OnOff", Value(true));
    EXPECT_EQ(status(rig, 1), ok(0x89));
    EXPECT_EQ(plugged.box->outputs(), 0x89);
    rig.set("inputOutput8OnOff", Value(false));
    EXPECT_EQ(status(rig, 2), ok(9));
    EXPECT_EQ(plugged.box->outputs(), 9);
}

TEST(UsbGpioPatch, TheBoxsInputsSeedTheWordAtEnable) {
    // A 16-bit box: the first execution writes the eight low bits, the high
    // ones are the inputs read at enable.
    PluggedBox plugged(0x0340, true);
    PatchRig rig("UsbGpioPlugIn", {}, D{{"inputOutput1OnOff", Value(true)}});
    EXPECT_EQ(status(rig, 0), ok(0x0301));
    EXPECT_EQ(plugged.box->outputs(), 0x0301);
}

TEST(UsbGpioPatch, WithoutABoxEveryChangeReportsTheDriverStatus) {
    ASSERT_TRUE(waitForBoxes(0));
    const std::string text = "Couldn't find the USB GPIO driver. Probably it is not loaded.";
    PatchRig rig("UsbGpioPlugIn", {}, D{{"inputOutput3OnOff", Value(true)}});
    EXPECT_EQ(status(rig, 0), (Status{Value(int64_t(4)), Value(int64_t(13003)), Value(text)}));
    rig.set("inputOutput2OnOff", Value(true));
    EXPECT_EQ(status(rig, 1), (Status{Value(int64_t(6)), Value(int64_t(13003)), Value(text)}));
}

} // namespace
