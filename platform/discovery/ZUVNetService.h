// DNS service discovery (DNS-SD over multicast DNS): publishing a service,
// browsing for services of a type, resolving one to its host, port and
// addresses, and watching its TXT record.
//
// Long-running operations block their calling thread until another thread
// ends them (cancel or stop); resolution blocks for at most its time-out.
// Backed by Avahi through its dns_sd compatibility library, which talks to
// the avahi-daemon over the D-Bus system bus (DBUS_SYSTEM_BUS_ADDRESS).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zuv {

// Discovery errors are the dns_sd error numbers; a resolution that finds
// nothing in its time reports this one.
enum : int32_t { kDiscoveryTimeoutError = -65568 };

// Lets one thread end another thread's blocking discovery call. Once
// triggered it stays triggered: a call that starts later returns at once.
class DiscoveryStop {
  public:
    DiscoveryStop();
    ~DiscoveryStop();
    DiscoveryStop(const DiscoveryStop &) = delete;
    DiscoveryStop &operator=(const DiscoveryStop &) = delete;

    void trigger();
    bool triggered() const;
    int descriptor() const { return fd_; } // readable once triggered

  private:
    int fd_;
};

class NetService {
  public:
    // Domain "" means the default domain ("local.").
    static std::shared_ptr<NetService> create(const std::string &domain, const std::string &type,
                                              const std::string &name, int32_t port);

    const std::string &domain() const { return domain_; }
    const std::string &type() const { return type_; }
    const std::string &name() const { return name_; }

    // Publishes the service (with the TXT record set before) and blocks until
    // cancel(); registered runs on the calling thread once the daemon has
    // confirmed the registration. False (with the discovery error) when the
    // registration fails or was cancelled before.
    bool registerService(int32_t *error = nullptr, const std::function<void()> &registered = {});
    void setPublishedTXTRecord(std::vector<uint8_t> txt);
    void cancel();

    // Finds the service's host, port, addresses and TXT record, waiting at
    // most timeoutSeconds. Addresses carry the service's port.
    bool resolve(double timeoutSeconds, int32_t *error = nullptr);
    std::string targetHost() const;
    int32_t port() const;
    std::vector<sockaddr_storage> addresses() const;
    std::vector<uint8_t> txtRecord() const;

    // The interface the service was found on (0: any).
    uint32_t interfaceIndex() const { return interface_; }

  private:
    friend class NetServiceBrowser;
    NetService(std::string domain, std::string type, std::string name, int32_t port, uint32_t interface);

    const std::string domain_, type_, name_;
    const uint32_t interface_;
    DiscoveryStop publishStop_;
    mutable std::mutex mutex_;
    int32_t port_;
    std::string host_;
    std::vector<sockaddr_storage> addresses_;
    std::vector<uint8_t> txt_;
    std::vector<uint8_t> publishedTxt_;
};

class NetServiceBrowser {
  public:
    enum : uint32_t {
        kMoreComing = 1, // more events follow at once
        kRemoved = 2,    // the service has gone
    };
    // Called on the searching thread; the same service object comes back
    // when a service that was found goes away.
    using Callback = std::function<void(const std::shared_ptr<NetService> &service, uint32_t flags)>;

    // Searches for services of the type in the domain and blocks until
    // stop(). False (with the discovery error) when the search fails.
    bool search(const std::string &domain, const std::string &type, const Callback &callback,
                int32_t *error = nullptr);
    void stop();

  private:
    DiscoveryStop stop_;
};

class NetServiceMonitor {
  public:
    // TXT record type.
    enum : uint16_t { kTXT = 16 };
    using Callback = std::function<void(uint16_t recordType, const std::vector<uint8_t> &data)>;

    explicit NetServiceMonitor(std::shared_ptr<NetService> service) : service_(std::move(service)) {}

    // Reports the service's TXT record and every change of it, blocking until stop().
    bool start(const Callback &callback, int32_t *error = nullptr);
    void stop();

  private:
    std::shared_ptr<NetService> service_;
    DiscoveryStop stop_;
};

} // namespace zuv
