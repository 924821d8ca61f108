// VRQVideoMode: one entry of the kit's common table of 90 video modes. The
// index of an entry is its mode; its name is the key by which a host picks a
// mode, so names are matched exactly as the table spells them (entries 24
// and 25 put the "A" after the bit depth). Each device family pairs a subset
// of these entries with its own codes.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum VRQScanMode : int32_t {
    VRQScanModeProgressive = 0,
    VRQScanModeInterlaced = 1,
    VRQScanModeProgressiveSegmentedFrame = 2,
};

struct VRQVideoMode {
    uint64_t mode = 0;      // index in the common table
    std::string name;
    uint64_t framerate = 0; // frames per second × 100 (2997 for 29.97)
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t pixelFormat = 0; // kVRQPixelFormat2vuy or kVRQPixelFormatV210
    int32_t scanMode = VRQScanModeProgressive;
    uint64_t framerateNumerator = 0; // exact rate = numerator / denominator
    uint64_t framerateDenominator = 0;

    bool operator==(const VRQVideoMode &) const = default;

    // The common table, index = mode.
    ZUV_EXPORT static const std::vector<VRQVideoMode> &commonModes();
    // The entry of that exact name.
    ZUV_EXPORT static std::optional<VRQVideoMode> modeWithName(std::string_view name);
};
