/*
 * Reads the first number of a small text file as the up time.
 */
#include "platform/base/ZUVSystemUptime.h"

#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVStringValues.h"

#include <cstdlib>
#include <string>

namespace zuv {

double systemUptime() {
    const char *override = std::getenv(kUptimeFileEnvironment);
    const std::string path = override && *override ? override : "/proc/uptime";
    const std::optional<std::string> text = readFileBytes(path);
    if (!text || text->empty()) return -1.0;
    // "350.25 1200.00" gives 350.25, as reading stops at the space.
    return doubleValue(*text);
}

} // namespace zuv
