// libFuzzer target over what a USB GPI box reports: its serial number (the
// list reads the box's identifier from it), its interrupt pipe's packet size
// and interval, and interrupt packets of any size, sampled by the readers
// and the notification check. The boxes are fake: nothing touches USB.
//
// Input: flags (bit 0 a 16-bit box, bit 1 a serial number, bits 4-7 the
// notification mode), packet size (16 bits, little-endian), interval, the
// serial number's length in units and its UTF-16 units, a 28-byte
// notification record, then packets: length (16 bits), bytes, and the
// microseconds the clock moves after it (16 bits, times 10), and a byte
// channel to ask for its bytes.
#include "platform/base/RunLoop.h"
#include "usbgpio/UsbGpioToolbox.h"
#include "platform/devices/testsupport/ZUVFakeUSB.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using zuv::devices::test::FakeBoxSetup;
using zuv::devices::test::FakeUSBBox;
using zuv::devices::test::FakeUSBHost;

namespace {

struct Library {
    decltype(&UsbGpio_GetDeviceCount) GetDeviceCount;
    decltype(&UsbGpio_GetDeviceSerialnumber) GetDeviceSerialnumber;
    decltype(&UsbGpio_GetDeviceROMVersion) GetDeviceROMVersion;
    decltype(&UsbGpio_RegisterNotification) RegisterNotification;
    decltype(&UsbGpio_GetInputValue) GetInputValue;
    decltype(&UsbGpio_GetEXValue) GetEXValue;
    decltype(&UsbGpio_GetEYValue) GetEYValue;
    decltype(&UsbGpio_GetBytesInReadBuffer) GetBytesInReadBuffer;
};

std::shared_ptr<FakeUSBHost> g_host;
Library g_lib;

template <class F> void bind(void *library, F &function, const char *name) {
    function = reinterpret_cast<F>(dlsym(library, name));
    if (!function) std::abort();
}

// Reads the input from the front; what is missing reads as zeros.
struct Input {
    const uint8_t *data;
    size_t size;
    uint8_t byte() {
        if (!size) return 0;
        --size;
        return *data++;
    }
    uint16_t word() { return uint16_t(byte() | byte() << 8); }
    std::vector<uint8_t> bytes(size_t n) {
        n = std::min(n, size);
        std::vector<uint8_t> out(data, data + n);
        data += n;
        size -= n;
        return out;
    }
};

void runLoopUntil(const std::function<bool()> &done) {
    auto loop = zuv::RunLoop::current();
    for (int i = 0; i < 1000 && !done(); ++i)
        loop->run(zuv::RunLoop::DefaultMode, 0.01, true);
    if (!done()) std::abort();
}

void notified(uint32_t, uint16_t, void *calls) {
    ++*static_cast<std::atomic<int> *>(calls);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    g_host = std::make_shared<FakeUSBHost>();
    zuv::devices::setUSBHost(g_host);
    // The library lies in lib/ beside the fuzzer's bin/.
    char exe[PATH_MAX] = {};
    if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) std::abort();
    std::string path(exe);
    path = path.substr(0, path.rfind('/'));
    path = path.substr(0, path.rfind('/')) + "/lib/" USBGPIO_DRIVER_FILE;
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) std::abort();
    bind(library, g_lib.GetDeviceCount, "UsbGpio_GetDeviceCount");
    bind(library, g_lib.GetDeviceSerialnumber, "UsbGpio_GetDeviceSerialnumber");
    bind(library, g_lib.GetDeviceROMVersion, "UsbGpio_GetDeviceROMVersion");
    bind(library, g_lib.RegisterNotification, "UsbGpio_RegisterNotification");
    bind(library, g_lib.GetInputValue, "UsbGpio_GetInputValue");
    bind(library, g_lib.GetEXValue, "UsbGpio_GetEXValue");
    bind(library, g_lib.GetEYValue, "UsbGpio_GetEYValue");
    bind(library, g_lib.GetBytesInReadBuffer, "UsbGpio_GetBytesInReadBuffer");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in{data, size};
    const uint8_t flags = in.byte();
    const bool sixteenBit = flags & 1;
    FakeBoxSetup setup = sixteenBit ? FakeBoxSetup::sixteenBit() : FakeBoxSetup::eightBit();
    setup.packetSize = in.word() % 1024;
    setup.interval = in.byte();
    const size_t serialUnits = in.byte();
    std::u16string serial;
    for (size_t i = 0; i < serialUnits; ++i)
        serial.push_back(char16_t(in.word()));
    if (flags & 2) setup.serial = serial;
    const uint32_t mode = flags >> 4;
    NotificationData record{};
    const auto recordBytes = in.bytes(sizeof record);
    if (!recordBytes.empty()) std::memcpy(&record, recordBytes.data(), recordBytes.size());

    auto box = FakeUSBBox::create(setup);
    g_host->attach(box);
    runLoopUntil([] { return g_lib.GetDeviceCount() == 1; });
    unsigned char text[256];
    g_lib.GetDeviceSerialnumber(text, nullptr);

    // Opening waits for the first packet, which the box sends once the
    // driver reads its pipe; a box the driver refuses is done with at once.
    std::atomic<bool> opened{false};
    std::thread opener([&] {
        g_lib.GetDeviceROMVersion(nullptr);
        opened = true;
    });
    while (!opened && box->pendingReads() < 20)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    const bool reading = box->pendingReads() == 20;
    if (reading) box->sendInterruptPacket(in.bytes(in.word() % 1024));
    opener.join();

    std::atomic<int> calls{0};
    if (reading && mode > 0) g_lib.RegisterNotification(mode, &record, &notified, &calls, nullptr);
    // The readers the notification check does not use never wait: every
    // packet gives them fresh samples.
    const bool inputsFree = mode != 1 && mode != 7;
    const bool exFree = mode != 2 && mode != 3;
    const bool eyFree = mode != 4 && mode != 5;
    while (reading && in.size > 0) {
        if (!box->sendInterruptPacket(in.bytes(in.word() % 1024))) break;
        box->waitUntilHandled();
        g_host->advance(uint64_t(in.word()) * 10);
        if (inputsFree) g_lib.GetInputValue(nullptr);
        if (exFree) g_lib.GetEXValue(nullptr);
        if (eyFree) g_lib.GetEYValue(nullptr);
        g_lib.GetBytesInReadBuffer(int8_t(in.byte() % 4), nullptr);
    }

    g_host->detach(box);
    runLoopUntil([] { return g_lib.GetDeviceCount() == 0; });
    return 0;
}
