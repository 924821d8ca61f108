// PlayoutKeyboardDevice: the main window's keys as manager keys. Ordinary keys
// report by their virtual key code (0 to 65535); the modifier keys Command,
// Option and Control by the pseudo-codes 0x10000, 0x20000 and 0x30000. Command
// is the Ctrl key here (Control is the Super key, which desktops keep for
// themselves), so with the live tables Ctrl is the Load key and Alt (Option)
// the On Air key.
#pragma once

#include "preview/devices/PlayoutDevice.h"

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
    // A key that is no manager key while Load or On Air is held spends the held
    // key (delegate's heldKeyUsedElsewhere), so a shortcut does not load.
    void keyDown(uint32_t keyCode);
    void keyUp(uint32_t keyCode) { reportKey(keyCode, false); }
    // The modifier bits after a change: in the order Command, Option, Control,
    // each changed and mapped modifier reports its key-down (now set) or key-up
    // (now clear).
    void flagsChanged(uint32_t modifierFlags);
    uint32_t modifierFlags() const { return modifierFlags_; }
    // The window lost the keys while modifiers were held (a menu, a dialog or
    // another program took their release): they are let go as used, acting on nothing.
    void releaseHeldKeys();
    // A held Load or On Air went with something else (the pointer, another
    // window): it stays held, and its release acts on nothing.
    void spendHeldKeys();
    // Whether the modifier bits hold a modifier mapped to the manager key (to
    // any manager key with kManagerKeyNone).
    bool modifiersHold(uint32_t flags, uint32_t managerKey = kManagerKeyNone) const;
    bool holdsManagerKey() const { return modifiersHold(modifierFlags_); }

    static const PlayoutKeyMap &defaultLiveMapping();
    static const PlayoutKeyMap &defaultLiveVideoOnlyMapping();
    static const PlayoutKeyMap &defaultPlayMapping();

  private:
    uint32_t modifierFlags_ = 0;
};
