// ZUVConnectPanelChannel: a configured channel of the connect panel (name,
// host name, port, active), stored in the user defaults as a dictionary with
// the keys "active", "name", "hostName" and "port".
#pragma once

#include "ZUVValue.h"
#include "zuv_export.h"

#include <cstdint>
#include <memory>
#include <string>

class ZUV_EXPORT ZUVConnectPanelChannel {
  public:
    using Ptr = std::shared_ptr<ZUVConnectPanelChannel>;
    static constexpr uint16_t kLocalChannelPort = 5519;

    static Ptr create(std::string name, std::string hostName, uint16_t port, bool active);
    // From the dictionary form; missing entries stay empty, 0 or inactive.
    static Ptr channelWithDictionaryRepresentation(const zuv::Value &dictionary);
    zuv::Value dictionaryRepresentation() const;
    // The default channel: active, name and host name "localhost", port 5519.
    static zuv::Value localHostChannelDictionaryRepresentation();

    const std::string &name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string &hostName() const { return hostName_; }
    void setHostName(std::string hostName) { hostName_ = std::move(hostName); }
    uint16_t port() const { return port_; }
    void setPort(uint16_t port) { port_ = port; }
    bool isActive() const { return active_; }
    void setActive(bool active) { active_ = active; }

  private:
    std::string name_, hostName_;
    uint16_t port_ = 0;
    bool active_ = false;
};
