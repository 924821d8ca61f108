/*
 * Splits every change in the gap between wall and monotonic time into steps (0.1 s or more) and
 * drift (the rest), and turns both into whole frames. observe gathers the changes; pendingStep and
 * takeSlip hand them out as frames, and counters of the frames already taken keep them from being
 * handed out twice. movedOnAir feeds moved frames into the position driftFrames expects. One mutex
 * guards this state, and the clocks are read before it is locked. Until start has run, observe
 * records nothing and the queries answer zero.
 */
#include "engine/ZUVScheduleClock.h"

#include "core/cs/ZUVCSLog.h"
#include "platform/base/RunLoop.h"

#include <chrono>
#include <algorithm>
#include <cmath>
#include <ctime>

namespace {
// Seconds from 1 January 1970 to 1 January 2001.
constexpr double kUnixToAbsolute = 978307200.0;
// Two monotonic readings further apart than this around a wall reading were
// interrupted: the pair is read again.
constexpr double kReadWindowSeconds = 0.002;
} // namespace

ZUVScheduleClock::Clocks ZUVScheduleClock::systemClocks() {
    Clocks clocks;
    clocks.monotonic = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    clocks.wall = [] {
        WallTime now;
        now.absolute = ZUVAbsoluteTimeGetCurrent();
        const time_t seconds = time_t(std::floor(now.absolute + kUnixToAbsolute));
        tm local{};
        // If the conversion fails the offset stays 0, and local time is then UTC.
        if (localtime_r(&seconds, &local)) now.zoneOffset = double(local.tm_gmtoff);
        return now;
    };
    return clocks;
}

ZUVScheduleClock::ZUVScheduleClock(Clocks clocks, double stepAtOnceSeconds)
    : clocks_(std::move(clocks)), stepAtOnceSeconds_(std::max(0.0, stepAtOnceSeconds)) {}

// The wall reading is dated to the middle of the two monotonic ones, so an accepted pair is at
// most 1 ms off. The fourth attempt is used however long it took, so a busy machine cannot hold
// the caller here.
void ZUVScheduleClock::read(double *monotonic, WallTime *wall) const {
    for (int attempt = 0;; ++attempt) {
        const double before = clocks_.monotonic();
        *wall = clocks_.wall();
        const double after = clocks_.monotonic();
        *monotonic = before + (after - before) / 2;
        if (after - before <= kReadWindowSeconds || attempt == 3) return;
    }
}

void ZUVScheduleClock::start(double framesPerSecond) {
    double monotonic = 0;
    WallTime wall;
    read(&monotonic, &wall);
    std::lock_guard<std::mutex> lock(mutex_);
    started_ = true;
    framesPerSecond_ = framesPerSecond > 0 ? framesPerSecond : 25;
    startMonotonic_ = monotonic;
    // Equal offsets make the drift start at zero. The zone is part of the offset, so a daylight
    // saving change shows up as a step of 3600 s.
    startOffset_ = lastOffset_ = wall.local() - monotonic;
    lastZoneOffset_ = wall.zoneOffset;
    stepSeconds_ = 0;
    stepFramesTaken_ = slipFramesTaken_ = framesMovedOnAir_ = 0;
}

bool ZUVScheduleClock::started() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
}

void ZUVScheduleClock::observe() {
    double monotonic = 0;
    WallTime wall;
    read(&monotonic, &wall);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_) return;
    const double offset = wall.local() - monotonic;
    const double change = offset - lastOffset_;
    const double zoneChange = wall.zoneOffset - lastZoneOffset_;
    lastOffset_ = offset;
    lastZoneOffset_ = wall.zoneOffset;
    // lastOffset_ has already moved, so a small change stays in its distance to startOffset_,
    // where takeSlip finds it.
    if (std::fabs(change) < kStepSeconds) return; // drift: followed by slips
    stepSeconds_ += change;
    const bool atOnce = std::fabs(change) >= stepAtOnceSeconds_;
    const char *when = atOnce ? "at once" : "at the next cut";
    if (zoneChange != 0)
        ZUVCSLog("Local time changed by %+.3f s (the zone's offset to UTC by %+.0f s): the schedule follows it %s",
                 change, zoneChange, when);
    else
        ZUVCSLog("Wall clock stepped by %+.3f s: the schedule follows it %s", change, when);
}

void ZUVScheduleClock::movedOnAir(int64_t steps, int32_t slips) {
    std::lock_guard<std::mutex> lock(mutex_);
    framesMovedOnAir_ += steps + slips;
}

int64_t ZUVScheduleClock::driftFrames(int64_t renderPosition) const {
    const double monotonic = clocks_.monotonic();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_) return 0;
    // At 25 fps, 10 s after the start and with 2 frames moved on air, 252 is expected; render
    // position 250 gives -2.
    const double expected = (monotonic - startMonotonic_) * framesPerSecond_ + double(framesMovedOnAir_);
    return int64_t(std::llround(double(renderPosition) - expected));
}

ZUVScheduleClock::Step ZUVScheduleClock::pendingStep() const {
    std::lock_guard<std::mutex> lock(mutex_);
    Step step;
    // The sum is rounded, not each step: three steps of 0.17 s at 25 fps make 12.75, so 13 frames,
    // where rounding each would give 12.
    step.frames = int64_t(std::llround(stepSeconds_ * framesPerSecond_)) - stepFramesTaken_;
    step.atOnce = step.frames != 0 && double(std::llabs(step.frames)) >= stepAtOnceSeconds_ * framesPerSecond_;
    return step;
}

void ZUVScheduleClock::stepTaken(int64_t frames) {
    std::lock_guard<std::mutex> lock(mutex_);
    stepFramesTaken_ += frames;
}

int32_t ZUVScheduleClock::takeSlip() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_) return 0;
    // What the wall clock moved since the start without steps, less the slips taken.
    const double drift = (lastOffset_ - startOffset_ - stepSeconds_) * framesPerSecond_ - double(slipFramesTaken_);
    // One frame at most per call: a drift of 2.4 frames gives 1, 1, then 0, and the 0.4 stays for
    // later.
    const int32_t slip = drift >= 1 ? 1 : drift <= -1 ? -1 : 0;
    slipFramesTaken_ += slip;
    return slip;
}
