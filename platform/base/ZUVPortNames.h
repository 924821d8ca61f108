// The port name server and the running-application check.
//
// A name is registered as an exclusive lock (flock) on a file of that name
// in "<user root>/Quorvane/Names" (ZUVFolders.h): it stays registered while
// the registering process holds it and is gone when the process ends, however
// it ends. Processes with other user roots (parallel tests) never see each
// other's names.
//
// Port names ("Cendro_Local") and application names ("Cendro") live in two
// separate spaces. Names holding "/" or starting with "." are refused.
#pragma once

#include "platform/base/zuv_export.h"

#include <string>

#include <sys/types.h>

namespace zuv::portnames {

// An exclusive lock (flock) on any file, created with mode 0600 when missing:
// the descriptor holding it, with this process's id written into the file, or
// -1 when it cannot be had. When another process holds it, *holder (optional)
// gets the id that holder wrote (0 when unknown). Closing the descriptor, or
// ending the process, releases the lock.
ZUV_EXPORT int lockFileExclusively(const std::string &path, pid_t *holder = nullptr);

// Registers the name for this process; false when another holder has it or
// the lock file cannot be made. Registering a name twice is allowed.
ZUV_EXPORT bool registerPortName(const std::string &name);
// Gives the name up (only when this process registered it).
ZUV_EXPORT void unregisterPortName(const std::string &name);
// Registered by any process, this one included.
ZUV_EXPORT bool isPortNameRegistered(const std::string &name);

// The running application of this process, under its name (at start).
ZUV_EXPORT bool registerRunningApplication(const std::string &name);
// Another process (not this one) runs an application of that name.
ZUV_EXPORT bool isApplicationRunningWithName(const std::string &name);

} // namespace zuv::portnames
