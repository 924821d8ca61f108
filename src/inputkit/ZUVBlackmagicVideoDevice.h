// ZUVBlackmagicVideoDevice: capture from one input of a Blackmagic DeckLink
// card, with the card's RS-422 port driving a tape deck. The card is reached
// through the DeckLink driver interface (drivers/ZUVDeckLinkDriver.h).
#pragma once

#include "VRQVideoMode.h"
#include "ZUVCSTimecode.h"
#include "zuv_export.h"

#include <array>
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

// Sony 9-pin commands sent over the card's RS-422 port.
// Status sense of the first status bytes.
inline constexpr std::array<uint8_t, 3> kSonyStatusSense{0x61, 0x20, 0x09};
// Cue up with data: 0x24 0x31, frames, seconds, minutes, hours in BCD (the
// frames byte with 0x40 added for drop frame), then the sum of those six
// bytes modulo 256.
ZUV_EXPORT std::array<uint8_t, 7> sonyCueUpWithData(const ZUVCSTimecodeValue &timecode, bool dropFrame);

// Bytes of the audio of `sampleFrames` sample frames: 2 bytes a sample at
// depth 16, otherwise 4.
ZUV_EXPORT size_t blackmagicAudioByteCount(uint64_t depth, size_t sampleFrames, size_t channels);
