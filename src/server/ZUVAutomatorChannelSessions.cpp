// ZUVAutomatorChannelSessions: sessions, logins and the sessions' turns.
#include "server/ZUVAutomatorChannelSessions.h"

#include "core/cs/ZUVCSLog.h"
#include "platform/base/ZUVDispatchQueue.h"
#include "server/ZUVAutomator.h"
#include "server/ZUVAutomatorChannel.h"

#include <sodium.h>

namespace {

// Compares a login digest with the stored one in time that does not depend on the text.
bool digestsMatch(const std::string &given, const std::string &stored) {
    // sodium_init gives 0 the first time, 1 when the library was already set up and -1 on failure,
    // so both 0 and 1 count as ready. The static runs it once for this function.
    static const bool ready = sodium_init() >= 0;
    // sodium_memcmp reads the same number of bytes from both sides, so the sizes must be equal
    // first. An empty stored digest is refused here, since comparing zero bytes would count as a
    // match.
    if (!ready || given.size() != stored.size() || stored.empty()) return false;
    return sodium_memcmp(given.data(), stored.data(), stored.size()) == 0;
}

// What a password is compared with when the session named no known user (or
// one without a password): a digest nobody knows, so that the check takes the
// time a real one does.
const std::string &standInDigest() {
    // Made once per process on first use and then kept, so later checks compare with the same text
    // without drawing random bytes again.
    static const std::string digest = [] {
        std::string hex(40, '0');
        if (sodium_init() < 0) return hex;
        unsigned char bytes[20];
        randombytes_buf(bytes, sizeof bytes);
        static const char digits[] = "0123456789abcdef";
        // Each byte becomes two digits, the high half first: a byte 0xAF at i = 1 puts 'a' in
        // hex[2] and 'f' in hex[3]. Twenty bytes fill the forty places exactly.
        for (size_t i = 0; i < sizeof bytes; ++i) {
            hex[2 * i] = digits[bytes[i] >> 4];
            hex[2 * i + 1] = digits[bytes[i] & 15];
        }
        return hex;
    }();
    return digest;
}

// Uses the steady clock, so setting the system's time neither shortens nor lengthens a login wait.
// The values are good for differences, not as a time of day.
double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

// Null means either that the stream has no session or that its session has no known user.
ZUVAutomatorUser::Ptr ZUVAutomatorChannelSessions::userForStream(const ZUVNetworkStream &stream) const {
    std::lock_guard lock(sessionsMutex_);
    const auto found = sessions_.find(&stream);
    return found == sessions_.end() ? nullptr : found->second.user;
}

bool ZUVAutomatorChannelSessions::isStreamAuthorized(const ZUVNetworkStream &stream) const {
    std::lock_guard lock(sessionsMutex_);
    const auto found = sessions_.find(&stream);
    return found != sessions_.end() && found->second.authorized;
}

// Whatever is needed from the session is copied or swapped out under the lock, and the log, the
// writes and the held commands follow after its release. Both ways to log in end here: a right
// password, and a user without one.
void ZUVAutomatorChannelSessions::authorizeStream(const ZUVNetworkStream::Ptr &stream) {
    ZUVAutomatorClient::Ptr client;
    std::string user;
    std::vector<std::string> held;
    {
        std::lock_guard lock(sessionsMutex_);
        Session &session = sessions_[stream.get()];
        session.authorized = true;
        client = session.client;
        if (session.user) user = session.user->name();
        // The swap leaves the session with an empty list, so a later login on the same stream does
        // not answer these commands again. The byte count goes back to zero with it, keeping the
        // two in step for holdCommand.
        held.swap(session.heldCommands);
        session.heldBytes = 0;
    }
    // The log analyzer counts the logins by this line.
    ZUVCSLog("Login of user %s on channel %s", user.c_str(), channel_.name().c_str());
    // A logged-in client may send messages of any size the transport takes.
    if (const ZUVNetworkServer::Ptr server = channel_.netService()) server->admitStream(*stream);
    // Sent before the repositories and the answers to held commands, so that the client learns of
    // its login first.
    stream->writeString("authorized");
    if (client) client->sendAllRepositoriesToStream(*stream, channel_);
    // What the client asked before its login, in its order.
    for (const std::string &command : held)
        channel_.answerCommand(stream, command);
}

// Decides once whether the stream's client may use this channel. An Astrel client needs channel
// type 1 and a Borvel client type 0; an Astrel client on a type 0 channel, for example, is told
// "wrongFormatBorvel".
void ZUVAutomatorChannelSessions::streamIsReady(const ZUVNetworkStream::Ptr &stream) {
    ZUVAutomatorClient::Ptr client = channel_.clientForStream(*stream);
    const char *refusal = nullptr;
    if (!client)
        refusal = "notRegistered";
    else if (client->clientType() == ZUVAutomatorClient::Astrel && channel_.channelType() != 1)
        refusal = "wrongFormatBorvel";
    else if (client->clientType() == ZUVAutomatorClient::Borvel && channel_.channelType() != 0)
        refusal = "wrongFormatAstrel";
    {
        // A refused stream gets a session as well, with accepted false. Through that a later login
        // is answered "notAuthorized", and streamWasTerminated does not lower a count that was not
        // raised.
        std::lock_guard lock(sessionsMutex_);
        Session &session = sessions_[stream.get()];
        session.client = client;
        session.accepted = refusal == nullptr;
    }
    if (refusal) {
        stream->writeString(refusal);
        return;
    }
    client->setConnectedUsers(client->connectedUsers() + 1);
    ZUVAutomator *automator = channel_.automator();
    // The channel's own two clients are counted as connected but not announced to the automator;
    // streamWasTerminated makes the same exception.
    if (automator && client != channel_.borvelClient() && client != channel_.astrelClient())
        automator->channelClientConnected(channel_.shared_from_this(), client);
}

// The session is copied and erased under the lock, then its counts are undone outside it. A second
// call for the same stream finds nothing and returns, so the counts go down once.
void ZUVAutomatorChannelSessions::streamWasTerminated(const ZUVNetworkStream::Ptr &stream) {
    Session session;
    {
        std::lock_guard lock(sessionsMutex_);
        const auto found = sessions_.find(stream.get());
        if (found == sessions_.end()) return;
        session = found->second;
        sessions_.erase(found);
    }
    ZUVAutomator *automator = channel_.automator();
    if (session.client && session.accepted) {
        // The count is unsigned, so it is held at zero; 0 - 1 would wrap to 4294967295.
        const uint32_t users = session.client->connectedUsers();
        session.client->setConnectedUsers(users > 0 ? users - 1 : 0);
        if (automator && session.client != channel_.borvelClient() &&
            session.client != channel_.astrelClient())
            automator->channelClientDisconnected(channel_.shared_from_this(), session.client);
    }
    // Depends on the user and not on authorized, because loginUser counts and announces a user as
    // soon as the name is given.
    if (session.user) {
        session.user->setConnected(std::max(0, session.user->connected() - 1));
        if (automator) automator->channelUserDisconnected(channel_.shared_from_this(), session.user);
    }
    dropSessionWork(stream.get());
}

// ---- the login dialogue --------------------------------------------------------------------------------

void ZUVAutomatorChannelSessions::loginUser(const ZUVNetworkStream::Ptr &stream, const std::string &name) {
    ZUVAutomatorUser::Ptr found;
    // The first user with exactly this name is taken.
    for (const ZUVAutomatorUser::Ptr &user : channel_.users())
        if (user->name() == name) {
            found = user;
            break;
        }
    ZUVAutomatorUser::Ptr previous;
    bool accepted = false;
    {
        // The test for accepted and the change of user happen under one lock, so no other thread
        // sees the new user together with the old authorization.
        std::lock_guard lock(sessionsMutex_);
        Session &session = sessions_[stream.get()];
        accepted = session.accepted;
        if (accepted) {
            // An unknown name stores a null user here, which makes checkPassword refuse whatever
            // digest follows. The former user is kept aside so that its count can be lowered.
            previous = std::exchange(session.user, found);
            session.unknownUser = !found;
            session.authorized = false; // a new name logs in anew
        }
    }
    // A refused session never logs in (and was told why).
    if (!accepted) {
        stream->writeString("notAuthorized");
        return;
    }
    // The former user is released before the new one is counted, so naming the same user twice
    // leaves the count as it was: 3 goes to 2 and back to 3.
    if (previous) previous->setConnected(std::max(0, previous->connected() - 1));
    // An unknown name is asked for a password as a known one is; no password passes for it.
    if (!found) {
        stream->writeString("passwordRequired");
        return;
    }
    found->setConnected(found->connected() + 1);
    // A user with no password is logged in by name alone; otherwise the session stays unauthorized
    // until loginPassword succeeds.
    if (found->password())
        stream->writeString("passwordRequired");
    else
        authorizeStream(stream);
    if (ZUVAutomator *automator = channel_.automator())
        automator->channelUserConnected(channel_.shared_from_this(), found);
}

void ZUVAutomatorChannelSessions::loginPassword(const ZUVNetworkStream::Ptr &stream,
                                                const std::string &digest) {
    // After wrong passwords from the peer's address its next one waits.
    const std::string address = stream->peerAddress().value_or("");
    const double wait = loginFailures_.waitBefore(address, monotonicSeconds());
    if (wait <= 0) return checkPassword(stream, digest);
    // Weak pointers, so that a waiting timer keeps neither the channel nor the stream alive; if
    // either is gone when it fires, the password is dropped.
    std::weak_ptr<ZUVAutomatorChannel> weakChannel = channel_.shared_from_this();
    std::weak_ptr<ZUVNetworkStream> weakStream = stream;
    auto timer = zuv::RunLoopTimer::create(zuv::absoluteTimeNow() + wait, 0,
                                           [weakChannel, weakStream, digest](zuv::RunLoopTimer &) {
                                               auto channel = weakChannel.lock();
                                               auto stream = weakStream.lock();
                                               // Goes through loginPassword again and not straight
                                               // to checkPassword, so a failure recorded from the
                                               // same address during the wait can delay this
                                               // password further.
                                               if (channel && stream && stream->hasStreams())
                                                   channel->sessions().loginPassword(stream, digest);
                                           });
    zuv::RunLoop::main()->addTimer(timer, zuv::RunLoop::CommonModes);
}

void ZUVAutomatorChannelSessions::checkPassword(const ZUVNetworkStream::Ptr &stream,
                                                const std::string &digest) {
    ZUVAutomatorUser::Ptr user;
    {
        std::lock_guard lock(sessionsMutex_);
        const auto found = sessions_.find(stream.get());
        // A stream without a session or with a refused one is turned away before any digest is
        // compared, and no failure is recorded for it.
        if (found == sessions_.end() || !found->second.accepted) {
            stream->writeString("notAuthorized");
            return;
        }
        user = found->second.user;
    }
    // The stored value is tested after the comparison, not before, so the comparison is made for
    // an unknown user too. Without a stored password the result is false whatever the comparison
    // says.
    const std::optional<std::string> stored = user ? user->password() : std::nullopt;
    // The same comparison for a name without a password, or none.
    const bool right = digestsMatch(digest, stored.value_or(standInDigest())) && stored;
    const std::string address = stream->peerAddress().value_or("");
    if (right) {
        loginFailures_.recordSuccess(address);
        authorizeStream(stream);
        return;
    }
    // The failure is recorded under the address, not the stream, so a peer that connects again
    // still meets the wait in loginPassword.
    const double delay = loginFailures_.recordFailure(address, monotonicSeconds());
    ZUVCSLog("Wrong password in a login from %s on channel %s: its next password waits %g s",
             address.empty() ? "an unknown address" : address.c_str(), channel_.name().c_str(), delay);
    // The same answer for an unknown name, a user without a password and a wrong digest, so the
    // client cannot tell them apart.
    stream->writeString("notAuthorized");
}

// ---- the sessions' turns on the channel thread
// ---------------------------------------------------------------

namespace {

// The queue that prepares the sessions' work (parses their requests) beside
// the channel threads; it lives as long as the process.
void prepareAsync(std::function<void()> job) {
    static const ZUVDispatchQueueRef queue = ZUVDispatchQueueCreate("zuv.channel.prepare");
    // The queue takes a plain function and a context pointer, so the job travels as a heap copy.
    // The unique_ptr in the callback takes it back and frees it once it has run.
    ZUVDispatchAsync(queue, new std::function<void()>(std::move(job)), [](void *context) {
        std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()> *>(context));
        (*run)();
    });
}

} // namespace

// Picks one of three ways: run at once, post to the channel thread as a whole, or queue under the
// stream so that sessions take turns. On the last way prepare runs beside the channel thread,
// while work still runs on it in the session's order.
void ZUVAutomatorChannelSessions::queueSessionWork(const ZUVNetworkStream::Ptr &stream,
                                                   std::function<void()> work,
                                                   std::function<void()> prepare) {
    // A channel without its thread runs it now; replaying the history runs in order, as it came.
    const auto whole = [&work, &prepare] {
        // Moves both functions out of the parameters, so it may be called once per request; both
        // users below return right after it.
        return [work = std::move(work), prepare = std::move(prepare)] {
            if (prepare) prepare();
            work();
        };
    };
    if (!channel_.hasScheduleThread()) return whole()();
    if (!stream || channel_.synchronousSchedule()) {
        channel_.performOnScheduleThread(ZUVAutomatorChannel::WorkItem::ScheduleRequest, whole());
        return;
    }
    // Null stands for an item with nothing to prepare, which serveSessionWork treats as ready at
    // once.
    std::shared_ptr<std::atomic<bool>> ready = prepare ? std::make_shared<std::atomic<bool>>(false) : nullptr;
    bool post = false;
    {
        std::lock_guard lock(sessionWorkMutex_);
        std::deque<SessionWork> &queue = sessionWork_[stream.get()];
        // A session enters the turns when its queue stops being empty, so it stands there once
        // however many items it has. A busy session therefore gets no more turns than a quiet one.
        if (queue.empty()) sessionTurns_.push_back(stream.get());
        // What holdInput returns is kept in the item and released with it, after the work has run
        // or when the item is dropped.
        queue.push_back({std::move(work), stream->holdInput(), ready});
        // The flag is true while a run is posted or under way. Of three items queued in quick
        // succession, the first posts the run and the other two leave it to that one.
        post = !std::exchange(sessionServePosted_, true);
    }
    if (prepare) {
        // Once prepared, the work waits for its turn; the channel thread is told.
        std::weak_ptr<zuv::RunLoop> loop = channel_.scheduleLoop();
        prepareAsync([prepare = std::move(prepare), ready, loop, this] {
            // The flag is set after prepare has returned; a channel thread that reads true
            // therefore also sees everything prepare wrote. The wake comes last, so it finds the
            // item ready.
            prepare();
            *ready = true;
            if (auto channelLoop = loop.lock())
                channelLoop->performAsync([this] { wakeSessionWork(); }, zuv::RunLoop::DefaultMode,
                                          &channel_);
        });
    }
    // If the channel thread takes no more work, the queues are emptied and the flag reset; left
    // true, it would keep later items from posting a run.
    if (post && !channel_.performOnScheduleThread(ZUVAutomatorChannel::WorkItem::ScheduleRequest,
                                                  [this] { serveSessionWork(); })) {
        std::lock_guard lock(sessionWorkMutex_);
        sessionWork_.clear();
        sessionTurns_.clear();
        sessionServePosted_ = false;
    }
}

// Channel thread: a run of turns, then the thread serves what else waits
// (engines, timers) before the next run.
void ZUVAutomatorChannelSessions::serveSessionWork() {
    if (channel_.mode() >= ZUVAutomatorChannel::ModeStopping) return;
    const auto start = std::chrono::steady_clock::now();
    // A run ends by number of turns or by time, whichever comes first. The time is looked at after
    // an item, so a run with ready work serves at least one, and a long item is not cut short.
    for (int turn = 0; turn < kSessionTurnsPerRun; ++turn) {
        SessionWork item;
        {
            std::lock_guard lock(sessionWorkMutex_);
            // The next session in turn whose first item is ready; one still
            // being prepared keeps its place, its later items wait behind it.
            bool found = false;
            // The number of sessions is fixed before the loop, so sessions moved to the back are
            // not looked at twice. With turns A, B, C and A still being prepared, A goes to the
            // back and B is served; if B has more, the order is then C, A, B.
            for (size_t looked = 0, sessions = sessionTurns_.size(); looked < sessions && !found; ++looked) {
                const ZUVNetworkStream *session = sessionTurns_.front();
                sessionTurns_.pop_front();
                auto queue = sessionWork_.find(session);
                // A session whose work is gone drops out of the turns here.
                if (queue == sessionWork_.end() || queue->second.empty()) continue;
                if (queue->second.front().ready && !*queue->second.front().ready) {
                    sessionTurns_.push_back(session);
                    continue;
                }
                item = std::move(queue->second.front());
                queue->second.pop_front();
                if (queue->second.empty())
                    sessionWork_.erase(queue);
                else
                    sessionTurns_.push_back(session);
                found = true;
            }
            // The flag is lowered under the same lock that queueSessionWork takes, so an item
            // added later posts its own run.
            if (!found) {
                // Nothing ready: a prepared item posts the next run.
                sessionServePosted_ = false;
                return;
            }
        }
        // Runs without the lock, so the work may itself queue or drop session work. The item has
        // already left the queue, so dropSessionWork cannot destroy it while it runs.
        item.work();
        // Releases the work and the held input now, not when the next item overwrites them or the
        // run ends.
        item = {};
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >=
            kSessionRunSeconds)
            break;
    }
    {
        std::lock_guard lock(sessionWorkMutex_);
        // The test and the reset share one lock with queueSessionWork: a new item is either seen
        // here or finds the flag false and posts a run.
        if (sessionTurns_.empty()) {
            sessionServePosted_ = false;
            return;
        }
    }
    // The flag stays true across this post, so queued items do not post a second run beside it.
    if (!channel_.performOnScheduleThread(ZUVAutomatorChannel::WorkItem::ScheduleRequest,
                                          [this] { serveSessionWork(); })) {
        std::lock_guard lock(sessionWorkMutex_);
        sessionServePosted_ = false;
    }
}

// Channel thread: serves now unless a run is already on its way.
void ZUVAutomatorChannelSessions::wakeSessionWork() {
    {
        std::lock_guard lock(sessionWorkMutex_);
        // Tests and takes the flag in one step. If a run is on its way, it will find the prepared
        // item; otherwise this call becomes the run.
        if (std::exchange(sessionServePosted_, true)) return;
    }
    serveSessionWork();
}

void ZUVAutomatorChannelSessions::dropSessionWork(const ZUVNetworkStream *stream) {
    // Declared before the lock, so it is destroyed after it; the work and the held input may run
    // code of their own when released.
    std::deque<SessionWork> dropped; // released outside the lock
    std::lock_guard lock(sessionWorkMutex_);
    const auto found = sessionWork_.find(stream);
    if (found == sessionWork_.end()) return;
    dropped.swap(found->second);
    sessionWork_.erase(found);
    // The turn has to go with the queue: a new stream at the same address would otherwise find an
    // old turn and get a second one.
    std::erase(sessionTurns_, stream);
}

// Null also for a stream that has a client but has not logged in; clientOfStream gives the client
// in that case.
ZUVAutomatorClient::Ptr ZUVAutomatorChannelSessions::authorizedClient(const ZUVNetworkStream &stream) const {
    std::lock_guard lock(sessionsMutex_);
    const auto found = sessions_.find(&stream);
    return found != sessions_.end() && found->second.authorized ? found->second.client : nullptr;
}

ZUVAutomatorClient::Ptr ZUVAutomatorChannelSessions::clientOfStream(const ZUVNetworkStream &stream) const {
    std::lock_guard lock(sessionsMutex_);
    const auto found = sessions_.find(&stream);
    return found == sessions_.end() ? nullptr : found->second.client;
}

void ZUVAutomatorChannelSessions::holdCommand(const ZUVNetworkStream::Ptr &stream, const std::string &text) {
    std::lock_guard lock(sessionsMutex_);
    Session &session = sessions_[stream.get()];
    // Both limits must hold, and a text that just reaches the byte limit still fits. One that does
    // not fit is dropped without an answer, though a shorter one after it may still be held.
    if (session.heldCommands.size() < kHeldCommands && session.heldBytes + text.size() <= kHeldCommandBytes) {
        session.heldCommands.push_back(text);
        session.heldBytes += text.size();
    }
}
