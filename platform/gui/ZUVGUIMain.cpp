#include "ZUVGUIMain.h"

#include "ZUVGUIApplication.h"

#include <cstdlib>
#include <cstring>

namespace zuv::gui {

bool displayAvailable() {
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::strncmp(platform, "offscreen", 9) == 0) return false;
    return Application::hasDisplay();
}

int runWithDisplayOrHeadless(int &argc, char **argv, const std::function<int(Application &)> &windowed,
                             const std::function<int()> &headless) {
    if (!displayAvailable()) return headless();
    Application application(argc, argv);
    return windowed(application);
}

} // namespace zuv::gui
