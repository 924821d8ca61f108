/*
 * Turns the window's key and modifier events into manager key reports through the mapping table of
 * the device. Ordinary keys come in by keyDown() and keyUp(); modifiers come as a set of bits,
 * which flagsChanged() compares with the last set to find presses and releases. That stored set
 * also tells whether a mapped modifier is held, so that shortcuts and lost focus can mark the hold
 * as used before its release is reported.
 */
#include "preview/devices/PlayoutKeyboardDevice.h"

#include "preview/devices/PlayoutKeyResponder.h"

namespace {

// The table is indexed by manager key and holds the device's key code, so entries read "manager
// key, code". Keys not listed keep the unmapped value; a key listed twice would take the last
// code.
PlayoutKeyMap table(std::initializer_list<std::pair<uint32_t, uint32_t>> entries) {
    PlayoutKeyMap map = PlayoutDevice::unmappedTable();
    for (auto [key, code] : entries) map[key] = code;
    return map;
}

// The modifier bits and their codes, in the order their changes are reported.
constexpr std::pair<uint32_t, uint32_t> kModifierCodes[] = {{kPlayoutModifierCommand, kPlayoutKeyCodeCommand},
                                                            {kPlayoutModifierOption, kPlayoutKeyCodeOption},
                                                            {kPlayoutModifierControl, kPlayoutKeyCodeControl}};

} // namespace

const PlayoutKeyMap &PlayoutKeyboardDevice::defaultLiveMapping() {
    static const PlayoutKeyMap map = table({{kManagerKeyLoad, kPlayoutKeyCodeCommand},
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

// Has no entries for the keys 2 to 6 and gives F1 and F3 to the keys 27 and 28 instead.
const PlayoutKeyMap &PlayoutKeyboardDevice::defaultLiveVideoOnlyMapping() {
    static const PlayoutKeyMap map = table({{kManagerKeyLoad, kPlayoutKeyCodeCommand},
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

// No modifier is mapped here, so with this table modifiersHold() finds nothing and there is no
// hold to spend.
const PlayoutKeyMap &PlayoutKeyboardDevice::defaultPlayMapping() {
    static const PlayoutKeyMap map = table({{7, kPlayoutKeyCodeF6},
                                            {8, kPlayoutKeyCodeF10},
                                            {9, kPlayoutKeyCodeF7},
                                            {11, kPlayoutKeyCodeF8},
                                            {12, kPlayoutKeyCodeF9}});
    return map;
}

bool PlayoutKeyboardDevice::modifiersHold(uint32_t flags, uint32_t managerKey) const {
    for (auto [bit, code] : kModifierCodes) {
        if (!(flags & bit)) continue;
        // A modifier that is down but not mapped does not count: with the live tables Control
        // alone gives false, while Command gives true for the Load key.
        const uint32_t key = mapKeyToManagerKey(code);
        if (key != kManagerKeyNone && (managerKey == kManagerKeyNone || key == managerKey)) return true;
    }
    return false;
}

void PlayoutKeyboardDevice::spendHeldKeys() {
    if (holdsManagerKey() && delegate()) delegate()->heldKeyUsedElsewhere(this);
}

void PlayoutKeyboardDevice::keyDown(uint32_t keyCode) {
    // A mapped key does not spend the hold here: Load with a track key must reach the responder
    // while Load still counts as held.
    if (mapKeyToManagerKey(keyCode) != kManagerKeyNone) return reportKey(keyCode, true);
    // Another key with a held Load or On Air is a window's shortcut (Ctrl+S,
    // Alt+F): the held key has been used and acts on nothing when let go.
    spendHeldKeys();
}

void PlayoutKeyboardDevice::releaseHeldKeys() {
    // Has to come before the flags are cleared: flagsChanged(0) reports the key-ups, and a Load
    // not yet marked as used would then load the selection.
    spendHeldKeys();
    flagsChanged(0);
}

void PlayoutKeyboardDevice::flagsChanged(uint32_t flags) {
    // The exclusive or leaves just the bits that differ: going from 0x100000 to 0x180000 gives
    // 0x80000, so only Option is reported, as pressed. Shift is not in the code list and reports
    // nothing.
    const uint32_t changed = flags ^ modifierFlags_;
    modifierFlags_ = flags;
    for (auto [bit, code] : kModifierCodes)
        if (changed & bit) reportKey(code, (flags & bit) != 0);
}
