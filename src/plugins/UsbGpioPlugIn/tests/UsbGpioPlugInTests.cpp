// The UsbGpioPlugIn bundle loaded by the plug-in engine over fake USB GPI
// boxes: the engine's loading of the bundle loads the driver library, which
// then finds the boxes the test attached.
#include "core/plugin/interfaces/UsbGpioPlugIn.h"
#include "usbgpio/UsbGpioToolbox.h"

#include "core/tests/PlugInTestSupport.h"
#include "platform/devices/testsupport/ZUVFakeUSB.h"
#include "platform/media/ZUVMediaClock.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

using namespace zuv::test;
using zuv::devices::test::FakeBoxSetup;
using zuv::devices::test::FakeUSBBox;
using zuv::devices::test::FakeUSBHost;

namespace {

// One sample period of the fake boxes (interval 8 ms, 24-byte packets).
constexpr uint64_t kSamplePeriod = 8 * 3000 / 24;

// An 8-bit box's packet: eight samples of the same inputs.
std::vector<uint8_t> steadyPacket(uint8_t inputs) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 8; ++i)
        bytes.insert(bytes.end(), {inputs, 0x40, 0x50});
    return bytes;
}

uint64_t hostNow() {
    return uint64_t(ZUVClockGetTime(ZUVClockGetHostTimeClock()).value);
}

// Boxes are told apart by their serial numbers (the last eight characters,
// read as hexadecimal, are the box's identifier).
FakeBoxSetup eightBitBox(const char16_t *serial = u"GPIO0000A001") {
    return FakeBoxSetup::eightBit(std::u16string(serial));
}

// What the host's callback received.
struct Received {
    std::mutex mutex;
    std::vector<UsbGpioPlugInCallbackRecord> records;
    size_t count() {
        std::lock_guard lock(mutex);
        return records.size();
    }
    UsbGpioPlugInCallbackRecord last() {
        std::lock_guard lock(mutex);
        return records.back();
    }
};
Received *received = nullptr;

void recordChange(const UsbGpioPlugInCallbackRecord *record) {
    std::lock_guard lock(received->mutex);
    received->records.push_back(*record);
}

class UsbGpioPlugInTest : public BuiltPlugInTest {
  protected:
    void SetUp() override {
        received = &received_;
        host_ = std::make_shared<FakeUSBHost>();
        zuv::devices::setUSBHost(host_);
    }
    void TearDown() override {
        BuiltPlugInTest::TearDown();
        zuv::devices::setUSBHost(nullptr);
    }

    // Attaches the boxes, then loads the bundle and makes an instance.
    void start(std::vector<FakeBoxSetup> boxes) {
        for (auto &setup : boxes) {
            boxes_.push_back(FakeUSBBox::create(setup));
            host_->attach(boxes_.back());
        }
        loadInstance({"UsbGpioPlugIn"}, "UsbGpioPlugIn");
    }

    // Runs a selector that opens the box, answering the box's first packet.
    template <typename Call> auto opening(const std::shared_ptr<FakeUSBBox> &box, Call call, uint8_t inputs = 0) {
        auto result = std::async(std::launch::async, call);
        EXPECT_TRUE(box->waitForPendingReads(20));
        EXPECT_TRUE(box->sendInterruptPacket(steadyPacket(inputs)));
        auto value = result.get();
        EXPECT_TRUE(box->waitUntilHandled());
        return value;
    }

    SelectorBlock<UsbGpioOpenDeviceParams> openBlock(uint32_t id, const char *mask = "TTTTTTTT") {
        SelectorBlock<UsbGpioOpenDeviceParams> b;
        b.p.m_dev_id = id;
        b.p.m_callback = recordChange;
        b.p.m_notify_mask = mask;
        b.p.m_os_error = -1;
        return b;
    }
    ZUVErr open(const std::shared_ptr<FakeUSBBox> &box, SelectorBlock<UsbGpioOpenDeviceParams> &b) {
        return opening(box, [&] { return call(kUsbGpioOpenDevice, b); });
    }
    uint32_t nextID() {
        SelectorBlock<UsbGpioNextDeviceIDParams> b;
        EXPECT_EQ(call(kUsbGpioNextDeviceID, b), ZUVPLUGIN_NOERR);
        return copyOf(b.p.m_dev_id);
    }
    void send(const std::shared_ptr<FakeUSBBox> &box, uint8_t inputs) {
        ASSERT_TRUE(box->sendInterruptPacket(steadyPacket(inputs)));
        ASSERT_TRUE(box->waitUntilHandled());
    }
    // The next input sample (one sample period on).
    uint16_t inputs() {
        host_->advance(kSamplePeriod);
        SelectorBlock<UsbGpioValueParams> b;
        EXPECT_EQ(call(kUsbGpioGetInputValue, b), ZUVPLUGIN_NOERR);
        return uint16_t(copyOf(b.p.m_value));
    }

    Received received_;
    std::shared_ptr<FakeUSBHost> host_;
    std::vector<std::shared_ptr<FakeUSBBox>> boxes_;
};

} // namespace

TEST_F(UsbGpioPlugInTest, DescribesItself) {
    start({});
    ZUVPlugInEntry *plugIn = nullptr;
    ASSERT_EQ(ZUVPlugInEngine_findPlugInByName(&engine.engine, "UsbGpioPlugIn", &plugIn), ZUVPLUGIN_NOERR);
    expectIdentity(&engine.engine, plugIn,
                   {"UsbGpioPlugIn", "UsbGpio plugin", ZUV_FOURCC('D', 'E', 'V', '_'), ZUV_FOURCC('G', 'P', 'B', 'X'),
                    128, 16, "0B691E4A-2AA4-11DF-B0EA-0016CB955F1B"},
                   {{kUsbGpioDeviceCount, 4}, {kUsbGpioNextDeviceID, 4}, {kUsbGpioOpenDevice, 24},
                    {kUsbGpioOpenDefaultDevice, 4}, {kUsbGpioCloseDevice, 4}, {kUsbGpioDeviceInfo, 272},
                    {kUsbGpioErrorMessage, 516}, {kUsbGpioGetTimeout, 4}, {kUsbGpioSetTimeout, 4},
                    {kUsbGpioGetOutputValue, 8}, {kUsbGpioSetOutputValue, 12}, {kUsbGpioGetInputValue, 8},
                    {kUsbGpioGetEXValue, 8}, {kUsbGpioGetEYValue, 8}});
}

TEST_F(UsbGpioPlugInTest, WithoutABoxNothingIsListedAndNothingOpens) {
    start({});
    SelectorBlock<UsbGpioDeviceCountParams> count;
    count.p.m_count = -1;
    EXPECT_EQ(call(kUsbGpioDeviceCount, count), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(count.p.m_count), 0);
    EXPECT_EQ(nextID(), 0u);

    auto b = openBlock(0);
    EXPECT_EQ(call(kUsbGpioOpenDevice, b), ZUVPLUGIN_DEVICE_NOT_READY_ERR);
    EXPECT_EQ(copyOf(b.p.m_os_error), errUsbGpio_USBDriverNotFound);
    b = openBlock(77);
    EXPECT_EQ(call(kUsbGpioOpenDevice, b), ZUVPLUGIN_DEVICE_NOT_READY_ERR);
    EXPECT_EQ(copyOf(b.p.m_os_error), errUsbGpio_USBDriverNotFound);
    SelectorBlock<UsbGpioOpenDefaultDeviceParams> d;
    EXPECT_EQ(call(kUsbGpioOpenDefaultDevice, d), ZUVPLUGIN_DEVICE_NOT_READY_ERR);
    EXPECT_EQ(copyOf(d.p.m_os_error), errUsbGpio_USBDriverNotFound);
}

TEST_F(UsbGpioPlugInTest, BoxSelectorsNeedAnOpenBox) {
    start({eightBitBox()});
    for (uint32_t selector : {kUsbGpioCloseDevice, kUsbGpioDeviceInfo, kUsbGpioGetOutputValue, kUsbGpioSetOutputValue,
                              kUsbGpioGetInputValue, kUsbGpioGetEXValue, kUsbGpioGetEYValue}) {
        SCOPED_TRACE(selector);
        SelectorBlock<UsbGpioDeviceInfoParams> b;
        EXPECT_EQ(call(selector, b), ZUVPLUGIN_DEVICE_NOT_READY_ERR);
        EXPECT_EQ(b.stamp, ZUVPLUGIN_STAMP);
    }
    EXPECT_EQ(boxes_[0]->openCount(), 0u);
}

TEST_F(UsbGpioPlugInTest, AnUnknownSelectorIsNotAnswered) {
    start({});
    SelectorBlock<uint32_t> b;
    EXPECT_EQ(call(ZUV_FOURCC('s', 'u', 'z', 'z'), b), ZUVPLUGIN_NO_ANSWER_ERR);
    EXPECT_EQ(b.stamp, 0u);
}

TEST_F(UsbGpioPlugInTest, NextDeviceIDWalksTheListFromTheOpenBox) {
    start({eightBitBox(), eightBitBox(u"GPIO0000A002")});
    const uint32_t first = nextID();
    ASSERT_NE(first, 0u) << "a fresh instance gets the first box";
    auto b = openBlock(first);
    ASSERT_EQ(open(boxes_[0], b), ZUVPLUGIN_NOERR);
    const uint32_t second = nextID();
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_TRUE(boxes_[0]->isOpen());
    EXPECT_FALSE(boxes_[1]->isOpen());
}

TEST_F(UsbGpioPlugInTest, AnOpenBoxReportsEveryInputChangeToTheCallback) {
    start({eightBitBox()});
    const uint32_t id = nextID();
    auto b = openBlock(id);
    ASSERT_EQ(open(boxes_[0], b), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(b.p.m_os_error), 0);

    const uint64_t before = hostNow();
    send(boxes_[0], 0x05);
    ASSERT_TRUE(waitUntil([&] { return received_.count() == 1; }));
    const uint64_t after = hostNow();
    const UsbGpioPlugInCallbackRecord r = received_.last();
    EXPECT_EQ(r.m_device_id, id);
    EXPECT_EQ(r.m_instance, instance);
    EXPECT_GE(r.m_host_time, before);
    EXPECT_LE(r.m_host_time, after);
    EXPECT_EQ(r.m_input_value, 0x05);

    send(boxes_[0], 0x05); // no change
    send(boxes_[0], 0x81);
    ASSERT_TRUE(waitUntil([&] { return received_.count() == 2; }));
    EXPECT_EQ(received_.last().m_input_value, 0x81);
}

TEST_F(UsbGpioPlugInTest, OpenWithoutAMaskWatchesAllEightInputsAndLeavesThatMaskInTheBlock) {
    start({eightBitBox()});
    auto b = openBlock(nextID(), nullptr);
    ASSERT_EQ(open(boxes_[0], b), ZUVPLUGIN_NOERR);
    const char *mask = copyOf(b.p.m_notify_mask);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(std::string(mask, 8), "TTTTTTTT");
    send(boxes_[0], 0x80);
    ASSERT_TRUE(waitUntil([&] { return received_.count() == 1; }));
    send(boxes_[0], 0x81);
    ASSERT_TRUE(waitUntil([&] { return received_.count() == 2; }));
}

TEST_F(UsbGpioPlugInTest, AMaskWatchesOnlyItsInputs) {
    start({eightBitBox()});
    auto b = openBlock(nextID(), "XXXXXXXT");
    ASSERT_EQ(open(boxes_[0], b), ZUVPLUGIN_NOERR);
    send(boxes_[0], 0x80); // input 8 is not watched
    send(boxes_[0], 0x81);
    ASSERT_TRUE(waitUntil([&] { return received_.count() == 1; }));
    EXPECT_EQ(received_.last().m_input_value, 0x81);
}

TEST_F(UsbGpioPlugInTest, OpenRefusesASecondBoxAndAMissingCallback) {
    start({eightBitBox(), eightBitBox(u"GPIO0000A002")});
    auto noCallback = openBlock(nextID());
    noCallback.p.m_callback = nullptr;
    EXPECT_EQ(call(kUsbGpioOpenDevice, noCallback), ZUVPLUGIN_BAD_CALLBACK_ERR);
    EXPECT_EQ(boxes_[0]->openCount(), 0u);

    const uint32_t first = nextID();
    auto b = openBlock(first);
    ASSERT_EQ(open(boxes_[0], b), ZUVPLUGIN_NOERR);
    auto again = openBlock(nextID());
    EXPECT_EQ(call(kUsbGpioOpenDevice, again), ZUVPLUGIN_DEVICE_NOT_READY_ERR);
    EXPECT_EQ(boxes_[1]->openCount(), 0u);

    // Closed, the instance opens a box again.
    SelectorBlock<uint32_t> close;
    EXPECT_EQ(call(kUsbGpioCloseDevice, close), ZUVPLUGIN_NOERR);
    EXPECT_FALSE(boxes_[0]->isOpen());
    EXPECT_EQ(nextID(), first);
    auto reopened = openBlock(first);
    EXPECT_EQ(open(boxes_[0], reopened), ZUVPLUGIN_NOERR);
}

TEST_F(UsbGpioPlugInTest, OpenWithIdentifierZeroHoldsTheFirstBoxAndReleasesItWhenFreed) {
    start({eightBitBox()});
    const uint32_t first = nextID();
    auto b = openBlock(0);
    ASSERT_EQ(open(boxes_[0], b), ZUVPLUGIN_NOERR);
    send(boxes_[0], 0x02);
    ASSERT_TRUE(waitUntil([&] { return received_.count() == 1; }));
    EXPECT_EQ(received_.last().m_device_id, first);
    EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, instance), ZUVPLUGIN_NOERR);
    instance = nullptr;
    EXPECT_FALSE(boxes_[0]->isOpen()) << "freeing the instance releases its box";
}

TEST_F(UsbGpioPlugInTest, AfterOpenDefaultNoCallbackIsMadeButTheInputsAreRead) {
    start({eightBitBox()});
    // Opened with a callback first: the default open drops it.
    auto b = openBlock(nextID());
    ASSERT_EQ(open(boxes_[0], b), ZUVPLUGIN_NOERR);

    SelectorBlock<UsbGpioOpenDefaultDeviceParams> d;
    d.p.m_os_error = -1;
    ASSERT_EQ(call(kUsbGpioOpenDefaultDevice, d), ZUVPLUGIN_NOERR); // the box is ready: no wait
    EXPECT_EQ(copyOf(d.p.m_os_error), 0);
    send(boxes_[0], 0x03);
    send(boxes_[0], 0x07);
    EXPECT_EQ(inputs(), 0x07);
    EXPECT_EQ(received_.count(), 0u);
}

TEST_F(UsbGpioPlugInTest, OpenDefaultOnAFreshInstanceHoldsTheFirstBox) {
    start({eightBitBox(), eightBitBox(u"GPIO0000A002")});
    const uint32_t first = nextID();
    SelectorBlock<UsbGpioOpenDefaultDeviceParams> d;
    d.p.m_os_error = -1;
    ASSERT_EQ(opening(boxes_[0], [&] { return call(kUsbGpioOpenDefaultDevice, d); }), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(d.p.m_os_error), 0);
    const uint32_t next = nextID();
    EXPECT_NE(next, first) << "the instance holds the first box";
    EXPECT_NE(next, 0u);
    EXPECT_FALSE(boxes_[1]->isOpen());
    EXPECT_EQ(ZUVPlugInEngine_freePlugInInstance(&engine.engine, instance), ZUVPLUGIN_NOERR);
    instance = nullptr;
    EXPECT_FALSE(boxes_[0]->isOpen());
}

TEST_F(UsbGpioPlugInTest, DeviceInfoOfAnEightBitBox) {
    start({eightBitBox(u"GPI-00000042")});
    auto b = openBlock(nextID());
    ASSERT_EQ(open(boxes_[0], b), ZUVPLUGIN_NOERR);
    SelectorBlock<UsbGpioDeviceInfoParams> info;
    info.p.m_is16_bit = 7;
    info.p.m_os_error = -1;
    ASSERT_EQ(call(kUsbGpioDeviceInfo, info), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(info.p.m_is16_bit), 0u);
    EXPECT_EQ(copyOf(info.p.m_rom_version), 0x0200u);
    EXPECT_EQ(copyOf(info.p.m_drv_version), 0x02208000u);
    EXPECT_EQ(copyOf(info.p.m_os_error), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(info.p.m_serial_nr + 1), info.p.m_serial_nr[0]), "GPI-00000042");
}

TEST_F(UsbGpioPlugInTest, DeviceInfoOfASixteenBitBox) {
    start({FakeBoxSetup::sixteenBit(u"GPIO0000B001")});
    auto b = openBlock(nextID());
    ASSERT_EQ(opening(boxes_[0], [&] { return call(kUsbGpioOpenDevice, b); }), ZUVPLUGIN_NOERR);
    SelectorBlock<UsbGpioDeviceInfoParams> info;
    ASSERT_EQ(call(kUsbGpioDeviceInfo, info), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(info.p.m_is16_bit), 1u);
    EXPECT_EQ(copyOf(info.p.m_rom_version), boxes_[0]->releaseNumber());
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(info.p.m_serial_nr + 1), info.p.m_serial_nr[0]), "GPIO0000B001");
}

TEST_F(UsbGpioPlugInTest, ReadsInputsEXEYAndWritesOutputsWithTheTimeout) {
    start({eightBitBox()});
    SelectorBlock<UsbGpioTimeoutParams> t;
    ASSERT_EQ(call(kUsbGpioGetTimeout, t), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(t.p.m_time_out), 60);
    t.p.m_time_out = 30;
    ASSERT_EQ(call(kUsbGpioSetTimeout, t), ZUVPLUGIN_NOERR);
    t.p.m_time_out = 0;
    ASSERT_EQ(call(kUsbGpioGetTimeout, t), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(t.p.m_time_out), 30);

    auto b = openBlock(nextID());
    ASSERT_EQ(open(boxes_[0], b), ZUVPLUGIN_NOERR);
    send(boxes_[0], 0x09);
    EXPECT_EQ(inputs(), 0x09);
    for (auto [selector, expected] : {std::pair{kUsbGpioGetEXValue, 0x40u}, std::pair{kUsbGpioGetEYValue, 0x50u}}) {
        host_->advance(kSamplePeriod);
        SelectorBlock<UsbGpioValueParams> v;
        ASSERT_EQ(call(selector, v), ZUVPLUGIN_NOERR);
        EXPECT_EQ(copyOf(v.p.m_value), expected);
    }

    SelectorBlock<UsbGpioSetOutputValueParams> set;
    set.p.m_value = 0xA5;
    set.p.m_error = -1;
    ASSERT_EQ(call(kUsbGpioSetOutputValue, set), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(set.p.m_error), 0);
    ASSERT_FALSE(boxes_[0]->writes().empty());
    EXPECT_EQ(boxes_[0]->writes().back().bytes, std::vector<uint8_t>({0xA5}));
    SelectorBlock<UsbGpioValueParams> get;
    ASSERT_EQ(call(kUsbGpioGetOutputValue, get), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(get.p.m_value), 0xA5u);

    // A failed write answers 0 with the driver's status in the block.
    boxes_[0]->setWriteStatus(zuv::devices::kUSBNotResponding);
    set.p.m_value = 0x01;
    ASSERT_EQ(call(kUsbGpioSetOutputValue, set), ZUVPLUGIN_NOERR);
    EXPECT_EQ(copyOf(set.p.m_error), zuv::devices::kUSBNotResponding);
}

TEST_F(UsbGpioPlugInTest, ErrorMessagesComeFromTheBundlesStrings) {
    start({});
    struct Case {
        int32_t code;
        ZUVErr result;
        const char *text;
    };
    for (const Case &c : {Case{13001, ZUVPLUGIN_NOERR, "The USB GPI box did not answer in time."},
                          Case{13000, ZUVPLUGIN_NOERR, "The USB GPI box driver ran out of request blocks."},
                          Case{13009, ZUVPLUGIN_NOERR, "The USB GPI box does not support this call."},
                          Case{12999, ZUVPLUGIN_RESOURCE_NOT_FOUND_ERR, ""},
                          Case{13010, ZUVPLUGIN_RESOURCE_NOT_FOUND_ERR, ""}}) {
        SCOPED_TRACE(c.code);
        SelectorBlock<UsbGpioErrorMessageParams> b;
        b.p.m_error = c.code;
        std::memset(b.p.m_message, 'x', sizeof b.p.m_message);
        EXPECT_EQ(call(kUsbGpioErrorMessage, b), c.result);
        EXPECT_STREQ(b.p.m_message, c.text);
    }
}

// Closing while the box reports changes: no callback after the close, and no
// race between the box's thread and the instance.
TEST_F(UsbGpioPlugInTest, NoCallbackAfterClose) {
    start({eightBitBox()});
    const uint32_t id = nextID();
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        auto b = openBlock(id);
        ASSERT_EQ(open(boxes_[0], b), ZUVPLUGIN_NOERR);
        std::atomic<bool> stop{false};
        std::thread feeder([&] {
            for (uint8_t v = 1; !stop; ++v) {
                boxes_[0]->sendInterruptPacket(steadyPacket(v));
                std::this_thread::yield();
            }
        });
        ASSERT_TRUE(waitUntil([&] { return received_.count() > 0; }));
        SelectorBlock<uint32_t> close;
        EXPECT_EQ(call(kUsbGpioCloseDevice, close), ZUVPLUGIN_NOERR);
        const size_t afterClose = received_.count();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stop = true;
        feeder.join();
        EXPECT_EQ(received_.count(), afterClose);
        std::lock_guard lock(received_.mutex);
        received_.records.clear();
    }
}
