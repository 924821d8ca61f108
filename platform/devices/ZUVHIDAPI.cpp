// The hidapi backend of ZUVHIDDevice, over the hidraw nodes of the kernel.
#include "platform/devices/ZUVHIDDevice.h"

#include <hidapi/hidapi.h>

#include <mutex>

namespace zuv::hid {

namespace {

bool hidapiReady() {
    // The static initialiser runs hid_init() once, even with several threads calling; its result,
    // failure included, holds for the rest of the process.
    static const bool ready = hid_init() == 0;
    return ready;
}

class HIDAPIConnection : public HIDConnection {
  public:
    explicit HIDAPIConnection(hid_device *device) : device_(device) {}
    ~HIDAPIConnection() override { hid_close(device_); }
    int read(uint8_t *buffer, size_t capacity, int timeoutMs) override {
        // hid_read_timeout() gives the byte count, 0 on timeout and -1 on error, just what
        // HIDConnection::read() promises.
        return hid_read_timeout(device_, buffer, capacity, timeoutMs);
    }

  private:
    hid_device *device_;
};

class HIDAPI : public HIDBackend {
  public:
    std::vector<HIDDeviceInfo> devices() override {
        std::vector<HIDDeviceInfo> out;
        if (!hidapiReady()) return out;
        std::lock_guard lock(mutex_); // hidapi's enumeration and opening are not reentrant
        // Vendor and product 0 match every device. The list may be null, and then the loop is
        // skipped.
        hid_device_info *list = hid_enumerate(0, 0);
        for (hid_device_info *d = list; d; d = d->next)
            out.push_back({d->vendor_id, d->product_id, d->path ? d->path : ""});
        hid_free_enumeration(list);
        return out;
    }
    std::unique_ptr<HIDConnection> open(const std::string &path) override {
        if (!hidapiReady() || path.empty()) return nullptr;
        std::lock_guard lock(mutex_);
        hid_device *device = hid_open_path(path.c_str());
        if (!device) return nullptr;
        return std::make_unique<HIDAPIConnection>(device);
    }

  private:
    std::mutex mutex_;
};

} // namespace

std::shared_ptr<HIDBackend> HIDAPIBackend() {
    // One instance for the whole process, so that its mutex_ covers enumeration and opening by
    // every caller.
    static const std::shared_ptr<HIDBackend> backend = std::make_shared<HIDAPI>();
    return backend;
}

} // namespace zuv::hid
