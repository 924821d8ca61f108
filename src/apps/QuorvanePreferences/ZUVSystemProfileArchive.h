// The support archive of Quorvane Preferences: one zip file "<B>.zip" holding
// the machine's profile as "<B>/Profile.spx", the system and suite logs, the
// logs inside the Gorlan and Dravik bundles, the suite's preferences and
// shared settings (passwords masked), crash reports, kernel panics and the
// cutting application's documents, each under a folder of its own below B.
#pragma once

#include "platform/base/ZUVDate.h"

#include <optional>
#include <string>

namespace zuv::sysprofile {

struct ArchiveOptions {
    bool includeSystemProfile = true;
    // Files created earlier are left out of the sources that apply a cut-off.
    std::optional<ZUVAbsoluteTime> excludeLogsBefore;
    // With a cut-off: the suite's own old logs are also deleted.
    bool deleteExcludedLogs = false;
};

ZUVAbsoluteTime absoluteTimeFromUnix(double secondsSince1970);

// Writes the archive (replacing the file only when it is complete); false when
// it could not be made. Sources that are missing add nothing.
bool saveSystemProfileInBackground(const std::string &path, const ArchiveOptions &options);

} // namespace zuv::sysprofile
