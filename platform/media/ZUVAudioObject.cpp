/*
 * Answers property reads on audio objects by turning a device list into raw bytes. The size query
 * and the data read both go through answer(), which picks the object, then the property, and
 * returns a status with the bytes; one reports their length, the other copies them out. No state
 * is kept: a call works on the list it is given or on a fresh AudioDevices::all(), so a size and a
 * later read can differ when the list changes in between. The caller's memory is written only when
 * a read succeeds.
 */
#include "platform/media/ZUVAudioObject.h"

#include "platform/media/ZUVAudioBufferList.h"
#include "platform/media/ZUVAudioDevices.h"
#include "platform/media/ZUVAudioFormat.h"
#include "platform/media/ZUVAudioInputPrv.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace zuv {

namespace {

// The first marked device wins. The result points into the caller's list, so it lasts only while
// that list stays unchanged.
const AudioDeviceInfo *systemDefaultCardDevice(const std::vector<AudioDeviceInfo> &devices) {
    for (const auto &device : devices)
        if (device.systemDefault) return &device;
    return nullptr;
}

// Falls to 0 when the list has neither kind of device; answer() still reports that 0 with
// kAudioHardwareNoError, so a caller has to test the id as well as the status.
AudioDeviceID defaultOutput(const std::vector<AudioDeviceInfo> &devices) {
    if (const AudioDeviceInfo *card = systemDefaultCardDevice(devices)) return card->id;
    for (const auto &device : devices)
        if (device.builtInOutput) return device.id;
    return 0;
}

AudioDeviceID defaultInput(const std::vector<AudioDeviceInfo> &devices) {
    // A marked card without inputs does not end the search; the ALSA devices and the null device
    // are still tried.
    if (const AudioDeviceInfo *card = systemDefaultCardDevice(devices); card && card->inputChannels > 0)
        return card->id;
    const bool alsaInputs = std::any_of(devices.begin(), devices.end(), [](const AudioDeviceInfo &device) {
        return device.id < kFirstVirtualAudioDeviceID && device.inputChannels > 0;
    });
    const int card = alsaInputs ? alsaDefaultOutputCard() : -1; // ALSA is asked only when it has inputs
    // The ALSA ids used here carry the card number above the low eight bits, counted from id 1: id
    // 256 gives 255 >> 8 = card 0, id 257 gives 256 >> 8 = card 1. A card of -1 matches no device.
    for (const auto &device : devices)
        if (device.id < kFirstVirtualAudioDeviceID && device.inputChannels > 0 && card >= 0 &&
            int((device.id - 1) >> 8) == card)
            return device.id;
    // The null device is looked up in the list, not returned outright, so a nonzero result names a
    // device the caller can find there.
    for (const auto &device : devices)
        if (device.id == AudioDevices::nullDeviceID()) return device.id;
    return 0;
}

// Copies the object's memory as it stands, in the machine's byte order, so it suits only plain
// data without owned pointers.
template <class T> std::string bytesOf(const T &value) {
    return std::string(reinterpret_cast<const char *>(&value), sizeof value);
}

// With 2 channels the result is the list head plus one entry of 2 channels. With 0 channels it is
// the head alone, holding a buffer count of 0. The entry has no size and no data pointer, as it
// describes a layout and carries no sound.
std::string streamConfiguration(uint32_t channels) {
    const uint32_t buffers = channels > 0 ? 1 : 0;
    // The size starts at the offset of the entries, not at sizeof the list, so that padding and
    // any entry declared inside the struct are not counted twice.
    std::string bytes(offsetof(ZUVAudioBufferList, buffers) + buffers * sizeof(ZUVAudioBufferListEntry),
                      '\0');
    std::memcpy(bytes.data(), &buffers, sizeof buffers);
    if (buffers) {
        ZUVAudioBufferListEntry entry{channels, 0, nullptr};
        std::memcpy(bytes.data() + offsetof(ZUVAudioBufferList, buffers), &entry, sizeof entry);
    }
    return bytes;
}

// What answer() found: on failure the bytes stay empty and only the status counts.
struct Answer {
    int32_t status = kAudioHardwareNoError;
    std::string bytes;
    bool text = false; // cut to the room given, with its zero byte kept
};

Answer failure(int32_t status) {
    return {status, {}, false};
}

// The one place where the device list becomes property data.
Answer answer(const std::vector<AudioDeviceInfo> &devices, uint32_t objectID,
              const AudioObjectPropertyAddress &address) {
    // The system object is tested before the list is searched. Neither the scope nor the element
    // is checked for it.
    if (objectID == kAudioObjectSystemObject) {
        AudioDeviceID id = 0;
        switch (address.selector) {
        case kAudioHardwarePropertyDefaultInputDevice:
            id = defaultInput(devices);
            break;
        case kAudioHardwarePropertyDefaultOutputDevice:
        case kAudioHardwarePropertyDefaultSystemOutputDevice:
            id = defaultOutput(devices);
            break;
        default:
            return failure(kAudioHardwareUnknownPropertyError);
        }
        return {kAudioHardwareNoError, bytesOf(uint32_t(id)), false};
    }
    const AudioDeviceInfo *device = nullptr;
    for (const auto &candidate : devices)
        if (candidate.id == objectID) device = &candidate;
    if (!device) return failure(kAudioHardwareBadObjectError);
    switch (address.selector) {
    case kAudioDevicePropertySafetyOffset:
        return {kAudioHardwareNoError, bytesOf(uint32_t(0)), false};
    case kAudioDevicePropertyBufferFrameSize:
        // Computed for ALSA devices too, though AudioOutputUnit uses this function only for ids
        // from kFirstVirtualAudioDeviceID on.
        return {kAudioHardwareNoError, bytesOf(virtualBufferFrames(*device)), false};
    case kAudioDevicePropertyStreamFormat: {
        ZUVAudioStreamDescription format{};
        format.sampleRate = device->nominalSampleRate;
        format.formatID = ZUVAudioFormat_LinearPCM;
        format.formatFlags = ZUVAudioFormatFlag_IsFloat | ZUVAudioFormatFlag_IsPacked;
        format.channelsPerFrame = device->outputChannels;
        format.bitsPerChannel = 32;
        format.framesPerPacket = 1;
        // Interleaved, so a frame holds every channel: 2 channels of 4 bytes make 8 bytes. One
        // frame per packet makes both sizes equal.
        format.bytesPerFrame = format.bytesPerPacket = 4 * device->outputChannels;
        return {kAudioHardwareNoError, bytesOf(format), false};
    }
    case kAudioDevicePropertyDeviceName:
        // The zero byte is part of the bytes so that the size query counts it: "Mic" reports 4.
        return {kAudioHardwareNoError, device->name + '\0', true};
    case kAudioDevicePropertyStreamConfiguration:
        // The one property whose answer depends on the scope. The wildcard and global scopes are
        // refused here, since they do not say which side is meant.
        if (address.scope == kAudioDevicePropertyScopeOutput)
            return {kAudioHardwareNoError, streamConfiguration(device->outputChannels), false};
        if (address.scope == kAudioDevicePropertyScopeInput)
            return {kAudioHardwareNoError, streamConfiguration(device->inputChannels), false};
        return failure(kAudioHardwareIllegalOperationError);
    default:
        return failure(kAudioHardwareUnknownPropertyError);
    }
}

// The length of text that fits in room bytes, not ending inside a UTF-8 sequence.
size_t fittingTextLength(const std::string &text, size_t room) {
    size_t length = std::min(text.size(), room);
    if (length == text.size()) return length;
    // A byte of the form 10xxxxxx continues a character, so the cut moves back until the first
    // byte left out starts one. "Café" is 5 bytes; with room for 4, text[4] continues the é, so
    // the length drops to 3 and the whole letter goes.
    while (length > 0 && (uint8_t(text[length]) & 0xC0) == 0x80)
        --length;
    return length;
}

} // namespace

int32_t audioObjectGetPropertyDataSize(uint32_t objectID, const AudioObjectPropertyAddress &address,
                                       uint32_t *outDataSize) {
    if (!outDataSize) return kAudioHardwareIllegalOperationError;
    const Answer result = answer(AudioDevices::all(), objectID, address);
    // On failure *outDataSize keeps its old value.
    if (result.status == kAudioHardwareNoError) *outDataSize = uint32_t(result.bytes.size());
    return result.status;
}

int32_t audioObjectGetPropertyData(uint32_t objectID, const AudioObjectPropertyAddress &address,
                                   uint32_t *ioDataSize, void *data) {
    return audioObjectGetPropertyData(AudioDevices::all(), objectID, address, ioDataSize, data);
}

int32_t audioObjectGetPropertyData(const std::vector<AudioDeviceInfo> &devices, uint32_t objectID,
                                   const AudioObjectPropertyAddress &address, uint32_t *ioDataSize,
                                   void *data) {
    if (!ioDataSize || !data) return kAudioHardwareIllegalOperationError;
    Answer result = answer(devices, objectID, address);
    if (result.status != kAudioHardwareNoError) return result.status;
    if (result.text) {
        // Even an empty name needs one byte for its end; this also keeps the subtraction below
        // from wrapping around.
        if (*ioDataSize == 0) return kAudioHardwareBadPropertySizeError;
        // The stored zero byte is taken off and written again after the cut. "Speakers" with 5
        // bytes of room becomes "Spea" and a zero byte, and *ioDataSize stays 5.
        std::string text = result.bytes.substr(0, result.bytes.size() - 1);
        const size_t length = fittingTextLength(text, *ioDataSize - 1);
        std::memcpy(data, text.data(), length);
        static_cast<char *>(data)[length] = '\0';
        *ioDataSize = uint32_t(length + 1);
        return kAudioHardwareNoError;
    }
    // Fixed-size values are never cut. More room than needed is fine: *ioDataSize then drops to
    // the bytes written.
    if (*ioDataSize < result.bytes.size()) return kAudioHardwareBadPropertySizeError;
    std::memcpy(data, result.bytes.data(), result.bytes.size());
    *ioDataSize = uint32_t(result.bytes.size());
    return kAudioHardwareNoError;
}

} // namespace zuv
