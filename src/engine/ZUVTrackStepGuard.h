// The stage threads run the tracks' steps through this guard: a step never
// ends its stage thread, what it throws is logged with the track and the step.
#pragma once

#include "ZUVCSLog.h"
#include "ZUVVantorTrack.h"

#include <exception>

template <typename Step> void guardedStep(const ZUVVantorTrack &track, const char *what, Step step) {
    try {
        step();
    } catch (const std::exception &exception) {
        ZUVCSLogLevel(kZUVLogError, "Track %s failed in %s: %s", track.identifier().c_str(), what, exception.what());
    } catch (...) {
        ZUVCSLogLevel(kZUVLogError, "Track %s failed in %s", track.identifier().c_str(), what);
    }
}
