/*
 * Finds a HID device through the backend in force, opens it and passes its input reports to a
 * handler on a thread of its own; it also supplies a backend whose devices exist only in memory.
 * The device keeps the backend it was found through for its later open. The report thread owns the
 * connection and loops over short reads until close() sets the stop flag or a read fails. In the
 * simulated backend a written report waits in a queue until the report thread's read() takes it,
 * and one condition variable serves both that read and a waiting test.
 */
#include "platform/devices/ZUVHIDDevice.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace zuv::hid {

HIDConnection::~HIDConnection() = default;
HIDBackend::~HIDBackend() = default;
HIDSimulatedBackend::Device::~Device() = default;

namespace {

std::mutex backendMutex;
std::shared_ptr<HIDBackend> installedBackend;

} // namespace

void HIDSetBackend(std::shared_ptr<HIDBackend> backend) {
    std::lock_guard lock(backendMutex);
    installedBackend = std::move(backend);
}

std::shared_ptr<HIDBackend> HIDCurrentBackend() {
    {
        std::lock_guard lock(backendMutex);
        // The pointer is copied under the lock, so the caller's backend stays alive even if
        // another thread replaces it right after.
        if (installedBackend) return installedBackend;
    }
    return HIDAPIBackend();
}

// ---- the device -------------------------------------------------------------------------------------------

ZUVHIDDevice::ZUVHIDDevice(std::shared_ptr<HIDBackend> backend, HIDDeviceInfo info)
    : backend_(std::move(backend)), info_(std::move(info)) {}

// A std::thread destroyed while still joinable ends the program, so the thread must be joined or
// detached first.
ZUVHIDDevice::~ZUVHIDDevice() { close(); }

std::unique_ptr<ZUVHIDDevice> ZUVHIDDevice::find(uint16_t vendorID, uint16_t productID) {
    std::shared_ptr<HIDBackend> backend = HIDCurrentBackend();
    for (HIDDeviceInfo &info : backend->devices())
        if (info.vendorID == vendorID && info.productID == productID)
            return std::unique_ptr<ZUVHIDDevice>(new ZUVHIDDevice(backend, std::move(info)));
    return nullptr;
}

bool ZUVHIDDevice::open(HIDReportHandler handler, size_t capacity, const std::string &threadName) {
    // A joinable thread counts as open, even after a failed read has ended the loop, so close()
    // must come before another open().
    if (thread_.joinable() || !handler || capacity == 0) return false;
    std::unique_ptr<HIDConnection> connection = backend_->open(info_.path);
    if (!connection) return false;
    // An earlier close() left the flag set; it must be cleared before the thread starts, or run()
    // would end at once.
    stop_ = false;
    thread_ = std::thread(&ZUVHIDDevice::run, this, std::move(connection), std::move(handler), capacity, threadName);
    return true;
}

void ZUVHIDDevice::close() {
    if (!thread_.joinable()) return;
    // run() sees this after its current read wait, about 50 ms at most, or once the handler it is
    // in returns.
    stop_ = true;
    if (thread_.get_id() == std::this_thread::get_id()) thread_.detach(); // from the handler: it ends after it
    else thread_.join();
}

void ZUVHIDDevice::run(std::unique_ptr<HIDConnection> connection, HIDReportHandler handler, size_t capacity,
                       std::string name) {
    // Linux takes at most 15 characters plus the terminator and refuses longer names, so the name
    // is cut.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    std::vector<uint8_t> buffer(capacity);
    // A short wait lets close() end the thread soon; reports are never lost to it.
    constexpr int kWaitMs = 50;
    while (!stop_) {
        const int size = connection->read(buffer.data(), buffer.size(), kWaitMs);
        if (size < 0) break;
        // The second look at stop_ drops a report that came in while close() was waiting; size 0
        // is a plain timeout.
        if (size > 0 && !stop_) handler(buffer.data(), size_t(size));
    }
}

// ---- the simulated backend ---------------------------------------------------------------------------------

namespace {

class SimulatedDevice : public HIDSimulatedBackend::Device, public std::enable_shared_from_this<SimulatedDevice> {
  public:
    SimulatedDevice(uint16_t vendor, uint16_t product) : vendorID(vendor), productID(product) {}

    void writeReport(std::vector<uint8_t> report) override {
        std::lock_guard lock(mutex);
        if (!open) return;
        reports.push_back(std::move(report));
        changed.notify_all();
    }
    bool waitUntilHandled(double seconds) override {
        std::unique_lock lock(mutex);
        // An empty queue alone is not enough, as the last report leaves it before its handler
        // runs. The next read() sets reading again, which shows that the handler has returned.
        return changed.wait_for(lock, std::chrono::duration<double>(seconds),
                                [&] { return !open || (reports.empty() && reading); }) &&
               open;
    }
    bool isOpen() const override {
        std::lock_guard lock(mutex);
        return open;
    }

    // The connection's side.
    int read(uint8_t *buffer, size_t capacity, int timeoutMs) {
        std::unique_lock lock(mutex);
        reading = true;
        changed.notify_all();
        const bool got = changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !reports.empty(); });
        reading = false;
        if (!got) return 0;
        std::vector<uint8_t> report = std::move(reports.front());
        reports.pop_front();
        // Bytes beyond capacity are lost: a 64-byte report read into 8 bytes gives 8, and the rest
        // does not come with the next read.
        const size_t size = std::min(report.size(), capacity);
        std::copy_n(report.begin(), size, buffer);
        return int(size);
    }
    bool opened() {
        std::lock_guard lock(mutex);
        if (open) return false; // one connection at a time, as the kernel's exclusive open
        open = true;
        return true;
    }
    // Unhandled reports go with the connection, so the next one starts with an empty queue; the
    // notification releases waitUntilHandled(), which then answers false.
    void closed() {
        std::lock_guard lock(mutex);
        open = false;
        reading = false;
        reports.clear();
        changed.notify_all();
    }

    const uint16_t vendorID, productID;

  private:
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<uint8_t>> reports;
    bool open = false;
    bool reading = false;
};

class SimulatedConnection : public HIDConnection {
  public:
    explicit SimulatedConnection(std::shared_ptr<SimulatedDevice> device) : device_(std::move(device)) {}
    ~SimulatedConnection() override { device_->closed(); }
    int read(uint8_t *buffer, size_t capacity, int timeoutMs) override {
        return device_->read(buffer, capacity, timeoutMs);
    }

  private:
    std::shared_ptr<SimulatedDevice> device_;
};

} // namespace

struct HIDSimulatedBackend::State {
    std::mutex mutex;
    std::vector<std::shared_ptr<SimulatedDevice>> devices;
};

std::shared_ptr<HIDSimulatedBackend::State> HIDSimulatedBackend::makeState() { return std::make_shared<State>(); }

std::shared_ptr<HIDSimulatedBackend::Device> HIDSimulatedBackend::addDevice(uint16_t vendorID, uint16_t productID) {
    std::lock_guard lock(state_->mutex);
    state_->devices.push_back(std::make_shared<SimulatedDevice>(vendorID, productID));
    return state_->devices.back();
}

std::vector<HIDDeviceInfo> HIDSimulatedBackend::devices() {
    std::lock_guard lock(state_->mutex);
    std::vector<HIDDeviceInfo> out;
    // The path carries the index in the list, simulated:1 for the second device; devices are only
    // ever appended, so it stays valid.
    for (size_t i = 0; i < state_->devices.size(); ++i)
        out.push_back({state_->devices[i]->vendorID, state_->devices[i]->productID, "simulated:" + std::to_string(i)});
    return out;
}

std::unique_ptr<HIDConnection> HIDSimulatedBackend::open(const std::string &path) {
    std::shared_ptr<SimulatedDevice> device;
    {
        std::lock_guard lock(state_->mutex);
        const std::string prefix = "simulated:";
        if (!path.starts_with(prefix)) return nullptr;
        const size_t index = std::strtoul(path.c_str() + prefix.size(), nullptr, 10);
        if (index >= state_->devices.size()) return nullptr;
        device = state_->devices[index];
    }
    if (!device->opened()) return nullptr;
    return std::make_unique<SimulatedConnection>(device);
}

} // namespace zuv::hid
