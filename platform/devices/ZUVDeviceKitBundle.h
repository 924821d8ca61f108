// Device kits that a maker installs as a bundle under "/Library": the kit's
// module is opened once per process under a lock, from a bundle that nobody
// but its owner can change, and one of its functions is looked up by name.
#pragma once

#include "platform/base/zuv_export.h"

#include <mutex>
#include <string>

namespace zuv::devices {

class ZUV_EXPORT DeviceKitBundle {
  public:
    // macPath: the bundle's "/Library/..." path.
    explicit DeviceKitBundle(std::string macPath) : macPath_(std::move(macPath)) {}
    DeviceKitBundle(const DeviceKitBundle &) = delete;
    DeviceKitBundle &operator=(const DeviceKitBundle &) = delete;

    // The exported function name of the kit's module, loading the module on
    // first use; null (and the module left unloaded, so that a later call may
    // find a kit installed since) when the bundle is missing or unsafe.
    void *function(const char *name);

  private:
    std::string macPath_;
    std::mutex mutex_;
    void *handle_ = nullptr; // kept for the life of the process
};

} // namespace zuv::devices
