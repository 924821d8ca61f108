/*
 * Finds the USB boxes named in a property list and writes a firmware image into each one as it
 * appears. WatchUsbGpioRawDevices registers the identities and passes boxes already attached to
 * the same handler that later arrivals reach. The handler makes one FirmwareLoader per box, and
 * this opens and configures the box before any write. All writes, to the reset register as well as
 * to memory, go through AnchorWrite. Errors travel as exceptions up to the handler, which drops
 * that box and goes on to the next.
 */
#include "apps/UsbGpioFirmwareLoader/FirmwareLoader.h"

#include "apps/UsbGpioFirmwareLoader/IntelHex.h"
#include "platform/base/RunLoop.h"
#include "platform/base/ZUVFolders.h"
#include "platform/base/ZUVPropertyList.h"

#include <cstdio>
#include <filesystem>

using namespace zuv::devices;

namespace {

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};

} // namespace

std::string UsbGpioDriverFrameworkPath() {
    return zuv::folders::mapLibraryPath("/Library/Frameworks/UsbGpioDriver.framework");
}

// Product number 9 gives "USB_GPIO_Firmware_9.hex". A 16-bit number has at most five digits, so
// the name fits the buffer.
std::string UsbGpioFirmwarePath(uint16_t productID) {
    char name[64];
    std::snprintf(name, sizeof name, "%s_%d.hex", "USB_GPIO_Firmware", int(productID));
    return UsbGpioDriverFrameworkPath() + "/Support/" + name;
}

uint16_t UsbGpioResetRegister(uint16_t productID) {
    return productID <= 9 ? 0x7F92 : 0xE600;
}

std::vector<UsbGpioRawDeviceIdentity> UsbGpioSupportedDevices() {
    std::vector<UsbGpioRawDeviceIdentity> identities;
    const std::optional<zuv::Value> info = zuv::readPropertyListFile(UsbGpioDriverFrameworkPath() + "/Resources/Info.plist");
    const zuv::Value *supported = info ? info->find("SupportedDevices") : nullptr;
    if (!supported || !supported->array()) return identities;
    for (const zuv::Value &entry : *supported->array()) {
        const zuv::Value *vendor = entry.find("USBVendorID");
        const zuv::Value *product = entry.find("USBProductID");
        if (!vendor || !product || !vendor->isInteger() || !product->isInteger()) continue;
        const int64_t v = vendor->toInteger(), p = product->toInteger();
        // Checked before narrowing, since a cast alone would turn 0x10001 into 1 and watch for a
        // different product.
        if (v < 0 || v > 0xFFFF || p < 0 || p > 0xFFFF) continue;
        identities.push_back({uint16_t(v), uint16_t(p)});
    }
    return identities;
}

FirmwareLoader::FirmwareLoader(std::shared_ptr<USBDevice> service) : service_(std::move(service)) {}

FirmwareLoader::~FirmwareLoader() {
    // open_ is set only after open() succeeded, so a box that could not be opened is not closed.
    if (open_) service_->close();
}

void FirmwareLoader::DealWithDevice() {
    ThrowIfNil(service_.get());
    ThrowIfOSErr(service_->open());
    open_ = true;
    uint8_t configurations = 0;
    ThrowIfOSErr(service_->configurationCount(configurations));
    // The value is read at index 0 below, which exists only when there is at least one
    // configuration.
    if (configurations == 0) ThrowOSErr(kFirmwareNoConfiguration);
    uint8_t configuration = 0;
    ThrowIfOSErr(service_->configurationValue(0, configuration));
    ThrowIfOSErr(service_->setConfiguration(configuration));
}

void FirmwareLoader::LoadFirmware() {
    DealWithDevice();
    const uint16_t product = service_->productID();
    const std::string file = UsbGpioFirmwarePath(product);
    std::error_code error;
    // Looked up before the reset register is touched, so a box without an image is not left held
    // in reset.
    if (!std::filesystem::exists(file, error)) ThrowOSErr(kFirmwareFileNotFound);

    const uint16_t reset = UsbGpioResetRegister(product);
    uint8_t hold = 1;
    // The controller must stand still while its memory is overwritten. Writing 1 to the register
    // holds it and writing 0 to the same register after the download starts it on the new image.
    AnchorWrite(reset, 1, &hold);
    DownloadFirmware(file);
    uint8_t run = 0;
    AnchorWrite(reset, 1, &run);
}

void FirmwareLoader::DownloadFirmware(const std::string &file) {
    std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file.c_str(), "r"));
    if (!in) ThrowOSErr(kFirmwareCannotOpenFile);
    // Records are written one at a time as they are read, so a bad record throws after earlier
    // ones have reached the box. A file with two data records and then an end record makes two
    // writes and leaves the loop at the third.
    for (;;) {
        HexRecord record;
        ThrowIfOSErr(ReadHexRecord(in.get(), record));
        if (record.byteCount == 0 || record.type != kHexDataRecord) break;
        AnchorWrite(record.address, record.byteCount, record.data);
    }
}

void FirmwareLoader::AnchorWrite(uint16_t address, uint16_t count, const uint8_t *data) {
    // The request carries its own copy: the transport takes a writable buffer.
    uint8_t bytes[kHexMaxDataBytes];
    // Must come before the copy, which would otherwise run past the end of the array.
    if (count > sizeof bytes) ThrowOSErr(kFirmwareBadRecord);
    for (uint16_t i = 0; i < count; ++i)
        bytes[i] = data[i];
    USBDeviceRequest request;
    request.requestType = kUSBVendorRequestOut;
    request.request = kAnchorWriteRequest;
    request.value = address;
    request.index = 0;
    request.length = count;
    // The array lives on this call's stack, so the transport must be done with it when
    // deviceRequest returns.
    request.data = bytes;
    request.noDataTimeoutMs = kAnchorWriteTimeoutMs;
    request.completionTimeoutMs = kAnchorWriteTimeoutMs;
    ThrowIfOSErr(service_->deviceRequest(request));
}

void UsbGpioRawDeviceAdded(const USBDevices &devices) {
    for (const auto &service : devices) {
        try {
            // The loader lives inside the try block, so its destructor closes the box before the
            // next one is begun, whether loading succeeded or threw.
            FirmwareLoader loader(service);
            loader.LoadFirmware();
        } catch (const MBExceptions &) {
        } catch (const std::exception &) {
        }
    }
}

void UsbGpioRawDeviceRemoved(const USBDevices &) {}

std::vector<std::shared_ptr<USBMatchingNotification>> WatchUsbGpioRawDevices(const std::shared_ptr<zuv::RunLoop> &loop,
                                                                              std::shared_ptr<USBHost> host) {
    std::vector<std::shared_ptr<USBMatchingNotification>> notifications;
    for (const UsbGpioRawDeviceIdentity &identity : UsbGpioSupportedDevices()) {
        // Asked for inside the loop so that an empty identity list never needs a host. The one
        // obtained is kept for the remaining identities.
        if (!host) host = usbHost();
        if (!host) break;
        USBDevices attached;
        auto notification = host->addMatchingNotification(identity.vendorID, identity.productID, loop,
                                                          &UsbGpioRawDeviceAdded, &UsbGpioRawDeviceRemoved, attached);
        if (notification) notifications.push_back(std::move(notification));
        // Boxes present at registration come back in the attached list, so they are handed to the
        // arrival handler here.
        UsbGpioRawDeviceAdded(attached);
    }
    return notifications;
}
