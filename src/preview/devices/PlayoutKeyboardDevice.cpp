#include "PlayoutKeyboardDevice.h"

#include "PlayoutKeyResponder.h"

namespace {

PlayoutKeyMap table(std::initializer_list<std::pair<uint32_t, uint32_t>> entries) {
    PlayoutKeyMap map = PlayoutDevice::unmappedTable();
    for (auto [key, code] : entries) map[key] = code;
    return map;
}

} // namespace

const PlayoutKeyMap &PlayoutKeyboardDevice::defaultLiveMapping() {
    static const PlayoutKeyMap map = table({{kManagerKeyLoad, kPlayoutKeyCodeControl},
                                            {kManagerKeyOnAir, kPlayoutKeyCodeOption},
                                            {2, kPlayoutKeyCodeF1},
                                            {3, kPlayoutKeyCodeF2},
                                            {4, kPlayoutKeyCodeF3},
                                            {5, kPlayoutKeyCodeF4},
                                            {6, kPlayoutKeyCodeF5},
                                            {7, kPlayoutKeyCodeF6},
                                            {8, kPlayoutKeyCodeF10},
                                            {9, kPlayoutKeyCodeF7},
                                            {11, kPlayoutKeyCodeF8},
                                            {12, kPlayoutKeyCodeF9}});
    return map;
}

const PlayoutKeyMap &PlayoutKeyboardDevice::defaultLiveVideoOnlyMapping() {
    static const PlayoutKeyMap map = table({{kManagerKeyLoad, kPlayoutKeyCodeControl},
                                            {kManagerKeyOnAir, kPlayoutKeyCodeOption},
                                            {7, kPlayoutKeyCodeF6},
                                            {8, kPlayoutKeyCodeF10},
                                            {9, kPlayoutKeyCodeF7},
                                            {11, kPlayoutKeyCodeF8},
                                            {12, kPlayoutKeyCodeF9},
                                            {27, kPlayoutKeyCodeF1},
                                            {28, kPlayoutKeyCodeF3}});
    return map;
}

const PlayoutKeyMap &PlayoutKeyboardDevice::defaultPlayMapping() {
    static const PlayoutKeyMap map = table({{7, kPlayoutKeyCodeF6},
                                            {8, kPlayoutKeyCodeF10},
                                            {9, kPlayoutKeyCodeF7},
                                            {11, kPlayoutKeyCodeF8},
                                            {12, kPlayoutKeyCodeF9}});
    return map;
}

void PlayoutKeyboardDevice::flagsChanged(uint32_t flags) {
    const uint32_t changed = flags ^ modifierFlags_;
    static const std::pair<uint32_t, uint32_t> modifiers[] = {{kPlayoutModifierCommand, kPlayoutKeyCodeCommand},
                                                              {kPlayoutModifierOption, kPlayoutKeyCodeOption},
                                                              {kPlayoutModifierControl, kPlayoutKeyCodeControl}};
    modifierFlags_ = flags;
    for (auto [bit, code] : modifiers)
        if (changed & bit) reportKey(code, (flags & bit) != 0);
}
