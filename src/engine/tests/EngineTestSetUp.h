// The common start of the engine object's tests: the process logs as a plug-in
// host, the engine's defaults are registered, and the model and the core count
// 25 frames per second.
#pragma once

#include "EngineTestLog.h"
#include "ZUVCSTimecode.h"
#include "ZUVProjectTimecode.h"
#include "ZUVVantorPreferences.h"

namespace enginetest {

inline void setUpEngineAt25fps() {
    becomeLogHost();
    zuv::UserDefaults::standard().registerDefaults(ZUVVantorPreferences::registeredDefaults());
    ZUVProjectTimecode::fps25();
    zuvCSTimecode_setFrameRate(ZUVCSFrameRateIndex(2));
}

} // namespace enginetest
