/*
 * Registers, resolves, browses and monitors DNS-SD services by blocking the calling thread. Each
 * operation opens one or more requests and hands them to pump, which polls their sockets and runs
 * the reply callbacks on that same thread, so callback state can live on the caller's stack
 * without a lock. Publishing, browsing and monitoring run until another thread triggers their
 * DiscoveryStop, and then count as successful; resolving has no stop and is bounded by its
 * timeout. What a resolution finds is stored under the service's mutex for the getters.
 */
#include "platform/discovery/ZUVNetService.h"

#include <dns_sd.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>

namespace zuv {

namespace {

using Clock = std::chrono::steady_clock;

// Time after the first address of a resolution during which further
// addresses (the other family) are still collected.
constexpr auto kMoreAddressesGrace = std::chrono::milliseconds(150);

// Ends a request when it goes out of scope.
struct Request {
    // Stays null until a DNSService call fills it in, so a request that never started is not
    // deallocated.
    DNSServiceRef ref = nullptr;
    Request() = default;
    // A copy would deallocate the same ref twice.
    Request(const Request &) = delete;
    Request &operator=(const Request &) = delete;
    ~Request() {
        if (ref) DNSServiceRefDeallocate(ref);
    }
};

// TimedOut can only come from a pump given a deadline, and Done only from one given a done().
enum class PumpEnd { Stopped, TimedOut, Done, Failed };

// Serves the replies of the requests on this thread until the stop is
// triggered, the deadline passes, done() answers true or a request fails.
PumpEnd pump(const std::vector<DNSServiceRef> &refs, const DiscoveryStop *stop,
             const std::function<std::optional<Clock::time_point>()> &deadline, const std::function<bool()> &done,
             int32_t *error) {
    // The stop is looked at before done(), and both again after each round of replies, so a stop
    // wins when both hold. The deadline is asked for anew on each pass and may therefore move
    // while replies come in.
    for (;;) {
        if (stop && stop->triggered()) return PumpEnd::Stopped;
        if (done && done()) return PumpEnd::Done;
        // With no deadline, -1 makes poll wait until a socket or the stop wakes it.
        int timeoutMs = -1;
        if (auto until = deadline ? deadline() : std::nullopt) {
            // Whole milliseconds are cut off, so less than one millisecond left already counts as
            // timed out.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*until - Clock::now()).count();
            if (left <= 0) return PumpEnd::TimedOut;
            timeoutMs = int(left);
        }
        std::vector<pollfd> fds;
        // The requests come first so that fds[i] belongs to refs[i] below. The stop's descriptor
        // goes last and only has to wake poll; the check at the top of the loop acts on it.
        for (DNSServiceRef ref : refs) fds.push_back({DNSServiceRefSockFD(ref), POLLIN, 0});
        if (stop) fds.push_back({stop->descriptor(), POLLIN, 0});
        int n = ::poll(fds.data(), fds.size(), timeoutMs);
        // An interrupted poll is no failure: n stays negative, the reply loop is skipped and the
        // next pass works out the remaining time again.
        if (n < 0 && errno != EINTR) {
            if (error) *error = kDNSServiceErr_Unknown;
            return PumpEnd::Failed;
        }
        for (size_t i = 0; n > 0 && i < refs.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            // The reply callbacks run inside this call. It would block on a socket with nothing to
            // read, hence the revents check; hang-ups are let through so that a lost connection
            // surfaces as an error here.
            DNSServiceErrorType err = DNSServiceProcessResult(refs[i]);
            if (err != kDNSServiceErr_NoError) {
                if (error) *error = err;
                return PumpEnd::Failed;
            }
        }
    }
}

// The result may point into the argument, so the string must outlive its use.
const char *domainOrDefault(const std::string &domain) { return domain.empty() ? "local." : domain.c_str(); }

// Builds a socket address from raw record data. A record of another type, or one whose length does
// not fit its type, leaves the storage zeroed, which the caller recognises by the family
// AF_UNSPEC.
sockaddr_storage makeAddress(uint16_t recordType, const void *data, uint16_t length, uint16_t portNetworkOrder) {
    sockaddr_storage storage{};
    if (recordType == kDNSServiceType_A && length == 4) {
        auto *in = reinterpret_cast<sockaddr_in *>(&storage);
        in->sin_family = AF_INET;
        in->sin_port = portNetworkOrder;
        std::memcpy(&in->sin_addr, data, 4);
    } else if (recordType == kDNSServiceType_AAAA && length == 16) {
        auto *in6 = reinterpret_cast<sockaddr_in6 *>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = portNetworkOrder;
        std::memcpy(&in6->sin6_addr, data, 16);
    }
    return storage;
}

} // namespace

// ---- DiscoveryStop -----------------------------------------------------------

DiscoveryStop::DiscoveryStop() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

DiscoveryStop::~DiscoveryStop() {
    if (fd_ >= 0) ::close(fd_);
}

void DiscoveryStop::trigger() {
    const uint64_t one = 1;
    // Nothing reads the eventfd back, so a trigger is permanent and repeated ones do no harm.
    if (fd_ >= 0) (void)!::write(fd_, &one, sizeof one);
}

bool DiscoveryStop::triggered() const {
    pollfd p{fd_, POLLIN, 0};
    // Polls with no wait and leaves the counter alone. Without a descriptor the answer is true, so
    // an operation that could never be stopped ends at once.
    return fd_ < 0 || ::poll(&p, 1, 0) > 0;
}

// ---- NetService ----------------------------------------------------------------

NetService::NetService(std::string domain, std::string type, std::string name, int32_t port, uint32_t interface)
    : domain_(std::move(domain)), type_(std::move(type)), name_(std::move(name)), interface_(interface),
      port_(port) {}

std::shared_ptr<NetService> NetService::create(const std::string &domain, const std::string &type,
                                               const std::string &name, int32_t port) {
    // Interface 0 stands for any interface; services found by a browser carry the one they were
    // first seen on.
    return std::shared_ptr<NetService>(new NetService(domain, type, name, port, 0));
}

void NetService::setPublishedTXTRecord(std::vector<uint8_t> txt) {
    std::lock_guard lock(mutex_);
    // registerService copies the record once when it starts, so a later change does not reach a
    // registration already running.
    publishedTxt_ = std::move(txt);
}

// Keeps the service registered for as long as the call blocks: true means cancel() ended it, false
// that it failed. On return the request goes out of scope, which withdraws the service.
bool NetService::registerService(int32_t *error, const std::function<void()> &onRegistered) {
    if (error) *error = kDNSServiceErr_NoError;
    // Checked before the cast to 16 bits, which would turn 70000 into 4464. This also refuses a
    // browsed service, whose port is -1 until it has been resolved.
    if (port_ < 0 || port_ > 0xFFFF) {
        if (error) *error = kDNSServiceErr_BadParam;
        return false;
    }
    struct Outcome {
        DNSServiceErrorType error = kDNSServiceErr_NoError;
        const std::function<void()> *registered;
    } outcome{kDNSServiceErr_NoError, &onRegistered};
    auto registered = [](DNSServiceRef, DNSServiceFlags, DNSServiceErrorType err, const char *, const char *,
                         const char *, void *context) {
        auto *o = static_cast<Outcome *>(context);
        o->error = err;
        // Runs on the registering thread from within pump, so a slow handler holds up further
        // replies and the reaction to cancel().
        if (err == kDNSServiceErr_NoError && *o->registered) (*o->registered)();
    };
    std::vector<uint8_t> txt;
    {
        // Copies in a scope of its own: the pump below blocks until cancel(), and the getters need
        // the mutex meanwhile.
        std::lock_guard lock(mutex_);
        txt = publishedTxt_;
    }
    Request request;
    // The port goes out in network order, and the record's length is capped at 65535 because the
    // parameter has 16 bits.
    DNSServiceErrorType err =
        DNSServiceRegister(&request.ref, 0, 0, name_.c_str(), type_.c_str(), domainOrDefault(domain_), nullptr,
                           htons(uint16_t(port_)), uint16_t(std::min<size_t>(txt.size(), 0xFFFF)),
                           txt.empty() ? nullptr : txt.data(), registered, &outcome);
    if (err != kDNSServiceErr_NoError) {
        if (error) *error = err;
        return false;
    }
    int32_t pumpError = kDNSServiceErr_NoError;
    PumpEnd end = pump({request.ref}, &publishStop_, nullptr,
                       [&] { return outcome.error != kDNSServiceErr_NoError; }, &pumpError);
    if (end == PumpEnd::Stopped) return true;
    // A failed pump brings its own error; otherwise the pump ended because the callback had stored
    // one in outcome.
    if (error) *error = end == PumpEnd::Failed ? pumpError : outcome.error;
    return false;
}

// Works from any thread. Since the trigger stays set, a later registerService on this object
// returns true on its first pass through pump.
void NetService::cancel() { publishStop_.trigger(); }

// Works in two stages under one deadline: first the host, port and TXT record, then the host's
// addresses. Only the first stage can fail the call. A timeout of zero or less ends it with
// kDiscoveryTimeoutError.
bool NetService::resolve(double timeoutSeconds, int32_t *error) {
    if (error) *error = kDNSServiceErr_NoError;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(timeoutSeconds > 0 ? timeoutSeconds : 0));
    struct State {
        bool resolved = false;
        std::string host;
        uint16_t port = 0; // network order
        std::vector<uint8_t> txt;
        std::vector<sockaddr_storage> addresses;
        std::optional<Clock::time_point> firstAddress;
    } state;

    auto resolved = [](DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType err, const char *,
                       const char *host, uint16_t port, uint16_t txtLength, const unsigned char *txt, void *context) {
        auto *s = static_cast<State *>(context);
        // The first good answer is kept; the service may be answered for on several interfaces.
        if (err != kDNSServiceErr_NoError || s->resolved) return;
        s->resolved = true;
        s->host = host ? host : "";
        s->port = port;
        // The record's memory belongs to the library and is valid only during the callback, hence
        // the copy.
        s->txt.assign(txt, txt + txtLength);
    };
    Request resolver;
    DNSServiceErrorType err = DNSServiceResolve(&resolver.ref, 0, interface_, name_.c_str(), type_.c_str(),
                                                domainOrDefault(domain_), resolved, &state);
    int32_t pumpError = kDNSServiceErr_NoError;
    if (err == kDNSServiceErr_NoError) {
        PumpEnd end = pump({resolver.ref}, nullptr, [&] { return std::optional(deadline); },
                           [&] { return state.resolved; }, &pumpError);
        if (end == PumpEnd::Failed) err = pumpError;
        else if (end != PumpEnd::Done) err = kDiscoveryTimeoutError;
    }
    if (err != kDNSServiceErr_NoError) {
        if (error) *error = err;
        return false;
    }

    // The host's addresses, of both families.
    auto answered = [](DNSServiceRef, DNSServiceFlags flags, uint32_t, DNSServiceErrorType err, const char *,
                       uint16_t recordType, uint16_t, uint16_t length, const void *data, uint32_t, void *context) {
        auto *s = static_cast<State *>(context);
        // Without the Add flag the record has been withdrawn, so it is no address to collect.
        if (err != kDNSServiceErr_NoError || !(flags & kDNSServiceFlagsAdd)) return;
        sockaddr_storage a = makeAddress(recordType, data, length, s->port);
        if (a.ss_family == AF_UNSPEC) return;
        s->addresses.push_back(a);
        if (!s->firstAddress) s->firstAddress = Clock::now();
    };
    Request v4, v6;
    std::vector<DNSServiceRef> queries;
    for (auto [request, type] : {std::pair{&v4, kDNSServiceType_A}, std::pair{&v6, kDNSServiceType_AAAA}}) {
        // A query that cannot start is left out, and the other family is still asked for.
        if (DNSServiceQueryRecord(&request->ref, 0, interface_, state.host.c_str(), uint16_t(type),
                                  kDNSServiceClass_IN, answered, &state) == kDNSServiceErr_NoError)
            queries.push_back(request->ref);
    }
    if (!queries.empty()) {
        // The result is not looked at: host and port are already known, so resolve succeeds even
        // with no address.
        pump(queries, nullptr,
             [&] {
                 // With a 5 s timeout, a first address after 1.2 s ends the wait at 1.35 s, while
                 // one after 4.95 s still ends it at 5 s.
                 auto until = deadline;
                 if (state.firstAddress && *state.firstAddress + kMoreAddressesGrace < until)
                     until = *state.firstAddress + kMoreAddressesGrace;
                 return std::optional(until);
             },
             nullptr, &pumpError);
    }
    // Results are stored together at the end, so getters see the previous ones during a resolution
    // and after a failed one.
    std::lock_guard lock(mutex_);
    host_ = state.host;
    port_ = ntohs(state.port);
    txt_ = std::move(state.txt);
    addresses_ = std::move(state.addresses);
    return true;
}

std::string NetService::targetHost() const {
    std::lock_guard lock(mutex_);
    return host_;
}

int32_t NetService::port() const {
    std::lock_guard lock(mutex_);
    return port_;
}

std::vector<sockaddr_storage> NetService::addresses() const {
    std::lock_guard lock(mutex_);
    return addresses_;
}

std::vector<uint8_t> NetService::txtRecord() const {
    std::lock_guard lock(mutex_);
    return txt_;
}

// ---- NetServiceBrowser -----------------------------------------------------------

bool NetServiceBrowser::search(const std::string &domain, const std::string &type, const Callback &callback,
                               int32_t *error) {
    if (error) *error = kDNSServiceErr_NoError;
    // A service may be seen on several interfaces and protocols: it is
    // reported when first seen and removed when its last sighting goes.
    struct Sighting {
        std::shared_ptr<NetService> service;
        int count = 0;
    };
    struct State {
        const Callback *callback;
        std::map<std::string, Sighting> seen;
    } state{&callback, {}};
    auto browsed = [](DNSServiceRef, DNSServiceFlags flags, uint32_t interface, DNSServiceErrorType err,
                      const char *name, const char *type, const char *domain, void *context) {
        auto *s = static_cast<State *>(context);
        if (err != kDNSServiceErr_NoError || !name || !type || !domain) return;
        // The separator keeps neighbouring parts apart: without it "ab" with "c" and "a" with "bc"
        // would give the same key.
        const std::string key = std::string(name) + '\x1f' + type + '\x1f' + domain;
        const uint32_t more = (flags & kDNSServiceFlagsMoreComing) ? uint32_t(kMoreComing) : 0u;
        if (flags & kDNSServiceFlagsAdd) {
            Sighting &sighting = s->seen[key];
            // A service seen on two interfaces counts 0 to 1 and is reported, then 1 to 2 in
            // silence. The first removal takes it back to 1 in silence, the second to 0 and
            // reports it gone.
            if (sighting.count++ == 0) {
                sighting.service.reset(new NetService(domain, type, name, -1, interface));
                (*s->callback)(sighting.service, more);
            }
            return;
        }
        auto it = s->seen.find(key);
        // A removal for a key never seen is ignored; the lookup must come before the decrement.
        if (it == s->seen.end() || --it->second.count > 0) return;
        // Moved out before erase destroys the entry, so the callback gets the same object it was
        // given on arrival.
        auto service = std::move(it->second.service);
        s->seen.erase(it);
        (*s->callback)(service, kRemoved | more);
    };
    Request browser;
    DNSServiceErrorType err =
        DNSServiceBrowse(&browser.ref, 0, 0, type.c_str(), domainOrDefault(domain), browsed, &state);
    if (err != kDNSServiceErr_NoError) {
        if (error) *error = err;
        return false;
    }
    int32_t pumpError = kDNSServiceErr_NoError;
    // There is neither deadline nor done() here, so any other end is a failure with its error in
    // pumpError.
    if (pump({browser.ref}, &stop_, nullptr, nullptr, &pumpError) == PumpEnd::Stopped) return true;
    if (error) *error = pumpError;
    return false;
}

void NetServiceBrowser::stop() { stop_.trigger(); }

// ---- NetServiceMonitor -------------------------------------------------------------

bool NetServiceMonitor::start(const Callback &callback, int32_t *error) {
    if (error) *error = kDNSServiceErr_NoError;
    char fullName[kDNSServiceMaxDomainName];
    // A missing service and a name that cannot be put together both end in
    // kDNSServiceErr_BadParam.
    if (!service_ || DNSServiceConstructFullName(fullName, service_->name().c_str(), service_->type().c_str(),
                                                 service_->domain().empty() ? "local."
                                                                            : service_->domain().c_str()) != 0) {
        if (error) *error = kDNSServiceErr_BadParam;
        return false;
    }
    struct State {
        const Callback *callback;
    } state{&callback};
    auto changed = [](DNSServiceRef, DNSServiceFlags flags, uint32_t, DNSServiceErrorType err, const char *,
                      uint16_t recordType, uint16_t, uint16_t length, const void *data, uint32_t, void *context) {
        // The query stays open, so a changed record arrives as a new Add; the withdrawal of the
        // old one is passed over.
        if (err != kDNSServiceErr_NoError || !(flags & kDNSServiceFlagsAdd)) return;
        const auto *bytes = static_cast<const uint8_t *>(data);
        (*static_cast<State *>(context)->callback)(recordType, std::vector<uint8_t>(bytes, bytes + length));
    };
    Request query;
    // Asks on the service's own interface, so a browsed service is watched only where it was first
    // seen.
    DNSServiceErrorType err = DNSServiceQueryRecord(&query.ref, 0,
                                                    service_->interfaceIndex(), fullName, kTXT, kDNSServiceClass_IN,
                                                    changed, &state);
    if (err != kDNSServiceErr_NoError) {
        if (error) *error = err;
        return false;
    }
    int32_t pumpError = kDNSServiceErr_NoError;
    if (pump({query.ref}, &stop_, nullptr, nullptr, &pumpError) == PumpEnd::Stopped) return true;
    if (error) *error = pumpError;
    return false;
}

void NetServiceMonitor::stop() { stop_.trigger(); }

} // namespace zuv
