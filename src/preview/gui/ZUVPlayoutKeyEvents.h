// Key events of the operator's views as the control devices read them: the
// virtual key code and the modifier bits, with Qt's convention for the
// modifier keys (Ctrl is Command, Meta is Control, Alt is Option).
#pragma once

#include "zuv_export.h"

#include <cstdint>

class QKeyEvent;

struct PlayoutKeyEventCode {
    uint32_t keyCode = 0;       // the virtual key code; 0xFFFF for a key without one
    uint32_t modifierFlags = 0; // the modifier bits after the event
    bool modifierKey = false;   // a modifier key: the view reports a flags change, not a key
};

// A pressed modifier key counts as held and a released one as let go, whatever
// state the window system reported with the event.
ZUV_EXPORT PlayoutKeyEventCode playoutKeyEventCode(const QKeyEvent &event);
