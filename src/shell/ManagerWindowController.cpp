/*
 * Builds the main window and turns its geometry into text for the saved state.
 */
#include "ManagerWindowController.h"

#include <QMainWindow>

ManagerWindowController::ManagerWindowController() : CommonWindowController(new QMainWindow) {
    window()->setWindowTitle("Astrel");
    window()->resize(1024, 700);
}

ManagerWindowController *ManagerWindowController::sharedManagerWindowController() {
    // Null when the shared controller is of another class, or when there is none.
    return dynamic_cast<ManagerWindowController *>(sharedWindowController());
}

zuv::Value::Dictionary ManagerWindowController::saveWindowState() const {
    zuv::Value::Dictionary state;
    if (QMainWindow *w = window()) {
        const QRect frame = w->geometry();
        // A window at 100, 50 gives "100 50 1024 700".
        state["frame"] = std::to_string(frame.x()) + " " + std::to_string(frame.y()) + " " +
                         std::to_string(frame.width()) + " " + std::to_string(frame.height());
    }
    return state;
}
