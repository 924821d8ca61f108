// ZUVEASSocket: one listening TCP port of the emergency alert receiver's
// link, served by a thread of its own. Each connection is one transmission:
// it is read until it ends with the port's end marker or the peer stops
// sending, handed whole to the delegate, answered with the status byte the
// delegate returns, and closed. A transmission larger than the socket's cap,
// or one whose peer sends nothing for the read time-out, is answered 3 and
// dropped without reaching the delegate.
//
// Connections are served on threads of their own, a few at once, so that a
// peer that stalls delays no other sender; the delegate may therefore be
// called from several threads at the same time. Every thread waits on its
// socket and a wake-up descriptor together, so that stop ends them promptly
// even while a peer is connected and silent.
#pragma once

#include "platform/base/zuv_export.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class ZUVEASSocket;

class ZUVEASSocketDelegate {
  public:
    virtual ~ZUVEASSocketDelegate() = default;
    virtual void socketReady(ZUVEASSocket &) {}
    virtual void socketDidConnect(ZUVEASSocket &) {}
    // One complete transmission; answers the status byte for the peer.
    virtual uint8_t socketDidReceiveData(ZUVEASSocket &socket, const std::string &data) = 0;
    virtual void socketError(ZUVEASSocket &, int32_t /*error*/, int32_t /*code*/) {}
};

class ZUV_EXPORT ZUVEASSocket {
  public:
    using Ptr = std::shared_ptr<ZUVEASSocket>;
    enum Error : int32_t { ErrorDescriptor, ErrorConfigure, ErrorBind, ErrorListen, ErrorAccept, ErrorReceive };
    static constexpr uint8_t kAccepted = 0;
    static constexpr uint8_t kRejected = 3;
    // Connections served at once; further ones wait for a free place.
    static constexpr size_t kMaxConnections = 4;
    static constexpr double kDefaultReadTimeout = 10.0;

    // "descriptor", "configure", "bind", "listen", "accept", "receive".
    static const std::vector<std::string> &socketErrorStrings();
    // "#END" and a line feed.
    static const std::string &messageMarker();
    // "<status>" and four zero bytes.
    static const std::string &dataMarker();

    static Ptr socketWithPort(int32_t port, std::string marker);
    ~ZUVEASSocket();
    ZUVEASSocket(const ZUVEASSocket &) = delete;
    ZUVEASSocket &operator=(const ZUVEASSocket &) = delete;

    // The IPv4 address to listen on (dotted form; empty or "0.0.0.0" is any).
    void setBindAddress(std::string address) { bindAddress_ = std::move(address); }
    // The largest transmission taken (0: no limit).
    void setMaxTransmissionBytes(size_t bytes) { maxBytes_ = bytes; }
    // Seconds a connection may send nothing before it is answered 3 and
    // closed (0: no limit).
    void setReadTimeout(double seconds) { readTimeout_ = seconds > 0 ? seconds : 0; }
    void setDelegate(ZUVEASSocketDelegate *delegate) { delegate_ = delegate; }
    // A name for the thread ("EAS data", "EAS message").
    void setThreadName(std::string name) { threadName_ = std::move(name); }

    int32_t port() const { return port_; }
    const std::string &marker() const { return marker_; }
    // The port actually bound (the system's choice for port 0) once the socket listens; else 0.
    int32_t boundPort() const { return boundPort_; }

    // Starts the listener thread (once).
    void start();
    // Ends the thread and waits for it; the listening socket is closed.
    void stop();

  private:
    ZUVEASSocket(int32_t port, std::string marker);
    struct Worker {
        std::thread thread;
        bool done = false; // guarded by workersMutex_
    };
    void threadMain();
    bool openListener();
    // Waits until fewer than kMaxConnections connections are served; false once stopping.
    bool waitForFreePlace();
    void serveOnWorker(int connection);
    void joinWorkers(bool finishedOnly);
    void serveConnection(int connection);
    enum class Receive { Complete, Oversized, TimedOut, Stopped };
    Receive receiveTransmission(int connection, std::string &buffer);
    void drainBeforeClose(int connection);
    enum class Wait { Readable, TimedOut, Stopped };
    Wait waitReadable(int fd, int timeoutMs);
    void reportError(int32_t error, int code);

    int32_t port_;
    std::string marker_;
    std::string bindAddress_;
    std::string threadName_ = "EAS socket";
    size_t maxBytes_ = 0;
    double readTimeout_ = kDefaultReadTimeout;
    ZUVEASSocketDelegate *delegate_ = nullptr;
    int sock_ = -1;
    int wake_ = -1; // eventfd, readable once stop has begun
    std::atomic<int32_t> boundPort_{0};
    std::atomic<bool> stopping_{false};
    std::mutex threadMutex_;
    std::thread thread_;
    std::mutex workersMutex_;
    std::condition_variable workerFinished_;
    std::list<Worker> workers_;
};

// Connects to host:port over IPv4 TCP, sends the bytes, closes the sending
// side and waits (up to 10 seconds) for the status byte: the byte, or -1 when
// there was no connection or no answer.
ZUV_EXPORT int sendData(std::string_view bytes, const std::string &host, int32_t port);
