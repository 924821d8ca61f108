// The box list: identifiers from serial numbers, slots, iteration, arrival
// and removal, and the library's start and end.
#include "usbgpio/tests/UsbGpioTestLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <future>
#include <set>

using namespace usbgpio::test;
using namespace std::chrono_literals;

namespace {

class UsbGpioListTest : public UsbGpioTest {
  protected:
    // Each answer is the key for the next call, and the walk ends at the first null. A box with
    // identifier 0 would also end it, because its identifier is the null pointer itself.
    std::vector<uint32_t> listed() {
        std::vector<uint32_t> ids;
        for (auto *id = lib_.GetNextDeviceIdentifier(nullptr); id; id = lib_.GetNextDeviceIdentifier(id))
            ids.push_back(uint32_t(reinterpret_cast<uintptr_t>(id)));
        return ids;
    }
    // The identifier is printed as eight hex digits, so 0xB001 gives QV-0000B001, whose last eight
    // characters lead back to 0xB001.
    static FakeBoxSetup box(uint32_t identifier) {
        char text[32];
        std::snprintf(text, sizeof text, "QV-%08X", identifier);
        return FakeBoxSetup::eightBit(serial(text));
    }
};

struct SerialCase {
    const char *name;
    // std::nullopt is a box with no serial number at all, an empty string one whose serial number
    // has no characters; both must give 0.
    std::optional<std::u16string> serial;
    uint32_t identifier;
};

class UsbGpioIdentifierTest : public UsbGpioListTest, public ::testing::WithParamInterface<SerialCase> {};

TEST_P(UsbGpioIdentifierTest, ComesFromTheLastEightCharactersOfTheSerialNumber) {
    plug(FakeBoxSetup::eightBit(GetParam().serial));
    EXPECT_EQ(lib_.GetDeviceCount(), 1);
    // The identifier addresses the box (0 reaches it as the first box).
    EXPECT_EQ(lib_.GetUSBDriverVersion(deviceID(GetParam().identifier)), 0x02208000u);
    unsigned char text[256];
    EXPECT_EQ(lib_.GetDeviceSerialnumber(text, deviceID(GetParam().identifier)), 0);
    // One past a nonzero identifier must reach nothing, which shows that a failed lookup does not
    // fall back to the only box in the list.
    if (GetParam().identifier != 0) {
        EXPECT_EQ(lib_.GetUSBDriverVersion(deviceID(GetParam().identifier + 1)), 0u);
    }
    // An iteration from the start gives it unless it is 0, which ends iterations.
    EXPECT_EQ(lib_.GetNextDeviceIdentifier(nullptr), deviceID(GetParam().identifier));
}

// Parsing stops at the first character that is no hex digit: the last eight of QV-12AB--zz are
// 12AB--zz, which give 0x12AB. Seven characters are too few and give 0 even though all are hex
// digits. The last case ends in the same 0000A1F3 as the first, yet gives 0 because of the
// character in front.
INSTANTIATE_TEST_SUITE_P(Serials, UsbGpioIdentifierTest,
                         ::testing::Values(SerialCase{"EndsInHex", serial("QV-0000A1F3"), 0xA1F3},
                                           SerialCase{"EightCharacters", serial("DEADBEEF"), 0xDEADBEEF},
                                           SerialCase{"SevenCharacters", serial("000A1F3"), 0},
                                           SerialCase{"NoSerialNumber", std::nullopt, 0},
                                           SerialCase{"EmptySerialNumber", serial(""), 0},
                                           SerialCase{"LeadingHexDigitsOnly", serial("QV-12AB--zz"), 0x12AB},
                                           SerialCase{"NoHexDigits", serial("QV-zzzzzzzz"), 0},
                                           SerialCase{"NotMacRoman", std::u16string(u"\u4E2D-0000A1F3"), 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(UsbGpioListTest, ABoxWithoutASerialNumberIsReachableOnlyAsTheFirstBox) {
    auto first = plug(box(0xB001));
    auto anonymous = plug(FakeBoxSetup::eightBit(std::nullopt));
    EXPECT_EQ(lib_.GetDeviceCount(), 2);
    unsigned char text[256];
    ASSERT_EQ(lib_.GetDeviceSerialnumber(text, nullptr), 0);
    EXPECT_EQ(pascalText(text), "QV-0000B001") << "identifier 0 means the first box";
    pull(first);
    ASSERT_EQ(lib_.GetDeviceSerialnumber(text, nullptr), 0);
    EXPECT_EQ(text[0], 0) << "now the box without a serial number is first";
}

TEST_F(UsbGpioListTest, IteratesOverTheSlotsInUse) {
    EXPECT_EQ(lib_.GetNextDeviceIdentifier(nullptr), nullptr) << "no box";
    auto a = plug(box(0xA));
    auto b = plug(box(0xB));
    EXPECT_EQ(lib_.GetNextDeviceIdentifier(nullptr), deviceID(0xA));
    EXPECT_EQ(lib_.GetNextDeviceIdentifier(deviceID(0xA)), deviceID(0xB));
    EXPECT_EQ(lib_.GetNextDeviceIdentifier(deviceID(0xB)), nullptr);
    EXPECT_EQ(lib_.GetNextDeviceIdentifier(deviceID(0xF00)), nullptr) << "an identifier not listed";

    // Slots 0 and 2, slot 1 freed by a removal.
    auto c = plug(box(0xC));
    pull(b);
    EXPECT_EQ(listed(), (std::vector<uint32_t>{0xA, 0xC}));
    // A new box takes the free slot.
    plug(box(0xD));
    // 0xD arrived last but stands between 0xA and 0xC, because the walk follows the slots and not
    // the order of arrival.
    EXPECT_EQ(listed(), (std::vector<uint32_t>{0xA, 0xD, 0xC}));
}

TEST_F(UsbGpioListTest, The256thBoxIsNotListed) {
    std::vector<std::shared_ptr<FakeUSBBox>> boxes;
    // Identifiers start at 1 because 0 would end the walk in listed(). The boxes are attached
    // directly, since plug() waits for the count to rise and would fail on the 256th.
    for (uint32_t id = 1; id <= 256; ++id) {
        boxes.push_back(FakeUSBBox::create(box(id)));
        host_->attach(boxes.back());
    }
    // All arrivals come in one delivery.
    ASSERT_TRUE(runLoopUntil([&] { return lib_.GetDeviceCount() == 255; }));
    // The condition is never true, so the run loop turns for the whole 50 ms and a late arrival
    // could still push the count past 255.
    runLoopUntil([] { return false; }, 50ms);
    EXPECT_EQ(lib_.GetDeviceCount(), 255);
    const auto ids = listed();
    ASSERT_EQ(ids.size(), 255u);
    EXPECT_EQ(ids.front(), 1u);
    EXPECT_EQ(ids.back(), 255u);
    EXPECT_EQ(lib_.GetUSBDriverVersion(deviceID(256)), 0u);

    // A slot freed takes the next box that arrives.
    pull(boxes[0]);
    // This is a second box with identifier 256; the one turned away above is still attached to the
    // host. The count goes from 254, which pull() waited for, back to 255.
    host_->attach(FakeUSBBox::create(box(256)));
    ASSERT_TRUE(runLoopUntil([&] { return lib_.GetDeviceCount() == 255; }));
    EXPECT_EQ(lib_.GetUSBDriverVersion(deviceID(256)), 0x02208000u);
}

TEST_F(UsbGpioListTest, RemovingOneOfTwoBoxesWithTheSameIdentifierKeepsTheOther) {
    auto first = plug(FakeBoxSetup::eightBit(std::nullopt));
    auto second = plug(FakeBoxSetup::eightBit(std::nullopt));
    // Both boxes have identifier 0, so the removal has to be matched to the box itself. Taking out
    // the first match would leave the wrong one, which the open counts below would show.
    pull(second);
    EXPECT_EQ(lib_.GetDeviceCount(), 1);
    open(first, nullptr, steadyPacket({0x42}));
    EXPECT_EQ(first->openCount(), 1u);
    EXPECT_EQ(second->openCount(), 0u);
    EXPECT_EQ(lib_.GetInputValue(nullptr), 0x42);
}

TEST_F(UsbGpioListTest, ABoxPulledWhileAReaderWaitsAnswersZeroToIt) {
    auto pulled = plug(box(0x77));
    open(pulled, deviceID(0x77), steadyPacket({0x11}));
    // This read uses up the packet that open() sent, so the next one finds nothing fresh and has
    // to wait.
    EXPECT_EQ(lib_.GetInputValue(deviceID(0x77)), 0x11);
    auto reader = std::async(std::launch::async, [&] { return lib_.GetInputValue(deviceID(0x77)); });
    // Still not ready after 100 ms, the reader is known to be waiting before the box is pulled.
    ASSERT_EQ(reader.wait_for(100ms), std::future_status::timeout);
    const auto start = std::chrono::steady_clock::now();
    pull(pulled);
    EXPECT_EQ(reader.get(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms) << "the removal ends the wait";
    EXPECT_EQ(threadsNamed("usbgpio.task"), 0u);
    EXPECT_FALSE(pulled->isOpen());
    EXPECT_EQ(lib_.GetInputValue(deviceID(0x77)), 0);
}

// Many readers on several threads while the box comes and goes.
TEST_F(UsbGpioListTest, RemovalsRaceReadersSafely) {
    for (int round = 0; round < 20; ++round) {
        auto b = plug(box(0x99));
        std::atomic<bool> stop{false};
        std::vector<std::thread> readers;
        // t is captured by value because the loop goes on changing it while the threads start;
        // each thread keeps to one kind of call.
        for (int t = 0; t < 3; ++t)
            readers.emplace_back([&, t] {
                while (!stop) {
                    if (t == 0) lib_.GetInputValue(deviceID(0x99));
                    if (t == 1) lib_.GetEXValue(deviceID(0x99));
                    if (t == 2) lib_.SetOutputValue(uint16_t(round), deviceID(0x99), 1);
                }
            });
        // A packet is sent only if the reads turn up within the limit. A round without one still
        // races the removal against the calls.
        if (b->waitForPendingReads(20, 0, 2s)) b->sendInterruptPacket(steadyPacket({uint16_t(round)}));
        pull(b);
        // Set only after pull() has returned, so that the threads keep calling while the box goes
        // and can still call once it is unlisted.
        stop = true;
        // Destroying a std::thread that is still joinable ends the process, and the threads use
        // stop and round by reference, so they must be joined before the round ends.
        for (auto &r : readers)
            r.join();
    }
    EXPECT_EQ(lib_.GetDeviceCount(), 0);
}

class UsbGpioLoadTest : public UsbGpioListTest {
  protected:
    // With false, SetUp() only installs the fake host. The function pointers in lib_ stay null
    // until the test calls load() itself.
    bool loadsInSetUp() const override { return false; }
};

TEST_F(UsbGpioLoadTest, BoxesAttachedAtLoadAreListedAndUnloadingReleasesThem) {
    auto a = FakeUSBBox::create(box(0x1));
    auto b = FakeUSBBox::create(box(0x2));
    host_->attach(a);
    host_->attach(b);
    load();
    EXPECT_EQ(lib_.GetDeviceCount(), 2) << "without running the run loop";
    open(a, deviceID(1), steadyPacket({}));
    EXPECT_EQ(threadsNamed("usbgpio.task"), 1u);
    // The box is still open here, so unloading has to close it, end its pending reads and stop its
    // thread.
    lib_.unload();
    EXPECT_FALSE(a->isOpen());
    EXPECT_EQ(a->pendingReads(), 0u);
    EXPECT_EQ(threadsNamed("usbgpio.task"), 0u);

    // Loaded again, it finds the boxes again.
    load();
    EXPECT_EQ(lib_.GetDeviceCount(), 2);
}

TEST_F(UsbGpioLoadTest, TheLibraryExportsItsCInterfaceOnly) {
    load();
    EXPECT_NE(dlsym(lib_.handle, "UsbGpio_GetInputValue"), nullptr);
    // dlsym finds only exported symbols. These are the mangled names of C++ functions, which would
    // be found if the library exported more than its C names.
    EXPECT_EQ(dlsym(lib_.handle, "_Z17UsbGpioInitializev"), nullptr) << "internal units stay hidden";
    EXPECT_EQ(dlsym(lib_.handle, "_Z21FindNextUsbGpioDriverj"), nullptr);
}

} // namespace
