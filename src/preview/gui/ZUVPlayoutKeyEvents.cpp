#include "preview/gui/ZUVPlayoutKeyEvents.h"

#include "preview/devices/PlayoutKeyboardDevice.h"
#include "platform/gui/ZUVGUIEvents.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <bit>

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
    if (!device_) return false;
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) {
        otherEvent(watched, event);
        return false;
    }
    auto *widget = qobject_cast<QWidget *>(watched);
    return widget && keyEvent(widget, event);
}

bool PlayoutKeyboardEvents::keyEvent(QWidget *widget, QEvent *event) {
    const QEvent::Type type = event->type();
    // A key event goes up from the focus widget to its window: only its first
    // receiver, the focus widget (or the window without one), counts.
    const QWidget *focus = widget->window()->focusWidget();
    if (widget != (focus ? focus : widget->window())) return false;
    // Text fields take their own keys, and sub-widgets of a field (a spin box's
    // line edit, a combo box's) count as the field. Modifiers held when the keys
    // went there are let go without acting.
    bool operatorKeys = isOperatorWindow_ && isOperatorWindow_(widget->window());
    for (const QWidget *w = widget; operatorKeys && w && !w->isWindow(); w = w->parentWidget())
        if (editsText(w)) operatorKeys = false;
    if (!operatorKeys) {
        if (device_->modifierFlags()) letGo();
        return false;
    }

    const auto &key = static_cast<const QKeyEvent &>(*event);
    const PlayoutKeyEventCode code = playoutKeyEventCode(key);
    if (code.modifierKey) {
        if (type != QEvent::ShortcutOverride) {
            modifierKey(key, code.modifierFlags);
            return false;
        }
        // A pressed Load or On Air is taken here, before the window's menu bar
        // sees it: a bare Alt tap would also open the menus to the keyboard.
        if (!device_->modifiersHold(code.modifierFlags & ~device_->modifierFlags())) return false;
        event->accept();
        return true;
    }
    // A modifier let go where this filter did not hear it (an open menu took the
    // release) acts on nothing; one pressed elsewhere counts as held from now.
    if (device_->modifierFlags() & ~code.modifierFlags) letGo();
    flagsChanged(code.modifierFlags, key.timestamp());
    // A key pressed with a held Load or On Air decides it: a track key acts on
    // its track, any other spends it.
    if (type != QEvent::KeyRelease) hold_.decided = true;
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

void PlayoutKeyboardEvents::modifierKey(const QKeyEvent &event, uint32_t flags) {
    if (event.type() == QEvent::KeyRelease && hold_.active && !hold_.decided) {
        const uint32_t held = device_->modifierFlags();
        const bool loadLetGo =
            device_->modifiersHold(held, kManagerKeyLoad) && !device_->modifiersHold(flags, kManagerKeyLoad);
        // Event times are the window system's milliseconds, which may wrap at 32 bits.
        const uint32_t heldFor = uint32_t(event.timestamp() - hold_.pressedAt);
        // The pointer is asked as well: a window manager that moved the window
        // by Alt+drag took the pointer's events for itself.
        if (loadLetGo || heldFor > tapSeconds_ * 1000 || QCursor::pos() != hold_.cursor) spendHold();
    }
    flagsChanged(flags, event.timestamp());
    // Two modifiers together (Ctrl+Alt, Alt+Shift: a layout switch) are no tap.
    using namespace zuv::gui;
    constexpr uint32_t kModifiers = ShiftKeyMask | ControlKeyMask | AlternateKeyMask | CommandKeyMask;
    if (event.type() == QEvent::KeyPress && std::popcount(flags & kModifiers) > 1) spendHold();
}

void PlayoutKeyboardEvents::flagsChanged(uint32_t flags, quint64 eventTime) {
    device_->flagsChanged(flags);
    if (!device_->holdsManagerKey()) hold_ = {};
    else if (!hold_.active) hold_ = {true, false, eventTime, QCursor::pos()};
}

void PlayoutKeyboardEvents::otherEvent(QObject *watched, QEvent *event) {
    const auto *point = event->isSinglePointEvent() ? static_cast<const QSinglePointEvent *>(event) : nullptr;
    // Only the window system's own pointer events tell where it is: Qt repeats
    // its place to the widgets that come under it.
    std::optional<QPointF> at;
    if (point && event->spontaneous()) at = point->globalPosition();
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::TabletMove:
    case QEvent::Enter:
        if (at && (!pointer_ || *pointer_ != *at)) spendHold();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::Wheel:
    case QEvent::TabletPress:
    case QEvent::TouchBegin:
    case QEvent::ContextMenu:
    case QEvent::DragEnter: spendHold(); break;
    case QEvent::Move:
    case QEvent::Resize: {
        // The window manager moved or sized the window (Alt+drag).
        const auto *widget = qobject_cast<const QWidget *>(watched);
        if (widget && widget->isWindow() && isOperatorWindow_ && isOperatorWindow_(widget)) spendHold();
        break;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ApplicationStateChange:
        // The keys went elsewhere (Alt+Tab, a panel that took the focus): the
        // release may never come here.
        if (hold_.active) letGo();
        break;
    default: break;
    }
    if (at) pointer_ = at;
}

void PlayoutKeyboardEvents::spendHold() {
    if (!hold_.active || hold_.decided) return;
    device_->spendHeldKeys();
    hold_.decided = true;
}

void PlayoutKeyboardEvents::letGo() {
    spendHold();
    flagsChanged(0, 0);
}
