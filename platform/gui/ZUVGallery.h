// The main of a widget kit's gallery: one window per page, for looking at the
// kit's widgets and for screenshot tests. "-page <name>" opens that page;
// "-screenshot <file>" grabs the window from the display once it is exposed
// and painted, writes it as PNG and ends the program (0 when written).
#pragma once

#include "platform/base/zuv_export.h"

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace zuv::gui {

struct GalleryPage {
    std::string name;
    std::function<QWidget *()> make;
};

// Grabs the window from the display once it is exposed and painted (at once
// when it is already shown), writes it as PNG and ends the event loop with 0
// when written. The window owns the taker.
ZUV_EXPORT void takeScreenshotWhenPainted(QWidget *window, const std::string &file);

ZUV_EXPORT int galleryMain(int argc, char **argv, const std::vector<GalleryPage> &pages);

} // namespace zuv::gui
