// A private D-Bus system bus for tests, and a stand-in logind on it.
//
// SystemBus runs dbus-daemon on a socket in a temporary folder, open to
// every user and name; processes reach it when DBUS_SYSTEM_BUS_ADDRESS
// holds its address. FakeLogind owns "org.freedesktop.login1" on such a bus
// and answers the manager's Inhibit: it records what, who, why and mode, and
// hands out the write end of a pipe as the lock, which counts as held while
// any process keeps that end open.
#pragma once

#include "platform/testsupport/ZUVTestSupport.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

namespace zuv::test {

class SystemBus {
  public:
    SystemBus();
    ~SystemBus();
    SystemBus(const SystemBus &) = delete;
    SystemBus &operator=(const SystemBus &) = delete;

    // True once the bus takes connections; otherwise why() tells why not.
    bool ready() const { return ready_; }
    const std::string &why() const { return why_; }
    // "unix:path=..."
    const std::string &address() const { return address_; }

  private:
    TempFolder folder_;
    std::string address_, why_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

class FakeLogind {
  public:
    struct Inhibition {
        std::string what, who, why, mode;
    };

    // Serves on a thread of its own until destroyed.
    explicit FakeLogind(const SystemBus &bus);
    ~FakeLogind();
    FakeLogind(const FakeLogind &) = delete;
    FakeLogind &operator=(const FakeLogind &) = delete;

    // True once it owns the name; otherwise why() tells why not.
    bool ready() const { return ready_; }
    const std::string &why() const { return why_; }
    // The Inhibit calls so far, in their order.
    std::vector<Inhibition> inhibitions() const;
    // Whether the lock handed out for the call (by its place in that order) is still held.
    bool isHeld(size_t call) const;

  private:
    friend struct FakeLogindCalls; // the bus's calls into it
    int answerInhibit(sd_bus_message *message);
    void serve();

    sd_bus *bus_ = nullptr;
    sd_bus_slot *manager_ = nullptr;
    std::string why_;
    bool ready_ = false;
    std::atomic<bool> stop_{false};
    std::thread server_;
    mutable std::mutex mutex_;
    std::vector<Inhibition> inhibitions_;
    std::vector<int> locks_; // the read ends, one per call
};

} // namespace zuv::test
