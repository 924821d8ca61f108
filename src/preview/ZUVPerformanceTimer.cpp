#include "ZUVPerformanceTimer.h"

#include "ZUVCoreServices.h"

void ZUVPerformanceTimer::startTimer() {
    startTime = zuvCSPrv_hostTicks();
}

// The host's ticks are nanoseconds.
uint64_t ZUVPerformanceTimer::elapsedTimeInNanoseconds() const {
    return zuvCSPrv_hostTicks() - startTime;
}
