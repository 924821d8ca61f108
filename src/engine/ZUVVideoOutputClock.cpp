#include "engine/ZUVVideoOutputClock.h"

#include "core/cs/ZUVCSLog.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace {
constexpr uint64_t kLowWord = 0xFFFFFFFFu;
uint32_t highWord(uint64_t value) { return uint32_t(value >> 32); }
} // namespace

std::unique_ptr<ZUVVideoOutputClock> ZUVVideoOutputClock::initWithEngine(
    const ZUVVideoOutputComponent::Ptr &outputComponent, const ZUVAudioDevice::Ptr &audioDevice) {
    zuv::devices::OutputDeviceInstance *instance = outputComponent ? outputComponent->instance() : nullptr;
    ZUVClockRef deviceClock = audioDevice ? ZUVAudioDeviceClockCreate(audioDevice->deviceID()) : nullptr;
    const auto mode = outputComponent ? outputComponent->displayMode() : nullptr;
    auto clock = std::make_unique<ZUVVideoOutputClock>(instance, deviceClock, mode ? mode->frameRate() : 0.0);
    ZUVClockRelease(deviceClock); // the output clock holds its own reference
    return clock;
}

ZUVVideoOutputClock::ZUVVideoOutputClock(zuv::devices::OutputDeviceInstance *outputClock, ZUVClockRef cmClock,
                                         double framesPerSecond)
    : outputClock_(outputClock), cmClock_(ZUVClockRetain(cmClock)) {
    // Without a card's clock the device's media clock paces the output, and
    // without either the monotonic clock.
    if (!outputClock_) readClock_ = cmClock_ ? cmClock_ : ZUVClockGetHostTimeClock();
    getCurrentClockTime(&outputClockTime_);
    const double ticks = framesPerSecond > 0 ? std::round(double(outputClockTime_.scale) / framesPerSecond) : 0;
    outputClockTicksPerFrame_ = ticks >= 1 ? uint64_t(ticks) : 1;
    firstFrame_ = true;
}

ZUVVideoOutputClock::~ZUVVideoOutputClock() { ZUVClockRelease(cmClock_); }

void ZUVVideoOutputClock::getCurrentClockTime(ZUVVideoOutputClockTime *time) const {
    if (outputClock_) {
        time->value = int64_t(outputClock_->clockTime());
        time->scale = outputClock_->clockTimeScale();
    } else if (readClock_) {
        const ZUVMediaTime now = ZUVClockGetTime(readClock_);
        time->value = now.value;
        time->scale = now.timescale;
    }
}

void ZUVVideoOutputClock::check64BitOverflow(uint64_t target) const {
    if (target >= uint64_t(outputClockTime_.value)) return;
    ZUVVideoOutputClockTime now = outputClockTime_;
    do {
        getCurrentClockTime(&now);
    } while (highWord(uint64_t(now.value)) != 0);
}

bool ZUVVideoOutputClock::check32BitOverflow(const ZUVVideoOutputClockTime &now, uint64_t *target) const {
    const uint64_t current = uint64_t(now.value), last = uint64_t(outputClockTime_.value);
    if (highWord(current) != 0 || highWord(last) != 0 || (current & kLowWord) >= (last & kLowWord)) return false;
    // The counter passed 2^32 since the last slot. A target beyond 2^32 is
    // met in the wrapped range; one between the last slot and 2^32 has
    // already passed (a target at or below the last slot was moved already).
    if (highWord(*target) != 0) {
        *target &= kLowWord;
        return false;
    }
    return *target > last;
}

void ZUVVideoOutputClock::waitForFrame() {
    const uint64_t period = outputClockTicksPerFrame_;
    ZUVVideoOutputClockTime now = outputClockTime_;
    uint64_t target;
    if (firstFrame_) {
        // The next boundary of the device's own grid, whose origin is clock value 0.
        getCurrentClockTime(&now);
        target = (uint64_t(now.value) + period) / period * period;
        firstFrame_ = false;
    } else {
        target = uint64_t(outputClockTime_.value) + period;
    }
    check64BitOverflow(target);
    for (;;) {
        getCurrentClockTime(&now);
        if (check32BitOverflow(now, &target) || uint64_t(now.value) >= target) break;
        const uint64_t remaining =
            now.scale > 0 ? uint64_t((unsigned __int128)(target - uint64_t(now.value)) * 1000 / unsigned(now.scale)) : 0;
        if (remaining >= 2)
            std::this_thread::sleep_for(std::chrono::microseconds(remaining * 500)); // half of what remains
        else
            std::this_thread::yield();
    }
    // The slot, not the time of waking, so that the slots stay on the grid.
    outputClockTime_.value = int64_t(target);
}

uint64_t ZUVVideoOutputClock::nextSlot() const {
    const uint64_t period = outputClockTicksPerFrame_;
    if (!firstFrame_) return uint64_t(outputClockTime_.value) + period;
    ZUVVideoOutputClockTime now = outputClockTime_;
    getCurrentClockTime(&now);
    return (uint64_t(now.value) + period) / period * period;
}

bool ZUVVideoOutputClock::isLate() {
    if (firstFrame_) return false;
    uint64_t target = uint64_t(outputClockTime_.value) + outputClockTicksPerFrame_;
    check64BitOverflow(target);
    ZUVVideoOutputClockTime now = outputClockTime_;
    getCurrentClockTime(&now);
    if (!check32BitOverflow(now, &target) && uint64_t(now.value) < target) return false;
    outputClockTime_.value = int64_t(target);
    return true;
}

void ZUVVideoOutputClock::logCurrent(const std::string &label) const {
    // Any thread: reads the clock, never the last slot that the output stage moves.
    ZUVVideoOutputClockTime now{0, outputClockTime_.scale};
    getCurrentClockTime(&now);
    ZUVCSLog("%s at %lli", label.c_str(), (long long)now.value);
}
