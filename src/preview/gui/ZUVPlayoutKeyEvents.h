// Key events of the operator's views as the control devices read them: the
// virtual key code and the modifier bits, with Qt's convention for the
// modifier keys (Ctrl is Command, Meta is Control, Alt is Option).
#pragma once

#include "platform/base/zuv_export.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>

class PlayoutKeyboardDevice;
class QKeyEvent;
class QWidget;

struct PlayoutKeyEventCode {
    uint32_t keyCode = 0;       // the virtual key code; 0xFFFF for a key without one
    uint32_t modifierFlags = 0; // the modifier bits after the event
    bool modifierKey = false;   // a modifier key: the view reports a flags change, not a key
};

// A pressed modifier key counts as held and a released one as let go, whatever
// state the window system reported with the event.
ZUV_EXPORT PlayoutKeyEventCode playoutKeyEventCode(const QKeyEvent &event);

// The key events of a program's operator windows (its main window, floating
// panels, …), whichever widget has the focus there, to its keyboard device,
// before the widget and the window's shortcuts see them: a key that is a
// manager key is the device's alone, every other key and the modifier keys go
// on as well. A text field with the focus keeps all its keys, and windows the
// predicate does not name (dialogs, alerts, open menus) are left alone.
//
// The modifier keys that are Load and On Air (Ctrl and Alt with the live
// tables) are also the desktop's: Alt+drag moves a window, Alt+Tab changes
// windows, Alt+letter opens a menu. Their release acts on the show only after
// a deliberate press: nothing else was pressed with them (no other key or
// modifier, no mouse button or wheel), the pointer stayed where it was, the
// window kept the activation and the focus, and the hold was no longer than
// the tap time. Otherwise the held key is spent (its release acts on nothing),
// or let go as spent when the keys went elsewhere. Held with a track key they
// act as always: the track key decides. A bare Load release loads nothing: a
// bare Ctrl tap is the desktop's (its pointer locator) and the start of every
// shortcut, so Load acts with a track key only. The bare On Air tap is the
// operator's, not the menu bar's (which would open its menus to the keyboard).
class ZUV_EXPORT PlayoutKeyboardEvents : public QObject {
  public:
    // The longest deliberate hold of a bare Load or On Air, in seconds.
    static constexpr double kDefaultTapSeconds = 1.0;

    // Listens on the application from now until destroyed; the device is not owned.
    PlayoutKeyboardEvents(PlayoutKeyboardDevice *device, std::function<bool(const QWidget *window)> isOperatorWindow,
                          QObject *parent = nullptr);
    ~PlayoutKeyboardEvents() override;

    // The tap time: the longest hold of a bare On Air that still acts.
    double tapSeconds() const { return tapSeconds_; }
    void setTapSeconds(double seconds) { tapSeconds_ = seconds; }

    // Whether the widget edits text now (keys are its characters).
    static bool editsText(const QWidget *widget);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    // A Load or On Air held now, as it was pressed.
    struct Hold {
        bool active = false;
        bool decided = false;  // a key went with it, or it was spent: its release decides nothing
        quint64 pressedAt = 0; // the press's event time, in milliseconds
        QPoint cursor;         // the pointer at the press
    };
    bool keyEvent(QWidget *widget, QEvent *event);
    // Mouse, focus and window events that make a held key no deliberate press.
    void otherEvent(QObject *watched, QEvent *event);
    void modifierKey(const QKeyEvent &event, uint32_t modifierFlags);
    // The device's modifiers changed to the flags at the event: a hold starts or ends.
    void flagsChanged(uint32_t modifierFlags, quint64 eventTime);
    void spendHold();
    void letGo();

    PlayoutKeyboardDevice *device_;
    std::function<bool(const QWidget *)> isOperatorWindow_;
    double tapSeconds_ = kDefaultTapSeconds;
    Hold hold_;
    std::optional<QPointF> pointer_; // where the window system's last pointer event was
};
