// Key events of the operator's views as the control devices read them: the
// virtual key code and the modifier bits, with Qt's convention for the
// modifier keys (Ctrl is Command, Meta is Control, Alt is Option).
#pragma once

#include "platform/base/zuv_export.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>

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
class ZUV_EXPORT PlayoutKeyboardEvents : public QObject {
  public:
    // Listens on the application from now until destroyed; the device is not owned.
    PlayoutKeyboardEvents(PlayoutKeyboardDevice *device, std::function<bool(const QWidget *window)> isOperatorWindow,
                          QObject *parent = nullptr);
    ~PlayoutKeyboardEvents() override;

    // Whether the widget edits text now (keys are its characters).
    static bool editsText(const QWidget *widget);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    PlayoutKeyboardDevice *device_;
    std::function<bool(const QWidget *)> isOperatorWindow_;
};
