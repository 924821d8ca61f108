// What hosts of the "UsbGpioPlugIn" plug-in pass and receive: the USB GPI
// boxes of UsbGpioDriver by selectors. A host finds a box ('sudc', 'suni'),
// opens it with a callback ('suod') and from then on receives every change
// of its eight inputs as a UsbGpioPlugInCallbackRecord; further selectors
// read the inputs, EX and EY, read and write the outputs and describe the
// box. Values of 16 bits travel in 4-byte slots.
#pragma once

#include "core/plugin/ZUVPlugIn.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

enum : uint32_t {
    kUsbGpioDeviceCount = ZUV_FOURCC('s', 'u', 'd', 'c'),
    kUsbGpioNextDeviceID = ZUV_FOURCC('s', 'u', 'n', 'i'),
    kUsbGpioOpenDevice = ZUV_FOURCC('s', 'u', 'o', 'd'),
    kUsbGpioOpenDefaultDevice = ZUV_FOURCC('s', 'u', 'd', 'd'),
    kUsbGpioCloseDevice = ZUV_FOURCC('s', 'u', 'c', 'd'),
    kUsbGpioDeviceInfo = ZUV_FOURCC('s', 'u', 'd', 'i'),
    kUsbGpioErrorMessage = ZUV_FOURCC('s', 'u', 'e', 'm'),
    kUsbGpioGetTimeout = ZUV_FOURCC('s', 'u', 'g', 't'),
    kUsbGpioSetTimeout = ZUV_FOURCC('s', 'u', 's', 't'),
    kUsbGpioGetOutputValue = ZUV_FOURCC('s', 'u', 'g', 'o'),
    kUsbGpioSetOutputValue = ZUV_FOURCC('s', 'u', 's', 'o'),
    kUsbGpioGetInputValue = ZUV_FOURCC('s', 'u', 'g', 'i'),
    kUsbGpioGetEXValue = ZUV_FOURCC('s', 'u', 'e', 'x'),
    kUsbGpioGetEYValue = ZUV_FOURCC('s', 'u', 'e', 'y'),
};

// What the host's callback receives for each input change. It runs on the
// box's own thread: the host hands the event to a thread of its own and does
// not read the same instance's inputs from inside the callback.
struct UsbGpioPlugInCallbackRecord {
    uint32_t m_device_id;     // the instance's open box
    ZUVPlugInEntry *m_instance; // the instance that reports
    uint64_t m_host_time;     // host clock, nanoseconds, when the driver reported the change
    uint16_t m_input_value;   // bit n = input n + 1
};
typedef void (*UsbGpioPlugInCallback)(const UsbGpioPlugInCallbackRecord *record);

#pragma pack(push, 1)
struct UsbGpioDeviceCountParams {
    int32_t m_count; // out
};
struct UsbGpioNextDeviceIDParams {
    uint32_t m_dev_id; // out: the box after the open one (the first when none is open), 0 at the end
};
struct UsbGpioOpenDeviceParams {
    uint32_t m_dev_id;                // in
    UsbGpioPlugInCallback m_callback; // in
    const char *m_notify_mask;        // in: 8 characters; null stands for "TTTTTTTT"
    int32_t m_os_error;               // out: the driver's status
};
struct UsbGpioOpenDefaultDeviceParams {
    int32_t m_os_error; // out
};
struct UsbGpioDeviceInfoParams {
    unsigned char m_serial_nr[256]; // out: Pascal string
    uint32_t m_is16_bit;            // out: 0 or 1
    uint32_t m_rom_version;         // out: 16 bits
    uint32_t m_drv_version;         // out
    int32_t m_os_error;             // out: status of the serial number
};
struct UsbGpioErrorMessageParams {
    int32_t m_error;      // in
    char m_message[512];  // out: zero-terminated
};
struct UsbGpioTimeoutParams {
    int32_t m_time_out; // sixtieths of a second
};
struct UsbGpioValueParams {
    uint32_t m_value; // 16 bits
    uint32_t m_pad;
};
struct UsbGpioSetOutputValueParams {
    uint32_t m_value; // in: 16 bits
    uint32_t m_pad;
    int32_t m_error; // out
};
#pragma pack(pop)

// The instance's locals: set by selectors on the host's thread, read by the
// notification on the box's thread.
struct UsbGpioPlugInLocals {
    std::atomic<uint32_t> m_device_id;
    std::atomic<int32_t> m_time_out;
    std::atomic<UsbGpioPlugInCallback> m_callback;
};

static_assert(sizeof(UsbGpioPlugInCallbackRecord) == 32 && offsetof(UsbGpioPlugInCallbackRecord, m_instance) == 8 &&
              offsetof(UsbGpioPlugInCallbackRecord, m_host_time) == 16 &&
              offsetof(UsbGpioPlugInCallbackRecord, m_input_value) == 24);
static_assert(sizeof(UsbGpioDeviceCountParams) == 4 && sizeof(UsbGpioNextDeviceIDParams) == 4);
static_assert(sizeof(UsbGpioOpenDeviceParams) == 24 && offsetof(UsbGpioOpenDeviceParams, m_callback) == 4 &&
              offsetof(UsbGpioOpenDeviceParams, m_notify_mask) == 12 &&
              offsetof(UsbGpioOpenDeviceParams, m_os_error) == 20);
static_assert(sizeof(UsbGpioOpenDefaultDeviceParams) == 4);
static_assert(sizeof(UsbGpioDeviceInfoParams) == 272 && offsetof(UsbGpioDeviceInfoParams, m_is16_bit) == 256 &&
              offsetof(UsbGpioDeviceInfoParams, m_rom_version) == 260 &&
              offsetof(UsbGpioDeviceInfoParams, m_drv_version) == 264 &&
              offsetof(UsbGpioDeviceInfoParams, m_os_error) == 268);
static_assert(sizeof(UsbGpioErrorMessageParams) == 516 && offsetof(UsbGpioErrorMessageParams, m_message) == 4);
static_assert(sizeof(UsbGpioTimeoutParams) == 4 && sizeof(UsbGpioValueParams) == 8);
static_assert(sizeof(UsbGpioSetOutputValueParams) == 12 && offsetof(UsbGpioSetOutputValueParams, m_error) == 8);
static_assert(sizeof(UsbGpioPlugInLocals) == 16 && offsetof(UsbGpioPlugInLocals, m_callback) == 8);
