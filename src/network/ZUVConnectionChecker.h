// ZUVConnectionChecker: a one-shot probe whether a TCP connection to a host
// and port can be made, with a time-out. It only opens and closes the
// connection: nothing is sent or read. The connection is made without
// blocking on the run loop it was started on (in the default, modal-panel and
// event-tracking modes, so that it proceeds while a modal panel or a drag
// runs); the host name is resolved on a thread of its own, so that a slow
// name service cannot hold up the loop or the time-out. The delegate hears
// exactly one answer per start, unless the checker is stopped first.
// Start, stop and free a checker on its loop's thread.
#pragma once

#include "platform/base/zuv_export.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class ZUVConnectionChecker;

class ZUV_EXPORT ZUVConnectionCheckerDelegate {
  public:
    virtual ~ZUVConnectionCheckerDelegate();
    // The connection was made (or refused, or the host is unknown). The
    // delegate may free the checker from here.
    virtual void connectionCheckerCanConnect(ZUVConnectionChecker &checker, bool canConnect) = 0;
    // No answer within the time-out.
    virtual void connectionCheckerTimedOut(ZUVConnectionChecker &checker) = 0;
};

class ZUV_EXPORT ZUVConnectionChecker {
  public:
    ZUVConnectionChecker(std::string hostName, uint16_t port, ZUVConnectionCheckerDelegate *delegate);
    ~ZUVConnectionChecker();
    ZUVConnectionChecker(const ZUVConnectionChecker &) = delete;
    ZUVConnectionChecker &operator=(const ZUVConnectionChecker &) = delete;

    const std::string &hostName() const { return hostName_; }
    uint16_t port() const { return port_; }

    // Starts the probe on the current run loop; a time-out of 0 or less waits without limit.
    void startCheckingWithTimeout(double seconds);
    // Closes the connection and the time-out; nothing more is reported.
    void stopChecking();
    void cancelTimeoutTimer();

  private:
    struct Probe;
    struct Address;
    static std::optional<Address> resolve(const std::string &hostName, uint16_t port);
    void connectTo(const Address &address);
    void reportCanConnect(bool canConnect);
    void timeoutReached();

    std::string hostName_;
    uint16_t port_;
    ZUVConnectionCheckerDelegate *delegate_;
    std::shared_ptr<Probe> probe_;
    bool didReport_ = false;
};
