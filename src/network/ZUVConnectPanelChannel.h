// ZUVConnectPanelChannel: a configured channel of the connect panel (name,
// host name, port, active), stored in the user defaults as a dictionary with
// the keys "active", "name", "hostName" and "port". A channel typed into the
// panel's list is new until it is complete and announced; its status is the
// last reachability probe's answer.
#pragma once

#include "platform/base/ZUVValue.h"
#include "platform/base/zuv_export.h"

#include <cstdint>
#include <memory>
#include <string>

class ZUV_EXPORT ZUVConnectPanelChannel {
  public:
    // Reachability: never probed (or the probe was cancelled), probing, reachable, not reachable, timed out.
    enum Status : int32_t { kStatusNone = 0, kStatusConnecting = 1, kStatusConnected = 2, kStatusNotConnected = 3,
                            kStatusTimeout = 4 };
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
    bool isNew() const { return isNew_; }
    void setIsNew(bool isNew) { isNew_ = isNew; }
    int32_t status() const { return status_; }
    void setStatus(int32_t status) { status_ = status; }
    // A name, a host name and a port.
    bool channelInfoComplete() const { return !name_.empty() && !hostName_.empty() && port_ != 0; }

  private:
    std::string name_, hostName_;
    uint16_t port_ = 0;
    bool active_ = false;
    bool isNew_ = false;
    int32_t status_ = kStatusNone;
};
