// The common start of the engine object's tests: the process logs as a plug-in
// host, the engine's defaults are registered, and the model and the core count
// 25 frames per second.
#pragma once

#include "engine/tests/EngineTestLog.h"
#include "core/cs/ZUVCSTimecode.h"
#include "model/ZUVProjectTimecode.h"
#include "engine/ZUVVantorPreferences.h"

#include <string>
#include <vector>

namespace enginetest {

inline void setUpEngineAt25fps() {
    becomeLogHost();
    zuv::UserDefaults::standard().registerDefaults(ZUVVantorPreferences::registeredDefaults());
    ZUVProjectTimecode::fps25();
    zuvCSTimecode_setFrameRate(ZUVCSFrameRateIndex(2));
}

// The configuration list of an engine with SD PAL on the screen output and ten
// frames in the pipeline.
inline std::vector<std::string> sdPalConfiguration() {
    std::vector<std::string> list(27, "0");
    list[0] = "SD PAL";
    list[1] = "2";
    list[7] = "1";
    list[14] = "YES";
    list[20] = "0.4";
    list[21] = "2";
    list[22] = "3";
    return list;
}

} // namespace enginetest
