// Waiting for queues to drain when a stream stops.
#pragma once

#include "beam/Time.h"

#include <chrono>
#include <functional>
#include <thread>

namespace zuv::beam::utils {

// Polls every 100 ms while busy() holds, for at most limit; false when the
// time ran out first.
inline bool wait_while_busy(const audio_engine::Time &limit, const std::function<bool()> &busy) {
    const auto timeout = std::chrono::milliseconds(int64_t(limit.seconds() * 1000));
    const auto start = std::chrono::steady_clock::now();
    while (busy()) {
        if (std::chrono::steady_clock::now() - start >= timeout) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

} // namespace zuv::beam::utils
