// Starting programs that outlive their starter, with no signal blocked and
// the starter's environment: in a session of their own, or in the starter's
// session and process group, where whoever ends that group ends them too.
#pragma once

#include "zuv_export.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace zuv {

// Starts the executable with the arguments (the first is the program's own
// name) in a session of its own; its process id, or -1 with the reason. With
// an output file, the program's standard output and error are appended to it
// (made when missing).
ZUV_EXPORT pid_t spawnDetached(const std::string &executable, const std::vector<std::string> &arguments,
                               std::string *error = nullptr, const std::string &outputFile = std::string());

// The same in the starter's own session and process group, with every signal
// at its default action.
ZUV_EXPORT pid_t spawnInProcessGroup(const std::string &executable, const std::vector<std::string> &arguments,
                                     std::string *error = nullptr, const std::string &outputFile = std::string());

} // namespace zuv
