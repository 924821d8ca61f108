// The simulated Videohub API module: serves the routers declared in the
// simulated-cards file, keeps a journal of what it was asked, and answers as
// the maker's API does. Built as VideohubAPI.bundle; tests install it under
// their temporary system root.
#include "platform/devices/simulated/SimulatedKitJournal.h"
#include "platform/media/ZUVSimulatedCards.h"
#include "platform/devices/ZUVVideohubAPI.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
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

class Discovery final : public Counted<VideohubDiscovery> {
  public:
    Discovery() { journal.add("discovery"); }
    ~Discovery() override { journal.add("discovery released"); }

    int32_t ConnectTo(const char *address, uint32_t timeoutMs, VideohubDevice **device) override {
        if (!address || !device) return kVideohubInvalidArgument;
        *device = nullptr;
        journal.add("connect " + std::string(address) + " " + std::to_string(timeoutMs));
        for (zuv::SimulatedVideohub &router : zuv::simulatedVideohubs())
            if (router.address == address) {
                *device = new Device(std::move(router));
                return kVideohubOK;
            }
        return kVideohubTimedOut;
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
