// ZUVBlackmagicVideoDevice: capture from one input of a Blackmagic DeckLink
// card, with the card's RS-422 port driving a tape deck. The card is reached
// through the DeckLink driver interface (drivers/ZUVDeckLinkDriver.h).
#pragma once

#include "VRQVideoMode.h"
#include "zuv_export.h"

#include <cstdint>
#include <vector>

// One mode the Blackmagic device offers: a common mode with the card's
// display mode and pixel format.
struct ZUVBlackmagicMode {
    VRQVideoMode mode;
    uint32_t displayMode = 0;
    uint32_t pixelFormat = 0;
};

// The 52 modes, in the order they are offered.
ZUV_EXPORT const std::vector<ZUVBlackmagicMode> &supportedBlackmagicModes();
