// The input ports of the AJA cards as channels: one per video input (half of
// them on a card with bidirectional SDI when the inputs pass through), named
// "AJA - <serial> - <i>" where i counts the ports of one card from 0.
#pragma once

#include "inputkit/VRQChannel.h"
#include "inputkit/drivers/ZUVAJADriver.h"
#include "platform/base/zuv_export.h"

#include <string>
#include <vector>

// The serial number as its eight characters, least significant byte first.
ZUV_EXPORT std::string ajaSerialNumberText(uint64_t serialNumber);

ZUV_EXPORT std::vector<VRQChannel::Ptr> ajaChannels(zuv::aja::ZUVAJADriver &driver, bool passthrough);
