/*
 * Looks up the Videohub bundle's exports by name through one static kit, built on the first call,
 * and turns a missing entry point into null.
 */
#include "platform/devices/ZUVVideohubAPI.h"

#include "platform/devices/ZUVDeviceKitBundle.h"

namespace zuv::devices {

void *VideohubAPIFunction(const char *name) {
    static DeviceKitBundle kit("/Library/Application Support/Blackmagic Design/Videohub/VideohubAPI.bundle");
    return kit.function(name);
}

VideohubDiscovery *GetVideohubDiscoveryInstance() {
    auto get = reinterpret_cast<VideohubDiscoveryInstanceFunction>(VideohubAPIFunction("GetVideohubDiscoveryInstance"));
    return get ? get() : nullptr;
}

} // namespace zuv::devices
