/*
 * Runs the client side of a network connection: it connects to a host or a discovered service,
 * retries, reconnects, watches for silence and reports to a delegate. Stream events and timers
 * drive it; a failed attempt goes through connectFailedWithError and a lost stream through
 * informDelegateStreamWasTerminated, and both disconnect, tell the delegate and may schedule
 * connect again. Delegate calls run on the main run loop, either waited for or queued. Settings
 * and state are guarded by mutex_, which must be released before a waited-for delegate call,
 * because the main thread takes it to read the delegate. Timers hold the client weakly and do not
 * keep it alive.
 */
#include "network/ZUVNetworkClient.h"

#include "platform/base/RunLoop.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/discovery/ZUVNetService.h"
#include "platform/base/ZUVSocketStream.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

using zuv::RunLoop;
using zuv::RunLoopTimer;

namespace {

// Upper limit in seconds handed to the service's blocking resolve, which is why that call gets a
// thread of its own.
constexpr double kServiceResolveTimeout = 5.0;
constexpr double kHeartbeatTick = 1.0;
// A tick later than this after the previous one (a stalled timer, a sleeping
// machine) says nothing about the peer: it is skipped.
constexpr double kHeartbeatTickSkip = 2.0;
constexpr double kDiagnosticsInterval = 1.0;
// Has to differ from 0, from positive errno values and from the small negated TCP states, so that
// diagnosticsTask can tell an established connection from a failure.
constexpr int kDiagnosticsConnectionUp = -66559;

// Limits are negative because they are compared with "last heartbeat minus now", which sinks as
// silence grows. With the last heartbeat at 100 and now 102.5 the difference is -2.5: below -2, so
// a problem, but not below -3, so no disconnect.
std::atomic<double> g_defaultHeartbeatDisconnectTimeout{-3.0};
std::atomic<double> g_defaultHeartbeatProblemTimeout{-2.0};

// The steady clock does not jump when the wall clock is set, so silence and deadlines stay
// correct.
double monotonicNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

// ---- delegate defaults --------------------------------------------------------------------

ZUVNetworkClientDelegate::~ZUVNetworkClientDelegate() = default;
// The empty defaults let a delegate override just the events it cares about.
void ZUVNetworkClientDelegate::networkClientReceivedString(const ClientPtr &, const std::string &) {}
void ZUVNetworkClientDelegate::networkClientReceivedBinaryData(const ClientPtr &, const std::vector<uint8_t> &,
                                                               const std::string &) {}
void ZUVNetworkClientDelegate::networkClientReceivedHeartbeatAtTimecode(const ClientPtr &, const ZUVProjectTimecode::Ptr &,
                                                                        const std::optional<std::string> &) {}
void ZUVNetworkClientDelegate::networkClientIsReady(const ClientPtr &) {}
void ZUVNetworkClientDelegate::networkClientWasTerminated(const ClientPtr &, bool) {}
void ZUVNetworkClientDelegate::networkClientConnectError(const ClientPtr &, int, bool) {}
void ZUVNetworkClientDelegate::networkClientServiceUpdatedTXTRecordData(const ClientPtr &) {}
void ZUVNetworkClientDelegate::networkClientHeartbeatNotification(const ClientPtr &, bool) {}

// ---- creation -----------------------------------------------------------------------------

ZUVNetworkClient::Ptr ZUVNetworkClient::clientWithName(const std::string &name, const std::string &host, uint16_t port,
                                                       ZUVNetworkClientDelegate *delegate) {
    // Only builds the client; connect has to be called separately. The variant for a net service
    // starts connecting by itself.
    return Ptr(new ZUVNetworkClient(name, host, port, delegate));
}

ZUVNetworkClient::Ptr ZUVNetworkClient::clientWithNetService(std::shared_ptr<zuv::NetService> service,
                                                             ZUVNetworkClientDelegate *delegate) {
    // No service, no client: callers have to expect null.
    if (!service) return nullptr;
    Ptr client(new ZUVNetworkClient(service->name(), "", 0, delegate));
    {
        std::lock_guard lock(client->mutex_);
        client->netService_ = service;
        client->attemptIPv4Fallback_ = true;
    }
    // A service that already has addresses is used at once. In that case connecting starts before
    // this method returns, so the delegate can be called before the caller holds the client.
    if (!service->addresses().empty()) {
        client->serviceResolved(true, 0);
    } else {
        ZUVCSLog("Trying to resolve net service %s", service->name().c_str());
        client->resolveService();
    }
    return client;
}

// The heartbeat defaults are copied here, so changing them later affects new clients and not
// existing ones.
ZUVNetworkClient::ZUVNetworkClient(std::string name, std::string host, uint16_t port, ZUVNetworkClientDelegate *delegate)
    : clientDelegate_(delegate), name_(std::move(name)), host_(std::move(host)), port_(port),
      heartbeatDisconnectTimeout_(g_defaultHeartbeatDisconnectTimeout.load()),
      heartbeatProblemTimeout_(g_defaultHeartbeatProblemTimeout.load()) {}

ZUVNetworkClient::~ZUVNetworkClient() {
    for (Timer *t : {&timeoutTimer_, &retryTimer_, &heartbeatTimer_, &diagnosticsTimer_}) cancel(*t);
}

// Needs an existing shared pointer to the client; in the constructor or destructor
// shared_from_this would throw.
ZUVNetworkClient::Ptr ZUVNetworkClient::self() { return std::static_pointer_cast<ZUVNetworkClient>(shared_from_this()); }

// Takes mutex_, so the log calls in this file use it only after releasing the lock.
std::string ZUVNetworkClient::description() const {
    std::lock_guard lock(mutex_);
    return name_ + " (" + host_ + ":" + std::to_string(port_) + ")";
}

// ---- timers -------------------------------------------------------------------------------

ZUVNetworkClient::Timer ZUVNetworkClient::schedule(const std::shared_ptr<RunLoop> &loop, double delay, double interval,
                                                   void (ZUVNetworkClient::*task)()) {
    // Must be called on a client already held by a shared pointer, as the timer finds it through
    // weak_from_this. An interval of 0 is used for timers meant to fire once.
    Timer t;
    t.loop = loop;
    t.cancelled = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<ZUVNetworkStream> weak = weak_from_this();
    auto cancelled = t.cancelled;
    t.timer = RunLoopTimer::create(zuv::absoluteTimeNow() + delay, interval, [weak, cancelled, task](RunLoopTimer &) {
        // A cancel from another thread only queues the invalidation, so the timer may still fire
        // before that. The shared flag makes such a late firing do nothing.
        if (cancelled->load()) return;
        if (auto strong = weak.lock()) (static_cast<ZUVNetworkClient *>(strong.get())->*task)();
    });
    loop->addTimer(t.timer, RunLoop::CommonModes);
    return t;
}

// Never waits: the timer's thread may be waiting for the caller's (the main thread).
void ZUVNetworkClient::cancel(Timer &t) {
    // An unset or already cancelled timer ends here, so cancelling twice does no harm. The method
    // does not take mutex_ itself; several callers already hold it.
    if (!t.timer) return;
    t.cancelled->store(true);
    // The lambda below owns the timer until the other loop has invalidated it, although the member
    // is reset right away.
    auto timer = std::move(t.timer);
    if (t.loop == RunLoop::current()) timer->invalidate();
    else t.loop->performAsync([timer] { timer->invalidate(); });
    t = {};
}

// ---- settings -----------------------------------------------------------------------------

using TXTDictionary = std::map<std::string, std::string>;
// Each getter returns a copy made under the lock. The map type needs the alias above because the
// comma in its template arguments would split the macro argument.
#define ZUV_CLIENT_GETTER(type, getter, field) \
    type ZUVNetworkClient::getter() const {    \
        std::lock_guard lock(mutex_);          \
        return field;                          \
    }
ZUV_CLIENT_GETTER(double, connectTimeout, connectTimeout_)
ZUV_CLIENT_GETTER(double, autoRetryInterval, autoRetryInterval_)
ZUV_CLIENT_GETTER(double, autoReconnectDelay, autoReconnectDelay_)
ZUV_CLIENT_GETTER(int32_t, maxRetryAttempts, maxRetryAttempts_)
ZUV_CLIENT_GETTER(bool, attemptReconnect, attemptReconnect_)
ZUV_CLIENT_GETTER(double, heartbeatDisconnectTimeout, heartbeatDisconnectTimeout_)
ZUV_CLIENT_GETTER(double, heartbeatProblemTimeout, heartbeatProblemTimeout_)
ZUV_CLIENT_GETTER(double, firstAnswerTimeout, firstAnswerTimeout_)
ZUV_CLIENT_GETTER(std::string, name, name_)
ZUV_CLIENT_GETTER(std::string, host, host_)
ZUV_CLIENT_GETTER(uint16_t, port, port_)
ZUV_CLIENT_GETTER(int32_t, retryAttempts, retryAttempts_)
ZUV_CLIENT_GETTER(std::vector<uint8_t>, serviceTXTRecordData, serviceTXTRecordData_)
ZUV_CLIENT_GETTER(TXTDictionary, serviceTXTRecordDictionary, serviceTXTRecordDictionary_)
ZUV_CLIENT_GETTER(std::shared_ptr<zuv::NetService>, netService, netService_)
ZUV_CLIENT_GETTER(bool, attemptIPv4Fallback, attemptIPv4Fallback_)
ZUV_CLIENT_GETTER(ZUVNetworkClientDelegate *, clientDelegate, clientDelegate_)
#undef ZUV_CLIENT_GETTER

void ZUVNetworkClient::setConnectTimeout(double seconds) {
    std::lock_guard lock(mutex_);
    // Negative selects 10 seconds. Zero is kept and means no limit, as connectToHost arms its
    // timer only for values above 0.
    connectTimeout_ = seconds < 0 ? 10.0 : seconds;
}

void ZUVNetworkClient::setAutoRetryInterval(double seconds) {
    std::lock_guard lock(mutex_);
    // Negative selects 1 second; zero is kept and makes the retry due at once.
    autoRetryInterval_ = seconds < 0 ? 1.0 : seconds;
}

void ZUVNetworkClient::setAutoReconnectDelay(double seconds) {
    std::lock_guard lock(mutex_);
    autoReconnectDelay_ = seconds;
}

void ZUVNetworkClient::setMaxRetryAttempts(int32_t attempts) {
    std::lock_guard lock(mutex_);
    maxRetryAttempts_ = attempts;
}

void ZUVNetworkClient::setAttemptReconnect(bool reconnect) {
    std::lock_guard lock(mutex_);
    attemptReconnect_ = reconnect;
}

void ZUVNetworkClient::setHeartbeatDisconnectTimeout(double negativeSeconds) {
    std::lock_guard lock(mutex_);
    // Expects a negative number. Zero or more in either heartbeat limit keeps
    // startHeartbeatMonitor from starting a monitor.
    heartbeatDisconnectTimeout_ = negativeSeconds;
}

void ZUVNetworkClient::setHeartbeatProblemTimeout(double negativeSeconds) {
    std::lock_guard lock(mutex_);
    heartbeatProblemTimeout_ = negativeSeconds;
}

void ZUVNetworkClient::setFirstAnswerTimeout(double seconds) {
    std::lock_guard lock(mutex_);
    // Zero, which negative values also become, means no grace period: silence counts from the
    // moment the stream is ready.
    firstAnswerTimeout_ = seconds > 0 ? seconds : 0;
}

// Takes positive seconds and stores them negated, so 3 becomes -3.0. The matching getter returns
// the stored, negative number.
void ZUVNetworkClient::setDefaultHeartbeatDisconnectTimeout(double seconds) {
    g_defaultHeartbeatDisconnectTimeout = -seconds;
}
void ZUVNetworkClient::setDefaultHeartbeatProblemTimeout(double seconds) { g_defaultHeartbeatProblemTimeout = -seconds; }
double ZUVNetworkClient::defaultHeartbeatDisconnectTimeout() { return g_defaultHeartbeatDisconnectTimeout; }
double ZUVNetworkClient::defaultHeartbeatProblemTimeout() { return g_defaultHeartbeatProblemTimeout; }

void ZUVNetworkClient::setClientDelegate(ZUVNetworkClientDelegate *delegate) {
    std::lock_guard lock(mutex_);
    // Queued calls look the delegate up when they run, so setting null on the main thread drops
    // those still waiting.
    clientDelegate_ = delegate;
}

bool ZUVNetworkClient::willRetryConnect() const {
    std::lock_guard lock(mutex_);
    // With a maximum of 0 the first failure is final.
    return retryAttempts_ < maxRetryAttempts_;
}

// ---- telling the delegate -------------------------------------------------------------------

void ZUVNetworkClient::deliverSync(const std::function<void(ZUVNetworkClientDelegate &, const Ptr &)> &call) {
    Ptr client = self();
    RunLoop::main()->performSync([client, &call] {
        if (auto *d = client->clientDelegate()) call(*d, client);
    });
}

// The caller goes on at once, so the callable is moved into the task and callers capture their
// arguments by value. The captured pointer keeps the client alive until the task has run.
void ZUVNetworkClient::deliverAsync(std::function<void(ZUVNetworkClientDelegate &, const Ptr &)> call) {
    Ptr client = self();
    RunLoop::main()->performAsync([client, call = std::move(call)] {
        if (auto *d = client->clientDelegate()) call(*d, client);
    });
}

// ---- connecting ---------------------------------------------------------------------------

void ZUVNetworkClient::connect() { connectToHost(host()); }
void ZUVNetworkClient::reconnect() { connect(); }
void ZUVNetworkClient::retryConnect() { connect(); }

void ZUVNetworkClient::connectToHost(const std::string &host) {
    bool cancelled;
    {
        // A retry timer may still be pending when an attempt is cancelled; its connect ends here
        // while the flag is set.
        std::lock_guard lock(mutex_);
        cancelled = isCancelled_;
    }
    if (cancelled) {
        ZUVCSLog("%s %s, but cancelled", description().c_str(), __func__);
        return;
    }
    if (hasStreams()) {
        // A stray connect (a service resolved again, a second click) leaves the
        // live connection and the retry setting alone.
        ZUVCSLog("%s attempted to reconnect while already connected", description().c_str());
        deliverSync([](ZUVNetworkClientDelegate &d, const Ptr &c) {
            d.networkClientConnectError(c, kConnectErrorStillConnected, false);
        });
        return;
    }
    double timeout;
    uint16_t port;
    {
        std::lock_guard lock(mutex_);
        timeout = connectTimeout_;
        port = port_;
    }
    ZUVCSLog("%s connecting to %s:%i...", description().c_str(), host.c_str(), int(port));
    // Armed before the streams exist: they may become ready on the network thread at once, and
    // informDelegateStreamIsReady can only cancel a timer that is already stored. The previous one
    // is cancelled first, so two limits never run side by side.
    if (timeout > 0) {
        cancelTimeoutTimer();
        Timer t = schedule(RunLoop::current(), timeout, 0, &ZUVNetworkClient::timeoutReached);
        std::lock_guard lock(mutex_);
        timeoutTimer_ = std::move(t);
    }
    std::string resolveError;
    // A service's host name is resolved by the discovery layer: its addresses serve.
    std::vector<sockaddr_storage> addresses;
    // The match on the target host matters for the IPv4 fallback: it passes a numeric address,
    // which does not match, and so is resolved alone instead of bringing back the whole address
    // list.
    if (auto service = netService(); service && host == service->targetHost()) addresses = service->addresses();
    if (addresses.empty()) addresses = zuv::SocketStreamPair::resolve(host, port, &resolveError);
    auto pair = zuv::SocketStreamPair::createToAddresses(std::move(addresses));
    if (!pair) {
        ZUVCSLog("%s cannot reach %s: %s", description().c_str(), host.c_str(), resolveError.c_str());
        // Also cancels the timeout armed above, by way of disconnect, so the same attempt is not
        // reported a second time.
        connectFailedWithError(kConnectErrorNoStreams);
        return;
    }
    setStreamPair(std::move(pair));
    if (loggingMask() & kLogDiagnostics) startDiagnostics();
}

void ZUVNetworkClient::timeoutReached() {
    cancelTimeoutTimer();
    connectFailedWithError(kConnectErrorTimedOut);
}

void ZUVNetworkClient::cancelTimeoutTimer() {
    std::lock_guard lock(mutex_);
    cancel(timeoutTimer_);
}

// Tells the delegate and schedules the next try. With a maximum of 2, the first and second
// failures report a retry and raise the count to 1 and 2; the third reports none and stops.
// becomeReady sets the count back to 0.
void ZUVNetworkClient::connectFailedWithError(int code) {
    // The delegate may drop its last reference during the call; this one keeps the client alive to
    // the end of the method.
    Ptr keep = self();
    const bool willRetry = willRetryConnect();
    ZUVCSLog("%s %s error: %i, will retry: %i", description().c_str(), __func__, code, int(willRetry));
    disconnect();
    deliverSync([code, willRetry](ZUVNetworkClientDelegate &d, const Ptr &c) { d.networkClientConnectError(c, code, willRetry); });
    // The count is compared again, not taken from willRetry, because the delegate may have changed
    // the maximum during the call.
    std::unique_lock lock(mutex_);
    if (retryAttempts_ < maxRetryAttempts_) {
        ++retryAttempts_;
        const double interval = autoRetryInterval_;
        lock.unlock();
        Timer t = schedule(RunLoop::current(), interval, 0, &ZUVNetworkClient::connect);
        lock.lock();
        // Replaces a retry that is still pending, so only one connect is due at a time.
        cancel(retryTimer_);
        retryTimer_ = std::move(t);
    } else {
        lock.unlock();
        ZUVCSLog("%s %s, but too many attempts", description().c_str(), __func__);
    }
}

void ZUVNetworkClient::cancelConnectAttempt() {
    {
        std::lock_guard lock(mutex_);
        // Set before the teardown, so that a connect triggered meanwhile already sees it.
        isCancelled_ = true;
    }
    disconnect();
}

// Stops the timers that belong to the current connection, then the stream. The retry timer is left
// running: a disconnect does not call off a connect that is already scheduled, while cleanUp does.
void ZUVNetworkClient::disconnect() {
    cancelTimeoutTimer();
    cancelHeartbeatMonitor();
    cancelDiagnostics();
    ZUVNetworkStream::disconnect();
}

void ZUVNetworkClient::cleanUp() {
    disconnect();
    std::lock_guard lock(mutex_);
    cancel(retryTimer_);
    // With the service gone, a resolve that finishes later finds none in serviceResolved and
    // starts nothing.
    netService_.reset();
    host_.clear();
    name_.clear();
    serviceTXTRecordData_.clear();
    serviceTXTRecordDictionary_.clear();
}

// ---- the stream's events (network thread) ------------------------------------------------------

void ZUVNetworkClient::becomeReady() {
    startHeartbeatMonitor();
    deliverSync([](ZUVNetworkClientDelegate &d, const Ptr &c) { d.networkClientIsReady(c); });
    std::lock_guard lock(mutex_);
    // Reset after the delegate was told, so during that call it can still read how many retries
    // were needed.
    retryAttempts_ = 0;
}

void ZUVNetworkClient::informDelegateStreamIsReady() {
    cancelTimeoutTimer();
    {
        // A new connection: silence counts once the peer has answered (or at once without a limit).
        std::lock_guard lock(mutex_);
        // Set before becomeReady starts the monitor, so that its first tick already knows about
        // the grace period. With a limit of 10 and a connection made at 100, the deadline is 110.
        awaitingFirstAnswer_ = firstAnswerTimeout_ > 0;
        firstAnswerDeadline_ = monotonicNow() + firstAnswerTimeout_;
    }
    becomeReady();
}

void ZUVNetworkClient::firstAnswerReceived() {
    std::lock_guard lock(mutex_);
    if (!awaitingFirstAnswer_) return;
    awaitingFirstAnswer_ = false;
    // Silence counts from the answer on. Without this, a peer that needed 8 seconds would stand at
    // -8 and be dropped on the next tick under the default limits.
    lastHeartbeat_ = monotonicNow();
}

// The first message after a reconnection tells the delegate once more that the client is ready.
void ZUVNetworkClient::clearReconnecting() {
    {
        // The flag is tested and cleared under one lock, so the second ready call is made once per
        // reconnection.
        std::lock_guard lock(mutex_);
        if (!isReconnecting_) return;
        isReconnecting_ = false;
    }
    becomeReady();
}

void ZUVNetworkClient::informDelegateOfReceivedString(const std::string &text) {
    // Done first, and waited for, so the delegate hears "ready" before it gets the text.
    clearReconnecting();
    deliverAsync([text](ZUVNetworkClientDelegate &d, const Ptr &c) { d.networkClientReceivedString(c, text); });
}

void ZUVNetworkClient::informDelegateOfReceivedBinaryData(const std::vector<uint8_t> &data, const std::string &contentType) {
    // The delegate is asked whether it wants the data on the main thread, at delivery. The bytes
    // are copied, since the caller's buffer need not last that long.
    deliverAsync([data, contentType](ZUVNetworkClientDelegate &d, const Ptr &c) {
        if (d.wantsBinaryData()) d.networkClientReceivedBinaryData(c, data, contentType);
    });
}

void ZUVNetworkClient::informDelegateOfHeartbeatAtTimecode(const ZUVProjectTimecode::Ptr &timecode,
                                                           const std::optional<std::string> &extended) {
    clearReconnecting();
    bool wasLost;
    {
        std::lock_guard lock(mutex_);
        lastHeartbeat_ = monotonicNow();
        awaitingFirstAnswer_ = false;
        // Reading and clearing the flag together makes the "connection is back" call come once per
        // reported problem, however many heartbeats follow.
        wasLost = heartbeatNotifiedProblem_;
        heartbeatNotifiedProblem_ = false;
    }
    if (wasLost) {
        ZUVCSLog("Connection Reestablished");
        deliverSync([](ZUVNetworkClientDelegate &d, const Ptr &c) { d.networkClientHeartbeatNotification(c, false); });
    }
    deliverAsync([timecode, extended](ZUVNetworkClientDelegate &d, const Ptr &c) {
        d.networkClientReceivedHeartbeatAtTimecode(c, timecode, extended);
    });
}

// Called when an established stream ends. The first loss is reported; if the new connection is
// lost before a string or heartbeat has arrived, isReconnecting_ is still set and the delegate is
// not told again.
void ZUVNetworkClient::informDelegateStreamWasTerminated() {
    Ptr keep = self();
    disconnect();
    bool reconnecting, reconnect;
    double delay;
    {
        // Taken before the delegate is called, so what it is told about reconnecting is what
        // happens, even if it changes the setting meanwhile.
        std::lock_guard lock(mutex_);
        reconnecting = isReconnecting_;
        reconnect = attemptReconnect_;
        delay = autoReconnectDelay_;
    }
    if (!reconnecting)
        deliverSync([reconnect](ZUVNetworkClientDelegate &d, const Ptr &c) { d.networkClientWasTerminated(c, reconnect); });
    if (reconnect) {
        Timer t = schedule(RunLoop::current(), delay, 0, &ZUVNetworkClient::connect);
        std::lock_guard lock(mutex_);
        isReconnecting_ = true;
        cancel(retryTimer_);
        retryTimer_ = std::move(t);
    }
}

void ZUVNetworkClient::informDelegateConnectionRefused() { connectFailedWithError(kConnectErrorRefused); }

void ZUVNetworkClient::handleAddressNotAvailableForStream() {
    // Tries the service's first IPv4 address when the chosen address cannot be used. Clients
    // without a service, or whose service has no IPv4 address, go to the base class.
    std::shared_ptr<zuv::NetService> service;
    {
        std::lock_guard lock(mutex_);
        if (attemptIPv4Fallback_) service = netService_;
    }
    std::optional<std::string> ipv4;
    if (service)
        for (const sockaddr_storage &a : service->addresses())
            if (a.ss_family == AF_INET) {
                // The four bytes are copied unchanged, so the number stays in network byte order.
                uint32_t address;
                std::memcpy(&address, &reinterpret_cast<const sockaddr_in &>(a).sin_addr, 4);
                ipv4 = stringFromIPv4Address(address);
                break;
            }
    if (!ipv4) {
        ZUVNetworkStream::handleAddressNotAvailableForStream();
        return;
    }
    ZUVCSLog("Address not available, attempting IPv4 fallback");
    {
        std::lock_guard lock(mutex_);
        // Cleared before the new attempt: if that fails the same way, it goes to the base class
        // instead of looping here. host_ is not changed, so a later connect uses the service's own
        // host again.
        attemptIPv4Fallback_ = false;
    }
    disconnect();
    connectToHost(*ipv4);
}

// ---- heartbeat monitor (network thread) -----------------------------------------------------

void ZUVNetworkClient::startHeartbeatMonitor() {
    {
        std::lock_guard lock(mutex_);
        // Both limits must be negative, otherwise no monitor runs. The first-answer limit is
        // checked by the same task, so it needs the monitor too.
        if (!(heartbeatDisconnectTimeout_ < 0 && heartbeatProblemTimeout_ < 0)) return;
    }
    cancelHeartbeatMonitor();
    if (loggingMask() & kLogHeartbeatMonitor) ZUVCSLog("Starting heartbeat monitor");
    Timer t = schedule(RunLoop::current(), kHeartbeatTick, kHeartbeatTick, &ZUVNetworkClient::heartbeatMonitorTask);
    std::lock_guard lock(mutex_);
    // Counting starts now; a time left from an earlier connection would look like a long silence
    // at once.
    lastHeartbeat_ = lastHeartbeatCheck_ = monotonicNow();
    heartbeatNotifiedProblem_ = false;
    heartbeatTimer_ = std::move(t);
}

void ZUVNetworkClient::cancelHeartbeatMonitor() {
    std::lock_guard lock(mutex_);
    // Without a running monitor nothing is touched, so the method can be called on every
    // disconnect.
    if (!heartbeatTimer_.timer) return;
    if (loggingMask() & kLogHeartbeatMonitor) ZUVCSLog("Cancelling heartbeat monitor");
    cancel(heartbeatTimer_);
    lastHeartbeat_ = 0;
}

// One tick per second. With the default limits and the last heartbeat at 100, the ticks at 101 and
// 102 give -1 and -2 and pass, 103 gives -3 and reports a problem, and 104 gives -4 and ends the
// stream. The comparisons are strict, so hitting a limit exactly is not enough.
void ZUVNetworkClient::heartbeatMonitorTask() {
    const bool logging = loggingMask() & kLogHeartbeatMonitor;
    if (logging) ZUVCSLog("Heartbeat monitor");
    // lastHeartbeatCheck_ is not updated here, so after two or more such ticks the next one counts
    // as late and is skipped as well.
    if (inputHasBytesAvailable()) return; // data is arriving
    const double now = monotonicNow();
    double silence = 0;
    bool skip, report = false, unanswered = false;
    {
        std::lock_guard lock(mutex_);
        if (logging) ZUVCSLog("Heartbeat last check at %.3f", lastHeartbeatCheck_);
        skip = now - lastHeartbeatCheck_ > kHeartbeatTickSkip;
        // Updated on a late tick too. After a gap from 50.0 to 53.5 only that tick is skipped; the
        // one at 54.5 is judged normally.
        lastHeartbeatCheck_ = now;
        if (awaitingFirstAnswer_) {
            // Still setting itself up: no judgement until it answers or the limit passes.
            if (now < firstAnswerDeadline_) return;
            awaitingFirstAnswer_ = false;
            unanswered = true;
        } else {
            silence = lastHeartbeat_ - now;
            // Returning here also passes over the disconnect test below, so silence has to exceed
            // both limits before the stream is ended, whichever is larger.
            if (skip || !(silence < heartbeatProblemTimeout_)) return;
            // Later ticks of the same silence find the flag set and do not report again; a
            // heartbeat clears it.
            report = !heartbeatNotifiedProblem_;
            heartbeatNotifiedProblem_ = true;
        }
    }
    if (unanswered) {
        ZUVCSLog("%s gave no first answer within %.0f seconds", description().c_str(), firstAnswerTimeout());
        if (hasStreams()) handleEndEncountered();
        return;
    }
    if (report) {
        ZUVCSLog("Connection Possibly Lost");
        deliverSync([](ZUVNetworkClientDelegate &d, const Ptr &c) { d.networkClientHeartbeatNotification(c, true); });
    }
    // The streams are checked after the delegate call, because the delegate may have disconnected
    // in it.
    if (silence < heartbeatDisconnectTimeout() && hasStreams()) handleEndEncountered();
}

// ---- network diagnostics (network thread) ---------------------------------------------------

void ZUVNetworkClient::startDiagnostics() {
    // Runs on the streams' loop, not on the caller's like the other timers. The task does more
    // than log: it can end the stream.
    Timer t = schedule(streamsThread(), kDiagnosticsInterval, kDiagnosticsInterval, &ZUVNetworkClient::diagnosticsTask);
    std::lock_guard lock(mutex_);
    cancel(diagnosticsTimer_);
    diagnosticsTimer_ = std::move(t);
}

void ZUVNetworkClient::cancelDiagnostics() {
    std::lock_guard lock(mutex_);
    cancel(diagnosticsTimer_);
}

// The socket's pending error and TCP state: established is "connection up",
// a connection still being made is no error, anything else ends the stream.
void ZUVNetworkClient::diagnosticsTask() {
    const int fd = currentSocket();
    // There is no socket to ask at the moment; the next tick tries again.
    if (fd < 0) return;
    int status = 0, pending = 0;
    socklen_t length = sizeof pending;
    tcp_info info{};
    socklen_t infoLength = sizeof info;
    // Reading SO_ERROR also clears it, so the value is kept in status. It is a positive errno,
    // while an unexpected TCP state is stored negated: on Linux, a peer that has closed its side
    // (state 8) is logged as -8.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) == 0 && pending != 0) {
        status = pending;
    } else if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoLength) == 0) {
        if (info.tcpi_state == TCP_ESTABLISHED) status = kDiagnosticsConnectionUp;
        else if (info.tcpi_state != TCP_SYN_SENT) status = -int(info.tcpi_state);
    }
    // Zero covers a connection still being made and also the case that neither query succeeded;
    // both leave the stream alone.
    if (status == 0 || status == kDiagnosticsConnectionUp) return;
    ZUVCSLog("Network diagnostics error %i", status);
    handleEndEncountered();
}

// ---- service clients ----------------------------------------------------------------------------

void ZUVNetworkClient::resolveService() {
    std::shared_ptr<zuv::NetService> service = netService();
    std::weak_ptr<ZUVNetworkStream> weak = weak_from_this();
    std::shared_ptr<RunLoop> loop = RunLoop::current();
    std::thread([service, weak, loop] {
        // Linux allows thread names of at most 15 characters; a longer one would be refused.
        pthread_setname_np(pthread_self(), "zuv.resolve");
        int32_t error = 0;
        const bool ok = service->resolve(kServiceResolveTimeout, &error);
        loop->performAsync([weak, ok, error] {
            if (auto strong = weak.lock()) static_cast<ZUVNetworkClient *>(strong.get())->serviceResolved(ok, error);
        });
    }).detach();
}

void ZUVNetworkClient::serviceResolved(bool ok, int32_t error) {
    std::shared_ptr<zuv::NetService> service = netService();
    if (!service) return;
    // A failed resolve is only logged: the delegate is not called and no retry is scheduled.
    if (!ok) {
        ZUVCSLog("Could not resolve: %s (error %d)", service->name().c_str(), int(error));
        return;
    }
    ZUVCSLog("Resolved net service %s", service->name().c_str());
    std::vector<uint8_t> txt = service->txtRecord();
    bool txtChanged, same;
    {
        std::lock_guard lock(mutex_);
        txtChanged = txt != serviceTXTRecordData_;
        if (txtChanged) {
            serviceTXTRecordData_ = txt;
            serviceTXTRecordDictionary_ = dictionaryFromTXTRecordData(txt);
        }
        // Compared before the two members are overwritten; afterwards the answer would always be
        // true.
        same = host_ == service->targetHost() && port_ == uint16_t(service->port());
        host_ = service->targetHost();
        port_ = uint16_t(service->port());
    }
    // A record that became empty is stored, but the delegate is not told about it.
    if (txtChanged && !txt.empty())
        deliverAsync([](ZUVNetworkClientDelegate &d, const Ptr &c) { d.networkClientServiceUpdatedTXTRecordData(c); });
    // A ready client whose address is unchanged keeps its connection. With a new address connect
    // is called, but while streams exist it only reports kConnectErrorStillConnected; the stored
    // address serves the next connection.
    if (isReady() && same) return;
    connect();
}

// Each entry is a length byte followed by that many bytes. The seven bytes 3 "a=1" 2 "ok" give "a"
// with value "1" and "ok" with an empty value.
std::map<std::string, std::string> ZUVNetworkClient::dictionaryFromTXTRecordData(const std::vector<uint8_t> &data) {
    std::map<std::string, std::string> result;
    for (size_t i = 0; i < data.size();) {
        const size_t length = data[i++];
        // A length that points past the end stops the parsing; entries read so far are kept.
        if (i + length > data.size()) break;
        const std::string entry(data.begin() + std::ptrdiff_t(i), data.begin() + std::ptrdiff_t(i + length));
        i += length;
        const size_t equals = entry.find('=');
        // Empty entries and those without a key, such as "=x", are skipped.
        if (entry.empty() || equals == 0) continue;
        // emplace does not overwrite, so the first of several equal keys wins. The split is at the
        // first "=", so a value may itself contain one.
        if (equals == std::string::npos) result.emplace(entry, "");
        else result.emplace(entry.substr(0, equals), entry.substr(equals + 1));
    }
    return result;
}
