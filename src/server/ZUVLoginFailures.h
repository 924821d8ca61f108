// ZUVLoginFailures: the wrong passwords of each peer address and how long
// that address's next password waits before it is checked: the first delay
// after one failure, doubling with every further one up to the limit. A right
// password clears the address; an address quiet for the limit after its wait
// starts anew. Times are the caller's monotonic seconds. One thread.
#pragma once

#include "platform/base/zuv_export.h"

#include <map>
#include <string>

class ZUV_EXPORT ZUVLoginFailures {
  public:
    ZUVLoginFailures(double firstDelay = 1, double delayLimit = 60);
    void setDelays(double firstDelay, double delayLimit);

    // Seconds from now until the address's next password is checked (0: at once).
    double waitBefore(const std::string &address, double now);
    // A wrong password from the address: the delay its next one waits.
    double recordFailure(const std::string &address, double now);
    void recordSuccess(const std::string &address);
    size_t addressCount() const { return entries_.size(); }

  private:
    struct Entry {
        int failures = 0;
        double allowedAt = 0;
    };
    void forgetQuietAddresses(double now);
    double firstDelay_, delayLimit_;
    std::map<std::string, Entry> entries_;
};
