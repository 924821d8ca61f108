// Starting programs that outlive their starter: in a session of their own,
// with no signal blocked, with the starter's environment.
#pragma once

#include "zuv_export.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace zuv {

// Starts the executable with the arguments (the first is the program's own
// name); its process id, or -1 with the reason. With an output file, the
// program's standard output and error are appended to it (made when missing).
ZUV_EXPORT pid_t spawnDetached(const std::string &executable, const std::vector<std::string> &arguments,
                               std::string *error = nullptr, const std::string &outputFile = std::string());

} // namespace zuv
