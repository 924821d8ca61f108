/*
 * Turns the C entry points into calls on driver objects: an identifier is looked up in the shared
 * driver list, the work runs on the driver found, and exceptions are converted into a neutral
 * answer or a status code. The mask and bit functions hold no state; they are built on the plain
 * value functions, so an input mask costs one input read and an output mask is a read, a change
 * and a write. The pulse engines combine both sides, switching output pairs on and then polling
 * inputs until the counts run out or the mouse button ends the run. The state kept here is the
 * mouse button function, which is atomic so that it can be replaced while an engine polls.
 */
#include "usbgpio/UsbGpioToolbox.h"

#include "usbgpio/UsbGpioData.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The pulse engines' mouse button: there is no window system to ask, so it
// is never pressed unless a test says otherwise.
std::atomic<UsbGpioPrv_MouseButtonProc> gMouseButtonProc{nullptr};

// The pointer is loaded once into a local, so the null test and the call see the same function
// even if another thread replaces it in between.
bool mouseButtonPressed() {
    const UsbGpioPrv_MouseButtonProc proc = gMouseButtonProc.load();
    return proc && proc();
}

// An identifier is a 32-bit number carried in a pointer type; it is converted back here and must
// not be dereferenced. The shared pointer keeps the driver object alive for the caller's work,
// even if the box leaves the list meanwhile.
std::shared_ptr<UsbGpioDriver> lookUp(UsbGpio_opaqueDeviceIdentifier *device) {
    return GetUsbGpioDriver(uint32_t(reinterpret_cast<uintptr_t>(device)));
}

// Runs an entry point's work; an exception never leaves the library, the
// caller gets the neutral answer instead.
template <class Result, class Work> Result guarded(Result neutral, Work work) {
    // Result is often spelled out by callers because a neutral value such as an error constant
    // would otherwise deduce the enum type. For the same reason the work casts its returns: a
    // lambda with several returns needs one type for them.
    try {
        return work();
    } catch (...) {
        return neutral;
    }
}

// Bits from 16 up read as off, which also keeps the shift within the value's width for bit numbers
// that come straight from a caller.
bool bitOf(uint16_t value, unsigned bit) {
    return bit < 16 && ((value >> bit) & 1);
}

// Whether value satisfies characters first..15 of a 16-character mask
// (character k for bit 15 - k): on characters need their bit set, off
// characters need it clear.
bool matchesMask(uint16_t value, const char *mask, unsigned first, unsigned length) {
    // With length 8, character k stands for bit 7 - k. Value 0x05 satisfies "XXXXXIOI": character
    // 5 finds bit 2 on, character 6 finds bit 1 off and character 7 finds bit 0 on.
    for (unsigned k = first; k < length; ++k) {
        const bool on = bitOf(value, length - 1 - k);
        switch (UsbGpioBitActionOf(mask[k])) {
        case UsbGpioBitAction::On:
            if (!on) return false;
            break;
        case UsbGpioBitAction::Off:
            if (on) return false;
            break;
        // Toggle and leave-alone characters set no condition, so a mask made up of them matches
        // any value.
        default:
            break;
        }
    }
    return true;
}

// The first character of a 16-character mask that reaches the box: bits 15
// to 8 of an 8-bit box are left out, except bit 8.
unsigned firstCharacter(bool sixteenBit) {
    // Character 7 stands for bit 15 - 7 = 8, so an 8-bit box uses characters 7 to 15, nine in all.
    return sixteenBit ? 0 : 7;
}

// Digits of a version byte: the two nibbles as decimal digits when the high
// one is not zero, else the byte's decimal value.
void versionDigits(uint8_t byte, char (&text)[8]) {
    // 0x12 gives "12", and 0x0C gives "12" as well, by the decimal branch. A low nibble above 9
    // prints as two digits, so the longest text is "1515" for 0xFF, well within the 8 bytes.
    if (byte >> 4)
        std::snprintf(text, sizeof text, "%u%u", unsigned(byte >> 4), unsigned(byte & 0x0F));
    else
        std::snprintf(text, sizeof text, "%u", unsigned(byte));
}

// ---- pulse engines -----------------------------------------------------------------------

const char *const kStopMasks[4] = {"XXXXXXOO", "XXXXOOXX", "XXOOXXXX", "OOXXXXXX"};
// Exactly eight characters with no terminating zero; it may go only to functions that read a fixed
// 8 characters.
const char kAllOff[8] = {'O', 'O', 'O', 'O', 'O', 'O', 'O', 'O'};

// The output mask of the axes' directions: axis i owns characters
// 2 (3 - i) and 2 (3 - i) + 1, that is output bits 2i + 1 and 2i.
void directionMask(const int16_t counts[4], char (&mask)[8]) {
    // The parameter is a reference to an array, so sizeof gives 8 and not the size of a pointer.
    // An axis with a zero count keeps its "XX", which leaves its two outputs as they are. Counts
    // {3, 0, -2, 0} give "XXIOXXOI": bit 0 on and bit 1 off for axis 0, bit 5 on and bit 4 off for
    // axis 2.
    std::memset(mask, 'X', sizeof mask);
    for (int i = 0; i < 4; ++i) {
        char *pair = mask + 2 * (3 - i);
        if (counts[i] < 0) {
            pair[0] = 'I';
            pair[1] = 'O';
        } else if (counts[i] > 0) {
            pair[0] = 'O';
            pair[1] = 'I';
        }
    }
}

// Input reads per step: about 2 milliseconds of samples (the packet's
// samples per millisecond on an 8-bit box, twice), and at least one.
int roundsPerStep(UsbGpioDriver &driver) {
    const double packetSize = driver.GetInterruptPipeSize();
    const double interval = driver.GetInterruptPollingInterval();
    // Guards the divisions below against a zero size or interval; one read per step is the
    // fallback.
    if (packetSize <= 0 || interval <= 0) return 1;
    // A packet size of 24 and an interval of 2 give 24 / 6 = 4 samples per millisecond, hence 8
    // reads. A result below one is cut to zero by the conversion and raised to one in the next
    // line.
    const int rounds = int(2.0 / (1.0 / (packetSize / (3.0 * interval))));
    return rounds > 0 ? rounds : 1;
}

// The start of both engines: the reference inputs read, the axes switched
// on in their directions.
struct PulseStart {
    // Held for the whole run, so the engine can go on using the object after the box has left the
    // list.
    std::shared_ptr<UsbGpioDriver> driver;
    uint16_t reference = 0;
    int rounds = 1;
    int32_t status = 0;
};

// The order matters: the reference is read before the outputs change, so that input changes caused
// by the movement are measured against the state at rest. The driver may be null here; the output
// call then supplies the error in status, which both engines test before they poll.
PulseStart startAxes(const int16_t counts[4], UsbGpio_opaqueDeviceIdentifier *device, uint32_t timeout) {
    PulseStart start;
    start.driver = lookUp(device);
    char mask[8];
    directionMask(counts, mask);
    if (start.driver) start.driver->ReadInputValue(start.reference);
    start.status = UsbGpio_SetOutputValueBy8BitMask(mask, device, timeout);
    if (start.driver) start.rounds = roundsPerStep(*start.driver);
    return start;
}

// One step's input reads; the last value, or false when the box sent nothing.
bool readStep(UsbGpioDriver *driver, int rounds, uint16_t &value) {
    if (!driver) {
        value = 0;
        return true;
    }
    // Intermediate samples are read and overwritten; the engines compare the last one of the step
    // with the last one of the step before.
    for (int r = 0; r < rounds; ++r)
        if (!driver->ReadInputValue(value)) return false;
    return true;
}

} // namespace

// Takes effect at the next poll of a running engine.
void UsbGpioPrv_setMouseButtonProc(UsbGpioPrv_MouseButtonProc proc) {
    gMouseButtonProc = proc;
}

// ---- boxes and their information ------------------------------------------------------------

uint16_t UsbGpio_GetDeviceCount(void) {
    return guarded<uint16_t>(0, [] { return uint16_t(UsbGpioConnectedDeviceCount()); });
}

UsbGpio_opaqueDeviceIdentifier *UsbGpio_GetNextDeviceIdentifier(UsbGpio_opaqueDeviceIdentifier *device) {
    return guarded<UsbGpio_opaqueDeviceIdentifier *>(nullptr, [&] {
        // The result can be passed back in to walk the list; a zero from the list turns into a
        // null pointer.
        const uint32_t next = FindNextUsbGpioDriver(uint32_t(reinterpret_cast<uintptr_t>(device)));
        return reinterpret_cast<UsbGpio_opaqueDeviceIdentifier *>(uintptr_t(next));
    });
}

bool UsbGpio_Is16BitDevice(UsbGpio_opaqueDeviceIdentifier *device) {
    return guarded(false, [&] {
        auto driver = lookUp(device);
        return driver && driver->Is16BitDevice();
    });
}

uint32_t UsbGpio_GetUSBDriverVersion(UsbGpio_opaqueDeviceIdentifier *device) {
    // The version belongs to the driver class and not to a box, yet it is given only when the
    // identifier finds a box; otherwise the answer is 0.
    return guarded<uint32_t>(0, [&] { return lookUp(device) ? UsbGpioDriver::GetUSBDriverVersion() : 0; });
}

uint16_t UsbGpio_GetDeviceROMVersion(UsbGpio_opaqueDeviceIdentifier *device) {
    return guarded<uint16_t>(0, [&] {
        auto driver = lookUp(device);
        return driver ? driver->GetDeviceROMVersion() : uint16_t(0);
    });
}

int32_t UsbGpio_GetDeviceSerialnumber(unsigned char *serialNumber, UsbGpio_opaqueDeviceIdentifier *device) {
    return guarded<int32_t>(errUsbGpio_USBDriverNotFound, [&] {
        auto driver = lookUp(device);
        // The box is checked before the buffer, so a missing box is reported even when
        // serialNumber is null as well.
        if (!driver) return int32_t(errUsbGpio_USBDriverNotFound);
        if (!serialNumber) return int32_t(errUsbGpio_ParamErr);
        return driver->GetDeviceSerialnumber(serialNumber);
    });
}

unsigned char *UsbGpio_Version2String(const uint32_t *version, unsigned char *text) {
    if (!text) return nullptr;
    // The length byte is cleared first, so a null version or a failed format leaves an empty
    // Pascal string.
    text[0] = 0;
    if (!version) return text;
    const uint32_t v = *version;
    char major[8], nonRelease[8];
    // Layout from the top: major in bits 31 to 24, minor in 23 to 20, bug fix in 19 to 16, stage
    // in 15 to 8, non-release number in 7 to 0. 0x01234005 becomes "1.2.3a5".
    versionDigits(uint8_t(v >> 24), major);
    versionDigits(uint8_t(v), nonRelease);
    const unsigned minor = (v >> 20) & 0x0F, bugFix = (v >> 16) & 0x0F;
    const uint8_t stage = uint8_t(v >> 8);
    char out[64];
    int n;
    // Any stage other than these three prints without a letter and number: 0x02208000 has stage
    // 0x80 and bug fix 0, and so gives "2.2".
    if (stage != 0x20 && stage != 0x40 && stage != 0x60) {
        n = bugFix ? std::snprintf(out, sizeof out, "%s.%u.%u", major, minor, bugFix)
                   : std::snprintf(out, sizeof out, "%s.%u", major, minor);
    } else {
        const char letter = stage == 0x20 ? 'd' : stage == 0x40 ? 'a' : 'b';
        n = bugFix ? std::snprintf(out, sizeof out, "%s.%u.%u%c%s", major, minor, bugFix, letter, nonRelease)
                   : std::snprintf(out, sizeof out, "%s.%u%c%s", major, minor, letter, nonRelease);
    }
    if (n < 0) return text;
    // The length goes in front and no terminating zero is written. The longest text has 15
    // characters, so both out and the length byte have room to spare.
    text[0] = uint8_t(n);
    std::memcpy(text + 1, out, size_t(n));
    return text;
}

int32_t UsbGpio_RegisterNotification(uint32_t mode, const NotificationData *data,
                                     UsbGpio_NotificationProcPtr callback, void *userValue,
                                     UsbGpio_opaqueDeviceIdentifier *device) {
    return guarded<int32_t>(errUsbGpio_USBDriverNotFound, [&] {
        auto driver = lookUp(device);
        if (!driver) return int32_t(errUsbGpio_USBDriverNotFound);
        // The record and the callback are passed on unchecked, and 0 is returned once the driver's
        // call has come back without an exception.
        driver->RegisterNotification(mode, data, callback, userValue);
        return int32_t(0);
    });
}

void UsbGpio_ReleaseDevice(UsbGpio_opaqueDeviceIdentifier *device) {
    // The 0 is a dummy, since guarded needs a value to return.
    guarded(0, [&] {
        if (auto driver = lookUp(device)) driver->ReleaseDevice(true);
        return 0;
    });
}

// ---- inputs --------------------------------------------------------------------------------

uint16_t UsbGpio_GetInputValue(UsbGpio_opaqueDeviceIdentifier *device) {
    return guarded<uint16_t>(0, [&] {
        auto driver = lookUp(device);
        return driver ? driver->GetInputValue() : uint16_t(0);
    });
}

uint16_t UsbGpio_GetEXValue(UsbGpio_opaqueDeviceIdentifier *device) {
    return guarded<uint16_t>(0, [&] {
        auto driver = lookUp(device);
        return driver ? driver->GetEXValue() : uint16_t(0);
    });
}

uint16_t UsbGpio_GetEYValue(UsbGpio_opaqueDeviceIdentifier *device) {
    return guarded<uint16_t>(0, [&] {
        auto driver = lookUp(device);
        return driver ? driver->GetEYValue() : uint16_t(0);
    });
}

uint8_t UsbGpio_TestInputValueBit(uint8_t bit, UsbGpio_opaqueDeviceIdentifier *device) {
    // Reads a sample of its own, like the other input functions below that are built on
    // UsbGpio_GetInputValue. A bit number above 15 gives 0.
    return bitOf(UsbGpio_GetInputValue(device), bit) ? 1 : 0;
}

char UsbGpio_GetInputValueBit(uint8_t bit, UsbGpio_opaqueDeviceIdentifier *device) {
    return bitOf(UsbGpio_GetInputValue(device), bit) ? 'I' : 'O';
}

void UsbGpio_GetInputValueAs8BitMask(char *mask, UsbGpio_opaqueDeviceIdentifier *device) {
    if (!mask) return;
    // Read once before the loop, so that all eight characters describe the same sample.
    const uint16_t value = UsbGpio_GetInputValue(device);
    for (unsigned k = 0; k < 8; ++k)
        mask[k] = bitOf(value, 7 - k) ? 'I' : 'O';
}

void UsbGpio_GetInputValueAs16BitMask(char *mask, UsbGpio_opaqueDeviceIdentifier *device) {
    if (!mask) return;
    // On an 8-bit box the loop starts at character 7, so characters 0 to 6 keep the 'O' set here.
    std::memset(mask, 'O', 16);
    const unsigned first = firstCharacter(UsbGpio_Is16BitDevice(device));
    const uint16_t value = UsbGpio_GetInputValue(device);
    for (unsigned k = first; k < 16; ++k)
        mask[k] = bitOf(value, 15 - k) ? 'I' : 'O';
}

void UsbGpio_GetInputValueAsMask(char *mask, UsbGpio_opaqueDeviceIdentifier *device) {
    UsbGpio_GetInputValueAs8BitMask(mask, device);
}

bool UsbGpio_CompareInputValue8BitMask(const char *mask, UsbGpio_opaqueDeviceIdentifier *device) {
    if (!mask) return false;
    return matchesMask(UsbGpio_GetInputValue(device), mask, 0, 8);
}

bool UsbGpio_CompareInputValue16BitMask(const char *mask, UsbGpio_opaqueDeviceIdentifier *device) {
    if (!mask) return false;
    const unsigned first = firstCharacter(UsbGpio_Is16BitDevice(device));
    return matchesMask(UsbGpio_GetInputValue(device), mask, first, 16);
}

bool UsbGpio_CompareInputValueMask(const char *mask, UsbGpio_opaqueDeviceIdentifier *device) {
    return UsbGpio_CompareInputValue8BitMask(mask, device);
}

// ---- outputs -------------------------------------------------------------------------------

uint16_t UsbGpio_GetOutputValue(UsbGpio_opaqueDeviceIdentifier *device) {
    return guarded<uint16_t>(0, [&] {
        auto driver = lookUp(device);
        return driver ? driver->GetOutputValue() : uint16_t(0);
    });
}

int32_t UsbGpio_SetOutputValue(uint16_t value, UsbGpio_opaqueDeviceIdentifier *device, uint32_t timeout) {
    // Two different failures: no box for the identifier gives errUsbGpio_USBDriverNotFound, an
    // exception gives errUsbGpio_DeviceNotFound.
    return guarded<int32_t>(errUsbGpio_DeviceNotFound, [&] {
        auto driver = lookUp(device);
        return driver ? driver->SetOutputValue(value, timeout) : int32_t(errUsbGpio_USBDriverNotFound);
    });
}

int32_t UsbGpio_SetOutputValueBit(char mode, uint8_t bit, UsbGpio_opaqueDeviceIdentifier *device,
                                  uint32_t timeout) {
    // The box takes whole values, so the current output is fetched first and the other bits are
    // written back as they were.
    const uint16_t value = UsbGpioApplyBitAction(UsbGpio_GetOutputValue(device), bit, mode);
    return UsbGpio_SetOutputValue(value, device, timeout);
}

int32_t UsbGpio_SetOutputValueBy8BitMask(const char *mask, UsbGpio_opaqueDeviceIdentifier *device,
                                         uint32_t timeout) {
    if (!mask) return errUsbGpio_ParamErr;
    // Starts from the low byte alone, so bits 15 to 8 of the value written are zero. With 0x0F as
    // the current output, "XXXXIOXT" sets bit 3, clears bit 2 and toggles bit 0, which gives 0x0A.
    uint16_t value = UsbGpio_GetOutputValue(device) & 0xFF;
    for (unsigned k = 0; k < 8; ++k)
        value = UsbGpioApplyBitAction(value, 7 - k, mask[k]);
    return UsbGpio_SetOutputValue(value, device, timeout);
}

int32_t UsbGpio_SetOutputValueBy16BitMask(const char *mask, UsbGpio_opaqueDeviceIdentifier *device,
                                          uint32_t timeout) {
    if (!mask) return errUsbGpio_ParamErr;
    const unsigned first = firstCharacter(UsbGpio_Is16BitDevice(device));
    // Unlike the 8-character form, this keeps the full current value, so bits whose characters are
    // skipped or say leave alone are written back unchanged.
    uint16_t value = UsbGpio_GetOutputValue(device);
    for (unsigned k = first; k < 16; ++k)
        value = UsbGpioApplyBitAction(value, 15 - k, mask[k]);
    return UsbGpio_SetOutputValue(value, device, timeout);
}

int32_t UsbGpio_SetOutputValueByMask(const char *mask, UsbGpio_opaqueDeviceIdentifier *device,
                                     uint32_t timeout) {
    return UsbGpio_SetOutputValueBy8BitMask(mask, device, timeout);
}

int32_t UsbGpio_PulseEngine(const int16_t counts[4], const uint8_t inputBits[4],
                            UsbGpio_opaqueDeviceIdentifier *device, uint32_t timeout) {
    // An axis with a nonzero count needs an input bit below 16: higher numbers always read as off,
    // so its count would never go down.
    if (!counts || !inputBits) return errUsbGpio_ParamErr;
    return guarded<int32_t>(errUsbGpio_DeviceNotFound, [&] {
        int left[4];
        for (int i = 0; i < 4; ++i)
            left[i] = std::abs(int(counts[i]));
        const PulseStart start = startAxes(counts, device, timeout);
        // With all counts zero the start still reads an input and writes the outputs back, then
        // the loop is skipped and the result is 0.
        if (start.status != 0) return start.status;
        const std::shared_ptr<UsbGpioDriver> &driver = start.driver;
        const int rounds = start.rounds;
        uint16_t reference = start.reference;
        int32_t status = 0;

        auto anyLeft = [&] { return left[0] > 0 || left[1] > 0 || left[2] > 0 || left[3] > 0; };
        while (anyLeft()) {
            uint16_t value = reference;
            if (!readStep(driver.get(), rounds, value)) {
                // The box sent nothing for a second: the running axes stop.
                for (int i = 0; i < 4; ++i)
                    if (left[i] > 0) UsbGpio_SetOutputValueBy8BitMask(kStopMasks[i], device, timeout);
                return int32_t(errUsbGpio_Timeout);
            }
            for (int i = 0; i < 4; ++i) {
                // Both directions count: an input that goes on and off again uses up two. Finished
                // axes are passed over, so they are not stopped a second time.
                if (left[i] <= 0 || bitOf(value, inputBits[i]) == bitOf(reference, inputBits[i])) continue;
                // The stop mask touches only this axis's output pair, so the others keep running.
                if (--left[i] == 0) {
                    status = UsbGpio_SetOutputValueBy8BitMask(kStopMasks[i], device, timeout);
                    if (status != 0) return status;
                }
            }
            // Moved on only after all four axes have been compared, so that each sees the same two
            // samples.
            reference = value;
            if (mouseButtonPressed()) {
                // Clearing the counts ends the loop after this pass; the 0 written next switches
                // off all outputs, not just the axes' pairs. An engine ended this way still
                // returns 0.
                for (int &count : left)
                    count = 0;
                status = UsbGpio_SetOutputValue(0, device, timeout);
                if (status != 0) return status;
            }
        }
        return int32_t(0);
    });
}

int32_t UsbGpio_PulseEngineWhileMouseButton(int16_t counts[4], const uint8_t inputBits[4],
                                            UsbGpio_opaqueDeviceIdentifier *device, uint32_t timeout) {
    if (!counts || !inputBits) return errUsbGpio_ParamErr;
    return guarded<int32_t>(errUsbGpio_DeviceNotFound, [&] {
        // Must come before the counts are cleared, since the directions are taken from their
        // signs. The sizes of the counts play no part here.
        const PulseStart start = startAxes(counts, device, timeout);
        for (int i = 0; i < 4; ++i)
            counts[i] = 0; // from here on: the edges seen
        if (start.status != 0) return start.status;
        const std::shared_ptr<UsbGpioDriver> &driver = start.driver;
        const int rounds = start.rounds;
        uint16_t reference = start.reference;

        // If the button is not down at this point the loop is skipped, and the outputs just
        // switched on go off again with counts of zero.
        while (mouseButtonPressed()) {
            uint16_t value = reference;
            if (!readStep(driver.get(), rounds, value)) {
                // On a time-out counts still holds the changes seen up to then.
                UsbGpio_SetOutputValueBy8BitMask(kAllOff, device, timeout);
                return int32_t(errUsbGpio_Timeout);
            }
            // All four inputs are counted, even for an axis that was started with a zero count.
            // Counting stops at INT16_MAX so that the value cannot overflow.
            for (int i = 0; i < 4; ++i)
                if (bitOf(value, inputBits[i]) != bitOf(reference, inputBits[i]) && counts[i] < INT16_MAX)
                    ++counts[i];
            reference = value;
        }
        return UsbGpio_SetOutputValueBy8BitMask(kAllOff, device, timeout);
    });
}

// ---- byte channels and vendor requests ---------------------------------------------------------

int32_t UsbGpio_WriteBytes(int8_t channel, const void *data, uint32_t *count,
                           UsbGpio_opaqueDeviceIdentifier *device, uint32_t timeout) {
    return guarded<int32_t>(errUsbGpio_DeviceNotFound, [&] {
        auto driver = lookUp(device);
        if (!driver) return int32_t(errUsbGpio_USBDriverNotFound);
        // A null data pointer is accepted only with a length of zero; count is tested first
        // because the second test reads through it.
        if (!count || (!data && *count)) return int32_t(errUsbGpio_ParamErr);
        return driver->WriteBytes(channel, data, *count, timeout);
    });
}

void UsbGpio_ReadBytesFromReadBuffer(int8_t channel, void *data, uint32_t *count,
                                     UsbGpio_opaqueDeviceIdentifier *device) {
    guarded(0, [&] {
        auto driver = lookUp(device);
        if (!driver) {
            // There is no status to return, so a missing box is reported as zero bytes read.
            if (count) *count = 0;
            return 0;
        }
        driver->ReadBytesFromReadBuffer(channel, data, count);
        return 0;
    });
}

uint32_t UsbGpio_GetBytesInReadBuffer(int8_t channel, UsbGpio_opaqueDeviceIdentifier *device) {
    return guarded<uint32_t>(0, [&] {
        auto driver = lookUp(device);
        // 0 stands both for an empty buffer and for no box.
        return driver ? driver->GetBytesInReadBuffer(channel) : 0u;
    });
}

int32_t UsbGpio_SendVendorRequest(uint8_t request, uint16_t value, uint16_t index,
                                  UsbGpio_opaqueDeviceIdentifier *device, uint32_t timeout) {
    return guarded<int32_t>(errUsbGpio_DeviceNotFound, [&] {
        auto driver = lookUp(device);
        if (!driver) return int32_t(errUsbGpio_USBDriverNotFound);
        // The request's fields go to the driver unchanged, and the status it returns passes
        // through to the caller.
        return driver->SendVendorRequest(request, value, index, timeout);
    });
}
