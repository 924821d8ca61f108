// ZUVDeltacastVideoDevice: capture from one receive channel of a Deltacast
// SDI board, on a capture thread of its own. The board is reached through
// the VideoMaster driver interface (drivers/ZUVVideoMasterDriver.h).
#pragma once

#include "VRQVideoMode.h"
#include "zuv_export.h"

#include <cstdint>
#include <string>
#include <vector>

// One mode the Deltacast device offers: a common mode with the board's video
// standard, buffer packing (0 for 8-bit, 2 for 10-bit) and clock divisor (1
// for the 1000/1001 rates, which alone carry captions).
struct ZUVDeltacastMode {
    VRQVideoMode mode;
    uint32_t videoStandard = 0;
    uint32_t bufferPacking = 0;
    uint32_t clockDivisor = 0;
};

// The 42 modes, in the order they are offered.
ZUV_EXPORT const std::vector<ZUVDeltacastMode> &supportedDeltacastModes();

// The name of a video standard ("Unknown video standard" beyond the known).
ZUV_EXPORT std::string GetNameVideoStandard(uint32_t videoStandard);
