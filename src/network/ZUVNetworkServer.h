// ZUVNetworkServer: listens on one TCP port over IPv4 and IPv6, wraps every
// accepted connection in a ZUVNetworkStream, forwards the streams' events to
// its delegate with the server added, and fans writes out to all streams.
//
// The listening sockets are served by the network thread; the delegate hears
// from the streams on the main thread (ZUVNetworkStream.h). Fan-out writes may
// come from any thread. Start and stop the server on the main thread.
//
// ZUVNetworkService is a server that can also publish itself through service
// discovery. ZUVNetworkSerializer queues writes to one stream on a serial queue.
#pragma once

#include "platform/base/ZUVDispatchQueue.h"
#include "network/ZUVNetworkStream.h"

#include <atomic>
#include <functional>
#include <map>
#include <sys/socket.h>
#include <thread>

namespace zuv {
class NetService;
class RunLoopFdSource;
class RunLoopTimer;
} // namespace zuv

// An error of the network classes: its domain and code.
struct ZUVNetworkError {
    std::string domain;
    long code = 0;
};

inline constexpr const char *kZUVTCPServerErrorDomain = "zuvTCPServerErrorDomain";
enum : long {
    kZUVTCPServerIPv4BindError = 1,   // the IPv4 socket cannot be bound to the port
    kZUVTCPServerIPv6BindError = 2,   // the IPv6 socket cannot be bound
    kZUVTCPServerSocketCreateError = 3, // a listening socket cannot be created
};

class ZUVNetworkServer;

class ZUV_EXPORT ZUVNetworkServerDelegate {
  public:
    virtual ~ZUVNetworkServerDelegate();
    virtual void networkServiceNetworkStreamReceivedString(ZUVNetworkServer &server, const ZUVNetworkStream::Ptr &stream,
                                                           const std::string &text);
    virtual void networkServiceNetworkStreamReceivedHeartbeatAtTimecode(
        ZUVNetworkServer &server, const ZUVNetworkStream::Ptr &stream, const ZUVProjectTimecode::Ptr &timecode,
        const std::optional<std::string> &extendedInformation);
    virtual void networkServiceNetworkStreamIsReady(ZUVNetworkServer &server, const ZUVNetworkStream::Ptr &stream);
    virtual void networkServiceNetworkStreamWasTerminated(ZUVNetworkServer &server, const ZUVNetworkStream::Ptr &stream);
};

class ZUV_EXPORT ZUVNetworkServer : public ZUVNetworkStreamDelegate,
                                    public std::enable_shared_from_this<ZUVNetworkServer> {
  public:
    using Ptr = std::shared_ptr<ZUVNetworkServer>;

    // Port 0 asks the system for a free port (read back by port() after start).
    static Ptr serverWithName(const std::string &name, uint16_t port);
    ~ZUVNetworkServer() override;
    ZUVNetworkServer(const ZUVNetworkServer &) = delete;
    ZUVNetworkServer &operator=(const ZUVNetworkServer &) = delete;

    // Where to listen: "" for every interface (the default), "localhost" for
    // both loopback addresses, or one numeric IPv4 or IPv6 address. Set it
    // before start.
    void setListenAddress(const std::string &address);
    const std::string &listenAddress() const { return listenAddress_; }

    // Decides, on the network thread and from the socket's peer address, whether
    // an accepted connection is served: a refused one is closed at once, before
    // any stream exists, so the delegate never hears of it. Set it before start;
    // without one every peer is served.
    using PeerFilter = std::function<bool(const sockaddr_storage &peer, socklen_t length)>;
    void setPeerFilter(PeerFilter filter);

    // Peers that have not yet shown who they are (a channel's client before its
    // login) are pending until admitStream: a pending stream takes messages of
    // at most messageLength bytes; at most pendingStreams streams are pending at
    // once, at most pendingPerAddress of them from one peer address (connections
    // beyond either are closed as they come); one pending for longer than
    // deadline seconds is closed; at most streams streams are served at once,
    // pending or admitted. 0 leaves a limit out (the default). Set them before
    // start.
    struct AdmissionLimits {
        size_t messageLength = 0;
        size_t pendingStreams = 0;
        size_t pendingPerAddress = 0;
        double deadline = 0;
        size_t streams = 0;
    };
    void setAdmissionLimits(const AdmissionLimits &limits);
    // The stream's peer is known now: it takes messages up to the transport's
    // maximum and no longer counts among the pending streams.
    void admitStream(ZUVNetworkStream &stream);
    size_t pendingStreamCount() const;

    // Every accepted stream's peer proves itself before it is heard
    // (ZUVNetworkStream::requireProof): the maker gives each connection its
    // challenge message and the check of the answer (network thread). A
    // stream whose peer passes is admitted. Set it before start.
    using Proof = std::pair<std::string, std::function<bool(const std::string &answer)>>;
    void setProofRequirement(std::function<Proof()> maker);

    // Listening on both families (or the listen address's) at the port; false
    // with the error (domain kZUVTCPServerErrorDomain) otherwise.
    virtual bool start(ZUVNetworkError *error = nullptr);
    // Closes the listening sockets and releases every stream.
    virtual void stop();

    // Which streams the fan-out writes reach (every one without a filter);
    // asked under the server's lock for each write.
    using BroadcastFilter = std::function<bool(const ZUVNetworkStream &stream)>;
    void setBroadcastFilter(BroadcastFilter filter);
    // Visits every stream, unfiltered, holding the server's lock for the
    // whole walk, so that no stream comes or goes under it.
    void forEachStream(const std::function<void(ZUVNetworkStream &stream)> &visit);
    // Runs the work holding the server's lock (the work may write to the server).
    void withLock(const std::function<void()> &work);

    // Fan-out: every stream whose handshake is complete (and that the
    // broadcast filter admits) gets the write; each applies its own fence to fenced blocks.
    void writeString(const std::string &text);
    void writeData(const std::vector<uint8_t> &data);
    void writeBytes(const void *bytes, size_t length, bool appendingZeroTerminator);
    void writeBinaryData(const std::vector<uint8_t> &data, const std::string &contentType, bool fenced);
    void sendHeartbeatAtTimecode(const ZUVProjectTimecode &timecode, const std::optional<std::string> &extendedInformation);
    // "heartbeat <timecode>" or "heartbeat <timecode> <extended>".
    static std::string timecodeStringForTimecode(const ZUVProjectTimecode &timecode,
                                                 const std::optional<std::string> &extendedInformation);
    // The text's UTF-8 bytes with their zero terminator.
    static std::vector<uint8_t> bytesFromString(const std::string &text);

    std::vector<ZUVNetworkStream::Ptr> streams() const;
    ZUVNetworkServerDelegate *delegate() const;
    void setDelegate(ZUVNetworkServerDelegate *delegate);
    const std::string &name() const { return name_; }
    uint16_t port() const;

  protected:
    ZUVNetworkServer(std::string name, uint16_t port);

    // The streams' events (main thread).
    void networkStreamReceivedString(const ZUVNetworkStream::Ptr &stream, const std::string &text) override;
    void networkStreamReceivedHeartbeatAtTimecode(const ZUVNetworkStream::Ptr &stream,
                                                  const ZUVProjectTimecode::Ptr &timecode,
                                                  const std::optional<std::string> &extendedInformation) override;
    void networkStreamIsReady(const ZUVNetworkStream::Ptr &stream) override;
    void networkStreamWasTerminated(const ZUVNetworkStream::Ptr &stream) override;

  private:
    struct Listener;
    struct Pending {
        const ZUVNetworkStream *stream;
        std::string address; // the peer's raw address bytes
        double acceptedAt;   // monotonic seconds
    };
    void acceptConnections(int listeningSocket);
    bool admitsAnotherPendingStream(const sockaddr_storage &peer, const std::string &address);
    void closeOverduePendingStreams();
    void pauseListening(int listeningSocket);
    template <class Write> void fanOut(const Write &write, bool filtered = true);
    void closeListeners();
    // Under the lock: the stream leaves the list (and the pending streams).
    void forgetStream(const ZUVNetworkStream::Ptr &stream);

    mutable std::recursive_mutex lock_;
    ZUVNetworkServerDelegate *delegate_ = nullptr;
    std::string name_;
    std::string listenAddress_;
    PeerFilter peerFilter_;
    std::function<Proof()> proofMaker_;
    BroadcastFilter broadcastFilter_;
    uint16_t port_;
    std::vector<std::pair<int, std::shared_ptr<zuv::RunLoopFdSource>>> listeners_;
    std::vector<ZUVNetworkStream::Ptr> streams_;
    AdmissionLimits admission_;
    std::vector<Pending> pending_; // accepted, not yet admitted
    std::shared_ptr<zuv::RunLoopTimer> pendingSweep_;
    bool refusingLogged_ = false, addressRefusingLogged_ = false, fullLogged_ = false, acceptErrorLogged_ = false;
    std::vector<ZUVNetworkStream::Ptr> *terminatedStreams_ = nullptr; // while a fan-out runs
    std::thread::id fanOutThread_;
};

class ZUV_EXPORT ZUVNetworkService : public ZUVNetworkServer {
  public:
    using Ptr = std::shared_ptr<ZUVNetworkService>;
    // Domain "" is the default domains; without a type nothing is published.
    static Ptr serviceWithDomain(const std::string &domain, const std::string &type, const std::string &name,
                                 uint16_t port);
    ~ZUVNetworkService() override;

    bool start(ZUVNetworkError *error = nullptr) override;
    void stop() override;

    // The TXT record published with the service; taken before start (false
    // once the service is published).
    bool setTXTRecordData(const std::vector<uint8_t> &data);
    bool setTXTRecordDictionary(const std::map<std::string, std::string> &dictionary);
    std::vector<uint8_t> txtRecordData() const;

    static std::string defaultPublishingName();
    static std::string localDomain();
    // The publishing has been confirmed by the discovery daemon.
    bool isPublished() const;

  private:
    ZUVNetworkService(std::string domain, std::string type, std::string name, uint16_t port);

    std::string domain_, type_;
    std::vector<uint8_t> txtRecord_;
    std::shared_ptr<zuv::NetService> netService_;
    std::thread publisher_;
    std::shared_ptr<std::atomic<bool>> published_;
};

class ZUV_EXPORT ZUVNetworkSerializer {
  public:
    explicit ZUVNetworkSerializer(ZUVNetworkStream::Ptr stream);
    // Waits until every queued write has run.
    ~ZUVNetworkSerializer();
    ZUVNetworkSerializer(const ZUVNetworkSerializer &) = delete;
    ZUVNetworkSerializer &operator=(const ZUVNetworkSerializer &) = delete;

    // Queued; the writes leave in call order from the queue's thread.
    void writeString(const std::string &text);
    void writeData(const std::vector<uint8_t> &data);
    const ZUVNetworkStream::Ptr &stream() const { return stream_; }

  private:
    void enqueue(std::function<void()> job);
    ZUVNetworkStream::Ptr stream_;
    ZUVDispatchQueueRef queue_;
};
