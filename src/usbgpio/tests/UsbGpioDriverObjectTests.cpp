// The driver object through the C interface: opening, sampling, byte
// channels, outputs, vendor requests and notifications of fake boxes.
#include "usbgpio/tests/UsbGpioTestLibrary.h"
#include "platform/testsupport/ZUVTestSupport.h"

#include <pthread.h>

#include <future>
#include <mutex>

using namespace usbgpio::test;
using zuv::devices::kUSBPipeStalled;
using zuv::devices::kUSBTransactionTimeout;
using namespace std::chrono_literals;

namespace {

// An 8-bit box of the fake's default kind: 24-byte packets every 8 ms, so
// 8 samples of 1000 microseconds.
constexpr uint32_t kSamplePeriod = 1000;
constexpr uint32_t kFirstBox = 0x0000A1F3;

std::vector<Sample> counting(uint16_t first) {
    std::vector<Sample> samples;
    for (uint16_t i = 0; i < 8; ++i)
        samples.push_back({uint16_t(first + i), 0, 0});
    return samples;
}

class UsbGpioDriverTest : public UsbGpioTest {
  protected:
    std::shared_ptr<FakeUSBBox> openEightBitBox(std::vector<uint8_t> firstPacket = packet(counting(10))) {
        auto box = plug(FakeBoxSetup::eightBit(serial("SN-0000A1F3")));
        open(box, dev(), firstPacket);
        return box;
    }
    static UsbGpio_opaqueDeviceIdentifier *dev() { return deviceID(kFirstBox); }
    template <class R> static bool stillWaiting(std::future<R> &f) {
        return f.wait_for(100ms) == std::future_status::timeout;
    }
};

// ---- sampling -----------------------------------------------------------------------------

TEST_F(UsbGpioDriverTest, ASecondReadInsideOneSamplePeriodWaitsForTheNextSample) {
    openEightBitBox();
    EXPECT_EQ(lib_.GetInputValue(dev()), 10);
    auto second = std::async(std::launch::async, [&] { return lib_.GetInputValue(dev()); });
    EXPECT_TRUE(stillWaiting(second));
    host_->advance(kSamplePeriod);
    EXPECT_EQ(second.get(), 11);
}

TEST_F(UsbGpioDriverTest, AReadAfterThePacketsLastSampleWaitsForTheNextPacket) {
    auto box = openEightBitBox();
    host_->advance(20 * kSamplePeriod);
    EXPECT_EQ(lib_.GetInputValue(dev()), 17) << "past the packet: its last sample, once";
    auto next = std::async(std::launch::async, [&] { return lib_.GetInputValue(dev()); });
    EXPECT_TRUE(stillWaiting(next));
    ASSERT_TRUE(box->sendInterruptPacket(packet(counting(20))));
    EXPECT_EQ(next.get(), 20);
}

TEST_F(UsbGpioDriverTest, APacketArrivingWhileAReaderWaitsIsAdoptedAfterwards) {
    auto box = openEightBitBox();
    EXPECT_EQ(lib_.GetInputValue(dev()), 10);
    const size_t waits = host_->clockWaits();
    auto reader = std::async(std::launch::async, [&] { return lib_.GetInputValue(dev()); });
    // The packet must come once the reader waits for its next sample, not before.
    ASSERT_TRUE(zuv::test::waitUntil([&] { return host_->clockWaits() > waits; }));
    // The reader holds the main buffer: the packet waits beside it.
    send(box, packet(counting(30)));
    EXPECT_TRUE(stillWaiting(reader));
    host_->advance(kSamplePeriod);
    EXPECT_EQ(reader.get(), 31) << "one sample period into the adopted packet";
}

TEST_F(UsbGpioDriverTest, EachReaderHasItsOwnSamples) {
    auto box = plug(FakeBoxSetup::sixteenBit(serial("SN-0000A1F3")));
    open(box, dev(), steadyPacket({0x1234, 0x0456, 0x0789}, true));
    EXPECT_EQ(lib_.GetInputValue(dev()), 0x1234);
    EXPECT_EQ(lib_.GetEXValue(dev()), 0x0456);
    EXPECT_EQ(lib_.GetEYValue(dev()), 0x0789);
}

TEST_F(UsbGpioDriverTest, ABoxThatStopsSendingAnswersZeroAfterAboutASecond) {
    openEightBitBox();
    EXPECT_EQ(lib_.GetInputValue(dev()), 10);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lib_.GetInputValue(dev()), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 900ms);
    EXPECT_LT(waited, 5s);
}

TEST_F(UsbGpioDriverTest, ABoxThatNeverSendsAnswersNeutralValuesAfterAboutASecond) {
    auto box = plug(FakeBoxSetup::eightBit(serial("SN-0000A1F3")));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lib_.GetInputValue(dev()), 0);
    EXPECT_FALSE(lib_.Is16BitDevice(dev()));
    EXPECT_EQ(lib_.SetOutputValue(1, dev(), 60), errUsbGpio_DeviceNotFound);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 2700ms);
    EXPECT_LT(waited, 15s);
    EXPECT_TRUE(box->writes().empty());
}

TEST_F(UsbGpioDriverTest, NothingBeyondSixtyFourBytesOfAPacketIsRead) {
    FakeBoxSetup setup = FakeBoxSetup::eightBit(serial("SN-0000A1F3"));
    setup.packetSize = 512;
    auto box = plug(setup);
    std::vector<uint8_t> big(512, 0xEE);
    for (size_t i = 0; i < 63; ++i)
        big[i] = uint8_t(i / 3);
    open(box, dev(), big);
    // 64 bytes hold 21 samples; far past the packet the reader gets the 21st.
    host_->advance(100 * kSamplePeriod);
    EXPECT_EQ(lib_.GetInputValue(dev()), 20);
}

// ---- opening ------------------------------------------------------------------------------

struct UnopenableCase {
    const char *name;
    std::function<void(FakeBoxSetup &)> change;
};

class UsbGpioUnopenableBoxTest : public UsbGpioDriverTest,
                                 public ::testing::WithParamInterface<UnopenableCase> {};

TEST_P(UsbGpioUnopenableBoxTest, AnswersNeutralValuesAndStaysClosed) {
    FakeBoxSetup setup = FakeBoxSetup::eightBit(serial("SN-0000A1F3"));
    GetParam().change(setup);
    auto box = plug(setup);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(lib_.Is16BitDevice(dev()));
    EXPECT_EQ(lib_.GetDeviceROMVersion(dev()), 0);
    EXPECT_EQ(lib_.GetInputValue(dev()), 0);
    EXPECT_EQ(lib_.SetOutputValue(1, dev(), 60), errUsbGpio_DeviceNotFound);
    uint32_t count = 1;
    EXPECT_EQ(lib_.WriteBytes(0, "x", &count, dev(), 60), errUsbGpio_DeviceNotFound);
    EXPECT_EQ(lib_.SendVendorRequest(0x12, 0, 0, dev(), 60), errUsbGpio_DeviceNotFound);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms) << "a failed opening does not wait";
    EXPECT_FALSE(box->isOpen());
    EXPECT_EQ(box->pendingReads(), 0u);
    EXPECT_EQ(threadsNamed("usbgpio.task"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, UsbGpioUnopenableBoxTest,
    ::testing::Values(UnopenableCase{"NoConfiguration", [](FakeBoxSetup &s) { s.configurations = 0; }},
                      UnopenableCase{"NoInterface", [](FakeBoxSetup &s) { s.hasInterface = false; }},
                      UnopenableCase{
                          "RefusesToOpen",
                          [](FakeBoxSetup &s) { s.openStatus = zuv::devices::kUSBExclusiveAccess; }},
                      UnopenableCase{"PacketSizeZero", [](FakeBoxSetup &s) { s.packetSize = 0; }},
                      UnopenableCase{"IntervalZero", [](FakeBoxSetup &s) { s.interval = 0; }},
                      UnopenableCase{"PacketSmallerThanASample", [](FakeBoxSetup &s) { s.packetSize = 2; }},
                      UnopenableCase{"NoInterruptPipe",
                                     [](FakeBoxSetup &s) {
                                         s.endpoints = zuv::devices::test::gpioBoxEndpoints(false, 24, 8);
                                         s.endpoints.erase(s.endpoints.begin());
                                     }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(UsbGpioDriverTest, OpeningReadsTheBoxsOutputs) {
    auto box = plug(FakeBoxSetup::sixteenBit(serial("SN-0000A1F3")));
    box->setOutputs(0xBEEF);
    open(box, dev(), steadyPacket({}, true));
    EXPECT_EQ(lib_.GetOutputValue(dev()), 0xBEEF);
    const auto requests = box->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].requestType, 0xC0);
    EXPECT_EQ(requests[0].request, 0x55);
    EXPECT_EQ(requests[0].index, 0x0400);
    EXPECT_EQ(requests[0].length, 8);
}

TEST_F(UsbGpioDriverTest, AReleasedBoxIsClosedAndOpensAnewOnItsNextUse) {
    auto box = openEightBitBox();
    EXPECT_EQ(threadsNamed("usbgpio.task"), 1u);
    lib_.ReleaseDevice(dev());
    EXPECT_FALSE(box->isOpen());
    EXPECT_EQ(box->pendingReads(), 0u);
    EXPECT_EQ(threadsNamed("usbgpio.task"), 0u);
    const auto requests = box->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().request, 0x55);
    EXPECT_EQ(requests.back().index, 0x0500);

    open(box, dev(), packet(counting(40)));
    EXPECT_EQ(box->openCount(), 2u);
    EXPECT_EQ(lib_.GetInputValue(dev()), 40);
}

TEST_F(UsbGpioDriverTest, AStalledInterruptPipeIsClearedAndReadAgain) {
    auto box = openEightBitBox();
    box->stallPipe(0);
    send(box, packet(counting(50)));
    EXPECT_EQ(box->stallsCleared(), 1u);
    EXPECT_EQ(box->pendingReads(), 20u);
    EXPECT_EQ(lib_.GetInputValue(dev()), 50);
}

TEST_F(UsbGpioDriverTest, VendorRequests) {
    auto box = openEightBitBox();
    box->setOutputs(0x5A);
    EXPECT_EQ(lib_.SendVendorRequest(0x55, 0, 0x0400, dev(), 60), 0);
    EXPECT_EQ(lib_.GetOutputValue(dev()), 0x5A) << "request 0x55 with index 0x0400 reads the outputs";
    EXPECT_EQ(lib_.SendVendorRequest(0x12, 0x3456, 0x789A, dev(), 60), 0);
    const auto r = box->requests().back();
    EXPECT_EQ(r.requestType, 0x40);
    EXPECT_EQ(r.request, 0x12);
    EXPECT_EQ(r.value, 0x3456);
    EXPECT_EQ(r.index, 0x789A);
    EXPECT_EQ(r.length, 0);
}

// ---- outputs and byte channels --------------------------------------------------------------

TEST_F(UsbGpioDriverTest, OutputsAreWrittenInTheBoxsWidth) {
    auto box = openEightBitBox();
    EXPECT_EQ(lib_.SetOutputValue(0x1A5, dev(), 60), 0);
    EXPECT_EQ(lib_.GetOutputValue(dev()), 0x1A5);
    auto wide = plug(FakeBoxSetup::sixteenBit(serial("SN-0000B002")));
    open(wide, deviceID(0xB002), steadyPacket({}, true));
    EXPECT_EQ(lib_.SetOutputValue(0x1A5, deviceID(0xB002), 60), 0);
    ASSERT_EQ(box->writes().size(), 1u);
    EXPECT_EQ(box->writes()[0].endpoint, 1);
    EXPECT_EQ(box->writes()[0].bytes, (std::vector<uint8_t>{0xA5}));
    ASSERT_EQ(wide->writes().size(), 1u);
    EXPECT_EQ(wide->writes()[0].bytes, (std::vector<uint8_t>{0xA5, 0x01}));
}

struct ChannelCase {
    bool sixteenBit;
    int8_t channel;
    int32_t status;   // of the write
    uint8_t endpoint; // it reached
};

class UsbGpioByteChannelTest : public UsbGpioDriverTest, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(UsbGpioByteChannelTest, WritesReachTheirChannelsPipe) {
    const ChannelCase c = GetParam();
    auto box = plug(c.sixteenBit ? FakeBoxSetup::sixteenBit(serial("SN-0000A1F3"))
                                 : FakeBoxSetup::eightBit(serial("SN-0000A1F3")));
    open(box, dev(), steadyPacket({}, c.sixteenBit));
    const uint8_t bytes[3] = {1, 2, 3};
    uint32_t count = 3;
    EXPECT_EQ(lib_.WriteBytes(c.channel, bytes, &count, dev(), 60), c.status);
    EXPECT_EQ(count, 3u);
    const auto writes = box->writes();
    if (c.status != 0) {
        EXPECT_TRUE(writes.empty());
        return;
    }
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].endpoint, c.endpoint);
    EXPECT_EQ(writes[0].bytes, (std::vector<uint8_t>{1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(Channels, UsbGpioByteChannelTest,
                         ::testing::Values(ChannelCase{false, 0, 0, 2}, ChannelCase{false, 1, 0, 4},
                                           ChannelCase{false, 2, 0, 6},
                                           ChannelCase{false, 3, errUsbGpio_WrongPipeIndex, 0},
                                           ChannelCase{false, -1, errUsbGpio_WrongPipeIndex, 0},
                                           ChannelCase{true, 0, 0, 4}, ChannelCase{true, 1, 0, 6},
                                           ChannelCase{true, 2, errUsbGpio_WrongPipeIndex, 0}));

TEST_F(UsbGpioDriverTest, ByteChannelWriteStatuses) {
    auto box = openEightBitBox();
    uint32_t count = 1;
    box->setWriteStatus(kUSBTransactionTimeout);
    EXPECT_EQ(lib_.WriteBytes(0, "x", &count, dev(), 60), errUsbGpio_Timeout);
    box->setWriteStatus(kUSBPipeStalled);
    EXPECT_EQ(lib_.WriteBytes(0, "x", &count, dev(), 60), kUSBPipeStalled) << "other statuses pass through";
    EXPECT_EQ(lib_.WriteBytes(0, "x", nullptr, dev(), 60), errUsbGpio_ParamErr);
}

TEST_F(UsbGpioDriverTest, AByteChannelHoldsAtMost1025BytesAndReadsAgainWhen64AreFree) {
    auto box = openEightBitBox();
    const uint8_t in0 = 2; // channel 0's bulk-in endpoint
    ASSERT_EQ(box->pendingReads(in0), 1u);
    std::vector<uint8_t> sent;
    auto feed = [&](size_t n) {
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < n; ++i)
            bytes.push_back(uint8_t(sent.size() + i));
        ASSERT_TRUE(box->sendBulkIn(in0, bytes));
        ASSERT_TRUE(box->waitUntilHandled());
        sent.insert(sent.end(), bytes.begin(), bytes.end());
    };
    feed(1);
    for (int i = 0; i < 16; ++i)
        feed(64);
    EXPECT_EQ(lib_.GetBytesInReadBuffer(0, dev()), 1025u);
    EXPECT_EQ(box->pendingReads(in0), 0u) << "no room for another read";
    EXPECT_FALSE(box->sendBulkIn(in0, {1}));

    std::vector<uint8_t> taken(63);
    uint32_t count = 63;
    lib_.ReadBytesFromReadBuffer(0, taken.data(), &count, dev());
    EXPECT_EQ(count, 63u);
    EXPECT_TRUE(std::equal(taken.begin(), taken.end(), sent.begin()));
    EXPECT_EQ(box->pendingReads(in0), 0u) << "63 bytes free are not enough";

    count = 1;
    lib_.ReadBytesFromReadBuffer(0, nullptr, &count, dev());
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(box->pendingReads(in0), 1u);
    EXPECT_EQ(lib_.GetBytesInReadBuffer(0, dev()), 1025u - 64u);

    count = 2000;
    std::vector<uint8_t> rest(2000);
    lib_.ReadBytesFromReadBuffer(0, rest.data(), &count, dev());
    EXPECT_EQ(count, 1025u - 64u);
    EXPECT_TRUE(std::equal(rest.begin(), rest.begin() + count, sent.begin() + 64));

    count = 5;
    lib_.ReadBytesFromReadBuffer(7, rest.data(), &count, dev());
    EXPECT_EQ(count, 0u) << "a channel out of range gives nothing";
    EXPECT_EQ(lib_.GetBytesInReadBuffer(7, dev()), 0u);
}

// ---- notifications --------------------------------------------------------------------------

struct Notified {
    std::mutex mutex;
    std::vector<std::pair<uint32_t, uint16_t>> calls;
    std::vector<std::string> threads;

    static void callback(uint32_t mode, uint16_t value, void *user) {
        auto *self = static_cast<Notified *>(user);
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::lock_guard lock(self->mutex);
        self->calls.emplace_back(mode, value);
        self->threads.emplace_back(name);
    }
    std::vector<uint16_t> values() {
        std::lock_guard lock(mutex);
        std::vector<uint16_t> v;
        for (auto &c : calls)
            v.push_back(c.second);
        return v;
    }
};

NotificationData record(const char *mask8, uint16_t threshold = 0, const char *mask16 = nullptr,
                        uint8_t channel = 0) {
    NotificationData data{};
    std::memcpy(data.mask8, mask8, 8);
    if (mask16) std::memcpy(data.mask16, mask16, 16);
    data.threshold = threshold;
    data.channel = channel;
    return data;
}

struct NotificationCase {
    const char *name;
    bool sixteenBit;
    uint32_t mode;
    NotificationData data;
    std::vector<Sample> packets; // each packet's samples all alike
    std::vector<uint16_t> expected;
};

class UsbGpioNotificationTest : public UsbGpioDriverTest,
                                public ::testing::WithParamInterface<NotificationCase> {};

TEST_P(UsbGpioNotificationTest, CallsBackForThePacketsThatMeetTheMode) {
    const NotificationCase &c = GetParam();
    auto box = plug(c.sixteenBit ? FakeBoxSetup::sixteenBit(serial("SN-0000A1F3"))
                                 : FakeBoxSetup::eightBit(serial("SN-0000A1F3")));
    open(box, dev(), steadyPacket({}, c.sixteenBit));
    Notified notified;
    ASSERT_EQ(lib_.RegisterNotification(c.mode, &c.data, &Notified::callback, &notified, dev()), 0);
    for (const Sample &s : c.packets)
        send(box, steadyPacket(s, c.sixteenBit));
    EXPECT_EQ(notified.values(), c.expected);
    for (const auto &thread : notified.threads)
        EXPECT_EQ(thread, "usbgpio.task");
    for (const auto &call : notified.calls)
        EXPECT_EQ(call.first, c.mode);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, UsbGpioNotificationTest,
    ::testing::Values(
        NotificationCase{"InputChanges",
                         false,
                         1,
                         record("TTTTTTTT"),
                         {{0x00}, {0x01}, {0x01}, {0x03}, {0x02}, {0x02}},
                         {0x01, 0x03, 0x02}},
        NotificationCase{
            "WatchedInputOnly", false, 1, record("XXXXXXXT"), {{0x02}, {0x03}, {0x07}, {0x06}}, {0x03, 0x06}},
        NotificationCase{"LevelsFireWhileTheyHold",
                         false,
                         1,
                         record("1XXXXXX0"),
                         {{0x80}, {0x81}, {0xFE}, {0x7E}},
                         {0x80, 0xFE}},
        NotificationCase{
            "LevelsGateWatchedInputs", false, 1, record("1XXXXXXT"), {{0x01}, {0x81}, {0x80}}, {0x81, 0x80}},
        NotificationCase{"ExAboveThreshold",
                         false,
                         2,
                         record("XXXXXXXX", 100),
                         {{0, 100}, {0, 101}, {0, 150}, {0, 99}, {0, 101}},
                         {101, 150, 101}},
        NotificationCase{
            "ExBelowThreshold", false, 3, record("XXXXXXXX", 100), {{0, 100}, {0, 99}, {0, 0}}, {99, 0}},
        NotificationCase{
            "EyAboveThreshold", true, 4, record("XXXXXXXX", 1000), {{0, 0, 1000}, {0, 0, 1001}}, {1001}},
        NotificationCase{
            "EyBelowThreshold", true, 5, record("XXXXXXXX", 1000), {{0, 0, 999}, {0, 0, 1000}}, {999}},
        NotificationCase{"FullWidthMaskOnA16BitBox",
                         true,
                         7,
                         record("XXXXXXXX", 0, "TXXXXXXXXXXXXXXX"),
                         {{0x0001}, {0x8001}, {0x8000}, {0x0000}},
                         {0x8001, 0x0000}},
        NotificationCase{"ModeSevenOnAn8BitBoxIsModeOne",
                         false,
                         7,
                         record("TXXXXXXX", 0, "XXXXXXXXXXXXXXXT"),
                         {{0x01}, {0x81}},
                         {0x81}},
        NotificationCase{"Off", false, 0, record("TTTTTTTT"), {{0x01}, {0x02}}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(UsbGpioDriverTest, BytesWaitingOnAChannelAreNotifiedOnEveryPacket) {
    auto box = plug(FakeBoxSetup::sixteenBit(serial("SN-0000A1F3")));
    open(box, dev(), steadyPacket({}, true));
    Notified notified;
    const NotificationData data = record("XXXXXXXX", 0, nullptr, 1);
    ASSERT_EQ(lib_.RegisterNotification(6, &data, &Notified::callback, &notified, dev()), 0);
    send(box, steadyPacket({}, true));
    ASSERT_TRUE(box->sendBulkIn(8, {1, 2, 3})); // channel 1 of a 16-bit box
    ASSERT_TRUE(box->waitUntilHandled());
    send(box, steadyPacket({}, true));
    send(box, steadyPacket({}, true));
    EXPECT_EQ(notified.values(), (std::vector<uint16_t>{3, 3}));
}

TEST_F(UsbGpioDriverTest, AReleasedBoxReportsNothingUntilRegisteredAgain) {
    auto box = openEightBitBox(steadyPacket({}));
    Notified notified;
    const NotificationData data = record("TTTTTTTT");
    ASSERT_EQ(lib_.RegisterNotification(1, &data, &Notified::callback, &notified, dev()), 0);
    send(box, steadyPacket({0x01}));
    lib_.ReleaseDevice(dev());
    open(box, dev(), steadyPacket({0x00}));
    send(box, steadyPacket({0x02}));
    EXPECT_EQ(notified.values(), (std::vector<uint16_t>{0x01}));
}

// A callback may release its own box from the box's thread.
struct SelfRelease {
    UsbGpioLibrary *lib;
    std::atomic<int> calls{0};
    static void callback(uint32_t, uint16_t, void *user) {
        auto *self = static_cast<SelfRelease *>(user);
        ++self->calls;
        self->lib->ReleaseDevice(deviceID(kFirstBox));
    }
};

TEST_F(UsbGpioDriverTest, ACallbackMayReleaseItsOwnBox) {
    auto box = openEightBitBox(steadyPacket({}));
    SelfRelease release{&lib_};
    const NotificationData data = record("TTTTTTTT");
    ASSERT_EQ(lib_.RegisterNotification(1, &data, &SelfRelease::callback, &release, dev()), 0);
    send(box, steadyPacket({0x01}));
    EXPECT_EQ(release.calls, 1);
    EXPECT_FALSE(box->isOpen());
    EXPECT_TRUE(zuv::test::waitUntil([] { return threadsNamed("usbgpio.task") == 0; }));
    EXPECT_EQ(box->pendingReads(), 0u);
}

TEST_F(UsbGpioDriverTest, RegistrationWithoutACallbackDoesNotOpenTheBox) {
    auto box = plug(FakeBoxSetup::eightBit(serial("SN-0000A1F3")));
    const NotificationData data = record("TTTTTTTT");
    EXPECT_EQ(lib_.RegisterNotification(0, &data, nullptr, nullptr, dev()), 0);
    EXPECT_EQ(lib_.RegisterNotification(1, nullptr, nullptr, nullptr, dev()), 0);
    EXPECT_EQ(box->openCount(), 0u);
}

// ---- the box's serial number and versions ---------------------------------------------------

TEST_F(UsbGpioDriverTest, SerialNumberAndVersions) {
    FakeBoxSetup setup = FakeBoxSetup::eightBit(u"Caf\u00e9-0000A1F3");
    setup.release = 0x0217;
    auto box = plug(setup);
    unsigned char text[256];
    EXPECT_EQ(lib_.GetDeviceSerialnumber(text, dev()), 0);
    EXPECT_EQ(pascalText(text), "Caf\x8E-0000A1F3") << "Mac Roman";
    EXPECT_EQ(lib_.GetUSBDriverVersion(dev()), 0x02208000u);
    EXPECT_EQ(box->openCount(), 0u) << "neither opens the box";
    open(box, dev(), packet(counting(0)));
    EXPECT_EQ(lib_.GetDeviceROMVersion(dev()), 0x0217);
    EXPECT_FALSE(lib_.Is16BitDevice(dev()));
}

} // namespace
