#include "ZUVPlayoutKeyEvents.h"

#include "ZUVGUIEvents.h"

#include <QKeyEvent>

PlayoutKeyEventCode playoutKeyEventCode(const QKeyEvent &event) {
    PlayoutKeyEventCode code;
    code.keyCode = zuv::gui::virtualKeyCode(event);
    const auto afterModifierKey = zuv::gui::modifierFlagsAfterModifierKey(event);
    code.modifierFlags = afterModifierKey.value_or(zuv::gui::modifierFlags(event.modifiers()));
    code.modifierKey = afterModifierKey.has_value();
    return code;
}
