// The "UsbGpioPlugIn" bundle: the USB GPI boxes of UsbGpioDriver for any
// program of the suite. Each instance has at most one box open; the box's
// input changes reach the host's callback from the box's own thread.
#include "core/plugin/interfaces/UsbGpioPlugIn.h"

#include "usbgpio/UsbGpioToolbox.h"
#include "platform/media/ZUVMediaClock.h"
#include "core/plugin/ZUVPlugInEngine.h"
#include "core/plugin/side/ZUVPlugInDispatch.h"
#include "core/plugin/side/ZUVPlugInSide.h"

#include <cstring>

using namespace zuv::plugin;

namespace {

// One second. The value goes to the driver only when outputs are set.
constexpr int32_t kDefaultTimeout = 60; // sixtieths of a second
// One character for each position of the mask that watchInputs copies. Used when the host gives no
// mask and for the default box.
const char kWatchAllInputs[] = "TTTTTTTT";

// Read by errorMessage. The row with the null name ends the table, so new codes go above it.
const ZUVPlugInValueKeyEntry errorStringTable[] = {
    {errUsbGpio_OutOfParamBlocks, "errUsbGpio_OutOfParamBlocks"},
    {errUsbGpio_Timeout, "errUsbGpio_Timeout"},
    {errUsbGpio_BadSync, "errUsbGpio_BadSync"},
    {errUsbGpio_USBDriverNotFound, "errUsbGpio_USBDriverNotFound"},
    {errUsbGpio_WrongPipeIndex, "errUsbGpio_WrongPipeIndex"},
    {errUsbGpio_MaxDevicesReached, "errUsbGpio_MaxDevicesReached"},
    {errUsbGpio_DeviceNotFound, "errUsbGpio_DeviceNotFound"},
    {errUsbGpio_CFNil, "errUsbGpio_CFNil"},
    {errUsbGpio_NoConfigurationsError, "errUsbGpio_NoConfigurationsError"},
    {errUsbGpio_API_NotSupported, "errUsbGpio_API_NotSupported"},
    {0, nullptr},
};

// The result is null for an entry without locals, and both callers test for that.
UsbGpioPlugInLocals *localsOf(ZUVPlugInEntry *entry) {
    return zuv::plugin::localsOf<UsbGpioPlugInLocals>(entry);
}

UsbGpio_opaqueDeviceIdentifier *deviceOf(uint32_t identifier) {
    // Widens the 32-bit identifier to the driver's opaque pointer type. It is only handed back to
    // the driver, not dereferenced here. 0 becomes a null pointer, which asks the driver for the
    // first listed box.
    return reinterpret_cast<UsbGpio_opaqueDeviceIdentifier *>(uintptr_t(identifier));
}

uint32_t identifierOf(UsbGpio_opaqueDeviceIdentifier *device) {
    // Keeps the low 32 bits, so deviceOf gives back the same handle only when its value fits in
    // them. A null handle becomes 0, which in the locals means that no box is open.
    return uint32_t(reinterpret_cast<uintptr_t>(device));
}

uint64_t hostTimeNanoseconds() {
    const ZUVMediaTime now = ZUVClockGetTime(ZUVClockGetHostTimeClock());
    // A clock that already counts nanoseconds needs no conversion. Otherwise the value is
    // rescaled: 2500 at a timescale of 1000000 becomes 2500000. A fraction is cut off, so the
    // stamp is not later than the clock's reading.
    if (now.timescale == 1000000000) return uint64_t(now.value);
    return uint64_t(ZUVMediaTimeConvertScale(now, 1000000000, ZUVMediaTimeRound_TowardZero).value);
}

// The driver's callback for mode 1, on the box's thread: the change as a
// record to the host's callback, when the instance has one.
void notificationProc(uint32_t /*mode*/, uint16_t value, void *userValue) {
    auto *instance = static_cast<ZUVPlugInEntry *>(userValue);
    UsbGpioPlugInLocals *l = localsOf(instance);
    if (!l) return;
    // Loaded once into a local. Closing may store null from another thread between the test and
    // the call, and a second load could then call through null.
    const UsbGpioPlugInCallback callback = l->m_callback.load();
    if (!callback) return;
    // The record lives on this stack frame, so the host's callback must copy what it wants to
    // keep. The callback also runs on the box's thread and holds it up until it returns.
    UsbGpioPlugInCallbackRecord record{};
    record.m_device_id = l->m_device_id.load();
    record.m_instance = instance;
    record.m_host_time = hostTimeNanoseconds();
    record.m_input_value = value;
    callback(&record);
}

// Registers mode 1 with an 8-character mask for the box.
int32_t watchInputs(ZUVPlugInEntry *entry, uint32_t identifier, const char *mask) {
    NotificationData data{};
    // Copies exactly the size of the mask field and needs no terminator. The mask must have that
    // many readable characters, since a shorter string would be read past its end.
    std::memcpy(data.mask8, mask, sizeof data.mask8);
    // The entry travels as the driver's user value and comes back to notificationProc. It must
    // stay alive until the box is released, which closeBox sees to.
    return UsbGpio_RegisterNotification(1, &data, notificationProc, entry, deviceOf(identifier));
}

// Once the release has returned the box's thread calls nothing any more, so
// the instance may go.
void closeBox(UsbGpioPlugInLocals *l) {
    const uint32_t identifier = l->m_device_id.load();
    // Released while the fields are still set, so a change reported during the release still
    // carries its box and callback. With no box open this is skipped, which lets the free selector
    // call closeBox in any state.
    if (identifier) UsbGpio_ReleaseDevice(deviceOf(identifier));
    l->m_device_id.store(0);
    l->m_callback.store(nullptr);
}

ZUVErr openDevice(ZUVPlugInEntry *entry, UsbGpioPlugInLocals *l, ZUVPlugInParams *params) {
    auto p = readParam<UsbGpioOpenDeviceParams>(params, 0);
    // One box per instance: a second open is refused until the first is closed. This refusal and
    // the next return before m_os_error is written, so that field then keeps what the host put
    // there.
    if (l->m_device_id.load()) return ZUVPLUGIN_DEVICE_NOT_READY_ERR;
    if (!p.m_callback) return ZUVPLUGIN_BAD_CALLBACK_ERR;
    if (!p.m_notify_mask) {
        // The default is also written back into the host's block, so the host can see which mask
        // was used. It points to a constant that lives as long as the bundle is loaded; the host
        // must not free it.
        const char *mask = kWatchAllInputs;
        p.m_notify_mask = mask;
        writeParam(params, offsetof(UsbGpioOpenDeviceParams, m_notify_mask), mask);
    }
    // The box the driver addresses: identifier 0 stands for the first listed
    // box, which the instance then holds by its own identifier, so that
    // closing releases it.
    const uint32_t identifier = p.m_dev_id ? p.m_dev_id : identifierOf(UsbGpio_GetNextDeviceIdentifier(nullptr));
    // In place before the registration, so that no change after it is lost.
    l->m_device_id.store(identifier);
    // Stored after the identifier. notificationProc does nothing while the callback is null, so
    // once it sees a callback the record can carry the right box.
    l->m_callback.store(p.m_callback);
    // Identifier 0 at this point means that no box is listed. The driver is then not called, and
    // the driver's own code for a missing driver is reported instead.
    const int32_t status = identifier ? watchInputs(entry, identifier, p.m_notify_mask) : errUsbGpio_USBDriverNotFound;
    // Written on success and on failure. The returned error only says that the box is not ready;
    // this code gives the reason, and errorMessage can turn it into text.
    writeParam(params, offsetof(UsbGpioOpenDeviceParams, m_os_error), status);
    if (status != 0) {
        // Takes back both stores, so the instance counts as closed and a later open is not refused
        // by the check at the top. The callback goes first, which stops notifications before the
        // identifier is lost.
        l->m_callback.store(nullptr);
        l->m_device_id.store(0);
        return ZUVPLUGIN_DEVICE_NOT_READY_ERR;
    }
    return ZUVPLUGIN_NOERR;
}

ZUVErr openDefaultDevice(ZUVPlugInEntry *entry, UsbGpioPlugInLocals *l, ZUVPlugInParams *params) {
    // This way of opening takes no callback. With null here notificationProc drops the changes,
    // and the host reads the inputs through the value selectors instead.
    l->m_callback.store(nullptr);
    // Identifier 0 becomes a null device, which leaves the choice of box to the driver.
    const int32_t status = watchInputs(entry, 0, kWatchAllInputs);
    writeParam(params, 0, UsbGpioOpenDefaultDeviceParams{status});
    if (status != 0) return ZUVPLUGIN_DEVICE_NOT_READY_ERR;
    // Stored only after a successful registration. The value selectors and closeBox need a real
    // identifier, since 0 would count as no box.
    l->m_device_id.store(identifierOf(UsbGpio_GetNextDeviceIdentifier(nullptr)));
    return ZUVPLUGIN_NOERR;
}

ZUVErr deviceInfo(UsbGpio_opaqueDeviceIdentifier *device, ZUVPlugInParams *params) {
    UsbGpioDeviceInfoParams p{};
    // The only status kept is that of the serial number query. The selector itself returns no
    // error in any case, so the host has to look at m_os_error before using the serial number.
    p.m_os_error = UsbGpio_GetDeviceSerialnumber(p.m_serial_nr, device);
    p.m_rom_version = UsbGpio_GetDeviceROMVersion(device);
    p.m_drv_version = UsbGpio_GetUSBDriverVersion(device);
    p.m_is16_bit = UsbGpio_Is16BitDevice(device) ? 1 : 0;
    writeParam(params, 0, p);
    return ZUVPLUGIN_NOERR;
}

ZUVErr errorMessage(ZUVPlugInEntry *entry, ZUVPlugInParams *params) {
    const auto code = readParam<int32_t>(params, 0);
    // Points into the host's parameter block, so the engine writes the text straight into the
    // result field, limited by that field's size.
    char *message = reinterpret_cast<char *>(paramBytes(params, offsetof(UsbGpioErrorMessageParams, m_message)));
    // Gives the host an empty string, not leftover bytes, if the lookup writes nothing.
    message[0] = 0;
    return ZUVPlugInEngine_getPlugInKeyValueString(entry->m_engine, entry, code, errorStringTable, &message,
                                                   sizeof(UsbGpioErrorMessageParams::m_message));
}

// Common answer of the four selectors that read a value. The second field is set to zero, not left
// as the host sent it.
void writeValue(ZUVPlugInParams *params, uint16_t value) {
    writeParam(params, 0, UsbGpioValueParams{value, 0});
}

ZUVErr dispatchOwn(ZUVPlugInEntry *entry, UsbGpioPlugInLocals *l, uint32_t selector, ZUVPlugInParams *params) {
    // This first switch holds what works without an open box. A new selector of that kind belongs
    // here; in the second switch it would be refused until a box is open.
    switch (selector) {
    case kZUVPlugInSelectorInitInstance:
        // Identifier 0 marks the instance as closed, which openDevice and the check before the
        // second switch rely on.
        l->m_device_id.store(0);
        l->m_time_out.store(kDefaultTimeout);
        l->m_callback.store(nullptr);
        return ZUVPLUGIN_NOERR;
    // Closes a box the host left open. Otherwise the driver would keep the entry as its user value
    // and call back into a freed instance.
    case kZUVPlugInSelectorFreeInstance: closeBox(l); return ZUVPLUGIN_NOERR;
    // The cast fixes the width of what is written, which must be the 4 bytes the parameter is
    // described with.
    case kUsbGpioDeviceCount: writeParam(params, 0, int32_t(UsbGpio_GetDeviceCount())); return ZUVPLUGIN_NOERR;
    case kUsbGpioNextDeviceID:
        // The search starts from the box this instance has open, or from the beginning when there
        // is none. The answer is not remembered, so asking again without opening a box starts from
        // the same place.
        writeParam(params, 0, identifierOf(UsbGpio_GetNextDeviceIdentifier(deviceOf(l->m_device_id.load()))));
        return ZUVPLUGIN_NOERR;
    case kUsbGpioOpenDevice: return openDevice(entry, l, params);
    case kUsbGpioOpenDefaultDevice: return openDefaultDevice(entry, l, params);
    case kUsbGpioErrorMessage: return errorMessage(entry, params);
    case kUsbGpioGetTimeout: writeParam(params, 0, l->m_time_out.load()); return ZUVPLUGIN_NOERR;
    case kUsbGpioSetTimeout: l->m_time_out.store(readParam<int32_t>(params, 0)); return ZUVPLUGIN_NOERR;
    }

    // The selectors of an open box.
    const uint32_t identifier = l->m_device_id.load();
    // From here on the driver is given a device. Without this check a closed instance would pass
    // null, which the driver takes as the default box and not as an error.
    if (!identifier) return ZUVPLUGIN_DEVICE_NOT_READY_ERR;
    UsbGpio_opaqueDeviceIdentifier *device = deviceOf(identifier);
    switch (selector) {
    case kUsbGpioCloseDevice: closeBox(l); return ZUVPLUGIN_NOERR;
    case kUsbGpioDeviceInfo: return deviceInfo(device, params);
    case kUsbGpioGetOutputValue: writeValue(params, UsbGpio_GetOutputValue(device)); return ZUVPLUGIN_NOERR;
    case kUsbGpioGetInputValue: writeValue(params, UsbGpio_GetInputValue(device)); return ZUVPLUGIN_NOERR;
    case kUsbGpioGetEXValue: writeValue(params, UsbGpio_GetEXValue(device)); return ZUVPLUGIN_NOERR;
    case kUsbGpioGetEYValue: writeValue(params, UsbGpio_GetEYValue(device)); return ZUVPLUGIN_NOERR;
    case kUsbGpioSetOutputValue: {
        // Reads 4 bytes and keeps the low 16 bits, so 0x00010003 sets 0x0003.
        const auto value = uint16_t(readParam<uint32_t>(params, 0));
        const int32_t status = UsbGpio_SetOutputValue(value, device, uint32_t(l->m_time_out.load()));
        // The driver's status goes into the block while the selector returns no error; a host that
        // checks only the returned error misses a timeout.
        writeParam(params, offsetof(UsbGpioSetOutputValueParams, m_error), status);
        return ZUVPLUGIN_NOERR;
    }
    }
    return ZUVPLUGIN_NOERR;
}

// Builds the four-character code from single characters, so that a row of the tables below fits on
// one line. The number after the type is the size in bytes; direction 0 marks what the host passes
// in and 1 what it gets back.
#define USBGPIO_PARAM(a, b, c, d, name, type, size, direction, description) \
    ZUVPLUGIN_PARAM(ZUV_FOURCC(a, b, c, d), name, type, size, direction, description)

// These tables describe the parameter records to the host. Each follows the order of its record
// and ends with ZUVPLUGIN_PARAMS_END, so a changed record needs its table changed too.
ZUVPlugInParamDesc deviceCountParams[] = {
    USBGPIO_PARAM('c', 'o', 'u', 'n', "m_count", kZUVPlugInVarInt32, 4, 1, "result, number of devices"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc nextDeviceIDParams[] = {
    USBGPIO_PARAM('d', 'e', 'v', 'i', "m_dev_id", kZUVPlugInVarArray, 4, 1, "next device id"),
    ZUVPLUGIN_PARAMS_END,
};
// The mask may be null, but the callback may not. The error field is the one result among the
// inputs.
ZUVPlugInParamDesc openDeviceParams[] = {
    USBGPIO_PARAM('d', 'e', 'v', 'i', "m_dev_id", kZUVPlugInVarArray, 4, 0, "device id"),
    USBGPIO_PARAM('c', 'a', 'l', 'l', "m_callback", kZUVPlugInVarPointer, 8, 0, "callback"),
    USBGPIO_PARAM('n', 'o', 't', 'i', "m_notify_mask", kZUVPlugInVarPointer, 8, 0, "notification mask"),
    USBGPIO_PARAM('e', 'r', 'r', 'o', "m_os_error", kZUVPlugInVarInt32, 4, 1, "error code"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc openDefaultDeviceParams[] = {
    USBGPIO_PARAM('e', 'r', 'r', 'o', "m_os_error", kZUVPlugInVarInt32, 4, 1, "error code"),
    ZUVPLUGIN_PARAMS_END,
};
// The rows add up to 272 bytes: 256 for the serial number and four fields of 4 bytes.
ZUVPlugInParamDesc deviceInfoParams[] = {
    USBGPIO_PARAM('s', 'e', 'r', 'i', "m_serial_nr", kZUVPlugInVarArray, 256, 1, "serial number"),
    USBGPIO_PARAM('c', 'a', 'l', 'l', "m_is16_bit", kZUVPlugInVarInt16, 4, 1, "is 16 bit flag"),
    USBGPIO_PARAM('n', 'o', 't', 'i', "m_rom_version", kZUVPlugInVarInt16, 4, 1, "ROM version"),
    USBGPIO_PARAM('n', 'o', 't', 'i', "m_drv_version", kZUVPlugInVarInt32, 4, 1, "driver version"),
    USBGPIO_PARAM('e', 'r', 'r', 'o', "m_os_error", kZUVPlugInVarInt32, 4, 1, "returned error"),
    ZUVPLUGIN_PARAMS_END,
};
// The code goes in first and the text comes back behind it, so the host must provide the full 516
// bytes.
ZUVPlugInParamDesc errorMessageParams[] = {
    USBGPIO_PARAM('e', 'r', 'r', 'o', "m_error", kZUVPlugInVarInt32, 4, 0, "error code"),
    USBGPIO_PARAM('m', 'e', 's', 's', "m_message", kZUVPlugInVarArray, 512, 1, "error message"),
    ZUVPLUGIN_PARAMS_END,
};
// Shared by getTimeout and setTimeout; the direction given is that of setTimeout.
ZUVPlugInParamDesc timeoutParams[] = {
    USBGPIO_PARAM('t', 'i', 'm', 'e', "m_time_out", kZUVPlugInVarInt32, 4, 0, "timeout"),
    ZUVPLUGIN_PARAMS_END,
};
// Shared by the output, input, EX and EY reads, which all answer through writeValue.
ZUVPlugInParamDesc getValueParams[] = {
    USBGPIO_PARAM('v', 'a', 'l', 'u', "m_value", kZUVPlugInVarInt16, 4, 1, "value"),
    USBGPIO_PARAM('p', 'a', 'd', ' ', "m_pad", kZUVPlugInVarInt16, 4, 1, "pad"),
    ZUVPLUGIN_PARAMS_END,
};
ZUVPlugInParamDesc setOutputValueParams[] = {
    USBGPIO_PARAM('v', 'a', 'l', 'u', "m_value", kZUVPlugInVarInt16, 4, 0, "value"),
    USBGPIO_PARAM('p', 'a', 'd', ' ', "m_pad", kZUVPlugInVarInt16, 4, 0, "pad"),
    USBGPIO_PARAM('e', 'r', 'r', 'o', "m_error", kZUVPlugInVarInt32, 4, 1, "result error"),
    ZUVPLUGIN_PARAMS_END,
};

// Instances always have their locals (the engine makes them with the instance).
ZUVErr answerOwn(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    UsbGpioPlugInLocals *l = localsOf(entry);
    // An entry without locals is answered with no error and nothing is done, so dispatchOwn can
    // use its locals without testing them.
    return l ? dispatchOwn(entry, l, selector, params) : ZUVPLUGIN_NOERR;
}

// Initialising and freeing are listed by name. The bundle's other selectors reach the same
// function as the second argument of dispatch.
const Route kRoutes[] = {
    {kZUVPlugInSelectorInitInstance, answerOwn},
    {kZUVPlugInSelectorFreeInstance, answerOwn},
};

} // namespace

extern "C" {

// What the engine reads about the bundle before any instance exists. The size of the locals is
// taken from the type, so a new field there needs no change here. The identifier bytes and the
// name are the bundle's identity and must stay as they are for hosts that look it up.
ZUVPlugInDescription ZUVPlugIn_identifier = {
    0x00010012,
    ZUV_FOURCC('D', 'E', 'V', '_'),
    ZUV_FOURCC('G', 'P', 'B', 'X'),
    0,
    128,
    sizeof(UsbGpioPlugInLocals),
    {0x0B, 0x69, 0x1E, 0x4A, 0x2A, 0xA4, 0x11, 0xDF, 0xB0, 0xEA, 0x00, 0x16, 0xCB, 0x95, 0x5F, 0x1B},
    "UsbGpioPlugIn",
    "UsbGpio plugin",
    nullptr,
};

// Ties each selector to its name, its parameter table and the size of its record. A new selector
// needs a row here and a case in dispatchOwn. closeDevice takes no parameters, so its row uses the
// empty table and the padding size instead of a record type.
ZUVPlugInSelector ZUVPlugIn_selectors[] = {
    ZUVPLUGIN_STANDARD_SELECTORS,
    ZUVPLUGIN_ROW(kUsbGpioDeviceCount, "deviceCount", deviceCountParams, UsbGpioDeviceCountParams,
                  "return the number of UsbGpio devices"),
    ZUVPLUGIN_ROW(kUsbGpioNextDeviceID, "nextDeviceID", nextDeviceIDParams, UsbGpioNextDeviceIDParams,
                  "get the next device id"),
    ZUVPLUGIN_ROW(kUsbGpioOpenDevice, "openDevice", openDeviceParams, UsbGpioOpenDeviceParams,
                  "open the given device"),
    ZUVPLUGIN_ROW(kUsbGpioOpenDefaultDevice, "openDefaultDevice", openDefaultDeviceParams,
                  UsbGpioOpenDefaultDeviceParams, "open the default device"),
    ZUVPLUGIN_SELECTOR_ROW(kUsbGpioCloseDevice, "closeDevice", ZUVPlugIn_empty_params,
                           ZUVPLUGIN_PAD_PARAMS_SIZE, "close the given device"),
    ZUVPLUGIN_ROW(kUsbGpioDeviceInfo, "deviceInfo", deviceInfoParams, UsbGpioDeviceInfoParams,
                  "return device information"),
    ZUVPLUGIN_ROW(kUsbGpioErrorMessage, "errorMessage", errorMessageParams, UsbGpioErrorMessageParams,
                  "return error message"),
    ZUVPLUGIN_ROW(kUsbGpioGetTimeout, "getTimeout", timeoutParams, UsbGpioTimeoutParams,
                  "return the timeout"),
    ZUVPLUGIN_ROW(kUsbGpioSetTimeout, "setTimeout", timeoutParams, UsbGpioTimeoutParams,
                  "specify the timeout"),
    ZUVPLUGIN_ROW(kUsbGpioGetOutputValue, "getOutputValue", getValueParams, UsbGpioValueParams,
                  "return output value"),
    ZUVPLUGIN_ROW(kUsbGpioSetOutputValue, "setOutputValue", setOutputValueParams, UsbGpioSetOutputValueParams,
                  "set output value"),
    ZUVPLUGIN_ROW(kUsbGpioGetInputValue, "getInputValue", getValueParams, UsbGpioValueParams,
                  "return input value"),
    ZUVPLUGIN_ROW(kUsbGpioGetEXValue, "getEXValue", getValueParams, UsbGpioValueParams, "return EX value"),
    ZUVPLUGIN_ROW(kUsbGpioGetEYValue, "getEYValue", getValueParams, UsbGpioValueParams, "return EY value"),
    ZUVPLUGIN_SELECTORS_END,
};

ZUVErr ZUVPlugIn_dispatch(ZUVPlugInEntry *entry, uint32_t selector, ZUVPlugInParams *params) {
    // The single way in for the host. Calls meant for this bundle go on to answerOwn, which finds
    // the locals, and from there to dispatchOwn, which does the work.
    return dispatch(kRoutes, answerOwn, entry, selector, params);
}

} // extern "C"
