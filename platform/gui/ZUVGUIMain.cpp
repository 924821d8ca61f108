/*
 * Picks between a program's windowed and headless parts; the caller hands in the choice, so the
 * two display tests here never override it.
 */
#include "platform/gui/ZUVGUIMain.h"

#include "platform/gui/ZUVGUIApplication.h"
#include "platform/base/ZUVUserDefaults.h"

#include <cstdlib>
#include <cstring>

namespace zuv::gui {

bool displayAvailable() {
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    // Only the first nine characters count, so a value with options after the name matches too.
    if (platform && std::strncmp(platform, "offscreen", 9) == 0) return false;
    return Application::hasDisplay();
}

bool windowModeWanted() {
    return Application::hasDisplay() && !UserDefaults::standard().boolean(HeadlessKey, false);
}

int runWindowedOrHeadless(int &argc, char **argv, bool withWindows, const std::function<int(Application &)> &windowed,
                          const std::function<int()> &headless) {
    if (!withWindows) return headless();
    // Destroyed only after windowed has returned.
    Application application(argc, argv);
    return windowed(application);
}

} // namespace zuv::gui
