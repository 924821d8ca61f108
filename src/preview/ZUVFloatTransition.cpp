/*
 * Counts calls instead of time: setTarget() turns seconds into a number of task() calls, and each
 * moving step derives the value afresh from the start value and the step count.
 */
#include "preview/ZUVFloatTransition.h"

#include "model/ZUVProjectTimecode.h"

#include <cmath>

void ZUVFloatTransition::setTarget(float target, float seconds, float delaySeconds, bool linearAnimation) {
    const double fps = ZUVProjectTimecode::framesPerSecond();
    // Starting from the current value lets a new target replace a running movement without a jump.
    source_ = current_;
    target_ = target;
    duration_ = double(seconds) * fps;
    delta_ = duration_ > 0 ? float(1.0 / duration_) : 1.0f;
    position_ = 0;
    steps_ = 0;
    linear_ = linearAnimation;
    const double delayCalls = double(delaySeconds) * fps;
    // The fraction is dropped: 2.5 calls of delay become 2.
    delay_ = delayCalls > 0 ? uint32_t(delayCalls) : 0;
}

bool ZUVFloatTransition::task() {
    if (delay_ > 0) {
        --delay_;
        return false;
    }
    if (current_ == target_) return false;
    // At 30 frames per second 0.1f lasts about 3.00000004 calls; the tolerance below lets step 3
    // arrive instead of step 4.
    ++steps_;
    // A hair of tolerance: seconds given in single precision (0.1 s) should not cost a call.
    if (double(steps_) + 1e-4 >= duration_) {
        position_ = 1;
        current_ = target_;
    } else {
        position_ = float(double(steps_) / duration_);
        // Eased, a quarter of the steps gives (1 - cos(pi / 4)) / 2, about 0.146 of the way, and
        // half of them gives 0.5.
        const float p = linear_ ? position_ : (1.0f - std::cos(position_ * float(M_PI))) * 0.5f;
        current_ = source_ + (target_ - source_) * p;
    }
    return true;
}

void ZUVFloatTransition::setCurrent(float value) {
    current_ = target_ = source_ = value;
    delta_ = 0;
    position_ = 0;
    steps_ = 0;
    duration_ = 0;
}
