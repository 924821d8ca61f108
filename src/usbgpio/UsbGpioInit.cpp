#include "usbgpio/UsbGpioInit.h"

#include "platform/base/RunLoop.h"
#include "usbgpio/UsbGpioData.h"

#include <mutex>

using namespace zuv::devices;

namespace {

constexpr uint16_t kUsbGpioVendorID = 0x0743;
constexpr uint16_t kUsbGpioProductID = 0x0005;

// What the library holds while it runs: made at start-up, gone at shut-down
// (no static object with a destructor, since unloading and process exit run
// destructors in orders of their own).
struct UsbGpioModule {
    std::shared_ptr<USBHost> masterPort;
    std::shared_ptr<USBMatchingNotification> gNotifyPort;
};

std::mutex gModuleMutex;
UsbGpioModule *gModule = nullptr;

std::shared_ptr<USBHost> moduleHost() {
    std::lock_guard lock(gModuleMutex);
    return gModule ? gModule->masterPort : nullptr;
}

} // namespace

void UsbGpioDeviceAdded(const USBDevices &devices) {
    const std::shared_ptr<USBHost> host = moduleHost();
    if (!host) return;
    for (const auto &service : devices) {
        // A box that cannot be entered is dropped; the others still are.
        try {
            if (!service || FindUsbGpioDriver(service)) continue;
            AddUsbGpioDriver(service, nullptr, std::make_shared<UsbGpioDriver>(host, service));
        } catch (...) {
        }
    }
}

void UsbGpioDeviceRemoved(const USBDevices &devices) {
    for (const auto &service : devices) {
        try {
            RemoveUsbGpioDriver(service);
        } catch (...) {
        }
    }
}

void UsbGpioInitialize() {
    try {
        {
            std::lock_guard lock(gModuleMutex);
            if (gModule) return;
            gModule = new UsbGpioModule();
            gModule->masterPort = usbHost();
        }
        UsbGpioCreateDriverList();
        // Arrivals and removals come on the loading thread's run loop; the
        // boxes attached now are entered at once.
        USBDevices attached;
        auto notification = moduleHost()->addMatchingNotification(
            kUsbGpioVendorID, kUsbGpioProductID, zuv::RunLoop::current(), &UsbGpioDeviceAdded,
            &UsbGpioDeviceRemoved, attached);
        {
            std::lock_guard lock(gModuleMutex);
            gModule->gNotifyPort = notification;
        }
        UsbGpioDeviceAdded(attached);
    } catch (...) {
        // Start-up ends silently: the library then sees no boxes.
    }
}

void UsbGpioTerminate() {
    try {
        std::shared_ptr<USBMatchingNotification> notification;
        {
            std::lock_guard lock(gModuleMutex);
            if (!gModule) return;
            notification = gModule->gNotifyPort;
        }
        // No arrival or removal runs from here on.
        if (notification) notification->cancel();
        for (const auto &service : UsbGpioListedServices())
            RemoveUsbGpioDriver(service);
        UsbGpioDestroyDriverList();
        UsbGpioModule *module;
        {
            std::lock_guard lock(gModuleMutex);
            module = gModule;
            gModule = nullptr;
        }
        delete module;
    } catch (...) {
    }
}

// Run when the library is loaded and unloaded.
__attribute__((constructor)) static void __FWInit() {
    UsbGpioInitialize();
}
__attribute__((destructor)) static void __FWTerm() {
    UsbGpioTerminate();
}
