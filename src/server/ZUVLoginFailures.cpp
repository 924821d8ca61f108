/*
 * Keeps one entry per peer address with its failure count and the time its next password may be
 * checked; recordFailure goes through waitBefore first, so an entry that has gone quiet is dropped
 * there and counting restarts.
 */
#include "server/ZUVLoginFailures.h"

#include <algorithm>
#include <cmath>

namespace {
// Addresses kept before the quiet ones are looked for.
constexpr size_t kAddressesBeforePruning = 1024;
} // namespace

ZUVLoginFailures::ZUVLoginFailures(double firstDelay, double delayLimit) { setDelays(firstDelay, delayLimit); }

void ZUVLoginFailures::setDelays(double firstDelay, double delayLimit) {
    firstDelay_ = std::max(0.0, firstDelay);
    delayLimit_ = std::max(firstDelay_, delayLimit);
}

double ZUVLoginFailures::waitBefore(const std::string &address, double now) {
    const auto found = entries_.find(address);
    if (found == entries_.end()) return 0;
    if (now >= found->second.allowedAt + delayLimit_) {
        entries_.erase(found);
        return 0;
    }
    return std::max(0.0, found->second.allowedAt - now);
}

double ZUVLoginFailures::recordFailure(const std::string &address, double now) {
    if (entries_.size() >= kAddressesBeforePruning) forgetQuietAddresses(now);
    waitBefore(address, now); // an address quiet long enough starts anew
    Entry &entry = entries_[address];
    entry.failures = std::min(entry.failures + 1, 64);
    // With a first delay of 1 and a limit of 60 the delays run 1, 2, 4, 8, 16, 32, 60. The count
    // stops at 64, so neither it nor the power of two can overflow.
    const double delay = std::min(delayLimit_, firstDelay_ * std::ldexp(1.0, entry.failures - 1));
    entry.allowedAt = now + delay;
    return delay;
}

void ZUVLoginFailures::recordSuccess(const std::string &address) { entries_.erase(address); }

void ZUVLoginFailures::forgetQuietAddresses(double now) {
    std::erase_if(entries_, [&](const auto &entry) { return now >= entry.second.allowedAt + delayLimit_; });
}
