/* UsbGpioDriver's C interface: the USB GPI boxes attached to the machine,
 * listed by the library from the moment it is loaded, and addressed by their
 * identifiers (a null identifier selects the first listed box).
 *
 * Inputs are handed out sample by sample: each call returns the next sample
 * of the box's current interrupt packet that the caller has not had yet, and
 * waits for it when needed. A box that sends nothing for a second makes the
 * waiting call answer its neutral value (0, false or an empty result).
 *
 * Masks are strings of 8 or 16 characters, most significant bit first and
 * not zero-terminated: "1", "I", "i" for on, "0", "O", "o" for off, "T", "t"
 * for toggle (or watch), anything else (by custom "X") for leave alone.
 *
 * Serial numbers and version texts are Pascal strings (a length byte, then
 * the characters in the Mac Roman encoding) in the caller's 256 bytes.
 * Time-outs are in sixtieths of a second.
 *
 * Notification callbacks run on the box's own thread. A callback must not
 * read the same box's inputs (that read may have to wait for the packet the
 * same thread delivers); it hands the event to a thread of its own. */
#ifndef USBGPIOTOOLBOX_H
#define USBGPIOTOOLBOX_H

#include "platform/base/zuv_export.h"

#include <stdbool.h>
#include <stdint.h>

ZUV_EXTERN_C_BEGIN

/* Status codes of the library (0: success; other platform USB statuses pass through). */
enum {
    errUsbGpio_OutOfParamBlocks = 13000,
    errUsbGpio_Timeout = 13001,
    errUsbGpio_BadSync = 13002,
    errUsbGpio_USBDriverNotFound = 13003,
    errUsbGpio_WrongPipeIndex = 13004,
    errUsbGpio_MaxDevicesReached = 13005,
    errUsbGpio_DeviceNotFound = 13006,
    errUsbGpio_CFNil = 13007,
    errUsbGpio_NoConfigurationsError = 13008,
    errUsbGpio_API_NotSupported = 13009
};

/* A missing required argument. */
enum { errUsbGpio_ParamErr = -50 };

typedef struct UsbGpio_opaqueDeviceIdentifier UsbGpio_opaqueDeviceIdentifier;

/* What a notification reports (the mode of UsbGpio_RegisterNotification):
 * 0 off; 1 the 8-character input mask; 2 and 3 EX above or below the
 * threshold; 4 and 5 EY above or below it; 6 bytes waiting on a byte
 * channel; 7 the input mask of the box's full width. */
typedef void (*UsbGpio_NotificationProcPtr)(uint32_t mode, uint16_t value, void *userValue);

/* The record passed with a notification request (28 bytes). */
typedef struct NotificationData {
    char mask16[16];    /* first character for bit 15 (mode 7 on a 16-bit box) */
    char mask8[8];      /* first character for bit 7 (modes 1 and 7 on an 8-bit box) */
    uint16_t threshold; /* modes 2 to 5 */
    uint8_t channel;    /* mode 6 */
    uint8_t reserved;
} NotificationData;

/* The driver's version: 2.2, final stage. */
#define kUsbGpio_DriverVersion 0x02208000u

/* Boxes and their information. */
ZUV_EXPORT uint16_t UsbGpio_GetDeviceCount(void);
ZUV_EXPORT UsbGpio_opaqueDeviceIdentifier *
UsbGpio_GetNextDeviceIdentifier(UsbGpio_opaqueDeviceIdentifier *device);
ZUV_EXPORT bool UsbGpio_Is16BitDevice(UsbGpio_opaqueDeviceIdentifier *device);
ZUV_EXPORT uint32_t UsbGpio_GetUSBDriverVersion(UsbGpio_opaqueDeviceIdentifier *device);
ZUV_EXPORT uint16_t UsbGpio_GetDeviceROMVersion(UsbGpio_opaqueDeviceIdentifier *device);
ZUV_EXPORT int32_t UsbGpio_GetDeviceSerialnumber(unsigned char *serialNumber,
                                                 UsbGpio_opaqueDeviceIdentifier *device);
ZUV_EXPORT unsigned char *UsbGpio_Version2String(const uint32_t *version, unsigned char *text);
ZUV_EXPORT int32_t UsbGpio_RegisterNotification(uint32_t mode, const NotificationData *data,
                                                UsbGpio_NotificationProcPtr callback, void *userValue,
                                                UsbGpio_opaqueDeviceIdentifier *device);
ZUV_EXPORT void UsbGpio_ReleaseDevice(UsbGpio_opaqueDeviceIdentifier *device);

/* Inputs. */
ZUV_EXPORT uint16_t UsbGpio_GetInputValue(UsbGpio_opaqueDeviceIdentifier *device);
ZUV_EXPORT uint16_t UsbGpio_GetEXValue(UsbGpio_opaqueDeviceIdentifier *device);
ZUV_EXPORT uint16_t UsbGpio_GetEYValue(UsbGpio_opaqueDeviceIdentifier *device);
ZUV_EXPORT uint8_t UsbGpio_TestInputValueBit(uint8_t bit, UsbGpio_opaqueDeviceIdentifier *device);
ZUV_EXPORT char UsbGpio_GetInputValueBit(uint8_t bit, UsbGpio_opaqueDeviceIdentifier *device);
ZUV_EXPORT void UsbGpio_GetInputValueAs8BitMask(char *mask, UsbGpio_opaqueDeviceIdentifier *device);
ZUV_EXPORT void UsbGpio_GetInputValueAs16BitMask(char *mask, UsbGpio_opaqueDeviceIdentifier *device);
ZUV_EXPORT void UsbGpio_GetInputValueAsMask(char *mask, UsbGpio_opaqueDeviceIdentifier *device);
ZUV_EXPORT bool UsbGpio_CompareInputValue8BitMask(const char *mask, UsbGpio_opaqueDeviceIdentifier *device);
ZUV_EXPORT bool UsbGpio_CompareInputValue16BitMask(const char *mask, UsbGpio_opaqueDeviceIdentifier *device);
ZUV_EXPORT bool UsbGpio_CompareInputValueMask(const char *mask, UsbGpio_opaqueDeviceIdentifier *device);

/* Outputs. */
ZUV_EXPORT uint16_t UsbGpio_GetOutputValue(UsbGpio_opaqueDeviceIdentifier *device);
ZUV_EXPORT int32_t UsbGpio_SetOutputValue(uint16_t value, UsbGpio_opaqueDeviceIdentifier *device,
                                          uint32_t timeout);
ZUV_EXPORT int32_t UsbGpio_SetOutputValueBit(char mode, uint8_t bit, UsbGpio_opaqueDeviceIdentifier *device,
                                             uint32_t timeout);
ZUV_EXPORT int32_t UsbGpio_SetOutputValueBy8BitMask(const char *mask, UsbGpio_opaqueDeviceIdentifier *device,
                                                    uint32_t timeout);
ZUV_EXPORT int32_t UsbGpio_SetOutputValueBy16BitMask(const char *mask, UsbGpio_opaqueDeviceIdentifier *device,
                                                     uint32_t timeout);
ZUV_EXPORT int32_t UsbGpio_SetOutputValueByMask(const char *mask, UsbGpio_opaqueDeviceIdentifier *device,
                                                uint32_t timeout);
/* Four axes, each an output pair (bits 2i + 1 and 2i) counted on one input
 * bit: a negative count switches bit 2i + 1 on, a positive one bit 2i, and
 * each axis stops when its input has changed that many times. */
ZUV_EXPORT int32_t UsbGpio_PulseEngine(const int16_t counts[4], const uint8_t inputBits[4],
                                       UsbGpio_opaqueDeviceIdentifier *device, uint32_t timeout);
/* The same while the mouse button is held; counts returns the changes seen. */
ZUV_EXPORT int32_t UsbGpio_PulseEngineWhileMouseButton(int16_t counts[4], const uint8_t inputBits[4],
                                                       UsbGpio_opaqueDeviceIdentifier *device,
                                                       uint32_t timeout);

/* Byte channels and vendor requests. */
ZUV_EXPORT int32_t UsbGpio_WriteBytes(int8_t channel, const void *data, uint32_t *count,
                                      UsbGpio_opaqueDeviceIdentifier *device, uint32_t timeout);
ZUV_EXPORT void UsbGpio_ReadBytesFromReadBuffer(int8_t channel, void *data, uint32_t *count,
                                                UsbGpio_opaqueDeviceIdentifier *device);
ZUV_EXPORT uint32_t UsbGpio_GetBytesInReadBuffer(int8_t channel, UsbGpio_opaqueDeviceIdentifier *device);
ZUV_EXPORT int32_t UsbGpio_SendVendorRequest(uint8_t request, uint16_t value, uint16_t index,
                                             UsbGpio_opaqueDeviceIdentifier *device, uint32_t timeout);

/* The pulse engines ask this function whether the mouse button is down.
 * Without a window system to ask, the button counts as never pressed; tests
 * install their own (null restores that). */
typedef bool (*UsbGpioPrv_MouseButtonProc)(void);
ZUV_EXPORT void UsbGpioPrv_setMouseButtonProc(UsbGpioPrv_MouseButtonProc proc);

ZUV_EXTERN_C_END

#endif
