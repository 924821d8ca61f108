// Geometry and events between the Parts' conventions and Qt's: flipping a
// bottom-up rect into Qt's top-down coordinates (and back), the virtual key
// codes and modifier bits key events carry, and target/action.
#pragma once

#include "platform/base/zuv_export.h"

#include <QByteArray>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>

#include <cstdint>
#include <optional>

class QKeyEvent;

namespace zuv::gui {

// A rect or point measured from the bottom of a space `height` high, measured
// from its top (the same function flips back).
ZUV_EXPORT QRectF flipped(const QRectF &rect, double height);
ZUV_EXPORT QPointF flipped(const QPointF &point, double height);

// Modifier bits of key and mouse events.
enum ModifierFlag : uint32_t {
    AlphaShiftKeyMask = 1u << 16,
    ShiftKeyMask = 1u << 17,
    ControlKeyMask = 1u << 18,
    AlternateKeyMask = 1u << 19,
    CommandKeyMask = 1u << 20, // the Ctrl key
    NumericPadKeyMask = 1u << 21,
};
ZUV_EXPORT uint32_t modifierFlags(Qt::KeyboardModifiers modifiers);
// For a modifier key's press or release (a flags change), the modifier bits
// after it: the key counts as held once pressed and as let go once released,
// whatever state the window system reported with the event. None for other keys.
ZUV_EXPORT std::optional<uint32_t> modifierFlagsAfterModifierKey(const QKeyEvent &event);
// The virtual key code of the key (position on a US keyboard); 0xFFFF for a key without one.
ZUV_EXPORT uint16_t virtualKeyCode(int qtKey, bool keypad = false);
ZUV_EXPORT uint16_t virtualKeyCode(const QKeyEvent &event);

// A control's target and action: the action is the name of an invokable
// method of the target taking the sender (a QObject *).
struct ZUV_EXPORT TargetAction {
    QPointer<QObject> target;
    QByteArray action;
    // Whether the target has such a method.
    static bool answers(const QObject *target, const QByteArray &action);
    // Sends the action; false when there is no target or it has no such method.
    bool send(QObject *sender) const;
};

} // namespace zuv::gui
