// ZUVVideoOutputClock: the frame ticker of the output. It follows the clock of
// the output card's open instance, else the audio device's clock, else the
// monotonic clock, and hands out one slot per frame period on that clock's
// own grid: waitForFrame blocks until the next slot begins, isLate counts a
// slot that has already passed. Both belong to the output stage's thread.
//
// A card that counts in 32 bits wraps from 2^32 - 1 to 0; the ticker follows
// it across the wrap.
#pragma once

#include "platform/media/ZUVAudioDevice.h"
#include "platform/media/ZUVMediaClock.h"
#include "engine/ZUVVideoOutputComponent.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <memory>
#include <string>

// A clock reading: value in ticks of scale per second.
struct ZUVVideoOutputClockTime {
    int64_t value = 0;
    int32_t scale = 0;
};

class ZUV_EXPORT ZUVVideoOutputClock {
  public:
    // The clocks of the engine's output component (its open instance; the
    // screen has none) and audio device (the device's clock is made whenever
    // there is a device, and handed on as cmClock).
    static std::unique_ptr<ZUVVideoOutputClock> initWithEngine(const ZUVVideoOutputComponent::Ptr &outputComponent,
                                                               const ZUVAudioDevice::Ptr &audioDevice);
    // Over a card instance (or none) and a media clock (or none; retained),
    // at framesPerSecond frames per second.
    ZUVVideoOutputClock(zuv::devices::OutputDeviceInstance *outputClock, ZUVClockRef cmClock, double framesPerSecond);
    ~ZUVVideoOutputClock();
    ZUVVideoOutputClock(const ZUVVideoOutputClock &) = delete;
    ZUVVideoOutputClock &operator=(const ZUVVideoOutputClock &) = delete;

    // Blocks until the next slot: on the first call the next whole period of
    // the clock, later one period after the last slot. Sleeps half of what
    // remains while 2 ms or more remain, spins below.
    void waitForFrame();
    // True (and the slot counted as passed) when the slot after the last one
    // has already begun; false before the first wait.
    bool isLate();
    // The clock value of the slot the next waitForFrame waits for: one period
    // after the last slot, before the first wait the next whole period of now.
    uint64_t nextSlot() const;

    // The clock now: from the card, else the media clock, else the monotonic clock.
    void getCurrentClockTime(ZUVVideoOutputClockTime *time) const;
    // A target that wrapped past 2^64: waits for the clock to wrap as well.
    void check64BitOverflow(uint64_t target) const;
    // A clock that counts in 32 bits and has wrapped since the last slot:
    // the target moves into the wrapped range. True when the target lay
    // before the wrap, so that its slot has passed.
    bool check32BitOverflow(const ZUVVideoOutputClockTime &now, uint64_t *target) const;
    // Logs "<label> at <clock value>"; any thread.
    void logCurrent(const std::string &label) const;

    int32_t timeScale() const { return outputClockTime_.scale; }
    // The frame period in ticks (its low 32 bits).
    int32_t duration() const { return int32_t(uint32_t(outputClockTicksPerFrame_)); }
    ZUVClockRef cmClock() const { return cmClock_; }
    // The clock value of the last slot passed (output stage).
    uint64_t lastSlot() const { return uint64_t(outputClockTime_.value); }

  private:
    zuv::devices::OutputDeviceInstance *outputClock_ = nullptr;
    ZUVVideoOutputClockTime outputClockTime_;
    ZUVClockRef cmClock_ = nullptr;
    ZUVClockRef readClock_ = nullptr; // cmClock_ or the host clock, when there is no card clock
    uint64_t outputClockTicksPerFrame_ = 0;
    bool firstFrame_ = true;
};
