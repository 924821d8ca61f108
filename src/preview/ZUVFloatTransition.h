// ZUVFloatTransition: a float that moves from where it is to a target over a
// number of seconds counted in output frames, linearly or eased, optionally
// after a delay. Callers step it once per output frame.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstdint>
#include <memory>

class ZUV_EXPORT ZUVFloatTransition {
  public:
    using Ptr = std::shared_ptr<ZUVFloatTransition>;
    static Ptr initWithValue(float value) { return std::make_shared<ZUVFloatTransition>(value); }
    explicit ZUVFloatTransition(float value = 0) : current_(value), source_(value), target_(value) {}

    // From the current value to the target over seconds x frames per second
    // calls (the model's nominal rate), after delaySeconds x that many calls.
    // Zero or negative seconds reach the target on the first call.
    void setTarget(float target, float seconds, float delaySeconds, bool linearAnimation);
    // One step: true while the value moves, false while delayed or once arrived.
    bool task();

    float current() const { return current_; }
    // Sets the value and ends any movement.
    void setCurrent(float value);
    float target() const { return target_; }
    float position() const { return position_; }
    uint32_t delay() const { return delay_; }

  private:
    float current_, source_, target_;
    float position_ = 0; // 0 ... 1
    float delta_ = 0;    // position step per call
    bool linear_ = false;
    uint32_t delay_ = 0;
    // The position is the steps taken over the steps the movement lasts, not a
    // running sum of delta, so that it arrives on the step it should.
    uint32_t steps_ = 0;
    double duration_ = 0; // in calls
};
