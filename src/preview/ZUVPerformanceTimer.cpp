/*
 * Measures elapsed time as the difference between two host tick readings; startTimer() sets the
 * first.
 */
#include "preview/ZUVPerformanceTimer.h"

#include "core/cs/ZUVCoreServices.h"

void ZUVPerformanceTimer::startTimer() {
    startTime = zuvCSPrv_hostTicks();
}

// The host's ticks are nanoseconds.
uint64_t ZUVPerformanceTimer::elapsedTimeInNanoseconds() const {
    return zuvCSPrv_hostTicks() - startTime;
}
