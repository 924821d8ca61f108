#include "ZUVDeltacastVideoDevice.h"

#include "VRQFrame.h"
#include "drivers/ZUVVideoMasterDriver.h"

#include <array>

const std::vector<ZUVDeltacastMode> &supportedDeltacastModes()
{
    // The board's video standard of common modes 0 to 41.
    static constexpr std::array<uint32_t, 42> standards{
        7,  7,  6,  6,  4,  4,  5,  5,  5,  5,  8,  8,  8,  8,  2,  2,  3,  3,  3,  3,  10,
        10, 9,  9,  9,  9,  0,  0,  1,  1,  1,  1,  26, 26, 27, 28, 28, 26, 26, 27, 28, 28,
    };
    static const std::vector<ZUVDeltacastMode> table = [] {
        std::vector<ZUVDeltacastMode> modes;
        const auto &common = VRQVideoMode::commonModes();
        for (size_t index = 0; index < standards.size(); ++index) {
            const VRQVideoMode &mode = common.at(index);
            const bool tenBit = mode.pixelFormat == kVRQPixelFormatV210;
            const bool fractional = mode.framerate == 2398 || mode.framerate == 2997 || mode.framerate == 5994;
            modes.push_back({mode, standards[index], tenBit ? 2u : 0u, fractional ? 1u : 0u});
        }
        return modes;
    }();
    return table;
}

std::string GetNameVideoStandard(uint32_t videoStandard)
{
    switch (videoStandard) {
    case 0: return "SMPTE 274M - 1080p @ 25Hz";
    case 1: return "SMPTE 274M - 1080p @ 30Hz";
    case 2: return "SMPTE 274M - 1080i @ 50Hz";
    case 3: return "SMPTE 274M - 1080i @ 60Hz";
    case 4: return "SMPTE 296M - 720p @ 50Hz";
    case 5: return "SMPTE 296M - 720p @ 60Hz";
    case 6: return "SMPTE 259M - PAL";
    case 7: return "SMPTE 259M - NTSC";
    case 8: return "SMPTE 274M - 1080p @ 24Hz";
    case 9: return "SMPTE 274M - 1080p @ 60Hz";
    case 10: return "SMPTE 274M - 1080p @ 50Hz";
    default: return "Unknown video standard";
    }
}

std::string boardNameFromBoardType(uint32_t boardType)
{
    static constexpr const char *names[] = {"HD", "HD Key", "SD", "SD Key", "DVI", "CODEC", "3G", "3G Key"};
    return boardType < std::size(names) ? names[boardType] : "";
}

uint32_t GetRxStreamType(uint32_t channel) { return zuv::videomaster::kStreamTypeRx0 + channel; }

uint32_t ChnIdx2BpStatus(uint32_t channel) { return zuv::videomaster::kBoardPropertyRx0Status + channel; }
