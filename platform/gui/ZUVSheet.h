// Window-modal sheets: a dialog attached to one window, blocking that window
// only while the rest of the program goes on. A sheet opened over a window that
// already shows one goes on the innermost open sheet, as sheets stack.
#pragma once

#include "platform/base/zuv_export.h"

#include <QDialog>

namespace zuv::gui {

class ZUV_EXPORT Sheet {
  public:
    Sheet() = delete;

    // The window a new sheet over the window goes on: the window itself, or the
    // innermost visible window-modal dialog whose transient parent it is.
    static QWidget *windowForModalSheet(QWidget *window);

    // Opens the dialog window-modal with the window's top-level window as its
    // transient parent (none given: the dialog's own parent window) and returns
    // at once; the dialog's result starts at 0 and its finished signal ends it.
    // It opens over the window: centred on it as Qt centres a dialog on its
    // parent widget, also when it has none (an alert).
    static void open(QDialog &dialog, QWidget *window);

    // Opens the dialog on the innermost open sheet of the window.
    static void openOnInnermost(QDialog &dialog, QWidget *window) { open(dialog, windowForModalSheet(window)); }

    // Opens the dialog as open does and waits in a local event loop until it
    // ends, the rest of the program going on; answers the dialog's result
    // (Rejected should the dialog be deleted while it runs).
    static int run(QDialog &dialog, QWidget *window);
};

} // namespace zuv::gui
