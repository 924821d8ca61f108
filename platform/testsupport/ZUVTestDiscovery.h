// A private service-discovery daemon for tests: a D-Bus system bus on a
// socket in a temporary folder and an avahi-daemon on it, running in a
// network namespace of its own whose only interface is loopback, so that no
// multicast DNS leaves the machine. While it lives, DBUS_SYSTEM_BUS_ADDRESS
// points the process's discovery calls at it. The D-Bus library reads that
// address once per process, so tests share one daemon: shared().
#pragma once

#include "platform/testsupport/ZUVTestSystemBus.h"

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace zuv::test {

class DiscoveryDaemon {
  public:
    // The process's daemon, started on first use and ended at exit.
    static DiscoveryDaemon &shared();

    DiscoveryDaemon();
    ~DiscoveryDaemon();
    DiscoveryDaemon(const DiscoveryDaemon &) = delete;
    DiscoveryDaemon &operator=(const DiscoveryDaemon &) = delete;

    // True once the daemon has started; otherwise why() tells why not (no
    // root for the namespace, a program missing ...).
    bool ready() const { return ready_; }
    const std::string &why() const { return why_; }

  private:
    bool start();

    TempFolder folder_;
    std::unique_ptr<SystemBus> bus_;
    std::optional<EnvironmentVariable> address_; // DBUS_SYSTEM_BUS_ADDRESS while the daemon runs
    pid_t avahi_ = -1;
    bool ready_ = false;
    std::string why_;
};

} // namespace zuv::test
