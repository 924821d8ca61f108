/*
 * Builds a record of an audio device from a device list and counts its channels on request. The
 * constructor copies the simple properties, the name and the list's own fields into members, which
 * the accessors then return. The channel counts are not stored: each call queries the device by
 * its id and adds up the buffers of its stream configuration. The factories differ only in whether
 * they make a record for every listed device or for one id.
 */
#include "platform/media/ZUVAudioDevice.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kNameBufferBytes = 128;

void readDeviceProperty(const std::vector<zuv::AudioDeviceInfo> &devices, zuv::AudioDeviceID id,
                        uint32_t selector, uint32_t size, void *into) {
    // The wildcards leave scope and element open, so the selector alone picks the property.
    const zuv::AudioObjectPropertyAddress address{selector, zuv::kAudioObjectPropertyScopeWildcard,
                                                  zuv::kAudioObjectPropertyElementWildcard};
    zuv::audioObjectGetPropertyData(devices, id, address, &size, into); // a failed read leaves the zeros
}

} // namespace

ZUVAudioDevice::ZUVAudioDevice(zuv::AudioDeviceID deviceID, const std::vector<zuv::AudioDeviceInfo> &devices)
    : deviceID_(deviceID) {
    readDeviceProperty(devices, deviceID, zuv::kAudioDevicePropertySafetyOffset, sizeof safetyOffset_,
                       &safetyOffset_);
    readDeviceProperty(devices, deviceID, zuv::kAudioDevicePropertyBufferFrameSize, sizeof bufferSizeFrames_,
                       &bufferSizeFrames_);
    readDeviceProperty(devices, deviceID, zuv::kAudioDevicePropertyStreamFormat, sizeof streamFormat_,
                       &streamFormat_);
    char name[kNameBufferBytes] = {};
    readDeviceProperty(devices, deviceID, zuv::kAudioDevicePropertyDeviceName, sizeof name, name);
    // strnlen stops at the buffer's end, so a name that fills all 128 bytes without a terminator
    // is not read past it.
    name_.assign(name, strnlen(name, sizeof name));

    // The layout is set the same for every device, not read from it.
    channelLayout_.channelLayoutTag = (101u << 16) | 2u;
    channelLayout_.numberChannelDescriptions = 2;
    channelLayout_.channelDescriptions[0].channelLabel = 1;
    channelLayout_.channelDescriptions[1].channelLabel = 2;

    // The UID and the built-in flag come straight from the list entry. Without a matching entry
    // they stay empty and false.
    for (const zuv::AudioDeviceInfo &info : devices)
        if (info.id == deviceID) {
            uid_ = info.uid;
            builtInOutput_ = info.builtInOutput;
        }
}

// Asks for the size first, then for the data into a block of that size. The query goes by id, not
// through the list given to the constructor.
uint32_t ZUVAudioDevice::channelsWithProperty(const zuv::AudioObjectPropertyAddress &address) const {
    uint32_t size = 0;
    if (zuv::audioObjectGetPropertyDataSize(deviceID_, address, &size) != zuv::kAudioHardwareNoError)
        return 0;
    // Anything shorter than 8 bytes ends before the first entry.
    if (size < offsetof(ZUVAudioBufferList, buffers)) return 0;
    std::vector<uint64_t> block((size + 7) / 8); // aligned for the list's entries
    auto *list = reinterpret_cast<ZUVAudioBufferList *>(block.data());
    if (zuv::audioObjectGetPropertyData(deviceID_, address, &size, list) != zuv::kAudioHardwareNoError)
        return 0;
    // Entries are limited to those that fit the bytes received: 40 bytes give (40 - 8) / 16 = 2,
    // even if numberBuffers says more.
    const size_t room = (size - offsetof(ZUVAudioBufferList, buffers)) / sizeof(ZUVAudioBufferListEntry);
    uint32_t channels = 0;
    for (size_t i = 0; i < list->numberBuffers && i < room; ++i)
        channels += list->buffers[i].numberChannels;
    return channels;
}

uint32_t ZUVAudioDevice::channels() const {
    return channelsWithProperty(
        {zuv::kAudioDevicePropertyStreamConfiguration, zuv::kAudioDevicePropertyScopeOutput, 0});
}

uint32_t ZUVAudioDevice::inputChannels() const {
    return channelsWithProperty(
        {zuv::kAudioDevicePropertyStreamConfiguration, zuv::kAudioDevicePropertyScopeInput, 0});
}

std::vector<ZUVAudioDevice::Ptr> ZUVAudioDevice::audioDevices() {
    // The list is taken once and shared, so all records describe the same moment.
    const std::vector<zuv::AudioDeviceInfo> list = zuv::AudioDevices::all();
    std::vector<Ptr> devices;
    for (const zuv::AudioDeviceInfo &info : list)
        devices.push_back(std::make_shared<ZUVAudioDevice>(info.id, list));
    return devices;
}

ZUVAudioDevice::Ptr ZUVAudioDevice::initWithDeviceID(zuv::AudioDeviceID deviceID) {
    return std::make_shared<ZUVAudioDevice>(deviceID, zuv::AudioDevices::all());
}
