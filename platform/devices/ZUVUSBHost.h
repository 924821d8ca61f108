// USB devices in user space: our stand-in for the platform's USB user
// clients (device and interface interfaces, pipes, matching notifications)
// and its microsecond clock.
//
// A host finds devices by vendor and product and tells of their arrival and
// removal on a run loop. A device gives its release number and serial
// number, opens, has configurations, answers control requests and hands out
// its first interface. An interface opens, describes its pipes (pipe
// reference n, from 1, is its n-th endpoint), reads pipes asynchronously and
// writes them synchronously with a time-out, aborts pipes and clears stalls.
//
// Completions of asynchronous reads are delivered by the interface's event
// source (a RunLoopSource): on the thread of the run loop it was added to,
// in the order the reads ended. close() ends every read of an interface:
// when it returns no completion is called any more and no read buffer is
// touched, so a caller's buffers need to live only until then.
//
// Two hosts: libusb (the process default, one event thread per process) and
// the fake boxes of the tests (testsupport/ZUVFakeUSB.h), installed with
// setUSBHost before anything asks for the host.
#pragma once

#include "platform/base/zuv_export.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zuv {
class RunLoop;
class RunLoopSource;
} // namespace zuv

namespace zuv::devices {

// Statuses of the USB calls: 0 for success, otherwise the numbers the
// platform's USB family uses, so that callers passing them on keep them.
enum : int32_t {
    kUSBSuccess = 0,
    kUSBError = int32_t(0xE00002BC),
    kUSBNoResources = int32_t(0xE00002BE),
    kUSBNoDevice = int32_t(0xE00002C0),
    kUSBBadArgument = int32_t(0xE00002C2),
    kUSBExclusiveAccess = int32_t(0xE00002C5),
    kUSBNotOpen = int32_t(0xE00002CD),
    kUSBNotPermitted = int32_t(0xE00002E2),
    kUSBOverrun = int32_t(0xE00002E8),
    kUSBAborted = int32_t(0xE00002EB),
    kUSBNotResponding = int32_t(0xE00002ED),
    kUSBPipeStalled = int32_t(0xE000404F),
    kUSBTransactionTimeout = int32_t(0xE0004051),
};

enum class USBDirection : uint8_t { Out = 0, In = 1 };
enum class USBTransferType : uint8_t { Control = 0, Isochronous = 1, Bulk = 2, Interrupt = 3 };

// One endpoint as its descriptor gives it; the interval in milliseconds.
struct USBPipeProperties {
    USBDirection direction = USBDirection::Out;
    uint8_t number = 0;
    USBTransferType transferType = USBTransferType::Control;
    uint16_t maxPacketSize = 0;
    uint8_t interval = 0;
};

// Request types of vendor requests to the device.
enum : uint8_t { kUSBVendorRequestOut = 0x40, kUSBVendorRequestIn = 0xC0 };

// A control request on the default pipe; lengthDone is set by the call.
// Time-outs in milliseconds: the longest the device may leave the request
// without moving data, and the longest the whole request may take; 0 leaves
// each to the host (a few seconds).
struct USBDeviceRequest {
    uint8_t requestType = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint16_t length = 0;
    void *data = nullptr;
    uint32_t lengthDone = 0;
    uint32_t noDataTimeoutMs = 0;
    uint32_t completionTimeoutMs = 0;
};

class ZUV_EXPORT USBInterface {
  public:
    using ReadCompletion = std::function<void(int32_t status, uint32_t bytesRead)>;

    virtual ~USBInterface();
    USBInterface(const USBInterface &) = delete;
    USBInterface &operator=(const USBInterface &) = delete;

    virtual int32_t open() = 0;
    // Ends every read (see above) and closes the interface.
    virtual void close() = 0;
    virtual uint8_t endpointCount() = 0;
    virtual int32_t pipeProperties(uint8_t pipeRef, USBPipeProperties &properties) = 0;

    // The source that delivers this interface's completions; the same source
    // every time. Add it to a run loop to receive them.
    std::shared_ptr<RunLoopSource> asyncEventSource() const { return eventSource_; }

    // Queues a read of up to size bytes into buffer. A pipe that stalled
    // refuses new reads with kUSBPipeStalled until its stall is cleared.
    virtual int32_t readPipeAsync(uint8_t pipeRef, void *buffer, uint32_t size,
                                  ReadCompletion completion) = 0;
    // Writes and waits; a time-out of 0 waits as long as the write takes.
    virtual int32_t writePipe(uint8_t pipeRef, const void *data, uint32_t size, uint32_t timeoutMs) = 0;
    // Ends the pipe's reads with kUSBAborted.
    virtual int32_t abortPipe(uint8_t pipeRef) = 0;
    virtual int32_t clearPipeStallBothEnds(uint8_t pipeRef) = 0;

  protected:
    USBInterface();
    // Hands a read's end to the event source (from any thread).
    void deliver(ReadCompletion completion, int32_t status, uint32_t bytesRead);
    // Drops the completions not yet delivered (close() calls it once no read
    // is left).
    void discardUndelivered();

  private:
    struct CompletionQueue;
    // Shared with the event source's routine, which may still be delivering
    // when the interface goes (a completion may end its interface's owner).
    std::shared_ptr<CompletionQueue> queue_;
    std::shared_ptr<RunLoopSource> eventSource_;
};

class ZUV_EXPORT USBDevice {
  public:
    virtual ~USBDevice();
    USBDevice(const USBDevice &) = delete;
    USBDevice &operator=(const USBDevice &) = delete;

    virtual uint16_t vendorID() = 0;
    virtual uint16_t productID() = 0;
    // The device release number (bcdDevice).
    virtual uint16_t releaseNumber() = 0;
    // The serial number string in UTF-16 units; none when the device has none.
    virtual std::optional<std::u16string> serialNumber() = 0;

    virtual int32_t open() = 0;
    virtual void close() = 0;
    virtual int32_t configurationCount(uint8_t &count) = 0;
    // The configuration value of the configuration descriptor at index.
    virtual int32_t configurationValue(uint8_t index, uint8_t &value) = 0;
    virtual int32_t setConfiguration(uint8_t value) = 0;
    // The first interface of the current configuration (a new interface
    // object each time), null when there is none.
    virtual std::shared_ptr<USBInterface> firstInterface() = 0;
    virtual int32_t deviceRequest(USBDeviceRequest &request) = 0;

  protected:
    USBDevice() = default;
};

// What a matching notification passes on: the devices that arrived or left.
using USBDevices = std::vector<std::shared_ptr<USBDevice>>;

// A registration for the arrival and removal of matching devices. Its
// handlers run on the run loop given at registration; after cancel() (or
// the registration's end) none runs any more and the handlers are gone.
class ZUV_EXPORT USBMatchingNotification {
  public:
    using Handler = std::function<void(const USBDevices &devices)>;

    USBMatchingNotification(uint16_t vendorID, uint16_t productID, const std::shared_ptr<RunLoop> &loop,
                            Handler arrived, Handler removed);
    ~USBMatchingNotification();
    USBMatchingNotification(const USBMatchingNotification &) = delete;
    USBMatchingNotification &operator=(const USBMatchingNotification &) = delete;

    uint16_t vendorID() const { return vendorID_; }
    uint16_t productID() const { return productID_; }
    bool matches(uint16_t vendorID, uint16_t productID) const;

    // For hosts: queue devices for the handlers (from any thread).
    void deviceArrived(const std::shared_ptr<USBDevice> &device);
    void deviceRemoved(const std::shared_ptr<USBDevice> &device);

    void cancel();
    // For hosts: run once by cancel(), to stop listening for the devices.
    void setCancelHandler(std::function<void()> handler);

  private:
    void deliver();
    const uint16_t vendorID_, productID_;
    std::shared_ptr<RunLoopSource> source_;
    std::mutex mutex_; // guards the fields below
    Handler arrived_, removed_;
    std::function<void()> cancelHandler_;
    // Arrivals and removals in the order they happened (true: arrived).
    std::vector<std::pair<bool, std::shared_ptr<USBDevice>>> queued_;
    bool cancelled_ = false;
};

class ZUV_EXPORT USBHost {
  public:
    virtual ~USBHost();

    // The microsecond clock: monotonic microseconds.
    virtual uint64_t microseconds() = 0;
    // How long to wait, in real time, before the clock may have reached the
    // given microseconds (a clock that moves otherwise answers a short slice).
    virtual std::chrono::microseconds realTimeUntil(uint64_t microseconds);

    // Registers for matching devices. The devices attached now are put into
    // attached; later arrivals and removals reach the handlers on loop.
    virtual std::shared_ptr<USBMatchingNotification>
    addMatchingNotification(uint16_t vendorID, uint16_t productID, const std::shared_ptr<RunLoop> &loop,
                            USBMatchingNotification::Handler arrived,
                            USBMatchingNotification::Handler removed, USBDevices &attached) = 0;
};

// Monotonic microseconds of CLOCK_MONOTONIC.
ZUV_EXPORT uint64_t usbMonotonicMicroseconds();

// The process's host: the one set, else the libusb host (made at first use).
ZUV_EXPORT std::shared_ptr<USBHost> usbHost();
// Installs a host for the process (tests); null returns to libusb.
ZUV_EXPORT void setUSBHost(std::shared_ptr<USBHost> host);
// The libusb host (made at first use; one event thread for the process).
ZUV_EXPORT std::shared_ptr<USBHost> libusbHost();

} // namespace zuv::devices
