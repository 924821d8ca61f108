// What the views' road tests share: waiting on the main run loop with Qt's
// events handled.
#pragma once

#include "RoadTest.h"

#include <QCoreApplication>

#include <functional>

namespace borvelroad {

// Runs the main loop and Qt's events until done answers true or the seconds pass.
inline bool runUntil(const std::function<bool()> &done, double seconds = 60) {
    return zuv::demo::runMainUntil(
        [&] {
            QCoreApplication::processEvents();
            return done();
        },
        seconds);
}

} // namespace borvelroad
