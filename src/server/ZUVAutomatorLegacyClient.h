// The client records of the older single-file layout ("clients.xml"), built
// only while the channel server loads and turned into current records by the
// channels that take them.
#pragma once

#include "platform/base/zuv_export.h"
#include "platform/base/ZUVXMLDocument.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A media folder, for every channel or (with a channel uid) for one only.
struct ZUV_EXPORT ZUVAutomatorLegacyRepository {
    std::string folder;
    std::optional<std::string> channel;
};

class ZUV_EXPORT ZUVAutomatorLegacyClient {
  public:
    using Ptr = std::shared_ptr<ZUVAutomatorLegacyClient>;
    virtual ~ZUVAutomatorLegacyClient() = default;

    // A record from a "client" element: a playout (1) or operator (2) client,
    // an engine (0, also when "clientType" is missing or not a number), or
    // null for any other type.
    static Ptr fromXML(const zuv::XMLNode &element);
    // An engine record from an "engine" element of an older channel document.
    static Ptr engineFromXML(const zuv::XMLNode &element);

    int32_t clientType = 0;
    std::string uid;
    std::optional<std::string> name;
    std::optional<std::string> hostName;
    uint32_t port = 0;
    bool sendHeartbeats = true;
    std::vector<ZUVAutomatorLegacyRepository> videoRepositories, graphicRepositories, playlistRepositories;

  protected:
    void readXML(const zuv::XMLNode &element);
};

class ZUV_EXPORT ZUVAutomatorLegacyEngine : public ZUVAutomatorLegacyClient {
  public:
    // The service discovery domain and type the engine was found under.
    std::optional<std::string> domain;
    std::optional<std::string> type;
    bool usesBonjour() const { return domain && type; }
    // The older identity of the engine: domain, type and name in a row, an
    // absent part written "(null)".
    std::string legacyKey() const;
};
