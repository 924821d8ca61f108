#include "ZUVPlayoutKeyEvents.h"

#include "ZUVGUIEvents.h"

#include <QKeyEvent>

PlayoutKeyEventCode playoutKeyEventCode(const QKeyEvent &event) {
    PlayoutKeyEventCode code;
    code.keyCode = zuv::gui::virtualKeyCode(event);
    code.modifierFlags = zuv::gui::modifierFlags(event.modifiers());
    uint32_t bit = 0;
    switch (event.key()) {
    case Qt::Key_Shift: bit = zuv::gui::ShiftKeyMask; break;
    case Qt::Key_Control: bit = zuv::gui::CommandKeyMask; break;
    case Qt::Key_Meta: bit = zuv::gui::ControlKeyMask; break;
    case Qt::Key_Alt: bit = zuv::gui::AlternateKeyMask; break;
    default: return code;
    }
    code.modifierKey = true;
    if (event.type() == QEvent::KeyRelease) code.modifierFlags &= ~bit;
    else code.modifierFlags |= bit;
    return code;
}
