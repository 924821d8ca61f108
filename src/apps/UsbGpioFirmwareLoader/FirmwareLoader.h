// Loading firmware into USB GPI boxes whose controller (an 8051-based USB
// controller) comes up without it. The driver library's bundle names the raw
// boxes to watch ("SupportedDevices" in its Resources/Info.plist: entries of
// "USBVendorID" and "USBProductID") and holds one Intel HEX image per
// product number in its "Support" folder ("USB_GPIO_Firmware_<product>.hex").
// For each raw box that is attached the controller is held in reset, the
// image's data records are written into its memory and the controller is let
// run. The box's maker supplies the identities and the images.
//
// Failures are thrown as MBExceptions with their status and abandon the box;
// after the reset was written the box stays held in reset.
#pragma once

#include "usbgpio/MBExceptions.h"
#include "platform/devices/ZUVUSBHost.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zuv {
class RunLoop;
}

// Statuses of the loader.
enum : int32_t {
    kFirmwareNoConfiguration = 10001,
    kFirmwareFileNotFound = -43,
    kFirmwareOutOfMemory = -108,
    kFirmwareCannotOpenFile = int32_t(0xE00002CD),
    kFirmwareBadRecord = int32_t(0xE00002D0),
};

// The firmware download request of the controller, and its time-outs.
constexpr uint8_t kAnchorWriteRequest = 0xA0;
constexpr uint32_t kAnchorWriteTimeoutMs = 1000;

// The driver library's bundle folder, under the system root.
std::string UsbGpioDriverFrameworkPath();
// The image for a product number: <framework>/Support/USB_GPIO_Firmware_<product>.hex.
std::string UsbGpioFirmwarePath(uint16_t productID);
// The controller's CPU control register: 0x7F92 for product numbers up to 9, 0xE600 above.
uint16_t UsbGpioResetRegister(uint16_t productID);

struct UsbGpioRawDeviceIdentity {
    uint16_t vendorID = 0;
    uint16_t productID = 0;
};
// The identities of the bundle's "SupportedDevices"; none when the bundle,
// its Info.plist or the array is missing. Entries without both numbers (or
// with numbers outside 16 bits) are passed over.
std::vector<UsbGpioRawDeviceIdentity> UsbGpioSupportedDevices();

class FirmwareLoader {
  public:
    explicit FirmwareLoader(std::shared_ptr<zuv::devices::USBDevice> service);
    ~FirmwareLoader();
    FirmwareLoader(const FirmwareLoader &) = delete;
    FirmwareLoader &operator=(const FirmwareLoader &) = delete;

    // Opens the box, holds its controller in reset, downloads the image for
    // its product number and lets the controller run.
    void LoadFirmware();
    // Opens the box and sets its first configuration.
    void DealWithDevice();
    // Writes the data records of the file up to the first record that is no
    // data record (or holds no data).
    void DownloadFirmware(const std::string &file);
    // Writes count bytes into the controller's memory at address.
    void AnchorWrite(uint16_t address, uint16_t count, const uint8_t *data);

  private:
    std::shared_ptr<zuv::devices::USBDevice> service_;
    bool open_ = false;
};

// The matching handlers: each raw box that arrived gets its firmware (a box
// that fails is abandoned, the others are still loaded); a box that left
// needs nothing.
void UsbGpioRawDeviceAdded(const zuv::devices::USBDevices &devices);
void UsbGpioRawDeviceRemoved(const zuv::devices::USBDevices &devices);

// Registers for every supported identity on the loop and loads the boxes
// attached now; the registrations live as long as the returned objects.
// The host is asked for only when there is something to watch (null: the
// process's host).
std::vector<std::shared_ptr<zuv::devices::USBMatchingNotification>>
WatchUsbGpioRawDevices(const std::shared_ptr<zuv::RunLoop> &loop,
                       std::shared_ptr<zuv::devices::USBHost> host = nullptr);
