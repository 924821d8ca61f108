/*
 * Maps the bundle's path to its place on this machine, then opens its executable with all symbols
 * resolved at once and kept out of the global scope. Later lookups reuse the handle.
 */
#include "platform/devices/ZUVDeviceKitBundle.h"

#include "platform/base/ZUVBundle.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVPlugInModule.h"

#include <dlfcn.h>

namespace zuv::devices {

void *DeviceKitBundle::function(const char *name) {
    std::lock_guard lock(mutex_);
    if (!handle_) {
        std::shared_ptr<Bundle> bundle = Bundle::open(folders::mapLibraryPath(macPath_));
        // Checked before dlopen, since opening a module already runs its initialisers.
        if (!bundle || !PlugInModule::isSafeToLoad(*bundle)) return nullptr;
        handle_ = dlopen(bundle->executableFilePath().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) return nullptr;
    }
    return dlsym(handle_, name);
}

} // namespace zuv::devices
