// ZUVScheduleClock: the schedule's time base. The output is paced by the
// monotonic clock (the card's clock counts on it too); the wall time of day
// that the playlists' start times use is a mapping onto it, fixed when the
// render line starts and moved only in whole frames:
//
// - a slow drift of the wall clock against the monotonic one (an NTP slew) is
//   followed within a frame: once it reaches a frame, the render line slips
//   one frame (a frame skipped or repeated);
// - a step of the wall clock (an NTP step, a manual set, a change of the local
//   zone's offset such as daylight saving time) is logged once with its size
//   and followed as a whole: at the next cut, or at once when it is as large
//   as the engine's setting wallClockStepAtOnceSeconds. It never stops the
//   output: the render line simply goes on from the new time.
//
// The engine's own drift (its output line falling behind the card, or the card
// running away from the wall clock it followed) is measured against the
// mapping in force on the monotonic clock, so a step of the wall clock is not
// drift.
//
// Threads: observe and movedOnAir belong to the output stage, pendingStep,
// takeSlip and stepTaken to the decode stage; all may run at the same time.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstdint>
#include <functional>
#include <mutex>

class ZUV_EXPORT ZUVScheduleClock {
  public:
    // A reading of the wall clock: seconds since 1 January 2001 (UTC) and the
    // local zone's offset to UTC in seconds at that moment.
    struct WallTime {
        double absolute = 0;
        double zoneOffset = 0;
        double local() const { return absolute + zoneOffset; }
    };
    // Where the two clocks are read: monotonic seconds, and the wall clock.
    struct Clocks {
        std::function<double()> monotonic;
        std::function<WallTime()> wall;
    };
    // The steady clock and the computer's clock in its local zone.
    static Clocks systemClocks();

    // A wall-clock change not yet followed by the render line.
    struct Step {
        int64_t frames = 0;  // whole frames the render line is to move (0: none)
        bool atOnce = false; // as large as the at-once setting: not to wait for a cut
    };

    // Changes of less than this between two readings are drift, not a step.
    static constexpr double kStepSeconds = 0.1;

    ZUVScheduleClock(Clocks clocks, double stepAtOnceSeconds);
    ZUVScheduleClock(const ZUVScheduleClock &) = delete;
    ZUVScheduleClock &operator=(const ZUVScheduleClock &) = delete;

    // The render line starts now, at framesPerSecond: the mapping is the wall
    // clock's offset to the monotonic clock at this moment.
    void start(double framesPerSecond);
    bool started() const;

    // Output stage, after each frame's slot: reads both clocks, records a step
    // (logged once with its size and how it is followed), follows a drift.
    void observe();
    // Output stage: a frame that moves the render line (a step of steps frames
    // or a slip of slips frames) is now on air; from here on the drift is
    // measured against the moved mapping.
    void movedOnAir(int64_t steps, int32_t slips);
    // Output stage: how far the frame at render position (frames since the
    // render line's first frame) is ahead (positive) of where the mapping on
    // air puts the output now, in frames.
    int64_t driftFrames(int64_t renderPosition) const;

    // Decode stage: the wall-clock steps the render line has not followed yet.
    Step pendingStep() const;
    // Decode stage: the render line moved by the frames of a step.
    void stepTaken(int64_t frames);
    // Decode stage: +1 when the wall clock has drifted a frame ahead of the
    // render line (a frame is to be skipped), -1 a frame behind (one is to be
    // repeated), else 0; a slip returned counts as taken.
    int32_t takeSlip();

  private:
    // Both clocks read together: the monotonic time of the wall reading.
    void read(double *monotonic, WallTime *wall) const;

    const Clocks clocks_;
    const double stepAtOnceSeconds_;
    mutable std::mutex mutex_;
    double framesPerSecond_ = 25;
    bool started_ = false;
    double startMonotonic_ = 0;
    // The wall clock's local time minus the monotonic time: at the start, at
    // the last reading, and how much of its change since the start came by steps.
    double startOffset_ = 0, lastOffset_ = 0, stepSeconds_ = 0;
    double lastZoneOffset_ = 0;
    // Frames the render line has moved (decode stage) and that are on air (output stage).
    int64_t stepFramesTaken_ = 0, slipFramesTaken_ = 0;
    int64_t framesMovedOnAir_ = 0;
};
