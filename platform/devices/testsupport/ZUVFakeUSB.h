// Fake USB devices for tests: a host whose clock the test steps and whose
// devices are plugged in and out by the test, and a GPI box that the test
// feeds with interrupt packets and byte-channel data and that records what
// the host writes and asks. Nothing here touches real USB.
#pragma once

#include "platform/devices/ZUVUSBHost.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zuv::devices::test {

// The GPI box's vendor and product.
constexpr uint16_t kGpioBoxVendorID = 0x0743;
constexpr uint16_t kGpioBoxProductID = 0x0005;

// The endpoints of a GPI box: the interrupt-in pipe, the output pipe (bulk
// out 1) and the byte channels' bulk pipes (8-bit box: out and in 2, 4, 6;
// 16-bit box: out 4 and 6, in 2 and 8).
std::vector<USBPipeProperties> gpioBoxEndpoints(bool sixteenBit, uint16_t packetSize, uint8_t interval);

struct FakeBoxSetup {
    uint16_t vendorID = kGpioBoxVendorID;
    uint16_t productID = kGpioBoxProductID;
    uint16_t release = 0x0200; // 0x0300 and above: a 16-bit box
    std::optional<std::u16string> serial;
    uint8_t configurations = 1;
    bool hasInterface = true;
    int32_t openStatus = kUSBSuccess;
    // Empty: the endpoints of a box of the release's kind with the packet
    // size and interval below.
    std::vector<USBPipeProperties> endpoints;
    uint16_t packetSize = 24;
    uint8_t interval = 8;

    static FakeBoxSetup eightBit(std::optional<std::u16string> serial = std::nullopt);
    static FakeBoxSetup sixteenBit(std::optional<std::u16string> serial = std::nullopt);
};

class FakeUSBInterface;

class FakeUSBBox final : public USBDevice, public std::enable_shared_from_this<FakeUSBBox> {
  public:
    static std::shared_ptr<FakeUSBBox> create(FakeBoxSetup setup);
    ~FakeUSBBox() override;

    // USBDevice
    uint16_t vendorID() override { return setup_.vendorID; }
    uint16_t productID() override { return setup_.productID; }
    uint16_t releaseNumber() override { return setup_.release; }
    std::optional<std::u16string> serialNumber() override { return setup_.serial; }
    int32_t open() override;
    void close() override;
    int32_t configurationCount(uint8_t &count) override;
    int32_t configurationValue(uint8_t index, uint8_t &value) override;
    int32_t setConfiguration(uint8_t value) override;
    std::shared_ptr<USBInterface> firstInterface() override;
    int32_t deviceRequest(USBDeviceRequest &request) override;

    // ---- the test's side ----
    struct Write {
        uint8_t endpoint;
        std::vector<uint8_t> bytes;
    };
    struct Request {
        uint8_t requestType, request;
        uint16_t value, index, length;
        std::vector<uint8_t> data; // what a host-to-device request carried
        uint32_t noDataTimeoutMs, completionTimeoutMs;
    };

    // Ends the oldest read pending on the interrupt-in pipe with these bytes
    // (as many as the read asked for); false when no read is pending.
    bool sendInterruptPacket(const std::vector<uint8_t> &bytes);
    // The same for the bulk-in pipe with this endpoint number.
    bool sendBulkIn(uint8_t endpoint, const std::vector<uint8_t> &bytes);
    // Reads pending on the in pipe with this endpoint number (the
    // interrupt-in pipe when endpoint is 0).
    size_t pendingReads(uint8_t endpoint = 0) const;
    // Waits until the pending reads of that pipe reach count.
    bool waitForPendingReads(size_t count, uint8_t endpoint = 0,
                             std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Waits until every completion handed to the host has been handled (or dropped).
    bool waitUntilHandled(std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    std::vector<Write> writes() const;
    std::vector<Request> requests() const;
    // The outputs as the host last wrote them (answered to vendor request 0x55).
    uint16_t outputs() const;
    void setOutputs(uint16_t outputs);
    // Following writes end with this status (and are not recorded unless 0).
    void setWriteStatus(int32_t status);
    // Following host-to-device requests end with this status (and are
    // recorded all the same).
    void setRequestStatus(int32_t status);
    // The pipe refuses reads with kUSBPipeStalled until its stall is cleared.
    void stallPipe(uint8_t endpoint);
    size_t stallsCleared() const;
    bool isOpen() const;
    // How often the device was opened.
    size_t openCount() const;

    // Pulled out: pending reads end with kUSBNoDevice, every call fails.
    void unplug();

  private:
    explicit FakeUSBBox(FakeBoxSetup setup);
    friend class FakeUSBInterface;
    struct Read;
    bool endRead(uint8_t pipeRef, const std::vector<uint8_t> &bytes);
    // Hands the read's end to its interface's event source.
    void deliverLocked(Read &read, int32_t status, uint32_t bytes);
    uint8_t inPipeRef(uint8_t endpoint) const;
    size_t pendingLocked(uint8_t pipeRef) const;

    FakeBoxSetup setup_;
    mutable std::mutex mutex_; // guards the fields below
    mutable std::condition_variable changed_;
    std::vector<Read> reads_;
    std::vector<Write> writes_;
    std::vector<Request> requests_;
    std::vector<uint8_t> stalled_;
    size_t stallsCleared_ = 0;
    size_t delivered_ = 0, handled_ = 0;
    size_t openCount_ = 0;
    uint16_t outputs_ = 0;
    int32_t writeStatus_ = kUSBSuccess;
    int32_t requestStatus_ = kUSBSuccess;
    bool open_ = false, unplugged_ = false;
};

class FakeUSBHost final : public USBHost {
  public:
    uint64_t microseconds() override;
    // The clock moves only when the test steps it: waiters look again soon.
    std::chrono::microseconds realTimeUntil(uint64_t microseconds) override;
    std::shared_ptr<USBMatchingNotification> addMatchingNotification(uint16_t vendorID, uint16_t productID,
                                                                     const std::shared_ptr<RunLoop> &loop,
                                                                     USBMatchingNotification::Handler arrived,
                                                                     USBMatchingNotification::Handler removed,
                                                                     USBDevices &attached) override;

    void advance(uint64_t microseconds);
    // How often a caller has waited for a time still to come.
    size_t clockWaits() const;
    void attach(const std::shared_ptr<FakeUSBBox> &box);
    // Unplugs the box and tells of its removal.
    void detach(const std::shared_ptr<FakeUSBBox> &box);

  private:
    mutable std::mutex mutex_; // guards the fields below
    uint64_t now_ = 1000000;
    size_t clockWaits_ = 0;
    std::vector<std::shared_ptr<FakeUSBBox>> attached_;
    std::vector<std::weak_ptr<USBMatchingNotification>> notifications_;
};

} // namespace zuv::devices::test
