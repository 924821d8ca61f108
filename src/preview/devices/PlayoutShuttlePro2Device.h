// PlayoutShuttlePro2Device: a ShuttlePro2 jog/shuttle controller (USB HID,
// vendor 0x0B33, product 0x0030). Its fifteen buttons become manager keys
// through the key map, the jog wheel jog steps and the shuttle ring a
// shuttle speed. Reports arrive on the device's report thread.
#pragma once

#include "preview/devices/PlayoutDevice.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace zuv::hid {
class ZUVHIDDevice;
}

class ZUV_EXPORT PlayoutShuttlePro2Device : public PlayoutDevice {
  public:
    static constexpr uint16_t kVendorID = 0x0B33;
    static constexpr uint16_t kProductID = 0x0030;
    static constexpr size_t kReportBufferSize = 388;
    static constexpr size_t kReportSize = 5;

    // The default table, then a scan for the controller.
    PlayoutShuttlePro2Device();
    // Stops the report thread: no report is handled after this.
    ~PlayoutShuttlePro2Device() override;

    // Opens the first matching controller and starts reading it; a
    // controller plugged in later is not found.
    void scanForDevice();
    bool hasDevice() const;

    // One input report (only reports of exactly five bytes count).
    void reportReceivedWithSize(const uint8_t *report, size_t size);

    // Manager key -> button index.
    static const PlayoutKeyMap &defaultMapping();
    // Button index -> bit of the report's button bits.
    static uint32_t buttonBit(uint32_t index);

    uint32_t keyState() const { return keyState_; }

  private:
    std::unique_ptr<zuv::hid::ZUVHIDDevice> device_;
    // A report and the reader's state: the report thread, or a caller that feeds reports itself.
    std::mutex reportMutex_;
    uint32_t keyState_ = 0;
    uint8_t jogWheel_ = 0;
    int8_t jogShuttle_ = 0;
    bool firstReport_ = true;
};
