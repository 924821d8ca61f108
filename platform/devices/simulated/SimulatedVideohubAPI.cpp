// The simulated Videohub API module: serves the routers declared in the
// simulated-cards file, and reaches any other router on the network by its
// address and port (the router's control port, 9990 unless the address names
// another: "host:port", "[v6 address]:port"). It keeps a journal of what it
// was asked and answers as the maker's API does. Built as VideohubAPI.bundle;
// tests install it under their temporary system root.
#include "platform/devices/simulated/SimulatedKitJournal.h"
#include "platform/media/ZUVSimulatedCards.h"
#include "platform/devices/ZUVVideohubAPI.h"
#include "platform/workflow/ZUVNKServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using namespace zuv::devices;

namespace {

zuv::devices::simulated::Journal journal;

std::string fourCC(uint32_t code) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) text[size_t(i)] = char((code >> (24 - 8 * i)) & 0xff);
    return text;
}

// The video output routing of every router, by address: what each output
// shows (input 0 at first), as the router itself reports it.
class Routing {
  public:
    void route(const zuv::SimulatedVideohub &router, uint32_t output, uint32_t input) {
        std::lock_guard lock(mutex_);
        std::vector<uint32_t> &routes = routes_[router.address];
        routes.resize(router.outputs, 0);
        routes[output] = input;
        if (router.status.empty()) return;
        std::string block = "VIDEO OUTPUT ROUTING:\n";
        for (size_t i = 0; i < routes.size(); ++i) block += std::to_string(i) + " " + std::to_string(routes[i]) + "\n";
        writeStatus(router.status, block + "\n");
    }

  private:
    // As a router answers on its control port: at once. The report goes to a
    // file beside the status and is renamed over it, so a reader sees one
    // whole report; it is not flushed to disk (it is no stored data, and a
    // flush would hold the caller on a busy disk).
    static void writeStatus(const std::string &path, const std::string &report) {
        const std::string temporary = path + ".new";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << report;
            if (!out) {
                journal.add("status not written: " + temporary);
                return;
            }
        }
        if (std::rename(temporary.c_str(), path.c_str()) != 0) journal.add("status not renamed: " + path);
    }

    std::mutex mutex_;
    std::map<std::string, std::vector<uint32_t>> routes_;
};

Routing routing;

template <typename Base> class Counted : public Base {
  public:
    uint32_t AddRef() override { return ++count_; }
    uint32_t Release() override {
        const uint32_t left = --count_;
        if (left == 0) delete this;
        return left;
    }

  private:
    std::atomic<uint32_t> count_{1};
};

class Device final : public Counted<VideohubDevice> {
  public:
    explicit Device(zuv::SimulatedVideohub router) : router_(std::move(router)) {}
    ~Device() override { journal.add("close " + router_.address); }

    int32_t SetRoute(uint32_t portType, uint32_t output, uint32_t input) override {
        journal.add("route " + router_.address + " " + fourCC(portType) + " " + std::to_string(output) + " " +
                    std::to_string(input));
        if (input >= router_.inputs || output >= outputsOf(portType)) return kVideohubInvalidArgument;
        if (portType == kVideohubPortVideoOutput) routing.route(router_, output, input);
        return kVideohubOK;
    }

  private:
    uint32_t outputsOf(uint32_t portType) const {
        switch (portType) {
        case kVideohubPortVideoOutput: return router_.outputs;
        case kVideohubPortMonitoringOutput: return router_.monitoringOutputs;
        case kVideohubPortSerial: return router_.serialPorts;
        default: return 0; // an input is no destination
        }
    }

    zuv::SimulatedVideohub router_;
};

// ---- routers on the network ------------------------------------------------------------------
//
// A router talks in blocks: a header line ending in ":", lines of fields,
// and an empty line. On connection it sends its state, among it the block
// "VIDEOHUB DEVICE:" with its port counts; a block sent to it is answered
// "ACK" or "NAK" (other blocks, such as its reports of changes, may come
// between).

constexpr uint16_t kRouterPort = 9990;
constexpr size_t kMaximumBlockBytes = 256 * 1024; // a router's longest block (its labels) is far shorter

struct Endpoint {
    std::string host;
    uint16_t port = kRouterPort;
};

// "host", "host:port", "[v6 address]:port", "[v6 address]" or a bare IPv6 address.
std::optional<Endpoint> endpointOf(const std::string &address) {
    Endpoint endpoint;
    std::string port;
    if (address.starts_with('[')) {
        const size_t close = address.find(']');
        if (close == std::string::npos) return std::nullopt;
        endpoint.host = address.substr(1, close - 1);
        const std::string rest = address.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) return std::nullopt;
        if (!rest.empty()) port = rest.substr(1);
    } else if (const size_t colon = address.find(':');
               colon != std::string::npos && address.find(':', colon + 1) == std::string::npos) {
        endpoint.host = address.substr(0, colon);
        port = address.substr(colon + 1);
        if (port.empty()) return std::nullopt;
    } else {
        endpoint.host = address;
    }
    if (endpoint.host.empty()) return std::nullopt;
    if (!port.empty()) {
        unsigned number = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
        if (error != std::errc() || end != port.data() + port.size() || number == 0 || number > 65535)
            return std::nullopt;
        endpoint.port = uint16_t(number);
    }
    return endpoint;
}

struct Block {
    std::string header;                        // without its ":"
    std::map<std::string, std::string> fields; // "Key: value" lines
};

// The blocks a router sends, each read within a deadline.
class BlockReader {
  public:
    explicit BlockReader(int fd) : fd_(fd) {}

    // The next whole block; none when the deadline passes, the router hangs
    // up or a block outgrows any a router sends.
    std::optional<Block> next(std::chrono::steady_clock::time_point deadline) {
        for (;;) {
            const size_t end = input_.find("\n\n");
            if (end != std::string::npos) {
                std::string text = input_.substr(0, end + 1);
                input_.erase(0, end + 2);
                if (text.find_first_not_of("\r\n") == std::string::npos) continue; // blank lines between blocks
                return parse(text);
            }
            if (input_.size() > kMaximumBlockBytes) return std::nullopt;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) return std::nullopt;
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) return std::nullopt;
            for (ssize_t i = 0; i < n; ++i)
                if (buffer[i] != '\r') input_.push_back(buffer[i]);
        }
    }

  private:
    static Block parse(const std::string &text) {
        Block block;
        size_t at = text.find_first_not_of('\n');
        bool first = true;
        while (at < text.size()) {
            const size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end - at);
            at = end == std::string::npos ? text.size() : end + 1;
            if (first) {
                block.header = line.ends_with(':') ? line.substr(0, line.size() - 1) : line;
                first = false;
            } else if (const size_t colon = line.find(": "); colon != std::string::npos) {
                block.fields[line.substr(0, colon)] = line.substr(colon + 2);
            }
        }
        return block;
    }

    int fd_;
    std::string input_;
};

uint32_t countIn(const Block &block, const char *key) {
    const auto found = block.fields.find(key);
    uint32_t number = 0;
    if (found != block.fields.end()) std::from_chars(found->second.data(), found->second.data() + found->second.size(), number);
    return number;
}

// A connected router: routes go to it as blocks and count once it answers "ACK".
class NetworkDevice final : public Counted<VideohubDevice> {
  public:
    NetworkDevice(std::string address, int fd, const Block &device, uint32_t timeoutMs)
        : address_(std::move(address)), fd_(fd), reader_(fd), timeout_(timeoutMs) {
        router_.inputs = countIn(device, "Video inputs");
        router_.outputs = countIn(device, "Video outputs");
        router_.monitoringOutputs = countIn(device, "Video monitoring outputs");
        router_.serialPorts = countIn(device, "Serial ports");
    }
    ~NetworkDevice() override {
        journal.add("close " + address_);
        ::close(fd_);
    }

    int32_t SetRoute(uint32_t portType, uint32_t output, uint32_t input) override {
        journal.add("route " + address_ + " " + fourCC(portType) + " " + std::to_string(output) + " " +
                    std::to_string(input));
        const char *header = headerOf(portType);
        if (!header || input >= router_.inputs || output >= outputsOf(portType)) return kVideohubInvalidArgument;
        std::lock_guard lock(mutex_);
        if (!zuv::nk::sendAll(fd_, std::string(header) + ":\n" + std::to_string(output) + " " + std::to_string(input) + "\n\n"))
            return kVideohubFail;
        const auto deadline = std::chrono::steady_clock::now() + timeout_;
        while (const std::optional<Block> block = reader_.next(deadline)) {
            if (block->header == "ACK") return kVideohubOK;
            if (block->header == "NAK") return kVideohubInvalidArgument;
        }
        return kVideohubTimedOut;
    }

  private:
    static const char *headerOf(uint32_t portType) {
        switch (portType) {
        case kVideohubPortVideoOutput: return "VIDEO OUTPUT ROUTING";
        case kVideohubPortMonitoringOutput: return "VIDEO MONITORING OUTPUT ROUTING";
        case kVideohubPortSerial: return "SERIAL PORT ROUTING";
        default: return nullptr; // an input is no destination
        }
    }
    uint32_t outputsOf(uint32_t portType) const {
        switch (portType) {
        case kVideohubPortVideoOutput: return router_.outputs;
        case kVideohubPortMonitoringOutput: return router_.monitoringOutputs;
        default: return router_.serialPorts;
        }
    }

    const std::string address_;
    const int fd_;
    std::mutex mutex_;
    BlockReader reader_;
    const std::chrono::milliseconds timeout_;
    zuv::SimulatedVideohub router_;
};

// Connects to the router at the endpoint and waits, within the time-out, for
// the block that tells its ports.
int32_t connectOverNetwork(const std::string &address, const Endpoint &endpoint, uint32_t timeoutMs,
                           VideohubDevice **device) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string error;
    const int fd = zuv::nk::connectTo(endpoint.host, endpoint.port, double(timeoutMs) / 1000.0, &error);
    if (fd < 0) {
        journal.add("not connected: " + error);
        return kVideohubTimedOut;
    }
    BlockReader reader(fd);
    while (const std::optional<Block> block = reader.next(deadline)) {
        if (block->header != "VIDEOHUB DEVICE") continue;
        const auto present = block->fields.find("Device present");
        if (present == block->fields.end() || present->second != "true") break;
        *device = new NetworkDevice(address, fd, *block, timeoutMs);
        return kVideohubOK;
    }
    journal.add("no router answered at " + address);
    ::close(fd);
    return kVideohubTimedOut;
}

class Discovery final : public Counted<VideohubDiscovery> {
  public:
    Discovery() { journal.add("discovery"); }
    ~Discovery() override { journal.add("discovery released"); }

    int32_t ConnectTo(const char *address, uint32_t timeoutMs, VideohubDevice **device) override {
        if (!address || !device) return kVideohubInvalidArgument;
        *device = nullptr;
        journal.add("connect " + std::string(address) + " " + std::to_string(timeoutMs));
        const std::optional<Endpoint> endpoint = endpointOf(address);
        if (!endpoint) return kVideohubInvalidArgument;
        // A declared router stands in for whatever answers at its address.
        for (zuv::SimulatedVideohub &router : zuv::simulatedVideohubs())
            if (router.address == endpoint->host) {
                *device = new Device(std::move(router));
                return kVideohubOK;
            }
        return connectOverNetwork(address, *endpoint, timeoutMs, device);
    }
};

} // namespace

extern "C" {

__attribute__((visibility("default"))) VideohubDiscovery *GetVideohubDiscoveryInstance() { return new Discovery(); }

// What the module was asked, one line each, joined by newlines; answers the
// full length and copies what fits (zero-terminated) into buffer.
__attribute__((visibility("default"))) size_t ZUVSimulatedVideohub_journal(char *buffer, size_t size) {
    return journal.copy(buffer, size);
}

} // extern "C"
