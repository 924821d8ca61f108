/*
 * Starts a child process that reads movie metadata and exchanges requests and answers with it over
 * two pipes. A request is numbered, queued and later performed: a code byte and the path go out,
 * and the record with any thumbnail comes back for the receiver. A timer queues polls for growing
 * files, whose changes are posted as notifications. The pipes belong to the class and must exist
 * before a client is made, so startTaskServer comes first. Both sides must keep to the agreed
 * bytes; after a broken exchange the child counts as gone and later requests end unanswered.
 */
#include "model/ZUVMovieMetadataServer.h"

#include "platform/base/ZUVBundle.h"
#include "core/cs/ZUVCSLog.h"
#include "core/cs/ZUVCSTask.h"
#include "platform/base/ZUVDispatchQueue.h"
#include "platform/base/ZUVNotificationCenter.h"
#include "platform/base/ZUVString.h"
#include "platform/base/ZUVUserDefaults.h"
#include "platform/base/RunLoop.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <map>
#include <mutex>

const char *const ZUVMovieMetadataChangedNotification = "ZUVMovieMetadataChangedNotification";

ZUVMovieMetadataReceiver::~ZUVMovieMetadataReceiver() = default;
void ZUVMovieMetadataReceiver::receiveMetadata(const ZUVMovieAttributes &, const zuv::Image *, void *) {}
void ZUVMovieMetadataReceiver::releaseContext(void *) {}
void ZUVMovieMetadataReceiver::noMetadataRequestsPending() {}

namespace {

// Class-wide state: the two pipes (read end, write end), made once before the
// task server forks, the shared client and the request counters.
int s_requestPipe[2] = {-1, -1};
int s_answerPipe[2] = {-1, -1};
std::atomic<bool> s_useSidecars{false};
// Numbers run over all clients, from 1 up; cancelling raises s_cancelRequests to the latest number
// given out.
std::atomic<int64_t> s_nextRequest{0};
std::atomic<int64_t> s_cancelRequests{0};
std::atomic<int32_t> s_pendingRequests{0};

// The media library's messages go to the log.
void logMediaMessage(int level, const char *text) { ZUVCSLog("QJInputStream [%i]: %s", level, text); }

// The clients whose children may still be reported as ended, by task.
std::mutex s_watchLock;
// Holds plain pointers, so a client has to take its entry out under s_watchLock before it is
// destroyed; stop does this.
std::map<const ZUVCSTask *, ZUVMovieMetadataServer *> s_watched;

// The shared client. Made after the watch list, so that at the program's end it
// is destroyed first: its stop still finds the list.
ZUVMovieMetadataServer::Ptr s_commonClient;

} // namespace

// One queued request, allocated by queue and freed by runOperation. It holds the client, so the
// client outlives its waiting requests.
struct ZUVMovieMetadataServer::Operation {
    uint8_t request = 0;
    void *context = nullptr;
    std::shared_ptr<ZUVMovieMetadataReceiver> receiver;
    int64_t requestIndex = 0;
    // The process-wide frame rate when the request was made.
    uint32_t frameRate = 0;
    Ptr server;
};

ZUVMovieMetadataServer::ZUVMovieMetadataServer() = default;

ZUVMovieMetadataServer::~ZUVMovieMetadataServer() {
    stop();
    if (queue_) ZUVDispatchQueueRelease(queue_); // runs what is still queued, which finds the server stopped
    // Closed last, since stop signals this descriptor and waitForPipe polls it.
    if (childEndedEvent_ >= 0) close(childEndedEvent_);
}

// ---- class operations ---------------------------------------------------------------------------

void ZUVMovieMetadataServer::startTaskServer() {
    // Pipes that already exist are kept by a second call. A failed pipe2 leaves both ends at -1,
    // which initMetadataClient takes as not started.
    if (s_requestPipe[0] < 0 && pipe2(s_requestPipe, O_CLOEXEC) != 0) s_requestPipe[0] = s_requestPipe[1] = -1;
    if (s_answerPipe[0] < 0 && pipe2(s_answerPipe, O_CLOEXEC) != 0) s_answerPipe[0] = s_answerPipe[1] = -1;
    // Has to follow the pipes: a forked process has copies of just those descriptors that were
    // open at the fork.
    zuvCSTaskServer_init();
}

// Passed to the child as an argument at its start, so a change does not reach a child already
// running.
void ZUVMovieMetadataServer::setUseSidecarFiles(bool use) { s_useSidecars = use; }
bool ZUVMovieMetadataServer::useSidecarFiles() { return s_useSidecars; }

void ZUVMovieMetadataServer::setDefaults(zuv::Value::Dictionary &defaults) {
    defaults["growingFileDelay"] = zuv::Value(2);
    defaults["growingFileUpdate"] = zuv::Value(5.0);
}

ZUVMovieMetadataServer::Ptr ZUVMovieMetadataServer::commonClientMetadataServer() {
    // Made on first use. Without pipes initMetadataClient returns null and the next call tries
    // again; a stopped client stays the shared one.
    if (!s_commonClient) {
        const std::string program = zuv::Bundle::main()->pathForResource("ZUVMovieMetadata", "");
        s_commonClient = initMetadataClient(program);
    }
    return s_commonClient;
}

void ZUVMovieMetadataServer::stopIfRunning() {
    if (s_commonClient) s_commonClient->stop();
}

bool ZUVMovieMetadataServer::hasPendingRequests() { return s_pendingRequests.load() > 0; }

// ---- instances -----------------------------------------------------------------------------------

ZUVMovieMetadataServer::Ptr ZUVMovieMetadataServer::initMetadataClient(const std::string &programPath) {
    if (s_requestPipe[0] < 0 || s_answerPipe[0] < 0) {
        ZUVCSLog("Movie metadata pipes are missing: startTaskServer was not called");
        return nullptr;
    }
    Ptr server = std::make_shared<ZUVMovieMetadataServer>();
    server->writePipes_[0] = s_requestPipe[0];
    server->writePipes_[1] = s_requestPipe[1];
    server->readPipes_[0] = s_answerPipe[0];
    server->readPipes_[1] = s_answerPipe[1];
    // Becomes readable when the child ends and is not drained afterwards, so from then on a wait
    // on an idle pipe ends at once.
    server->childEndedEvent_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    zuv::setMovieProbeLogListener(logMediaMessage);

    zuv::UserDefaults &defaults = zuv::UserDefaults::standard();
    // argv points into these strings, so they have to live until the task is created. The child
    // gets its read end, its write end, the frame rate, the sidecar switch and the growing-file
    // delay, in this order.
    const std::string arguments[5] = {
        std::to_string(s_requestPipe[0]), std::to_string(s_answerPipe[1]),
        std::to_string(ZUVProjectTimecode::currentFrameRate()), s_useSidecars ? "1" : "0",
        std::to_string(int(defaults.integer("growingFileDelay", 2)))};
    server->childFrameRate_ = ZUVProjectTimecode::currentFrameRate();
    const char *argv[6] = {arguments[0].c_str(), arguments[1].c_str(), arguments[2].c_str(),
                           arguments[3].c_str(), arguments[4].c_str(), nullptr};
    const int32_t kept[2] = {s_requestPipe[0], s_answerPipe[1]};
    ZUVErr err = zuvCSTask_create(&server->task_, programPath.c_str(), argv);
    if (!err) err = zuvCSTask_setInheritedDescriptors(server->task_, kept, 2);
    if (!err) {
        std::lock_guard<std::mutex> lock(s_watchLock);
        // Entered before the child starts, because it may end, and childEnded look for it here,
        // before the start call returns.
        s_watched[server->task_] = server.get();
    }
    if (!err) err = zuvCSTaskServer_exec(server->task_, childEnded, nullptr);
    if (err) {
        ZUVCSLog("Could not start the movie metadata process %s: %08x", programPath.c_str(), err);
        // The client is returned without a queue, so queue performs each request directly;
        // childGone_ makes it skip the pipes but still release its context.
        server->childGone_ = true;
        return server; // every request fails at once
    }
    {
        // The child may have ended (and its record gone) already.
        std::lock_guard<std::mutex> lock(s_watchLock);
        if (server->task_) server->childPid_ = server->task_->m_pid;
    }

    server->queue_ = ZUVDispatchQueueCreate("ZUVMovieMetadataServer");
    const double interval = defaults.real("growingFileUpdate", 5.0);
    // An interval of zero or less turns polling off. The timer holds the client weakly: the client
    // owns the timer, and a strong reference back would keep both alive.
    if (interval > 0) {
        std::weak_ptr<ZUVMovieMetadataServer> weak = server;
        server->timer_ = zuv::RunLoopTimer::create(zuv::absoluteTimeNow() + interval, interval,
                                                   [weak](zuv::RunLoopTimer &) {
                                                       if (Ptr s = weak.lock()) s->updateGrowing();
                                                   });
        zuv::RunLoop::current()->addTimer(server->timer_, zuv::RunLoop::CommonModes);
    }
    return server;
}

// Sets up the child's side: it makes no task, queue, timer or end event, and waitForPipe therefore
// lets it block directly in read and write.
ZUVMovieMetadataServer::Ptr ZUVMovieMetadataServer::initMetadataServerWithReadPipe(int readPipe, int writePipe) {
    Ptr server = std::make_shared<ZUVMovieMetadataServer>();
    server->writePipes_[0] = writePipe;
    server->readPipes_[1] = readPipe;
    zuv::setMovieProbeLogListener(logMediaMessage);
    return server;
}

void ZUVMovieMetadataServer::childEnded(ZUVCSTask *task, void *) {
    {
        // The lock covers the whole update: a client being destroyed passes through stop, which
        // needs the same lock, so the pointer found here stays valid. A stopped client is no
        // longer in the list and is not touched.
        std::lock_guard<std::mutex> lock(s_watchLock);
        auto found = s_watched.find(task);
        if (found != s_watched.end()) {
            ZUVMovieMetadataServer *server = found->second;
            server->childGone_ = true;
            server->childPid_ = 0;
            const uint64_t one = 1;
            ssize_t ignored = write(server->childEndedEvent_, &one, sizeof(one));
            (void)ignored;
            s_watched.erase(found);
            server->task_ = nullptr; // the record is released below
        }
    }
    ZUVCSLog("The movie metadata process ended with status %i", task->m_exit);
    zuvCSTask_free(task, ZUVCS_TASK_FREE_REFUSE);
}

int32_t ZUVMovieMetadataServer::childProcessId() const { return childPid_; }

void ZUVMovieMetadataServer::stop() {
    // Set first, so that operations still in the queue skip the pipes.
    stopped_ = true;
    if (timer_) timer_->invalidate();
    ZUVCSTask *task = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_watchLock);
        if (task_) {
            s_watched.erase(task_);
            task = task_;
            task_ = nullptr;
        }
    }
    // The child ends with its task; its pipes stay open for a client made later.
    // A request waiting for it ends as it would on the child's exit report.
    if (task) {
        // Done outside the lock, which an exit report in childEnded also needs.
        zuvCSTask_free(task, ZUVCS_TASK_FREE_TERMINATE);
        childGone_ = true;
        childPid_ = 0;
        const uint64_t one = 1;
        ssize_t ignored = write(childEndedEvent_, &one, sizeof(one));
        (void)ignored;
    }
}

// ---- requests -----------------------------------------------------------------------------------

bool ZUVMovieMetadataServer::requestMetadataForReceiver(std::shared_ptr<ZUVMovieMetadataReceiver> receiver,
                                                        bool refresh, void *context) {
    // The result says that the request was queued. A failure shows later as a releaseContext
    // without a receiveMetadata before it.
    queue(refresh ? RequestRefreshedMetadata : RequestMetadata, std::move(receiver), context);
    return true;
}

bool ZUVMovieMetadataServer::requestThumbnailForReceiver(std::shared_ptr<ZUVMovieMetadataReceiver> receiver,
                                                         void *context) {
    queue(RequestThumbnail, std::move(receiver), context);
    return true;
}

// Operations stay queued and still release their contexts. After five requests the mark is 5:
// numbers 1 to 4 skip the pipe, number 5 may still be exchanged but its answer is dropped, and
// number 6 is unaffected.
void ZUVMovieMetadataServer::cancelPendingRequests() { s_cancelRequests = s_nextRequest.load(); }

void ZUVMovieMetadataServer::refresh() {
    // Cancelling first gives the refresh mark a higher number than the cancelled requests, so it
    // is still sent.
    cancelPendingRequests();
    queue(RequestRefreshMark, nullptr, nullptr);
}

void ZUVMovieMetadataServer::updateGrowing() { queue(RequestGrowingPoll, nullptr, nullptr); }

void ZUVMovieMetadataServer::queue(uint8_t code, std::shared_ptr<ZUVMovieMetadataReceiver> receiver,
                                   void *context) {
    auto *op = new Operation;
    op->request = code;
    op->context = context;
    op->receiver = std::move(receiver);
    op->requestIndex = ++s_nextRequest;
    op->frameRate = ZUVProjectTimecode::currentFrameRate();
    op->server = shared_from_this();
    // Counted before the operation is handed over, or perform could count it down first.
    if (code == RequestMetadata || code == RequestRefreshedMetadata) ++s_pendingRequests;
    if (queue_)
        ZUVDispatchAsync(queue_, op, runOperation);
    else
        runOperation(op); // no child: the request fails at once
}

void ZUVMovieMetadataServer::runOperation(void *operation) {
    std::unique_ptr<Operation> op(static_cast<Operation *>(operation));
    op->server->perform(*op);
}

void ZUVMovieMetadataServer::perform(Operation &op) {
    const bool cancelled = op.requestIndex < s_cancelRequests.load();
    // The comparison relies on the metadata and thumbnail codes being the lowest; polls and
    // refresh marks do not carry a new rate to the child.
    if (!cancelled && !stopped_ && !childGone_ && op.request <= RequestThumbnail && op.frameRate != childFrameRate_)
        tellFrameRate(op.frameRate);
    if (!cancelled && !stopped_ && !childGone_ && writeBytes(&op.request, 1, clientWritePipe())) {
        if (op.request == RequestGrowingPoll)
            readGrowingAnswer();
        else if (op.request <= RequestThumbnail && !answerRequest(op))
            childGone_ = true; // the exchange broke off: the pipes are out of step from here on
    }
    // Reached by cancelled and failed operations too, so that the count returns to zero. The
    // receiver of the request that brings it there is told.
    if (op.request == RequestMetadata || op.request == RequestRefreshedMetadata) {
        if (--s_pendingRequests == 0 && op.receiver) op.receiver->noMetadataRequestsPending();
    }
    if (op.receiver) op.receiver->releaseContext(op.context);
}

void ZUVMovieMetadataServer::tellFrameRate(uint32_t frameRate) {
    const uint8_t code = RequestFrameRate;
    if (writeBytes(&code, 1, clientWritePipe()) && writeBytes(&frameRate, sizeof(frameRate), clientWritePipe()))
        childFrameRate_ = frameRate;
    else
        childGone_ = true; // a code without its index leaves the pipe out of step
}

bool ZUVMovieMetadataServer::answerRequest(Operation &op) {
    // The path is asked for now, not when the request was made. Without a receiver an empty one is
    // sent, so that a string follows the code in either case.
    const std::string path = op.receiver ? op.receiver->fullPathForContext(op.context) : std::string();
    writeString(path, clientWritePipe());
    ZUVMovieAttributes attributes;
    if (!readBytes(&attributes, sizeof(attributes), clientReadPipe())) return false;
    std::optional<zuv::Image> thumbnail;
    if (op.request == RequestThumbnail) {
        uint32_t length = 0;
        if (!readBytes(&length, sizeof(length), clientReadPipe())) return false;
        // Checked before memory is allocated. The refused bytes stay in the pipe, which is why
        // perform then gives the child up.
        if (length > kMaxThumbnailLength) {
            ZUVCSLog("Thumbnail of %u bytes refused", length);
            return false;
        }
        // A length of 0 stands for no picture; the receiver then gets a null image with the
        // record.
        if (length) {
            std::vector<uint8_t> bytes(length);
            if (!readBytes(bytes.data(), length, clientReadPipe())) return false;
            thumbnail = zuv::decodeImage(bytes.data(), bytes.size());
        }
    }
    // Tested again, as the request may have been cancelled during the wait. The answer was read in
    // full first, so the next exchange starts at the right byte.
    if (op.requestIndex > s_cancelRequests.load() && op.receiver)
        op.receiver->receiveMetadata(attributes, thumbnail ? &*thumbnail : nullptr, op.context);
    return true;
}

void ZUVMovieMetadataServer::readGrowingAnswer() {
    // The answer is a count, then a path and a record for each entry; a count of 0 ends it at
    // once.
    uint32_t count = 0;
    if (!readBytes(&count, sizeof(count), clientReadPipe())) {
        childGone_ = true;
        return;
    }
    if (count > kMaxGrowingEntries) {
        ZUVCSLog("Growing file answer with %u entries refused", count);
        childGone_ = true;
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const std::optional<std::string> path = readStringFromPipe(clientReadPipe());
        if (!path) {
            // A length that could not be read or was refused leaves the pipe out of step.
            childGone_ = true;
            return;
        }
        ZUVMovieAttributes attributes;
        if (!readBytes(&attributes, sizeof(attributes), clientReadPipe())) {
            childGone_ = true;
            return;
        }
        ZUVCSLog("Growing file %s did update", path->c_str());
        zuv::Value object;
        object["filename"] = *path;
        const auto *raw = reinterpret_cast<const uint8_t *>(&attributes);
        object["attr"] = zuv::Value::Data(raw, raw + sizeof(attributes));
        zuv::NotificationCenter::defaultCenter().post({ZUVMovieMetadataChangedNotification, object, {}});
    }
}

// ---- pipe operations -------------------------------------------------------------------------------

bool ZUVMovieMetadataServer::waitForPipe(int pipe, short events) {
    if (childEndedEvent_ < 0) return true; // the child's endpoint blocks in read and write
    for (;;) {
        struct pollfd p[2] = {{pipe, events, 0}, {childEndedEvent_, POLLIN, 0}};
        // Waits without a time limit. A closed pipe also sets revents, and the read or write that
        // follows reports it.
        const int r = poll(p, 2, -1);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (p[0].revents) return true; // what the child wrote before it ended is still read
        if (p[1].revents) {
            errno = EPIPE;
            return false;
        }
    }
}

bool ZUVMovieMetadataServer::writeBytes(const void *bytes, size_t length, int pipe) {
    size_t done = 0;
    // write may take just part of the bytes, so the rest is sent from where it stopped. After a
    // failure some bytes may already be in the pipe, which leaves it out of step.
    while (done < length) {
        if (!waitForPipe(pipe, POLLOUT)) {
            ZUVCSLog("Error %i writing to pipe %i", errno, pipe);
            return false;
        }
        const ssize_t n = write(pipe, static_cast<const char *>(bytes) + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ZUVCSLog("Error %i writing to pipe %i", errno, pipe);
            return false;
        }
        done += size_t(n);
    }
    return true;
}

bool ZUVMovieMetadataServer::readBytes(void *buffer, size_t length, int pipe) {
    size_t done = 0;
    while (done < length) {
        if (!waitForPipe(pipe, POLLIN)) {
            ZUVCSLog("Error %i reading from pipe %i", errno, pipe);
            return false;
        }
        // A pipe gives what is there: a record of 84 bytes may arrive as 60 and then 24.
        const ssize_t n = read(pipe, static_cast<char *>(buffer) + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // End of file (the other side closed its end) counts as a failed read.
            ZUVCSLog("Error %i reading from pipe %i", n == 0 ? EPIPE : errno, pipe);
            return false;
        }
        done += size_t(n);
    }
    return true;
}

bool ZUVMovieMetadataServer::writeString(const std::string &text, int pipe) {
    if (text.size() > UINT32_MAX) return false;
    // Four bytes of length in host order, then the text without a terminator: "mov" takes 7 bytes.
    const uint32_t length = uint32_t(text.size());
    if (!writeBytes(&length, sizeof(length), pipe)) return false;
    return length == 0 || writeBytes(text.data(), length, pipe);
}

std::optional<std::string> ZUVMovieMetadataServer::readStringFromPipe(int pipe) {
    uint32_t length = 0;
    if (!readBytes(&length, sizeof(length), pipe)) return std::nullopt;
    // Refused before allocation, so a damaged length cannot ask for up to 4 GB.
    if (length > kMaxStringLength) {
        ZUVCSLog("String of %u bytes on pipe %i refused", length, pipe);
        return std::nullopt;
    }
    std::string text(size_t(length), '\0');
    if (length && !readBytes(text.data(), length, pipe)) return std::nullopt;
    if (!ZUVStringIsValidUTF8(text.data(), text.size())) {
        ZUVCSLog("String on pipe %i is not UTF-8", pipe);
        return std::nullopt;
    }
    return text;
}
