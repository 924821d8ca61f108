/*
 * Opens one channel bundle, runs the channel's schedule thread and takes both down again.
 * initWithPath locks the bundle, reads its configuration and creates the project; start then
 * launches the thread, the placeholder timer, the network service and the engines. Work for the
 * thread goes through performOnScheduleThread, which queues it on the thread's run loop and,
 * depending on the kind of item, waits for it. The mode ties the threads together: once cleanUp
 * sets it to stopping, work is refused or dropped, and once it is stopped the thread leaves its
 * loop and is joined.
 */
#include "server/ZUVAutomatorChannel.h"

#include "server/ZUVAutomator.h"
#include "server/ZUVAutomatorValues.h"
#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVFileIO.h"
#include "platform/base/ZUVPortNames.h"
#include "model/ZUVProjectFormat.h"
#include "model/ZUVProjectNode.h"
#include "core/cs/ZUVCSTimecode.h"
#include "platform/base/ZUVUserDefaults.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <pthread.h>
#include <unistd.h>
#include <utility>

namespace {

// In seconds, for both the first placeholder check and the period after it.
constexpr double kPlaceholderInterval = 30.0;
// The pause between two looks at a stop condition, so a finished thread may be noticed about this
// much late.
constexpr auto kStopPollInterval = std::chrono::milliseconds(100);

// Wakes a waiting poster once its work item has run or was dropped (the
// item's block is destroyed either way).
struct WorkDone {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    // May run twice for one item, once after the work and once when the block is destroyed; the
    // flag stays set, so the second call changes nothing.
    void signal() {
        std::lock_guard lock(mutex);
        done = true;
        changed.notify_all();
    }
    void wait(std::chrono::steady_clock::time_point until) {
        std::unique_lock lock(mutex);
        // The largest time point means no limit. It gets a plain wait because converting such an
        // extreme value inside a timed wait can overflow. In both forms the predicate covers a
        // signal that came before the wait, and spurious wake-ups.
        if (until == std::chrono::steady_clock::time_point::max())
            changed.wait(lock, [this] { return done; });
        else
            changed.wait_until(lock, until, [this] { return done; });
    }
};

// The queued block shares ownership of this object, so destroying the block signals even when the
// run loop dropped it without running it.
struct SignalOnRelease {
    std::shared_ptr<WorkDone> done;
    ~SignalOnRelease() { done->signal(); }
};

} // namespace

// Decides whether a poster blocks until its item has run: a track command does so only while the
// schedule is synchronous, a workflow request in either case, a status message in neither. A
// caller can still force the wait.
ZUVAutomatorChannel::Wait ZUVAutomatorChannel::waitFor(WorkItem item) {
    switch (item) {
    case WorkItem::ScheduleRequest:
    case WorkItem::ScheduleTrackCommand:
    case WorkItem::ScheduleLookAhead:
    case WorkItem::ScheduleVerifyPlayingStatus:
        return Wait::WhileSynchronous;
    case WorkItem::ScheduleWorkflowRequest:
        return Wait::Always;
    case WorkItem::ScheduleResend:
    case WorkItem::ScheduleCheckPlaceholders:
    case WorkItem::ScheduleSendRequest:
    case WorkItem::ScheduleWatchFolder:
    case WorkItem::ScheduleLoadPlaylist:
    case WorkItem::ScheduleEASAlert:
    case WorkItem::ScheduleRetrySave:
    case WorkItem::ScheduleDropPastDays:
    case WorkItem::SendStatus:
        return Wait::Never;
    }
    // Reached only by a value outside the enumerators. Leaving out a default case lets the
    // compiler warn when a new item has no rule.
    return Wait::Never;
}

ZUVAutomatorChannel::ZUVAutomatorChannel(std::string path, ZUVAutomator *automator)
    : automator_(automator), path_(std::move(path)),
      borvelClient_(ZUVAutomatorClient::initWithHostName("localhost", 0, "localhost", ZUVAutomatorClient::Borvel)),
      astrelClient_(ZUVAutomatorClient::initWithHostName("localhost", 0, "localhost", ZUVAutomatorClient::Astrel)) {}

ZUVAutomatorChannel::Ptr ZUVAutomatorChannel::initWithPath(const std::string &path, ZUVAutomator *automator,
                                                           std::vector<ZUVAutomatorLegacyClient::Ptr> *legacyClients,
                                                           const std::vector<ZUVAutomatorUser::Ptr> *legacyUsers,
                                                           const zuv::XMLNodePtr &legacyMOS, pid_t *lockHolder) {
    Ptr channel(new ZUVAutomatorChannel(path, automator));
    // The lock comes before any reading, so a bundle held by another process is given up before
    // its configuration is opened.
    if (!channel->lockBundle(lockHolder)) return nullptr;
    const std::string configPath = path + "/" + kConfigFileName;
    // A missing configuration is passed over in silence; the message below is for one that exists
    // but does not parse. Both leave config_ null.
    if (const std::optional<std::string> bytes = zuv::readFileBytes(configPath)) {
        std::string error;
        channel->config_ = zuv::parseXML(*bytes, &error);
        if (!channel->config_)
            ZUVCSLogLevel(kZUVLogError, "Could not read the configuration of %s: %s; the channel has no settings and is not saved",
                          path.c_str(), error.c_str());
    }
    if (channel->config_) channel->readSettings(*channel->config_, legacyClients, legacyUsers, legacyMOS);
    // A channel without a document keeps an identity in memory only.
    if (channel->uid_.empty()) channel->uid_ = ZUVProjectNode::generateUUID();
    // An empty element stands in for a missing configuration. This must run before createProject,
    // which takes the format left in format_.
    channel->readFormat(channel->config_ ? *channel->config_ : *zuv::XMLNode::element("channel"));
    channel->createProject();
    channel->updateMOSResources();
    return channel;
}

void ZUVAutomatorChannel::createProject() {
    project_ = ZUVProjectServer::initWithPath(path_ + "/Schedule");
    // The delegate is set before preload, so that days loaded from then on are reported to this
    // channel.
    project_->setDelegate(this);
    if (const std::optional<std::string> backup = backupPath()) project_->setBackupPath(*backup + "/Schedule");
    project_->setTimeModel(uint32_t(timeModel_));
    // The format read sets the process's frame rate before any stored day is read.
    if (std::optional<std::string> format = std::exchange(format_, std::nullopt)) setFormat(std::move(*format));
    std::vector<std::string> identifiers;
    for (const ZUVAutomatorTrack::Ptr &track : tracks()) {
        identifiers.push_back(track->identifier());
        project_->setAutoHideColourForTrack(track->autoHideColour(), track->identifier());
    }
    project_->setTrackIdentifiers(std::move(identifiers));
    // Preloading comes last, when format, time model and tracks are in place.
    project_->preload();
}

// Every client of the channel gets the day as the schedule reply.
void ZUVAutomatorChannel::sendDayToClients(const ZUVProjectNode::Ptr &day) {
    // A null day sends nothing, not even an empty reply.
    if (!day) return;
    zuv::XMLNodePtr reply = zuv::XMLNode::element("retRequestNode");
    reply->addChild(day->encodeToXML());
    writeStringToClients(zuv::XMLDocumentString(*reply));
}

void ZUVAutomatorChannel::projectLoadedDayNode(ZUVProjectServer &, const ZUVProjectNode::Ptr &day) {
    sendDayToClients(day);
}

void ZUVAutomatorChannel::projectCreatedDayNode(ZUVProjectServer &, const ZUVProjectNode::Ptr &day) {
    sendDayToClients(day);
}

// Sets the channel's format and, when that changes the frame rate of a channel that already had a
// format, discards what was timed in the old rate: clients are disconnected and schedules deleted.
// The look-ahead is kept and rewritten for the new rate.
void ZUVAutomatorChannel::setFormat(std::string format) {
    // Two names that count fields are mapped to the names that count frames, so "HD 1080i50" is
    // stored and compared as "HD 1080i25".
    if (format == "HD 1080i50") format = "HD 1080i25";
    else if (format == "HD 1080i60") format = "HD 1080i30";
    // Frame-rate codes run from 0 to 7, so 8 stands for no known rate and keeps the timecode
    // core's rate unchanged below.
    uint32_t rate = 8;
    ZUVProjectFormat::getFrameRate(&rate, nullptr, nullptr, format);
    // createProject empties format_ before it calls this, so the first format of a channel never
    // counts as a change and the stored schedules survive opening.
    const bool newTimeBase = format_ && rate != ZUVProjectTimecode::currentFrameRate();
    unsigned parts[4] = {0, 0, 0, 0};
    bool hasLookAhead = false;
    if (newTimeBase) {
        if (const ZUVNetworkServer::Ptr service = netService())
            for (const ZUVNetworkStream::Ptr &stream : service->streams()) stream->disconnect();
        project_->deleteSchedules();
        placeholders_.setDefaultGapPlaylistPath(std::nullopt);
        // The bracket conversion accepts a colon or a semicolon before the frames and is not
        // counted, so "00:10:00;02" yields the four numbers 0, 10, 0 and 2.
        hasLookAhead = scheduleLookAhead_ && std::sscanf(scheduleLookAhead_->c_str(), "%u:%u:%u%*[:;]%u", &parts[0],
                                                         &parts[1], &parts[2], &parts[3]) == 4;
    }
    format_ = format;
    project_->setFormat(format); // sets the schedule model's rate
    if (rate < 8) zuvCSTimecode_setFrameRate(rate);
    if (!hasLookAhead) return;
    // Drop-frame timecode skips labels 00 and 01 at the start of most minutes. Going to such a
    // rate, 00:05:00:00 becomes 00:05:00:02, and leaving it turns the 02 back into 00. The
    // question has to be asked after the new rate is set above.
    if (ZUVProjectTimecode::dropFrameTimecode() && parts[3] == 0) parts[3] = 2;
    else if (!ZUVProjectTimecode::dropFrameTimecode() && parts[3] == 2) parts[3] = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u:%02u", parts[0], parts[1], parts[2], parts[3]);
    setScheduleLookAhead(ZUVProjectTimecode::withString(text));
}

// Returns at once after an earlier cleanUp. Otherwise the thread is joined here, because its
// blocks hold a bare this.
ZUVAutomatorChannel::~ZUVAutomatorChannel() { cleanUp(); }

bool ZUVAutomatorChannel::lockBundle(pid_t *holder) {
    pid_t found = 0;
    lockFd_ = zuv::portnames::lockFileExclusively(path_ + "/" + kLockFileName, &found);
    // errno is read straight after the lock attempt, before another call can change it.
    const bool heldElsewhere = lockFd_ < 0 && errno == EWOULDBLOCK;
    if (holder) *holder = found;
    // A bundle that cannot hold a lock file (missing, read-only) is opened
    // without one: only a lock held by another process refuses it.
    return !heldElsewhere;
}

// Cuts at the last dot only: "News.East.zuvchannel" gives "News.East", and a name without a dot
// stays whole.
std::string ZUVAutomatorChannel::name() const {
    std::string name = std::filesystem::path(path_).filename().string();
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool ZUVAutomatorChannel::save() { return saveConfig(); }

// ---- the channel thread ----------------------------------------------------------

bool ZUVAutomatorChannel::start() {
    if (started_) return true;
    started_ = true;
    auto loopReady = std::make_shared<std::promise<std::shared_ptr<zuv::RunLoop>>>();
    std::future<std::shared_ptr<zuv::RunLoop>> loop = loopReady->get_future();
    scheduleThread_ = std::thread(&ZUVAutomatorChannel::threadMain, this, loopReady);
    {
        // The future is waited on before loopMutex_ is taken. The new thread needs that mutex
        // before it fulfils the promise, so waiting with it held would block both.
        std::shared_ptr<zuv::RunLoop> ready = loop.get();
        std::lock_guard guard(loopMutex_);
        scheduleLoop_ = std::move(ready);
    }
    placeHolderTimer_ =
        zuv::RunLoopTimer::create(zuv::absoluteTimeNow() + kPlaceholderInterval, kPlaceholderInterval,
                                  [this](zuv::RunLoopTimer &) { placeholders_.scheduleCheckPlaceholders(); });
    zuv::RunLoop::current()->addTimer(placeHolderTimer_, zuv::RunLoop::DefaultMode);
    startWatching();
    serveSavedWorkflowPort();
    ZUVNetworkError error;
    // A failed listen returns before engines and MOS are started; the thread and timer already
    // running stay until cleanUp.
    if (!broadcast(&error)) {
        ZUVCSLogLevel(kZUVLogError, "Channel %s could not listen on port %d (%s %ld)", name().c_str(), port_,
                      error.domain.c_str(), error.code);
        return false;
    }
    startEngines();
    if (const ZUVAutomatorMOS::Ptr &mos = scripts_.mos(); mos && mos->autoStart())
        mos->startForChannel(*this);
    return true;
}

bool ZUVAutomatorChannel::broadcast(ZUVNetworkError *error) {
    const ZUVNetworkServer::Ptr service = ZUVNetworkServer::serverWithName("", uint16_t(port_));
    setNetService(service);
    const zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    // "tcpBindAddress": every interface when empty, else "localhost" or one address.
    service->setListenAddress(defaults.string("tcpBindAddress"));
    // Until a client has logged in, anybody may be on the other end.
    const auto limit = [&defaults](const char *key, int64_t fallback) {
        // A negative setting is raised to 0 before the conversion, which would otherwise turn -1
        // into the largest size.
        return size_t(std::max<int64_t>(0, defaults.integer(key, fallback)));
    };
    ZUVNetworkServer::AdmissionLimits admission;
    admission.messageLength = limit(kPreLoginMessageBytesKey, kDefaultPreLoginMessageBytes);
    admission.pendingStreams = limit(kPreLoginConnectionsKey, kDefaultPreLoginConnections);
    admission.pendingPerAddress = limit(kPreLoginConnectionsPerAddressKey, kDefaultPreLoginConnectionsPerAddress);
    admission.deadline = std::max(0.0, defaults.real(kPreLoginSecondsKey, kDefaultPreLoginSeconds));
    service->setAdmissionLimits(admission);
    sessions_.loginFailures().setDelays(defaults.real(kLoginFailureDelayKey, kDefaultLoginFailureDelay),
                             defaults.real(kLoginFailureDelayLimitKey, kDefaultLoginFailureDelayLimit));
    // The limit is kept at or above the amount at which input is held, whatever the setting says.
    // It is set on the stream class, not on this service.
    ZUVNetworkStream::setOutputLimit(std::max<size_t>(ZUVNetworkStream::kInputHoldOutputBytes,
                                                      limit(kClientOutputLimitKey, kDefaultClientOutputLimit)));
    service->setDelegate(this);
    restrictBroadcastsToLoggedInSessions();
    // Starting comes last, so that the first connection already meets the limits, the delegate and
    // the login restriction.
    return service->start(error);
}

void ZUVAutomatorChannel::threadMain(std::shared_ptr<std::promise<std::shared_ptr<zuv::RunLoop>>> loopReady) {
    pthread_setname_np(pthread_self(), "zuv.channel");
    std::shared_ptr<zuv::RunLoop> loop = zuv::RunLoop::current();
    {
        std::lock_guard guard(loopMutex_);
        scheduleThreadId_ = std::this_thread::get_id();
    }
    // Counted before the promise is fulfilled, so once start has the loop, a cleanUp sees the
    // thread as active and waits for it.
    onThreadActive(true);
    loopReady->set_value(loop);
    while (mode_ != ModeStopped) loop->run(zuv::RunLoop::DefaultMode, zuv::RunLoop::Forever);
    threadEnded_ = true;
}

void ZUVAutomatorChannel::onThreadActive(bool active) {
    if (active)
        threadsActive_++;
    else
        threadsActive_--;
}

// Returns a shared pointer taken under the mutex, so the loop stays alive for the caller even if
// waitForThread resets the member meanwhile.
std::shared_ptr<zuv::RunLoop> ZUVAutomatorChannel::scheduleLoop() const {
    std::lock_guard guard(loopMutex_);
    return scheduleLoop_;
}

bool ZUVAutomatorChannel::isOnScheduleThread() const {
    std::lock_guard guard(loopMutex_);
    return scheduleLoop_ && scheduleThreadId_ == std::this_thread::get_id();
}

// False means that nothing was queued, as there is no loop or the channel is stopping. True does
// not prove that the work ran: it may be dropped by a stop, or the wait may reach its limit first.
// After such a limit the work can still run, so it must not refer to the caller's locals.
bool ZUVAutomatorChannel::performOnScheduleThread(WorkItem item, std::function<void()> work, bool forceWait,
                                                  std::chrono::steady_clock::time_point waitUntil) {
    std::shared_ptr<zuv::RunLoop> loop = scheduleLoop();
    if (!loop || mode_ >= ModeStopping) return false;
    const Wait rule = waitFor(item);
    const bool wait = forceWait || rule == Wait::Always || (rule == Wait::WhileSynchronous && synchronousSchedule_);
    if (wait && isOnScheduleThread()) { // the channel thread would wait for itself
        work();
        return true;
    }
    // Items still queued when the channel stops are dropped, also those the
    // run loop has already taken up together with the one running now.
    std::shared_ptr<WorkDone> done = wait ? std::make_shared<WorkDone>() : nullptr;
    std::shared_ptr<SignalOnRelease> signal(done ? new SignalOnRelease{done} : nullptr);
    loop->performAsync(
        [this, work = std::move(work), signal] {
            // The mode is tested again here because it may have changed between queueing and
            // running.
            if (mode_ < ModeStopping) work();
            if (signal) signal->done->signal();
        },
        zuv::RunLoop::DefaultMode, this);
    if (!done) return true;
    // The poster gives up its own share first. If it kept it, a dropped block would not be the
    // last owner, no signal would come and an unlimited wait would not end.
    signal.reset();
    done->wait(waitUntil);
    return true;
}

void ZUVAutomatorChannel::landThread() {
    zuv::RunLoop::current()->cancelPerforms(this);
    onThreadActive(false);
}

// Must run on the channel thread, since it stops the loop of the thread it is called on.
void ZUVAutomatorChannel::teardownThread() { zuv::RunLoop::current()->stop(); }

void ZUVAutomatorChannel::serveMainLoopWhileWaiting(const std::function<bool()> &done) {
    while (!done()) {
        std::this_thread::sleep_for(kStopPollInterval);
        // The main loop is served with no waiting time, so that channel work that needs the main
        // thread can finish while that thread waits here.
        if (zuv::RunLoop::isMainThread()) zuv::RunLoop::main()->run(zuv::RunLoop::DefaultMode, 0);
    }
}

// The mode must be stopped before this is called; otherwise the thread would enter its run loop
// again after the stop. A channel that was never started has no thread and returns at once.
void ZUVAutomatorChannel::waitForThread() {
    if (!scheduleThread_.joinable()) return;
    if (std::shared_ptr<zuv::RunLoop> loop = scheduleLoop())
        loop->performAsync([this] { teardownThread(); }, zuv::RunLoop::DefaultMode);
    serveMainLoopWhileWaiting([this] { return threadEnded_.load(); });
    scheduleThread_.join();
    std::lock_guard guard(loopMutex_);
    scheduleLoop_.reset();
}

// ---- stopping ---------------------------------------------------------------------

void ZUVAutomatorChannel::cleanUp() {
    // Held for the whole stop, so a second thread calling this waits and then finds the channel
    // stopped.
    std::lock_guard guard(lock_);
    if (mode_ == ModeStopped) return;
    workflows_.quitWorkflows();
    if (const ZUVAutomatorMOS::Ptr &mos = scripts_.mos()) mos->cleanUp();
    for (std::shared_ptr<zuv::RunLoopTimer> *timer : {&scheduleTimer_, &placeHolderTimer_}) {
        if (*timer) (*timer)->invalidate();
        timer->reset();
    }
    stopEngines();
    scripts_.stopCustomScript();
    const ZUVNetworkServer::Ptr service = takeNetService();
    // The delegate is detached before the service stops, so closing connections do not call back
    // into a channel being taken down.
    if (service) service->setDelegate(nullptr);
    // Nothing is watched, filled in or scripted any more (the watch folder's timer stops with it).
    setWatchFolder(std::nullopt);
    placeholders_.setDefaultGapPlaylistPath(std::nullopt);
    setCustomScriptPath(std::nullopt);
    if (service) service->stop();
    if (const ZUVEASServer::Ptr &server = eas_.easServer()) server->stop();
    mode_ = ModeStopping;
    if (std::shared_ptr<zuv::RunLoop> loop = scheduleLoop()) {
        // Items queued behind the one running now are dropped; the running
        // one finishes before the thread lands.
        loop->cancelPerforms(this);
        // Posted without the owner tag, so that the cancelling of this channel's items does not
        // remove it. It lowers the count that is awaited below.
        loop->performAsync([this] { landThread(); }, zuv::RunLoop::DefaultMode);
    }
    serveMainLoopWhileWaiting([this] { return threadsActive_ <= 0; });
    // Dropped only after the channel thread has landed, when no queued work can read it any more.
    config_.reset();
    mode_ = ModeStopped;
    waitForThread();
    flushHistory();
    // The lock goes last, after the thread has ended and the history is flushed, so another
    // process cannot open the bundle while this one still writes to it.
    if (lockFd_ >= 0) {
        close(lockFd_);
        lockFd_ = -1;
    }
}

void ZUVAutomatorChannel::remove() {
    const std::string bundle = path_;
    cleanUp();
    std::error_code error;
    // With the error code a failed deletion is logged instead of thrown. The channel is stopped
    // first, so its thread no longer uses the folder.
    std::filesystem::remove_all(bundle, error);
    if (error) ZUVCSLogLevel(kZUVLogError, "Could not delete the channel bundle %s: %s", bundle.c_str(), error.message().c_str());
    path_.clear();
}

// Asks to wait while at least one workflow is pending; a count of 0 or below allows quitting.
uint32_t ZUVAutomatorChannel::mayQuit() const { return workflowPending_ <= 0 ? QuitNow : QuitLater; }
