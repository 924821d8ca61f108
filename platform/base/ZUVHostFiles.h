// The machine's own files (/etc, /proc, /sys ...), read below ZUV_HOST_ROOT
// (default "/") so that tests lay out a machine in a temporary folder.
#pragma once

#include "platform/base/zuv_export.h"

#include <string>

namespace zuv::host {

ZUV_EXPORT std::string root();
// An absolute path of the machine below the root.
ZUV_EXPORT std::string path(const std::string &machinePath);
// The first line of a small file, trimmed; "" when it cannot be read.
ZUV_EXPORT std::string firstLine(const std::string &machinePath);
// A value of os-release (/etc/os-release, else /usr/lib/os-release), its
// quotes taken off; "" when missing.
ZUV_EXPORT std::string osReleaseValue(const std::string &key);

} // namespace zuv::host
