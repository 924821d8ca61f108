// The start of a program that shows windows where a display exists and runs
// headless otherwise (the engine, the channel server): with windows the
// windowed part runs inside one Application; without them the headless part
// runs and Qt is never started, so the program behaves as a plain tool.
#pragma once

#include "platform/base/zuv_export.h"

#include <functional>

namespace zuv::gui {

class Application;

// The setting that keeps a program headless even where a display exists.
inline constexpr const char *HeadlessKey = "headless";

// A display is set (DISPLAY or WAYLAND_DISPLAY) and Qt is not told to draw offscreen.
ZUV_EXPORT bool displayAvailable();

// A display is set (Application::hasDisplay; Qt may draw offscreen on it) and the
// setting "headless" (a -key value argument, or the program's preferences) is NO.
ZUV_EXPORT bool windowModeWanted();

// windowed(app) inside the program's one Application when withWindows, else
// headless(); answers what the part that ran answers.
ZUV_EXPORT int runWindowedOrHeadless(int &argc, char **argv, bool withWindows,
                                     const std::function<int(Application &)> &windowed,
                                     const std::function<int()> &headless);

} // namespace zuv::gui
