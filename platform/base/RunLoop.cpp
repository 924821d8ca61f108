/*
 * Serves a thread's posted blocks, timers, signalled sources and descriptors from one epoll set,
 * mode by mode. Each pass of RunLoop::run takes the due work out under the loop's lock, runs it
 * without the lock, then brings the epoll set in line with the mode and waits. Other threads
 * change the state under that same lock and then write to the wake descriptor, which ends the wait
 * so that the state is read again. Where two locks are held together, the loop's lock comes before
 * an item's mutex_, and an item's calloutMutex_ comes before its mutex_.
 */
#include "platform/base/RunLoop.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <set>

#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

const char *const kZUVRunLoopDefaultMode = "kZUVRunLoopDefaultMode";
const char *const kZUVRunLoopCommonModes = "kZUVRunLoopCommonModes";
const char *const kZUVRunLoopModalPanelMode = "kZUVRunLoopModalPanelMode";
const char *const kZUVRunLoopEventTrackingMode = "kZUVRunLoopEventTrackingMode";

namespace zuv {

namespace runloop_detail {
// Shared by the thread waiting in performSync and the queued block, so it lives until both have
// let go of it. Setting done without ran means the block was dropped because the loop finished,
// and performSync then returns false.
struct SyncWait {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool ran = false;
};

struct Block {
    std::function<void()> fn;
    std::string mode;
    // Compared by address in cancelPerforms and not dereferenced, so it may point to any object.
    const void *tag;
    std::shared_ptr<SyncWait> sync;
};

// The lists share ownership, so an item stays alive while it is in a mode. The same item may be in
// the lists of several modes.
struct ModeItems {
    std::vector<std::shared_ptr<RunLoopTimer>> timers;
    std::vector<std::shared_ptr<RunLoopSource>> sources;
    std::vector<std::shared_ptr<RunLoopFdSource>> fdSources;
};

} // namespace runloop_detail
using namespace runloop_detail;

namespace {

// Seconds between 1 January 1970 and 1 January 2001 (both 00:00 GMT).
constexpr double kUnixToAbsolute = 978307200.0;

double clockSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Timers are kept on this clock, so setting the computer's time does not move a timer that is
// already scheduled.
double monoNow() { return clockSeconds(CLOCK_MONOTONIC); }

// Converts between absolute times and the monotonic clock at this moment.
double absoluteToMono(double absolute) { return monoNow() + (absolute - absoluteTimeNow()); }
double monoToAbsolute(double mono) { return absoluteTimeNow() + (mono - monoNow()); }

pid_t currentTid() { return gettid(); }

template <class T> bool containsItem(const std::vector<std::shared_ptr<T>> &v, const RunLoopItem *item) {
    return std::any_of(v.begin(), v.end(), [item](const auto &p) { return p.get() == item; });
}

template <class T> void eraseItem(std::vector<std::shared_ptr<T>> &v, const RunLoopItem *item) {
    std::erase_if(v, [item](const auto &p) { return p.get() == item; });
}

// Splits 2.25 into 2 s and 250,000,000 ns. The clamps keep rounding from giving nanoseconds
// outside 0 to 999,999,999, which timerfd_settime refuses.
timespec toTimespec(double seconds) {
    timespec ts{};
    ts.tv_sec = time_t(seconds);
    ts.tv_nsec = long((seconds - double(ts.tv_sec)) * 1e9);
    if (ts.tv_nsec < 0) ts.tv_nsec = 0;
    if (ts.tv_nsec > 999999999) ts.tv_nsec = 999999999;
    return ts;
}

} // namespace

struct RunLoop::State {
    // Weak, because a strong reference from the loop to itself would keep it from being destroyed.
    std::weak_ptr<RunLoop> self;
    // Filled in by main() or current() after make(). run and performSync compare the calling
    // thread with it.
    pid_t tid = 0; // the thread that runs this loop
    int epollFd = -1, wakeFd = -1, timerFd = -1;

    mutable std::mutex mutex; // guards everything below
    std::map<std::string, ModeItems> modes; // items of the common modes under CommonModes
    std::set<std::string> commonModes{RunLoop::DefaultMode, RunLoop::ModalPanelMode, RunLoop::EventTrackingMode};
    std::deque<Block> blocks;
    // One entry for each run in progress: a callout may run the loop again in another mode, and
    // the innermost one is last.
    std::vector<std::string> modeStack;
    // Descriptors in the epoll set: the source each was registered for and
    // its events. Keyed on the source, not only the number: a descriptor
    // closed (which takes it out of the epoll set) and a new one opened under
    // the same number for a new source must be registered again.
    struct Watch {
        std::weak_ptr<RunLoopFdSource> source;
        // Holds Readable and Writable flags, not epoll bits, so that prepareWait can compare it
        // with what the source asks for.
        unsigned events;
    };
    std::map<int, Watch> watched;
    // Taken back by the run that sees it. If no run is active, it stays set and the next run
    // returns Stopped at once.
    bool stopRequested = false;
    bool finished = false;
    bool waiting = false;

    // An item for the common modes matches each mode in commonModes. A block for a mode outside
    // that set stays queued until the loop runs in that very mode.
    bool inMode(const std::string &itemMode, const std::string &mode) const {
        return itemMode == mode || (itemMode == RunLoop::CommonModes && commonModes.count(mode));
    }
    // Calls fn with each list of items that serve the mode.
    template <class Fn> void forMode(const std::string &mode, Fn fn) {
        // An item added under both the mode and the common modes is passed to fn twice, so callers
        // have to cope with duplicates.
        if (auto it = modes.find(mode); it != modes.end()) fn(it->second);
        if (commonModes.count(mode))
            if (auto it = modes.find(RunLoop::CommonModes); it != modes.end()) fn(it->second);
    }
    // Needs the loop's lock. Timers are left out because the timer descriptor ends the wait for
    // them.
    bool hasWork(const std::string &mode) {
        for (const auto &b : blocks)
            if (inMode(b.mode, mode)) return true;
        bool signalled = false;
        forMode(mode, [&](ModeItems &items) {
            for (const auto &s : items.sources) signalled = signalled || s->signalled_;
        });
        return signalled;
    }
};

// These strings are not freed, so code that still runs during exit can use them.
const std::string &RunLoop::DefaultMode = *new std::string(kZUVRunLoopDefaultMode);
const std::string &RunLoop::CommonModes = *new std::string(kZUVRunLoopCommonModes);
const std::string &RunLoop::ModalPanelMode = *new std::string(kZUVRunLoopModalPanelMode);
const std::string &RunLoop::EventTrackingMode = *new std::string(kZUVRunLoopEventTrackingMode);

double absoluteTimeNow() { return clockSeconds(CLOCK_REALTIME) - kUnixToAbsolute; }

// ---- items -------------------------------------------------------------------

RunLoopItem::~RunLoopItem() = default;

bool RunLoopItem::isValid() const {
    std::lock_guard lock(mutex_);
    return valid_;
}

// Once this returns, no callout of the item is running on another thread, so its owner may release
// what the callout uses. The caller must not hold a lock the callout needs. From inside the item's
// own callout it does not wait, as it would be waiting for itself.
void RunLoopItem::invalidate() {
    if (invalidateAndTellWhetherACalloutRunsElsewhere())
        std::lock_guard wait(calloutMutex_); // returns once the callout is over
}

// The callout may still be running on another thread when this returns.
void RunLoopItem::invalidateWithoutWaiting() { invalidateAndTellWhetherACalloutRunsElsewhere(); }

bool RunLoopItem::invalidateAndTellWhetherACalloutRunsElsewhere() {
    std::shared_ptr<RunLoop> loop;
    bool calloutElsewhere;
    {
        std::lock_guard lock(mutex_);
        valid_ = false;
        loop = loop_.lock();
        loop_.reset();
        calloutElsewhere = calloutThread_ != std::thread::id() && calloutThread_ != std::this_thread::get_id();
    }
    // Called after mutex_ is released: removal takes the loop's lock, and bindItem takes the
    // loop's lock first and mutex_ second, so holding mutex_ here could deadlock.
    if (loop) loop->removeFromAllModes(this);
    return calloutElsewhere;
}

// Holds calloutMutex_ for the whole call, which is what invalidate waits on, but releases mutex_
// before fn so the callout can use the item itself.
void RunLoopItem::callOut(const std::function<void()> &fn, bool last) {
    std::lock_guard calling(calloutMutex_);
    std::thread::id outer;
    std::shared_ptr<RunLoop> leaving;
    {
        std::lock_guard lock(mutex_);
        // The item may have been invalidated after the pass collected it; its callout is then
        // skipped.
        if (!valid_) return;
        // A timer that fires once is made invalid and unbound before its callout, so the callout
        // already sees isValid() as false.
        if (last) {
            valid_ = false;
            leaving = loop_.lock();
            loop_.reset();
        }
        outer = calloutThread_;
        calloutThread_ = std::this_thread::get_id();
    }
    if (leaving) leaving->removeFromAllModes(this);
    fn();
    std::lock_guard lock(mutex_);
    // Puts back the earlier value instead of clearing it, so an outer callout of the same item
    // still counts as running.
    calloutThread_ = outer;
}

RunLoopTimer::RunLoopTimer(double fireTime, double interval, Callout callout)
    : interval_(interval), fireMono_(absoluteToMono(fireTime)), callout_(std::move(callout)) {}

std::shared_ptr<RunLoopTimer> RunLoopTimer::create(double fireTime, double interval, Callout callout) {
    return std::shared_ptr<RunLoopTimer>(new RunLoopTimer(fireTime, interval, std::move(callout)));
}


// Returns a strong reference, so the loop cannot be destroyed while the caller uses its lock.
std::shared_ptr<RunLoop> RunLoopItem::boundLoop() const {
    std::lock_guard lock(mutex_);
    return loop_.lock();
}

double RunLoopTimer::nextFireTime() const {
    std::shared_ptr<RunLoop> loop = boundLoop();
    if (!loop) return monoToAbsolute(fireMono_);
    // While the timer is bound, fireMono_ is under the loop's lock, because collect moves it on
    // for repeating timers.
    std::lock_guard lock(loop->s_->mutex);
    return monoToAbsolute(fireMono_);
}

void RunLoopTimer::setNextFireTime(double fireTime) {
    std::shared_ptr<RunLoop> loop = boundLoop();
    if (!loop) {
        fireMono_ = absoluteToMono(fireTime);
        return;
    }
    {
        std::lock_guard lock(loop->s_->mutex);
        fireMono_ = absoluteToMono(fireTime);
    }
    // A waiting loop has armed its timer descriptor for the old time; waking it makes the next
    // pass arm the new one.
    loop->wakeUp();
}

RunLoopSource::RunLoopSource(std::function<void()> perform) : perform_(std::move(perform)) {}

std::shared_ptr<RunLoopSource> RunLoopSource::create(std::function<void()> perform) {
    return std::shared_ptr<RunLoopSource>(new RunLoopSource(std::move(perform)));
}

// Does nothing while the source is in no loop. Signals are a flag, not a count: three before the
// next pass lead to one perform.
void RunLoopSource::signal() {
    std::shared_ptr<RunLoop> loop = boundLoop();
    if (!loop) return;
    {
        std::lock_guard lock(loop->s_->mutex);
        signalled_ = true;
    }
    loop->wakeUp();
}

RunLoopFdSource::RunLoopFdSource(int fd, unsigned events, Callout callout)
    : fd_(fd), events_(events & (Readable | Writable)), callout_(std::move(callout)) {}

std::shared_ptr<RunLoopFdSource> RunLoopFdSource::create(int fd, unsigned events, Callout callout) {
    return std::shared_ptr<RunLoopFdSource>(new RunLoopFdSource(fd, events, std::move(callout)));
}

unsigned RunLoopFdSource::events() const {
    std::shared_ptr<RunLoop> loop = boundLoop();
    if (!loop) return events_;
    std::lock_guard lock(loop->s_->mutex);
    return events_;
}

// With 0 the source stays in its modes, but prepareWait takes its descriptor out of the epoll set
// until events are asked for again.
void RunLoopFdSource::setEvents(unsigned events) {
    std::shared_ptr<RunLoop> loop = boundLoop();
    events &= Readable | Writable;
    if (!loop) {
        events_ = events;
        return;
    }
    {
        std::lock_guard lock(loop->s_->mutex);
        events_ = events;
    }
    loop->wakeUp();
}

// ---- loops of threads --------------------------------------------------------

// Ends the thread's loop when the thread ends: blocks still waiting to be run
// synchronously are released instead of waiting forever.
struct CurrentLoopHolder {
    std::shared_ptr<RunLoop> loop;
    ~CurrentLoopHolder() {
        // The main loop object lives on after its thread's holder is gone, but it is finished too:
        // performAsync then drops blocks and performSync returns false.
        if (loop) loop->finish();
    }
};

namespace {
thread_local CurrentLoopHolder t_currentLoop;
std::mutex g_mainLoopMutex;
// Never destroyed: other threads may still reach the main loop during exit.
std::shared_ptr<RunLoop> *g_mainLoop = nullptr;

// A forked child must not serve the parent's loops: their epoll sets are
// shared with the parent. The child starts with no loops; its forking thread
// is its main thread and gets a new main loop on demand.
void lockBeforeFork() { g_mainLoopMutex.lock(); }
// The lock is held across the fork so that the child does not inherit it locked by some other
// thread. Parent and child each release their copy.
void unlockInParent() { g_mainLoopMutex.unlock(); }
void forgetLoopsInChild() {
    g_mainLoop = nullptr; // the parent's main loop is left alone, not destroyed
    // Drops the reference without calling finish(), which would take the loop's mutex; another
    // thread of the parent may have held it at the fork, and that thread does not exist in the
    // child.
    t_currentLoop.loop.reset();
    g_mainLoopMutex.unlock();
}
// The variable is there so that the handlers are registered during static initialisation.
const int g_forkHandlers = pthread_atfork(lockBeforeFork, unlockInParent, forgetLoopsInChild);
} // namespace

// On Linux the main thread's id equals the process id. That also holds for the thread that forked,
// once it is in the child.
bool RunLoop::isMainThread() { return currentTid() == getpid(); }

std::shared_ptr<RunLoop> RunLoop::make() {
    std::shared_ptr<RunLoop> loop(new RunLoop());
    // Can be set only once a shared_ptr owns the loop, which is why loops are made here and not by
    // the constructor alone.
    loop->s_->self = loop;
    return loop;
}

// Any thread may be the first to ask. The loop is assigned to the main thread by process id, so
// others can post to it before the main thread has touched it.
std::shared_ptr<RunLoop> RunLoop::main() {
    std::lock_guard lock(g_mainLoopMutex);
    if (!g_mainLoop) {
        g_mainLoop = new std::shared_ptr<RunLoop>(make());
        (*g_mainLoop)->s_->tid = getpid();
    }
    return *g_mainLoop;
}

std::shared_ptr<RunLoop> RunLoop::current() {
    if (!t_currentLoop.loop) {
        if (isMainThread()) {
            t_currentLoop.loop = main();
        } else {
            t_currentLoop.loop = make();
            t_currentLoop.loop->s_->tid = currentTid();
        }
    }
    return t_currentLoop.loop;
}

// The wake and timer descriptors stay in the epoll set for the loop's whole life and are not
// listed in watched, so prepareWait leaves them alone. They are non-blocking because
// waitAndDispatch reads them until a read fails.
RunLoop::RunLoop() : s_(std::make_unique<State>()) {
    s_->epollFd = epoll_create1(EPOLL_CLOEXEC);
    s_->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    s_->timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    for (int fd : {s_->wakeFd, s_->timerFd}) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        epoll_ctl(s_->epollFd, EPOLL_CTL_ADD, fd, &ev);
    }
}

RunLoop::~RunLoop() {
    for (int fd : {s_->timerFd, s_->wakeFd, s_->epollFd})
        if (fd >= 0) close(fd);
}

void RunLoop::finish() {
    std::deque<Block> dropped;
    {
        std::lock_guard lock(s_->mutex);
        s_->finished = true;
        // Takes the blocks out under the lock but lets them be destroyed after it is released,
        // since destroying what they captured may run code that uses this loop.
        dropped.swap(s_->blocks);
    }
    for (auto &b : dropped) {
        if (!b.sync) continue;
        std::lock_guard lock(b.sync->mutex);
        b.sync->done = true;
        b.sync->cv.notify_all();
    }
}

// ---- modes and items -----------------------------------------------------------

// Binds the item to this loop unless it is invalid or belongs to another
// loop. Called with the loop's lock held.
bool RunLoop::bindItem(RunLoopItem &item) {
    auto self = s_->self.lock();
    std::lock_guard itemLock(item.mutex_);
    if (!item.valid_) return false;
    auto bound = item.loop_.lock();
    // Being bound to this loop already is fine, which lets an item join several modes. A loop that
    // no longer exists counts as none.
    if (bound && bound != self) return false;
    item.loop_ = self;
    return true;
}

template <class T, class Pick>
bool RunLoop::addItem(const std::shared_ptr<T> &item, const std::string &mode, Pick pick) {
    if (!item || mode.empty()) return false;
    {
        std::lock_guard lock(s_->mutex);
        if (!bindItem(*item)) return false;
        auto &v = pick(s_->modes[mode]);
        // Adding an item twice to one mode keeps a single entry and still returns true.
        if (!containsItem(v, item.get())) v.push_back(item);
    }
    wakeUp();
    return true;
}

bool RunLoop::addTimer(const std::shared_ptr<RunLoopTimer> &timer, const std::string &mode) {
    return addItem(timer, mode, [](ModeItems &m) -> auto & { return m.timers; });
}

bool RunLoop::addSource(const std::shared_ptr<RunLoopSource> &source, const std::string &mode) {
    return addItem(source, mode, [](ModeItems &m) -> auto & { return m.sources; });
}

bool RunLoop::addFdSource(const std::shared_ptr<RunLoopFdSource> &source, const std::string &mode) {
    if (!source || source->fd() < 0) return false;
    {
        // One source per descriptor: epoll watches a descriptor once.
        std::lock_guard lock(s_->mutex);
        // Looks through all modes, not just the requested one. An invalidated source does not
        // block its number, so a reopened descriptor can be added.
        for (const auto &[name, items] : s_->modes)
            for (const auto &other : items.fdSources)
                if (other != source && other->fd() == source->fd() && other->isValid()) return false;
    }
    return addItem(source, mode, [](ModeItems &m) -> auto & { return m.fdSources; });
}

// Takes the item out of one mode and leaves it valid, unlike invalidate. A descriptor may stay in
// the epoll set until the next prepareWait; the wake-up at the end brings that about if the loop
// is waiting.
void RunLoop::removeItem(const std::shared_ptr<RunLoopItem> &item, const std::string &mode) {
    if (!item) return;
    bool stillHere = false;
    {
        std::lock_guard lock(s_->mutex);
        if (auto it = s_->modes.find(mode); it != s_->modes.end()) {
            eraseItem(it->second.timers, item.get());
            eraseItem(it->second.sources, item.get());
            eraseItem(it->second.fdSources, item.get());
        }
        for (const auto &[name, items] : s_->modes)
            stillHere = stillHere || containsItem(items.timers, item.get()) ||
                        containsItem(items.sources, item.get()) || containsItem(items.fdSources, item.get());
    }
    if (!stillHere) {
        // Out of every mode: the item may now join another loop.
        std::lock_guard itemLock(item->mutex_);
        // The comparison keeps a call on the wrong loop from unbinding an item that belongs to
        // another one.
        if (item->loop_.lock() == s_->self.lock()) item->loop_.reset();
    }
    wakeUp();
}

void RunLoop::removeFromAllModes(RunLoopItem *item) {
    {
        std::lock_guard lock(s_->mutex);
        for (auto &[name, items] : s_->modes) {
            eraseItem(items.timers, item);
            eraseItem(items.sources, item);
            eraseItem(items.fdSources, item);
        }
        // An invalidated descriptor leaves the epoll set now, while it is still
        // open: its owner may close it at once, and a new descriptor with the
        // same number must not be mistaken for one already in the set.
        if (auto *fdSource = dynamic_cast<RunLoopFdSource *>(item)) {
            if (auto it = s_->watched.find(fdSource->fd_); it != s_->watched.end()) {
                epoll_ctl(s_->epollFd, EPOLL_CTL_DEL, it->first, nullptr);
                s_->watched.erase(it);
            }
        }
    }
    wakeUp();
}

void RunLoop::addCommonMode(const std::string &mode) {
    // CommonModes stands for the set and is not a mode to run in; as a member of its own set, its
    // items would be visited twice by forMode.
    if (mode.empty() || mode == CommonModes) return;
    {
        std::lock_guard lock(s_->mutex);
        s_->commonModes.insert(mode);
    }
    wakeUp();
}

std::vector<std::string> RunLoop::modes() const {
    std::lock_guard lock(s_->mutex);
    std::set<std::string> all(s_->commonModes.begin(), s_->commonModes.end());
    for (const auto &[name, items] : s_->modes)
        if (name != CommonModes) all.insert(name);
    return {all.begin(), all.end()};
}

std::string RunLoop::currentMode() const {
    std::lock_guard lock(s_->mutex);
    return s_->modeStack.empty() ? std::string() : s_->modeStack.back();
}

// ---- posted blocks --------------------------------------------------------------

void RunLoop::performAsync(std::function<void()> block, const std::string &mode, const void *tag) {
    if (!block) return;
    {
        std::lock_guard lock(s_->mutex);
        // After the loop has finished nothing would run the block, so it is dropped without
        // notice.
        if (s_->finished) return;
        s_->blocks.push_back({std::move(block), mode, tag, nullptr});
    }
    wakeUp();
}

bool RunLoop::performSync(std::function<void()> block, const std::string &mode) {
    if (!block) return false;
    // On the loop's own thread the block runs at once, ahead of queued ones and whatever the mode,
    // because waiting for oneself would not end. Other threads block until the loop runs in a
    // matching mode or finishes.
    if (currentTid() == s_->tid) {
        block();
        return true;
    }
    auto wait = std::make_shared<SyncWait>();
    {
        std::lock_guard lock(s_->mutex);
        if (s_->finished) return false;
        s_->blocks.push_back({std::move(block), mode, nullptr, wait});
    }
    wakeUp();
    std::unique_lock lock(wait->mutex);
    // Checking done covers a loop that ran the block before this thread began to wait.
    wait->cv.wait(lock, [&] { return wait->done; });
    return wait->ran;
}

size_t RunLoop::cancelPerforms(const void *tag) {
    // Without this test a null tag would match the blocks posted without one. Blocks a pass has
    // already collected are out of the queue and still run.
    if (!tag) return 0;
    std::lock_guard lock(s_->mutex);
    // Blocks waited for synchronously have no tag, so nobody is left waiting.
    return std::erase_if(s_->blocks, [tag](const Block &b) { return !b.sync && b.tag == tag; });
}

// ---- running --------------------------------------------------------------------

namespace {

// One pass's share of work, taken out under the loop's lock and run without it.
struct DueWork {
    std::vector<Block> blocks;
    std::vector<std::pair<std::shared_ptr<RunLoopTimer>, bool>> timers; // timer, fires once
    std::vector<std::shared_ptr<RunLoopSource>> sources;
    bool empty() const { return blocks.empty() && timers.empty() && sources.empty(); }
};

} // namespace

struct RunLoopPass {
    // Takes what is due in the mode: posted blocks in order, timers in order of
    // their fire times (moving each to its next period), signalled sources.
    static DueWork collect(RunLoop::State &s, const std::string &mode) {
        DueWork work;
        std::lock_guard lock(s.mutex);
        // Blocks for other modes keep their place in the queue. Those posted while this pass runs
        // wait for the next one, so a block that posts itself again cannot hold up the timers.
        for (auto it = s.blocks.begin(); it != s.blocks.end();) {
            if (s.inMode(it->mode, mode)) {
                work.blocks.push_back(std::move(*it));
                it = s.blocks.erase(it);
            } else {
                ++it;
            }
        }
        const double now = monoNow();
        // Keeps an item listed under both the mode and the common modes from being taken twice.
        std::set<RunLoopItem *> seen;
        std::vector<std::shared_ptr<RunLoopTimer>> due;
        s.forMode(mode, [&](ModeItems &items) {
            for (const auto &t : items.timers)
                if (t->fireMono_ <= now && seen.insert(t.get()).second) due.push_back(t);
            for (const auto &src : items.sources)
                if (src->signalled_ && seen.insert(src.get()).second) {
                    // Cleared before perform runs, so a signal that arrives during it leads to
                    // another perform on a later pass.
                    src->signalled_ = false;
                    work.sources.push_back(src);
                }
        });
        // Has to come before the loop below, which changes the fire times it sorts by.
        std::stable_sort(due.begin(), due.end(), [](const auto &a, const auto &b) { return a->fireMono_ < b->fireMono_; });
        for (const auto &t : due) {
            // Written as a negation so that zero, negative and NaN intervals all mean a single
            // shot.
            bool once = !(t->interval_ > 0);
            if (!once) {
                // Moves to the first period after now and keeps the rhythm: due at 10 with
                // interval 2 and now at 15, floor(2.5) + 1 = 3 periods give 16. The times missed
                // at 12 and 14 are covered by this one callout.
                double periods = std::floor((now - t->fireMono_) / t->interval_) + 1;
                t->fireMono_ += periods * t->interval_;
            }
            work.timers.emplace_back(t, once);
        }
        return work;
    }

    // Runs without the loop's lock, so callouts may post, add, remove or run the loop again. The
    // result is true if anything was collected, even if callOut skipped it as invalid.
    static bool perform(DueWork &work) {
        for (auto &b : work.blocks) {
            b.fn();
            if (b.sync) {
                std::lock_guard lock(b.sync->mutex);
                b.sync->ran = b.sync->done = true;
                b.sync->cv.notify_all();
            }
        }
        for (auto &[timer, once] : work.timers) {
            RunLoopTimer &t = *timer;
            // A block above may have run the loop again and fired the same single-shot timer
            // there; callOut then finds it invalid and does not call it a second time.
            t.callOut([&t] { t.callout_(t); }, once);
        }
        for (auto &src : work.sources) {
            RunLoopSource &s = *src;
            s.callOut([&s] { s.perform_(); });
        }
        return !work.empty();
    }

    // Brings the epoll set in line with the fd sources of the mode and sets the
    // timer descriptor to the mode's earliest timer.
    static void prepareWait(RunLoop::State &s, const std::string &mode) {
        struct Wanted {
            std::shared_ptr<RunLoopFdSource> source;
            unsigned events = 0;
        };
        std::map<int, Wanted> wanted;
        double earliest = -1;
        s.forMode(mode, [&](ModeItems &items) {
            // Sources that ask for no events are left out. A source found under both the mode and
            // the common modes gives one entry.
            for (const auto &f : items.fdSources)
                if (f->events_) wanted[f->fd_] = {f, wanted[f->fd_].events | f->events_};
            for (const auto &t : items.timers)
                if (earliest < 0 || t->fireMono_ < earliest) earliest = t->fireMono_;
        });
        // Descriptors that serve only other modes leave the set, or they would keep ending the
        // wait with nobody here to handle them.
        for (auto it = s.watched.begin(); it != s.watched.end();) {
            if (!wanted.count(it->first)) {
                epoll_ctl(s.epollFd, EPOLL_CTL_DEL, it->first, nullptr);
                it = s.watched.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto &[fd, want] : wanted) {
            auto it = s.watched.find(fd);
            const bool sameSource = it != s.watched.end() && it->second.source.lock() == want.source;
            if (sameSource && it->second.events == want.events) continue;
            epoll_event ev{};
            ev.events = ((want.events & RunLoopFdSource::Readable) ? EPOLLIN : 0u) |
                        ((want.events & RunLoopFdSource::Writable) ? EPOLLOUT : 0u);
            ev.data.fd = fd;
            // A new source's descriptor may still be in the set (its number was
            // watched before and never closed) or not (closed and reopened).
            int rc = epoll_ctl(s.epollFd, sameSource ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &ev);
            if (rc != 0 && errno == EEXIST) rc = epoll_ctl(s.epollFd, EPOLL_CTL_MOD, fd, &ev);
            if (rc != 0 && errno == ENOENT) rc = epoll_ctl(s.epollFd, EPOLL_CTL_ADD, fd, &ev);
            // After a failure the entry is forgotten, so the next pass tries to add the descriptor
            // again.
            if (rc == 0)
                s.watched[fd] = {want.source, want.events};
            else
                s.watched.erase(fd);
        }
        itimerspec spec{};
        // Without a timer the zero value disarms the descriptor. A fire time of 0 would do the
        // same, so it is raised to one nanosecond, which has long passed and expires at once.
        if (earliest >= 0) {
            spec.it_value = toTimespec(std::max(earliest, 1e-9));
        }
        timerfd_settime(s.timerFd, TFD_TIMER_ABSTIME, &spec, nullptr);
    }

    // Waits at most `seconds` (negative: without limit) and runs the fd sources
    // that became ready. True when one ran.
    static bool waitAndDispatch(RunLoop::State &s, const std::string &mode, double seconds) {
        {
            // Arming, the check for work and the waiting flag share one hold of the lock. Whatever
            // is posted later writes to the wake descriptor, so it ends the wait instead of being
            // missed.
            std::lock_guard lock(s.mutex);
            prepareWait(s, mode);
            if (s.hasWork(mode) || s.stopRequested) seconds = 0;
            s.waiting = seconds != 0;
        }
        // Rounds up: 0.2 ms becomes 1 ms, where rounding down to 0 would make the loop spin until
        // the deadline.
        int timeoutMs = seconds < 0 ? -1 : int(std::min(std::ceil(seconds * 1000.0), double(INT_MAX)));
        epoll_event events[32];
        // Takes up to 32 events; the set is level-triggered, so the rest show up at the next wait.
        // If a signal interrupts it, n is -1, nothing is dispatched and run goes round again.
        int n = epoll_wait(s.epollFd, events, 32, timeoutMs);
        std::vector<std::pair<std::shared_ptr<RunLoopFdSource>, unsigned>> ready;
        {
            std::lock_guard lock(s.mutex);
            s.waiting = false;
            for (int i = 0; i < n; ++i) {
                int fd = events[i].data.fd;
                if (fd == s.wakeFd || fd == s.timerFd) {
                    uint64_t count;
                    // Empties the counter, or the descriptor would stay readable and end each
                    // later wait. The timers themselves are picked up by collect on the next pass.
                    while (read(fd, &count, sizeof count) > 0) {
                    }
                    continue;
                }
                unsigned got = 0;
                if (events[i].events & EPOLLIN) got |= RunLoopFdSource::Readable;
                if (events[i].events & EPOLLOUT) got |= RunLoopFdSource::Writable;
                // An error or hang-up is passed on as whatever the source asked for, so its
                // callout meets the condition when it reads or writes.
                if (events[i].events & (EPOLLERR | EPOLLHUP))
                    got |= RunLoopFdSource::Readable | RunLoopFdSource::Writable;
                // Looks the sources up again, because other threads may have removed some or
                // changed their events during the wait.
                s.forMode(mode, [&](ModeItems &items) {
                    for (const auto &f : items.fdSources) {
                        unsigned mine = got & f->events_;
                        if (f->fd_ == fd && mine &&
                            std::none_of(ready.begin(), ready.end(), [&](const auto &r) { return r.first == f; }))
                            ready.emplace_back(f, mine);
                    }
                });
            }
        }
        // Works on strong references without the lock. A source invalidated by an earlier callout
        // in this list is skipped by callOut.
        for (auto &[src, got] : ready) {
            RunLoopFdSource &f = *src;
            unsigned events = got;
            f.callOut([&f, events] { f.callout_(events); });
        }
        return !ready.empty();
    }
};

RunLoop::RunResult RunLoop::run(const std::string &requestedMode, double seconds, bool returnAfterSourceHandled) {
    if (currentTid() != s_->tid) return RunResult::Stopped; // only the loop's own thread runs it
    const std::string mode = requestedMode == CommonModes || requestedMode.empty() ? DefaultMode : requestedMode;
    const bool forever = !(seconds < Forever);
    // Zero or negative seconds put the deadline at now, which gives one pass without waiting.
    const double deadline = monoNow() + (seconds > 0 ? seconds : 0);
    {
        std::lock_guard lock(s_->mutex);
        s_->modeStack.push_back(mode);
    }
    RunResult result = RunResult::TimedOut;
    for (;;) {
        {
            std::lock_guard lock(s_->mutex);
            if (s_->stopRequested) {
                // Taking the flag back ends just this run; an outer run in progress goes on.
                s_->stopRequested = false;
                result = RunResult::Stopped;
                break;
            }
        }
        DueWork work = RunLoopPass::collect(*s_, mode);
        // Posted blocks and timers count as handled here too, not just sources.
        if (RunLoopPass::perform(work) && returnAfterSourceHandled) {
            result = RunResult::HandledSource;
            break;
        }
        double remaining = forever ? -1.0 : std::max(0.0, deadline - monoNow());
        if (RunLoopPass::waitAndDispatch(*s_, mode, remaining) && returnAfterSourceHandled) {
            result = RunResult::HandledSource;
            break;
        }
        if (!forever && monoNow() >= deadline) break;
    }
    std::lock_guard lock(s_->mutex);
    s_->modeStack.pop_back();
    return result;
}

void RunLoop::stop() {
    {
        std::lock_guard lock(s_->mutex);
        // Called from a callout, it lets the rest of the collected work run first, then makes the
        // wait return without delay.
        s_->stopRequested = true;
    }
    wakeUp();
}

// The descriptor stays readable until it is drained, so a wake-up sent before the loop begins to
// wait still counts. Several in a row merge into one.
void RunLoop::wakeUp() {
    uint64_t one = 1;
    ssize_t written = write(s_->wakeFd, &one, sizeof one);
    (void)written; // a full counter already wakes the loop
}

bool RunLoop::isWaiting() const {
    std::lock_guard lock(s_->mutex);
    return s_->waiting;
}

// An epoll descriptor can itself be polled and turns readable when something in its set is ready,
// so another event loop can watch it. It reflects the mode of the last wait and still belongs to
// this loop, which closes it.
int RunLoop::fileDescriptor() const { return s_->epollFd; }

} // namespace zuv

// ---- C interface ------------------------------------------------------------------

double ZUVAbsoluteTimeGetCurrent(void) { return zuv::absoluteTimeNow(); }

ZUVRunLoopRef ZUVRunLoopGetCurrent(void) { return zuv::RunLoop::current()->ref(); }

ZUVRunLoopRef ZUVRunLoopGetMain(void) { return zuv::RunLoop::main()->ref(); }
