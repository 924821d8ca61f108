// The operator client's main window controller. Created with new when a
// channel is joined; it deletes itself when its window ends.
#pragma once

#include "CommonWindowController.h"

class ZUV_EXPORT ManagerWindowController : public CommonWindowController {
    Q_OBJECT
  public:
    ManagerWindowController();
    // The shared instance when it is a manager window controller.
    static ManagerWindowController *sharedManagerWindowController();

    // The window's state, kept in the defaults under "windowState" at quit.
    zuv::Value::Dictionary saveWindowState() const;
};
