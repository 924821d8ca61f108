// Small additions the operator programs share: a defaults reading that takes
// a missing key as YES, and a run-loop timer that keeps firing while a menu
// or a control is tracked and while a modal panel runs.
#pragma once

#include "RunLoop.h"
#include "ZUVUserDefaults.h"
#include "zuv_export.h"

#include <memory>
#include <string_view>

namespace zuv {

// YES when nothing is stored under the key, otherwise its truth.
ZUV_EXPORT bool boolForKeyWithYESAsDefault(const UserDefaults &defaults, std::string_view key);

// Adds a timer scheduled in the default mode to the current run loop's
// event-tracking and modal-panel modes too.
ZUV_EXPORT void addTimerToAllModesInCurrentRunLoop(const std::shared_ptr<RunLoopTimer> &timer);

} // namespace zuv
