// Helpers of the network tests: running the main loop while waiting, a
// listening socket on loopback, a delegate that records what it hears, and a
// capture of the process's log lines.
#pragma once

#include "platform/base/RunLoop.h"
#include "network/ZUVNetworkServer.h"
#include "network/ZUVNetworkStream.h"
#include "platform/base/ZUVSocketStream.h"

#include <functional>
#include <string>
#include <vector>

namespace zuv::test {

// Runs the main loop until done() holds (true) or the limit has passed (false).
bool runMainUntil(const std::function<bool()> &done, double seconds = 10.0);
// Runs the main loop for a while (for "nothing more happens" checks).
void runMainFor(double seconds);

// A listening TCP socket on 127.0.0.1 with a port the system chose.
class Listener {
  public:
    Listener();
    ~Listener();
    uint16_t port() const { return port_; }
    // Waits (at most 10 s, running the main loop) for one connection; -1 when none came.
    int accept();

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A loopback listener with backlog 0 whose queue two connections, never
// accepted, fill: it drops the next attempt.
class FullListener {
  public:
    FullListener();
    ~FullListener();
    FullListener(const FullListener &) = delete;
    FullListener &operator=(const FullListener &) = delete;
    uint16_t port() const { return port_; }

  private:
    int fd_ = -1;
    std::vector<int> waiting_;
    uint16_t port_ = 0;
};

// A port on 127.0.0.1 that nothing listens on: bound once, then given up.
uint16_t closedLoopbackPort();

// A socket pair connecting to 127.0.0.1 on the port.
std::shared_ptr<SocketStreamPair> pairToLoopback(uint16_t port);

// Records every callback of a stream.
struct RecordingStreamDelegate : ZUVNetworkStreamDelegate {
    struct Block {
        std::vector<uint8_t> data;
        std::string contentType;
    };
    std::vector<std::string> events; // "string:<text>", "block:<type>", "heartbeat", "ready", "terminated"
    std::vector<std::string> strings;
    std::vector<Block> blocks;
    std::vector<std::pair<uint64_t, std::optional<std::string>>> heartbeats;
    int ready = 0, terminated = 0;

    bool wantsBinaryData() const override { return true; }
    void networkStreamReceivedString(const std::shared_ptr<ZUVNetworkStream> &, const std::string &text) override;
    void networkStreamReceivedBinaryData(const std::shared_ptr<ZUVNetworkStream> &, const std::vector<uint8_t> &data,
                                         const std::string &contentType) override;
    void networkStreamReceivedHeartbeatAtTimecode(const std::shared_ptr<ZUVNetworkStream> &,
                                                  const ZUVProjectTimecode::Ptr &timecode,
                                                  const std::optional<std::string> &extended) override;
    void networkStreamIsReady(const std::shared_ptr<ZUVNetworkStream> &) override;
    void networkStreamWasTerminated(const std::shared_ptr<ZUVNetworkStream> &) override;
};

// A channel server listening on 127.0.0.1 with a port the system chose; the
// subclass is its delegate.
class LoopbackChannelServer : public ZUVNetworkServerDelegate {
  public:
    explicit LoopbackChannelServer(const std::string &name);
    ~LoopbackChannelServer() override;
    bool started() const { return started_; }
    uint16_t port() const { return server->port(); }

    ZUVNetworkServer::Ptr server;

  private:
    bool started_ = false;
};

// Collects the log lines written while it lives.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    // Everything logged so far.
    std::string text();
    bool contains(const std::string &needle) { return text().find(needle) != std::string::npos; }
    // How often the text was logged so far.
    size_t count(const std::string &needle);

  private:
    int fds_[2] = {-1, -1};
    std::string collected_;
};

} // namespace zuv::test
