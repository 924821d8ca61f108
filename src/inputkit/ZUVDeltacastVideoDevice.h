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

// The name of a board type ("" for an unknown one).
ZUV_EXPORT std::string boardNameFromBoardType(uint32_t boardType);

// The receive stream type of receive channel `channel` (0 to 7).
ZUV_EXPORT uint32_t GetRxStreamType(uint32_t channel);
// The board property holding the status of receive channel `channel`.
ZUV_EXPORT uint32_t ChnIdx2BpStatus(uint32_t channel);
