// A pair of byte streams over one non-blocking TCP socket, in the manner of
// the system's socket stream pairs: the input and the output side each report
// their events (open completed, bytes available, space available, error, end)
// to one client callback on the run loop they are scheduled on.
//
// Space available is reported once, and again only after a write: a client
// that found nothing to send waits for its next write. Bytes available is
// reported while unread bytes wait. An error or the end is reported once.
//
// Every operation except the create functions and resolve belongs to the thread of
// the run loop the pair was scheduled on. Sends never raise SIGPIPE.
#pragma once

#include "platform/base/RunLoop.h"
#include "platform/base/zuv_export.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zuv {

class ZUV_EXPORT SocketStreamPair : public std::enable_shared_from_this<SocketStreamPair> {
  public:
    enum class Side { Input, Output };
    enum class Event { None = 0, OpenCompleted = 1, HasBytesAvailable = 2, HasSpaceAvailable = 4,
                       ErrorOccurred = 8, EndEncountered = 16 };
    using Client = std::function<void(Side side, Event event)>;

    // A pair that connects to the addresses in turn (each with its port) when
    // opened; the first that accepts wins.
    static std::shared_ptr<SocketStreamPair> createToAddresses(std::vector<sockaddr_storage> addresses);
    // A pair over a connected socket, which the pair closes when it closes.
    static std::shared_ptr<SocketStreamPair> createWithSocket(int fd);
    // The addresses of a host name or numeric address for a TCP port; empty
    // (with the resolver's message) when the name cannot be resolved.
    static std::vector<sockaddr_storage> resolve(const std::string &host, uint16_t port, std::string *error = nullptr);

    ~SocketStreamPair();
    SocketStreamPair(const SocketStreamPair &) = delete;
    SocketStreamPair &operator=(const SocketStreamPair &) = delete;

    // Watches the socket on the loop in the mode and opens both sides; events
    // go to the client from then on.
    void scheduleAndOpen(const std::shared_ptr<RunLoop> &loop, const std::string &mode, Client client);
    // Stops the events, forgets the client and closes the socket. Idempotent.
    void close();
    bool isClosed() const { return closed_; }

    // At most max bytes; 0 when none are waiting or at the end; -1 on error
    // (the error event follows).
    long read(uint8_t *buffer, size_t max);
    bool hasBytesAvailable() const;
    // While paused, bytes available is not reported (the bytes wait in the
    // socket, and the peer's sending slows as its buffers fill).
    void setInputPaused(bool paused);
    // At most length bytes; 0 when the socket takes none now; -1 on error
    // (the error event follows).
    long write(const uint8_t *bytes, size_t length);

    // Reports an event to the client later on the loop as the socket would,
    // with the error number an error event carries (for tests of clients).
    void simulateEvent(Side side, Event event, int error = 0);

    // The system error number of the reported error (ECONNREFUSED, ...), 0 when none.
    int error() const { return error_; }
    std::string errorDescription() const;
    // The descriptor while open (-1 after close); for socket queries only.
    int socket() const { return fd_; }

  private:
    SocketStreamPair() = default;
    void startConnect();
    void handleEvents(unsigned events);
    void finishConnect();
    void report(Side side, Event event);
    void postReport(Side side, Event event);
    void fail(int error);
    void updateInterest();

    std::vector<sockaddr_storage> addresses_;
    size_t nextAddress_ = 0;
    int fd_ = -1;
    bool connecting_ = false;
    bool open_ = false;
    bool closed_ = false;
    bool wantSpace_ = false;
    bool ended_ = false;
    bool inputPaused_ = false;
    bool failed_ = false;
    int error_ = 0;
    Client client_;
    std::weak_ptr<RunLoop> loop_;
    std::string mode_;
    std::shared_ptr<RunLoopFdSource> source_;
};

} // namespace zuv
