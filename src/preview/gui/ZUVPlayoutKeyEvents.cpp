#include "preview/gui/ZUVPlayoutKeyEvents.h"

#include "preview/devices/PlayoutKeyboardDevice.h"
#include "platform/gui/ZUVGUIEvents.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

PlayoutKeyEventCode playoutKeyEventCode(const QKeyEvent &event) {
    PlayoutKeyEventCode code;
    code.keyCode = zuv::gui::virtualKeyCode(event);
    const auto afterModifierKey = zuv::gui::modifierFlagsAfterModifierKey(event);
    code.modifierFlags = afterModifierKey.value_or(zuv::gui::modifierFlags(event.modifiers()));
    code.modifierKey = afterModifierKey.has_value();
    return code;
}

PlayoutKeyboardEvents::PlayoutKeyboardEvents(PlayoutKeyboardDevice *device,
                                             std::function<bool(const QWidget *)> isOperatorWindow, QObject *parent)
    : QObject(parent), device_(device), isOperatorWindow_(std::move(isOperatorWindow)) {
    qApp->installEventFilter(this);
}

PlayoutKeyboardEvents::~PlayoutKeyboardEvents() {
    if (qApp) qApp->removeEventFilter(this);
}

bool PlayoutKeyboardEvents::editsText(const QWidget *widget) {
    if (!widget) return false;
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)) return true;
    if (const auto *text = qobject_cast<const QTextEdit *>(widget)) return !text->isReadOnly();
    if (const auto *text = qobject_cast<const QPlainTextEdit *>(widget)) return !text->isReadOnly();
    if (const auto *combo = qobject_cast<const QComboBox *>(widget)) return combo->isEditable();
    return false;
}

bool PlayoutKeyboardEvents::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) return false;
    // A key event goes up from the focus widget to its window: only its first
    // receiver, the focus widget (or the window without one), counts.
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || !device_) return false;
    const QWidget *focus = widget->window()->focusWidget();
    if (widget != (focus ? focus : widget->window())) return false;
    // Text fields take their own keys, and sub-widgets of a field (a spin box's
    // line edit, a combo box's) count as the field. Modifiers held when the keys
    // went there are let go without acting.
    bool operatorKeys = isOperatorWindow_ && isOperatorWindow_(widget->window());
    for (const QWidget *w = widget; operatorKeys && w && !w->isWindow(); w = w->parentWidget())
        if (editsText(w)) operatorKeys = false;
    if (!operatorKeys) {
        if (device_->modifierFlags()) device_->releaseHeldKeys();
        return false;
    }

    const auto &key = static_cast<const QKeyEvent &>(*event);
    const PlayoutKeyEventCode code = playoutKeyEventCode(key);
    if (code.modifierKey) {
        if (type != QEvent::ShortcutOverride) device_->flagsChanged(code.modifierFlags);
        return false;
    }
    // A modifier let go where this filter did not hear it (an open menu took the
    // release) acts on nothing; one pressed elsewhere counts as held from now.
    if (device_->modifierFlags() & ~code.modifierFlags) device_->releaseHeldKeys();
    device_->flagsChanged(code.modifierFlags);
    const bool managerKey = device_->mapKeyToManagerKey(code.keyCode) != kManagerKeyNone;
    switch (type) {
    case QEvent::ShortcutOverride:
        // A manager key is no shortcut of the window: it comes as a key press.
        // Another key may be one, and spends a held Load or On Air.
        if (managerKey) {
            event->accept();
            return true;
        }
        device_->keyDown(code.keyCode);
        return false;
    case QEvent::KeyPress: device_->keyDown(code.keyCode); return managerKey;
    default:
        // A held key's repeats are further key-downs; it goes up once, when let go.
        if (managerKey && !key.isAutoRepeat()) device_->keyUp(code.keyCode);
        return managerKey;
    }
}
