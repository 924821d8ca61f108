/*
 * Keeps the process-wide list of attached boxes in a fixed array of slots, where a slot without a
 * service is free. UsbGpioCreateDriverList has to run before a box can be added; each addition
 * reads the identifier from the device and takes the first free slot. Lookups go by identifier or
 * by device and hand out shared pointers, so an object in use outlives its removal from the list.
 * One mutex covers the array and the count, while reading the device and detaching a driver happen
 * outside it.
 */
#include "usbgpio/UsbGpioData.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {
// Guards the slots and the count: callers on any thread read the list while
// arrivals and removals change it.
std::mutex gListMutex;
UsbGpioDriverEntry *gUsbGpioDriverList = nullptr; // kUsbGpioMaxDevices slots
uint32_t gNumConnectedDevices = 0;
} // namespace

void UsbGpioCreateDriverList() {
    std::lock_guard lock(gListMutex);
    if (!gUsbGpioDriverList) gUsbGpioDriverList = new UsbGpioDriverEntry[kUsbGpioMaxDevices];
    gNumConnectedDevices = 0;
}

// The array is unhooked under the lock but deleted after it, so destructors that run here may call
// back into this list without deadlocking.
void UsbGpioDestroyDriverList() {
    UsbGpioDriverEntry *list;
    {
        std::lock_guard lock(gListMutex);
        list = gUsbGpioDriverList;
        gUsbGpioDriverList = nullptr;
        gNumConnectedDevices = 0;
    }
    delete[] list;
}

// The serial number starts with its length byte, and its last eight characters are read as hex.
// For "AB0000001F" the length is 10, the copy starts at serial + 3 and "0000001F" gives 31. A
// shorter or non-hex serial still returns 0 and leaves identifier untouched, so the caller must
// preset it.
int32_t UsbGpioReadIdentifier(zuv::devices::USBDevice &service, uint32_t &identifier) {
    unsigned char serial[256];
    const int32_t status = UsbGpioReadSerialNumber(service, serial);
    if (status != 0) return status;
    const size_t length = serial[0];
    if (length < 8) return 0;
    char last8[9] = {};
    std::memcpy(last8, serial + 1 + length - 8, 8);
    unsigned value = 0;
    if (std::sscanf(last8, "%x", &value) == 1) identifier = value;
    return 0;
}

int32_t AddUsbGpioDriver(const std::shared_ptr<zuv::devices::USBDevice> &service, void *task,
                         std::shared_ptr<UsbGpioDriver> driver) {
    uint32_t identifier = 0;
    // Read before locking, so a slow device does not hold up other threads; if it fails, nothing
    // is listed.
    const int32_t status = UsbGpioReadIdentifier(*service, identifier);
    if (status != 0) return status;
    std::lock_guard lock(gListMutex);
    if (!gUsbGpioDriverList) return errUsbGpio_MaxDevicesReached;
    for (size_t i = 0; i < kUsbGpioMaxDevices; ++i) {
        UsbGpioDriverEntry &slot = gUsbGpioDriverList[i];
        if (slot.service) continue;
        slot.service = service;
        slot.driver = std::move(driver);
        slot.task = task;
        slot.identifier = identifier;
        ++gNumConnectedDevices;
        return 0;
    }
    return errUsbGpio_MaxDevicesReached;
}

int32_t RemoveUsbGpioDriver(const std::shared_ptr<zuv::devices::USBDevice> &service) {
    // The slot is found by its device: two boxes may share an identifier
    // (both without a serial number), and removing one must not unlist the other.
    UsbGpioDriverEntry removed;
    {
        std::lock_guard lock(gListMutex);
        // A null service would match the first free slot, so it is refused before the search.
        if (!gUsbGpioDriverList || !service) return errUsbGpio_MaxDevicesReached;
        size_t i = 0;
        while (i < kUsbGpioMaxDevices && gUsbGpioDriverList[i].service != service)
            ++i;
        if (i == kUsbGpioMaxDevices) return errUsbGpio_MaxDevicesReached;
        removed = std::move(gUsbGpioDriverList[i]);
        // Moving leaves plain values such as the identifier behind; the fresh entry clears them.
        gUsbGpioDriverList[i] = UsbGpioDriverEntry();
        --gNumConnectedDevices;
    }
    // Released outside the lock; a thread still using the object keeps it.
    if (removed.driver) removed.driver->Detach();
    return 0;
}

// Identifier 0 asks for the first listed box, whatever its own identifier.
std::shared_ptr<UsbGpioDriver> GetUsbGpioDriver(uint32_t identifier) {
    std::lock_guard lock(gListMutex);
    if (!gUsbGpioDriverList) return nullptr;
    for (size_t i = 0; i < kUsbGpioMaxDevices; ++i) {
        const UsbGpioDriverEntry &slot = gUsbGpioDriverList[i];
        if (slot.service && (identifier == 0 || slot.identifier == identifier)) return slot.driver;
    }
    return nullptr;
}

std::shared_ptr<UsbGpioDriver> FindUsbGpioDriver(const std::shared_ptr<zuv::devices::USBDevice> &service) {
    std::lock_guard lock(gListMutex);
    if (!gUsbGpioDriverList || !service) return nullptr;
    for (size_t i = 0; i < kUsbGpioMaxDevices; ++i)
        if (gUsbGpioDriverList[i].service == service) return gUsbGpioDriverList[i].driver;
    return nullptr;
}

// Walks the list in slot order: with boxes 5 and 9, passing 0 gives 5, 5 gives 9, and 9 gives 0
// for the end. An identifier that is not listed also gives 0.
uint32_t FindNextUsbGpioDriver(uint32_t identifier) {
    std::lock_guard lock(gListMutex);
    if (!gUsbGpioDriverList) return 0;
    size_t i = 0;
    if (identifier != 0) {
        while (i < kUsbGpioMaxDevices &&
               !(gUsbGpioDriverList[i].service && gUsbGpioDriverList[i].identifier == identifier))
            ++i;
        if (i == kUsbGpioMaxDevices) return 0;
        ++i;
    }
    for (; i < kUsbGpioMaxDevices; ++i)
        if (gUsbGpioDriverList[i].service) return gUsbGpioDriverList[i].identifier;
    return 0;
}

// Returns a snapshot, so the caller can remove boxes while going through it without holding the
// lock.
std::vector<std::shared_ptr<zuv::devices::USBDevice>> UsbGpioListedServices() {
    std::vector<std::shared_ptr<zuv::devices::USBDevice>> services;
    std::lock_guard lock(gListMutex);
    if (!gUsbGpioDriverList) return services;
    for (size_t i = 0; i < kUsbGpioMaxDevices; ++i)
        if (gUsbGpioDriverList[i].service) services.push_back(gUsbGpioDriverList[i].service);
    return services;
}

uint32_t UsbGpioConnectedDeviceCount() {
    std::lock_guard lock(gListMutex);
    return gNumConnectedDevices;
}
