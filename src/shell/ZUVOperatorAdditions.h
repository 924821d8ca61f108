// Small additions the operator programs share: a defaults reading that takes
// a missing key as YES, and a run-loop timer that keeps firing while a menu
// or a control is tracked and while a modal panel runs, and the start of
// another program of the suite by name.
#pragma once

#include "platform/base/RunLoop.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/base/zuv_export.h"

#include <memory>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace zuv {

// YES when nothing is stored under the key, otherwise its truth.
ZUV_EXPORT bool boolForKeyWithYESAsDefault(const UserDefaults &defaults, std::string_view key);

// Adds a timer scheduled in the default mode to the current run loop's
// event-tracking and modal-panel modes too.
ZUV_EXPORT void addTimerToAllModesInCurrentRunLoop(const std::shared_ptr<RunLoopTimer> &timer);

// The suite's program of that name: the first runnable file of the name under
// ZUV_APPLICATIONS_ROOT when that is set, then beside the running program (a
// program run from its build folder finds the others there), then on PATH.
// "" when none is found or the name is not a plain name, with the reason.
ZUV_EXPORT std::string pathOfApplicationWithName(const std::string &name, std::string *error = nullptr);

// Starts the suite's program of that name (pathOfApplicationWithName) with the
// arguments, in a session of its own. Its process id, or -1 with the reason.
// No shell is involved.
ZUV_EXPORT pid_t startApplicationWithName(const std::string &name, const std::vector<std::string> &arguments,
                                          std::string *error = nullptr);

} // namespace zuv
