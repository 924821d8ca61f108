// Elapsed time on the host's tick clock, for the per-frame timing figures.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstdint>

class ZUV_EXPORT ZUVPerformanceTimer {
  public:
    ZUVPerformanceTimer() { startTimer(); }
    void startTimer();
    uint64_t elapsedTimeInNanoseconds() const;
    // Whole milliseconds, truncated (the name is the interface's own).
    uint32_t elsapsedTimeInMilliseconds() const { return uint32_t(elapsedTimeInNanoseconds() / 1000000u); }
    double elapsedTimeInSeconds() const { return double(elapsedTimeInNanoseconds()) / 1e9; }

  private:
    uint64_t startTime = 0; // host ticks
};
