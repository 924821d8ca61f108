// ZUVAutomatorUser: one login name of a channel, with its rights and the
// SHA-1 digest of its password. Stored as a "user" element.
#pragma once

#include "platform/base/zuv_export.h"
#include "platform/base/ZUVXMLDocument.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class ZUV_EXPORT ZUVAutomatorUser {
  public:
    using Ptr = std::shared_ptr<ZUVAutomatorUser>;

    // A user of that name with a new uid, no password and no rights.
    static Ptr initWithName(const std::string &name);
    // From a "user" element: "name", "password", "rights" (default 0), "uid"
    // (a new one when absent).
    static Ptr initWithXML(const zuv::XMLNode &element);
    // The "user" element: "uid", "name", "rights", "password" when set.
    zuv::XMLNodePtr encodeToXML() const;
    // Uid, name, password and rights; the copy has no sessions.
    Ptr copy() const;

    const std::string &uid() const { return uid_; }
    std::string name() const;
    void setName(const std::string &name);
    // The lower-case hexadecimal SHA-1 digest of the password; none for no password.
    std::optional<std::string> password() const;
    void setPassword(const std::optional<std::string> &password);
    // 1 grants control; every other value none.
    int32_t rights() const { return rights_; }
    void setRights(int32_t rights) { rights_ = rights; }
    int32_t connected() const { return connected_; }
    void setConnected(int32_t connected) { connected_ = connected; }

  private:
    std::string uid_;
    mutable std::mutex mutex_; // name and password are read from several threads
    std::string name_;
    std::optional<std::string> password_;
    std::atomic<int32_t> rights_{0};
    std::atomic<int32_t> connected_{0};
};
