// Calls a function at a fixed media interval on a clock's time: a timebase
// slaved to the clock fires a timer source on a serial queue of the timer's own.
#pragma once

#include "beam/CFTypes.h"
#include "beam/Time.h"

#include <atomic>
#include <functional>
#include <string>

namespace zuv::beam {

class Timer {
  public:
    Timer(ZUVClockRef clock, const audio_engine::Time &interval, std::function<void()> event,
          std::string name);
    virtual ~Timer();
    Timer(const Timer &) = delete;
    Timer &operator=(const Timer &) = delete;

    void start();
    void stop();
    audio_engine::Time current_time_of_timebase() const;

  private:
    static void dispatch_callback(void *context);
    void arm_next_fire_time();

    std::atomic<bool> running_{false};
    cpp_utils::CFSharedPtr<ZUVTimebaseRef> timebase_;
    std::function<void()> event_;
    audio_engine::Time interval_;
    ZUVDispatchQueueRef queue_ = nullptr;
    ZUVTimerSourceRef source_ = nullptr;
    std::string name_;
    audio_engine::Time next_fire_time_;
    audio_engine::Time first_fire_time_ = audio_engine::Time::kZero();
    audio_engine::Time start_host_time_ = audio_engine::Time::kZero();
};

} // namespace zuv::beam
