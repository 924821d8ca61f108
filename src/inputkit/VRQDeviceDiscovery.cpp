/*
 * Keeps one entry per device type in a mutex-guarded table and builds devices from it. Listing
 * channels makes a device per family just to read its channels, while opening a channel makes one
 * and returns it only if it accepts that channel. Entries are copied out under the lock and their
 * functions run after it is released, so a factory may itself call registerFamily() without
 * deadlock. A family has to be registered before the call that needs it; until then it is skipped
 * or yields null.
 */
#include "inputkit/VRQDeviceDiscovery.h"

#include "inputkit/ZUVAdditions.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVUserDefaults.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace {

constexpr const char *kVirtualDevicesActiveKey = "VRQVirtualDevicesActive";
constexpr const char *kVirtualDeviceCountKey = "VRQVirtualDeviceCount";

// Fixes the order of the listed channels and also whose capabilities are logged, since the last
// device made wins.
constexpr std::array<VRQDeviceType, 4> kFamilyOrder = {VRQDeviceTypeAJA, VRQDeviceTypeBlackmagic,
                                                       VRQDeviceTypeDeltacast, VRQDeviceTypeVirtual};

std::mutex &familiesMutex() {
    static std::mutex mutex;
    return mutex;
}

// Indexed by the type code, 0 to 3. The table and its mutex are function-local statics,
// constructed on first use, so a family can register during static initialisation whatever the
// order of the source files.
std::array<VRQDeviceDiscovery::Family, 4> &families() {
    static std::array<VRQDeviceDiscovery::Family, 4> registered;
    return registered;
}

VRQDeviceDiscovery::Family familyOf(int32_t type) {
    // A channel can carry any integer as its type, so the range is checked before the value
    // becomes an index.
    if (type < VRQDeviceTypeAJA || type > VRQDeviceTypeVirtual) return {};
    std::lock_guard<std::mutex> lock(familiesMutex());
    return families()[size_t(type)];
}

VRQDevice::Ptr makeDevice(int32_t type, uint64_t numberOfChannels) {
    VRQDeviceDiscovery::Family family = familyOf(type);
    return family.makeDevice ? family.makeDevice(numberOfChannels) : nullptr;
}

} // namespace

VRQDeviceDiscovery::Family VRQDeviceDiscovery::registerFamily(VRQDeviceType type, Family family) {
    if (type < VRQDeviceTypeAJA || type > VRQDeviceTypeVirtual) return {};
    std::lock_guard<std::mutex> lock(familiesMutex());
    // After the swap the parameter holds the previous entry, which is what the caller gets back.
    std::swap(families()[size_t(type)], family);
    return family;
}

std::vector<VRQChannel::Ptr> VRQDeviceDiscovery::availableChannels() {
    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    std::vector<VRQChannel::Ptr> channels;
    VRQDevice::Ptr last;
    for (VRQDeviceType type : kFamilyOrder) {
        uint64_t numberOfChannels = 0;
        if (type == VRQDeviceTypeVirtual) {
            if (!defaults.object(kVirtualDevicesActiveKey)) continue;
            // A negative setting is clamped before the cast; -1 would otherwise turn into 2^64 - 1
            // channels.
            numberOfChannels = uint64_t(std::max<int64_t>(defaults.integer(kVirtualDeviceCountKey), 0));
        }
        VRQDevice::Ptr device = makeDevice(type, numberOfChannels);
        if (!device) continue;
        for (VRQChannel::Ptr &channel : device->channels()) channels.push_back(std::move(channel));
        last = std::move(device);
    }
    if (last) ZUVCSLog("%s", deviceCapabilitiesForDevice(*last)->XMLString().c_str());
    return channels;
}

VRQDevice::Ptr VRQDeviceDiscovery::deviceForChannel(const VRQChannel::Ptr &channel) {
    if (!channel) return nullptr;
    VRQDevice::Ptr device = makeDevice(channel->type(), 0);
    if (!device || !device->setChannel(channel)) return nullptr;
    return device;
}

void VRQDeviceDiscovery::cleanUpDevices() {
    Family aja = familyOf(VRQDeviceTypeAJA);
    if (aja.releaseCardsIntoStandardMode) aja.releaseCardsIntoStandardMode();
}

zuv::XMLNodePtr VRQDeviceDiscovery::deviceCapabilitiesForDevice(VRQDevice &device) {
    zuv::Value::Array formats, bitrates;
    for (const std::string &name : device.supportedVideoModes()) formats.emplace_back(name);
    for (uint64_t bitrate : device.availableAudioBitrates()) bitrates.emplace_back(bitrate);
    const zuv::Value::Dictionary capabilities = {
        {"VideoInputDeviceType", device.type()},
        {"VideoInputDeviceSupportedVideoFormats", std::move(formats)},
        {"VideoInputDeviceSupportedAudioBitrates", std::move(bitrates)},
        {"VideoInputDeviceAvailableChannelCount", device.channels().size()},
    };
    // The entries of the two arrays above are named after what they hold.
    const zuv::Value::Array *formatsEntry = capabilities.at("VideoInputDeviceSupportedVideoFormats").array();
    const zuv::Value::Array *bitratesEntry = capabilities.at("VideoInputDeviceSupportedAudioBitrates").array();
    // The callback recognises the two arrays by address, so capabilities must stay alive and
    // unchanged until the XML is built.
    return ZUVAdditions::XMLWithRootTag(capabilities, "VideoInputDeviceCapabilities",
                                        [&](const zuv::Value::Array &array) -> std::string {
                                            if (&array == formatsEntry) return "VideoInputDeviceInputVideoFormat";
                                            if (&array == bitratesEntry) return "VideoInputDeviceSupportedBitrate";
                                            return "entry";
                                        });
}
