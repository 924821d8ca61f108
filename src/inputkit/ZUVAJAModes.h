// The AJA capture device's tables: its 68 modes (the common modes 0 to 67,
// each with the card's video format and frame-buffer format), the frame size
// of a mode, the channel an input port drives, and the frame-buffer range of
// a channel.
#pragma once

#include "inputkit/VRQVideoMode.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <vector>

struct ZUVAJAModeEntry {
    VRQVideoMode mode;
    uint32_t videoFormat = 0;       // the card's video format
    uint32_t frameBufferFormat = 0; // 1: 8-bit YCbCr, 0: 10-bit YCbCr
};

// The 68 entries, in the order of the common table.
ZUV_EXPORT const std::vector<ZUVAJAModeEntry> &supportedAJAModes();

// The 2160-line modes (common modes 32 to 41 and 48 to 53) and the "B" modes (42 to 47).
ZUV_EXPORT bool isAJA4KMode(const VRQVideoMode &mode);
ZUV_EXPORT bool isAJA1080BMode(const VRQVideoMode &mode);

// Bytes of one picture of the mode ('2vuy' or 'v210' at 486, 576, 720, 1080
// or 2160 lines); 0 for any other combination.
ZUV_EXPORT uint32_t ajaFrameSizeForVideoMode(const VRQVideoMode &mode);

// The channel set-up of input port i (0 to 7): channel i, audio system i and
// the channel's input crosspoint. False (nothing set) for another port.
struct ZUVAJAChannelSpec {
    uint32_t channel = 0;
    uint32_t crosspoint = 0;
    uint32_t audioSystem = 0;
};
ZUV_EXPORT bool ajaChannelSpecForIterator(int64_t iterator, ZUVAJAChannelSpec &spec);

// The first (first = true) or last frame buffer of a channel; an Io XT
// (device ID 0x10378800) has its own ranges.
constexpr uint32_t kAJADeviceIDIoXT = 0x10378800;
ZUV_EXPORT uint32_t ajaInputFrame(uint32_t deviceID, uint32_t channel, bool first);
