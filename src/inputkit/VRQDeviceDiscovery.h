// VRQDeviceDiscovery: the kit's front door. It lists the input channels of
// every device family (AJA, Blackmagic and Deltacast cards, then the
// simulated device when the defaults key VRQVirtualDevicesActive exists),
// makes the device of a channel, returns the AJA cards to their standard
// state and describes a device's capabilities as XML.
//
// The device classes make themselves known with registerFamily; a family
// whose class is not registered offers no channels and no devices.
#pragma once

#include "inputkit/VRQDevice.h"
#include "platform/base/ZUVXMLDocument.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <functional>
#include <vector>

class ZUV_EXPORT VRQDeviceDiscovery {
  public:
    // What discovery knows of a family's device class.
    struct Family {
        // A new device. numberOfChannels is the simulated device's channel
        // count (the integer of VRQVirtualDeviceCount) when discovery lists
        // channels, 0 for a device made for a channel; card families ignore it.
        std::function<VRQDevice::Ptr(uint64_t numberOfChannels)> makeDevice;
        // Returns the family's cards to their standard state (AJA only).
        std::function<void()> releaseCardsIntoStandardMode;
    };

    // The channels of a new AJA, Blackmagic and Deltacast device, then of a
    // new simulated device when VRQVirtualDevicesActive exists (any value);
    // the capability XML of the last device made goes to the log.
    static std::vector<VRQChannel::Ptr> availableChannels();
    // A new device of the channel's type bound to it, or null when the type
    // is unknown or not registered or the device refuses the channel.
    static VRQDevice::Ptr deviceForChannel(const VRQChannel::Ptr &channel);
    // After the last AJA device has stopped.
    static void cleanUpDevices();
    // <VideoInputDeviceCapabilities> with the device's type, supported modes
    // and audio depths and its number of channels.
    static zuv::XMLNodePtr deviceCapabilitiesForDevice(VRQDevice &device);

    // Registers (or, with an empty Family, removes) the device class of a
    // type; answers the one registered before.
    static Family registerFamily(VRQDeviceType type, Family family);
};
