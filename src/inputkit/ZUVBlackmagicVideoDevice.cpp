#include "ZUVBlackmagicVideoDevice.h"

#include "drivers/ZUVDeckLinkDriver.h"

#include <array>
#include <utility>

using zuv::decklink::code4;

const std::vector<ZUVBlackmagicMode> &supportedBlackmagicModes()
{
    // Common mode index and the card's display mode; the pixel format follows
    // the mode's bit depth.
    static const std::array<std::pair<uint64_t, uint32_t>, 52> entries{{
        {0, code4("ntsc")},  {1, code4("ntsc")},  {2, code4("pal ")},  {3, code4("pal ")},
        {4, code4("hp50")},  {5, code4("hp50")},  {6, code4("hp59")},  {7, code4("hp59")},
        {8, code4("hp60")},  {9, code4("hp60")},  {10, code4("23ps")}, {11, code4("23ps")},
        {12, code4("24ps")}, {13, code4("24ps")}, {14, code4("Hi50")}, {15, code4("Hi50")},
        {16, code4("Hi59")}, {17, code4("Hi59")}, {18, code4("Hi60")}, {19, code4("Hi60")},
        {20, code4("Hp50")}, {21, code4("Hp50")}, {22, code4("Hp59")}, {23, code4("Hp59")},
        {24, code4("Hp60")}, {25, code4("Hp60")}, {26, code4("Hp25")}, {27, code4("Hp25")},
        {28, code4("Hp29")}, {29, code4("Hp29")}, {30, code4("Hp30")}, {31, code4("Hp30")},
        {32, code4("4k23")}, {33, code4("4k24")}, {34, code4("4k25")}, {35, code4("4k29")},
        {36, code4("4k30")}, {37, code4("4k23")}, {38, code4("4k24")}, {39, code4("4k25")},
        {40, code4("4k29")}, {41, code4("4k30")}, {48, code4("4k50")}, {49, code4("4k50")},
        {50, code4("4k59")}, {51, code4("4k59")}, {52, code4("4k60")}, {53, code4("4k60")},
        {54, code4("ntsp")}, {55, code4("ntsp")}, {56, code4("palp")}, {57, code4("palp")},
    }};
    static const std::vector<ZUVBlackmagicMode> table = [] {
        std::vector<ZUVBlackmagicMode> modes;
        const auto &common = VRQVideoMode::commonModes();
        for (const auto &[index, displayMode] : entries) {
            const VRQVideoMode &mode = common.at(index);
            modes.push_back({mode, displayMode, uint32_t(mode.pixelFormat)});
        }
        return modes;
    }();
    return table;
}

std::array<uint8_t, 7> sonyCueUpWithData(const ZUVCSTimecodeValue &timecode, bool dropFrame)
{
    uint32_t bcd = 0; // hours in the high byte, frames in the low one
    zuvCSTimecode_getBCDFromTimecode(&timecode, &bcd);
    std::array<uint8_t, 7> command{0x24, 0x31, uint8_t(bcd & 0xFF), uint8_t(bcd >> 8), uint8_t(bcd >> 16),
                                   uint8_t(bcd >> 24), 0};
    if (dropFrame)
        command[2] = uint8_t(command[2] + 0x40);
    for (size_t i = 0; i < 6; ++i)
        command[6] = uint8_t(command[6] + command[i]);
    return command;
}

size_t blackmagicAudioByteCount(uint64_t depth, size_t sampleFrames, size_t channels)
{
    return (depth == 16 ? 2 : 4) * sampleFrames * channels;
}
