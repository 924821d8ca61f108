// ZUVHIDDevice: USB HID devices as the operator devices see them. A device is
// found by its vendor and product numbers, opened, and from then on every
// input report it sends is handed to a handler on the device's own report
// thread, until it is closed.
//
// Two backends serve it. hidapi (the hidraw back end, the default): devices
// are those the kernel lists under hidraw that the user may open. A
// simulated backend that tests install: devices they declare, and reports
// they write from any thread.
#pragma once

#include "platform/base/zuv_export.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zuv::hid {

// What the system lists of one HID device.
struct HIDDeviceInfo {
    uint16_t vendorID = 0;
    uint16_t productID = 0;
    std::string path; // the backend's own name of the device
};

// An open device as a backend gives it.
class ZUV_EXPORT HIDConnection {
  public:
    virtual ~HIDConnection();
    // Waits at most timeoutMs for one input report and copies it into buffer:
    // its size (cut to capacity), 0 when none came in time, -1 when the device
    // is gone or failed.
    virtual int read(uint8_t *buffer, size_t capacity, int timeoutMs) = 0;
};

class ZUV_EXPORT HIDBackend {
  public:
    virtual ~HIDBackend();
    virtual std::vector<HIDDeviceInfo> devices() = 0;
    // Null when the device cannot be opened.
    virtual std::unique_ptr<HIDConnection> open(const std::string &path) = 0;
};

// The hidapi backend (hidraw). Finds nothing where no hidraw node is readable.
ZUV_EXPORT std::shared_ptr<HIDBackend> HIDAPIBackend();
// Replaces the backend (null: back to hidapi). Devices opened before keep theirs.
ZUV_EXPORT void HIDSetBackend(std::shared_ptr<HIDBackend> backend);
ZUV_EXPORT std::shared_ptr<HIDBackend> HIDCurrentBackend();

// Handed each input report, on the device's report thread.
using HIDReportHandler = std::function<void(const uint8_t *report, size_t size)>;

class ZUV_EXPORT ZUVHIDDevice {
  public:
    // The first device with those numbers in the backend's list, or null.
    static std::unique_ptr<ZUVHIDDevice> find(uint16_t vendorID, uint16_t productID);

    // Closes the device.
    ~ZUVHIDDevice();
    ZUVHIDDevice(const ZUVHIDDevice &) = delete;
    ZUVHIDDevice &operator=(const ZUVHIDDevice &) = delete;

    const HIDDeviceInfo &info() const { return info_; }
    // Opens the device and starts its report thread, named threadName.
    // Reports of at most capacity bytes reach the handler. False when the
    // device cannot be opened or is open already.
    bool open(HIDReportHandler handler, size_t capacity, const std::string &threadName = "HID reports");
    bool isOpen() const { return thread_.joinable(); }
    // Stops the report thread: when it returns, no handler runs or starts.
    // Called from inside the handler, the thread ends after the handler.
    void close();

  private:
    ZUVHIDDevice(std::shared_ptr<HIDBackend> backend, HIDDeviceInfo info);
    void run(std::unique_ptr<HIDConnection> connection, HIDReportHandler handler, size_t capacity, std::string name);

    std::shared_ptr<HIDBackend> backend_;
    HIDDeviceInfo info_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The simulated backend: devices the test declares, reports the test writes.
class ZUV_EXPORT HIDSimulatedBackend : public HIDBackend {
  public:
    class Device;
    // Declares a device; answers the handle through which the test writes its reports.
    std::shared_ptr<Device> addDevice(uint16_t vendorID, uint16_t productID);

    std::vector<HIDDeviceInfo> devices() override;
    std::unique_ptr<HIDConnection> open(const std::string &path) override;

    class ZUV_EXPORT Device {
      public:
        virtual ~Device();
        // Queues one input report for the open connection (dropped when none is open).
        virtual void writeReport(std::vector<uint8_t> report) = 0;
        // Waits until every written report has been handled and the report
        // thread reads again (false after the timeout, or when no connection is open).
        virtual bool waitUntilHandled(double seconds = 10) = 0;
        virtual bool isOpen() const = 0;
    };

  private:
    struct State;
    std::shared_ptr<State> state_ = makeState();
    static std::shared_ptr<State> makeState();
};

} // namespace zuv::hid
