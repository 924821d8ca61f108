/*
 * Turns changes of the patch's Boolean inputs into writes of one 16-bit word to the box.
 * enableExecution registers with the driver, takes the first device and reads its word into
 * m_value; execute then passes each changed input to setClearOutput, which alters one bit, writes
 * the whole word and publishes the result. disableExecution gives the device back. All of them
 * share m_dev_id, m_value and m_error, so a write builds on the word left by the one before it.
 */
#include "composer-patches/bundle/UsbGpioPlugIn.h"

#include <cstring>

using zuv::QCPortType;
using zuv::Value;

namespace {

struct StatusText {
    int32_t code;
    const char *text;
};

// Ends with code 0.
const StatusText kStatusTexts[] = {
    {errUsbGpio_OutOfParamBlocks, "No USB control blocks available. There are too many request executing."},
    {errUsbGpio_Timeout, "A call did not finish for some reason: Timeout was reached."},
    {errUsbGpio_BadSync, "Call was issued from the interrupt level."},
    {errUsbGpio_USBDriverNotFound, "Couldn't find the USB GPIO driver. Probably it is not loaded."},
    {errUsbGpio_WrongPipeIndex,
     "A wrong index for the read/write pipe was specified (valid values are 0, 1 and 2)."},
    {errUsbGpio_MaxDevicesReached, "The maximum of USB GPIO devices that can be connected has been reached."},
    {errUsbGpio_DeviceNotFound, "The device was not found. It might be in use by another application."},
    {errUsbGpio_CFNil, "A call to core foundation returned NIL."},
    {errUsbGpio_NoConfigurationsError, "No configuration was found."},
    {errUsbGpio_API_NotSupported, "The API call is not supported."},
    {0, "Device Status OK."},
};

// Numbers run from 1 to 8 here, while port labels and bits run from 0 to 7: number 3 gives
// "inputOutput3OnOff", labelled "Output 2 off/on", and switches bit 2.
std::string inputKey(int number) {
    return "inputOutput" + std::to_string(number) + "OnOff";
}

// The driver may call it on the box's thread; the patch wants no notifications.
void __UsbGpio_NotificationProc(uint32_t, uint16_t, void *) {}

} // namespace

zuv::QCPlugInClass UsbGpioPlugIn::plugInClass() {
    zuv::QCPlugInClass c;
    c.name = "UsbGpioPlugIn";
    c.attributes = zuvPlugInAttributes("ZUV GPI (UsbGpio)",
                                       "Patch supporting GPI input and output using a UsbGpio plus box");
    c.executionMode = zuv::QCPlugInExecutionMode::Processor;
    c.timeMode = zuv::QCPlugInTimeMode::None;
    for (int n = 1; n <= 8; ++n)
        c.ports.push_back({inputKey(n), QCPortType::Boolean,
                           zuvPortAttributes("Output " + std::to_string(n - 1) + " off/on", Value(false))});
    c.ports.push_back({"outputCurrentValue", QCPortType::Index, zuvPortAttributes("Device Value")});
    c.ports.push_back({"outputStatusCode", QCPortType::Index, zuvPortAttributes("Status Code")});
    c.ports.push_back({"outputStatusMessage", QCPortType::String, zuvPortAttributes("Status Message")});
    // The property order is the order of the pushes above, so this loop has to follow the last of
    // them.
    for (const auto &port : c.ports)
        c.sortedPropertyPortKeys.push_back(port.key);
    c.plugInKeys = plugInKeys();
    c.create = [] { return std::make_unique<UsbGpioPlugIn>(); };
    return c;
}

std::string UsbGpioPlugIn::statusText(int32_t code) {
    for (const StatusText &entry : kStatusTexts) {
        // The match is tested before the end marker, so code 0 returns its own text; a code not in
        // the table reaches the marker and falls out of the loop.
        if (entry.code == code) return entry.text;
        if (entry.code == 0) break;
    }
    return "Unknown error.";
}

void UsbGpioPlugIn::enableExecution(zuv::QCPlugInContext &) {
    // With no device found, m_dev_id stays null, which cleanupUsbGpio takes as nothing to release.
    m_dev_id = nullptr;
    NotificationData data;
    std::memset(&data, 0, sizeof data);
    std::memcpy(data.mask8, "TTTTTTTT", sizeof data.mask8);
    m_error = UsbGpio_RegisterNotification(1, &data, __UsbGpio_NotificationProc, this, nullptr);
    if (m_error != 0) return; // no box
    m_dev_id = UsbGpio_GetNextDeviceIdentifier(nullptr);
    // Starting from the word read here lets the first write keep the bits whose inputs have not
    // changed.
    if (m_dev_id) m_value = UsbGpio_GetInputValue(m_dev_id);
}

void UsbGpioPlugIn::disableExecution(zuv::QCPlugInContext &) {
    cleanupUsbGpio();
}

void UsbGpioPlugIn::cleanupUsbGpio() {
    if (!m_dev_id) return;
    UsbGpio_ReleaseDevice(m_dev_id);
    // Cleared so that a second clean-up does nothing and no later write uses the released device.
    m_dev_id = nullptr;
}

bool UsbGpioPlugIn::execute(zuv::QCPlugInContext &, double, const Value &) {
    for (int n = 1; n <= 8; ++n) {
        const std::string key = inputKey(n);
        // Each changed input makes its own write: three changes in one execution give three
        // writes, and the outputs show the last one.
        if (didValueForInputKeyChange(key)) setClearOutput(uint8_t(n - 1), valueForInputKey(key).toBool());
    }
    return true;
}

void UsbGpioPlugIn::setClearOutput(uint8_t bit, bool doSet) {
    const uint16_t mask = uint16_t(1u << bit);
    // With m_value 0x0005, setting bit 1 gives 0x0007, and clearing bit 0 after that gives 0x0006.
    m_value = doSet ? uint16_t(m_value | mask) : uint16_t(m_value & ~mask);
    // Without a box the driver takes the first one connected now.
    m_error = UsbGpio_SetOutputValue(m_value, m_dev_id, kWriteTimeout);
    updateStatusOutput();
}

void UsbGpioPlugIn::updateStatusOutput() {
    setValueForOutputKey(Value(int64_t(m_value)), "outputCurrentValue");
    setValueForOutputKey(Value(int64_t(m_error)), "outputStatusCode");
    setValueForOutputKey(Value(statusText(m_error)), "outputStatusMessage");
}
