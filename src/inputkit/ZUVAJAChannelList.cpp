/*
 * Lists the ports of all cards, groups them by serial number and then numbers and names them per
 * card. The name and index given at creation are provisional; the last loop replaces both.
 */
#include "inputkit/ZUVAJAChannelList.h"

#include "inputkit/VRQDevice.h"
#include "core/cs/ZUVCSLog.h"

#include <algorithm>

std::string ajaSerialNumberText(uint64_t serialNumber) {
    std::string text(8, '\0');
    // Byte i becomes character i: 0x3837363534333231 gives "12345678". Zero bytes stay in the text
    // as NUL characters, so its length is 8 for any number.
    for (size_t i = 0; i < 8; ++i) text[i] = char((serialNumber >> (8 * i)) & 0xFF);
    return text;
}

std::vector<VRQChannel::Ptr> ajaChannels(zuv::aja::ZUVAJADriver &driver, bool passthrough) {
    std::vector<VRQChannel::Ptr> channels;
    const uint32_t count = driver.deviceCount();
    for (uint32_t index = 0; index < count; ++index) {
        zuv::aja::DeviceInfo info;
        if (!driver.deviceInfo(index, info)) continue;
        uint32_t inputs = info.videoInputs;
        if (passthrough && info.bidirectionalSDI) {
            ZUVCSLogLevel(kZUVLogInfo, "Will only display half the available inputs! (Video Passthrough enabled!)");
            // Integer division rounds down, so 5 inputs would leave 2.
            inputs /= 2;
        }
        for (uint32_t j = 0; j < inputs; ++j)
            channels.push_back(VRQChannel::create(info.description, ajaSerialNumberText(info.serialNumber), int32_t(j),
                                                  VRQDeviceTypeAJA));
    }
    // Brings equal serial numbers together, which the numbering below relies on; being stable, it
    // keeps the ports of a card in order.
    std::stable_sort(channels.begin(), channels.end(), [](const VRQChannel::Ptr &a, const VRQChannel::Ptr &b) {
        return *a->serialNumber() < *b->serialNumber();
    });
    int32_t iterator = 0;
    for (size_t i = 0; i < channels.size(); ++i) {
        // Counts up while the serial number repeats and restarts at 0 when it changes: serials A,
        // A, B give 0, 1, 0.
        iterator = i > 0 && *channels[i]->serialNumber() == *channels[i - 1]->serialNumber() ? iterator + 1 : 0;
        channels[i]->setIterator(iterator);
        channels[i]->setName("AJA - " + *channels[i]->serialNumber() + " - " + std::to_string(iterator));
    }
    return channels;
}
