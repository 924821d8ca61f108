/*
 * The choice falls before any Application is built, so the headless path runs without one; on the
 * windowed path it lives until the callback returns.
 */
#include "ZUVWindowOrHeadless.h"

#include "ZUVGUIApplication.h"
#include "ZUVUserDefaults.h"

namespace zuv::gui {

bool windowModeWanted() {
    return Application::hasDisplay() && !UserDefaults::standard().boolean(HeadlessKey, false);
}

int runWindowedOrHeadless(int &argc, char **argv, const std::function<int(Application &)> &windowed,
                          const std::function<int()> &headless) {
    if (!windowModeWanted()) return headless();
    Application application(argc, argv);
    return windowed(application);
}

} // namespace zuv::gui
