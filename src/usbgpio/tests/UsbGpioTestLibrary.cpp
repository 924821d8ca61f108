/*
 * Puts a fake USB host under the driver library, loads it, and gives the tests steps to plug,
 * open, feed and pull boxes. Arrivals and removals are heard on the test's own run loop, so plug()
 * and pull() turn it until the device count moves. open() and send() hand packets to the box
 * directly and wait until they are handled, while BoxPacer sends them from its own thread. The
 * host is set before the library is loaded and taken away only after it is unloaded.
 */
#include "usbgpio/tests/UsbGpioTestLibrary.h"

#include "platform/base/RunLoop.h"

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <future>

namespace usbgpio::test {

bool UsbGpioLibrary::load(std::string &error) {
    handle = dlopen(USBGPIO_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = dlerror();
        return false;
    }
    bool bound = true;
    // A missing name does not stop the binding, so one failed load reports all of them in error.
    auto bind = [&](auto &function, const char *name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
        if (!function) {
            error += std::string(" missing ") + name;
            bound = false;
        }
    };
#define USBGPIO_BIND(name) bind(name, "UsbGpio_" #name);
    USBGPIO_FUNCTIONS(USBGPIO_BIND)
#undef USBGPIO_BIND
    bind(setMouseButtonProc, "UsbGpioPrv_setMouseButtonProc");
    return bound;
}

void UsbGpioLibrary::unload() {
    if (handle) dlclose(handle);
    handle = nullptr;
}

std::vector<uint8_t> packet(const std::vector<Sample> &samples, bool sixteenBit) {
    std::vector<uint8_t> bytes;
    for (const Sample &s : samples) {
        // Low byte first: a 16-bit sample with inputs 0x8101 starts with the bytes 01 81, an 8-bit
        // one with 01 alone.
        for (uint16_t v : {s.inputs, s.ex, s.ey}) {
            bytes.push_back(uint8_t(v & 0xFF));
            if (sixteenBit) bytes.push_back(uint8_t(v >> 8));
        }
    }
    return bytes;
}

std::vector<uint8_t> steadyPacket(Sample sample, bool sixteenBit, size_t count) {
    return packet(std::vector<Sample>(count, sample), sixteenBit);
}

UsbGpio_opaqueDeviceIdentifier *deviceID(uint32_t identifier) {
    return reinterpret_cast<UsbGpio_opaqueDeviceIdentifier *>(uintptr_t(identifier));
}

std::u16string serial(const char *text) {
    std::u16string s;
    while (*text)
        s.push_back(char16_t(static_cast<unsigned char>(*text++)));
    return s;
}

std::string pascalText(const unsigned char *pascal) {
    return std::string(reinterpret_cast<const char *>(pascal + 1), pascal[0]);
}

size_t threadsNamed(const std::string &name) {
    size_t n = 0;
    std::error_code ec;
    // With ec passed, a directory that cannot be opened gives a count of 0 instead of an
    // exception.
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) ++n;
    }
    return n;
}

void UsbGpioTest::SetUp() {
    host_ = std::make_shared<FakeUSBHost>();
    zuv::devices::setUSBHost(host_);
    if (loadsInSetUp()) load();
}

void UsbGpioTest::TearDown() {
    // The pointer is null if loading failed early or never happened. The call must come before
    // unload(), as it runs code inside the library.
    if (lib_.setMouseButtonProc) lib_.setMouseButtonProc(nullptr);
    lib_.unload();
    zuv::devices::setUSBHost(nullptr);
}

void UsbGpioTest::load() {
    std::string error;
    ASSERT_TRUE(lib_.load(error)) << error;
}

bool UsbGpioTest::runLoopUntil(const std::function<bool()> &done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    auto loop = zuv::RunLoop::current();
    // done() is asked before the clock, so a condition that already holds succeeds whatever the
    // limit.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        loop->run(zuv::RunLoop::DefaultMode, 0.01, true);
    }
    return true;
}

std::shared_ptr<FakeUSBBox> UsbGpioTest::plug(FakeBoxSetup setup) {
    auto box = FakeUSBBox::create(std::move(setup));
    const uint16_t before = lib_.GetDeviceCount();
    host_->attach(box);
    EXPECT_TRUE(runLoopUntil([&] { return lib_.GetDeviceCount() == before + 1; }));
    return box;
}

void UsbGpioTest::pull(const std::shared_ptr<FakeUSBBox> &box) {
    const uint16_t before = lib_.GetDeviceCount();
    host_->detach(box);
    EXPECT_TRUE(runLoopUntil([&] { return lib_.GetDeviceCount() == before - 1; }));
}

void UsbGpioTest::open(const std::shared_ptr<FakeUSBBox> &box, UsbGpio_opaqueDeviceIdentifier *device,
                       const std::vector<uint8_t> &firstPacket) {
    // The call returns only once a first packet has come, so it runs on another thread while this
    // one supplies the packet.
    auto opened = std::async(std::launch::async, [&] { return lib_.GetDeviceROMVersion(device); });
    ASSERT_TRUE(box->waitForPendingReads(20));
    ASSERT_TRUE(box->sendInterruptPacket(firstPacket));
    ASSERT_EQ(opened.get(), box->releaseNumber());
    ASSERT_TRUE(box->waitUntilHandled());
}

void UsbGpioTest::send(const std::shared_ptr<FakeUSBBox> &box, const std::vector<uint8_t> &bytes) {
    ASSERT_TRUE(box->sendInterruptPacket(bytes));
    ASSERT_TRUE(box->waitUntilHandled());
}

BoxPacer::BoxPacer(std::shared_ptr<FakeUSBHost> host, std::shared_ptr<FakeUSBBox> box, uint32_t samplePeriod,
                   int samplesPerPacket, Generator generator) {
    thread_ = std::thread([this, host, box, samplePeriod, samplesPerPacket, generator] {
        int sample = 0;
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            host->advance(samplePeriod);
            // With 8 samples per packet, a packet goes out about every 8 ms of real time, after
            // the fake clock has moved on by 8 sample periods.
            if (++sample == samplesPerPacket) {
                sample = 0;
                box->sendInterruptPacket(generator(box->outputs()));
            }
        }
    });
}

BoxPacer::~BoxPacer() {
    // The flag must be set before the join, or the thread would never leave its loop.
    stop_ = true;
    thread_.join();
}

} // namespace usbgpio::test
