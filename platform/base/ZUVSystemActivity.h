// The process's activity: what keeps the machine awake while a program that
// plays out or serves channels runs. The programs begin one with idle system
// sleep disabled and keep it for the life of their process. On Linux it is
// logind's inhibitor lock for "idle:sleep" in "block" mode, taken over the
// system bus (DBUS_SYSTEM_BUS_ADDRESS, when set, names the bus); the lock
// holds while its descriptor stays open, and the descriptor is never
// inherited by the children the process starts.
#pragma once

#include "platform/base/zuv_export.h"

#include <optional>
#include <string>

namespace zuv {

class ZUV_EXPORT SystemActivity {
  public:
    // Asks logind for the lock, who being the program's name and why the
    // reason shown to the user.
    SystemActivity(const std::string &who, const std::string &why);
    // Ends the activity: the lock goes with its descriptor.
    ~SystemActivity();
    SystemActivity(const SystemActivity &) = delete;
    SystemActivity &operator=(const SystemActivity &) = delete;

    bool isHeld() const { return lock_ >= 0; }
    // Without the lock: the line for the log, saying that the machine may
    // sleep while the program runs and why (no system bus, no logind).
    const std::string &failure() const { return failure_; }

    // Begins the process's activity on the first call and keeps it until the
    // process ends. Answers the failure line on that first call when there is
    // no lock, so that it is logged once; nothing otherwise and on later calls.
    static std::optional<std::string> beginForProcess(const std::string &who, const std::string &why);

    // How long logind may take to answer.
    static constexpr unsigned kAnswerSeconds = 5;

  private:
    int lock_ = -1;
    std::string failure_;
};

} // namespace zuv
