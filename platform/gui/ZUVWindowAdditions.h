// Window placement, the window's full-screen collection bits and the tool-tip
// delay, for the windows of both widget kits.
#pragma once

#include "platform/base/zuv_export.h"

#include <QWidget>

#include <cstdint>

namespace zuv::gui {

// Centres the window in its screen's available area: floor of half the
// difference plus the area's origin, on each axis (negative for a window
// larger than the area; a zero area without a screen).
ZUV_EXPORT void centerInScreen(QWidget &window);
// The window's collection behaviour: full-screen primary 0x80, auxiliary 0x100.
ZUV_EXPORT uint64_t collectionBehavior(const QWidget &window);
ZUV_EXPORT void setFullscreenPrimaryEnabled(QWidget &window, bool enabled);
ZUV_EXPORT void setFullscreenAuxiliaryEnabled(QWidget &window, bool enabled);

// The application's tool-tip manager: the time the pointer rests before the
// first tool tip shows, for every window of the application.
ZUV_EXPORT void setInitialToolTipDelay(double seconds);

} // namespace zuv::gui
