// ZUVNetworkClient: an outgoing channel connection to a host and port, or to
// a resolved net service, with a connect time-out, retries, reconnection, an
// IPv4 fallback, a heartbeat monitor and optional network diagnostics.
//
// The time-out, retry and reconnect timers run on the run loop of the thread
// that made the attempt (the main thread for a connect of the user, the
// network thread for one started by a stream event); the heartbeat monitor and
// the diagnostics run on the network thread. The delegate hears everything on
// the main thread: messages, heartbeats, blocks and TXT updates queued, the
// rest while the calling thread waits.
#pragma once

#include "network/ZUVNetworkStream.h"

#include <atomic>
#include <map>

namespace zuv {
class NetService;
class RunLoopTimer;
} // namespace zuv

class ZUVNetworkClient;

class ZUV_EXPORT ZUVNetworkClientDelegate {
  public:
    using ClientPtr = std::shared_ptr<ZUVNetworkClient>;
    virtual ~ZUVNetworkClientDelegate();
    virtual void networkClientReceivedString(const ClientPtr &client, const std::string &text);
    // Blocks are offered only to delegates that take them.
    virtual bool wantsBinaryData() const { return false; }
    virtual void networkClientReceivedBinaryData(const ClientPtr &client, const std::vector<uint8_t> &data,
                                                 const std::string &contentType);
    virtual void networkClientReceivedHeartbeatAtTimecode(const ClientPtr &client, const ZUVProjectTimecode::Ptr &timecode,
                                                          const std::optional<std::string> &extendedInformation);
    virtual void networkClientIsReady(const ClientPtr &client);
    virtual void networkClientWasTerminated(const ClientPtr &client, bool willReconnect);
    virtual void networkClientConnectError(const ClientPtr &client, int code, bool willRetry);
    virtual void networkClientServiceUpdatedTXTRecordData(const ClientPtr &client);
    virtual void networkClientHeartbeatNotification(const ClientPtr &client, bool lostHeartbeat);
};

class ZUV_EXPORT ZUVNetworkClient : public ZUVNetworkStream {
  public:
    using Ptr = std::shared_ptr<ZUVNetworkClient>;

    // Connect error codes.
    enum : int {
        kConnectErrorStillConnected = 1, // a connect while the client still had streams
        kConnectErrorNoStreams = 2,      // the stream pair to the host cannot be made
        kConnectErrorTimedOut = 3,       // the time-out passed before the connection became ready
        kConnectErrorRefused = 4,        // the peer refused the connection
    };

    // A client for a fixed host; nothing is connected yet.
    static Ptr clientWithName(const std::string &name, const std::string &host, uint16_t port,
                              ZUVNetworkClientDelegate *delegate);
    // A client for a net service: resolved now (at most 5 s) unless it already has addresses.
    static Ptr clientWithNetService(std::shared_ptr<zuv::NetService> service, ZUVNetworkClientDelegate *delegate);
    ~ZUVNetworkClient() override;

    void connect();
    void connectToHost(const std::string &host);
    void reconnect();
    void retryConnect();
    bool willRetryConnect() const;
    // No more attempts after this one (later attempts only log).
    void cancelConnectAttempt();
    // Stops the time-out, the heartbeat monitor and the diagnostics, then the stream.
    void disconnect() override;
    // Disconnects and lets go of the service, host, name and TXT record.
    void cleanUp();
    // Stops watching the heartbeats of this connection (a new connection watches again).
    void cancelHeartbeatMonitor();

    // ---- settings ---------------------------------------------------------------
    void setConnectTimeout(double seconds); // a negative value becomes 10
    double connectTimeout() const;
    void setAutoRetryInterval(double seconds); // a negative value becomes 1
    double autoRetryInterval() const;
    void setAutoReconnectDelay(double seconds);
    double autoReconnectDelay() const;
    void setMaxRetryAttempts(int32_t attempts);
    int32_t maxRetryAttempts() const;
    void setAttemptReconnect(bool reconnect);
    bool attemptReconnect() const;
    // Negative seconds of silence; a value that is not negative switches the monitor off.
    void setHeartbeatDisconnectTimeout(double negativeSeconds);
    double heartbeatDisconnectTimeout() const;
    void setHeartbeatProblemTimeout(double negativeSeconds);
    double heartbeatProblemTimeout() const;
    // Class defaults for new clients, in positive seconds (held negated; 3 and 2).
    static void setDefaultHeartbeatDisconnectTimeout(double seconds);
    static void setDefaultHeartbeatProblemTimeout(double seconds);
    static double defaultHeartbeatDisconnectTimeout();
    static double defaultHeartbeatProblemTimeout();
    // A peer that says nothing until it has set itself up (an engine building
    // its output): with a positive limit a new connection is not judged by
    // silence until firstAnswerReceived() or a heartbeat, and is dropped when
    // neither came within the limit. 0 (the default) judges from the handshake on.
    void setFirstAnswerTimeout(double seconds);
    double firstAnswerTimeout() const;
    // The peer answered: from now on its silence counts.
    void firstAnswerReceived();

    std::string name() const;
    std::string host() const;
    uint16_t port() const;
    int32_t retryAttempts() const;
    std::vector<uint8_t> serviceTXTRecordData() const;
    std::map<std::string, std::string> serviceTXTRecordDictionary() const;
    std::shared_ptr<zuv::NetService> netService() const;
    bool attemptIPv4Fallback() const;

    void setClientDelegate(ZUVNetworkClientDelegate *delegate);
    ZUVNetworkClientDelegate *clientDelegate() const;

    // "<name> (<host>:<port>)" for the log.
    std::string description() const;
    // DNS-SD TXT data as a dictionary (entries without "=" map to "").
    static std::map<std::string, std::string> dictionaryFromTXTRecordData(const std::vector<uint8_t> &data);

  protected:
    ZUVNetworkClient(std::string name, std::string host, uint16_t port, ZUVNetworkClientDelegate *delegate);

    void informDelegateStreamIsReady() override;
    void informDelegateOfReceivedString(const std::string &text) override;
    void informDelegateOfReceivedBinaryData(const std::vector<uint8_t> &data, const std::string &contentType) override;
    void informDelegateOfHeartbeatAtTimecode(const ZUVProjectTimecode::Ptr &timecode,
                                             const std::optional<std::string> &extendedInformation) override;
    void informDelegateStreamWasTerminated() override;
    void informDelegateConnectionRefused() override;
    void handleAddressNotAvailableForStream() override;

  private:
    // A timer on one loop that can be stopped from any thread without waiting.
    struct Timer {
        std::shared_ptr<zuv::RunLoopTimer> timer;
        std::shared_ptr<zuv::RunLoop> loop;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    Timer schedule(const std::shared_ptr<zuv::RunLoop> &loop, double delay, double interval,
                   void (ZUVNetworkClient::*task)());
    static void cancel(Timer &timer);

    void timeoutReached();
    void cancelTimeoutTimer();
    void connectFailedWithError(int code);
    void startHeartbeatMonitor();
    void heartbeatMonitorTask();
    void startDiagnostics();
    void cancelDiagnostics();
    void diagnosticsTask();
    void becomeReady();
    void clearReconnecting();
    void resolveService();
    void serviceResolved(bool ok, int32_t error);
    void deliverSync(const std::function<void(ZUVNetworkClientDelegate &, const Ptr &)> &call);
    void deliverAsync(std::function<void(ZUVNetworkClientDelegate &, const Ptr &)> call);
    Ptr self();

    mutable std::mutex mutex_; // the fields below
    ZUVNetworkClientDelegate *clientDelegate_;
    std::shared_ptr<zuv::NetService> netService_;
    std::string name_, host_;
    uint16_t port_;
    Timer timeoutTimer_, retryTimer_, heartbeatTimer_, diagnosticsTimer_;
    bool isReconnecting_ = false;
    bool isCancelled_ = false;
    double connectTimeout_ = 10.0;
    bool attemptReconnect_ = false;
    bool attemptIPv4Fallback_ = false;
    double autoReconnectDelay_ = 1.0;
    double autoRetryInterval_ = 1.0;
    int32_t maxRetryAttempts_ = 0;
    int32_t retryAttempts_ = 0;
    std::vector<uint8_t> serviceTXTRecordData_;
    std::map<std::string, std::string> serviceTXTRecordDictionary_;
    double lastHeartbeat_ = 0;      // monotonic seconds
    double lastHeartbeatCheck_ = 0; // monotonic seconds
    double heartbeatDisconnectTimeout_;
    double heartbeatProblemTimeout_;
    bool heartbeatNotifiedProblem_ = false;
    double firstAnswerTimeout_ = 0;
    bool awaitingFirstAnswer_ = false;
    double firstAnswerDeadline_ = 0; // monotonic seconds
};
