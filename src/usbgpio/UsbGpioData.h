// The list of the USB GPI boxes attached to the machine: 255 slots, each
// holding a box's driver object, its identifier and its device.
//
// The identifier comes from the box's USB serial number: the last eight
// characters read as hexadecimal. Identifier 0 stands for no identifier:
// looking a box up with it gives the first listed box, iterating from it
// starts at the first listed box.
//
// The list hands its driver objects out with shared ownership: a box removed
// while another thread uses its driver object stays alive for that thread
// (released, answering neutral values) until it lets go.
#pragma once

#include "usbgpio/UsbGpioDriverX.h"

#include <memory>

constexpr size_t kUsbGpioMaxDevices = 255;

struct UsbGpioDriverEntry {
    std::shared_ptr<UsbGpioDriver> driver;
    uint32_t identifier = 0;
    std::shared_ptr<zuv::devices::USBDevice> service; // null: a free slot
    void *task = nullptr;                             // always null
};

// The slots come with the library's start and go with its end.
void UsbGpioCreateDriverList();
void UsbGpioDestroyDriverList();

// The identifier of a box from its serial number; a serial number of fewer
// than eight characters (or none) leaves identifier as it is. Status 0.
int32_t UsbGpioReadIdentifier(zuv::devices::USBDevice &service, uint32_t &identifier);

// Enters a new box into the first free slot: 0, or errUsbGpio_MaxDevicesReached
// when all slots are taken, or the status of reading its identifier.
int32_t AddUsbGpioDriver(const std::shared_ptr<zuv::devices::USBDevice> &service, void *task,
                         std::shared_ptr<UsbGpioDriver> driver);
// Removes the box behind the service and releases it: 0, or
// errUsbGpio_MaxDevicesReached when it is not listed.
int32_t RemoveUsbGpioDriver(const std::shared_ptr<zuv::devices::USBDevice> &service);
// The listed box with that identifier (0: the first listed box), or null.
std::shared_ptr<UsbGpioDriver> GetUsbGpioDriver(uint32_t identifier);
// The listed box behind the service, or null.
std::shared_ptr<UsbGpioDriver> FindUsbGpioDriver(const std::shared_ptr<zuv::devices::USBDevice> &service);
// The identifier of the listed box after the one with that identifier (0:
// the first listed box); 0 when there is none.
uint32_t FindNextUsbGpioDriver(uint32_t identifier);
// The devices of every listed box.
std::vector<std::shared_ptr<zuv::devices::USBDevice>> UsbGpioListedServices();
// How many boxes are listed.
uint32_t UsbGpioConnectedDeviceCount();
