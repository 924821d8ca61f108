// PlayoutKeyboardDevice: the main window's keys as manager keys. Ordinary keys
// report by their virtual key code (0 to 65535); the modifier keys Command,
// Option and Control by the pseudo-codes 0x10000, 0x20000 and 0x30000, so that
// with the live tables Control is the Load key and Option the On Air key.
#pragma once

#include "PlayoutDevice.h"

// Virtual key codes of the keys the tables and views name.
enum : uint32_t {
    kPlayoutKeyCodeF1 = 122,
    kPlayoutKeyCodeF2 = 120,
    kPlayoutKeyCodeF3 = 99,
    kPlayoutKeyCodeF4 = 118,
    kPlayoutKeyCodeF5 = 96,
    kPlayoutKeyCodeF6 = 97,
    kPlayoutKeyCodeF7 = 98,
    kPlayoutKeyCodeF8 = 100,
    kPlayoutKeyCodeF9 = 101,
    kPlayoutKeyCodeF10 = 109,
    kPlayoutKeyCodeCommand = 0x10000,
    kPlayoutKeyCodeOption = 0x20000,
    kPlayoutKeyCodeControl = 0x30000,
};

class ZUV_EXPORT PlayoutKeyboardDevice : public PlayoutDevice {
  public:
    // The window's key events, by virtual key code; repeats are further key-downs.
    void keyDown(uint32_t keyCode) { reportKey(keyCode, true); }
    void keyUp(uint32_t keyCode) { reportKey(keyCode, false); }
    // The modifier bits after a change: in the order Command, Option, Control,
    // each changed and mapped modifier reports its key-down (now set) or key-up
    // (now clear).
    void flagsChanged(uint32_t modifierFlags);
    uint32_t modifierFlags() const { return modifierFlags_; }

    static const PlayoutKeyMap &defaultLiveMapping();
    static const PlayoutKeyMap &defaultLiveVideoOnlyMapping();
    static const PlayoutKeyMap &defaultPlayMapping();

  private:
    uint32_t modifierFlags_ = 0;
};
