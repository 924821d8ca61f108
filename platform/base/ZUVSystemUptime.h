// The system's up time: seconds since boot, read from /proc/uptime, or from
// the file named by the environment setting ZUV_UPTIME_FILE (same format:
// the seconds first), which lets tests start programs at any up time.
#pragma once

#include "platform/base/zuv_export.h"

namespace zuv {

inline constexpr const char *kUptimeFileEnvironment = "ZUV_UPTIME_FILE";

// Seconds since boot; a negative value when the source cannot be read.
ZUV_EXPORT double systemUptime();

} // namespace zuv
