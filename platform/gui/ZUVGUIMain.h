// The start of a program that shows windows where a display exists and runs
// headless otherwise (the engine, the channel server): with a display the
// windowed part runs inside one Application; without one the headless part
// runs and Qt is never started, so the program behaves as a plain tool.
#pragma once

#include "zuv_export.h"

#include <functional>

namespace zuv::gui {

class Application;

// A display is set (DISPLAY or WAYLAND_DISPLAY) and Qt is not told to draw offscreen.
ZUV_EXPORT bool displayAvailable();

// windowed(app) with a display, headless() without; answers what the part ran answers.
ZUV_EXPORT int runWithDisplayOrHeadless(int &argc, char **argv, const std::function<int(Application &)> &windowed,
                                        const std::function<int()> &headless);

} // namespace zuv::gui
