// The stage threads run the tracks' steps and the rest of a frame's work
// through these guards: nothing a frame's work throws ends its stage thread;
// it is logged with who failed and in which step.
#pragma once

#include "core/cs/ZUVCSLog.h"
#include "engine/ZUVVantorTrack.h"

#include <exception>
#include <string>

// `describe` names the one that failed; it is only called when something was thrown.
template <typename Describe, typename Work> void guardedWork(Describe describe, const char *what, Work work) {
    try {
        work();
    } catch (const std::exception &exception) {
        ZUVCSLogLevel(kZUVLogError, "%s failed in %s: %s", describe().c_str(), what, exception.what());
    } catch (...) {
        ZUVCSLogLevel(kZUVLogError, "%s failed in %s", describe().c_str(), what);
    }
}

template <typename Step> void guardedStep(const ZUVVantorTrack &track, const char *what, Step step) {
    guardedWork([&] { return "Track " + track.identifier(); }, what, step);
}

template <typename Work> void guarded(const std::string &subject, const char *what, Work work) {
    guardedWork([&] { return subject; }, what, work);
}
