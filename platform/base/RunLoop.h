// The run loop: one event loop per thread, created on demand, and the main
// thread's loop reachable from every thread.
//
// A loop serves timers, file-descriptor sources, signalled sources and
// posted blocks. Each of them is added for a named mode (or for the common
// modes, which covers every mode in the loop's common-modes set); a loop
// running in a mode serves only what belongs to that mode. run() returns when
// the loop is stopped, when its time-out has passed, or, when asked, after it
// handled something. A stop that arrives while the loop is not running is
// kept and ends the next run at once.
//
// Times are absolute times: seconds since 1 January 2001 00:00 GMT on the
// wall clock (absoluteTimeNow). Timers are kept on the monotonic clock
// internally, so a change of the wall clock does not move a waiting timer.
//
// Backed by epoll: an eventfd wakes a loop, one timerfd per loop is set to the
// earliest timer of the mode that runs.
#pragma once

#include "platform/base/zuv_export.h"

ZUV_EXTERN_C_BEGIN

typedef struct ZUVRunLoop *ZUVRunLoopRef;

// The names of the default mode and of the common modes.
ZUV_EXPORT extern const char *const kZUVRunLoopDefaultMode;
ZUV_EXPORT extern const char *const kZUVRunLoopCommonModes;
// The modes a GUI program's main loop runs in while a modal window runs and
// while the mouse tracks (a button held, a pop-up menu open); both are common modes.
ZUV_EXPORT extern const char *const kZUVRunLoopModalPanelMode;
ZUV_EXPORT extern const char *const kZUVRunLoopEventTrackingMode;

// Seconds since 1 January 2001 00:00 GMT: the time base of timer fire times.
ZUV_EXPORT double ZUVAbsoluteTimeGetCurrent(void);

// The calling thread's loop (created on first use) and the main thread's loop.
ZUV_EXPORT ZUVRunLoopRef ZUVRunLoopGetCurrent(void);
ZUV_EXPORT ZUVRunLoopRef ZUVRunLoopGetMain(void);

ZUV_EXTERN_C_END

#ifdef __cplusplus

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zuv {

class RunLoop;

ZUV_EXPORT double absoluteTimeNow();

// What timers, sources and fd sources share: the loop they were added to,
// validity and the guard that lets invalidate() wait for a running callout.
class ZUV_EXPORT RunLoopItem {
  public:
    virtual ~RunLoopItem();
    RunLoopItem(const RunLoopItem &) = delete;
    RunLoopItem &operator=(const RunLoopItem &) = delete;

    // Removes the item from its loop for good. Called from another thread
    // while its callout runs, it waits until the callout has returned; from
    // the callout itself it returns at once.
    void invalidate();
    // Like invalidate(), but never waits: a callout running on another thread
    // may still be running when this returns; no later one starts.
    void invalidateWithoutWaiting();
    bool isValid() const;

  protected:
    RunLoopItem() = default;
    // Runs fn as the item's callout unless the item was invalidated meanwhile;
    // with last set the item is invalidated before fn runs.
    void callOut(const std::function<void()> &fn, bool last = false);
    std::shared_ptr<RunLoop> boundLoop() const;

  private:
    bool invalidateAndTellWhetherACalloutRunsElsewhere();
    friend class RunLoop;
    friend struct RunLoopPass;
    mutable std::mutex mutex_;          // guards the three fields below
    std::recursive_mutex calloutMutex_; // held while the callout runs
    std::thread::id calloutThread_;
    std::weak_ptr<RunLoop> loop_;
    bool valid_ = true;
};

// A timer: fires first at its fire time, then every interval seconds (a
// missed period is skipped, not caught up). An interval of 0 or less fires
// once and then invalidates the timer.
class ZUV_EXPORT RunLoopTimer : public RunLoopItem {
  public:
    using Callout = std::function<void(RunLoopTimer &)>;
    static std::shared_ptr<RunLoopTimer> create(double fireTime, double interval, Callout callout);

    double interval() const { return interval_; }
    // The absolute time of the next firing.
    double nextFireTime() const;
    void setNextFireTime(double fireTime);

  private:
    RunLoopTimer(double fireTime, double interval, Callout callout);
    friend class RunLoop;
    friend struct RunLoopPass;
    double interval_;
    double fireMono_; // monotonic seconds, guarded by the loop's lock
    Callout callout_;
};

// A source that runs its perform routine on the loop's thread once after it
// was signalled (several signals before the loop gets to it make one run).
class ZUV_EXPORT RunLoopSource : public RunLoopItem {
  public:
    static std::shared_ptr<RunLoopSource> create(std::function<void()> perform);

    // Marks the source; the loop it belongs to is woken up to serve it.
    void signal();

  private:
    explicit RunLoopSource(std::function<void()> perform);
    friend class RunLoop;
    friend struct RunLoopPass;
    std::function<void()> perform_;
    bool signalled_ = false; // guarded by the loop's lock
};

// A file descriptor watched for reading and/or writing. The callout gets the
// events that are ready; an error or hang-up counts as readable and writable
// so that the owner sees it on its next read or write. The descriptor stays
// the caller's; one loop watches a descriptor through one source only.
// A loop registers each source's descriptor anew: a source invalidated and
// its descriptor closed, then a new source on a new descriptor that got the
// same number (a reconnect inside a callout), is watched like any other.
class ZUV_EXPORT RunLoopFdSource : public RunLoopItem {
  public:
    enum : unsigned { Readable = 1, Writable = 2 };
    using Callout = std::function<void(unsigned events)>;
    static std::shared_ptr<RunLoopFdSource> create(int fd, unsigned events, Callout callout);

    int fd() const { return fd_; }
    unsigned events() const;
    void setEvents(unsigned events);

  private:
    RunLoopFdSource(int fd, unsigned events, Callout callout);
    friend class RunLoop;
    friend struct RunLoopPass;
    int fd_;
    unsigned events_; // guarded by the loop's lock
    Callout callout_;
};

class ZUV_EXPORT RunLoop {
  public:
    enum class RunResult { Stopped, TimedOut, HandledSource };
    static constexpr double Forever = 1.0e10;

    // Never destroyed: loops of other threads still use them while the process exits.
    static const std::string &DefaultMode;
    static const std::string &CommonModes;
    static const std::string &ModalPanelMode;
    static const std::string &EventTrackingMode;

    // The calling thread's loop; the main thread's loop from every thread.
    static std::shared_ptr<RunLoop> current();
    static std::shared_ptr<RunLoop> main();
    static bool isMainThread();

    ~RunLoop();
    RunLoop(const RunLoop &) = delete;
    RunLoop &operator=(const RunLoop &) = delete;

    // Adding binds an item to this loop; an item of another loop or an
    // invalidated one is refused (false). An item may belong to several modes.
    bool addTimer(const std::shared_ptr<RunLoopTimer> &timer, const std::string &mode);
    bool addSource(const std::shared_ptr<RunLoopSource> &source, const std::string &mode);
    bool addFdSource(const std::shared_ptr<RunLoopFdSource> &source, const std::string &mode);
    // Takes an item out of one mode; it stays valid and can be added again.
    void removeItem(const std::shared_ptr<RunLoopItem> &item, const std::string &mode);

    // Puts a mode into the common-modes set (the default, modal-panel and
    // event-tracking modes are always in it).
    void addCommonMode(const std::string &mode);
    // Every mode the loop knows: those items were added for and the common ones.
    std::vector<std::string> modes() const;
    // The mode of the innermost run() in progress ("" when not running).
    std::string currentMode() const;

    // Runs block on this loop's thread the next time it runs in that mode;
    // blocks run in the order they were posted. The tag lets cancelPerforms
    // drop blocks that have not run yet.
    void performAsync(std::function<void()> block, const std::string &mode = CommonModes, const void *tag = nullptr);
    // Runs block on this loop's thread and returns after it ran. Called on the
    // loop's own thread it runs the block at once. False when the loop's thread
    // has ended (the block did not run).
    bool performSync(std::function<void()> block, const std::string &mode = CommonModes);
    // Drops the posted blocks with that tag that have not run; returns how many.
    size_t cancelPerforms(const void *tag);

    // Serves the mode on the calling thread, which must be the loop's own
    // thread, until stop(), the time-out (one pass with 0 seconds) or, with
    // returnAfterSourceHandled, the first timer, source or block handled.
    RunResult run(const std::string &mode, double seconds, bool returnAfterSourceHandled = false);
    // From any thread: ends the innermost run(), or the next one when none runs.
    void stop();
    void wakeUp();
    bool isWaiting() const;

    // A descriptor that becomes readable when the loop has work: lets another
    // event loop (a GUI toolkit's) drive this one with run(mode, 0).
    int fileDescriptor() const;

    // C handle of this loop and back.
    ZUVRunLoopRef ref() { return reinterpret_cast<ZUVRunLoopRef>(this); }
    static RunLoop *fromRef(ZUVRunLoopRef ref) { return reinterpret_cast<RunLoop *>(ref); }

  private:
    struct State;
    RunLoop();
    static std::shared_ptr<RunLoop> make();
    void finish();
    bool bindItem(RunLoopItem &item);
    template <class T, class Pick> bool addItem(const std::shared_ptr<T> &item, const std::string &mode, Pick pick);
    void removeFromAllModes(RunLoopItem *item);
    friend class RunLoopItem;
    friend class RunLoopSource;
    friend class RunLoopFdSource;
    friend class RunLoopTimer;
    friend struct CurrentLoopHolder;
    friend struct RunLoopPass;
    std::unique_ptr<State> s_;
};

} // namespace zuv

#endif
