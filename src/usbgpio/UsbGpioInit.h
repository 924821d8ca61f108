// Start-up and shut-down of the library, and the arrival and removal of
// boxes. The library starts when it is loaded: it lists the boxes attached
// then and hears of each box that arrives or leaves on the run loop of the
// thread that loaded it (which must run). It ends when it is unloaded,
// releasing every box.
#pragma once

#include "platform/devices/ZUVUSBHost.h"

void UsbGpioInitialize();
void UsbGpioTerminate();

// For each device: a driver object, entered into the list (not opened).
void UsbGpioDeviceAdded(const zuv::devices::USBDevices &devices);
// For each device: out of the list, released.
void UsbGpioDeviceRemoved(const zuv::devices::USBDevices &devices);
