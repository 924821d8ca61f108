// SpiderMonkey's process-wide state, shared by every loaded copy of the
// script plug-in (an engine may load the bundle from several folders, and
// SpiderMonkey may be set up only once per process).
#pragma once

#include "zuv_export.h"

#include <string>

namespace zuv::javascript {

// Sets SpiderMonkey up the first time (false when that failed); it is shut
// down at exit when no context is left by then.
ZUV_EXPORT bool startRuntime();
// Counts the contexts alive: made and destroyed.
ZUV_EXPORT void contextMade();
ZUV_EXPORT void contextDestroyed();
// The identity of the SpiderMonkey build this process runs (also its transcoding build id).
ZUV_EXPORT const std::string &buildIdentity();

} // namespace zuv::javascript
