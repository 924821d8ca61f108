// The automation controller's side of a VDCP line in tests: frames built with
// their byte count and checksum, clip IDs, and the master side of a
// pseudo-terminal whose terminal side the device opens.
#pragma once

#include "preview/devices/VDCP/vdcp.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace vdcptest {

using Bytes = std::vector<uint8_t>;

inline Bytes frame(uint8_t cmd1, uint8_t cmd2, const Bytes &data = {}) {
    Bytes f{kVDCPSTX, uint8_t(data.size() + 2), cmd1, cmd2};
    f.insert(f.end(), data.begin(), data.end());
    f.push_back(0);
    vdcp_calcChecksum(f.data());
    return f;
}

inline Bytes shortID(const std::string &text) {
    uint8_t id[8];
    vdcp_createShortIDFromString(id, text.c_str());
    return Bytes(id, id + 8);
}

inline Bytes varID(const std::string &text) {
    Bytes id{uint8_t(text.size())};
    id.insert(id.end(), text.begin(), text.end());
    return id;
}

// A reply that carries the remaining count of the clip list and an ID.
inline Bytes idReply(uint8_t cmd1, uint8_t cmd2, int16_t remaining, const Bytes &id) {
    Bytes data{uint8_t(uint16_t(remaining) >> 8), uint8_t(remaining & 0xFF)};
    data.insert(data.end(), id.begin(), id.end());
    return frame(cmd1, cmd2, data);
}

// The controller's end of the line.
class Controller {
  public:
    // How the test waits: runs the main loop until done or the time is up.
    using Until = std::function<bool(const std::function<bool()> &done, double seconds)>;

    explicit Controller(Until until) : until_(std::move(until)) {
        char name[256] = {};
        if (::openpty(&master_, &terminal_, name, nullptr, nullptr) == 0) path_ = name;
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    ~Controller() {
        hangUp();
        if (terminal_ >= 0) ::close(terminal_);
    }
    Controller(const Controller &) = delete;
    Controller &operator=(const Controller &) = delete;

    const std::string &path() const { return path_; }
    void send(const Bytes &bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    // The next whole frame (empty when none came): while the main run loop
    // serves the device's show lookups, or without running it.
    Bytes reply(bool runMain = true) {
        const auto complete = [&] {
            uint8_t buffer[256];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) pending_.insert(pending_.end(), buffer, buffer + n);
            return pending_.size() >= 2 && pending_.size() >= size_t(pending_[1]) + 3;
        };
        bool done = false;
        if (runMain) {
            done = until_(complete, 10);
        } else {
            for (int i = 0; i < 1000 && !(done = complete()); ++i) {
                pollfd p{master_, POLLIN, 0};
                ::poll(&p, 1, 10);
            }
        }
        if (!done) return {};
        const auto length = long(pending_[1]) + 3;
        Bytes out(pending_.begin(), pending_.begin() + length);
        pending_.erase(pending_.begin(), pending_.begin() + length);
        return out;
    }
    Bytes ask(const Bytes &request) {
        send(request);
        return reply();
    }
    // True when bytes wait on the line (from any thread).
    bool readable() const {
        pollfd p{master_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
    }
    void hangUp() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

  private:
    Until until_;
    int master_ = -1;
    int terminal_ = -1;
    std::string path_;
    Bytes pending_;
};

} // namespace vdcptest
