/*
 * Converts between Qt's input values and the kits' own: y coordinates measured from the other
 * edge, modifier bits and virtual key codes, and delivers actions to Qt objects by method name.
 * Key codes come from two constant tables, the keypad one consulted first for keypad events and
 * the main one as its fallback. TargetAction looks the method up in the target's meta-object
 * before invoking it, so an unknown action yields false.
 */
#include "platform/gui/ZUVGUIEvents.h"

#include <QKeyEvent>
#include <QMetaMethod>

#include <unordered_map>

namespace zuv::gui {

// The origin moves to the rect's opposite edge, so the rect's height is subtracted as well: y 10
// and height 20 within 100 give y 70. Flipping again with the same height gives 10 back.
QRectF flipped(const QRectF &rect, double height) {
    return QRectF(rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height());
}

QPointF flipped(const QPointF &point, double height) { return QPointF(point.x(), height - point.y()); }

// Qt's Control becomes the command bit and Meta the control bit; modifierFlagsAfterModifierKey and
// the main key table pair them the same way, so the three must change together.
uint32_t modifierFlags(Qt::KeyboardModifiers modifiers) {
    uint32_t flags = 0;
    if (modifiers & Qt::ShiftModifier) flags |= ShiftKeyMask;
    if (modifiers & Qt::ControlModifier) flags |= CommandKeyMask;
    if (modifiers & Qt::MetaModifier) flags |= ControlKeyMask;
    if (modifiers & Qt::AltModifier) flags |= AlternateKeyMask;
    if (modifiers & Qt::KeypadModifier) flags |= NumericPadKeyMask;
    return flags;
}

// The modifiers Qt reports with a modifier key's own event cannot always be relied on to include
// that key's change, so its bit is forced on for a press and off for a release. Releasing Shift
// while Control is held leaves CommandKeyMask. Other keys give nullopt.
std::optional<uint32_t> modifierFlagsAfterModifierKey(const QKeyEvent &event) {
    uint32_t bit = 0;
    switch (event.key()) {
    case Qt::Key_Shift: bit = ShiftKeyMask; break;
    case Qt::Key_Control: bit = CommandKeyMask; break;
    case Qt::Key_Meta: bit = ControlKeyMask; break;
    case Qt::Key_Alt: bit = AlternateKeyMask; break;
    default: return std::nullopt;
    }
    const uint32_t flags = modifierFlags(event.modifiers());
    return event.type() == QEvent::KeyRelease ? flags & ~bit : flags | bit;
}

namespace {
// Backtab shares 0x30 with Tab because Qt reports Shift+Tab as a key of its own.
const std::unordered_map<int, uint16_t> &mainKeys() {
    static const std::unordered_map<int, uint16_t> keys{
        {Qt::Key_A, 0x00}, {Qt::Key_S, 0x01}, {Qt::Key_D, 0x02}, {Qt::Key_F, 0x03}, {Qt::Key_H, 0x04},
        {Qt::Key_G, 0x05}, {Qt::Key_Z, 0x06}, {Qt::Key_X, 0x07}, {Qt::Key_C, 0x08}, {Qt::Key_V, 0x09},
        {Qt::Key_B, 0x0B}, {Qt::Key_Q, 0x0C}, {Qt::Key_W, 0x0D}, {Qt::Key_E, 0x0E}, {Qt::Key_R, 0x0F},
        {Qt::Key_Y, 0x10}, {Qt::Key_T, 0x11}, {Qt::Key_1, 0x12}, {Qt::Key_2, 0x13}, {Qt::Key_3, 0x14},
        {Qt::Key_4, 0x15}, {Qt::Key_6, 0x16}, {Qt::Key_5, 0x17}, {Qt::Key_Equal, 0x18}, {Qt::Key_9, 0x19},
        {Qt::Key_7, 0x1A}, {Qt::Key_Minus, 0x1B}, {Qt::Key_8, 0x1C}, {Qt::Key_0, 0x1D},
        {Qt::Key_BracketRight, 0x1E}, {Qt::Key_O, 0x1F}, {Qt::Key_U, 0x20}, {Qt::Key_BracketLeft, 0x21},
        {Qt::Key_I, 0x22}, {Qt::Key_P, 0x23}, {Qt::Key_Return, 0x24}, {Qt::Key_L, 0x25}, {Qt::Key_J, 0x26},
        {Qt::Key_Apostrophe, 0x27}, {Qt::Key_K, 0x28}, {Qt::Key_Semicolon, 0x29}, {Qt::Key_Backslash, 0x2A},
        {Qt::Key_Comma, 0x2B}, {Qt::Key_Slash, 0x2C}, {Qt::Key_N, 0x2D}, {Qt::Key_M, 0x2E},
        {Qt::Key_Period, 0x2F}, {Qt::Key_Tab, 0x30}, {Qt::Key_Backtab, 0x30}, {Qt::Key_Space, 0x31},
        {Qt::Key_QuoteLeft, 0x32}, {Qt::Key_Backspace, 0x33}, {Qt::Key_Escape, 0x35}, {Qt::Key_Control, 0x37},
        {Qt::Key_Shift, 0x38}, {Qt::Key_CapsLock, 0x39}, {Qt::Key_Alt, 0x3A}, {Qt::Key_Meta, 0x3B},
        {Qt::Key_F17, 0x40}, {Qt::Key_F18, 0x4F}, {Qt::Key_F19, 0x50}, {Qt::Key_F20, 0x5A},
        {Qt::Key_F5, 0x60}, {Qt::Key_F6, 0x61}, {Qt::Key_F7, 0x62}, {Qt::Key_F3, 0x63}, {Qt::Key_F8, 0x64},
        {Qt::Key_F9, 0x65}, {Qt::Key_F11, 0x67}, {Qt::Key_F13, 0x69}, {Qt::Key_F16, 0x6A}, {Qt::Key_F14, 0x6B},
        {Qt::Key_F10, 0x6D}, {Qt::Key_F12, 0x6F}, {Qt::Key_F15, 0x71}, {Qt::Key_Help, 0x72},
        {Qt::Key_Home, 0x73}, {Qt::Key_PageUp, 0x74}, {Qt::Key_Delete, 0x75}, {Qt::Key_F4, 0x76},
        {Qt::Key_End, 0x77}, {Qt::Key_F2, 0x78}, {Qt::Key_PageDown, 0x79}, {Qt::Key_F1, 0x7A},
        {Qt::Key_Left, 0x7B}, {Qt::Key_Right, 0x7C}, {Qt::Key_Down, 0x7D}, {Qt::Key_Up, 0x7E},
        {Qt::Key_Enter, 0x4C},
    };
    return keys;
}

// Qt uses the same key value for a digit on either part of the keyboard, so a second table is
// needed: Key_1 is 0x53 here and 0x12 in the main table.
const std::unordered_map<int, uint16_t> &keypadKeys() {
    static const std::unordered_map<int, uint16_t> keys{
        {Qt::Key_Period, 0x41}, {Qt::Key_Asterisk, 0x43}, {Qt::Key_Plus, 0x45}, {Qt::Key_Clear, 0x47},
        {Qt::Key_Slash, 0x4B}, {Qt::Key_Enter, 0x4C}, {Qt::Key_Minus, 0x4E}, {Qt::Key_Equal, 0x51},
        {Qt::Key_0, 0x52}, {Qt::Key_1, 0x53}, {Qt::Key_2, 0x54}, {Qt::Key_3, 0x55}, {Qt::Key_4, 0x56},
        {Qt::Key_5, 0x57}, {Qt::Key_6, 0x58}, {Qt::Key_7, 0x59}, {Qt::Key_8, 0x5B}, {Qt::Key_9, 0x5C},
    };
    return keys;
}
} // namespace

// A keypad key without an entry in the keypad table falls through to the main one, so Key_Left
// gives 0x7B either way. An unknown key gives 0xFFFF, since 0 is already the code of Key_A.
uint16_t virtualKeyCode(int qtKey, bool keypad) {
    if (keypad)
        if (auto it = keypadKeys().find(qtKey); it != keypadKeys().end()) return it->second;
    auto it = mainKeys().find(qtKey);
    return it == mainKeys().end() ? 0xFFFF : it->second;
}

uint16_t virtualKeyCode(const QKeyEvent &event) {
    return virtualKeyCode(event.key(), event.modifiers() & Qt::KeypadModifier);
}

// The action is a bare method name: "save" is looked up as "save(QObject*)", normalized because
// indexOfMethod compares normalized signatures. Only methods registered with the meta-object, such
// as slots and Q_INVOKABLE ones, are found.
bool TargetAction::answers(const QObject *target, const QByteArray &action) {
    if (!target || action.isEmpty()) return false;
    return target->metaObject()->indexOfMethod(QMetaObject::normalizedSignature(action + "(QObject*)")) >= 0;
}

bool TargetAction::send(QObject *sender) const {
    if (!answers(target, action)) return false;
    // A direct connection runs the method in the calling thread before send returns.
    return QMetaObject::invokeMethod(target.data(), action.constData(), Qt::DirectConnection, Q_ARG(QObject *, sender));
}

} // namespace zuv::gui
