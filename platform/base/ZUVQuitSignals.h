// Quitting a headless program on SIGTERM and SIGINT: the signals are blocked
// for every thread and read from a descriptor on a run loop, so the program
// quits from its own loop, between two callbacks.
#pragma once

#include "platform/base/RunLoop.h"
#include "platform/base/zuv_export.h"

#include <functional>
#include <memory>

namespace zuv {

class ZUV_EXPORT QuitSignals {
  public:
    // Blocks SIGTERM and SIGINT for the calling thread and the threads it
    // starts afterwards: call it first thing in main.
    static void block();
    // Calls received(signal number) on the loop's thread for every quit
    // signal that arrives while this object lives.
    QuitSignals(const std::shared_ptr<RunLoop> &loop, std::function<void(int)> received);
    ~QuitSignals();
    QuitSignals(const QuitSignals &) = delete;
    QuitSignals &operator=(const QuitSignals &) = delete;

  private:
    int fd_ = -1;
    std::shared_ptr<RunLoopFdSource> source_;
};

} // namespace zuv
