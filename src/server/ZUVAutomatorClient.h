// ZUVAutomatorClient: one machine (or, for the two generic records, one kind
// of client) that may open sessions on a channel: a playout client (Borvel),
// an operator client (Astrel), or an output engine (the subclass
// ZUVAutomatorEngine). Stored as a "client" element of the channel's
// configuration.
#pragma once

#include "server/ZUVAutomatorRepository.h"
#include "network/ZUVNetworkClient.h"
#include "platform/base/ZUVXMLDocument.h"
#include "platform/base/zuv_export.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ZUVAutomatorChannel;
class ZUVAutomatorLegacyClient;

class ZUV_EXPORT ZUVAutomatorClient : public std::enable_shared_from_this<ZUVAutomatorClient> {
  public:
    using Ptr = std::shared_ptr<ZUVAutomatorClient>;
    enum ClientType : int32_t { Engine = 0, Borvel = 1, Astrel = 2 };

    // An engine-type record without repositories.
    static Ptr init();
    // From a "client" element; the caller passes the type.
    static Ptr initWithXML(const zuv::XMLNode &element, int32_t clientType);
    static Ptr initWithHostName(const std::string &host, uint32_t port, const std::string &name, int32_t clientType);
    static Ptr initWithLegacyClient(const ZUVAutomatorLegacyClient &legacy);
    virtual ~ZUVAutomatorClient();
    ZUVAutomatorClient(const ZUVAutomatorClient &) = delete;
    ZUVAutomatorClient &operator=(const ZUVAutomatorClient &) = delete;

    // "uid", "name", "clientType", "sendHeartbeats", "overrideRepositories",
    // "hostName" when set, "port", and "repositories" when overriding.
    virtual zuv::XMLNodePtr encodeToXML() const;

    // Whether a peer at that address is this record's machine. The address
    // is the socket's own peer address (never what the peer claims): equal
    // to the host name; for "localhost" a loopback address or one of this
    // machine's; the peer's host name; or, without an address, "localhost".
    // A host name that is no address is also resolved and its addresses
    // compared with the peer's.
    bool matchesIPv4(const std::optional<std::string> &ipv4, const std::optional<std::string> &host) const;

    // "resetRepositories", one "<tag> <path>" line per repository (this
    // record's own when it overrides, else the channel's), "format <name>",
    // "channelConnected".
    void sendAllRepositoriesToStream(ZUVNetworkStream &stream, const ZUVAutomatorChannel &channel) const;

    // "<name or host>:<port>".
    std::string description() const;
    // The record's tail of the configuration list; empty for clients.
    virtual std::string formatOptions() const { return ""; }

    void removeRepositoriesAtIndexes(std::vector<size_t> indexes);
    void addRepository(const ZUVAutomatorRepository::Ptr &repository);
    // Detaches and releases the network client.
    virtual void cleanUp();

    int32_t clientType() const { return clientType_; }
    void setClientType(int32_t type) { clientType_ = type; }
    const std::string &uid() const { return uid_; }
    std::string name() const;
    void setName(const std::string &name);
    std::string hostName() const;
    void setHostName(const std::string &host);
    uint32_t port() const { return port_; }
    void setPort(uint32_t port) { port_ = port; }
    std::vector<ZUVAutomatorRepository::Ptr> repositories() const;
    ZUVNetworkClient::Ptr networkClient() const;
    uint32_t connectedUsers() const { return connectedUsers_; }
    void setConnectedUsers(uint32_t count) { connectedUsers_ = count; }
    bool sendHeartbeats() const { return sendHeartbeats_; }
    void setSendHeartbeats(bool flag) { sendHeartbeats_ = flag; }
    bool sendDiagnostics() const { return sendDiagnostics_; }
    void setSendDiagnostics(bool flag) { sendDiagnostics_ = flag; }
    bool overrideRepositories() const { return overrideRepositories_; }
    void setOverrideRepositories(bool flag) { overrideRepositories_ = flag; }

  protected:
    ZUVAutomatorClient();
    void readXML(const zuv::XMLNode &element, int32_t clientType);
    void readLegacy(const ZUVAutomatorLegacyClient &legacy);
    // A new uid with the host, port, name and type.
    void setIdentity(const std::string &host, uint32_t port, const std::string &name, int32_t clientType);

    std::atomic<int32_t> clientType_{Engine};
    std::string uid_;
    mutable std::mutex mutex_; // name, host name and repositories
    std::string name_;
    std::string hostName_;
    std::atomic<uint32_t> port_{0};
    std::atomic<uint32_t> connectedUsers_{0};
    std::vector<ZUVAutomatorRepository::Ptr> repositories_;
    mutable std::mutex clientMutex_; // the network client: written on the main thread, read from others too
    ZUVNetworkClient::Ptr networkClient_;
    std::atomic<bool> sendHeartbeats_{true};
    std::atomic<bool> sendDiagnostics_{false};
    std::atomic<bool> overrideRepositories_{false};
};
