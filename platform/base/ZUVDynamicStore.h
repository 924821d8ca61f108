// ZUVDynamicStore: the system configuration store, answering the keys the
// suite reads from the machine's Linux sources, without root rights. Files
// are read below ZUV_HOST_ROOT (ZUVHostFiles.h).
//
//   "State:/IOKit/PowerManagement/CurrentSettings"  a dictionary:
//       "System Sleep Timer"   minutes: systemd-logind's IdleActionSec when
//                              its IdleAction suspends or hibernates, else 0
//                              (logind.conf and its drop-ins);
//       "Display Sleep Timer"  minutes: the X server's screen-saver timeout,
//                              only when a display can be opened ($DISPLAY).
//       The disk's spin-down time is left out: only root can read it.
//   "Setup:/Network/Global/IPv4"  a dictionary whose "ServiceOrder" lists the
//       network interfaces with IPv4 routes, those with a default route first,
//       each group by its lowest route metric (/proc/net/route). A service's
//       id is its interface's name.
//   "Setup:/Network/Service/<id>/Interface"  "DeviceName" (the interface's
//       name), "Type" ("Ethernet" for a physical wired Ethernet device,
//       "IEEE80211" for a wireless one, else "Other") and "UserDefinedName"
//       ("Ethernet", "Wi-Fi", else the interface's name), from /sys/class/net.
// Any other key, or a source that cannot be read, has no value.
#pragma once

#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <memory>
#include <optional>
#include <string>

class ZUV_EXPORT ZUVDynamicStore {
  public:
    using Ptr = std::shared_ptr<ZUVDynamicStore>;
    // A session under the client's name.
    static Ptr create(const std::string &name);
    explicit ZUVDynamicStore(std::string name) : name_(std::move(name)) {}

    const std::string &name() const { return name_; }
    std::optional<zuv::Value> copyValue(const std::string &key) const;

    // Seconds of a systemd time span ("30min", "1h 30min", "90" ...); none
    // when it does not parse. "infinity" is 0.
    static std::optional<long long> timeSpanSeconds(const std::string &text);
    // How soon the spinning disks may go to sleep, in minutes (0: never): the
    // longest spin-down that /etc/hdparm.conf sets for them, at least one
    // minute for a drive whose own power management lets it spin down. None
    // unless the process runs as root, who alone may read the drives.
    static std::optional<long long> diskSleepMinutes();

  private:
    std::string name_;
};
