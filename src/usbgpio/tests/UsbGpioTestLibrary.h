// The driver library as the tests use it: loaded with dlopen after fake
// boxes have taken USB's place (linking it would start it on real USB), its
// C interface bound by name, and unloaded after each test.
#pragma once

#include "usbgpio/UsbGpioToolbox.h"
#include "platform/devices/testsupport/ZUVFakeUSB.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace usbgpio::test {

using zuv::devices::test::FakeBoxSetup;
using zuv::devices::test::FakeUSBBox;
using zuv::devices::test::FakeUSBHost;

#define USBGPIO_FUNCTIONS(X)                                                                                 \
    X(GetDeviceCount)                                                                                        \
    X(GetNextDeviceIdentifier)                                                                               \
    X(Is16BitDevice)                                                                                         \
    X(GetUSBDriverVersion)                                                                                   \
    X(GetDeviceROMVersion)                                                                                   \
    X(GetDeviceSerialnumber)                                                                                 \
    X(Version2String)                                                                                        \
    X(RegisterNotification)                                                                                  \
    X(ReleaseDevice)                                                                                         \
    X(GetInputValue)                                                                                         \
    X(GetEXValue)                                                                                            \
    X(GetEYValue)                                                                                            \
    X(TestInputValueBit)                                                                                     \
    X(GetInputValueBit)                                                                                      \
    X(GetInputValueAs8BitMask)                                                                               \
    X(GetInputValueAs16BitMask)                                                                              \
    X(GetInputValueAsMask)                                                                                   \
    X(CompareInputValue8BitMask)                                                                             \
    X(CompareInputValue16BitMask)                                                                            \
    X(CompareInputValueMask)                                                                                 \
    X(GetOutputValue)                                                                                        \
    X(SetOutputValue)                                                                                        \
    X(SetOutputValueBit)                                                                                     \
    X(SetOutputValueBy8BitMask)                                                                              \
    X(SetOutputValueBy16BitMask)                                                                             \
    X(SetOutputValueByMask)                                                                                  \
    X(PulseEngine)                                                                                           \
    X(PulseEngineWhileMouseButton)                                                                           \
    X(WriteBytes)                                                                                            \
    X(ReadBytesFromReadBuffer)                                                                               \
    X(GetBytesInReadBuffer)                                                                                  \
    X(SendVendorRequest)

// The C interface, bound from the loaded library.
struct UsbGpioLibrary {
#define USBGPIO_DECLARE(name) decltype(&::UsbGpio_##name) name = nullptr;
    USBGPIO_FUNCTIONS(USBGPIO_DECLARE)
#undef USBGPIO_DECLARE
    decltype(&::UsbGpioPrv_setMouseButtonProc) setMouseButtonProc = nullptr;

    // dlopen and bind every function; false with the reason in error.
    bool load(std::string &error);
    void unload();
    void *handle = nullptr;
};

// One sample of an 8-bit or 16-bit box.
struct Sample {
    uint16_t inputs = 0, ex = 0, ey = 0;
};

// An interrupt packet of count samples (the packet size of the box's
// kind: 8 samples of 3 bytes, or 8 samples of 6 bytes).
std::vector<uint8_t> packet(const std::vector<Sample> &samples, bool sixteenBit = false);
// A packet whose samples all hold the same values.
std::vector<uint8_t> steadyPacket(Sample sample, bool sixteenBit = false, size_t count = 8);

UsbGpio_opaqueDeviceIdentifier *deviceID(uint32_t identifier);
std::u16string serial(const char *text);
// The text of a Pascal string.
std::string pascalText(const unsigned char *pascal);
// How many threads of this process carry the name.
size_t threadsNamed(const std::string &name);

// Each test: a fake host in USB's place, the library loaded on this thread
// (whose run loop therefore hears of arrivals and removals), unloaded after.
class UsbGpioTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the library (SetUp does, unless a test attaches boxes first).
    void load();
    // Runs this thread's run loop until done() or the limit.
    bool runLoopUntil(const std::function<bool()> &done,
                      std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Plugs a box in and waits until it is listed.
    std::shared_ptr<FakeUSBBox> plug(FakeBoxSetup setup);
    // Pulls a box out and waits until it is unlisted.
    void pull(const std::shared_ptr<FakeUSBBox> &box);
    // Opens the box through the C interface, answering its first packet.
    void open(const std::shared_ptr<FakeUSBBox> &box, UsbGpio_opaqueDeviceIdentifier *device,
              const std::vector<uint8_t> &firstPacket);
    // Sends a packet and waits until the box's thread has handled it.
    void send(const std::shared_ptr<FakeUSBBox> &box, const std::vector<uint8_t> &bytes);

    virtual bool loadsInSetUp() const { return true; }

    std::shared_ptr<FakeUSBHost> host_;
    UsbGpioLibrary lib_;
};

// Runs a box like a real one on the fake clock: every millisecond of real
// time one sample period passes, and after each packet's samples a new
// packet comes, made from the box's outputs by the generator.
class BoxPacer {
  public:
    using Generator = std::function<std::vector<uint8_t>(uint16_t outputs)>;
    BoxPacer(std::shared_ptr<FakeUSBHost> host, std::shared_ptr<FakeUSBBox> box, uint32_t samplePeriod,
             int samplesPerPacket, Generator generator);
    ~BoxPacer();

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace usbgpio::test
