// Programs that run either with windows or headless: with windows when a
// display exists and the setting "headless" (a -key value argument, or the
// program's preferences) is NO; headless otherwise, without a QApplication.
#pragma once

#include "zuv_export.h"

#include <functional>

namespace zuv::gui {

class Application;

// The setting that keeps a program headless even where a display exists.
inline constexpr const char *HeadlessKey = "headless";

// A display exists (Application::hasDisplay) and "headless" is NO.
ZUV_EXPORT bool windowModeWanted();

// Runs `windowed` inside the program's one Application when windowModeWanted(),
// else `headless`; answers what the one that ran answers.
ZUV_EXPORT int runWindowedOrHeadless(int &argc, char **argv,
                                     const std::function<int(Application &)> &windowed,
                                     const std::function<int()> &headless);

} // namespace zuv::gui
